import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The unit a product sold in two units is sold by: one small unit or one
// larger unit, each tile with its price and what is in stock. A tile closes
// the sheet with its choice ("small" or "larger"); SalesView then adds it
// (the larger unit refused with a notice when not one whole is in stock).
PosSheetContent {
    id: sheet

    property PosContext pos
    property productModel product
    readonly property SalesController controller: pos ? pos.controller : null
    readonly property var terms: controller ? controller.cart.unitChoice(product) : ({})
    readonly property string symbol: pos ? pos.currencySymbol : ""

    objectName: "unitChoiceSheet"
    width: parent ? parent.width : 600
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight

    component UnitTile: AbstractButton {
        id: tile
        property string title
        property string priceText
        property string stockText
        property color stockColor
        property string note: ""
        property color tint: AppTheme.accent
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: tileColumn.implicitHeight + 28
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        background: Rectangle {
            radius: AppTheme.radiusCard
            color: AppTheme.alpha(tile.tint, tile.down ? 0.16 : tile.hovered ? 0.1 : 0.06)
            border.width: 1.5
            border.color: AppTheme.alpha(tile.tint, 0.35)
        }
        contentItem: Item {
            ColumnLayout {
                id: tileColumn
                anchors.centerIn: parent
                width: parent.width - 16
                spacing: AppTheme.spacingXsPlus
                Label {
                    Layout.fillWidth: true
                    text: tile.title
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: tile.tint
                }
                Label {
                    Layout.fillWidth: true
                    text: tile.priceText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Label {
                    objectName: "tileStock"
                    Layout.fillWidth: true
                    text: tile.stockText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: tile.stockColor
                }
                Label {
                    Layout.fillWidth: true
                    visible: tile.note.length > 0
                    text: tile.note
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
        }
    }

    ColumnLayout {
        id: column
        x: 24
        width: parent.width - 48
        spacing: AppTheme.spacingLg

        PosSheetTitle {
            Layout.fillWidth: true
            iconName: "inventory_2"
            text: sheet.product.name
            subtitle: "اختر وحدة البيع المطلوبة"
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingMd
            UnitTile {
                objectName: "smallUnitTile"
                tint: AppTheme.info
                title: "بـ " + sheet.terms.smallUnitName
                priceText: sheet.symbol + " " + SmartFormatter.formatFixed(sheet.terms.smallUnitPrice, 2)
                stockText: "متوفر: " + (sheet.controller ? sheet.controller.cart.decimalText(sheet.terms.stock) : "")
                           + " " + sheet.terms.smallUnitName
                stockColor: sheet.terms.stock > 0 ? AppTheme.success : AppTheme.danger
                onClicked: sheet.closeSheet("small")
            }
            UnitTile {
                objectName: "largerUnitTile"
                tint: AppTheme.orange
                title: "بالـ " + sheet.terms.largerUnitName
                priceText: sheet.symbol + " " + SmartFormatter.formatFixed(sheet.terms.largerUnitPrice, 2)
                stockText: "متوفر: " + sheet.terms.wholeLargerUnits + " " + sheet.terms.largerUnitName
                stockColor: sheet.terms.wholeLargerUnits < 1 ? AppTheme.orange : AppTheme.success
                note: sheet.terms.factor > 1 ? "(" + sheet.terms.factor + " " + sheet.terms.smallUnitName + ")" : ""
                onClicked: sheet.closeSheet("larger")
            }
        }
    }
}
