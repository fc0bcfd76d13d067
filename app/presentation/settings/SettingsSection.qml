import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A titled group of settings rows: the section title, then one rounded
// card holding the rows (given as children) one under the other.
ColumnLayout {
    id: section

    property string title: ""
    property color titleColor: AppTheme.textSecondary
    default property alias rows: card.data

    spacing: AppTheme.spacingSm

    Label {
        Layout.fillWidth: true
        Layout.leftMargin: AppTheme.spacingSm
        visible: section.title.length > 0
        text: section.title
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.Bold
        color: section.titleColor
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: card.implicitHeight
        radius: AppTheme.radiusCard
        color: AppTheme.card
        border.width: 1
        border.color: AppTheme.border
        clip: true

        Column {
            id: card
            width: parent.width
            topPadding: AppTheme.spacingXs
            bottomPadding: AppTheme.spacingXs
        }
    }
}
