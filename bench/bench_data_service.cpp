// The data service's heaviest reads on a whole shop: the dashboard figures
// over every sale line, the balance rebuild of a customer with many invoices,
// and the product list. The shop is generated once per run (sizes below;
// MERVATO_BENCH_SMALL=1 makes it ten times smaller for a quick look).
#include "data/database/app_database.h"
#include "data_generator.h"
#include "product_floor.h"
#include "services/data/ops_common.h"
#include "services/data/ops_stats.h"
#include "services/data/sales_ledger.h"
#include "services/database/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

using namespace mervato;

namespace {

benchdata::ShopFill shopSize()
{
    benchdata::ShopFill size; // 100k products, 10k people, 200k sales with 1M lines
    if (qEnvironmentVariableIntValue("MERVATO_BENCH_SMALL") == 1) {
        size.products /= 10;
        size.customers /= 10;
        size.suppliers /= 10;
        size.sales /= 10;
        size.purchases /= 10;
        size.vaultEntries /= 10;
    }
    return size;
}

struct Shop {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<DatabaseService> service;

    Shop()
    {
        // MERVATO_BENCH_SHOP_FILE: keep the shop in that file and reuse it on
        // later runs.
        const QString kept = qEnvironmentVariable("MERVATO_BENCH_SHOP_FILE");
        path = kept.isEmpty() ? dir.filePath(QStringLiteral("shop.sqlite")) : kept;
        const benchdata::ShopFill size = shopSize();
        QElapsedTimer timer;
        timer.start();
        if (kept.isEmpty() || !QFile::exists(kept)) {
            AppDatabase database(path);
            database.run([size](SQLite::Database& c) { benchdata::fillShop(c, size); }).waitForFinished();
            database.close().waitForFinished();
        }
        std::fprintf(stderr,
                     "shop of %d products, %d sales x %d lines, %d purchases, %d vault entries made in %lld ms\n",
                     size.products, size.sales, size.linesPerSale, size.purchases, size.vaultEntries,
                     static_cast<long long>(timer.elapsed()));
        service = std::make_unique<DatabaseService>(path);
        service->flush().waitForFinished(); // open, indexes made
    }
};

std::unique_ptr<Shop> g_shop;

// CPU time used so far by the data service's worker thread, in ms: the
// difference around a benchmark's jobs is what they cost the worker, apart
// from the waits of a busy machine (reported as "worker_cpu_ms").
double workerCpuMs(DatabaseService& s)
{
    return s.db()
        .run([](SQLite::Database&) {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
        })
        .result();
}

Shop& shop()
{
    if (!g_shop)
        g_shop = std::make_unique<Shop>();
    return *g_shop;
}

} // namespace

static void BM_GetDashboardStats(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const QVariantMap stats = QCoro::waitFor(s.getDashboardStats());
        benchmark::DoNotOptimize(stats.value(QStringLiteral("totalProfit")).toDouble());
    }
    state.counters["sale_lines"] = double(shopSize().sales) * shopSize().linesPerSale;
}
BENCHMARK(BM_GetDashboardStats)->Unit(benchmark::kMillisecond)->UseRealTime();

