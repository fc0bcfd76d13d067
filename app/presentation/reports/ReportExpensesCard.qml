pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The period's expenses by category: the total, one share bar per category
// (the first eight unless the controller shows them all), or the empty
// text.
AppCard {
    id: expensesCard

    property AnalyticsController controller: null
    readonly property AmountListModel rows: controller ? controller.expensesByCategory : null
    readonly property bool expanded: controller !== null && controller.showAllExpenseCategories

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingMd
        RowLayout {
            Layout.fillWidth: true
            ReportCardTitle { title: "توزيع المصروفات حسب الفئة"; iconName: "pie_chart"; tint: AppTheme.danger }
            Label {
                objectName: "expensesTotal"
                text: expensesCard.controller ? "الإجمالي: " + SmartFormatter.money(expensesCard.controller.totalExpenses) : ""
                font.pixelSize: AppTheme.fontSmall + 1
                font.weight: Font.Bold
                color: AppTheme.danger
            }
        }
        Label {
            objectName: "expensesEmpty"
            visible: !expensesCard.rows || expensesCard.rows.count === 0
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingSm
            Layout.bottomMargin: AppTheme.spacingSm
            text: "لا توجد مصروفات مسجلة لهذه الفترة"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        Repeater {
            model: expensesCard.rows
            delegate: ReportShareRow {
                required property int index
                required property string name
                required property real amount
                required property real share
                objectName: "expenseRow" + index
                label: name
                visible: index < (expensesCard.expanded ? 1000 : 8)
                tint: AppTheme.danger
                figure: SmartFormatter.money(amount) + " (" + SmartFormatter.formatFixed(share, 1) + "%)"
                fraction: share / 100
            }
        }
        ReportShowAllToggle {
            objectName: "expensesToggle"
            visible: expensesCard.rows !== null && expensesCard.rows.count > 8
            expanded: expensesCard.expanded
            onClicked: expensesCard.controller.showAllExpenseCategories = !expensesCard.expanded
        }
    }
}
