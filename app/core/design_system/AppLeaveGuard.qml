import QtQuick
import QtQuick.Templates as T
import Mervato

// What keeps a dialog's or a sheet's unsaved work from being thrown away by
// a tap beside it, and tells whether anything was typed into it. Each
// AppDialog and AppBottomSheet holds one.
//
// - `typed`: an editable text field of the popup holds another text than
//   when the popup opened (noteTexts() is called as it shows).
// - While the popup's `unsavedWork` holds, a tap outside it goes to
//   AppDialogs.leave (the program's question) instead of closing it. The
//   catcher lies inside the popup's own item, under its content and far
//   beyond its edges, so Qt hands it the taps beside the popup first; a tap
//   on the popup itself is left to the popup.
Item {
    id: guard

    required property T.Popup popup
    // The popup holds unsaved work (its `unsavedWork`).
    property bool active: false

    // The popup's item, where the catcher lies (the content item's parent).
    readonly property Item popupItem: popup.contentItem ? popup.contentItem.parent : null
    readonly property real windowWidth: T.Overlay.overlay ? T.Overlay.overlay.width : 4000
    readonly property real windowHeight: T.Overlay.overlay ? T.Overlay.overlay.height : 4000

    // Each editable field of the popup with the text it held at opening.
    property var textsAtOpen: []
    readonly property bool typed: textsAtOpen.some(entry => entry.field.text !== entry.text)

    // Every editable text field (one line or more) under `item`.
    function textFields(item: Item, found: var): var {
        if (!item)
            return found
        const input = item as TextInput
        const edit = item as TextEdit
        if ((input && !input.readOnly) || (edit && !edit.readOnly))
            found.push(item)
        const children = item.children
        for (let i = 0; i < children.length; ++i)
            found = textFields(children[i], found)
        return found
    }

    function noteTexts(): void {
        textsAtOpen = textFields(popup.contentItem, []).map(field => ({ field: field, text: field.text }))
    }

    function forget(): void {
        textsAtOpen = []
    }

    parent: popupItem
    z: -1000
    // Far beyond the popup on every side, wherever it stands in the window.
    x: -windowWidth
    y: -windowHeight
    width: 3 * windowWidth
    height: 3 * windowHeight

    MouseArea {
        objectName: "leaveGuardCatcher"
        anchors.fill: parent
        enabled: guard.active && guard.popup.visible
        onPressed: (mouse) => {
            const item = guard.popupItem
            const at = mapToItem(item, mouse.x, mouse.y)
            if (item && at.x >= 0 && at.y >= 0 && at.x < item.width && at.y < item.height) {
                mouse.accepted = false
                return
            }
            // Once this press has been delivered: the question opens over it.
            Qt.callLater(AppDialogs.leave, guard.popup)
        }
    }
}
