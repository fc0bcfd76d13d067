pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Mervato

// The recorded sales: three totals over what the search and the date filter
// keep, the search, the date filter bar with its pickers, and two tabs, the
// live sales and the returned or cancelled ones. A card opens the sale's
// details sheet, from which every action on a saved sale starts; its bin
// cancels the sale. Everything shown belongs to SalesHistoryController, so a
// search or filter set earlier is still in force when the screen opens again.
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested().
Rectangle {
    id: view

    readonly property SalesHistoryController history: Registry.get("SalesHistoryController") as SalesHistoryController
    // The history is read when this screen first asks for it, and kept in
    // step by its controller from then on.
    Component.onCompleted: {
        if (history && !history.salesLoaded())
            history.loadSales()
    }
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property MainController mainController: Registry.isRegistered("MainController")
                                                     ? Registry.get("MainController") as MainController : null
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property bool clock24: settings ? settings.is24Hour : true
    readonly property color purple: AppTheme.materialPurple
    readonly property color grey: AppTheme.materialGrey

    // The sale the sheets opened last show.
    property saleModel shownSale
    // The details sheet while it is open.
    property QtObject detailsSheet: null

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true


    // The date and time by the 24-hour setting. `is24` is the setting as the
    // calling binding read it, so that the binding follows its changes.
    function dateTimeText(value: date, is24: bool): string {
        void is24
        return settings ? settings.formatDateTime(value) : SmartFormatter.formatDateTime(value)
    }

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    // ---- the sale's sheets and dialogs ------------------------------------------------------
    // The list keeps a few figures per sale: a card's sheet or action reads
    // the sale first, and opens once historySaleOpened brings it.
    function _openSale(saleId: double, purpose: string): void {
        history.openHistorySale(saleId, purpose)
    }

    function _showSaleDetailsSheet(sale: saleModel): QtObject {
        shownSale = sale
        detailsSheet = AppBottomSheets.show(view, detailsSheetComponent)
        return detailsSheet
    }

    // Over the details sheet of the same sale.
    function _showProfitSheet(): QtObject {
        return AppBottomSheets.show(view, profitSheetComponent)
    }

    function _closeDetailsSheet(): void {
        const sheet = detailsSheet as T.Popup
        if (sheet)
            sheet.close()
        detailsSheet = null
    }

    function _showDeleteConfirmation(sale: saleModel): QtObject {
        // The success notice and dialog come from the controller once the
        // cancellation is stored.
        return AppDialogs.confirmDelete(view,
            "هل أنت متأكد من إلغاء وأرشفة هذه الفاتورة؟ وسيتم عكس كافة تأثيراتها المالية والمخزنية وإعادة الأصناف للمخزن.",
            function () { view.history.deleteSale(sale) },
            { confirmText: "حذف نهائياً" })
    }

    function _showReturnConfirmation(sale: saleModel): QtObject {
        _closeDetailsSheet()
        return AppDialogs.confirmAction(view, "تأكيد الاسترجاع",
            "هل أنت متأكد من رغبتك في استرجاع هذه الفاتورة بالكامل؟ سيتم إرجاع كافة الكميات للمخزون، وخصم المبلغ من الصندوق أو الصافي.",
            "نعم، استرجاع", AppTheme.danger,
            function () { view.history.returnSale(sale) }, { icon: "warning" })
    }

    function _showEditInstructionsDialog(sale: saleModel): QtObject {
        _closeDetailsSheet()
        return AppDialogs.confirmAction(view, "تعليمات تعديل الفاتورة",
            "عند الضغط على متابعة، سيتم نقل محتويات هذه الفاتورة إلى شاشة نقطة البيع. يمكنك تعديل الكميات، إضافة أصناف جديدة، أو حذف أصناف. بعد الانتهاء، قم بإتمام العملية ليتم تحديث الفاتورة الأصلية.",
            "متابعة التعديل", AppTheme.warning,
            // The point of sale shows itself and closes every page above the
            // main screen once the sale is in the cart.
            function () { (Registry.get("SalesController") as SalesController).checkout.loadSaleForEdit(sale) },
            { icon: "edit" })
    }

    function _showPartialReturnDialog(line: saleItemModel, product: var): QtObject {
        return PartialReturnDialogs.showSalesPartialReturnDialog(view, line, view.history, product)
    }

    // ---- the date filter bar ------------------------------------------------------------------
    function _applyQuickFilter(key: string): QtObject {
        switch (key) {
        case "pick_month": return _showMonthPicker()
        case "pick_year": return _showYearPicker()
        case "custom_range": return _showCustomDateRangePicker()
        default:
            history.applyQuickFilter(key)
            return null
        }
    }

    // The first day of the month the controller's {year, month} names.
    function _monthStart(start: var): date {
        return new Date(start.year, start.month - 1, 1)
    }

    function _showMonthPicker(): QtObject {
        const start = history.monthPickerStart()
        return AppDatePickers.pickMonth(view, {
            minimumDate: history.historyFirstDay,
            maximumDate: history.historyLastDay,
            initialDate: view._monthStart(start),
            accent: AppTheme.info
        }, function (picked) {
            view.history.applyMonthFilter(picked.getFullYear(), picked.getMonth() + 1)
        })
    }

    function _showYearPicker(): QtObject {
        return AppDatePickers.pickYear(view, {
            minimumDate: history.historyFirstDay,
            maximumDate: history.historyLastDay,
            initialDate: new Date(history.yearPickerStart(), 0, 1),
            accent: AppTheme.info
        }, function (picked) {
            view.history.applyYearFilter(picked.getFullYear())
        })
    }

    function _showCustomDateRangePicker(): QtObject {
        const options = {
            minimumDate: history.historyFirstDay,
            maximumDate: history.historyLastDay,
            title: "اختر فترة التاريخ",
            confirmText: "تأكيد",
            cancelText: "إلغاء",
            accent: AppTheme.info
        }
        const range = history.selectedDateRange
        if (range) {
            options.initialStart = range.first
            options.initialEnd = range.last
        }
        return AppDatePickers.pickDateRange(view, options, function (picked) {
            view.history.filterSalesByDateRange(picked.start, picked.end)
        })
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.history
        function onSuccessDialogRequested(message: string, title: string) {
            DialogHelper.showSuccessDialog(view, message, title)
        }
        // The details sheet the return was started from closes.
        function onPartialReturnCompleted() { view._closeDetailsSheet() }
        function onHistorySaleOpened(sale: saleModel, purpose: string) {
            if (purpose === "details")
                view._showSaleDetailsSheet(sale)
            else if (purpose === "cancel")
                view._showDeleteConfirmation(sale)
        }
    }

    // A tap that hits no control takes the focus from the search field.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    // ---- app bar with the tabs ---------------------------------------------------------------
    Column {
        id: appBar
        width: parent.width
        Item {
            width: parent.width
            height: 56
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
                text: "سجل المبيعات"
                font.pixelSize: AppTheme.fontTitleLarge
                font.weight: Font.Bold
                color: AppTheme.textPrimary
            }
        }
        AppTabBar {
            id: tabs
            objectName: "historyTabs"
            width: parent.width
            AppTabButton { objectName: "salesTab"; text: "المبيعات"; iconName: "receipt_long" }
            AppTabButton { objectName: "returnsTab"; text: "المرتجعات والملغاة"; iconName: "undo" }
        }
    }

    ResponsiveContent {
        anchors.top: appBar.bottom
        anchors.topMargin: AppTheme.spacingMd
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1050

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            spacing: AppTheme.spacingSmPlus

            // ---- totals ------------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                StatCard {
                    objectName: "stat_total"
                    title: "إجمالي المبيعات"
                    iconName: "trending_up"
                    tint: AppTheme.info
                    amount: view.history ? view.history.totalSalesAmount : 0
                }
                StatCard {
                    objectName: "stat_unpaid"
                    title: "مبيعات آجلة"
                    iconName: "schedule"
                    tint: view.purple
                    amount: view.history ? view.history.totalUnpaid : 0
                }
                StatCard {
                    objectName: "stat_paid"
                    title: "مبيعات نقدي"
                    iconName: "payments"
                    tint: AppTheme.success
                    amount: view.history ? view.history.totalPaid : 0
                }
            }

            // ---- search --------------------------------------------------------------------
            AppTextField {
                id: search
                objectName: "historySearchField"
                Layout.fillWidth: true
                iconName: "search"
                placeholderText: "ابحث برقم الفاتورة..."
                inputMethodHints: Qt.ImhNoPredictiveText
                text: view.history ? view.history.historySearchText : ""
                onTextEdited: view.history.historySearchText = search.text
                AppIconButton {
                    objectName: "historySearchClear"
                    parent: search.field
                    visible: view.history !== null && view.history.historySearchQuery.length > 0
                    anchors.right: parent.right
                    anchors.rightMargin: AppTheme.spacingSm
                    anchors.verticalCenter: parent.verticalCenter
                    width: 30
                    height: 30
                    iconName: "clear"
                    iconSize: AppTheme.iconSizeSmPlus
                    iconColor: AppTheme.textSecondary
                    onClicked: view.history.historySearchText = ""
                }
            }

            // ---- date filter bar -------------------------------------------------------------
            DateFilterChips {
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                accent: AppTheme.info
                activeKey: view.history ? view.history.activeFilterKey : "all"
                onChosen: key => view._applyQuickFilter(key)
            }

            RowLayout {
                objectName: "activeFilterLine"
                Layout.fillWidth: true
                visible: view.history !== null && view.history.activeFilterLabel.length > 0
                spacing: AppTheme.spacingXsPlus
                AppIcon { name: "filter_alt"; size: AppTheme.iconSizeSm; color: AppTheme.info }
                Label {
                    objectName: "activeFilterLabel"
                    Layout.fillWidth: true
                    text: view.history ? view.history.activeFilterLabel : ""
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.info
                }
                AppIconButton {
                    objectName: "clearDateFilter"
                    width: 28
                    height: 28
                    iconName: "close"
                    iconSize: AppTheme.iconSizeSm
                    iconColor: AppTheme.info
                    toolTip: "إلغاء التصفية"
                    onClicked: view.history.clearSaleDateFilter()
                }
            }

            // ---- the two tabs' pages -------------------------------------------------------
            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: tabs.currentIndex
                SalesPage {
                    objectName: "liveSalesPage"
                    returnedTab: false
                    emptyText: "لا يوجد مبيعات مسجلة حتى الآن"
                    emptyIcon: "receipt_long"
                }
                SalesPage {
                    objectName: "returnedSalesPage"
                    returnedTab: true
                    emptyText: "لا توجد فواتير ملغاة أو مرتجعة حتى الآن"
                    emptyIcon: "undo"
                }
            }
        }
    }

    // ---- one total ---------------------------------------------------------------------------
    component StatCard: AppCard {
        id: stat
        property string title
        property string iconName
        property color tint
        property real amount
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        padding: AppTheme.spacingMd
        RowLayout {
            anchors.fill: parent
            spacing: AppTheme.spacingSmPlus
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 20
                color: AppTheme.alpha(stat.tint, 0.12)
                AppIcon { anchors.centerIn: parent; name: stat.iconName; size: AppTheme.iconSize; color: stat.tint }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingXs
                Label {
                    Layout.fillWidth: true
                    text: stat.title
                    horizontalAlignment: Text.AlignLeft
                    elide: Text.ElideRight
                    font.pixelSize: AppTheme.fontSmall
                    color: AppTheme.textSecondary
                }
                // Shrunk to fit the card, never cut.
                Item {
                    Layout.fillWidth: true
                    implicitHeight: amountLabel.implicitHeight
                    Label {
                        id: amountLabel
                        objectName: "statAmount"
                        text: SmartFormatter.money(stat.amount, view.currencySymbol)
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                        anchors.left: parent.left
                        transformOrigin: Item.Right
                        scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                    }
                }
            }
        }
    }

    // ---- one tab's page ------------------------------------------------------------------------
    component SalesPage: Item {
        id: page
        property bool returnedTab
        property string emptyText
        property string emptyIcon
        readonly property bool loading: view.history !== null && view.history.isLoading


        ListShimmer {
            anchors.fill: parent
            visible: page.loading
        }

        Column {
            objectName: "emptyState"
            anchors.centerIn: parent
            spacing: AppTheme.spacingMdPlus
            visible: !page.loading && list.count === 0
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 120
                height: 120
                radius: 60
                color: AppTheme.alpha(AppTheme.accent, 0.08)
                AppIcon {
                    anchors.centerIn: parent
                    name: page.emptyIcon
                    size: 60
                    color: AppTheme.alpha(AppTheme.accent, 0.4)
                }
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: page.emptyText
                font.pixelSize: AppTheme.fontBodyLarge
                color: AppTheme.textSecondary
            }
        }

        ListView {
            id: list
            objectName: page.returnedTab ? "returnedSalesList" : "liveSalesList"
            anchors.fill: parent
            visible: !page.loading
            clip: true
            spacing: AppTheme.spacingMd
            topMargin: AppTheme.spacingXs
            bottomMargin: AppTheme.spacingXl
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            model: SalesHistoryTabModel {
                source: view.history ? view.history.filteredSales : null
                returned: page.returnedTab
            }
            ScrollBar.vertical: AppScrollBar { }
            delegate: saleCard
        }
    }

    // ---- one sale ------------------------------------------------------------------------------
    Component {
        id: saleCard
        Rectangle {
            id: card
            required property double saleId
            required property string documentNumber
            required property date date
            required property double total
            required property string paymentType
            required property string status
            required property int itemsCount

            readonly property bool cancelled: status === "cancelled"
            readonly property color tone: cancelled ? view.grey
                                        : status === "returned" ? AppTheme.danger
                                        : paymentType === "cash" ? AppTheme.success
                                        : paymentType === "credit" ? view.purple : AppTheme.orange
            readonly property color textTone: cancelled ? view.grey : AppTheme.textPrimary

            objectName: "saleCard_" + saleId
            width: ListView.view ? ListView.view.width : 600
            height: 84
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.width: 1
            border.color: AppTheme.border

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: view._openSale(card.saleId, "details")
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingMdPlus
                anchors.rightMargin: AppTheme.spacingSmPlus
                spacing: AppTheme.spacingMd

                Rectangle {
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: AppTheme.radiusSm
                    color: AppTheme.alpha(card.tone, 0.12)
                    AppIcon {
                        anchors.centerIn: parent
                        name: card.cancelled ? "block" : card.status === "returned" ? "undo" : "receipt"
                        size: AppTheme.iconSizeLg
                        color: card.tone
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingXsPlus
                    Label {
                        objectName: "saleTitle"
                        Layout.fillWidth: true
                        text: (card.cancelled ? "[ملغاة] " : "") + "فاتورة مبيعات " + card.documentNumber
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        font.strikeout: card.cancelled
                        color: card.textTone
                    }
                    Row {
                        spacing: AppTheme.spacingXs
                        AppIcon {
                            name: "schedule"
                            size: AppTheme.iconSizeXs
                            color: AppTheme.textSecondary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Label {
                            text: view.dateTimeText(card.date, view.clock24)
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }

                ColumnLayout {
                    spacing: AppTheme.spacingXs
                    Label {
                        objectName: "saleAmount"
                        Layout.alignment: Qt.AlignRight
                        text: SmartFormatter.money(card.total, view.currencySymbol)
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        font.strikeout: card.cancelled
                        color: card.cancelled ? view.grey : AppTheme.success
                    }
                    Rectangle {
                        Layout.alignment: Qt.AlignRight
                        implicitWidth: itemsLabel.implicitWidth + 14
                        implicitHeight: itemsLabel.implicitHeight + 4
                        radius: AppTheme.radiusXs
                        color: AppTheme.alpha(AppTheme.textSecondary, 0.12)
                        Label {
                            id: itemsLabel
                            anchors.centerIn: parent
                            text: card.itemsCount + " أصناف"
                            font.pixelSize: AppTheme.fontCaption
                            font.weight: Font.Bold
                            color: AppTheme.textSecondary
                        }
                    }
                }

                AppIconButton {
                    objectName: "deleteSaleButton"
                    visible: !card.cancelled
                    iconName: "delete_outline"
                    iconColor: AppTheme.danger
                    toolTip: "إلغاء الفاتورة"
                    onClicked: view._openSale(card.saleId, "cancel")
                }
                Item {
                    visible: card.cancelled
                    implicitWidth: 40
                    implicitHeight: 40
                    AppIcon {
                        objectName: "archivedMark"
                        anchors.centerIn: parent
                        name: "archive"
                        size: AppTheme.iconSizeMd
                        color: view.grey
                    }
                }
            }
        }
    }

    // ---- sheets ---------------------------------------------------------------------------------
    Component {
        id: detailsSheetComponent
        SaleDetailsPanel {
            sale: view.shownSale
            history: view.history
            currencySymbol: view.currencySymbol
            onProfitRequested: view._showProfitSheet()
            onEditRequested: view._showEditInstructionsDialog(view.shownSale)
            onReturnRequested: view._showReturnConfirmation(view.shownSale)
            onPartialReturnRequested: (line, product) => view._showPartialReturnDialog(line, product)
        }
    }

    Component {
        id: profitSheetComponent
        SaleProfitPanel {
            sale: view.shownSale
            currencySymbol: view.currencySymbol
        }
    }
}
