import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The expense form, as the content of a bottom sheet: "add" records a new
// expense, "edit" changes `expense`. The sheet holds only its field texts
// and the chosen date; the controller reads and checks them, stores the
// expense with its vault entry and closes the sheet (expenseSaved) only once
// it is stored. A refusal or a failure leaves the sheet open with its input.
Item {
    id: sheet
    // A form: what was typed into it is unsaved work.
    property AppBottomSheet hostSheet: null
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    property FinanceController controller: null
    property string mode: "add"
    property expenseModel expense
    // The names of the expense categories, offered while typing.
    property var categoryNames: []
    readonly property bool editing: mode === "edit"

    // The expense's date: now for a new one; a picked day at midnight.
    property date chosenDate: new Date()
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null

    function save(): void {
        if (!controller)
            return
        if (editing)
            controller.submitExpenseEdit(expense, amountField.text, titleField.text, categoryField.text, chosenDate)
        else
            controller.submitNewExpense(amountField.text, titleField.text, categoryField.text, chosenDate)
    }

    function pickDate(): QtObject {
        const oneYear = 365 * 24 * 3600 * 1000
        return AppDatePickers.pickDate(sheet, { minimumDate: new Date(2000, 0, 1),
                                                maximumDate: new Date(Date.now() + oneYear),
                                                initialDate: sheet.chosenDate,
                                                title: "تاريخ المصروف" },
                                       function (date) { sheet.chosenDate = date })
    }

    Component.onCompleted: {
        if (editing && controller) {
            amountField.text = controller.expenseAmountText(expense.amount)
            categoryField.text = expense.category
            titleField.text = expense.title
            chosenDate = expense.date
        }
    }

    Connections {
        target: sheet.controller
        function onExpenseSaved() { AppBottomSheets.close(true) }
    }

    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 24
    height: implicitHeight

    ColumnLayout {
        id: column
        x: 20
        width: parent.width - 40
        spacing: AppTheme.spacingMdPlus

        Label {
            text: sheet.editing ? "تعديل المصروف" : "إضافة مصروف جديد"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTextField {
            id: amountField
            objectName: "expenseAmountField"
            Layout.fillWidth: true
            label: "المبلغ *"
            placeholderText: "0.00"
            iconName: "payments"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }
        PremiumAutocompleteField {
            id: categoryField
            objectName: "expenseCategoryField"
            Layout.fillWidth: true
            label: "الفئة*"
            iconName: "category"
            options: sheet.categoryNames
        }
        AppTextField {
            id: titleField
            objectName: "expenseTitleField"
            Layout.fillWidth: true
            label: "اسم المصروف *"
            placeholderText: "مثال: فاتورة كهرباء"
            iconName: "edit_note"
        }
        Column {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXsPlus
            Label {
                width: parent.width
                text: "تاريخ المصروف"
                horizontalAlignment: Text.AlignLeft
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
            AbstractButton {
                id: dateButton
                objectName: "expenseDateButton"
                width: parent.width
                height: AppTheme.fieldHeight
                onClicked: sheet.pickDate()
                background: Rectangle { radius: AppTheme.radiusSm; color: AppTheme.inputFill }
                contentItem: Item {
                    AppIcon {
                        id: dateIcon
                        anchors.left: parent.left
                        anchors.leftMargin: AppTheme.spacingMdPlus
                        anchors.verticalCenter: parent.verticalCenter
                        name: "calendar_today"
                        size: AppTheme.iconSizeSmPlus
                        color: AppTheme.accent
                    }
                    Label {
                        objectName: "expenseDateText"
                        anchors.left: dateIcon.right
                        anchors.leftMargin: AppTheme.spacingSmPlus
                        anchors.verticalCenter: parent.verticalCenter
                        text: sheet.settings ? sheet.settings.formatDateOnly(sheet.chosenDate) : ""
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textPrimary
                    }
                }
            }
        }
        AppButton {
            objectName: "saveExpenseButton"
            Layout.fillWidth: true
            iconName: sheet.editing ? "edit" : "save"
            text: sheet.editing ? "تعديل المصروف" : "حفظ المصروف"
            loading: sheet.controller !== null && sheet.controller.isSaving
            onClicked: sheet.save()
        }
    }
}
