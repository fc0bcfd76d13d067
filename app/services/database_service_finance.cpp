// Finance: the expense writes with their vault entries, each in one
// transaction job, and the reads of the vault screen's ledger.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_finance.h"

namespace mervato {

// Writes expenses in transaction jobs and reads the vault's entries in plain run jobs. The three
// writes never let a job's exception out: they return a struct with either the result or the
// failure's text filled in, so callers must look at the error before using the result. The
// snapshot and the log page log a failure and return a fallback value, while the last two reads
// pass it on to the caller.
QCoro::Task<Inserted<ExpenseModel>> DatabaseService::recordExpense(ExpenseModel expense)
{
    std::exception_ptr failure;
    try {
        auto job = db().transaction([expense](SQLite::Database& c) { return dataops::recordExpense(c, expense); });
        const ExpenseModel stored = co_await job;
        co_return Inserted<ExpenseModel>{.stored = stored};
    } catch (...) {
        // The handler only keeps the exception; control then falls out of the try block to the
        // error return below. That return is reached only after a failure, since success has
        // already left through co_return.
        failure = std::current_exception();
    }
    co_return Inserted<ExpenseModel>{.error = dataops::failureText(failure)};
}

QCoro::Task<DatabaseService::ExpenseChanged> DatabaseService::changeExpense(qint64 expenseId, dataops::ExpenseEdit edit)
{
    std::exception_ptr failure;
    try {
        auto job = db().transaction(
            [expenseId, edit](SQLite::Database& c) { return dataops::changeExpense(c, expenseId, edit); });
        const dataops::ExpenseChange change = co_await job;
        // Only the change is set, so the error member keeps its default; the failure path does the
        // reverse.
        co_return ExpenseChanged{.change = change};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ExpenseChanged{.error = dataops::failureText(failure)};
}

QCoro::Task<DatabaseService::ExpenseArchived> DatabaseService::archiveExpense(qint64 expenseId, QDateTime when)
{
    std::exception_ptr failure;
    try {
        // The time of archiving comes from the caller and is passed through; no clock is read
        // here.
        auto job = db().transaction(
            [expenseId, when](SQLite::Database& c) { return dataops::archiveExpense(c, expenseId, when); });
        const dataops::ExpenseArchive archive = co_await job;
        co_return ExpenseArchived{.archive = archive};
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ExpenseArchived{.error = dataops::failureText(failure)};
}

QCoro::Task<dataops::VaultSnapshot> DatabaseService::getVaultSnapshot(dataops::VaultSnapshotRequest request)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([request](SQLite::Database& c) { return dataops::vaultSnapshot(c, request); });
        const dataops::VaultSnapshot snapshot = co_await job;
        co_return snapshot;
    } catch (...) {
        failure = std::current_exception();
    }
    // The caller receives a default-built snapshot after a failure, so the cause is recorded only
    // by this log call.
    dataops::logOperationError("getVaultSnapshot", failure);
    co_return dataops::VaultSnapshot{};
}

QCoro::Task<dataops::VaultLogPage> DatabaseService::getVaultLogPage(dataops::VaultLogRequest request)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([request](SQLite::Database& c) { return dataops::vaultLogPage(c, request); });
        const dataops::VaultLogPage page = co_await job;
        co_return page;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getVaultLogPage", failure);
    // Nothing more is offered after a failed read.
    co_return dataops::VaultLogPage{.complete = true};
}

QCoro::Task<QList<VaultTransactionModel>> DatabaseService::getVaultLog(dataops::VaultWindow window, bool includeDeleted)
{
    // No try block here, unlike the snapshot and page reads: a failed read throws to the caller
    // and cannot be mistaken for an empty vault log.
    auto job = db().run(
        [window, includeDeleted](SQLite::Database& c) { return dataops::vaultLog(c, window, includeDeleted); });
    const QList<VaultTransactionModel> entries = co_await job;
    co_return entries;
}

QCoro::Task<std::optional<VaultTransactionModel>> DatabaseService::findExpenseEntry(QString title, double amount,
                                                                                    bool includeDeleted)
{
    auto job = db().run([title, amount, includeDeleted](SQLite::Database& c) {
        return dataops::latestExpenseEntry(c, title, amount, includeDeleted);
    });
    // Empty when dataops returns no entry; a failed read throws instead.
    const std::optional<VaultTransactionModel> entry = co_await job;
    co_return entry;
}

} // namespace mervato
