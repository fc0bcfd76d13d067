import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A month calendar for picking a range of whole days between minimumDate
// and maximumDate: the first tap starts the range, the next tap at or after
// it ends it (a tap before the start starts again). rangeSelected(start,
// end) is emitted each time a range is complete. The initial range is
// pulled inside the bounds; no day outside them is offered.
Column {
    id: picker

    property var minimumDate: null
    property var maximumDate: null
    property var initialStart: null
    property var initialEnd: null
    property color accent: AppTheme.accent

    readonly property var bounds: DatePickerLogic.bounds(minimumDate, maximumDate)
    readonly property bool empty: bounds.empty
    property var rangeStart: null
    property var rangeEnd: null
    readonly property bool complete: rangeStart !== null && rangeEnd !== null
    property int shownYear: new Date().getFullYear()
    property int shownMonth: new Date().getMonth() + 1

    signal rangeSelected(var start, var end)

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    spacing: AppTheme.spacingSm
    width: 300

    function reset(): void {
        if (empty || !initialStart || !initialEnd) {
            rangeStart = null
            rangeEnd = null
        } else {
            rangeStart = DatePickerLogic.clamp(initialStart, bounds.first, bounds.last)
            rangeEnd = DatePickerLogic.clamp(initialEnd, bounds.first, bounds.last)
            if (rangeEnd < rangeStart) {
                const t = rangeStart
                rangeStart = rangeEnd
                rangeEnd = t
            }
        }
        const shown = rangeEnd ? rangeEnd : (empty ? new Date() : DatePickerLogic.clamp(new Date(), bounds.first, bounds.last))
        shownYear = shown.getFullYear()
        shownMonth = shown.getMonth() + 1
    }

    // A date kept left to right inside Arabic text.
    function isolated(text: string): string {
        return String.fromCharCode(0x2066) + text + String.fromCharCode(0x2069)
    }

    function showMonth(delta: int): void {
        let m = shownMonth + delta
        let y = shownYear
        if (m < 1) { m = 12; y -= 1 }
        if (m > 12) { m = 1; y += 1 }
        shownYear = y
        shownMonth = m
    }

    // Bounds settle while the picker is built; it starts from them once
    // complete, and starts again whenever they change later.
    property bool ready: false
    Component.onCompleted: {
        reset()
        ready = true
    }
    onBoundsChanged: if (ready) reset()

    Label {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: !picker.rangeStart ? "اختر يوم البداية"
            : "من " + picker.isolated(SmartFormatter.formatDate(picker.rangeStart))
              + (picker.rangeEnd ? " إلى " + picker.isolated(SmartFormatter.formatDate(picker.rangeEnd)) : " ...")
        textFormat: Text.PlainText
        font.pixelSize: AppTheme.fontBody
        font.weight: Font.Medium
        color: picker.accent
    }

    AppMonthNavigator {
        width: parent.width
        title: DatePickerLogic.monthTitle(picker.shownYear, picker.shownMonth)
        canGoBack: DatePickerLogic.hasPreviousMonth(picker.shownYear, picker.shownMonth, picker.bounds.first, picker.bounds.last)
        canGoForward: DatePickerLogic.hasNextMonth(picker.shownYear, picker.shownMonth, picker.bounds.first, picker.bounds.last)
        onBack: picker.showMonth(-1)
        onForward: picker.showMonth(1)
    }

    AppCalendarMonth {
        objectName: "calendar"
        width: parent.width
        year: picker.shownYear
        monthNumber: picker.shownMonth
        first: picker.bounds.first
        last: picker.bounds.last
        rangeStart: picker.rangeStart
        rangeEnd: picker.rangeEnd
        accent: picker.accent
        onDayClicked: (date) => {
            const next = DatePickerLogic.nextRange(picker.rangeStart, picker.rangeEnd, date)
            picker.rangeStart = next.start
            picker.rangeEnd = isNaN(next.end) ? null : next.end
            if (picker.complete)
                picker.rangeSelected(picker.rangeStart, picker.rangeEnd)
        }
    }
}
