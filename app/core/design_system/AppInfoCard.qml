import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A small framed label and value: the icon and label on the first line,
// the value, bold, on the second. `valueColor` (optional) tints the icon
// and the value.
Rectangle {
    id: card

    property string iconName
    property string label
    property string value
    property var valueColor: null


    implicitWidth: 120
    implicitHeight: column.implicitHeight + 16
    radius: AppTheme.radiusSm
    color: AppTheme.insetFill
    border.width: 1
    border.color: AppTheme.insetBorder

    Column {
        id: column
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: AppTheme.spacingSmPlus
        spacing: AppTheme.spacingXs

        Row {
            width: parent.width
            spacing: AppTheme.spacingXs
            AppIcon {
                id: icon
                name: card.iconName
                size: 11
                color: card.valueColor ? card.valueColor : AppTheme.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                width: parent.width - (icon.visible ? icon.width + 4 : 0)
                text: card.label
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: AppTheme.fontCaption
                color: AppTheme.textSecondary
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Label {
            width: parent.width
            text: card.value
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 11
            font.weight: Font.Bold
            color: card.valueColor ? card.valueColor : AppTheme.textPrimary
        }
    }
}