// The figures of the home tab as the data service gives them now: the four
// overview figures and the summary strip of one day, from the sales ledger
// the worker keeps in step with every write.
static void BM_DashboardFigures(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    const dataops::ReportPeriod day = dataops::dayPeriod(QDate(2024, 12, 30));
    const double cpuBefore = workerCpuMs(s);
    for (auto _ : state) {
        const dataops::DashboardOverview overview = QCoro::waitFor(s.getDashboardOverview());
        const std::optional<dataops::SummaryFigures> summary = QCoro::waitFor(s.getSummaryFigures(day));
        benchmark::DoNotOptimize(overview.totalProfit + summary.value_or(dataops::SummaryFigures{}).netProfit);
    }
    state.counters["worker_cpu_ms"] = (workerCpuMs(s) - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_DashboardFigures)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same totals by a plain pass over every sale line in SQLite (the way
// they were computed before the ledger).
static void BM_DashboardStatsPlainScan(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const QVariantMap stats =
            s.db().run([](SQLite::Database& c) { return dataops::getDashboardStats(c); }).result();
        benchmark::DoNotOptimize(stats.value(QStringLiteral("totalProfit")).toDouble());
    }
}
BENCHMARK(BM_DashboardStatsPlainScan)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {
// One sale of five lines through the checkout's transaction.
void recordOneSale(DatabaseService& s, int n)
{
    SaleModel header;
    header.total = 500;
    QList<dataops::SaleLine> lines;
    for (int l = 0; l < 5; ++l) {
        dataops::SaleLine line;
        line.item.productName = benchdata::Generator().productName(n * 5 + l);
        line.item.price = 100;
        line.item.costPrice = 60;
        line.item.quantity = 1;
        lines << line;
    }
    const WriteResult<dataops::RecordedSale> recorded = QCoro::waitFor(s.recordSale(header, lines));
    if (!recorded.isDone())
        qFatal("recordSale: %s", qPrintable(recorded.text()));
}

double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}
} // namespace

