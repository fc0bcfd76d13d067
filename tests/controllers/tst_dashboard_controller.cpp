// The dashboard controller on a real database: the overview figures, the
// figures of the summary period (today or this month) with returns and
// discounts, the single-flight rule of its recomputation, and the debounce
// of the lists it watches.
#include "finance_fixture.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QSemaphore>
#include <QTimer>

#include <algorithm>

using namespace mervato;
using financetest::Fixture;
using financetest::line;

namespace {

SaleModel sale(double total, const QDateTime& date, double discount = 0, bool isReturn = false)
{
    SaleModel s;
    s.total = total;
    s.date = date;
    s.discount = discount;
    s.isReturn = isReturn;
    return s;
}

ExpenseModel expense(double amount, const QDateTime& date)
{
    ExpenseModel e;
    e.title = QStringLiteral("مصروف");
    e.amount = amount;
    e.date = date;
    return e;
}

// The dashboard's debounce timers (one per watched list).
QList<QTimer*> debounces(DashboardController* dashboard)
{
    QList<QTimer*> timers;
    for (QTimer* t : dashboard->findChildren<QTimer*>())
        if (t->interval() == DashboardController::kDebounceMs)
            timers.append(t);
    return timers;
}

// Waits until no run is on its way: none running, no debounce counting.
bool settleWatchers(DashboardController* dashboard)
{
    return QTest::qWaitFor(
        [&] {
            const QList<QTimer*> timers = debounces(dashboard);
            return !dashboard->isLoading()
                && std::none_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); });
        },
        10000);
}

} // namespace

class TestDashboardController : public QObject {
    Q_OBJECT

private slots:
    // ---- figures ----------------------------------------------------------------------------------
    void noDataGivesZeros()
    {
        Fixture f;
        f.startDashboard();
        QCOMPARE(f.dashboard->totalSales(), 0.0);
        QCOMPARE(f.dashboard->totalProfit(), 0.0);
        QCOMPARE(f.dashboard->expectedProfit(), 0.0);
        QCOMPARE(f.dashboard->supplierDebt(), 0.0);
        QCOMPARE(f.dashboard->periodNetSales(), 0.0);
        QCOMPARE(f.dashboard->periodExpenses(), 0.0);
        QCOMPARE(f.dashboard->periodNetProfit(), 0.0);
        // Amounts start masked on every start.
        QVERIFY(f.dashboard->hideSummary());
        QVERIFY(f.dashboard->hideOverview());
        QVERIFY(!f.dashboard->isLoading());
    }

    void overviewFigures()
    {
        Fixture f;
        f.addPerson(QStringLiteral("مورد يدين لنا"), codes::kSupplier, -100);
        f.addPerson(QStringLiteral("مورد"), codes::kSupplier, 250);
        f.addPerson(QStringLiteral("زبون"), codes::kCustomer, 70);
        ProductModel product{.name = QStringLiteral("سكر"), .price = 20, .costPrice = 15, .stock = 10};
        testsupport::doneValue(QCoro::waitFor(f.database->upsertProduct(product)));
        f.addSale(sale(100, QDateTime::currentDateTime().addDays(-40)), {line(2, 50, 30)});
        f.startDashboard();

        QCOMPARE(f.dashboard->supplierDebt(), 250.0);
        QCOMPARE(f.dashboard->expectedProfit(), 50.0);
        QCOMPARE(f.dashboard->totalSales(), 100.0);
        QCOMPARE(f.dashboard->totalProfit(), 40.0);
    }

    void invoiceProfit_data()
    {
        QTest::addColumn<double>("discount");
        QTest::addColumn<QList<SaleItemModel>>("lines");
        QTest::addColumn<double>("expected");

        QTest::newRow("part returned: discount shared by what was kept")
            << 6.0 << QList<SaleItemModel>{line(5, 10, 6, 2)} << 8.4;
        QTest::newRow("no lines: the whole discount") << 5.0 << QList<SaleItemModel>{} << -5.0;
        QTest::newRow("all returned: no profit, no discount") << 6.0 << QList<SaleItemModel>{line(5, 10, 6, 5)} << 0.0;
        QTest::newRow("free lines: nothing to share the discount over")
            << 3.0 << QList<SaleItemModel>{line(2, 0, 0), line(1, 0, 0)} << 0.0;
        QTest::newRow("over-returned line adds no loss but lowers the kept value")
            << 10.0 << QList<SaleItemModel>{line(2, 10, 5, 3), line(4, 10, 5)} << 20.0 - 10.0 * 30.0 / 60.0;
    }

