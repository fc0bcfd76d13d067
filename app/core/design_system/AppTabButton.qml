import QtQuick
import QtQuick.Controls.Basic
import Mervato

// One tab of an AppTabBar: label and optional icon, accent line when current.
TabButton {
    id: tab

    property string iconName: ""
    // The accent of the AppTabBar it sits in (a plain TabBar has none).
    readonly property AppTabBar bar: TabBar.tabBar as AppTabBar
    readonly property color accent: bar ? bar.accent : AppTheme.accent
    readonly property color foreground: checked ? accent : AppTheme.textSecondary

    implicitHeight: 48
    hoverEnabled: true
    font.family: AppTheme.fontFamily
    font.pixelSize: AppTheme.fontBody
    font.weight: checked ? Font.Bold : Font.Medium

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: AppTheme.spacingXsPlus
            AppIcon {
                name: tab.iconName
                size: AppTheme.iconSizeSmPlus
                color: tab.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                text: tab.text
                textFormat: Text.PlainText
                font: tab.font
                color: tab.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        color: tab.hovered ? AppTheme.hover : "transparent"
        Rectangle {
            visible: tab.checked
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 24
            height: 3
            radius: 1.5
            color: tab.accent
        }
    }
}
