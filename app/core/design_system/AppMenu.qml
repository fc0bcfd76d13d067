pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A menu of entries laid out right to left: each entry's icon at the start
// (right) and its text after it, aligned to the start. `entries` is an
// array of { key, label, glyph } (not text and icon, which a menu item has
// already); `chosen(key)` tells which was picked (entry items are named
// "menu_" + key). openBelow(item) opens it just under `item`, its right
// edge on the item's right edge.
Menu {
    id: menu

    property var entries: []

    signal chosen(string key)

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
            required property var modelData
            readonly property string key: modelData.key
            readonly property string label: modelData.label
            readonly property string glyph: modelData.glyph
            objectName: "menu_" + key
            // A popup lives in the window's overlay, outside the screen's
            // mirrored layout: the entry mirrors itself.
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            text: label
            font.family: AppTheme.fontFamily
            onTriggered: menu.chosen(entry.key)
            contentItem: RowLayout {
                spacing: AppTheme.spacingSmPlus
                AppIcon {
                    objectName: "menuIcon"
                    name: entry.glyph
                    size: AppTheme.iconSizeSmPlus
                    color: AppTheme.accent
                }
                Label {
                    objectName: "menuText"
                    Layout.fillWidth: true
                    text: entry.label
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
