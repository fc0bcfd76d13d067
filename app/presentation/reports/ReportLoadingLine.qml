import QtQuick
import Mervato

// A thin line with a moving segment while `running`; it keeps its height
// when idle, so the content under it does not jump.
Item {
    id: line

    property bool running: false
    property color color: AppTheme.accent

    implicitHeight: 3
    clip: true

    Rectangle {
        anchors.fill: parent
        visible: line.running
        color: AppTheme.alpha(line.color, 0.15)
    }
    Rectangle {
        id: segment
        visible: line.running
        width: line.width * 0.3
        height: parent.height
        radius: height / 2
        color: line.color
        NumberAnimation on x {
            running: line.running && line.visible
            loops: Animation.Infinite
            from: -segment.width
            to: line.width
            duration: 1100
            easing.type: Easing.InOutQuad
        }
    }
}
