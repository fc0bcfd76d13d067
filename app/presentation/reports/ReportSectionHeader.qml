import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A section's heading on the reports centre: a tinted icon and the title.
RowLayout {
    id: sectionHeader

    property string title
    property string iconName
    property color tint: AppTheme.accent

    Layout.fillWidth: true
    Layout.topMargin: AppTheme.spacingSmPlus
    spacing: AppTheme.spacingSmPlus

    Rectangle {
        Layout.preferredWidth: 34
        Layout.preferredHeight: 34
        radius: 10
        color: AppTheme.alpha(sectionHeader.tint, 0.12)
        AppIcon {
            anchors.centerIn: parent
            name: sectionHeader.iconName
            size: 19
            color: sectionHeader.tint
        }
    }
    Label {
        objectName: "sectionTitle"
        Layout.fillWidth: true
        text: sectionHeader.title
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        font.pixelSize: AppTheme.fontTitle
        font.weight: Font.Bold
        color: AppTheme.textPrimary
    }
}
