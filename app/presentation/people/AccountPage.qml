pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Mervato

// What the account page of a customer and of a supplier share: the title
// bar (the name, the edit and delete buttons after the page's own), the
// balance with the three totals, the tab bar over the account's entries
// and the page's own tabs, the bottom bar (the payment, the page's "new"
// button, "المزيد"), the wait shown while a thermal receipt is made, and
// the dialogs and sheets both sides open: the payment, the discount, the
// correction and archiving of an entry, the edit of the person, the
// statement options with the period and the invoice picker, an invoice's
// sheet. `account` is the page's controller; its side chooses the words and
// the colours.
//
// Pushed on the root StackView, it pops itself on back; elsewhere it emits
// backRequested().
Rectangle {
    id: page

    property AccountDetailsController account: null
    readonly property bool supplier: account !== null && account.side === AccountDetailsController.Supplier
    readonly property color accent: supplier ? AppTheme.skyBlue : AppTheme.success
    readonly property string currencySymbol: SmartFormatter.currencySymbol
    readonly property color balanceColor: account && account.currentBalance < 0 ? AppTheme.danger : accent
    // The gaps of the header: under the caption, under the balance (above
    // the three totals), under the header (above the tabs) and under the
    // tabs; a supplier's header is a card with gaps of its own.
    readonly property int captionGap: supplier ? AppTheme.spacingXs : AppTheme.spacingXxs
    readonly property int balanceGap: supplier ? AppTheme.spacingLg : AppTheme.spacingMd
    readonly property int headerGap: supplier ? AppTheme.spacingLg : AppTheme.spacingMd
    readonly property int tabsGap: AppTheme.spacingMd
    // The page's own title bar buttons, before the edit and delete buttons.
    property alias headerActions: ownActions.data
    // The page's own tabs, after the entries.
    default property alias tabPages: tabStack.data
    // The rows of the "المزيد" sheet (as AccountActionsSheet's actions); the
    // page opens "statement" and "discount", the others come as moreActionChosen.
    property var moreActions: []
    // The invoice the invoice sheet shows next (the one of the page's side).
    property saleModel shownSale
    property purchaseModel shownPurchase

    signal backRequested()
    // The bottom bar's second button: a new invoice of the page's side.
    signal newInvoiceClicked()
    signal moreActionChosen(string key)

    color: AppTheme.pageBackground
    LayoutMirroring.enabled: true
    LayoutMirroring.childrenInherit: true
    focus: true

    function goBack(): void {
        backRequested()
        if (StackView.view && StackView.view.currentItem === page)
            StackView.view.pop()
    }

    // ---- what the page opens ------------------------------------------------------------
    function _showPaymentDialog(): QtObject {
        return AppDialogs.open(page, paymentDialog, { controller: page.account })
    }
    function _showDiscountDialog(): QtObject {
        return AppDialogs.open(page, discountDialog, { controller: page.account })
    }
    function _showEditTransactionDialog(entry: vaultTransactionModel): QtObject {
        return AppDialogs.open(page, editEntryDialog, { controller: page.account, entry: entry })
    }
    function _showDeleteTransactionDialog(entry: vaultTransactionModel): QtObject {
        return AppDialogs.confirmDelete(page, page.supplier
                                        ? "هل أنت متأكد من أرشفة هذه المعاملة؟\nسيتم إهمال المبلغ وإعادة حساب رصيد المورد فوراً."
                                        : "هل أنت متأكد من أرشفة هذه المعاملة؟\nسيتم إهمال المبلغ وإعادة حساب رصيد العميل فوراً.",
                                        function () { page.account.deleteTransaction(entry) },
                                        { title: "أرشفة المعاملة", confirmText: "تأكيد الأرشفة", cancelText: "إلغاء" })
    }
    function _showProfessionalDeleteDialog(action: var): QtObject {
        return AppDialogs.confirmDelete(page, "هل أنت متأكد من إلغاء وأرشفة هذه الفاتورة؟ سيتم عكس كافة تأثيراتها المالية واستعادة المخزون.",
                                        action, { title: "إلغاء وأرشفة الفاتورة", confirmText: "حذف نهائياً", cancelText: "إلغاء" })
    }
    // The sheet of shownSale or shownPurchase; it closes with "edit" or
    // "return" for `onEdit` or `onReturn` to go on with.
    function _openInvoiceSheet(onEdit: var, onReturn: var): QtObject {
        return AppBottomSheets.show(page, invoiceSheet, function (next) {
            if (next === "edit")
                onEdit()
            else if (next === "return")
                onReturn()
        })
    }
    function _showEditPersonBottomSheet(): QtObject {
        return AppBottomSheets.show(page, editSheet)
    }
    function _confirmDelete(): QtObject {
        // The controller tells once the person is archived (or why not).
        return AppDialogs.confirmDelete(page, page.supplier
                                        ? "هل أنت متأكد من حذف هذا المورد؟ سيتم حذف كافة السجلات والبيانات المرتبطة به نهائياً."
                                        : "هل أنت متأكد من حذف هذا العميل؟ سيتم حذف كافة السجلات والبيانات المرتبطة به نهائياً.",
                                        function () { page.account.archivePerson() },
                                        { title: page.supplier ? "حذف المورد" : "حذف العميل",
                                          confirmText: "حذف نهائياً", cancelText: "تراجع" })
    }
    function _buildMoreActionsSheet(): QtObject {
        return AppBottomSheets.show(page, moreSheet, function (key) {
            if (key === "statement")
                page._showStatementOptions()
            else if (key === "discount")
                page._showDiscountDialog()
            else if (key)
                page.moreActionChosen(key)
        })
    }
    function _showStatementOptions(): QtObject {
        return AppBottomSheets.show(page, statementSheet, function (key) {
            switch (key) {
            case "full": page.account.printAccountStatement(); break
            case "period": page._pickStatementPeriod(); break
            case "pick": page._showMultiInvoicePickerSheet(); break
            }
        })
    }
    function _pickStatementPeriod(): QtObject {
        const options = page.account.statementDateBounds()
        options.accent = page.accent
        return AppDatePickers.pickDateRange(page, options, function (range) {
            page.account.printAccountStatement(range.start, range.end)
        })
    }
    function _showMultiInvoicePickerSheet(): QtObject {
        account.clearSelection()
        return AppBottomSheets.show(page, page.supplier ? supplierPicker : customerPicker, function (next) {
            if (next === "print")
                page.account.printSelectedInvoices()
        })
    }

    Keys.onEscapePressed: goBack()

    Connections {
        target: page.account
        function onSuccessDialogRequested(message, title) { DialogHelper.showSuccessDialog(page, message, title) }
        // Only this page closes: a notice still showing stays where it is.
        function onLeavePageRequested() { page.goBack() }
    }

    // ---- title bar --------------------------------------------------------------------------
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
            onClicked: page.goBack()
        }
        Label {
            objectName: page.supplier ? "supplierTitle" : "customerTitle"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - (page.supplier ? 240 : 320))
            elide: Text.ElideRight
            text: page.account ? page.account.person.name : ""
            textFormat: Text.PlainText
            font.pixelSize: AppTheme.fontTitleLarge
            font.weight: Font.Bold
            color: AppTheme.textPrimary
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: AppTheme.spacingSm
            anchors.verticalCenter: parent.verticalCenter
            spacing: AppTheme.spacingXxs
            Row {
                id: ownActions
                spacing: AppTheme.spacingXxs
            }
            AppIconButton {
                objectName: page.supplier ? "editSupplierButton" : "editCustomerButton"
                iconName: "manage_accounts"
                iconColor: page.accent
                toolTip: "تعديل"
                onClicked: page._showEditPersonBottomSheet()
            }
            AppIconButton {
                objectName: page.supplier ? "deleteSupplierButton" : "deleteCustomerButton"
                iconName: "delete"
                iconColor: AppTheme.danger
                toolTip: "حذف"
                onClicked: page._confirmDelete()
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
            anchors.leftMargin: AppTheme.spacingLg
            anchors.rightMargin: AppTheme.spacingLg
            spacing: 0

            // ---- balance (a supplier's on a card) -----------------------------------------
            Rectangle {
                objectName: "balanceHeader"
                Layout.fillWidth: true
                implicitHeight: balanceColumn.implicitHeight + (page.supplier ? 28 : 0)
                radius: AppTheme.radiusCard
                color: page.supplier ? AppTheme.card : "transparent"
                border.color: page.supplier ? AppTheme.border : "transparent"
                ColumnLayout {
                    id: balanceColumn
                    anchors.centerIn: parent
                    width: parent.width - (page.supplier ? 28 : 0)
                    spacing: 0
                    Label {
                        objectName: "balanceCaption"
                        Layout.alignment: Qt.AlignHCenter
                        text: "الرصيد الحالي"
                        font.pixelSize: AppTheme.fontBody
                        color: AppTheme.textSecondary
                    }
                    Label {
                        objectName: "currentBalance"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: page.captionGap
                        text: page.account ? SmartFormatter.money(page.account.currentBalance, page.currencySymbol) : ""
                        font.pixelSize: 28
                        font.weight: Font.Bold
                        color: page.balanceColor
                    }
                    RowLayout {
                        objectName: "summaryCards"
                        Layout.fillWidth: true
                        Layout.topMargin: page.balanceGap
                        spacing: AppTheme.spacingSmPlus
                        AccountSummaryCard {
                            objectName: page.supplier ? "purchasesCard" : "salesCard"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: page.supplier ? AppTheme.skyBlue : AppTheme.info
                            iconName: page.supplier ? "inventory_2" : "shopping_cart"
                            label: page.supplier ? "المشتريات" : "المبيعات"
                            amountText: page.account ? SmartFormatter.money(page.account.invoicesTotal, page.currencySymbol) : ""
                        }
                        AccountSummaryCard {
                            objectName: "paidCard"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: AppTheme.success
                            iconName: "payments"
                            label: "المدفوع"
                            amountText: page.account ? SmartFormatter.money(page.account.totalPaid, page.currencySymbol) : ""
                        }
                        AccountSummaryCard {
                            objectName: "remainingCard"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            tint: page.balanceColor
                            iconName: "account_balance_wallet"
                            label: "المتبقي"
                            amountText: page.account ? SmartFormatter.money(page.account.currentBalance, page.currencySymbol) : ""
                        }
                    }
                }
            }

            // ---- tabs --------------------------------------------------------------------
            Rectangle {
                objectName: "accountTabBar"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: page.headerGap
                Layout.preferredWidth: Math.min(parent.width, page.supplier ? 560 : 520)
                Layout.preferredHeight: 46
                radius: 23
                color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.05) : AppTheme.alpha(AppTheme.archived, 0.12)
                TabBar {
                    id: tabs
                    objectName: "accountTabs"
                    anchors.fill: parent
                    anchors.margins: AppTheme.spacingXs
                    currentIndex: 0
                    background: Item { }
                    Repeater {
                        model: page.supplier ? ["المعاملات", "المشتريات", "المنتجات"] : ["المعاملات", "المبيعات"]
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
                                color: tab.checked ? page.accent : "transparent"
                            }
                        }
                    }
                }
            }

            StackLayout {
                id: tabStack
                objectName: "accountTabPages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: page.tabsGap
                currentIndex: tabs.currentIndex
                // A customer's entries are cards apart from each other; a
                // supplier's are rows edge to edge, with their own
                // placeholder, a larger amount and a hand holding money for
                // a payment.
                CustomerTransactionsList {
                    objectName: "transactionsTab"
                    entryModel: page.account.transactions
                    loading: page.account.isLoading
                    emptyText: page.supplier ? "لا توجد معاملات مالية" : "لا توجد معاملات حالياً"
                    emptyBadge: page.supplier
                    flatRows: page.supplier
                    rowGap: page.supplier ? 0 : AppTheme.spacingSm
                    // A supplier's rows start right at the tab view, 12
                    // under the tab bar; a customer's cards keep a gap.
                    topGap: page.supplier ? 0 : AppTheme.spacingSm
                    placeholderRows: page.supplier ? 8 : 6
                    placeholderHeight: page.supplier ? 70 : 100
                    amountSize: page.supplier ? 17 : AppTheme.fontBodyLarge
                    paymentGlyph: page.supplier ? "volunteer_activism" : "how_to_reg"
                    onPrintRequested: entry => page.account.printTransaction(entry)
                    onEditRequested: entry => page._showEditTransactionDialog(entry)
                    onArchiveRequested: entry => page._showDeleteTransactionDialog(entry)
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
                objectName: page.supplier ? "payButton" : "receivePaymentButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: page.supplier ? AppTheme.orange : AppTheme.success
                iconName: page.supplier ? "payments" : "volunteer_activism"
                label: page.supplier ? "تسديد دفعة" : "قبض دفعة"
                onClicked: page._showPaymentDialog()
            }
            Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: page.supplier ? 24 : 30; color: AppTheme.border }
            AccountActionButton {
                objectName: page.supplier ? "newPurchaseButton" : "newInvoiceButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.info
                iconName: "add_shopping_cart"
                label: page.supplier ? "شراء جديد" : "فاتورة جديدة"
                onClicked: page.newInvoiceClicked()
            }
            Rectangle { Layout.preferredWidth: 1; Layout.preferredHeight: page.supplier ? 24 : 30; color: AppTheme.border }
            AccountActionButton {
                objectName: "moreActionsButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                tint: AppTheme.textSecondary
                iconName: "more_horiz"
                label: "المزيد"
                // A supplier's "المزيد" is a size smaller than its buttons.
                labelSize: page.supplier ? 11 : AppTheme.fontSmall
                onClicked: page._buildMoreActionsSheet()
            }
        }
    }

    // A thermal receipt is being made: nothing can be pressed meanwhile.
    Rectangle {
        objectName: "printingIndicator"
        anchors.fill: parent
        z: 100
        visible: page.account && page.account.isPrinting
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
        EditPersonSheet { controller: page.account }
    }
    Component {
        id: invoiceSheet
        AccountInvoiceSheet {
            controller: page.account
            sale: page.shownSale
            purchase: page.shownPurchase
            currencySymbol: page.currencySymbol
        }
    }
    Component {
        id: customerPicker
        InvoicePickerSheet { controller: page.account as CustomerDetailsController; currencySymbol: page.currencySymbol }
    }
    Component {
        id: supplierPicker
        SupplierInvoicePickerSheet { controller: page.account as SupplierDetailsController; currencySymbol: page.currencySymbol }
    }
    Component {
        id: moreSheet
        AccountActionsSheet { title: "خيارات إضافية"; actions: page.moreActions }
    }
    Component {
        id: statementSheet
        AccountActionsSheet {
            title: "خيارات كشف الحساب"
            actions: [
                { key: "full", title: "كشف الحساب كاملاً", glyph: "description", tone: "purple" },
                { key: "period", title: "كشف حساب لفترة محددة", glyph: "date_range", tone: "info" },
                { key: "pick", title: "طباعة فاتورة محددة", glyph: "print", tone: "teal" }
            ]
        }
    }
}
