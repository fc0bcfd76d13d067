import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A list's month filter as the content of a bottom sheet: "اختر الشهر",
// the year between arrows over the twelve months four a row (the kit's
// month picker). It opens on this month of this year; the year goes back
// without end and forward up to this year, and this year's months after
// this one are greyed out. The chosen month stays chosen while the year
// changes, even onto a month that lies ahead. "عرض <month> <year>" closes
// the sheet with the 1st of the chosen month of the year shown (the
// sheet's result, for AppBottomSheets.show's callback).
Item {
    id: sheet

    property color accent: AppTheme.accent

    width: parent ? parent.width : 500
    implicitHeight: column.implicitHeight + 24
    height: implicitHeight

    ColumnLayout {
        id: column
        x: 20
        width: parent.width - 40
        spacing: AppTheme.spacingMd
        Label {
            text: "اختر الشهر"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppMonthPicker {
            id: picker
            objectName: "monthPicker"
            Layout.fillWidth: true
            columns: 4
            accent: sheet.accent
            maximumDate: new Date()
            initialDate: new Date()
        }
        AppButton {
            objectName: "showMonthButton"
            Layout.fillWidth: true
            accent: sheet.accent
            text: "عرض " + DatePickerLogic.monthNames[picker.selectedMonth - 1] + " " + picker.shownYear
            onClicked: AppBottomSheets.close(DatePickerLogic.dateOf(picker.shownYear, picker.selectedMonth, 1))
        }
    }
}
