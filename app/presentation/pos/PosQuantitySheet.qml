import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The quantity of one cart line: the stock on hand (for a listed product)
// and the field "الكمية المطلوبة", focused at once. "تحديث الكمية" (or
// Enter) sets the quantity: a text that is not a number is refused with a
// notice; a quantity the stock cannot give is refused by the controller,
// and the sheet stays open with the text as typed.
PosSheetContent {
    id: sheet
    // What was typed into the field is unsaved work.
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    property PosContext pos
    property CartItem line: null
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property bool listed: line !== null && line.product.id !== null && line.product.id !== undefined
    readonly property Item defaultButton: updateButton

    objectName: "quantitySheet"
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
                pos.refuse("تنبيه", "أدخل الكمية رقماً صحيحاً")
            else
                pos.refuseNumber(field.text, "الكمية المطلوبة")
            return
        }
        if (controller.cart.setQuantity(line, value))
{
            submitted = true
            sheet.closeSheet(true)
        }
    }

    Component.onCompleted: {
        field.text = line && controller ? controller.cart.decimalText(line.quantity) : ""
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
            iconName: "inventory"
            text: "تعديل الكمية"
            subtitle: sheet.line ? sheet.line.product.name : ""
        }
        Rectangle {
            objectName: "stockBox"
            visible: sheet.listed
            Layout.fillWidth: true
            implicitHeight: stockRow.implicitHeight + 20
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.info, 0.08)
            RowLayout {
                id: stockRow
                anchors.fill: parent
                anchors.margins: AppTheme.spacingSmPlus
                spacing: AppTheme.spacingSm
                AppIcon { name: "warehouse"; size: AppTheme.iconSize; color: AppTheme.info }
                Label {
                    text: "الكمية المتوفرة في المخزن:"
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "stockText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    text: sheet.line && sheet.controller ? sheet.controller.cart.availableStockText(sheet.line) : ""
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
        }
        AppTextField {
            id: field
            objectName: "quantityField"
            Layout.fillWidth: true
            label: "الكمية المطلوبة"
            iconName: "numbers"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: sheet.submit()
        }
        AppButton {
            id: updateButton
            objectName: "updateQuantityButton"
            Layout.fillWidth: true
            iconName: "check"
            text: "تحديث الكمية"
            onClicked: sheet.submit()
        }
    }
}
