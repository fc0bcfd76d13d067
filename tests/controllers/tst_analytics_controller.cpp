// The reports' controller on a real database: period presets and their
// edges, the previous period, the comparison in percent and the period
// labels; the figures it shows; a reload asked for during a load; the
// per-supplier report's search, sort, totals and overlapping loads; the
// lists it watches, read only while a screen shows the figures when made as
// the program makes it; the two documents it exports.
#include "core/design_system/app_snackbar.h"
#include "finance_fixture.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "presentation/reports/analytics_controller.h"
#include "services/data/ops_stats.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QSemaphore>
#include <SQLiteCpp/Transaction.h>

using namespace mervato;
using financetest::line;

namespace {

// With only a day given this is local midnight, so at(day) and at(day, 23, 59, 59) are the two
// edges of a whole day as the controller reports them.
QDateTime at(const QDate& day, int h = 0, int m = 0, int s = 0)
{
    return QDateTime(day, QTime(h, m, s));
}

// Hides the finance fixture of the same name and adds the reports' controller to its shop. A test
// sets fixedNow and stores its first rows before startAnalytics(), because that call already reads
// the figures once.
struct Fixture : financetest::Fixture {
    // Null until startAnalytics() has run, and settleAnalytics() dereferences it. The factory
    // hands the object to the registry as a unique_ptr, so the fixture only borrows it.
    AnalyticsController* analytics = nullptr;

    // `onlyWhileShown`: as the program makes it, reading only while a
    // screen shows it.
    AnalyticsController* startAnalytics(bool onlyWhileShown = false)
    {
        auto& r = ServiceRegistry::instance();
        // Nothing is built here: the factory runs when find() asks for the controller. The clock
        // and the reading mode are therefore set before find() hands the controller out, and a
        // test never sees it with its default settings.
        r.lazyPut<AnalyticsController>(
            [this, onlyWhileShown] {
                auto c = std::make_unique<AnalyticsController>();
                c->setClock(clock());
                c->setReadsOnlyWhileShown(onlyWhileShown);
                return c;
            },
            {}, true);
        analytics = r.find<AnalyticsController>();
        // The first load ends here, so a signal spy made after startAnalytics() counts only the
        // loads the test itself asks for.
        settleAnalytics();
        return analytics;
    }
    void settleAnalytics()
    {
        // One round is not enough when the end of one load starts another, as a period chosen
        // during a load does. Each round lets the data service settle and then waits for both
        // loading flags to drop.
        for (int i = 0; i < 3; ++i) {
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(!analytics->isLoading() && !analytics->isSupplierReportLoading(), 5000);
        }
    }
    // Holds the data service's worker until the returned gate is released,
    // so that what is asked for meanwhile is still running.
    std::shared_ptr<QSemaphore> holdWorker()
    {
        // The semaphore starts with no permit, so the job below blocks in acquire() until the test
        // calls release(). The job and the test share ownership, so it lives until the later of
        // the two is done with it.
        auto gate = std::make_shared<QSemaphore>();
        // Jobs queued after this one wait behind it on the same worker. Release the gate before
        // settleAnalytics(), or the loads cannot end and its wait runs out after 5 seconds.
        database->db().run([gate](SQLite::Database&) { gate->acquire(); });
        return gate;
    }
    // The total is stored as given and not worked out from the lines, so a test can let the two
    // differ. Without a customer the sale belongs to nobody and adds nothing to the best
    // customers.
    qint64 sale(double total, const QDateTime& date, const QList<SaleItemModel>& lines, const QString& payment,
                std::optional<qint64> customer = std::nullopt, double discount = 0)
    {
        SaleModel s;
        s.total = total;
        s.date = date;
        s.paymentType = payment;
        s.customerId = customer;
        s.discount = discount;
        return addSale(s, lines);
    }
};

// The product's name on a sold line is what the tests below use to tie it to a row of the products
// table: a line whose name is in no product ends up in the block without a supplier.
SaleItemModel named(const QString& name, double quantity, double price, double cost, double returned = 0)
{
    SaleItemModel l = line(quantity, price, cost, returned);
    l.productName = name;
    return l;
}

// Builds a supplier's block with chosen totals, each item taking an equal part of them. For sales
// of 900, a profit of 10 and two items, each item sells for 450 and costs 890 / 2 = 445, which
// leaves it a profit of 5. With no items the loop is skipped, so nothing is divided by zero.
SupplierSalesReportGroup group(std::optional<qint64> id, const QString& name, double sales, double profit,
                               const QStringList& items = {}, const QString& barcode = {})
{
    QList<SupplierProductSaleItem> list;
    for (const QString& item : items) {
        list.append(SupplierProductSaleItem::fromTotals(item, barcode.isEmpty() ? std::nullopt : std::optional(barcode),
                                                        std::nullopt, std::nullopt, 1, sales / items.size(),
                                                        (sales - profit) / items.size()));
    }
    SupplierSalesReportGroup g = SupplierSalesReportGroup::fromItems(id, name, std::nullopt, list);
    // Set after fromItems(), over whatever it summed, so the block's totals are exactly those
    // passed in, even for a block without items.
    g.totalSales = sales;
    g.totalProfit = profit;
    return g;
}

// Keeps the order of the blocks, so one comparison of names checks both which blocks are shown and
// how they are sorted.
QStringList namesOf(const QList<SupplierSalesReportGroup>& groups)
{
    QStringList names;
    for (const SupplierSalesReportGroup& g : groups)
        names << g.supplierName;
    return names;
}

} // namespace

