// The quotations controller on a real database: its catalogue (name search,
// category chips, barcode entry), the quotation's cart, saving a quotation
// with its lines in one transaction, and the saved quotations: reopened with
// their lines and customer, handed over for import into the point of sale's
// cart, printed and deleted.
#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "model_tester.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "presentation/sales/quotations_controller.h"
#include "service_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace mervato;

namespace {

// Title and message are joined so that one comparison checks both. The snackbar is a shared
// instance, so this reads whatever it holds at the moment of the call.
QString notice()
{
    return AppSnackbar::instance().title() + QStringLiteral(" / ") + AppSnackbar::instance().message();
}

// Seeds the products and the customer in its constructor, before the controller exists, so that
// the controller's first reads find them. `quotations` is null until start() has run, and shown()
// dereferences it, so a test calls start() first.
struct Fixture : testsupport::ServiceFixture {
    QuotationsController* quotations = nullptr;
    ProductModel sugar;
    ProductModel tea;
    ProductModel rice;
    PersonModel customer;

    Fixture()
    {
        auto& r = ServiceRegistry::instance();
        auto* settings = r.put(std::make_unique<SettingsService>(nullptr, &store));
        QCoro::waitFor(settings->init());
        r.lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
        // Stock 0 lets cart() add a product that has run out. The stored barcode has spaces around
        // it and capital letters, so the scan of "abc-77" in catalogue() matches once both sides
        // are trimmed and compared without case.
        sugar = add({.name = QStringLiteral("سكر أبيض"),
                     .price = 10,
                     .costPrice = 8,
                     .stock = 0,
                     .category = QStringLiteral("مواد غذائية"),
                     .barcode = QStringLiteral(" ABC-77 ")});
        ProductModel t{.name = QStringLiteral("شاي"),
                       .price = 5,
                       .costPrice = 3,
                       .stock = 240,
                       .category = QStringLiteral("مشروبات")};
        // Twelve pieces to the larger unit: a cost of 3 a piece becomes 36 on a larger-unit line,
        // which quotationFlow() expects. No larger-unit name is given here, so that line also gets
        // the fallback name.
        t.conversionFactor = 12;
        tea = add(t);
        rice = add({.name = QStringLiteral("أرز"),
                    .price = 25,
                    .costPrice = 20,
                    .stock = -2,
                    .category = QStringLiteral("مواد غذائية")});
        // The list goes newest first: one time for all three, whatever second
        // each was written in, leaves them in the order they were added.
        exec(QStringLiteral("UPDATE products SET updated_at = (SELECT MAX(updated_at) FROM products)"));
        PersonModel c{.name = QStringLiteral("عميل"), .phone = QStringLiteral("0100"), .type = codes::kCustomer};
        QCoro::waitFor(database->upsertPerson(c));
        // Read back from the database because the local `c` carries no id, and quotationFlow()
        // compares the stored customerId with this one.
        customer = QCoro::waitFor(database->getPersons(codes::kCustomer)).first();
    }

    // Takes a copy, stores it and fills in the id by looking the name up, so names have to be
    // unique within a test. Nothing but the id is read back: a column changed later by SQL, such
    // as updated_at, is not in the returned model.
    ProductModel add(ProductModel p)
    {
        QCoro::waitFor(database->upsertProduct(p));
        p.id = scalar(QStringLiteral("SELECT id FROM products WHERE name = ?"), {p.name}).toLongLong();
        return p;
    }

