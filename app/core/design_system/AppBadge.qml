import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A small coloured tag, such as "مرتجع جزئي" in amber.
Rectangle {
    id: badge

    property string label
    property color tint: AppTheme.warning

    implicitWidth: text.implicitWidth + 16
    implicitHeight: text.implicitHeight + 6
    radius: AppTheme.radiusXs
    color: AppTheme.alpha(tint, 0.12)
    border.width: 0.8
    border.color: AppTheme.alpha(tint, 0.3)

    Label {
        id: text
        anchors.centerIn: parent
        text: badge.label
        textFormat: Text.PlainText
        font.pixelSize: AppTheme.fontCaption
        font.weight: Font.Bold
        color: badge.tint
    }
}
