import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The confirmation of a sale's full return. It stays open while the return
// runs (its button disabled, so one press makes one return), closes when the
// return is stored and stays open, with the controller's notice, when it fails.
AccountActDialog {
    id: dialog

    required property saleModel sale

    maxWidth: 440

    function confirm(): void {
        (controller as CustomerDetailsController).processReturn(sale)
        waiting = controller.isSaving
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMd

        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.dialogMargin
            horizontalAlignment: Text.AlignHCenter
            text: "تأكيد إرجاع الفاتورة"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: "هل أنت متأكد من إرجاع هذه الفاتورة بالكامل؟ سيتم خصم قيمتها من رصيد العميل."
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        AccountActButtons {
            controller: dialog.controller
            confirmName: "confirmReturnButton"
            confirmText: "تأكيد الإرجاع"
            tint: AppTheme.danger
            confirmVariant: "text"
            onConfirmed: dialog.confirm()
        }
    }
}
