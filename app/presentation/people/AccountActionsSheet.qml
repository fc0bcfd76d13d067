pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// An action sheet of an account page: a title and one row per action. A row
// closes the sheet with its key; the page opens what the key names once the
// sheet has gone.
Item {
    id: sheet

    property string title
    // Rows with the keys key, title, glyph and tone (an AppTheme colour's name).
    property var actions: []

    width: parent ? parent.width : 560
    implicitHeight: column.implicitHeight + 28
    height: implicitHeight

    ColumnLayout {
        id: column
        x: 20
        y: 8
        width: parent.width - 40
        spacing: AppTheme.spacingSmPlus

        Label {
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: AppTheme.spacingXs
            text: sheet.title
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Repeater {
            model: sheet.actions
            delegate: AccountSheetActionItem {
                required property var modelData
                readonly property string key: modelData.key
                readonly property string title: modelData.title
                readonly property string glyph: modelData.glyph
                readonly property string tone: modelData.tone
                objectName: "action_" + key
                Layout.fillWidth: true
                tint: AppTheme[tone]
                iconName: glyph
                label: title
                onClicked: AppBottomSheets.close(key)
            }
        }
    }
}
