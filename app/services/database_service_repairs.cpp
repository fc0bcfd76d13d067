#include "database_service.h"

namespace mervato {

// The start-up repairs arrive with the products, people and purchases
// operations they repair; until then they have nothing to do.
QCoro::Task<> DatabaseService::autoLinkProductsToSuppliers()
{
    co_return;
}

QCoro::Task<> DatabaseService::fixHistoricalSaleItemsCost()
{
    co_return;
}

QCoro::Task<> DatabaseService::fixSupplierBalancesAndDuplicatePurchaseTxs()
{
    co_return;
}

} // namespace mervato
