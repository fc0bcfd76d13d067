// The sales history's two tabs over a history of 200k sales (the size of the
// generated shop): each time the history's list is replaced (a load, a
// search, a date filter) both tabs split it by status in one pass each.
// Measured: one replacement of the list alone, and with both tabs splitting
// it (the difference is the tabs' cost).
#include "presentation/controllers/sales_history_tabs.h"
#include "presentation/controllers/sales_list_model.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace mervato;

namespace {

constexpr int kSales = 200000;

// Mostly live sales, one in 20 returned and one in 50 cancelled.
QList<SaleModel> history()
{
    QList<SaleModel> sales;
    sales.reserve(kSales);
    const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
    for (int i = 0; i < kSales; ++i) {
        SaleModel s;
        s.id = i + 1;
        s.serialNumber = i + 1;
        s.date = start.addSecs(qint64(i) * 60);
        s.total = 10 + i % 500;
        s.amountPaid = s.total;
        s.itemsCount = 5;
        s.isReturn = i % 20 == 0;
        s.isDeleted = i % 50 == 0;
        sales.append(s);
    }
    return sales;
}

} // namespace

static void BM_HistoryListOnly(benchmark::State& state)
{
    const QList<SaleModel> sales = history();
    SaleListModel list;
    for (auto _ : state) {
        list.setSales(sales);
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_HistoryListOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_HistoryTabsSplit(benchmark::State& state)
{
    const QList<SaleModel> sales = history();
    SaleListModel list;
    SalesHistoryTabModel live;
    SalesHistoryTabModel returned;
    returned.setReturned(true);
    live.setSource(&list);
    returned.setSource(&list);
    for (auto _ : state) {
        list.setSales(sales);
        benchmark::DoNotOptimize(live.count() + returned.count());
    }
    if (live.count() + returned.count() != kSales)
        state.SkipWithError("the tabs lost sales");
}
BENCHMARK(BM_HistoryTabsSplit)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
