pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The second tab of the customer's account: the customer's sales and
// returns, newest first. A card opens the invoice's sheet; its bin cancels
// and archives the invoice after a confirmation.
Item {
    id: list

    required property CustomerDetailsController controller
    required property string currencySymbol

    signal saleOpened(saleModel sale)
    signal cancelRequested(saleModel sale)

    function tintOf(state: string): color {
        switch (state) {
        case "archived": return AppTheme.archived
        case "return": return AppTheme.danger
        case "credit": return AppTheme.orange
        case "partial": return AppTheme.purple
        default: return AppTheme.success
        }
    }

    ListShimmer {
        anchors.fill: parent
        visible: list.controller.isLoading
        itemHeight: 76
        itemCount: 6
    }

    Label {
        objectName: "noSales"
        anchors.centerIn: parent
        visible: !list.controller.isLoading && sales.count === 0
        text: "لا توجد فواتير مبيعات حالياً"
        font.pixelSize: AppTheme.fontBodyLarge
        color: AppTheme.textSecondary
    }

    ListView {
        id: sales
        objectName: "salesList"
        anchors.fill: parent
        anchors.topMargin: AppTheme.spacingSm
        visible: !list.controller.isLoading
        clip: true
        spacing: AppTheme.spacingSm
        bottomMargin: AppTheme.spacingLg
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: list.controller.sales
        ScrollBar.vertical: AppScrollBar { }
        delegate: Rectangle {
            id: card
            required property saleModel sale
            required property string documentNumber
            required property var date
            required property double total
            required property bool isReturn
            required property bool isDeleted
            readonly property string state_: list.controller.saleState(sale)
            readonly property color tint: list.tintOf(state_)

            width: ListView.view ? ListView.view.width : 600
            height: 72
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.color: AppTheme.border

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: list.saleOpened(card.sale)
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingMd
                anchors.rightMargin: AppTheme.spacingXsPlus
                spacing: AppTheme.spacingMd
                Rectangle {
                    Layout.preferredWidth: 42
                    Layout.preferredHeight: 42
                    radius: 21
                    color: AppTheme.alpha(card.tint, 0.12)
                    AppIcon {
                        anchors.centerIn: parent
                        name: card.state_ === "archived" ? "block" : card.isReturn ? "assignment_return" : "payments"
                        size: AppTheme.iconSize
                        color: card.tint
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingXxs
                    Label {
                        objectName: "saleTitle"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        text: (card.isDeleted ? "[ملغاة] " : "") + (card.isReturn ? "مرتجع مبيعات" : "فاتورة مبيعات")
                              + " " + card.documentNumber
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        font.strikeout: card.isDeleted
                        color: card.isDeleted ? AppTheme.archived : AppTheme.textPrimary
                    }
                    Label {
                        text: "\u2066" + SmartFormatter.formatDate(card.date) + "\u2069"
                        font.pixelSize: AppTheme.fontSmall
                        color: AppTheme.textSecondary
                    }
                }
                ColumnLayout {
                    spacing: AppTheme.spacingXxs
                    Label {
                        objectName: "saleTotal"
                        Layout.alignment: Qt.AlignRight
                        text: SmartFormatter.money(card.total, list.currencySymbol)
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        font.strikeout: card.isDeleted
                        color: card.isDeleted ? AppTheme.archived : card.isReturn ? AppTheme.danger : AppTheme.success
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: list.controller.itemsCountOf(card.sale) + " منتجات"
                        font.pixelSize: AppTheme.fontCaption
                        color: AppTheme.textSecondary
                    }
                }
                AppIconButton {
                    objectName: "cancelSaleButton"
                    visible: !card.isDeleted
                    iconName: "delete_outline"
                    iconColor: AppTheme.danger
                    toolTip: "إلغاء وأرشفة الفاتورة"
                    onClicked: list.cancelRequested(card.sale)
                }
                AppIcon {
                    visible: card.isDeleted
                    Layout.rightMargin: AppTheme.spacingSmPlus
                    name: "archive"
                    size: AppTheme.iconSize
                    color: AppTheme.archived
                }
            }
        }
    }
}
