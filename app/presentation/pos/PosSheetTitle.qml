import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The title row of a point-of-sale sheet: an optional tinted icon, the title
// (with an optional line under it) and, when asked, a close button.
RowLayout {
    id: title

    property string iconName: ""
    property color iconColor: AppTheme.accent
    property string text
    property string subtitle: ""
    property bool closeButton: false
    property string closeName: "sheetCloseButton"

    signal closeClicked()

    spacing: AppTheme.spacingSmPlus

    Rectangle {
        visible: title.iconName.length > 0
        Layout.preferredWidth: AppTheme.iconTileSize
        Layout.preferredHeight: AppTheme.iconTileSize
        radius: AppTheme.radiusSm
        color: AppTheme.alpha(title.iconColor, 0.12)
        AppIcon { anchors.centerIn: parent; name: title.iconName; size: AppTheme.iconSizeLg; color: title.iconColor }
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingXxs
        Label {
            Layout.fillWidth: true
            text: title.text
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Label {
            objectName: "sheetSubtitle"
            Layout.fillWidth: true
            visible: title.subtitle.length > 0
            text: title.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
    }
    AppIconButton {
        objectName: title.closeName
        visible: title.closeButton
        iconName: "close"
        onClicked: title.closeClicked()
    }
}
