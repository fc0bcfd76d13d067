// The point of sale's cart and checkout through the sales controller on a
// real database: search and barcodes (exact, prefix, none),
// units and tiers, stock limits with the piece and larger-unit lines of one
// product together, discount and the loss warning, payments with and without
// a customer, the previous balance, serial numbers, sale dates, one recording
// at a time, a failed recording, editing and its refusals, quotation import,
// quick items and quick customers, and the controllers refreshed after a sale.
#include "../services/invoice_test_helpers.h"
#include "checkout_fixture.h"
#include "core/design_system/app_snackbar.h"
#include "presentation/inventory/inventory_controller.h"
#include "refresh_recorders.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>

using namespace mervato;
using namespace invoicetest;
using checkouttest::Shop;
using salestest::Fixture;
using salestest::salesHistory;

class TestSalesCheckout : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        AppSnackbar::instance().dismiss();
        fake::calls().clear();
    }

    // ---- search and barcodes -----------------------------------------------------
    // A settled search that is exactly a barcode adds the product and empties
    // the field; a part of a barcode only filters; no match does nothing.
    void settledSearchAddsAnExactBarcode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("added"); // "" = nothing
        QTest::addColumn<QString>("fieldAfter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("exact barcode") << "6221000123"
                                       << "شاي"
                                       << "" << QStringList{"سكر", "شاي", "قلم"};
        QTest::newRow("stored with blanks around") << "123"
                                                   << "سكر"
                                                   << "" << QStringList{"سكر", "شاي", "قلم"};
        QTest::newRow("part of a barcode") << "62210"
                                           << ""
                                           << "62210" << QStringList{"شاي"};
        QTest::newRow("letter case counts") << "ABC"
                                            << ""
                                            << "ABC" << QStringList{};
        QTest::newRow("no match, no notice") << "999"
                                             << ""
                                             << "999" << QStringList{};
        QTest::newRow("out of stock: its notice, kept in the field") << "abc"
                                                                     << ""
                                                                     << "abc" << QStringList{};
    }
    void settledSearchAddsAnExactBarcode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, added);
        QFETCH(QString, fieldAfter);
        QFETCH(QStringList, shown);
        Shop s;
        s.sales->setSearchText(typed);
        QTRY_COMPARE_WITH_TIMEOUT(s.sales->searchQuery(), fieldAfter, 2000);
        // The settled search has run once the list shows what it leaves
        // (every row but the added ones narrows the list, and an added
        // product is in the cart).
        if (added.isEmpty())
            QTRY_COMPARE(s.shownProducts(), shown);
        else
            QTRY_COMPARE(s.sales->cart()->totalItems(), 1);
        QCOMPARE(s.sales->searchText(), fieldAfter);
        QCOMPARE(s.sales->cart()->totalItems(), added.isEmpty() ? 0 : 1);
        if (!added.isEmpty()) {
            QCOMPARE(s.line(0)->product().name, added);
            QCOMPARE(s.notice(), QStringLiteral("تمت الإضافة / تم إضافة %1 للسلة بنجاح").arg(added));
        } else if (typed == QLatin1String("abc")) {
            QCOMPARE(s.notice(), QStringLiteral("تنبيه / المنتج أرز نفد من المخزون"));
        } else {
            QCOMPARE(s.notice(), QString());
        }
        QCOMPARE(s.shownProducts(), shown);
    }

    // Enter in the search field checks at once and reports a missing code
    // with the code as typed.
    void enterReportsAMissingCode()
    {
        Shop s;
        s.sales->setSearchText(QStringLiteral(" 555 "));
        s.sales->checkBarcodeAndAdd(s.sales->searchText(), true);
        QCOMPARE(s.notice(), QStringLiteral("غير موجود / لم يتم العثور على منتج بهذا الباركود:  555 "));
        QCOMPARE(s.sales->searchText(), QStringLiteral(" 555 "));
        QCOMPARE(s.sales->cart()->totalItems(), 0);
        // Blanks only: nothing, no notice.
        AppSnackbar::instance().dismiss();
        s.sales->checkBarcodeAndAdd(QStringLiteral("   "), true);
        QCOMPARE(s.notice(), QString());
        // The barcode sheet's code.
        s.sales->applyScannedBarcode(QStringLiteral("123"));
        QCOMPARE(s.sales->cart()->totalItems(), 1);
        QCOMPARE(s.line(0)->product().name, QStringLiteral("سكر"));
    }

    // What the screens will bind to answers from JavaScript as it does from
    // C++: the list models, the cart lines, the values a screen writes.
    void screensReachTheController()
    {
        Shop s;
        QQmlEngine engine;
        QQmlEngine::setObjectOwnership(s.sales, QQmlEngine::CppOwnership);
        engine.globalObject().setProperty(QStringLiteral("controller"), engine.newQObject(s.sales));
        const auto js = [&engine](const QString& code) {
            const QJSValue value = engine.evaluate(code);
            if (value.isError())
                qWarning().noquote() << code << value.toString();
            return value.toVariant();
        };
        QCOMPARE(js(QStringLiteral("controller.gridColumns('grid3', 901)")).toInt(), 5);
        QCOMPARE(js(QStringLiteral("controller.filteredProducts.count")).toInt(), 3);
        // The product shown first (name order): سكر.
        QVERIFY(js(QStringLiteral("controller.cart.tapProduct(controller.filteredProducts.get(0), false)"))
                    .toString()
                    .isEmpty());
        QCOMPARE(js(QStringLiteral("controller.cart.cartItems.count")).toInt(), 1);
        QCOMPARE(js(QStringLiteral("controller.cart.tapProduct(controller.filteredProducts.get(1))")).toString(),
                 QStringLiteral("unitChoice"));
        QCOMPARE(js(QStringLiteral("controller.cart.unitChoice(controller.filteredProducts.get(1)).largerUnitName"))
                     .toString(),
                 QStringLiteral("كرتونة"));
        QVERIFY(js(QStringLiteral("controller.cart.addLargerUnit(controller.filteredProducts.get(1))")).toBool());
        QVERIFY(js(QStringLiteral("controller.cart.cartItems.at(1).wholesaleActive")).toBool());
        QVERIFY(js(QStringLiteral("controller.cart.setQuantity(controller.cart.cartItems.at(0), 3)")).toBool());
        QCOMPARE(js(QStringLiteral("controller.cart.cartTotal")).toDouble(), 3 * 10.0 + 48);
        js(QStringLiteral("controller.checkout.discountType = 'percent'; controller.checkout.discountValue = 10"));
        QCOMPARE(js(QStringLiteral("controller.checkout.finalTotal")).toDouble(), 70.2);
        js(QStringLiteral("controller.checkout.paymentType = 'partial'"));
        QCOMPARE(s.sales->checkout()->paymentType(), std::optional<QString>(QStringLiteral("partial")));
        js(QStringLiteral("controller.checkout.selectedCustomer = controller.filteredCustomers.get(0)"));
        QVERIFY(s.sales->checkout()->selectedCustomer());
        QCOMPARE(js(QStringLiteral("controller.checkout.selectedCustomer.name")).toString(),
                 s.sales->checkout()->selectedCustomer()->name);
        js(QStringLiteral("controller.checkout.amountPaid = 20"));
        QCOMPARE(js(QStringLiteral("controller.checkout.remainingAmount")).toDouble(), 50.2);
        js(QStringLiteral("controller.checkout.selectedCustomer = null; controller.checkout.paymentType = null"));
        QVERIFY(!s.sales->checkout()->selectedCustomer());
        QVERIFY(!s.sales->checkout()->paymentType());
        QCOMPARE(js(QStringLiteral("controller.checkout.paymentMethods.length")).toInt(), 5);
        QCOMPARE(js(QStringLiteral("controller.cart.availableStockText(controller.cart.cartItems.at(1))")).toString(),
                 QStringLiteral("2 كرتونة"));
    }

    // ---- units and tiers -----------------------------------------------------------
    void unitsAndTiers()
    {
        Shop s;
        SalesController& c = *s.sales;
        QVERIFY(c.cart()->addToCart(s.loaded(s.tea)));
        QVERIFY(c.cart()->addToCart(s.loaded(s.tea), true));
        QVERIFY(c.cart()->addToCart(s.loaded(s.tea)));
        QCOMPARE(c.cart()->totalItems(), 2); // one piece line of 2, one carton line
        CartItem* pieces = s.line(0);
        CartItem* carton = s.line(1);
        QCOMPARE(pieces->quantity(), 2.0);
        QCOMPARE(pieces->price(), 5.0);
        // A carton of 12 at the wholesale price per piece.
        QCOMPARE(carton->price(), 48.0);
        QVERIFY(carton->wholesaleActive());
        QVERIFY(!carton->retailActive());
        QVERIFY(!carton->customPriceActive());
        QCOMPARE(carton->retailTierPrice(), 60.0);
        QCOMPARE(carton->halfWholesaleTierPrice(), 54.0);
        QVERIFY(c.cart()->setLinePrice(carton, 60.004));
        QVERIFY(carton->retailActive());
        QVERIFY(c.cart()->setLinePrice(carton, 50));
        QVERIFY(carton->customPriceActive());
        QCOMPARE(c.cart()->total(), 2 * 5.0 + 50);
        QCOMPARE(carton->priceType(), QStringLiteral("retail"));

        // Without a wholesale price the carton costs the retail price x 12;
        // a factor below 1 counts as 1.
        ProductModel plain = s.loaded(s.sugar);
        plain.conversionFactor = 0;
        QVERIFY(c.cart()->addToCart(plain, true));
        QCOMPARE(s.line(2)->price(), 10.0);
        QCOMPARE(s.line(2)->pieces(), 1.0);
        const QVariantMap choice = c.cart()->unitChoice(s.loaded(s.tea));
        QCOMPARE(choice.value(QStringLiteral("largerUnitPrice")).toDouble(), 48.0);
        QCOMPARE(choice.value(QStringLiteral("wholeLargerUnits")).toLongLong(), 2);
        QCOMPARE(choice.value(QStringLiteral("smallUnitName")).toString(), QStringLiteral("علبة"));
        QVERIFY(SaleCart::soldInTwoUnits(s.loaded(s.tea)));
        QVERIFY(!SaleCart::soldInTwoUnits(s.loaded(s.sugar)));
        QCOMPARE(SalesController::gridColumns(QStringLiteral("grid3"), 901), 5);
        QCOMPARE(SalesController::gridColumns(QStringLiteral("grid3"), 900), 3);
    }

    // A product sold below its cost warns when its line is made, and is
    // added all the same.
    void profitWarningOnANewLine()
    {
        Shop s;
        QVERIFY(s.sales->cart()->addToCart(s.loaded(s.pen)));
        QCOMPARE(s.notice(), QStringLiteral("تنبيه الربح / سعر بيع المنتج قلم أقل من سعر تكلفته"));
        QCOMPARE(s.sales->cart()->totalItems(), 1);
    }

    // ---- stock limits ---------------------------------------------------------------
    // Stock 25 in cartons of 12: the third carton is refused; 2.08 cartons
    // (24.96 pieces) pass and 2.1 do not; pieces and cartons of one product
    // share the stock.
    void cartLimitsCountEveryLineOfAProduct()
    {
        Shop s;
        SalesController& c = *s.sales;
        QVERIFY(c.cart()->addToCart(s.loaded(s.tea), true));
        QVERIFY(c.cart()->addToCart(s.loaded(s.tea), true));
        QVERIFY(!c.cart()->addToCart(s.loaded(s.tea), true));
        QCOMPARE(s.notice(), QStringLiteral("تنبيه / الكمية تتجاوز المتوفر (2 كرتونة)"));
        CartItem* cartons = s.line(0);
        QCOMPARE(cartons->quantity(), 2.0);
        QVERIFY(c.cart()->setQuantity(cartons, 2.08));
        QVERIFY(!c.cart()->setQuantity(cartons, 2.1));
        QCOMPARE(s.notice(), QStringLiteral("تنبيه المتوفر / عفواً، يتوفر فقط 2 كرتونة من شاي"));
        QCOMPARE(cartons->quantity(), 2.08);

        // One carton leaves 13 pieces for the piece line.
        QVERIFY(c.cart()->setQuantity(cartons, 1));
        QVERIFY(c.cart()->addToCart(s.loaded(s.tea)));
        CartItem* pieces = s.line(1);
        QVERIFY(c.cart()->setQuantity(pieces, 13));
        QVERIFY(!c.cart()->setQuantity(pieces, 14));
        QCOMPARE(s.notice(), QStringLiteral("تنبيه المتوفر / عفواً، يتوفر فقط 13.0 قطع من شاي"));
        QVERIFY(!c.cart()->updateQuantity(pieces, 1));
        // ... and now not one more carton.
        QVERIFY(!c.cart()->updateQuantity(cartons, 1));
        QCOMPARE(cartons->quantity(), 1.0);
        // 0 or less removes the line.
        QVERIFY(c.cart()->updateQuantity(cartons, -1));
        QCOMPARE(c.cart()->totalItems(), 1);
        // Negative stock allowed: no limit.
        s.settings->toggleAllowNegativeStock(true);
        QVERIFY(c.cart()->setQuantity(pieces, 500));
    }

    // ---- discount, totals and the loss warning ----------------------------------------
    void discountAndTotals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("finalTotal");
        QTest::newRow("10 percent of 100") << "percent" << 10.0 << 10.0 << 90.0;
        QTest::newRow("amount 150 on 100: 0, not -50") << "amount" << 150.0 << 150.0 << 0.0;
        QTest::newRow("none") << "amount" << 0.0 << 0.0 << 100.0;
    }
    void discountAndTotals()
    {
        QFETCH(QString, type);
        QFETCH(double, value);
        QFETCH(double, discount);
        QFETCH(double, finalTotal);
        Shop s;
        s.sales->cart()->addToCart(s.loaded(s.sugar));
        QVERIFY(s.sales->cart()->setQuantity(s.line(0), 10));
        s.sales->checkout()->setDiscountType(type);
        s.sales->checkout()->setDiscountValue(value);
        QCOMPARE(s.sales->cart()->total(), 100.0);
        QCOMPARE(s.sales->checkout()->discountAmount(), discount);
        QCOMPARE(s.sales->checkout()->finalTotal(), finalTotal);
        s.sales->checkout()->setAmountPaid(30);
        QCOMPARE(s.sales->checkout()->remainingAmount(), std::max(0.0, finalTotal - 30));
    }

    // Below cost the cashier is asked; "continue" records, "edit" or a
    // closed dialog records nothing and keeps the cart. A cart cost of 0
    // never asks.
    void lossWarning_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("continue") << QVariant(true) << true;
        QTest::newRow("edit") << QVariant(false) << false;
        QTest::newRow("closed") << QVariant() << false;
    }
    void lossWarning()
    {
        QFETCH(QVariant, answer);
        QFETCH(bool, stored);
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar)); // cost 8
        c.checkout()->setDiscountValue(5); // sells for 5
        c.checkout()->setPaymentType(codes::kPaymentCash);
        QList<QPair<double, double>> asked;
        connect(c.checkout(), &SaleCheckout::lossWarningRequested, &c, [&](double cost, double net) {
            asked << qMakePair(cost, net);
            QVERIFY(c.isProcessing());
            QTimer::singleShot(0, &c, [&c, answer] { c.checkout()->answerLossWarning(answer); });
        });
        const std::optional<SaleModel> sale = s.confirm();
        QCOMPARE(asked, (QList<QPair<double, double>>{{8.0, 5.0}}));
        QCOMPARE(sale.has_value(), stored);
        QCOMPARE(s.count(QStringLiteral("sales")), stored ? 1 : 0);
        QCOMPARE(c.cart()->totalItems(), stored ? 0 : 1);
        QVERIFY(!c.isProcessing());
        QVERIFY(!c.checkout()->isLossWarningOpen());
    }

    void noLossWarningWithoutCost()
    {
        Shop s;
        s.sales->cart()->addCustomProductToCart(QStringLiteral("خدمة"), QString(), 0, 10, 1);
        s.sales->checkout()->setDiscountValue(8);
        s.sales->checkout()->setPaymentType(codes::kPaymentCash);
        QSignalSpy asked(s.sales->checkout(), &SaleCheckout::lossWarningRequested);
        QVERIFY(s.confirm());
        QCOMPARE(asked.size(), 0);
    }

    // ---- payments and customers ------------------------------------------------------------
    void payments_data()
    {
        QTest::addColumn<QString>("type"); // "" = none chosen
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<double>("entered");
        QTest::addColumn<QString>("refusal"); // "" = stored
        QTest::addColumn<double>("paid");
        QTest::addColumn<int>("entries");
        QTest::newRow("no payment type") << "" << false << 0.0 << "تنبيه / يرجى اختيار نوع الدفع لإتمام العملية" << 0.0
                                         << 0;
        QTest::newRow("cash, no customer") << "cash" << false << 0.0 << "" << 100.0 << 1;
        QTest::newRow("cash with a customer") << "cash" << true << 0.0 << "" << 100.0 << 1;
        QTest::newRow("credit without customer")
            << "credit" << false << 0.0 << "تنبيه / يجب اختيار عميل لعمليات البيع الآجل أو الجزئي" << 0.0 << 0;
        QTest::newRow("credit") << "credit" << true << 40.0 << "" << 0.0 << 0;
        QTest::newRow("partial without customer")
            << "partial" << false << 40.0 << "تنبيه / يجب اختيار عميل لعمليات البيع الآجل أو الجزئي" << 0.0 << 0;
        QTest::newRow("partial 40") << "partial" << true << 40.0 << "" << 40.0 << 1;
        QTest::newRow("partial 0: no entry") << "partial" << true << 0.0 << "" << 0.0 << 0;
        QTest::newRow("partial above the total") << "partial" << true << 150.0 << "" << 150.0 << 1;
        // Past the sheet's own check: the data service refuses it in the same words.
        QTest::newRow("partial below zero")
            << "partial" << true << -5.0 << "تنبيه / المبلغ المدفوع لا يمكن أن يكون سالباً" << 0.0 << 0;
    }
    void payments()
    {
        QFETCH(QString, type);
        QFETCH(bool, withCustomer);
        QFETCH(double, entered);
        QFETCH(QString, refusal);
        QFETCH(double, paid);
        QFETCH(int, entries);
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.cart()->setQuantity(s.line(0), 10);
        if (!type.isEmpty())
            c.checkout()->setPaymentType(type);
        if (withCustomer) {
            // The loaded balance is stale: the stored one is what counts.
            PersonModel stale = s.customerAsLoaded(s.ahmed);
            stale.balance = 7;
            c.checkout()->setSelectedCustomer(stale);
        }
        c.checkout()->setAmountPaid(entered);
        c.checkout()->setPaymentDetailsText(QStringLiteral("  فودافون كاش  "));
        c.checkout()->setNotesText(QStringLiteral("  شامل الضمان "));
        const std::optional<SaleModel> sale = s.confirm();
        if (!refusal.isEmpty()) {
            QVERIFY(!sale);
            QCOMPARE(s.notice(), refusal);
            QCOMPARE(s.count(QStringLiteral("sales")), 0);
            QCOMPARE(c.cart()->totalItems(), 1);
            return;
        }
        QVERIFY(sale);
        const SaleModel stored = *QCoro::waitFor(s.database->getSale(*sale->id));
        QCOMPARE(stored.paymentType, type);
        QCOMPARE(stored.amountPaid, paid);
        QCOMPARE(stored.total, 100.0);
        QCOMPARE(stored.customerId, withCustomer ? s.ahmed.id : std::nullopt);
        QCOMPARE(stored.previousBalance, withCustomer ? std::optional(100.0) : std::nullopt);
        QCOMPARE(stored.notes, std::optional<QString>(QStringLiteral("شامل الضمان")));
        QCOMPARE(stored.paymentMethod,
                 type == QLatin1String("credit") ? std::nullopt
                                                 : std::optional<QString>(QStringLiteral("فودافون كاش")));
        QCOMPARE(s.count(QStringLiteral("vault_transactions")), entries);
        if (entries)
            QCOMPARE(s.scalar(QStringLiteral("SELECT amount FROM vault_transactions")).toDouble(), paid);
        const double balance = withCustomer ? 100 + 100 - paid : 100;
        QCOMPARE(storedBalance(s, *s.ahmed.id), balance);
        QVERIFY(balancesOutOfStep(s).isEmpty());
        // The form starts again and the loaded customer shows the new balance.
        QCOMPARE(c.cart()->totalItems(), 0);
        QCOMPARE(c.checkout()->paymentType(), std::nullopt);
        QVERIFY(!c.checkout()->selectedCustomer());
        QCOMPARE(c.checkout()->paymentMethod(), SaleCheckout::kCash);
        QCOMPARE(c.checkout()->notesText(), QString());
        QCOMPARE(s.customerAsLoaded(s.ahmed).balance, balance);
    }

    // Serial numbers follow each other; the reference of titles and notes is
    // the invoice number, else the id.
    void serialNumbersAndReferences()
    {
        Shop s;
        SalesController& c = *s.sales;
        QList<qint64> serials;
        for (const QString& number : {QString(), QStringLiteral(" F-12 "), QString()}) {
            c.cart()->addToCart(s.loaded(s.sugar));
            c.checkout()->setPaymentType(codes::kPaymentCash);
            c.checkout()->setInvoiceNumberText(number);
            const std::optional<SaleModel> sale = s.confirm();
            QVERIFY(sale);
            serials << sale->serialNumber.value_or(-1);
            const QString key = number.trimmed().isEmpty() ? QString::number(*sale->id) : number.trimmed();
            QCOMPARE(s.scalar(QStringLiteral("SELECT title FROM vault_transactions WHERE id = (SELECT MAX(id) FROM "
                                             "vault_transactions)"))
                         .toString(),
                     QStringLiteral("عملية بيع #") + key);
            QCOMPARE(s.scalar(QStringLiteral("SELECT notes FROM item_movements WHERE id = (SELECT MAX(id) FROM "
                                             "item_movements)"))
                         .toString(),
                     QStringLiteral("فاتورة مبيعات #") + key);
        }
        QCOMPARE(serials, (QList<qint64>{1, 2, 3}));
    }

    // Lines become stored lines: pieces of every line by the product's id,
    // one movement per line with exactly its pieces; a quick item with a
    // product's name touches no stock.
    void stockAndMovementsOfASale()
    {
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.tea));
        c.cart()->setQuantity(s.line(0), 6);
        c.cart()->addToCart(s.loaded(s.tea), true);
        QVERIFY(c.cart()->addCustomProductToCart(QStringLiteral("سكر"), QString(), 0, 9, 50));
        // Renamed since it was put in the cart: still found by its id.
        s.exec(QStringLiteral("UPDATE products SET name = 'شاي أخضر' WHERE id = ?"), {*s.tea.id});
        c.checkout()->setPaymentType(codes::kPaymentCash);
        const std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        QCOMPARE(s.storedStock(s.tea), 25.0 - 18);
        QCOMPARE(s.storedStock(s.sugar), 10.0);
        const QList<ItemMovement> moves = movements(s, *s.tea.id);
        QCOMPARE(moves.size(), 3);
        QCOMPARE(moves.at(1).quantity(), -6.0);
        QCOMPARE(moves.at(2).quantity(), -12.0);
        QVERIFY(stockOutOfStep(s).isEmpty());
        const QList<SaleItemModel> lines = QCoro::waitFor(s.database->getSaleItems(*sale->id));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1).unit, std::optional<QString>(QStringLiteral("كرتونة")));
        QVERIFY(lines.at(1).isSubUnit);
        QCOMPARE(lines.at(1).costPrice, 36.0);
        QCOMPARE(lines.at(2).productName, QStringLiteral("سكر"));
        // The list shows the new stock without reading every product again:
        // the sold product keeps its place in the loaded order.
        QCOMPARE(s.loaded(s.tea).stock, 7.0);
        QCOMPARE(s.sales->allProducts().at(0).id, s.tea.id);
    }

    // The stock is checked against the stored stock inside the
    // transaction, the lines of a product added up.
    void stockCheckedAtRecording()
    {
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.tea));
        c.cart()->setQuantity(s.line(0), 10);
        c.cart()->addToCart(s.loaded(s.tea), true);
        c.checkout()->setPaymentType(codes::kPaymentCash);
        // Sold elsewhere meanwhile: the loaded 25 are 20 now.
        s.exec(QStringLiteral("UPDATE products SET stock = 20 WHERE id = ?"), {*s.tea.id});
        QVERIFY(!s.confirm());
        QCOMPARE(s.notice(),
                 QStringLiteral("خطأ في المخزون / المنتج شاي غير متوفر بالكمية المطلوبة (المتوفر: 20.0 علبة)"));
        QCOMPARE(s.count(QStringLiteral("sales")), 0);
        QCOMPARE(c.cart()->totalItems(), 2);
        QCOMPARE(c.checkout()->paymentType(), std::optional<QString>(codes::kPaymentCash));
        // The loaded stock already short: refused before the data service.
        s.exec(QStringLiteral("UPDATE products SET stock = 25 WHERE id = ?"), {*s.tea.id});
        c.cart()->setQuantity(s.line(0), 13);
        QVERIFY(!c.cart()->setQuantity(s.line(0), 14));
        s.settings->toggleAllowNegativeStock(true);
        c.cart()->setQuantity(s.line(0), 14);
        QVERIFY(s.confirm());
        QCOMPARE(s.storedStock(s.tea), -1.0);
    }

    // A date the cashier picked is the sale's; otherwise the moment of the
    // confirmation, not the moment the form was last reset.
    void saleDate()
    {
        Shop s;
        SalesController& c = *s.sales;
        const QDateTime formReset = c.checkout()->invoiceDate();
        // The clock moves on by a second (dates are stored to the second).
        QVERIFY(
            QTest::qWaitFor([&] { return nowLocalSeconds().toSecsSinceEpoch() > formReset.toSecsSinceEpoch(); }, 5000));
        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        const QDateTime before = nowLocalSeconds();
        const std::optional<SaleModel> first = s.confirm();
        QVERIFY(first);
        const QDateTime stamped = QCoro::waitFor(s.database->getSale(*first->id))->date;
        QVERIFY2(stamped >= before && stamped.toSecsSinceEpoch() > formReset.toSecsSinceEpoch(),
                 qPrintable(stamped.toString() + QLatin1String(" / ") + formReset.toString()));

        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        c.checkout()->setInvoiceDate(QDate(2024, 2, 29).startOfDay());
        const std::optional<SaleModel> second = s.confirm();
        QCOMPARE(QCoro::waitFor(s.database->getSale(*second->id))->date, QDate(2024, 2, 29).startOfDay());
        QVERIFY(!c.checkout()->isInvoiceDatePicked());
    }

    // A second confirmation while the first is written records nothing.
    void oneRecordingAtATime()
    {
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        QCoro::Task<std::optional<SaleModel>> first = c.checkout()->completeSaleTask();
        QVERIFY(c.isProcessing());
        const std::optional<SaleModel> second = QCoro::waitFor(c.checkout()->completeSaleTask());
        QVERIFY(!second);
        QVERIFY(QCoro::waitFor(std::move(first)));
        s.settle();
        QCOMPARE(s.count(QStringLiteral("sales")), 1);
        QCOMPARE(s.storedStock(s.sugar), 9.0);
    }

    // isProcessing is "either part busy": the checkout recording a sale or
    // the history writing. One part ending leaves it on while the other
    // runs, the checkout takes no second sale meanwhile, and it is told only
    // when the two together change (on once, off once).
    void processingWhileTheOtherPartWrites_data()
    {
        QTest::addColumn<bool>("historyEndsFirst");
        QTest::newRow("a history write ends while a sale records") << true;
        QTest::newRow("a sale ends while a history write runs") << false;
    }
    void processingWhileTheOtherPartWrites()
    {
        QFETCH(bool, historyEndsFirst);
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        const std::optional<SaleModel> earlier = s.confirm(); // for the history to take back
        QVERIFY(earlier);
        QSignalSpy told(&c, &SalesController::isProcessingChanged);
        int asked = 0;
        connect(c.checkout(), &SaleCheckout::lossWarningRequested, &c, [&asked] { ++asked; });

        // The pen sells below its cost: the sale waits for the cashier's answer.
        c.cart()->addToCart(s.loaded(s.pen));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        QCoro::Task<std::optional<SaleModel>> sale = c.checkout()->completeSaleTask();
        const bool busyWhileAsked = c.isProcessing();

        // What is seen while only the other part still runs (checked once
        // both ended, so that a wrong answer never leaves a write waiting).
        bool busyWithTheOtherPart = false;
        std::optional<SaleModel> second;
        std::optional<SaleModel> recorded;
        bool returned = false;
        if (historyEndsFirst) {
            returned = QCoro::waitFor(salesHistory()->returnSaleTask(*earlier));
            busyWithTheOtherPart = c.isProcessing();
            QCoro::Task<std::optional<SaleModel>> again = c.checkout()->completeSaleTask();
            c.checkout()->answerLossWarning(true);
            recorded = QCoro::waitFor(std::move(sale));
            second = QCoro::waitFor(std::move(again));
        } else {
            const std::shared_ptr<QSemaphore> gate = s.holdWorker();
            QCoro::Task<bool> history = salesHistory()->returnSaleTask(*earlier);
            c.checkout()->answerLossWarning(false); // "edit": the sale records nothing and ends
            recorded = QCoro::waitFor(std::move(sale));
            busyWithTheOtherPart = c.isProcessing();
            gate->release();
            returned = QCoro::waitFor(std::move(history));
        }
        s.settle();

        QVERIFY(busyWhileAsked);
        QVERIFY(busyWithTheOtherPart);
        QVERIFY(returned);
        QCOMPARE(asked, 1);
        QVERIFY(!second);
        QCOMPARE(recorded.has_value(), historyEndsFirst);
        QCOMPARE(s.count(QStringLiteral("sales")), historyEndsFirst ? 2 : 1);
        QVERIFY(!c.isProcessing());
        QCOMPARE(told.count(), 2);
    }

    // The point of sale and the sales history are registered apart and made
    // when first asked for, either one first, each again after a disposal.
    // However they were made, a sale the checkout stores is in the read
    // history at once, a history write keeps the point of sale busy, and a
    // return has read the point of sale's stock and balances again by the
    // time it ends.
    void theTillAndTheHistoryMeetHoweverTheyWereMade_data()
    {
        QTest::addColumn<QString>("remade");
        QTest::newRow("both as started") << QString();
        QTest::newRow("the point of sale made after the history") << QStringLiteral("SalesController");
        QTest::newRow("the history made after the point of sale") << QStringLiteral("SalesHistoryController");
    }
    void theTillAndTheHistoryMeetHoweverTheyWereMade()
    {
        QFETCH(QString, remade);
        Shop s;
        auto& r = ServiceRegistry::instance();
        if (!remade.isEmpty()) {
            QPointer<QObject> old = r.findByName(remade);
            QVERIFY(r.disposeByName(remade));
            QVERIFY(!old);
            s.sales = r.find<SalesController>();
            s.settleLoads();
        }
        SalesController& c = *s.sales;
        SalesHistoryController* history = salesHistory();
        QCoro::waitFor(history->loadSalesTask());
        QVERIFY(history->allSales().isEmpty());

        // Three sugars on credit to Ahmed (owing 100).
        c.cart()->addToCart(s.loaded(s.sugar));
        c.cart()->setQuantity(s.line(0), 3);
        c.checkout()->setPaymentType(codes::kPaymentCredit);
        c.checkout()->setSelectedCustomer(s.customerAsLoaded(s.ahmed));
        const std::optional<SaleModel> sale = QCoro::waitFor(c.checkout()->completeSaleTask());
        QVERIFY(sale);
        QCOMPARE(Fixture::idsOf(history->allSales()), QList<qint64>{*sale->id});
        s.settle();
        QCOMPARE(s.loaded(s.sugar).stock, 7.0);
        QCOMPARE(s.customerAsLoaded(s.ahmed).balance, 130.0);

        QSignalSpy busy(&c, &SalesController::isProcessingChanged);
        const std::shared_ptr<QSemaphore> gate = s.holdWorker();
        QCoro::Task<bool> returning = history->returnSaleTask(*sale);
        const bool busyWhileReturning = c.isProcessing();
        gate->release();
        QVERIFY(QCoro::waitFor(std::move(returning)));
        QVERIFY(busyWhileReturning);
        QVERIFY(!c.isProcessing());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(s.loaded(s.sugar).stock, 10.0);
        QCOMPARE(s.customerAsLoaded(s.ahmed).balance, 100.0);
    }

    // A failed recording stores nothing and leaves the cart and the form.
    void failedRecordingKeepsTheCart()
    {
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.cart()->setQuantity(s.line(0), 3);
        c.checkout()->setPaymentType(codes::kPaymentPartial);
        c.checkout()->setSelectedCustomer(s.customerAsLoaded(s.ahmed));
        c.checkout()->setAmountPaid(10);
        c.checkout()->setNotesText(QStringLiteral("ملاحظة"));
        datatest::failInsertsInto(s, QStringLiteral("vault_transactions"));
        QVERIFY(!s.confirm());
        QVERIFY2(s.notice().startsWith(QStringLiteral("خطأ / فشل في العملية: ")), qPrintable(s.notice()));
        QCOMPARE(s.count(QStringLiteral("sales")), 0);
        QCOMPARE(s.count(QStringLiteral("sale_items")), 0);
        QCOMPARE(s.storedStock(s.sugar), 10.0);
        QCOMPARE(storedBalance(s, *s.ahmed.id), 100.0);
        QCOMPARE(c.cart()->totalItems(), 1);
        QCOMPARE(s.line(0)->quantity(), 3.0);
        QCOMPARE(c.checkout()->paymentType(), std::optional<QString>(codes::kPaymentPartial));
        QCOMPARE(c.checkout()->selectedCustomer()->id, s.ahmed.id);
        QCOMPARE(c.checkout()->amountPaid(), 10.0);
        QCOMPARE(c.checkout()->notesText(), QStringLiteral("ملاحظة"));
        QVERIFY(!c.isProcessing());
    }

    // After sales and an edit the lists hold what reading them whole would
    // give: the history (its order too), the customers' balances, the
    // products' stock.
    void listsAfterSalesMatchAReload()
    {
        Shop s;
        SalesController& c = *s.sales;
        // Older sales in the history, one of them dated later than today's.
        s.addSale(SaleModel{.date = QDateTime(QDate(2020, 1, 1), QTime(9, 0)), .total = 5, .amountPaid = 5});
        s.addSale(SaleModel{.date = QDateTime::currentDateTime().addDays(3), .total = 6, .amountPaid = 6});
        QCoro::waitFor(salesHistory()->loadSalesTask());
        const auto sell = [&](const PersonModel& who, const QString& type) {
            c.cart()->addToCart(s.loaded(s.sugar));
            c.cart()->addToCart(s.loaded(s.tea));
            c.checkout()->setPaymentType(type);
            c.checkout()->setSelectedCustomer(s.customerAsLoaded(who));
            return s.confirm();
        };
        const std::optional<SaleModel> first = sell(s.ahmed, codes::kPaymentCredit);
        QVERIFY(sell(s.mona, codes::kPaymentCash));
        // The first sale moves to Mona, dated back.
        QVERIFY(QCoro::waitFor(c.checkout()->loadSaleForEditTask(*first)));
        c.checkout()->setSelectedCustomer(s.customerAsLoaded(s.mona));
        c.checkout()->setInvoiceDate(QDateTime(QDate(2021, 6, 1), QTime(10, 0)));
        QVERIFY(s.confirm());

        const auto salesOf = [](const SaleHistory& list) {
            QStringList out;
            for (const SaleHistoryRow& x : list)
                out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                           .arg(x.id)
                           .arg(x.dateTime().toString(Qt::ISODate))
                           .arg(x.total)
                           .arg(x.hasCustomer ? x.customerId : -1)
                           .arg(x.amountPaid)
                           .arg(x.paymentType())
                           .arg(x.itemsCount)
                           .arg(x.documentNumber());
            return out;
        };
        const auto customersOf = [](const QList<PersonModel>& list) {
            QStringList out;
            for (const PersonModel& p : list)
                out << QStringLiteral("%1 %2").arg(p.id.value_or(-1)).arg(p.balance);
            return out;
        };
        const auto stockOf = [](const ProductList& list) {
            QStringList out;
            for (const ProductModel& p : list)
                out << QStringLiteral("%1 %2").arg(p.id.value_or(-1)).arg(p.stock);
            out.sort();
            return out;
        };
        const QStringList sales = salesOf(salesHistory()->allSales());
        const QStringList customers = customersOf(c.customers());
        const QStringList stock = stockOf(c.allProducts());
        const std::vector<int> shown = salesHistory()->filteredSales()->rows();
        QCoro::waitFor(salesHistory()->loadSalesTask());
        QCoro::waitFor(c.loadCustomersTask());
        QCoro::waitFor(c.loadProductsTask());
        QCOMPARE(sales, salesOf(salesHistory()->allSales()));
        QCOMPARE(customers, customersOf(c.customers()));
        QCOMPARE(stock, stockOf(c.allProducts()));
        QCOMPARE(shown, salesHistory()->filteredSales()->rows());
        QCOMPARE(s.customerAsLoaded(s.ahmed).balance, 100.0);
    }

    // ---- editing ---------------------------------------------------------------------------------
    void editASale()
    {
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.cart()->setQuantity(s.line(0), 4);
        c.cart()->addToCart(s.loaded(s.tea), true);
        c.checkout()->setPaymentType(codes::kPaymentPartial);
        c.checkout()->setSelectedCustomer(s.customerAsLoaded(s.ahmed));
        c.checkout()->setAmountPaid(50);
        c.checkout()->setInvoiceNumberText(QStringLiteral("F-9"));
        c.checkout()->setNotesText(QStringLiteral("شامل الضمان"));
        c.checkout()->setDiscountType(QStringLiteral("percent"));
        c.checkout()->setDiscountValue(10); // 10% of 88
        const std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        QCOMPARE(s.storedStock(s.sugar), 6.0);
        QCOMPARE(s.storedStock(s.tea), 13.0);

        QVERIFY(QCoro::waitFor(c.checkout()->loadSaleForEditTask(*sale)));
        QVERIFY(c.checkout()->isEditMode());
        QVERIFY(c.shouldOpenCart());
        QCOMPARE(c.cart()->totalItems(), 2);
        QCOMPARE(s.line(0)->quantity(), 4.0);
        QCOMPARE(s.line(1)->isSubUnit(), true);
        QCOMPARE(s.line(1)->price(), 48.0);
        QCOMPARE(s.line(1)->customCostPrice(), std::optional(36.0));
        QCOMPARE(c.checkout()->selectedCustomer()->id, s.ahmed.id);
        QCOMPARE(c.checkout()->discountType(), QStringLiteral("amount"));
        QCOMPARE(c.checkout()->discountValue(), 8.8);
        QCOMPARE(c.checkout()->amountPaidText(), QStringLiteral("50.0"));
        QCOMPARE(c.checkout()->invoiceNumberText(), QStringLiteral("F-9"));
        QCOMPARE(c.checkout()->invoiceDate(), sale->date);

        // The sale holds 6 of sugar's 10 pieces: all 10 may be sold in the
        // edit, not 11.
        QVERIFY(c.cart()->setQuantity(s.line(0), 10));
        QVERIFY(!c.cart()->setQuantity(s.line(0), 11));
        // The form is stored as it is: no customer, no invoice number, no
        // notes; cash.
        c.checkout()->setSelectedCustomer(std::nullopt);
        c.checkout()->setInvoiceNumberText(QString());
        c.checkout()->setNotesText(QString());
        c.checkout()->setPaymentType(codes::kPaymentCash);
        const std::optional<SaleModel> edited = s.confirm();
        QVERIFY(edited);
        QCOMPARE(edited->id, sale->id);
        QCOMPARE(edited->serialNumber, sale->serialNumber);
        const SaleModel stored = *QCoro::waitFor(s.database->getSale(*sale->id));
        QCOMPARE(stored.customerId, std::nullopt);
        QCOMPARE(stored.invoiceNumber, std::nullopt);
        QCOMPARE(stored.notes, std::nullopt);
        QCOMPARE(stored.date, sale->date);
        QCOMPARE(stored.total, 10 * 10.0 + 48 - 8.8);
        QCOMPARE(s.storedStock(s.sugar), 0.0);
        QCOMPARE(s.storedStock(s.tea), 13.0);
        QCOMPARE(storedBalance(s, *s.ahmed.id), 100.0);
        QCOMPARE(s.count(QStringLiteral("sales")), 1);
        QVERIFY(stockOutOfStep(s).isEmpty());
        QVERIFY(balancesOutOfStep(s).isEmpty());
        QVERIFY(!c.checkout()->isEditMode());
    }

    // An edit that keeps the sale's place in the history still shows its new
    // figures: the screens are told that the row was rewritten.
    void editedSaleShowsItsNewFiguresInTheHistory()
    {
        Shop s;
        SalesController& c = *s.sales;
        QCoro::waitFor(salesHistory()->loadSalesTask());
        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        const std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        SalesHistoryListModel* history = salesHistory()->filteredSales();
        QCOMPARE(history->count(), 1);
        const double before = history->data(history->index(0), SaleListModel::TotalRole).toDouble();

        QVERIFY(QCoro::waitFor(c.checkout()->loadSaleForEditTask(*sale)));
        QVERIFY(c.cart()->setQuantity(s.line(0), 3));
        QSignalSpy reset(history, &QAbstractItemModel::modelReset);
        const std::optional<SaleModel> edited = s.confirm();
        QVERIFY(edited);
        QCOMPARE(edited->total, 3 * before);
        QVERIFY(reset.count() >= 1);
        QCOMPARE(history->count(), 1);
        QCOMPARE(history->data(history->index(0), SaleListModel::TotalRole).toDouble(), edited->total);
        QCOMPARE(history->data(history->index(0), SaleListModel::ItemsCountRole).toInt(), 1);
        QCOMPARE(salesHistory()->totalSalesAmount(), edited->total);
    }

    // An edit saved from a sheet opened before the sale changed works from
    // the sale as stored: after the customer paid, the edit goes through and
    // the balance keeps the payment; after a partial return, the edit is
    // refused and the return stands. Either way the stock and the balance
    // equal a rebuild from the rows.
    void editSavedAfterTheSaleChanged_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<double>("sugar");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("storedQuantity");
        // 3 sugar on credit (30) to a customer owing 100; the sheet keeps 2.
        QTest::newRow("a payment") << "payment" << true << 8.0 << 100.0 + 20 - 20 << 2.0;
        QTest::newRow("a partial return") << "partial return" << false << 8.0 << 120.0 << 3.0;
    }
    void editSavedAfterTheSaleChanged()
    {
        QFETCH(QString, change);
        QFETCH(bool, saved);
        QFETCH(double, sugar);
        QFETCH(double, balance);
        QFETCH(double, storedQuantity);
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.cart()->setQuantity(s.line(0), 3);
        c.checkout()->setPaymentType(codes::kPaymentCredit);
        c.checkout()->setSelectedCustomer(s.customerAsLoaded(s.ahmed));
        const std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        QCOMPARE(storedBalance(s, *s.ahmed.id), 130.0);

        // The sheet is opened, and meanwhile the sale changes elsewhere.
        QVERIFY(QCoro::waitFor(c.checkout()->loadSaleForEditTask(*sale)));
        const QList<SaleItemModel> lines = QCoro::waitFor(s.database->getSaleItems(*sale->id));
        if (change == QLatin1String("payment")) {
            VERIFY_DONE(QCoro::waitFor(
                s.database->receiveCustomerPayment(*s.ahmed.id, 20, QStringLiteral("دفعة"), std::nullopt)));
        } else {
            VERIFY_DONE(QCoro::waitFor(
                s.database->returnSaleLine(dataops::LineReturnRequest{.lineId = *lines.first().id, .quantity = 1})));
        }
        const int paymentsBefore = s.count(QStringLiteral("vault_transactions"), QStringLiteral("type = 'payment'"));

        QVERIFY(c.cart()->setQuantity(s.line(0), 2));
        AppSnackbar::instance().dismiss();
        const std::optional<SaleModel> edited = s.confirm();
        QCOMPARE(edited.has_value(), saved);
        if (!saved)
            QVERIFY2(s.notice().endsWith(dataops::edits::kNotEditable), qPrintable(s.notice()));
        QCOMPARE(s.storedStock(s.sugar), sugar);
        QCOMPARE(storedBalance(s, *s.ahmed.id), balance);
        // The balance before the sale stays the stored one, not the sheet's.
        QCOMPARE(QCoro::waitFor(s.database->getSale(*sale->id))->previousBalance, std::optional(100.0));
        const QList<SaleItemModel> after = QCoro::waitFor(s.database->getSaleItems(*sale->id));
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().quantity, storedQuantity);
        QCOMPARE(s.count(QStringLiteral("vault_transactions"), QStringLiteral("type = 'payment'")), paymentsBefore);
        QVERIFY(stockOutOfStep(s).isEmpty());
        QVERIFY(balancesOutOfStep(s).isEmpty());
    }

    // Only a live sale with nothing taken back is opened; otherwise, and
    // when it cannot be read, the cart is empty and edit mode is off.
    void editRefusals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("notice");
        QTest::newRow("archived") << "archived"
                                  << "تنبيه / " + dataops::edits::kNotEditable;
        QTest::newRow("returned") << "returned"
                                  << "تنبيه / " + dataops::edits::kNotEditable;
        QTest::newRow("partly returned") << "partly"
                                         << "تنبيه / " + dataops::edits::kNotEditable;
        QTest::newRow("gone") << "gone"
                              << "خطأ / تعذر تحميل الفاتورة للتعديل: الفاتورة غير موجودة";
        QTest::newRow("no id") << "no id"
                               << "خطأ / تعذر تحميل الفاتورة للتعديل";
    }
    void editRefusals()
    {
        QFETCH(QString, state);
        QFETCH(QString, notice);
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        const QList<SaleItemModel> lines = QCoro::waitFor(s.database->getSaleItems(*sale->id));
        if (state == QLatin1String("archived"))
            testsupport::doneValue(QCoro::waitFor(s.database->deleteSale(*sale->id)));
        else if (state == QLatin1String("returned"))
            testsupport::doneValue(QCoro::waitFor(s.database->markSaleAsReturn(*sale->id)));
        else if (state == QLatin1String("partly"))
            testsupport::doneValue(QCoro::waitFor(s.database->updateSaleItemReturnQuantity(*lines.first().id, 1)));
        else if (state == QLatin1String("gone"))
            sale->id = 999;
        else
            sale->id.reset();
        // Something in the cart before: a refused edit leaves it as it was.
        c.cart()->addToCart(s.loaded(s.tea));
        AppSnackbar::instance().dismiss();
        QVERIFY(!QCoro::waitFor(c.checkout()->loadSaleForEditTask(*sale)));
        QCOMPARE(s.notice(), notice);
        QVERIFY(!c.checkout()->isEditMode());
        QVERIFY(!c.checkout()->editingSale());
        QCOMPARE(c.cart()->totalItems(), 1);
        QCOMPARE(s.line(0)->product().name, s.tea.name);
        QVERIFY(!c.isLoading());
        // The cart goes on to a new sale.
        c.checkout()->setPaymentType(codes::kPaymentCash);
        QVERIFY(s.confirm());
        QCOMPARE(s.count(QStringLiteral("sales")), 2);
    }

    // A sale taken for editing that changed before the edit is stored: no
    // longer editable, or its product sold elsewhere below what the edit
    // asks. The data service refuses, the notice says why, nothing is
    // written and the edit stays in the cart.
    void editRefusedWhenStored_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("notice");
        QTest::newRow("archived meanwhile") << "archived"
                                            << "خطأ / " + dataops::edits::kNotEditable;
        // 1 in stock and the 2 the sale holds: 3 for the 4 asked.
        QTest::newRow("stock sold elsewhere")
            << "stock"
            << "خطأ في المخزون / المنتج سكر غير متوفر بالكمية المطلوبة (المتوفر: 3.0 قطعة)";
    }
    void editRefusedWhenStored()
    {
        QFETCH(QString, change);
        QFETCH(QString, notice);
        Shop s;
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.cart()->setQuantity(s.line(0), 2);
        c.checkout()->setPaymentType(codes::kPaymentCash);
        const std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        QVERIFY(QCoro::waitFor(c.checkout()->loadSaleForEditTask(*sale)));
        QVERIFY(c.cart()->setQuantity(s.line(0), 4));
        if (change == QLatin1String("archived"))
            testsupport::doneValue(QCoro::waitFor(s.database->deleteSale(*sale->id)));
        else
            s.exec(QStringLiteral("UPDATE products SET stock = 1 WHERE id = ?"), {*s.sugar.id});
        AppSnackbar::instance().dismiss();
        QVERIFY(!s.confirm());
        QCOMPARE(s.notice(), notice);
        QCOMPARE(QCoro::waitFor(s.database->getSaleItems(*sale->id, true)).first().quantity, 2.0);
        QCOMPARE(s.count(QStringLiteral("sales")), 1);
        QVERIFY(c.checkout()->isEditMode());
        QCOMPARE(c.cart()->totalItems(), 1);
        QCOMPARE(s.line(0)->quantity(), 4.0);
        QVERIFY(!c.isProcessing());
    }

    // ---- quotations ------------------------------------------------------------------------------
    void importQuotation()
    {
        Shop s;
        SalesController& c = *s.sales;
        SaleItemModel teaLine = saleLine(QStringLiteral("شاي"), 2, 55, 0, true);
        SaleItemModel goneLine = saleLine(QStringLiteral("محذوف"), 1, 9);
        SaleItemModel sugarLine = saleLine(QStringLiteral("سكر"), 3, 9.5);
        SaleModel quotation{.isQuotation = true};
        quotation.customerId = s.mona.id;
        const auto recorded = testsupport::doneValue(QCoro::waitFor(s.database->recordSale(
            quotation, {{teaLine, std::nullopt}, {goneLine, std::nullopt}, {sugarLine, std::nullopt}})));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        c.checkout()->setDiscountValue(3);
        QSignalSpy imported(c.checkout(), &SaleCheckout::quotationImported);
        c.checkout()->importQuotation(recorded.sale, recorded.items);
        QCOMPARE(imported.size(), 1);
        QCOMPARE(c.cart()->totalItems(), 2);
        QCOMPARE(s.line(0)->product().id, s.tea.id);
        QVERIFY(s.line(0)->isSubUnit());
        QCOMPARE(s.line(0)->quantity(), 2.0);
        QCOMPARE(s.line(0)->price(), 55.0);
        QCOMPARE(s.line(0)->customCostPrice(), std::nullopt);
        QCOMPARE(s.line(1)->price(), 9.5);
        QCOMPARE(c.checkout()->selectedCustomer()->id, s.mona.id);
        QCOMPARE(c.checkout()->paymentType(), std::nullopt);
        QCOMPARE(c.checkout()->discountValue(), 0.0);
        QVERIFY(!c.checkout()->isEditMode());
        // The quotation stays as it was; the sale made from it is new.
        c.checkout()->setPaymentType(codes::kPaymentCredit);
        const std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        QVERIFY(sale->id != recorded.sale.id);
        QCOMPARE(s.count(QStringLiteral("sales"), QStringLiteral("is_quotation = 1")), 1);
        QCOMPARE(s.storedStock(s.tea), 1.0);
        QCOMPARE(s.storedStock(s.sugar), 7.0);
    }

    // ---- quick items and quick customers ---------------------------------------------------------
    void quickItems_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a service") << "  توصيل  " << 15.0 << 1.0 << "";
        QTest::newRow("blank name") << "   " << 15.0 << 1.0 << "تنبيه / يرجى إكمال البيانات الأساسية";
        QTest::newRow("price not a number") << "x" << qQNaN() << 1.0 << "تنبيه / يرجى إكمال البيانات الأساسية";
        QTest::newRow("quantity 0") << "x" << 5.0 << 0.0 << "تنبيه / الكمية يجب أن تكون أكبر من صفر";
        QTest::newRow("quantity below 0") << "x" << 5.0 << -2.0 << "تنبيه / الكمية يجب أن تكون أكبر من صفر";
    }
    void quickItems()
    {
        QFETCH(QString, name);
        QFETCH(double, price);
        QFETCH(double, quantity);
        QFETCH(QString, refusal);
        Shop s;
        const bool added = s.sales->cart()->addCustomProductToCart(name, QStringLiteral(" ساعة "), 4, price, quantity);
        QCOMPARE(added, refusal.isEmpty());
        if (!added) {
            QCOMPARE(s.notice(), refusal);
            QCOMPARE(s.sales->cart()->totalItems(), 0);
            return;
        }
        QCOMPARE(s.notice(), QStringLiteral("تم / إضافة توصيل للسلة"));
        QVERIFY(s.sales->cart()->addCustomProductToCart(name, QString(), 4, price, quantity));
        QCOMPARE(s.sales->cart()->totalItems(), 2); // never merged
        const ProductModel& p = s.line(0)->product();
        QCOMPARE(p.name, QStringLiteral("توصيل"));
        QCOMPARE(p.unit, std::optional<QString>(QStringLiteral("ساعة")));
        QCOMPARE(p.id, std::nullopt);
        QCOMPARE(p.stock, SaleCart::kQuickItemStock);
        QCOMPARE(p.category, QStringLiteral("بيع سريع"));
        QVERIFY(s.sales->cart()->setQuantity(s.line(0), 5000000)); // never limited
    }

    void quickCustomer()
    {
        Shop s;
        SalesController& c = *s.sales;
        // A customer with the same name and phone exists already: the new
        // one is chosen by its stored id, not by name.
        s.addPerson(QStringLiteral("سعيد"), QStringLiteral("+20123"));
        s.settle();
        QCOMPARE(QCoro::waitFor(c.checkout()->addQuickCustomerTask(QStringLiteral(" "), QStringLiteral("   "),
                                                                   QStringLiteral("+20"), 0)),
                 false);
        QCOMPARE(s.notice(), QStringLiteral("خطأ / الاسم حقل مطلوب"));
        QSignalSpy added(c.checkout(), &SaleCheckout::quickCustomerAdded);
        QVERIFY(QCoro::waitFor(c.checkout()->addQuickCustomerTask(QStringLiteral(" الجيزة "), QStringLiteral(" سعيد "),
                                                                  QStringLiteral("+20123"), 150)));
        QCOMPARE(added.size(), 1);
        const qint64 newest = s.scalar(QStringLiteral("SELECT MAX(id) FROM persons")).toLongLong();
        QCOMPARE(c.checkout()->selectedCustomer()->id, std::optional(newest));
        QCOMPARE(c.checkout()->selectedCustomer()->balance, 150.0);
        QCOMPARE(c.checkout()->selectedCustomer()->address, std::optional<QString>(QStringLiteral("الجيزة")));
        QCOMPARE(c.checkout()->selectedCustomer()->name, QStringLiteral("سعيد"));
        // A second press while the first customer is being stored adds nothing.
        const int people = s.scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt();
        QCoro::Task<bool> first =
            c.checkout()->addQuickCustomerTask(QString(), QStringLiteral("هالة"), QStringLiteral("+20111"), 0);
        QVERIFY(c.checkout()->isAddingCustomer());
        QVERIFY(!QCoro::waitFor(
            c.checkout()->addQuickCustomerTask(QString(), QStringLiteral("هالة"), QStringLiteral("+20111"), 0)));
        QVERIFY(QCoro::waitFor(std::move(first)));
        QVERIFY(!c.checkout()->isAddingCustomer());
        QCOMPARE(added.size(), 2);
        QCOMPARE(s.scalar(QStringLiteral("SELECT COUNT(*) FROM persons")).toInt(), people + 1);
        QCOMPARE(c.checkout()->selectedCustomer()->name, QStringLiteral("هالة"));
        // A store that refuses: the notice, no choice made, and the next
        // press is taken again.
        c.checkout()->setSelectedCustomer(std::nullopt);
        datatest::failInsertsInto(s, QStringLiteral("persons"));
        QVERIFY(!QCoro::waitFor(
            c.checkout()->addQuickCustomerTask(QString(), QStringLiteral("ليلى"), QStringLiteral("+20"), 0)));
        QVERIFY2(s.notice().startsWith(QStringLiteral("خطأ / فشل في حفظ العميل")), qPrintable(s.notice()));
        QVERIFY(!c.checkout()->selectedCustomer());
        QVERIFY(!c.checkout()->isAddingCustomer());
    }

    // ---- the checkout form -----------------------------------------------------------------------
    void collectionMethodsAndQuickNotes()
    {
        Shop s;
        SalesController& c = *s.sales;
        c.checkout()->choosePaymentMethod(QStringLiteral("أخرى"));
        QCOMPARE(c.checkout()->paymentDetailsText(), QString());
        c.checkout()->choosePaymentMethod(QStringLiteral("تحويل بنكي"));
        QCOMPARE(c.checkout()->paymentDetailsText(), QStringLiteral("تحويل بنكي"));
        QCOMPARE(c.checkout()->paymentMethod(), QStringLiteral("تحويل بنكي"));
        c.checkout()->addQuickNote(QStringLiteral("شامل الضمان"));
        c.checkout()->addQuickNote(QStringLiteral("شامل الضمان"));
        QCOMPARE(c.checkout()->notesText(), QStringLiteral("شامل الضمان"));
        c.checkout()->addQuickNote(QStringLiteral("شامل مصاريف الشحن"));
        QCOMPARE(c.checkout()->notesText(), QStringLiteral("شامل الضمان - شامل مصاريف الشحن"));
        c.checkout()->setNotesText(QStringLiteral("  كلمة  "));
        c.checkout()->addQuickNote(QStringLiteral("شامل الضمان"));
        QCOMPARE(c.checkout()->notesText(), QStringLiteral("كلمة - شامل الضمان"));
        // Emptying the cart keeps the notes and the collection method.
        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCash);
        c.checkout()->clearCart();
        QCOMPARE(c.checkout()->notesText(), QStringLiteral("كلمة - شامل الضمان"));
        QCOMPARE(c.checkout()->paymentMethod(), QStringLiteral("تحويل بنكي"));
        QCOMPARE(c.checkout()->paymentType(), std::nullopt);
        QCOMPARE(c.cart()->totalItems(), 0);
    }

    // ---- after a sale ----------------------------------------------------------------------------
    // The overview's rule: category, finance, dashboard, inventory and people
    // controllers (made by the request when registered to be made on first
    // use), the sale customer's account under its id, and the account
    // controllers registered without a tag; nobody else.
    void refreshOfOtherControllers()
    {
        Shop s;
        const QString ahmedTag = QString::number(*s.ahmed.id);
        const QString monaTag = QString::number(*s.mona.id);
        for (const QString& entry :
             {QStringLiteral("~CategoryController"), QStringLiteral("~FinanceController"),
              QStringLiteral("~DashboardController"), QStringLiteral("~PeopleController"),
              QStringLiteral("CustomerDetailsController#") + ahmedTag,
              QStringLiteral("CustomerDetailsController#") + monaTag, QStringLiteral("CustomerDetailsController"),
              QStringLiteral("SupplierDetailsController")})
            fake::registerByName(entry);
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.checkout()->setPaymentType(codes::kPaymentCredit);
        c.checkout()->setSelectedCustomer(s.customerAsLoaded(s.ahmed));
        QSignalSpy completed(c.checkout(), &SaleCheckout::saleCompleted);
        const std::optional<SaleModel> sale = s.confirm();
        QVERIFY(sale);
        QCOMPARE(fake::calls(),
                 (QStringList{QStringLiteral("CategoryController.fetchCategories"),
                              QStringLiteral("FinanceController.fetchData"),
                              QStringLiteral("DashboardController.fetchStats"),
                              QStringLiteral("PeopleController.fetchPeople"),
                              QStringLiteral("CustomerDetailsController#") + ahmedTag + QStringLiteral(".fetchData"),
                              QStringLiteral("CustomerDetailsController.fetchData"),
                              QStringLiteral("SupplierDetailsController.fetchData")}));
        // The post-sale options get the sale and the customer chosen for it.
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.at(0).at(0).value<SaleModel>().id, sale->id);
        QCOMPARE(completed.at(0).at(1).value<PersonModel>().id, s.ahmed.id);
    }

    // A controller registered to be made on first use is made by the
    // refresh, and reads its list once: the list it reads holds the sale.
    void refreshMakesALazyController()
    {
        Shop s;
        auto& r = ServiceRegistry::instance();
        r.lazyPut<InventoryController>(
            [&s] {
                auto c = std::make_unique<InventoryController>();
                c->setStore(&s.store);
                return c;
            },
            {}, true);
        int reads = 0;
        // The watches end with this test (they count into its locals).
        QObject watches;
        connect(&r, &ServiceRegistry::instanceCreated, &watches, [&](const QString& key) {
            if (key != QLatin1String("InventoryController"))
                return;
            InventoryController* made = r.find<InventoryController>();
            // A small list can be read before the registry announces the
            // controller: that read counts too.
            if (!made->products().isEmpty())
                ++reads;
            connect(made, &InventoryController::productsChanged, &watches, [&] { ++reads; });
        });
        QVERIFY(!r.hasInstance<InventoryController>());
        s.sales->cart()->addToCart(s.loaded(s.sugar));
        s.sales->checkout()->setPaymentType(codes::kPaymentCash);
        QVERIFY(s.confirm());
        QVERIFY(r.hasInstance<InventoryController>());
        InventoryController* inventory = r.find<InventoryController>();
        QTRY_VERIFY_WITH_TIMEOUT(!inventory->isLoading() && inventory->filteredProducts()->count() > 0, 5000);
        s.settle();
        QCOMPARE(reads, 1);
        bool found = false;
        for (const ProductModel& p : inventory->products()) {
            if (p.id == s.sugar.id) {
                QCOMPARE(p.stock, 9.0);
                found = true;
            }
        }
        QVERIFY(found);
    }

    // The inventory takes the sold products again, not its whole list, and
    // shows their new stock.
    // A sale tells every list that shows products the row of the product it
    // sold, with its stock, and no other row: a view of the list draws the
    // new stock on that product's own card, the others untouched.
    void theSoldProductsRowIsAnnounced_data()
    {
        QTest::addColumn<bool>("inventoryList");
        QTest::newRow("the point of sale's list") << false;
        QTest::newRow("the inventory's list") << true;
    }
    void theSoldProductsRowIsAnnounced()
    {
        QFETCH(bool, inventoryList);
        Shop s;
        ProductListModel* shown = s.sales->filteredProducts();
        if (inventoryList) {
            shown = s.startInventory()->filteredProducts();
            QCOMPARE(shown->count(), 4);
        }
        int row = -1;
        for (int i = 0; i < shown->count(); ++i) {
            if (shown->at(i).id == s.tea.id)
                row = i;
        }
        QVERIFY(row >= 0);
        const std::vector<int> rowsBefore = shown->rows();
        QSignalSpy told(shown, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(shown, &QAbstractItemModel::modelReset);

        s.sales->cart()->addToCart(s.loaded(s.tea));
        s.sales->cart()->setQuantity(s.line(0), 4);
        s.sales->checkout()->setPaymentType(codes::kPaymentCash);
        QVERIFY(s.confirm());
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty(), 3000);
        s.settle();

        for (const QList<QVariant>& signal : std::as_const(told)) {
            QCOMPARE(signal.at(0).toModelIndex().row(), row);
            QCOMPARE(signal.at(1).toModelIndex().row(), row);
            const QList<int> roles = signal.at(2).value<QList<int>>();
            QVERIFY2(roles.isEmpty() || roles.contains(ProductListModel::StockRole),
                     "the stock is among the roles told");
        }
        QCOMPARE(shown->data(shown->index(row), ProductListModel::StockRole).toDouble(), 21.0);
        QCOMPARE(shown->data(shown->index(row), ProductListModel::StockTextRole).toString(), QStringLiteral("21.0"));
        QCOMPARE(reset.count(), 0);
        QCOMPARE(shown->rows(), rowsBefore);
    }

    void inventoryFollowsASaleWithoutReadingEverything()
    {
        Shop s;
        InventoryController* inventory = s.startInventory();
        QVERIFY(inventory->filteredProducts()->count() > 0);
        QSignalSpy loading(inventory, &InventoryController::isLoadingChanged);
        SalesController& c = *s.sales;
        c.cart()->addToCart(s.loaded(s.sugar));
        c.cart()->setQuantity(s.line(0), 10);
        c.checkout()->setPaymentType(codes::kPaymentCash);
        QVERIFY(s.confirm());
        const ProductListModel* shown = inventory->filteredProducts();
        const auto sugarShownEmpty = [shown, &s] {
            for (int i = 0; i < shown->count(); ++i) {
                if (shown->at(i).id == s.sugar.id)
                    return shown->at(i).stock == 0.0;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(sugarShownEmpty(), 3000);
        QCOMPARE(loading.size(), 0);
        // The point of sale hides the product now out of stock, and its
        // filter still gives what the plain rules give for every order.
        QVERIFY(!s.shownProducts().contains(QStringLiteral("سكر")));
        for (const QString& sort : {QStringLiteral("stock_asc"), QStringLiteral("stock_desc"),
                                    QStringLiteral("price_asc"), QStringLiteral("name_desc")}) {
            c.setSortOption(sort);
            c.filterProducts();
            QCOMPARE(c.filteredProducts()->rows(),
                     CatalogueFilter::productRows(c.allProducts(), c.searchQuery(), c.selectedCategory(), false, sort));
        }
        // A product that came meanwhile is not one the sale changed: the
        // next refresh reads everything.
        const ProductModel added =
            s.addProduct({.name = QStringLiteral("جديد"), .price = 1, .stock = 3}, QDateTime::currentDateTime());
        s.database->announceProductChanges({*added.id});
        QCoro::waitFor(c.refreshChangedProductsTask());
        QVERIFY(s.shownProducts().contains(QStringLiteral("جديد")));
    }
};

MERVATO_TEST_MAIN(TestSalesCheckout)
#include "tst_sales_checkout.moc"
