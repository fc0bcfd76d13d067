#include "services/data/ops_purchases.h"

#include "data/database/table_ops.h"
#include "services/data/ops_common.h"
#include "services/data/ops_invoice_payments.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_vault.h"

namespace mervato::dataops {

namespace {

QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

} // namespace

PurchaseModel purchaseFromRow(const Purchase& row)
{
    PurchaseModel m;
    m.id = row.id();
    m.date = row.date();
    m.total = row.total();
    m.discount = row.discount();
    m.amountPaid = row.amountPaid();
    m.itemsCount = row.itemsCount();
    m.supplierId = row.supplierId();
    m.isReturn = row.isReturn();
    m.paymentType = row.paymentType();
    m.syncId = row.syncId();
    m.isDeleted = row.isDeleted();
    m.updatedAt = row.updatedAt();
    m.invoiceNumber = row.invoiceNumber();
    m.previousBalance = row.previousBalance();
    m.notes = row.notes();
    m.paymentMethod = row.paymentMethod();
    return m;
}

PurchaseItemModel purchaseItemFromRow(const PurchaseItem& row)
{
    PurchaseItemModel m;
    m.id = row.id();
    m.purchaseId = row.purchaseId();
    m.productName = row.productName();
    m.costPrice = row.costPrice();
    m.salePrice = row.salePrice();
    m.quantity = row.quantity();
    m.category = row.category();
    m.unit = row.unit();
    m.syncId = row.syncId();
    m.returnedQuantity = row.returnedQuantity();
    m.isDeleted = row.isDeleted();
    m.salePriceWholesale = row.salePriceWholesale();
    m.salePriceHalfWholesale = row.salePriceHalfWholesale();
    m.isSubUnit = row.isSubUnit();
    return m;
}

QList<PurchaseModel> getPurchases(SQLite::Database& db, const PurchasesFilter& filter)
{
    QStringList where;
    db::Binds binds;
    if (!filter.includeDeleted)
        where << QStringLiteral("is_deleted = 0");
    if (filter.supplierId) {
        where << QStringLiteral("supplier_id = ?");
        binds << idValue(*filter.supplierId);
    }
    QList<PurchaseModel> out;
    for (const Purchase& row :
         db::select<Purchase>(db, where.join(QStringLiteral(" AND ")), binds, QStringLiteral("date DESC, id DESC")))
        out << purchaseFromRow(row);
    return out;
}

std::optional<PurchaseModel> getPurchase(SQLite::Database& db, qint64 purchaseId)
{
    const auto row = db::selectOne<Purchase>(db, QStringLiteral("id = ?"), {idValue(purchaseId)});
    if (!row)
        return std::nullopt;
    return purchaseFromRow(*row);
}

QList<PurchaseItem> getPurchaseItemRows(SQLite::Database& db, qint64 purchaseId, bool includeDeleted)
{
    const QString where =
        includeDeleted ? QStringLiteral("purchase_id = ?") : QStringLiteral("purchase_id = ? AND is_deleted = 0");
    return db::select<PurchaseItem>(db, where, {idValue(purchaseId)}, QStringLiteral("id"));
}

QList<PurchaseItemModel> getPurchaseItems(SQLite::Database& db, qint64 purchaseId, bool includeDeleted)
{
    QList<PurchaseItemModel> out;
    for (const PurchaseItem& row : getPurchaseItemRows(db, purchaseId, includeDeleted))
        out << purchaseItemFromRow(row);
    return out;
}

double storedLineFactor(const PurchaseItem& row)
{
    return row.isSubUnit() && row.conversionFactor() > 1 ? double(row.conversionFactor()) : 1.0;
}

void insertPurchase(SQLite::Database& db, PurchaseModel& model)
{
    const QString syncId = syncIdOrNew(model.syncId);
    const std::optional<QString> invoiceNumber = trimmedOrNone(model.invoiceNumber);
    const QDateTime now = nowLocalSeconds();
    PurchasesCompanion c;
    c.date = model.date;
    c.total = model.total;
    c.discount = model.discount;
    c.amountPaid = model.amountPaid;
    c.itemsCount = model.itemsCount;
    c.supplierId = model.supplierId;
    c.isReturn = model.isReturn;
    c.paymentType = model.paymentType;
    c.syncId = syncId;
    c.updatedAt = now;
    c.invoiceNumber = invoiceNumber;
    c.previousBalance = model.previousBalance;
    c.notes = model.notes;
    c.paymentMethod = model.paymentMethod;
    model.id = db::insert(db, c);
    model.syncId = syncId;
    model.invoiceNumber = invoiceNumber;
    model.updatedAt = now;
    model.isDeleted = false;
}

void insertPurchaseItem(SQLite::Database& db, PurchaseItemModel& model, std::optional<qint64> conversionFactor)
{
    qint64 factor = 1;
    if (model.isSubUnit) {
        if (conversionFactor) {
            factor = *conversionFactor;
        } else if (const auto product = findProductByName(db, model.productName)) {
            factor = product->unitFactor();
        }
    }
    const QString syncId = syncIdOrNew(model.syncId);
    PurchaseItemsCompanion c = PurchaseItemsCompanion::insert(model.purchaseId, model.productName, model.costPrice);
    c.salePrice = model.salePrice;
    c.quantity = model.quantity;
    c.category = model.category;
    c.unit = model.unit;
    c.barcode = model.barcode;
    c.syncId = syncId;
    c.updatedAt = nowLocalSeconds();
    c.salePriceWholesale = model.salePriceWholesale;
    c.salePriceHalfWholesale = model.salePriceHalfWholesale;
    c.isSubUnit = model.isSubUnit;
    c.conversionFactor = factor < 1 ? qint64(1) : factor;
    model.id = db::insert(db, c);
    model.syncId = syncId;
    model.returnedQuantity = 0.0;
    model.isDeleted = false;
}

void updatePurchase(SQLite::Database& db, const PurchaseModel& model)
{
    if (!model.id)
        return;
    PurchasesCompanion c;
    c.date = model.date;
    c.total = model.total;
    c.discount = model.discount;
    c.amountPaid = model.amountPaid;
    c.itemsCount = model.itemsCount;
    c.supplierId = model.supplierId;
    c.isReturn = model.isReturn;
    c.paymentType = model.paymentType;
    c.invoiceNumber = trimmedOrNone(model.invoiceNumber);
    c.previousBalance = model.previousBalance;
    c.notes = model.notes;
    c.paymentMethod = model.paymentMethod;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {idValue(*model.id)});
}

