// A customer's account: the money acts, each one transaction job over dataops.
#include "database_service.h"

#include "services/data/ops_customer_account.h"
#include "services/data/ops_sale_returns.h"

#include <QPointer>

namespace mervato {

// Runs the money acts on customer and supplier accounts, plus corrections, archiving and person
// edits. Each method copies its arguments into a lambda, hands it to db().transaction and suspends
// until the worker has run it, so the job shares no state with the waiting coroutine. The dataops
// call inside does all the work on the worker's connection, and its result is returned unchanged.
// Nothing is caught here: an exception from the job comes out of the co_await and reaches the
// caller.
QCoro::Task<dataops::AccountWrite> DatabaseService::receiveCustomerPayment(qint64 customerId, double amount,
                                                                           QString notes, std::optional<QDateTime> date)
{
    auto job = db().transaction([customerId, amount, notes, date](SQLite::Database& c) {
        return dataops::receivePayment(c, customerId, amount, notes, date);
    });
    const dataops::AccountWrite written = co_await job;
    co_return written;
}

QCoro::Task<dataops::AccountWrite> DatabaseService::increaseCustomerDebt(qint64 customerId, double amount,
                                                                         QString reason, std::optional<QDateTime> date)
{
    // An absent date goes to dataops as an empty optional; this layer fills in no default, so the
    // choice of date stays in one place.
    auto job = db().transaction([customerId, amount, reason, date](SQLite::Database& c) {
        return dataops::increaseDebt(c, customerId, amount, reason, date);
    });
    const dataops::AccountWrite written = co_await job;
    co_return written;
}

QCoro::Task<dataops::AccountWrite> DatabaseService::grantCustomerDiscount(qint64 customerId, double amount,
                                                                          QString notes)
{
    // No date is taken, unlike a payment or a debt increase, so a caller cannot choose one for a
    // discount through this method.
    auto job = db().transaction([customerId, amount, notes](SQLite::Database& c) {
        return dataops::grantDiscount(c, customerId, amount, notes);
    });
    const dataops::AccountWrite written = co_await job;
    co_return written;
}

QCoro::Task<dataops::AccountWrite> DatabaseService::paySupplier(qint64 supplierId, double amount, QString notes,
                                                                std::optional<QDateTime> date)
{
    auto job = db().transaction([supplierId, amount, notes, date](SQLite::Database& c) {
        return dataops::payToSupplier(c, supplierId, amount, notes, date);
    });
    const dataops::AccountWrite written = co_await job;
    co_return written;
}

QCoro::Task<dataops::AccountWrite> DatabaseService::earnSupplierDiscount(qint64 supplierId, double amount,
                                                                         QString notes)
{
    auto job = db().transaction([supplierId, amount, notes](SQLite::Database& c) {
        return dataops::earnSupplierDiscount(c, supplierId, amount, notes);
    });
    const dataops::AccountWrite written = co_await job;
    co_return written;
}

QCoro::Task<std::optional<double>> DatabaseService::editPersonDetails(qint64 personId, QString name, QString phone,
                                                                      QString address)
{
    auto job = db().transaction([personId, name, phone, address](SQLite::Database& c) {
        return dataops::editPersonDetails(c, personId, name, phone, address);
    });
    // An empty optional is an ordinary answer from dataops and is handed on as it is; a failed job
    // throws instead, so the two stay distinct.
    const std::optional<double> balance = co_await job;
    co_return balance;
}

QCoro::Task<dataops::AccountWrite> DatabaseService::correctAccountEntry(qint64 entryId, QString title, double amount)
{
    // Only the entry's id is passed, not the person's, so a caller needs no account at hand.
    auto job = db().transaction(
        [entryId, title, amount](SQLite::Database& c) { return dataops::correctEntry(c, entryId, title, amount); });
    const dataops::AccountWrite written = co_await job;
    co_return written;
}

QCoro::Task<dataops::AccountWrite> DatabaseService::archiveAccountEntry(qint64 entryId)
{
    auto job = db().transaction([entryId](SQLite::Database& c) { return dataops::archiveEntry(c, entryId); });
    const dataops::AccountWrite written = co_await job;
    co_return written;
}

} // namespace mervato
