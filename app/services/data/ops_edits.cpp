#include "services/data/ops_edits.h"

#include "data/database/table_ops.h"
#include "services/data/ops_common.h"
#include "services/data/ops_invoice_payments.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_purchases.h"
#include "services/data/ops_sales.h"
#include "services/data/ops_vault.h"

#include <algorithm>
#include <stdexcept>

namespace mervato::dataops {

namespace {

QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

// Base units in one unit of a line: the factor of the product with the
// line's name (live rows first) on a larger-unit line, else 1.
double lineFactor(SQLite::Database& db, const QString& productName, bool isSubUnit)
{
    if (!isSubUnit)
        return 1.0;
    const auto product = findProductByName(db, productName);
    return product ? double(product->unitFactor()) : 1.0;
}

// The part of a line still with the buyer: quantity less what came back.
double stillSold(double quantity, double returnedQuantity)
{
    return std::max(0.0, quantity - std::max(0.0, returnedQuantity));
}

// A returned quantity kept on a rewritten line, within 0 .. quantity.
double keptReturned(double quantity, double returnedQuantity)
{
    return std::clamp(returnedQuantity, 0.0, std::max(0.0, quantity));
}

qint64 editedId(const std::optional<qint64>& newId, const std::optional<qint64>& oldId)
{
    if (!oldId)
        throw std::invalid_argument("The invoice to edit has no id");
    if (newId && *newId != *oldId)
        throw std::invalid_argument("The edited invoice and the stored invoice are not the same invoice");
    return *oldId;
}

// The five titles under which a sale's payment may have been written.
QStringList salePaymentTitles(const std::optional<QString>& invoiceNumber, qint64 saleId)
{
    const QString id = QString::number(saleId);
    const QString key = invoiceTitleKey(invoiceNumber, saleId);
    return {
        QStringLiteral("عملية بيع #") + id, QStringLiteral("عملية بيع #") + key,     QStringLiteral("عملية بيع ") + id,
        QStringLiteral("عملية بيع ") + key, QStringLiteral("فاتورة مبيعات #") + key,
    };
}

void removeEntries(SQLite::Database& db, const QList<VaultTransaction>& entries)
{
    for (const VaultTransaction& entry : entries)
        db::execute(db, QStringLiteral("DELETE FROM vault_transactions WHERE id = ?"), {idValue(entry.id())});
}

} // namespace

void adjustProductStock(SQLite::Database& db, const QString& productName, double change, const QString& type,
                        const QString& notes, std::optional<qint64> referenceId)
{
    const auto product = findLiveProductByName(db, productName);
    if (!product || !product->id)
        return;
    changeStock(db, *product->id, change, type, notes, referenceId);
}

void performAtomicSaleUpdate(SQLite::Database& db, const QList<SaleItemModel>& newLines, SaleModel newHeader,
                             const SaleModel& oldHeader)
{
    const qint64 saleId = editedId(newHeader.id, oldHeader.id);
    const SaleModel old = getSale(db, saleId).value_or(oldHeader);

    // 1. Give back what the stored lines still hold.
    const QString oldNotes = edits::kSaleNotesPrefix + invoiceTitleKey(old.invoiceNumber, saleId) + edits::kUndoSuffix;
    for (const SaleItemModel& line : getSaleItems(db, saleId)) {
        const double pieces =
            stillSold(line.quantity, line.returnedQuantity) * lineFactor(db, line.productName, line.isSubUnit);
        adjustProductStock(db, line.productName, old.isReturn ? -pieces : pieces, movement::kSale, oldNotes, saleId);
    }

    // 2-3. Remove the old payment entries of this sale, and of no other.
    const auto names = [](const VaultTransaction& entry, const std::optional<QString>& invoiceNumber, qint64 id) {
        return entry.type() == vault::kSale && salePaymentTitles(invoiceNumber, id).contains(entry.title());
    };
    removeEntries(db,
                  ownPaymentEntries(db,
                                    InvoiceIdentity{.kind = InvoiceKind::Sale,
                                                    .id = saleId,
                                                    .invoiceNumber = old.invoiceNumber,
                                                    .personId = old.customerId,
                                                    .date = old.date},
                                    names));

    // 4-5. The header, and the lines written afresh.
    newHeader.id = saleId;
    updateSale(db, newHeader);
    db::execute(db, QStringLiteral("DELETE FROM sale_items WHERE sale_id = ?"), {idValue(saleId)});

    // 6. The new lines take their stock.
    const std::optional<QString> invoiceNumber = trimmedOrNone(newHeader.invoiceNumber);
    const QString newNotes = edits::kSaleNotesPrefix + invoiceTitleKey(invoiceNumber, saleId);
    for (SaleItemModel line : newLines) {
        line.saleId = saleId;
        const double returned = keptReturned(line.quantity, line.returnedQuantity);
        insertSaleItem(db, line);
        if (returned > 0)
            updateSaleItemReturnQuantity(db, *line.id, returned);
        const double pieces = stillSold(line.quantity, returned) * lineFactor(db, line.productName, line.isSubUnit);
        adjustProductStock(db, line.productName, newHeader.isReturn ? pieces : -pieces, movement::kSale, newNotes,
                           saleId);
    }

    // 7. The payment, as the checkout writes it.
    if (newHeader.amountPaid > 0) {
        VaultTransactionModel entry;
        entry.title = saleTransactionTitle(invoiceNumber, saleId);
        entry.amount = newHeader.amountPaid;
        entry.date = newHeader.date;
        entry.type = vault::kSale;
        entry.personId = newHeader.customerId;
        if (const auto method = trimmedOrNone(newHeader.paymentMethod))
            entry.notes = sales::kPaymentNotesPrefix + *method;
        addTransaction(db, entry);
    }

    // 8-9. Balances of the new customer and of the one it replaced.
    if (newHeader.customerId)
        recalculatePersonBalance(db, *newHeader.customerId);
    if (old.customerId && old.customerId != newHeader.customerId)
        recalculatePersonBalance(db, *old.customerId);
}

void performAtomicPurchaseUpdate(SQLite::Database& db, const QList<PurchaseItemModel>& newLines,
                                 PurchaseModel newHeader, const PurchaseModel& oldHeader)
{
    const qint64 purchaseId = editedId(newHeader.id, oldHeader.id);
    // The stored purchase, read here: an edit of a purchase that is gone, or
    // that was archived (its goods already left the stock), is refused.
    const std::optional<PurchaseModel> stored = getPurchase(db, purchaseId);
    if (!stored)
        throw std::runtime_error(edits::kPurchaseGone.toStdString());
    if (stored->isDeleted)
        throw std::runtime_error(edits::kPurchaseArchived.toStdString());
    const PurchaseModel& old = *stored;

    // 1. Take back out of stock what the stored lines still hold, each by
    // the factor it was stored with.
    const QString oldNotes =
        edits::kPurchaseNotesPrefix + invoiceTitleKey(old.invoiceNumber, purchaseId) + edits::kUndoSuffix;
    for (const PurchaseItem& row : getPurchaseItemRows(db, purchaseId)) {
        const double pieces = stillSold(row.quantity(), row.returnedQuantity()) * storedLineFactor(row);
        adjustProductStock(db, row.productName(), old.isReturn ? pieces : -pieces, movement::kPurchase, oldNotes,
                           purchaseId);
    }

    // 2. Remove the old payment entries of this purchase, and of no other.
    deletePurchaseVaultTransactions(db,
                                    PurchasePaymentsQuery{.includeReturnRefunds = false,
                                                          .invoiceNumber = old.invoiceNumber,
                                                          .purchaseId = purchaseId,
                                                          .softDelete = false,
                                                          .supplierId = old.supplierId});

    // 3-4. The header, and the lines written afresh.
    newHeader.id = purchaseId;
    updatePurchase(db, newHeader);
    db::execute(db, QStringLiteral("DELETE FROM purchase_items WHERE purchase_id = ?"), {idValue(purchaseId)});

    // 5. The new lines add their stock and link unlinked products.
    const std::optional<QString> invoiceNumber = trimmedOrNone(newHeader.invoiceNumber);
    const QString newNotes = edits::kPurchaseNotesPrefix + invoiceTitleKey(invoiceNumber, purchaseId);
    for (PurchaseItemModel line : newLines) {
        line.purchaseId = purchaseId;
        // A line read back from a stored purchase keeps the factor it was
        // stored with, so an unchanged line puts back what it took; a new
        // larger-unit line takes the product's.
        const auto product = findProductByName(db, line.productName);
        qint64 factor = 1;
        if (line.isSubUnit)
            factor = line.conversionFactor ? line.unitFactor() : (product ? product->unitFactor() : 1);
        const double returned = keptReturned(line.quantity, line.returnedQuantity);
        insertPurchaseItem(db, line, factor);
        if (returned > 0)
            updatePurchaseItemReturnQuantity(db, *line.id, returned);
        const double pieces = stillSold(line.quantity, returned) * double(factor);
        adjustProductStock(db, line.productName, newHeader.isReturn ? -pieces : pieces, movement::kPurchase, newNotes,
                           purchaseId);
        if (product && product->id && !product->supplierId && newHeader.supplierId)
            db::execute(db, QStringLiteral("UPDATE products SET supplier_id = ?, updated_at = ? WHERE id = ?"),
                        {idValue(*newHeader.supplierId), nowLocalSeconds(), idValue(*product->id)});
    }

    // 6. The payment, as the purchase save writes it.
    if (newHeader.amountPaid > 0) {
        VaultTransactionModel entry;
        entry.title = purchaseTransactionTitle(invoiceNumber, purchaseId);
        entry.amount = -newHeader.amountPaid;
        entry.date = newHeader.date;
        entry.type = vault::kPurchase;
        entry.personId = newHeader.supplierId;
        if (const auto method = trimmedOrNone(newHeader.paymentMethod))
            entry.notes = purchases::kPaymentNotesPrefix + *method;
        addTransaction(db, entry);
    }

    // 7-8. Balances of the new supplier and of the one it replaced.
    if (newHeader.supplierId)
        recalculatePersonBalance(db, *newHeader.supplierId);
    if (old.supplierId && old.supplierId != newHeader.supplierId)
        recalculatePersonBalance(db, *old.supplierId);
}

} // namespace mervato::dataops
