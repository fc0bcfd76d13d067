pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// Sales and profit of the sold products per supplier, for a period chosen
// here: the report's totals, a search by supplier, product or barcode, a
// sort, and one block per supplier that opens into its products' table.
// The figures, the period, the search text and the sort key belong to
// AnalyticsController (normally the reports centre's, registered here only
// when none is); the page keeps only which blocks are open.
Rectangle {
    id: view

    readonly property AnalyticsController controller: scope.controller("AnalyticsController") as AnalyticsController
    readonly property bool wide: width >= 720
    readonly property string symbol: controller ? controller.currencySymbol : ""
    readonly property SupplierGroupListModel groups: controller ? controller.filteredSupplierSalesGroups : null
    // Keys of the open blocks: the supplier id, -1 for the block without one.
    property var expandedSupplierIds: []
    // Keys of the blocks listed now, in their order.
    property var listedKeys: []
    // The same keys as a set: thousands of blocks ask it.
    readonly property var expandedSet: new Set(expandedSupplierIds)
    readonly property bool allExpanded: listedKeys.length > 0 && listedKeys.every(key => expandedSet.has(key))
    readonly property var sortEntries: [
        { value: "profit", caption: "الأعلى ربحاً" },
        { value: "sales", caption: "الأعلى مبيعاً" },
        { value: "name", caption: "اسم المورد (أبجدي)" }
    ]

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


    // An amount with its own sign in front: "+1,200" or "-500".
    function signedMoney(value: real): string {
        return isolate((value >= 0 ? "+" : "") + SmartFormatter.format(value)) + " " + symbol
    }

    // A quantity in its shortest decimal form with at least one decimal (3.0, 2.5).
    function decimalText(value: real): string {
        return isolate(Number.isInteger(value) ? value.toFixed(1) : String(value))
    }

    function isExpanded(key: int): bool {
        return expandedSet.has(key)
    }

    function toggleBlock(key: int): void {
        const keys = expandedSupplierIds.slice()
        const at = keys.indexOf(key)
        if (at >= 0)
            keys.splice(at, 1)
        else
            keys.push(key)
        expandedSupplierIds = keys
    }

    // Closes every block when all listed ones are open, else opens exactly
    // the listed ones.
    function toggleAll(): void {
        expandedSupplierIds = allExpanded ? [] : listedKeys.slice()
    }

    function refreshListedKeys(): void {
        listedKeys = groups ? groups.keys() : []
    }

    function sortLabel(value: string): string {
        for (let i = 0; i < sortEntries.length; ++i)
            if (sortEntries[i].value === value)
                return sortEntries[i].caption
        return sortEntries[0].caption
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.groups
        function onModelReset() { view.refreshListedKeys() }
    }
    // The report of the period as it is now, read while the page shows its
    // loading line; the reports' loads make its rows while the page is open.
    // The controller reads while this page is in sight (a controller made
    // here reads the other figures first, as it did when made).
    onVisibleChanged: if (view.controller) view.controller.setScreenShown(view, visible)
    Component.onCompleted: {
        refreshListedKeys()
        if (view.controller) {
            view.controller.setScreenShown(view, visible)
            view.controller.supplierRowsWanted = true
            view.controller.loadSupplierSalesAndProfits()
        }
    }
    Component.onDestruction: if (view.controller) view.controller.supplierRowsWanted = false

    // ---- pieces -----------------------------------------------------------------------------------

    component SummaryCard: AppCard {
        id: summary
        property string title
        property string iconName
        property color tint: AppTheme.accent
        property string value
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        padding: AppTheme.spacingMdPlus
        ColumnLayout {
            anchors.fill: parent
            spacing: AppTheme.spacingSm
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXsPlus
                AppIcon { name: summary.iconName; size: 17; color: summary.tint }
                Label {
                    Layout.fillWidth: true
                    text: summary.title
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
            }
            // The value shrinks to fit its card, but never below three
            // quarters of its size: a longer one (a long supplier name) is
            // cut with "…" there and stays readable.
            Item {
                id: valueBox
                readonly property real smallest: 0.75
                Layout.fillWidth: true
                implicitHeight: summaryValue.implicitHeight
                Label {
                    id: summaryValue
                    objectName: summary.objectName + "_value"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    transformOrigin: Item.Right
                    scale: implicitWidth > valueBox.width && implicitWidth > 0
                           ? Math.max(valueBox.smallest, valueBox.width / implicitWidth) : 1
                    width: valueBox.width / scale
                    text: summary.value
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: summary.tint
                }
            }
        }
    }

    // A cell of the products table.
    component Cell: Label {
        property real share: 1
        Layout.preferredWidth: share
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        font.pixelSize: AppTheme.fontSmall + 1
        color: AppTheme.textPrimary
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
            text: "مبيعات وأرباح المنتجات حسب الموردين"
            font.pixelSize: view.wide ? AppTheme.fontTitleLarge : AppTheme.fontTitle
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppIconButton {
            objectName: "exportButton"
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            iconName: "picture_as_pdf"
            iconColor: AppTheme.danger
            toolTip: "تصدير التقرير PDF"
            onClicked: if (view.controller) view.controller.exportSupplierSalesReportPdf()
        }
    }

    ReportPeriodChips {
        id: chips
        objectName: "supplierReportChips"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: AppTheme.spacingLg
        anchors.rightMargin: AppTheme.spacingLg
        controller: view.controller
        monthInitial: view.controller ? view.controller.startDate : null
        // A range may reach up to a year ahead.
        rangeMaximum: new Date(Date.now() + 365 * 24 * 3600 * 1000)
    }

    ReportLoadingLine {
        id: loadingLine
        objectName: "loadingBar"
        anchors.top: chips.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        running: view.controller !== null && view.controller.isSupplierReportLoading
    }

    // The totals and the search bar head the list of blocks, and the
    // blocks are made as they come into sight: a report of thousands of
    // suppliers opens at once, and opening all of them draws only those
    // on screen.
    ListView {
        id: flick
        objectName: "supplierReportScroll"
        // The content is at most 1200 wide, centred.
        readonly property real contentSide: Math.min(width, 1200) - 32
        readonly property real contentStart: (width - Math.min(width, 1200)) / 2 + 16
        anchors.top: loadingLine.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        spacing: AppTheme.spacingMd
        ScrollBar.vertical: AppScrollBar { }
        model: view.groups

        // No current block: a current one would take the focus from the
        // search box each time the search lists other blocks.
        currentIndex: -1
        // The totals, the search bar and the empty message sit in the top
        // margin; the blocks follow.
        topMargin: head.height
        bottomMargin: AppTheme.spacingXlPlus

        Item {
            id: head
            // Scrolls with the blocks, above the first, in the margin the
            // list keeps for it.
            parent: flick.contentItem
            y: -height
            width: flick.width
            height: column.implicitHeight + 12 + 14
            ColumnLayout {
                id: column
                x: flick.contentStart
                y: 12
                width: flick.contentSide
                spacing: AppTheme.spacingMdPlus

                // ---- the report's totals ------------------------------------------------------
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.wide ? 4 : 2
                    columnSpacing: AppTheme.spacingMd
                    rowSpacing: AppTheme.spacingMd
                    SummaryCard {
                        objectName: "totalProfit"
                        title: "إجمالي الأرباح"
                        iconName: "savings"
                        tint: AppTheme.success
                        value: view.controller ? SmartFormatter.money(view.controller.totalSupplierReportProfit, view.symbol) : ""
                    }
                    SummaryCard {
                        objectName: "totalSales"
                        title: "إجمالي المبيعات"
                        iconName: "point_of_sale"
                        tint: AppTheme.accent
                        value: view.controller ? SmartFormatter.money(view.controller.totalSupplierReportSales, view.symbol) : ""
                    }
                    SummaryCard {
                        objectName: "totalQuantity"
                        title: "إجمالي القطع المباعة"
                        iconName: "inventory_2"
                        tint: AppTheme.orange
                        value: view.controller
                               ? SmartFormatter.formatFixed(view.controller.totalSupplierReportQuantity, 0) + " قطعة" : ""
                    }
                    SummaryCard {
                        objectName: "topSupplier"
                        title: "المورد الأعلى ربحاً"
                        iconName: "emoji_events"
                        tint: AppTheme.warning
                        value: view.controller ? view.controller.topProfitableSupplierName : ""
                    }
                }

                // ---- search, sort, open or close all -------------------------------------------
                GridLayout {
                    Layout.fillWidth: true
                    columns: view.wide ? 3 : 2
                    columnSpacing: AppTheme.spacingSmPlus
                    rowSpacing: AppTheme.spacingSmPlus
                    AppTextField {
                        id: search
                        objectName: "supplierSearchField"
                        // It finds a product by its barcode: a reader's code
                        // is typed here as any search (KeyboardKeeper).
                        readonly property bool takesCodes: true
                        Layout.fillWidth: true
                        Layout.columnSpan: view.wide ? 1 : 2
                        iconName: "search"
                        placeholderText: "بحث باسم المورد أو المنتج أو الباركود..."
                        clearButton: true
                        // The box shows the search the report is filtered by.
                        text: view.controller ? view.controller.supplierSearchQuery : ""
                        onTextEdited: if (view.controller) view.controller.supplierSearchQuery = search.text
                    }
                    AppButton {
                        id: sortButton
                        objectName: "sortButton"
                        Layout.fillWidth: !view.wide
                        Layout.alignment: Qt.AlignBottom
                        variant: "outlined"
                        iconName: "sort"
                        text: view.sortLabel(view.controller ? view.controller.supplierSortBy : "profit")
                        onClicked: sortMenu.popup(sortButton, 0, sortButton.height + 4)
                    }
                    AppButton {
                        objectName: "expandAllButton"
                        Layout.alignment: Qt.AlignBottom
                        variant: "tonal"
                        iconName: view.allExpanded ? "unfold_less" : "unfold_more"
                        text: view.allExpanded ? "طي الكل" : "توسيع الكل"
                        onClicked: view.toggleAll()
                    }
                }

                // ---- nothing sold ----------------------------------------------------------------
                ColumnLayout {
                    id: emptyMessage
                    Layout.fillWidth: true
                    Layout.topMargin: 26
                    objectName: "emptyMessage"
                    spacing: AppTheme.spacingSmPlus
                    visible: view.groups === null
                             || (view.groups.count === 0 && !view.controller.isSupplierReportLoading)
                    AppIcon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "inventory"
                        size: 72
                        color: AppTheme.textDisabled
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "لا توجد مبيعات مطابقة في هذه الفترة"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "جرّب تغيير التاريخ أو اختيار فترة أوسع لاستعراض أرباح الموردين"
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textSecondary
                    }
                }
            }
        }

        delegate: Rectangle {
            id: block
            required property int index
            required property int key
            required property string supplierName
            required property var phone
            required property var items
            required property int itemCount
            required property real totalSales
            required property real totalProfit
            readonly property bool general: key === -1
            readonly property color tint: general ? AppTheme.warning : AppTheme.info
            readonly property bool expanded: view.isExpanded(key)

            objectName: "block" + index
            x: flick.contentStart
            width: flick.contentSide
            implicitHeight: blockColumn.implicitHeight
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.width: expanded ? 1.5 : 1
            border.color: expanded ? AppTheme.alpha(tint, 0.6) : AppTheme.border

            ColumnLayout {
                id: blockColumn
                width: parent.width
                spacing: 0

                // Header: tap to open or close.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: headerRow.implicitHeight + 28
                    MouseArea {
                        objectName: "blockHeader" + block.index
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: view.toggleBlock(block.key)
                    }
                    RowLayout {
                        id: headerRow
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: AppTheme.spacingMdPlus
                        anchors.rightMargin: AppTheme.spacingMdPlus
                        spacing: AppTheme.spacingMd
                        Rectangle {
                            Layout.preferredWidth: 42
                            Layout.preferredHeight: 42
                            radius: 21
                            color: AppTheme.alpha(block.tint, 0.14)
                            AppIcon {
                                anchors.centerIn: parent
                                name: block.general ? "category" : "local_shipping"
                                size: 21
                                color: block.tint
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: AppTheme.spacingXs
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: AppTheme.spacingSm
                                AppNameLabel {
                                    objectName: "supplierName"
                                    text: block.supplierName
                                    font.pixelSize: AppTheme.fontBodyLarge
                                    font.weight: Font.Bold
                                    color: AppTheme.textPrimary
                                }
                                AppBadge {
                                    label: block.itemCount + " أصناف"
                                    tint: block.tint
                                }
                                Item { Layout.fillWidth: true }
                            }
                            Label {
                                visible: block.phone !== undefined && block.phone !== null
                                         && String(block.phone).trim().length > 0
                                Layout.fillWidth: true
                                text: visible ? String(block.phone) : ""
                                textFormat: Text.PlainText
                                horizontalAlignment: Text.AlignLeft
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        ColumnLayout {
                            spacing: AppTheme.spacingXs
                            RowLayout {
                                Layout.alignment: Qt.AlignRight
                                spacing: AppTheme.spacingXsPlus
                                Label {
                                    text: "الربح: "
                                    font.pixelSize: AppTheme.fontSmall
                                    color: AppTheme.textSecondary
                                }
                                AppBadge {
                                    objectName: "blockProfit"
                                    label: view.signedMoney(block.totalProfit)
                                    tint: block.totalProfit < 0 ? AppTheme.danger : AppTheme.success
                                }
                            }
                            Label {
                                objectName: "blockSales"
                                Layout.alignment: Qt.AlignRight
                                text: "المبيعات: " + SmartFormatter.money(block.totalSales, view.symbol)
                                font.pixelSize: AppTheme.fontSmall
                                color: AppTheme.textSecondary
                            }
                        }
                        AppIcon {
                            name: "expand_more"
                            size: AppTheme.iconSizeLg
                            color: AppTheme.textSecondary
                            rotation: block.expanded ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 200 } }
                        }
                    }
                }

                // The products table, while open.
                Rectangle {
                    visible: block.expanded
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: AppTheme.divider
                }
                MouseHorizontalScroll {
                    visible: block.expanded
                    Layout.fillWidth: true
                    // Inside the border and the rounded corners.
                    Layout.leftMargin: AppTheme.spacingXxs
                    Layout.rightMargin: AppTheme.spacingXxs
                    Layout.bottomMargin: AppTheme.spacingSmPlus
                    Layout.preferredHeight: table.height
                    flickable: tableScroll
                    Flickable {
                        id: tableScroll
                        anchors.fill: parent
                        contentWidth: table.width
                        contentHeight: table.height
                        flickableDirection: Flickable.HorizontalFlick
                        boundsBehavior: Flickable.StopAtBounds
                        clip: true
                        // The first column at the right: start scrolled to it.
                        Component.onCompleted: contentX = Math.max(0, contentWidth - width)
                        onWidthChanged: contentX = Math.max(0, contentWidth - width)

                        Column {
                            id: table
                            objectName: "productsTable"
                            width: Math.max(tableScroll.width, view.wide ? 850 : 650)
                            // Laid out from the right like the page.
                            x: 0

                            Rectangle {
                                width: parent.width
                                height: 40
                                color: AppTheme.tableHeader
                                RowLayout {
                                    anchors.fill: parent
                                    anchors.leftMargin: AppTheme.spacingMdPlus
                                    anchors.rightMargin: AppTheme.spacingMdPlus
                                    spacing: AppTheme.spacingSm
                                    Repeater {
                                        model: [
                                            { heading: "اسم الصنف", columnShare: 2.4 },
                                            { heading: "الكمية المباعة", columnShare: 1.2 },
                                            { heading: "سعر الشراء", columnShare: 1 },
                                            { heading: "سعر البيع", columnShare: 1 },
                                            { heading: "إجمالي المبيعات", columnShare: 1.2 },
                                            { heading: "إجمالي الربح", columnShare: 1.2 },
                                            { heading: "هامش الربح", columnShare: 0.9 }
                                        ]
                                        delegate: Cell {
                                            id: headerCell
                                            required property var modelData
                                            readonly property string heading: modelData.heading
                                            readonly property real columnShare: modelData.columnShare
                                            share: headerCell.columnShare
                                            text: headerCell.heading
                                            // A narrow table breaks a title rather than cut it.
                                            wrapMode: Text.WordWrap
                                            maximumLineCount: 2
                                            font.weight: Font.Bold
                                            color: AppTheme.textSecondary
                                        }
                                    }
                                }
                            }

                            Repeater {
                                model: block.expanded ? block.items : []
                                delegate: Rectangle {
                                    id: itemRow
                                    required property int index
                                    required property supplierProductSaleItem modelData
                                    readonly property supplierProductSaleItem item: modelData
                                    readonly property string category: item.category ? String(item.category) : ""
                                    readonly property string unit: item.unit ? String(item.unit) : ""
                                    readonly property color marginTint: item.margin >= 20 ? AppTheme.success
                                        : item.margin > 0 ? AppTheme.info : AppTheme.textSecondary
                                    objectName: "itemRow" + index
                                    width: table.width
                                    height: 46
                                    color: index % 2 === 1 ? AppTheme.tableStripe : "transparent"
                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.leftMargin: AppTheme.spacingMdPlus
                                        anchors.rightMargin: AppTheme.spacingMdPlus
                                        spacing: AppTheme.spacingSm
                                        RowLayout {
                                            Layout.preferredWidth: 2.4
                                            Layout.fillWidth: true
                                            spacing: AppTheme.spacingXsPlus
                                            AppNameLabel {
                                                objectName: "itemName"
                                                text: itemRow.item.productName
                                                font.pixelSize: AppTheme.fontSmall + 1
                                                font.weight: Font.Bold
                                                color: AppTheme.textPrimary
                                            }
                                            AppBadge {
                                                objectName: "categoryChip"
                                                visible: itemRow.category.length > 0 && itemRow.category !== "عام"
                                                label: itemRow.category
                                                tint: AppTheme.accent
                                            }
                                            Item { Layout.fillWidth: true }
                                        }
                                        Cell {
                                            objectName: "itemQuantity"
                                            share: 1.2
                                            text: view.decimalText(itemRow.item.quantity)
                                                  + (itemRow.unit.length > 0 ? " " + itemRow.unit : "")
                                        }
                                        Cell { share: 1; text: SmartFormatter.money(itemRow.item.avgCostPrice, view.symbol) }
                                        Cell { share: 1; text: SmartFormatter.money(itemRow.item.avgSellPrice, view.symbol) }
                                        Cell {
                                            objectName: "itemSales"
                                            share: 1.2
                                            text: SmartFormatter.money(itemRow.item.sales, view.symbol)
                                        }
                                        Cell {
                                            objectName: "itemProfit"
                                            share: 1.2
                                            text: view.signedMoney(itemRow.item.profit)
                                            font.weight: Font.Bold
                                            color: itemRow.item.profit < 0 ? AppTheme.danger : AppTheme.success
                                        }
                                        Item {
                                            Layout.preferredWidth: 0.9
                                            Layout.fillWidth: true
                                            implicitHeight: marginBadge.implicitHeight
                                            AppBadge {
                                                id: marginBadge
                                                objectName: "itemMargin"
                                                anchors.left: parent.left
                                                anchors.verticalCenter: parent.verticalCenter
                                                label: view.isolate(SmartFormatter.formatFixed(itemRow.item.margin, 1) + "%")
                                                tint: itemRow.marginTint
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

    }

    Menu {
        id: sortMenu
        objectName: "sortMenu"
        background: Rectangle {
            implicitWidth: 210
            radius: AppTheme.radiusSm
            color: AppTheme.dialogBackground
            border.color: AppTheme.border
        }
        Repeater {
            model: view.sortEntries
            delegate: MenuItem {
                id: sortEntry
                required property var modelData
                readonly property string value: modelData.value
                readonly property string caption: modelData.caption
                readonly property bool current: view.controller !== null && view.controller.supplierSortBy === value
                objectName: "sort_" + value
                text: caption
                font.family: AppTheme.fontFamily
                onTriggered: if (view.controller) view.controller.supplierSortBy = sortEntry.value
                contentItem: Label {
                    text: sortEntry.caption
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBody
                    font.weight: sortEntry.current ? Font.Bold : Font.Normal
                    color: sortEntry.current ? AppTheme.accent : AppTheme.textPrimary
                }
                background: Rectangle { color: sortEntry.highlighted ? AppTheme.hover : "transparent"; radius: AppTheme.radiusXs }
            }
        }
    }
}
