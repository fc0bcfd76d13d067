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
// supplier report it opens shares it).
Rectangle {
    id: view

    readonly property AnalyticsController controller: scope.controller("AnalyticsController") as AnalyticsController
    readonly property bool wide: width >= 720
    readonly property string symbol: controller ? controller.currencySymbol : ""
    readonly property int collapsedRows: 5
    // Rows of a stock-alert list: their height, and how many are in sight
    // at once when the lists are expanded.
    readonly property int alertRowHeight: 29
    readonly property int alertRowsInSight: 10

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

    // A number kept left to right inside an Arabic line, so that its sign
    // stays in front of it.
    function isolate(text: string): string {
        return SmartFormatter.ltr(text)
    }

    function number(value: real): string {
        return isolate(SmartFormatter.format(value))
    }

    function money(value: real): string {
        return number(value) + " " + symbol
    }

    // An amount with its own sign in front: "+1,200" or "-500".
    function signedAmount(value: real): string {
        return isolate((value >= 0 ? "+" : "") + SmartFormatter.format(value))
    }

    // A quantity in its shortest decimal form with at least one decimal (3.0, 2.5).
    function decimalText(value: real): string {
        return isolate(Number.isInteger(value) ? value.toFixed(1) : String(value))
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

    // The controller loads once more after the first frame when it still
    // shows no sales (its first load may have ended before the page showed).
    Timer {
        interval: 0
        running: true
        onTriggered: if (view.controller) view.controller.onReady()
    }

    // ---- pieces -----------------------------------------------------------------------------------

    component SectionHeader: RowLayout {
        id: sectionHeader
        property string title
        property string iconName
        property color tint: AppTheme.accent
        Layout.fillWidth: true
        Layout.topMargin: 10
        spacing: 10
        Rectangle {
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            radius: 10
            color: AppTheme.alpha(sectionHeader.tint, 0.12)
            AppIcon {
                anchors.centerIn: parent
                name: sectionHeader.iconName
                size: 19
                color: sectionHeader.tint
            }
        }
        Label {
            objectName: "sectionTitle"
            Layout.fillWidth: true
            text: sectionHeader.title
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            font.pixelSize: AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }

    // Green with a rising arrow from 0 up, red with a falling one below;
    // the change without its sign, in whole percent.
    component ComparisonBadge: Rectangle {
        id: badge
        property real change: 0
        readonly property color tint: change >= 0 ? AppTheme.success : AppTheme.danger
        implicitWidth: badgeRow.implicitWidth + 12
        implicitHeight: 22
        radius: 11
        color: AppTheme.alpha(tint, 0.12)
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 2
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: badge.change >= 0 ? "arrow_upward" : "arrow_downward"
                size: 12
                color: badge.tint
            }
            Label {
                objectName: "badgeText"
                anchors.verticalCenter: parent.verticalCenter
                text: SmartFormatter.formatFixed(Math.abs(badge.change), 0) + "%"
                font.pixelSize: AppTheme.fontCaption + 1
                font.weight: Font.Bold
                color: badge.tint
            }
        }
    }

    component StatCard: AppCard {
        id: stat
        property string title
        property string iconName
        property color tint: AppTheme.accent
        property string value
        // The change in percent, or undefined for no badge.
        property var change: undefined
        readonly property bool hasChange: change !== undefined && change !== null
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        padding: 14
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                AppIcon { name: stat.iconName; size: 17; color: stat.tint }
                Label {
                    Layout.fillWidth: true
                    text: stat.title
                    horizontalAlignment: Text.AlignLeft
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                ComparisonBadge {
                    objectName: stat.objectName + "_badge"
                    visible: stat.hasChange
                    change: stat.hasChange ? stat.change : 0
                }
            }
            // Shrunk to fit, never cut.
            Item {
                Layout.fillWidth: true
                implicitHeight: statValue.implicitHeight
                Label {
                    id: statValue
                    objectName: stat.objectName + "_value"
                    anchors.left: parent.left
                    transformOrigin: Item.Right
                    scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                    text: stat.value
                    font.pixelSize: AppTheme.fontTitleLarge
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
            }
        }
    }

    // "عرض الكل" while collapsed, "عرض أقل" while expanded.
    component ShowAllToggle: AppButton {
        property bool expanded: false
        Layout.alignment: Qt.AlignHCenter
        implicitHeight: 34
        variant: "text"
        text: expanded ? "عرض أقل" : "عرض الكل"
        iconName: expanded ? "expand_less" : "expand_more"
    }

    // A name, a figure and a thin bar filled to `fraction` (0..1).
    component ShareRow: ColumnLayout {
        id: shareRow
        property string label
        property string figure
        property real fraction: 0
        property color tint: AppTheme.accent
        Layout.fillWidth: true
        spacing: 5
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Label {
                Layout.fillWidth: true
                text: shareRow.label
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignLeft
                elide: Text.ElideRight
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textPrimary
            }
            Label {
                objectName: "figure"
                text: shareRow.figure
                font.pixelSize: AppTheme.fontSmall
                font.weight: Font.Bold
                color: AppTheme.textSecondary
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 6
            radius: 3
            color: AppTheme.alpha(shareRow.tint, 0.12)
            Rectangle {
                anchors.left: parent.left
                height: parent.height
                width: parent.width * Math.max(0, Math.min(1, shareRow.fraction))
                radius: 3
                color: shareRow.tint
            }
        }
    }

    component CardTitle: RowLayout {
        id: cardTitle
        property string title
        property string iconName
        property color tint: AppTheme.accent
        Layout.fillWidth: true
        spacing: 8
        AppIcon { name: cardTitle.iconName; size: 18; color: cardTitle.tint }
        Label {
            Layout.fillWidth: true
            text: cardTitle.title
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            font.pixelSize: AppTheme.fontBodyLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }

    // A card of at most five names with their figures.
    component SimpleListCard: AppCard {
        id: listCard
        property string title
        property string iconName
        property color tint: AppTheme.accent
        property AmountListModel model: null
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 290
        ColumnLayout {
            anchors.fill: parent
            spacing: 10
            CardTitle { title: listCard.title; iconName: listCard.iconName; tint: listCard.tint }
            Label {
                objectName: listCard.objectName + "_empty"
                visible: !listCard.model || listCard.model.count === 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: "لا توجد بيانات"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: AppTheme.fontBody
                color: AppTheme.textSecondary
            }
            Repeater {
                model: listCard.model
                delegate: RowLayout {
                    id: listRow
                    required property int index
                    required property string name
                    required property real amount
                    objectName: listCard.objectName + "_row" + index
                    visible: index < 5
                    Layout.fillWidth: true
                    spacing: 8
                    Rectangle {
                        Layout.preferredWidth: 24
                        Layout.preferredHeight: 24
                        radius: 12
                        color: AppTheme.alpha(listCard.tint, 0.12)
                        Label {
                            anchors.centerIn: parent
                            text: listRow.index + 1
                            font.pixelSize: AppTheme.fontCaption + 1
                            font.weight: Font.Bold
                            color: listCard.tint
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        text: listRow.name
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textPrimary
                    }
                    Label {
                        objectName: "figure"
                        text: view.number(listRow.amount)
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                }
            }
            Item { Layout.fillHeight: true; visible: listCard.model !== null && listCard.model.count > 0 }
        }
    }

    // One medal of the podium: gold with a trophy, silver with a medal,
    // bronze with a ribbon.
    component MedalCard: AppCard {
        id: medal
        property int rank: 1
        property string name
        property real amount: 0
        readonly property color metal: rank === 1 ? "#F5B400" : rank === 2 ? "#94A3B8" : "#C2783A"
        Layout.fillWidth: true
        Layout.preferredWidth: rank === 1 ? 1.25 : 1
        Layout.alignment: Qt.AlignBottom
        padding: rank === 1 ? 16 : 12
        color: AppTheme.dark ? AppTheme.card : Qt.tint(AppTheme.card, AppTheme.alpha(metal, 0.07))
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: medal.rank === 1 ? 54 : 44
                Layout.preferredHeight: Layout.preferredWidth
                radius: width / 2
                color: AppTheme.alpha(medal.metal, 0.18)
                border.width: 2
                border.color: medal.metal
                AppIcon {
                    anchors.centerIn: parent
                    name: medal.rank === 1 ? "emoji_events" : medal.rank === 2 ? "military_tech" : "workspace_premium"
                    size: medal.rank === 1 ? 28 : 22
                    color: medal.metal
                }
            }
            Label {
                Layout.fillWidth: true
                text: medal.name
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: medal.rank === 1 ? AppTheme.fontBodyLarge : AppTheme.fontBody
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
            Label {
                objectName: "medalAmount"
                Layout.fillWidth: true
                text: view.money(medal.amount)
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 9
                font.pixelSize: AppTheme.fontSmall + 1
                font.weight: Font.Bold
                color: medal.rank === 1 ? AppTheme.warning : AppTheme.textSecondary
            }
        }
    }

    component SummaryBadge: Rectangle {
        id: summaryBadge
        property int count: 0
        property string label
        property color tint: AppTheme.danger
        implicitWidth: badgeContent.implicitWidth + 20
        implicitHeight: 38
        radius: 19
        color: AppTheme.alpha(tint, 0.10)
        border.width: 1
        border.color: AppTheme.alpha(tint, 0.3)
        Row {
            id: badgeContent
            anchors.centerIn: parent
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(24, countLabel.implicitWidth + 10)
                height: 24
                radius: 12
                color: summaryBadge.tint
                Label {
                    id: countLabel
                    objectName: "badgeCount"
                    anchors.centerIn: parent
                    text: summaryBadge.count
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: "white"
                }
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: summaryBadge.label
                font.pixelSize: AppTheme.fontSmall + 1
                font.weight: Font.Bold
                color: summaryBadge.tint
            }
        }
    }

    // One stock-alert list: its title, how many products, one row each
    // (the first five unless every list is expanded).
    component AlertCategory: AppCard {
        id: alertCard
        property string title
        property color tint: AppTheme.danger
        property bool isExpiry: false
        property AlertProductListModel model: null
        readonly property int count: model ? model.count : 0
        readonly property bool expanded: view.controller !== null && view.controller.showAllAlerts
        Layout.fillWidth: true
        visible: count > 0
        padding: 14
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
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
            // A big shop can have thousands of products on one list: only
            // the rows in sight are made. Expanded, the list scrolls inside
            // the card, ten rows high.
            ListView {
                id: alertRows
                objectName: alertCard.objectName + "_rows"
                readonly property int shownCount: alertCard.expanded ? alertCard.count
                                                                     : Math.min(alertCard.count, view.collapsedRows)
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(shownCount, view.alertRowsInSight) * view.alertRowHeight
                model: alertCard.model
                interactive: alertCard.expanded && shownCount > view.alertRowsInSight
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                ScrollBar.vertical: ScrollBar { policy: alertRows.interactive ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
                delegate: RowLayout {
                    id: alertRow
                    required property int index
                    required property string name
                    required property real stock
                    required property var expiryDate
                    objectName: alertCard.objectName + "_row" + index
                    visible: index < alertRows.shownCount
                    width: ListView.view.width
                    height: view.alertRowHeight
                    spacing: 8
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
                                                  : view.decimalText(alertRow.stock) + " قطعة"
                    }
                }
            }
            ShowAllToggle {
                objectName: alertCard.objectName + "_toggle"
                visible: alertCard.count > view.collapsedRows
                expanded: alertCard.expanded
                onClicked: view.controller.showAllAlerts = !alertCard.expanded
            }
        }
    }

    // ---- frame ------------------------------------------------------------------------------------

    Item {
        id: header
        width: parent.width
        height: 60
        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 8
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
            anchors.rightMargin: 8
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
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            controller: view.controller
        }

        ReportLoadingLine {
            id: loadingLine
            objectName: "loadingBar"
            anchors.top: chips.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            running: view.controller !== null && view.controller.isLoading
        }

        Flickable {
            id: flick
            objectName: "reportsScroll"
            anchors.top: loadingLine.bottom
            anchors.topMargin: 4
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            contentWidth: width
            contentHeight: sections.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { }

            ColumnLayout {
                id: sections
                x: 16
                y: 8
                width: flick.width - 32
                spacing: 14

                // ---- sales and profit ---------------------------------------------------------
                SectionHeader { title: "المبيعات والأرباح"; iconName: "trending_up"; tint: AppTheme.success }
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.wide ? 4 : 2
                    columnSpacing: 12
                    rowSpacing: 12
                    StatCard {
                        objectName: "stat_cashSales"
                        title: "مبيعات نقدية"
                        iconName: "payments"
                        tint: AppTheme.success
                        value: view.controller ? view.number(view.controller.cashSales) : ""
                        change: view.controller ? view.controller.cashSalesChange : undefined
                    }
                    StatCard {
                        objectName: "stat_creditSales"
                        title: "مبيعات آجلة"
                        iconName: "credit_card"
                        tint: AppTheme.orange
                        value: view.controller ? view.number(view.controller.creditSales) : ""
                        change: view.controller ? view.controller.creditSalesChange : undefined
                    }
                    StatCard {
                        objectName: "stat_totalSales"
                        title: "إجمالي المبيعات"
                        iconName: "point_of_sale"
                        tint: AppTheme.accent
                        value: view.controller ? view.number(view.controller.totalSales) : ""
                        change: view.controller ? view.controller.totalSalesChange : undefined
                    }
                    StatCard {
                        objectName: "stat_profit"
                        title: "صافي الربح"
                        iconName: "savings"
                        tint: AppTheme.teal
                        value: view.controller ? view.number(view.controller.totalProfit) : ""
                        change: view.controller ? view.controller.profitChange : undefined
                    }
                }

                // ---- the per-supplier report's card -------------------------------------------
                AppCard {
                    id: supplierCard
                    objectName: "supplierFeatureCard"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    padding: 16
                    color: AppTheme.dark ? AppTheme.card : Qt.tint(AppTheme.card, AppTheme.alpha(AppTheme.accent, 0.05))
                    ColumnLayout {
                        anchors.fill: parent
                        spacing: 8
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Rectangle {
                                Layout.preferredWidth: 40
                                Layout.preferredHeight: 40
                                radius: 12
                                color: AppTheme.alpha(AppTheme.accent, 0.14)
                                AppIcon {
                                    anchors.centerIn: parent
                                    name: "local_shipping"
                                    size: 22
                                    color: AppTheme.accent
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                text: "مبيعات وأرباح المنتجات حسب الموردين"
                                horizontalAlignment: Text.AlignLeft
                                wrapMode: Text.Wrap
                                font.pixelSize: AppTheme.fontBodyLarge
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                            AppBadge { label: "ميزة جديدة"; tint: AppTheme.accent }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: "تحليل تفصيلي يوضح مبيعات كل مورد مع تفاصيل أرباح الأصناف وإجمالي أرباح المورد"
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.Wrap
                            font.pixelSize: AppTheme.fontSmall + 1
                            color: AppTheme.textSecondary
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Label {
                                objectName: "supplierFeatureProfit"
                                Layout.fillWidth: true
                                text: view.controller ? "إجمالي أرباح الموردين: "
                                      + view.signedAmount(view.controller.totalSupplierReportProfit) + " " + view.symbol : ""
                                horizontalAlignment: Text.AlignLeft
                                elide: Text.ElideRight
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: view.controller && view.controller.totalSupplierReportProfit < 0
                                       ? AppTheme.danger : AppTheme.success
                            }
                            Label {
                                text: "عرض التقرير"
                                font.pixelSize: AppTheme.fontBody
                                font.weight: Font.Bold
                                color: AppTheme.accent
                            }
                            AppIcon { name: "chevron_left"; size: 18; color: AppTheme.accent }
                        }
                    }
                    // Handlers, not items: the card sizes itself to its one content item.
                    TapHandler { onTapped: view.openSupplierReport() }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }

                // ---- purchases ----------------------------------------------------------------
                SectionHeader { title: "المشتريات"; iconName: "shopping_cart"; tint: AppTheme.warning }
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.wide ? 4 : 2
                    columnSpacing: 12
                    rowSpacing: 12
                    StatCard {
                        objectName: "stat_cashPurchases"
                        title: "مشتريات نقدية"
                        iconName: "payments"
                        tint: AppTheme.success
                        value: view.controller ? view.number(view.controller.cashPurchases) : ""
                    }
                    StatCard {
                        objectName: "stat_creditPurchases"
                        title: "مشتريات آجلة"
                        iconName: "credit_card"
                        tint: AppTheme.orange
                        value: view.controller ? view.number(view.controller.creditPurchases) : ""
                    }
                    StatCard {
                        objectName: "stat_totalPurchases"
                        title: "إجمالي المشتريات"
                        iconName: "shopping_cart"
                        tint: AppTheme.warning
                        value: view.controller ? view.number(view.controller.totalPurchases) : ""
                        change: view.controller ? view.controller.purchasesChange : undefined
                    }
                    StatCard {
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
                    columnSpacing: 12
                    rowSpacing: 12

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: 12
                        SectionHeader {
                            objectName: "expensesSectionHeader"
                            title: "تحليل المصروفات"
                            iconName: "money_off"
                            tint: AppTheme.danger
                        }
                        AppCard {
                            id: expensesCard
                            objectName: "expensesCard"
                            readonly property AmountListModel rows: view.controller ? view.controller.expensesByCategory : null
                            readonly property bool expanded: view.controller !== null && view.controller.showAllExpenseCategories
                            Layout.fillWidth: true
                            ColumnLayout {
                                anchors.fill: parent
                                spacing: 12
                                RowLayout {
                                    Layout.fillWidth: true
                                    CardTitle { title: "توزيع المصروفات حسب الفئة"; iconName: "pie_chart"; tint: AppTheme.danger }
                                    Label {
                                        objectName: "expensesTotal"
                                        text: view.controller ? "الإجمالي: " + view.number(view.controller.totalExpenses) : ""
                                        font.pixelSize: AppTheme.fontSmall + 1
                                        font.weight: Font.Bold
                                        color: AppTheme.danger
                                    }
                                }
                                Label {
                                    objectName: "expensesEmpty"
                                    visible: !expensesCard.rows || expensesCard.rows.count === 0
                                    Layout.fillWidth: true
                                    Layout.topMargin: 8
                                    Layout.bottomMargin: 8
                                    text: "لا توجد مصروفات مسجلة لهذه الفترة"
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    font.pixelSize: AppTheme.fontBody
                                    color: AppTheme.textSecondary
                                }
                                Repeater {
                                    model: expensesCard.rows
                                    delegate: ShareRow {
                                        required property int index
                                        required property string name
                                        required property real amount
                                        required property real share
                                        objectName: "expenseRow" + index
                                        label: name
                                        visible: index < (expensesCard.expanded ? 1000 : 8)
                                        tint: AppTheme.danger
                                        figure: view.number(amount) + " (" + SmartFormatter.formatFixed(share, 1) + "%)"
                                        fraction: share / 100
                                    }
                                }
                                ShowAllToggle {
                                    objectName: "expensesToggle"
                                    visible: expensesCard.rows !== null && expensesCard.rows.count > 8
                                    expanded: expensesCard.expanded
                                    onClicked: view.controller.showAllExpenseCategories = !expensesCard.expanded
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: 12

                        SectionHeader {
                            objectName: "stockSectionHeader"
                            title: "حالة المخزن والتحليل"
                            iconName: "inventory"
                            tint: AppTheme.info
                        }
                        AppCard {
                            id: stockCard
                            objectName: "stockCard"
                            readonly property AmountListModel rows: view.controller ? view.controller.categoryDistribution : null
                            readonly property bool expanded: view.controller !== null && view.controller.showAllCategories
                            Layout.fillWidth: true
                            ColumnLayout {
                                anchors.fill: parent
                                spacing: 12
                                CardTitle { title: "توزيع الأصناف بالمخزن"; iconName: "category"; tint: AppTheme.info }
                                Label {
                                    objectName: "stockEmpty"
                                    visible: !stockCard.rows || stockCard.rows.count === 0
                                    Layout.fillWidth: true
                                    Layout.topMargin: 8
                                    Layout.bottomMargin: 8
                                    text: "لا توجد بيانات"
                                    horizontalAlignment: Text.AlignHCenter
                                    font.pixelSize: AppTheme.fontBody
                                    color: AppTheme.textSecondary
                                }
                                Repeater {
                                    model: stockCard.rows
                                    delegate: ShareRow {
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
                                ShowAllToggle {
                                    objectName: "stockToggle"
                                    visible: stockCard.rows !== null && stockCard.rows.count > 8
                                    expanded: stockCard.expanded
                                    onClicked: view.controller.showAllCategories = !stockCard.expanded
                                }
                            }
                        }

                        GridLayout {
                            Layout.fillWidth: true
                            columns: view.wide ? 1 : 2
                            columnSpacing: 12
                            rowSpacing: 12
                            SimpleListCard {
                                objectName: "topSellingCard"
                                title: "المنتجات الأكثر مبيعاً"
                                iconName: "local_fire_department"
                                tint: AppTheme.orange
                                model: view.controller ? view.controller.topSellingProducts : null
                            }
                            SimpleListCard {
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
                    Layout.topMargin: 6
                    columns: view.wide ? 2 : 1
                    columnSpacing: 12
                    rowSpacing: 14

                    ColumnLayout {
                        id: customersSection
                        readonly property CustomerAmountListModel rows: view.controller ? view.controller.topCustomers : null
                        readonly property int count: rows ? rows.count : 0
                        readonly property bool expanded: view.controller !== null && view.controller.showAllTopCustomers
                        readonly property int shown: expanded ? count : Math.min(count, 5)
                        // Changes with every new list, for the podium's bindings.
                        property int revision: 0
                        // The podium along the row: the second, the first, the third.
                        readonly property var podium: {
                            revision
                            const out = []
                            if (!rows)
                                return out
                            // The model's own count: this runs as the list is replaced.
                            const order = rows.count >= 2 ? [1, 0, 2] : [0]
                            for (const i of order) {
                                const entry = rows.get(i)
                                if (entry)
                                    out.push({ rank: i + 1, name: entry.name, amount: entry.amount })
                            }
                            return out
                        }
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: 12

                        Connections {
                            target: customersSection.rows
                            function onModelReset() { customersSection.revision += 1 }
                        }

                        SectionHeader { title: "أفضل العملاء (حجم الشراء)"; iconName: "groups"; tint: AppTheme.warning }
                        AppCard {
                            objectName: "topCustomersCard"
                            Layout.fillWidth: true
                            ColumnLayout {
                                anchors.fill: parent
                                spacing: 12
                                Label {
                                    objectName: "topCustomersEmpty"
                                    visible: customersSection.count === 0
                                    Layout.fillWidth: true
                                    Layout.topMargin: 12
                                    Layout.bottomMargin: 12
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
                                    spacing: 10
                                    Repeater {
                                        model: customersSection.podium
                                        delegate: MedalCard {
                                            required property var modelData
                                            objectName: "medal" + modelData.rank
                                            rank: modelData.rank
                                            name: modelData.name
                                            amount: modelData.amount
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
                                        spacing: 10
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
                                            spacing: 4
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
                                                    text: view.money(customerRow.amount)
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
                                ShowAllToggle {
                                    objectName: "customersToggle"
                                    visible: customersSection.count > 5
                                    expanded: customersSection.expanded
                                    onClicked: view.controller.showAllTopCustomers = !customersSection.expanded
                                }
                            }
                        }
                    }

                    ColumnLayout {
                        id: alertsSection
                        readonly property bool calm: view.controller === null
                            || (view.controller.expiringProducts.count === 0 && view.controller.lowStockProducts.count === 0
                                && view.controller.outOfStockProducts.count === 0)
                        readonly property var lists: view.controller ? [
                            { key: "expired", label: "منتهية", title: "أصناف منتهية الصلاحية", tint: AppTheme.danger,
                              expiry: true, model: view.controller.expiredProducts },
                            { key: "expiring", label: "قاربت الانتهاء", title: "أصناف قاربت صلاحيتها على الانتهاء",
                              tint: AppTheme.orange, expiry: true, model: view.controller.expiringSoonProducts },
                            { key: "out", label: "نفذت", title: "أصناف منتهية (نفذت حالياً)", tint: AppTheme.danger,
                              expiry: false, model: view.controller.outOfStockProducts },
                            { key: "low", label: "قاربت النفاد", title: "أصناف وصلت للحد الأدنى", tint: AppTheme.info,
                              expiry: false, model: view.controller.lowStockProducts }
                        ] : []
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        spacing: 12

                        SectionHeader { title: "التنبيهات والمتابعة"; iconName: "notifications_active"; tint: AppTheme.danger }

                        AppCard {
                            objectName: "alertsCalm"
                            visible: alertsSection.calm
                            Layout.fillWidth: true
                            ColumnLayout {
                                anchors.fill: parent
                                spacing: 6
                                AppIcon {
                                    Layout.alignment: Qt.AlignHCenter
                                    name: "verified"
                                    size: 40
                                    color: AppTheme.success
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: "كل شيء بحالة جيدة ✅"
                                    horizontalAlignment: Text.AlignHCenter
                                    font.pixelSize: AppTheme.fontBodyLarge
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: "لا يوجد تنبيهات للمخزن حالياً"
                                    horizontalAlignment: Text.AlignHCenter
                                    font.pixelSize: AppTheme.fontBody
                                    color: AppTheme.textSecondary
                                }
                            }
                        }

                        MouseHorizontalScroll {
                            visible: !alertsSection.calm
                            Layout.fillWidth: true
                            Layout.preferredHeight: 42
                            flickable: badges
                            ListView {
                                id: badges
                                objectName: "alertBadges"
                                anchors.fill: parent
                                orientation: ListView.Horizontal
                                spacing: 8
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                model: alertsSection.lists
                                delegate: Item {
                                    id: badgeSlot
                                    required property var modelData
                                    readonly property int count: (modelData.model as AlertProductListModel).count
                                    width: count > 0 ? badge.implicitWidth : 0
                                    height: badges.height
                                    visible: count > 0
                                    SummaryBadge {
                                        id: badge
                                        objectName: "badge_" + badgeSlot.modelData.key
                                        anchors.verticalCenter: parent.verticalCenter
                                        count: badgeSlot.count
                                        label: badgeSlot.modelData.label
                                        tint: badgeSlot.modelData.tint
                                    }
                                }
                            }
                        }

                        Repeater {
                            model: alertsSection.lists
                            delegate: AlertCategory {
                                required property var modelData
                                objectName: "alert_" + modelData.key
                                title: modelData.title
                                tint: modelData.tint
                                isExpiry: modelData.expiry
                                model: modelData.model as AlertProductListModel
                            }
                        }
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
