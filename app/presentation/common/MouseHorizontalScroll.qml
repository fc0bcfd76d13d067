import QtQuick
import QtQuick.Templates as T
import Mervato

// Lets a vertical mouse wheel scroll a horizontal strip (chips, filters).
// Put the strip inside and name it as `flickable` (else the first Flickable
// child is used). A wheel step with a vertical part and no horizontal part
// is taken here, so the page around does not scroll, and moves the strip
// towards its end (wheel down) or start, within its bounds and without
// animation. Anything with a horizontal part is left to the strip itself.
//
// In a sheet or dialog whose content scrolls up and down, the vertical
// wheel is the sheet's: passing over the strip never stops the sheet, and
// only a sideways wheel moves the strip.
Item {
    id: root

    property Flickable flickable: null
    default property alias content: holder.data
    // Pixels per wheel notch (120 units), as a vertical list scrolls.
    property real pixelsPerStep: AppTheme.wheelScrollLines * 20

    readonly property Flickable target: {
        if (flickable)
            return flickable
        for (let i = 0; i < holder.children.length; ++i)
            if (holder.children[i] instanceof Flickable)
                return holder.children[i]
        return null
    }

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // Moves the strip by `delta` pixels towards its end (negative: start).
    function scrollTowardsEnd(delta: real): void {
        const f = target
        if (!f)
            return
        // A list or grid lays itself out from the right when mirrored.
        const list = f as ListView
        const grid = f as GridView
        const mirrored = list ? list.effectiveLayoutDirection === Qt.RightToLeft
                       : grid ? grid.effectiveLayoutDirection === Qt.RightToLeft
                       : f.LayoutMirroring.enabled
        const lowest = f.originX
        const highest = Math.max(lowest, f.originX + f.contentWidth - f.width)
        const wanted = f.contentX + (mirrored ? -delta : delta)
        const next = Math.max(lowest, Math.min(highest, wanted))
        if (next !== f.contentX)
            f.contentX = next
    }

    // Whether the strip lies in a sheet or dialog with a list or page around
    // it that can scroll up and down.
    function inScrollingPopup(): bool {
        const overlay = T.Overlay.overlay
        let scrolls = false
        for (let p = root.parent; p; p = p.parent) {
            if (p === overlay)
                return scrolls
            const f = p as Flickable
            if (f && f.contentHeight > f.height + 1)
                scrolls = true
        }
        return false
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const horizontal = wheel.angleDelta.x !== 0 || wheel.pixelDelta.x !== 0
            const vertical = wheel.angleDelta.y !== 0 || wheel.pixelDelta.y !== 0
            if (horizontal || !vertical || root.inScrollingPopup()) {
                wheel.accepted = false
                return
            }
            wheel.accepted = true
            const pixels = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y
                                                    : wheel.angleDelta.y / 120 * root.pixelsPerStep
            root.scrollTowardsEnd(-pixels)
        }
    }
}
