import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// An item that is not in the product list (a service, a loose item) put
// into the cart: name and price required, quantity (1 when empty), unit and
// cost price (0 when empty) optional. "إضافة للسلة" (or Enter) adds it and
// empties the fields for the next item; the sheet stays open. Missing or
// unreadable values are refused with a notice and the fields keep their text.
PosSheetContent {
    id: sheet
    // A form: what was typed into it is unsaved work.
    readonly property bool unsavedWork: hostSheet !== null && hostSheet.typedInput

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    // Enter in any field presses it, once (the sheet's acceptDefault): the
    // fields do not add on their own Enter as well, which would add the
    // item and then refuse the emptied fields.
    readonly property Item defaultButton: addButton

    objectName: "quickSaleSheet"
    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight

    // No field has the keyboard as the sheet opens: a field is chosen
    // first, and a scan made before goes to the cart like any scan over the
    // point of sale.

    function add(): void {
        const c = controller
        if (!c)
            return
        if (nameField.text.trim().length === 0 || priceField.text.trim().length === 0) {
            pos.refuse("تنبيه", "يرجى إكمال البيانات الأساسية")
            return
        }
        const price = pos.readNumber(priceField.text)
        if (price === undefined) {
            pos.refuseNumber(priceField.text, "السعر")
            return
        }
        const quantityText = quantityField.text.trim()
        const quantity = quantityText.length === 0 ? 1 : pos.readNumber(quantityText)
        if (quantity === undefined) {
            pos.refuseNumber(quantityText, "الكمية")
            return
        }
        const costText = costField.text.trim()
        const cost = costText.length === 0 ? 0 : pos.readNumber(costText)
        if (cost === undefined) {
            pos.refuseNumber(costText, "سعر التكلفة")
            return
        }
        if (!c.cart.addCustomProductToCart(nameField.text, unitField.text, cost, price, quantity))
            return
        nameField.text = ""
        priceField.text = ""
        quantityField.text = ""
        unitField.text = ""
        costField.text = ""
    }

    ColumnLayout {
        id: column
        x: 24
        width: parent.width - 48
        spacing: AppTheme.spacingMd

        PosSheetTitle {
            Layout.fillWidth: true
            iconName: "bolt"
            iconColor: AppTheme.warning
            text: "بيع سريع (صنف مخصص)"
            closeButton: true
            closeName: "quickSaleClose"
            onCloseClicked: sheet.closeSheet(undefined)
        }
        AppTextField {
            id: nameField
            objectName: "quickSaleName"
            Layout.fillWidth: true
            label: "اسم المنتج / الخدمة *"
            iconName: "label"
        }
        // Price and quantity side by side when there is room (400 or more),
        // else one under the other.
        GridLayout {
            Layout.fillWidth: true
            columns: width >= 400 ? 2 : 1
            columnSpacing: AppTheme.spacingMd
            rowSpacing: AppTheme.spacingMd
            AppTextField {
                id: priceField
                objectName: "quickSalePrice"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "السعر *"
                iconName: "sell"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }
            AppTextField {
                id: quantityField
                objectName: "quickSaleQuantity"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                label: "الكمية *"
                iconName: "numbers"
                inputMethodHints: Qt.ImhFormattedNumbersOnly
            }
        }
        AppTextField {
            id: unitField
            objectName: "quickSaleUnit"
            Layout.fillWidth: true
            label: "الوحدة (اختياري)"
            iconName: "straighten"
        }
        AppTextField {
            id: costField
            objectName: "quickSaleCost"
            Layout.fillWidth: true
            label: "سعر التكلفة (اختياري — لحساب الربح)"
            iconName: "payments"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
        }
        AppButton {
            id: addButton
            objectName: "quickSaleAdd"
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingXs
            iconName: "add_shopping_cart"
            text: "إضافة للسلة"
            onClicked: sheet.add()
        }
    }
}
