// The sales controller on a real database: what it loads at start (and
// reloads when the archived-sales setting changes), the point-of-sale
// product list (search, chip, stock, sort and the stored sort choice), the
// customer search, and the sales history's search, date filters and totals.
#include "core/design_system/app_snackbar.h"
#include "sales_fixture.h"
#include "test_support.h"
#include "write_result_checks.h"

using namespace mervato;
using salestest::Fixture;
using salestest::salesHistory;

// Exercises the sales controller together with its history, cart and checkout parts against a
// Fixture that owns the database, the settings and the service registry entries. The usual path is
// to write rows, call f.start(), change a filter or perform an action, and read the result back
// from the list models; rows written after the start show up once a load has run. Expected results
// are written out by hand, or come from a slower plain calculation over the same rows, as for the
// product index and the paged history. Where a test needs a load to be still running it holds the
// database worker and releases it later, and where a change arrives by itself it polls with a time
// limit.
Q_DECLARE_METATYPE(std::optional<QDate>)

namespace {

// Builds a local date and time for test rows. The hour defaults to noon, which keeps a plain date
// well away from a day boundary; the tests of those boundaries pass the hour outright, as in
// at(2024, 3, 8, 0) for midnight.
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms));
}

// The catalogue the product tests sell from, newest update first:
// tea bags, سكر, Zaatar (stock 0), أرز (stock -2), قلم (no category),
// Coffee Beans.
void addCatalogue(Fixture& f)
{
    // The offsets below run from 6 seconds down to 1, so the order of insertion is also the order
    // of latest update. The rows that expect the loaded order rely on this, so a new product needs
    // its own offset.
    const QDateTime base = at(2024, 1, 1);
    // The barcode holds "0001" in its middle (6221000123), which the search by part of a barcode
    // looks for.
    f.addProduct({.name = QStringLiteral("tea bags"),
                  .price = 12,
                  .stock = 5,
                  .category = QStringLiteral("مشروبات"),
                  .barcode = QStringLiteral("6221000123")},
                 base.addSecs(6));
    // The barcode is stored in capitals so that the query "abc" can show that case is ignored in
    // barcodes as well as in names.
    f.addProduct({.name = QStringLiteral("سكر"),
                  .price = 30,
                  .stock = 20,
                  .category = QStringLiteral("مواد غذائية"),
                  .barcode = QStringLiteral("ABC-77")},
                 base.addSecs(5));
    // A stock of exactly 0 is the boundary of the out-of-stock rule: it counts as out of stock,
    // just as a negative one does.
    f.addProduct({.name = QStringLiteral("Zaatar"), .price = 8, .stock = 0, .category = QStringLiteral("توابل")},
                 base.addSecs(4));
    // Shares its category with سكر, so the chip for مواد غذائية has one product to show and one to
    // hide while out-of-stock products are hidden.
    f.addProduct({.name = QStringLiteral("أرز"), .price = 25, .stock = -2, .category = QStringLiteral("مواد غذائية")},
                 base.addSecs(3));
    // The null category gives the empty chip, which has to select this product and not stand for
    // all products.
    f.addProduct({.name = QStringLiteral("قلم"), .price = 3, .stock = 7, .category = QString()}, base.addSecs(2));
    // Has the highest price and the lowest stock above 0, so sorting by price and by stock put it
    // at opposite ends. It shares a category with tea bags, which is first in the list.
    f.addProduct(
        {.name = QStringLiteral("Coffee Beans"), .price = 45, .stock = 1, .category = QStringLiteral("مشروبات")},
        base.addSecs(1));
}

// The history the filter tests read, with serial numbers unlike the ids:
//   id  date                  serial
//   1   2024-03-08 00:00      50
//   2   2024-03-09 00:00      61    (a Saturday)
//   3   2024-03-15 23:59:59   72    (a Friday)
//   4   2024-03-16 00:00      83
//   5   2024-03-07 23:59      94
//   6   2023-03-10 12:00      5
//   7   2024-04-01 12:00      16
// Listed newest first: 7, 4, 3, 2, 1, 5, 6.
void addHistory(Fixture& f)
{
    // The position in this list decides the id, since a new database numbers the sales from 1.
    // Times at midnight and just before it sit on both sides of the day limits that the range and
    // week filters use.
    const QList<QDateTime> dates{at(2024, 3, 8, 0),  at(2024, 3, 9, 0),      at(2024, 3, 15, 23, 59, 59),
                                 at(2024, 3, 16, 0), at(2024, 3, 7, 23, 59), at(2023, 3, 10),
                                 at(2024, 4, 1)};
    // Serials share digits with other sales' ids on purpose: a search for "1" finds sale 1 by its
    // id, and sales 2 and 7 by their serials 61 and 16.
    const QList<qint64> serials{50, 61, 72, 83, 94, 5, 16};
    for (int i = 0; i < dates.size(); ++i) {
        const SaleModel s = f.addSale(dates.at(i));
        // The expected lists name sales by fixed ids, so a different numbering would make each
        // later comparison misleading. Stopping here points at the real cause.
        if (*s.id != i + 1)
            qFatal("unexpected sale id %lld", *s.id);
        f.setSerial(*s.id, serials.at(i));
    }
}

// A catalogue made to catch an index that strays from the plain rules:
// Arabic and Latin names in mixed case (some whose lower case is longer,
// others outside the ASCII and Arabic letters the index copies as they are),
// many equal names, prices and stocks (ties), stocks of 0 and below,
// missing and empty barcodes, barcodes with upper-case letters, an empty
// category and two categories differing only in case. Same seed, same rows.
void addVariedCatalogue(Fixture& f, int count, quint32 seed)
{
    // The Deseret letters in the last name take two UTF-16 units each, so lower-casing unit by
    // unit would miss them. "Tea" and "tea" become equal once lower-cased but differ as stored,
    // which matters to the order by name.
    const QStringList names{QStringLiteral("سكر"),          QStringLiteral("أرز بسمتي"),  QStringLiteral("قهوة"),
                            QStringLiteral("شاي أخضر"),     QStringLiteral("عصير مانجو"), QStringLiteral("Tea"),
                            QStringLiteral("tea"),          QStringLiteral("TEA BAGS"),   QStringLiteral("Coffee"),
                            QStringLiteral("coffee beans"), QStringLiteral("Zaatar"),     QStringLiteral("ABC"),
                            QStringLiteral("İZMİR"),        QStringLiteral("ΣΟΦΙΑ"),      QStringLiteral("قهوة Tea"),
                            QStringLiteral("Émile"),        QStringLiteral("МОЛОКО"),     QStringLiteral("𐐀𐐁 box")};
    // 10 is listed twice, so it is drawn twice as often as the other prices and gives the price
    // sorts many ties to keep in order.
    const QList<double> prices{1, 2.5, 5, 10, 10, 12.75, 100};
    // The null text is the missing category. "Drinks" and "drinks" must stay two chips, because a
    // chip matches its category exactly.
    const QStringList categories{QStringLiteral("مشروبات"), QStringLiteral("مواد غذائية"), QString(),
                                 QStringLiteral("Drinks"), QStringLiteral("drinks")};
    // A small linear congruential generator: the seed wraps at 32 bits and the upper 16 bits are
    // used, so the result lies in 0 to n - 1 for a positive n. With seed 11 the first step gives
    // 3548745448, whose upper half is 54149; 54149 % 18 is 5, the name "Tea". The upper half ends
    // at 65535, so a larger n does not widen the range.
    auto rnd = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % quint32(n));
    };
    // The rows are built completely before the database is touched, so the random draws all happen
    // on this thread and in one fixed order.
    QList<QVariantList> rows;
    const QDateTime base(QDate(2024, 1, 1), QTime(12, 0));
    // Adding, removing or moving a draw inside this loop changes the rows that follow it, even
    // with the same seed.
    for (int i = 0; i < count; ++i) {
        QString name = names.at(rnd(names.size()));
        // About a third of the names get a number from 0 to 11. This gives the digit queries names
        // to find, and leaves enough equal names for ties.
        if (rnd(3) == 0)
            name += QLatin1Char(' ') + QString::number(rnd(12));
        // Stays an invalid QVariant when no barcode is drawn, which keeps a missing barcode apart
        // from the empty one of case 2.
        QVariant barcode;
        // Out of six outcomes two give no barcode, one an empty one, one an "AB-" code with
        // capitals and two a number starting with 62. The queries "62", "621", "ab" and "AB-1" are
        // aimed at the last two kinds.
        switch (rnd(6)) {
        case 0:
        case 1: break; // none
        case 2: barcode = QStringLiteral(""); break;
        case 3: barcode = QStringLiteral("AB-%1").arg(rnd(300)); break;
        default: barcode = QStringLiteral("62%1").arg(rnd(100000)); break;
        }
        // The calls to rnd inside the braces run from left to right, which C++ guarantees for a
        // braced list; as plain function arguments their order would be open and the rows could
        // differ between compilers. The stock is -3 to 6, so four of its ten values are 0 or
        // below. The update times are drawn from count seconds and can coincide.
        rows << QVariantList{
            name,    prices.at(rnd(prices.size())),      double(rnd(10) - 3),     categories.at(rnd(categories.size())),
            barcode, QStringLiteral("varied-%1").arg(i), base.addSecs(rnd(count))};
    }
    // Writes the rows in one transaction instead of one addProduct call per row. The lambda holds
    // its own copy of the rows, and the wait at the end makes sure that they are stored before a
    // test starts the controller.
    f.database->db()
        .transaction([rows](SQLite::Database& c) {
            for (const QVariantList& binds : rows)
                db::execute(c,
                            QStringLiteral("INSERT INTO products (name, price, stock, category, barcode, sync_id, "
                                           "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                            binds);
        })
        .waitForFinished();
}

// The last entry names no order: it stands for keeping the list as it was loaded, which the index
// has to reproduce as well.
const QStringList kSortOptions{QStringLiteral("name_asc"),   QStringLiteral("name_desc"),  QStringLiteral("price_asc"),
                               QStringLiteral("price_desc"), QStringLiteral("stock_desc"), QStringLiteral("stock_asc"),
                               QStringLiteral("none")};

// Queries in the order a cashier might type them: growing words (the
// index narrows its last result), corrections, upper case, barcode parts, a
// blank, letters whose lower case differs, a separator character.
const QStringList kTypedQueries{QString(),
                                QStringLiteral("t"),
                                QStringLiteral("te"),
                                QStringLiteral("tea"),
                                QStringLiteral("TEA"),
                                QStringLiteral("tea "),
                                QStringLiteral("tea b"),
                                QStringLiteral("te"),
                                QString(),
                                QStringLiteral("ق"),
                                QStringLiteral("قه"),
                                QStringLiteral("قهوة"),
                                QStringLiteral("قهوة t"),
                                QStringLiteral("س"),
                                QStringLiteral("62"),
                                QStringLiteral("621"),
                                QStringLiteral("ab"),
                                QStringLiteral("AB-1"),
                                QStringLiteral(" "),
                                QStringLiteral("1"),
                                QStringLiteral("10"),
                                QStringLiteral("مشروبات"),
                                QStringLiteral("izm"),
                                QStringLiteral("σοφ"),
                                QStringLiteral("i̇zm"),
                                QStringLiteral("émi"),
                                QStringLiteral("мол"),
                                QStringLiteral("𐐨"),
                                QStringLiteral("ة"),
                                QString(QChar(0x1F)),
                                QStringLiteral("لا شيء")};

// Filters through the controller and compares the rows with the plain
// one-pass rules on the same list; the message names the state and the
// first row that differs.
bool shownAsThePlainRulesGive(Fixture& f, QString* why)
{
    // The caller sets the search, chip, sort and stock choices beforehand; this function changes
    // none of them.
    SalesController& s = *f.sales;
    // Filters now, so that the comparison does not depend on the wait that follows typing in the
    // search field.
    s.filterProducts();
    const bool outOfStock = f.settings->showOutOfStockInPos();
    // Both sides are row numbers into allProducts, not products. Equal products at different
    // places therefore still count as a difference, which is how a wrong order among ties is
    // caught.
    const std::vector<int> want = CatalogueFilter::productRows(s.allProducts(), s.searchQuery(), s.selectedCategory(),
                                                               outOfStock, s.sortOption());
    const std::vector<int>& got = s.filteredProducts()->rows();
    if (got == want)
        return true;
    // Ends at the first difference. When one list is merely the beginning of the other, it ends at
    // the shorter length: rows 0, 1 against 0, 1, 2 give 2.
    size_t at = 0;
    // The two size checks come before the element comparison, since the lists may differ in length
    // and either may be empty.
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    *why = QStringLiteral("sort %1, chip \"%2\", query \"%3\", out of stock %4: %5 rows shown, %6 expected, "
                          "first difference at row %7")
               .arg(s.sortOption(), s.selectedCategory(), s.searchQuery(),
                    outOfStock ? QStringLiteral("shown") : QStringLiteral("hidden"))
               .arg(got.size())
               .arg(want.size())
               .arg(at);
    // Returns the outcome instead of using QVERIFY here: that macro would only leave this helper,
    // and the calling test would go on.
    return false;
}
} // namespace

