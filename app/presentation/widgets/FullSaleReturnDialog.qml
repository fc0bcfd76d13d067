import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The confirmation of a sale's full return. It stays open while the return
// runs (its button disabled, so one press makes one return), closes when the
// return is stored and stays open, with the controller's notice, when it fails.
AppDialog {
    id: dialog

    required property CustomerDetailsController controller
    required property saleModel sale
    property bool waiting: false

    maxWidth: 440

    function confirm(): void {
        controller.processReturn(sale)
        waiting = controller.isSaving
    }

    Connections {
        target: dialog.controller
        function onCloseDialogRequested() {
            if (dialog.waiting)
                dialog.finish(true)
        }
        function onIsSavingChanged() {
            if (!dialog.controller.isSaving)
                dialog.waiting = false
        }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 12

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 22
            horizontalAlignment: Text.AlignHCenter
            text: "تأكيد إرجاع الفاتورة"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "هل أنت متأكد من إرجاع هذه الفاتورة بالكامل؟ سيتم خصم قيمتها من رصيد العميل."
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 22
            spacing: 10
            AppButton {
                Layout.fillWidth: true
                variant: "text"
                accent: AppTheme.textSecondary
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                objectName: "confirmReturnButton"
                Layout.fillWidth: true
                variant: "text"
                accent: AppTheme.danger
                text: "تأكيد الإرجاع"
                loading: dialog.controller.isSaving
                onClicked: dialog.confirm()
            }
        }
    }
}
