// Recording a 50-line purchase through the data service (recordPurchase:
// header, lines, each product's stock raised with its cost averaged over
// the stock it holds and its sale prices and supplier set, movements,
// payment entry, supplier balance, in one transaction) against a bare
// transaction that writes the same rows through the same connection with
// hand-written SQL (the average taken from the stock read just before). The
// shop is a generated one (sizes of data_generator.h; MERVATO_BENCH_SMALL=1
// makes it ten times smaller, MERVATO_BENCH_SHOP_FILE keeps it in that file
// for later runs).
#include "data/database/app_database.h"
#include "data_generator.h"
#include "services/data/ops_common.h"
#include "services/data/ops_products.h"
#include "services/data/ops_purchases.h"
#include "services/database/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace mervato;

namespace {

// This is both the cap on products picked for the cart and the item count written to the header.
// Since the cart takes every 97th live product, filling it needs at least 49 * 97 + 1 = 4754 of
// them.
constexpr int kLines = 50;

// Read afresh from the environment at each call, so the filling of the shop and nextSupplier()
// work from the same figures. An unset or non-numeric variable reads as 0 and leaves the full
// sizes.
benchdata::ShopFill shopSize()
{
    benchdata::ShopFill size;
    if (qEnvironmentVariableIntValue("MERVATO_BENCH_SMALL") == 1) {
        size.products /= 10;
        size.customers /= 10;
        size.suppliers /= 10;
        size.sales /= 10;
        size.purchases /= 10;
        size.vaultEntries /= 10;
        size.busyCustomerSales /= 10;
    }
    return size;
}

class Shop;
// A global rather than a static inside get(), so that main can destroy it at a chosen moment; a
// function static would outlive the application object.
std::unique_ptr<Shop> g_shop;

class Shop {
public:
    static Shop& get()
    {
        // Made on first use and without a lock, so the first call belongs on the main thread
        // before any benchmark runs. The constructor is private, hence the plain new.
        if (!g_shop)
            g_shop.reset(new Shop);
        return *g_shop;
    }

    DatabaseService& service() { return *m_service; }
    // The products of the cart as the purchase sheet holds them.
    const QList<ProductModel>& products() const { return m_products; }
    // The generator's suppliers, taken in turn so that each keeps a handful
    // of purchases however many the benchmark records.
    qint64 nextSupplier()
    {
        const benchdata::ShopFill size = shopSize();
        // m_next runs from 1 to size.suppliers and wraps: with 50 suppliers, 0 gives 1, 49 gives
        // 50 and 50 gives 1 again. Supplier ids follow the customers' ids, so with 1000 customers
        // these are persons 1001 to 1050. The ids come from the sizes and not from the file, so a
        // kept file has to be used with the same size setting it was made with.
        m_next = m_next % size.suppliers + 1;
        return size.customers + m_next;
    }

private:
    Shop()
    {
        const QString kept = qEnvironmentVariable("MERVATO_BENCH_SHOP_FILE");
        const QString path = kept.isEmpty() ? m_dir.filePath(QStringLiteral("shop.sqlite")) : kept;
        const benchdata::ShopFill size = shopSize();
        // A kept file that already exists is opened as it stands, with the purchases of earlier
        // runs in it; otherwise the shop is generated once at the chosen path.
        if (kept.isEmpty() || !QFile::exists(kept)) {
            QElapsedTimer timer;
            timer.start();
            AppDatabase database(path);
            database.run([size](SQLite::Database& c) { benchdata::fillShop(c, size); }).waitForFinished();
            // The filling has a connection of its own, closed here before the service opens the
            // same file.
            database.close().waitForFinished();
            std::fprintf(stderr, "shop of %d products and %d purchases made in %lld ms\n", size.products,
                         size.purchases, static_cast<long long>(timer.elapsed()));
        }
        m_service = std::make_unique<DatabaseService>(path);
        // Waiting here keeps the opening of the database out of the first measured iteration.
        m_service->ready().waitForFinished();
        // Fifty products spread over the list.
        auto job = m_service->db().run([](SQLite::Database& c) {
            QList<ProductModel> products;
            SQLite::Statement q(c, "SELECT id FROM products WHERE is_deleted = 0 ORDER BY id");
            int row = 0;
            while (q.executeStep() && products.size() < kLines) {
                // The counter advances on every row, picked or not, so rows 0, 97, 194 and so on
                // are taken, the fiftieth being row 4753.
                if (row++ % 97 == 0)
                    products.append(*dataops::getProduct(c, q.getColumn(0).getInt64()));
            }
            return products;
        });
        m_products = job.result();
    }

