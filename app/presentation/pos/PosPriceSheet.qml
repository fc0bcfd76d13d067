import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The selling price of one cart line: the field "سعر البيع الجديد", filled
// with the line's price and focused at once. "حفظ السعر الجديد" (or Enter)
// sets it and closes the sheet; a text that is not a number, or a price
// below 0, is refused with a notice and the sheet stays open. A price under
// the cost is taken as it is.
PosSheetContent {
    id: sheet
    // What was typed into the field is unsaved work.
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    property PosContext pos
    property CartItem line: null
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property Item defaultButton: saveButton

    objectName: "priceSheet"
    width: parent ? parent.width : 500
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight

    // Set once the sheet closes, so that Enter and the button together
    // submit once.
    property bool submitted: false

    function submit(): void {
        if (submitted || !line || !controller)
            return
        const value = pos.readNumber(field.text)
        if (value === undefined) {
            if (field.text.trim().length === 0)
                pos.refuse("تنبيه", "أدخل السعر رقماً صحيحاً")
            else
                pos.refuseNumber(field.text, "سعر البيع الجديد")
            return
        }
        if (value < 0) {
            pos.refuse("تنبيه", "السعر لا يمكن أن يكون سالباً")
            return
        }
        if (controller.cart.setLinePrice(line, value))
{
            submitted = true
            sheet.closeSheet(true)
        }
    }

    Component.onCompleted: {
        field.text = line ? SmartFormatter.formatEdit(line.price) : ""
        field.field.forceActiveFocus()
        field.field.selectAll()
    }

    ColumnLayout {
        id: column
        x: 24
        width: parent.width - 48
        spacing: AppTheme.spacingLg

        PosSheetTitle {
            Layout.fillWidth: true
            iconName: "sell"
            iconColor: AppTheme.orange
            text: "تعديل سعر البيع"
            subtitle: sheet.line ? sheet.line.product.name : ""
        }
        AppTextField {
            id: field
            objectName: "priceField"
            Layout.fillWidth: true
            label: "سعر البيع الجديد"
            iconName: "sell"
            iconColor: AppTheme.orange
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: sheet.submit()
        }
        AppButton {
            id: saveButton
            objectName: "savePriceButton"
            Layout.fillWidth: true
            accent: AppTheme.orange
            iconName: "save"
            text: "حفظ السعر الجديد"
            onClicked: sheet.submit()
        }
    }
}
