pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The second tab of the supplier's account: the supplier's purchase
// invoices, newest first, each with its state (returned, credit, partial or
// cash), its moment, total and number of lines; a tap opens the invoice
// sheet, a live invoice's bin asks to cancel and archive it.
Item {
    id: list

    required property SupplierDetailsController controller
    required property string currencySymbol
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null

    signal purchaseOpened(purchaseModel purchase)
    signal cancelRequested(purchaseModel purchase)

    function tintOf(state: string): color {
        switch (state) {
        case "return": return AppTheme.danger
        case "credit": return AppTheme.orange
        case "partial": return AppTheme.purple
        default: return AppTheme.success
        }
    }

    function iconOf(state: string): string {
        switch (state) {
        case "return": return "undo"
        case "credit": return "request_quote"
        case "partial": return "payments"
        default: return "money"
        }
    }

    ListShimmer {
        anchors.fill: parent
        visible: list.controller.isLoading
        itemHeight: 90
        itemCount: 6
    }

    AccountEmptyState {
        objectName: "noPurchases"
        anchors.centerIn: parent
        visible: !list.controller.isLoading && purchases.count === 0
        message: "لا توجد مشتريات"
    }

    ListView {
        id: purchases
        objectName: "purchasesList"
        anchors.fill: parent
        visible: !list.controller.isLoading
        clip: true
        spacing: AppTheme.spacingSmPlus
        bottomMargin: AppTheme.spacingLg
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: list.controller.purchases
        ScrollBar.vertical: AppScrollBar { }
        delegate: Rectangle {
            id: card
            required property purchaseModel purchase
            required property var date
            required property double total
            required property bool isReturn
            required property bool isDeleted
            readonly property string state_: list.controller.purchaseState(purchase)
            readonly property color tint: list.tintOf(state_)

            width: ListView.view ? ListView.view.width : 600
            height: 76
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.color: AppTheme.border

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: list.purchaseOpened(card.purchase)
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingMd
                anchors.rightMargin: AppTheme.spacingXsPlus
                spacing: AppTheme.spacingMd
                Rectangle {
                    Layout.preferredWidth: 42
                    Layout.preferredHeight: 42
                    radius: AppTheme.radiusSm
                    color: AppTheme.alpha(card.tint, 0.10)
                    AppIcon { anchors.centerIn: parent; name: list.iconOf(card.state_); size: AppTheme.iconSize; color: card.tint }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSm
                        Label {
                            objectName: "purchaseTitle"
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignLeft
                            text: (card.isDeleted ? "[ملغاة] " : "") + "فاتورة " + list.controller.invoiceLabelOf(card.purchase)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontBodyPlus
                            font.weight: Font.Bold
                            font.strikeout: card.isDeleted
                            color: card.isDeleted ? AppTheme.archived : AppTheme.textPrimary
                        }
                        Label {
                            text: "\u2066" + (list.settings ? list.settings.formatTime(card.date) : "") + "\u2069"
                            font.pixelSize: AppTheme.fontCaption
                            color: AppTheme.textSecondary
                        }
                    }
                    RowLayout {
                        spacing: AppTheme.spacingSm
                        Label {
                            text: "\u2066" + (list.settings ? list.settings.formatDateOnly(card.date) : SmartFormatter.formatDate(card.date)) + "\u2069"
                            font.pixelSize: AppTheme.fontCaption
                            color: AppTheme.textSecondary
                        }
                        Rectangle {
                            implicitWidth: stateText.implicitWidth + 12
                            implicitHeight: stateText.implicitHeight + 4
                            radius: 6
                            color: AppTheme.alpha(card.tint, 0.10)
                            Label {
                                id: stateText
                                anchors.centerIn: parent
                                text: list.controller.purchaseStateLabel(card.purchase)
                                font.pixelSize: AppTheme.fontCaption
                                font.weight: Font.DemiBold
                                color: card.tint
                            }
                        }
                    }
                }
                ColumnLayout {
                    spacing: AppTheme.spacingXxs
                    Label {
                        objectName: "purchaseTotal"
                        Layout.alignment: Qt.AlignRight
                        text: SmartFormatter.money(card.total, list.currencySymbol)
                        font.pixelSize: AppTheme.fontBodyPlus
                        font.weight: Font.Bold
                        font.strikeout: card.isDeleted
                        color: card.isDeleted ? AppTheme.archived : card.isReturn ? AppTheme.danger : AppTheme.info
                    }
                    Label {
                        Layout.alignment: Qt.AlignRight
                        text: list.controller.itemsCountOf(card.purchase) + " منتجات"
                        font.pixelSize: AppTheme.fontCaption
                        color: AppTheme.textSecondary
                    }
                }
                AppIconButton {
                    objectName: "cancelPurchaseButton"
                    visible: !card.isDeleted
                    iconName: "delete_outline"
                    iconColor: AppTheme.danger
                    toolTip: "إلغاء وأرشفة الفاتورة"
                    onClicked: list.cancelRequested(card.purchase)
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
