// What the lists of a big shop hold in memory: the resident memory each read
// or controller load adds, kept alive, on the generated shop at both sizes
// (10k products / 100k sale lines and 100k products / 1M sale lines), with
// the rows' own sizes beside it. Memory figures are counters (MB); the time
// is the read's. Run alone: the figures are the process's resident memory.
#include "core/registry/service_registry.h"
#include "data/database/app_database.h"
#include "data_generator.h"
#include "full_shop.h"
#include "platform/key_value_store.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/purchases/new_purchase_sheet_model.h"
#include "presentation/reports/analytics_controller.h"
#include "presentation/sales/quotations_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "services/data/ops_analytics.h"
#include "services/data/sales_ledger.h"
#include "services/database/database_service.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <tuple>
#include <unistd.h>

using namespace mervato;

namespace {

// Resident memory of the process in MB, after freed memory went back.
double residentMb()
{
    malloc_trim(0);
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

QTemporaryDir& shopsDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The shop of that size, made once per run.
QString shopFile(int big)
{
    static std::map<int, QString> made;
    if (const auto it = made.find(big); it != made.end())
        return it->second;
    const QString path = shopsDir().filePath(QStringLiteral("shop-%1.sqlite").arg(big));
    const benchdata::ShopFill size = benchdata::fullShopSize(big == 0);
    {
        AppDatabase database(path);
        database.run([size](SQLite::Database& c) { benchdata::fillShop(c, size); }).waitForFinished();
        database.close().waitForFinished();
    }
    made[big] = path;
    return path;
}

struct Service {
    KeyValueStore store;
    DatabaseService* db = nullptr;
    explicit Service(int big)
    {
        auto& r = ServiceRegistry::instance();
        r.reset();
        // What the last one left to delete goes before anything is measured.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        store.open(shopsDir().path());
        db = r.put(std::make_unique<DatabaseService>(shopFile(big)));
        db->ready().waitForFinished();
        db->flush().waitForFinished();
        QCoreApplication::processEvents();
        db->flush().waitForFinished();
    }
    ~Service() { ServiceRegistry::instance().reset(); }
};

const char* sizeLabel(int big)
{
    return big ? "100k products, 1M sale lines" : "10k products, 100k sale lines";
}

template <class Load>
void measure(benchmark::State& state, Load&& load)
{
    const int big = int(state.range(0));
    double added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Service service(big);
        const double before = residentMb();
        state.ResumeTiming();
        auto kept = load(service);
        state.PauseTiming();
        added = residentMb() - before;
        benchmark::DoNotOptimize(kept);
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added;
    state.SetLabel(sizeLabel(big));
}

} // namespace

// Rows of one product, one sale and one person as the lists hold them (their
// texts besides).
static void BM_RowSizes(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sizeof(ProductModel));
    state.counters["product_B"] = double(sizeof(ProductModel));
    state.counters["sale_B"] = double(sizeof(SaleModel));
    state.counters["history_row_B"] = double(sizeof(SaleHistoryRow));
    state.counters["person_B"] = double(sizeof(PersonModel));
    // What the sales ledger keeps of each line, sale and product, and a row
    // of the reports' stock alerts.
    state.counters["ledger_line_B"] = double(sizeof(dataops::SalesLedger::StoredLine));
    state.counters["ledger_sale_B"] =
        double(sizeof(dataops::SalesLedger::Sale) + sizeof(dataops::SalesLedger::SaleKey));
    state.counters["ledger_product_B"] = double(sizeof(dataops::SalesLedger::Product));
    state.counters["alert_row_B"] = double(sizeof(dataops::AlertProduct));
}
BENCHMARK(BM_RowSizes)->Iterations(1);

