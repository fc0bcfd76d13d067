import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A debt the customer owes beyond the invoices: amount, reason and the day
// (today unless another is picked). The account controller refuses an
// amount that is not above zero and a blank reason, and closes the dialog
// once the debt is stored.
AppDialog {
    id: dialog

    required property CustomerDetailsController controller
    property var chosenDate: new Date()
    property bool waiting: false

    maxWidth: 460

    function pickDate(): void {
        const options = dialog.controller.paymentDateBounds()
        options.initialDate = chosenDate
        AppDatePickers.pickDate(dialog.contentItem, options, function (date) { dialog.chosenDate = date })
    }

    function confirm(): void {
        controller.submitDebt(chosenDate, reason.text, amount.text)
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
        spacing: 14

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 22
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
            Layout.leftMargin: 22
            Layout.rightMargin: 22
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
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            label: "سبب الزيادة"
            iconName: "notes"
            iconColor: AppTheme.orange
        }
        DateRow {
            objectName: "debtDateRow"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            date: dialog.chosenDate
            tint: AppTheme.orange
            onClicked: dialog.pickDate()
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
                objectName: "confirmDebtButton"
                Layout.fillWidth: true
                accent: AppTheme.orange
                text: "تأكيد الزيادة"
                loading: dialog.controller.isSaving
                onClicked: dialog.confirm()
            }
        }
    }
}
