// Cash vault, invoice titles and expenses: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_vault.h"
#include "services/database/write_job.h"

namespace mervato {

// An empty list can also mean that the read failed: the error goes to the log and not to the
// caller, so it is no proof that there are no entries.
QCoro::Task<QList<VaultTransactionModel>> DatabaseService::getTransactions(std::optional<qint64> personId,
                                                                           bool includeDeleted)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([personId, includeDeleted](SQLite::Database& c) {
            return dataops::getTransactions(c, personId, includeDeleted);
        });
        const QList<VaultTransactionModel> entries = co_await job;
        co_return entries;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getTransactions", failure);
    co_return QList<VaultTransactionModel>{};
}

// The job changes and returns its own copy of the entry. Callers should go on with the value of
// the done result, since the entry they passed in is not updated.
QCoro::Task<WriteResult<VaultTransactionModel>> DatabaseService::addTransaction(VaultTransactionModel entry)
{
    return writeResultOf(db().run([entry](SQLite::Database& c) mutable {
        dataops::addTransaction(c, entry);
        return entry;
    }));
}

QCoro::Task<WriteResult<void>> DatabaseService::updateTransaction(VaultTransactionModel entry)
{
    return writeResultOf(db().run([entry](SQLite::Database& c) { dataops::updateTransaction(c, entry); }));
}

// Nothing is thrown to the caller: a refusal or an error arrives as the text of the result, so a
// result left unread hides that the entry was not deleted.
QCoro::Task<WriteResult<void>> DatabaseService::deleteTransaction(qint64 entryId)
{
    return writeResultOf(db().run([entryId](SQLite::Database& c) { dataops::deleteTransaction(c, entryId); }));
}

// Answers at once on the calling thread from its arguments alone; unlike the reads around it, it
// needs no job and no co_await.
bool DatabaseService::isTransactionForSale(const QString& title, const std::optional<QString>& invoiceNumber,
                                           qint64 saleId)
{
    return dataops::isTransactionForSale(title, invoiceNumber, saleId);
}

bool DatabaseService::isTransactionForPurchase(const QString& title, const std::optional<QString>& invoiceNumber,
                                               qint64 purchaseId)
{
    return dataops::isTransactionForPurchase(title, invoiceNumber, purchaseId);
}

// A failure gives an empty hash, and looking up an id that is not in it with value() yields an
// invalid QDateTime, so check the date before formatting or comparing it.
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
    co_return QHash<qint64, QDateTime>{};
}

// After a failed read a total summed from this list is zero, with only the log telling why.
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

// As in addTransaction, the expense to keep is the one in the done result, as dataops::addExpense
// left it.
QCoro::Task<WriteResult<ExpenseModel>> DatabaseService::addExpense(ExpenseModel expense)
{
    return writeResultOf(db().run([expense](SQLite::Database& c) mutable {
        dataops::addExpense(c, expense);
        return expense;
    }));
}

// The job holds its own copy of the expense, so the caller may change or drop its own while the
// write is waiting.
QCoro::Task<WriteResult<void>> DatabaseService::updateExpense(ExpenseModel expense)
{
    return writeResultOf(db().run([expense](SQLite::Database& c) { dataops::updateExpense(c, expense); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::deleteExpense(qint64 expenseId)
{
    return writeResultOf(db().run([expenseId](SQLite::Database& c) { dataops::deleteExpense(c, expenseId); }));
}

} // namespace mervato
