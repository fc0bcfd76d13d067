#pragma once
// The data service's plain reads (those that do not use the sales ledger):
// one job on the worker, in one read transaction, logged and empty on
// failure. Used by the service's own files only.
#include "core/utils/taken_result.h"
#include "data/database/app_database.h"
#include "services/data/ops_common.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <SQLiteCpp/Transaction.h>
#include <exception>
#include <utility>

namespace mervato {

// Runs `read(connection)` inside one read transaction: the file's shared
// lock is taken once for all the statements of a read, not again by each
// of them (and they all see the same state of the file).
template <class F>
auto inOneRead(SQLite::Database& c, F&& read)
{
    SQLite::Transaction tx(c, SQLite::TransactionBehavior::DEFERRED);
    auto result = read();
    tx.commit();
    return result;
}

// Awaits `job` and takes its result out of it; a failure is logged as
// "<operation> error: <text>" and gives R{}.
template <class R>
QCoro::Task<R> loggedJob(const char* operation, QFuture<R> job)
{
    std::exception_ptr failure;
    try {
        R result = co_await takenResult(std::move(job));
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError(operation, failure);
    co_return R{};
}

// compute(connection) as one job in one read; logged and R{} on failure.
template <class R, class F>
QCoro::Task<R> plainRead(AppDatabase& database, const char* operation, F compute)
{
    return loggedJob<R>(operation, database.run([compute = std::move(compute)](SQLite::Database& c) {
        return inOneRead(c, [&] { return compute(c); });
    }));
}

} // namespace mervato
