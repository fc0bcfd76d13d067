pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Mervato

// The period chips of the reports screens: a row of eight that scrolls
// sideways (the mouse wheel too). A preset applies at once; "اختيار شهر",
// "اختيار سنة" and "اختيار فترة" open their picker, and only a confirmed
// choice changes the period. Every change reloads the controller's figures.
MouseHorizontalScroll {
    id: chips

    property AnalyticsController controller: null
    // The latest day the range picker offers (today unless set).
    property var rangeMaximum: null
    // The month the month picker opens on (today unless set).
    property var monthInitial: null

    readonly property var entries: [
        { key: "all", label: "الكل", glyph: "all_inclusive" },
        { key: "today", label: "اليوم", glyph: "today" },
        { key: "yesterday", label: "أمس", glyph: "history" },
        { key: "this_week", label: "هذا الأسبوع", glyph: "view_week" },
        { key: "this_month", label: "هذا الشهر", glyph: "calendar_view_month" },
        { key: "month", label: "اختيار شهر", glyph: "calendar_month" },
        { key: "year", label: "اختيار سنة", glyph: "event_note" },
        { key: "period", label: "اختيار فترة", glyph: "date_range" }
    ]

    implicitHeight: 52
    flickable: list

    function firstDay(): var {
        return new Date(2020, 0, 1)
    }

    // What a tap on the chip `id` does; returns the picker it opened, if any.
    function choose(id: string): QtObject {
        if (!controller)
            return null
        const c = controller
        if (id === "month") {
            return AppDatePickers.pickMonth(chips, {
                title: "اختر الشهر", minimumDate: firstDay(), maximumDate: new Date(),
                initialDate: monthInitial ? monthInitial : new Date()
            }, function (date) { c.chooseMonth(date) })
        }
        if (id === "year") {
            return AppDatePickers.pickYear(chips, {
                title: "اختر السنة", yearMode: "grid", minimumDate: firstDay(), maximumDate: new Date(),
                initialDate: new Date()
            }, function (date) { c.chooseYear(date) })
        }
        if (id === "period") {
            return AppDatePickers.pickDateRange(chips, {
                minimumDate: firstDay(), maximumDate: rangeMaximum ? rangeMaximum : new Date(),
                initialStart: c.startDate, initialEnd: c.endDate
            }, function (range) { c.chooseRange(range.start, range.end) })
        }
        c.setPresetDateRange(id)
        return null
    }

    ListView {
        id: list
        objectName: "periodChips"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: AppTheme.spacingSm
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: chips.entries
        delegate: Item {
            id: slot
            required property var modelData
            readonly property string key: modelData.key
            readonly property string label: modelData.label
            readonly property string glyph: modelData.glyph
            width: chip.implicitWidth
            height: list.height
            AppChip {
                id: chip
                objectName: "chip_" + slot.key
                anchors.verticalCenter: parent.verticalCenter
                text: slot.label
                iconName: slot.glyph
                selected: chips.controller !== null && chips.controller.activeFilter === slot.key
                onClicked: chips.choose(slot.key)
            }
        }
    }
}
