pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The stock's products by category: one share bar per category (the first
// eight unless the controller shows them all), or "لا توجد بيانات".
AppCard {
    id: stockCard

    property AnalyticsController controller: null
    readonly property AmountListModel rows: controller ? controller.categoryDistribution : null
    readonly property bool expanded: controller !== null && controller.showAllCategories

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingMd
        ReportCardTitle { title: "توزيع الأصناف بالمخزن"; iconName: "category"; tint: AppTheme.info }
        Label {
            objectName: "stockEmpty"
            visible: !stockCard.rows || stockCard.rows.count === 0
            Layout.fillWidth: true
            Layout.topMargin: AppTheme.spacingSm
            Layout.bottomMargin: AppTheme.spacingSm
            text: "لا توجد بيانات"
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: AppTheme.fontBody
            color: AppTheme.textSecondary
        }
        Repeater {
            model: stockCard.rows
            delegate: ReportShareRow {
                required property int index
                required property string name
                required property real share
                objectName: "stockRow" + index
                label: name
                visible: index < (stockCard.expanded ? 1000 : 8)
                tint: AppTheme.info
                figure: SmartFormatter.formatFixed(share, 1) + "%"
                fraction: share / 100
            }
        }
        ReportShowAllToggle {
            objectName: "stockToggle"
            visible: stockCard.rows !== null && stockCard.rows.count > 8
            expanded: stockCard.expanded
            onClicked: stockCard.controller.showAllCategories = !stockCard.expanded
        }
    }
}