    // Declared before the service because members are destroyed in reverse order: the connection
    // closes first, then the directory with its file is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseService> m_service;
    QList<ProductModel> m_products;
    qint64 m_next = 0;
};

struct NewPurchase {
    PurchaseModel header;
    QList<dataops::PurchaseLine> lines;
};

// Builds the cart from the products read when the shop was opened. Their stock and cost are not
// read again as purchases pile up, so each call yields the same lines and total; only the supplier
// and the date differ.
NewPurchase makePurchase(qint64 supplier)
{
    NewPurchase p;
    double total = 0;
    for (const ProductModel& product : Shop::get().products()) {
        PurchaseItemModel item;
        item.productName = product.name;
        // One above the product's cost when the shop was opened, so the line brings a price of its
        // own into the average instead of repeating that cost.
        item.costPrice = product.costPrice + 1;
        item.salePrice = product.price + 1;
        item.salePriceWholesale = product.price;
        item.salePriceHalfWholesale = product.price;
        item.quantity = 3;
        item.category = product.category;
        item.unit = product.unit;
        total += item.costPrice * item.quantity;
        p.lines.append({item, product});
    }
    p.header.date = QDateTime::currentDateTime();
    p.header.total = total;
    p.header.itemsCount = kLines;
    p.header.supplierId = supplier;
    // Half is paid and half is owed, so both the payment entry and the supplier's balance have
    // something to write: a total of 3000 pays 1500 and adds 1500 to the balance.
    p.header.amountPaid = total / 2;
    p.header.paymentType = codes::kPaymentPartial;
    p.header.paymentMethod = QStringLiteral("نقداً");
    return p;
}

void recordPurchase(qint64 supplier)
{
    const NewPurchase p = makePurchase(supplier);
    // waitFor turns an event loop until the coroutine ends, which needs the application object
    // made in main.
    const WriteResult<dataops::RecordedPurchase> recorded =
        QCoro::waitFor(Shop::get().service().recordPurchase(p.header, p.lines));
    // A refused write ends the program, so that a quick failure is not counted as a fast
    // recording.
    if (!recorded.isDone())
        qFatal("recordPurchase: %s", qPrintable(recorded.text()));
    benchmark::DoNotOptimize(recorded.value().purchase.id);
}

// The same rows with plain statements: header, lines, each product's cost
// averaged over its stock read just before with its prices, supplier and
// stock, the movements, the payment entry and the stored balance.
qint64 bareRows(SQLite::Database& c, const NewPurchase& p)
{
    // One time for the whole purchase; the header's own date is not used here.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    SQLite::Statement header(c,
                             "INSERT INTO purchases (date, total, discount, amount_paid, items_count, supplier_id, "
                             "is_return, payment_type, sync_id, updated_at, payment_method) "
                             "VALUES (?, ?, 0, ?, ?, ?, 0, 'partial', ?, ?, ?)");
    // qint64 and int64_t can be different types of the same width, and the cast picks the 64-bit
    // bind overload without ambiguity.
    header.bind(1, static_cast<int64_t>(now));
    header.bind(2, p.header.total);
    header.bind(3, p.header.amountPaid);
    header.bind(4, kLines);
    header.bind(5, static_cast<int64_t>(*p.header.supplierId));
    header.bind(6, dataops::newSyncId().toStdString());
    header.bind(7, static_cast<int64_t>(now));
    header.bind(8, "نقداً");
    header.exec();
    // Has to be read before the next insert on this connection, since each item row would replace
    // it.
    const int64_t purchaseId = c.getLastInsertRowid();
    // The statements used per line are prepared once and reset after each line, so the loop pays
    // for binding and running, not for parsing SQL.
    SQLite::Statement item(c,
                           "INSERT INTO purchase_items (purchase_id, product_name, cost_price, sale_price, quantity, "
                           "category, unit, sync_id, updated_at, sale_price_wholesale, sale_price_half_wholesale, "
                           "is_sub_unit, conversion_factor) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1)");
    SQLite::Statement read(c, "SELECT stock, cost_price FROM products WHERE id = ?");
    SQLite::Statement product(c,
                              "UPDATE products SET cost_price = ?, price = ?, price_wholesale = ?, "
                              "price_half_wholesale = ?, supplier_id = ?, stock = stock + ?, updated_at = ? "
                              "WHERE id = ?");
    SQLite::Statement move(c,
                           "INSERT INTO item_movements (product_id, date, type, quantity, price, reference_id, "
                           "notes, sync_id, updated_at) VALUES (?, ?, 'purchase', ?, ?, ?, ?, ?, ?)");
    const std::string notes = "فاتورة شراء #" + std::to_string(purchaseId);
    for (const dataops::PurchaseLine& line : p.lines) {
        const PurchaseItemModel& l = line.item;
        item.bind(1, purchaseId);
        item.bind(2, l.productName.toStdString());
        item.bind(3, l.costPrice);
        item.bind(4, l.salePrice);
        item.bind(5, l.quantity);
        // The category must be set on each line, while a missing unit is allowed and leaves
        // parameter 7 unbound, which SQLite stores as NULL.
        item.bind(6, l.category->toStdString());
        if (l.unit)
            item.bind(7, l.unit->toStdString());
        item.bind(8, dataops::newSyncId().toStdString());
        item.bind(9, static_cast<int64_t>(now));
        item.bind(10, l.salePriceWholesale);
        item.bind(11, l.salePriceHalfWholesale);
        item.exec();
        item.reset();
        // A reset keeps the bound values, so without this a line with no unit would inherit the
        // unit of the line before.
        item.clearBindings();
        const int64_t productId = *line.product.id;
        read.bind(1, productId);
        read.executeStep();
        const double stock = read.getColumn(0).getDouble();
        const double oldCost = read.getColumn(1).getDouble();
        // Both columns are copied out first, because a reset ends access to the row. The read also
        // has to precede the update below, or the bought units would be counted twice.
        read.reset();
        // Weighted average of old and new units: 10 in stock at 20 and 3 bought at 21 give (200 +
        // 63) / 13, about 20.23. With zero or negative stock there is nothing to average over, so
        // the line's cost is taken whole.
        const double cost =
            stock > 0 ? (oldCost * stock + l.costPrice * l.quantity) / (stock + l.quantity) : l.costPrice;
        product.bind(1, cost);
        product.bind(2, l.salePrice);
        product.bind(3, l.salePriceWholesale);
        product.bind(4, l.salePriceHalfWholesale);
        product.bind(5, static_cast<int64_t>(*p.header.supplierId));
        product.bind(6, l.quantity);
        product.bind(7, static_cast<int64_t>(now));
        product.bind(8, productId);
        product.exec();
        product.reset();
        move.bind(1, productId);
        move.bind(2, static_cast<int64_t>(now));
        move.bind(3, l.quantity);
        // The movement carries the averaged cost, not the price paid on this line.
        move.bind(4, cost);
        move.bind(5, purchaseId);
        move.bind(6, notes);
        move.bind(7, dataops::newSyncId().toStdString());
        move.bind(8, static_cast<int64_t>(now));
        move.exec();
        move.reset();
    }
    SQLite::Statement entry(c,
                            "INSERT INTO vault_transactions (title, amount, date, type, notes, person_id, sync_id, "
                            "updated_at) VALUES (?, ?, ?, 'purchase', 'طريقة السداد: نقداً', ?, ?, ?)");
    entry.bind(1, "فاتورة شراء #" + std::to_string(purchaseId));
    // Negative because the payment takes money out.
    entry.bind(2, -p.header.amountPaid);
    entry.bind(3, static_cast<int64_t>(now));
    entry.bind(4, static_cast<int64_t>(*p.header.supplierId));
    entry.bind(5, dataops::newSyncId().toStdString());
    entry.bind(6, static_cast<int64_t>(now));
    entry.exec();
    SQLite::Statement balance(c, "UPDATE persons SET balance = balance + ? WHERE id = ?");
    // Only the unpaid part is added to the supplier's balance.
    balance.bind(1, p.header.total - p.header.amountPaid);
    balance.bind(2, static_cast<int64_t>(*p.header.supplierId));
    balance.exec();
    return purchaseId;
}

