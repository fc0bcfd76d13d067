// Returns, cancellations and quotations: one transaction job per business
// act, over dataops (ops_sale_returns.h).
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_sale_returns.h"

namespace mervato {

namespace {

// Waits for a transaction job and sorts its end into done, refused or
// failed; nothing escapes.
template <class T>
QCoro::Task<SaleOutcome<T>> outcomeOf(QFuture<T> running)
{
    SaleOutcome<T> outcome;
    try {
        // Awaiting the future rethrows whatever ended the job, so the handlers below also see what
        // was thrown inside the transaction.
        T done = co_await running;
        outcome.done = std::move(done);
    } catch (const dataops::SaleRefused& refused) {
        // Has to stand before the catch-all, or a refusal would lose its notice and be reported in
        // `error` as a failure.
        outcome.refused = refused.notice();
    } catch (...) {
        outcome.error = dataops::failureText(std::current_exception());
    }
    co_return outcome;
}

} // namespace

// Not a coroutine itself: it starts the transaction and hands on the task of outcomeOf. The lambda
// captures by value because the job may still be running when the parameters are gone.
QCoro::Task<SaleOutcome<dataops::SaleUndone>> DatabaseService::returnSale(qint64 saleId,
                                                                          dataops::FullReturnSource source)
{
    return outcomeOf(
        db().transaction([saleId, source](SQLite::Database& c) { return dataops::returnSale(c, saleId, source); }));
}

QCoro::Task<SaleOutcome<dataops::SaleUndone>> DatabaseService::cancelSale(qint64 saleId)
{
    return outcomeOf(db().transaction([saleId](SQLite::Database& c) { return dataops::cancelSale(c, saleId); }));
}

QCoro::Task<SaleOutcome<dataops::LineReturned>> DatabaseService::returnSaleLine(dataops::LineReturnRequest request)
{
    return outcomeOf(db().transaction([request](SQLite::Database& c) { return dataops::returnSaleLine(c, request); }));
}

// The lambda is not mutable, so dataops gets header and lines as constants; what saving yields
// comes back in the SavedQuotation.
QCoro::Task<SaleOutcome<dataops::SavedQuotation>> DatabaseService::saveQuotation(SaleModel header,
                                                                                 QList<SaleItemModel> lines)
{
    return outcomeOf(
        db().transaction([header, lines](SQLite::Database& c) { return dataops::saveQuotation(c, header, lines); }));
}

QCoro::Task<SaleOutcome<bool>> DatabaseService::deleteQuotation(qint64 quotationId)
{
    // T is deduced from what the lambda returns, so dataops::deleteQuotation has to return exactly
    // bool to match the signature.
    return outcomeOf(
        db().transaction([quotationId](SQLite::Database& c) { return dataops::deleteQuotation(c, quotationId); }));
}

} // namespace mervato
