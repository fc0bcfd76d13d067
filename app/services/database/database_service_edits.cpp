// Edits of saved invoices, each one transaction job over dataops.
#include "database_service.h"

#include "services/data/ops_edits.h"
#include "services/database/write_job.h"

namespace mervato {

// Replaces a saved sale's lines and header in one transaction, so a failure partway leaves the
// invoice as it was. The job runs on the worker after this call may have returned, hence the
// copies in the capture list.
QCoro::Task<WriteResult<void>> DatabaseService::performAtomicSaleUpdate(QList<SaleItemModel> newLines,
                                                                        SaleModel newHeader, SaleModel oldHeader)
{
    return writeResultOf(db().transaction([newLines, newHeader, oldHeader](SQLite::Database& c) {
        dataops::performAtomicSaleUpdate(c, newLines, newHeader, oldHeader);
    }));
}

// Both headers have the same type, so swapping new and old would still compile; keep the order
// dataops expects.
QCoro::Task<WriteResult<void>> DatabaseService::performAtomicPurchaseUpdate(QList<PurchaseItemModel> newLines,
                                                                            PurchaseModel newHeader,
                                                                            PurchaseModel oldHeader)
{
    return writeResultOf(db().transaction([newLines, newHeader, oldHeader](SQLite::Database& c) {
        dataops::performAtomicPurchaseUpdate(c, newLines, newHeader, oldHeader);
    }));
}

} // namespace mervato
