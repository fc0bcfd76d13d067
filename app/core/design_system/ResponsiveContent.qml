import QtQuick
import Mervato

// Gives its content the width it gets, but never more than maxWidth,
// centred at the top. Children fill the content area with anchors.fill: parent.
Item {
    id: root

    property real maxWidth: 1050
    default property alias content: area.data
    readonly property alias contentArea: area

    Item {
        id: area
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(root.width, root.maxWidth)
    }
}
