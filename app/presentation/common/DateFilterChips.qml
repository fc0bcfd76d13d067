pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Mervato

// The quick date filters of a list: one row of chips that scrolls sideways
// (the mouse wheel too). By default the nine of the sales history, the
// purchases and the expenses, "الكل" to "اختر فترة", the last one under
// `rangeKey`; a screen whose filter has other chips gives them as
// `options` (key, label, glyph). The chip whose key is `activeKey` is
// filled with the accent; with `markPickers` the three chips that open a
// picker end in a drop-down arrow and wear the accent while not chosen.
// A tap emits chosen(key); the screen applies it.
MouseHorizontalScroll {
    id: strip

    property string activeKey
    property color accent: AppTheme.info
    property bool markPickers: false
    property string rangeKey: "custom_range"
    property var options: nineChips
    property real chipHeight: 40

    readonly property var nineChips: [
        { key: "all", label: "الكل", glyph: "apps" },
        { key: "today", label: "اليوم", glyph: "wb_sunny" },
        { key: "yesterday", label: "أمس", glyph: "history" },
        { key: "week", label: "هذا الأسبوع", glyph: "date_range" },
        { key: "month", label: "هذا الشهر", glyph: "calendar_month" },
        { key: "year", label: "هذه السنة", glyph: "event" },
        { key: "pick_month", label: "اختر شهراً", glyph: "touch_app" },
        { key: "pick_year", label: "اختر سنة", glyph: "tune" },
        { key: "range", label: "اختر فترة", glyph: "date_range" }
    ]

    signal chosen(string key)

    implicitHeight: 44
    flickable: chips

    ListView {
        id: chips
        objectName: "dateFilterChips"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: AppTheme.spacingSm
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: strip.options
        delegate: AppChip {
            id: chip
            required property var modelData
            readonly property string key: modelData.key
            readonly property string label: modelData.label
            readonly property string glyph: modelData.glyph
            // The range chip answers to the list's own key.
            readonly property string chipKey: key === "range" ? strip.rangeKey : key
            readonly property bool picker: chipKey === "pick_month" || chipKey === "pick_year"
                                           || chipKey === strip.rangeKey
            objectName: "filter_" + chipKey
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            implicitHeight: strip.chipHeight
            text: label
            iconName: glyph
            accent: strip.accent
            selected: strip.activeKey === chipKey
            dropDown: strip.markPickers && picker
            emphasized: strip.markPickers && picker
            onClicked: strip.chosen(chip.chipKey)
        }
    }
}
