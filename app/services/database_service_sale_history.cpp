/*
 * Reads the sale history in three shapes, each as one job on the database worker that calls the
 * dataops function of the same name. The three go through one helper, which logs a failure and
 * gives an empty result, so a caller cannot tell a failed read from an empty history.
 */
#include "services/database_service.h"

#include "services/data/ops_common.h"

namespace mervato {

namespace {

// Runs `read` as one job on the worker of `db`; a failure is logged as
// "getSaleHistory error: <text>" and gives R{}.
template <class R, class F>
QCoro::Task<R> historyRead(AppDatabase& db, F read)
{
    // Keeps the exception alive beyond the handler, so it can be logged after the catch block.
    std::exception_ptr failure;
    try {
        QFuture<R> job = db.run(std::move(read));
        R result = co_await job;
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    // The name is fixed, so the log does not tell which of the three reads failed.
    dataops::logOperationError("getSaleHistory", failure);
    co_return R{};
}

} // namespace

QCoro::Task<QList<SaleHistoryRow>> DatabaseService::getSaleHistory(bool includeDeleted)
{
    return historyRead<QList<SaleHistoryRow>>(
        db(), [includeDeleted](SQLite::Database& c) { return dataops::getSaleHistory(c, includeDeleted); });
}

QCoro::Task<SaleHistory> DatabaseService::getSaleHistoryKeys(bool includeDeleted, qsizetype detailedRows,
                                                             QList<qint64> alsoDetailed)
{
    return historyRead<SaleHistory>(db(), [includeDeleted, detailedRows, alsoDetailed](SQLite::Database& c) {
        return dataops::getSaleHistoryKeys(c, includeDeleted, detailedRows, alsoDetailed);
    });
}

QCoro::Task<QList<std::pair<qint64, SaleHistory::Details>>> DatabaseService::getSaleHistoryDetails(QList<qint64> ids)
{
    return historyRead<QList<std::pair<qint64, SaleHistory::Details>>>(
        db(), [ids](SQLite::Database& c) { return dataops::getSaleHistoryDetails(c, ids); });
}

} // namespace mervato
