import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A switch that only shows `on` and asks for a change: a press emits
// flipped(!on) and the owner sets the value, so the switch never holds a
// state of its own that could differ from the stored setting.
AbstractButton {
    id: control

    property bool on: false
    property color accent: AppTheme.accent

    signal flipped(bool value)

    implicitWidth: 48
    implicitHeight: 28
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    onClicked: flipped(!on)

    background: Rectangle {
        radius: height / 2
        color: control.on ? control.accent : AppTheme.switchTrackOff
        opacity: control.enabled ? 1 : 0.45
        Behavior on color { ColorAnimation { duration: 150 } }

        Rectangle {
            width: parent.height - 6
            height: width
            radius: width / 2
            y: 3
            // "On" puts the thumb at the end: the left in a right-to-left layout.
            x: (control.on !== control.mirrored) ? parent.width - width - 3 : 3
            color: "white"
            Behavior on x { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
}
