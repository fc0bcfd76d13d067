// Returns, cancellations and quotations: one transaction job per business
// act, over dataops (ops_sale_returns.h).
#include "database_service.h"

#include "services/data/ops_sale_returns.h"
#include "services/database/write_job.h"

namespace mervato {

// Not a coroutine itself: it hands the job in and returns the task of writeResultOf, which turns a
// WriteRefused thrown by dataops into a refused result and any other exception into a failed one.
// The captures are copies because the job can run on the worker after this call has returned.
QCoro::Task<WriteResult<dataops::SaleUndone>> DatabaseService::returnSale(qint64 saleId,
                                                                          dataops::FullReturnSource source)
{
    return writeResultOf(
        db().transaction([saleId, source](SQLite::Database& c) { return dataops::returnSale(c, saleId, source); }));
}

QCoro::Task<WriteResult<dataops::SaleUndone>> DatabaseService::cancelSale(qint64 saleId)
{
    return writeResultOf(db().transaction([saleId](SQLite::Database& c) { return dataops::cancelSale(c, saleId); }));
}

QCoro::Task<WriteResult<dataops::LineReturned>> DatabaseService::returnSaleLine(dataops::LineReturnRequest request)
{
    return writeResultOf(
        db().transaction([request](SQLite::Database& c) { return dataops::returnSaleLine(c, request); }));
}

// Header and lines are stored in one transaction, so an error part way leaves neither of them.
QCoro::Task<WriteResult<dataops::SavedQuotation>> DatabaseService::saveQuotation(SaleModel header,
                                                                                 QList<SaleItemModel> lines)
{
    return writeResultOf(
        db().transaction([header, lines](SQLite::Database& c) { return dataops::saveQuotation(c, header, lines); }));
}

// The bool of a done result is what dataops gave back; a refusal or an error shows in the result's
// state, not as false.
QCoro::Task<WriteResult<bool>> DatabaseService::deleteQuotation(qint64 quotationId)
{
    return writeResultOf(
        db().transaction([quotationId](SQLite::Database& c) { return dataops::deleteQuotation(c, quotationId); }));
}

} // namespace mervato
