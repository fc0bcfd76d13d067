// The database layer on a real file: a batch of products written in one
// transaction on the worker, and the whole table read back as rows; and the
// check of a backup of the whole generated shop before a restore (its copy
// checked and upgraded, its rows copied into a file of the program's own
// schema); and a backup of that shop written through the data service
// (SQLite's online backup, checked) beside a plain copy of its file; and a
// sale recorded during an export beside the same sale alone.
#include "data/database/app_database.h"
#include "data_generator.h"
#include "full_shop.h"
#include "services/backup_service.h"
#include "services/database_service.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <limits>

using namespace mervato;

namespace {

QList<ProductsCompanion> makeProducts(int count)
{
    benchdata::Generator gen;
    QList<ProductsCompanion> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        ProductsCompanion p = ProductsCompanion::insert(gen.productName(i), gen.price(1, 500));
        p.costPrice = gen.price(1, 400);
        p.stock = double(gen.between(0, 200));
        p.barcode = gen.barcode(i);
        p.expiryDate = QDateTime::currentDateTime().addDays(gen.between(1, 700));
        list << p;
    }
    return list;
}

void insertAll(AppDatabase& database, const QList<ProductsCompanion>& products)
{
    auto done = database.transaction([&products](SQLite::Database& c) {
        for (const ProductsCompanion& p : products)
            db::insert(c, p);
    });
    done.waitForFinished();
}

} // namespace

