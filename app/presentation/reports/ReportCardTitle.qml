import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A card's title line: a tinted icon and the title.
RowLayout {
    id: cardTitle

    property string title
    property string iconName
    property color tint: AppTheme.accent

    Layout.fillWidth: true
    spacing: AppTheme.spacingSm

    AppIcon { name: cardTitle.iconName; size: AppTheme.iconSizeSmPlus; color: cardTitle.tint }
    Label {
        Layout.fillWidth: true
        text: cardTitle.title
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        font.pixelSize: AppTheme.fontBodyLarge
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }
}
