pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The purchase entry sheet's second tab: the lines of the cart, each with
// its total, its remove button and its five values (quantity, cost and the
// three sale prices), any of which opens the sheet's edit dialog; or the
// empty cart's text.
Item {
    id: tab

    property NewPurchaseSheetModel model: null

    // The edit dialog of one value (`kind`: "quantity", "cost", "price",
    // "half", "wholesale") of cart line `line`, titled `title` and starting
    // with `startText`.
    signal lineEditAsked(title: string, startText: string, kind: string, line: int)

    // One value of a cart line with an edit icon.
    component ValueBox: AbstractButton {
        id: box
        property string caption
        property string value
        implicitHeight: 58
        hoverEnabled: true
        background: Rectangle {
            radius: AppTheme.radiusSm
            color: box.hovered ? AppTheme.hover : AppTheme.inputFill
        }
        contentItem: RowLayout {
            spacing: AppTheme.spacingSm
            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: AppTheme.spacingMd
                spacing: AppTheme.spacingXxs
                Label {
                    text: box.caption
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    Layout.fillWidth: true
                    text: box.value
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
            AppIcon { Layout.rightMargin: AppTheme.spacingMd; name: "edit"; size: AppTheme.iconSizeSmPlus; color: AppTheme.accent }
        }
    }

    // A sale price of a cart line: its label, the price and an edit icon.
    component PriceChip: AbstractButton {
        id: chip
        property string caption
        property color tint: AppTheme.accent
        property real amount
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 54
        hoverEnabled: true
        background: Rectangle {
            radius: AppTheme.radiusXs
            color: AppTheme.alpha(chip.tint, chip.hovered ? 0.16 : 0.1)
            border.width: 1
            border.color: AppTheme.alpha(chip.tint, 0.3)
        }
        contentItem: Column {
            spacing: AppTheme.spacingXxs
            topPadding: AppTheme.spacingXsPlus
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: chip.caption
                font.pixelSize: AppTheme.fontCaption
                font.weight: Font.Bold
                color: chip.tint
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: AppTheme.spacingXs
                Label {
                    text: SmartFormatter.format(chip.amount)
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                AppIcon { name: "edit"; size: 13; color: chip.tint; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }

    Column {
        objectName: "emptyPurchaseCart"
        anchors.centerIn: parent
        spacing: AppTheme.spacingSm
        visible: cartList.count === 0
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "shopping_basket"
            size: 64
            color: AppTheme.textDisabled
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "السلة فارغة"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "قم بإضافة منتجات من التبويب الأول"
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
    }

    ListView {
        id: cartList
        objectName: "purchaseCartList"
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        anchors.topMargin: AppTheme.spacingSm
        clip: true
        spacing: AppTheme.spacingSmPlus
        bottomMargin: AppTheme.spacingMd
        boundsBehavior: Flickable.StopAtBounds
        model: tab.model ? tab.model.cartItems : null
        ScrollBar.vertical: AppScrollBar { }
        delegate: Rectangle {
            id: card
            required property int index
            required property string name
            required property string quantityText
            required property double quantity
            required property double costPrice
            required property double price
            required property double priceHalfWholesale
            required property double priceWholesale
            required property double lineTotal

            objectName: "cartLine_" + index
            width: ListView.view ? ListView.view.width : 500
            implicitHeight: cardColumn.implicitHeight + 24
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.border

            ColumnLayout {
                id: cardColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: AppTheme.spacingSmPlus

                RowLayout {
                    Layout.fillWidth: true
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            Layout.fillWidth: true
                            text: card.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            objectName: "lineTotal"
                            text: "الإجمالي: " + SmartFormatter.format(card.lineTotal)
                            font.pixelSize: AppTheme.fontSmall
                            font.weight: Font.Bold
                            color: AppTheme.success
                        }
                    }
                    AppIconButton {
                        objectName: "removeLineButton"
                        iconName: "delete_outline"
                        iconColor: AppTheme.danger
                        toolTip: "حذف"
                        onClicked: if (tab.model) tab.model.removeFromCart(card.index)
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingSmPlus
                    ValueBox {
                        objectName: "editQuantity"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        caption: "الكمية"
                        value: card.quantityText
                        onClicked: tab.lineEditAsked("تعديل الكمية", SmartFormatter.formatEdit(card.quantity), "quantity", card.index)
                    }
                    ValueBox {
                        objectName: "editCost"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        caption: "سعر التكلفة"
                        value: SmartFormatter.format(card.costPrice)
                        onClicked: tab.lineEditAsked("سعر التكلفة", SmartFormatter.formatEdit(card.costPrice), "cost", card.index)
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: pricesColumn.implicitHeight + 20
                    radius: AppTheme.radiusSm
                    color: AppTheme.insetFill
                    border.width: 1
                    border.color: AppTheme.border
                    ColumnLayout {
                        id: pricesColumn
                        x: 10
                        y: 10
                        width: parent.width - 20
                        spacing: AppTheme.spacingSm
                        Label {
                            text: "أسعار البيع"
                            font.pixelSize: AppTheme.fontSmall
                            font.weight: Font.Bold
                            color: AppTheme.textSecondary
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingSm
                            PriceChip {
                                objectName: "editPrice"
                                caption: "تجزئة ★"
                                tint: AppTheme.info
                                amount: card.price
                                onClicked: tab.lineEditAsked("سعر بيع التجزئة", SmartFormatter.formatEdit(card.price), "price", card.index)
                            }
                            PriceChip {
                                objectName: "editHalfWholesale"
                                caption: "نصف جملة"
                                tint: AppTheme.materialPurple
                                amount: card.priceHalfWholesale
                                onClicked: tab.lineEditAsked("سعر بيع نصف الجملة", SmartFormatter.formatEdit(card.priceHalfWholesale), "half", card.index)
                            }
                            PriceChip {
                                objectName: "editWholesale"
                                caption: "جملة"
                                tint: AppTheme.teal
                                amount: card.priceWholesale
                                onClicked: tab.lineEditAsked("سعر بيع الجملة", SmartFormatter.formatEdit(card.priceWholesale), "wholesale", card.index)
                            }
                        }
                    }
                }
            }
        }
    }
}
