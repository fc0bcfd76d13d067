pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A menu of entries laid out right to left: each entry's icon at the start
// (right) and its text after it, aligned to the start. `entries` holds
// { text, id, icon }; `chosen(id)` tells which was picked (entry items are
// named "menu_" + id). openBelow(item) opens it just under `item`, its
// right edge on the item's right edge.
Menu {
    id: menu

    property var entries: []

    signal chosen(string id)

    function openBelow(item: Item): void {
        popup(item, item.width - menu.width, item.height)
    }

    background: Rectangle {
        implicitWidth: 200
        radius: AppTheme.radiusSm
        color: AppTheme.dialogBackground
        border.color: AppTheme.border
    }

    Repeater {
        model: menu.entries
        delegate: MenuItem {
            id: entry
            // Untyped: an entry's "id" key cannot be a role of a typed model.
            required property var modelData
            objectName: "menu_" + modelData.id
            // A popup lives in the window's overlay, outside the screen's
            // mirrored layout: the entry mirrors itself.
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            text: modelData.text
            font.family: AppTheme.fontFamily
            onTriggered: menu.chosen(entry.modelData.id)
            contentItem: RowLayout {
                spacing: AppTheme.spacingSmPlus
                AppIcon {
                    objectName: "menuIcon"
                    name: entry.modelData.icon
                    size: AppTheme.iconSizeSmPlus
                    color: AppTheme.accent
                }
                Label {
                    objectName: "menuText"
                    Layout.fillWidth: true
                    text: entry.modelData.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textPrimary
                }
            }
            background: Rectangle {
                color: entry.highlighted ? AppTheme.hover : "transparent"
                radius: AppTheme.radiusXs
            }
        }
    }
}
