pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The cash vault: the cash in hand with the chosen period's income and
// expenses, the period's log grouped by date, the breakdown of the period
// by kind of movement, manual income, the vault report and a voucher for
// any entry. It keeps nothing: everything shown comes from
// FinanceController (taken for the page and disposed with it when the page
// made it), and every control forwards to it.
Rectangle {
    id: view

    readonly property FinanceController controller: scope.controller("FinanceController") as FinanceController
    readonly property SettingsService settings: Registry.isRegistered("SettingsService")
                                                ? Registry.get("SettingsService") as SettingsService : null
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property bool privacy: settings !== null && settings.isPrivacyModeEnabled
    readonly property bool hasPeriod: controller !== null && controller.hasVaultPeriod

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    PageScope { id: scope }

    // An amount as shown: "****" in privacy mode.
    function amount(value: real): string {
        return privacy ? "****" : SmartFormatter.ltr(SmartFormatter.format(value))
    }

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    function openAddIncome(): QtObject {
        return AppBottomSheets.show(view, incomeSheet)
    }

    function openDateFilter(): QtObject {
        return AppBottomSheets.show(view, filterSheet, function (result) {
            if (result === "custom")
                view.openCustomRange()
        })
    }

    function openCustomRange(): QtObject {
        return AppBottomSheets.show(view, rangeSheet)
    }

    function openBalanceDetails(): QtObject {
        if (privacy)
            return null
        return AppBottomSheets.show(view, detailsSheet)
    }

    Keys.onEscapePressed: goBack()

    // The thermal voucher is being made: nothing else may be pressed.
    AppWaitDialog {
        objectName: "voucherProgress"
        active: view.controller !== null && view.controller.isPrintingVoucher
    }

    // ---- header ------------------------------------------------------------------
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
            text: "الخزينة"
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
            spacing: AppTheme.spacingMdPlus

            // ---- the main balance card ---------------------------------------------------
            Rectangle {
                id: balanceCard
                objectName: "balanceCard"
                Layout.fillWidth: true
                implicitHeight: cardColumn.implicitHeight + 40
                radius: AppTheme.radiusLg
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppTheme.balanceGradientStart }
                    GradientStop { position: 1; color: AppTheme.balanceGradientEnd }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: view.privacy ? Qt.ArrowCursor : Qt.PointingHandCursor
                    onClicked: view.openBalanceDetails()
                }
                ColumnLayout {
                    id: cardColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.margins: AppTheme.spacingLgPlus
                    spacing: AppTheme.spacingSmPlus
                    Label {
                        text: "الرصيد الإجمالي المتوفر"
                        font.pixelSize: AppTheme.fontBody
                        color: Qt.rgba(1, 1, 1, 0.8)
                    }
                    Row {
                        spacing: AppTheme.spacingSm
                        Label {
                            id: balanceValue
                            objectName: "balanceValue"
                            text: view.controller ? view.amount(view.controller.vaultBalance) : ""
                            font.pixelSize: AppTheme.fontDisplay + 4
                            font.weight: Font.Bold
                            color: "white"
                        }
                        Label {
                            anchors.baseline: balanceValue.baseline
                            text: view.currencySymbol
                            font.pixelSize: AppTheme.fontBodyLarge
                            color: Qt.rgba(1, 1, 1, 0.85)
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(1, 1, 1, 0.2) }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingMd
                        Repeater {
                            model: [
                                { key: "income", title: "الدخل", glyph: "arrow_downward", tone: "incomeOnAccent" },
                                { key: "expenses", title: "المصروفات", glyph: "arrow_upward", tone: "expenseOnAccent" }
                            ]
                            delegate: RowLayout {
                                id: figure
                                required property var modelData
                                readonly property string key: modelData.key
                                readonly property string title: modelData.title
                                readonly property string glyph: modelData.glyph
                                readonly property string tone: modelData.tone
                                readonly property color tint: AppTheme[tone]
                                objectName: "figure_" + key
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                spacing: AppTheme.spacingSm
                                Rectangle {
                                    Layout.preferredWidth: 34
                                    Layout.preferredHeight: 34
                                    radius: 17
                                    color: Qt.rgba(1, 1, 1, 0.15)
                                    AppIcon { anchors.centerIn: parent; name: figure.glyph; size: AppTheme.iconSizeSmPlus; color: figure.tint }
                                }
                                ColumnLayout {
                                    spacing: 0
                                    Label {
                                        text: figure.title
                                        font.pixelSize: AppTheme.fontSmall
                                        color: Qt.rgba(1, 1, 1, 0.75)
                                    }
                                    Label {
                                        objectName: "figureValue"
                                        text: view.controller
                                              ? view.amount(figure.key === "income" ? view.controller.periodIncome
                                                                                               : view.controller.periodExpenses)
                                                + " " + view.currencySymbol
                                              : ""
                                        font.pixelSize: AppTheme.fontBodyLarge
                                        font.weight: Font.Bold
                                        color: "white"
                                    }
                                }
                            }
                        }
                    }
                }
            }

            // ---- section header -------------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                Rectangle {
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    radius: AppTheme.radiusXs
                    color: AppTheme.alpha(AppTheme.accent, 0.12)
                    AppIcon { anchors.centerIn: parent; name: "receipt_long"; size: AppTheme.iconSize; color: AppTheme.accent }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Label {
                        text: "سجل العمليات"
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    Label {
                        objectName: "logCount"
                        text: "إجمالي " + (view.controller ? view.controller.logCount : 0) + " عملية حالياً"
                        font.pixelSize: AppTheme.fontSmall
                        color: AppTheme.textSecondary
                    }
                }
                AppIconButton {
                    objectName: "addIncomeButton"
                    iconName: "add_card"
                    iconColor: AppTheme.success
                    filled: true
                    toolTip: "إضافة دخل"
                    onClicked: view.openAddIncome()
                }
                AppIconButton {
                    objectName: "filterButton"
                    iconName: "filter_list"
                    iconColor: view.hasPeriod ? AppTheme.accent : AppTheme.textSecondary
                    filled: true
                    toolTip: "تصفية"
                    onClicked: view.openDateFilter()
                }
                AppIconButton {
                    objectName: "reportButton"
                    iconName: "print"
                    iconColor: AppTheme.textSecondary
                    filled: true
                    toolTip: "طباعة تقرير (A4)"
                    onClicked: view.controller.generatePdfReport()
                }
                AppIconButton {
                    objectName: "clearFilterButton"
                    visible: view.hasPeriod
                    iconName: "filter_alt_off"
                    iconColor: AppTheme.danger
                    filled: true
                    toolTip: "إلغاء التصفية"
                    onClicked: view.controller.filterTransactions(null, null)
                }
            }

            // ---- operations log ---------------------------------------------------------------------
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ListShimmer {
                    anchors.fill: parent
                    visible: view.controller !== null && view.controller.isLoading && logList.count === 0
                }

                Column {
                    objectName: "emptyState"
                    anchors.centerIn: parent
                    spacing: AppTheme.spacingMd
                    visible: view.controller !== null && !view.controller.isLoading && logList.count === 0
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "search_off"
                        size: 72
                        color: AppTheme.textDisabled
                    }
                    Label {
                        text: "لا توجد عمليات تطابق الفلتر"
                        font.pixelSize: AppTheme.fontBodyLarge
                        color: AppTheme.textSecondary
                    }
                }

                ListView {
                    id: logList
                    objectName: "logList"
                    anchors.fill: parent
                    clip: true
                    spacing: AppTheme.spacingSm
                    bottomMargin: AppTheme.spacingXl
                    reuseItems: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: view.controller ? view.controller.filteredTransactions : null
                    ScrollBar.vertical: AppScrollBar { }
                    // The group headers are drawn by the entries that open a
                    // group (a section delegate cannot be made in this file's
                    // bound context).
                    section.property: "group"
                    section.criteria: ViewSection.FullString
                    delegate: entryRow
                }
            }
        }
    }

    // ---- one entry of the log --------------------------------------------------------------------
    Component {
        id: entryRow
        Item {
            id: row
            required property vaultTransactionModel entry
            required property string label
            required property string detail
            required property bool isDeleted
            required property bool inflow
            required property string sign
            required property string amountText
            required property date date

            readonly property color tone: isDeleted ? AppTheme.textSecondary : inflow ? AppTheme.income : AppTheme.expense
            readonly property bool opensGroup: ListView.section !== ListView.previousSection

            width: ListView.view ? ListView.view.width : 600
            height: card.height + (opensGroup ? groupHeader.height : 0)

            Item {
                id: groupHeader
                objectName: "groupHeader"
                visible: row.opensGroup
                width: parent.width
                height: 34
                Label {
                    anchors.left: parent.left
                    anchors.leftMargin: AppTheme.spacingXs
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: AppTheme.spacingXsPlus
                    text: row.ListView.section
                    font.pixelSize: AppTheme.fontSmall
                    font.weight: Font.Bold
                    color: AppTheme.textSecondary
                }
            }

            Rectangle {
                id: card
                y: row.opensGroup ? groupHeader.height : 0
                width: parent.width
                height: 72
                radius: AppTheme.radiusCard
                color: AppTheme.card
                border.color: AppTheme.border
                opacity: row.isDeleted ? 0.6 : 1

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: AppTheme.spacingMd
                    anchors.rightMargin: AppTheme.spacingSm
                    spacing: AppTheme.spacingMd
                    Rectangle {
                        Layout.preferredWidth: AppTheme.iconTileSize
                        Layout.preferredHeight: AppTheme.iconTileSize
                        radius: AppTheme.radiusSm
                        color: row.isDeleted ? AppTheme.alpha(AppTheme.materialGrey, 0.15)
                             : AppTheme.alpha(row.inflow ? AppTheme.success : AppTheme.danger, 0.12)
                        AppIcon {
                            anchors.centerIn: parent
                            name: row.isDeleted ? "block" : row.inflow ? "arrow_downward" : "arrow_upward"
                            size: AppTheme.iconSizeMd
                            color: row.isDeleted ? AppTheme.materialGrey : row.inflow ? AppTheme.success : AppTheme.danger
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: AppTheme.spacingXxs
                        Label {
                            objectName: "entryLabel"
                            Layout.fillWidth: true
                            text: row.label
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: AppTheme.fontBody
                            font.weight: Font.Bold
                            font.strikeout: row.isDeleted
                            color: row.isDeleted ? AppTheme.textSecondary : AppTheme.textPrimary
                        }
                        Label {
                            Layout.fillWidth: true
                            visible: row.detail.length > 0
                            text: row.detail
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignLeft
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: AppTheme.fontSmall
                            font.strikeout: row.isDeleted
                            color: AppTheme.textSecondary
                        }
                    }
                    ColumnLayout {
                        spacing: AppTheme.spacingXxs
                        Label {
                            objectName: "entryAmount"
                            Layout.alignment: Qt.AlignRight
                            // The sign stays in front of the amount (or of its mask).
                            text: SmartFormatter.ltr(row.sign + (view.privacy ? "****" : row.amountText))
                            font.pixelSize: AppTheme.fontBodyLarge
                            font.weight: Font.Bold
                            font.strikeout: row.isDeleted
                            color: row.tone
                        }
                        RowLayout {
                            Layout.alignment: Qt.AlignRight
                            spacing: AppTheme.spacingXs
                            AppIcon { name: "schedule"; size: AppTheme.iconSizeXxs; color: AppTheme.textSecondary }
                            Label {
                                text: view.settings ? view.settings.formatTime(row.date) : ""
                                font.pixelSize: AppTheme.fontCaption
                                color: AppTheme.textSecondary
                            }
                        }
                    }
                    Row {
                        spacing: 0
                        AppIconButton {
                            objectName: "thermalButton"
                            width: 34; height: 34; iconSize: 19
                            iconName: "receipt"
                            iconColor: AppTheme.teal
                            toolTip: "طباعة حرارية"
                            onClicked: view.controller.printThermalTransactionReceipt(row.entry, "")
                        }
                        AppIconButton {
                            objectName: "a4Button"
                            width: 34; height: 34; iconSize: 19
                            iconName: "picture_as_pdf"
                            iconColor: AppTheme.accent
                            toolTip: "طباعة A4"
                            onClicked: view.controller.printTransactionReceipt(row.entry)
                        }
                    }
                }
            }
        }
    }

    // ---- sheets -------------------------------------------------------------------------------------------
    Component {
        id: incomeSheet
        VaultIncomeSheet { controller: view.controller }
    }

    Component {
        id: filterSheet
        Item {
            id: filterContent
            width: parent ? parent.width : 500
            implicitHeight: filterColumn.implicitHeight + 24
            height: implicitHeight
            ColumnLayout {
                id: filterColumn
                x: 20
                width: parent.width - 40
                spacing: AppTheme.spacingMd
                Label {
                    text: "تصفية حسب التاريخ"
                    font.pixelSize: AppTheme.fontTitle
                    font.weight: Font.Bold
                    color: AppTheme.textPrimary
                }
                // Whole calendar days counted from today.
                DateFilterChips {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 44
                    accent: AppTheme.accent
                    options: [
                        { key: "today", label: "اليوم", glyph: "event" },
                        { key: "yesterday", label: "أمس", glyph: "event" },
                        { key: "last7", label: "آخر 7 أيام", glyph: "event" },
                        { key: "last30", label: "آخر 30 يوم", glyph: "event" },
                        { key: "thisMonth", label: "هذا الشهر", glyph: "event" }
                    ]
                    onChosen: key => {
                        view.controller.filterQuickPeriod(key)
                        AppBottomSheets.close("chip")
                    }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: AppTheme.divider }
                AppListRow {
                    objectName: "customRangeRow"
                    Layout.fillWidth: true
                    iconName: "date_range"
                    text: "تحديد نطاق مخصص"
                    trailingIcon: "chevron_left"
                    trailingColor: AppTheme.textSecondary
                    divider: false
                    onClicked: AppBottomSheets.close("custom")
                }
                AppListRow {
                    objectName: "clearPeriodRow"
                    visible: view.hasPeriod
                    Layout.fillWidth: true
                    iconName: "filter_alt_off"
                    iconColor: AppTheme.danger
                    text: "إلغاء الفلتر"
                    divider: false
                    onClicked: {
                        view.controller.filterTransactions(null, null)
                        AppBottomSheets.close("clear")
                    }
                }
            }
        }
    }

    Component {
        id: rangeSheet
        Item {
            id: rangeContent
            readonly property AppSheetSlot slot: parent as AppSheetSlot
            width: parent ? parent.width : 500
            implicitHeight: Math.min(view.Window.height * 0.6, slot && slot.availableHeight > 0 ? slot.availableHeight : 100000)
            height: implicitHeight
            ColumnLayout {
                anchors.fill: parent
                anchors.leftMargin: AppTheme.spacingLgPlus
                anchors.rightMargin: AppTheme.spacingLgPlus
                anchors.bottomMargin: AppTheme.spacingLg
                spacing: AppTheme.spacingSmPlus
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: "اختر الفترة"
                        font.pixelSize: AppTheme.fontTitle
                        font.weight: Font.Bold
                        color: AppTheme.textPrimary
                    }
                    AppIconButton {
                        objectName: "closeRangeButton"
                        iconName: "close"
                        onClicked: AppBottomSheets.close(undefined)
                    }
                }
                Flickable {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    contentHeight: picker.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    AppDateRangePicker {
                        id: picker
                        objectName: "vaultRangePicker"
                        width: Math.min(parent.width, 380)
                        anchors.horizontalCenter: parent.horizontalCenter
                        initialStart: view.controller && view.hasPeriod ? view.controller.vaultStartDate : null
                        initialEnd: view.controller && view.hasPeriod ? view.controller.vaultEndDate : null
                        onRangeSelected: (start, end) => view.controller.filterTransactions(start, end)
                    }
                }
                AppButton {
                    objectName: "confirmRangeButton"
                    Layout.fillWidth: true
                    text: "تأكيد"
                    onClicked: AppBottomSheets.close(true)
                }
            }
        }
    }

    Component {
        id: detailsSheet
        VaultBalanceDetailsSheet {
            details: view.controller.getBalanceDetails()
            currencySymbol: view.currencySymbol
        }
    }
}
