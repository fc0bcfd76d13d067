// The database layer on a real file: a batch of products written in one
// transaction on the worker, and the whole table read back as rows; and the
// check of a backup of the whole generated shop before a restore (its copy
// checked and upgraded, its rows copied into a file of the program's own
// schema); and a backup of that shop written through the data service
// (SQLite's online backup, checked) beside a plain copy of its file.
#include "data/database/app_database.h"
#include "data_generator.h"
#include "full_shop.h"
#include "services/backup_service.h"
#include "services/database_service.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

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
