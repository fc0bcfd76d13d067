pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The cart sheet: the checkout form (date, invoice number, customer, payment,
// discount, notes), the cart's lines with their quantity and price controls,
// the totals, the confirm button and the empty-cart button. It holds nothing
// of its own: every value lives in SalesController and its cart lines, so
// closing and opening it again shows the same cart and form. At most 85% of
// the window high; its content scrolls inside it. A scan while it shows adds
// its product to the cart it shows.
PosSheetContent {
    id: sheet

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property real maxHeight: Math.max(200, (Window.height > 0 ? Window.height : 720) * 0.85 - 24)

    objectName: "cartSheet"
    width: parent ? parent.width : 600

    implicitHeight: Math.min(flick.contentHeight, maxHeight)
    height: implicitHeight

    Flickable {
        id: flick
        objectName: "cartSheetFlick"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: AppScrollBar { }

        ColumnLayout {
            id: column
            x: 20
            width: flick.width - 40
            spacing: AppTheme.spacingMdPlus

            PosSheetTitle {
                Layout.fillWidth: true
                iconName: "shopping_cart"
                text: "سلة المبيعات"
                closeButton: true
                closeName: "closeCartButton"
                onCloseClicked: sheet.closeSheet(undefined)
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

            PosCheckoutForm {
                Layout.fillWidth: true
                pos: sheet.pos
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

            // The lines, in the order they were added; the sheet scrolls them.
            Repeater {
                model: sheet.controller ? sheet.controller.cart.cartItems : null
                delegate: PosCartLine {
                    Layout.fillWidth: true
                    pos: sheet.pos
                }
            }
            Label {
                objectName: "emptyCartText"
                Layout.fillWidth: true
                visible: !sheet.controller || sheet.controller.cart.cartItems.count === 0
                text: "السلة فارغة"
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
            }

            Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }

            PosCheckoutTotals {
                Layout.fillWidth: true
                pos: sheet.pos
            }

            AppButton {
                objectName: "confirmSaleButton"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                accent: AppTheme.success
                iconName: "check_circle"
                text: "تأكيد وإتمام البيع"
                font.pixelSize: AppTheme.fontBodyLarge
                onClicked: sheet.confirm()
            }
            AppButton {
                objectName: "emptyCartButton"
                Layout.fillWidth: true
                variant: "outlined"
                accent: AppTheme.danger
                iconName: "remove_shopping_cart"
                text: "إفراغ السلة"
                onClicked: {
                    sheet.controller.checkout.clearCart()
                    sheet.closeSheet(undefined)
                }
            }
        }
    }

    // The confirm button: refuses a typed amount that is not a number, then
    // records the sale; the post-sale options follow the controller's
    // saleCompleted.
    function confirm(): void {
        const c = controller
        if (!c || c.cart.cartItems.count === 0)
            return
        if (c.checkout.paymentType === "partial") {
            const paid = c.checkout.amountPaidText.trim()
            const amount = pos.readNumber(paid)
            if (paid.length > 0 && amount === undefined) {
                pos.refuseNumber(paid, "المبلغ المدفوع")
                return
            }
            if (amount !== undefined && amount < 0) {
                pos.refuse("تنبيه", "المبلغ المدفوع لا يمكن أن يكون سالباً")
                return
            }
        }
        const discountText = c.checkout.discountText.trim()
        const discount = pos.readNumber(discountText)
        if (discountText.length > 0 && discount === undefined) {
            pos.refuseNumber(discountText, "قيمة الخصم")
            return
        }
        if (discount !== undefined && discount < 0) {
            pos.refuse("تنبيه", "قيمة الخصم لا يمكن أن تكون سالبة")
            return
        }
        c.checkout.completeSale()
    }
}
