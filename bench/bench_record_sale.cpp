// Recording a 20-line sale through the data service (recordSale: header with
// its serial number, lines, stock and movements, payment entry, customer
// balance, in one transaction) against a bare transaction that inserts and
// updates the same rows through the same connection with hand-written SQL.
// The shop is a generated one (sizes of data_generator.h;
// MERVATO_BENCH_SMALL=1 makes it ten times smaller, MERVATO_BENCH_SHOP_FILE
// keeps it in that file for later runs), and against the same sale
// followed by the rebuild of the customer's whole account.
#include "data/database/app_database.h"
#include "data_generator.h"
#include "full_shop.h"
#include "services/data/ops_common.h"
#include "services/data/ops_people.h"
#include "services/data/ops_sales.h"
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

constexpr int kLines = 20;
// Person 1 is the generator's busy customer (10k sales); persons 2 and up
// are ordinary ones (about a dozen sales each).
constexpr qint64 kBusyCustomer = 1;
constexpr qint64 kOrdinaryCustomer = 2;

using Line = benchdata::BareLine;

class Shop;
std::unique_ptr<Shop> g_shop;

class Shop {
public:
    static Shop& get()
    {
        if (!g_shop)
            g_shop.reset(new Shop);
        return *g_shop;
    }

    DatabaseService& service() { return *m_service; }
    const QList<Line>& lines() const { return m_lines; }

private:
    Shop()
    {
        const QString path = benchdata::fullShopFile(m_dir);
        m_service = std::make_unique<DatabaseService>(path);
        m_service->ready().waitForFinished();
        // Twenty products spread over the list, as a cart would hold them.
        auto job = m_service->db().run([](SQLite::Database& c) {
            QList<Line> lines;
            SQLite::Statement q(c,
                                "SELECT id, name, price, cost_price FROM products WHERE is_deleted = 0 "
                                "ORDER BY id");
            int row = 0;
            const int every = 97;
            while (q.executeStep() && lines.size() < kLines) {
                if (row++ % every == 0)
                    lines.append({q.getColumn(0).getInt64(), QString::fromUtf8(q.getColumn(1).getText()),
                                  q.getColumn(2).getDouble(), q.getColumn(3).getDouble()});
            }
            return lines;
        });
        m_lines = job.result();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseService> m_service;
    QList<Line> m_lines;
};

// Kind 1 takes the ordinary customers in turn, so that each keeps about a
// dozen sales however many sales the benchmark records.
std::optional<qint64> customerOf(int kind)
{
    static qint64 next = 0;
    switch (kind) {
    case 1: next = next % (benchdata::fullShopSize().customers - 1) + 1; return kOrdinaryCustomer + next - 1;
    case 2: return kBusyCustomer;
    default: return std::nullopt;
    }
}

struct NewSale {
    SaleModel header;
    QList<dataops::SaleLine> lines;
};

NewSale makeSale(std::optional<qint64> customer)
{
    Shop& shop = Shop::get();
    SaleModel header;
    QList<dataops::SaleLine> lines;
    double total = 0;
    for (const Line& l : shop.lines()) {
        SaleItemModel item;
        item.productName = l.name;
        item.price = l.price;
        item.costPrice = l.cost;
        item.quantity = 2;
        item.category = QStringLiteral("عام");
        item.unit = QStringLiteral("قطعة");
        total += l.price * 2;
        lines.append({item, l.productId});
    }
    header.total = total;
    header.itemsCount = kLines;
    header.customerId = customer;
    header.amountPaid = customer ? total / 2 : total;
    header.paymentType = customer ? codes::kPaymentPartial : codes::kPaymentCash;
    header.paymentMethod = QStringLiteral("نقداً");
    return {header, lines};
}

void recordSale(std::optional<qint64> customer)
{
    const NewSale sale = makeSale(customer);
    const WriteResult<dataops::RecordedSale> recorded =
        QCoro::waitFor(Shop::get().service().recordSale(sale.header, sale.lines));
    if (!recorded.isDone())
        qFatal("recordSale: %s", qPrintable(recorded.text()));
    benchmark::DoNotOptimize(recorded.value().sale.id);
}

// The recording as it was before a sale moved its customer's balance: the
// same sale followed by the rebuild of the customer's whole account, in one
// transaction. The yardstick of what the moved balance saves.
void recordSaleWithRebuild(std::optional<qint64> customer)
{
    const NewSale sale = makeSale(customer);
    auto job = Shop::get().service().db().transaction([sale](SQLite::Database& c) {
        const dataops::RecordedSale recorded = dataops::recordSale(c, sale.header, sale.lines);
        if (sale.header.customerId)
            dataops::recalculatePersonBalance(c, *sale.header.customerId);
        return *recorded.sale.id;
    });
    benchmark::DoNotOptimize(job.result());
}

void bareTransaction(std::optional<qint64> customer)
{
    Shop& shop = Shop::get();
    const QList<Line> lines = shop.lines();
    auto job = shop.service().db().transaction(
        [lines, customer](SQLite::Database& c) { return benchdata::writeBareSale(c, lines, customer); });
    benchmark::DoNotOptimize(job.result());
}

// The work inside the transaction alone, rolled back: no commit, no disk.
template <class Work>
void rolledBack(Work&& work)
{
    auto job = Shop::get().service().db().run([work](SQLite::Database& c) {
        c.exec("BEGIN IMMEDIATE");
        work(c);
        c.exec("ROLLBACK");
    });
    job.waitForFinished();
}

const char* label(int kind)
{
    static const char* labels[] = {"no customer", "ordinary customers in turn", "customer with 10k sales"};
    return labels[kind];
}

} // namespace

