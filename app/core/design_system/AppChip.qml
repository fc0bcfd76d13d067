import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A pill with an icon and a label, for filters and choices. The selected
// chip is filled with the accent colour; the change is animated.
AbstractButton {
    id: control

    property bool selected: false
    property string iconName: ""
    property color accent: AppTheme.accent
    // A small drop-down arrow at the end (for chips that open a picker).
    property bool dropDown: false
    // Drawn in the accent colour (border, icon and label) while not selected.
    property bool emphasized: false

    readonly property color foreground: selected ? "white" : emphasized ? accent : AppTheme.textSecondary

    implicitHeight: 40
    implicitWidth: row.implicitWidth + 32
    hoverEnabled: true
    font.family: AppTheme.fontFamily
    font.pixelSize: AppTheme.fontSmall + 1
    font.weight: selected ? Font.Bold : Font.Medium

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: AppTheme.spacingXsPlus
            AppIcon {
                name: control.iconName
                size: AppTheme.iconSizeSmPlus
                color: control.foreground
                anchors.verticalCenter: parent.verticalCenter
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            Label {
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                color: control.foreground
                anchors.verticalCenter: parent.verticalCenter
                Behavior on color { ColorAnimation { duration: 200 } }
            }
            AppIcon {
                name: control.dropDown ? "arrow_drop_down" : ""
                size: AppTheme.iconSizeSmPlus
                color: control.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        radius: height / 2
        color: control.selected ? control.accent
             : control.hovered ? AppTheme.hover : AppTheme.card
        border.width: control.selected ? 0 : 1
        border.color: control.emphasized ? control.accent : AppTheme.border
        Behavior on color { ColorAnimation { duration: 200 } }
    }
}
