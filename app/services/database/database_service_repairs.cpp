// The start-up repairs over dataops: the supplier repair in short jobs of a
// few suppliers each, each of the others one job on the worker.
#include "core/utils/log_categories.h"
#include "database_service.h"

#include "platform/key_value_store.h"
#include "services/data/ops_common.h"
#include "services/data/ops_repairs.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <SQLiteCpp/Transaction.h>
#include <chrono>

namespace mervato {

// The runs of the repairs on the current connection: a repair asked for again
// on the same connection joins the run already made or under way. A
// connection is known by its worker thread, which ends with it (a pointer to
// the database object itself could be reused by a later one).
struct DatabaseService::RepairRuns {
    QPointer<QThread> autoLinkConnection;
    QFuture<int> autoLink;
    QPointer<QThread> supplierFixConnection;
    QFuture<void> supplierFix;
};

DatabaseService::RepairRuns& DatabaseService::repairRuns()
{
    if (!m_repairRuns)
        m_repairRuns = std::make_shared<RepairRuns>();
    return *m_repairRuns;
}

QCoro::Task<int> DatabaseService::autoLinkProductsToSuppliers()
{
    RepairRuns& runs = repairRuns();
    if (runs.autoLinkConnection.isNull() || runs.autoLinkConnection != db().workerThread()) {
        runs.autoLinkConnection = db().workerThread();
        // Failures are caught in the job, so every caller joining the run
        // gets its count and only one debug line is written.
        runs.autoLink = db().run([](SQLite::Database& c) {
            try {
                SQLite::Transaction tx(c, SQLite::TransactionBehavior::IMMEDIATE);
                const int linked = dataops::autoLinkProductsToSuppliers(c);
                tx.commit();
                if (linked > 0)
                    qCDebug(lcData).noquote()
                        << QStringLiteral("Auto-linked %1 unlinked products to their suppliers.").arg(linked);
                return linked;
            } catch (...) {
                dataops::logOperationError("autoLinkProductsToSuppliers", std::current_exception());
                return 0;
            }
        });
    }
    const QFuture<int> run = runs.autoLink;
    std::exception_ptr failure;
    try {
        const int linked = co_await run;
        co_return linked;
    } catch (...) {
        failure = std::current_exception();
    }
    // The connection refused the job itself (closed, or never opened).
    dataops::logOperationError("autoLinkProductsToSuppliers", failure);
    co_return 0;
}

namespace {

// One run of the supplier repair on one connection. The suppliers are read
// first; then their rebuilds are jobs of their own, each handed to the
// worker as the one before it ends, behind the jobs handed in meanwhile: the
// start's reads and the screens' first reads wait a few milliseconds at most
// (kSupplierSliceBeforeMakingWay, or one supplier's rebuild), and a write
// the user makes goes ahead of it as of any job waiting. No transaction
// holds the run together (a job commits within kSupplierSlice): each
// supplier's rebuild is all or nothing, one that fails leaves the others to
// be rebuilt, and the first failure is written once the run has ended.
struct SupplierRepair {
    AppDatabase* database = nullptr;
    QList<qint64> suppliers;
    qsizetype next = 0;
    std::exception_ptr firstFailure;
    QPromise<void> ended;
};

// How long a job of the supplier repair goes on to the next supplier in the
// same commit: at most, and while another job waits for the worker (jobs
// keep coming while the repair writes: one that made way at once would
// commit after almost every supplier).
constexpr std::chrono::milliseconds kSupplierSlice{20};
constexpr std::chrono::milliseconds kSupplierSliceBeforeMakingWay{2};

void endSupplierRepair(SupplierRepair& repair, std::exception_ptr failure)
{
    if (!failure)
        failure = repair.firstFailure;
    if (failure)
        dataops::logOperationError("fixSupplierBalancesAndDuplicatePurchaseTxs", failure);
    repair.ended.finish();
}

// Once `step` has ended (on the worker, or at once when the connection
// refused it): the next supplier's rebuild handed in, or the run's end. A
// step the worker could not run (the file did not open, the connection
// closed) ends the run with its error.
void afterSupplierStep(const std::shared_ptr<SupplierRepair>& repair, QFuture<void> step)
{
    step.then(QtFuture::Launch::Sync, [repair](QFuture<void> done) {
        try {
            done.waitForFinished();
        } catch (...) {
            endSupplierRepair(*repair, std::current_exception());
            return;
        }
        if (repair->next >= repair->suppliers.size()) {
            endSupplierRepair(*repair, {});
            return;
        }
        afterSupplierStep(repair, repair->database->run([repair](SQLite::Database& c) {
            // The rebuilds that correct something write, and a commit of
            // their own each would cost a sync of the disk each (a first
            // start correcting thousands of suppliers would wait a minute):
            // the next supplier's rebuild follows in the same commit, for
            // kSupplierSlice at most, and once the job has run
            // kSupplierSliceBeforeMakingWay only while nothing else waits
            // for the worker. A job handed in meanwhile waits that long, or
            // the supplier under way.
            const auto began = std::chrono::steady_clock::now();
            SQLite::Transaction slice(c);
            do {
                const qint64 supplier = repair->suppliers.at(repair->next++);
                try {
                    dataops::rebuildSupplierBalance(c, supplier);
                } catch (...) {
                    if (!repair->firstFailure)
                        repair->firstFailure = std::current_exception();
                }
                const auto ran = std::chrono::steady_clock::now() - began;
                if (ran >= kSupplierSlice
                    || (ran >= kSupplierSliceBeforeMakingWay && repair->database->hasWaitingJobs()))
                    break;
            } while (repair->next < repair->suppliers.size());
            slice.commit();
        }));
    });
}

// Starts a run of the supplier repair on `database`; the future settles when
// it has ended, and never fails (the run writes its own failure).
QFuture<void> startSupplierRepair(AppDatabase& database)
{
    auto repair = std::make_shared<SupplierRepair>();
    repair->database = &database;
    repair->ended.start();
    QFuture<void> ended = repair->ended.future();
    afterSupplierStep(
        repair, database.run([repair](SQLite::Database& c) { repair->suppliers = dataops::suppliersToRebuild(c); }));
    return ended;
}

} // namespace

QCoro::Task<> DatabaseService::fixSupplierBalancesAndDuplicatePurchaseTxs()
{
    RepairRuns& runs = repairRuns();
    if (runs.supplierFixConnection.isNull() || runs.supplierFixConnection != db().workerThread()) {
        runs.supplierFixConnection = db().workerThread();
        runs.supplierFix = startSupplierRepair(db());
    }
    const QFuture<void> run = runs.supplierFix;
    co_await run;
}

QCoro::Task<> DatabaseService::fixHistoricalSaleItemsCost(KeyValueStore* store)
{
    KeyValueStore& kv = store ? *store : KeyValueStore::instance();
    const QJsonValue done = kv.value(dataops::historicalCost::kDoneKey);
    if (done.isBool() && done.toBool())
        co_return;
    std::exception_ptr failure;
    try {
        auto job = db().run([](SQLite::Database& c) { return dataops::fixHistoricalSaleItemsCost(c); });
        co_await job;
        QFuture<KeyValueStore::Commit> marking = kv.write(dataops::historicalCost::kDoneKey, QJsonValue(true));
        const KeyValueStore::Commit marked = co_await marking;
        if (!marked.stored)
            throw std::runtime_error("the key-value store could not be written");
        qCDebug(lcData).noquote() << QStringLiteral("fixHistoricalSaleItemsCost completed successfully.");
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("fixHistoricalSaleItemsCost", failure);
}

} // namespace mervato
