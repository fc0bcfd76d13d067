import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A labelled multi-line text field, one to four lines high, the label above.
FocusScope {
    id: root

    property string label: ""
    property alias text: area.text
    property int maximumLines: 4

    implicitWidth: 280
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: AppTheme.spacingXsPlus
        Label {
            visible: root.label.length > 0
            text: root.label
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontSmall
            font.weight: Font.Bold
            color: AppTheme.textSecondary
        }
        AppScrollView {
            width: parent.width
            height: Math.min(Math.max(48, area.implicitHeight), 24 + root.maximumLines * area.font.pixelSize * 1.5)
            TextArea {
                id: area
                focus: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                horizontalAlignment: TextEdit.AlignLeft
                font.family: AppTheme.fontFamily
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textPrimary
                leftPadding: AppTheme.spacingMdPlus
                rightPadding: AppTheme.spacingMdPlus
                topPadding: AppTheme.spacingMd
                bottomPadding: AppTheme.spacingMd
                background: Rectangle {
                    radius: AppTheme.radiusSm
                    color: AppTheme.inputFill
                    border.width: area.activeFocus ? 1.5 : 0
                    border.color: AppTheme.accent
                }
            }
        }
    }
}
