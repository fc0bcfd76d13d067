// Purchases and purchase lines, the recording of a new purchase, its
// returns and its cancellation: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_purchases.h"
#include "services/database/write_job.h"

namespace mervato {

namespace {

// A return's or a cancellation's job as a WriteResult: refused with the
// notice the job chose, done with what it wrote.
QCoro::Task<WriteResult<dataops::PurchaseWritten>> purchaseResultOf(QFuture<dataops::PurchaseWrite> job)
{
    // Awaiting the inner result first turns an exception from the job into a failed or refused
    // result, so the checks below need no try of their own.
    const WriteResult<dataops::PurchaseWrite> ran = co_await writeResultOf(std::move(job));
    if (ran.isFailed())
        co_return WriteResult<dataops::PurchaseWritten>::failed(ran.failedText());
    if (ran.isRefused())
        co_return WriteResult<dataops::PurchaseWritten>::refused(ran.refusedText());
    // The value may be read only now that failed and refused are ruled out. This second kind of
    // refusal is the job's own: it ran to its end and returned a notice instead of throwing.
    // Callers see both kinds alike, as a refused WriteResult.
    if (!ran.value().done())
        co_return WriteResult<dataops::PurchaseWritten>::refused(ran.value().refusal);
    co_return WriteResult<dataops::PurchaseWritten>::done(ran.value().written);
}

} // namespace

// Returns an empty list after a failure, with the cause in the log. The single-purchase reads
// below throw instead, so the two styles need different handling by the caller.
QCoro::Task<QList<PurchaseModel>> DatabaseService::getPurchases(bool includeDeleted, std::optional<qint64> supplierId)
{
    std::exception_ptr failure;
    try {
        // Built inside the coroutine and copied into the job, which may start after this statement
        // is done. Members not named here keep their defaults.
        const dataops::PurchasesFilter filter{.includeDeleted = includeDeleted, .supplierId = supplierId};
        auto job = db().run([filter](SQLite::Database& c) { return dataops::getPurchases(c, filter); });
        const QList<PurchaseModel> purchases = co_await job;
        co_return purchases;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getPurchases", failure);
    co_return QList<PurchaseModel>{};
}

// None comes only from a read that ran; an error is rethrown at the caller's co_await.
QCoro::Task<std::optional<PurchaseModel>> DatabaseService::getPurchase(qint64 purchaseId)
{
    auto job = db().run([purchaseId](SQLite::Database& c) { return dataops::getPurchase(c, purchaseId); });
    const std::optional<PurchaseModel> purchase = co_await job;
    co_return purchase;
}

QCoro::Task<QList<PurchaseItemModel>> DatabaseService::getPurchaseItems(qint64 purchaseId, bool includeDeleted)
{
    auto job = db().run([purchaseId, includeDeleted](SQLite::Database& c) {
        return dataops::getPurchaseItems(c, purchaseId, includeDeleted);
    });
    const QList<PurchaseItemModel> items = co_await job;
    co_return items;
}

// The result carries the model as it stands after the insert, so the caller should go on with that
// one: the model it passed in was copied and doesn't change.
QCoro::Task<WriteResult<PurchaseModel>> DatabaseService::addPurchase(PurchaseModel model)
{
    // Captured copies are const unless the lambda is mutable; here the insert works on the
    // captured model itself, and that same object is then returned.
    return writeResultOf(db().run([model](SQLite::Database& c) mutable {
        dataops::insertPurchase(c, model);
        return model;
    }));
}

// Follows addPurchase, for a single line. Header and lines added through these two calls are
// separate jobs, so a failed line leaves the header in place; recordPurchase writes them together.
QCoro::Task<WriteResult<PurchaseItemModel>> DatabaseService::addPurchaseItem(PurchaseItemModel model)
{
    return writeResultOf(db().run([model](SQLite::Database& c) mutable {
        dataops::insertPurchaseItem(c, model);
        return model;
    }));
}

QCoro::Task<WriteResult<void>> DatabaseService::updatePurchase(PurchaseModel model)
{
    return writeResultOf(db().run([model](SQLite::Database& c) { dataops::updatePurchase(c, model); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::deletePurchase(qint64 purchaseId)
{
    return writeResultOf(db().run([purchaseId](SQLite::Database& c) { dataops::deletePurchase(c, purchaseId); }));
}

// Reports only whether the write ran. returnPurchase is the call that can answer with a notice and
// with what it wrote.
QCoro::Task<WriteResult<void>> DatabaseService::markPurchaseAsReturn(qint64 purchaseId)
{
    return writeResultOf(db().run([purchaseId](SQLite::Database& c) { dataops::markPurchaseAsReturn(c, purchaseId); }));
}

QCoro::Task<WriteResult<void>> DatabaseService::updatePurchaseItemReturnQuantity(qint64 lineId, double returnedQuantity)
{
    return writeResultOf(db().run([lineId, returnedQuantity](SQLite::Database& c) {
        dataops::updatePurchaseItemReturnQuantity(c, lineId, returnedQuantity);
    }));
}

// The deletion is one transaction, so a failure can't leave part of the payments removed.
QCoro::Task<WriteResult<void>> DatabaseService::deletePurchaseVaultTransactions(bool includeReturnRefunds,
                                                                                std::optional<QString> invoiceNumber,
                                                                                qint64 purchaseId, bool softDelete,
                                                                                std::optional<qint64> supplierId)
{
    // Naming the members keeps the two flags from being mixed up. They must stay in the order the
    // struct declares them, or this no longer compiles.
    const dataops::PurchasePaymentsQuery query{.includeReturnRefunds = includeReturnRefunds,
                                               .invoiceNumber = invoiceNumber,
                                               .purchaseId = purchaseId,
                                               .softDelete = softDelete,
                                               .supplierId = supplierId};
    return writeResultOf(
        db().transaction([query](SQLite::Database& c) { dataops::deletePurchaseVaultTransactions(c, query); }));
}

// Header and lines succeed or fail as one: if the third of three lines throws, the header and the
// first two lines are rolled back with it.
QCoro::Task<WriteResult<dataops::RecordedPurchase>> DatabaseService::recordPurchase(PurchaseModel header,
                                                                                    QList<dataops::PurchaseLine> lines)
{
    return writeResultOf(
        db().transaction([header, lines](SQLite::Database& c) { return dataops::recordPurchase(c, header, lines); }));
}

// The job answers with a PurchaseWrite, which holds either what was written or a refusal, and
// purchaseResultOf unpacks it. Passing it to writeResultOf alone would report a refused return as
// done.
QCoro::Task<WriteResult<dataops::PurchaseWritten>> DatabaseService::returnPurchase(qint64 purchaseId)
{
    return purchaseResultOf(
        db().transaction([purchaseId](SQLite::Database& c) { return dataops::returnPurchase(c, purchaseId); }));
}

// The quantity goes to the job unchecked; a refusal decided there comes back as its notice.
QCoro::Task<WriteResult<dataops::PurchaseWritten>> DatabaseService::returnPurchaseLine(qint64 lineId, double quantity)
{
    return purchaseResultOf(db().transaction(
        [lineId, quantity](SQLite::Database& c) { return dataops::returnPurchaseLine(c, lineId, quantity); }));
}

// Takes the same route as the returns, so a cancellation the job declines reaches the caller as
// refused, not as failed.
QCoro::Task<WriteResult<dataops::PurchaseWritten>> DatabaseService::cancelPurchase(qint64 purchaseId)
{
    return purchaseResultOf(
        db().transaction([purchaseId](SQLite::Database& c) { return dataops::cancelPurchase(c, purchaseId); }));
}

// Unlike upsertProduct, this takes no movement notes, type or reference, so a caller with a stock
// change to explain needs that method instead.
QCoro::Task<WriteResult<void>> DatabaseService::saveProductKeepingStock(ProductModel product)
{
    return writeResultOf(
        db().transaction([product](SQLite::Database& c) { dataops::saveProductKeepingStock(c, product); }));
}

} // namespace mervato
