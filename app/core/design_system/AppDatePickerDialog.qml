pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// A dialog around one of the four pickers. mode: "day", "range", "month" or
// "year". "تأكيد" closes it with the choice (a date, or {start, end} for a
// range) and is enabled only while the choice is allowed; "إلغاء", a tap
// outside and Escape close it with no result.
AppDialog {
    id: dialog
    defaultButton: confirmButton

    property string mode: "day"
    property string title: mode === "range" ? "اختر فترة التاريخ"
                         : mode === "month" ? "اختر شهراً"
                         : mode === "year" ? "اختر سنة" : "اختر التاريخ"
    property string confirmText: "تأكيد"
    property string cancelText: "إلغاء"
    property color accent: AppTheme.accent
    property var minimumDate: null
    property var maximumDate: null
    property var initialDate: null
    property var initialStart: null
    property var initialEnd: null
    property bool startAfterInitial: false
    property string yearMode: "stepper"
    property var years: null

    readonly property var picker: loader.item
    readonly property var choice: {
        if (!picker)
            return null
        if (mode === "range")
            return picker.complete ? { start: picker.rangeStart, end: picker.rangeEnd } : null
        return picker.selectedDate
    }

    maxWidth: 380

    Component {
        id: dayPicker
        AppDayPicker {
            minimumDate: dialog.minimumDate
            maximumDate: dialog.maximumDate
            initialDate: dialog.initialDate
            startAfterInitial: dialog.startAfterInitial
            accent: dialog.accent
        }
    }
    Component {
        id: rangePicker
        AppDateRangePicker {
            minimumDate: dialog.minimumDate
            maximumDate: dialog.maximumDate
            initialStart: dialog.initialStart
            initialEnd: dialog.initialEnd
            accent: dialog.accent
        }
    }
    Component {
        id: monthPicker
        AppMonthPicker {
            minimumDate: dialog.minimumDate
            maximumDate: dialog.maximumDate
            initialDate: dialog.initialDate
            accent: dialog.accent
        }
    }
    Component {
        id: yearPicker
        AppYearPicker {
            mode: dialog.yearMode
            years: dialog.years
            minimumDate: dialog.minimumDate
            maximumDate: dialog.maximumDate
            initialDate: dialog.initialDate
            accent: dialog.accent
        }
    }

    contentItem: ColumnLayout {
        LayoutMirroring.enabled: true
        LayoutMirroring.childrenInherit: true
        spacing: AppTheme.spacingMd

        Label {
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingLgPlus
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            text: dialog.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }

        Label {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingXl
            Layout.rightMargin: AppTheme.spacingXl
            visible: dialog.mode === "day"
            text: dialog.choice ? SmartFormatter.formatDate(dialog.choice) : "لا يوجد تاريخ متاح"
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: AppTheme.fontHeadline
            font.weight: Font.Bold
            color: dialog.accent
        }

        AppLoader {
            id: loader
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingLgPlus
            Layout.rightMargin: AppTheme.spacingLgPlus
            sourceComponent: dialog.mode === "range" ? rangePicker
                           : dialog.mode === "month" ? monthPicker
                           : dialog.mode === "year" ? yearPicker : dayPicker
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: AppTheme.spacingLgPlus
            Layout.rightMargin: AppTheme.spacingLgPlus
            Layout.bottomMargin: AppTheme.spacingLgPlus
            spacing: AppTheme.spacingMd
            Item { Layout.fillWidth: true }
            AppButton {
                objectName: "cancelButton"
                variant: "text"
                accent: AppTheme.textSecondary
                text: dialog.cancelText
                onClicked: AppDialogs.closeTopDialog()
            }
            AppButton {
                id: confirmButton
                objectName: "confirmButton"
                accent: dialog.accent
                text: dialog.confirmText
                enabled: dialog.choice !== null
                onClicked: dialog.finish(dialog.choice)
            }
        }
    }
}
