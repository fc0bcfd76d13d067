// The road of a purchase through the program's own screens, in its real
// root view: from the purchases history a supplier is picked and goods are
// bought on partial payment through the purchase sheet (search, quantity
// dialog, checkout); stock and average cost move; some are sold through the
// point of sale's controller; a line of the purchase goes back to the
// supplier from the invoice sheet; stock, the supplier's balance and the
// cash vault follow every step.
#include "../views/purchase_screen_helpers.h"
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/purchases/purchases_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/database/database_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>

using namespace mervato;
using testsupport::RootView;
using namespace purchasescreens;

namespace {

qint64 g_supplier = 0;
qint64 g_sugar = 0;

void fillShop(RootView& app)
{
    auto* db = app.service<DatabaseService>();
    PersonModel supplier;
    supplier.name = QStringLiteral("شركة النيل");
    supplier.type = codes::kSupplier;
    g_supplier = testsupport::doneValue(QCoro::waitFor(db->addPerson(supplier)));
    const ProductModel sugar{.name = QStringLiteral("سكر"),
                             .price = 70,
                             .costPrice = 50,
                             .stock = 20,
                             .category = QStringLiteral("بقالة"),
                             .unit = QStringLiteral("كيلو")};
    if (const WriteResult<void> written = QCoro::waitFor(db->upsertProduct(sugar)); !written.isDone())
        qFatal("upsertProduct: %s", qPrintable(written.text()));
    g_sugar = app.scalar(QStringLiteral("SELECT id FROM products WHERE name = 'سكر'")).toLongLong();
}

ProductModel sugar(RootView& app)
{
    return QCoro::waitFor(app.service<DatabaseService>()->getProductsByIds({g_sugar})).first();
}

double balance(RootView& app)
{
    return app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {g_supplier}).toDouble();
}

// Money in the cash vault: every live entry but discounts and debt increases.
double cashInHand(RootView& app)
{
    return app
        .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions WHERE is_deleted = 0 "
                               "AND type NOT IN ('discount', 'debt_increase')"))
        .toDouble();
}

} // namespace

