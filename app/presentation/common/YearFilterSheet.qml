import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A list's year filter as the content of a bottom sheet: "اختر السنة" over
// six year tiles three a row (the kit's year picker), this year first and
// chosen, then the five before it. A tap closes the sheet with 1 January
// of that year (the sheet's result, for AppBottomSheets.show's callback).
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
            text: "اختر السنة"
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppYearPicker {
            objectName: "yearPicker"
            Layout.fillWidth: true
            mode: "grid"
            accent: sheet.accent
            readonly property int thisYear: new Date().getFullYear()
            years: [thisYear, thisYear - 1, thisYear - 2, thisYear - 3, thisYear - 4, thisYear - 5]
            initialDate: new Date()
            onPicked: year => AppBottomSheets.close(DatePickerLogic.dateOf(year, 1, 1))
        }
    }
}