// Qt Test runs the private slots one after another. A slot ending in _data is not a test of its
// own: it fills the table for the slot of the same name, which then runs once per table row. A
// failed check leaves the slot at once, so later lines may rely on the checks before them.
class TestSalesController : public QObject {
    Q_OBJECT

private slots:
    // ---- start and loading -------------------------------------------------------------
    void startLoadsItsListsAndTheHistoryWhenAsked()
    {
        // Everything is written before the controller exists, so what it shows can only come from
        // its own load.
        Fixture f;
        f.addProduct({.name = QStringLiteral("سكر"), .stock = 3, .category = QStringLiteral("عام")}, at(2024, 1, 2));
        // Kept in stock, so that the deletion is the one reason for its absence from the lists
        // below.
        const ProductModel gone = f.addProduct({.name = QStringLiteral("محذوف"), .stock = 3}, at(2024, 1, 3));
        testsupport::doneValue(QCoro::waitFor(f.database->deleteProduct(*gone.id)));
        f.addPerson(QStringLiteral("سامي"), QStringLiteral("0101"));
        f.addPerson(QStringLiteral("أحمد"), QStringLiteral("0102"));
        // A supplier lives in the same table as the customers and must not reach the customer
        // list.
        f.addPerson(QStringLiteral("مورد الخضار"), QStringLiteral("0103"), codes::kSupplier);
        const SaleModel live = f.addSale(at(2024, 3, 1));
        // Returned sales belong to the history list but not to its totals; the amount of 40 would
        // show in the total of 100 if it were counted.
        const SaleModel returned = f.addSale(SaleModel{.date = at(2024, 3, 2), .total = 40, .isReturn = true});
        const SaleModel archived = f.addSale(at(2024, 3, 3));
        f.archiveSale(*archived.id);
        const SaleModel quotation = f.addSale(SaleModel{.date = at(2024, 3, 4), .total = 70, .isQuotation = true});
        // Both a quotation and archived, so it must be missing from the history and from the
        // quotations alike.
        const SaleModel oldQuotation = f.addSale(SaleModel{.date = at(2024, 3, 5), .isQuotation = true});
        f.archiveSale(*oldQuotation.id);

        // The registry runs the start hook; isLoading covers the whole load.
        // (The worker is held: on a busy machine its reads could otherwise
        // all be answered before the load first waits, ending it at once.)
        auto& r = ServiceRegistry::instance();
        // Registers a factory; the controller itself is built by the find call below, after the
        // worker is held.
        r.lazyPut<SalesController>([] { return std::make_unique<SalesController>(); }, {}, true);
        const std::shared_ptr<QSemaphore> gate = f.holdWorker();
        SalesController* c = r.find<SalesController>();
        // This test goes through the registry instead of f.start(), so the fixture has to be told
        // which controller its helpers should read.
        f.sales = c;
        QVERIFY(c->isLoading());
        // Attached once loading is already on, so the single signal expected later is the change
        // back to off.
        QSignalSpy loading(c, &SalesController::isLoadingChanged);
        // Lets the waiting reads run. Without the release, settleLoads would have nothing to wait
        // for but a blocked worker.
        gate->release();
        f.settleLoads();
        QCOMPARE(loading.count(), 1);
        QVERIFY(!c->isLoading());

        // The live product remains and the deleted one is gone.
        QCOMPARE(c->allProducts().size(), 1);
        QCOMPARE(c->allProducts().first().name, QStringLiteral("سكر"));
        QCOMPARE(c->categories(), (QStringList{QStringLiteral("الكل"), QStringLiteral("عام")}));
        QCOMPARE(f.shownProducts(), QStringList{QStringLiteral("سكر")});
        // Customers only, by name.
        QCOMPARE(c->customers().size(), 2);
        // أحمد was added after سامي, so this order shows the sorting by name and not the order of
        // insertion.
        QCOMPARE(c->customers().at(0).name, QStringLiteral("أحمد"));
        QCOMPARE(f.shownCustomers(), (QStringList{QStringLiteral("أحمد"), QStringLiteral("سامي")}));
        // The sales history once its screen asks for it: sales and returns,
        // newest first; no archived sale, no quotation.
        QVERIFY(!salesHistory()->salesLoaded());
        QCoro::waitFor(salesHistory()->loadSalesTask());
        // The return is dated 2 March and the sale 1 March, hence the return first.
        QCOMPARE(Fixture::idsOf(salesHistory()->allSales()), (QList<qint64>{*returned.id, *live.id}));
        QCOMPARE(f.shownSaleIds(), (QList<qint64>{*returned.id, *live.id}));
        // The archived quotation is left out here just as the archived sale is left out of the
        // history.
        QCOMPARE(Fixture::idsOf(c->quotations()), QList<qint64>{*quotation.id});
        QCOMPARE(c->quotationsModel()->count(), 1);
        // Totals were computed on load: the return does not count.
        QCOMPARE(salesHistory()->salesCount(), 1);
        // A sale added by its date alone counts as 100 here; with the returned 40 the total would
        // be 140.
        QCOMPARE(salesHistory()->totalSalesAmount(), 100.0);
    }

    void startValuesOfANewController()
    {
        // The database is empty, so the values below are the controller's own starting values and
        // not the result of data.
        Fixture f;
        f.start();
        SalesController* c = f.sales;
        QCOMPARE(c->selectedCategory(), QStringLiteral("الكل"));
        // With no products the chip for all of them still stands, so the screen has something
        // selected.
        QCOMPARE(c->categories(), QStringList{QStringLiteral("الكل")});
        QCOMPARE(c->sortOption(), QStringLiteral("name_asc"));
        QCOMPARE(c->checkout()->paymentMethod(), QStringLiteral("نقداً"));
        QCOMPARE(c->checkout()->paymentDetailsText(), QStringLiteral("نقداً"));
        QCOMPARE(c->checkout()->discountType(), QStringLiteral("amount"));
        QVERIFY(!c->checkout()->paymentType());
        // An unset optional has to reach the screens as null, not as an empty text they could
        // mistake for a choice.
        QVERIFY(c->checkout()->property("paymentType").isNull());
        QVERIFY(salesHistory()->property("selectedDate").isNull());
        QCOMPARE(salesHistory()->dateFilter(), QStringLiteral("all"));
        QVERIFY(!salesHistory()->selectedDate() && !salesHistory()->selectedDateRange());
        QVERIFY(!c->checkout()->isEditMode() && !c->checkout()->editingSale() && !c->checkout()->selectedCustomer());
        QVERIFY(c->cart()->lines().isEmpty());
        // The invoice date starts at the present moment. A minute either way leaves room for a
        // slow machine.
        QVERIFY(qAbs(c->checkout()->invoiceDate().secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(salesHistory()->salesCount(), 0);
        QCOMPARE(salesHistory()->filteredSales()->count(), 0);
    }

    // The archived-sales setting reloads the sales with or without them.
    void archivedSalesFollowTheSetting()
    {
        Fixture f;
        const SaleModel live = f.addSale(at(2024, 3, 1), 100, 100);
        // Dated after the live sale, so it comes first whenever archived sales are listed.
        const SaleModel archived = f.addSale(at(2024, 3, 2), 30, 30);
        f.archiveSale(*archived.id);
        f.start();
        QCOMPARE(Fixture::idsOf(salesHistory()->allSales()), QList<qint64>{*live.id});

        // Created after the start, so the first load is not counted and each change of the setting
        // adds one reload.
        QSignalSpy reloaded(salesHistory(), &SalesHistoryController::allSalesChanged);
        // Despite its name the call takes the wanted value and does not flip the present one.
        f.settings->toggleShowDeletedTransactions(true);
        // The read may already be done when the toggle returns.
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 5000);
        // The reload brings the archived sale back in its place by date, instead of adding it at
        // the end.
        QCOMPARE(Fixture::idsOf(salesHistory()->allSales()), (QList<qint64>{*archived.id, *live.id}));
        // Shown in the history, but not counted.
        QCOMPARE(f.shownSaleIds(), (QList<qint64>{*archived.id, *live.id}));
        // The archived 30 is visible in the list, yet the count stays 1 and the total stays 100.
        QCOMPARE(salesHistory()->salesCount(), 1);
        QCOMPARE(salesHistory()->totalSalesAmount(), 100.0);

        f.settings->toggleShowDeletedTransactions(false);
        // The count goes on from the first reload, so 2 means exactly one more.
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 2, 5000);
        QCOMPARE(Fixture::idsOf(salesHistory()->allSales()), QList<qint64>{*live.id});
        QCOMPARE(f.shownSaleIds(), QList<qint64>{*live.id});
    }

    // Loads replace a list whole: a product written elsewhere shows after
    // loadProducts, a new customer after loadCustomers (through the search).
    void reloadsReplaceListsAndReapplyFilters()
    {
        // The controller starts with one product and one customer; the rest is written behind its
        // back.
        Fixture f;
        f.addProduct({.name = QStringLiteral("سكر"), .stock = 3, .category = QStringLiteral("عام")}, at(2024, 1, 1));
        f.addPerson(QStringLiteral("سامي"), QStringLiteral("0101"));
        f.start();
        // Matches nobody yet. The query stays set through the reloads below, which have to apply
        // it again to the new list.
        f.sales->setCustomerSearchQuery(QStringLiteral("مح"));
        QCOMPARE(f.shownCustomers(), QStringList{});

        f.addProduct({.name = QStringLiteral("شاي"), .stock = 2, .category = QStringLiteral("مشروبات")},
                     at(2024, 1, 2));
        f.addPerson(QStringLiteral("محمد"), QStringLiteral("0102"));
        // These two tasks are awaited, so the new rows can be checked right after them without
        // polling.
        QCoro::waitFor(f.sales->loadProductsTask());
        QCoro::waitFor(f.sales->loadCustomersTask());
        // مشروبات comes before عام because its product was updated a day later and is loaded
        // first; the chip for all products stays in front.
        QCOMPARE(f.sales->categories(),
                 (QStringList{QStringLiteral("الكل"), QStringLiteral("مشروبات"), QStringLiteral("عام")}));
        // The products are in order of name, although the newer شاي was loaded first.
        QCOMPARE(f.shownProducts(), (QStringList{QStringLiteral("سكر"), QStringLiteral("شاي")}));
        // Both customers are in the full list while the search shows only the matching one.
        QCOMPARE(f.sales->customers().size(), 2);
        QCOMPARE(f.shownCustomers(), QStringList{QStringLiteral("محمد")});

        // The fire-and-forget form the app shell calls by name.
        f.addPerson(QStringLiteral("محمود"), QStringLiteral("0103"));
        // Attached just before the call, so the loads awaited above are not counted.
        QSignalSpy customers(f.sales, &SalesController::customersChanged);
        // The call goes by text, so it works only while loadCustomers can be invoked through the
        // meta-object; invokeMethod returns false when no such method is found.
        QVERIFY(QMetaObject::invokeMethod(f.sales, "loadCustomers", Qt::DirectConnection));
        // The call returns without a task to wait for, so the end of the load is seen through its
        // signal.
        QTRY_COMPARE_WITH_TIMEOUT(customers.count(), 1, 5000);
        QCOMPARE(f.shownCustomers(), (QStringList{QStringLiteral("محمد"), QStringLiteral("محمود")}));
    }

