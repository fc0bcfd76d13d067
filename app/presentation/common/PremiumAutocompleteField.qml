pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A labelled text field that suggests values from `options` while the user
// types: all of them when the field is empty, else those containing the
// text, ignoring case, in their order. Suggestions show in a panel under
// the field while it has focus, and are picked with the pointer only (Enter
// picks nothing). A pick fills the field, hides the panel until the text
// changes again, and emits selected(option).
FocusScope {
    id: root

    property string label
    property alias text: field.text
    property var options: []
    property string iconName: "edit"
    readonly property var suggestions: TextSuggestions.filter(options, field.text)
    readonly property bool panelOpen: panel.visible
    readonly property alias field: field
    property bool pickedSinceEdit: false

    signal selected(string option)

    function pick(option: string): void {
        field.text = option
        pickedSinceEdit = true
        selected(option)
    }

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: AppTheme.spacingXsPlus

        Label {
            text: root.label
            textFormat: Text.PlainText
            visible: text.length > 0
            width: parent.width
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontSmall
            font.weight: Font.Bold
            color: AppTheme.textSecondary
        }

        TextField {
            id: field
            objectName: "autocompleteInput"
            width: parent.width
            focus: true
            font.family: AppTheme.fontFamily
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textPrimary
            placeholderTextColor: AppTheme.textSecondary
            horizontalAlignment: TextInput.AlignLeft
            verticalAlignment: TextInput.AlignVCenter
            topPadding: AppTheme.spacingMd
            bottomPadding: AppTheme.spacingMd
            leftPadding: 16 + (root.LayoutMirroring.enabled ? (clear.visible ? 24 : 0) : 24)
            rightPadding: 16 + (root.LayoutMirroring.enabled ? 24 : (clear.visible ? 24 : 0))
            onTextChanged: root.pickedSinceEdit = false

            background: Rectangle {
                radius: AppTheme.radiusSm
                color: AppTheme.inputFill
            }

            AppIcon {
                name: root.iconName
                size: AppTheme.iconSizeSm
                color: AppTheme.accent
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: AppTheme.spacingMdPlus
            }

            AppIconButton {
                id: clear
                objectName: "clearButton"
                visible: field.text.length > 0
                iconName: "close"
                iconSize: AppTheme.iconSizeXs
                width: 26
                height: 26
                focusPolicy: Qt.NoFocus
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: AppTheme.spacingSm
                onClicked: field.clear()
            }

            Popup {
                id: panel
                objectName: "suggestionsPanel"
                // Under the field, aligned to its start edge (its right).
                x: root.LayoutMirroring.enabled ? field.width - width : 0
                y: field.height + 4
                width: 300
                height: Math.min(list.contentHeight, 200)
                padding: 0
                focus: false
                modal: false
                closePolicy: Popup.NoAutoClose
                visible: field.activeFocus && !root.pickedSinceEdit && root.suggestions.length > 0

                background: Item {
                    Rectangle { // raised look without shader effects
                        anchors.fill: parent
                        anchors.topMargin: 3
                        anchors.bottomMargin: -3
                        radius: AppTheme.radiusSm
                        color: AppTheme.popupShadow
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: AppTheme.radiusSm
                        color: AppTheme.card
                        border.width: 1
                        border.color: AppTheme.border
                    }
                }

                contentItem: ListView {
                    id: list
                    objectName: "suggestionsList"
                    LayoutMirroring.enabled: true
                    LayoutMirroring.childrenInherit: true
                    clip: true
                    model: root.suggestions
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: Item {
                        id: row
                        required property string modelData
                        required property int index
                        width: ListView.view.width
                        height: 44
                        Rectangle {
                            anchors.fill: parent
                            color: rowMouse.containsMouse ? AppTheme.hover : "transparent"
                        }
                        Label {
                            anchors.fill: parent
                            anchors.leftMargin: AppTheme.spacingLg
                            anchors.rightMargin: AppTheme.spacingLg
                            text: row.modelData
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            verticalAlignment: Text.AlignVCenter
                            elide: Text.ElideRight
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textPrimary
                        }
                        Rectangle {
                            visible: row.index < root.suggestions.length - 1
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: AppTheme.rowDivider
                        }
                        // A MouseArea takes no focus, so the field keeps it
                        // until the pick is done.
                        MouseArea {
                            id: rowMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.pick(row.modelData)
                        }
                    }
                }
            }
        }
    }
}