// The ledger's first read at an opening of the file, as the program makes
// it (the service opened and its indexes made first, untimed): /0 with no
// copy of the ledger beside the file, so read from the tables on a
// read-only connection of its own, in short reads, then taken in by the
// worker (with the time the close then takes to write the copy,
// "save_ms"); /1 from the copy the last close wrote. Its yardstick:
// BM_DashboardStatsPlainScan, a plain pass over the lines.
static void BM_SalesLedgerFirstRead(benchmark::State& state)
{
    const bool fromCopy = state.range(0) == 1;
    double saveMs = 0;
    if (fromCopy) {
        DatabaseService saving(shop().path);
        saving.ledgerReady().waitForFinished();
        if (!saving.saveLedgerCopy().result())
            state.SkipWithError("the copy was not written");
    }
    for (auto _ : state) {
        DatabaseService opened(shop().path);
        if (!fromCopy)
            QFile::remove(opened.ledgerCopyPath());
        opened.flush().waitForFinished();
        QElapsedTimer timer;
        timer.start();
        QFuture<void> ready = opened.ledgerReady();
        ready.waitForFinished();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (opened.ledgerReads().result().fromCopy != (fromCopy ? 1 : 0))
            state.SkipWithError("the ledger was not read as meant");
        if (!fromCopy) {
            timer.restart();
            opened.saveLedgerCopy().waitForFinished();
            saveMs += msSince(timer);
        }
    }
    if (!fromCopy)
        state.counters["save_ms"] = saveMs / double(state.iterations());
}
BENCHMARK(BM_SalesLedgerFirstRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Sales recorded while the ledger's first read runs apart, beside the same
// sales once it has ended (counters, in ms per sale): the worker never
// waits for the read, a commit at most for one of its short reads.
static void BM_SalesWhileLedgerReads(benchmark::State& state)
{
    int n = 0;
    double during = 0;
    double after = 0;
    int duringCount = 0;
    int afterCount = 0;
    for (auto _ : state) {
        DatabaseService opened(shop().path);
        // Read from the tables, the longest the read runs.
        QFile::remove(opened.ledgerCopyPath());
        opened.flush().waitForFinished();
        QFuture<void> ready = opened.ledgerReady();
        // One after another with no pause (a busier till than any), at most
        // 50 of them; then the read is waited for.
        for (int i = 0; i < 50 && !ready.isFinished(); ++i) {
            QElapsedTimer timer;
            timer.start();
            recordOneSale(opened, n++);
            during += msSince(timer);
            ++duringCount;
        }
        ready.waitForFinished();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            recordOneSale(opened, n++);
            after += msSince(timer);
            ++afterCount;
        }
    }
    state.counters["sale_ms_during_read"] = duringCount ? during / duringCount : 0.0;
    state.counters["sales_during_read"] = duringCount;
    state.counters["sale_ms_after_read"] = afterCount ? after / afterCount : 0.0;
}
BENCHMARK(BM_SalesWhileLedgerReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// A sale confirmed while the reads that refresh the other screens after
// the previous sale still wait on the worker (the expenses, the people,
// the home tab's figures, the product list), beside the same sale with no
// read waiting (/1, its yardstick): only the sale's recording is timed.
static void BM_SaleBehindRefresh(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    QCoro::waitFor(s.getDashboardOverview()); // the ledger is warm
    const bool queued = state.range(0) == 0;
    state.SetLabel(queued ? "behind the refresh" : "alone");
    int n = 100000;
    for (auto _ : state) {
        std::optional<QCoro::Task<QList<ExpenseModel>>> expenses;
        std::optional<QCoro::Task<QList<PersonModel>>> people;
        std::optional<QCoro::Task<dataops::DashboardOverview>> overview;
        std::optional<QCoro::Task<QList<ProductModel>>> products;
        if (queued) {
            expenses.emplace(s.getExpenses());
            people.emplace(s.getPersons());
            overview.emplace(s.getDashboardOverview());
            products.emplace(s.getProducts());
        }
        QElapsedTimer timer;
        timer.start();
        recordOneSale(s, n++);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (queued) {
            QCoro::waitFor(std::move(*expenses));
            QCoro::waitFor(std::move(*people));
            QCoro::waitFor(std::move(*overview));
            QCoro::waitFor(std::move(*products));
        }
    }
}
BENCHMARK(BM_SaleBehindRefresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10)->Arg(0)->Arg(1);

// One sale of five lines through the checkout's transaction, then the home
// tab's figures up to date: only the figures are timed.
static void BM_DashboardAfterOneSale(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    const dataops::ReportPeriod day = dataops::dayPeriod(QDate::currentDate());
    QCoro::waitFor(s.getDashboardOverview()); // the ledger is warm
    int n = 0;
    for (auto _ : state) {
        recordOneSale(s, n++);
        QElapsedTimer timer;
        timer.start();
        const dataops::DashboardOverview overview = QCoro::waitFor(s.getDashboardOverview());
        const std::optional<dataops::SummaryFigures> summary = QCoro::waitFor(s.getSummaryFigures(day));
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(overview.totalSales + summary.value_or(dataops::SummaryFigures{}).netSales);
    }
}
BENCHMARK(BM_DashboardAfterOneSale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

// Another program's sale of five lines (committed by a connection of its
// own, as a second program or a sqlite3 session would), then the home tab's
// figures up to date: the sales ledger is read whole again beside the worker
// before they are computed. Only the figures are timed; "worker_cpu_ms" is
// what they cost the worker, which runs every other job meanwhile.
static void BM_DashboardAfterAnotherProgramsSale(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    QCoro::waitFor(s.getDashboardOverview()); // the ledger is warm
    SQLite::Database other(QFile::encodeName(shop().path).toStdString(), SQLite::OPEN_READWRITE);
    const double cpuBefore = workerCpuMs(s);
    for (auto _ : state) {
        other.exec("BEGIN");
        other.exec("INSERT INTO sales (date, total, discount, items_count, amount_paid, payment_type) "
                   "VALUES (1735646400, 500, 0, 5, 500, 'cash')");
        other.exec("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity) "
                   "SELECT last_insert_rowid(), name, 100, 60, 1 FROM products ORDER BY id LIMIT 5");
        other.exec("COMMIT");
        QElapsedTimer timer;
        timer.start();
        const dataops::DashboardOverview overview = QCoro::waitFor(s.getDashboardOverview());
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        benchmark::DoNotOptimize(overview.totalSales);
    }
    state.counters["worker_cpu_ms"] = (workerCpuMs(s) - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_DashboardAfterAnotherProgramsSale)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Another program sells while this one runs: a connection of its own
// commits a sale of five lines every 500 ms (MERVATO_BENCH_SELL_SECONDS,
// 20 s by default). Meanwhile a job is queued on the worker every 20 ms,
// and its wait until the worker takes it is what the counters give
// (job_wait_p50_ms, job_wait_p95_ms, job_wait_max_ms); the home tab's figures
// are asked for again on every announcement of another program's commit,
// as the dashboard does (figures_median_ms, figures_max_ms, from the ask to
// both answers). Once the commits stop and the reads have ended, the
// figures are compared with a plain pass over the tables
// (figures_equal_tables: 1 when equal).
static void BM_WorkerWhileAnotherProgramSells(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    QCoro::waitFor(s.getDashboardOverview()); // the ledger is warm
    const int seconds = qEnvironmentVariableIsSet("MERVATO_BENCH_SELL_SECONDS")
        ? qEnvironmentVariableIntValue("MERVATO_BENCH_SELL_SECONDS")
        : 20;
    const dataops::ReportPeriod day = dataops::dayPeriod(QDate(2024, 12, 31));
    for (auto _ : state) {
        const int readsBefore = s.ledgerReads().result().whole;
        std::atomic<bool> stop{false};
        std::atomic<int> commits{0};
        std::thread seller([&] {
            SQLite::Database other(QFile::encodeName(shop().path).toStdString(), SQLite::OPEN_READWRITE);
            other.setBusyTimeout(10000);
            auto next = std::chrono::steady_clock::now();
            while (!stop) {
                other.exec("BEGIN IMMEDIATE");
                other.exec("INSERT INTO sales (date, total, discount, items_count, amount_paid, payment_type) "
                           "VALUES (1735646400, 500, 0, 5, 500, 'cash')");
                other.exec("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity) "
                           "SELECT last_insert_rowid(), name, 100, 60, 1 FROM products ORDER BY id LIMIT 5");
                other.exec("COMMIT");
                ++commits;
                next += std::chrono::milliseconds(500);
                std::this_thread::sleep_until(next);
            }
        });
        std::vector<double> waits;
        std::vector<double> figureTimes;
        bool asking = false;
        bool askAgain = false;
        std::function<void()> ask;
        ask = [&] {
            if (asking) {
                askAgain = true;
                return;
            }
            asking = true;
            askAgain = false;
            [](DatabaseService& s, dataops::ReportPeriod day, std::vector<double>& times, bool& asking, bool& again,
               std::function<void()>& ask) -> QCoro::Task<> {
                QElapsedTimer timer;
                timer.start();
                QCoro::Task<dataops::DashboardOverview> overview = s.getDashboardOverview();
                QCoro::Task<std::optional<dataops::SummaryFigures>> summary = s.getSummaryFigures(day);
                co_await std::move(overview);
                co_await std::move(summary);
                times.push_back(msSince(timer));
                asking = false;
                if (again)
                    ask();
            }(s, day, figureTimes, asking, askAgain, ask);
        };
        const QMetaObject::Connection announced = QObject::connect(&s, &DatabaseService::changedElsewhere, ask);
        QElapsedTimer run;
        run.start();
        while (run.elapsed() < qint64(seconds) * 1000) {
            const auto queued = std::chrono::steady_clock::now();
            QFuture<double> taken = s.db().run([queued](SQLite::Database&) {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - queued).count();
            });
            while (!taken.isFinished())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            waits.push_back(taken.result());
            QEventLoop pause;
            QTimer::singleShot(20, &pause, &QEventLoop::quit);
            pause.exec();
        }
        stop = true;
        seller.join();
        QObject::disconnect(announced);
        // The last commits announced, their figures asked for, the reads ended.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 3000 || asking || !s.ledgerReady().isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const dataops::DashboardOverview overview = QCoro::waitFor(s.getDashboardOverview());
        const QVariantMap plain =
            s.db().run([](SQLite::Database& c) { return dataops::getDashboardStats(c); }).result();
        const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-6 * std::max(1.0, std::abs(b)); };
        const bool equal = near(overview.totalSales, plain.value(QStringLiteral("totalSales")).toDouble())
            && near(overview.totalProfit, plain.value(QStringLiteral("totalProfit")).toDouble());
        std::sort(waits.begin(), waits.end());
        std::sort(figureTimes.begin(), figureTimes.end());
        const auto at = [](const std::vector<double>& v, double q) {
            return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * double(v.size())))];
        };
        state.counters["job_wait_p50_ms"] = at(waits, 0.5);
        state.counters["job_wait_p95_ms"] = at(waits, 0.95);
        state.counters["job_wait_max_ms"] = waits.empty() ? 0.0 : waits.back();
        state.counters["jobs"] = double(waits.size());
        state.counters["figures_median_ms"] = at(figureTimes, 0.5);
        state.counters["figures_max_ms"] = figureTimes.empty() ? 0.0 : figureTimes.back();
        state.counters["figure_asks"] = double(figureTimes.size());
        state.counters["commits"] = double(commits.load());
        state.counters["ledger_reads"] = s.ledgerReads().result().whole - readsBefore;
        state.counters["figures_equal_tables"] = equal ? 1 : 0;
    }
}
BENCHMARK(BM_WorkerWhileAnotherProgramSells)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every figure of the reports centre for one period: the six loaders of a
// load handed in together, in the reports centre's order, and awaited. The
// shop's sales end on 31 December 2024; "now" is that day's noon.
static void BM_AnalyticsPeriod(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    const QDateTime now(QDate(2024, 12, 31), QTime(12, 0));
    const QDate today = now.date();
    const QTime last(23, 59, 59);
    QDateTime first;
    switch (state.range(0)) {
    case 0:
        first = QDateTime(today, QTime(0, 0));
        state.SetLabel("today");
        break;
    case 1:
        first = QDateTime(today.addDays(1 - today.dayOfWeek()), QTime(0, 0));
        state.SetLabel("this week");
        break;
    case 2:
        first = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0));
        state.SetLabel("this month");
        break;
    case 3:
        first = QDateTime(QDate(today.year(), 1, 1), QTime(0, 0));
        state.SetLabel("this year");
        break;
    default:
        first = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        state.SetLabel("all");
        break;
    }
    const QDateTime end(today, last);
    const dataops::ReportPeriod period = dataops::reportPeriod(first, end);
    std::optional<dataops::ReportPeriod> previous;
    if (state.range(0) < 4) {
        const QDateTime previousEnd = first.addSecs(-1);
        previous = dataops::reportPeriod(previousEnd.addMSecs(-first.msecsTo(end)), previousEnd);
    }
    // The ledger's first read is measured apart (BM_SalesLedgerFirstRead).
    s.ledgerReady().waitForFinished();
    const double cpuBefore = workerCpuMs(s);
    for (auto _ : state) {
        auto moneyRead = s.getFinancialFigures(period);
        auto salesRead = s.getSalesFigures(period, previous);
        auto purchasesRead = s.getPurchaseFigures(period, previous);
        auto stockRead = s.getInventoryFigures(now, 10);
        auto accountsRead = s.getAccountFigures(period);
        // The screen shows the per-supplier report's total profit only.
        auto suppliersRead = s.getSupplierReportProfit(period);
        const auto sales = QCoro::waitFor(std::move(salesRead));
        const auto purchases = QCoro::waitFor(std::move(purchasesRead));
        const auto stock = QCoro::waitFor(std::move(stockRead));
        const auto accounts = QCoro::waitFor(std::move(accountsRead));
        const auto money = QCoro::waitFor(std::move(moneyRead));
        const double suppliers = QCoro::waitFor(std::move(suppliersRead));
        benchmark::DoNotOptimize(sales.totalProfit + purchases.totalPurchases + money.vaultInflow + suppliers);
        benchmark::DoNotOptimize(stock.stagnantProducts.size() + accounts.topCustomers.size());
    }
    state.counters["worker_cpu_ms"] = (workerCpuMs(s) - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_AnalyticsPeriod)->Unit(benchmark::kMillisecond)->UseRealTime()->DenseRange(0, 4);

