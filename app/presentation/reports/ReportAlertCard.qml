pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// One stock-alert list: its title, how many products, one row each (the
// first `collapsedRows` unless the controller shows every list whole). A
// big shop can have thousands of products on one list: only the rows in
// sight are made; expanded, the list scrolls inside the card,
// `rowsInSight` rows high. Its parts are named after the card
// ("<name>_total", "<name>_rows", "<name>_row<i>", "<name>_toggle").
AppCard {
    id: alertCard

    property AnalyticsController controller: null
    property string title
    property color tint: AppTheme.danger
    // Rows show the expiry date, else the stock.
    property bool isExpiry: false
    property AlertProductListModel model: null
    property int collapsedRows: 5
    property int rowHeight: 29
    property int rowsInSight: 10
    readonly property int count: model ? model.count : 0
    readonly property bool expanded: controller !== null && controller.showAllAlerts

    // A quantity in its shortest decimal form with at least one decimal
    // (3.0, 2.5), kept left to right.
    function decimalText(value: real): string {
        return SmartFormatter.ltr(Number.isInteger(value) ? value.toFixed(1) : String(value))
    }

    Layout.fillWidth: true
    visible: count > 0
    padding: AppTheme.spacingMdPlus

    ColumnLayout {
        anchors.fill: parent
        spacing: AppTheme.spacingSm
        RowLayout {
            Layout.fillWidth: true
            spacing: AppTheme.spacingSm
            Rectangle {
                Layout.preferredWidth: 4
                Layout.preferredHeight: 22
                radius: 2
                color: alertCard.tint
            }
            Label {
                Layout.fillWidth: true
                text: alertCard.title
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontBody
                font.weight: Font.Bold
                color: alertCard.tint
            }
            Label {
                objectName: alertCard.objectName + "_total"
                text: "إجمالي " + alertCard.count + " صنف"
                font.pixelSize: AppTheme.fontSmall
                color: AppTheme.textSecondary
            }
        }
        ListView {
            id: alertRows
            objectName: alertCard.objectName + "_rows"
            readonly property int shownCount: alertCard.expanded ? alertCard.count
                                                                 : Math.min(alertCard.count, alertCard.collapsedRows)
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(shownCount, alertCard.rowsInSight) * alertCard.rowHeight
            model: alertCard.model
            interactive: alertCard.expanded && shownCount > alertCard.rowsInSight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: AppScrollBar { policy: alertRows.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
            delegate: RowLayout {
                id: alertRow
                required property int index
                required property string name
                required property real stock
                required property var expiryDate
                objectName: alertCard.objectName + "_row" + index
                visible: index < alertRows.shownCount
                width: ListView.view.width
                height: alertCard.rowHeight
                spacing: AppTheme.spacingSm
                Label {
                    Layout.preferredWidth: 26
                    text: (alertRow.index + 1) + "."
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                Label {
                    Layout.fillWidth: true
                    text: alertRow.name
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textPrimary
                }
                AppBadge {
                    objectName: "tag"
                    tint: alertCard.tint
                    label: alertCard.isExpiry ? SmartFormatter.formatDate(alertRow.expiryDate)
                                              : alertCard.decimalText(alertRow.stock) + " قطعة"
                }
            }
        }
        ReportShowAllToggle {
            objectName: alertCard.objectName + "_toggle"
            visible: alertCard.count > alertCard.collapsedRows
            expanded: alertCard.expanded
            onClicked: alertCard.controller.showAllAlerts = !alertCard.expanded
        }
    }
}