    // Registers the controller, has find() build it, then waits for its data. The loop ends once
    // customers and products have both arrived, or after 5 seconds; running out of time does not
    // fail here but in the test's own checks. Saved quotations may rightly be empty, so they
    // cannot be waited for in the loop, and the last settle() gives that read its turn.
    QuotationsController* start()
    {
        ServiceRegistry::instance().lazyPut<QuotationsController>(
            [] {
                auto c = std::make_unique<QuotationsController>();
                // The model checks are attached inside the factory, before start() waits for the
                // first reads, so the rows arriving from those reads are watched too.
                testsupport::checkModels(
                    {c->filteredProducts(), c->cartModel(), c->savedQuotations(), c->customersModel()});
                return c;
            },
            {}, true);
        quotations = ServiceRegistry::instance().find<QuotationsController>();
        // Its three first reads.
        QElapsedTimer waited;
        waited.start();
        while ((quotations->customers().isEmpty() || quotations->products().isEmpty()) && waited.elapsed() < 5000)
            settle();
        settle();
        return quotations;
    }

    // Names come in row order, so comparing the result with a list checks the order as well as the
    // filter.
    QStringList shown() const
    {
        QStringList names;
        for (int i = 0; i < quotations->filteredProducts()->rowCount(); ++i)
            names << quotations->filteredProducts()->get(i).value<ProductModel>().name;
        return names;
    }
    // Asks the database, not the controller's product list, which could still hold an older
    // figure.
    double stockOf(qint64 id)
    {
        return scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {id}).toDouble();
    }
    // SQL cannot bind a table name as a parameter, so it is put into the text; callers pass fixed
    // names.
    int count(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(); }
};

} // namespace

