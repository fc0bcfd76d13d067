pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The first tab of a customer's or a supplier's account: the account's
// entries, newest first, each with its kind's colours and icon, a label made
// from its title, its signed amount and its moment; a live entry's menu
// corrects it, prints its voucher or archives it.
Item {
    id: list

    // The account's entries and whether the account is being loaded.
    required property AccountEntryListModel entryModel
    required property bool loading
    property string emptyText: "لا توجد معاملات حالياً"
    // The empty message under the account's inbox badge, or alone.
    property bool emptyBadge: false
    // How the side draws its list: cards apart by rowGap, or rows edge to
    // edge over a divider (flatRows); the room above the first entry; the
    // placeholder's rows and their height; the amount's type size; the
    // icon of a payment.
    property bool flatRows: false
    property real rowGap: AppTheme.spacingSm
    property real topGap: AppTheme.spacingSm
    property int placeholderRows: 6
    property real placeholderHeight: 100
    property int amountSize: AppTheme.fontBodyLarge
    property string paymentGlyph: "how_to_reg"

    signal editRequested(vaultTransactionModel entry)
    signal printRequested(vaultTransactionModel entry)
    signal archiveRequested(vaultTransactionModel entry)

    function tintOf(kind: string): color {
        switch (kind) {
        case "payment": return AppTheme.success
        case "debt_increase": return AppTheme.amber
        case "return": return AppTheme.danger
        case "discount": return AppTheme.pink
        case "sale": return AppTheme.indigo
        case "purchase": return AppTheme.indigo
        case "in": return AppTheme.success
        case "archived": return AppTheme.archived
        default: return AppTheme.danger
        }
    }

    function iconOf(kind: string): string {
        switch (kind) {
        case "payment": return list.paymentGlyph
        case "debt_increase": return "arrow_upward"
        case "return": return "undo"
        case "discount": return "local_offer"
        case "sale": return "shopping_cart"
        case "purchase": return "inventory_2"
        case "in": return "arrow_downward"
        case "archived": return "block"
        default: return "arrow_upward"
        }
    }

    ListShimmer {
        objectName: "transactionsShimmer"
        anchors.fill: parent
        visible: list.loading
        itemHeight: list.placeholderHeight
        itemCount: list.placeholderRows
    }

    Label {
        objectName: "noTransactions"
        anchors.centerIn: parent
        visible: !list.loading && entries.count === 0 && !list.emptyBadge
        text: list.emptyText
        font.pixelSize: AppTheme.fontBodyLarge
        color: AppTheme.textSecondary
    }
    // A supplier's account: the shared empty state of its tabs, the message
    // under its inbox badge.
    AccountEmptyState {
        objectName: "noTransactionsBadge"
        anchors.centerIn: parent
        visible: !list.loading && entries.count === 0 && list.emptyBadge
        message: list.emptyText
    }

    ListView {
        id: entries
        objectName: "transactionsList"
        anchors.fill: parent
        anchors.topMargin: list.topGap
        visible: !list.loading
        clip: true
        spacing: list.rowGap
        bottomMargin: AppTheme.spacingLg
        reuseItems: true
        boundsBehavior: Flickable.StopAtBounds
        model: list.entryModel
        ScrollBar.vertical: AppScrollBar { }
        delegate: Rectangle {
            id: card
            required property vaultTransactionModel entry
            required property string label
            required property string detail
            required property string amountText
            required property bool isCredit
            required property var date
            required property string kind
            required property bool isDeleted
            required property bool canEdit
            readonly property color tint: list.tintOf(kind)

            width: ListView.view ? ListView.view.width : 600
            height: list.flatRows ? 70 : 72
            radius: list.flatRows ? 0 : AppTheme.radiusCard
            color: list.flatRows ? "transparent" : AppTheme.card
            border.width: list.flatRows ? 0 : 1
            border.color: AppTheme.border
            opacity: isDeleted ? 0.6 : 1

            Rectangle {
                visible: list.flatRows
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.divider
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingMd
                anchors.rightMargin: AppTheme.spacingXsPlus
                spacing: AppTheme.spacingMd
                Rectangle {
                    Layout.preferredWidth: AppTheme.iconTileSize
                    Layout.preferredHeight: AppTheme.iconTileSize
                    radius: AppTheme.radiusSm
                    gradient: Gradient {
                        GradientStop { position: 0; color: card.tint }
                        GradientStop { position: 1; color: Qt.darker(card.tint, 1.25) }
                    }
                    AppIcon {
                        objectName: "entryIcon"
                        anchors.centerIn: parent
                        name: list.iconOf(card.kind)
                        size: AppTheme.iconSizeMd
                        color: "white"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingXxs
                    Label {
                        objectName: "entryLabel"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignLeft
                        text: card.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        font.strikeout: card.isDeleted
                        color: card.isDeleted ? AppTheme.archived : AppTheme.textPrimary
                    }
                    Label {
                        Layout.fillWidth: true
                        visible: card.detail.length > 0
                        horizontalAlignment: Text.AlignLeft
                        text: card.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 11
                        font.strikeout: card.isDeleted
                        color: AppTheme.textSecondary
                    }
                }
                ColumnLayout {
                    spacing: AppTheme.spacingXxs
                    Label {
                        objectName: "entryAmount"
                        Layout.alignment: Qt.AlignRight
                        // A left-to-right mark first: the sign stays in front of the number.
                        text: "\u200E" + card.amountText
                        font.pixelSize: list.amountSize
                        font.weight: Font.Bold
                        font.strikeout: card.isDeleted
                        color: card.isDeleted ? AppTheme.archived : card.isCredit ? AppTheme.success : AppTheme.danger
                    }
                    RowLayout {
                        Layout.alignment: Qt.AlignRight
                        spacing: 3
                        AppIcon { name: "schedule"; size: AppTheme.iconSizeXxs; color: AppTheme.textSecondary }
                        Label {
                            text: "\u2066" + SmartFormatter.formatDateTime(card.date) + "\u2069"
                            font.pixelSize: AppTheme.fontCaption
                            color: AppTheme.textSecondary
                        }
                    }
                }
                AppIconButton {
                    id: menuButton
                    objectName: "entryMenuButton"
                    visible: !card.isDeleted
                    iconName: "more_vert"
                    onClicked: menu.popup(menuButton, 0, menuButton.height)
                }
            }

            Menu {
                id: menu
                objectName: "entryMenu"
                background: Rectangle {
                    implicitWidth: 200
                    radius: AppTheme.radiusSm
                    color: AppTheme.dialogBackground
                    border.color: AppTheme.border
                }
                MenuItem {
                    id: editItem
                    objectName: "menu_edit"
                    visible: card.canEdit
                    height: visible ? implicitHeight : 0
                    text: "تعديل المعاملة"
                    font.family: AppTheme.fontFamily
                    onTriggered: list.editRequested(card.entry)
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingSmPlus
                        AppIcon { name: "edit"; size: AppTheme.iconSizeSmPlus; color: AppTheme.orange }
                        Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: editItem.text; color: AppTheme.textPrimary }
                    }
                }
                MenuItem {
                    id: printItem
                    objectName: "menu_print"
                    text: "طباعة حرارية"
                    font.family: AppTheme.fontFamily
                    onTriggered: list.printRequested(card.entry)
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingSmPlus
                        AppIcon { name: "receipt"; size: AppTheme.iconSizeSmPlus; color: AppTheme.info }
                        Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: printItem.text; color: AppTheme.textPrimary }
                    }
                }
                MenuItem {
                    id: archiveItem
                    objectName: "menu_delete"
                    text: "أرشفة المعاملة"
                    font.family: AppTheme.fontFamily
                    onTriggered: list.archiveRequested(card.entry)
                    contentItem: RowLayout {
                        spacing: AppTheme.spacingSmPlus
                        AppIcon { name: "delete"; size: AppTheme.iconSizeSmPlus; color: AppTheme.danger }
                        Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignLeft; text: archiveItem.text; color: AppTheme.danger }
                    }
                }
            }
        }
    }
}
