import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A round button holding one icon; `filled` gives it a tinted disc.
AbstractButton {
    id: control

    property string iconName
    property color iconColor: AppTheme.textSecondary
    property real iconSize: AppTheme.iconSizeMd
    property bool filled: false
    property string toolTip: ""

    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.TabFocus

    // The glyph is centred in an item that fills the button: the control
    // sizes its content item, and an icon sized by itself would sit at the
    // start once it re-evaluates its width (after a page or sheet closes).
    contentItem: Item {
        AppIcon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.iconColor
            opacity: control.enabled ? 1 : 0.35
        }
    }

    background: Rectangle {
        radius: width / 2
        color: control.down ? AppTheme.alpha(control.iconColor, 0.2)
             : control.hovered ? AppTheme.alpha(control.iconColor, 0.1)
             : control.filled ? AppTheme.alpha(control.iconColor, 0.1) : "transparent"
    }

    ToolTip.visible: toolTip.length > 0 && hovered
    ToolTip.text: toolTip
    ToolTip.delay: 600
}
