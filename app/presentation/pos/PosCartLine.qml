import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One line of the cart sheet. First row: the product's name (with the larger
// unit's name when sold by it), minus, the quantity (a tap edits it) and
// plus. Second row: the price tiers the product has (retail, half
// wholesale, wholesale), each chosen while the line's price is within 0.01
// of it, and the custom price, chosen when no tier is.
Rectangle {
    id: line

    required property CartItem item
    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property productModel product: item ? item.product : emptyProduct
    property productModel emptyProduct
    readonly property string largerUnitName: product.subUnitName === null || product.subUnitName === undefined
                                             ? "" : String(product.subUnitName)
    readonly property color purple: AppTheme.materialPurple

    objectName: "cartLine"
    implicitHeight: content.implicitHeight + 24
    radius: AppTheme.radiusSm
    color: AppTheme.card
    border.width: 1
    border.color: AppTheme.border

    function decimal(value: real): string {
        return controller ? controller.cart.decimalText(value) : ""
    }

    ColumnLayout {
        id: content
        x: 12
        y: 12
        width: parent.width - 24
        spacing: AppTheme.spacingSmPlus

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXsPlus
            AppNameLabel {
                objectName: "lineName"
                text: line.product.name
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Rectangle {
                objectName: "largerUnitBadge"
                visible: line.item !== null && line.item.isSubUnit && line.largerUnitName.length > 0
                implicitWidth: unitBadge.implicitWidth + 12
                implicitHeight: unitBadge.implicitHeight + 4
                radius: 6
                color: AppTheme.alpha(AppTheme.orange, 0.15)
                Label {
                    id: unitBadge
                    anchors.centerIn: parent
                    text: line.largerUnitName
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontCaption + 1
                    font.weight: Font.Bold
                    color: AppTheme.orange
                }
            }
            Item { Layout.fillWidth: true }
            AppIconButton {
                objectName: "minusButton"
                width: 36
                height: 36
                iconName: "remove_circle_outline"
                iconColor: AppTheme.danger
                iconSize: AppTheme.iconSizeXl
                focusPolicy: Qt.NoFocus
                onClicked: line.controller.cart.updateQuantity(line.item, -1)
            }
            AbstractButton {
                id: quantityChip
                objectName: "quantityChip"
                implicitWidth: Math.max(64, chipRow.implicitWidth + 20)
                implicitHeight: 34
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                onClicked: line.pos.editQuantity(line.item)
                background: Rectangle {
                    radius: 17
                    color: quantityChip.hovered ? AppTheme.alpha(AppTheme.accent, 0.16) : AppTheme.alpha(AppTheme.accent, 0.1)
                }
                contentItem: Item {
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: AppTheme.spacingXs
                        Label {
                            objectName: "quantityText"
                            text: line.item ? line.decimal(line.item.quantity) : ""
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.accent
                        }
                        AppIcon { name: "edit"; size: AppTheme.iconSizeXs; color: AppTheme.accent; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
            AppIconButton {
                objectName: "plusButton"
                width: 36
                height: 36
                iconName: "add_circle_outline"
                iconColor: AppTheme.success
                iconSize: AppTheme.iconSizeXl
                focusPolicy: Qt.NoFocus
                onClicked: line.controller.cart.updateQuantity(line.item, 1)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            PosPriceButton {
                objectName: "tier_retail"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.info
                label: "تجزئة"
                priceText: line.item && line.pos ? SmartFormatter.money(line.item.retailTierPrice, line.pos.currencySymbol) : ""
                active: line.item !== null && line.item.retailActive
                onClicked: line.controller.cart.setLinePrice(line.item, line.item.retailTierPrice)
            }
            PosPriceButton {
                objectName: "tier_halfWholesale"
                visible: line.product.priceHalfWholesale > 0
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: line.purple
                label: "نصف جملة"
                priceText: line.item && line.pos ? SmartFormatter.money(line.item.halfWholesaleTierPrice, line.pos.currencySymbol) : ""
                active: line.item !== null && line.item.halfWholesaleActive
                onClicked: line.controller.cart.setLinePrice(line.item, line.item.halfWholesaleTierPrice)
            }
            PosPriceButton {
                objectName: "tier_wholesale"
                visible: line.product.priceWholesale > 0
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.teal
                label: "جملة"
                priceText: line.item && line.pos ? SmartFormatter.money(line.item.wholesaleTierPrice, line.pos.currencySymbol) : ""
                active: line.item !== null && line.item.wholesaleActive
                onClicked: line.controller.cart.setLinePrice(line.item, line.item.wholesaleTierPrice)
            }
            // The custom price: its price with an edit icon when chosen, else "مخصص".
            PosPriceButton {
                objectName: "customPriceChip"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.orange
                iconName: "edit"
                active: line.item !== null && line.item.customPriceActive
                label: active && line.pos ? SmartFormatter.money(line.item.price, line.pos.currencySymbol) : "مخصص"
                priceText: ""
                onClicked: line.pos.editPrice(line.item)
            }
        }
    }
}
