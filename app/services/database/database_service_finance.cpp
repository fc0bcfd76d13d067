// Finance: the expense writes with their vault entries, each in one
// transaction job, and the reads of the vault screen's ledger.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_finance.h"
#include "services/database/write_job.h"

namespace mervato {

// The expense and its vault entry share one transaction, so neither is kept without the other. The
// job's returned ExpenseModel reaches the caller inside the WriteResult, and a failure arrives
// there too.
QCoro::Task<WriteResult<ExpenseModel>> DatabaseService::recordExpense(ExpenseModel expense)
{
    return writeResultOf(
        db().transaction([expense](SQLite::Database& c) { return dataops::recordExpense(c, expense); }));
}

QCoro::Task<WriteResult<dataops::ExpenseChange>> DatabaseService::changeExpense(qint64 expenseId,
                                                                                dataops::ExpenseEdit edit)
{
    return writeResultOf(db().transaction(
        [expenseId, edit](SQLite::Database& c) { return dataops::changeExpense(c, expenseId, edit); }));
}

// The caller supplies the time of archiving, so a job that waits in the worker's queue still
// carries the moment the caller chose.
QCoro::Task<WriteResult<dataops::ExpenseArchive>> DatabaseService::archiveExpense(qint64 expenseId, QDateTime when)
{
    return writeResultOf(db().transaction(
        [expenseId, when](SQLite::Database& c) { return dataops::archiveExpense(c, expenseId, when); }));
}

// A failed read is logged and answered with a default snapshot; the caller sees no exception.
// Nothing after the await uses this, and code added there that did would need a guard such as the
// QPointer in ledgerJob.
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
    // Reached only through the handler, since a successful read has already left at its co_return.
    dataops::logOperationError("getVaultSnapshot", failure);
    co_return dataops::VaultSnapshot{};
}

// Handles failure like getVaultSnapshot, except that the fallback page must be marked complete: a
// plain default could leave the caller asking for further pages.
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

// Unlike the two reads above, this one catches nothing: a failure is rethrown to whoever awaits
// it, so an empty list comes only from a read that ran.
QCoro::Task<QList<VaultTransactionModel>> DatabaseService::getVaultLog(dataops::VaultWindow window, bool includeDeleted)
{
    auto job = db().run(
        [window, includeDeleted](SQLite::Database& c) { return dataops::vaultLog(c, window, includeDeleted); });
    const QList<VaultTransactionModel> entries = co_await job;
    co_return entries;
}

// None comes only from a read that ran, because a failure throws here as in getVaultLog.
QCoro::Task<std::optional<VaultTransactionModel>> DatabaseService::findExpenseEntry(QString title, double amount,
                                                                                    bool includeDeleted)
{
    auto job = db().run([title, amount, includeDeleted](SQLite::Database& c) {
        return dataops::latestExpenseEntry(c, title, amount, includeDeleted);
    });
    const std::optional<VaultTransactionModel> entry = co_await job;
    co_return entry;
}

} // namespace mervato
