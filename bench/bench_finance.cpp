// The finance screens on a shop with 200k vault entries over two years and
// 2k expenses (MERVATO_BENCH_SMALL=1: ten times fewer):
//   - the vault screen's load: the finance controller's reload, from the
//     start to its figures and the log's first page (what follows every sale
//     and every expense write), for all time and for one month;
//   - for comparison, the whole ledger read into memory, which is what a
//     reload cost while every figure was summed from the whole table;
//   - the vault report of one month of 5k entries to PDF.
#include "core/registry/service_registry.h"
#include "presentation/finance/finance_controller.h"
#include "services/data/ops_finance.h"
#include "services/data/ops_vault.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_finance.h"
#include "services/documents/pdf_service.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace mervato;

namespace {

const QDateTime kNow(QDate(2025, 6, 30), QTime(20, 0));

int entryCount()
{
    return qEnvironmentVariableIntValue("MERVATO_BENCH_SMALL") == 1 ? 20000 : 200000;
}

struct Shop {
    QTemporaryDir dir;
    DatabaseService* db = nullptr;
    FinanceController* finance = nullptr;

    Shop()
    {
        auto& r = ServiceRegistry::instance();
        db = r.put(std::make_unique<DatabaseService>(dir.filePath(QStringLiteral("shop.sqlite"))));
        db->flush().waitForFinished();
        const int count = entryCount();
        QElapsedTimer timer;
        timer.start();
        db->db()
            .transaction([count](SQLite::Database& c) {
                static const QStringList types{"sale",     "sale",    "sale",     "sale",        "payment",
                                               "purchase", "expense", "add_cash", "sale_return", "purchase_return",
                                               "discount"};
                for (int i = 0; i < count; ++i) {
                    VaultTransactionModel e;
                    e.type = types.at(i % types.size());
                    e.title = e.type == QLatin1String("sale") ? QStringLiteral("عملية بيع #%1").arg(i)
                                                              : QStringLiteral("حركة نقدية %1").arg(i);
                    const bool out = e.type == QLatin1String("purchase") || e.type == QLatin1String("expense")
                        || e.type == QLatin1String("sale_return");
                    e.amount = (out ? -1 : 1) * (20 + (i * 37) % 900);
                    // Two years up to now, spread evenly.
                    e.date = kNow.addSecs(-qint64(i) * (2 * 365 * 86400LL / count));
                    dataops::addTransaction(c, e);
                }
                for (int i = 0; i < count / 100; ++i) {
                    ExpenseModel x;
                    x.title = QStringLiteral("مصروف %1").arg(i);
                    x.category = QStringLiteral("تشغيل");
                    x.amount = 50 + i % 300;
                    x.date = kNow.addDays(-(i % 700));
                    dataops::recordExpense(c, x);
                }
                return true;
            })
            .waitForFinished();
        std::fprintf(stderr, "%d vault entries and %d expenses made in %lld ms\n", count, count / 100,
                     static_cast<long long>(timer.elapsed()));
        r.lazyPut<FinanceController>(
            [] {
                auto c = std::make_unique<FinanceController>();
                c->setClock([] { return kNow; });
                return c;
            },
            {}, true);
        finance = r.find<FinanceController>();
        QCoro::waitFor(finance->fetchDataTask());
    }
};

Shop& shop()
{
    static Shop s;
    return s;
}

} // namespace

// The reload after a write, all time: expenses, the cash in hand, the
// figures, the breakdown and the log's first page.
static void BM_VaultReloadAllTime(benchmark::State& state)
{
    Shop& s = shop();
    QCoro::waitFor(s.finance->filterTransactionsTask(std::nullopt, std::nullopt));
    for (auto _ : state)
        QCoro::waitFor(s.finance->fetchDataTask());
    state.counters["log_rows_shown"] = double(s.finance->filteredTransactionList().size());
    state.counters["log_count"] = s.finance->logCount();
}
BENCHMARK(BM_VaultReloadAllTime)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_VaultReloadOneMonth(benchmark::State& state)
{
    Shop& s = shop();
    QCoro::waitFor(s.finance->filterTransactionsTask(QDateTime(QDate(2025, 5, 1), QTime()),
                                                     QDateTime(QDate(2025, 5, 31), QTime())));
    for (auto _ : state)
        QCoro::waitFor(s.finance->fetchDataTask());
    state.counters["log_count"] = s.finance->logCount();
    QCoro::waitFor(s.finance->filterTransactionsTask(std::nullopt, std::nullopt));
}
BENCHMARK(BM_VaultReloadOneMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// The data service's part of the reload alone: the figures summed over the
// whole ledger with the log's first page.
static void BM_VaultSnapshotAllTime(benchmark::State& state)
{
    Shop& s = shop();
    dataops::VaultSnapshotRequest request;
    for (auto _ : state) {
        const dataops::VaultSnapshot snapshot = QCoro::waitFor(s.db->getVaultSnapshot(request));
        benchmark::DoNotOptimize(snapshot.cashInHand);
    }
}
BENCHMARK(BM_VaultSnapshotAllTime)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ExpensesRead(benchmark::State& state)
{
    Shop& s = shop();
    for (auto _ : state) {
        const QList<ExpenseModel> all = QCoro::waitFor(s.db->getExpenses());
        benchmark::DoNotOptimize(all.data());
    }
}
BENCHMARK(BM_ExpensesRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: the whole ledger read into memory, as every reload did
// when the figures were summed from the loaded table.
static void BM_WholeLedgerRead(benchmark::State& state)
{
    Shop& s = shop();
    qsizetype rows = 0;
    for (auto _ : state) {
        const QList<VaultTransactionModel> all = QCoro::waitFor(s.db->getTransactions(std::nullopt, false));
        rows = all.size();
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_WholeLedgerRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The vault report of one month of 5k entries, laid out and written to PDF.
static void BM_VaultReportMonthToPdf(benchmark::State& state)
{
    PdfService service;
    pdf::DocumentOptions options;
    options.currencySymbol = QStringLiteral("ج.م");
    options.companyProfile = {{QStringLiteral("shop_name"), QStringLiteral("متجر الأمانة للأدوات المنزلية")},
                              {QStringLiteral("shop_address"), QStringLiteral("القاهرة - شارع التحرير 12")},
                              {QStringLiteral("phone"), QStringLiteral("01001234567")}};
    service.setDocumentOptions(options);
    QList<VaultTransactionModel> entries;
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i) {
        VaultTransactionModel e;
        e.id = count - i;
        e.type = i % 4 == 0 ? QStringLiteral("expense") : QStringLiteral("sale");
        e.title = i % 4 == 0 ? QStringLiteral("مصروف: فاتورة كهرباء المحل") : QStringLiteral("عملية بيع #%1").arg(i);
        e.amount = (i % 4 == 0 ? -1 : 1) * (15.5 + i % 700);
        e.date = kNow.addSecs(-qint64(i) * 500);
        entries.append(e);
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const PdfResult r = generateVaultReport(service, kNow.addDays(-30), kNow, true, entries, 1e6, 2e5, 8e5);
        bytes = r.bytes.size();
        benchmark::DoNotOptimize(r.bytes.data());
    }
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_VaultReportMonthToPdf)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ServiceRegistry::instance().reset();
    return 0;
}
