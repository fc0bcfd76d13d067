// Purchases and purchase lines, the recording of a new purchase, its
// returns and its cancellation: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_purchases.h"
#include "services/write_job.h"

namespace mervato {

// Reads and writes purchases and their lines by handing one dataops call per method to the
// database worker. Single-step reads and writes go through run, while recording, returning and
// cancelling go through transaction, so their rows change together. Error handling differs by
// method: the purchase list logs a failure and comes back empty, the methods using writeResultOf
// give a WriteResult, and the others let the exception reach the caller. Two calls are two
// separate jobs, so steps that must succeed together belong in one transaction method.
QCoro::Task<QList<PurchaseModel>> DatabaseService::getPurchases(bool includeDeleted, std::optional<qint64> supplierId)
{
    std::exception_ptr failure;
    try {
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

QCoro::Task<std::optional<PurchaseModel>> DatabaseService::getPurchase(qint64 purchaseId)
{
    auto job = db().run([purchaseId](SQLite::Database& c) { return dataops::getPurchase(c, purchaseId); });
    // An empty optional is a normal answer, while a failed read throws; unlike the list above,
    // nothing is logged here.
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

QCoro::Task<PurchaseModel> DatabaseService::addPurchase(PurchaseModel model)
{
    // A lambda's captured copies are const unless it is mutable. The insert works on that copy,
    // which is then returned as the stored purchase, so callers should go on with the returned
    // model rather than the one they passed in.
    auto job = db().run([model](SQLite::Database& c) mutable {
        dataops::insertPurchase(c, model);
        return model;
    });
    const PurchaseModel stored = co_await job;
    co_return stored;
}

QCoro::Task<WriteResult<PurchaseItemModel>> DatabaseService::addPurchaseItem(PurchaseItemModel model)
{
    // The insert works on the lambda's own copy, as in addPurchase, but the outcome is wrapped in
    // a WriteResult. This method is a plain function, not a coroutine: it hands in the job and
    // returns the task that writeResultOf makes.
    return writeResultOf(db().run([model](SQLite::Database& c) mutable {
        dataops::insertPurchaseItem(c, model);
        return model;
    }));
}

QCoro::Task<> DatabaseService::updatePurchase(PurchaseModel model)
{
    auto job = db().run([model](SQLite::Database& c) { dataops::updatePurchase(c, model); });
    co_await job;
}

QCoro::Task<> DatabaseService::deletePurchase(qint64 purchaseId)
{
    auto job = db().run([purchaseId](SQLite::Database& c) { dataops::deletePurchase(c, purchaseId); });
    co_await job;
}

QCoro::Task<> DatabaseService::markPurchaseAsReturn(qint64 purchaseId)
{
    auto job = db().run([purchaseId](SQLite::Database& c) { dataops::markPurchaseAsReturn(c, purchaseId); });
    co_await job;
}

QCoro::Task<> DatabaseService::updatePurchaseItemReturnQuantity(qint64 lineId, double returnedQuantity)
{
    auto job = db().run([lineId, returnedQuantity](SQLite::Database& c) {
        dataops::updatePurchaseItemReturnQuantity(c, lineId, returnedQuantity);
    });
    co_await job;
}

QCoro::Task<> DatabaseService::deletePurchaseVaultTransactions(bool includeReturnRefunds,
                                                               std::optional<QString> invoiceNumber, qint64 purchaseId,
                                                               bool softDelete, std::optional<qint64> supplierId)
{
    // Designated initialisers must follow the order in which the struct declares its fields, so a
    // reordered struct needs this list reordered too. The lambda then captures the whole query by
    // value.
    const dataops::PurchasePaymentsQuery query{.includeReturnRefunds = includeReturnRefunds,
                                               .invoiceNumber = invoiceNumber,
                                               .purchaseId = purchaseId,
                                               .softDelete = softDelete,
                                               .supplierId = supplierId};
    auto job = db().transaction([query](SQLite::Database& c) { dataops::deletePurchaseVaultTransactions(c, query); });
    co_await job;
}

QCoro::Task<dataops::RecordedPurchase> DatabaseService::recordPurchase(PurchaseModel header,
                                                                       QList<dataops::PurchaseLine> lines)
{
    // Header and lines travel in one job, so a line that fails takes the header with it. Calling
    // addPurchase and then addPurchaseItem gives no such tie, as each is its own job.
    auto job =
        db().transaction([header, lines](SQLite::Database& c) { return dataops::recordPurchase(c, header, lines); });
    const dataops::RecordedPurchase recorded = co_await job;
    co_return recorded;
}

QCoro::Task<dataops::PurchaseWriteResult> DatabaseService::returnPurchase(qint64 purchaseId)
{
    auto job = db().transaction([purchaseId](SQLite::Database& c) { return dataops::returnPurchase(c, purchaseId); });
    const dataops::PurchaseWriteResult result = co_await job;
    co_return result;
}

QCoro::Task<dataops::PurchaseWriteResult> DatabaseService::returnPurchaseLine(qint64 lineId, double quantity)
{
    // Takes the id of the purchase line, not of the purchase; the quantity is passed on without a
    // range check here.
    auto job = db().transaction(
        [lineId, quantity](SQLite::Database& c) { return dataops::returnPurchaseLine(c, lineId, quantity); });
    const dataops::PurchaseWriteResult result = co_await job;
    co_return result;
}

QCoro::Task<dataops::PurchaseWriteResult> DatabaseService::cancelPurchase(qint64 purchaseId)
{
    auto job = db().transaction([purchaseId](SQLite::Database& c) { return dataops::cancelPurchase(c, purchaseId); });
    const dataops::PurchaseWriteResult result = co_await job;
    co_return result;
}

QCoro::Task<WriteResult<void>> DatabaseService::saveProductKeepingStock(ProductModel product)
{
    // Needs no try block or co_await: the transaction job goes straight to writeResultOf, and the
    // caller awaits the task it returns.
    return writeResultOf(
        db().transaction([product](SQLite::Database& c) { dataops::saveProductKeepingStock(c, product); }));
}

} // namespace mervato
