import QtQuick
import QtQuick.Controls.Basic
import Mervato

// One row of a settings card: a tinted icon disc, the title and its
// subtitle, and at the end what is given as children (a switch, a value),
// else a forward arrow. A tap anywhere but on the children emits clicked().
ItemDelegate {
    id: tile

    property string iconName: ""
    // The colour of the icon; the title takes it too when `tintTitle` is on.
    property color titleColor: AppTheme.accent
    property bool tintTitle: false
    property string subtitle: ""
    property bool divider: true
    property bool arrow: trailingArea.children.length === 0
    default property alias trailing: trailingArea.data

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(64, content.implicitHeight + 20)
    leftPadding: AppTheme.spacingLg
    rightPadding: AppTheme.spacingLg
    hoverEnabled: true
    font.family: AppTheme.fontFamily

    contentItem: Item {
        id: content
        implicitHeight: Math.max(disc.height, texts.implicitHeight)

        Rectangle {
            id: disc
            visible: tile.iconName.length > 0
            width: visible ? 40 : 0
            height: 40
            radius: AppTheme.radiusSm
            color: AppTheme.alpha(tile.titleColor, 0.12)
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                anchors.centerIn: parent
                name: tile.iconName
                size: AppTheme.iconSizeMd
                color: tile.titleColor
            }
        }

        Column {
            id: texts
            anchors.left: disc.right
            anchors.leftMargin: disc.visible ? AppTheme.spacingMdPlus : 0
            anchors.right: end.left
            anchors.rightMargin: AppTheme.spacingSmPlus
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Label {
                width: parent.width
                text: tile.text
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: tile.tintTitle ? tile.titleColor : AppTheme.textPrimary
            }
            Label {
                width: parent.width
                visible: tile.subtitle.length > 0
                text: tile.subtitle
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
        }

        Row {
            id: end
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacingSm
            Row {
                id: trailingArea
                anchors.verticalCenter: parent.verticalCenter
                spacing: AppTheme.spacingSm
            }
            AppIcon {
                visible: tile.arrow
                anchors.verticalCenter: parent.verticalCenter
                // Forward points to the left in a right-to-left layout.
                name: "chevron_left"
                size: AppTheme.iconSizeMd
                color: AppTheme.textSecondary
            }
        }
    }

    background: Rectangle {
        color: tile.down ? AppTheme.selection : tile.hovered ? AppTheme.hover : "transparent"
        Rectangle {
            visible: tile.divider
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            height: 1
            color: AppTheme.divider
        }
    }
}
