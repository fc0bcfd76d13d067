import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A name, a figure and a thin bar filled to `fraction` (0..1).
ColumnLayout {
    id: shareRow

    property string label
    property string figure
    property real fraction: 0
    property color tint: AppTheme.accent

    Layout.fillWidth: true
    spacing: 5

    RowLayout {
        Layout.fillWidth: true
        spacing: AppTheme.spacingSm
        Label {
            Layout.fillWidth: true
            text: shareRow.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textPrimary
        }
        Label {
            objectName: "figure"
            text: shareRow.figure
            font.pixelSize: AppTheme.fontSmall
            font.weight: Font.Bold
            color: AppTheme.textSecondary
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 6
        radius: 3
        color: AppTheme.alpha(shareRow.tint, 0.12)
        Rectangle {
            anchors.left: parent.left
            height: parent.height
            width: parent.width * Math.max(0, Math.min(1, shareRow.fraction))
            radius: 3
            color: shareRow.tint
        }
    }
}
