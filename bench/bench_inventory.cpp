// The inventory with a big catalogue: loading the controller over 100k
// products, one keystroke of the search, a chip change and a sort change
// on the loaded list, and the spreadsheet export and import of 5k rows.
#include "core/registry/service_registry.h"
#include "data/database/app_database.h"
#include "data_generator.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "presentation/inventory/inventory_controller.h"
#include "services/database/database_service.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace mervato;

namespace {

const QStringList kCategories = [] {
    QStringList c;
    for (int i = 0; i < 24; ++i)
        c << QStringLiteral("تصنيف %1").arg(i + 1);
    return c;
}();

class KeepSharing final : public platform::Sharing {
public:
    Result shareFiles(const QStringList& paths, const QString&) override
    {
        m_paths = paths;
        return Result::Shared;
    }
    QStringList lastSharedPaths() const override { return m_paths; }

private:
    QStringList m_paths;
};

// A shop file with `count` products from the generator.
QString makeShop(const QString& dir, int count)
{
    const QString path = QDir(dir).filePath(QStringLiteral("shop-%1.sqlite").arg(count));
    if (QFile::exists(path))
        return path;
    AppDatabase database(path);
    database.open().waitForFinished();
    benchdata::Generator gen;
    QList<ProductsCompanion> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        ProductsCompanion p = ProductsCompanion::insert(gen.productName(i), gen.price(1, 500));
        p.costPrice = gen.price(1, 400);
        p.stock = double(gen.between(-5, 300));
        p.barcode = gen.barcode(i);
        p.category = kCategories.at(i % kCategories.size());
        p.unit = QStringLiteral("قطعة");
        p.updatedAt = QDateTime::currentDateTime().addSecs(-i);
        rows << p;
    }
    database
        .transaction([&rows](SQLite::Database& c) {
            for (const ProductsCompanion& p : rows)
                db::insert(c, p);
        })
        .waitForFinished();
    return path;
}

struct Shop {
    QTemporaryDir dir;
    KeyValueStore store;
    InventoryController* inventory = nullptr;

    explicit Shop(int count, bool load = true)
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        store.open(dir.path());
        auto* db = registry.put(std::make_unique<DatabaseService>(makeShop(dir.path(), count)));
        db->ready().waitForFinished();
        db->flush().waitForFinished();
        if (load)
            start();
    }
    ~Shop() { ServiceRegistry::instance().reset(); }

    // A controller of our own (not through onInit), loaded.
    void start()
    {
        owned = std::make_unique<InventoryController>();
        owned->setStore(&store);
        inventory = owned.get();
        QCoro::waitFor(inventory->fetchProductsTask());
    }

    std::unique_ptr<InventoryController> owned;
};

} // namespace

static void BM_InventoryLoad(benchmark::State& state)
{
    Shop shop(int(state.range(0)), false);
    for (auto _ : state) {
        // The program's list is read anew each time (a shop just opened).
        state.PauseTiming();
        delete ProductCatalogue::of(ServiceRegistry::instance().findOrNull<DatabaseService>());
        state.ResumeTiming();
        InventoryController controller;
        controller.setStore(&shop.store);
        QCoro::waitFor(controller.fetchProductsTask());
        benchmark::DoNotOptimize(controller.totalProducts());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InventoryLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Typing a name one letter at a time from an empty field: the first letter
// scans the whole catalogue, the next ones narrow what the last one found.
static void BM_SearchKeystroke(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    const QStringList typed{QStringLiteral("ق"),    QStringLiteral("قه"),    QStringLiteral("قهو"),
                            QStringLiteral("قهوة"), QStringLiteral("قهوة "), QStringLiteral("قهوة ز")};
    qint64 keys = 0;
    for (auto _ : state) {
        for (const QString& text : typed)
            shop.inventory->setSearchQuery(text);
        state.PauseTiming();
        shop.inventory->setSearchQuery(QString());
        state.ResumeTiming();
        keys += typed.size();
    }
    // Seconds per keystroke.
    state.counters["per_keystroke"] =
        benchmark::Counter(double(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The worst keystroke: the first letter of an empty field, over everything.
static void BM_SearchFirstKeystroke(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    for (auto _ : state) {
        shop.inventory->setSearchQuery(QStringLiteral("س"));
        state.PauseTiming();
        shop.inventory->setSearchQuery(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchFirstKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// A barcode typed by a reader into the search.
static void BM_SearchBarcode(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    for (auto _ : state) {
        shop.inventory->setSearchQuery(QStringLiteral("6200000012345"));
        state.PauseTiming();
        shop.inventory->setSearchQuery(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SearchBarcode)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ChipChange(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    int i = 0;
    for (auto _ : state)
        shop.inventory->setSelectedCategory(i++ % 5 == 0 ? InventoryController::kAll
                                                         : kCategories.at(i % kCategories.size()));
}
BENCHMARK(BM_ChipChange)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sort key and direction changes on the loaded list (each order is
// computed once per load, on its first use).
static void BM_SortChange(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        if (i % 2)
            shop.inventory->setIsAscending(!shop.inventory->isAscending());
        else
            shop.inventory->setSortOption(shop.inventory->sortOption() == InventoryController::kSortByName
                                              ? InventoryController::kSortByStock
                                              : InventoryController::kSortByName);
        ++i;
    }
}
BENCHMARK(BM_SortChange)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first sort by name after a load: the one order that is computed.
static void BM_FirstNameSortAfterLoad(benchmark::State& state)
{
    auto products = std::make_shared<ProductList>();
    benchdata::Generator gen;
    for (int i = 0; i < state.range(0); ++i)
        products->append(ProductModel{.name = gen.productName(int(gen.next() % 1000000)),
                                      .stock = double(gen.between(0, 99)),
                                      .category = kCategories.at(i % kCategories.size())});
    products->finish();
    for (auto _ : state) {
        ProductIndex index;
        index.rebuild(products);
        benchmark::DoNotOptimize(index.filter(std::nullopt, QString(), ProductIndex::Sort::Name, true).size());
    }
}
BENCHMARK(BM_FirstNameSortAfterLoad)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Export(benchmark::State& state)
{
    Shop shop(int(state.range(0)));
    for (auto _ : state) {
        const QString path = QCoro::waitFor(shop.inventory->exportToExcelTask());
        state.PauseTiming();
        if (path.isEmpty())
            state.SkipWithError("export failed");
        QFile::remove(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Export)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Importing the export of a 5k shop: into an empty shop (every row added)
// and back into the same shop (every row matched and updated).
static void BM_Import(benchmark::State& state)
{
    const bool intoEmpty = state.range(1) == 0;
    QString file;
    {
        Shop source(int(state.range(0)));
        const QString exported = QCoro::waitFor(source.inventory->exportToExcelTask());
        file = QDir::temp().filePath(QStringLiteral("bench_inventory_import.xlsx"));
        QFile::remove(file);
        QFile::copy(exported, file);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto shop = std::make_unique<Shop>(intoEmpty ? 0 : int(state.range(0)));
        state.ResumeTiming();
        const ImportSummary s = QCoro::waitFor(shop->inventory->importFile(file));
        state.PauseTiming();
        if (s.added + s.updated != state.range(0))
            state.SkipWithError("rows were not written");
        shop.reset();
        state.ResumeTiming();
    }
    QFile::remove(file);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Import)->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::Platform::setSharing(std::make_unique<KeepSharing>());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
