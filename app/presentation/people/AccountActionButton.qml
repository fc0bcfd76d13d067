import QtQuick
import QtQuick.Controls.Basic
import Mervato

// One equal-width cell of an account page's bottom bar: the icon in the
// tint over the label in small bold type, the label shrunk to fit; the whole
// cell is pressed.
AbstractButton {
    id: cell

    property color tint: AppTheme.accent
    property string iconName
    property string label
    property int labelSize: AppTheme.fontSmall

    implicitHeight: 60
    hoverEnabled: true

    contentItem: Column {
        spacing: AppTheme.spacingXs
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: cell.iconName
            size: AppTheme.iconSize
            color: cell.tint
        }
        Label {
            objectName: "actionLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, cell.width - 8)
            text: cell.label
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: cell.labelSize
            font.weight: Font.Bold
            color: AppTheme.alpha(cell.tint, 0.8)
        }
    }
    background: Rectangle {
        radius: AppTheme.radiusSm
        color: cell.down ? AppTheme.alpha(cell.tint, 0.14) : cell.hovered ? AppTheme.alpha(cell.tint, 0.07) : "transparent"
    }
}
