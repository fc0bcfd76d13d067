pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The cart at a glance, under the products while it has lines: a strip of
// its lines (quantity and name), the total before any invoice discount, the
// button that empties the cart and the one that opens the cart sheet.
Rectangle {
    id: summary

    property PosContext pos
    readonly property SalesController controller: pos ? pos.controller : null

    implicitHeight: column.implicitHeight + 24
    radius: AppTheme.radiusLg
    color: AppTheme.card
    border.width: 1
    border.color: AppTheme.border

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: AppTheme.spacingMd
        spacing: AppTheme.spacingSmPlus

        MouseHorizontalScroll {
            Layout.fillWidth: true
            Layout.preferredHeight: 34
            flickable: lines
            ListView {
                id: lines
                objectName: "cartStrip"
                anchors.fill: parent
                orientation: ListView.Horizontal
                spacing: AppTheme.spacingSm
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: summary.controller ? summary.controller.cart.cartItems : null
                delegate: Rectangle {
                    id: chip
                    required property string productName
                    required property double quantity
                    height: 32
                    width: chipRow.implicitWidth + 16
                    radius: 16
                    color: AppTheme.alpha(AppTheme.accent, 0.08)
                    border.width: 1
                    border.color: AppTheme.alpha(AppTheme.accent, 0.2)
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: AppTheme.spacingXsPlus
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(22, badge.implicitWidth + 10)
                            height: 22
                            radius: 11
                            color: AppTheme.accent
                            Label {
                                id: badge
                                objectName: "cartStripQuantity"
                                anchors.centerIn: parent
                                text: summary.controller ? summary.controller.cart.decimalText(chip.quantity) : ""
                                font.pixelSize: AppTheme.fontCaption
                                font.weight: Font.Bold
                                color: "white"
                            }
                        }
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 180)
                            text: chip.productName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textPrimary
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSmPlus
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    text: "الإجمالي"
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "cartTotalLabel"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    text: summary.pos && summary.controller ? SmartFormatter.money(summary.controller.cart.cartTotal, summary.pos.currencySymbol) : ""
                    font.pixelSize: AppTheme.fontTitleLarge
                    font.weight: Font.Bold
                    color: AppTheme.success
                }
            }
            AbstractButton {
                id: clearButton
                objectName: "clearCartButton"
                implicitWidth: 48
                implicitHeight: 48
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                onClicked: summary.controller.checkout.clearCart()
                contentItem: Item {
                    AppIcon { anchors.centerIn: parent; name: "delete_outline"; size: AppTheme.iconSizeLg; color: AppTheme.danger }
                }
                background: Rectangle {
                    radius: AppTheme.radiusSm
                    color: AppTheme.alpha(AppTheme.danger, clearButton.hovered ? 0.16 : 0.1)
                }
            }
            AppButton {
                objectName: "reviewButton"
                Layout.preferredHeight: 48
                focusPolicy: Qt.NoFocus
                iconName: "shopping_cart"
                text: "مراجعة (" + (summary.controller ? summary.controller.cart.totalItems : 0) + ")"
                onClicked: summary.pos.openCart()
            }
        }
    }
}
