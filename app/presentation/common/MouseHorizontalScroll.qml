import QtQuick
import Mervato

// Lets a vertical mouse wheel scroll a horizontal strip (chips, filters).
// Put the strip inside and name it as `flickable` (else the first Flickable
// child is used). A wheel step with a vertical part and no horizontal part
// is taken here, wherever the strip lies (on a page, in a sheet or dialog
// that scrolls), so no list or page around it scrolls by it, and moves the
// strip towards its end (wheel down) or start, within its bounds and
// without animation; at its end the step is still taken and the strip
// stays. Anything with a horizontal part is left to the strip itself.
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
            if (horizontal || !vertical) {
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
