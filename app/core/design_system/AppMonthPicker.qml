pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A year between bounded arrows over a grid of the twelve months, three a
// row (or `columns` a row). Months outside the bounds cannot be chosen; the
// arrows stop at the first and last allowed years. The chosen month stays
// chosen while the year changes; selectedDate is the 1st of the chosen
// month of the shown year, or null while that month is not allowed.
Column {
    id: picker

    property var minimumDate: null
    property var maximumDate: null
    property var initialDate: null
    property color accent: AppTheme.accent
    property int columns: 3

    readonly property var bounds: DatePickerLogic.bounds(minimumDate, maximumDate)
    property int shownYear: new Date().getFullYear()
    property int selectedMonth: new Date().getMonth() + 1
    readonly property var allowed: DatePickerLogic.allowedMonths(shownYear, bounds.first, bounds.last)
    readonly property var selectedDate: allowed[selectedMonth - 1] ? DatePickerLogic.dateOf(shownYear, selectedMonth, 1) : null

    signal picked(var date)

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    spacing: AppTheme.spacingMd
    width: 300

    function reset(): void {
        const start = bounds.empty ? (initialDate ? initialDate : new Date())
                                   : DatePickerLogic.clamp(initialDate, bounds.first, bounds.last)
        shownYear = start.getFullYear()
        selectedMonth = start.getMonth() + 1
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
        width: parent.width
        title: String(picker.shownYear)
        titleSize: AppTheme.fontTitle
        canGoBack: DatePickerLogic.containsYear(picker.shownYear - 1, picker.bounds.first, picker.bounds.last)
        canGoForward: DatePickerLogic.containsYear(picker.shownYear + 1, picker.bounds.first, picker.bounds.last)
        onBack: picker.shownYear -= 1
        onForward: picker.shownYear += 1
    }

    Grid {
        width: parent.width
        columns: picker.columns
        spacing: AppTheme.spacingSm
        layoutDirection: Qt.RightToLeft
        LayoutMirroring.enabled: false
        Repeater {
            model: DatePickerLogic.monthNames
            delegate: Rectangle {
                id: tile
                required property string modelData
                required property int index
                readonly property bool chosen: picker.selectedMonth === index + 1
                readonly property bool allowed: picker.allowed[index] === true
                objectName: "month_" + (index + 1)
                width: (picker.width - 8 * (picker.columns - 1)) / picker.columns
                height: width / 2.2
                radius: AppTheme.radiusSm
                color: chosen && allowed ? picker.accent
                     : chosen ? AppTheme.alpha(picker.accent, 0.3)
                     : AppTheme.chipFill
                opacity: allowed ? 1 : 0.45
                Label {
                    anchors.centerIn: parent
                    text: tile.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontBody
                    font.weight: tile.chosen ? Font.Bold : Font.Normal
                    color: tile.chosen && tile.allowed ? "white" : AppTheme.textPrimary
                }
                MouseArea {
                    anchors.fill: parent
                    enabled: tile.allowed
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: {
                        picker.selectedMonth = tile.index + 1
                        picker.picked(picker.selectedDate)
                    }
                }
            }
        }
    }
}
