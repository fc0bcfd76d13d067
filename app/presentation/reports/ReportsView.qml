pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The reports centre: the figures of AnalyticsController for a chosen
// period with badges against the period before, the per-supplier report's
// card, expenses and stock by category, the top products and customers,
// the stock alerts, and the whole report as a printable document. It keeps
// no state: the period, the figures and the four "show all" toggles are the
// controller's, which this page registers and disposes with itself (the
// supplier report it opens shares it). The cards and their pieces are in
// reports/.
Rectangle {
    id: view

    readonly property AnalyticsController controller: scope.controller("AnalyticsController") as AnalyticsController
    readonly property bool wide: width >= 720
    readonly property string symbol: controller ? controller.currencySymbol : ""

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    PageScope { id: scope }

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    // A figure kept left to right inside an Arabic line, so that its sign
    // stays in front of it.
    function number(value: real): string {
        return SmartFormatter.money(value)
    }

    // The per-supplier report, on this page's controller.
    function openSupplierReport(): Item {
        if (StackView.view)
            return StackView.view.push(supplierReportPage)
        return null
    }

    function exportReport(): void {
        if (controller && !controller.isLoading)
            controller.exportReportPdf()
    }

    Keys.onEscapePressed: goBack()

    // The controller reads the figures while this page (or the supplier
    // report above it) is in sight; what changed while neither was is read
    // once this page shows again.
    onVisibleChanged: if (view.controller) view.controller.setScreenShown(view, visible)
    Component.onCompleted: if (view.controller) view.controller.setScreenShown(view, visible)

    // The controller loads once more after the first frame when it still
    // shows no sales (its first load may have ended before the page showed).
    Timer {
        interval: 0
        running: true
        onTriggered: if (view.controller) view.controller.onReady()
    }

    // ---- frame ------------------------------------------------------------------------------------

    Item {
        id: header
        width: parent.width
        height: 60
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_forward"
            iconColor: AppTheme.textPrimary
            toolTip: "رجوع"
            onClicked: view.goBack()
        }
        Label {
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 120)
            elide: Text.ElideRight
            text: "مركز التقارير التحليلي"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        ProgressRing {
            objectName: "loadingSpinner"
            anchors.right: parent.right
            anchors.rightMargin: 18
            anchors.verticalCenter: parent.verticalCenter
            visible: view.controller !== null && view.controller.isLoading
        }
        AppIconButton {
            objectName: "exportButton"
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            visible: view.controller !== null && !view.controller.isLoading
            iconName: "picture_as_pdf"
            iconColor: AppTheme.danger
            toolTip: "تصدير التقرير PDF"
            onClicked: view.exportReport()
        }
    }

    ResponsiveContent {
        id: body
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1120

        ReportPeriodChips {
            id: chips
            objectName: "reportChips"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            controller: view.controller
        }

        ReportLoadingLine {
            id: loadingLine
            objectName: "loadingBar"
            anchors.top: chips.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            running: view.controller !== null && view.controller.isLoading
        }

        Flickable {
            id: flick
            objectName: "reportsScroll"
            anchors.top: loadingLine.bottom
            anchors.topMargin: AppTheme.spacingXs
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            contentWidth: width
            contentHeight: sections.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: AppScrollBar { }

            ColumnLayout {
                id: sections
                x: 16
                y: 8
                width: flick.width - 32
                spacing: AppTheme.spacingMdPlus

                // ---- sales and profit ---------------------------------------------------------
                ReportSectionHeader { title: "المبيعات والأرباح"; iconName: "trending_up"; tint: AppTheme.success }
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.wide ? 4 : 2
                    columnSpacing: AppTheme.spacingMd
                    rowSpacing: AppTheme.spacingMd
                    ReportStatCard {
                        objectName: "stat_cashSales"
                        title: "مبيعات نقدية"
                        iconName: "payments"
                        tint: AppTheme.success
                        value: view.controller ? view.number(view.controller.cashSales) : ""
                        change: view.controller ? view.controller.cashSalesChange : undefined
                    }
                    ReportStatCard {
                        objectName: "stat_creditSales"
                        title: "مبيعات آجلة"
                        iconName: "credit_card"
                        tint: AppTheme.orange
                        value: view.controller ? view.number(view.controller.creditSales) : ""
                        change: view.controller ? view.controller.creditSalesChange : undefined
                    }
                    ReportStatCard {
                        objectName: "stat_totalSales"
                        title: "إجمالي المبيعات"
                        iconName: "point_of_sale"
                        tint: AppTheme.accent
                        value: view.controller ? view.number(view.controller.totalSales) : ""
                        change: view.controller ? view.controller.totalSalesChange : undefined
                    }
                    ReportStatCard {
                        objectName: "stat_profit"
                        title: "صافي الربح"
                        iconName: "savings"
                        tint: AppTheme.teal
                        value: view.controller ? view.number(view.controller.totalProfit) : ""
                        change: view.controller ? view.controller.profitChange : undefined
                    }
                }

                // ---- the per-supplier report's card -------------------------------------------
                ReportSupplierCard {
                    objectName: "supplierFeatureCard"
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingXs
                    controller: view.controller
                    symbol: view.symbol
                    onOpenRequested: view.openSupplierReport()
                }

                // ---- purchases ----------------------------------------------------------------
                ReportSectionHeader { title: "المشتريات"; iconName: "shopping_cart"; tint: AppTheme.warning }
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.wide ? 4 : 2
                    columnSpacing: AppTheme.spacingMd
                    rowSpacing: AppTheme.spacingMd
                    ReportStatCard {
                        objectName: "stat_cashPurchases"
                        title: "مشتريات نقدية"
                        iconName: "payments"
                        tint: AppTheme.success
                        value: view.controller ? view.number(view.controller.cashPurchases) : ""
                    }
                    ReportStatCard {
                        objectName: "stat_creditPurchases"
                        title: "مشتريات آجلة"
                        iconName: "credit_card"
                        tint: AppTheme.orange
                        value: view.controller ? view.number(view.controller.creditPurchases) : ""
                    }
                    ReportStatCard {
                        objectName: "stat_totalPurchases"
                        title: "إجمالي المشتريات"
                        iconName: "shopping_cart"
                        tint: AppTheme.warning
                        value: view.controller ? view.number(view.controller.totalPurchases) : ""
                        change: view.controller ? view.controller.purchasesChange : undefined
                    }
                    ReportStatCard {
                        objectName: "stat_purchasesCount"
                        title: "عدد المشتريات"
                        iconName: "receipt"
                        tint: AppTheme.info
                        value: view.controller ? view.number(view.controller.purchasesCount) : ""
                    }
                }

                // ---- expenses and stock: each section under its own header -----------------------
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.wide ? 2 : 1
                    columnSpacing: AppTheme.spacingMd
                    rowSpacing: AppTheme.spacingMd

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: AppTheme.spacingMd
                        ReportSectionHeader {
                            objectName: "expensesSectionHeader"
                            title: "تحليل المصروفات"
                            iconName: "money_off"
                            tint: AppTheme.danger
                        }
                        ReportExpensesCard {
                            objectName: "expensesCard"
                            Layout.fillWidth: true
                            controller: view.controller
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: AppTheme.spacingMd

                        ReportSectionHeader {
                            objectName: "stockSectionHeader"
                            title: "حالة المخزن والتحليل"
                            iconName: "inventory"
                            tint: AppTheme.info
                        }
                        ReportStockCard {
                            objectName: "stockCard"
                            Layout.fillWidth: true
                            controller: view.controller
                        }

                        GridLayout {
                            Layout.fillWidth: true
                            columns: view.wide ? 1 : 2
                            columnSpacing: AppTheme.spacingMd
                            rowSpacing: AppTheme.spacingMd
                            ReportListCard {
                                objectName: "topSellingCard"
                                title: "المنتجات الأكثر مبيعاً"
                                iconName: "local_fire_department"
                                tint: AppTheme.orange
                                model: view.controller ? view.controller.topSellingProducts : null
                            }
                            ReportListCard {
                                objectName: "topProfitableCard"
                                title: "المنتجات الأكثر ربحاً"
                                iconName: "star"
                                tint: AppTheme.success
                                model: view.controller ? view.controller.topProfitableProducts : null
                            }
                        }
                    }
                }

                // ---- top customers and stock alerts ---------------------------------------------
                GridLayout {
                    Layout.fillWidth: true
                    Layout.topMargin: AppTheme.spacingXsPlus
                    columns: view.wide ? 2 : 1
                    columnSpacing: AppTheme.spacingMd
                    rowSpacing: AppTheme.spacingMdPlus

                    ReportTopCustomers {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        controller: view.controller
                        symbol: view.symbol
                    }

                    ReportStockAlerts {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        controller: view.controller
                    }
                }
            }
        }
    }

    Component {
        id: supplierReportPage
        SupplierProductsSalesReportView { }
    }
}
