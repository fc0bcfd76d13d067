import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The totals of the cart sheet, as the controller works them out: before
// the discount and the discount (only when there is one), the final total,
// and for a partial payment what is paid and what stays on credit.
ColumnLayout {
    id: totals

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property bool partial: controller !== null && controller.checkout.paymentType === "partial"
    readonly property bool discounted: controller !== null && controller.checkout.discountAmount > 0

    spacing: AppTheme.spacingSm

    component AmountRow: RowLayout {
        id: row
        property string label
        property string value
        property color valueColor: AppTheme.textPrimary
        property int size: AppTheme.fontBody
        property bool bold: false
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: row.label
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: row.size
            font.weight: row.bold ? Font.Bold : Font.Normal
            color: AppTheme.textSecondary
        }
        Label {
            objectName: row.objectName + "Value"
            text: row.value
            font.pixelSize: row.size
            font.weight: Font.Bold
            color: row.valueColor
        }
    }

    AmountRow {
        objectName: "subtotalRow"
        visible: totals.discounted
        label: "المجموع قبل الخصم"
        value: totals.controller && totals.pos ? SmartFormatter.money(totals.controller.cart.cartTotal, totals.pos.currencySymbol) : ""
    }
    AmountRow {
        objectName: "discountRow"
        visible: totals.discounted
        label: totals.controller && totals.controller.checkout.discountType === "percent"
               ? "الخصم (" + SmartFormatter.format(totals.controller.checkout.discountValue) + "%)" : "الخصم"
        value: totals.controller && totals.pos
               ? SmartFormatter.ltr("- " + SmartFormatter.format(totals.controller.checkout.discountAmount)) + " "
                 + totals.pos.currencySymbol : ""
        valueColor: AppTheme.orange
    }
    AmountRow {
        objectName: "finalTotalRow"
        label: "الإجمالي النهائي"
        value: totals.controller && totals.pos ? SmartFormatter.money(totals.controller.checkout.finalTotal, totals.pos.currencySymbol) : ""
        valueColor: AppTheme.success
        size: AppTheme.fontTitleLarge
        bold: true
    }
    Rectangle {
        visible: totals.partial
        Layout.fillWidth: true
        height: 1
        color: AppTheme.divider
    }
    AmountRow {
        objectName: "paidRow"
        visible: totals.partial
        label: "المدفوع:"
        value: totals.controller && totals.pos ? SmartFormatter.money(totals.controller.checkout.amountPaid, totals.pos.currencySymbol) : ""
        valueColor: AppTheme.info
    }
    AmountRow {
        objectName: "remainingRow"
        visible: totals.partial
        label: "المتبقي (الآجل):"
        value: totals.controller && totals.pos ? SmartFormatter.money(totals.controller.checkout.remainingAmount, totals.pos.currencySymbol) : ""
        valueColor: AppTheme.danger
    }
}
