// The database layer on a real file: a batch of products written in one
// transaction on the worker, and the whole table read back as rows; and the
// check of a backup of the whole generated shop before a restore (its copy
// checked and upgraded, its rows copied into a file of the program's own
// schema); and a backup of that shop written through the data service
// (SQLite's online backup, checked) beside a plain copy of its file; sales
// recorded at moments spread over an export beside the same sale alone;
// an export to "done" beside VACUUM INTO; the judgement of a backup's rows
// beside SQLite's quick check, which runs beside it.
#include "data/database/app_database.h"
#include "data_generator.h"
#include "full_shop.h"
#include "services/backup/backup_service.h"
#include "services/backup/disk/database_files.h"
#include "services/backup/disk/disk_calls.h"
#include "services/backup/disk/freeing.h"
#include "services/backup/judgement/rows_verdict.h"
#include "services/backup/sqlite_file.h"
#include "services/database/database_service.h"

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <list>
#include <random>
#include <sys/stat.h>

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

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The phases of an export, in order: the copy's steps but the last, the
// last step, the sync (the last pages written back, then the file's fsync),
// the check (as the disk holds the file), the rename (the move beside the
// target, its own side files settled, the rename and its folder's sync, to
// "done"), and after "done" the older file's freeing, a piece at a time.
enum Phase { kCopy, kLastStep, kSync, kCheck, kRename, kFreeing, kPhases };
// How long after the rename begins the second sale of the last steps is
// handed in: while an older file of some 270 MB is freed (about 200 ms
// here, after "done").
constexpr std::chrono::milliseconds kWhileFreed{40};
const char* const kPhaseNames[kPhases] = {"copy", "last_step", "sync", "check", "rename", "freeing"};

// The machine's load (the 1-minute average of /proc/loadavg), or -1.
double loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double value = load.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? value : -1;
}

// When each phase of one export began and ended, as its hooks tell
// (written on the worker and the threads beside it).
struct ExportPhases {
    QMutex mutex;
    Clock::time_point asked;
    Clock::time_point stepBegan;
    Clock::time_point lastStepBegan;
    Clock::time_point copied;
    Clock::time_point synced;
    Clock::time_point checked;
    Clock::time_point done;
    double syncMs = 0;
    int steps = 0;
    // The steps at whose start a sale is handed in (the last ones), and
    // whether one is handed in as the sync begins: one or the other in a
    // round, which a sale of the one would still hold the worker for when
    // the other, a few milliseconds later, begins.
    int saleFromStep = 1 << 30;
    bool saleAtSync = false;
    std::function<void()> sellNow;
    // The round's own object on the benchmark's thread, which the sales
    // handed in from the hooks are queued to (none between rounds).
    QObject* round = nullptr;

    // The phase `at` fell in.
    Phase phaseOf(Clock::time_point at) const
    {
        if (at < lastStepBegan)
            return kCopy;
        if (at <= copied)
            return kLastStep;
        if (at <= synced)
            return kSync;
        if (at <= checked)
            return kCheck;
        if (at <= done)
            return kRename;
        return kFreeing;
    }
};

// The system's disk, telling how long each sync of the backup's file took
// (after it, on the thread that synced it). The older file freed after
// "done", which no name leads to any more, is synced a piece at a time:
// those syncs are not the export's.
class TimedSyncs final : public backup::SystemDisk {
public:
    explicit TimedSyncs(std::function<void(std::chrono::nanoseconds took)> took)
        : m_took(std::move(took))
    {
    }
    int sync(int fd) const override
    {
        const auto began = Clock::now();
        const int error = SystemDisk::sync(fd);
        struct stat st { };
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0)
            m_took(Clock::now() - began);
        return error;
    }

private:
    std::function<void(std::chrono::nanoseconds)> m_took;
};

} // namespace

