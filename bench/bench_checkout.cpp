// The point of sale's cart and checkout over the whole generated shop (100k
// products, 10k customers, 1M sale lines; see full_shop.h), through the
// sales controller as the screens drive it:
//  - a search keystroke once the list is loaded, and the settled search that
//    checks the text as a barcode before it filters;
//  - a barcode to a cart line (the first scan after a load builds the lookup);
//  - a cart of 50 lines re-totalled after one quantity change (the change and
//    the totals the checkout form reads);
//  - a 20-line sale from the confirm press to the post-sale point, with the
//    recording (up to the stored sale), the controller's own refresh (the
//    sold products, the customers) and the refresh of the other controllers
//    (inventory, category, people, finance, dashboard, all loaded) reported
//    apart, beside a bare transaction writing the same rows;
//  - what reading every product again after each sale would cost instead.
#include "core/registry/service_registry.h"
#include "full_shop.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/people/people_controller.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/reports/dashboard_controller.h"
#include "services/database/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace mervato;

namespace {

constexpr int kSaleLines = 20;
constexpr int kCartLines = 50;

QTemporaryDir& shopDir()
{
    static QTemporaryDir dir;
    return dir;
}

const QString& shopPath()
{
    static const QString path = benchdata::fullShopFile(shopDir());
    return path;
}

// Lets the jobs and continuations started so far run out.
void settle(DatabaseService& db)
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        db.flush().waitForFinished();
    }
    QCoreApplication::processEvents();
}

// The data service on the shop file, the sales controller with its lists
// loaded and, when asked, the other controllers a sale refreshes, loaded.
struct Pos {
    DatabaseService* db = nullptr;
    SalesController* sales = nullptr;
    QList<ProductModel> picked; // products with a large stock, spread over the list
    QList<PersonModel> customers;

    explicit Pos(bool withOthers)
    {
        auto& r = ServiceRegistry::instance();
        r.reset();
        db = r.put(std::make_unique<DatabaseService>(shopPath()));
        db->ready().waitForFinished();
        // Stock enough for every iteration.
        db->db()
            .run([](SQLite::Database& c) {
                c.exec("UPDATE products SET stock = 1e9 WHERE id % 97 = 1 AND is_deleted = 0");
            })
            .waitForFinished();
        r.lazyPut<SalesController>([] { return std::make_unique<SalesController>(); }, {}, true);
        sales = r.find<SalesController>();
        settle(*db);
        QCoro::waitFor(sales->loadDataTask());
        if (withOthers) {
            r.lazyPut<CategoryController>([] { return std::make_unique<CategoryController>(); }, {}, true);
            r.lazyPut<InventoryController>([] { return std::make_unique<InventoryController>(); }, {}, true);
            r.lazyPut<PeopleController>([] { return std::make_unique<PeopleController>(); }, {}, true);
            r.lazyPut<FinanceController>([] { return std::make_unique<FinanceController>(); }, {}, true);
            r.lazyPut<DashboardController>([] { return std::make_unique<DashboardController>(); }, {}, true);
            r.find<CategoryController>();
            r.find<InventoryController>();
            r.find<PeopleController>()->fetchPeople();
            r.find<FinanceController>()->fetchData();
            r.find<DashboardController>()->fetchStats();
            waitForOthers();
        }
        for (const ProductModel& p : sales->allProducts())
            if (p.stock > 1e8)
                picked << p;
        // The generator's busy customer (10k sales) is left out: the
        // rebuild of a balance over many sales is another matter.
        for (const PersonModel& c : sales->customers())
            if (c.id != 1)
                customers << c;
        std::fprintf(stderr, "%lld products with room for every sale, %lld customers\n",
                     static_cast<long long>(picked.size()), static_cast<long long>(customers.size()));
    }
    ~Pos() { ServiceRegistry::instance().reset(); }

