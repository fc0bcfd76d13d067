// The point of sale's product list over a shop of 100k products (from the
// data generator): the first letter typed into the search, an average
// keystroke of a typed word, a barcode typed whole by a reader, a category
// chip change, a change to each sort choice (once its order is known and
// the first time after a reload), and the reload itself through the data
// service. The controller is used without its watches: each step sets the
// value and filters, as the settled search or the chip watch does.
#include "core/registry/service_registry.h"
#include "data/database/app_database.h"
#include "data_generator.h"
#include "presentation/pos/sales_controller.h"
#include "services/database/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace mervato;

namespace {

constexpr int kProducts = 100000;

const QStringList kSortOptions{QStringLiteral("name_asc"),   QStringLiteral("name_desc"),  QStringLiteral("price_asc"),
                               QStringLiteral("price_desc"), QStringLiteral("stock_desc"), QStringLiteral("stock_asc"),
                               QStringLiteral("none")};

// One shop file for the whole run: 100k products in 40 categories, no
// people or sales.
struct ShopFile {
    QTemporaryDir dir;
    QString path;

    ShopFile()
        : path(dir.filePath(QStringLiteral("shop.sqlite")))
    {
        benchdata::ShopFill size;
        size.products = kProducts;
        size.customers = size.suppliers = size.sales = size.purchases = size.vaultEntries = 0;
        size.busyCustomerSales = 0;
        QElapsedTimer timer;
        timer.start();
        AppDatabase database(path);
        database.run([size](SQLite::Database& c) { benchdata::fillShop(c, size); }).waitForFinished();
        database.close().waitForFinished();
        std::fprintf(stderr, "shop of %d products made in %lld ms\n", kProducts,
                     static_cast<long long>(timer.elapsed()));
    }
};

ShopFile& shopFile()
{
    static ShopFile file;
    return file;
}

// The data service on the shop file and a controller that has loaded it.
struct Shop {
    std::unique_ptr<SalesController> sales;

    Shop()
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        auto* db = registry.put(std::make_unique<DatabaseService>(shopFile().path));
        db->ready().waitForFinished();
        db->flush().waitForFinished();
        sales = std::make_unique<SalesController>();
        QCoro::waitFor(sales->loadProductsTask());
        if (sales->allProducts().size() != kProducts)
            std::fprintf(stderr, "expected %d products, loaded %lld\n", kProducts,
                         static_cast<long long>(sales->allProducts().size()));
    }
    ~Shop()
    {
        sales.reset();
        ServiceRegistry::instance().reset();
    }

    void search(const QString& text)
    {
        sales->setSearchQuery(text);
        sales->filterProducts();
    }
    void chip(const QString& category)
    {
        sales->setSelectedCategory(category);
        sales->filterProducts();
    }
    void sort(const QString& option)
    {
        sales->setSortOption(option);
        sales->filterProducts();
    }
    int shown() const { return const_cast<SalesController&>(*sales).filteredProducts()->count(); }
};

} // namespace

// The slowest keystroke: the first letter in an empty field, over everything.
static void BM_PosSearchFirstLetter(benchmark::State& state)
{
    Shop shop;
    for (auto _ : state) {
        shop.search(QStringLiteral("ق"));
        state.PauseTiming();
        shop.search(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PosSearchFirstLetter)->Unit(benchmark::kMillisecond)->UseRealTime();

// A word typed one letter at a time from an empty field; the counter is the
// time of one keystroke.
static void BM_PosSearchKeystroke(benchmark::State& state)
{
    Shop shop;
    const QStringList typed{QStringLiteral("ق"),    QStringLiteral("قه"),    QStringLiteral("قهو"),
                            QStringLiteral("قهوة"), QStringLiteral("قهوة "), QStringLiteral("قهوة س")};
    qint64 keys = 0;
    for (auto _ : state) {
        for (const QString& text : typed)
            shop.search(text);
        state.PauseTiming();
        shop.search(QString());
        state.ResumeTiming();
        keys += typed.size();
    }
    state.counters["per_keystroke"] =
        benchmark::Counter(double(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PosSearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();

// A barcode put whole into an empty field by a reader.
static void BM_PosSearchBarcode(benchmark::State& state)
{
    Shop shop;
    for (auto _ : state) {
        shop.search(QStringLiteral("6200000012345"));
        state.PauseTiming();
        if (shop.shown() != 1)
            state.SkipWithError("the barcode did not find its product");
        shop.search(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PosSearchBarcode)->Unit(benchmark::kMillisecond)->UseRealTime();

// Chip changes: every fifth back to "all", the others one category each.
static void BM_PosChipChange(benchmark::State& state)
{
    Shop shop;
    int i = 0;
    for (auto _ : state) {
        const QString category = i % 5 == 0 ? SalesController::kAll : QStringLiteral("فئة %1").arg(i % 40);
        ++i;
        shop.chip(category);
    }
}
BENCHMARK(BM_PosChipChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// A change to the sort choice of the argument (from another choice), on
// the whole list. Cold: the first change to it after a reload made with no
// sorting, so that its order is not known yet.
static void BM_PosSortChange(benchmark::State& state)
{
    const QString option = kSortOptions.at(int(state.range(0)));
    const bool cold = state.range(1) == 1;
    const QString other = cold         ? QStringLiteral("none")
        : option == kSortOptions.at(0) ? kSortOptions.at(2)
                                       : kSortOptions.at(0);
    state.SetLabel(option.toStdString() + (cold ? " (first after reload)" : ""));
    Shop shop;
    for (auto _ : state) {
        state.PauseTiming();
        shop.sort(other);
        if (cold)
            QCoro::waitFor(shop.sales->loadProductsTask());
        state.ResumeTiming();
        shop.sort(option);
    }
}
BENCHMARK(BM_PosSortChange)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// A reload per change: a fixed, small number of them.
BENCHMARK(BM_PosSortChange)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(12);

// The whole reload: the read through the data service, the chips and the
// filter with the default sort.
static void BM_PosReload(benchmark::State& state)
{
    Shop shop;
    for (auto _ : state)
        QCoro::waitFor(shop.sales->loadProductsTask());
    state.SetItemsProcessed(state.iterations() * kProducts);
}
BENCHMARK(BM_PosReload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The part of a reload spent on the screen's thread after the read: the
// index over the loaded list (lower-cased texts, chips, stock), and with it
// the first filter in the default name order.
static void BM_PosIndexRebuild(benchmark::State& state)
{
    const bool withFirstFilter = state.range(0) == 1;
    state.SetLabel(withFirstFilter ? "and first filter by name" : "index only");
    Shop shop;
    const auto products = std::make_shared<const ProductList>(shop.sales->allProducts());
    for (auto _ : state) {
        ProductIndex index({.searchCategory = false, .stableDescending = true});
        index.rebuild(products);
        if (withFirstFilter)
            benchmark::DoNotOptimize(
                index.filter(std::nullopt, QString(), ProductIndex::Sort::Name, true, true).size());
        benchmark::DoNotOptimize(index.size());
    }
}
BENCHMARK(BM_PosIndexRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
