import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A debt the customer owes beyond the invoices: amount, reason and the day
// (today unless another is picked). The account controller refuses an
// amount that is not above zero and a blank reason, and closes the dialog
// once the debt is stored.
AccountActDialog {
    id: dialog

    function confirm(): void {
        submit(() => (controller as CustomerDetailsController).submitDebt(chosenDate, reason.text, amount.text))
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMdPlus

        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.dialogMargin
            horizontalAlignment: Text.AlignHCenter
            text: "زيادة مديونية للعميل"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: amount
            objectName: "debtAmountField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "المبلغ"
            iconName: "payments"
            iconColor: AppTheme.orange
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Component.onCompleted: amount.forceActiveFocus()
        }
        AppTextField {
            id: reason
            objectName: "debtReasonField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "سبب الزيادة"
            iconName: "notes"
            iconColor: AppTheme.orange
        }
        DateRow {
            objectName: "debtDateRow"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            date: dialog.chosenDate
            tint: AppTheme.orange
            onClicked: dialog.pickDate()
        }
        AccountActButtons {
            controller: dialog.controller
            confirmName: "confirmDebtButton"
            confirmText: "تأكيد الزيادة"
            tint: AppTheme.orange
            onConfirmed: dialog.confirm()
        }
    }
}
