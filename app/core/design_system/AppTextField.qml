import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A labelled, filled text field: caption above, an optional icon at the
// start, an optional clear button at the end and an error line below.
FocusScope {
    id: root

    property string label: ""
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias validator: field.validator
    property alias inputMethodHints: field.inputMethodHints
    property alias maximumLength: field.maximumLength
    property alias readOnly: field.readOnly
    property alias field: field
    property string iconName: ""
    property color iconColor: AppTheme.accent
    property bool clearButton: false
    property string errorText: ""

    signal accepted()
    signal textEdited()

    implicitWidth: 280
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: AppTheme.spacingXsPlus

        Label {
            visible: root.label.length > 0
            text: root.label
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontSmall
            font.weight: Font.Bold
            color: AppTheme.textSecondary
            elide: Text.ElideRight
        }

        TextField {
            id: field
            width: parent.width
            focus: true
            implicitHeight: AppTheme.fieldHeight
            font.family: AppTheme.fontFamily
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textPrimary
            placeholderTextColor: AppTheme.textSecondary
            selectionColor: AppTheme.alpha(AppTheme.accent, 0.35)
            selectedTextColor: AppTheme.textPrimary
            // Explicit so that the mirrored layout aligns every text (numbers
            // too) to the start, right.
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            leftPadding: 16 + (!root.LayoutMirroring.enabled && icon.visible ? 26 : 0)
                         + (root.LayoutMirroring.enabled && clear.visible ? 26 : 0)
            rightPadding: 16 + (root.LayoutMirroring.enabled && icon.visible ? 26 : 0)
                          + (!root.LayoutMirroring.enabled && clear.visible ? 26 : 0)
            onAccepted: root.accepted()
            onTextEdited: root.textEdited()

            background: Rectangle {
                radius: AppTheme.radiusSm
                color: AppTheme.inputFill
                border.width: root.errorText.length > 0 ? 1.2 : field.activeFocus ? 1.5 : 0
                border.color: root.errorText.length > 0 ? AppTheme.danger : AppTheme.accent
            }

            AppIcon {
                id: icon
                name: root.iconName
                size: AppTheme.iconSizeSmPlus
                color: root.iconColor
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: AppTheme.spacingMdPlus
            }

            AppIconButton {
                id: clear
                objectName: "fieldClearButton"
                visible: root.clearButton && field.text.length > 0 && !field.readOnly
                iconName: "close"
                iconSize: AppTheme.iconSizeSm
                width: 28
                height: 28
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: AppTheme.spacingSm
                onClicked: {
                    field.clear()
                    root.textEdited()
                }
            }
        }

        Label {
            visible: root.errorText.length > 0
            text: root.errorText
            textFormat: Text.PlainText
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontSmall
            color: AppTheme.danger
        }
    }
}
