pragma ComponentBehavior: Bound

import QtQuick
import Mervato

// The account of one customer (the shared account page: the balance and
// the totals, the entries, the payment, the discount, the statement and the
// prints), with the customer's own: the sales tab, the profit analysis, a
// debt beyond the invoices, a new invoice at the point of sale, a sale's
// edit and full return. The page registers the customer's account
// controller under the customer's id (the name when there is none) and
// disposes it when it closes; everything it shows comes from that
// controller.
AccountPage {
    id: view

    required property personModel customer
    readonly property CustomerDetailsController controller:
        scope.controller("CustomerDetailsController", CustomerAccounts.registerFor(view.customer)) as CustomerDetailsController

    account: controller
    moreActions: [
        { key: "statement", title: "كشف حساب العميل", glyph: "description", tone: "violet" },
        { key: "debt", title: "تسجيل زيادة دين", glyph: "request_quote", tone: "amber" },
        { key: "discount", title: "إضافة خصم للعميل", glyph: "local_offer", tone: "pink" },
        { key: "profit", title: "تحليل أرباح العميل", glyph: "trending_up", tone: "success" }
    ]
    onMoreActionChosen: key => {
        if (key === "debt")
            view._showIncreaseDebtDialog()
        else if (key === "profit")
            view._showCustomerProfitDetailsSheet()
    }
    onNewInvoiceClicked: view.controller.startNewInvoice()

    PageScope { id: scope }

    // ---- what the page opens ------------------------------------------------------------
    function _showIncreaseDebtDialog(): QtObject {
        return AppDialogs.open(view, debtDialog, { controller: view.controller })
    }
    function _confirmFullSaleReturn(sale: saleModel): QtObject {
        return AppDialogs.open(view, returnDialog, { controller: view.controller, sale: sale })
    }
    function _showSaleInvoiceDetails(sale: saleModel): QtObject {
        view.shownSale = sale
        return view._openInvoiceSheet(function () { view._showEditInstructions(sale) },
                                      function () { view._confirmFullSaleReturn(sale) })
    }
    function _showEditInstructions(sale: saleModel): QtObject {
        return DialogHelper.showEditInstructionsDialog(view, function () {
            if (Registry.isRegistered("SalesController"))
                (Registry.get("SalesController") as SalesController).checkout.loadSaleForEdit(sale)
        })
    }
    function _showEditCustomerBottomSheet(): QtObject {
        return view._showEditPersonBottomSheet()
    }
    function _showCustomerProfitDetailsSheet(): QtObject {
        return AppBottomSheets.show(view, profitSheet, function (next) {
            if (next === "newInvoice")
                view.controller.startNewInvoice()
        })
    }

    headerActions: AppIconButton {
        objectName: "profitButton"
        iconName: "insights"
        iconColor: AppTheme.success
        toolTip: "تحليل الأرباح"
        onClicked: view._showCustomerProfitDetailsSheet()
    }

    CustomerSalesList {
        objectName: "salesTab"
        controller: view.controller
        currencySymbol: view.currencySymbol
        onSaleOpened: sale => view._showSaleInvoiceDetails(sale)
        onCancelRequested: sale => view._showProfessionalDeleteDialog(function () { view.controller.deleteSale(sale) })
    }

    Component { id: debtDialog; CustomerDebtDialog { } }
    Component { id: returnDialog; FullSaleReturnDialog { } }
    Component {
        id: profitSheet
        CustomerProfitSheet { controller: view.controller; currencySymbol: view.currencySymbol }
    }
}
