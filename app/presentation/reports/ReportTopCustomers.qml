pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The period's best customers by what they bought: the first three on a
// podium (the second, the first, the third along the row), the next ones
// as rows with a share bar (up to the fifth unless the controller shows
// them all), or the empty text.
ColumnLayout {
    id: customersSection

    property AnalyticsController controller: null
    property string symbol
    readonly property CustomerAmountListModel rows: controller ? controller.topCustomers : null
    readonly property int count: rows ? rows.count : 0
    readonly property bool expanded: controller !== null && controller.showAllTopCustomers
    readonly property int shown: expanded ? count : Math.min(count, 5)
    // Changes with every new list, for the podium's bindings.
    property int revision: 0
    // The places of the podium along the row, as positions in the list.
    readonly property var podium: {
        revision
        if (!rows)
            return []
        // The model's own count: this runs as the list is replaced.
        const order = rows.count >= 2 ? [1, 0, 2] : [0]
        return order.filter(i => i < rows.count)
    }

    spacing: AppTheme.spacingMd

    Connections {
        target: customersSection.rows
        function onModelReset() { customersSection.revision += 1 }
    }

    ReportSectionHeader { title: "أفضل العملاء (حجم الشراء)"; iconName: "groups"; tint: AppTheme.warning }
    AppCard {
        objectName: "topCustomersCard"
        Layout.fillWidth: true
        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacingMd
            Label {
                objectName: "topCustomersEmpty"
                visible: customersSection.count === 0
                Layout.fillWidth: true
                Layout.topMargin: AppTheme.spacingMd
                Layout.bottomMargin: AppTheme.spacingMd
                text: "لا توجد مبيعات مرتبطة بعملاء في هذه الفترة"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
            }
            RowLayout {
                objectName: "podium"
                visible: customersSection.count > 0
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                Repeater {
                    model: customersSection.podium
                    delegate: ReportMedalCard {
                        // The customer's position in the list.
                        required property int modelData
                        readonly property var entry: {
                            customersSection.revision
                            return customersSection.rows ? customersSection.rows.get(modelData) : null
                        }
                        objectName: "medal" + rank
                        rank: modelData + 1
                        name: entry ? entry.name : ""
                        amount: entry ? entry.amount : 0
                        symbol: customersSection.symbol
                    }
                }
            }
            Rectangle {
                visible: customersSection.count > 3
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppTheme.divider
            }
            Repeater {
                model: customersSection.rows
                delegate: RowLayout {
                    id: customerRow
                    required property int index
                    required property string name
                    required property real amount
                    required property real fraction
                    objectName: "customerRow" + (index + 1)
                    visible: index >= 3 && index < customersSection.shown
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingSmPlus
                    Rectangle {
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        radius: 14
                        color: AppTheme.alpha(AppTheme.accent, 0.12)
                        Label {
                            anchors.centerIn: parent
                            text: customerRow.index + 1
                            font.pixelSize: AppTheme.fontSmall
                            font.weight: Font.Bold
                            color: AppTheme.accent
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXs
                        RowLayout {
                            Layout.fillWidth: true
                            Label {
                                Layout.fillWidth: true
                                text: customerRow.name
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontBody
                                color: AppTheme.textPrimary
                            }
                            Label {
                                objectName: "figure"
                                text: SmartFormatter.money(customerRow.amount, customersSection.symbol)
                                font.pixelSize: AppTheme.fontSmall + 1
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                        }
                        Rectangle {
                            Layout.fillWidth: true
                            Layout.preferredHeight: 5
                            radius: 2.5
                            color: AppTheme.alpha(AppTheme.accent, 0.12)
                            Rectangle {
                                anchors.left: parent.left
                                height: parent.height
                                width: parent.width * Math.max(0, Math.min(1, customerRow.fraction))
                                radius: 2.5
                                color: AppTheme.accent
                            }
                        }
                    }
                }
            }
            Rectangle {
                visible: customersSection.count > 5
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: AppTheme.divider
            }
            ReportShowAllToggle {
                objectName: "customersToggle"
                visible: customersSection.count > 5
                expanded: customersSection.expanded
                onClicked: customersSection.controller.showAllTopCustomers = !customersSection.expanded
            }
        }
    }
}