    // A failed read leaves the list empty (not stale) and still ends the load.
    void failedReadsEmptyTheLists()
    {
        Fixture f;
        f.addSale(at(2024, 3, 1));
        f.addPerson(QStringLiteral("سامي"), QStringLiteral("0101"));
        f.start();
        // Both lists hold something before the failure; without this the empty lists below would
        // prove nothing.
        QCOMPARE(salesHistory()->allSales().size(), 1);
        QCOMPARE(f.sales->customers().size(), 1);

        // With the table renamed, a read that names it fails in the database itself, with no need
        // for a special failure switch.
        f.exec(QStringLiteral("ALTER TABLE sales RENAME TO sales_away"));
        f.exec(QStringLiteral("ALTER TABLE persons RENAME TO persons_away"));
        // Neither wait may hang or throw because of the failed read; each task has to finish
        // normally.
        QCoro::waitFor(f.sales->loadDataTask());
        QCoro::waitFor(salesHistory()->refreshSalesTask());
        // A loading flag left on would keep the screen waiting for rows that will not come.
        QVERIFY(!f.sales->isLoading());
        QVERIFY(!salesHistory()->isLoading());
        QVERIFY(salesHistory()->allSales().isEmpty());
        // The shown list and the totals have to follow the emptied list, not keep the values of
        // the last good read.
        QCOMPARE(salesHistory()->filteredSales()->count(), 0);
        QCOMPARE(salesHistory()->salesCount(), 0);
        QVERIFY(f.sales->customers().isEmpty());
        QCOMPARE(f.sales->filteredCustomers()->count(), 0);
        // The tables get their names back before the fixture goes out of scope.
        f.exec(QStringLiteral("ALTER TABLE sales_away RENAME TO sales"));
        f.exec(QStringLiteral("ALTER TABLE persons_away RENAME TO persons"));
    }

    // Disposed while their loads are under way: nothing is touched
    // afterwards, and the next request starts fresh faces with their own
    // loads.
    void disposedWhileLoadingThenRecreated()
    {
        Fixture f;
        f.addSale(at(2024, 3, 1));
        auto& r = ServiceRegistry::instance();
        // The same factory serves both controllers of this test: the one disposed below and its
        // successor.
        r.lazyPut<SalesController>([] { return std::make_unique<SalesController>(); }, {}, true);
        // The worker held: its loads are certainly still under way.
        const std::shared_ptr<QSemaphore> gate = f.holdWorker();
        // A QPointer turns null when its object is destroyed, so it can still be asked after the
        // disposal, where a plain pointer would dangle.
        QPointer<SalesController> first = r.find<SalesController>();
        QPointer<SalesHistoryController> firstHistory = salesHistory();
        QVERIFY(first->isLoading());
        // Started without a task to await, so the read is left pending on the held worker when the
        // history is disposed.
        firstHistory->loadSales();
        QVERIFY(firstHistory->isLoading());
        // Of the values changed here, the sort choice alone is expected to outlive the controller,
        // because it is kept in the settings.
        first->setSortOption(QStringLiteral("price_desc"));
        firstHistory->setHistorySearchQuery(QStringLiteral("1"));
        first->setSelectedCategory(QStringLiteral("عام"));
        // Both are disposed while the worker is still held, so their reads finish when nobody is
        // left to receive them.
        QVERIFY(r.dispose<SalesController>());
        QVERIFY(r.dispose<SalesHistoryController>());
        QVERIFY(!first);
        QVERIFY(!firstHistory);
        // The pending reads complete from here on. A continuation that still touched a disposed
        // controller would do so during the waits below.
        gate->release();
        f.settle();
        // Waits past the search delay too, in case a delayed filter was pending when the
        // controllers went.
        QTest::qWait(kSettleMs);

        // Start values again, and the sort choice the first one stored.
        f.sales = r.find<SalesController>();
        // Asking for the history again yields a new one, which must not have taken over the old
        // query "1".
        QCOMPARE(salesHistory()->historySearchQuery(), QString());
        QCOMPARE(f.sales->selectedCategory(), QStringLiteral("الكل"));
        // Read from the settings at start, and therefore the value chosen on the first controller.
        QCOMPARE(f.sales->sortOption(), QStringLiteral("price_desc"));
        f.settleLoads();
        // The first history was already loading, but its successor waits to be asked like any
        // other.
        QVERIFY(!salesHistory()->salesLoaded());
        QCoro::waitFor(salesHistory()->loadSalesTask());
        QCOMPARE(salesHistory()->allSales().size(), 1);
    }

    // The sales history, the biggest list of a shop that has sold for years,
    // is read only once its screen asks: neither the point of sale's own
    // load nor a refresh after a write reads it before. Once read, a refresh
    // reads it again.
    void salesHistoryReadOnlyWhenAsked()
    {
        Fixture f;
        // This sale is in the database from the beginning, so an empty list below means not read,
        // and not nothing to read.
        const SaleModel first = f.addSale(at(2024, 3, 1), 100, 100);
        // The second argument leaves the history unread, unlike the plain f.start() of the other
        // tests.
        f.start(std::nullopt, false);
        QVERIFY(!salesHistory()->salesLoaded());
        QSignalSpy changed(salesHistory(), &SalesHistoryController::allSalesChanged);
        // A refresh before the first read has to finish without reading; the missing signal and
        // the empty list below confirm it.
        QCoro::waitFor(salesHistory()->refreshSalesTask());
        QCoro::waitFor(f.sales->loadDataTask());
        QVERIFY(!salesHistory()->salesLoaded());
        QVERIFY(salesHistory()->allSales().isEmpty());
        // No signal at all: telling of an unchanged empty list would already be wrong here.
        QCOMPARE(changed.count(), 0);

        // Only the first read shows the screen's placeholders: a read again
        // keeps the rows shown until the new ones replace them.
        // (The worker is held, so that the read is certainly still under way.)
        QSignalSpy loading(salesHistory(), &SalesHistoryController::isLoadingChanged);
        const std::shared_ptr<QSemaphore> gate = f.holdWorker();
        // A QCoro task starts running when it is called, so the loading flag is set by the time
        // the call returns. The task is kept so that it can be awaited after the release.
        QCoro::Task<> firstRead = salesHistory()->loadSalesTask();
        QVERIFY(salesHistory()->isLoading());
        // Has to come before the wait: with the worker still held, the read could not end and the
        // wait would block.
        gate->release();
        // A task can be moved but not copied.
        QCoro::waitFor(std::move(firstRead));
        QVERIFY(!salesHistory()->isLoading());
        QCOMPARE(Fixture::idsOf(salesHistory()->allSales()), QList<qint64>{*first.id});
        const SaleModel second = f.addSale(at(2024, 3, 2), 50, 50);
        QCoro::waitFor(salesHistory()->refreshSalesTask());
        QCOMPARE(Fixture::idsOf(salesHistory()->allSales()), (QList<qint64>{*second.id, *first.id}));
        // On and off for the first read make two. The refresh must add none, or the placeholders
        // would replace the rows on screen.
        QCOMPARE(loading.count(), 2);
        // The point of sale's own load leaves the history as it is.
        QCoro::waitFor(f.sales->loadDataTask());
        // The list is as the refresh left it, with the newer sale first.
        QCOMPARE(Fixture::idsOf(salesHistory()->allSales()), (QList<qint64>{*second.id, *first.id}));
    }

