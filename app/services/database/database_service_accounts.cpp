// A customer's account: the money acts, each one transaction job over dataops.
#include "database_service.h"

#include "services/data/ops_customer_account.h"
#include "services/data/ops_sale_returns.h"
#include "services/database/write_job.h"

#include <QPointer>

namespace mervato {

namespace {

// An account job's end as a WriteResult: a refusal of the rules with the
// notice the account screens show for `side` (the refusals of a correction
// or an archive name no person: either side serves).
QCoro::Task<WriteResult<dataops::AccountWritten>> accountResultOf(dataops::AccountSide side,
                                                                  QFuture<dataops::AccountWrite> job)
{
    // Waits for the transaction job and turns its future into a WriteResult. `side` and `job` are
    // taken by value, so they live in the coroutine's own frame and stay valid after the calling
    // method has returned.
    const WriteResult<dataops::AccountWrite> ran = co_await writeResultOf(std::move(job));
    // A refusal of the job itself carries its own text, which is moved over to the AccountWritten
    // result type unchanged; `side` plays no part here.
    if (ran.isRefused())
        co_return WriteResult<dataops::AccountWritten>::refused(ran.refusedText());
    if (ran.isFailed())
        co_return WriteResult<dataops::AccountWritten>::failed(ran.failedText());
    // Read only after the refused and failed cases have returned. The reference points into `ran`,
    // which lives until the coroutine ends.
    const dataops::AccountWrite& written = ran.value();
    // A job can run to its end and still hold a refusal of the account rules inside its value.
    // That second kind has a code rather than a text, so the notice is looked up from the code and
    // `side`.
    if (!written.done())
        co_return WriteResult<dataops::AccountWritten>::refused(dataops::refusalNotice(written.refusal, side));
    co_return WriteResult<dataops::AccountWritten>::done({.entry = written.entry, .balance = written.balance});
}

} // namespace

// Not a coroutine itself: it starts the transaction and hands back the task of accountResultOf.
// The amount is not checked here, and an empty `date` is passed on as empty, so both are left to
// the dataops call.
QCoro::Task<WriteResult<dataops::AccountWritten>> DatabaseService::receiveCustomerPayment(qint64 customerId,
                                                                                          double amount, QString notes,
                                                                                          std::optional<QDateTime> date)
{
    // The lambda captures copies, since the job may run after this method has returned and its
    // parameters are gone.
    return accountResultOf(dataops::AccountSide::Customer,
                           db().transaction([customerId, amount, notes, date](SQLite::Database& c) {
                               return dataops::receivePayment(c, customerId, amount, notes, date);
                           }));
}

QCoro::Task<WriteResult<dataops::AccountWritten>> DatabaseService::increaseCustomerDebt(qint64 customerId,
                                                                                        double amount, QString reason,
                                                                                        std::optional<QDateTime> date)
{
    // `side` reaches only the refusal notice; the transaction never sees it.
    return accountResultOf(dataops::AccountSide::Customer,
                           db().transaction([customerId, amount, reason, date](SQLite::Database& c) {
                               return dataops::increaseDebt(c, customerId, amount, reason, date);
                           }));
}

// Unlike a payment or a debt, a discount offers the caller no date.
QCoro::Task<WriteResult<dataops::AccountWritten>> DatabaseService::grantCustomerDiscount(qint64 customerId,
                                                                                         double amount, QString notes)
{
    return accountResultOf(dataops::AccountSide::Customer,
                           db().transaction([customerId, amount, notes](SQLite::Database& c) {
                               return dataops::grantDiscount(c, customerId, amount, notes);
                           }));
}

QCoro::Task<WriteResult<dataops::AccountWritten>> DatabaseService::paySupplier(qint64 supplierId, double amount,
                                                                               QString notes,
                                                                               std::optional<QDateTime> date)
{
    // Supplier must match the dataops call below, or a refusal would show the wording meant for a
    // customer.
    return accountResultOf(dataops::AccountSide::Supplier,
                           db().transaction([supplierId, amount, notes, date](SQLite::Database& c) {
                               return dataops::payToSupplier(c, supplierId, amount, notes, date);
                           }));
}

QCoro::Task<WriteResult<dataops::AccountWritten>> DatabaseService::earnSupplierDiscount(qint64 supplierId,
                                                                                        double amount, QString notes)
{
    return accountResultOf(dataops::AccountSide::Supplier,
                           db().transaction([supplierId, amount, notes](SQLite::Database& c) {
                               return dataops::earnSupplierDiscount(c, supplierId, amount, notes);
                           }));
}

// A coroutine of its own because its job yields an optional number, not an AccountWrite, so
// accountResultOf cannot serve. `side` only words the notice; the person is found by `personId`
// alone.
QCoro::Task<WriteResult<double>> DatabaseService::editPersonDetails(dataops::AccountSide side, qint64 personId,
                                                                    QString name, QString phone, QString address)
{
    auto job = db().transaction([personId, name, phone, address](SQLite::Database& c) {
        return dataops::editPersonDetails(c, personId, name, phone, address);
    });
    QCoro::Task<WriteResult<std::optional<double>>> written = writeResultOf(std::move(job));
    const WriteResult<std::optional<double>> ran = co_await written;
    if (ran.isRefused())
        co_return WriteResult<double>::refused(ran.refusedText());
    // Refusals have already returned, so whatever is not done here is reported as a failure.
    if (!ran.isDone())
        co_return WriteResult<double>::failed(ran.failedText());
    // Tests whether a number is present, not its size: an optional holding 0.0 passes and ends as
    // done(0.0), while an empty one becomes the NoPerson refusal.
    if (!ran.value())
        co_return WriteResult<double>::refused(dataops::refusalNotice(dataops::AccountRefusal::NoPerson, side));
    co_return WriteResult<double>::done(*ran.value());
}

QCoro::Task<WriteResult<dataops::AccountWritten>> DatabaseService::correctAccountEntry(qint64 entryId, QString title,
                                                                                       double amount)
{
    // Only the entry's id is known here, not whose account it belongs to, so the side is a fixed
    // choice that affects nothing but a notice's wording.
    return accountResultOf(dataops::AccountSide::Customer,
                           db().transaction([entryId, title, amount](SQLite::Database& c) {
                               return dataops::correctEntry(c, entryId, title, amount);
                           }));
}

QCoro::Task<WriteResult<dataops::AccountWritten>> DatabaseService::archiveAccountEntry(qint64 entryId)
{
    // The id is all the job needs; the resulting entry and balance come back through
    // accountResultOf as for the other account acts.
    return accountResultOf(dataops::AccountSide::Customer, db().transaction([entryId](SQLite::Database& c) {
        return dataops::archiveEntry(c, entryId);
    }));
}

} // namespace mervato
