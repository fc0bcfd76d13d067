import QtQuick
import QtQuick.Controls.Basic
import Mervato

// One product in the point of sale's grid: the picture (the product's image,
// or a box icon), the stock badge in its corner, the name, in "grid2" the
// category and unit, and the price. A product out of stock lies under a dark
// layer while negative stock is not allowed. The denser the grid, the
// smaller the texts. A tap adds the product or asks for its unit.
Item {
    id: cell

    required property productModel product
    required property string name
    required property string category
    required property var unit
    required property string stockText
    required property string stockState
    required property double price
    required property string imageSource
    property PosContext pos
    property string layoutMode: "grid3"

    readonly property bool dense: layoutMode === "grid4"
    readonly property bool roomy: layoutMode === "grid2"
    readonly property bool outOfStock: stockState === "out"
    readonly property bool showsImage: pos !== null && pos.showImages && imageSource.length > 0
    readonly property string unitText: unit === null || unit === undefined ? "" : String(unit).trim()
    readonly property color stockColor: outOfStock ? AppTheme.danger
                                      : stockState === "low" ? AppTheme.orange : AppTheme.textPrimary

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXsPlus
        radius: AppTheme.radiusCard
        color: AppTheme.card
        border.width: 1
        border.color: AppTheme.border
        clip: true

        Rectangle {
            id: picture
            width: parent.width
            height: Math.round(cell.width * 0.5)
            radius: AppTheme.radiusCard
            gradient: Gradient {
                GradientStop { position: 0; color: AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.22 : 0.10) }
                GradientStop { position: 1; color: AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.08 : 0.03) }
            }
            Image {
                anchors.fill: parent
                visible: cell.showsImage
                source: cell.showsImage ? cell.imageSource : ""
                sourceSize.width: 256
                sourceSize.height: 256
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !cell.showsImage
                name: "inventory_2"
                size: cell.dense ? 28 : 40
                color: AppTheme.primary
            }

            // The stock, in the picture's top right corner.
            Rectangle {
                objectName: "stockBadge"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.margins: AppTheme.spacingXsPlus
                implicitWidth: badgeRow.implicitWidth + 12
                implicitHeight: badgeRow.implicitHeight + 6
                radius: AppTheme.radiusXs
                color: AppTheme.alpha(AppTheme.card, 0.92)
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 3
                    Label {
                        objectName: "stockBadgeText"
                        text: cell.outOfStock ? "نفد" : cell.stockText
                        font.pixelSize: cell.dense ? 9 : 11
                        font.weight: Font.Bold
                        color: cell.stockColor
                    }
                    AppIcon {
                        visible: !cell.dense
                        name: "inventory_2"
                        size: AppTheme.iconSizeXxs
                        color: cell.stockColor
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }

        Column {
            anchors.top: picture.bottom
            anchors.topMargin: cell.dense ? AppTheme.spacingXs : AppTheme.spacingSm
            x: cell.dense ? 6 : 10
            width: parent.width - 2 * x
            spacing: cell.dense ? AppTheme.spacingXxs : AppTheme.spacingXs

            Label {
                objectName: "productName"
                width: parent.width
                text: cell.name
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: cell.roomy ? 13 : cell.dense ? 9 : 11
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Row {
                visible: cell.roomy
                width: parent.width
                spacing: AppTheme.spacingXs
                Rectangle {
                    visible: cell.category.length > 0
                    width: Math.min(categoryLabel.implicitWidth + 10, parent.width * 0.6)
                    height: categoryLabel.implicitHeight + 4
                    radius: 6
                    color: AppTheme.alpha(AppTheme.textSecondary, 0.12)
                    Label {
                        id: categoryLabel
                        anchors.fill: parent
                        anchors.leftMargin: 5
                        anchors.rightMargin: 5
                        verticalAlignment: Text.AlignVCenter
                        text: cell.category
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.fontCaption
                        color: AppTheme.textSecondary
                    }
                }
                Label {
                    visible: cell.unitText.length > 0
                    width: Math.min(implicitWidth, parent.width * 0.4)
                    text: "• " + cell.unitText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontCaption
                    color: AppTheme.textSecondary
                }
            }
            Label {
                objectName: "productPrice"
                width: parent.width
                text: cell.pos ? SmartFormatter.money(cell.price, cell.pos.currencySymbol) : ""
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: cell.roomy ? 14 : cell.dense ? 10 : 12
                font.weight: Font.Bold
                color: AppTheme.primary
            }
        }

        // Out of stock while it cannot be sold.
        Rectangle {
            objectName: "outOfStockLayer"
            anchors.fill: parent
            visible: cell.outOfStock && cell.pos !== null && !cell.pos.allowNegativeStock
            radius: card.radius
            color: Qt.rgba(0, 0, 0, 0.45)
        }
    }

    MouseArea {
        anchors.fill: card
        cursorShape: Qt.PointingHandCursor
        onClicked: if (cell.pos) cell.pos.tapProduct(cell.product, false)
    }
}