bool deletePurchase(SQLite::Database& db, qint64 purchaseId)
{
    PurchasesCompanion c;
    c.isDeleted = true;
    c.updatedAt = nowLocalSeconds();
    return db::update(db, c, QStringLiteral("id = ?"), {idValue(purchaseId)}) > 0;
}

void markPurchaseAsReturn(SQLite::Database& db, qint64 purchaseId)
{
    PurchasesCompanion c;
    c.isReturn = true;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {idValue(purchaseId)});
}

void updatePurchaseItemReturnQuantity(SQLite::Database& db, qint64 lineId, double returnedQuantity)
{
    PurchaseItemsCompanion c;
    c.returnedQuantity = returnedQuantity;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {idValue(lineId)});
}

int deletePurchaseVaultTransactions(SQLite::Database& db, const PurchasePaymentsQuery& query)
{
    const auto names = [&](const VaultTransaction& entry, const std::optional<QString>& invoiceNumber, qint64 id) {
        if (isTransactionForPurchase(entry.title(), invoiceNumber, id))
            return true;
        if (!query.includeReturnRefunds)
            return false;
        const QString idKey = QString::number(id);
        const QString key = invoiceTitleKey(invoiceNumber, id);
        const QString title = entry.title().trimmed();
        return title == purchases::kPartialRefundTitlePrefix + key
            || title == purchases::kPartialRefundTitlePrefix + idKey || title == purchases::kFullRefundTitlePrefix + key
            || title == purchases::kFullRefundTitlePrefix + idKey;
    };

    InvoiceIdentity invoice{.kind = InvoiceKind::Purchase,
                            .id = query.purchaseId,
                            .invoiceNumber = query.invoiceNumber,
                            .personId = query.supplierId};
    if (const auto stored = getPurchase(db, query.purchaseId))
        invoice.date = stored->date;
    const QList<VaultTransaction> own = ownPaymentEntries(db, invoice, names);

    const QDateTime now = nowLocalSeconds();
    for (const VaultTransaction& entry : own) {
        if (query.softDelete)
            db::execute(db, QStringLiteral("UPDATE vault_transactions SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                        {now, idValue(entry.id())});
        else
            db::execute(db, QStringLiteral("DELETE FROM vault_transactions WHERE id = ?"), {idValue(entry.id())});
    }
    return int(own.size());
}

namespace {

// The live product whose trimmed name matches, letter case ignored.
std::optional<ProductModel> findLiveProductByFoldedName(SQLite::Database& db, const QString& name)
{
    const auto row = db::selectOne<Product>(db, QStringLiteral("is_deleted = 0 AND lower(trim(name)) = ?"),
                                            {name.trimmed().toLower()}, QStringLiteral("id"));
    if (!row)
        return std::nullopt;
    return productFromRow(*row);
}

std::optional<ProductModel> productOfLine(SQLite::Database& db, const PurchaseLine& line)
{
    if (line.product.id) {
        if (auto stored = getProduct(db, *line.product.id))
            return stored;
    }
    return findLiveProductByFoldedName(db, line.item.productName);
}

// Raises a stored product by a bought line: averaged cost, the line's sale
// prices and supplier, then the relative stock change with its movement
// (priced at the new cost).
void stockBoughtLine(SQLite::Database& db, const ProductModel& stored, const PurchaseItemModel& item, double factor,
                     const std::optional<qint64>& supplierId, const QString& notes, qint64 purchaseId)
{
    const double pieces = item.quantity * factor;
    const double pieceCost = item.costPrice / factor;
    const double oldStock = stored.stock;
    double cost = pieceCost;
    if (oldStock > 0 && oldStock + pieces != 0.0)
        cost = (stored.costPrice * oldStock + pieceCost * pieces) / (oldStock + pieces);

    ProductsCompanion c;
    c.costPrice = cost;
    c.price = item.salePrice;
    c.priceWholesale = item.salePriceWholesale;
    c.priceHalfWholesale = item.salePriceHalfWholesale;
    if (supplierId)
        c.supplierId = *supplierId;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {idValue(*stored.id)});
    changeStock(db, *stored.id, pieces, movement::kPurchase, notes, purchaseId);
}

} // namespace

RecordedPurchase recordPurchase(SQLite::Database& db, PurchaseModel header, const QList<PurchaseLine>& lines)
{
    RecordedPurchase out;
    insertPurchase(db, header);
    const qint64 purchaseId = *header.id;
    const QString notes = purchases::kMovementNotesPrefix + invoiceTitleKey(header.invoiceNumber, purchaseId);

    out.items.reserve(lines.size());
    for (const PurchaseLine& line : lines) {
        const std::optional<ProductModel> stored = productOfLine(db, line);
        const ProductModel& known = stored ? *stored : line.product;
        const qint64 factor = line.item.isSubUnit ? known.unitFactor() : 1;

        PurchaseItemModel item = line.item;
        item.purchaseId = purchaseId;
        insertPurchaseItem(db, item, factor);
        out.items << item;

        if (stored) {
            stockBoughtLine(db, *stored, item, double(factor), header.supplierId, notes, purchaseId);
        } else {
            // Not stored yet: the line's record becomes the product, holding
            // what was bought.
            ProductModel product = line.product;
            product.name = item.productName;
            product.stock = item.quantity * double(factor);
            product.costPrice = item.costPrice / double(factor);
            product.price = item.salePrice;
            product.priceWholesale = item.salePriceWholesale;
            product.priceHalfWholesale = item.salePriceHalfWholesale;
            if (header.supplierId)
                product.supplierId = header.supplierId;
            upsertProduct(db, product, notes, movement::kPurchase, purchaseId);
        }
    }

    if (header.amountPaid > purchases::kPaidEpsilon) {
        VaultTransactionModel entry;
        entry.title = purchaseTransactionTitle(header.invoiceNumber, purchaseId);
        entry.amount = -header.amountPaid;
        entry.date = header.date;
        entry.type = vault::kPurchase;
        entry.personId = header.supplierId;
        if (const auto method = trimmedOrNone(header.paymentMethod))
            entry.notes = purchases::kPaymentNotesPrefix + *method;
        addTransaction(db, entry);
    }

    if (header.supplierId)
        recalculatePersonBalance(db, *header.supplierId);

    out.purchase = header;
    return out;
}

} // namespace mervato::dataops
