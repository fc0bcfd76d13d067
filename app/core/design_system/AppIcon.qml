import QtQuick
import Mervato

// An icon of the icon font, named by its ligature ("storefront", "delete").
Text {
    id: icon
    property string name
    property real size: AppTheme.iconSize

    text: name
    textFormat: Text.PlainText
    visible: name.length > 0
    font.family: AppTheme.iconFontFamily
    font.pixelSize: size
    color: AppTheme.textPrimary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: visible ? size : 0
    height: size
}
