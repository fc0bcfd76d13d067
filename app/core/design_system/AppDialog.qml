pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Mervato

// The frame of every shared dialog: centred over a blurred, dimmed screen
// (AppBackdrop; `blurRadius` 0 for dimming alone), rounded,
// closed with no result by a tap outside or Escape. finish(value) closes it
// with a result; `resolved(result)` reports the result once it has closed
// (undefined when it was closed any other way), after the closing handlers
// have returned, so a callback may open another dialog, a file dialog or a
// page. Callers treat only an explicit true as consent.
//
// Keys: Escape is one step back (a floating notice first, then this
// dialog); Enter presses `defaultButton` when it is shown and enabled (a
// multi-line text field keeps its own Enter).
//
// Unsaved work: a dialog that holds typed input binds `unsavedWork` (most
// to `typedInput`). While it holds, Escape and a tap outside go through
// AppDialogs.leave, which asks first. Its cancel and close buttons
// (AppDialogs.closeTopDialog) close it at once, as finish() and close()
// after a save do.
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
    // The button Enter presses; none by default.
    property T.AbstractButton defaultButton: null
    // Escape closes the dialog (a step back); false for a dialog that only
    // its own buttons may close.
    property bool escapeCloses: true
    // A tap outside closes the dialog; false for one that stays.
    property bool tapOutsideCloses: true
    // Typed input that leaving would throw away.
    property bool unsavedWork: false
    // Something was typed into the dialog's fields since it opened.
    readonly property bool typedInput: leaveGuard.typed

    property AppLeaveGuard _leaveGuard: AppLeaveGuard {
        id: leaveGuard
        popup: dialog
        active: dialog.unsavedWork && dialog.tapOutsideCloses
    }

    signal resolved(var result)

    function finish(value: var): void {
        result = value
        finished = true
        close()
    }

    // Enter: presses the default button. True when it did.
    function acceptDefault(): bool {
        if (!defaultButton || !defaultButton.visible || !defaultButton.enabled)
            return false
        defaultButton.clicked()
        return true
    }

    property Shortcut _back: Shortcut {
        sequences: ["Esc", "Back"]
        enabled: dialog.visible && dialog.escapeCloses
        onActivated: {
            // The shared back step: a floating notice first, then this.
            if (AppSnackbar.showing)
                AppSnackbar.dismiss()
            else
                AppDialogs.leave(dialog)
        }
    }

    parent: T.Overlay.overlay
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(maxWidth, (T.Overlay.overlay ? T.Overlay.overlay.width : maxWidth) - 32)
    height: Math.min(implicitHeight, maxHeight)
    modal: true
    dim: true
    focus: true
    padding: 0
    // Escape goes through the shared back step (_back), not the popup's own;
    // with unsaved work, a tap outside goes through the guard's catcher.
    closePolicy: tapOutsideCloses && !unsavedWork ? Popup.CloseOnPressOutside : Popup.NoAutoClose

    T.Overlay.modal: AppBackdrop { blurRadius: dialog.blurRadius }

    background: Item {
        Rectangle { // soft shadow without shader effects
            anchors.fill: parent
            anchors.margins: -2
            anchors.topMargin: AppTheme.spacingXxs
            anchors.bottomMargin: -8
            radius: dialog.radius + 2
            color: AppTheme.dialogShadow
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

    // AppDialogs follows it from its making: it counts as open once its
    // entry animation has ended; Enter and Escape work from the moment it
    // shows, and the KeyboardKeeper gives the keyboard back when it closes.
    Component.onCompleted: AppDialogs.track(dialog)
    onAboutToShow: leaveGuard.noteTexts()
    // The result and, for a one-use dialog, its destruction come after this
    // handler has returned (AppDialogs.settle).
    onClosed: {
        leaveGuard.forget()
        const value = finished ? result : undefined
        finished = false
        result = undefined
        AppDialogs.settle(dialog, value, destroyOnClose)
    }
}