// Sales confirmed at every phase of an export (copy, last step, sync,
// check, rename to "done", the older file's freeing after it), beside the
// same sale alone, in one run: what the point of sale waits while a backup
// is taken. Each round exports the shop once, over the last round's backup
// (the second argument 1: its freeing follows "done") or to a name where
// nothing is (0), and waits for the freeing before the next; its sales
// are handed in at moments drawn at random over the copy, and from the
// backup's own hooks (so that each phase gets its sales however short it
// is): at the start of the copy's last steps (even rounds) or of the sync
// (odd rounds), of the check, just before the rename and 40 ms later (the
// older file being freed then); a sale from a hook waits for the one
// before it to end, so that none is timed behind another. Each sale counts in the
// phase it began in. No-op jobs handed to the worker at other moments of
// the copy give the longest the worker is held. The counters give each
// phase's median, 95th percentile and longest sale and the phase's own
// median time, the sale alone beside them, and the machine's load at the
// start and the end. Goal: the 95th percentile of every phase within
// 100 ms of the sale alone.
static void BM_SaleDuringAnExport(benchmark::State& state)
{
    const bool overAnOlderBackup = state.range(1) != 0;
    const double loadAtStart = loadAverage();
    QTemporaryDir out;
    DatabaseService service(wholeShop());
    service.ready().waitForFinished();
    const auto sale = twentyLineSale(service);
    const QString target = out.filePath(QStringLiteral("backup.db"));
    constexpr int kMoments = 10;
    std::mt19937 random(7);
    QList<double> alone;
    QList<double> during[kPhases];
    QList<double> phaseMs[kPhases];
    QList<double> noOps;
    QList<double> totals;
    auto phases = std::make_shared<ExportPhases>();
    const auto mark = [phases](Clock::time_point ExportPhases::*at) {
        const QMutexLocker lock(&phases->mutex);
        (*phases).*at = Clock::now();
    };
    // A sale handed in from any thread (the hooks'): started on this one.
    const auto sellFromHook = [phases] {
        const QMutexLocker lock(&phases->mutex);
        if (phases->sellNow && phases->round)
            QMetaObject::invokeMethod(phases->round, phases->sellNow, Qt::QueuedConnection);
    };
    // The same, `ms` later.
    const auto sellLater = [phases](int ms) {
        const QMutexLocker lock(&phases->mutex);
        if (phases->sellNow && phases->round)
            QMetaObject::invokeMethod(
                phases->round,
                [round = phases->round, sell = phases->sellNow, ms] { QTimer::singleShot(ms, round, sell); },
                Qt::QueuedConnection);
    };
    service.setBackupHooks({[phases](backup::Backup::Progress p) {
                                if (p != backup::Backup::Progress::Copied)
                                    return;
                                const QMutexLocker lock(&phases->mutex);
                                phases->copied = Clock::now();
                                phases->lastStepBegan = phases->stepBegan;
                            },
                            [phases, sellFromHook] {
                                bool sell = false;
                                {
                                    const QMutexLocker lock(&phases->mutex);
                                    sell = phases->saleAtSync;
                                }
                                if (sell)
                                    sellFromHook();
                            },
                            [mark, sellFromHook, sellLater](backup::FileStep step) {
                                if (step == backup::FileStep::Synced) {
                                    mark(&ExportPhases::synced);
                                    sellFromHook();
                                } else if (step == backup::FileStep::Checked) {
                                    mark(&ExportPhases::checked);
                                } else if (step == backup::FileStep::SideFilesRemoved) {
                                    // As the rename begins, and while it or
                                    // the freeing of the older file goes on.
                                    sellFromHook();
                                    sellLater(kWhileFreed.count());
                                }
                            },
                            {},
                            [phases, sellFromHook] {
                                bool sell = false;
                                {
                                    const QMutexLocker lock(&phases->mutex);
                                    phases->stepBegan = Clock::now();
                                    sell = ++phases->steps >= phases->saleFromStep;
                                }
                                if (sell)
                                    sellFromHook();
                            }});
    service.setBackupDisk(std::make_shared<TimedSyncs>([phases](std::chrono::nanoseconds took) {
        const QMutexLocker lock(&phases->mutex);
        phases->syncMs = std::max(phases->syncMs, std::chrono::duration<double, std::milli>(took).count());
    }));
    // One export, with sales handed in as above when `measured`; the copy's
    // time and its number of steps.
    auto exportWithSales = [&](double copyMs, int lastSteps, bool measured, bool atTheSync) {
        auto taken = std::make_shared<backup::Result>();
        taken->kind = backup::Result::Kind::Busy;
        taken->reason = QStringLiteral("not ended");
        // The round's timers and queued sales end with it.
        QObject round;
        std::list<QCoro::Task<>> sales;
        QList<std::pair<Clock::time_point, double>> sold;
        auto sellOne = [&](std::function<void()> then) {
            sales.push_back([](DatabaseService* s, std::pair<SaleModel, QList<dataops::SaleLine>> one,
                               QList<std::pair<Clock::time_point, double>>* into,
                               std::function<void()> ended) -> QCoro::Task<> {
                const Clock::time_point began = Clock::now();
                QCoro::Task<WriteResult<dataops::RecordedSale>> recording = s->recordSale(one.first, one.second);
                const WriteResult<dataops::RecordedSale> recorded = co_await recording;
                if (!recorded.isDone())
                    qFatal("recordSale: %s", qPrintable(recorded.text()));
                *into << std::pair(began, msBetween(began, Clock::now()));
                if (ended)
                    ended();
            }(&service, sale, &sold, std::move(then)));
        };
        // A sale handed in from a hook while another one from a hook is
        // under way (two phases a few milliseconds long) starts once that
        // one has ended: each waits for the export, not for the other.
        int hookSales = 0;
        int hookSalesWaiting = 0;
        std::function<void()> sellFromAHook;
        const std::function<void()> hookSaleEnded = [&] {
            --hookSales;
            if (hookSalesWaiting > 0) {
                --hookSalesWaiting;
                sellFromAHook();
            }
        };
        sellFromAHook = [&] {
            if (hookSales > 0) {
                ++hookSalesWaiting;
                return;
            }
            ++hookSales;
            sellOne(hookSaleEnded);
        };
        {
            const QMutexLocker lock(&phases->mutex);
            const Clock::time_point never = Clock::time_point::max();
            phases->asked = Clock::now();
            phases->stepBegan = phases->lastStepBegan = phases->asked;
            phases->copied = phases->synced = phases->checked = phases->done = never;
            phases->syncMs = 0;
            phases->steps = 0;
            phases->saleFromStep = measured && !atTheSync ? std::max(1, lastSteps - 1) : 1 << 30;
            phases->saleAtSync = measured && atTheSync;
            phases->sellNow = measured ? sellFromAHook : nullptr;
            phases->round = &round;
        }
        std::uniform_real_distribution<double> moment(0, copyMs);
        if (!overAnOlderBackup)
            QFile::remove(target);
        QCoro::Task<> exporting = exportInto(&service, target, taken);
        for (int i = 0; measured && i < kMoments; ++i) {
            QTimer::singleShot(int(moment(random)), &round, [&] {
                {
                    const QMutexLocker lock(&phases->mutex);
                    if (phases->copied != Clock::time_point::max())
                        return;
                }
                sellOne({});
            });
            QTimer::singleShot(int(moment(random)), &round, [&] {
                {
                    const QMutexLocker lock(&phases->mutex);
                    if (phases->copied != Clock::time_point::max())
                        return;
                }
                auto took = std::make_shared<QElapsedTimer>();
                took->start();
                service.flush().then(qApp, [took, &noOps] { noOps << double(took->nsecsElapsed()) / 1e6; });
            });
        }
        QCoro::waitFor(exporting);
        const Clock::time_point done = Clock::now();
        {
            const QMutexLocker lock(&phases->mutex);
            phases->done = done;
        }
        // The older file is freed after "done", on a thread of its own; the
        // sales go on meanwhile, and the next round waits for it.
        QFutureWatcher<void> freeing;
        QEventLoop untilFreed;
        QObject::connect(&freeing, &QFutureWatcher<void>::finished, &untilFreed, &QEventLoop::quit);
        freeing.setFuture(QtConcurrent::run([] { backup::waitUntilFreed(); }));
        if (!freeing.isFinished())
            untilFreed.exec();
        const Clock::time_point freed = Clock::now();
        QCoreApplication::processEvents();
        {
            const QMutexLocker lock(&phases->mutex);
            phases->sellNow = nullptr;
            phases->round = nullptr;
        }
        for (QCoro::Task<>& one : sales)
            QCoro::waitFor(one);
        service.flush().waitForFinished();
        QCoreApplication::processEvents();
        if (!taken->isDone())
            state.SkipWithError(taken->reason.toStdString().c_str());
        const QMutexLocker lock(&phases->mutex);
        if (measured) {
            for (const auto& [began, ms] : std::as_const(sold))
                during[phases->phaseOf(began)] << ms;
            phaseMs[kCopy] << msBetween(phases->asked, phases->lastStepBegan);
            phaseMs[kLastStep] << msBetween(phases->lastStepBegan, phases->copied);
            phaseMs[kSync] << phases->syncMs;
            phaseMs[kCheck] << msBetween(phases->synced, phases->checked);
            phaseMs[kRename] << msBetween(phases->checked, done);
            phaseMs[kFreeing] << msBetween(done, freed);
            totals << msBetween(phases->asked, done);
        }
        return std::pair(msBetween(phases->asked, phases->copied), phases->steps);
    };
    auto [copyMs, steps] = exportWithSales(10000, 0, false, false);
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            for (int i = 0; i < kMoments; ++i)
                alone << millisecondsOfASale(service, sale);
            std::tie(copyMs, steps) = exportWithSales(copyMs, steps, true, round % 2 == 1);
        }
    }
    const double loadAtEnd = loadAverage();
    state.SetLabel(overAnOlderBackup ? "over an older backup" : "no older backup");
    state.counters["load_start"] = loadAtStart;
    state.counters["load_end"] = loadAtEnd;
    std::fprintf(stderr, "%s, load %.1f at the start, %.1f at the end\n",
                 overAnOlderBackup ? "over an older backup" : "no older backup", loadAtStart, loadAtEnd);
    state.counters["alone_p50_ms"] = percentile(alone, 0.5);
    state.counters["alone_p95_ms"] = percentile(alone, 0.95);
    std::fprintf(stderr, "%-10s %8s %8s %8s %6s %10s\n", "phase", "p50 ms", "p95 ms", "max ms", "sales", "phase ms");
    std::fprintf(stderr, "%-10s %8.1f %8.1f %8.1f %6lld\n", "alone", percentile(alone, 0.5), percentile(alone, 0.95),
                 percentile(alone, 1.0), static_cast<long long>(alone.size()));
    for (int p = 0; p < kPhases; ++p) {
        const std::string name = kPhaseNames[p];
        state.counters[name + "_p50_ms"] = percentile(during[p], 0.5);
        state.counters[name + "_p95_ms"] = percentile(during[p], 0.95);
        state.counters[name + "_max_ms"] = percentile(during[p], 1.0);
        state.counters[name + "_sales"] = double(during[p].size());
        state.counters[name + "_phase_ms"] = percentile(phaseMs[p], 0.5);
        std::fprintf(stderr, "%-10s %8.1f %8.1f %8.1f %6lld %10.1f\n", name.c_str(), percentile(during[p], 0.5),
                     percentile(during[p], 0.95), percentile(during[p], 1.0), static_cast<long long>(during[p].size()),
                     percentile(phaseMs[p], 0.5));
    }
    state.counters["no_op_p95_ms"] = percentile(noOps, 0.95);
    state.counters["no_op_max_ms"] = percentile(noOps, 1.0);
    state.counters["export_p50_ms"] = percentile(totals, 0.5);
}
BENCHMARK(BM_SaleDuringAnExport)
    ->ArgsProduct({{20}, {1, 0}})
    ->ArgNames({"rounds", "older"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// An export of the whole shop to "done" (SQLite's online backup through the
// worker, the check that the restore takes it back, the sync, the rename),
// beside VACUUM INTO of the same shop as the sqlite3 program runs it (a
// process of its own, from its start to its end), in turn, in one run; each
// writes a new file (the export over an older backup also frees that file
// after its rename: BM_SaleDuringAnExport's rename phase). Goal: the export
// within 2 times VACUUM INTO.
static void BM_ExportBesideVacuumInto(benchmark::State& state)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        state.SkipWithError("the sqlite3 program is missing (scripts/install-deps.sh installs it)");
        for (auto _ : state) { }
        return;
    }
    QTemporaryDir out;
    DatabaseService service(wholeShop());
    service.ready().waitForFinished();
    const QString target = out.filePath(QStringLiteral("backup.db"));
    const QString vacuumed = out.filePath(QStringLiteral("vacuumed.db"));
    QList<double> exports;
    QList<double> vacuums;
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            // Each makes a new file: VACUUM INTO never replaces one.
            QFile::remove(target);
            QElapsedTimer clock;
            clock.start();
            const backup::Result taken = QCoro::waitFor(service.takeBackup(target));
            exports << double(clock.elapsed());
            if (!taken.isDone())
                state.SkipWithError(taken.reason.toStdString().c_str());
            QFile::remove(vacuumed);
            QProcess vacuum;
            clock.restart();
            vacuum.start(sqlite3, {wholeShop(), QStringLiteral("VACUUM INTO '%1'").arg(vacuumed)});
            if (!vacuum.waitForFinished(120000) || vacuum.exitCode() != 0)
                state.SkipWithError(vacuum.readAllStandardError().toStdString().c_str());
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

// What the export's check does on two connections at once, each timed
// alone on the whole shop's file: the judgement of its rows as the restore
// would judge them (one pass over each table, each unique key walked in the
// order of the file's index over it) and SQLite's quick check, which reads
// the file beside it. The check takes the longer of the two. Goal: the
// judgement no longer than the quick check.
static void BM_RowsJudgementBesideQuickCheck(benchmark::State& state)
{
    const std::string shop = backup::nativePath(wholeShop());
    QList<double> judgements;
    QList<double> quickChecks;
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            SQLite::Database db(shop, SQLite::OPEN_READONLY);
            QElapsedTimer clock;
            clock.start();
            const restore::RowsVerdict rows = restore::judgeRowsWhereTheyLie(db);
            judgements << double(clock.elapsed());
            if (!rows.judged || rows.refusal)
                state.SkipWithError("the shop's rows are not taken where they lie");
            clock.restart();
            if (!backup::passesQuickCheck(db))
                state.SkipWithError("the shop does not read back whole");
            quickChecks << double(clock.elapsed());
        }
    }
    state.counters["judgement_p50_ms"] = percentile(judgements, 0.5);
    state.counters["quick_check_p50_ms"] = percentile(quickChecks, 0.5);
    state.counters["ratio_p50"] = percentile(judgements, 0.5) / percentile(quickChecks, 0.5);
}
BENCHMARK(BM_RowsJudgementBesideQuickCheck)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
