import QtQuick
import QtQuick.Controls.Basic
import Mervato

// One row of a list: a tinted icon disc at the start, a title and a
// subtitle, and a trailing text or icon at the end.
ItemDelegate {
    id: row

    property string iconName: ""
    property color iconColor: AppTheme.accent
    property string subtitle: ""
    property string trailingText: ""
    property color trailingColor: AppTheme.textPrimary
    property string trailingIcon: ""
    property bool divider: true

    implicitHeight: Math.max(56, content.implicitHeight + 20)
    leftPadding: AppTheme.spacingLg
    rightPadding: AppTheme.spacingLg
    hoverEnabled: true
    font.family: AppTheme.fontFamily

    contentItem: Item {
        id: content
        implicitHeight: Math.max(disc.height, texts.implicitHeight)

        Rectangle {
            id: disc
            visible: row.iconName.length > 0
            width: visible ? 40 : 0
            height: 40
            radius: 20
            color: AppTheme.alpha(row.iconColor, 0.12)
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                anchors.centerIn: parent
                name: row.iconName
                size: AppTheme.iconSize
                color: row.iconColor
            }
        }

        Column {
            id: texts
            anchors.left: disc.right
            anchors.leftMargin: disc.visible ? AppTheme.spacingMd : 0
            anchors.right: trailing.left
            anchors.rightMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacingXxs
            Label {
                width: parent.width
                text: row.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Label {
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
        }

        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacingXsPlus
            Label {
                visible: row.trailingText.length > 0
                text: row.trailingText
                textFormat: Text.PlainText
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: row.trailingColor
                anchors.verticalCenter: parent.verticalCenter
            }
            AppIcon {
                name: row.trailingIcon
                size: AppTheme.iconSize
                color: AppTheme.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        color: row.down ? AppTheme.selection : row.hovered ? AppTheme.hover : "transparent"
        Rectangle {
            visible: row.divider
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            height: 1
            color: AppTheme.divider
        }
    }
}
