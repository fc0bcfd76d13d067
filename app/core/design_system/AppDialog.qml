pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Mervato

// The frame of every shared dialog: centred over a blurred, dimmed screen
// (AppBackdrop; `blurRadius` 0 for dimming alone), rounded,
// closed with no result by a tap outside or Escape. finish(value) closes it
// with a result; `resolved(result)` reports the result once it has closed
// (undefined when it was closed any other way). Callers treat only an
// explicit true as consent.
Popup {
    id: dialog

    property real radius: AppTheme.radiusDialog
    property real maxWidth: AppTheme.dialogMaxWidth
    property real maxHeight: (T.Overlay.overlay ? T.Overlay.overlay.height : 800) - 48
    property color backgroundColor: AppTheme.dialogBackground
    property real blurRadius: 5
    // Made by AppDialogs for one use: destroyed after it closes.
    property bool destroyOnClose: false
    property var result: undefined
    property bool finished: false

    signal resolved(var result)

    function finish(value: var): void {
        result = value
        finished = true
        close()
    }

    parent: T.Overlay.overlay
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(maxWidth, (T.Overlay.overlay ? T.Overlay.overlay.width : maxWidth) - 32)
    height: Math.min(implicitHeight, maxHeight)
    modal: true
    dim: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnPressOutside | Popup.CloseOnEscape

    T.Overlay.modal: AppBackdrop { blurRadius: dialog.blurRadius }

    background: Item {
        Rectangle { // soft shadow without shader effects
            anchors.fill: parent
            anchors.margins: -2
            anchors.topMargin: 2
            anchors.bottomMargin: -8
            radius: dialog.radius + 2
            color: "#22000000"
        }
        Rectangle {
            anchors.fill: parent
            radius: dialog.radius
            color: dialog.backgroundColor
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        NumberAnimation { property: "scale"; from: 0.94; to: 1; duration: 200; easing.type: Easing.OutBack }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    onAboutToShow: AppDialogs.noteFocus(dialog, T.Overlay.overlay)
    onOpened: AppDialogs.pushOpen(dialog)
    onClosed: {
        AppDialogs.popOpen(dialog)
        const value = finished ? result : undefined
        finished = false
        result = undefined
        resolved(value)
        if (destroyOnClose)
            dialog.destroy()
    }
}