class TestPurchaseScreenFlow : public QObject {
    Q_OBJECT

private slots:
    void buyOnPartialPaymentSellReturnALine()
    {
        RootView app({.beforeFirstScreen = [](RootView& a) { fillShop(a); }});
        QVERIFY(app.openPage(QStringLiteral("PurchasesView")));
        QVERIFY(testsupport::loaded<PurchasesController>(app));
        QCOMPARE(sugar(app).stock, 20.0);

        // The supplier picked from the history's list: the supplier's account
        // opens, and "شراء جديد" there opens the purchase entry sheet.
        const int depth = app.pageDepth();
        press(app, QStringLiteral("addPurchaseButton"));
        QTRY_VERIFY(app.shown("supplier_0"));
        press(app, QStringLiteral("supplier_0"));
        QTRY_COMPARE_WITH_TIMEOUT(app.pageDepth(), depth + 1, 5000);
        QVERIFY(app.waitForPages());
        QVERIFY(QString::fromLatin1(app.currentPage()->metaObject()->className()).startsWith("SupplierDetailsView"));
        QTRY_VERIFY(app.shown("newPurchaseButton"));
        QTRY_COMPARE(app.openDialogs(), 0);
        QTRY_VERIFY(!app.find("supplierPickerSheet")); // its overlay takes clicks until it has gone
        app.click(QStringLiteral("newPurchaseButton"));
        QTRY_COMPARE_WITH_TIMEOUT(topName(app), QStringLiteral("newPurchaseSheet"), 5000);
        auto* model = app.topDialog()->property("model").value<NewPurchaseSheetModel*>();
        QTRY_VERIFY_WITH_TIMEOUT(model && !model->isLoading(), 5000);

        // 20 sugar at 80, found by searching, with a new retail price.
        app.item("purchaseSearchField")->forceActiveFocus();
        app.type(QStringLiteral("سك"));
        QTRY_COMPARE(app.item("purchaseProductList")->property("count").toInt(), 1);
        press(app, QStringLiteral("purchaseProduct_0"));
        QTRY_VERIFY(app.shown("quantityField"));
        retype(app, "quantityField", QStringLiteral("20"));
        retype(app, "costField", QStringLiteral("80"));
        retype(app, "retailField", QStringLiteral("100"));
        press(app, QStringLiteral("addToCartButton"));
        QTRY_COMPARE(model->cartItems()->count(), 1);
        QTRY_COMPARE(topName(app), QStringLiteral("newPurchaseSheet"));

        // Partial payment: 400 of 1,600.
        press(app, QStringLiteral("tabCheckout"));
        QTRY_VERIFY(app.shown("payment_partial"));
        press(app, QStringLiteral("payment_partial"));
        QTRY_VERIFY(app.shown("paidAmountField"));
        app.item("paidAmountField")->forceActiveFocus();
        app.type(QStringLiteral("400"));
        QTRY_COMPARE(model->paidAmount(), 400.0);
        press(app, QStringLiteral("savePurchaseButton"));
        QTRY_COMPARE_WITH_TIMEOUT(topName(app), QStringLiteral("purchaseSavedDialog"), 5000);
        press(app, QStringLiteral("savedCloseButton"));
        QTRY_VERIFY(!app.topDialog());

        // Stock and the average cost moved; the supplier is owed the rest;
        // 400 left the vault.
        QCOMPARE(sugar(app).stock, 40.0);
        QCOMPARE(sugar(app).costPrice, 65.0);
        QCOMPARE(sugar(app).price, 100.0);
        QCOMPARE(balance(app), 1200.0);
        QCOMPARE(cashInHand(app), -400.0);
        QVERIFY(testsupport::loaded<PurchasesController>(app));
        QTRY_COMPARE(app.item("activeList")->property("count").toInt(), 1);

        // 15 sold for cash at the point of sale.
        auto* sales = app.service<SalesController>();
        QVERIFY(sales);
        QCoro::waitFor(sales->loadProductsTask());
        ProductModel loaded;
        for (const ProductModel& p : sales->allProducts())
            if (p.id == g_sugar)
                loaded = p;
        QVERIFY(sales->cart()->addToCart(loaded));
        QVERIFY(sales->cart()->setQuantity(sales->cart()->lines().first(), 15));
        sales->checkout()->setPaymentType(codes::kPaymentCash);
        QVERIFY(QCoro::waitFor(sales->checkout()->completeSaleTask()));
        app.flushWrites();
        QCOMPARE(sugar(app).stock, 25.0);
        QCOMPARE(cashInHand(app), 1100.0);
        AppSnackbar::instance().dismiss();
        app.closeDialogs();

        // Back from the supplier's account to the purchases history, where
        // 5 of the purchase's line go back from its invoice sheet.
        const int accountDepth = app.pageDepth();
        AppDialogs::instance().closeTopDialog();
        QTRY_COMPARE(app.pageDepth(), accountDepth - 1);
        QVERIFY(app.waitForPages());
        QVERIFY(testsupport::loaded<PurchasesController>(app));
        press(app, QStringLiteral("purchaseCard_0"));
        QTRY_COMPARE(topName(app), QStringLiteral("purchaseInvoiceSheet"));
        QTRY_VERIFY(app.shown("lineReturnButton"));
        press(app, QStringLiteral("lineReturnButton"));
        QTRY_VERIFY(app.shown("returnQuantityField"));
        retype(app, "returnQuantityField", QStringLiteral("5"));
        press(app, QStringLiteral("confirmReturnButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!app.topDialog(), 5000);
        QVERIFY(testsupport::loaded<PurchasesController>(app));

        // The goods left the stock; their 400 lowered what is owed (the
        // unpaid 1,200 absorbs it all, no money comes back); the history
        // shows the lowered total.
        QCOMPARE(sugar(app).stock, 20.0);
        QCOMPARE(balance(app), 800.0);
        QCOMPARE(cashInHand(app), 1100.0);
        auto* purchases = app.service<PurchasesController>();
        QTRY_COMPARE(purchases->activePurchases().size(), 1);
        QCOMPARE(purchases->activePurchases().first().total, 1200.0);
        QCOMPARE(purchases->activePurchases().first().amountPaid, 400.0);
    }
};

MERVATO_TEST_MAIN(TestPurchaseScreenFlow)
#include "tst_purchase_screen_flow.moc"