void bareTransaction(qint64 supplier)
{
    const NewPurchase p = makePurchase(supplier);
    // The purchase is captured by value, so the job holds its own copy. Building it is inside the
    // measured time, as it is in recordPurchase, which keeps the two comparable.
    auto job = Shop::get().service().db().transaction([p](SQLite::Database& c) { return bareRows(c, p); });
    benchmark::DoNotOptimize(job.result());
}

// The work inside the transaction alone, rolled back: no commit, no disk.
template <class Work>
void rolledBack(Work&& work)
{
    // Uses run and not transaction, since the work opens and ends its own transaction. IMMEDIATE
    // takes the write lock at the start rather than at the first write, and the rollback leaves
    // stock, costs and balances as the next iteration expects them.
    auto job = Shop::get().service().db().run([work](SQLite::Database& c) {
        c.exec("BEGIN IMMEDIATE");
        work(c);
        c.exec("ROLLBACK");
    });
    job.waitForFinished();
}

} // namespace

static void BM_RecordPurchase50Lines(benchmark::State& state)
{
    for (auto _ : state)
        recordPurchase(Shop::get().nextSupplier());
}
// Wall time is what counts here, because the calling thread waits for the database job and its own
// CPU time would miss that work.
BENCHMARK(BM_RecordPurchase50Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BarePurchaseTransaction50Lines(benchmark::State& state)
{
    for (auto _ : state)
        bareTransaction(Shop::get().nextSupplier());
}
BENCHMARK(BM_BarePurchaseTransaction50Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_PurchaseRolledBack(benchmark::State& state)
{
    // Argument 0 measures the bare rows and 1 the data operation, which is called directly on the
    // connection without the service around it.
    const bool service = state.range(0) == 1;
    for (auto _ : state) {
        const NewPurchase p = makePurchase(Shop::get().nextSupplier());
        if (service)
            rolledBack([p](SQLite::Database& c) { dataops::recordPurchase(c, p.header, p.lines); });
        else
            rolledBack([p](SQLite::Database& c) { bareRows(c, p); });
    }
    state.SetLabel(service ? "recordPurchase, rolled back" : "bare rows, rolled back");
}
BENCHMARK(BM_PurchaseRolledBack)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two one after the other in every iteration, so that both meet the same
// file and the same disk; "ratio" is recordPurchase's time over the bare one's.
static void BM_RecordPurchaseOverBare(benchmark::State& state)
{
    qint64 recordNs = 0;
    qint64 bareNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        // Each side takes its own next supplier, so the two purchases of one iteration go to
        // neighbouring suppliers while raising the stock of the same products.
        recordPurchase(Shop::get().nextSupplier());
        recordNs += timer.nsecsElapsed();
        timer.start();
        bareTransaction(Shop::get().nextSupplier());
        bareNs += timer.nsecsElapsed();
    }
    const double n = double(state.iterations());
    // Nanoseconds summed over all iterations become a mean in milliseconds: 12,000,000 ns over 4
    // iterations give 3 ms.
    state.counters["record_ms"] = double(recordNs) / n / 1e6;
    state.counters["bare_ms"] = double(bareNs) / n / 1e6;
    // A ratio of the two sums, so long iterations weigh more than in a mean of single ratios; 0
    // stands for no bare time measured.
    state.counters["ratio"] = bareNs > 0 ? double(recordNs) / double(bareNs) : 0.0;
}
BENCHMARK(BM_RecordPurchaseOverBare)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark library's own flags, such as the filter, out of the arguments before
    // anything runs.
    benchmark::Initialize(&argc, argv);
    Shop::get(); // made (or opened) before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop.reset(); // closes the connection while the application object lives
    return 0;
}
