import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One product in the point of sale's list, 90 high: the picture at the
// start, the name with its stock pill, the category under it, and the price
// at the bottom towards the end. A tap adds the product or asks for its unit.
Rectangle {
    id: row

    required property productModel product
    required property string name
    required property string category
    required property string stockText
    required property string stockState
    required property double price
    required property string imageSource
    property PosContext pos

    readonly property bool outOfStock: stockState === "out"
    readonly property bool showsImage: pos !== null && pos.showImages && imageSource.length > 0

    implicitHeight: 90
    height: 90
    radius: AppTheme.radiusCard
    color: AppTheme.card
    border.width: 1
    border.color: AppTheme.border

    RowLayout {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingSmPlus
        spacing: AppTheme.spacingMd

        Rectangle {
            Layout.preferredWidth: 70
            Layout.preferredHeight: 70
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(AppTheme.primary, AppTheme.dark ? 0.18 : 0.08)
            clip: true
            Image {
                anchors.fill: parent
                visible: row.showsImage
                source: row.showsImage ? row.imageSource : ""
                sourceSize.width: 140
                sourceSize.height: 140
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
            }
            AppIcon {
                anchors.centerIn: parent
                visible: !row.showsImage
                name: "inventory_2"
                size: 32
                color: AppTheme.primary
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: AppTheme.spacingXs

            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                AppNameLabel {
                    objectName: "productName"
                    text: row.name
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                Rectangle {
                    objectName: "stockBadge"
                    implicitWidth: pill.implicitWidth + 14
                    implicitHeight: pill.implicitHeight + 4
                    radius: height / 2
                    color: row.outOfStock ? AppTheme.danger
                         : row.stockState === "low" ? AppTheme.orange : AppTheme.success
                    Label {
                        id: pill
                        objectName: "stockBadgeText"
                        anchors.centerIn: parent
                        text: row.outOfStock ? "نفد" : row.stockText
                        font.pixelSize: AppTheme.fontCaption + 1
                        font.weight: Font.Bold
                        color: "white"
                    }
                }
                Item { Layout.fillWidth: true }
            }
            Label {
                Layout.fillWidth: true
                text: row.category
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
            Item { Layout.fillHeight: true }
            Label {
                objectName: "productPrice"
                Layout.alignment: Qt.AlignRight
                text: row.pos ? SmartFormatter.money(row.price, row.pos.currencySymbol) : ""
                font.pixelSize: AppTheme.fontBodyLarge
                font.weight: Font.Bold
                color: AppTheme.primary
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (row.pos) row.pos.tapProduct(row.product, true)
    }
}
