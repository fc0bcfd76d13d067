import QtQuick
import QtQuick.Controls.Basic
import Mervato

// The tinted band at the top of a dialog (only its top corners rounded): a
// disc holding an icon, and the title under it.
Item {
    id: header

    property color accent: AppTheme.accent
    property string iconName: "info"
    property string title
    property real radius: AppTheme.radiusDialog
    property real iconSize: AppTheme.iconSizeLg
    property real titleSize: AppTheme.fontTitle
    property color titleColor: AppTheme.textPrimary
    // A filled disc with a white icon, or a tinted disc with the icon in the accent.
    property bool filledDisc: true

    implicitHeight: column.implicitHeight + 48
    clip: true

    Rectangle {
        width: parent.width
        height: parent.height + header.radius
        radius: header.radius
        color: AppTheme.alpha(header.accent, 0.1)
    }

    Column {
        id: column
        anchors.centerIn: parent
        width: parent.width - 48
        spacing: AppTheme.spacingMd
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.round(header.iconSize * 2.3)
            height: width
            radius: width / 2
            color: header.filledDisc ? header.accent : AppTheme.alpha(header.accent, 0.12)
            AppIcon {
                anchors.centerIn: parent
                name: header.iconName
                size: header.iconSize
                color: header.filledDisc ? "white" : header.accent
            }
        }
        Label {
            width: parent.width
            visible: header.title.length > 0
            text: header.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: header.titleSize
            font.weight: Font.Bold
            color: header.titleColor
        }
    }
}
