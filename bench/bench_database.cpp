// The database layer on a real file: a batch of products written in one
// transaction on the worker, and the whole table read back as rows; and the
// check of a backup of the whole generated shop before a restore (its copy
// checked and upgraded, its rows copied into a file of the program's own
// schema); and a backup of that shop written through the data service
// (SQLite's online backup, checked) beside a plain copy of its file; sales
// recorded at moments spread over an export beside the same sale alone;
// an export to "done" beside VACUUM INTO.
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
#include <QTimer>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <list>
#include <random>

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

// Sales confirmed at moments spread over an export's whole copy (from its
// start to its last step, ten moments a round drawn at random), beside the
// same sale alone, in one run: what the point of sale waits while a backup
// is taken. No-op jobs handed to the worker at other such moments give the
// longest the worker is held. The counters give the medians, the 95th
// percentiles and the longest waits over the rounds, and the copy's own
// time. Goal: the 95th percentile within 100 ms of the sale alone.
static void BM_SaleDuringAnExport(benchmark::State& state)
{
    QTemporaryDir out;
    DatabaseService service(wholeShop());
    service.ready().waitForFinished();
    const auto sale = twentyLineSale(service);
    const QString target = out.filePath(QStringLiteral("backup.db"));
    constexpr int kMoments = 10;
    std::mt19937 random(7);
    QList<double> alone;
    QList<double> during;
    QList<double> noOps;
    QList<double> copies;
    auto copied = std::make_shared<std::atomic<bool>>(false);
    service.setBackupHooks({[copied](backup::Backup::Progress p) {
                                if (p != backup::Backup::Progress::More && p != backup::Backup::Progress::Locked)
                                    *copied = true;
                            },
                            {},
                            {},
                            {},
                            {}});
    // One export, with sales and no-op jobs at random moments of a copy
    // expected to take `copyMs`; the copy's time.
    auto exportWithSalesSpread = [&](double copyMs, bool measured) {
        *copied = false;
        auto taken = std::make_shared<backup::Result>();
        taken->kind = backup::Result::Kind::Busy;
        taken->reason = QStringLiteral("not ended");
        std::list<QCoro::Task<>> sales;
        std::uniform_real_distribution<double> moment(0, copyMs);
        QElapsedTimer clock;
        clock.start();
        QCoro::Task<> exporting = exportInto(&service, target, taken);
        QTimer copyEnd;
        double copyTook = 0;
        QObject::connect(&copyEnd, &QTimer::timeout, [&] {
            if (*copied && copyTook == 0)
                copyTook = double(clock.elapsed());
        });
        copyEnd.start(1);
        for (int i = 0; measured && i < kMoments; ++i) {
            QTimer::singleShot(int(moment(random)), [&] {
                if (*copied)
                    return;
                sales.push_back([](DatabaseService* s, std::pair<SaleModel, QList<dataops::SaleLine>> one,
                                   QList<double>* into) -> QCoro::Task<> {
                    QElapsedTimer took;
                    took.start();
                    QCoro::Task<WriteResult<dataops::RecordedSale>> recording = s->recordSale(one.first, one.second);
                    const WriteResult<dataops::RecordedSale> recorded = co_await recording;
                    if (!recorded.isDone())
                        qFatal("recordSale: %s", qPrintable(recorded.text()));
                    *into << double(took.nsecsElapsed()) / 1e6;
                }(&service, sale, &during));
            });
            QTimer::singleShot(int(moment(random)), [&] {
                if (*copied)
                    return;
                auto took = std::make_shared<QElapsedTimer>();
                took->start();
                service.flush().then(qApp, [took, &noOps] { noOps << double(took->nsecsElapsed()) / 1e6; });
            });
        }
        QCoro::waitFor(exporting);
        for (QCoro::Task<>& one : sales)
            QCoro::waitFor(one);
        service.flush().waitForFinished();
        QCoreApplication::processEvents();
        if (!taken->isDone())
            state.SkipWithError(taken->reason.toStdString().c_str());
        return copyTook > 0 ? copyTook : double(clock.elapsed());
    };
    double copyMs = exportWithSalesSpread(10000, false);
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            for (int i = 0; i < kMoments; ++i)
                alone << millisecondsOfASale(service, sale);
            copyMs = exportWithSalesSpread(copyMs, true);
            copies << copyMs;
        }
    }
    state.counters["alone_p50_ms"] = percentile(alone, 0.5);
    state.counters["alone_p95_ms"] = percentile(alone, 0.95);
    state.counters["during_p50_ms"] = percentile(during, 0.5);
    state.counters["during_p95_ms"] = percentile(during, 0.95);
    state.counters["during_max_ms"] = percentile(during, 1.0);
    state.counters["during_sales"] = double(during.size());
    state.counters["no_op_p95_ms"] = percentile(noOps, 0.95);
    state.counters["no_op_max_ms"] = percentile(noOps, 1.0);
    state.counters["copy_p50_ms"] = percentile(copies, 0.5);
}
BENCHMARK(BM_SaleDuringAnExport)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// An export of the whole shop to "done" (SQLite's online backup through the
// worker, the check that the restore takes it back, the rename), beside
// VACUUM INTO of the same shop, in turn, in one run. Goal: the export within
// 2 times VACUUM INTO.
static void BM_ExportBesideVacuumInto(benchmark::State& state)
{
    QTemporaryDir out;
    DatabaseService service(wholeShop());
    service.ready().waitForFinished();
    const QString target = out.filePath(QStringLiteral("backup.db"));
    const QString vacuumed = out.filePath(QStringLiteral("vacuumed.db"));
    QList<double> exports;
    QList<double> vacuums;
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            QElapsedTimer clock;
            clock.start();
            const backup::Result taken = QCoro::waitFor(service.takeBackup(target));
            exports << double(clock.elapsed());
            if (!taken.isDone())
                state.SkipWithError(taken.reason.toStdString().c_str());
            QFile::remove(vacuumed);
            clock.restart();
            SQLite::Database shop(QFile::encodeName(wholeShop()).toStdString(), SQLite::OPEN_READONLY);
            SQLite::Statement into(shop, "VACUUM INTO ?");
            into.bind(1, QFile::encodeName(vacuumed).toStdString());
            into.exec();
            vacuums << double(clock.elapsed());
        }
    }
    state.counters["export_p50_ms"] = percentile(exports, 0.5);
    state.counters["vacuum_into_p50_ms"] = percentile(vacuums, 0.5);
    state.counters["ratio_p50"] = percentile(exports, 0.5) / percentile(vacuums, 0.5);
    state.counters["ratio_worst"] =
        *std::max_element(exports.cbegin(), exports.cend()) / *std::min_element(vacuums.cbegin(), vacuums.cend());
}
BENCHMARK(BM_ExportBesideVacuumInto)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
