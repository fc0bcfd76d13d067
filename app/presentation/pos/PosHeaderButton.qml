import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A square button of the point of sale's header: one icon on a tinted,
// rounded square, and a tooltip. It never takes the keyboard focus, so a
// barcode reader's keys keep reaching the screen.
AbstractButton {
    id: control

    property string iconName
    property color iconColor: AppTheme.accent
    property string toolTip: ""

    implicitWidth: 48
    implicitHeight: 48
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: AppTheme.iconSizeLg
            color: control.iconColor
        }
    }

    background: Rectangle {
        radius: AppTheme.radiusSm
        color: control.down ? AppTheme.alpha(control.iconColor, 0.22)
             : control.hovered ? AppTheme.alpha(control.iconColor, 0.16) : AppTheme.alpha(control.iconColor, 0.1)
        border.width: 1
        border.color: AppTheme.alpha(control.iconColor, 0.25)
    }

    ToolTip.visible: toolTip.length > 0 && hovered
    ToolTip.text: toolTip
    ToolTip.delay: 600
}
