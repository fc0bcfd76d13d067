import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The content of the supplier's edit sheet: name, phone and address as the
// account holds them when it opens. The account controller stores them and
// closes the sheet; a refusal or a failure leaves it open with the texts.
Item {
    id: sheet
    // A form: Escape asks before what was typed into it is thrown away.
    readonly property bool asksBeforeDiscarding: true

    required property SupplierDetailsController controller
    property bool waiting: false

    width: parent ? parent.width : 560
    implicitHeight: form.implicitHeight + 32
    height: implicitHeight

    function save(): void {
        waiting = controller.updateSupplier(nameField.text, phoneField.text, addressField.text)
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
        const supplier = controller.supplier
        nameField.text = supplier.name
        phoneField.text = supplier.phone
        addressField.text = supplier.address === null || supplier.address === undefined ? "" : supplier.address
    }

    ColumnLayout {
        id: form
        x: 20
        y: 8
        width: parent.width - 40
        spacing: 14

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: "تعديل بيانات المورد"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: nameField
            objectName: "editNameField"
            Layout.fillWidth: true
            label: "اسم المورد"
            iconName: "person"
            iconColor: AppTheme.info
        }
        AppTextField {
            id: phoneField
            objectName: "editPhoneField"
            Layout.fillWidth: true
            label: "رقم الهاتف"
            iconName: "phone"
            iconColor: AppTheme.info
            inputMethodHints: Qt.ImhDialableCharactersOnly
        }
        AppTextField {
            id: addressField
            objectName: "editAddressField"
            Layout.fillWidth: true
            label: "العنوان"
            iconName: "location_on"
            iconColor: AppTheme.info
        }
        AppButton {
            objectName: "saveSupplierEditButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            accent: AppTheme.info
            text: "حفظ التعديلات"
            loading: sheet.controller.isSaving
            onClicked: sheet.save()
        }
    }
}
