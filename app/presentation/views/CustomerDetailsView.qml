pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// The account of one customer: the balance and the totals, the account's
// entries and the customer's sales in two tabs, and every act and print of
// the account (payment, new invoice, statement, debt, discount, profit,
// edit, delete). The page registers the customer's account controller under
// the customer's id (the name when there is none) and disposes it when it
// closes; everything it shows comes from that controller.
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested().
Rectangle {
    id: view

    required property personModel customer
    readonly property CustomerDetailsController controller:
        scope.controller("CustomerDetailsController", CustomerAccounts.registerFor(view.customer)) as CustomerDetailsController
    readonly property CurrencyService currency: Registry.isRegistered("CurrencyService")
                                                ? Registry.get("CurrencyService") as CurrencyService : null
    readonly property string currencySymbol: currency ? currency.symbol : "ج.م"
    readonly property color balanceColor: controller && controller.currentBalance < 0 ? AppTheme.danger : AppTheme.success

    signal backRequested()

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
    function _showPaymentDialog(): QtObject {
        return AppDialogs.open(view, paymentDialog, { controller: view.controller })
    }
    function _showIncreaseDebtDialog(): QtObject {
        return AppDialogs.open(view, debtDialog, { controller: view.controller })
    }
    function _showDiscountDialog(): QtObject {
        return AppDialogs.open(view, discountDialog, { controller: view.controller })
    }
    function _showEditTransactionDialog(entry: vaultTransactionModel): QtObject {
        return AppDialogs.open(view, editEntryDialog, { controller: view.controller, entry: entry })
    }
    function _showDeleteTransactionDialog(entry: vaultTransactionModel): QtObject {
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من أرشفة هذه المعاملة؟\nسيتم إهمال المبلغ وإعادة حساب رصيد العميل فوراً.",
                                        function () { view.controller.deleteTransaction(entry) },
                                        { title: "أرشفة المعاملة", confirmText: "تأكيد الأرشفة", cancelText: "إلغاء" })
    }
    function _showProfessionalDeleteDialog(action: var): QtObject {
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من إلغاء وأرشفة هذه الفاتورة؟ سيتم عكس كافة تأثيراتها المالية واستعادة المخزون.",
                                        action, { title: "إلغاء وأرشفة الفاتورة", confirmText: "حذف نهائياً", cancelText: "إلغاء" })
    }
    function _confirmFullSaleReturn(sale: saleModel): QtObject {
        return AppDialogs.open(view, returnDialog, { controller: view.controller, sale: sale })
    }
    function _showSaleInvoiceDetails(sale: saleModel): QtObject {
        invoiceSheet.sale = sale
        return AppBottomSheets.show(view, invoiceSheet.component, function (next) {
            if (next === "edit")
                view._showEditInstructions(sale)
            else if (next === "return")
                view._confirmFullSaleReturn(sale)
        })
    }
    function _showEditInstructions(sale: saleModel): QtObject {
        return DialogHelper.showEditInstructionsDialog(view, function () {
            if (Registry.isRegistered("SalesController"))
                (Registry.get("SalesController") as SalesController).loadSaleForEdit(sale)
        })
    }
    function _showEditCustomerBottomSheet(): QtObject {
        return AppBottomSheets.show(view, editSheet)
    }
    function _confirmDelete(): QtObject {
        // The controller tells once the customer is archived (or why not).
        return AppDialogs.confirmDelete(view, "هل أنت متأكد من حذف هذا العميل؟ سيتم حذف كافة السجلات والبيانات المرتبطة به نهائياً.",
                                        function () { view.controller.deleteCustomer() },
                                        { title: "حذف العميل", confirmText: "حذف نهائياً", cancelText: "تراجع" })
    }
    function _showCustomerProfitDetailsSheet(): QtObject {
        return AppBottomSheets.show(view, profitSheet, function (next) {
            if (next === "newInvoice")
                view.controller.startNewInvoice()
        })
    }
    function _buildMoreActionsSheet(): QtObject {
        return AppBottomSheets.show(view, moreSheet, function (key) {
            switch (key) {
            case "statement": view._showStatementOptions(); break
            case "debt": view._showIncreaseDebtDialog(); break
            case "discount": view._showDiscountDialog(); break
            case "profit": view._showCustomerProfitDetailsSheet(); break
            }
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
        options.accent = AppTheme.success
        return AppDatePickers.pickDateRange(view, options, function (range) {
            view.controller.printAccountStatement(range.start, range.end)
        })
    }
    function _showMultiInvoicePickerSheet(): QtObject {
        controller.clearSelection()
        return AppBottomSheets.show(view, pickerSheet, function (next) {
            if (next === "print")
                view.controller.printSelectedInvoices()
        })
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: view.controller
        function onSuccessDialogRequested(message, title) { DialogHelper.showSuccessDialog(view, message, title) }
        function onLeavePageRequested() { view.goBack() }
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
            objectName: "customerTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 320)
            elide: Text.ElideRight
            text: view.controller ? view.controller.customerName : ""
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
                objectName: "profitButton"
                iconName: "insights"
                iconColor: AppTheme.success
                toolTip: "تحليل الأرباح"
                onClicked: view._showCustomerProfitDetailsSheet()
            }
            AppIconButton {
                objectName: "editCustomerButton"
                iconName: "manage_accounts"
                iconColor: AppTheme.success
                toolTip: "تعديل"
                onClicked: view._showEditCustomerBottomSheet()
            }
            AppIconButton {
                objectName: "deleteCustomerButton"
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
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "الرصيد الحالي"
                    font.pixelSize: AppTheme.fontBody
                    color: AppTheme.textSecondary
                }
                Label {
                    objectName: "currentBalance"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: view.controller ? view.money(view.controller.currentBalance) : ""
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    color: view.balanceColor
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                AccountSummaryCard {
                    objectName: "salesCard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    tint: AppTheme.info
                    iconName: "shopping_cart"
                    label: "المبيعات"
                    amountText: view.controller ? view.money(view.controller.totalSales) : ""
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

            // ---- tabs --------------------------------------------------------------------
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(parent.width, 520)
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
                        model: ["المعاملات", "المبيعات"]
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
                                color: tab.checked ? AppTheme.success : "transparent"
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
                    onPrintRequested: entry => view.controller.printTransaction(entry)
                    onEditRequested: entry => view._showEditTransactionDialog(entry)
                    onArchiveRequested: entry => view._showDeleteTransactionDialog(entry)
                }
                CustomerSalesList {
                    objectName: "salesTab"
                    controller: view.controller
                    currencySymbol: view.currencySymbol
                    onSaleOpened: sale => view._showSaleInvoiceDetails(sale)
                    onCancelRequested: sale => view._showProfessionalDeleteDialog(function () { view.controller.deleteSale(sale) })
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
                objectName: "receivePaymentButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.success
                iconName: "volunteer_activism"
                label: "قبض دفعة"
                onClicked: view._showPaymentDialog()
            }
            Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 30; color: AppTheme.border }
            AccountActionButton {
                objectName: "newInvoiceButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.info
                iconName: "add_shopping_cart"
                label: "فاتورة جديدة"
                onClicked: view.controller.startNewInvoice()
            }
            Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: 30; color: AppTheme.border }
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

    // The thermal receipt is being made: nothing can be pressed meanwhile.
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
    Component { id: debtDialog; CustomerDebtDialog { } }
    Component { id: discountDialog; AccountDiscountDialog { } }
    Component { id: editEntryDialog; EditAccountEntryDialog { } }
    Component { id: returnDialog; FullSaleReturnDialog { } }
    Component {
        id: editSheet
        EditPersonSheet { controller: view.controller }
    }
    Component {
        id: profitSheet
        CustomerProfitSheet { controller: view.controller; currencySymbol: view.currencySymbol }
    }
    Component {
        id: pickerSheet
        InvoicePickerSheet { controller: view.controller; currencySymbol: view.currencySymbol }
    }
    QtObject {
        id: invoiceSheet
        property saleModel sale
        property Component component: Component {
            AccountInvoiceSheet { controller: view.controller; sale: invoiceSheet.sale; currencySymbol: view.currencySymbol }
        }
    }
    Component {
        id: moreSheet
        AccountActionsSheet {
            title: "خيارات إضافية"
            actions: [
                { key: "statement", label: "كشف حساب العميل", icon: "description", tint: AppTheme.violet },
                { key: "debt", label: "تسجيل زيادة دين", icon: "request_quote", tint: AppTheme.amber },
                { key: "discount", label: "إضافة خصم للعميل", icon: "local_offer", tint: AppTheme.pink },
                { key: "profit", label: "تحليل أرباح العميل", icon: "trending_up", tint: AppTheme.success }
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