// Each of the six parts of one load of the reports over the whole history,
// and the per-supplier report's rows its own page reads.
static void BM_AnalyticsLoader(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    const QDateTime now(QDate(2024, 12, 31), QTime(12, 0));
    const dataops::ReportPeriod all =
        dataops::reportPeriod(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QDateTime(now.date(), QTime(23, 59, 59)));
    static const char* const names[] = {
        "sales", "purchases", "stock", "accounts", "money", "suppliers' profit", "suppliers' rows (their page)"};
    state.SetLabel(names[state.range(0)]);
    s.ledgerReady().waitForFinished();
    const double cpuBefore = workerCpuMs(s);
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(QCoro::waitFor(s.getSalesFigures(all, std::nullopt)).totalProfit); break;
        case 1: benchmark::DoNotOptimize(QCoro::waitFor(s.getPurchaseFigures(all, std::nullopt)).totalPurchases); break;
        case 2: benchmark::DoNotOptimize(QCoro::waitFor(s.getInventoryFigures(now, 10)).stagnantProducts.size()); break;
        case 3: benchmark::DoNotOptimize(QCoro::waitFor(s.getAccountFigures(all)).topCustomers.size()); break;
        case 4: benchmark::DoNotOptimize(QCoro::waitFor(s.getFinancialFigures(all)).vaultInflow); break;
        case 5: benchmark::DoNotOptimize(QCoro::waitFor(s.getSupplierReportProfit(all))); break;
        default: benchmark::DoNotOptimize(QCoro::waitFor(s.getSupplierSalesReport(all)).size()); break;
        }
    }
    state.counters["worker_cpu_ms"] = (workerCpuMs(s) - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_AnalyticsLoader)->Unit(benchmark::kMillisecond)->UseRealTime()->DenseRange(0, 6);

