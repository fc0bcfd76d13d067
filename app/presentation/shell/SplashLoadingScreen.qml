import QtQuick
import QtQuick.Controls.Basic
import Mervato

// The splash: logo card, name, tagline, and the live start-up status.
Rectangle {
    id: splash
    property bool darkMode: false
    readonly property color accent: AppTheme.accent

    color: darkMode ? "#0F172A" : "#F8FAFC"
    clip: true

    // A large soft circle fading from the accent colour to transparent.
    component GlowCircle: Canvas {
        width: 560
        height: 560
        property bool dark: false
        property real strength: dark ? 0.20 : 0.10
        onStrengthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = width / 2
            const g = ctx.createRadialGradient(r, r, 0, r, r, r)
            g.addColorStop(0, Qt.rgba(0.388, 0.4, 0.945, strength))
            g.addColorStop(1, Qt.rgba(0.388, 0.4, 0.945, 0))
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
    }

    GlowCircle { dark: splash.darkMode; x: splash.width - width * 0.6; y: -height * 0.4 }
    GlowCircle { dark: splash.darkMode; x: -width * 0.4; y: splash.height - height * 0.6 }

    // The splash moves only through animators, which the scene graph runs
    // on its own thread: a property animation asks the screen thread for
    // every frame and holds it while the frame is drawn, which on a slow
    // renderer (a software one on a busy core takes seconds a frame) leaves
    // the start-up's steps, and the words that say what it waits for, no
    // time to run.
    Column {
        id: centre
        anchors.centerIn: parent
        spacing: 0
        // Fades and grows in as the card appears: 0.8 + 0.2 t, its opacity
        // t (the renderer keeps an opacity within 0..1 as the curve
        // overshoots), t running from 0 to 1.
        opacity: 0
        scale: 0.8
        OpacityAnimator { target: centre; from: 0; to: 1; duration: 1000; easing.type: Easing.OutBack; running: true }
        ScaleAnimator { target: centre; from: 0.8; to: 1; duration: 1000; easing.type: Easing.OutBack; running: true }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140
            height: 140
            radius: 32
            color: splash.darkMode ? "#1E293B" : "white"
            border.color: splash.darkMode ? "#334155" : "#E2E8F0"

            // Read in the background: the card fades in from nothing, and
            // the first frame does not wait for the picture.
            Image {
                id: logo
                anchors.centerIn: parent
                width: 120
                height: 120
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: "qrc:/Mervato/assets/images/logo.png"
                visible: status === Image.Ready
            }
            // Made only for a logo that cannot be read (the icon font is
            // not needed otherwise).
            Loader {
                anchors.centerIn: parent
                active: logo.status === Image.Error
                sourceComponent: Text {
                    text: "storefront"
                    font.family: "Material Icons"
                    font.pixelSize: 70
                    color: AppTheme.accent
                }
            }
        }

        Item { width: 1; height: 40 }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Mervato"
            font.pixelSize: 40
            font.weight: Font.Black
            font.letterSpacing: 2
            color: splash.darkMode ? "white" : "#1E293B"
        }

        Item { width: 1; height: 12 }

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: tagline.implicitWidth + 32
            height: tagline.implicitHeight + 12
            radius: height / 2
            color: Qt.rgba(0.388, 0.4, 0.945, 0.08)
            Text {
                id: tagline
                anchors.centerIn: parent
                text: "بساطة في الإدارة، احترافية في الأداء"
                font.pixelSize: 14
                font.weight: Font.Medium
                color: splash.darkMode ? "#CBD5E1" : "#475569"
            }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: splash.height * 0.08
        spacing: 16

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: AppState.loadingStatus
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: 600
            // No letter spacing: it would break the joining of Arabic letters.
            color: splash.darkMode ? "#94A3B8" : "#94A3B8"
        }

        Rectangle {
            id: track
            objectName: "splashTrack"
            anchors.horizontalCenter: parent.horizontalCenter
            width: splash.width * 0.4
            height: 3
            radius: 1.5
            color: Qt.rgba(0.388, 0.4, 0.945, 0.10)
            // Drawn as a layer, which keeps the runner within the track as a
            // clip would (a clip would hold the runner still: its moves are
            // the scene graph's own, which a clip does not follow).
            layer.enabled: true
            // The run's ends are set as it starts (an animation's own
            // bindings are held while it runs), and again with each new
            // width: the splash is made before it has its size.
            function startRun(): void {
                run.from = -track.width * 0.3
                run.to = track.width
                run.restart()
            }
            onWidthChanged: startRun()
            Component.onCompleted: startRun()
            Rectangle {
                id: runner
                // Where its run starts, already in the first frame (before
                // the animation's first step): out of sight.
                x: -width
                width: track.width * 0.3
                height: parent.height
                radius: 1.5
                color: Qt.rgba(0.388, 0.4, 0.945, 0.60)
                XAnimator {
                    id: run
                    objectName: "splashRun"
                    target: runner
                    loops: Animation.Infinite
                    duration: 1200
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
