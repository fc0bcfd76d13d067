pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The account of one supplier: the balance and the totals, the account's
// entries, the supplier's purchases and the products linked to the supplier
// in three tabs, and every act and print of the account (payment, new
// purchase, statement, earned discount, edit, delete). The page registers
// the supplier's account controller under the supplier's id (the name when
// there is none) and disposes it when it closes; everything it shows comes
// from that controller.
//
// Opened with editPurchaseId, the account opens that purchase for editing
// once it has loaded. The purchase entry sheet is opened through
// purchaseSheetRequested(controller.purchaseSheet): the screen that owns the
// sheet connects to it (openPurchaseSheet is the one place it is asked for).
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested().
Rectangle {
    id: view

    required property personModel supplier
    // The purchase to open for editing once the account has loaded, or null.
    property var editPurchaseId: null
    readonly property SupplierDetailsController controller:
        scope.controller("SupplierDetailsController", SupplierAccounts.registerFor(view.supplier, view.editPurchaseId)) as SupplierDetailsController
    readonly property CurrencyService currency: Registry.isRegistered("CurrencyService")
                                                ? Registry.get("CurrencyService") as CurrencyService : null
    readonly property string currencySymbol: currency ? currency.symbol : "ج.م"
    readonly property color balanceColor: controller && controller.currentBalance < 0 ? AppTheme.danger : AppTheme.skyBlue

    signal backRequested()
    // The purchase entry sheet is to open over this model (a new purchase
    // with an empty cart, or a stored purchase loaded to edit).
    signal purchaseSheetRequested(NewPurchaseSheetModel model)

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    PageScope { id: scope }

    function money(value: real): string {
        return SmartFormatter.money(value, currencySymbol)
    }

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === view)
            StackView.view.pop()
    }

    // ---- what the page opens ------------------------------------------------------------
    function openPurchaseSheet(): void {
        purchaseSheetRequested(view.controller.purchaseSheet)
        // The sheet works on this page's cart: closed unsaved, the cart
        // stays here for the next time.
        PurchaseEntry.show(view, view.controller.purchaseSheet)
    }
    function _showPaymentDialog(): QtObject {
        return AppDialogs.open(view, paymentDialog, { controller: view.controller })
    }
    function _showDiscountDialog(): QtObject {
        return AppDialogs.open(view, discountDialog, { controller: view.controller })
    }
    function _showEditTransactionDialog(entry: vaultTransactionModel): QtObject {
        return AppDialogs.open(view, editEntryDialog, { controller: view.controller, entry: entry })
    }
    function _showDeleteTransactionDialog(entry: vaultTransactionModel): QtObject {
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من أرشفة هذه المعاملة؟\nسيتم إهمال المبلغ وإعادة حساب رصيد المورد فوراً.",
                                        function () { view.controller.deleteTransaction(entry) },
                                        { title: "أرشفة المعاملة", confirmText: "تأكيد الأرشفة", cancelText: "إلغاء" })
    }
    function _showProfessionalDeleteDialog(action: var): QtObject {
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من إلغاء وأرشفة هذه الفاتورة؟ سيتم عكس كافة تأثيراتها المالية واستعادة المخزون.",
                                        action, { title: "إلغاء وأرشفة الفاتورة", confirmText: "حذف نهائياً", cancelText: "إلغاء" })
    }
    function _confirmFullReturn(purchase: purchaseModel): QtObject {
        return AppDialogs.confirmAction(view, "تأكيد الإرجاع",
                                        "هل أنت متأكد من إرجاع الفاتورة " + view.controller.invoiceLabelOf(purchase) + " بالكامل؟\n"
                                        + "سيتم تخفيض الدين بمبلغ " + SmartFormatter.format(purchase.total) + ".",
                                        "نعم، إرجاع", AppTheme.danger,
                                        function () { view.controller.processReturn(purchase) }, { icon: "undo" })
    }
    function _showInvoiceDetails(purchase: purchaseModel): QtObject {
        invoiceSheet.purchase = purchase
        return AppBottomSheets.show(view, invoiceSheet.component, function (next) {
            if (next === "edit")
                view._showEditInstructions(purchase)
            else if (next === "return")
                view._confirmFullReturn(purchase)
        })
    }
    function _showEditInstructions(purchase: purchaseModel): QtObject {
        return DialogHelper.showEditInstructionsDialog(view, function () { view.controller.startEditingPurchase(purchase) })
    }
    function _showEditSupplierBottomSheet(): QtObject {
        return AppBottomSheets.show(view, editSheet)
    }
    function _confirmDelete(): QtObject {
        // The controller tells once the supplier is archived (or why not).
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من حذف هذا المورد؟ سيتم حذف كافة السجلات والبيانات المرتبطة به نهائياً.",
                                        function () { view.controller.deleteSupplier() },
                                        { title: "حذف المورد", confirmText: "حذف نهائياً", cancelText: "تراجع" })
    }
    function _buildMoreActionsSheet(): QtObject {
        return AppBottomSheets.show(view, moreSheet, function (key) {
            if (key === "statement")
                view._showStatementOptions()
            else if (key === "discount")
                view._showDiscountDialog()
        })
    }
    function _showStatementOptions(): QtObject {
        return AppBottomSheets.show(view, statementSheet, function (key) {
            switch (key) {
            case "full": view.controller.printAccountStatement(); break
            case "period": view._pickStatementPeriod(); break
            case "pick": view._showMultiInvoicePickerSheet(); break
            }
        })
    }
    function _pickStatementPeriod(): QtObject {
        const options = view.controller.statementDateBounds()
        options.accent = AppTheme.skyBlue
        return AppDatePickers.pickDateRange(view, options, function (range) {
            view.controller.printAccountStatement(range.start, range.end)
        })
    }
    function _showMultiInvoicePickerSheet(): QtObject {
        controller.clearSelection()
        return AppBottomSheets.show(view, pickerSheet)
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.controller
        function onSuccessDialogRequested(message, title) { DialogHelper.showSuccessDialog(view, message, title) }
        // Only this page closes: a notice still showing stays where it is.
        function onLeavePageRequested() { view.goBack() }
        function onPurchaseSheetRequested() { view.openPurchaseSheet() }
    }

    // ---- title bar --------------------------------------------------------------------------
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
            objectName: "supplierTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 240)
            elide: Text.ElideRight
            text: view.controller ? view.controller.supplierName : ""
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            AppIconButton {
                objectName: "editSupplierButton"
                iconName: "manage_accounts"
                iconColor: AppTheme.skyBlue
                toolTip: "تعديل"
                onClicked: view._showEditSupplierBottomSheet()
            }
            AppIconButton {
                objectName: "deleteSupplierButton"
                iconName: "delete"
                iconColor: AppTheme.danger
                toolTip: "حذف"
                onClicked: view._confirmDelete()
            }
        }
    }

    ResponsiveContent {
        anchors.top: header.bottom
        anchors.bottom: bottomBar.top
        width: parent.width
        maxWidth: 1050

        ColumnLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            // ---- balance -----------------------------------------------------------------
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: balanceColumn.implicitHeight + 28
                radius: AppTheme.radiusCard
                color: AppTheme.card
                border.color: AppTheme.border
                ColumnLayout {
                    id: balanceColumn
                    anchors.centerIn: parent
                    width: parent.width - 28
                    spacing: 4
                    Label {
                        Layout.alignment: Qt.AlignHCenter
                        text: "الرصيد الحالي"
                        font.pixelSize: 14
                        color: AppTheme.textSecondary
                    }
                    Label {
                        objectName: "currentBalance"
                        Layout.alignment: Qt.AlignHCenter
                        text: view.controller ? view.money(view.controller.currentBalance) : ""
                        font.pixelSize: 28
                        font.weight: Font.Bold
                        color: view.balanceColor
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        spacing: 10
                        AccountSummaryCard {
                            objectName: "purchasesCard"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: AppTheme.skyBlue
                            iconName: "inventory_2"
                            label: "المشتريات"
                            amountText: view.controller ? view.money(view.controller.totalPurchases) : ""
                        }
                        AccountSummaryCard {
                            objectName: "paidCard"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: AppTheme.success
                            iconName: "payments"
                            label: "المدفوع"
                            amountText: view.controller ? view.money(view.controller.totalPaid) : ""
                        }
                        AccountSummaryCard {
                            objectName: "remainingCard"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: view.balanceColor
                            iconName: "account_balance_wallet"
                            label: "المتبقي"
                            amountText: view.controller ? view.money(view.controller.currentBalance) : ""
                        }
                    }
                }
            }

            // ---- tabs --------------------------------------------------------------------
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(parent.width, 560)
                Layout.preferredHeight: 46
                radius: 23
                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.05) : AppTheme.alpha(AppTheme.archived, 0.12)
                TabBar {
                    id: tabs
                    objectName: "accountTabs"
                    anchors.fill: parent
                    anchors.margins: 4
                    currentIndex: 0
                    background: Item { }
                    Repeater {
                        model: ["المعاملات", "المشتريات", "المنتجات"]
                        delegate: TabButton {
                            id: tab
                            required property string modelData
                            required property int index
                            objectName: "tab" + index
                            height: tabs.height
                            text: modelData
                            font.family: AppTheme.fontFamily
                            font.pixelSize: AppTheme.fontBody
                            font.weight: checked ? Font.Bold : Font.Medium
                            contentItem: Label {
                                text: tab.text
                                font: tab.font
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                color: tab.checked ? "white" : AppTheme.textSecondary
                            }
                            background: Rectangle {
                                radius: height / 2
                                color: tab.checked ? AppTheme.skyBlue : "transparent"
                            }
                        }
                    }
                }
            }

            StackLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: tabs.currentIndex
                CustomerTransactionsList {
                    objectName: "transactionsTab"
                    entryModel: view.controller.transactions
                    loading: view.controller.isLoading
                    emptyText: "لا توجد معاملات مالية"
                    emptyBadge: true
                    onEditRequested: entry => view._showEditTransactionDialog(entry)
                    onPrintRequested: entry => view.controller.printTransaction(entry)
                    onArchiveRequested: entry => view._showDeleteTransactionDialog(entry)
                }
                SupplierPurchasesList {
                    objectName: "purchasesTab"
                    controller: view.controller
                    currencySymbol: view.currencySymbol
                    onPurchaseOpened: purchase => view._showInvoiceDetails(purchase)
                    onCancelRequested: purchase => view._showProfessionalDeleteDialog(function () { view.controller.deletePurchase(purchase) })
                }
                // ---- the products tab
                Item {
                    objectName: "productsTab"
                    ListShimmer {
                        anchors.fill: parent
                        visible: view.controller.isLoading
                        itemHeight: 120
                        itemCount: 9
                    }
                    AccountEmptyState {
                        objectName: "noProducts"
                        anchors.centerIn: parent
                        visible: !view.controller.isLoading && productGrid.count === 0
                        message: "لا توجد منتجات مرتبطة"
                    }
                    GridView {
                        id: productGrid
                        objectName: "productsGrid"
                        anchors.fill: parent
                        anchors.topMargin: 8
                        visible: !view.controller.isLoading
                        clip: true
                        cellWidth: width / 3
                        cellHeight: (cellWidth - 10) / 0.72 + 10
                        boundsBehavior: Flickable.StopAtBounds
                        model: view.controller.supplierProducts
                        ScrollBar.vertical: ScrollBar { }
                        delegate: Item {
                            id: cell
                            required property string name
                            required property productModel product
                            required property string stockText
                            width: productGrid.cellWidth
                            height: productGrid.cellHeight
                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: 5
                                radius: AppTheme.radiusSm
                                color: AppTheme.card
                                border.color: AppTheme.border
                                ColumnLayout {
                                    anchors.fill: parent
                                    spacing: 0
                                    Rectangle {
                                        Layout.fillWidth: true
                                        Layout.preferredHeight: parent.height * 3 / 8
                                        radius: AppTheme.radiusSm
                                        color: AppTheme.alpha(AppTheme.skyBlue, 0.08)
                                        AppIcon { anchors.centerIn: parent; name: "inventory_2"; size: 26; color: AppTheme.skyBlue }
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        Layout.fillHeight: true
                                        Layout.margins: 8
                                        spacing: 2
                                        Label {
                                            Layout.fillWidth: true
                                            horizontalAlignment: Text.AlignLeft
                                            text: cell.name
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                            font.pixelSize: 12
                                            font.weight: Font.DemiBold
                                            color: AppTheme.textPrimary
                                        }
                                        Item { Layout.fillHeight: true }
                                        Label {
                                            text: view.money(cell.product.costPrice)
                                            font.pixelSize: 12
                                            font.weight: Font.Bold
                                            color: AppTheme.skyBlue
                                        }
                                        RowLayout {
                                            spacing: 3
                                            AppIcon { name: "view_in_ar"; size: 12; color: AppTheme.textSecondary }
                                            Label {
                                                text: "\u2066" + cell.stockText + "\u2069"
                                                font.pixelSize: 10
                                                color: AppTheme.textSecondary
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

    // ---- bottom bar ------------------------------------------------------------------------------
    Rectangle {
        id: bottomBar
        anchors.bottom: parent.bottom
        width: parent.width
        height: 76
        color: AppTheme.card
        Rectangle { width: parent.width; height: 1; color: AppTheme.border }
        RowLayout {
            anchors.centerIn: parent
            width: Math.min(parent.width - 24, 560)
            height: 60
            spacing: 0
            AccountActionButton {
                objectName: "payButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.orange
                iconName: "payments"
                label: "تسديد دفعة"
                onClicked: view._showPaymentDialog()
            }
            Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 24; color: AppTheme.border }
            AccountActionButton {
                objectName: "newPurchaseButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.info
                iconName: "add_shopping_cart"
                label: "شراء جديد"
                onClicked: view.controller.startNewPurchase()
            }
            Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 24; color: AppTheme.border }
            AccountActionButton {
                objectName: "moreActionsButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.textSecondary
                iconName: "more_horiz"
                label: "المزيد"
                onClicked: view._buildMoreActionsSheet()
            }
        }
    }

    // A thermal receipt is being made: nothing can be pressed meanwhile.
    Rectangle {
        objectName: "printingIndicator"
        anchors.fill: parent
        z: 100
        visible: view.controller && view.controller.isPrinting
        color: AppTheme.scrim
        MouseArea { anchors.fill: parent; hoverEnabled: true }
        Rectangle {
            anchors.centerIn: parent
            width: 96
            height: 96
            radius: 24
            color: AppTheme.dialogBackground
            BusyIndicator { anchors.centerIn: parent; running: parent.visible }
        }
    }

    // ---- dialogs and sheets ------------------------------------------------------------------------
    Component { id: paymentDialog; AccountPaymentDialog { } }
    Component { id: discountDialog; AccountDiscountDialog { } }
    Component { id: editEntryDialog; EditAccountEntryDialog { } }
    Component {
        id: editSheet
        EditPersonSheet { controller: view.controller }
    }
    Component {
        id: pickerSheet
        SupplierInvoicePickerSheet { controller: view.controller; currencySymbol: view.currencySymbol }
    }
    QtObject {
        id: invoiceSheet
        property purchaseModel purchase
        property Component component: Component {
            AccountInvoiceSheet {
                controller: view.controller
                purchase: invoiceSheet.purchase
                currencySymbol: view.currencySymbol
            }
        }
    }
    Component {
        id: moreSheet
        AccountActionsSheet {
            title: "خيارات إضافية"
            actions: [
                { key: "statement", label: "كشف حساب المورد", icon: "description", tint: AppTheme.purple },
                { key: "discount", label: "تسجيل خصم مكتسب", icon: "local_offer", tint: AppTheme.pink }
            ]
        }
    }
    Component {
        id: statementSheet
        AccountActionsSheet {
            title: "خيارات كشف الحساب"
            actions: [
                { key: "full", label: "كشف الحساب كاملاً", icon: "description", tint: AppTheme.purple },
                { key: "period", label: "كشف حساب لفترة محددة", icon: "date_range", tint: AppTheme.info },
                { key: "pick", label: "طباعة فاتورة محددة", icon: "print", tint: AppTheme.teal }
            ]
        }
    }
}