// The supplier report over the year 2024.
static void BM_SupplierReportYear(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    const dataops::ReportPeriod year = dataops::reportPeriod(QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                                             QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    // The ledger's first read is measured apart (BM_SalesLedgerFirstRead).
    s.ledgerReady().waitForFinished();
    const double cpuBefore = workerCpuMs(s);
    for (auto _ : state) {
        const QList<SupplierSalesReportGroup> groups = QCoro::waitFor(s.getSupplierSalesReport(year));
        benchmark::DoNotOptimize(groups.size());
    }
    state.counters["worker_cpu_ms"] = (workerCpuMs(s) - cpuBefore) / double(state.iterations());
}
BENCHMARK(BM_SupplierReportYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the written rules of the reports read for the sales of the whole
// history: every live sale, then the lines of every invoice by their ids
// (the way the figures were gathered before they were computed on the
// worker).
static void BM_AnalyticsSalesReadsPlain(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const QList<SaleModel> sales = QCoro::waitFor(s.getSales());
        QList<qint64> ids;
        for (const SaleModel& sale : sales) {
            if (!sale.isReturn)
                ids << *sale.id;
        }
        const auto lines = QCoro::waitFor(s.getMultiSaleItems(ids));
        benchmark::DoNotOptimize(lines.size());
    }
}
BENCHMARK(BM_AnalyticsSalesReadsPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

static void BM_RecalculateBusyCustomerBalance(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const WriteResult<double> balance = QCoro::waitFor(s.recalculatePersonBalance(1));
        if (!balance.isDone())
            qFatal("recalculatePersonBalance: %s", qPrintable(balance.text()));
        benchmark::DoNotOptimize(balance.value());
    }
    state.counters["invoices"] = shopSize().busyCustomerSales;
}
BENCHMARK(BM_RecalculateBusyCustomerBalance)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GetProducts(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const QList<ProductModel> products = QCoro::waitFor(s.getProducts());
        benchmark::DoNotOptimize(products.size());
    }
    state.counters["products"] = shopSize().products;
}
BENCHMARK(BM_GetProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of getProducts: the same SELECT read into plain structs
// (each text its own QString) and put in the list's order.
static void BM_GetProductsPlainStructs(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const size_t count =
            s.db().run([](SQLite::Database& c) { return benchdata::readProductsIntoPlainStructs(c); }).result();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_GetProductsPlainStructs)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GetCustomerProfitStats(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const QVariantMap stats = QCoro::waitFor(s.getCustomerProfitStats(1));
        benchmark::DoNotOptimize(stats.value(QStringLiteral("totalProfit")).toDouble());
    }
}
BENCHMARK(BM_GetCustomerProfitStats)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop.reset(); // the service's worker ends while the application object lives
    return 0;
}