    void invoiceProfit()
    {
        QFETCH(double, discount);
        QFETCH(QList<SaleItemModel>, lines);
        QFETCH(double, expected);
        QCOMPARE(DashboardController::invoiceProfit(sale(0, QDateTime::currentDateTime(), discount), lines), expected);
    }

    void periodFigures_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<double>("netSales");
        QTest::addColumn<double>("expenses");
        QTest::addColumn<double>("netProfit");

        // See periodFigures() for the data (now: 15 June 2024, noon):
        //  today 100 (2 x 50, cost 30, discount 10): profit 40 - 10 = 30
        //  today 40, fully returned today: +40 -40, no profit
        //  20 April 70 (1 x 70, cost 20, discount 5), returned today: -70,
        //    profit taken back 50 - 5 = 45
        //  20 April 30, not returned: outside both periods
        //  3 June 60 (1 x 60, cost 40): this month only, profit 20
        //  3 June 25, returned on 4 June: this month only, +25 -25
        //  15 June 2023 500 and 15 May 2024 80: same day or month, other
        //    year or month: outside both
        //  expenses: 12 today, 5 on 3 June, 8 on 20 April, 9 on 15 June 2023
        QTest::newRow("today") << "today" << 100.0 + 40 - 40 - 70 << 12.0 << 30.0 - 12 - 45;
        QTest::newRow("month") << "month" << 100.0 + 40 - 40 - 70 + 60 + 25 - 25 << 17.0 << 30.0 + 20 - 17 - 45;
    }

    void periodFigures()
    {
        QFETCH(QString, period);
        Fixture f;
        const QDateTime now(QDate(2024, 6, 15), QTime(12, 0));
        f.fixedNow = now;
        const QDateTime april(QDate(2024, 4, 20), QTime(10, 0));
        const QDateTime june3(QDate(2024, 6, 3), QTime(10, 0));
        f.addSale(sale(100, now, 10), {line(2, 50, 30)});
        f.setSaleUpdatedAt(f.addSale(sale(40, now, 0, true), {line(1, 40, 10, 1)}), now);
        f.setSaleUpdatedAt(f.addSale(sale(70, april, 5, true), {line(1, 70, 20, 1)}), now);
        f.addSale(sale(30, april), {line(1, 30, 10)});
        f.addSale(sale(60, june3), {line(1, 60, 40)});
        f.setSaleUpdatedAt(f.addSale(sale(25, june3, 0, true), {line(1, 25, 5, 1)}), june3.addDays(1));
        f.addSale(sale(500, now.addYears(-1)), {line(1, 500, 100)});
        f.addSale(sale(80, now.addMonths(-1)), {line(1, 80, 10)});
        testsupport::doneValue(QCoro::waitFor(f.database->addExpense(expense(12, now))));
        testsupport::doneValue(QCoro::waitFor(f.database->addExpense(expense(5, june3))));
        testsupport::doneValue(QCoro::waitFor(f.database->addExpense(expense(8, april))));
        testsupport::doneValue(QCoro::waitFor(f.database->addExpense(expense(9, now.addYears(-1)))));
        f.settings->setSummaryPeriod(period);
        f.startDashboard();

        QFETCH(double, netSales);
        QCOMPARE(f.dashboard->periodNetSales(), netSales);
        QFETCH(double, expenses);
        QCOMPARE(f.dashboard->periodExpenses(), expenses);
        QFETCH(double, netProfit);
        QCOMPARE(f.dashboard->periodNetProfit(), netProfit);
    }

    // The period runs to the start of the next day or month: a sale of the
    // last second counts, the first second of the next does not.
    void periodEdges_data()
    {
        QTest::addColumn<QString>("period");
        QTest::addColumn<double>("netSales");
        QTest::newRow("today") << "today" << 1.0 + 2;
        QTest::newRow("month") << "month" << 1.0 + 2 + 4;
    }
    void periodEdges()
    {
        QFETCH(QString, period);
        Fixture f;
        f.fixedNow = QDateTime(QDate(2024, 6, 30), QTime(12, 0));
        f.addSale(sale(1, QDateTime(QDate(2024, 6, 30), QTime(0, 0))));
        f.addSale(sale(2, QDateTime(QDate(2024, 6, 30), QTime(23, 59, 59, 500))));
        f.addSale(sale(4, QDateTime(QDate(2024, 6, 1), QTime(0, 0))));
        f.addSale(sale(8, QDateTime(QDate(2024, 7, 1), QTime(0, 0))));
        f.addSale(sale(16, QDateTime(QDate(2024, 5, 31), QTime(23, 59, 59))));
        f.settings->setSummaryPeriod(period);
        f.startDashboard();
        QFETCH(double, netSales);
        QCOMPARE(f.dashboard->periodNetSales(), netSales);
    }

    // A return whose change lies outside the period is no period return.
    void returnChangedBeforeThePeriodIsNotCounted()
    {
        Fixture f;
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 id = f.addSale(sale(70, now.addDays(-40), 0, true), {line(1, 70, 20, 1)});
        f.setSaleUpdatedAt(id, now.addDays(-39));
        f.startDashboard();
        QCOMPARE(f.dashboard->periodNetSales(), 0.0);
        QCOMPARE(f.dashboard->periodNetProfit(), 0.0);
    }

    void switchingPeriodRecomputesOnlyPeriodFigures()
    {
        Fixture f;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime earlierThisMonth = now.date().day() > 1 ? now.addDays(-1) : now;
        testsupport::doneValue(QCoro::waitFor(f.database->addExpense(expense(12, now))));
        testsupport::doneValue(QCoro::waitFor(f.database->addExpense(expense(8, earlierThisMonth))));
        f.startDashboard();
        const double dayExpenses = f.dashboard->periodExpenses();
        // Stored data changes that only a full run would show.
        f.addPerson(QStringLiteral("مورد"), codes::kSupplier, 250);

        QSignalSpy periodChanged(f.dashboard, &DashboardController::summaryPeriodChanged);
        f.dashboard->setSummaryPeriod(QStringLiteral("month"));
        QCOMPARE(f.dashboard->summaryPeriod(), QStringLiteral("month"));
        QCOMPARE(periodChanged.count(), 1);
        QTRY_COMPARE(f.dashboard->periodExpenses(), 20.0);
        QCOMPARE(dayExpenses, now.date().day() > 1 ? 12.0 : 20.0);
        QCOMPARE(f.dashboard->supplierDebt(), 0.0);
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("summaryPeriod")).toString(), QStringLiteral("month"));
    }

    // ---- single flight ----------------------------------------------------------------------------
    void callsDuringARunGiveExactlyOneMoreRun()
    {
        Fixture f;
        f.startDashboard();
        QSignalSpy runs(f.dashboard, &DashboardController::statsFetched);
        // The worker waits until the calls below are made, so the run is
        // still in flight.
        QSemaphore gate;
        f.database->db().run([&gate](SQLite::Database&) { gate.acquire(); });
        f.dashboard->fetchStats();
        QVERIFY(f.dashboard->isLoading());
        // Data stored while the run is in flight is read by the further run.
        f.database->db().run([](SQLite::Database& c) {
            db::execute(c,
                        QStringLiteral("INSERT INTO persons (name, type, opening_balance, balance) "
                                       "VALUES ('مورد', 'supplier', 250, 250)"),
                        {});
        });
        f.dashboard->fetchStats();
        f.dashboard->fetchStats();
        f.dashboard->fetchStats();
        gate.release();
        QTRY_COMPARE(runs.count(), 2);
        QTest::qWait(200);
        QCOMPARE(runs.count(), 2);
        QVERIFY(!f.dashboard->isLoading());
        QCOMPARE(f.dashboard->supplierDebt(), 250.0);
    }

    void failedRunClearsLoadingAndStillRunsAgain()
    {
        Fixture f;
        f.addSale(sale(70, QDateTime::currentDateTime()), {line(1, 70, 20)});
        f.startDashboard();
        QCOMPARE(f.dashboard->periodNetSales(), 70.0);
        // The period's expenses can no longer be read: the period step fails.
        f.addSale(sale(30, QDateTime::currentDateTime()), {line(1, 30, 10)});
        f.exec("ALTER TABLE expenses RENAME TO expenses_gone");

        QSignalSpy runs(f.dashboard, &DashboardController::statsFetched);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error fetching dashboard stats: .+")));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error fetching dashboard stats: .+")));
        f.dashboard->fetchStats();
        f.dashboard->fetchStats();
        QTRY_COMPARE(runs.count(), 2);
        QCOMPARE(runs.at(0).at(0).toBool(), false);
        QCOMPARE(runs.at(1).at(0).toBool(), false);
        QVERIFY(!f.dashboard->isLoading());
        // The overview was assigned before the failing step; the period
        // figures keep their last values.
        QCOMPARE(f.dashboard->totalSales(), 100.0);
        QCOMPARE(f.dashboard->periodNetSales(), 70.0);
        QTest::qWait(200);
        QCOMPARE(runs.count(), 2);
    }

    // The period's figures asked for on their own (a period chosen) when
    // they cannot be read: the read answers, says why (logged), and the
    // figures shown stay; nothing waits for an answer that never comes.
    void periodFiguresThatCannotBeReadAnswerAndStay()
    {
        Fixture f;
        f.addSale(sale(70, QDateTime::currentDateTime()), {line(1, 70, 20)});
        f.startDashboard();
        QCOMPARE(f.dashboard->periodNetSales(), 70.0);
        f.exec("ALTER TABLE expenses RENAME TO expenses_gone");
        QSignalSpy changed(f.dashboard, &DashboardController::periodFiguresChanged);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getSummaryFigures error: .+")));

        auto answer = std::make_shared<std::optional<bool>>();
        [](DashboardController* dashboard, std::shared_ptr<std::optional<bool>> answer) -> QCoro::Task<> {
            QCoro::Task<bool> reading = dashboard->updateSummaryStats();
            *answer = co_await std::move(reading);
        }(f.dashboard, answer);

        QTRY_VERIFY(answer->has_value());
        QCOMPARE(**answer, false);
        QCOMPARE(f.dashboard->periodNetSales(), 70.0);
        QCOMPARE(changed.count(), 0);
    }

    // After a sale the figures follow it without reading the shop again.
    void figuresFollowASale()
    {
        Fixture f;
        ProductModel product{.name = QStringLiteral("سكر"), .price = 20, .costPrice = 15, .stock = 10};
        testsupport::doneValue(QCoro::waitFor(f.database->upsertProduct(product)));
        f.startDashboard();
        SaleModel header;
        header.total = 40;
        dataops::SaleLine sold;
        sold.item.productName = QStringLiteral("سكر");
        sold.item.price = 20;
        sold.item.costPrice = 15;
        sold.item.quantity = 2;
        VERIFY_DONE(QCoro::waitFor(f.database->recordSale(header, {sold})));
        f.dashboard->fetchStats();
        f.settleDashboard();
        QCOMPARE(f.dashboard->totalSales(), 40.0);
        QCOMPARE(f.dashboard->totalProfit(), 10.0);
        QCOMPARE(f.dashboard->expectedProfit(), 5.0 * 8);
        QCOMPARE(f.dashboard->periodNetSales(), 40.0);
        QCOMPARE(f.dashboard->periodNetProfit(), 10.0);
    }

    // ---- watched lists ------------------------------------------------------------------------------
    void watchedListsAreDebounced_data()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("expenses") << "expenses";
        QTest::newRow("transactions") << "transactions";
        QTest::newRow("products") << "products";
        QTest::newRow("sales") << "sales";
        QTest::newRow("purchases") << "purchases";
    }

    void watchedListsAreDebounced()
    {
        QFETCH(QString, list);
        Fixture f;
        f.startFinance();
        auto& r = ServiceRegistry::instance();
        r.lazyPut<InventoryController>([] { return std::make_unique<InventoryController>(); }, {}, true);
        r.lazyPut<SalesHistoryController>([] { return std::make_unique<SalesHistoryController>(); }, {}, true);
        r.lazyPut<PurchasesController>([] { return std::make_unique<PurchasesController>(); }, {}, true);
        InventoryController* inventory = r.find<InventoryController>();
        SalesHistoryController* sales = r.find<SalesHistoryController>();
        PurchasesController* purchases = r.find<PurchasesController>();
        QTRY_VERIFY_WITH_TIMEOUT(!inventory->isLoading() && !purchases->isLoading(), 5000);
        f.startDashboard();
        QVERIFY(settleWatchers(f.dashboard));
        QVERIFY(!debounces(f.dashboard).isEmpty());

        // Each run's start: the changes made by then, and whether a debounce
        // was still counting (a run comes only once its debounce has ended).
        const QList<QTimer*> timers = debounces(f.dashboard);
        const auto counting = [&timers] {
            return std::any_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); });
        };
        int changes = 0;
        QList<int> changesAtRunStart;
        bool ranWhileCounting = false;
        const QMetaObject::Connection watch = connect(f.dashboard, &DashboardController::isLoadingChanged, this, [&] {
            if (!f.dashboard->isLoading())
                return;
            changesAtRunStart.append(changes);
            ranWhileCounting = ranWhileCounting || counting();
        });
        const auto unwatch = qScopeGuard([&] { disconnect(watch); });
        QSignalSpy runs(f.dashboard, &DashboardController::statsFetched);
        auto change = [&] {
            ++changes;
            if (list == QLatin1String("expenses"))
                emit f.finance->expensesChanged();
            else if (list == QLatin1String("transactions"))
                emit f.finance->transactionsChanged();
            else if (list == QLatin1String("sales"))
                emit sales->allSalesChanged();
            else if (list == QLatin1String("purchases"))
                emit purchases->allPurchasesChanged();
            else
                emit inventory->productsChanged();
        };
        // The first change starts the list's own debounce, one full window.
        change();
        QTimer* countdown = nullptr;
        for (QTimer* t : timers)
            if (t->isActive()) {
                QVERIFY2(!countdown, "one change starts one debounce");
                countdown = t;
            }
        QVERIFY(countdown);
        QVERIFY(countdown->isSingleShot());
        QCOMPARE(countdown->interval(), DashboardController::kDebounceMs);
        QVERIFY(!f.dashboard->isLoading());
        // Each later change, once half the window has gone, pushes the run
        // back: the countdown starts over. (A machine that stalls past the
        // window lets a run through in between; that run still waited for
        // its debounce to end, which is what is checked.)
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY(!countdown->isActive() || countdown->remainingTime() < DashboardController::kDebounceMs / 2);
            const int left = countdown->isActive() ? countdown->remainingTime() : -1;
            change();
            QVERIFY(countdown->isActive());
            QVERIFY2(countdown->remainingTime() > left,
                     qPrintable(QStringLiteral("%1 ms left before the change, %2 after")
                                    .arg(left)
                                    .arg(countdown->remainingTime())));
        }
        QVERIFY(settleWatchers(f.dashboard));
        QVERIFY(runs.count() >= 1);
        QCOMPARE(changesAtRunStart.size(), runs.count());
        QVERIFY(!ranWhileCounting);
        // The last change's run, and nothing after it: no debounce counts
        // any more, and no run is on its way.
        QCOMPARE(changesAtRunStart.last(), changes);
        QVERIFY(!counting());
        QVERIFY(!f.dashboard->isLoading());
    }

    // A reload changes both finance lists; each has its own timer, and the
    // single-flight rule folds the second into at most one further run.
    void reloadOfFinanceRecomputesWithNewData()
    {
        Fixture f;
        f.startFinance();
        f.startDashboard();
        QVERIFY(settleWatchers(f.dashboard));
        QSignalSpy runs(f.dashboard, &DashboardController::statsFetched);
        testsupport::doneValue(QCoro::waitFor(f.database->addExpense(expense(12, QDateTime::currentDateTime()))));
        f.finance->fetchData();
        QTRY_VERIFY_WITH_TIMEOUT(runs.count() >= 1, 3000);
        QTRY_COMPARE(f.dashboard->periodExpenses(), 12.0);
        QVERIFY(settleWatchers(f.dashboard));
        QVERIFY(runs.count() <= 2);
    }

    void controllersRegisteredLaterAreNotWatched()
    {
        Fixture f;
        f.startDashboard();
        f.startFinance();
        QVERIFY(settleWatchers(f.dashboard));
        QSignalSpy runs(f.dashboard, &DashboardController::statsFetched);
        emit f.finance->expensesChanged();
        // No debounce started, so no run can come.
        const QList<QTimer*> timers = debounces(f.dashboard);
        QVERIFY(std::none_of(timers.begin(), timers.end(), [](QTimer* t) { return t->isActive(); }));
        QVERIFY(settleWatchers(f.dashboard));
        QCOMPARE(runs.count(), 0);
    }
};

MERVATO_TEST_MAIN(TestDashboardController)
#include "tst_dashboard_controller.moc"
