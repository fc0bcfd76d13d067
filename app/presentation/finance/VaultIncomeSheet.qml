import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The add-income sheet of the cash vault, as the content of a bottom sheet:
// the amount, the reason and notes as typed. The controller reads and checks
// them, stores the income and closes the sheet (incomeAdded) only once it is
// stored; a refusal or a failure leaves the sheet open with its input.
Item {
    id: sheet
    // A form: what was typed into it is unsaved work.
    property AppBottomSheet hostSheet: null
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    property FinanceController controller: null

    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 24
    height: implicitHeight

    Connections {
        target: sheet.controller
        function onIncomeAdded() { AppBottomSheets.close(true) }
    }

    ColumnLayout {
        id: column
        x: 20
        width: parent.width - 40
        spacing: AppTheme.spacingMdPlus

        RowLayout {
            spacing: AppTheme.spacingSmPlus
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: AppTheme.alpha(AppTheme.success, 0.12)
                AppIcon { anchors.centerIn: parent; name: "add_card"; size: AppTheme.iconSizeMd; color: AppTheme.success }
            }
            Label {
                text: "إضافة دخل للخزينة"
                font.pixelSize: AppTheme.fontTitle
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }
        AppTextField {
            id: amountField
            objectName: "incomeAmountField"
            Layout.fillWidth: true
            label: "المبلغ"
            iconName: "payments"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }
        AppTextField {
            id: reasonField
            objectName: "incomeReasonField"
            Layout.fillWidth: true
            label: "البند أو السبب"
            iconName: "label"
        }
        Column {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXsPlus
            Label {
                width: parent.width
                text: "ملاحظات إضافية"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
            TextArea {
                id: notesField
                objectName: "incomeNotesField"
                width: parent.width
                height: 76
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: AppTheme.fontFamily
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textPrimary
                horizontalAlignment: TextEdit.AlignLeft
                background: Rectangle {
                    radius: AppTheme.radiusSm
                    color: AppTheme.inputFill
                    border.width: notesField.activeFocus ? 1.5 : 0
                    border.color: AppTheme.accent
                }
            }
        }
        AppButton {
            objectName: "confirmIncomeButton"
            Layout.fillWidth: true
            accent: AppTheme.success
            iconName: "check"
            text: "تأكيد الإضافة"
            loading: sheet.controller !== null && sheet.controller.isSaving
            onClicked: sheet.controller.submitIncome(amountField.text, reasonField.text, notesField.text)
        }
    }
}
