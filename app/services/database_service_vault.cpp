// Cash vault, invoice titles and expenses: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_vault.h"

namespace mervato {

// The reads of this group catch their failures: the caller gets an empty list, the same as when
// nothing matches, and only the log tells the two apart. The writes below catch nothing, so their
// failures reach whoever awaits them.
QCoro::Task<QList<VaultTransactionModel>> DatabaseService::getTransactions(std::optional<qint64> personId,
                                                                           bool includeDeleted)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([personId, includeDeleted](SQLite::Database& c) {
            return dataops::getTransactions(c, personId, includeDeleted);
        });
        // A failed job rethrows at this await, inside the try block.
        const QList<VaultTransactionModel> entries = co_await job;
        co_return entries;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getTransactions", failure);
    co_return QList<VaultTransactionModel>{};
}

QCoro::Task<VaultTransactionModel> DatabaseService::addTransaction(VaultTransactionModel entry)
{
    // `mutable` makes the job's own copy changeable, and that copy is returned, so whatever
    // dataops fills in reaches the caller. The entry the caller passed stays as it was.
    auto job = db().run([entry](SQLite::Database& c) mutable {
        dataops::addTransaction(c, entry);
        return entry;
    });
    const VaultTransactionModel saved = co_await job;
    co_return saved;
}

QCoro::Task<> DatabaseService::updateTransaction(VaultTransactionModel entry)
{
    auto job = db().run([entry](SQLite::Database& c) { dataops::updateTransaction(c, entry); });
    // Nothing is returned, but the await is still needed: it ends the task only after the job, and
    // it rethrows the job's failure to the caller.
    co_await job;
}

QCoro::Task<> DatabaseService::deleteTransaction(qint64 entryId)
{
    auto job = db().run([entryId](SQLite::Database& c) { dataops::deleteTransaction(c, entryId); });
    co_await job;
}

bool DatabaseService::isTransactionForSale(const QString& title, const std::optional<QString>& invoiceNumber,
                                           qint64 saleId)
{
    // Works on its arguments alone: no connection is passed and no job started, so the answer
    // comes at once and needs no await.
    return dataops::isTransactionForSale(title, invoiceNumber, saleId);
}

bool DatabaseService::isTransactionForPurchase(const QString& title, const std::optional<QString>& invoiceNumber,
                                               qint64 purchaseId)
{
    return dataops::isTransactionForPurchase(title, invoiceNumber, purchaseId);
}

QCoro::Task<QHash<qint64, QDateTime>> DatabaseService::getLastTransactionDates()
{
    std::exception_ptr failure;
    try {
        auto job = db().run([](SQLite::Database& c) { return dataops::getLastTransactionDates(c); });
        const QHash<qint64, QDateTime> dates = co_await job;
        co_return dates;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getLastTransactionDates", failure);
    // After a failure the hash is empty, so a missing date may also mean that the read failed.
    co_return QHash<qint64, QDateTime>{};
}

QCoro::Task<QList<ExpenseModel>> DatabaseService::getExpenses()
{
    std::exception_ptr failure;
    try {
        auto job = db().run([](SQLite::Database& c) { return dataops::getExpenses(c); });
        const QList<ExpenseModel> expenses = co_await job;
        co_return expenses;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getExpenses", failure);
    co_return QList<ExpenseModel>{};
}

QCoro::Task<ExpenseModel> DatabaseService::addExpense(ExpenseModel expense)
{
    // As in addTransaction, the job changes and returns its own copy, so callers should go on with
    // the returned expense rather than the one they passed.
    auto job = db().run([expense](SQLite::Database& c) mutable {
        dataops::addExpense(c, expense);
        return expense;
    });
    const ExpenseModel saved = co_await job;
    co_return saved;
}

QCoro::Task<> DatabaseService::updateExpense(ExpenseModel expense)
{
    auto job = db().run([expense](SQLite::Database& c) { dataops::updateExpense(c, expense); });
    co_await job;
}

QCoro::Task<> DatabaseService::deleteExpense(qint64 expenseId)
{
    // The id is captured by value, since the job runs apart from this call.
    auto job = db().run([expenseId](SQLite::Database& c) { dataops::deleteExpense(c, expenseId); });
    co_await job;
}

} // namespace mervato
