import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Mervato

// A sheet rising from the bottom edge: centred, at most 680 wide and 94% of
// the window high, top corners rounded, a drag handle on top. A tap outside,
// a drag down or Escape closes it with no result (asking first while it
// holds unsaved work, below); finish(value) closes it
// with one, reported by `resolved` after the closing handlers have returned.
// Enter presses the content's `defaultButton` (its save button) when the
// content declares one and it is shown and enabled: the button itself
// checks the fields. Content that declares `hostSheet` receives this sheet,
// so that it can close itself rather than whatever is on top.
Popup {
    id: sheet

    property Component content: null
    property real maxWidth: AppTheme.sheetMaxWidth
    property real radius: AppTheme.radiusSheet
    property bool destroyOnClose: false
    property var result: undefined
    property bool finished: false
    readonly property real windowHeight: T.Overlay.overlay ? T.Overlay.overlay.height : 600
    readonly property real windowWidth: T.Overlay.overlay ? T.Overlay.overlay.width : 800
    readonly property alias contentItemLoaded: loader.item

    signal resolved(var result)

    function finish(value: var): void {
        result = value
        finished = true
        close()
    }

    // The default button the content declares, if any (content of any type).
    function _defaultButtonOf(content: var): var {
        return content && content.defaultButton !== undefined ? content.defaultButton : null
    }

    // Enter: presses the content's default button. True when it did.
    function acceptDefault(): bool {
        const button = _defaultButtonOf(loader.item)
        if (!button || !button.visible || !button.enabled)
            return false
        button.clicked()
        return true
    }

    // Unsaved work (typed input, a changed cart) that leaving would throw
    // away: bound by a sheet of its own type, or declared by its content as
    // `unsavedWork` (a form binds it to its host sheet's `typedInput`).
    // While it holds, Escape, a tap outside and a drag down go through
    // AppDialogs.leave, which asks first. The close button
    // (AppDialogs.closeTopDialog) closes it at once, as finish() and close()
    // after a save do.
    property bool unsavedWork: _declaredWork(loader.item)
    // Something was typed into the sheet's fields since it opened.
    readonly property bool typedInput: leaveGuard.typed

    // What content of any type declares.
    function _declaredWork(content: var): bool {
        return content ? content.unsavedWork === true : false
    }

    property AppLeaveGuard _leaveGuard: AppLeaveGuard {
        id: leaveGuard
        popup: sheet
        active: sheet.unsavedWork
    }

    property Shortcut _back: Shortcut {
        sequences: ["Esc", "Back"]
        enabled: sheet.visible
        onActivated: {
            // The shared back step: a floating notice first, then this.
            if (AppSnackbar.showing)
                AppSnackbar.dismiss()
            else
                AppDialogs.leave(sheet)
        }
    }

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    padding: 0
    // Escape goes through the shared back step (_back), not the popup's own;
    // with unsaved work, a tap outside goes through the guard's catcher.
    closePolicy: unsavedWork ? Popup.NoAutoClose : Popup.CloseOnPressOutside
    width: Math.min(maxWidth, windowWidth)
    height: Math.min(column.implicitHeight, windowHeight * 0.94)
    x: (windowWidth - width) / 2
    y: windowHeight - height + drag.offset

    T.Overlay.modal: Rectangle { color: AppTheme.scrim }

    background: Item {
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + sheet.radius
            radius: sheet.radius
            color: AppTheme.dialogBackground
        }
    }

    contentItem: Item {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true

        Column {
            id: column
            width: parent.width

            Item {
                id: handleArea
                width: parent.width
                height: 24
                Rectangle {
                    anchors.centerIn: parent
                    width: 44
                    height: 4
                    radius: 2
                    color: AppTheme.sheetHandle
                }
                MouseArea {
                    id: drag
                    objectName: "sheetHandle"
                    property real offset: 0
                    property real startY: 0
                    anchors.fill: parent
                    cursorShape: Qt.SizeVerCursor
                    onPressed: (mouse) => startY = mapToItem(null, mouse.x, mouse.y).y
                    onPositionChanged: (mouse) => offset = Math.max(0, mapToItem(null, mouse.x, mouse.y).y - startY)
                    onReleased: {
                        if (offset > Math.min(120, sheet.height / 4))
                            AppDialogs.leave(sheet)
                        offset = 0
                    }
                }
            }

            // The content keeps its own height, up to what is left under
            // the handle.
            Item {
                width: parent.width
                height: Math.min(loader.height, loader.availableHeight)
                clip: true
                AppSheetSlot {
                    id: loader
                    availableHeight: sheet.windowHeight * 0.94 - handleArea.height
                    width: parent.width
                    sourceComponent: sheet.content
                    onLoaded: {
                        if (item && item.hasOwnProperty("hostSheet"))
                            item.hostSheet = sheet
                    }
                }
            }
        }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    // AppDialogs follows it from its making: it counts as open once its
    // entry animation has ended; Enter and Escape work from the moment it
    // shows, and the KeyboardKeeper gives the keyboard back when it closes.
    Component.onCompleted: AppDialogs.track(sheet)
    onAboutToShow: leaveGuard.noteTexts()
    onClosed: {
        leaveGuard.forget()
        const value = finished ? result : undefined
        finished = false
        result = undefined
        AppDialogs.settle(sheet, value, destroyOnClose)
    }
}
