// Sales and sale lines, and the recording of a new sale: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_edits.h"
#include "services/data/ops_sales.h"
#include "services/database/write_job.h"

#include <QPointer>

namespace mervato {

// A failure is logged and answered with an empty list, so the caller cannot tell it from a filter
// that matched nothing.
QCoro::Task<QList<SaleModel>> DatabaseService::getSales(std::optional<qint64> customerId, bool includeDeleted,
                                                        std::optional<bool> isQuotation)
{
    std::exception_ptr failure;
    try {
        const dataops::SalesFilter filter{
            .customerId = customerId, .includeDeleted = includeDeleted, .isQuotation = isQuotation};
        auto job = db().run([filter](SQLite::Database& c) { return dataops::getSales(c, filter); });
        const QList<SaleModel> sales = co_await job;
        co_return sales;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getSales", failure);
    co_return QList<SaleModel>{};
}

// Unlike getSales, this catches nothing: an error in the job is thrown again by the co_await and
// reaches whoever awaits the task. getSaleItems and getNextSerialNumber behave the same way.
QCoro::Task<std::optional<SaleModel>> DatabaseService::getSale(qint64 saleId)
{
    auto job = db().run([saleId](SQLite::Database& c) { return dataops::getSale(c, saleId); });
    const std::optional<SaleModel> sale = co_await job;
    co_return sale;
}

QCoro::Task<QList<SaleItemModel>> DatabaseService::getSaleItems(qint64 saleId, bool includeDeleted)
{
    auto job = db().run(
        [saleId, includeDeleted](SQLite::Database& c) { return dataops::getSaleItems(c, saleId, includeDeleted); });
    const QList<SaleItemModel> items = co_await job;
    co_return items;
}

// All the ids go into one job, so a failure empties the whole hash and not just one sale's entry.
QCoro::Task<QHash<qint64, QList<SaleItemModel>>> DatabaseService::getMultiSaleItems(QList<qint64> saleIds)
{
    std::exception_ptr failure;
    try {
        auto job = db().run([saleIds](SQLite::Database& c) { return dataops::getMultiSaleItems(c, saleIds); });
        const QHash<qint64, QList<SaleItemModel>> items = co_await job;
        co_return items;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getMultiSaleItems", failure);
    co_return QHash<qint64, QList<SaleItemModel>>{};
}

// The number is read in a job apart from the one that inserts, so a sale added in between can
// change the answer; addSale does not take its number from here.
QCoro::Task<qint64> DatabaseService::getNextSerialNumber(bool isQuotation)
{
    auto job = db().run([isQuotation](SQLite::Database& c) { return dataops::getNextSerialNumber(c, isQuotation); });
    const qint64 next = co_await job;
    co_return next;
}

QCoro::Task<WriteResult<SaleModel>> DatabaseService::addSale(SaleModel model)
{
    // The serial number is read and used in the same job, so two sales added
    // in quick succession never share one.
    return writeResultOf(db().transaction([model](SQLite::Database& c) mutable {
        // The lambda is mutable so that the insert can work on the job's own copy; the done result
        // carries that copy back as insertSale left it.
        dataops::insertSale(c, model);
        return model;
    }));
}

QCoro::Task<WriteResult<SaleItemModel>> DatabaseService::addSaleItem(SaleItemModel model)
{
    return writeResultOf(db().run([model](SQLite::Database& c) mutable {
        dataops::insertSaleItem(c, model);
        return model;
    }));
}

// With no value to give back, a done result says only that the job ended without throwing.
QCoro::Task<WriteResult<void>> DatabaseService::updateSale(SaleModel model)
{
    return writeResultOf(db().run([model](SQLite::Database& c) { dataops::updateSale(c, model); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::deleteSale(qint64 saleId)
{
    return writeResultOf(db().run([saleId](SQLite::Database& c) { dataops::deleteSale(c, saleId); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::markSaleAsReturn(qint64 saleId)
{
    return writeResultOf(db().run([saleId](SQLite::Database& c) { dataops::markSaleAsReturn(c, saleId); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::updateSaleItemReturnQuantity(qint64 lineId, double returnedQuantity)
{
    return writeResultOf(db().run([lineId, returnedQuantity](SQLite::Database& c) {
        dataops::updateSaleItemReturnQuantity(c, lineId, returnedQuantity);
    }));
}

// The last four arguments are all doubles passed on by position, so two of them swapped would
// still compile.
QCoro::Task<WriteResult<void>> DatabaseService::convertSaleItemToPieceUnit(qint64 lineId, QString unitName,
                                                                           double costPrice, double price,
                                                                           double quantity, double returnedQuantity)
{
    return writeResultOf(db().run([=](SQLite::Database& c) {
        dataops::convertSaleItemToPieceUnit(c, lineId, unitName, costPrice, price, quantity, returnedQuantity);
    }));
}

QCoro::Task<WriteResult<dataops::RecordedSale>> DatabaseService::recordSale(SaleModel header,
                                                                            QList<dataops::SaleLine> lines,
                                                                            dataops::SaleRecordOptions options)
{
    // The service can be destroyed while the job is awaited. This pointer turns null then, so the
    // code after the co_await goes through it and not through this.
    QPointer<DatabaseService> self(this);
    QCoro::Task<WriteResult<dataops::RecordedSale>> job = writeResultOf(db().transaction(
        [header, lines, options](SQLite::Database& c) { return dataops::recordSale(c, header, lines, options); }));
    WriteResult<dataops::RecordedSale> recorded = co_await job;
    // Only a stored sale is announced, and before the result is returned: when the caller goes on,
    // productsChangedSince already knows of the changed products. If the service is gone, the
    // result is still handed back.
    if (self && recorded.isDone())
        self->announceProductChanges(recorded.value().changedProducts);
    co_return recorded;
}

QCoro::Task<WriteResult<dataops::EditedSale>> DatabaseService::editSaleAtCheckout(SaleModel newHeader,
                                                                                  QList<dataops::SaleLine> lines,
                                                                                  bool refuseShortStock)
{
    QPointer<DatabaseService> self(this);
    QCoro::Task<WriteResult<dataops::EditedSale>> job =
        writeResultOf(db().transaction([newHeader, lines, refuseShortStock](SQLite::Database& c) {
            return dataops::editSaleAtCheckout(c, newHeader, lines, refuseShortStock);
        }));
    WriteResult<dataops::EditedSale> edited = co_await job;
    // A refused or failed edit holds no value, so isDone() has to be asked before value().
    if (self && edited.isDone())
        self->announceProductChanges(edited.value().changedProducts);
    co_return edited;
}

// A mark counts the product ids announced so far, and m_productLogStart is the mark of the oldest
// id still in the log. With a log start of 100 and five ids kept, the current mark is 105: mark
// 103 gives the ids at positions 3 and 4, and 105 gives an empty list. 106 and 99 give nullopt,
// meaning the log cannot answer, which is not the same as no change.
std::optional<QList<qint64>> DatabaseService::productsChangedSince(quint64 mark) const
{
    if (mark > m_productMark)
        return std::nullopt;
    if (mark < m_productLogStart)
        return std::nullopt;
    QList<qint64> out;
    // The two checks above keep this unsigned subtraction from wrapping. A product announced
    // several times is listed once, at its first place.
    for (qsizetype i = qsizetype(mark - m_productLogStart); i < m_productLog.size(); ++i) {
        if (!out.contains(m_productLog.at(i)))
            out << m_productLog.at(i);
    }
    return out;
}

// The mark grows by the number of ids, repeats included, not by one per call. Trimming moves the
// log's start by as many ids as it drops, so start plus size stays equal to the mark: two ids over
// the limit drop the two oldest and raise the start by 2.
void DatabaseService::announceProductChanges(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    m_productLog << ids;
    m_productMark += quint64(ids.size());
    if (m_productLog.size() > kProductLogLimit) {
        const qsizetype drop = m_productLog.size() - kProductLogLimit;
        m_productLog.remove(0, drop);
        m_productLogStart += quint64(drop);
    }
    // Emitted last, so that a directly connected slot asking productsChangedSince finds the log
    // and mark up to date. The signal carries the full list even when trimming dropped some of it
    // from the log.
    emit productsChanged(ids);
}

} // namespace mervato
