pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The purchases history: three figures over the live purchases, a search
// by number or supplier, quick date filters (with month, year and range
// pickers), and two tabs, the live purchases and those returned or
// cancelled. A purchase opens its invoice sheet (documents, edit, full and
// line returns) and can be cancelled and archived; the floating button
// starts a purchase for a supplier chosen from a list. Everything shown
// comes from PurchasesController.
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested().
Rectangle {
    id: view

    readonly property PurchasesController controller: Registry.get("PurchasesController") as PurchasesController
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property color teal: AppTheme.teal
    // The tab shown: 0 live purchases, 1 returned or cancelled.
    property int currentTab: 0
    // The purchase whose full return is asked after the pause.
    property purchaseModel pendingReturn
    // The wait shown while a thermal receipt is laid out.
    property AppDialog waitDialog: null

    signal backRequested()

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true


    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    // ---- date filters ----------------------------------------------------------------------------
    function _applyQuickFilter(key: string): void {
        switch (key) {
        case "pick_month": _showMonthPicker(); break
        case "pick_year": _showYearPicker(); break
        case "custom_range": _showCustomDateRangePicker(); break
        default: controller.applyQuickFilter(key)
        }
    }

    function _showMonthPicker(): QtObject {
        return AppBottomSheets.show(view, monthSheet, function (day) {
            if (day)
                view.controller.filterPurchasesByDate("month", day)
        })
    }

    function _showYearPicker(): QtObject {
        return AppBottomSheets.show(view, yearSheet, function (day) {
            if (day)
                view.controller.filterPurchasesByDate("year", day)
        })
    }

    function _showCustomDateRangePicker(): QtObject {
        return AppDatePickers.pickDateRange(view, {
            minimumDate: new Date(2000, 0, 1), maximumDate: new Date(2100, 0, 1),
            initialStart: controller.rangeStart, initialEnd: controller.rangeEnd,
            title: "اختر فترة التاريخ", confirmText: "تأكيد", cancelText: "إلغاء", accent: view.teal
        }, function (range) {
            view.controller.filterPurchasesByDateRange(range.start, range.end)
        })
    }

    // ---- one purchase ----------------------------------------------------------------------------
    function _showInvoiceDetails(purchase: purchaseModel): QtObject {
        const sheet = AppDialogs.open(view, invoiceSheet, { controller: view.controller, purchase: purchase }) as PurchaseInvoiceSheet
        if (sheet) {
            sheet.editRequested.connect(view._editPurchase)
            sheet.returnRequested.connect(view._askFullReturn)
        }
        return sheet
    }

    function _showDeleteConfirmation(purchase: purchaseModel): QtObject {
        return AppDialogs.confirmDelete(view,
            "هل أنت متأكد من إلغاء وأرشفة هذه الفاتورة؟ وسيتم عكس كافة تأثيراتها المالية والمخزنية.",
            function () { view.controller.deletePurchase(purchase) },
            { title: "تأكيد الحذف", confirmText: "حذف نهائياً", cancelText: "إلغاء" })
    }

    // Edit: the explanation, then the supplier's page with the purchase.
    function _editPurchase(purchase: purchaseModel): void {
        DialogHelper.showEditInstructionsDialog(view, function () { view.controller.editPurchase(purchase) })
    }

    // Full return: asked once the sheet has gone, after a short pause.
    function _askFullReturn(purchase: purchaseModel): void {
        pendingReturn = purchase
        returnPause.restart()
    }

    function _showReturnInvoiceConfirmation(purchase: purchaseModel): QtObject {
        return AppDialogs.confirmDelete(view,
            "هل أنت متأكد من رغبتك في استرجاع هذه الفاتورة بالكامل؟\n\nسيتم خصم الكميات من المخزون، واسترداد المبلغ للخزينة، وتحديث حساب المورد.",
            function () { view.controller.returnPurchase(purchase) },
            { title: "تأكيد الاسترجاع", confirmText: "تأكيد الاسترجاع", cancelText: "إلغاء" })
    }

    function _showAddPurchaseDialog(): QtObject {
        return AppDialogs.open(view, supplierPickerSheet, {})
    }

    function _setWaiting(on: bool): void {
        if (on && !waitDialog) {
            waitDialog = AppDialogs.open(view, waitComponent, {}) as AppDialog
        } else if (!on && waitDialog) {
            const dialog = waitDialog
            waitDialog = null
            dialog.close()
        }
    }

    Timer {
        id: returnPause
        objectName: "returnPause"
        interval: 300
        onTriggered: view._showReturnInvoiceConfirmation(view.pendingReturn)
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.controller
        function onSuccessDialogRequested(message: string, title: string) {
            DialogHelper.showSuccessDialog(view, message, title)
        }
        function onSupplierPageRequested(supplier, purchaseId) {
            PurchaseEntry.openSupplier(view, supplier, purchaseId)
        }
        function onSupplierChosen(supplier) {
            PurchaseEntry.openSupplier(view, supplier)
        }
        function onIsPrintingThermalChanged() {
            view._setWaiting(view.controller.isPrintingThermal)
        }
    }

    // A tap that hits no control takes the focus from the search field.
    MouseArea {
        anchors.fill: parent
        onClicked: view.forceActiveFocus()
    }

    // ---- title bar with the two tabs ------------------------------------------------------
    Rectangle {
        id: header
        width: parent.width
        height: 108
        color: AppTheme.headerBackground

        AppIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: AppTheme.spacingSm
            y: 10
            iconName: "arrow_forward"
            iconColor: AppTheme.textPrimary
            toolTip: "رجوع"
            onClicked: view.goBack()
        }
        Label {
            objectName: "purchasesTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 16
            text: "سجل المشتريات"
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        AppTabBar {
            id: tabs
            objectName: "purchasesTabs"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width - 32, 560)
            accent: view.teal
            currentIndex: view.currentTab
            onCurrentIndexChanged: view.currentTab = currentIndex
            AppTabButton { objectName: "tabActive"; text: "المشتريات"; iconName: "shopping_bag" }
            AppTabButton { objectName: "tabReturned"; text: "المرتجعات والملغاة"; iconName: "assignment_return" }
        }
    }

    ResponsiveContent {
        anchors.top: header.bottom
        anchors.topMargin: AppTheme.spacingMd
        anchors.bottom: parent.bottom
        width: parent.width
        maxWidth: 1050

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            spacing: AppTheme.spacingMd

            // ---- figures ---------------------------------------------------------------------
            RowLayout {
                Layout.fillWidth: true
                spacing: AppTheme.spacingSmPlus
                Repeater {
                    model: [
                        { key: "total", title: "إجمالي المشتريات", glyph: "shopping_cart", tone: "teal" },
                        { key: "credit", title: "مشتريات آجلة", glyph: "schedule", tone: "orange" },
                        { key: "cash", title: "مشتريات نقدي", glyph: "payments", tone: "success" }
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
                        padding: AppTheme.spacingMd
                        readonly property real amount: {
                            const c = view.controller
                            if (!c)
                                return 0
                            return key === "total" ? c.totalPurchases
                                 : key === "credit" ? c.creditPurchases : c.cashPurchases
                        }
                        ColumnLayout {
                            anchors.fill: parent
                            spacing: AppTheme.spacingXsPlus
                            RowLayout {
                                spacing: AppTheme.spacingXsPlus
                                Rectangle {
                                    width: 28
                                    height: 28
                                    radius: AppTheme.radiusXs
                                    color: AppTheme.alpha(statCard.tint, 0.12)
                                    AppIcon { anchors.centerIn: parent; name: statCard.glyph; size: AppTheme.iconSizeSm; color: statCard.tint }
                                }
                                Label {
                                    text: statCard.title
                                    font.pixelSize: AppTheme.fontSmall
                                    font.weight: Font.Bold
                                    color: AppTheme.textSecondary
                                }
                            }
                            // Scaled down to fit, never cut.
                            Item {
                                Layout.fillWidth: true
                                implicitHeight: valueLabel.implicitHeight
                                Label {
                                    id: valueLabel
                                    objectName: "statValue"
                                    anchors.left: parent.left
                                    text: SmartFormatter.money(statCard.amount, view.currencySymbol)
                                    font.pixelSize: AppTheme.fontTitle
                                    font.weight: Font.Bold
                                    color: statCard.tint
                                    transformOrigin: Item.Right
                                    scale: implicitWidth > parent.width && implicitWidth > 0 ? parent.width / implicitWidth : 1
                                }
                            }
                        }
                    }
                }
            }

            // ---- search ------------------------------------------------------------------------
            AppTextField {
                id: search
                objectName: "purchasesSearchField"
                Layout.fillWidth: true
                iconName: "search"
                iconColor: view.teal
                placeholderText: "ابحث برقم الفاتورة، مورد..."
                clearButton: true
                text: view.controller ? view.controller.searchQuery : ""
                onTextEdited: view.controller.searchQuery = search.text
            }

            // ---- quick date filters ---------------------------------------------------------
            DateFilterChips {
                Layout.fillWidth: true
                Layout.preferredHeight: 42
                chipHeight: 42
                accent: view.teal
                markPickers: true
                activeKey: view.controller ? view.controller.activeFilterKey : "all"
                onChosen: key => view._applyQuickFilter(key)
            }

            // ---- the filter in force ----------------------------------------------------------
            RowLayout {
                objectName: "activeFilterLine"
                Layout.fillWidth: true
                visible: view.controller !== null && view.controller.filterType !== "all"
                spacing: AppTheme.spacingSm
                AppIcon { name: "filter_alt"; size: AppTheme.iconSizeSmPlus; color: view.teal }
                Label {
                    objectName: "activeFilterLabel"
                    Layout.fillWidth: true
                    text: view.controller ? view.controller.activeFilterLabel : ""
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft
                    font.pixelSize: AppTheme.fontBody
                    font.weight: Font.Bold
                    color: view.teal
                }
                AppButton {
                    objectName: "clearFilterButton"
                    implicitHeight: 30
                    variant: "tonal"
                    accent: AppTheme.danger
                    text: "إلغاء"
                    onClicked: view.controller.filterPurchasesByDate("all", null)
                }
            }

            // ---- the two tabs -------------------------------------------------------------------
            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: view.currentTab

                Repeater {
                    model: [
                        { name: "active", emptyText: "لا توجد مشتريات مسجلة حتى الآن", glyph: "shopping_bag" },
                        { name: "returned", emptyText: "لا توجد فواتير ملغاة أو مرتجعة حتى الآن", glyph: "undo" }
                    ]
                    delegate: Item {
                        id: page
                        required property var modelData
                        required property int index
                        readonly property string name: modelData.name
                        readonly property string emptyText: modelData.emptyText
                        readonly property string glyph: modelData.glyph
                        objectName: name + "Page"

                        ListShimmer {
                            anchors.fill: parent
                            visible: view.controller !== null && view.controller.isLoading
                            itemHeight: 90
                            itemCount: 6
                        }

                        Column {
                            objectName: "emptyState"
                            anchors.centerIn: parent
                            spacing: AppTheme.spacingMdPlus
                            visible: view.controller !== null && !view.controller.isLoading && list.count === 0
                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: 96
                                height: 96
                                radius: 48
                                color: AppTheme.alpha(view.teal, 0.1)
                                AppIcon { anchors.centerIn: parent; name: page.glyph; size: 46; color: view.teal }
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
                            objectName: page.name + "List"
                            anchors.fill: parent
                            visible: view.controller !== null && !view.controller.isLoading
                            clip: true
                            spacing: AppTheme.spacingMd
                            // Room at the end for the floating button.
                            bottomMargin: 96
                            reuseItems: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: !view.controller ? null
                                 : page.index === 0 ? view.controller.activePurchases : view.controller.returnedPurchases
                            ScrollBar.vertical: AppScrollBar { }
                            delegate: purchaseCard
                        }
                    }
                }
            }
        }
    }

    // ---- floating button: a new purchase ----------------------------------------------------
    RoundButton {
        id: addButton
        objectName: "addPurchaseButton"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: AppTheme.spacingXl
        width: 60
        height: 60
        hoverEnabled: true
        onClicked: view._showAddPurchaseDialog()
        ToolTip.visible: hovered
        ToolTip.text: "فاتورة شراء جديدة"
        ToolTip.delay: 600
        background: Rectangle {
            radius: width / 2
            color: addButton.down ? Qt.darker(view.teal, 1.15) : addButton.hovered ? Qt.darker(view.teal, 1.06) : view.teal
            Rectangle {
                z: -1
                anchors.fill: parent
                anchors.topMargin: AppTheme.spacingXs
                anchors.bottomMargin: -4
                radius: width / 2
                color: AppTheme.buttonShadow
            }
        }
        contentItem: AppIcon { name: "add"; size: 30; color: "white" }
    }
    // ---- one purchase -------------------------------------------------------------------------------
    Component {
        id: purchaseCard
        AbstractButton {
            id: card
            required property int index
            required property purchaseModel purchase
            required property string title
            required property string dateText
            required property double total
            required property double discount
            required property int itemsCount
            required property string paymentType
            required property var supplierId
            required property bool isReturn
            required property bool isDeleted

            readonly property string supplierName: view.controller && supplierId !== null && supplierId !== undefined
                                                   ? (view.controller.supplierNames[String(supplierId)] || "") : ""
            readonly property color stateColor: isDeleted ? AppTheme.textSecondary
                                              : isReturn ? AppTheme.danger
                                              : paymentType === "cash" ? AppTheme.success
                                              : paymentType === "credit" ? AppTheme.orange : AppTheme.warning
            readonly property string stateIcon: isDeleted ? "block" : isReturn ? "undo" : "receipt_long"

            objectName: "purchaseCard_" + index
            width: ListView.view ? ListView.view.width : 600
            implicitHeight: 92
            hoverEnabled: true
            onClicked: view._showInvoiceDetails(card.purchase)

            background: Rectangle {
                radius: AppTheme.radiusCard
                color: card.hovered ? Qt.tint(AppTheme.card, AppTheme.hover) : AppTheme.card
                border.width: 1
                border.color: AppTheme.border
            }

            contentItem: RowLayout {
                spacing: AppTheme.spacingMd
                Rectangle {
                    Layout.leftMargin: AppTheme.spacingMd
                    width: 52
                    height: 52
                    radius: AppTheme.radiusCard
                    color: AppTheme.alpha(card.stateColor, 0.12)
                    AppIcon { anchors.centerIn: parent; name: card.stateIcon; size: AppTheme.iconSizeXl; color: card.stateColor }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    Label {
                        objectName: "cardTitle"
                        Layout.fillWidth: true
                        text: card.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        font.strikeout: card.isDeleted
                        color: card.isDeleted ? AppTheme.textSecondary : AppTheme.textPrimary
                    }
                    RowLayout {
                        visible: card.supplierName.length > 0
                        spacing: AppTheme.spacingXs
                        AppIcon { name: "factory"; size: AppTheme.iconSizeXs; color: AppTheme.textSecondary }
                        Label {
                            objectName: "cardSupplier"
                            Layout.fillWidth: true
                            text: card.supplierName
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                    RowLayout {
                        spacing: AppTheme.spacingXs
                        AppIcon { name: "calendar_today"; size: 13; color: AppTheme.textSecondary }
                        Label {
                            objectName: "cardDate"
                            text: card.dateText
                            font.pixelSize: AppTheme.fontSmall
                            color: AppTheme.textSecondary
                        }
                    }
                }

                ColumnLayout {
                    spacing: AppTheme.spacingXs
                    Label {
                        objectName: "cardTotal"
                        Layout.alignment: Qt.AlignRight
                        text: SmartFormatter.money(card.total, view.currencySymbol)
                        font.pixelSize: AppTheme.fontBodyLarge
                        font.weight: Font.Bold
                        font.strikeout: card.isDeleted
                        color: card.isDeleted ? AppTheme.textSecondary : view.teal
                    }
                    Rectangle {
                        Layout.alignment: Qt.AlignRight
                        implicitWidth: countLabel.implicitWidth + 14
                        implicitHeight: countLabel.implicitHeight + 6
                        radius: 6
                        color: AppTheme.alpha(AppTheme.textSecondary, 0.1)
                        Label {
                            id: countLabel
                            anchors.centerIn: parent
                            text: card.itemsCount + " أصناف"
                            font.pixelSize: AppTheme.fontCaption
                            font.weight: Font.Bold
                            color: AppTheme.textSecondary
                        }
                    }
                    Label {
                        objectName: "cardDiscount"
                        Layout.alignment: Qt.AlignRight
                        visible: card.discount > 0
                        text: "خصم: " + SmartFormatter.format(card.discount)
                        font.pixelSize: AppTheme.fontCaption
                        font.weight: Font.Bold
                        color: AppTheme.danger
                    }
                }

                Item {
                    Layout.rightMargin: AppTheme.spacingSm
                    implicitWidth: 40
                    implicitHeight: 40
                    AppIcon {
                        objectName: "archivedMark"
                        anchors.centerIn: parent
                        visible: card.isDeleted
                        name: "inventory"
                        size: AppTheme.iconSizeMd
                        color: AppTheme.textSecondary
                    }
                    AppIconButton {
                        objectName: "deletePurchaseButton"
                        anchors.centerIn: parent
                        visible: !card.isDeleted
                        iconName: "delete_outline"
                        iconColor: AppTheme.danger
                        toolTip: "إلغاء وأرشفة"
                        onClicked: view._showDeleteConfirmation(card.purchase)
                    }
                }
            }
        }
    }

    // ---- sheets and dialogs ---------------------------------------------------------------------
    Component {
        id: invoiceSheet
        PurchaseInvoiceSheet { }
    }

    Component {
        id: waitComponent
        AppDialog {
            objectName: "thermalWaitDialog"
            maxWidth: 160
            closePolicy: Popup.NoAutoClose
            contentItem: Item {
                implicitHeight: 120
                ProgressRing {
                    anchors.centerIn: parent
                    width: 44
                    height: 44
                    color: view.teal
                }
            }
        }
    }

    // The suppliers to buy from.
    Component {
        id: supplierPickerSheet
        AppBottomSheet {
            id: pickerSheet
            objectName: "supplierPickerSheet"
            content: Component {
                Item {
                    width: parent ? parent.width : 500
                    implicitHeight: Math.min(pickerColumn.implicitHeight + 24, pickerSheet.windowHeight * 0.8)
                    height: implicitHeight

                    ColumnLayout {
                        id: pickerColumn
                        anchors.fill: parent
                        anchors.leftMargin: AppTheme.spacingLgPlus
                        anchors.rightMargin: AppTheme.spacingLgPlus
                        anchors.bottomMargin: AppTheme.spacingLg
                        spacing: AppTheme.spacingSm
                        Label {
                            Layout.fillWidth: true
                            text: "اختر المورد لإنشاء الفاتورة"
                            horizontalAlignment: Text.AlignLeft
                            font.pixelSize: AppTheme.fontTitle
                            font.weight: Font.Bold
                            color: AppTheme.textPrimary
                        }
                        Label {
                            objectName: "noSuppliers"
                            Layout.fillWidth: true
                            Layout.topMargin: AppTheme.spacingLg
                            Layout.bottomMargin: AppTheme.spacingLg
                            visible: supplierList.count === 0
                            text: "لا يوجد موردين مسجلين"
                            horizontalAlignment: Text.AlignHCenter
                            font.pixelSize: AppTheme.fontBody
                            color: AppTheme.textSecondary
                        }
                        ListView {
                            id: supplierList
                            objectName: "supplierList"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Layout.preferredHeight: contentHeight
                            visible: count > 0
                            clip: true
                            boundsBehavior: Flickable.StopAtBounds
                            model: view.controller ? view.controller.supplierChoices : []
                            ScrollBar.vertical: AppScrollBar { }
                            delegate: AppListRow {
                                id: supplierRow
                                required property supplierChoice modelData
                                required property int index
                                objectName: "supplier_" + index
                                width: ListView.view ? ListView.view.width : 400
                                iconName: "person"
                                iconColor: view.teal
                                text: supplierRow.modelData.name
                                onClicked: {
                                    const id = supplierRow.modelData.id
                                    pickerSheet.close()
                                    view.controller.chooseSupplier(id)
                                }
                            }
                        }
                        AppButton {
                            objectName: "cancelPickerButton"
                            Layout.fillWidth: true
                            variant: "text"
                            accent: AppTheme.textSecondary
                            text: "إلغاء"
                            onClicked: AppDialogs.closeTopDialog()
                        }
                    }
                }
            }
        }
    }

    // The month and year filters' sheets.
    Component {
        id: monthSheet
        MonthFilterSheet { accent: view.teal }
    }
    Component {
        id: yearSheet
        YearFilterSheet { accent: view.teal }
    }
}
