import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The content of the customer's edit sheet: name, phone and address as the
// account holds them when it opens. The account controller stores them and
// closes the sheet; a refusal or a failure leaves it open with the texts.
Item {
    id: sheet
    // A form: Escape asks before what was typed into it is thrown away.
    readonly property bool asksBeforeDiscarding: true

    required property CustomerDetailsController controller
    property bool waiting: false

    width: parent ? parent.width : 560
    implicitHeight: form.implicitHeight + 32
    height: implicitHeight

    function save(): void {
        controller.updateCustomer(nameField.text, phoneField.text, addressField.text)
        waiting = controller.isSaving
    }

    Connections {
        target: sheet.controller
        function onCloseDialogRequested() {
            if (sheet.waiting)
                AppBottomSheets.close(true)
        }
        function onIsSavingChanged() {
            if (!sheet.controller.isSaving)
                sheet.waiting = false
        }
    }

    Component.onCompleted: {
        const customer = controller.customer
        nameField.text = customer.name
        phoneField.text = customer.phone
        addressField.text = customer.address === null || customer.address === undefined ? "" : customer.address
    }

    ColumnLayout {
        id: form
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 14

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "تعديل بيانات العميل"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: nameField
            objectName: "editNameField"
            Layout.fillWidth: true
            label: "الاسم الكامل"
            iconName: "person"
            iconColor: AppTheme.success
        }
        AppTextField {
            id: phoneField
            objectName: "editPhoneField"
            Layout.fillWidth: true
            label: "رقم الهاتف"
            iconName: "phone"
            iconColor: AppTheme.success
            inputMethodHints: Qt.ImhDialableCharactersOnly
        }
        AppTextField {
            id: addressField
            objectName: "editAddressField"
            Layout.fillWidth: true
            label: "العنوان"
            iconName: "location_on"
            iconColor: AppTheme.success
        }
        AppButton {
            objectName: "saveCustomerEditButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            accent: AppTheme.success
            text: "حفظ التعديلات"
            loading: sheet.controller.isSaving
            onClicked: sheet.save()
        }
    }
}
