import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One person of a people list: a badge with the name's first letter, the
// name, the phone (left to right) and the latest movement, the balance at
// the end (green from zero up, red below), and three actions under a
// divider. The whole card opens the person's account.
Rectangle {
    id: card

    property string name
    property string phone
    property real balance: 0
    // The latest movement, or null.
    property var lastMovement: null
    property string currency
    property color accent: AppTheme.success

    signal opened()
    signal callRequested()
    signal chatRequested()

    implicitHeight: column.implicitHeight + 24
    radius: AppTheme.radiusCard
    color: AppTheme.card
    border.color: AppTheme.border

    component QuickAction: AbstractButton {
        id: action
        property color tint
        property string iconName
        property string label
        Layout.fillWidth: true
        implicitHeight: 34
        hoverEnabled: true
        contentItem: Item {
            implicitWidth: actionRow.implicitWidth
            implicitHeight: actionRow.implicitHeight
            Row {
                id: actionRow
                anchors.centerIn: parent
                spacing: AppTheme.spacingXsPlus
                AppIcon { anchors.verticalCenter: parent.verticalCenter; name: action.iconName; size: 17; color: action.tint }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: action.label
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: action.tint
                }
            }
        }
        background: Rectangle {
            radius: AppTheme.radiusXs
            color: action.down ? AppTheme.alpha(action.tint, 0.16) : action.hovered ? AppTheme.alpha(action.tint, 0.08) : "transparent"
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.opened()
    }

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: AppTheme.spacingMd
        spacing: AppTheme.spacingSmPlus

        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingMd
            Rectangle {
                Layout.preferredWidth: 46
                Layout.preferredHeight: 46
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(card.accent, 0.12)
                Label {
                    anchors.centerIn: parent
                    text: card.name.length > 0 ? card.name.charAt(0).toUpperCase() : "?"
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: card.accent
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXxs
                Label {
                    objectName: "personName"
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
                    Layout.fillWidth: true
                    // Written left to right whatever the page's direction.
                    text: card.phone.length > 0 ? "\u200E" + card.phone : "لا يوجد رقم"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    visible: card.lastMovement !== null && card.lastMovement !== undefined
                    text: "آخر حركة: \u2066" + (visible ? SmartFormatter.formatDate(card.lastMovement) : "") + "\u2069"
                    font.pixelSize: AppTheme.fontCaption
                    color: AppTheme.textSecondary
                }
            }
            ColumnLayout {
                spacing: AppTheme.spacingXxs
                Label {
                    Layout.alignment: Qt.AlignRight
                    text: "الرصيد"
                    font.pixelSize: AppTheme.fontCaption
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "personBalance"
                    Layout.alignment: Qt.AlignRight
                    text: SmartFormatter.money(card.balance, card.currency)
                    font.pixelSize: AppTheme.fontBodyLarge
                    font.weight: Font.Bold
                    color: card.balance >= 0 ? AppTheme.success : AppTheme.danger
                }
            }
        }
        Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingXsPlus
            QuickAction { objectName: "callAction"; tint: AppTheme.info; iconName: "call"; label: "اتصال"; onClicked: card.callRequested() }
            QuickAction { objectName: "chatAction"; tint: AppTheme.success; iconName: "chat"; label: "واتساب"; onClicked: card.chatRequested() }
            QuickAction { objectName: "detailsAction"; tint: AppTheme.accent; iconName: "info"; label: "التفاصيل"; onClicked: card.opened() }
        }
    }
}
