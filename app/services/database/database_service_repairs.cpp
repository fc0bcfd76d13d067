// The start-up repairs: each one job on the worker over dataops.
#include "core/utils/log_categories.h"
#include "database_service.h"

#include "platform/key_value_store.h"
#include "services/data/ops_common.h"
#include "services/data/ops_repairs.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QThread>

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

QCoro::Task<> DatabaseService::fixSupplierBalancesAndDuplicatePurchaseTxs()
{
    RepairRuns& runs = repairRuns();
    if (runs.supplierFixConnection.isNull() || runs.supplierFixConnection != db().workerThread()) {
        runs.supplierFixConnection = db().workerThread();
        runs.supplierFix = db().run([](SQLite::Database& c) {
            try {
                dataops::fixSupplierBalances(c);
            } catch (...) {
                dataops::logOperationError("fixSupplierBalancesAndDuplicatePurchaseTxs", std::current_exception());
            }
        });
    }
    const QFuture<void> run = runs.supplierFix;
    std::exception_ptr failure;
    try {
        co_await run;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("fixSupplierBalancesAndDuplicatePurchaseTxs", failure);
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
