pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The home tab: the summary of today or of this month, four all-time
// figures, and the tiles that open every management screen. It keeps no
// state: the figures and the two masking flags are DashboardController's,
// the summary period is the settings service's.
//
// Wide (900 and more): the summary and the figures on the start side, the
// tiles beside them; narrow: all one below the other.
Item {
    id: view

    readonly property DashboardController controller: Registry.get("DashboardController") as DashboardController
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    // Room kept free under the last row (the main screen's floating tab bar).
    property real bottomInset: 0

    readonly property bool wide: width >= 900
    // Wide and tall enough for the wide layout's generous gaps; on a short
    // screen (1024x600) the gaps shrink so that the cards end above the
    // floating tab bar.
    readonly property bool roomy: wide && height >= 640
    readonly property bool monthly: controller !== null && controller.summaryPeriod === "month"
    readonly property string periodWord: monthly ? "الشهر" : "اليوم"
    readonly property string symbol: controller ? controller.currencySymbol : ""
    readonly property bool privacyMode: settings !== null && settings.isPrivacyModeEnabled
    readonly property bool summaryMasked: controller === null || controller.hideSummary
    readonly property bool overviewMasked: controller === null || controller.hideOverview || privacyMode

    // The module tiles in reading order, each with the screen it opens; a
    // tone names an AppTheme colour.
    readonly property var modules: [
        { key: "vault", title: "الخزينة", glyph: "account_balance_wallet", page: "VaultView", tone: "teal" },
        { key: "suppliers", title: "الموردين", glyph: "local_shipping", page: "SuppliersView", tone: "orange" },
        { key: "customers", title: "العملاء", glyph: "groups", page: "CustomersView", tone: "info" },
        { key: "expenses", title: "المصروفات", glyph: "receipt_long", page: "ExpensesView", tone: "danger" },
        { key: "sales", title: "المبيعات", glyph: "point_of_sale", page: "SalesHistoryView", tone: "success" },
        { key: "purchases", title: "المشتريات", glyph: "shopping_cart", page: "PurchasesView", tone: "warning" },
        { key: "quotations", title: "عروض الأسعار", glyph: "request_quote", page: "QuotationsView", tone: "tertiary" },
        { key: "inventory", title: "المخزون", glyph: "inventory_2", page: "InventoryView", tone: "accent" },
        { key: "reports", title: "التقارير", glyph: "insights", page: "ReportsView", tone: "primary" }
    ]

    // An amount with the shop's symbol, or "****" in its place. The number
    // is kept left to right inside the Arabic line, its sign in front.
    function amountText(value: real, masked: bool): string {
        return masked ? "**** " + symbol : SmartFormatter.money(value, symbol)
    }

    // Opens a module's screen as a page above the main screen (a page that
    // cannot be opened ends in the failure notice).
    function openModule(viewName: string): bool {
        return AppShell.openPage(viewName)
    }

    function choosePeriod(period: string): void {
        if (controller)
            controller.setSummaryPeriod(period)
    }

    // An amount on one line, shrunk to fit its width, never cut.
    component FitAmount: Item {
        id: fit
        property alias text: amountLabel.text
        property alias color: amountLabel.color
        property alias pixelSize: amountLabel.font.pixelSize
        property int alignment: Text.AlignLeft
        implicitHeight: amountLabel.implicitHeight
        implicitWidth: amountLabel.implicitWidth
        Label {
            id: amountLabel
            objectName: fit.objectName.length > 0 ? fit.objectName + "Label" : ""
            font.weight: Font.Bold
            // Shrinks towards its aligned side.
            anchors.left: fit.alignment === Text.AlignLeft ? parent.left : undefined
            anchors.horizontalCenter: fit.alignment === Text.AlignHCenter ? parent.horizontalCenter : undefined
            transformOrigin: fit.alignment === Text.AlignHCenter ? Item.Center : Item.Right
            scale: implicitWidth > fit.width && implicitWidth > 0 ? fit.width / implicitWidth : 1
        }
    }

    // A section title.
    component SectionTitle: Label {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        font.pixelSize: view.wide ? AppTheme.fontTitle : AppTheme.fontBodyLarge
        font.weight: Font.Bold
        color: AppTheme.textPrimary
        elide: Text.ElideRight
    }

    Flickable {
        id: flick
        objectName: "dashboardScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.height
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: AppScrollBar { }

        ResponsiveContent {
            id: page
            width: flick.width
            height: sections.implicitHeight + sections.anchors.topMargin + 44 + view.bottomInset
            maxWidth: 1440

            GridLayout {
                id: sections
                readonly property real usable: width
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: view.roomy ? AppTheme.spacingLgPlus : AppTheme.spacingMd
                anchors.leftMargin: view.wide ? AppTheme.spacingXl : AppTheme.spacingLg
                anchors.rightMargin: view.wide ? AppTheme.spacingXl : AppTheme.spacingLg
                columns: view.wide ? 2 : 1
                columnSpacing: AppTheme.spacingXlPlus
                rowSpacing: view.roomy ? AppTheme.spacingXl : view.wide ? AppTheme.spacingMd : AppTheme.spacingLg

                // ---- summary and figures (start side) ------------------------------------------
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: !view.wide
                    Layout.preferredWidth: view.wide ? (sections.usable - 28) * 5 / 11 : -1
                    spacing: view.roomy ? AppTheme.spacingLg : AppTheme.spacingMd

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingSm
                        SectionTitle {
                            objectName: "summaryHeading"
                            text: view.monthly ? "صافي ملخص الشهر" : "صافي ملخص اليوم"
                        }
                        AppChip {
                            id: periodChip
                            objectName: "periodChip"
                            implicitHeight: 34
                            text: view.periodWord
                            iconName: "event"
                            dropDown: true
                            onClicked: periodMenu.popup(periodChip, 0, periodChip.height + 4)
                        }
                    }

                    // Summary strip: tap to show or hide its amounts.
                    AppCard {
                        id: strip
                        objectName: "summaryStrip"
                        Layout.fillWidth: true
                        padding: view.roomy ? 18 : AppTheme.spacingMdPlus
                        radius: view.wide ? AppTheme.radiusLg : AppTheme.radiusCard

                        RowLayout {
                            anchors.fill: parent
                            spacing: 0
                            Repeater {
                                model: [
                                    { key: "sales", label: "مبيعات ", glyph: "trending_up", tone: "accent" },
                                    { key: "expenses", label: "مصروفات ", glyph: "money_off", tone: "danger" },
                                    { key: "profit", label: "صافي ربح ", glyph: "savings", tone: "success" }
                                ]
                                delegate: RowLayout {
                                    id: figure
                                    required property var modelData
                                    readonly property string key: modelData.key
                                    readonly property string label: modelData.label
                                    readonly property string glyph: modelData.glyph
                                    readonly property string tone: modelData.tone
                                    readonly property color tint: AppTheme[tone]
                                    required property int index
                                    readonly property real amount: !view.controller ? 0
                                        : key === "sales" ? view.controller.periodNetSales
                                        : key === "expenses" ? view.controller.periodExpenses
                                        : view.controller.periodNetProfit
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    spacing: 0
                                    Rectangle {
                                        visible: figure.index > 0
                                        Layout.preferredWidth: 1
                                        Layout.fillHeight: true
                                        color: AppTheme.border
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        Layout.leftMargin: AppTheme.spacingSm
                                        Layout.rightMargin: AppTheme.spacingSm
                                        spacing: AppTheme.spacingXsPlus
                                        RowLayout {
                                            Layout.alignment: Qt.AlignHCenter
                                            spacing: AppTheme.spacingXs
                                            AppIcon { name: figure.glyph; size: 15; color: figure.tint }
                                            Label {
                                                objectName: "summaryLabel_" + figure.key
                                                text: figure.label + view.periodWord
                                                font.pixelSize: AppTheme.fontSmall
                                                color: AppTheme.textSecondary
                                                elide: Text.ElideRight
                                            }
                                        }
                                        FitAmount {
                                            objectName: "summaryValue_" + figure.key
                                            Layout.fillWidth: true
                                            alignment: Text.AlignHCenter
                                            pixelSize: view.wide ? AppTheme.fontTitleLarge : AppTheme.fontTitle
                                            // Red tells a loss only while the figures show:
                                            // hidden, the colour must not give it away.
                                            color: figure.key === "profit" && figure.amount < 0
                                                   && !view.summaryMasked ? AppTheme.danger : AppTheme.textPrimary
                                            text: view.amountText(figure.amount, view.summaryMasked)
                                        }
                                    }
                                }
                            }
                        }
                        // Handlers, not items: the card sizes itself to its one content item.
                        TapHandler {
                            onTapped: if (view.controller) view.controller.toggleHideSummary()
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }

                    SectionTitle {
                        Layout.topMargin: view.roomy || !view.wide ? AppTheme.spacingSm : AppTheme.spacingXxs
                        text: "نظرة عامة على البيانات"
                    }

                    // Overview cards: tap any to show or hide all four.
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: overviewGrid.implicitHeight

                        CardShimmer {
                            objectName: "overviewShimmer"
                            anchors.fill: parent
                            radius: view.wide ? AppTheme.radiusLg : AppTheme.radiusCard
                            visible: view.controller !== null && view.controller.isLoading
                        }

                        GridLayout {
                            id: overviewGrid
                            objectName: "overviewCards"
                            anchors.left: parent.left
                            anchors.right: parent.right
                            visible: view.controller !== null && !view.controller.isLoading
                            columns: 2
                            columnSpacing: view.wide ? AppTheme.spacingMdPlus : AppTheme.spacingSmPlus
                            rowSpacing: view.roomy ? AppTheme.spacingMdPlus : AppTheme.spacingSmPlus
                            Repeater {
                                model: [
                                    { key: "sales", title: "إجمالي المبيعات", glyph: "payments", tone: "accent" },
                                    { key: "profit", title: "أرباح المبيعات", glyph: "trending_up", tone: "success" },
                                    { key: "expected", title: "أرباح متوقعة", glyph: "auto_graph", tone: "teal" },
                                    { key: "debt", title: "مديونية الموردين", glyph: "local_shipping", tone: "orange" }
                                ]
                                delegate: AppCard {
                                    id: overviewCard
                                    required property var modelData
                                    readonly property string key: modelData.key
                                    readonly property string title: modelData.title
                                    readonly property string glyph: modelData.glyph
                                    readonly property string tone: modelData.tone
                                    readonly property color tint: AppTheme[tone]
                                    readonly property real amount: !view.controller ? 0
                                        : key === "sales" ? view.controller.totalSales
                                        : key === "profit" ? view.controller.totalProfit
                                        : key === "expected" ? view.controller.expectedProfit
                                        : view.controller.supplierDebt
                                    objectName: "overview_" + key
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    padding: view.roomy ? AppTheme.spacingLg : AppTheme.spacingMd
                                    radius: view.wide ? AppTheme.radiusLg : AppTheme.radiusCard

                                    ColumnLayout {
                                        anchors.fill: parent
                                        spacing: AppTheme.spacingSmPlus
                                        RowLayout {
                                            Layout.fillWidth: true
                                            spacing: AppTheme.spacingSm
                                            Rectangle {
                                                Layout.preferredWidth: view.wide ? 36 : 30
                                                Layout.preferredHeight: Layout.preferredWidth
                                                radius: 10
                                                color: AppTheme.alpha(overviewCard.tint, 0.12)
                                                AppIcon {
                                                    anchors.centerIn: parent
                                                    name: overviewCard.glyph
                                                    size: view.wide ? 20 : 17
                                                    color: overviewCard.tint
                                                }
                                            }
                                            Label {
                                                Layout.fillWidth: true
                                                text: overviewCard.title
                                                horizontalAlignment: Text.AlignLeft
                                                maximumLineCount: 1
                                                elide: Text.ElideRight
                                                font.pixelSize: view.wide ? AppTheme.fontBody : AppTheme.fontSmall
                                                color: AppTheme.textSecondary
                                            }
                                        }
                                        FitAmount {
                                            objectName: "overviewValue_" + overviewCard.key
                                            Layout.fillWidth: true
                                            pixelSize: view.wide ? AppTheme.fontHeadline : AppTheme.fontTitle
                                            color: AppTheme.textPrimary
                                            text: view.amountText(overviewCard.amount, view.overviewMasked)
                                        }
                                    }
                                    TapHandler {
                                        onTapped: if (view.controller) view.controller.toggleHideOverview()
                                    }
                                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                                }
                            }
                        }
                    }
                }

                // ---- module tiles (end side) ---------------------------------------------------
                ColumnLayout {
                    Layout.alignment: Qt.AlignTop
                    Layout.fillWidth: true
                    spacing: view.wide ? AppTheme.spacingLg : AppTheme.spacingMd

                    SectionTitle {
                        Layout.topMargin: view.wide ? AppTheme.spacingXs : AppTheme.spacingSm
                        text: "إدارة النشاط"
                    }

                    GridLayout {
                        objectName: "moduleGrid"
                        Layout.fillWidth: true
                        columns: 3
                        columnSpacing: view.wide ? AppTheme.spacingMdPlus : AppTheme.spacingSmPlus
                        rowSpacing: view.wide ? AppTheme.spacingMdPlus : AppTheme.spacingSmPlus
                        Repeater {
                            model: view.modules
                            delegate: AbstractButton {
                                id: tile
                                required property var modelData
                                readonly property string key: modelData.key
                                readonly property string title: modelData.title
                                readonly property string glyph: modelData.glyph
                                // Writable: a tile can be pointed at another screen.
                                property string page: modelData.page
                                readonly property string tone: modelData.tone
                                readonly property color tint: AppTheme[tone]
                                objectName: "module_" + key
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                implicitHeight: view.wide ? 76 : 92
                                hoverEnabled: true
                                focusPolicy: Qt.TabFocus
                                text: title
                                Accessible.name: title
                                onClicked: view.openModule(page)

                                background: Rectangle {
                                    radius: view.wide ? AppTheme.radiusLg : AppTheme.radiusCard
                                    color: tile.down ? AppTheme.alpha(tile.tint, 0.10)
                                         : tile.hovered ? AppTheme.alpha(tile.tint, 0.05) : AppTheme.card
                                    border.width: 1
                                    border.color: tile.hovered || tile.visualFocus
                                                  ? AppTheme.alpha(tile.tint, 0.45) : AppTheme.border
                                }

                                contentItem: Item {
                                    // Wide: icon, title and a forward arrow in a row. A
                                    // tile too narrow for all three (a 1024 wide window)
                                    // leaves the arrow out and takes a smaller icon, so
                                    // that its title shows whole; a title still too long
                                    // is cut with "…".
                                    RowLayout {
                                        readonly property bool roomy: tile.width >= 200
                                        visible: view.wide
                                        anchors.fill: parent
                                        anchors.leftMargin: roomy ? AppTheme.spacingMdPlus : AppTheme.spacingSmPlus
                                        anchors.rightMargin: roomy ? AppTheme.spacingMdPlus : AppTheme.spacingSmPlus
                                        spacing: roomy ? AppTheme.spacingSmPlus : AppTheme.spacingSm
                                        Rectangle {
                                            Layout.preferredWidth: parent.roomy ? 42 : 34
                                            Layout.preferredHeight: Layout.preferredWidth
                                            radius: parent.roomy ? 12 : 10
                                            color: AppTheme.alpha(tile.tint, 0.12)
                                            AppIcon {
                                                anchors.centerIn: parent
                                                name: tile.glyph
                                                size: parent.width * 0.52
                                                color: tile.tint
                                            }
                                        }
                                        Label {
                                            objectName: "moduleTitle"
                                            Layout.fillWidth: true
                                            text: tile.title
                                            horizontalAlignment: Text.AlignLeft
                                            maximumLineCount: 1
                                            elide: Text.ElideRight
                                            font.pixelSize: AppTheme.fontBody + 1
                                            font.weight: Font.Bold
                                            color: AppTheme.textPrimary
                                        }
                                        AppIcon {
                                            visible: parent.roomy
                                            name: "chevron_left"
                                            size: AppTheme.iconSize
                                            color: AppTheme.textSecondary
                                        }
                                    }
                                    // Narrow: a small icon above the centred title.
                                    ColumnLayout {
                                        visible: !view.wide
                                        anchors.centerIn: parent
                                        width: parent.width - 12
                                        spacing: AppTheme.spacingSm
                                        Rectangle {
                                            Layout.alignment: Qt.AlignHCenter
                                            Layout.preferredWidth: 38
                                            Layout.preferredHeight: 38
                                            radius: 11
                                            color: AppTheme.alpha(tile.tint, 0.12)
                                            AppIcon {
                                                anchors.centerIn: parent
                                                name: tile.glyph
                                                size: AppTheme.iconSize
                                                color: tile.tint
                                            }
                                        }
                                        Label {
                                            objectName: "moduleTitle"
                                            Layout.fillWidth: true
                                            text: tile.title
                                            horizontalAlignment: Text.AlignHCenter
                                            maximumLineCount: 1
                                            elide: Text.ElideRight
                                            font.pixelSize: AppTheme.fontSmall + 1
                                            font.weight: Font.Bold
                                            color: AppTheme.textPrimary
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The summary period's menu, just below the chip.
    Menu {
        id: periodMenu
        objectName: "periodMenu"
        background: Rectangle {
            implicitWidth: 210
            radius: AppTheme.radiusSm
            color: AppTheme.dialogBackground
            border.color: AppTheme.border
        }
        Repeater {
            model: [
                { code: "today", caption: "صافي ملخص اليوم", iconName: "today" },
                { code: "month", caption: "صافي ملخص الشهر", iconName: "calendar_month" }
            ]
            delegate: MenuItem {
                id: entry
                required property var modelData
                readonly property string code: modelData.code
                readonly property string caption: modelData.caption
                readonly property string iconName: modelData.iconName
                readonly property bool current: (view.monthly ? "month" : "today") === entry.code
                objectName: "period_" + entry.code
                text: entry.caption
                font.family: AppTheme.fontFamily
                onTriggered: view.choosePeriod(entry.code)
                contentItem: RowLayout {
                    spacing: AppTheme.spacingSmPlus
                    AppIcon {
                        name: entry.iconName
                        size: AppTheme.iconSizeSmPlus
                        color: entry.current ? AppTheme.accent : AppTheme.textSecondary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: entry.caption
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontBody
                        font.weight: entry.current ? Font.Bold : Font.Normal
                        color: AppTheme.textPrimary
                    }
                }
                background: Rectangle { color: entry.highlighted ? AppTheme.hover : "transparent"; radius: AppTheme.radiusXs }
            }
        }
    }
}