class TestQuotationsController : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The snackbar outlives a test's Fixture, so
    // without this a notice from an earlier test would break the isShowing() check in
    // quotationFlow().
    void init() { AppSnackbar::instance().dismiss(); }

    void catalogue()
    {
        Fixture f;
        QuotationsController* q = f.start();
        // Three products give two categories, since sugar and rice share one, and the "all" entry
        // comes first.
        QCOMPARE(q->categories(),
                 (QStringList{QStringLiteral("الكل"), QStringLiteral("مواد غذائية"), QStringLiteral("مشروبات")}));
        QCOMPARE(f.shown().size(), 3);
        q->setSelectedCategory(QStringLiteral("مواد غذائية"));
        QCOMPARE(f.shown().size(), 2); // at once
        // The search settles for 300 ms and matches names only.
        q->setSearchText(QStringLiteral("سكر"));
        QCOMPARE(q->searchQuery(), QStringLiteral("سكر"));
        // The query is stored at once but the filter has not run yet: both food products are still
        // listed.
        QCOMPARE(f.shown().size(), 2);
        QTRY_COMPARE(f.shown(), QStringList{QStringLiteral("سكر أبيض")});
        // "ABC" occurs in the sugar's barcode but in no name, so an empty list shows that barcodes
        // are not searched.
        q->setSearchText(QStringLiteral("ABC"));
        QTRY_COMPARE(f.shown(), QStringList{});

        // A scanned code: surrounding spaces and letter case aside, whatever
        // the search and the category.
        q->applyScannedBarcode(QStringLiteral("abc-77"));
        QCOMPARE(q->totalItems(), 1);
        q->applyScannedBarcode(QStringLiteral("nothing"));
        QCOMPARE(notice(), QStringLiteral("تنبيه / المنتج غير موجود في المخزون"));
        QCOMPARE(q->totalItems(), 1);
        q->applyScannedBarcode(QStringLiteral("  "));
        QCOMPARE(q->totalItems(), 1);
    }

    void cart()
    {
        Fixture f;
        QuotationsController* q = f.start();
        QSignalSpy changed(q, &QuotationsController::cartChanged);
        // Out of stock and negative stock are added like any other.
        q->addToCart(f.sugar);
        q->addToCart(f.sugar);
        q->addToCart(f.rice);
        // Lines are counted, not units: the second sugar raised the quantity of its line to 2, and
        // rice added another line.
        QCOMPARE(q->totalItems(), 2);
        QCOMPARE(q->cartItems().first()->quantity(), 2.0);
        // 2 x 10 for the sugar and 1 x 25 for the rice.
        QCOMPARE(q->cartTotal(), 45.0);
        // At least one signal for each of the three additions; more are allowed.
        QVERIFY(changed.count() >= 3);
        CartItem* rice = q->cartItems().last();
        // A price that is not a number is refused with false and the old one stays. Once in the
        // cart, NaN would turn the whole total into NaN.
        QVERIFY(!q->setLinePrice(rice, qQNaN()));
        QCOMPARE(rice->price(), 25.0);
        QVERIFY(q->setLinePrice(rice, 22.5));
        QCOMPARE(q->cartTotal(), 42.5);
        // The second argument is a change, not the new quantity: 1 - 1 leaves 0, which removes the
        // line. `rice` is not used after this point.
        q->updateQuantity(rice, -1);
        QCOMPARE(q->totalItems(), 1);
        QCOMPARE(q->cartModel()->count(), 1);
        q->setProperty("validityDays", QVariant(30));
        q->setProperty("selectedCustomer", QVariant::fromValue(f.customer));
        q->setSearchText(QStringLiteral("x"));
        // Clearing drops the lines, the validity and the customer but keeps the search, which
        // belongs to the catalogue.
        q->clearCart();
        QCOMPARE(q->totalItems(), 0);
        QCOMPARE(q->validityDays(), std::nullopt);
        QCOMPARE(q->selectedCustomer(), std::nullopt);
        QCOMPARE(q->searchQuery(), QStringLiteral("x"));
        // The validity field: a whole number, else none.
        q->setProperty("validityDays", QVariant(QStringLiteral("abc")));
        QCOMPARE(q->validityDays(), std::nullopt);
        // A fraction is not rounded to 2 or 3 days; it counts as no validity, while the text "7"
        // below is converted.
        q->setProperty("validityDays", QVariant(2.5));
        QCOMPARE(q->validityDays(), std::nullopt);
        q->setProperty("validityDays", QVariant(QStringLiteral("7")));
        QCOMPARE(q->validityDays(), std::optional<qint64>(7));
    }

    // A larger-unit line is stored with its product's larger unit, or with
    // "وحدة كبرى" when the product names none or a blank one (as a sale's
    // line is).
    void largerUnitNameOfAStoredLine_data()
    {
        QTest::addColumn<QVariant>("stored"); // the product's sub_unit_name
        QTest::addColumn<QString>("unit");
        QTest::newRow("named") << QVariant(QStringLiteral("كرتونة")) << QStringLiteral("كرتونة");
        // An invalid QVariant stands for no name at all and is bound as SQL NULL in the test.
        QTest::newRow("none") << QVariant() << QStringLiteral("وحدة كبرى");
        QTest::newRow("blank") << QVariant(QString()) << QStringLiteral("وحدة كبرى");
    }
    void largerUnitNameOfAStoredLine()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, unit);
        Fixture f;
        // Has to come before start(), so that the controller's first read already sees the new
        // name. `f.tea` does not carry it, which is why the product added to the cart is taken
        // from the controller's own list.
        f.exec(QStringLiteral("UPDATE products SET sub_unit_name = ? WHERE id = ?"),
               {stored.isValid() ? QVariant(stored.toString()) : QVariant(), *f.tea.id});
        QuotationsController* q = f.start();
        std::optional<ProductModel> listed;
        for (const ProductModel& p : q->products())
            if (p.id == f.tea.id)
                listed = p;
        QVERIFY(listed);
        q->addToCart(*listed);
        q->cartItems().first()->setIsSubUnit(true);
        const std::optional<SaleModel> saved = QCoro::waitFor(q->saveQuotationTask());
        QVERIFY(saved);
        const QList<SaleItemModel> lines = QCoro::waitFor(f.database->getSaleItems(*saved->id));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().unit, std::optional(unit));
    }

    // Create, save, reopen, hand over for import; print and delete.
    void quotationFlow()
    {
        Fixture f;
        QuotationsController* q = f.start();
        // A sale first: the quotation series starts at 1 all the same.
        SaleModel sale;
        sale.total = 10;
        VERIFY_DONE(QCoro::waitFor(f.database->recordSale(sale, {})));
        // Counted after the sale, so the later comparison covers what saving the quotation adds
        // and nothing from the sale.
        const int movementsBefore = f.count(QStringLiteral("item_movements"));

        // Saving an empty cart stores and shows nothing.
        QCOMPARE(QCoro::waitFor(q->saveQuotationTask()), std::nullopt);
        QVERIFY(!AppSnackbar::instance().isShowing());

        q->addToCart(f.sugar);
        // Adds 2 to the 1 already there, giving the quantity 3 checked after reopening.
        q->updateQuantity(q->cartItems().first(), 2);
        q->addToCart(f.tea);
        q->cartItems().last()->setIsSubUnit(true);
        q->cartItems().last()->setPrice(60);
        q->setSelectedCustomer(f.customer);
        q->setValidityDays(30);
        QSignalSpy saved(q, &QuotationsController::quotationSaved);
        const std::optional<SaleModel> stored = QCoro::waitFor(q->saveQuotationTask());
        QVERIFY(stored);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(notice(), QStringLiteral("نجاح / تم حفظ عرض السعر بنجاح"));
        QCOMPARE(stored->serialNumber, std::optional<qint64>(1));
        // 3 x 10 for the sugar and 1 x 60 for the larger unit of tea.
        QCOMPARE(stored->total, 90.0);
        QCOMPARE(stored->itemsCount, qint64(2));
        QCOMPARE(stored->customerId, f.customer.id);
        QCOMPARE(stored->validityDays, std::optional<qint64>(30));
        QVERIFY(stored->isQuotation);
        QCOMPARE(q->totalItems(), 0);
        QCOMPARE(q->validityDays(), std::nullopt);
        // No stock or money moved.
        QCOMPARE(f.stockOf(*f.tea.id), 240.0);
        QCOMPARE(f.count(QStringLiteral("item_movements")), movementsBefore);
        QCOMPARE(f.count(QStringLiteral("vault_transactions")), 0);
        f.settle();
        QTRY_COMPARE(q->savedQuotations()->count(), 1);
        QCOMPARE(q->savedQuotations()->at(0).id, stored->id);

        // Reopened: its lines as stored (the carton line with its cost per
        // carton and the larger unit's fallback name) and its customer.
        QSignalSpy details(q, &QuotationsController::quotationDetailsReady);
        q->openQuotationDetails(*stored);
        QTRY_COMPARE(details.count(), 1);
        // The signal carries the lines as its second argument and the customer as its third. Lines
        // come back in the order they were added: sugar, then tea.
        const QVariantList lines = details.at(0).at(1).toList();
        QCOMPARE(lines.size(), 2);
        const SaleItemModel sugarLine = lines.at(0).value<SaleItemModel>();
        QCOMPARE(sugarLine.quantity, 3.0);
        QCOMPARE(sugarLine.price, 10.0);
        const SaleItemModel teaLine = lines.at(1).value<SaleItemModel>();
        QVERIFY(teaLine.isSubUnit);
        // 3 a piece x 12 pieces.
        QCOMPARE(teaLine.costPrice, 36.0);
        QCOMPARE(teaLine.unit, std::optional(QStringLiteral("وحدة كبرى")));
        QCOMPARE(details.at(0).at(2).value<PersonModel>().name, QStringLiteral("عميل"));

        // Handed over for the point of sale's import: the quotation and its lines.
        QSignalSpy import(q, &QuotationsController::importRequested);
        q->convertToSale(*stored);
        QTRY_COMPARE(import.count(), 1);
        QCOMPARE(import.at(0).at(0).value<SaleModel>().id, stored->id);
        QCOMPARE(import.at(0).at(1).toList().size(), 2);

        // The roll receipt and the A4 document.
        QSignalSpy receipts(ThermalReceiptService::instance(), &ThermalReceiptService::previewRequested);
        QVERIFY(QCoro::waitFor(q->printThermalQuotationTask(*stored)));
        QCOMPARE(receipts.count(), 1);
        auto* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy previews(pdf, &PdfService::previewRequested);
        QVERIFY(QCoro::waitFor(q->printQuotationA4Task(*stored)));
        QCOMPARE(previews.count(), 1);
        QCOMPARE(previews.at(0).at(0).value<PdfPreviewController*>()->title(), QStringLiteral("عرض سعر"));

        // Deleted: its notice once stored, and it leaves the list.
        QVERIFY(QCoro::waitFor(q->deleteQuotationTask(*stored->id)));
        QCOMPARE(notice(), QStringLiteral("تم بنجاح / تم حذف عرض السعر بنجاح"));
        f.settle();
        QTRY_COMPARE(q->savedQuotations()->count(), 0);
        // The next one takes number 2.
        q->addToCart(f.rice);
        // Number 1 is not given out again although its quotation was deleted.
        QCOMPARE(QCoro::waitFor(q->saveQuotationTask())->serialNumber, std::optional<qint64>(2));
    }

    void failuresAreShown()
    {
        Fixture f;
        QuotationsController* q = f.start();
        q->addToCart(f.sugar);
        // Makes the database refuse every sale line, so that saving fails at the lines. In SQLite,
        // ABORT undoes the failing statement but leaves the transaction open, so a header written
        // earlier goes away only if the save rolls back; the count of `sales` below checks that.
        f.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON sale_items BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy saved(q, &QuotationsController::quotationSaved);
        // Has to be set before the call that logs the message. Qt Test also fails the test if the
        // expected message never comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^saveQuotation error: .*refused")));
        QCOMPARE(QCoro::waitFor(q->saveQuotationTask()), std::nullopt);
        QCOMPARE(notice(), QStringLiteral("خطأ / فشل في حفظ عرض السعر"));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(q->totalItems(), 1); // the cart stays
        QCOMPARE(f.count(QStringLiteral("sales")), 0);

        // Deleting a sale through the quotations' delete is refused.
        SaleModel sale;
        sale.total = 10;
        // The trigger is still in place, but this sale has no lines, so it is recorded all the
        // same.
        const auto recorded = testsupport::doneValue(QCoro::waitFor(f.database->recordSale(sale, {})));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^deleteQuotation error: ")));
        QVERIFY(!QCoro::waitFor(q->deleteQuotationTask(*recorded.sale.id)));
        QCOMPARE(notice(), QStringLiteral("خطأ / فشل في حذف عرض السعر: هذا المستند ليس عرض سعر"));
        // The refusal left the sale's row as it was, not marked as deleted.
        QVERIFY(!QCoro::waitFor(f.database->getSale(*recorded.sale.id))->isDeleted);
    }

    void texts()
    {
        QCOMPARE(QuotationsController::validityText(QVariant()), QStringLiteral("غير محدد"));
        // Unlike the empty QVariant above, this one is valid but holds a null pointer; both have
        // to read as not specified.
        QCOMPARE(QuotationsController::validityText(QVariant::fromValue(nullptr)), QStringLiteral("غير محدد"));
        QCOMPARE(QuotationsController::validityText(30), QStringLiteral("30 يوم"));
        SaleModel s;
        s.id = 9;
        QCOMPARE(QuotationsController::quotationNumber(s), QStringLiteral("9"));
        s.serialNumber = 4;
        s.invoiceNumber = QStringLiteral("Q-1");
        // The serial number wins over both the invoice number and the id; the id served above
        // while neither was set.
        QCOMPARE(QuotationsController::quotationNumber(s), QStringLiteral("4"));
    }
};

// The Q_OBJECT class is declared in this .cpp, so the code moc generates for it has to be included
// after it.
MERVATO_TEST_MAIN(TestQuotationsController)
#include "tst_quotations_controller.moc"
