import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A price tier of a cart line: its label above its price, each on one line.
// Chosen: filled with the tier's colour, white text, a stronger border;
// otherwise a light tint with a faint border. The change is animated.
AbstractButton {
    id: control

    property color tint: AppTheme.info
    property bool active: false
    property string label
    property string priceText
    property string iconName: ""

    readonly property color foreground: active ? "white" : tint

    implicitHeight: 52
    implicitWidth: 90
    focusPolicy: Qt.NoFocus
    hoverEnabled: true

    background: Rectangle {
        radius: AppTheme.radiusXs
        color: control.active ? control.tint : AppTheme.alpha(control.tint, control.hovered ? 0.14 : 0.08)
        border.width: control.active ? 1.5 : 1
        border.color: control.active ? Qt.darker(control.tint, 1.2) : AppTheme.alpha(control.tint, 0.25)
        Behavior on color { ColorAnimation { duration: 180 } }
        Behavior on border.color { ColorAnimation { duration: 180 } }
    }

    contentItem: Column {
        spacing: AppTheme.spacingXxs
        topPadding: (control.height - implicitHeight) / 2
        AppIcon {
            visible: control.iconName.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            name: control.iconName
            size: AppTheme.iconSizeXs
            color: control.foreground
        }
        Label {
            width: control.width - 8
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.label
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTheme.fontSmall
            font.weight: Font.Bold
            color: control.foreground
            Behavior on color { ColorAnimation { duration: 180 } }
        }
        Label {
            visible: control.priceText.length > 0
            width: control.width - 8
            anchors.horizontalCenter: parent.horizontalCenter
            text: control.priceText
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTheme.fontCaption + 1
            color: control.foreground
            Behavior on color { ColorAnimation { duration: 180 } }
        }
    }
}
