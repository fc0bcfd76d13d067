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
#include <functional>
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

namespace {

// Rewrites a stored sale (see performAtomicSaleUpdate). `check` runs after the
// old lines gave their stock back and before anything new is written.
QList<qint64> rewriteSale(SQLite::Database& db, const QList<SaleLine>& newLines, SaleModel newHeader,
                          const SaleModel& old, qint64 saleId, const std::function<void()>& check)
{
    // The new header's money is refused before anything is given back.
    refuseNegativeSaleMoney(newHeader);
    QList<qint64> changed;
    const auto note = [&changed](qint64 productId) {
        if (!changed.contains(productId))
            changed << productId;
    };

    // 1. Give back what the stored lines still hold.
    const QString oldNotes = edits::kSaleNotesPrefix + invoiceTitleKey(old.invoiceNumber, saleId) + edits::kUndoSuffix;
    for (const SaleItemModel& line : getSaleItems(db, saleId)) {
        const double pieces =
            stillSold(line.quantity, line.returnedQuantity) * lineFactor(db, line.productName, line.isSubUnit);
        const auto product = findLiveProductByName(db, line.productName);
        if (!product || !product->id)
            continue;
        changeStock(db, *product->id, old.isReturn ? -pieces : pieces, movement::kSale, oldNotes, saleId);
        if (pieces != 0)
            note(*product->id);
    }
    if (check)
        check();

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

    // 6. The new lines take their stock: from the product with the line's id
    // when given, else from the live product of the line's name.
    const std::optional<QString> invoiceNumber = trimmedOrNone(newHeader.invoiceNumber);
    const QString newNotes = edits::kSaleNotesPrefix + invoiceTitleKey(invoiceNumber, saleId);
    for (const SaleLine& newLine : newLines) {
        SaleItemModel line = newLine.item;
        line.saleId = saleId;
        const double returned = keptReturned(line.quantity, line.returnedQuantity);
        insertSaleItem(db, line);
        if (returned > 0)
            updateSaleItemReturnQuantity(db, *line.id, returned);
        if (newLine.quickItem)
            continue;
        std::optional<ProductModel> product =
            newLine.productId ? getProduct(db, *newLine.productId) : findLiveProductByName(db, line.productName);
        if (!product || !product->id)
            continue;
        const double factor = line.isSubUnit ? double(product->unitFactor()) : 1.0;
        const double pieces = stillSold(line.quantity, returned) * factor;
        changeStock(db, *product->id, newHeader.isReturn ? pieces : -pieces, movement::kSale, newNotes, saleId);
        if (pieces != 0)
            note(*product->id);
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
    return changed;
}

} // namespace

void performAtomicSaleUpdate(SQLite::Database& db, const QList<SaleItemModel>& newLines, SaleModel newHeader,
                             const SaleModel& oldHeader)
{
    const qint64 saleId = editedId(newHeader.id, oldHeader.id);
    const SaleModel old = getSale(db, saleId).value_or(oldHeader);
    QList<SaleLine> lines;
    lines.reserve(newLines.size());
    for (const SaleItemModel& item : newLines)
        lines.append(SaleLine{item, std::nullopt});
    rewriteSale(db, lines, std::move(newHeader), old, saleId, {});
}

bool isEditableSale(const SaleModel& sale, const QList<SaleItemModel>& lines)
{
    if (sale.isDeleted || sale.isReturn || sale.isQuotation)
        return false;
    return std::none_of(lines.cbegin(), lines.cend(),
                        [](const SaleItemModel& line) { return line.returnedQuantity > 0; });
}

EditedSale editSaleAtCheckout(SQLite::Database& db, SaleModel newHeader, const QList<SaleLine>& lines,
                              bool refuseShortStock)
{
    if (!newHeader.id)
        throw std::invalid_argument("The invoice to edit has no id");
    const qint64 saleId = *newHeader.id;
    const std::optional<SaleModel> stored = getSale(db, saleId);
    if (!stored || !isEditableSale(*stored, getSaleItems(db, saleId)))
        throw EditRefused(edits::kNotEditable);

    // The balance before this sale, read here: the stored figure while the
    // customer is the same, else what the new customer owes now.
    if (!newHeader.customerId) {
        newHeader.previousBalance.reset();
    } else if (newHeader.customerId == stored->customerId) {
        newHeader.previousBalance = stored->previousBalance;
    } else {
        const QVariant balance = db::scalar(db, QStringLiteral("SELECT balance FROM persons WHERE id = ?"),
                                            {idValue(*newHeader.customerId)});
        newHeader.previousBalance =
            balance.isValid() ? std::optional<double>(balance.toDouble()) : std::optional<double>();
    }
    // Kind, identity and validity stay as stored.
    newHeader.serialNumber = stored->serialNumber;
    newHeader.isQuotation = stored->isQuotation;
    newHeader.isReturn = stored->isReturn;
    newHeader.isPointsSale = stored->isPointsSale;
    newHeader.validityDays = stored->validityDays;
    newHeader.syncId = stored->syncId;
    newHeader.isDeleted = stored->isDeleted;

    std::function<void()> check;
    if (refuseShortStock)
        check = [&db, &lines] { checkStock(db, piecesPerProduct(db, lines)); };
    EditedSale out;
    out.changedProducts = rewriteSale(db, lines, newHeader, *stored, saleId, check);
    out.sale = getSale(db, saleId).value_or(newHeader);
    return out;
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
