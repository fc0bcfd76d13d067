import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The correction of one entry of a customer's or a supplier's account: its
// amount (without sign; the stored sign is kept) and its description. The
// account controller refuses an amount that is not above zero, then an
// empty description, and closes the dialog once the correction is stored.
AccountActDialog {
    id: dialog

    required property vaultTransactionModel entry

    function save(): void {
        submit(() => controller.submitEntryEdit(entry, amount.text, title.text))
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMdPlus

        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.dialogMargin
            horizontalAlignment: Text.AlignHCenter
            text: "تعديل المعاملة"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: amount
            objectName: "entryAmountField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "المبلغ"
            iconName: "payments"
            iconColor: AppTheme.orange
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            text: dialog.controller.editAmountText(dialog.entry)
        }
        AppTextField {
            id: title
            objectName: "entryTitleField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "البيان"
            iconName: "description"
            iconColor: AppTheme.orange
            text: dialog.entry.title
        }
        AccountActButtons {
            controller: dialog.controller
            confirmName: "saveEntryButton"
            confirmText: "حفظ التعديلات"
            tint: AppTheme.orange
            onConfirmed: dialog.save()
        }
    }
}
