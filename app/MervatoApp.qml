import QtQuick
import QtQuick.Controls.Basic
import Mervato

// The root of everything the window shows: the splash while the services
// start, then the first screen.
Item {
    id: root
    anchors.fill: parent

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true

    property bool darkMode: false

    Loader {
        id: splash
        anchors.fill: parent
        active: !AppState.servicesReady
        sourceComponent: SplashLoadingScreen { darkMode: root.darkMode }
    }

    Loader {
        id: firstScreen
        anchors.fill: parent
        active: AppState.servicesReady
        sourceComponent: Rectangle {
            color: root.darkMode ? "#0F172A" : "#F8FAFC"
            Label {
                anchors.centerIn: parent
                text: "ميرفاتو"
                font.pixelSize: 28
                font.weight: Font.Bold
                color: root.darkMode ? "white" : "#1E293B"
            }
        }
    }
}
