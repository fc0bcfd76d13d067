// The purchase entry sheet's product selection over a shop of 100k
// products (from the data generator), measured in its model: opening the
// sheet with the products loaded, up to the first screenful of rows the list
// draws (its first usable frame); the first letter typed into the search and
// a barcode typed whole; and the load of the products with their index and
// suggestion lists, which the supplier's page runs before the sheet opens.
#include "core/registry/service_registry.h"
#include "data/database/app_database.h"
#include "data_generator.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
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
// Rows a list shows in its first frame on a tall window.
constexpr int kFirstScreen = 20;

struct ShopFile {
    QTemporaryDir dir;
    QString path;

    ShopFile()
        : path(dir.filePath(QStringLiteral("shop.sqlite")))
    {
        benchdata::ShopFill size;
        size.products = kProducts;
        size.customers = 0;
        size.suppliers = 50;
        size.sales = size.purchases = size.vaultEntries = size.busyCustomerSales = 0;
        AppDatabase database(path);
        database.run([size](SQLite::Database& c) { benchdata::fillShop(c, size); }).waitForFinished();
        database.close().waitForFinished();
    }
};

ShopFile& shopFile()
{
    static ShopFile file;
    return file;
}

struct Shop {
    std::unique_ptr<NewPurchaseSheetModel> sheet;

    Shop()
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        auto* db = registry.put(std::make_unique<DatabaseService>(shopFile().path));
        db->ready().waitForFinished();
        db->flush().waitForFinished();
        PersonModel supplier;
        supplier.id = 1;
        supplier.name = QStringLiteral("مورد");
        sheet = std::make_unique<NewPurchaseSheetModel>(supplier);
        QCoro::waitFor(sheet->fetchProductsTask());
        if (sheet->allProducts().size() != kProducts)
            std::fprintf(stderr, "expected %d products, loaded %lld\n", kProducts,
                         static_cast<long long>(sheet->allProducts().size()));
    }
    ~Shop()
    {
        sheet.reset();
        ServiceRegistry::instance().reset();
    }

    // What the list asks of its model to draw its first frame.
    void drawFirstScreen()
    {
        PurchaseProductListModel* list = sheet->filteredProducts();
        const int rows = std::min(kFirstScreen, list->rowCount());
        for (int i = 0; i < rows; ++i) {
            const QModelIndex index = list->index(i);
            benchmark::DoNotOptimize(list->data(index, PurchaseProductListModel::NameRole));
            benchmark::DoNotOptimize(list->data(index, PurchaseProductListModel::CategoryRole));
            benchmark::DoNotOptimize(list->data(index, PurchaseProductListModel::CostPriceRole));
        }
    }
};

} // namespace

// Opening the sheet: its state made fresh, every product listed, the first
// screenful drawn. A search left from the last opening is cleared too.
static void BM_PurchaseSheetOpen(benchmark::State& state)
{
    Shop shop;
    for (auto _ : state) {
        state.PauseTiming();
        shop.sheet->setSearchController(QStringLiteral("قه"));
        state.ResumeTiming();
        shop.sheet->beginSheet();
        shop.drawFirstScreen();
    }
    state.counters["listed"] = double(shop.sheet->filteredProducts()->count());
}
BENCHMARK(BM_PurchaseSheetOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slowest keystroke: the first letter in an empty search, over everything.
static void BM_PurchaseSheetFirstLetter(benchmark::State& state)
{
    Shop shop;
    shop.sheet->beginSheet();
    for (auto _ : state) {
        shop.sheet->setSearchController(QStringLiteral("ق"));
        shop.drawFirstScreen();
        state.PauseTiming();
        shop.sheet->setSearchController(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PurchaseSheetFirstLetter)->Unit(benchmark::kMillisecond)->UseRealTime();

// A barcode put whole into the empty search by a reader.
static void BM_PurchaseSheetBarcode(benchmark::State& state)
{
    Shop shop;
    shop.sheet->beginSheet();
    const QString code = shop.sheet->allProducts().at(kProducts / 2).barcode.value_or(QStringLiteral("0"));
    for (auto _ : state) {
        shop.sheet->setSearchController(code);
        shop.drawFirstScreen();
        state.PauseTiming();
        shop.sheet->setSearchController(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PurchaseSheetBarcode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The load the supplier's page runs before the sheet opens: the products
// read through the data service, indexed, and the suggestion lists.
static void BM_PurchaseSheetLoadProducts(benchmark::State& state)
{
    Shop shop;
    for (auto _ : state)
        QCoro::waitFor(shop.sheet->fetchProductsTask());
}
BENCHMARK(BM_PurchaseSheetLoadProducts)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    shopFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
