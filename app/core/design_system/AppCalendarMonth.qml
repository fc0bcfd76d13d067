pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Mervato

// One month of days, Saturday first, right to left. Only the days that
// DatePickerLogic allows between `first` and `last` can be tapped; days of
// the neighbouring months are left blank.
Item {
    id: month

    property int year: new Date().getFullYear()
    property int monthNumber: new Date().getMonth() + 1
    property var first
    property var last
    property var selectedDate: null
    property var rangeStart: null
    property var rangeEnd: null
    property color accent: AppTheme.accent
    property real cellSize: 40

    readonly property var cells: DatePickerLogic.monthGrid(year, monthNumber, first, last)

    signal dayClicked(var date)

    implicitWidth: cellSize * 7
    implicitHeight: weekdays.height + grid.height + 4

    function stamp(d: var): real {
        return d ? new Date(d).setHours(0, 0, 0, 0) : NaN
    }

    Row {
        id: weekdays
        width: parent.width
        height: 28
        layoutDirection: Qt.RightToLeft
        LayoutMirroring.enabled: false
        Repeater {
            model: DatePickerLogic.weekdayNames(6)
            delegate: Label {
                required property string modelData
                width: month.width / 7
                height: 28
                text: modelData
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: AppTheme.fontCaption + 1
                font.weight: Font.Medium
                color: AppTheme.textSecondary
            }
        }
    }

    Grid {
        id: grid
        anchors.top: weekdays.bottom
        anchors.topMargin: AppTheme.spacingXs
        width: parent.width
        columns: 7
        layoutDirection: Qt.RightToLeft
        LayoutMirroring.enabled: false
        Repeater {
            model: month.cells
            delegate: Item {
                id: cell
                required property calendarDay modelData
                required property int index
                readonly property real t: month.stamp(modelData.date)
                readonly property real s: month.stamp(month.rangeStart)
                readonly property real e: month.stamp(month.rangeEnd)
                readonly property bool selected: modelData.inMonth
                    && (t === month.stamp(month.selectedDate) || t === s || t === e)
                readonly property bool inRange: modelData.inMonth && !isNaN(s) && !isNaN(e) && t > s && t < e
                objectName: "day_" + (modelData.inMonth ? modelData.day : "x" + index)
                width: month.width / 7
                height: month.cellSize

                Rectangle { // band between the ends of a range
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: month.cellSize - 6
                    visible: cell.inRange
                    color: AppTheme.alpha(month.accent, 0.15)
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: month.cellSize - 4
                    height: width
                    radius: width / 2
                    visible: cell.modelData.inMonth
                    color: cell.selected ? month.accent
                         : mouse.containsMouse && cell.modelData.enabled ? AppTheme.alpha(month.accent, 0.1) : "transparent"
                    border.width: cell.modelData.today && !cell.selected ? 1 : 0
                    border.color: month.accent
                }
                Label {
                    anchors.centerIn: parent
                    visible: cell.modelData.inMonth
                    text: cell.modelData.day
                    textFormat: Text.PlainText
                    font.pixelSize: AppTheme.fontBody - 1
                    font.weight: cell.selected || cell.modelData.today ? Font.Bold : Font.Normal
                    color: cell.selected ? "white"
                         : !cell.modelData.enabled ? AppTheme.textDisabled
                         : cell.modelData.today ? month.accent : AppTheme.textPrimary
                }
                MouseArea {
                    id: mouse
                    anchors.fill: parent
                    enabled: cell.modelData.enabled
                    hoverEnabled: true
                    cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: month.dayClicked(cell.modelData.date)
                }
            }
        }
    }
}
