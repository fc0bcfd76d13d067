import QtQuick
import QtQuick.Controls.Basic
import Mervato

// A month calendar for picking one day between minimumDate and maximumDate
// (both optional). With startAfterInitial the first day offered is the day
// after initialDate (an expiry date, say). The picker never offers a day
// outside its bounds: the initial day is pulled inside them, and the month
// buttons stop at the first and last allowed months.
Column {
    id: picker

    property var minimumDate: null
    property var maximumDate: null
    property var initialDate: null
    property bool startAfterInitial: false
    property color accent: AppTheme.accent

    readonly property var bounds: DatePickerLogic.bounds(minimumDate, maximumDate, initialDate, startAfterInitial)
    readonly property bool empty: bounds.empty
    property var selectedDate: null
    property int shownYear: new Date().getFullYear()
    property int shownMonth: new Date().getMonth() + 1

    // A day was tapped (it is now selectedDate).
    signal picked(var date)

    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    spacing: AppTheme.spacingSm
    width: 300

    function reset(): void {
        selectedDate = empty ? null : DatePickerLogic.clamp(initialDate, bounds.first, bounds.last)
        const shown = selectedDate ? selectedDate : (initialDate ? initialDate : new Date())
        shownYear = shown.getFullYear()
        shownMonth = shown.getMonth() + 1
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
        // Empty bounds keep their end before their start: no day is allowed.
        last: picker.bounds.last
        selectedDate: picker.selectedDate
        accent: picker.accent
        onDayClicked: (date) => {
            picker.selectedDate = date
            picker.picked(date)
        }
    }
}
