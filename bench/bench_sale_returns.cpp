// Taking stored sales back through the data service on a generated shop
// (sizes of data_generator.h; MERVATO_BENCH_SMALL=1 makes it ten times
// smaller): a cancellation (stock, the sale's own vault rows found among the
// customer's, archive, balance), a full return and a partial return of one
// line, each one transaction. Every iteration takes another generated sale
// of the kind named: without customer (the cash sales, whose vault rows are
// looked for among every row without a person), of an ordinary customer, or
// of the customer with 10k sales.
#include "data/database/app_database.h"
#include "data_generator.h"
#include "services/database/database_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace mervato;

namespace {

// Sales of each kind, taken one per iteration.
class Shop {
public:
    static Shop& get()
    {
        static Shop shop;
        return shop;
    }
    DatabaseService& service() { return *m_service; }
    // The next untouched sale of kind 0 (no customer), 1 (an ordinary
    // customer) or 2 (the busy customer).
    qint64 nextSale(int kind)
    {
        QList<qint64>& ids = m_sales[kind];
        if (ids.isEmpty())
            qFatal("no sale of kind %d left", kind);
        return ids.takeFirst();
    }
    qint64 lineOf(qint64 saleId)
    {
        auto job = m_service->db().run([saleId](SQLite::Database& c) {
            SQLite::Statement q(c, "SELECT id FROM sale_items WHERE sale_id = ? AND returned_quantity = 0 LIMIT 1");
            q.bind(1, static_cast<int64_t>(saleId));
            return q.executeStep() ? q.getColumn(0).getInt64() : qint64(0);
        });
        return job.result();
    }

private:
    Shop()
    {
        const QString path = m_dir.filePath(QStringLiteral("shop.sqlite"));
        {
            AppDatabase database(path);
            database.run([](SQLite::Database& c) { benchdata::fillShop(c, benchdata::shopFillFromEnvironment()); })
                .waitForFinished();
            database.close().waitForFinished();
        }
        m_service = std::make_unique<DatabaseService>(path);
        m_service->ready().waitForFinished();
        auto job = m_service->db().run([](SQLite::Database& c) {
            QList<QList<qint64>> sales(3);
            SQLite::Statement q(c, "SELECT id, customer_id FROM sales ORDER BY id DESC");
            while (q.executeStep()) {
                const int kind = q.getColumn(1).isNull() ? 0 : q.getColumn(1).getInt64() == 1 ? 2 : 1;
                sales[kind].append(q.getColumn(0).getInt64());
            }
            return sales;
        });
        m_sales = job.result();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<DatabaseService> m_service;
    QList<QList<qint64>> m_sales;
};

const char* label(int kind)
{
    static const char* labels[] = {"no customer", "ordinary customer", "customer with 10k sales"};
    return labels[kind];
}

template <class T>
void check(const WriteResult<T>& outcome)
{
    if (!outcome.isDone())
        qFatal("operation failed: %s", qPrintable(outcome.text()));
}

} // namespace

static void BM_CancelSale(benchmark::State& state)
{
    Shop& shop = Shop::get();
    for (auto _ : state)
        check(QCoro::waitFor(shop.service().cancelSale(shop.nextSale(int(state.range(0))))));
    state.SetLabel(label(int(state.range(0))));
}
BENCHMARK(BM_CancelSale)->DenseRange(0, 2)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ReturnSale(benchmark::State& state)
{
    Shop& shop = Shop::get();
    for (auto _ : state)
        check(QCoro::waitFor(
            shop.service().returnSale(shop.nextSale(int(state.range(0))), dataops::FullReturnSource::PointOfSale)));
    state.SetLabel(label(int(state.range(0))));
}
BENCHMARK(BM_ReturnSale)->DenseRange(0, 2)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ReturnSaleLine(benchmark::State& state)
{
    Shop& shop = Shop::get();
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 line = shop.lineOf(shop.nextSale(int(state.range(0))));
        state.ResumeTiming();
        check(QCoro::waitFor(shop.service().returnSaleLine({.lineId = line, .quantity = 1})));
    }
    state.SetLabel(label(int(state.range(0))));
}
BENCHMARK(BM_ReturnSaleLine)->DenseRange(0, 2)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Shop::get(); // made before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