    bool othersBusy() const
    {
        auto& r = ServiceRegistry::instance();
        const auto busy = [&r](auto* type) {
            using T = std::remove_pointer_t<decltype(type)>;
            return r.hasInstance<T>() && r.find<T>()->isLoading();
        };
        return busy((InventoryController*)nullptr) || busy((CategoryController*)nullptr)
            || busy((PeopleController*)nullptr) || busy((FinanceController*)nullptr)
            || busy((DashboardController*)nullptr);
    }
    void waitForOthers()
    {
        settle(*db);
        while (othersBusy()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            db->flush().waitForFinished();
        }
        settle(*db);
    }

    void fillCart(int lines, int offset = 0)
    {
        sales->checkout()->clearCart();
        for (int i = 0; i < lines; ++i)
            sales->cart()->addToCart(picked.at((offset + i * 7) % picked.size()));
    }
};

} // namespace

// A word typed into the search of a loaded shop; the counter is one
// keystroke. Then the settled search: the barcode check and the filter.
static void BM_SearchKeystroke(benchmark::State& state)
{
    const bool settled = state.range(0) == 1;
    state.SetLabel(settled ? "settled: barcode check and filter" : "keystroke: filter");
    Pos pos(false);
    const QStringList typed{QStringLiteral("ق"),    QStringLiteral("قه"),    QStringLiteral("قهو"),
                            QStringLiteral("قهوة"), QStringLiteral("قهوة "), QStringLiteral("قهوة س")};
    qint64 keys = 0;
    for (auto _ : state) {
        for (const QString& text : typed) {
            pos.sales->setSearchQuery(text);
            if (settled)
                pos.sales->checkBarcodeSilently(text);
            pos.sales->filterProducts();
        }
        state.PauseTiming();
        pos.sales->setSearchQuery(QString());
        pos.sales->filterProducts();
        state.ResumeTiming();
        keys += typed.size();
    }
    state.counters["per_keystroke"] =
        benchmark::Counter(double(keys), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A code read by a scanner to its cart line (with the notice). Cold: the
// first scan after the list was loaded, which builds the barcode lookup.
static void BM_BarcodeToCartLine(benchmark::State& state)
{
    const bool cold = state.range(0) == 1;
    state.SetLabel(cold ? "scan right as a load ends (waits for the lookup)" : "scan");
    Pos pos(false);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pos.sales->checkout()->clearCart();
        const QString code = *pos.picked.at(i++ % pos.picked.size()).barcode;
        if (cold)
            QCoro::waitFor(pos.sales->loadProductsTask());
        state.ResumeTiming();
        pos.sales->checkBarcodeAndAdd(code, true);
        state.PauseTiming();
        if (pos.sales->cart()->totalItems() != 1)
            state.SkipWithError("the code did not reach the cart");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BarcodeToCartLine)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BarcodeToCartLine)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The yardstick of the scan above: the product of a code found by walking
// the loaded catalogue (trimmed codes compared), as a list without a lookup
// would find it.
static void BM_BarcodeByCatalogueWalk(benchmark::State& state)
{
    Pos pos(false);
    int i = 0;
    for (auto _ : state) {
        const QString code = *pos.picked.at(i++ % pos.picked.size()).barcode;
        const ProductList& all = pos.sales->allProducts();
        qsizetype found = 0;
        while (found < all.size() && !(all.hasBarcode(found) && all.barcode(found).trimmed() == code))
            ++found;
        benchmark::DoNotOptimize(found);
    }
    state.counters["products"] = double(pos.sales->allProducts().size());
}
BENCHMARK(BM_BarcodeByCatalogueWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

// One quantity changed in a cart of 50 lines, and the totals the checkout
// form shows read again.
static void BM_CartRetotal(benchmark::State& state)
{
    Pos pos(false);
    pos.fillCart(kCartLines);
    pos.sales->checkout()->setDiscountType(QStringLiteral("percent"));
    pos.sales->checkout()->setDiscountValue(5);
    pos.sales->checkout()->setAmountPaid(100);
    int i = 0;
    double sink = 0;
    for (auto _ : state) {
        CartItem* line = pos.sales->cart()->lines().at(i % kCartLines);
        pos.sales->cart()->setQuantity(line, 1 + (++i % 3));
        sink += pos.sales->cart()->total() + pos.sales->checkout()->discountAmount()
            + pos.sales->checkout()->finalTotal() + pos.sales->checkout()->remainingAmount()
            + pos.sales->cart()->totalItems();
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_CartRetotal)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A 20-line partial sale to an ordinary customer, from the confirm press
// to the post-sale point; the counters split it and set it beside a bare
// transaction of the same rows.
static void BM_ConfirmSale(benchmark::State& state)
{
    Pos pos(true);
    qint64 recordNs = 0, ownNs = 0, othersNs = 0, bareNs = 0;
    qint64 recordedAt = 0;
    QElapsedTimer clock;
    QObject::connect(pos.db, &DatabaseService::productsChanged, pos.db, [&] { recordedAt = clock.nsecsElapsed(); });
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pos.fillCart(kSaleLines, i);
        pos.sales->checkout()->setPaymentType(codes::kPaymentPartial);
        const PersonModel& customer = pos.customers.at(i % pos.customers.size());
        pos.sales->checkout()->setSelectedCustomer(customer);
        pos.sales->checkout()->setAmountPaid(pos.sales->checkout()->finalTotal() / 2);
        QList<benchdata::BareLine> bare;
        for (const CartItem* line : pos.sales->cart()->lines())
            bare << benchdata::BareLine{*line->product().id, line->product().name, line->price(),
                                        line->product().costPrice};
        ++i;
        state.ResumeTiming();

        clock.start();
        const std::optional<SaleModel> sale = QCoro::waitFor(pos.sales->checkout()->completeSaleTask());
        const qint64 postSale = clock.nsecsElapsed();
        pos.waitForOthers();
        const qint64 refreshed = clock.nsecsElapsed();

        state.PauseTiming();
        if (!sale)
            state.SkipWithError("the sale was not recorded");
        recordNs += recordedAt;
        ownNs += postSale - recordedAt;
        othersNs += refreshed - postSale;
        QElapsedTimer bareClock;
        bareClock.start();
        const std::optional<qint64> bareCustomer = customer.id;
        pos.db->db()
            .transaction(
                [bare, bareCustomer](SQLite::Database& c) { return benchdata::writeBareSale(c, bare, bareCustomer); })
            .waitForFinished();
        bareNs += bareClock.nsecsElapsed();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["record_ms"] = double(recordNs) / n / 1e6;
    state.counters["own_refresh_ms"] = double(ownNs) / n / 1e6;
    state.counters["post_sale_ms"] = double(recordNs + ownNs) / n / 1e6;
    state.counters["others_refresh_ms"] = double(othersNs) / n / 1e6;
    state.counters["bare_ms"] = double(bareNs) / n / 1e6;
    state.counters["record_over_bare"] = bareNs > 0 ? double(recordNs) / double(bareNs) : 0.0;
}
BENCHMARK(BM_ConfirmSale)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

// Each other controller's share of the refresh after a sale: its method
// alone, until it is done.
static void BM_OtherControllerRefresh(benchmark::State& state)
{
    static const char* const names[][2] = {{"CategoryController", "fetchCategories"},
                                           {"FinanceController", "fetchData"},
                                           {"DashboardController", "fetchStats"},
                                           {"InventoryController", "refreshChangedProducts"},
                                           {"PeopleController", "fetchPeople"}};
    const auto& [name, method] = names[state.range(0)];
    state.SetLabel(std::string(name) + "." + method);
    Pos pos(true);
    for (auto _ : state) {
        ServiceRegistry::instance().invokeIfRegistered(QString::fromLatin1(name), method);
        pos.waitForOthers();
    }
}
BENCHMARK(BM_OtherControllerRefresh)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// What the lists cost when every product is read again after a sale (the
// point of sale's and the inventory's), for comparison with the refresh of
// the sold products above.
static void BM_FullProductReloads(benchmark::State& state)
{
    Pos pos(true);
    auto* inventory = ServiceRegistry::instance().find<InventoryController>();
    for (auto _ : state) {
        QCoro::waitFor(pos.sales->loadProductsTask());
        QCoro::waitFor(inventory->fetchProductsTask());
    }
}
BENCHMARK(BM_FullProductReloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    shopPath(); // made (or found) before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ServiceRegistry::instance().reset();
    return 0;
}
