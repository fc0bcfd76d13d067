pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Mervato

// Picks a year between the years of minimumDate and maximumDate (years
// before 1 are never offered).
//  mode "stepper": the year between two arrows that stop at the bounds;
//  mode "grid": tiles three a row, either the given `years` (those inside
//  the bounds) or pages of twelve years with bounded arrows.
// selectedDate is 1 January of the selected year.
Column {
    id: picker

    property string mode: "stepper"
    property var minimumDate: null
    property var maximumDate: null
    property var initialDate: null
    property var years: null
    property color accent: AppTheme.accent

    readonly property var bounds: DatePickerLogic.bounds(minimumDate, maximumDate)
    property int selectedYear: new Date().getFullYear()
    property int pageStart: selectedYear
    readonly property var selectedDate: DatePickerLogic.containsYear(selectedYear, bounds.first, bounds.last)
                                        ? DatePickerLogic.dateOf(selectedYear, 1, 1) : null
    readonly property var shownYears: {
        const out = []
        if (years) {
            for (let i = 0; i < years.length; ++i)
                if (DatePickerLogic.containsYear(years[i], bounds.first, bounds.last))
                    out.push(years[i])
            return out
        }
        for (let y = pageStart; y < pageStart + 12; ++y)
            if (DatePickerLogic.containsYear(y, bounds.first, bounds.last))
                out.push(y)
        return out
    }

    signal picked(int year)

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    spacing: AppTheme.spacingMd
    width: 300

    function reset(): void {
        const start = bounds.empty ? (initialDate ? initialDate : new Date())
                                   : DatePickerLogic.clamp(initialDate, bounds.first, bounds.last)
        selectedYear = start.getFullYear()
        const firstYear = bounds.empty ? selectedYear : bounds.first.getFullYear()
        pageStart = selectedYear - ((selectedYear - firstYear) % 12)
    }

    // Bounds settle while the picker is built; it starts from them once
    // complete, and starts again whenever they change later.
    property bool ready: false
    Component.onCompleted: {
        reset()
        ready = true
    }
    onBoundsChanged: if (ready) reset()

    AppMonthNavigator {
        visible: picker.mode === "stepper"
        width: parent.width
        title: String(picker.selectedYear)
        titleSize: AppTheme.fontHeadline + 4
        canGoBack: DatePickerLogic.containsYear(picker.selectedYear - 1, picker.bounds.first, picker.bounds.last)
        canGoForward: DatePickerLogic.containsYear(picker.selectedYear + 1, picker.bounds.first, picker.bounds.last)
        onBack: { picker.selectedYear -= 1; picker.picked(picker.selectedYear) }
        onForward: { picker.selectedYear += 1; picker.picked(picker.selectedYear) }
    }

    AppMonthNavigator {
        visible: picker.mode === "grid" && !picker.years
        width: parent.width
        title: picker.shownYears.length > 0
               ? picker.shownYears[0] + " - " + picker.shownYears[picker.shownYears.length - 1] : ""
        canGoBack: DatePickerLogic.containsYear(picker.pageStart - 1, picker.bounds.first, picker.bounds.last)
        canGoForward: DatePickerLogic.containsYear(picker.pageStart + 12, picker.bounds.first, picker.bounds.last)
        onBack: picker.pageStart -= 12
        onForward: picker.pageStart += 12
    }

    Grid {
        visible: picker.mode === "grid"
        width: parent.width
        columns: 3
        spacing: AppTheme.spacingSm
        layoutDirection: Qt.RightToLeft
        LayoutMirroring.enabled: false
        Repeater {
            model: picker.mode === "grid" ? picker.shownYears : []
            delegate: Rectangle {
                id: tile
                required property int modelData
                readonly property bool chosen: picker.selectedYear === modelData
                objectName: "year_" + modelData
                width: (picker.width - 16) / 3
                height: 44
                radius: AppTheme.radiusSm
                color: chosen ? picker.accent : AppTheme.chipFill
                Label {
                    anchors.centerIn: parent
                    text: tile.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontBody
                    font.weight: tile.chosen ? Font.Bold : Font.Normal
                    color: tile.chosen ? "white" : AppTheme.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: {
                        picker.selectedYear = tile.modelData
                        picker.picked(tile.modelData)
                    }
                }
            }
        }
    }
}
