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
        waiting = controller.submitEntryEdit(entry, amount.text, title.text)
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: 14

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 22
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
            Layout.leftMargin: 22
            Layout.rightMargin: 22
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
            Layout.leftMargin: 22
            Layout.rightMargin: 22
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