static void BM_RecordSale20Lines(benchmark::State& state)
{
    for (auto _ : state)
        recordSale(customerOf(int(state.range(0))));
    state.SetLabel(label(int(state.range(0))));
}
BENCHMARK(BM_RecordSale20Lines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_BareTransaction20Lines(benchmark::State& state)
{
    for (auto _ : state)
        bareTransaction(customerOf(int(state.range(0))));
    state.SetLabel(label(int(state.range(0))));
}
BENCHMARK(BM_BareTransaction20Lines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_RolledBack(benchmark::State& state)
{
    const bool service = state.range(0) == 1;
    const QList<Line> lines = Shop::get().lines();
    for (auto _ : state) {
        const auto customer = customerOf(int(state.range(1)));
        const NewSale sale = makeSale(customer);
        if (service)
            rolledBack([sale](SQLite::Database& c) { dataops::recordSale(c, sale.header, sale.lines); });
        else
            rolledBack([lines, customer](SQLite::Database& c) { benchdata::writeBareSale(c, lines, customer); });
    }
    state.SetLabel(std::string(service ? "recordSale, " : "bare rows, ") + label(int(state.range(1)))
                   + ", rolled back");
}
BENCHMARK(BM_RolledBack)->ArgsProduct({{0, 1}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The three one after the other in every iteration, so that all meet the
// same file and the same disk; "ratio" is recordSale's time over the bare
// one's, "ratio_rebuild" that of the recording with the whole account
// rebuilt (as before).
static void BM_RecordSaleOverBare(benchmark::State& state)
{
    qint64 recordNs = 0;
    qint64 rebuildNs = 0;
    qint64 bareNs = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const auto customer = customerOf(int(state.range(0)));
        timer.start();
        recordSale(customer);
        recordNs += timer.nsecsElapsed();
        timer.start();
        recordSaleWithRebuild(customer);
        rebuildNs += timer.nsecsElapsed();
        timer.start();
        bareTransaction(customer);
        bareNs += timer.nsecsElapsed();
    }
    const double n = double(state.iterations());
    state.counters["record_ms"] = double(recordNs) / n / 1e6;
    state.counters["rebuild_ms"] = double(rebuildNs) / n / 1e6;
    state.counters["bare_ms"] = double(bareNs) / n / 1e6;
    state.counters["ratio"] = bareNs > 0 ? double(recordNs) / double(bareNs) : 0.0;
    state.counters["ratio_rebuild"] = bareNs > 0 ? double(rebuildNs) / double(bareNs) : 0.0;
    state.SetLabel(label(int(state.range(0))));
}
BENCHMARK(BM_RecordSaleOverBare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Shop::get(); // made (or opened) before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_shop.reset(); // closes the connection while the application object lives
    return 0;
}
