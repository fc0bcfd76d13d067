// The road of a purchase, end to end on a real database: goods bought on
// partial payment through the purchase sheet raise stock and average the
// cost; some are sold; a line of the purchase goes back to the supplier from
// the purchases history; stock, the supplier's balance and the cash vault
// follow every step, and the history and the invoice sheet show the result.
#include "../controllers/purchase_fixture.h"
#include "presentation/purchases/purchase_invoice_details.h"
#include "test_support.h"

using namespace mervato;
using purchasetest::Fixture;
using purchasetest::run;

namespace {

// Money in the cash vault: every live entry but discounts and debt increases.
double cashInHand(Fixture& f)
{
    return f
        .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions WHERE is_deleted = 0 "
                               "AND type NOT IN ('discount', 'debt_increase')"))
        .toDouble();
}

} // namespace

class TestPurchaseFlow : public QObject {
    Q_OBJECT

private slots:
    void buySellReturnALine()
    {
        Fixture f;
        f.startPurchases();
        auto sheet = f.sheet();
        sheet->beginSheet();

        // GIVEN sugar in stock, 20 at 50.
        QCOMPARE(f.stock(f.sugar), 20.0);

        // WHEN 20 more at 80 are bought on partial payment (400 of 1,600),
        // found by searching the sheet's list.
        sheet->setSearchController(QStringLiteral("سك"));
        QCOMPARE(sheet->filteredProducts()->count(), 1);
        QVERIFY(sheet->addProductToCart(sheet->filteredProducts()->at(0), 20, 80, 100, 95, 90));
        sheet->setPaymentType(QStringLiteral("partial"));
        sheet->setPaidAmount(400);
        sheet->setPaidAmountController(QStringLiteral("400"));
        sheet->choosePaymentMethod(QStringLiteral("نقداً"));
        sheet->setInvoiceNumberController(QStringLiteral("N-1"));
        const auto saved = run(sheet->savePurchaseInvoice(QDateTime::currentDateTime()));
        QVERIFY(saved);

        // THEN stock and the average cost move, the supplier is owed the
        // rest, and 400 left the vault.
        QCOMPARE(f.stock(f.sugar), 40.0);
        QCOMPARE(invoicetest::product(f, f.sugar).costPrice, 65.0);
        QCOMPARE(invoicetest::product(f, f.sugar).price, 100.0);
        QCOMPARE(f.balance(), 1200.0);
        QCOMPARE(cashInHand(f), -400.0);
        f.settleLoads(); // the history reloads on its own
        QCOMPARE(f.purchases->activePurchases().size(), 1);
        QCOMPARE(f.purchases->creditPurchases(), 1200.0);

        // WHEN 15 are sold for cash.
        SaleModel sale;
        sale.date = QDateTime::currentDateTime();
        sale.total = 1500;
        sale.amountPaid = 1500;
        sale.itemsCount = 1;
        SaleItemModel sold;
        sold.productName = QStringLiteral("سكر");
        sold.quantity = 15;
        sold.price = 100;
        sold.costPrice = 65;
        VERIFY_DONE(datatest::await(f.database->recordSale(sale, {{sold, f.sugar}})));
        QCOMPARE(f.stock(f.sugar), 25.0);
        QCOMPARE(cashInHand(f), 1100.0);

        // WHEN 5 of the purchase's line go back from the invoice sheet.
        PurchaseInvoiceDetails details;
        details.setController(f.purchases);
        details.setPurchase(f.purchases->activePurchases().first());
        QTRY_VERIFY(!details.isLoading());
        QCOMPARE(details.lines()->count(), 1);
        const PurchaseItemModel line = details.lines()->at(0);
        QVERIFY(details.lines()->index(0).data(PurchaseItemListModel::CanReturnRole).toBool());
        QSignalSpy closed(f.purchases, &PurchasesController::closeSheetRequested);
        QVERIFY(f.purchases->confirmPartialReturn(line, 5));
        QTRY_COMPARE(closed.count(), 1);
        f.settleLoads();

        // THEN the goods left the stock, their 400 lowered what is owed (the
        // unpaid 1,200 absorbs it all: no money comes back), and the history
        // shows the lowered total.
        QCOMPARE(f.stock(f.sugar), 20.0);
        QCOMPARE(f.balance(), 800.0);
        QCOMPARE(cashInHand(f), 1100.0);
        const PurchaseModel after = f.stored(*saved->id);
        QCOMPARE(after.total, 1200.0);
        QCOMPARE(after.amountPaid, 400.0);
        QCOMPARE(f.purchases->activePurchases().first().total, 1200.0);
        QCOMPARE(f.storedLines(*saved->id).first().returnedQuantity, 5.0);
        QVERIFY(invoicetest::stockOutOfStep(f).isEmpty());
        QVERIFY(invoicetest::balancesOutOfStep(f).isEmpty());

        // AND the invoice opened again shows the returned part.
        PurchaseInvoiceDetails again;
        again.setController(f.purchases);
        again.setPurchase(f.purchases->activePurchases().first());
        QTRY_VERIFY(!again.isLoading());
        QCOMPARE(again.lines()->index(0).data(PurchaseItemListModel::ReturnedTextRole).toString(),
                 QStringLiteral("مرتجع: 5.0"));
        QCOMPARE(again.lines()->index(0).data(PurchaseItemListModel::LeftQuantityRole).toDouble(), 15.0);
    }
};

MERVATO_TEST_MAIN(TestPurchaseFlow)
#include "tst_purchase_flow.moc"
