import QtQuick
import Mervato

// An image cut to a rounded shape (a circle when `radius` is half the
// width), drawn without shader effects so it shows on every renderer. When
// the image cannot be loaded, `fallbackIcon` is drawn in its place. It
// follows `source`: a new picture replaces the old one once it has loaded.
Item {
    id: root

    property url source
    property real radius: width / 2
    // Draws the image larger than the frame, so its own margins are cut away.
    property real zoom: 1
    property string fallbackIcon: "storefront"
    property color fallbackColor: AppTheme.accent
    // The image has been loaded and is drawn.
    property bool ready: false

    implicitWidth: 64
    implicitHeight: 64

    Canvas {
        id: canvas
        anchors.fill: parent
        antialiasing: true
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (!isImageLoaded(root.source))
                return
            const w = width, h = height
            const r = Math.min(root.radius, w / 2, h / 2)
            ctx.beginPath()
            ctx.moveTo(r, 0)
            ctx.arcTo(w, 0, w, h, r)
            ctx.arcTo(w, h, 0, h, r)
            ctx.arcTo(0, h, 0, 0, r)
            ctx.arcTo(0, 0, w, 0, r)
            ctx.closePath()
            ctx.clip()
            const dw = w * root.zoom, dh = h * root.zoom
            ctx.drawImage(root.source, (w - dw) / 2, (h - dh) / 2, dw, dh)
        }
        // The image last asked for, dropped from the canvas when another
        // takes its place.
        property url loaded
        function follow(): void {
            if (String(loaded).length > 0 && loaded !== root.source)
                unloadImage(loaded)
            loaded = root.source
            if (String(root.source).length > 0 && !isImageLoaded(root.source))
                loadImage(root.source)
            // A picture already in the cache is loaded at once, without
            // imageLoaded.
            root.ready = String(root.source).length > 0 && isImageLoaded(root.source)
            requestPaint()
        }
        onImageLoaded: {
            root.ready = String(root.source).length > 0 && isImageLoaded(root.source)
            requestPaint()
        }
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        Component.onCompleted: follow()
    }

    // A new picture (a logo just picked, a profile changed elsewhere) shows
    // at once.
    onSourceChanged: canvas.follow()

    // Shown while the image is not (or cannot be) loaded.
    AppIcon {
        anchors.centerIn: parent
        visible: !root.ready
        name: root.fallbackIcon
        size: Math.min(root.width, root.height) * 0.55
        color: root.fallbackColor
    }
}
