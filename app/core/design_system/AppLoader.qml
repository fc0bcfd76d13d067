import QtQuick
import Mervato

// The Loader of screens that declare `pragma ComponentBehavior: Bound`.
// Qt 6.4's Loader makes a new context for what it loads, and a Component
// of such a file refuses to be made anywhere but where it was declared;
// this makes `sourceComponent` with createObject, in the context it was
// declared in, so the Component keeps seeing its file's names.
//
// Like a Loader it is a focus scope, makes the item while `active`,
// destroys it when `active` or `sourceComponent` changes, and emits
// loaded(). The item always fills it; without a size of its own it takes
// the item's implicit size.
FocusScope {
    id: slot

    property Component sourceComponent: null
    property bool active: true
    readonly property alias item: slot.made
    property Item made: null

    signal loaded()

    implicitWidth: made ? made.implicitWidth : 0
    implicitHeight: made ? made.implicitHeight : 0

    function reload(): void {
        if (made) {
            const old = made
            made = null
            old.visible = false
            old.parent = null
            old.destroy()
        }
        if (!active || !sourceComponent || !completed)
            return
        const item = sourceComponent.createObject(slot) as Item
        if (!item) {
            console.warn("AppLoader: the component could not be made:", sourceComponent.errorString())
            return
        }
        item.anchors.fill = slot
        made = item
        loaded()
    }

    property bool completed: false
    Component.onCompleted: {
        completed = true
        reload()
    }
    onSourceComponentChanged: reload()
    onActiveChanged: reload()
}