static void BM_InsertProductsInOneTransaction(benchmark::State& state)
{
    const auto products = makeProducts(int(state.range(0)));
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        AppDatabase database(dir.filePath(QStringLiteral("insert-%1.sqlite").arg(round++)));
        database.open().waitForFinished();
        insertAll(database, products);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InsertProductsInOneTransaction)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_SelectAllProducts(benchmark::State& state)
{
    QTemporaryDir dir;
    AppDatabase database(dir.filePath(QStringLiteral("select.sqlite")));
    insertAll(database, makeProducts(int(state.range(0))));
    for (auto _ : state) {
        auto rows = database.run([](SQLite::Database& c) {
            return db::select<Product>(c, QStringLiteral("is_deleted = ?"), {false}, QStringLiteral("name"));
        });
        benchmark::DoNotOptimize(rows.result().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SelectAllProducts)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shop's file, made once for the benchmarks below.
static const QString& wholeShop()
{
    static QTemporaryDir dir;
    static const QString shop = benchdata::fullShopFile(dir);
    return shop;
}

static void BM_CheckBackupOfTheWholeShop(benchmark::State& state)
{
    const QString& shop = wholeShop();
    for (auto _ : state) {
        const std::optional<QString> refused = BackupService::checkBackupFile(shop);
        if (refused)
            state.SkipWithError(refused->toStdString().c_str());
    }
}
BENCHMARK(BM_CheckBackupOfTheWholeShop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A backup of the whole shop as the export, the restore's safety copy and
// the cloud upload write it: through the open connection on the worker,
// checked before it counts.
static void BM_BackupOfTheWholeShop(benchmark::State& state)
{
    QTemporaryDir out;
    DatabaseService service(wholeShop());
    service.ready().waitForFinished();
    const QString target = out.filePath(QStringLiteral("backup.db"));
    for (auto _ : state) {
        const WriteResult<void> copied = QCoro::waitFor(service.copyDatabaseFileTo(target));
        if (!copied.isDone())
            state.SkipWithError(copied.text().toStdString().c_str());
    }
    state.counters["MB"] = double(QFileInfo(target).size()) / (1 << 20);
}
BENCHMARK(BM_BackupOfTheWholeShop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A sale of 20 lines of products spread over the list, paid in cash.
static std::pair<SaleModel, QList<dataops::SaleLine>> twentyLineSale(DatabaseService& service)
{
    const QList<benchdata::BareLine> products =
        service.db()
            .run([](SQLite::Database& c) {
                QList<benchdata::BareLine> lines;
                SQLite::Statement q(c,
                                    "SELECT id, name, price, cost_price FROM products WHERE is_deleted = 0 "
                                    "ORDER BY id");
                int row = 0;
                while (q.executeStep() && lines.size() < 20) {
                    if (row++ % 97 == 0)
                        lines.append({q.getColumn(0).getInt64(), QString::fromUtf8(q.getColumn(1).getText()),
                                      q.getColumn(2).getDouble(), q.getColumn(3).getDouble()});
                }
                return lines;
            })
            .result();
    SaleModel header;
    QList<dataops::SaleLine> lines;
    double total = 0;
    for (const benchdata::BareLine& l : products) {
        SaleItemModel item;
        item.productName = l.name;
        item.price = l.price;
        item.costPrice = l.cost;
        item.quantity = 1;
        total += l.price;
        lines.append({item, l.productId});
    }
    header.total = total;
    header.itemsCount = int(lines.size());
    header.amountPaid = total;
    header.paymentType = codes::kPaymentCash;
    return {header, lines};
}

static double millisecondsOfASale(DatabaseService& service, const std::pair<SaleModel, QList<dataops::SaleLine>>& sale)
{
    QElapsedTimer clock;
    clock.start();
    const WriteResult<dataops::RecordedSale> recorded = QCoro::waitFor(service.recordSale(sale.first, sale.second));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    if (!recorded.isDone())
        qFatal("recordSale: %s", qPrintable(recorded.text()));
    return ms;
}

static double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const qsizetype at = std::min(values.size() - 1, qsizetype(p * double(values.size() - 1) + 0.5));
    return values.value(at);
}

static QCoro::Task<> exportInto(DatabaseService* service, QString target, std::shared_ptr<backup::Result> taken)
{
    QCoro::Task<backup::Result> taking = service->takeBackup(target);
    *taken = co_await taking;
}

// A sale confirmed 200 ms into an export of the whole shop, beside the same
// sale alone, in turn, in one run: what the point of sale waits while a
// backup is taken. The yardstick: the same export with its pages copied in
// one step (as every export was before), which holds the worker for the
// whole copy. The counters give the medians and 95th percentiles over the
// rounds, and the export's own time.
static void BM_SaleDuringAnExport(benchmark::State& state)
{
    QTemporaryDir out;
    DatabaseService service(wholeShop());
    service.ready().waitForFinished();
    const auto sale = twentyLineSale(service);
    const QString target = out.filePath(QStringLiteral("backup.db"));
    QList<double> alone;
    QList<double> during;
    QList<double> duringOneStep;
    QList<double> exports;
    // The sale 200 ms into an export whose copy takes `stepPages` a step.
    auto saleDuringAnExport = [&](int stepPages, QList<double>& sales) {
        service.setBackupPace(stepPages, backup::kLockWait);
        auto taken = std::make_shared<backup::Result>();
        taken->kind = backup::Result::Kind::Busy;
        taken->reason = QStringLiteral("not ended");
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<> exporting = exportInto(&service, target, taken);
        QCoro::waitFor([]() -> QCoro::Task<> {
            QTimer wait;
            wait.setSingleShot(true);
            wait.start(200);
            co_await wait;
        }());
        sales << millisecondsOfASale(service, sale);
        QCoro::waitFor(exporting);
        if (stepPages == backup::kStepPages)
            exports << double(clock.elapsed());
        if (!taken->isDone())
            state.SkipWithError(taken->reason.toStdString().c_str());
    };
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            alone << millisecondsOfASale(service, sale);
            saleDuringAnExport(backup::kStepPages, during);
            saleDuringAnExport(std::numeric_limits<int>::max(), duringOneStep);
        }
    }
    state.counters["alone_p50_ms"] = percentile(alone, 0.5);
    state.counters["alone_p95_ms"] = percentile(alone, 0.95);
    state.counters["during_p50_ms"] = percentile(during, 0.5);
    state.counters["during_p95_ms"] = percentile(during, 0.95);
    state.counters["during_max_ms"] = percentile(during, 1.0);
    state.counters["one_step_p50_ms"] = percentile(duringOneStep, 0.5);
    state.counters["one_step_p95_ms"] = percentile(duringOneStep, 0.95);
    state.counters["export_p50_ms"] = percentile(exports, 0.5);
}
BENCHMARK(BM_SaleDuringAnExport)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The floor: the same file copied byte for byte (what a backup was before,
// and what it cannot be while another program writes).
static void BM_PlainCopyOfTheWholeShop(benchmark::State& state)
{
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("copy.db"));
    for (auto _ : state) {
        QFile::remove(target);
        if (!QFile::copy(wholeShop(), target))
            state.SkipWithError("copy failed");
    }
}
BENCHMARK(BM_PlainCopyOfTheWholeShop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
