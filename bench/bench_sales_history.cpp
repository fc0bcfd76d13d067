// The sales history over a history of 200k sales (the size of the generated
// shop), as its screen holds it (SaleHistory: what the filters and totals
// read of every sale; the cards' details are read a page at a time). Each time the
// history's list is replaced (a load, a search, a date filter) both tabs
// split it by status in one pass each. Measured: one replacement of the list
// alone, and with both tabs splitting it (the difference is the tabs' cost);
// the filters the screen offers (one day, one month, a search by number) with
// the totals over what they keep; the rows' memory beside the full sales'.
#include "presentation/pos/sales_controller.h"
#include "presentation/sales/sales_history_tabs.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <numeric>

using namespace mervato;

namespace {

constexpr int kSales = 200000;
const QDateTime kStart(QDate(2024, 1, 1), QTime(9, 0));

// Mostly live sales, one in 20 returned and one in 50 cancelled, one a
// minute, newest first (as the data service lists them).
std::shared_ptr<const SaleHistory> history()
{
    auto sales = std::make_shared<SaleHistory>();
    sales->reserve(kSales);
    for (int i = kSales - 1; i >= 0; --i) {
        SaleHistoryRow s;
        s.id = i + 1;
        s.hasSerialNumber = true;
        s.serialNumber = i + 1;
        s.date = kStart.addSecs(qint64(i) * 60).toSecsSinceEpoch();
        s.total = 10 + i % 500;
        s.amountPaid = s.total;
        s.itemsCount = 5;
        s.isReturn = i % 20 == 0;
        s.isDeleted = i % 50 == 0;
        sales->append(s, true);
    }
    return sales;
}

// Every row of the history, in its order.
std::vector<int> everyRow()
{
    std::vector<int> rows(kSales);
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

} // namespace

static void BM_HistoryListOnly(benchmark::State& state)
{
    const auto sales = history();
    SalesHistoryListModel list;
    for (auto _ : state) {
        list.setContent(sales, everyRow(), true);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_HistoryListOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HistoryTabsSplit(benchmark::State& state)
{
    const auto sales = history();
    SalesHistoryListModel list;
    SalesHistoryTabModel live;
    SalesHistoryTabModel returned;
    returned.setReturned(true);
    live.setSource(&list);
    returned.setSource(&list);
    for (auto _ : state) {
        list.setContent(sales, everyRow(), true);
        benchmark::DoNotOptimize(live.count() + returned.count());
    }
    if (live.count() + returned.count() != kSales)
        state.SkipWithError("the tabs lost sales");
}
BENCHMARK(BM_HistoryTabsSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

// One filter over the whole history and the totals over what it keeps:
// 0 one day, 1 one month, 2 a search by number, 3 everything.
static void BM_HistoryFilter(benchmark::State& state)
{
    const auto sales = history();
    const QDate day = kStart.date().addDays(60);
    const int which = int(state.range(0));
    const QString key = which == 0 ? QStringLiteral("day")
        : which == 1               ? QStringLiteral("month")
                                   : QStringLiteral("all");
    const QString query = which == 2 ? QStringLiteral("12345") : QString();
    size_t kept = 0;
    for (auto _ : state) {
        const std::vector<int> rows = SalesHistoryController::saleRows(*sales, query, key, day, std::nullopt, day);
        const SalesTotals totals = SalesHistoryController::totalsOf(*sales, rows);
        benchmark::DoNotOptimize(totals.totalSalesAmount);
        kept = rows.size();
    }
    state.counters["kept"] = double(kept);
    state.SetLabel(which == 0 ? "one day" : which == 1 ? "one month" : which == 2 ? "search" : "all");
}
BENCHMARK(BM_HistoryFilter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HistoryRowSize(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sizeof(SaleHistoryRow));
    state.counters["row_B"] = double(sizeof(SaleHistoryRow));
    state.counters["full_sale_B"] = double(sizeof(SaleModel));
}
BENCHMARK(BM_HistoryRowSize)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