// Qt Test runs each slot ending in _data first and then its namesake once per row. The class has
// no members, so nothing is carried from one test to the next: a test that needs a shop makes its
// own Fixture, and those that only count dates, labels or blocks do without one.
class TestAnalyticsController : public QObject {
    Q_OBJECT

private slots:
    // ---- other programs on the same shop -------------------------------------------------------
    // Another program writes to the shop's file (another copy of this one,
    // a sqlite3 session): after each commit of either, the home tab's figures
    // and the reports' equal the tables, whether this program stays idle or
    // writes afterwards.
    void figuresFollowOtherPrograms_data()
    {
        // The two rows differ in the path of the write: "copy" goes through a second
        // DatabaseService, "session" through plain SQL that runs none of this program's own code
        // for storing a sale.
        QTest::addColumn<QString>("writer");
        QTest::newRow("another copy of the program") << QStringLiteral("copy");
        QTest::newRow("a sqlite3 session") << QStringLiteral("session");
    }
    void figuresFollowOtherPrograms()
    {
        QFETCH(QString, writer);
        Fixture f;
        // The sales below are dated 1 June, nine days before this clock, so they lie inside the
        // whole history that the reports show at the start.
        f.fixedNow = at(QDate(2024, 6, 10), 12);
        const QString sugar = QStringLiteral("سكر");
        // One product with a margin of 20 - 15 = 5 and 100 in stock, so the expected profit starts
        // at 500 and moves with the stock and the cost.
        testsupport::doneValue(QCoro::waitFor(
            f.database->upsertProduct(ProductModel{.name = sugar, .price = 20, .costPrice = 15, .stock = 100})));
        // Both controllers are up and have read before the other program opens the file, so what
        // it commits can reach their figures only by a later read.
        f.startDashboard();
        f.startAnalytics();
        const std::string path = QFile::encodeName(f.dbPath).toStdString();

        // The other program, on a connection of its own.
        std::unique_ptr<DatabaseService> copy;
        // Just one of copy and session is set in a row, and the lambdas below choose their path by
        // testing copy.
        std::unique_ptr<SQLite::Database> session;
        if (writer == QLatin1String("copy")) {
            copy = std::make_unique<DatabaseService>(f.dbPath);
            // The service opens its file in the background, so its first write waits until it is
            // ready.
            copy->ready().waitForFinished();
        } else {
            // Opened without the create flag: a wrong path throws here instead of making an empty
            // file beside the shop's.
            session = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE);
            // Its writes wait for the program's reads as any program's
            // would: this program reads the file again beside its own
            // writes when another one commits, and on a busy machine such a
            // read can still hold the file when the next write comes.
            session->setBusyTimeout(10000);
        }
        // The service is a parameter so that the copy and this program record a sale in the same
        // way. Two units give a total of 40, paid in full, with a cost of 30. It returns only once
        // the sale is stored.
        const auto sell = [&](DatabaseService& by, double quantity) {
            SaleModel header;
            header.date = at(QDate(2024, 6, 1), 12);
            header.total = 20 * quantity;
            header.amountPaid = header.total;
            header.paymentType = QStringLiteral("cash");
            dataops::SaleLine sold;
            sold.item = line(quantity, 20, 15);
            sold.item.productName = sugar;
            VERIFY_DONE(QCoro::waitFor(by.recordSale(header, {sold})));
        };
        // What the other program commits: a sale, or a change to one.
        const auto otherWrites = [&](const char* sql) {
            // The wait makes the commit come before the check that follows, as the session's
            // direct exec does by itself. The job keeps only the pointer to the SQL, which is
            // enough because the callers pass string literals.
            if (copy)
                copy->db().run([sql](SQLite::Database& c) { c.exec(sql); }).waitForFinished();
            else
                session->exec(sql);
        };
        const auto otherSells = [&](double quantity) {
            if (copy) {
                sell(*copy, quantity);
                return;
            }
            // Dates are stored as whole seconds since the epoch, so plain SQL has to write them in
            // that form.
            const qint64 date = at(QDate(2024, 6, 1), 12).toSecsSinceEpoch();
            // The sale, its line and the stock change commit together, so a reader in between
            // finds either none of them or all three. If one statement throws, the transaction is
            // rolled back when tx is destroyed.
            SQLite::Transaction tx(*session);
            // %2 stands twice and arg() replaces both, so the amount paid equals the total: 40 and
            // 40 for two units.
            session->exec(QStringLiteral("INSERT INTO sales (date, total, discount, items_count, amount_paid, "
                                         "payment_type) VALUES (%1, %2, 0, 1, %2, 'cash')")
                              .arg(date)
                              .arg(20 * quantity)
                              .toStdString());
            // last_insert_rowid() is the sale inserted just above on this same connection, so no
            // other insert may come between the two statements.
            session->exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity) "
                                         "VALUES (last_insert_rowid(), 'سكر', 20, 15, %1)")
                              .arg(quantity)
                              .toStdString());
            // There is no WHERE, so the stock of each product row drops; this test has added just
            // one. Two units sold leave 98, and the expected profit goes from 500 to 490.
            session->exec(QStringLiteral("UPDATE products SET stock = stock - %1").arg(quantity).toStdString());
            tx.commit();
        };
        // This program's own sale, and the refresh its screens ask for.
        const auto ownSells = [&](double quantity) {
            // The sale is stored before either controller is asked to read, so both refreshes can
            // find it. A sale of the other program gets no such request, and the figures have to
            // follow it on their own.
            sell(*f.database, quantity);
            f.dashboard->fetchStats();
            f.analytics->loadAllReports();
        };
        // The figures of the tables, read by a connection of their own.
        const auto inStep = [&]() -> QString {
            // A new read-only connection for each poll sees what is committed at that moment and
            // shares no state with the connections of either program.
            SQLite::Database tables(path, SQLite::OPEN_READONLY);
            // The home tab's figures are measured against the same statistics function run
            // straight on the tables, and the expected profit against a query of its own.
            const QVariantMap stats = dataops::getDashboardStats(tables);
            const double sales = stats.value(QStringLiteral("totalSales")).toDouble();
            const double profit = stats.value(QStringLiteral("totalProfit")).toDouble();
            const double expected =
                tables.execAndGet("SELECT TOTAL((price - cost_price) * stock) FROM products WHERE is_deleted = 0")
                    .getDouble();
            // The sums are doubles and may have been added up in another order, so they are
            // compared within a small margin instead of exactly.
            const auto same = [](double a, double b) { return qAbs(a - b) < 1e-6; };
            if (same(f.dashboard->totalSales(), sales) && same(f.dashboard->totalProfit(), profit)
                && same(f.dashboard->expectedProfit(), expected) && same(f.analytics->totalSales(), sales)
                && same(f.analytics->totalProfit(), profit))
                return {};
            // An empty string means in step; otherwise both sets of figures are returned, so that
            // a failed check shows which one lagged behind.
            return QStringLiteral("tables %1 / %2 / %3, home %4 / %5 / %6, reports %7 / %8")
                .arg(sales)
                .arg(profit)
                .arg(expected)
                .arg(f.dashboard->totalSales())
                .arg(f.dashboard->totalProfit())
                .arg(f.dashboard->expectedProfit())
                .arg(f.analytics->totalSales())
                .arg(f.analytics->totalProfit());
        };
        const auto check = [&](const char* when) {
            // The figures arrive after a delay, so the check polls for up to 30 seconds. inStep()
            // runs again for the message, which therefore shows the figures as they are when the
            // wait gives up.
            QTRY_VERIFY2_WITH_TIMEOUT(inStep().isEmpty(),
                                      qPrintable(QLatin1String(when) + QLatin1String(": ") + inStep()), 30000);
        };

        otherSells(2);
        check("the other program sold, this one idle");
        ownSells(1);
        check("then this one sold");
        // No check stands between these two sales: this program writes right after a foreign
        // commit, and its own refresh must not hide the other program's sale.
        otherSells(3);
        ownSells(1);
        check("the other program sold, then this one");
        // Only the total of the first sale moves, from 40 to 47. No line and no stock changes with
        // it, so the change shows in the sales figure alone.
        otherWrites("UPDATE sales SET total = total + 7 WHERE id = (SELECT MIN(id) FROM sales)");
        check("the other program changed a total");
        // Two commits before one check. Archiving takes the newest sale out of the figures, and
        // the cost of 16 lowers the margin of each unit in stock from 5 to 4.
        otherWrites("UPDATE sales SET is_deleted = 1 WHERE id = (SELECT MAX(id) FROM sales)");
        otherWrites("UPDATE products SET cost_price = 16");
        check("the other program archived a sale and changed a cost");
        ownSells(2);
        check("this one sold again");
    }

    // ---- period ---------------------------------------------------------------------------------
    void presets_data()
    {
        // Each row gives the clock, the preset and the two edges it must produce. The edges are
        // the first and the last second of a day, except for the start of the fallback row at the
        // end.
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const QDate wed(2024, 3, 13);
        // The whole history starts on a fixed day, 1 January 2020, and ends with the last second
        // of the clock's own day.
        QTest::newRow("all") << at(QDate(2025, 5, 15), 10, 20) << "all" << at(QDate(2020, 1, 1))
                             << at(QDate(2025, 5, 15), 23, 59, 59);
        QTest::newRow("today") << at(wed, 10) << "today" << at(wed) << at(wed, 23, 59, 59);
        QTest::newRow("yesterday") << at(wed, 10) << "yesterday" << at(wed.addDays(-1))
                                   << at(wed.addDays(-1), 23, 59, 59);
        // The week starts on Monday, 11 March, and ends today, not on the coming Sunday.
        QTest::newRow("this week on a Wednesday")
            << at(wed, 10) << "this_week" << at(QDate(2024, 3, 11)) << at(wed, 23, 59, 59);
        QTest::newRow("this week on a Monday") << at(QDate(2024, 3, 11), 10) << "this_week" << at(QDate(2024, 3, 11))
                                               << at(QDate(2024, 3, 11), 23, 59, 59);
        // Sunday closes the week: on 17 March the start is still Monday the 11th, six days back,
        // and no new week has begun.
        QTest::newRow("this week on a Sunday") << at(QDate(2024, 3, 17), 10) << "this_week" << at(QDate(2024, 3, 11))
                                               << at(QDate(2024, 3, 17), 23, 59, 59);
        // Unlike the week, the month runs to its last day even when that lies ahead: on 10
        // February 2024 it ends on the 29th.
        QTest::newRow("this month in a leap February")
            << at(QDate(2024, 2, 10), 9) << "this_month" << at(QDate(2024, 2, 1)) << at(QDate(2024, 2, 29), 23, 59, 59);
        QTest::newRow("this month in December") << at(QDate(2024, 12, 5), 9) << "this_month" << at(QDate(2024, 12, 1))
                                                << at(QDate(2024, 12, 31), 23, 59, 59);
        // An unknown id is no error. 30 days before 13 March 2024 is 12 February, as that February
        // has 29 days, and the start keeps the clock's time of 10:20:30 while the end is still the
        // end of the day.
        QTest::newRow("any other id: the last 30 days")
            << at(wed, 10, 20, 30) << "last30" << at(QDate(2024, 2, 12), 10, 20, 30) << at(wed, 23, 59, 59);
    }
    void presets()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, id);
        Fixture f;
        // Set before the controller is made, because its first period is already counted from this
        // clock.
        f.fixedNow = now;
        f.startAnalytics();
        QSignalSpy loads(f.analytics, &AnalyticsController::reportsLoaded);
        f.analytics->setPresetDateRange(id);
        QCOMPARE(f.analytics->activeFilter(), id);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        // The period is compared before anything is awaited: the preset sets both dates within the
        // call, and only the figures come later.
        QCOMPARE(f.analytics->startDate(), start);
        QCOMPARE(f.analytics->endDate(), end);
        // One preset means one load, although it changes the filter and both dates.
        QTRY_COMPARE(loads.count(), 1);
    }

    // The picker presets only mark the chip; their pickers set the dates.
    void pickerPresetsChangeOnlyTheChip()
    {
        Fixture f;
        f.startAnalytics();
        const QDateTime start = f.analytics->startDate();
        const QDateTime end = f.analytics->endDate();
        QSignalSpy loads(f.analytics, &AnalyticsController::reportsLoaded);
        for (const QString& id : {QStringLiteral("month"), QStringLiteral("year"), QStringLiteral("period")}) {
            f.analytics->setPresetDateRange(id);
            QCOMPARE(f.analytics->activeFilter(), id);
            QCOMPARE(f.analytics->startDate(), start);
            QCOMPARE(f.analytics->endDate(), end);
            // Checked right after the call for a load that starts at once; the short wait after
            // the loop catches one that would start later from the event loop.
            QVERIFY(!f.analytics->isLoading());
        }
        QTest::qWait(50);
        QCOMPARE(loads.count(), 0);
    }

    void previousPeriod_data()
    {
        // The previous period has as many days as the chosen one and ends one second before it
        // starts.
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QDateTime>("previousStart");
        QTest::addColumn<QDateTime>("previousEnd");
        QTest::newRow("a day") << at(QDate(2024, 3, 13)) << at(QDate(2024, 3, 13), 23, 59, 59) << at(QDate(2024, 3, 12))
                               << at(QDate(2024, 3, 12), 23, 59, 59);
        QTest::newRow("a week to Wednesday") << at(QDate(2024, 3, 11)) << at(QDate(2024, 3, 13), 23, 59, 59)
                                             << at(QDate(2024, 3, 8)) << at(QDate(2024, 3, 10), 23, 59, 59);
        // Counted in days, not in calendar months: March has 31 days, so the period before it
        // takes the 29 days of February and the last two of January, and starts on 30 January.
        QTest::newRow("March") << at(QDate(2024, 3, 1)) << at(QDate(2024, 3, 31), 23, 59, 59) << at(QDate(2024, 1, 30))
                               << at(QDate(2024, 2, 29), 23, 59, 59);
        // A leap year has 366 days, so the period before 2024 reaches one day past 2023, back to
        // 31 December 2022.
        QTest::newRow("the year 2024") << at(QDate(2024, 1, 1)) << at(QDate(2024, 12, 31), 23, 59, 59)
                                       << at(QDate(2022, 12, 31)) << at(QDate(2023, 12, 31), 23, 59, 59);
    }
    void previousPeriod()
    {
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        // No shop is needed, as the previous period follows from the two dates alone.
        AnalyticsController c;
        c.setDateRange(start, end);
        const auto [previousStart, previousEnd] = c.previousPeriod();
        // QTEST compares with the column of that name in the current row, so the expected values
        // need no QFETCH.
        QTEST(previousStart, "previousStart");
        QTEST(previousEnd, "previousEnd");
    }

    void percentChange_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("previous");
        QTest::addColumn<QVariant>("expected");
        // Division by zero is avoided by a fixed answer: any gain over nothing counts as 100
        // percent.
        QTest::newRow("up from nothing") << "today" << 50.0 << 0.0 << QVariant(100.0);
        // An invalid QVariant means that there is nothing to compare, which differs from a valid 0
        // percent. A loss against nothing gives the same.
        QTest::newRow("nothing against nothing") << "today" << 0.0 << 0.0 << QVariant();
        QTest::newRow("a loss against nothing") << "today" << -10.0 << 0.0 << QVariant();
        QTest::newRow("down") << "today" << 80.0 << 100.0 << QVariant(-20.0);
        // The difference is divided by the previous value with its sign: (50 - -100) / -100 is
        // -150 percent, although the figure has risen.
        QTest::newRow("a negative previous keeps its sign") << "today" << 50.0 << -100.0 << QVariant(-150.0);
        // These numbers would give -20 percent; the filter alone takes the comparison away.
        QTest::newRow("no comparison for the whole history") << "all" << 80.0 << 100.0 << QVariant();
    }
    void percentChange()
    {
        QFETCH(QString, filter);
        QFETCH(double, current);
        QFETCH(double, previous);
        QFETCH(QVariant, expected);
        Fixture f;
        f.startAnalytics();
        f.analytics->setPresetDateRange(filter);
        f.settleAnalytics();
        QCOMPARE(f.analytics->hasComparison(), filter != QLatin1String("all"));
        QCOMPARE(f.analytics->percentChange(current, previous), expected);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("label");
        QTest::newRow("today") << "today"
                               << "اليوم";
        QTest::newRow("yesterday") << "yesterday"
                                   << "أمس";
        QTest::newRow("this week") << "this_week"
                                   << "هذا الأسبوع";
        QTest::newRow("this month") << "this_month"
                                    << "هذا الشهر";
        // The month and the year are named after the chosen dates and not after today: the period
        // starting on 1 March 2024 gives March 2024 and 2024.
        QTest::newRow("a month") << "month"
                                 << "مارس 2024";
        QTest::newRow("a year") << "year"
                                << "2024";
        QTest::newRow("a range") << "period"
                                 << "2024-03-01 - 2024-03-10";
        QTest::newRow("all") << "all"
                             << "إجمالي الفترة";
        // An id without a label of its own falls back to the text of the whole period.
        QTest::newRow("any other") << "last30"
                                   << "إجمالي الفترة";
    }
    void labels()
    {
        QFETCH(QString, filter);
        AnalyticsController c;
        c.setDateRange(at(QDate(2024, 3, 1)), at(QDate(2024, 3, 10), 23, 59, 59));
        // Sets only the filter and leaves the two dates as they are, so each row builds its label
        // from the same 1 to 10 March.
        c.setActiveFilter(filter);
        QTEST(c.activeFilterLabel(), "label");
    }

    // A preset's period follows the clock at each read: a sale recorded
    // after the period was chosen, later that day or on a later day with the
    // controller kept, is in the next figures; dates chosen with a picker stay.
    void presetPeriodFollowsTheClock()
    {
        Fixture f;
        const QDate day(2024, 3, 13);
        f.fixedNow = at(day, 10);
        f.sale(100, at(day, 9), {named(QStringLiteral("شاي"), 1, 100, 60)}, QStringLiteral("cash"));
        f.startAnalytics();
        QCOMPARE(f.analytics->activeFilter(), AnalyticsController::kFilterAll);
        QCOMPARE(f.analytics->totalSales(), 100.0);

        // "all", kept to the next morning: that morning's sale counts.
        f.fixedNow = at(day.addDays(1), 9);
        f.sale(40, at(day.addDays(1), 8, 30), {named(QStringLiteral("بن"), 1, 40, 30)}, QStringLiteral("cash"));
        // Moving the clock changes nothing by itself; the period is counted again when the next
        // read is asked for.
        f.analytics->loadAllReports();
        f.settleAnalytics();
        QCOMPARE(f.analytics->endDate(), at(day.addDays(1), 23, 59, 59));
        // 100 from the first day and 40 from the next morning.
        QCOMPARE(f.analytics->totalSales(), 140.0);

        // "today", kept past midnight: the new day only.
        f.analytics->setPresetDateRange(QStringLiteral("today"));
        // Today is now 14 March, so only that morning's 40 is left.
        f.settleAnalytics();
        QCOMPARE(f.analytics->totalSales(), 40.0);
        f.fixedNow = at(day.addDays(2), 10);
        f.sale(7, at(day.addDays(2), 9), {named(QStringLiteral("سكر"), 1, 7, 5)}, QStringLiteral("cash"));
        f.analytics->loadAllReports();
        f.settleAnalytics();
        QCOMPARE(f.analytics->startDate(), at(day.addDays(2)));
        QCOMPARE(f.analytics->totalSales(), 7.0);
        // The period before moves along with the preset: once today is the 15th, the 40 of the
        // 14th becomes the figure to compare with.
        QCOMPARE(f.analytics->previousSales(), 40.0);

        // A range picked by hand does not move.
        f.analytics->chooseRange(at(day), at(day));
        f.settleAnalytics();
        QCOMPARE(f.analytics->totalSales(), 100.0);
        f.fixedNow = at(day.addDays(3), 10);
        f.analytics->loadAllReports();
        f.settleAnalytics();
        QCOMPARE(f.analytics->startDate(), at(day));
        QCOMPARE(f.analytics->endDate(), at(day, 23, 59, 59));
        QCOMPARE(f.analytics->totalSales(), 100.0);
    }

    // ---- figures --------------------------------------------------------------------------------
    void figuresOfThePeriodWithComparison()
    {
        Fixture f;
        const QDateTime now = at(QDate(2024, 3, 13), 12);
        f.fixedNow = now;
        f.addPerson(QStringLiteral("زبون"), codes::kCustomer, 0);
        // The shop has just this one person, so the query needs no condition.
        const qint64 customer = f.scalar(QStringLiteral("SELECT id FROM persons")).toLongLong();
        // Today 1,000: 400 cash, 600 credit; yesterday 500.
        f.sale(400, now, {named(QStringLiteral("شاي"), 4, 100, 60)}, QStringLiteral("cash"), customer);
        // The total of 600 is what remains after the return: 4 x 125 + 1 x 100. The payment type
        // "partial" puts the whole of it among the credit sales, not just an unpaid part.
        f.sale(600, now, {named(QStringLiteral("بن"), 5, 125, 100, 1), named(QStringLiteral("شاي"), 1, 100, 60)},
               QStringLiteral("partial"), customer, 0);
        f.sale(500, now.addDays(-1), {named(QStringLiteral("شاي"), 5, 100, 80)}, QStringLiteral("cash"));
        // One of the five بن was taken back (lines are stored without returns).
        f.exec(QStringLiteral("UPDATE sale_items SET returned_quantity = 1 WHERE product_name = 'بن'"));
        f.startAnalytics();
        f.analytics->setPresetDateRange(QStringLiteral("today"));
        f.settleAnalytics();
        QCOMPARE(f.analytics->totalSales(), 1000.0);
        QCOMPARE(f.analytics->cashSales(), 400.0);
        QCOMPARE(f.analytics->creditSales(), 600.0);
        // 4 x 40 on the cash sale, then 4 x 25 on the units that were not taken back and 1 x 40 on
        // the credit sale: 300 in all. The returned unit earns nothing.
        QCOMPARE(f.analytics->totalProfit(), 160.0 + 4 * 25 + 40);
        QCOMPARE(f.analytics->previousSales(), 500.0);
        QCOMPARE(f.analytics->previousProfit(), 100.0);
        QVERIFY(f.analytics->hasComparison());
        QCOMPARE(f.analytics->percentChange(f.analytics->totalSales(), f.analytics->previousSales()), QVariant(100.0));
        const AmountListModel* top = f.analytics->topSellingProducts();
        // Ranked by quantity over both of today's sales, less returns: 4 + 1 = 5 of the first
        // product against 5 - 1 = 4 of the second, though the second brought in more per unit.
        QCOMPARE(top->count(), 2);
        QCOMPARE(top->items().at(0).name, QStringLiteral("شاي"));
        QCOMPARE(top->items().at(0).amount, 5.0);
        QCOMPARE(top->items().at(1).amount, 4.0);
        QCOMPARE(f.analytics->topCustomers()->count(), 1);
        // The customer's two sales are added into one entry: 400 + 600.
        QCOMPARE(f.analytics->topCustomers()->items().first().amount, 1000.0);

        f.analytics->setPresetDateRange(QStringLiteral("all"));
        f.settleAnalytics();
        QCOMPARE(f.analytics->totalSales(), 1500.0);
        QVERIFY(!f.analytics->hasComparison());
        // Without a comparison the previous figure goes back to zero, so the 500 read for the
        // preset before does not linger.
        QCOMPARE(f.analytics->previousSales(), 0.0);
    }

    // The screens' badges: the previous period's cash and credit sales are
    // estimated with this period's share of each.
    void statCardComparisons()
    {
        Fixture f;
        const QDateTime now = at(QDate(2024, 3, 13), 12);
        f.fixedNow = now;
        // Today 1,000 (400 cash, 600 credit) and yesterday 500; purchases
        // of 300 today against 200 yesterday.
        f.sale(400, now, {named(QStringLiteral("شاي"), 4, 100, 60)}, QStringLiteral("cash"));
        f.sale(600, now, {named(QStringLiteral("بن"), 4, 150, 100)}, QStringLiteral("credit"));
        f.sale(500, now.addDays(-1), {named(QStringLiteral("شاي"), 5, 100, 80)}, QStringLiteral("cash"));
        // Two purchases paid in full, each awaited, so both are stored before the controller reads
        // for the first time.
        for (const auto& [total, date] : {std::pair{300.0, now}, std::pair{200.0, now.addDays(-1)}}) {
            PurchaseModel p;
            p.total = total;
            p.amountPaid = total;
            p.paymentType = QStringLiteral("cash");
            p.date = date;
            testsupport::doneValue(QCoro::waitFor(f.database->addPurchase(p)));
        }
        f.startAnalytics();
        // The whole history: no badge at all.
        for (const QVariant& change :
             {f.analytics->cashSalesChange(), f.analytics->creditSalesChange(), f.analytics->totalSalesChange(),
              f.analytics->profitChange(), f.analytics->purchasesChange()})
            QVERIFY(!change.isValid());
        QSignalSpy changed(f.analytics, &AnalyticsController::comparisonsChanged);
        f.analytics->setPresetDateRange(QStringLiteral("today"));
        f.settleAnalytics();
        // A lower bound: more signals than two are allowed, fewer mean that the badges were not
        // told of a change.
        QVERIFY(changed.count() >= 2);
        QCOMPARE(f.analytics->totalSalesChange(), QVariant(100.0));
        // 400 against 500 x 0.4, 600 against 500 x 0.6.
        QCOMPARE(f.analytics->cashSalesChange(), QVariant(100.0));
        QCOMPARE(f.analytics->creditSalesChange(), QVariant(100.0));
        // Profit 160 + 200 against 100.
        QCOMPARE(f.analytics->profitChange(), QVariant(260.0));
        // (300 - 200) / 200.
        QCOMPARE(f.analytics->purchasesChange(), QVariant(50.0));
        // Nothing sold yesterday to compare with: no badge but the rising 100.
        f.analytics->setPresetDateRange(QStringLiteral("yesterday"));
        f.settleAnalytics();
        // Yesterday's 500 stands against a day without sales, which gives the fixed 100. No credit
        // sale was made on either day, so that badge stays empty.
        QCOMPARE(f.analytics->totalSalesChange(), QVariant(100.0));
        QCOMPARE(f.analytics->creditSalesChange(), QVariant());
    }

    // The month, year and range pickers give whole days; a sale in the last
    // half second of the last day counts.
    void pickerChoices_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::addColumn<QString>("label");
        // The picker hands over any moment of the month, here the 17th at 15:00, and the whole
        // month comes out of it. The invalid last date is passed along but not used for a month or
        // a year.
        QTest::newRow("February of a leap year")
            << "month" << at(QDate(2024, 2, 17), 15) << QDateTime() << "month" << at(QDate(2024, 2, 1))
            << at(QDate(2024, 2, 29), 23, 59, 59) << "فبراير 2024";
        // The end is still found when the following month belongs to the next year.
        QTest::newRow("December") << "month" << at(QDate(2023, 12, 1)) << QDateTime() << "month"
                                  << at(QDate(2023, 12, 1)) << at(QDate(2023, 12, 31), 23, 59, 59) << "ديسمبر 2023";
        QTest::newRow("year") << "year" << at(QDate(2024, 1, 1)) << QDateTime() << "year" << at(QDate(2024, 1, 1))
                              << at(QDate(2024, 12, 31), 23, 59, 59) << "2024";
        QTest::newRow("range") << "range" << at(QDate(2024, 3, 1)) << at(QDate(2024, 3, 10)) << "period"
                               << at(QDate(2024, 3, 1)) << at(QDate(2024, 3, 10), 23, 59, 59)
                               << "2024-03-01 - 2024-03-10";
        // The two days are put in order, and their times of 18:00 and 08:00 are dropped in favour
        // of whole days.
        QTest::newRow("range picked backwards")
            << "range" << at(QDate(2024, 3, 10), 18) << at(QDate(2024, 3, 1), 8) << "period" << at(QDate(2024, 3, 1))
            << at(QDate(2024, 3, 10), 23, 59, 59) << "2024-03-01 - 2024-03-10";
    }
    void pickerChoices()
    {
        QFETCH(QString, kind);
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(QDateTime, end);
        Fixture f;
        // Later than each period in the rows, so the dates checked below cannot come from the
        // clock.
        f.fixedNow = at(QDate(2025, 6, 1), 12);
        // One sale in the last half second of the period, one just after it.
        f.sale(70, end.addMSecs(500), {named(QStringLiteral("شاي"), 1, 70, 20)}, QStringLiteral("cash"));
        f.sale(900, end.addSecs(1), {named(QStringLiteral("بن"), 3, 300, 200)}, QStringLiteral("cash"));
        f.startAnalytics();
        QSignalSpy loads(f.analytics, &AnalyticsController::reportsLoaded);
        if (kind == QLatin1String("month"))
            f.analytics->chooseMonth(first);
        else if (kind == QLatin1String("year"))
            f.analytics->chooseYear(first);
        else
            f.analytics->chooseRange(first, last);
        QTEST(f.analytics->activeFilter(), "filter");
        QTEST(f.analytics->startDate(), "start");
        QCOMPARE(f.analytics->endDate(), end);
        QTEST(f.analytics->activeFilterLabel(), "label");
        f.settleAnalytics();
        // Each choice sets the filter and both dates and still loads only once.
        QCOMPARE(loads.count(), 1);
        QCOMPARE(f.analytics->totalSales(), 70.0);
        QCOMPARE(f.analytics->totalSupplierReportSales(), 70.0);
    }

    // The stock alerts split at the moment of the load, and the shares and
    // fractions the bars are drawn to.
    void alertSplitsAndBarFractions()
    {
        Fixture f;
        const QDateTime now = at(QDate(2024, 3, 13), 12);
        f.fixedNow = now;
        // Price and cost are the same for all four products, so they differ only in the stock and
        // the expiry that the alerts look at.
        const auto product = [&f](const QString& name, double stock, const QDateTime& expiry) {
            ProductModel p;
            p.name = name;
            p.price = 10;
            p.costPrice = 5;
            p.stock = stock;
            p.expiryDate = expiry;
            testsupport::doneValue(QCoro::waitFor(f.database->upsertProduct(p)));
        };
        product(QStringLiteral("لبن منتهي"), 4, now.addDays(-1));
        product(QStringLiteral("جبن قريب"), 2, now.addDays(10));
        product(QStringLiteral("زبدة قريبة جداً"), 1, now.addSecs(3600));
        // Out of date as well, but with no stock left: it appears in none of the alerts, which is
        // why three names are expected and not four.
        product(QStringLiteral("لبن نافد"), 0, now.addDays(-1));
        for (const auto& [category, amount] :
             {std::pair{QStringLiteral("كهرباء"), 300.0}, std::pair{QStringLiteral("نقل"), 100.0}}) {
            ExpenseModel e;
            e.title = category;
            e.category = category;
            e.amount = amount;
            e.date = now;
            testsupport::doneValue(QCoro::waitFor(f.database->addExpense(e)));
        }
        f.addPerson(QStringLiteral("أكبر زبون"), codes::kCustomer, 0);
        f.addPerson(QStringLiteral("زبون صغير"), codes::kCustomer, 0);
        // There are two customers this time, so each id is looked up by name.
        const qint64 big = f.scalar(QStringLiteral("SELECT id FROM persons WHERE name = 'أكبر زبون'")).toLongLong();
        const qint64 small = f.scalar(QStringLiteral("SELECT id FROM persons WHERE name = 'زبون صغير'")).toLongLong();
        f.sale(1000, now, {named(QStringLiteral("شاي"), 10, 100, 60)}, QStringLiteral("cash"), big);
        f.sale(250, now, {named(QStringLiteral("شاي"), 2, 125, 60)}, QStringLiteral("cash"), small);
        f.startAnalytics();

        const auto names = [](const AlertProductListModel* m) {
            QStringList out;
            for (const dataops::AlertProduct& p : m->items())
                out << p.name;
            return out;
        };
        QCOMPARE(names(f.analytics->expiringProducts()).size(), 3);
        QCOMPARE(names(f.analytics->expiredProducts()), QStringList{QStringLiteral("لبن منتهي")});
        // The nearest expiry comes first: the butter with one hour left stands before the cheese
        // with ten days, although it was stored later.
        QCOMPARE(names(f.analytics->expiringSoonProducts()),
                 (QStringList{QStringLiteral("زبدة قريبة جداً"), QStringLiteral("جبن قريب")}));
        // An hour later the nearest one has run out of date too.
        f.fixedNow = now.addSecs(2 * 3600);
        // The products have not changed, only the clock. The split is made when the alerts are
        // loaded, so the butter, now an hour past its time, changes lists only after this read.
        f.analytics->loadAllReports();
        f.settleAnalytics();
        QCOMPARE(f.analytics->expiredProducts()->count(), 2);
        QCOMPARE(f.analytics->expiringSoonProducts()->count(), 1);

        const AmountListModel* expenses = f.analytics->expensesByCategory();
        QCOMPARE(expenses->count(), 2);
        // A share is a percentage of the sum of all categories: 300 of 400 is 75 and 100 of 400 is
        // 25.
        QCOMPARE(expenses->data(expenses->index(0), AmountListModel::ShareRole).toDouble(), 75.0);
        QCOMPARE(expenses->data(expenses->index(1), AmountListModel::ShareRole).toDouble(), 25.0);
        const CustomerAmountListModel* customers = f.analytics->topCustomers();
        QCOMPARE(customers->count(), 2);
        // A fraction is measured against the largest customer and not against the sum: 1000 / 1000
        // is 1 and 250 / 1000 is 0.25, so the longest bar is always full.
        QCOMPARE(customers->data(customers->index(0), CustomerAmountListModel::FractionRole).toDouble(), 1.0);
        QCOMPARE(customers->data(customers->index(1), CustomerAmountListModel::FractionRole).toDouble(), 0.25);
        // The product sold is not in the products table, so both sales fall into the one block
        // without a supplier, whose key is -1.
        QCOMPARE(f.analytics->supplierSalesGroups()->keys(), QVariantList{QVariant(qint64(-1))});
    }

    // A period chosen while a load runs ends with that period's figures:
    // the request is run once more after the running load, not dropped.
    void reloadDuringALoadEndsWithTheLatestPeriod()
    {
        Fixture f;
        const QDateTime now = at(QDate(2024, 3, 13), 12);
        f.fixedNow = now;
        f.sale(70, now, {named(QStringLiteral("شاي"), 1, 70, 20)}, QStringLiteral("cash"));
        f.sale(900, at(QDate(2023, 5, 2), 9), {named(QStringLiteral("بن"), 3, 300, 200)}, QStringLiteral("cash"));
        f.startAnalytics();
        QSignalSpy loads(f.analytics, &AnalyticsController::reportsLoaded);
        // With the worker held, the load started by the preset is sure to be still running when
        // the period is changed below.
        const auto gate = f.holdWorker();
        f.analytics->setPresetDateRange(QStringLiteral("today"));
        QVERIFY(f.analytics->isLoading());
        f.analytics->setActiveFilter(QStringLiteral("year"));
        // Two more periods are asked for during the load. They do not queue up one by one: the
        // running load is followed by a single further one with the dates set last.
        f.analytics->setDateRange(at(QDate(2023, 1, 1)), at(QDate(2023, 12, 31), 23, 59, 59));
        f.analytics->setDateRange(at(QDate(2023, 5, 1)), at(QDate(2023, 5, 31), 23, 59, 59));
        gate->release();
        f.settleAnalytics();
        // The held load and one repeat. The year's first range, replaced before it could run, gets
        // no load of its own.
        QCOMPARE(loads.count(), 2);
        QCOMPARE(f.analytics->totalSales(), 900.0);
        // The supplier report ends on the same last period as the other figures, without being
        // asked separately.
        QCOMPARE(f.analytics->totalSupplierReportSales(), 900.0);
        QCOMPARE(f.analytics->topSellingProducts()->items().first().name, QStringLiteral("بن"));
    }

    // The screen's first frame reads again only an empty result: not while
    // the first load still runs (it would read everything twice).
    void readyReadsAgainOnlyWhenNothingRuns()
    {
        Fixture f;
        f.startAnalytics();
        // The shop has no sales, so the result counts as empty; this is the state in which
        // onReady() may read again.
        QCOMPARE(f.analytics->totalSales(), 0.0);
        QSignalSpy loads(f.analytics, &AnalyticsController::reportsLoaded);

        const auto gate = f.holdWorker();
        f.analytics->loadAllReports();
        QVERIFY(f.analytics->isLoading());
        f.analytics->onReady();
        gate->release();
        f.settleAnalytics();
        // Had onReady() asked for a load while one was running, that request would have been
        // repeated afterwards and the count would be 2.
        QCOMPARE(loads.count(), 1);

        // Nothing running and still no sales: it reads once more.
        f.analytics->onReady();
        f.settleAnalytics();
        QCOMPARE(loads.count(), 2);
    }

    void watchedListsReload_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("expenses") << "expenses";
        QTest::newRow("transactions") << "transactions";
    }
    void watchedListsReload()
    {
        QFETCH(QString, list);
        Fixture f;
        // The finance controller is started first, so its lists are there to be watched when the
        // reports' controller is made.
        f.startFinance();
        f.startAnalytics();
        QSignalSpy loads(f.analytics, &AnalyticsController::reportsLoaded);
        if (list == QLatin1String("expenses"))
            emit f.finance->expensesChanged();
        else
            emit f.finance->transactionsChanged();
        // No expense or transaction was stored: the signal alone is enough to start one load.
        QTRY_COMPARE(loads.count(), 1);
        f.analytics->onClose();
        // After onClose() the same signal must leave the controller at rest, as it no longer
        // follows the lists.
        emit f.finance->expensesChanged();
        QVERIFY(!f.analytics->isLoading());
    }

    // Made as the program makes it, the controller reads only while a
    // screen is in sight. A change while none is (made with no screen, or
    // its screens hidden or gone) reads nothing; the next screen shown reads
    // once, with every change made meanwhile; while one is in sight (the
    // supplier report above the reports centre is one) each change reads at
    // once, as before. Each row is a way a change reaches the controller.
    void changesReadOnlyWhileAScreenShows_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("expenses list") << "expenses";
        QTest::newRow("vault log") << "transactions";
        QTest::newRow("refresh after an expense") << "refresh";
    }
    void changesReadOnlyWhileAScreenShows()
    {
        QFETCH(QString, source);
        Fixture f;
        const QDateTime now = at(QDate(2024, 3, 13), 12);
        f.fixedNow = now;
        // The total is also the price of the single unit, so the sales figure below is simply the
        // sum of the amounts passed here.
        const auto sell = [&f, now](double total) {
            f.sale(total, now, {named(QStringLiteral("شاي"), 1, total, 1)}, QStringLiteral("cash"));
        };
        // The first two sources arrive through the signals of the finance controller, the third as
        // a call to the controller by its registered name.
        const auto change = [&f, &source] {
            if (source == QLatin1String("expenses"))
                emit f.finance->expensesChanged();
            else if (source == QLatin1String("transactions"))
                emit f.finance->transactionsChanged();
            else
                ServiceRegistry::instance().invokeIfRegistered(QStringLiteral("AnalyticsController"), "loadAllReports");
        };
        // Stored before the controller exists, so the 0 seen below shows that it has not read, not
        // that there was nothing to read.
        sell(70);
        f.startFinance();
        f.startAnalytics(true);
        QSignalSpy loads(f.analytics, &AnalyticsController::reportsLoaded);
        // This spy sees a load as soon as it starts, while reportsLoaded only tells of one that
        // has ended. A count of 0 therefore means that no read was even begun.
        QSignalSpy loading(f.analytics, &AnalyticsController::isLoadingChanged);
        // Made with no screen: nothing read.
        QVERIFY(!f.analytics->isShown());
        QCOMPARE(f.analytics->totalSales(), 0.0);
        QCOMPARE(loading.count(), 0);

        // (Where a read is seen under way, the worker is held meanwhile: on
        // a busy machine its answers could otherwise all come before the
        // load first waits, ending it at once.)
        auto reports = std::make_unique<QObject>();
        std::shared_ptr<QSemaphore> gate = f.holdWorker();
        f.analytics->setScreenShown(reports.get(), true);
        QVERIFY(f.analytics->isLoading());
        gate->release();
        f.settleAnalytics();
        QCOMPARE(loads.count(), 1);
        QCOMPARE(f.analytics->totalSales(), 70.0);

        // Hidden: two sales, each announced twice, read nothing.
        f.analytics->setScreenShown(reports.get(), false);
        // Cleared after the first load, so that only flag changes made while the screen is hidden
        // are counted.
        loading.clear();
        for (double total : {30.0, 5.0}) {
            sell(total);
            change();
            change();
            QVERIFY(!f.analytics->isLoading());
        }
        f.settleAnalytics();
        QCOMPARE(loading.count(), 0);
        QCOMPARE(f.analytics->totalSales(), 70.0);
        QVERIFY(f.analytics->isStale());
        // Shown again: one read, both sales in it.
        f.analytics->setScreenShown(reports.get(), true);
        f.settleAnalytics();
        QCOMPARE(loads.count(), 2);
        // 70 + 30 + 5. The four announcements made while hidden have come down to one read.
        QCOMPARE(f.analytics->totalSales(), 105.0);
        QVERIFY(!f.analytics->isStale());
        // Shown again with nothing changed: no read.
        f.analytics->setScreenShown(reports.get(), false);
        // Hiding and showing alone does not make the figures stale, so the controller has no
        // reason to read.
        f.analytics->setScreenShown(reports.get(), true);
        QVERIFY(!f.analytics->isLoading());

        // In sight, a change reads at once; so it does while the supplier
        // report covers the reports centre.
        auto supplierReport = std::make_unique<QObject>();
        // The second round shows the supplier report before it hides the reports centre, so one
        // screen is in sight throughout, as when one page covers the other.
        for (QObject* screen : {reports.get(), supplierReport.get()}) {
            f.analytics->setScreenShown(screen, true);
            f.analytics->setScreenShown(screen == reports.get() ? supplierReport.get() : reports.get(), false);
            sell(100);
            gate = f.holdWorker();
            change();
            QVERIFY(f.analytics->isLoading());
            gate->release();
            f.settleAnalytics();
        }
        // 105 and two sales of 100, with one load for each round, which brings the loads from 2 to
        // 4.
        QCOMPARE(f.analytics->totalSales(), 305.0);
        QCOMPARE(loads.count(), 4);

        // Its last screen gone (the page closed), a change reads nothing.
        supplierReport.reset();
        sell(1);
        change();
        QVERIFY(!f.analytics->isLoading());
        f.settleAnalytics();
        QCOMPARE(loads.count(), 4);
        // The sale of 1 is stored but not read: 306 here would mean that a read had taken place
        // with no screen in sight.
        QCOMPARE(f.analytics->totalSales(), 305.0);
    }

    // ---- per-supplier report --------------------------------------------------------------------
    void supplierSearchAndSort_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("sortBy");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("profits");
        // The block without a supplier has by far the highest profit, 500, and still comes last;
        // it does not take part in the sorting.
        QTest::newRow("by profit, the block without supplier last")
            << ""
            << "profit" << QStringList{"بكر", "أحمد", "زيد", "أصناف عامة (بدون مورد)"}
            << QList<double>{90, 50, 10, 500};
        // The profits are listed beside the names here as well, so a block shown with another
        // one's figures would fail the row.
        QTest::newRow("by sales") << ""
                                  << "sales" << QStringList{"زيد", "أحمد", "بكر", "أصناف عامة (بدون مورد)"}
                                  << QList<double>{10, 50, 90, 500};
        QTest::newRow("by name, the block without supplier still last")
            << ""
            << "name" << QStringList{"أحمد", "بكر", "زيد", "أصناف عامة (بدون مورد)"} << QList<double>{50, 90, 10, 500};
        // Spaces around the query are ignored. A match on the supplier's own name keeps all its
        // items, so the profit stays at the full 50.
        QTest::newRow("a supplier's name keeps the block whole")
            << " أحمد "
            << "profit" << QStringList{"أحمد"} << QList<double>{50};
        // The match ignores case and only the item found remains. Its block is counted again from
        // that item: half of 900 in sales and half of 890 in cost leave 5 of the profit of 10.
        QTest::newRow("an item's name in capitals keeps only that item")
            << "  TEA "
            << "profit" << QStringList{"زيد"} << QList<double>{5};
        // Part of a barcode is enough: 629 finds 6290001.
        QTest::newRow("a barcode") << "629"
                                   << "profit" << QStringList{"بكر"} << QList<double>{90};
    }
    void supplierSearchAndSort()
    {
        QFETCH(QString, query);
        QFETCH(QString, sortBy);
        // None of the three sort orders expected above is the order of this list, so a filter that
        // left the blocks unsorted would fail.
        const QList<SupplierSalesReportGroup> groups{
            group(std::nullopt, SupplierSalesReportGroup::kNoSupplierName, 1000, 500, {QStringLiteral("كيس")}),
            group(1, QStringLiteral("أحمد"), 300, 50, {QStringLiteral("أرز")}),
            group(2, QStringLiteral("زيد"), 900, 10, {QStringLiteral("Green tea"), QStringLiteral("سكر")}),
            group(3, QStringLiteral("بكر"), 200, 90, {QStringLiteral("زيت")}, QStringLiteral("6290001")),
        };
        const QList<SupplierSalesReportGroup> shown = AnalyticsController::filterSupplierGroups(groups, query, sortBy);
        QTEST(namesOf(shown), "names");
        QList<double> profits;
        for (const SupplierSalesReportGroup& g : shown)
            profits << g.totalProfit;
        QTEST(profits, "profits");
    }

    void supplierReportTotalsAndTopSupplier()
    {
        Fixture f;
        f.addPerson(QStringLiteral("مورد الخير"), codes::kSupplier, 0);
        const qint64 supplier = f.scalar(QStringLiteral("SELECT id FROM persons")).toLongLong();
        // Three cases for the three lines sold: the first product has a supplier on record, the
        // second points to a supplier id 999 that no person has, and the third line matches no
        // product at all.
        f.exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, supplier_id) VALUES "
                              "('شاي', 10, 6, 5, ?), ('بن', 20, 30, 5, 999)"),
               {supplier});
        // The sale's total is 100 while its lines come to 85. The report shows 85, so it adds up
        // the lines and not the totals of the sales.
        f.sale(100, QDateTime::currentDateTime().addSecs(-60),
               {named(QStringLiteral("شاي"), 4, 10, 6), named(QStringLiteral("بن"), 2, 20, 30),
                named(QStringLiteral("حر"), 1, 5, 1)},
               QStringLiteral("cash"));
        f.startAnalytics();
        QCOMPARE(f.analytics->supplierSalesGroups()->count(), 3);
        QCOMPARE(f.analytics->totalSupplierReportSales(), 40.0 + 40 + 5);
        // 4 x 4, then 2 x -10 for the product sold below its cost, then 1 x 4: the loss cancels
        // the gains and the sum is 0.
        QCOMPARE(f.analytics->totalSupplierReportProfit(), 16.0 - 20 + 4);
        QCOMPARE(f.analytics->totalSupplierReportQuantity(), 7.0);
        // The supplier on record leads with 16, ahead of 4 for the line without a supplier and -20
        // for the unknown one.
        QCOMPARE(f.analytics->topProfitableSupplierName(), QStringLiteral("مورد الخير"));
        // A search narrows the list but not the totals.
        f.analytics->setSupplierSearchQuery(QStringLiteral("بن"));
        // A supplier id without a person still has a block of its own, named after the id, and is
        // not mixed with the lines that have no supplier.
        QCOMPARE(f.analytics->filteredSupplierSalesGroups()->count(), 1);
        QCOMPARE(f.analytics->filteredSupplierSalesGroups()->items().first().supplierName,
                 SupplierSalesReportGroup::unknownSupplierName(999));
        QCOMPARE(f.analytics->totalSupplierReportSales(), 85.0);

        // No sale in the period.
        f.analytics->setDateRange(at(QDate(2020, 1, 1)), at(QDate(2020, 1, 2), 23, 59, 59));
        f.settleAnalytics();
        QCOMPARE(f.analytics->supplierSalesGroups()->count(), 0);
        QCOMPARE(f.analytics->totalSupplierReportProfit(), 0.0);
        // With no block left there is no best supplier, and a fixed text stands in place of the
        // name.
        QCOMPARE(f.analytics->topProfitableSupplierName(), QStringLiteral("لا يوجد"));
    }

    // Without the rows wanted (the reports centre alone), a load reads the
    // total profit only and keeps no block; the report's page asks for the
    // rows and gets the same total. Blocks that come once no longer wanted
    // are let go, their total kept.
    void supplierRowsOnlyWhileWanted()
    {
        Fixture f;
        f.addPerson(QStringLiteral("مورد الخير"), codes::kSupplier, 0);
        const qint64 supplier = f.scalar(QStringLiteral("SELECT id FROM persons")).toLongLong();
        f.exec(QStringLiteral("INSERT INTO products (name, price, cost_price, stock, supplier_id) VALUES "
                              "('شاي', 10, 6, 5, ?), ('بن', 20, 0.7, 5, 999)"),
               {supplier});
        // Amounts such as 10.1 and 6.3 have no exact binary form, so the order in which they are
        // added can show in the last digits of the total.
        f.sale(100, QDateTime::currentDateTime().addSecs(-60),
               {named(QStringLiteral("شاي"), 4, 10.1, 6.3), named(QStringLiteral("بن"), 3, 20.3, 0),
                named(QStringLiteral("حر"), 1, 5.7, 1.1)},
               QStringLiteral("cash"));
        f.startAnalytics();
        QCOMPARE(f.analytics->supplierSalesGroups()->count(), 3);
        const double total = f.analytics->totalSupplierReportProfit();
        // Guards the comparisons below: if the total were 0, a total that had been wrongly reset
        // would pass them too.
        QVERIFY(total != 0.0);

        QSignalSpy changed(f.analytics, &AnalyticsController::supplierReportChanged);
        // Takes effect within the call: the blocks go and one signal tells of it, while the total
        // stays without a new read.
        f.analytics->setSupplierRowsWanted(false);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.analytics->supplierSalesGroups()->count(), 0);
        QCOMPARE(f.analytics->filteredSupplierSalesGroups()->count(), 0);
        QVERIFY(f.analytics->totalSupplierReportProfit() == total);

        // A period without sales, then the whole history again: the total
        // alone each time, no block.
        f.analytics->setDateRange(at(QDate(2020, 1, 1)), at(QDate(2020, 1, 2), 23, 59, 59));
        f.settleAnalytics();
        // The total has to drop to 0 first, so that its return below is a fresh read and not the
        // old value left in place.
        QCOMPARE(f.analytics->totalSupplierReportProfit(), 0.0);
        f.analytics->setPresetDateRange(AnalyticsController::kFilterAll);
        f.settleAnalytics();
        // Compared exactly, without a margin: the read that fetches the total alone must give the
        // same double as the one that sums the blocks.
        QVERIFY(f.analytics->totalSupplierReportProfit() == total);
        QCOMPARE(f.analytics->supplierSalesGroups()->count(), 0);

        // The page's own read: the blocks, the same total.
        f.analytics->setSupplierRowsWanted(true);
        f.analytics->loadSupplierSalesAndProfits();
        f.settleAnalytics();
        QCOMPARE(f.analytics->supplierSalesGroups()->count(), 3);
        QVERIFY(f.analytics->totalSupplierReportProfit() == total);

        // The page closes while its read runs.
        const auto gate = f.holdWorker();
        f.analytics->loadSupplierSalesAndProfits();
        // The read was begun with the rows wanted and is still held at the worker. What counts is
        // the wish at the moment the blocks arrive, so they are dropped and the total remains.
        f.analytics->setSupplierRowsWanted(false);
        gate->release();
        f.settleAnalytics();
        QCOMPARE(f.analytics->supplierSalesGroups()->count(), 0);
        QVERIFY(f.analytics->totalSupplierReportProfit() == total);
    }

    // Of two loads that overlap, the one started last sets the blocks, and
    // the loading flag stays up until both have ended.
    void overlappingSupplierLoadsEndOnTheLastPeriod()
    {
        Fixture f;
        f.sale(900, at(QDate(2023, 5, 2), 9), {named(QStringLiteral("بن"), 3, 300, 200)}, QStringLiteral("cash"));
        f.sale(70, at(QDate(2024, 1, 2), 9), {named(QStringLiteral("شاي"), 1, 70, 20)}, QStringLiteral("cash"));
        f.startAnalytics();
        QSignalSpy flag(f.analytics, &AnalyticsController::isSupplierReportLoadingChanged);
        // Holding the worker keeps the first load from ending before the next is asked for, so the
        // loads really do overlap.
        const auto gate = f.holdWorker();
        f.analytics->loadSupplierSalesAndProfits(); // the whole history
        f.analytics->setActiveFilter(QStringLiteral("year"));
        f.analytics->setDateRange(at(QDate(2024, 1, 1)), at(QDate(2024, 12, 31), 23, 59, 59));
        f.analytics->loadSupplierSalesAndProfits();
        QVERIFY(f.analytics->isSupplierReportLoading());
        gate->release();
        f.settleAnalytics();
        QCOMPARE(flag.count(), 2); // up once, down once
        // The whole history would give 900 + 70 = 970; 70 alone shows that the period set last has
        // won.
        QCOMPARE(f.analytics->totalSupplierReportSales(), 70.0);
    }

    // ---- documents ------------------------------------------------------------------------------
    void exportsOpenTheirPreviews()
    {
        Fixture f;
        f.sale(70, QDateTime::currentDateTime().addSecs(-60), {named(QStringLiteral("شاي"), 1, 70, 20)},
               QStringLiteral("cash"));
        // The exports find the document service through the registry, so it has to be registered
        // before they are called.
        auto* pdfService = ServiceRegistry::instance().put(std::make_unique<PdfService>());
        pdf::DocumentOptions options;
        options.currencySymbol = QStringLiteral("ج.م");
        pdfService->setDocumentOptions(options);
        QStringList titles;
        // The signal carries a plain QObject, so it is cast back to the preview's controller to
        // read its title.
        QObject::connect(pdfService, &PdfService::previewRequested, [&titles](QObject* preview) {
            titles << qobject_cast<PdfPreviewController*>(preview)->title();
        });
        f.startAnalytics();
        f.analytics->setPresetDateRange(QStringLiteral("today"));
        f.settleAnalytics();
        f.analytics->exportReportPdf();
        f.analytics->exportSupplierSalesReportPdf();
        // Nothing is awaited between the exports and this check: each preview is announced before
        // its export call returns. Only the statistics report carries the label of the period in
        // its title.
        QCOMPARE(
            titles,
            (QStringList{QStringLiteral("تقرير الإحصائيات - اليوم"), QStringLiteral("تقرير مبيعات وأرباح الموردين")}));
        QVERIFY(!AppSnackbar::instance().isShowing());
    }

    void failedExportsShowTheirNotices()
    {
        Fixture f;
        f.startAnalytics();
        // No document service is registered.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error exporting report PDF: .+")));
        f.analytics->exportReportPdf();
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("فشل تصدير التقرير: ")));
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Error exporting supplier sales report PDF: .+")));
        f.analytics->exportSupplierSalesReportPdf();
        // The second notice has taken the place of the first, with a title and a text of its own,
        // so each export reports its own failure.
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ في التصدير"));
        QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("تعذر تصدير تقرير أرباح الموردين: ")));
    }
};

// The test class is declared in this .cpp file with Q_OBJECT, so the .moc file generated for it
// has to be included after the class.
MERVATO_TEST_MAIN(TestAnalyticsController)
#include "tst_analytics_controller.moc"
