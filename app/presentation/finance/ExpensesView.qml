pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The expenses: their total and count under the search and the date filter,
// the quick filters with month, year and range pickers, one card per
// expense with its two vouchers, edit and delete, the add and edit sheets
// and the report of the filtered list. The screen keeps only its search
// text: the filter and the list belong to FinanceController (taken for the
// page and disposed with it when the page made it).
Rectangle {
    id: view

    readonly property FinanceController controller: scope.controller("FinanceController") as FinanceController
    readonly property CategoryController categories: Registry.isRegistered("CategoryController")
                                                     ? Registry.get("CategoryController") as CategoryController : null
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property var categoryNames: {
        const names = []
        const list = categories ? categories.expenseCategories : []
        for (let i = 0; i < list.length; ++i)
            names.push(list[i].name)
        return names
    }
    // The expense of the open edit sheet.
    property expenseModel editingExpense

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

    function _activeKey(): string {
        return controller ? controller.expenseQuickFilterKey : "all"
    }

    function _buildActiveFilterLabel(): string {
        return controller ? controller.expenseFilterLabel : ""
    }

    function _applyQuickFilter(key: string): QtObject {
        if (key === "pick_month")
            return _showMonthPicker()
        if (key === "pick_year")
            return _showYearPicker()
        if (key === "pick_range")
            return _showRangePicker()
        controller.applyExpenseQuickFilter(key)
        return null
    }

    function _showAddExpenseBottomSheet(): QtObject {
        return AppBottomSheets.show(view, addSheet)
    }

    function _showEditExpenseBottomSheet(expense: expenseModel): QtObject {
        editingExpense = expense
        return AppBottomSheets.show(view, editSheet)
    }

    function _showMonthPicker(): QtObject {
        return AppBottomSheets.show(view, monthSheet, function (day) {
            if (day)
                view.controller.filterExpensesByDate("month", day)
        })
    }

    function _showYearPicker(): QtObject {
        return AppBottomSheets.show(view, yearSheet, function (day) {
            if (day)
                view.controller.filterExpensesByDate("year", day)
        })
    }

    function _showRangePicker(): QtObject {
        const options = { minimumDate: new Date(2020, 0, 1), maximumDate: new Date() }
        if (controller.expenseStartDate && controller.expenseEndDate) {
            options.initialStart = controller.expenseStartDate
            options.initialEnd = controller.expenseEndDate
        }
        return AppDatePickers.pickDateRange(view, options, function (range) {
            view.controller.setExpenseDateRange(range.start, range.end)
        })
    }

    function _confirmDelete(expense: expenseModel): QtObject {
        return AppDialogs.confirmDelete(view,
            "هل تريد حذف مصروف \"" + expense.title + "\"؟\nسيتم إعادة المبلغ للخزينة تلقائياً",
            function () { view.controller.deleteExpenseWithVaultReversal(expense) },
            { title: "حذف المصروف", confirmText: "حذف", cancelText: "إلغاء" })
    }

    function clearSearch(): void {
        search.text = ""
        controller.searchExpenses("")
        view.forceActiveFocus()
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.controller
        function onSuccessDialogRequested(message, title) { DialogHelper.showSuccessDialog(view, message, title) }
    }

    // The thermal voucher is being made: nothing else may be pressed.
    AppWaitDialog {
        objectName: "voucherProgress"
        active: view.controller !== null && view.controller.isPrintingVoucher
    }

    // A tap that hits no control takes the focus from the search field.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    // ---- header ----------------------------------------------------------------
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
            text: "المصروفات"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
    }

    ResponsiveContent {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1050

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            spacing: AppTheme.spacingMd

            // ---- stat cards -------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                Repeater {
                    model: [
                        { key: "total", title: "إجمالي المصروفات", glyph: "account_balance_wallet", tone: "danger" },
                        { key: "count", title: "عدد المصروفات", glyph: "receipt_long", tone: "accent" }
                    ]
                    delegate: AppCard {
                        id: statCard
                        required property var modelData
                        readonly property string key: modelData.key
                        readonly property string title: modelData.title
                        readonly property string glyph: modelData.glyph
                        readonly property string tone: modelData.tone
                        readonly property color tint: AppTheme[tone]
                        objectName: "stat_" + key
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        padding: AppTheme.spacingMdPlus
                        ColumnLayout {
                            anchors.fill: parent
                            spacing: AppTheme.spacingXsPlus
                            RowLayout {
                                spacing: AppTheme.spacingXsPlus
                                AppIcon { name: statCard.glyph; size: AppTheme.iconSizeSmPlus; color: statCard.tint }
                                Label {
                                    text: statCard.title
                                    font.pixelSize: AppTheme.fontSmall
                                    color: AppTheme.textSecondary
                                }
                            }
                            Label {
                                objectName: "statValue"
                                text: !view.controller ? ""
                                      : statCard.key === "count" ? String(view.controller.filteredExpenses.count)
                                      : SmartFormatter.money(view.controller.totalFilteredExpensesAmount, view.currencySymbol)
                                font.pixelSize: AppTheme.fontTitle
                                font.weight: Font.Bold
                                color: AppTheme.textPrimary
                            }
                        }
                    }
                }
            }

            // ---- search row -----------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSm
                AppTextField {
                    id: search
                    objectName: "searchField"
                    Layout.fillWidth: true
                    iconName: "search"
                    placeholderText: "ابحث باسم المصروف أو السبب..."
                    text: view.controller ? view.controller.expenseSearchQuery : ""
                    onTextEdited: view.controller.searchExpenses(search.text)
                    AppIconButton {
                        objectName: "clearSearchButton"
                        parent: search.field
                        visible: view.controller !== null && view.controller.expenseSearchQuery.length > 0
                        anchors.right: parent.right
                        anchors.rightMargin: AppTheme.spacingXsPlus
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        iconName: "close"
                        iconSize: AppTheme.iconSizeSm
                        onClicked: view.clearSearch()
                    }
                }
                AppIconButton {
                    objectName: "reportButton"
                    Layout.alignment: Qt.AlignVCenter
                    width: 48
                    height: 48
                    filled: true
                    iconName: "print"
                    iconColor: AppTheme.accent
                    toolTip: "طباعة تقرير المصروفات (A4)"
                    onClicked: view.controller.printFilteredExpensesReport()
                }
            }

            // ---- quick filters ----------------------------------------------------------------
            DateFilterChips {
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                accent: AppTheme.accent
                markPickers: true
                rangeKey: "pick_range"
                activeKey: view._activeKey()
                onChosen: key => view._applyQuickFilter(key)
            }

            // ---- active filter ------------------------------------------------------------------
            Rectangle {
                objectName: "activeFilterRow"
                visible: view.controller !== null && view.controller.expenseFilter !== "all"
                Layout.fillWidth: true
                implicitHeight: 44
                radius: AppTheme.radiusSm
                color: AppTheme.alpha(AppTheme.accent, 0.08)
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.spacingMd
                    anchors.rightMargin: AppTheme.spacingXs
                    spacing: AppTheme.spacingSm
                    AppIcon { name: "filter_alt"; size: AppTheme.iconSizeSmPlus; color: AppTheme.accent }
                    Label {
                        objectName: "activeFilterLabel"
                        Layout.fillWidth: true
                        text: view._buildActiveFilterLabel()
                        horizontalAlignment: Text.AlignLeft
                        elide: Text.ElideRight
                        font.pixelSize: AppTheme.fontBody
                        font.weight: Font.Bold
                        color: AppTheme.accent
                    }
                    AppButton {
                        objectName: "cancelFilterButton"
                        variant: "text"
                        text: "إلغاء"
                        onClicked: view.controller.filterExpensesByDate("all", null)
                    }
                }
            }

            // ---- list -------------------------------------------------------------------------------
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListShimmer {
                    anchors.fill: parent
                    visible: view.controller !== null && view.controller.isLoading
                }

                Column {
                    objectName: "emptyState"
                    anchors.centerIn: parent
                    spacing: AppTheme.spacingMd
                    visible: view.controller !== null && !view.controller.isLoading && expenseList.count === 0
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "payments"
                        size: 80
                        color: AppTheme.textDisabled
                    }
                    Label {
                        objectName: "emptyText"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: view.controller && (view.controller.expenseSearchQuery.length > 0
                                                  || view.controller.expenseFilter !== "all")
                              ? "لا توجد نتائج مطابقة" : "لا توجد مصروفات مسجلة"
                        font.pixelSize: AppTheme.fontBodyLarge
                        color: AppTheme.textSecondary
                    }
                }

                ListView {
                    id: expenseList
                    objectName: "expenseList"
                    anchors.fill: parent
                    visible: view.controller !== null && !view.controller.isLoading
                    clip: true
                    spacing: AppTheme.spacingSmPlus
                    bottomMargin: 90
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.controller ? view.controller.filteredExpenses : null
                    ScrollBar.vertical: AppScrollBar { }
                    delegate: expenseCard
                }
            }
        }
    }

    // ---- new expense button -------------------------------------------------------------------------
    AppButton {
        objectName: "addExpenseButton"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: AppTheme.spacingXl
        height: 52
        iconName: "add"
        text: "مصروف جديد"
        onClicked: view._showAddExpenseBottomSheet()
    }

    // ---- expense card -----------------------------------------------------------------------------
    Component {
        id: expenseCard
        Rectangle {
            id: card
            required property expenseModel expense
            required property string title
            required property string category
            required property date date
            required property string amountText
            required property color badgeColor
            required property string badgeIcon

            width: ListView.view ? ListView.view.width : 600
            height: 124
            radius: AppTheme.radiusCard
            color: AppTheme.card
            border.color: AppTheme.border

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: AppTheme.spacingMd
                spacing: AppTheme.spacingXsPlus
                RowLayout {
                    Layout.fillWidth: true
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        Layout.preferredWidth: 46
                        Layout.preferredHeight: 46
                        radius: AppTheme.radiusSm
                        color: AppTheme.alpha(card.badgeColor, 0.14)
                        AppIcon { anchors.centerIn: parent; name: card.badgeIcon; size: AppTheme.iconSizeLg; color: card.badgeColor }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Label {
                            objectName: "expenseTitle"
                            Layout.fillWidth: true
                            text: card.title
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: card.category.length > 0
                            text: card.category
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                        Label {
                            Layout.fillWidth: true
                            text: view.settings ? view.settings.formatDateTime(card.date) : ""
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontCaption
                            color: AppTheme.textSecondary
                        }
                    }
                    Label {
                        objectName: "expenseAmount"
                        text: card.amountText + " " + view.currencySymbol
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        color: AppTheme.danger
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    AppIconButton {
                        objectName: "thermalButton"
                        width: 34; height: 34; iconSize: 19
                        iconName: "receipt"
                        iconColor: AppTheme.teal
                        toolTip: "طباعة حرارية"
                        onClicked: view.controller.printThermalExpenseReceipt(card.expense)
                    }
                    AppIconButton {
                        objectName: "a4Button"
                        width: 34; height: 34; iconSize: 19
                        iconName: "picture_as_pdf"
                        iconColor: AppTheme.accent
                        toolTip: "طباعة A4"
                        onClicked: view.controller.printExpenseReceipt(card.expense)
                    }
                    Item { Layout.fillWidth: true }
                    AppIconButton {
                        objectName: "editButton"
                        width: 34; height: 34; iconSize: 19
                        iconName: "edit"
                        iconColor: AppTheme.accent
                        toolTip: "تعديل"
                        onClicked: view._showEditExpenseBottomSheet(card.expense)
                    }
                    AppIconButton {
                        objectName: "deleteButton"
                        width: 34; height: 34; iconSize: 19
                        iconName: "delete"
                        iconColor: AppTheme.danger
                        toolTip: "حذف"
                        onClicked: view._confirmDelete(card.expense)
                    }
                }
            }
        }
    }

    // ---- sheets ---------------------------------------------------------------------------------------
    Component {
        id: addSheet
        ExpenseFormSheet { controller: view.controller; mode: "add"; categoryNames: view.categoryNames }
    }
    Component {
        id: editSheet
        ExpenseFormSheet {
            controller: view.controller
            mode: "edit"
            expense: view.editingExpense
            categoryNames: view.categoryNames
        }
    }

    Component {
        id: monthSheet
        MonthFilterSheet { accent: AppTheme.accent }
    }

    Component {
        id: yearSheet
        YearFilterSheet { accent: AppTheme.accent }
    }
}
