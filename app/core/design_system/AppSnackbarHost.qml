pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Mervato

// Draws the floating notice of AppSnackbar above everything in its window,
// dialogs and the app lock included (a scan the lock did not read is told
// over it). Place one in the root view.
Item {
    id: host

    readonly property alias popup: notice

    Popup {
        id: notice
        parent: T.Overlay.overlay
        // Above the app lock's page (2000).
        z: 3000
        modal: false
        dim: false
        focus: false
        closePolicy: Popup.NoAutoClose
        padding: 0
        visible: AppSnackbar.showing

        readonly property real windowWidth: T.Overlay.overlay ? T.Overlay.overlay.width : 800
        readonly property real windowHeight: T.Overlay.overlay ? T.Overlay.overlay.height : 600

        width: Math.min(windowWidth - 2 * AppSnackbar.marginHorizontal, 760)
        x: (windowWidth - width) / 2
        y: AppSnackbar.atBottom ? windowHeight - height - AppSnackbar.marginVertical : AppSnackbar.marginVertical

        background: Item {
            // A soft shadow (black, about 18% at its core, 6 down) drawn as
            // widening layers, since shader effects draw nothing offscreen.
            Repeater {
                model: 4
                delegate: Rectangle {
                    required property int index
                    anchors.fill: parent
                    anchors.topMargin: 6 - index
                    anchors.bottomMargin: -6 - 2 * index
                    anchors.leftMargin: -2 * index
                    anchors.rightMargin: -2 * index
                    radius: AppSnackbar.borderRadius + 2 * index
                    color: Qt.rgba(0, 0, 0, 0.05)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: AppSnackbar.borderRadius
                color: AppSnackbar.backgroundColor
            }
        }

        contentItem: RowLayout {
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            spacing: AppTheme.spacingMd

            AppIcon {
                Layout.leftMargin: AppTheme.spacingLg
                Layout.alignment: Qt.AlignVCenter
                name: AppSnackbar.icon
                size: AppSnackbar.iconSize
                color: AppSnackbar.iconColor
            }
            Column {
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingMdPlus
                Layout.bottomMargin: AppTheme.spacingMdPlus
                Layout.leftMargin: AppSnackbar.icon.length > 0 ? 0 : AppTheme.spacingLg
                Layout.rightMargin: AppTheme.spacingLg
                spacing: AppTheme.spacingXs
                Label {
                    objectName: "snackTitle"
                    width: parent.width
                    visible: text.length > 0
                    text: AppSnackbar.title
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody + 1
                    font.weight: Font.Bold
                    color: AppSnackbar.textColor
                }
                Label {
                    objectName: "snackMessage"
                    width: parent.width
                    visible: text.length > 0
                    text: AppSnackbar.message
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    wrapMode: Text.Wrap
                    font.pixelSize: AppTheme.fontBody - 1
                    color: AppSnackbar.textColor
                }
            }
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 180 }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
        }
    }
}
