import QtQuick
import QtQuick.Controls.Basic

// The lists' scroll bar: the Basic one, whose bar lingers a moment after
// scrolling and then fades. The linger is an animation of its own rather
// than a PauseAnimation: while a pause is the only animation running, Qt
// stops its animation clock, and under load another animation starting in
// that moment (a sheet or dialog coming in, a page changing) could stay
// frozen until something else woke the clock.
ScrollBar {
    id: control

    // Runs for the linger only; nothing reads it.
    property real lingering: 0

    transitions: Transition {
        from: "active"
        SequentialAnimation {
            NumberAnimation { target: control; property: "lingering"; from: 0; to: 1; duration: 450 }
            NumberAnimation { target: control.contentItem; duration: 200; property: "opacity"; to: 0.0 }
        }
    }
}
