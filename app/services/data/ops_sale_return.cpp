/*
 * Takes a whole sale back in one pass: it checks the stored sale, returns the goods to stock,
 * books the refund, marks the sale and rebuilds the customer's balance. The refusals come before
 * the first write, so a refused call changes nothing. The balance is rebuilt last so that it sees
 * the refund entry and the mark, and the sale is then read again for the result.
 */
#include "ops_sale_return.h"

#include "ops_people.h"
#include "ops_products.h"
#include "ops_sales.h"
#include "ops_vault.h"

namespace mervato::dataops {

AccountSaleReturn returnSaleFromAccount(SQLite::Database& db, qint64 saleId)
{
    AccountSaleReturn out;
    const std::optional<SaleModel> stored = getSale(db, saleId);
    if (!stored) {
        out.refusal = SaleReturnRefusal::Missing;
        return out;
    }
    out.sale = *stored;
    // The order of the checks decides which refusal is reported: a sale both returned and archived
    // gives AlreadyReturned.
    if (stored->isQuotation) {
        out.refusal = SaleReturnRefusal::Quotation;
        return out;
    }
    if (stored->isReturn) {
        out.refusal = SaleReturnRefusal::AlreadyReturned;
        return out;
    }
    if (stored->isDeleted) {
        out.refusal = SaleReturnRefusal::Archived;
        return out;
    }

    // The goods still sold come back.
    const QString notes = accountreturn::kMovementNotesPrefix + QString::number(saleId);
    for (const SaleItemModel& line : getSaleItems(db, saleId)) {
        const double left = line.quantity - line.returnedQuantity;
        if (left <= 0)
            continue;
        const std::optional<ProductModel> product = findLiveProductByName(db, line.productName);
        if (!product || !product->id)
            continue;
        // A stored factor below 1 counts as 1.
        const double factor = line.isSubUnit && product->conversionFactor > 1 ? double(product->conversionFactor) : 1.0;
        // With 5 sold, 2 taken back and a factor of 12 on a larger-unit line, 36 pieces go back to
        // stock.
        changeStock(db, *product->id, left * factor, QStringLiteral("sale_return"), notes, saleId);
        if (!out.changedProducts.contains(*product->id))
            out.changedProducts.append(*product->id);
    }

    // The customer gets back what was paid.
    if (stored->amountPaid > sales::kPaidEpsilon) {
        VaultTransactionModel refund;
        refund.title = accountreturn::kRefundTitlePrefix + QString::number(saleId);
        // Negative, as money leaving the vault; out.refund holds the same amount as a positive
        // number.
        refund.amount = -stored->amountPaid;
        refund.type = accountreturn::kRefundType;
        refund.date = nowLocalSeconds();
        refund.personId = stored->customerId;
        addTransaction(db, refund);
        out.refund = stored->amountPaid;
    }

    markSaleAsReturn(db, saleId);
    if (stored->customerId)
        out.balance = recalculatePersonBalance(db, *stored->customerId);
    out.sale = getSale(db, saleId).value_or(*stored);
    return out;
}

} // namespace mervato::dataops