    // The history keeps a few figures per sale; a sheet or an action reads
    // the stored sale by its row's id: the whole of it comes with the purpose
    // it was asked for. A sale gone since the list was read is reported,
    // nothing opens and the history is read again.
    void openHistorySaleReadsTheStoredSale()
    {
        Fixture f;
        // Partly paid, 30 of 80, so that the total and the paid amount cannot be mistaken for each
        // other in the checks below.
        SaleModel sale{.date = at(2024, 3, 1), .total = 80, .paymentType = codes::kPaymentPartial, .amountPaid = 30};
        sale.notes = QStringLiteral("توصيل للمنزل");
        sale.paymentMethod = QStringLiteral("تحويل");
        sale.previousBalance = 15;
        // The notes, payment method and earlier balance are filled in so that the test can tell a
        // full read from the list's few figures.
        const SaleModel stored = f.addSale(sale);
        const SaleModel other = f.addSale(at(2024, 3, 2));
        f.start();
        QCOMPARE(f.shownSaleIds(), (QList<qint64>{*other.id, *stored.id}));
        // The snackbar is shared by the whole program, so a message left by an earlier test would
        // spoil the check for an empty one.
        AppSnackbar::instance().dismiss();

        QSignalSpy opened(salesHistory(), &SalesHistoryController::historySaleOpened);
        // Returns the sale as well as emitting it; a sale that is gone gives an empty optional.
        const std::optional<SaleModel> read =
            QCoro::waitFor(salesHistory()->openHistorySaleTask(*stored.id, QStringLiteral("details")));
        QVERIFY(read);
        QCOMPARE(opened.count(), 1);
        // The signal carries the sale first and the purpose second. The receiver gets the whole
        // sale and needs no further read.
        const SaleModel got = opened.at(0).at(0).value<SaleModel>();
        QCOMPARE(opened.at(0).at(1).toString(), QStringLiteral("details"));
        QCOMPARE(got.id, stored.id);
        QCOMPARE(got.notes, sale.notes);
        QCOMPARE(got.paymentMethod, sale.paymentMethod);
        QCOMPARE(got.previousBalance, sale.previousBalance);
        QCOMPARE(got.total, 80.0);
        QCOMPARE(got.amountPaid, 30.0);
        // A successful opening must not show a message.
        QVERIFY(AppSnackbar::instance().message().isEmpty());

        // Deleted directly in the database, so the list still shows a row whose sale no longer
        // exists.
        f.exec(QStringLiteral("DELETE FROM sales WHERE id = ?"), {*other.id});
        QSignalSpy changed(salesHistory(), &SalesHistoryController::allSalesChanged);
        QVERIFY(!QCoro::waitFor(salesHistory()->openHistorySaleTask(*other.id, QStringLiteral("cancel"))));
        // Still the one signal from before, so the failed request opened nothing.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("لم يتم العثور على الفاتورة"));
        // The new read is not part of the awaited task, so it is waited for here. More than one
        // reload would be acceptable.
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() >= 1, 5000);
        QCOMPARE(f.shownSaleIds(), QList<qint64>{*stored.id});
        // Leaves no message behind for the tests that follow.
        AppSnackbar::instance().dismiss();
    }

    // ---- point-of-sale products ---------------------------------------------------------
    void categoryChipsInOrderOfFirstAppearance()
    {
        Fixture f;
        // Chips come from all loaded products, in stock or not: توابل belongs to Zaatar alone,
        // whose stock is 0. Their order is that of the newest product of each category.
        addCatalogue(f);
        f.start();
        // An empty category is a chip of its own.
        QCOMPARE(f.sales->categories(),
                 (QStringList{QStringLiteral("الكل"), QStringLiteral("مشروبات"), QStringLiteral("مواد غذائية"),
                              QStringLiteral("توابل"), QString()}));
        // A category text equal to the "all" chip does not add a second one.
        QCOMPARE(CatalogueFilter::categoryChips(
                     {ProductModel{.name = QStringLiteral("x"), .category = QStringLiteral("الكل")},
                      ProductModel{.name = QStringLiteral("y"), .category = QStringLiteral("عام")}}),
                 (QStringList{QStringLiteral("الكل"), QStringLiteral("عام")}));
    }

    // A row gives the four choices and the names expected in order. With out-of-stock products
    // hidden and no search, the list is down to tea bags, سكر, قلم and Coffee Beans.
    void filtersAndSortsProducts_data()
    {
        // The column names and types have to match the QFETCH lines of the test, which look them
        // up by name while it runs.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("showOutOfStock");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("expected");

        const QString all = QStringLiteral("الكل");
        // Not an order the controller knows, so the rows using it see the loaded order and test
        // the filters apart from sorting.
        const QString any = QStringLiteral("unsorted");
        // Sorting: character codes put Latin names before Arabic ones.
        QTest::newRow("name_asc") << QString() << all << false << "name_asc"
                                  << QStringList{"Coffee Beans", "tea bags", "سكر", "قلم"};
        // The exact reverse of name_asc, which is possible to state because no two names are equal
        // here.
        QTest::newRow("name_desc") << QString() << all << false << "name_desc"
                                   << QStringList{"قلم", "سكر", "tea bags", "Coffee Beans"};
        // The prices in this order are 3, 12, 30 and 45.
        QTest::newRow("price_asc") << QString() << all << false << "price_asc"
                                   << QStringList{"قلم", "tea bags", "سكر", "Coffee Beans"};
        QTest::newRow("price_desc") << QString() << all << false << "price_desc"
                                    << QStringList{"Coffee Beans", "سكر", "tea bags", "قلم"};
        // The stocks in this order are 20, 7, 5 and 1.
        QTest::newRow("stock_desc") << QString() << all << false << "stock_desc"
                                    << QStringList{"سكر", "قلم", "tea bags", "Coffee Beans"};
        QTest::newRow("stock_asc") << QString() << all << false << "stock_asc"
                                   << QStringList{"Coffee Beans", "tea bags", "قلم", "سكر"};
        // An unknown order must be harmless: the list stays newest update first.
        QTest::newRow("other option keeps the loaded order")
            << QString() << all << false << any << QStringList{"tea bags", "سكر", "قلم", "Coffee Beans"};
        // Stock 0 and below only while out-of-stock products are shown.
        QTest::newRow("out of stock shown") << QString() << all << true << "stock_asc"
                                            << QStringList{"أرز", "Zaatar", "Coffee Beans", "tea bags", "قلم", "سكر"};
        // Text: name or barcode, lower-cased, not trimmed.
        QTest::newRow("upper-case finds lower-case name") << "TEA" << all << false << any << QStringList{"tea bags"};
        QTest::newRow("part of a barcode") << "0001" << all << false << any << QStringList{"tea bags"};
        QTest::newRow("barcode letters, case ignored") << "abc" << all << false << any << QStringList{"سكر"};
        // Matches inside words: "tea" and "Beans" both hold "ea". The result keeps the loaded
        // order.
        QTest::newRow("inside two names") << "ea" << all << false << any << QStringList{"tea bags", "Coffee Beans"};
        // Trimming the query would empty it and show all four products; as typed, it finds the two
        // names with a space in them.
        QTest::newRow("a blank is searched as typed")
            << " " << all << false << any << QStringList{"tea bags", "Coffee Beans"};
        // Two products have this category, yet none has the word in its name or barcode.
        QTest::newRow("category text is not searched") << "مشروبات" << all << false << any << QStringList{};
        // A matching name does not override the stock rule: Zaatar has a stock of 0.
        QTest::newRow("hidden out-of-stock stays hidden") << "zaatar" << all << false << any << QStringList{};
        QTest::newRow("out-of-stock found when shown") << "zaatar" << all << true << any << QStringList{"Zaatar"};
        // Chip: exact category.
        QTest::newRow("chip") << QString() << "مشروبات" << false << "name_asc"
                              << QStringList{"Coffee Beans", "tea bags"};
        // The empty chip selects by the empty category. Taking it for "no chip" would show all the
        // products.
        QTest::newRow("empty chip shows products without category")
            << QString() << QString() << false << any << QStringList{"قلم"};
        QTest::newRow("chip hides negative stock") << QString() << "مواد غذائية" << false << any << QStringList{"سكر"};
        // Both products in loaded order; أرز has a stock of -2 and appears because of the setting.
        QTest::newRow("chip with negative stock shown")
            << QString() << "مواد غذائية" << true << any << QStringList{"سكر", "أرز"};
        // Without the chip the query would find سكر too, through its barcode ABC-77. Both
        // conditions have to hold.
        QTest::newRow("chip and search") << "c"
                                         << "مشروبات" << false << any << QStringList{"Coffee Beans"};
        // A chip that matches nothing gives an empty list and does not fall back to all products.
        QTest::newRow("unknown chip") << QString() << "غير موجود" << true << any << QStringList{};
    }
    // Sets the four choices on a started controller and compares the shown names, order included.
    // The setters may already filter; the outright call to filterProducts makes the result
    // complete without waiting for the search delay.
    void filtersAndSortsProducts()
    {
        QFETCH(QString, query);
        QFETCH(QString, category);
        QFETCH(bool, showOutOfStock);
        QFETCH(QString, sort);
        QFETCH(QStringList, expected);
        Fixture f;
        addCatalogue(f);
        f.start();
        // Set after the start, so the setting has to reach a controller that is already running.
        f.settings->toggleShowOutOfStockInPos(showOutOfStock);
        f.sales->setSortOption(sort);
        f.sales->setSelectedCategory(category);
        f.sales->setSearchQuery(query);
        f.sales->filterProducts();
        QCOMPARE(f.shownProducts(), expected);
    }

    // The index behind filterProducts gives exactly the rows of the plain
    // rules (order, ties, stock setting, lower case, barcode parts, exact
    // chip) for each sort choice, every chip and a typed sequence of queries.
    void fastFilterAgreesWithThePlainRules_data()
    {
        QTest::addColumn<QString>("sort");
        // One table row for each sort choice, so a failure names the order it happened in.
        for (const QString& option : kSortOptions)
            QTest::newRow(qPrintable(option)) << option;
    }
    // For one sort choice it goes through 2 stock settings, 7 chips and 31 queries, which makes
    // 434 comparisons on one controller. The controller is kept throughout, because what the index
    // remembers from one query to the next is part of what is tested.
    void fastFilterAgreesWithThePlainRules()
    {
        QFETCH(QString, sort);
        // The index copies Arabic letters without lower-casing them: none has a case.
        for (char16_t u = 0x0600; u <= 0x06FF; ++u)
            QCOMPARE(QString(QChar(u)).toLower(), QString(QChar(u)));
        Fixture f;
        // With 400 rows and few names, prices and stocks there are many ties for each sort choice.
        addVariedCatalogue(f, 400, 11);
        f.start();
        QCOMPARE(f.sales->allProducts().size(), 400);
        f.sales->setSortOption(sort);
        // The controller's own chips plus one that matches nothing.
        const QStringList chips = f.sales->categories() + QStringList{QStringLiteral("غير موجود")};
        QCOMPARE(chips.size(), 7); // "all", five categories, one no product has
        // Adds up the rows shown, so that the agreement cannot consist of empty lists alone.
        qsizetype shown = 0;
        QString why;
        for (bool outOfStock : {false, true}) {
            f.settings->toggleShowOutOfStockInPos(outOfStock);
            for (const QString& chip : chips) {
                f.sales->setSelectedCategory(chip);
                // The order of the queries matters: "tea" after "te" can narrow the last result,
                // while the shorter "te" after "tea b" must not.
                for (const QString& query : kTypedQueries) {
                    f.sales->setSearchQuery(query);
                    // The check runs after each single change, so the message names the first
                    // state that went wrong.
                    QVERIFY2(shownAsThePlainRulesGive(f, &why), qPrintable(why));
                    shown += f.sales->filteredProducts()->count();
                }
            }
        }
        QVERIFY(shown > 0);
    }

    // Loaded lists share one text per category, but equal texts held in
    // separate strings (and a null beside an empty one) are one chip too,
    // and two texts starting at one address are two.
    void indexChipMatchesEqualTextsHeldApart()
    {
        // The last two entries are an empty and a null text. QString compares them as equal, so
        // they must form a single chip.
        const QStringList texts{QStringLiteral("مشروبات"), QStringLiteral("Drinks"), QStringLiteral(""), QString()};
        auto products = std::make_shared<QList<ProductModel>>();
        // 40 products over 4 texts give 10 of each, and so 20 for the empty and the null text
        // together.
        for (int i = 0; i < 40; ++i) {
            // A copy of its own for each product.
            const QString category = QStringView(texts.at(i % texts.size())).toString();
            // The stock of 1 keeps every product visible, so the category decides alone.
            products->append(ProductModel{.name = QStringLiteral("p%1").arg(i), .stock = 1, .category = category});
        }
        // Two texts at one address, of different lengths.
        static const char16_t shared[] = u"سكر ناعم";
        // fromRawData does not copy: the category points into the static array, which outlives the
        // products. This one covers the first 3 characters, سكر.
        products->append(ProductModel{.name = QStringLiteral("q1"),
                                      .stock = 1,
                                      .category = QString::fromRawData(reinterpret_cast<const QChar*>(shared), 3)});
        // The same address with all 8 characters, سكر ناعم. Telling texts apart by their address
        // alone would merge this category with the one before.
        products->append(ProductModel{.name = QStringLiteral("q2"),
                                      .stock = 1,
                                      .category = QString::fromRawData(reinterpret_cast<const QChar*>(shared), 8)});
        // Six chips from 42 products, in order of first appearance; the null text adds none of its
        // own after the empty one.
        QCOMPARE(CatalogueFilter::categoryChips(*products),
                 (QStringList{QStringLiteral("الكل"), QStringLiteral("مشروبات"), QStringLiteral("Drinks"), QString(),
                              QStringLiteral("سكر"), QStringLiteral("سكر ناعم")}));
        // The category text stays out of the search, as the product table above expects. The index
        // is used directly here, without a controller or a database.
        ProductIndex index({.searchCategory = false, .stableDescending = true});
        // The index gets a shared list it can hold on to. The copy shares its texts with the
        // original, so the category addresses arranged above stay as they are.
        index.rebuild(std::make_shared<const ProductList>(*products));
        // Adds "drinks", which differs from an existing category by case alone, and the two texts
        // that begin at one address.
        for (const QString& chip :
             texts + QStringList{QStringLiteral("drinks"), QStringLiteral("سكر"), QStringLiteral("سكر ناعم")}) {
            // "none" for the plain rules and Sort::Loaded for the index both mean the loaded
            // order.
            const std::vector<int> want =
                CatalogueFilter::productRows(*products, QString(), chip, true, QStringLiteral("none"));
            QCOMPARE(index.filter(chip, QString(), ProductIndex::Sort::Loaded, true), want);
            // The numbers follow from the loops above: none for the wrong case, 10 + 10 for empty
            // and null, 1 for either text beginning with س, and 10 for the rest. They are checked
            // so that both sides cannot agree on a wrong answer.
            const size_t count = chip == QStringLiteral("drinks") ? 0
                : chip.isEmpty()                                  ? 20
                : chip.startsWith(u'س')                           ? 1
                                                                  : 10;
            QCOMPARE(want.size(), count);
        }
    }

    // The same agreement while every value changes in a random order, and
    // across reloads after products were renamed, restocked or removed.
    void fastFilterAgreesAcrossChangesAndReloads()
    {
        Fixture f;
        // Another size and seed than the test before, so the two do not go through the same rows.
        addVariedCatalogue(f, 300, 5);
        f.start();
        // A separate generator for the steps. Its seed is fixed, so a failing step number comes up
        // again in the next run.
        quint32 seed = 3;
        auto rnd = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(n));
        };
        // Taken once, before the reloads. Should a category lose its last product later, its chip
        // simply has to match nothing on both sides.
        const QStringList chips = f.sales->categories();
        QString why;
        // The choices add up from step to step, so the index meets combinations that the fixed
        // loops of the test before do not reach in the same order.
        for (int step = 0; step < 600; ++step) {
            // Two of the five outcomes type a query, so the search changes about twice as often as
            // the sort, the chip or the stock setting.
            switch (rnd(5)) {
            case 0: f.sales->setSortOption(kSortOptions.at(rnd(kSortOptions.size()))); break;
            case 1: f.sales->setSelectedCategory(chips.at(rnd(chips.size()))); break;
            // Passes the opposite of the present value, since the call sets a value instead of
            // flipping it.
            case 2: f.settings->toggleShowOutOfStockInPos(!f.settings->showOutOfStockInPos()); break;
            default: f.sales->setSearchQuery(kTypedQueries.at(rnd(kTypedQueries.size()))); break;
            }
            // True at steps 149, 299, 449 and 599, so the list is changed and reloaded four times.
            if (step % 150 == 149) {
                const int id = 1 + rnd(300);
                // The new stock is -1, 0 or 1, so a product may move in or out of the visible
                // ones. The new name moves it in the order by name and into the results for "tea".
                f.exec(QStringLiteral("UPDATE products SET name = ?, stock = ? WHERE id = ?"),
                       {QStringLiteral("Tea %1").arg(step), double(rnd(3) - 1), id});
                // Marks a product as deleted without removing its row; the id may be the one just
                // renamed, or one deleted before.
                f.exec(QStringLiteral("UPDATE products SET is_deleted = 1 WHERE id = ?"), {1 + rnd(300)});
                // Until the load has finished, both the controller and the plain rules work on the
                // old list. Awaiting it puts the comparison below on the new one.
                QCoro::waitFor(f.sales->loadProductsTask());
            }
            QVERIFY2(shownAsThePlainRulesGive(f, &why), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(why)));
        }
        // Confirms that the deletions reached the list; otherwise the reloads would have tested
        // less than intended.
        QVERIFY(f.sales->allProducts().size() < 300);
    }

    // The search filters only once its text has settled; the field's text
    // becomes the query at once.
    void searchSettlesBeforeFiltering()
    {
        Fixture f;
        addCatalogue(f);
        f.start();
        // Four of the six products are in stock.
        QCOMPARE(f.shownProducts().size(), 4);
        f.sales->setSearchText(QStringLiteral("tea"));
        // The query is already the new text while the list is still the old one, as the next line
        // shows.
        QCOMPARE(f.sales->searchQuery(), QStringLiteral("tea"));
        QCOMPARE(f.shownProducts().size(), 4);
        // Polls instead of sleeping for the exact delay, so the test is quick where it can be and
        // patient on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(f.shownProducts(), QStringList{QStringLiteral("tea bags")}, 3000);
        // Emptying the field brings every product back, again after the wait.
        f.sales->setSearchText(QString());
        // Clearing the field waits like any other text: the one product stays until the delay is
        // over.
        QCOMPARE(f.shownProducts().size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(f.shownProducts().size(), 4, 3000);
    }

    // Chip, sort and the out-of-stock setting refilter at once.
    void chipSortAndSettingRefilterAtOnce()
    {
        Fixture f;
        addCatalogue(f);
        f.start();
        // The chip leaves سكر and أرز, and the latter is hidden for its stock of -2.
        f.sales->setSelectedCategory(QStringLiteral("مواد غذائية"));
        QCOMPARE(f.shownProducts(), QStringList{QStringLiteral("سكر")});
        f.settings->toggleShowOutOfStockInPos(true);
        // No wait between the change and the check: the setting takes effect inside the call. أرز
        // comes first by name.
        QCOMPARE(f.shownProducts(), (QStringList{QStringLiteral("أرز"), QStringLiteral("سكر")}));
        f.sales->setSortOption(QStringLiteral("price_asc"));
        // The order by price is the same as by name, 25 before 30, so it takes the descending
        // order below to show that sorting has changed.
        QCOMPARE(f.shownProducts(), (QStringList{QStringLiteral("أرز"), QStringLiteral("سكر")}));
        f.sales->setSortOption(QStringLiteral("price_desc"));
        QCOMPARE(f.shownProducts(), (QStringList{QStringLiteral("سكر"), QStringLiteral("أرز")}));
        f.settings->toggleShowOutOfStockInPos(false);
        // Hiding the out-of-stock products again keeps the chip and the sort choice.
        QCOMPARE(f.shownProducts(), QStringList{QStringLiteral("سكر")});
    }

    // Another search (a settled text, a chip, an order, the out-of-stock
    // choice) is told once, before the shown products change, so that the
    // screen can take them in from its top; a sale's stock and a reload
    // under the same search are not another search.
    void anotherSearchIsToldBeforeItsProducts_data()
    {
        // The text in "change" selects the branch in the test; "told" says whether the controller
        // should announce a new search.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("told");
        QTest::newRow("a search text") << QStringLiteral("text") << true;
        QTest::newRow("a category chip") << QStringLiteral("chip") << true;
        QTest::newRow("an order") << QStringLiteral("order") << true;
        QTest::newRow("the out-of-stock choice") << QStringLiteral("stock") << true;
        // Selling a product out takes it off the list, but the cashier's search is the same and
        // the screen should keep its place.
        QTest::newRow("a sale sells a product out") << QStringLiteral("sale") << false;
        QTest::newRow("a reload") << QStringLiteral("reload") << false;
    }
    // Writes the announcement and the model's changes into one list in the order they arrive, then
    // looks at which came first. Each row starts from the same four products in order of name.
    void anotherSearchIsToldBeforeItsProducts()
    {
        QFETCH(QString, change);
        QFETCH(bool, told);
        Fixture f;
        addCatalogue(f);
        f.start();
        // Kept for the check that the list really changed; without a change, the order of signals
        // would say nothing.
        const QStringList before = f.shownProducts();
        QStringList heard;
        // The connections end with this object. It is declared after the list the lambdas write
        // to, so it is destroyed first and no signal can reach a list that is gone.
        QObject context;
        connect(f.sales, &SalesController::productSearchAboutToChange, &context,
                [&] { heard << QStringLiteral("search"); });
        ProductListModel* model = f.sales->filteredProducts();
        const auto products = [&] { heard << QStringLiteral("products"); };
        // The "about to" signals are used because they come before the rows change. A change may
        // arrive as a reset, as removed or inserted rows, or as changed data, so all of these are
        // heard.
        connect(model, &QAbstractItemModel::modelAboutToBeReset, &context, products);
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &context, products);
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, &context, products);
        connect(model, &QAbstractItemModel::dataChanged, &context, products);

        // Goes through the search field, so the announcement has to come when the text has settled
        // and not while it is typed.
        if (change == QLatin1String("text")) {
            f.sales->setSearchText(QStringLiteral("tea"));
            QTRY_COMPARE_WITH_TIMEOUT(f.shownProducts(), QStringList{QStringLiteral("tea bags")}, 3000);
        } else if (change == QLatin1String("chip")) {
            f.sales->setSelectedCategory(QStringLiteral("مشروبات"));
        } else if (change == QLatin1String("order")) {
            f.sales->setSortOption(QStringLiteral("price_desc"));
        } else if (change == QLatin1String("stock")) {
            f.settings->toggleShowOutOfStockInPos(true);
        } else if (change == QLatin1String("sale")) {
            // The position among the shown names is also the model's row, so the product is taken
            // as the point of sale would hand it over.
            const ProductModel tea = f.sales->filteredProducts()->at(int(before.indexOf(QStringLiteral("tea bags"))));
            QVERIFY(f.sales->cart()->addToCart(tea));
            // Puts the whole stock of 5 into the cart, so the sale leaves 0 and the product drops
            // out of the list.
            QVERIFY(f.sales->cart()->setQuantity(f.sales->cart()->lines().constFirst(), tea.stock));
            f.sales->checkout()->setPaymentType(QStringLiteral("cash"));
            // Has a value only if the sale was recorded.
            QVERIFY(QCoro::waitFor(f.sales->checkout()->completeSaleTask()));
            // The stock reaches the shown list separately from the end of the sale, so it is
            // waited for.
            QTRY_VERIFY_WITH_TIMEOUT(!f.shownProducts().contains(QStringLiteral("tea bags")), 5000);
        } else {
            // A new product in stock, so the reload changes the shown list under an unchanged
            // search.
            f.addProduct({.name = QStringLiteral("شاي"), .stock = 2, .category = QStringLiteral("مشروبات")},
                         at(2024, 2, 1));
            QCoro::waitFor(f.sales->loadProductsTask());
        }
        QVERIFY(f.shownProducts() != before);
        // Exactly once, even where a change touches the model more than once.
        QCOMPARE(heard.count(QStringLiteral("search")), told ? 1 : 0);
        // The first entry decides the order. value(0) gives an empty text if nothing was heard, so
        // that case fails the comparison instead of reading past the end.
        QCOMPARE(heard.value(0), told ? QStringLiteral("search") : QStringLiteral("products"));
    }

    // The sort setting is copied in at start without being stored again; a
    // change is stored at once.
    void sortChoiceIsTakenAndStored()
    {
        Fixture f;
        // Written as a stored row and read by init, as in a program that is opened again.
        f.setRow(QStringLiteral("posSortOption"), QStringLiteral("stock_desc"));
        QCoro::waitFor(f.settings->init());
        QCOMPARE(f.settings->posSortOption(), QStringLiteral("stock_desc"));
        // Removing the row behind the settings' back makes a needless write visible: if the start
        // stored the choice again, the row would be back.
        f.exec(QStringLiteral("DELETE FROM system_settings WHERE \"key\" = 'posSortOption'"));
        f.start();
        QCOMPARE(f.sales->sortOption(), QStringLiteral("stock_desc"));
        // Gives a write that might be under way the time to arrive, so that the missing row means
        // something.
        f.settle();
        QVERIFY(f.settingRow(QStringLiteral("posSortOption")).isNull());

        f.sales->setSortOption(QStringLiteral("price_asc"));
        // The setting has the new value at once; the row in the database is checked after its
        // write has had time to finish.
        QCOMPARE(f.settings->posSortOption(), QStringLiteral("price_asc"));
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("posSortOption")).toString(), QStringLiteral("price_asc"));
    }

    // ---- customers ---------------------------------------------------------------------------
    void searchesCustomers_data()
    {
        // The lists are given by name and without regard to order, since the test sorts both
        // sides.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // by name
        QTest::newRow("empty keeps all") << QString() << QStringList{"ahmed ali", "Mona", "سامي", "محمد", "محمود"};
        // "05" is inside 0502 and 0105. The supplier has it in both name and phone and is still
        // left out.
        QTest::newRow("phone part") << "05" << QStringList{"سامي", "محمود"};
        QTest::newRow("upper-case finds lower-case name") << "AHMED" << QStringList{"ahmed ali"};
        QTest::newRow("lower-case finds capitalised name") << "mona" << QStringList{"Mona"};
        QTest::newRow("arabic part") << "مح" << QStringList{"محمد", "محمود"};
        // Not trimmed: a blank is searched as typed (names and phones).
        QTest::newRow("blank") << " " << QStringList{"ahmed ali", "Mona"};
        // The phone is not lower-cased: the lower-cased query must be in it as stored.
        QTest::newRow("phone letters as stored") << "ext" << QStringList{"Mona"};
        // The query becomes "office", which is not in the stored phone with its capitals "OFFICE".
        QTest::newRow("phone capitals never match") << "OFFICE" << QStringList{};
        QTest::newRow("nothing") << "999" << QStringList{};
    }
    // Fills in five customers and a supplier, applies one query and compares the names found.
    void searchesCustomers()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f;
        f.addPerson(QStringLiteral("محمد"), QStringLiteral("0111"));
        f.addPerson(QStringLiteral("محمود"), QStringLiteral("0105"));
        f.addPerson(QStringLiteral("سامي"), QStringLiteral("0502"));
        f.addPerson(QStringLiteral("ahmed ali"), QStringLiteral("0122"));
        // A phone with a blank, small letters and capitals, which the rows on blanks and letters
        // need.
        f.addPerson(QStringLiteral("Mona"), QStringLiteral("0133 ext 4 OFFICE"));
        // Matches the query "05" as well as a customer would, so its absence shows that suppliers
        // are left out before the search.
        f.addPerson(QStringLiteral("مورد 05"), QStringLiteral("0555"), codes::kSupplier);
        f.start();
        // The search filters on every change, with no wait.
        f.sales->setCustomerSearchQuery(query);
        QStringList shown = f.shownCustomers();
        // Both lists are sorted the same way, so a row checks who is found and not in what order.
        std::sort(shown.begin(), shown.end());
        QStringList want = expected;
        std::sort(want.begin(), want.end());
        QCOMPARE(shown, want);
    }

    // ---- history ---------------------------------------------------------------------------------
    void filtersHistory_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        // An optional date tells "no date chosen" apart from a date. The type is declared to Qt at
        // the top so that a test table can hold it.
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::addColumn<QDate>("rangeFirst"); // invalid: no range
        QTest::addColumn<QDate>("rangeLast");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<qint64>>("expected");

        const std::optional<QDate> none;
        // An invalid date in the range columns tells the test to filter by the key and date
        // instead.
        const QDate noDay;
        // On this day the week begins on Saturday 9 March, the date of sale 2.
        const QDate friday(2024, 3, 15);
        using Ids = QList<qint64>;
        // Search: id or serial number as decimal text, trimmed.
        QTest::newRow("no filter") << QString() << "all" << none << noDay << noDay << friday
                                   << Ids{7, 4, 3, 2, 1, 5, 6};
        // Sale 7 has serial 16 and sale 2 serial 61, while sale 1 matches by its id.
        QTest::newRow("digit 1 in id or serial") << "1"
                                                 << "all" << none << noDay << noDay << friday << Ids{7, 2, 1};
        QTest::newRow("digit 6") << "6"
                                 << "all" << none << noDay << noDay << friday << Ids{7, 2, 6};
        // Without trimming, the blanks would be part of the query and nothing would match. Sale 3
        // is found by its serial 72.
        QTest::newRow("trimmed") << "  7 "
                                 << "all" << none << noDay << noDay << friday << Ids{7, 3};
        QTest::newRow("spaces only show all") << "   "
                                              << "all" << none << noDay << noDay << friday << Ids{7, 4, 3, 2, 1, 5, 6};
        // Sale 1 has the serial 50, and no other id or serial contains it.
        QTest::newRow("whole serial") << "50"
                                      << "all" << none << noDay << noDay << friday << Ids{1};
        QTest::newRow("no match") << "x"
                                  << "all" << none << noDay << noDay << friday << Ids{};
        // Week from Saturday; later days (future ones too) are kept.
        QTest::newRow("week on a Friday") << QString() << "week" << none << noDay << noDay << friday << Ids{7, 4, 3, 2};
        // A new week starts on the Saturday itself, so sale 4 at midnight of the 16th is in and
        // sale 3, one second earlier, is out.
        QTest::newRow("week on a Saturday")
            << QString() << "week" << none << noDay << noDay << QDate(2024, 3, 16) << Ids{7, 4};
        // The Sunday belongs to the week begun the day before, so sale 2 of the 9th is still in.
        QTest::newRow("week on a Sunday")
            << QString() << "week" << none << noDay << noDay << QDate(2024, 3, 10) << Ids{7, 4, 3, 2};
        // The date of 2023 must not shift the week, which is counted from today.
        QTest::newRow("week ignores the chosen day") << QString() << "week" << std::optional<QDate>(QDate(2023, 3, 10))
                                                     << noDay << noDay << friday << Ids{7, 4, 3, 2};
        // Custom range: both days whole.
        QTest::newRow("range 5th to 7th")
            << QString() << "custom_range" << none << QDate(2024, 3, 5) << QDate(2024, 3, 7) << friday << Ids{5};
        // First and last day are the same: sale 1 at midnight is in, and sale 5 a minute before it
        // is out.
        QTest::newRow("range one day") << QString() << "custom_range" << none << QDate(2024, 3, 8) << QDate(2024, 3, 8)
                                       << friday << Ids{1};
        // Sale 2 at the first midnight and sale 3 in the last second of the 15th are both in; sale
        // 4, at the next midnight, is out.
        QTest::newRow("range 9th to 15th")
            << QString() << "custom_range" << none << QDate(2024, 3, 9) << QDate(2024, 3, 15) << friday << Ids{3, 2};
        // The days are put in order first, so this gives the same sales as the row above.
        QTest::newRow("range picked backwards")
            << QString() << "custom_range" << none << QDate(2024, 3, 15) << QDate(2024, 3, 9) << friday << Ids{3, 2};
        // With the key alone and no days to go by, the filter lets everything through.
        QTest::newRow("custom_range without range")
            << QString() << "custom_range" << none << noDay << noDay << friday << Ids{7, 4, 3, 2, 1, 5, 6};
        // Day, month, year of the chosen date.
        QTest::newRow("day") << QString() << "day" << std::optional<QDate>(QDate(2024, 3, 9)) << noDay << noDay
                             << friday << Ids{2};
        // Sale 6 is of March too, but of 2023, so comparing the month number alone would let it
        // in.
        QTest::newRow("month is of its year") << QString() << "month" << std::optional<QDate>(QDate(2024, 3, 20))
                                              << noDay << noDay << friday << Ids{4, 3, 2, 1, 5};
        // Any day of the year will do as the chosen date; 1 January selects the sale of 10 March.
        QTest::newRow("year") << QString() << "year" << std::optional<QDate>(QDate(2023, 1, 1)) << noDay << noDay
                              << friday << Ids{6};
        QTest::newRow("day without a date")
            << QString() << "day" << none << noDay << noDay << friday << Ids{7, 4, 3, 2, 1, 5, 6};
        // A key the controller does not know shows all the sales even though a date is given.
        QTest::newRow("unknown key") << QString() << "decade" << std::optional<QDate>(QDate(2024, 3, 9)) << noDay
                                     << noDay << friday << Ids{7, 4, 3, 2, 1, 5, 6};
        // Both filters apply: "1" alone would also find sale 7, which is of April.
        QTest::newRow("search and month")
            << "1"
            << "month" << std::optional<QDate>(QDate(2024, 3, 1)) << noDay << noDay << friday << Ids{2, 1};
    }
    // Starts the fixture with a fixed today, so the week rows do not depend on the day the test is
    // run. The range is passed when its first day is valid, and the key with its date otherwise.
    void filtersHistory()
    {
        QFETCH(QString, query);
        QFETCH(QString, key);
        QFETCH(std::optional<QDate>, date);
        QFETCH(QDate, rangeFirst);
        QFETCH(QDate, rangeLast);
        QFETCH(QDate, today);
        QFETCH(QList<qint64>, expected);
        Fixture f;
        addHistory(f);
        f.start(today);
        // The query has to be in place before the filters below run, so that they take both into
        // account.
        salesHistory()->setHistorySearchQuery(query);
        if (rangeFirst.isValid())
            salesHistory()->filterSalesByDateRange(SaleDateRange{rangeFirst, rangeLast});
        else
            salesHistory()->filterSalesByDate(key, date);
        // Run once more outright, so that the result does not hang on whether the calls above have
        // already filtered with the query.
        salesHistory()->filterSales();
        QCOMPARE(f.shownSaleIds(), expected);
        // Every shown sale is an ordinary one here: the totals follow the list.
        QCOMPARE(salesHistory()->salesCount(), int(expected.size()));
        // Each sale counts 100, so three shown sales make 300.
        QCOMPARE(salesHistory()->totalSalesAmount(), 100.0 * double(expected.size()));
    }

    // Returned and archived sales stay in the list and add nothing; an
    // overpaid sale lowers the unpaid total.
    void totalsOfTheShownSales_data()
    {
        // Five figures are expected per row. "shown" counts the rows of the list and "count" the
        // sales that enter the totals, and the two differ for returned and archived sales.
        QTest::addColumn<QString>("query");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("unpaid");
        QTest::addColumn<int>("shown");
        // Sales 1: cash 100/100, 2: partial 100 with 120 paid, 3: credit 50/0,
        // 4: returned 70/70, 5: archived 30/30.
        QTest::newRow("all") << QString() << 250.0 << 3 << 220.0 << 30.0 << 5;
        // 100 less the 120 paid gives -20. It is not cut off at 0, so in the row for all sales it
        // lowers the credit sale's 50 to 30.
        QTest::newRow("overpaid alone") << "2" << 100.0 << 1 << 120.0 << -20.0 << 1;
        QTest::newRow("credit alone") << "3" << 50.0 << 1 << 0.0 << 50.0 << 1;
        // The row is listed, yet its 70 appears in none of the amounts.
        QTest::newRow("returned alone") << "4" << 0.0 << 0 << 0.0 << 0.0 << 1;
        QTest::newRow("archived alone") << "5" << 0.0 << 0 << 0.0 << 0.0 << 1;
        // An empty result must bring the totals back to 0, not leave those of the list before it.
        QTest::newRow("none shown") << "9" << 0.0 << 0 << 0.0 << 0.0 << 0;
    }
    // Stores five sales of different kinds, narrows the list by the sale's number and compares the
    // totals with the table.
    void totalsOfTheShownSales()
    {
        QFETCH(QString, query);
        QFETCH(double, total);
        QFETCH(int, count);
        QFETCH(double, paid);
        QFETCH(double, unpaid);
        QFETCH(int, shown);
        Fixture f;
        // Switched on before the start, so the first read already includes the archived sale.
        f.settings->toggleShowDeletedTransactions(true);
        f.addSale(
            SaleModel{.date = at(2024, 3, 1), .total = 100, .paymentType = codes::kPaymentCash, .amountPaid = 100});
        f.addSale(
            SaleModel{.date = at(2024, 3, 2), .total = 100, .paymentType = codes::kPaymentPartial, .amountPaid = 120});
        f.addSale(
            SaleModel{.date = at(2024, 3, 3), .total = 50, .paymentType = codes::kPaymentCredit, .amountPaid = 0});
        f.addSale(SaleModel{.date = at(2024, 3, 4), .total = 70, .amountPaid = 70, .isReturn = true});
        // Stored as an ordinary paid sale and archived afterwards, so being archived is the one
        // thing that keeps it out of the totals.
        const SaleModel archived = f.addSale(at(2024, 3, 5), 30, 30);
        f.archiveSale(*archived.id);
        f.start();
        salesHistory()->setHistorySearchQuery(query);
        salesHistory()->filterSales();
        QCOMPARE(salesHistory()->filteredSales()->count(), shown);
        QCOMPARE(salesHistory()->totalSalesAmount(), total);
        QCOMPARE(salesHistory()->salesCount(), count);
        QCOMPARE(salesHistory()->totalPaid(), paid);
        QCOMPARE(salesHistory()->totalUnpaid(), unpaid);
    }

    // The three date operations set the filter values together and filter
    // at once; the search field's text settles before filtering.
    void dateOperationsAndHistorySearch()
    {
        Fixture f;
        addHistory(f);
        f.start(QDate(2024, 3, 15));
        SalesController* c = f.sales;
        // Attached after the start, so the signals of the first load are not among those counted.
        QSignalSpy range(salesHistory(), &SalesHistoryController::selectedDateRangeChanged);
        QSignalSpy stats(salesHistory(), &SalesHistoryController::statsChanged);

        // The times of day have to be dropped: taken as they are, 15:00 on the 9th would lose sale
        // 2 at midnight, and 01:00 on the 15th would lose sale 3 late that evening.
        salesHistory()->filterSalesByDateRange(QDateTime(QDate(2024, 3, 9), QTime(15, 0)),
                                               QDateTime(QDate(2024, 3, 15), QTime(1, 0)));
        QCOMPARE(salesHistory()->dateFilter(), QStringLiteral("custom_range"));
        // A range and a chosen day exclude each other, so setting the one clears the other.
        QVERIFY(!salesHistory()->selectedDate());
        QCOMPARE(*salesHistory()->selectedDateRange(), (SaleDateRange{QDate(2024, 3, 9), QDate(2024, 3, 15)}));
        QCOMPARE(range.count(), 1);
        QCOMPARE(stats.count(), 1); // one filtering for the three changes
        QCOMPARE(f.shownSaleIds(), (QList<qint64>{3, 2}));
        // The screens see the range as a map with "first" and "last", both given as date-times.
        const QVariantMap shownRange = salesHistory()->property("selectedDateRange").toMap();
        QCOMPARE(shownRange.value(QStringLiteral("first")).toDateTime().date(), QDate(2024, 3, 9));
        QCOMPARE(shownRange.value(QStringLiteral("last")).toDateTime().date(), QDate(2024, 3, 15));

        // Choosing a day drops the range.
        salesHistory()->filterSalesByDate(QStringLiteral("day"), QDateTime(QDate(2024, 3, 8), QTime(18, 30)));
        // The time 18:30 is dropped here as well: sale 1 was made at midnight and still belongs to
        // the day.
        QCOMPARE(salesHistory()->dateFilter(), QStringLiteral("day"));
        QCOMPARE(*salesHistory()->selectedDate(), QDate(2024, 3, 8));
        QVERIFY(!salesHistory()->selectedDateRange());
        // The property has to become null, and not an empty map that a screen might take for a
        // range.
        QVERIFY(salesHistory()->property("selectedDateRange").isNull());
        QCOMPARE(f.shownSaleIds(), QList<qint64>{1});

        salesHistory()->clearSaleDateFilter();
        QCOMPARE(salesHistory()->dateFilter(), QStringLiteral("all"));
        QVERIFY(!salesHistory()->selectedDate() && !salesHistory()->selectedDateRange());
        // All seven sales are back, so the filter values were cleared and the list was filtered
        // again within the one call.
        QCOMPARE(f.shownSaleIds().size(), 7);

        // The history field: the text is copied at once, filtered after the wait.
        salesHistory()->setHistorySearchText(QStringLiteral("50"));
        QCOMPARE(salesHistory()->historySearchQuery(), QStringLiteral("50"));
        // The list has not moved yet, although the query already has its new value.
        QCOMPARE(f.shownSaleIds().size(), 7);
        QTRY_COMPARE_WITH_TIMEOUT(f.shownSaleIds(), QList<qint64>{1}, 3000);
        QCOMPARE(salesHistory()->salesCount(), 1);
    }

    // The history, the cart and the checkout are parts behind the controller,
    // which the screens reach as `history`, `cart` and `checkout`: each
    // change a screen binds to is told by the part's own signals ("history.…",
    // "cart.…", "checkout.…") and reads back through its properties; what
    // joins the parts (isProcessing) and the point of sale's own lists are
    // the controller's. The rows run in order on one controller (the
    // checkout's rows record the cart the rows before filled).
    void changesOfThePartsAreToldWhereTheScreensBind()
    {
        Fixture f;
        addHistory(f);
        // Chosen as the customer of the partial payment, and again through the quotation.
        const PersonModel buyer = f.addPerson(QStringLiteral("منى"), QStringLiteral("0122"));
        f.addProduct({.name = QStringLiteral("شاي"), .price = 7, .stock = 10, .category = QStringLiteral("مشروبات")},
                     at(2024, 1, 1));
        f.start(QDate(2024, 3, 15));
        SalesController* c = f.sales;
        // Filled by the case that records a sale and read by the one that edits it. The lambdas
        // keep copies of the shared pointer, so they all see the same value.
        auto stored = std::make_shared<std::optional<SaleModel>>();
        // One step of the sequence: its name for messages, the action, the signals that have to be
        // heard during it, and a check of the state afterwards. A signal without a prefix is the
        // controller's own.
        struct Case {
            const char* what;
            std::function<void()> act;
            QList<QByteArray> told;
            std::function<bool()> reads;
        };
        // The order is part of the test, as a case may build on the cart, the discount or the
        // customer left by earlier ones. Moving or removing one changes the numbers that later
        // cases expect.
        const QList<Case> cases{
            {"a day",
             [c] {
                 salesHistory()->filterSalesByDate(QStringLiteral("day"), QDateTime(QDate(2024, 3, 9), QTime(9, 0)));
             },
             {"history.dateFilterChanged", "history.selectedDateChanged", "history.historyFilterTextChanged",
              "history.statsChanged"},
             [c] {
                 // One sale counts: sale 2, the only one of 9 March.
                 return salesHistory()->property("dateFilter").toString() == QLatin1String("day")
                     && salesHistory()->property("selectedDate").toDateTime().date() == QDate(2024, 3, 9)
                     && salesHistory()->property("salesCount").toInt() == 1;
             }},
            {"a range",
             [c] {
                 // The chosen day from the case before is dropped here, which is why
                 // selectedDateChanged is expected too.
                 salesHistory()->filterSalesByDateRange(SaleDateRange{QDate(2024, 3, 8), QDate(2024, 3, 16)});
             },
             {"history.dateFilterChanged", "history.selectedDateChanged", "history.selectedDateRangeChanged",
              "history.historyFilterTextChanged", "history.statsChanged"},
             [c] {
                 // Sales 1 to 4 lie between the 8th and the 16th, both days included.
                 return !salesHistory()->property("selectedDateRange").isNull()
                     && salesHistory()->property("salesCount").toInt() == 4;
             }},
            {"history read again",
             [c] { QCoro::waitFor(salesHistory()->loadSalesTask()); },
             {"history.allSalesChanged", "history.statsChanged"},
             [c] { return salesHistory()->salesLoaded() && salesHistory()->property("salesCount").toInt() == 4; }},
            {"history search field",
             [c] { salesHistory()->setHistorySearchText(QStringLiteral("61")); },
             {"history.historySearchTextChanged", "history.historySearchQueryChanged"},
             [c] { return salesHistory()->property("historySearchQuery").toString() == QLatin1String("61"); }},
            {"a quick item",
             [c] { c->cart()->addCustomProductToCart(QStringLiteral("كيس"), QString(), 1, 5, 2); },
             {"cart.linesChanged", "cart.totalsChanged"},
             [c] {
                 // Two pieces at 5 make 10, while totalItems is 1 because it counts lines and not
                 // pieces.
                 return c->cart()->property("totalItems").toInt() == 1
                     && c->cart()->property("cartTotal").toDouble() == 10.0;
             }},
            {"a line's quantity",
             [c] { c->cart()->setQuantity(c->cart()->lines().constFirst(), 3); },
             {"cart.totalsChanged"},
             [c] { return c->cart()->property("cartTotal").toDouble() == 15.0; }},
            {"the cart emptied",
             [c] { c->checkout()->clearCart(); },
             {"cart.linesChanged", "cart.totalsChanged"},
             [c] {
                 // Starts the following cases from an empty cart; the item for the discount is
                 // added anew.
                 return c->cart()->property("totalItems").toInt() == 0
                     && c->cart()->property("cartTotal").toDouble() == 0.0;
             }},
            {"the checkout's fields",
             [c] {
                 // The fields are set through the property system, as bound input fields do, so a
                 // property that cannot be written would be noticed.
                 c->checkout()->setProperty("discountText", QStringLiteral("5"));
                 c->checkout()->setProperty("amountPaidText", QStringLiteral("20"));
                 c->checkout()->setProperty("invoiceNumberText", QStringLiteral("F-1"));
                 c->checkout()->addQuickNote(SaleCheckout::quickNotes().constFirst());
                 c->checkout()->choosePaymentMethod(QStringLiteral("تحويل بنكي"));
             },
             {"checkout.discountTextChanged", "checkout.amountPaidTextChanged", "checkout.invoiceNumberTextChanged",
              "checkout.notesTextChanged", "checkout.paymentMethodChanged", "checkout.paymentDetailsTextChanged"},
             [c] {
                 // The notes were empty before, so they now hold just the one quick note. The
                 // payment details follow the chosen method.
                 return c->checkout()->property("discountText").toString() == QLatin1String("5")
                     && c->checkout()->property("amountPaidText").toString() == QLatin1String("20")
                     && c->checkout()->property("invoiceNumberText").toString() == QLatin1String("F-1")
                     && c->checkout()->property("notesText").toString() == SaleCheckout::quickNotes().constFirst()
                     && c->checkout()->property("paymentMethod").toString() == QStringLiteral("تحويل بنكي")
                     && c->checkout()->property("paymentDetailsText").toString() == QStringLiteral("تحويل بنكي");
             }},
            {"a discount in percent",
             [c] {
                 // Two at 5 again, so the discount has a total of 10 to work on.
                 c->cart()->addCustomProductToCart(QStringLiteral("كيس"), QString(), 1, 5, 2);
                 // The type stays on percent for the cases that follow; the sale below cost
                 // depends on it.
                 c->checkout()->setProperty("discountType", QStringLiteral("percent"));
                 c->checkout()->setProperty("discountValue", 10.0);
             },
             {"checkout.discountTypeChanged", "checkout.discountValueChanged", "checkout.totalsChanged"},
             [c] {
                 // 10 percent of 10 is 1, which leaves 9.
                 return c->checkout()->property("discountAmount").toDouble() == 1.0
                     && c->checkout()->property("finalTotal").toDouble() == 9.0;
             }},
            {"a partial payment by a customer",
             [c, buyer] {
                 // The customer travels inside a QVariant, the way a screen hands it over.
                 c->checkout()->setProperty("selectedCustomer", QVariant::fromValue(buyer));
                 c->checkout()->setProperty("paymentType", QStringLiteral("partial"));
                 c->checkout()->setProperty("amountPaid", 4.0);
             },
             {"checkout.selectedCustomerChanged", "checkout.paymentTypeChanged", "checkout.amountPaidChanged",
              "checkout.totalsChanged"},
             [c, buyer] {
                 // 9 after the discount less the 4 paid leaves 5.
                 return c->checkout()->property("selectedCustomer").value<PersonModel>().id == buyer.id
                     && c->checkout()->property("paymentType").toString() == QLatin1String("partial")
                     && c->checkout()->property("remainingAmount").toDouble() == 5.0;
             }},
            {"an invoice date",
             [c] { c->checkout()->setProperty("invoiceDate", at(2024, 3, 14, 10)); },
             {"checkout.invoiceDateChanged"},
             [c] { return c->checkout()->property("invoiceDate").toDateTime() == at(2024, 3, 14, 10); }},
            {"a quick customer",
             [c] {
                 QCoro::waitFor(
                     c->checkout()->addQuickCustomerTask(QString(), QStringLiteral("سعيد"), QStringLiteral("0100"), 0));
             },
             {"checkout.isAddingCustomerChanged", "checkout.quickCustomerAdded", "checkout.selectedCustomerChanged"},
             [c] {
                 // The adding flag is off again and the new customer has replaced the buyer as the
                 // selected one.
                 return !c->checkout()->property("isAddingCustomer").toBool()
                     && c->checkout()->property("selectedCustomer").value<PersonModel>().name == QStringLiteral("سعيد");
             }},
            {"a sale below cost answered no",
             [c] {
                 // With the discount type still on percent, 100 takes the whole amount off and
                 // leaves 0, which brings up the warning.
                 c->checkout()->setDiscountValue(100);
                 // The recording waits for the answer from its start.
                 c->checkout()->completeSale();
                 // The warning is answered here so that the recording can go on to its end; left
                 // open, it would go on waiting for the answer.
                 if (c->checkout()->isLossWarningOpen())
                     c->checkout()->answerLossWarning(false);
                 // Inside a lambda this check only ends the lambda. The state check of the case
                 // looks at isProcessing again, so a recording that hangs still fails the test.
                 QVERIFY(QTest::qWaitFor([c] { return !c->isProcessing(); }, 5000));
             },
             {"checkout.lossWarningRequested(double,double)", "isProcessingChanged"},
             [c] {
                 // Saying no must leave the cart as it was, so that the cashier can correct the
                 // sale.
                 return c->cart()->totalItems() == 1 && !c->property("isProcessing").toBool()
                     && !c->checkout()->isLossWarningOpen();
             }},
            {"a sale recorded",
             [c, stored] {
                 // Without the discount the sale is no longer below cost, so it is recorded with
                 // no warning to answer.
                 c->checkout()->setDiscountValue(0);
                 // A customer search is left in place on purpose, to see that the completed sale
                 // clears it.
                 c->setCustomerSearchQuery(QStringLiteral("سع"));
                 *stored = QCoro::waitFor(c->checkout()->completeSaleTask());
             },
             {"checkout.saleCompleted(mervato::SaleModel,QVariant)", "isProcessingChanged", "cart.linesChanged",
              "checkout.totalsChanged", "checkout.paymentTypeChanged", "history.allSalesChanged"},
             [c, stored] {
                 // The value is tested first, as the later conditions read the stored sale's id.
                 // The history was loaded in an earlier case, so it is read again after the sale
                 // and contains the new one.
                 return stored->has_value() && c->cart()->totalItems() == 0
                     && Fixture::idsOf(salesHistory()->allSales()).contains(*(*stored)->id)
                     && c->customerSearchQuery().isEmpty() && c->checkout()->property("selectedCustomer").isNull();
             }},
            {"a stored sale taken for editing",
             [c, stored] { QCoro::waitFor(c->checkout()->loadSaleForEditTask(**stored)); },
             {"checkout.isEditModeChanged", "checkout.editingSaleChanged", "cart.linesChanged", "shouldOpenCartChanged",
              "isLoadingChanged", "checkout.closeAllRequested"},
             [c, stored] {
                 // The stored sale is back in the cart with its one line, and the screen is asked
                 // to open the cart once the loading is over.
                 return c->checkout()->property("isEditMode").toBool()
                     && c->checkout()->property("editingSale").value<SaleModel>().id == (*stored)->id
                     && c->cart()->totalItems() == 1 && c->property("shouldOpenCart").toBool()
                     && !c->property("isLoading").toBool();
             }},
            {"a quotation imported",
             [c, buyer] {
                 // The line is put together by hand and needs no stored quotation.
                 SaleItemModel line;
                 line.productName = QStringLiteral("شاي");
                 line.price = 7;
                 line.quantity = 2;
                 c->checkout()->importQuotation(SaleModel{.customerId = buyer.id}, QList<SaleItemModel>{line});
             },
             {"checkout.quotationImported", "checkout.isEditModeChanged", "checkout.selectedCustomerChanged"},
             [c, buyer] {
                 // Importing leaves the edit mode of the case before and replaces its cart: one
                 // line of 2 at 7, which makes 14. The customer is found from the id alone.
                 return !c->checkout()->property("isEditMode").toBool() && c->cart()->totalItems() == 1
                     && c->cart()->property("cartTotal").toDouble() == 14.0
                     && c->checkout()->property("selectedCustomer").value<PersonModel>().id == buyer.id;
             }},
        };
        for (const Case& step : cases) {
            // Held by pointer because a QSignalSpy can be neither copied nor moved. They are
            // created afresh for every case and are in place before the action runs.
            std::vector<std::unique_ptr<QSignalSpy>> spies;
            for (const QByteArray& told : step.told) {
                // "cart.…", "checkout.…" and "history.…" are signals of the
                // parts the screens reach.
                const qsizetype dot = told.indexOf('.');
                // Without a dot the part is empty and the controller is taken. indexOf then gives
                // -1, so the name below starts at 0 and is the whole text.
                const QByteArray part = dot < 0 ? QByteArray() : told.left(dot);
                const QByteArray name = told.mid(dot + 1);
                QObject* teller = part == "cart" ? static_cast<QObject*>(c->cart())
                    : part == "checkout"         ? static_cast<QObject*>(c->checkout())
                    : part == "history"          ? static_cast<QObject*>(salesHistory())
                                                 : c;
                // QSignalSpy takes the text that the SIGNAL macro would make, a "2" in front of
                // the signature. "cart.linesChanged" becomes "2linesChanged()"; a name that brings
                // its own argument list keeps it.
                spies.push_back(std::make_unique<QSignalSpy>(
                    teller, QByteArray("2" + name + (name.contains('(') ? "" : "()")).constData()));
            }
            step.act();
            for (size_t k = 0; k < spies.size(); ++k) {
                // A spy on a signal that does not exist hears nothing. This tells a wrong name in
                // the table apart from a signal that was not emitted.
                QVERIFY2(spies[k]->isValid(), step.what);
                // Asks for at least one emission and not for a number, since an action may set
                // several values one after the other.
                if (spies[k]->isEmpty())
                    QFAIL(qPrintable(QStringLiteral("%1: %2 not told")
                                         .arg(QLatin1String(step.what), QLatin1String(step.told.at(qsizetype(k))))));
            }
            // Checked after the signals, so a failure here means that the change was told but the
            // properties do not show it.
            QVERIFY2(step.reads(), step.what);
        }
    }

    // The first sale of a new database has the serial 1, which is the number expected wherever no
    // invoice number is given.
    void saleRowsShowDocumentNumberAndStatus_data()
    {
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("status");
        QTest::newRow("serial when no invoice number") << QString() << false << false << "1"
                                                       << "live";
        QTest::newRow("invoice number first") << "INV-9" << false << false << "INV-9"
                                              << "live";
        QTest::newRow("returned") << QString() << true << false << "1"
                                  << "returned";
        // Both conditions hold for this sale, and being archived wins over being returned.
        QTest::newRow("archived return is cancelled") << QString() << true << true << "1"
                                                      << "cancelled";
    }
    // Stores a single sale in the state the row describes and reads its number and status through
    // the list model's roles, as a screen does.
    void saleRowsShowDocumentNumberAndStatus()
    {
        QFETCH(QString, invoiceNumber);
        QFETCH(bool, isReturn);
        QFETCH(bool, archived);
        QFETCH(QString, number);
        QFETCH(QString, status);
        Fixture f;
        // Needed for the archived row, which would otherwise not be in the list at all.
        f.settings->toggleShowDeletedTransactions(true);
        SaleModel s{.date = at(2024, 3, 1), .total = 10, .isReturn = isReturn};
        // Leaves the field unset when the table has no number, so that the row tests a missing
        // invoice number and not an empty one.
        if (!invoiceNumber.isEmpty())
            s.invoiceNumber = invoiceNumber;
        // The stored sale replaces the local one, because the id is known only after storing.
        s = f.addSale(s);
        if (archived)
            f.archiveSale(*s.id);
        f.start();
        SalesHistoryListModel* m = salesHistory()->filteredSales();
        QCOMPARE(m->count(), 1);
        const QModelIndex row = m->index(0);
        QCOMPARE(m->data(row, SaleListModel::DocumentNumberRole).toString(), number);
        QCOMPARE(m->data(row, SaleListModel::StatusRole).toString(), status);
        QCOMPARE(m->data(row, SaleListModel::SaleIdRole).toLongLong(), *s.id);
        // A sale not yet stored has no number at all.
        QCOMPARE(SaleListModel::documentNumber(SaleModel{}), QStringLiteral("---"));
    }

    // A history longer than its first read: every sale's figures are there
    // at once (search, date filters and totals run over all of them, as
    // over the whole read), the rest of each row is read a page at a time
    // as rows are shown, and the list and both tabs are told the rows that
    // filled in, without a reset.
    void aLongHistoryReadsItsRowsAPageAtATime_data()
    {
        // An invalid day means that no date filter is set; for the month rows any day of the month
        // would do.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("dateFilter");
        QTest::addColumn<QDate>("day");
        QTest::newRow("everything") << QString() << QStringLiteral("all") << QDate();
        QTest::newRow("one day") << QString() << QStringLiteral("day") << QDate(2024, 3, 5);
        QTest::newRow("one month") << QString() << QStringLiteral("month") << QDate(2024, 3, 1);
        QTest::newRow("a number") << QStringLiteral("12") << QStringLiteral("all") << QDate();
        // Joins a search with a date filter, so the rows shown are scattered over the list and
        // their details may lie on different pages.
        QTest::newRow("a number in a month") << QStringLiteral("3") << QStringLiteral("month") << QDate(2024, 3, 1);
    }
    // Compares the paged history with one complete read of the same table: first the figures,
    // which must be there at once, then the details, which fill in as rows are shown. The two tab
    // models sit on the shown list and have to pass the news on.
    void aLongHistoryReadsItsRowsAPageAtATime()
    {
        QFETCH(QString, query);
        QFETCH(QString, dateFilter);
        QFETCH(QDate, day);
        Fixture f;
        f.settings->toggleShowDeletedTransactions(true);
        const PersonModel customer = f.addPerson(QStringLiteral("أحمد"), QStringLiteral("0100"));
        // Two whole pages and 17 rows beyond the part read in full at the start, so that an
        // incomplete page occurs too.
        const int sales = int(SalesHistoryController::kDetailedRows) + 2 * SalesHistoryController::kPageRows + 17;
        // Four sales a day from 1 March 2024, with every kind of detail.
        f.exec(QStringLiteral(
                   "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %1) "
                   "INSERT INTO sales (date, total, discount, items_count, customer_id, amount_paid, payment_type, "
                   "is_return, is_quotation, is_deleted, invoice_number, serial_number) "
                   "SELECT %2 + (i / 4) * 86400 + i * 60, i * 1.5, 0, i % 7, CASE WHEN i % 3 = 0 THEN %3 END, "
                   "i % 4 * 0.75, CASE i % 4 WHEN 0 THEN 'credit' WHEN 1 THEN 'cash' WHEN 2 THEN 'partial' "
                   "ELSE 'bank' END, i % 5 = 0, i % 11 = 0, i % 7 = 0, CASE WHEN i % 6 = 0 THEN 'F-' || i END, "
                   "CASE WHEN i % 8 = 0 THEN NULL ELSE 500 + i END FROM k")
                   .arg(sales)
                   .arg(QDateTime(QDate(2024, 3, 1), QTime(8, 0)).toSecsSinceEpoch())
                   .arg(*customer.id));
        // The reference read, with archived sales included to match the setting above. It is made
        // before the controller starts, from the same rows.
        const QList<SaleHistoryRow> whole = QCoro::waitFor(f.database->getSaleHistory(true));
        // Every eleventh sale is a quotation and is not part of the history. The integer division
        // counts them: 100 sales would have 9 and leave 91.
        QCOMPARE(whole.size(), sales - sales / 11);
        f.start(QDate(2024, 3, 20));
        SalesController* c = f.sales;
        SalesHistoryListModel* m = salesHistory()->filteredSales();
        SalesHistoryTabModel live;
        SalesHistoryTabModel returned;
        // One tab keeps the returned sales and the other the rest; both take their rows from the
        // same list.
        returned.setReturned(true);
        live.setSource(m);
        returned.setSource(m);
        testsupport::checkModels({&live, &returned});

        salesHistory()->setHistorySearchQuery(query);
        if (day.isValid())
            salesHistory()->filterSalesByDate(dateFilter, day);
        else
            salesHistory()->filterSales();
        // What the whole read gives for the same search and dates.
        QList<SaleHistoryRow> kept;
        // Added up here independently of the controller. The amounts are multiples of 0.75, which
        // binary numbers hold exactly, so no rounding blurs the comparison.
        SalesTotals want;
        for (const SaleHistoryRow& row : whole) {
            const QDate date = row.dateTime().date();
            if (dateFilter == QLatin1String("day") && date != day)
                continue;
            // The year is compared along with the month, as in the controller's own filter.
            if (dateFilter == QLatin1String("month") && (date.year() != day.year() || date.month() != day.month()))
                continue;
            // A sale without a serial can be found by its id alone. That is the case for every
            // eighth one, so an absent serial must not be searched as if it were a number.
            if (!query.isEmpty() && !QString::number(row.id).contains(query)
                && !(row.hasSerialNumber && QString::number(row.serialNumber).contains(query)))
                continue;
            // Added before the check below, because returned and archived sales are listed even
            // though they do not count.
            kept << row;
            if (row.isReturn || row.isDeleted)
                continue;
            want.totalSalesAmount += row.total;
            want.salesCount += 1;
            want.totalPaid += row.amountPaid;
            want.totalUnpaid += row.total - row.amountPaid;
        }
        // A filter that matches nothing would let all the comparisons below pass without testing
        // anything.
        QVERIFY(!kept.isEmpty());
        QCOMPARE(m->count(), kept.size());
        QCOMPARE(salesHistory()->salesCount(), want.salesCount);
        QCOMPARE(salesHistory()->totalSalesAmount(), want.totalSalesAmount);
        QCOMPARE(salesHistory()->totalPaid(), want.totalPaid);
        QCOMPARE(salesHistory()->totalUnpaid(), want.totalUnpaid);
        // Each shown sale belongs to exactly one of the two tabs.
        QCOMPARE(live.count() + returned.count(), m->count());

        // Not every row's details are held: the oldest were not read yet.
        const SaleHistory& history = salesHistory()->allSales();
        // The history is newest first, so its last row is the oldest and the furthest from the
        // part read at the start.
        QVERIFY(!history.hasDetails(history.size() - 1));
        int lacking = 0;
        // m->rows() turns a row of the shown list into its row in the whole history, where the
        // details are kept. The count decides below whether any news of filled rows is due.
        for (int row = 0; row < m->count(); ++row)
            lacking += !history.hasDetails(m->rows()[size_t(row)]);
        // Attached after filtering, so a reset counted here would come from the details filling
        // in, and that would throw a scrolled screen back.
        QSignalSpy resets(m, &QAbstractItemModel::modelReset);
        QSignalSpy liveResets(&live, &QAbstractItemModel::modelReset);
        QSignalSpy returnedResets(&returned, &QAbstractItemModel::modelReset);
        QSignalSpy told(m, &QAbstractItemModel::dataChanged);
        QSignalSpy liveTold(&live, &QAbstractItemModel::dataChanged);
        QSignalSpy returnedTold(&returned, &QAbstractItemModel::dataChanged);
        // Every row shown once, as a screen scrolled down the list would.
        for (int row = 0; row < m->count(); ++row)
            QCOMPARE(m->data(m->index(row), SaleListModel::TotalRole).toDouble(), kept.at(row).total);
        // The pages arrive one by one, so the whole list is compared again and again until all the
        // rows equal the reference. Ten seconds is the limit for all the pages together.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int row = 0; row < m->count(); ++row) {
                    if (!(m->at(row) == kept.at(row)))
                        return false;
                }
                return true;
            }(),
            10000);
        // The document number depends on details such as the invoice number, so it is compared
        // after they have arrived.
        for (int row = 0; row < m->count(); ++row)
            QCOMPARE(m->data(m->index(row), SaleListModel::DocumentNumberRole).toString(),
                     kept.at(row).documentNumber());
        QCOMPARE(resets.count(), 0);
        QCOMPARE(liveResets.count(), 0);
        QCOMPARE(returnedResets.count(), 0);
        // Compares two conditions: news must come if rows lacked details, and must not come if all
        // of them were complete from the start.
        QCOMPARE(told.count() > 0, lacking > 0);
        // The changes may fall into either tab, so the two are taken together.
        QCOMPARE(liveTold.count() + returnedTold.count() > 0, lacking > 0);

        // Read again (as after a return or a cancellation), the rows that
        // showed their details have them at once, read anew with the rest.
        f.exec(QStringLiteral("UPDATE sales SET invoice_number = 'G-' || id WHERE id = %1").arg(kept.constLast().id));
        // The same change is made in the reference. The row is the oldest one shown, so its new
        // number has to come from reading the details again and not from a kept copy.
        kept.last().invoiceNumber = QStringLiteral("G-%1").arg(kept.constLast().id);
        QCoro::waitFor(salesHistory()->refreshSalesTask());
        QCOMPARE(m->count(), kept.size());
        // No waiting here: once the refresh has ended, the rows must be complete, or a screen
        // would show them blank for a moment.
        for (int row = 0; row < m->count(); ++row)
            QVERIFY2(m->at(row) == kept.at(row), qPrintable(QStringLiteral("row %1").arg(row)));
    }

private:
    // Twice the search delay, which is long enough for a delayed filter to have run if one were
    // still pending.
    static constexpr int kSettleMs = 2 * SalesController::kSearchDelayMs;
};

// The class is declared in this source file and not in a header, so the generated meta-object code
// has to be included below it; without that the program would not link.
MERVATO_TEST_MAIN(TestSalesController)
#include "tst_sales_controller.moc"
