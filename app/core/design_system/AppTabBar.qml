import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A row of tabs (AppTabButton children) over a thin line.
TabBar {
    id: bar
    property color accent: AppTheme.accent

    implicitHeight: 48
    font.family: AppTheme.fontFamily
    background: Rectangle {
        color: "transparent"
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: AppTheme.border
        }
    }
}
