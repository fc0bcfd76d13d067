// The data service's heaviest reads on a whole shop: the dashboard figures
// over every sale line, the balance rebuild of a customer with many invoices,
// and the product list. The shop is generated once per run (sizes below;
// MERVATO_BENCH_SMALL=1 makes it ten times smaller for a quick look).
#include "data/database/app_database.h"
#include "data_generator.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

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
    std::unique_ptr<DatabaseService> service;

    Shop()
    {
        // MERVATO_BENCH_SHOP_FILE: keep the shop in that file and reuse it on
        // later runs.
        const QString kept = qEnvironmentVariable("MERVATO_BENCH_SHOP_FILE");
        const QString path = kept.isEmpty() ? dir.filePath(QStringLiteral("shop.sqlite")) : kept;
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

static void BM_RecalculateBusyCustomerBalance(benchmark::State& state)
{
    DatabaseService& s = *shop().service;
    for (auto _ : state) {
        const double balance = QCoro::waitFor(s.recalculatePersonBalance(1));
        benchmark::DoNotOptimize(balance);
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
