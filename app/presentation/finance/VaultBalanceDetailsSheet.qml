pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Where the period's money came from and went, as the content of a bottom
// sheet 80% of the window high: two tabs, "مصادر الدخل" and "أوجه الصرف",
// each with its total and one line per kind of movement with its share.
// `details` is FinanceController.getBalanceDetails(), taken once when the
// sheet opens.
Item {
    id: sheet

    property var details: ({})
    property string currencySymbol: SmartFormatter.currencySymbol

    readonly property AppSheetSlot slot: parent as AppSheetSlot

    // Each breakdown label's own icon; every other label shares one.
    function iconOf(label: string): string {
        const icons = {
            "مبيعات نقدي": "point_of_sale", "تحصيلات عملاء": "people", "دخل إضافي": "add_card",
            "رأس المال": "account_balance", "مشتريات نقدي": "shopping_cart", "دفعات موردين": "local_shipping",
            "مصروفات عامة": "receipt_long", "مرتجعات مبيعات نقدي": "assignment_return",
            "سحوبات متنوعة": "money_off"
        }
        return icons[label] !== undefined ? icons[label] : "category"
    }

    width: parent ? parent.width : 600
    implicitHeight: Math.min(Window.height * 0.8, slot && slot.availableHeight > 0 ? slot.availableHeight : 100000)
    height: implicitHeight

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        anchors.bottomMargin: AppTheme.spacingMd
        spacing: AppTheme.spacingMd

        AppTabBar {
            id: tabs
            objectName: "detailsTabs"
            Layout.fillWidth: true
            AppTabButton { objectName: "incomeTab"; text: "مصادر الدخل"; iconName: "south_west" }
            AppTabButton { objectName: "expenseTab"; text: "أوجه الصرف"; iconName: "north_east" }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            BreakdownTab {
                tab: sheet.details.income
                tint: AppTheme.success
                totalCaption: "إجمالي الدخل"
            }
            BreakdownTab {
                tab: sheet.details.expense
                tint: AppTheme.danger
                totalCaption: "إجمالي المصروفات"
            }
        }
    }

    component BreakdownTab: Item {
        id: tabItem
        property var tab: ({ lines: [], total: 0 })
        property color tint: AppTheme.success
        property string totalCaption: ""
        readonly property var lines: tab && tab.lines ? tab.lines : []

        Label {
            objectName: "noData"
            anchors.centerIn: parent
            visible: tabItem.lines.length === 0
            text: "لا توجد بيانات"
            font.pixelSize: AppTheme.fontBodyLarge
            color: AppTheme.textSecondary
        }

        // The total stands above the lines (a list's header cannot be made
        // in this file's bound context).
        ColumnLayout {
            anchors.fill: parent
            visible: tabItem.lines.length > 0
            spacing: AppTheme.spacingMd
            Rectangle {
                id: totalCard
                objectName: "totalCard"
                Layout.fillWidth: true
                Layout.preferredHeight: 72
                radius: AppTheme.radiusCard
                color: AppTheme.alpha(tabItem.tint, 0.1)
                border.color: AppTheme.alpha(tabItem.tint, 0.3)
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: AppTheme.spacingXxs
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: tabItem.totalCaption
                        font.pixelSize: AppTheme.fontSmall
                        color: AppTheme.textSecondary
                    }
                    Label {
                        objectName: "totalValue"
                        Layout.alignment: Qt.AlignHCenter
                        text: SmartFormatter.money(tabItem.tab ? tabItem.tab.total : 0, sheet.currencySymbol)
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: tabItem.tint
                    }
                }
            }

            ListView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: AppTheme.spacingSmPlus
                model: tabItem.lines
                boundsBehavior: Flickable.StopAtBounds
                delegate: Rectangle {
                    id: line
                    required property balanceShare modelData
                    width: ListView.view ? ListView.view.width : 400
                    height: 84
                    radius: AppTheme.radiusSm
                    color: AppTheme.card
                    border.color: AppTheme.border
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: AppTheme.spacingMd
                        spacing: AppTheme.spacingXsPlus
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingSmPlus
                            AppIcon { name: sheet.iconOf(line.modelData.label); size: AppTheme.iconSize; color: tabItem.tint }
                            Label {
                                Layout.fillWidth: true
                                text: line.modelData.label
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                            Label {
                                objectName: "lineAmount"
                                text: SmartFormatter.money(line.modelData.amount, sheet.currencySymbol)
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: tabItem.tint
                            }
                        }
                        Rectangle {
                            id: track
                            objectName: "shareTrack"
                            Layout.fillWidth: true
                            height: 6
                            radius: 3
                            color: AppTheme.alpha(tabItem.tint, 0.12)
                            Rectangle {
                                id: bar
                                objectName: "shareBar"
                                // The line's share of the track, from its start side; it
                                // grows there once shown and follows every resize. A
                                // share outside 0 to 100 % fills nothing or all of it.
                                readonly property real goal: track.width
                                    * Math.max(0, Math.min(1, line.modelData.share / 100))
                                property bool grown: false
                                anchors.left: parent.left
                                height: parent.height
                                radius: 3
                                color: tabItem.tint
                                width: grown ? goal : 0
                                Component.onCompleted: grown = true
                                Behavior on width { NumberAnimation { duration: 500 } }
                            }
                        }
                        Label {
                            objectName: "lineShare"
                            text: line.modelData.shareText + "% من الإجمالي"
                            font.pixelSize: AppTheme.fontCaption
                            color: AppTheme.textSecondary
                        }
                    }
                }
            }
        }
    }
}