static void BM_ProductList(benchmark::State& state)
{
    measure(state,
            [](Service& s) { return std::make_shared<QList<ProductModel>>(QCoro::waitFor(s.db->getProducts())); });
}
BENCHMARK(BM_ProductList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The compact list the screens share (what the catalogue reads), with what
// it counts of its own stores.
static void BM_SharedProductList(benchmark::State& state)
{
    double held = 0;
    measure(state, [&held](Service& s) {
        auto list = std::make_shared<ProductList>(QCoro::waitFor(s.db->getProductList()));
        held = double(list->heldBytes()) / (1024.0 * 1024.0);
        return list;
    });
    state.counters["held_MB"] = held;
}
BENCHMARK(BM_SharedProductList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every sale read whole (what the history held before it kept compact rows).
static void BM_SalesHistoryList(benchmark::State& state)
{
    measure(state, [](Service& s) { return std::make_shared<QList<SaleModel>>(QCoro::waitFor(s.db->getSales())); });
}
BENCHMARK(BM_SalesHistoryList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The history's compact rows read whole (what its screen held before it
// read the rest of each row a page at a time).
static void BM_SalesHistoryRows(benchmark::State& state)
{
    measure(state, [](Service& s) {
        return std::make_shared<QList<SaleHistoryRow>>(QCoro::waitFor(s.db->getSaleHistory(false)));
    });
}
BENCHMARK(BM_SalesHistoryRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The history as its screen first reads it: what the filters and totals
// read of every sale, the rest of the newest rows; with what it counts of
// its own stores.
static void BM_SalesHistoryKeys(benchmark::State& state)
{
    double held = 0;
    measure(state, [&held](Service& s) {
        auto history = std::make_shared<SaleHistory>(
            QCoro::waitFor(s.db->getSaleHistoryKeys(false, SalesHistoryController::kDetailedRows)));
        held = double(history->heldBytes()) / (1024.0 * 1024.0);
        return history;
    });
    state.counters["held_MB"] = held;
}
BENCHMARK(BM_SalesHistoryKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The sales history's controller once its screen's load is done: the rows,
// the shown list and the totals.
static void BM_SalesHistoryController(benchmark::State& state)
{
    measure(state, [](Service&) {
        auto history = std::make_shared<SalesHistoryController>();
        QCoro::waitFor(history->loadSalesTask());
        if (history->filteredSales()->count() != history->allSales().size())
            qFatal("the history shows only part of its rows");
        return history;
    });
}
BENCHMARK(BM_SalesHistoryController)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

static void BM_CustomerList(benchmark::State& state)
{
    measure(state, [](Service& s) {
        return std::make_shared<QList<PersonModel>>(QCoro::waitFor(s.db->getPersons(codes::kCustomer)));
    });
}
BENCHMARK(BM_CustomerList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The inventory controller loaded (its list, search index, suggestions).
static void BM_InventoryController(benchmark::State& state)
{
    measure(state, [](Service& s) {
        auto controller = std::make_shared<InventoryController>();
        controller->setStore(&s.store);
        QCoro::waitFor(controller->fetchProductsTask());
        return controller;
    });
}
BENCHMARK(BM_InventoryController)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The point of sale's controller after its load (products with their
// index and lookups, quotations, customers; the history is read only when
// its screen asks).
static void BM_PointOfSaleController(benchmark::State& state)
{
    measure(state, [](Service&) {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<SalesController>([] { return std::make_unique<SalesController>(); }, {}, true);
        SalesController* sales = r.find<SalesController>();
        QCoro::waitFor(sales->loadDataTask());
        return sales->allProducts().size();
    });
}
BENCHMARK(BM_PointOfSaleController)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Every screen that shows products loaded: the point of sale, the inventory,
// the quotations and the purchase sheet. They share the program's one list
// (`lists` counts the distinct lists they hold: 1), each with only its own
// index and rows; before, each held a copy of every product.
static void BM_EveryProductScreen(benchmark::State& state)
{
    double lists = 0;
    measure(state, [&](Service& s) {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<SalesController>([] { return std::make_unique<SalesController>(); }, {}, true);
        SalesController* sales = r.find<SalesController>();
        QCoro::waitFor(sales->loadProductsTask());
        auto inventory = std::make_shared<InventoryController>();
        inventory->setStore(&s.store);
        QCoro::waitFor(inventory->fetchProductsTask());
        auto quotations = std::make_shared<QuotationsController>();
        QCoro::waitFor(quotations->loadProducts());
        auto sheet = std::make_shared<NewPurchaseSheetModel>();
        QCoro::waitFor(sheet->fetchProductsTask(false));
        const QList<const ProductList*> held{&sales->allProducts(), &inventory->products(), &quotations->products(),
                                             &sheet->allProducts()};
        lists = double(QSet<const ProductList*>(held.begin(), held.end()).size());
        return std::make_tuple(inventory, quotations, sheet);
    });
    state.counters["lists"] = lists;
}
BENCHMARK(BM_EveryProductScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The sales ledger's first read of the whole shop, on a second connection
// (the service's own ledger keeps its hook), kept alive: what the process
// holds more, and what the ledger counts of its own stores.
static void BM_SalesLedger(benchmark::State& state)
{
    const int big = int(state.range(0));
    double added = 0;
    double held = 0;
    double lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Service service(big);
        AppDatabase second(shopFile(big));
        second.run([](SQLite::Database& c) { c.exec("SELECT COUNT(*) FROM sales"); }).waitForFinished();
        auto ledger = std::make_shared<dataops::SalesLedger>();
        const double before = residentMb();
        state.ResumeTiming();
        second.run([ledger](SQLite::Database& c) { ledger->bringUpToDate(c); }).waitForFinished();
        state.PauseTiming();
        added = residentMb() - before;
        held = double(ledger->heldBytes()) / (1024.0 * 1024.0);
        for (const auto& sale : ledger->sales())
            lines += sale.lineCount;
        second.run([ledger](SQLite::Database& c) { ledger->detach(c); }).waitForFinished();
        second.close().waitForFinished();
        state.ResumeTiming();
    }
    state.counters["added_MB"] = added;
    state.counters["held_MB"] = held;
    state.counters["lines"] = lines;
    state.SetLabel(sizeLabel(big));
}
BENCHMARK(BM_SalesLedger)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The stock alerts of the reports as the data service hands them over, kept.
static void BM_InventoryFigures(benchmark::State& state)
{
    double rows = 0;
    measure(state, [&rows](Service& s) {
        auto figures = std::make_shared<dataops::InventoryFigures>(
            QCoro::waitFor(s.db->getInventoryFigures(QDateTime::currentDateTime(), 10)));
        rows = double(figures->lowStockProducts.size() + figures->outOfStockProducts.size()
                      + figures->expiringProducts.size() + figures->stagnantProducts.size());
        return figures;
    });
    state.counters["alert_rows"] = rows;
}
BENCHMARK(BM_InventoryFigures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The reports screen's controller after its first load (every report of
// its first period, the stock alerts, the per-supplier report).
static void BM_ReportsController(benchmark::State& state)
{
    measure(state, [](Service&) {
        auto& r = ServiceRegistry::instance();
        r.lazyPut<AnalyticsController>([] { return std::make_unique<AnalyticsController>(); }, {}, true);
        AnalyticsController* reports = r.find<AnalyticsController>();
        reports->loadSupplierSalesAndProfits();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (reports->isLoading() || reports->isSupplierReportLoading());
        return reports->stagnantProducts()->count() + reports->supplierSalesGroups()->count();
    });
}
BENCHMARK(BM_ReportsController)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ServiceRegistry::instance().reset();
    return 0;
}
