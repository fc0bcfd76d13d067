// Edits of saved invoices, each one transaction job over dataops.
#include "database_service.h"

#include "services/data/ops_edits.h"

namespace mervato {

// Rewrites a saved sale or purchase in one transaction job, so new lines and header take effect
// together or not at all. The old header is not read here: the caller must pass the header as it
// stood before the edit. Failures leave through the co_await.
QCoro::Task<> DatabaseService::performAtomicSaleUpdate(QList<SaleItemModel> newLines, SaleModel newHeader,
                                                       SaleModel oldHeader)
{
    auto job = db().transaction([newLines, newHeader, oldHeader](SQLite::Database& c) {
        dataops::performAtomicSaleUpdate(c, newLines, newHeader, oldHeader);
    });
    co_await job;
}

QCoro::Task<> DatabaseService::performAtomicPurchaseUpdate(QList<PurchaseItemModel> newLines, PurchaseModel newHeader,
                                                           PurchaseModel oldHeader)
{
    auto job = db().transaction([newLines, newHeader, oldHeader](SQLite::Database& c) {
        dataops::performAtomicPurchaseUpdate(c, newLines, newHeader, oldHeader);
    });
    co_await job;
}

} // namespace mervato
