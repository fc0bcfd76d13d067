import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Money paid to the supplier: amount, optional notes and the day it was
// paid (the moment the dialog opened unless a day is picked). The account
// controller checks and writes; the dialog closes once the payment is
// stored and stays open, with its input, on a refusal or a failure.
AppDialog {
    id: dialog

    required property SupplierDetailsController controller
    property var chosenDate: new Date()
    // This dialog started the write now running.
    property bool waiting: false

    maxWidth: 460

    function pickDate(): void {
        const options = dialog.controller.paymentDateBounds()
        options.initialDate = chosenDate
        AppDatePickers.pickDate(dialog.contentItem, options, function (date) { dialog.chosenDate = date })
    }

    function confirm(): void {
        waiting = controller.submitPayment(chosenDate, notes.text, amount.text)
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
            text: "تسديد دفعة مورد"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: amount
            objectName: "paymentAmountField"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            label: "المبلغ"
            iconName: "payments"
            iconColor: AppTheme.orange
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Component.onCompleted: amount.forceActiveFocus()
        }
        NotesField {
            id: notes
            objectName: "paymentNotesField"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            label: "ملاحظات (اختياري)"
        }
        DateRow {
            objectName: "paymentDateRow"
            Layout.fillWidth: true
            Layout.leftMargin: 22
            Layout.rightMargin: 22
            date: dialog.chosenDate
            dateText: dialog.controller.dateOnlyText(dialog.chosenDate)
            tint: AppTheme.orange
            onClicked: dialog.pickDate()
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 22
            spacing: 10
            AppButton {
                objectName: "cancelButton"
                Layout.fillWidth: true
                variant: "text"
                accent: AppTheme.textSecondary
                text: "إلغاء"
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                objectName: "confirmPaymentButton"
                Layout.fillWidth: true
                accent: AppTheme.orange
                text: "تسديد"
                loading: dialog.controller.isSaving
                onClicked: dialog.confirm()
            }
        }
    }
}
