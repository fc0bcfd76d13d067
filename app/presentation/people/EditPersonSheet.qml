import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The content of the edit sheet of a customer or a supplier: name, phone
// and address as the account holds them when it opens. The account
// controller checks them its side's way, stores them and closes the sheet;
// a refusal or a failure leaves it open with the texts.
Item {
    id: sheet
    // A form: what was typed into it is unsaved work.
    property AppBottomSheet hostSheet: null
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    required property AccountDetailsController controller
    readonly property bool supplier: controller.side === AccountDetailsController.Supplier
    readonly property color tint: supplier ? AppTheme.info : AppTheme.success
    property bool waiting: false

    width: parent ? parent.width : 560
    implicitHeight: form.implicitHeight + 32
    height: implicitHeight

    function save(): void {
        // Waiting from before the call: a write the worker ends before the
        // call returns asks for the close meanwhile.
        waiting = true
        waiting = controller.submitPersonEdit(nameField.text, phoneField.text, addressField.text)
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
        const person = controller.person
        nameField.text = person.name
        phoneField.text = person.phone
        addressField.text = person.address === null || person.address === undefined ? "" : person.address
    }

    ColumnLayout {
        id: form
        x: 20
        y: 8
        width: parent.width - 40
        spacing: AppTheme.spacingMdPlus

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: sheet.supplier ? "تعديل بيانات المورد" : "تعديل بيانات العميل"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: nameField
            objectName: "editNameField"
            Layout.fillWidth: true
            label: sheet.supplier ? "اسم المورد" : "الاسم الكامل"
            iconName: "person"
            iconColor: sheet.tint
        }
        AppTextField {
            id: phoneField
            objectName: "editPhoneField"
            Layout.fillWidth: true
            label: "رقم الهاتف"
            iconName: "phone"
            iconColor: sheet.tint
            inputMethodHints: Qt.ImhDialableCharactersOnly
        }
        AppTextField {
            id: addressField
            objectName: "editAddressField"
            Layout.fillWidth: true
            label: "العنوان"
            iconName: "location_on"
            iconColor: sheet.tint
        }
        AppButton {
            objectName: sheet.supplier ? "saveSupplierEditButton" : "saveCustomerEditButton"
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingXs
            accent: sheet.tint
            text: "حفظ التعديلات"
            loading: sheet.controller.isSaving
            onClicked: sheet.save()
        }
    }
}
