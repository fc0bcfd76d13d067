import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A payment on an account: money received from a customer, or paid to a
// supplier. The amount, optional notes and the day (the moment the dialog
// opened unless a day is picked; a customer's written "yyyy-MM-dd", a
// supplier's "yyyy/MM/dd"). The account controller checks and writes.
AccountActDialog {
    id: dialog

    readonly property color tint: supplier ? AppTheme.orange : AppTheme.success

    function confirm(): void {
        submit(() => controller.submitPayment(chosenDate, notes.text, amount.text))
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMdPlus

        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.dialogMargin
            horizontalAlignment: Text.AlignHCenter
            text: dialog.supplier ? "تسديد دفعة مورد" : "تسجيل دفعة مقبوضة"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: amount
            objectName: "paymentAmountField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "المبلغ"
            iconName: "payments"
            iconColor: dialog.tint
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Component.onCompleted: amount.forceActiveFocus()
        }
        NotesField {
            id: notes
            objectName: "paymentNotesField"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            label: "ملاحظات (اختياري)"
        }
        DateRow {
            objectName: "paymentDateRow"
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.dialogMargin
            Layout.rightMargin: AppTheme.dialogMargin
            date: dialog.chosenDate
            dateText: dialog.supplier ? dialog.controller.dateOnlyText(dialog.chosenDate)
                                      : SmartFormatter.formatDate(dialog.chosenDate)
            tint: dialog.tint
            onClicked: dialog.pickDate()
        }
        AccountActButtons {
            controller: dialog.controller
            confirmName: "confirmPaymentButton"
            confirmText: dialog.supplier ? "تسديد" : "تأكيد القبض"
            tint: dialog.tint
            onConfirmed: dialog.confirm()
        }
    }
}
