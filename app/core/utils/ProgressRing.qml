import QtQuick
import Mervato

// A small spinning ring (three quarters of a circle), drawn without shaders.
Item {
    id: ring
    property color color: AppTheme.accent
    property real stroke: 2
    property bool running: visible

    implicitWidth: 22
    implicitHeight: 22

    Canvas {
        id: canvas
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = ring.stroke
            ctx.strokeStyle = ring.color
            ctx.lineCap = "round"
            ctx.beginPath()
            const r = Math.min(width, height) / 2 - ring.stroke
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: ring.running
        }
    }
    onColorChanged: canvas.requestPaint()
}
