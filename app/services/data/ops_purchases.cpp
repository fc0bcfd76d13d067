/*
 * Stores purchases and their lines in SQLite and carries each purchase's effects through to
 * product stock, vault entries and the supplier's balance. The small row operations convert
 * between stored rows and models, while recordPurchase, returnPurchase, returnPurchaseLine and
 * cancelPurchase combine them into whole acts. These acts share an order: read or insert the
 * header, move the goods, write or archive the money entries, update the header, then rebuild the
 * balance from the result. No transaction is opened here, so a throw part way leaves the earlier
 * writes in place unless the caller rolls back. Purchases and their lines are archived by a flag
 * rather than removed, and refusals are returned before the first write.
 */
#include "services/data/ops_purchases.h"
#include "core/utils/plain_decimal.h"

#include "core/utils/barcode_code.h"
#include "data/database/table_ops.h"
#include "services/data/ops_common.h"
#include "services/data/ops_invoice_payments.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_vault.h"

#include <algorithm>

namespace mervato::dataops {

namespace {

// Wraps an id as qlonglong, so that ids are bound as 64-bit integers in the conditions below.
QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

} // namespace

// Copies column by column with no conversion. A new header column has to be added here as well as
// in insertPurchase and updatePurchase, or it is lost on one of the ways.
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

// The conversion factor is copied raw, without the lower limit of 1; code that multiplies by it
// should go through storedLineFactor. The model's barcode keeps its default value.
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
    m.conversionFactor = row.conversionFactor();
    return m;
}

QList<PurchaseModel> getPurchases(SQLite::Database& db, const PurchasesFilter& filter)
{
    QStringList where;
    db::Binds binds;
    if (!filter.includeDeleted)
        where << QStringLiteral("is_deleted = 0");
    // Each condition with a placeholder adds its bind in the same step, so the binds stay in the
    // order of the question marks. With the default flags and a supplier the condition becomes
    // "is_deleted = 0 AND supplier_id = ?" with one bind.
    if (filter.supplierId) {
        where << QStringLiteral("supplier_id = ?");
        binds << idValue(*filter.supplierId);
    }
    QList<PurchaseModel> out;
    // The id breaks ties between purchases of the same date, which keeps the order stable from one
    // call to the next.
    for (const Purchase& row :
         db::select<Purchase>(db, where.join(QStringLiteral(" AND ")), binds, QStringLiteral("date DESC, id DESC")))
        out << purchaseFromRow(row);
    return out;
}

// Does not filter on is_deleted: the returns and the cancellation need archived rows to tell
// "missing" from "archived", and cancelPurchase reads the row back after archiving it.
std::optional<PurchaseModel> getPurchase(SQLite::Database& db, qint64 purchaseId)
{
    const auto row = db::selectOne<Purchase>(db, QStringLiteral("id = ?"), {idValue(purchaseId)});
    if (!row)
        return std::nullopt;
    return purchaseFromRow(*row);
}

// The returns work on these rows rather than on models, because storedLineFactor and piecesLeft
// take the stored row.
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

// A larger-unit line with factor 12 gives 12.0; the same line with factor 0 or 1 gives 1.0, and so
// does a line without the flag, whatever factor it holds. The result is therefore never below 1.
double storedLineFactor(const PurchaseItem& row)
{
    return row.isSubUnit() && row.conversionFactor() > 1 ? double(row.conversionFactor()) : 1.0;
}

// Writes the header, then copies the values settled here (id, sync id, trimmed invoice number,
// time) back into the model, so that the caller holds what was stored. recordPurchase relies on
// this for the id and for the key in its notes and titles.
void insertPurchase(SQLite::Database& db, PurchaseModel& model)
{
    // Worked out before the companion is filled, so that the row and the model receive the same
    // sync id, invoice number and time.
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

namespace {

// Inserts purchase lines through one statement prepared once, for the many
// lines of one purchase.
class PurchaseLineWriter {
public:
    // Keeps a reference to the connection and a statement prepared on it, so the writer must not
    // outlive the database. The column list must stay in the same order as the values bound in
    // insert; returned_quantity and is_deleted are left out and take their column defaults.
    explicit PurchaseLineWriter(SQLite::Database& db)
        : m_db(db)
        , m_insert(db,
                   "INSERT INTO purchase_items (purchase_id, product_name, cost_price, sale_price, quantity, category, "
                   "unit, barcode, sync_id, updated_at, sale_price_wholesale, sale_price_half_wholesale, is_sub_unit, "
                   "conversion_factor) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
    {
    }

    // `factor`: base units in one unit of a larger-unit line.
    void insert(PurchaseItemModel& model, qint64 factor)
    {
        const QString table = QStringLiteral("purchase_items");
        // This statement is written by hand instead of going through db::insert, so each amount is
        // checked here, before anything is bound.
        db::checkAmount(table, QStringLiteral("cost_price"), model.costPrice);
        db::checkAmount(table, QStringLiteral("sale_price"), model.salePrice);
        db::checkAmount(table, QStringLiteral("quantity"), model.quantity);
        db::checkAmount(table, QStringLiteral("sale_price_wholesale"), model.salePriceWholesale);
        db::checkAmount(table, QStringLiteral("sale_price_half_wholesale"), model.salePriceHalfWholesale);
        const QString syncId = syncIdOrNew(model.syncId);
        // Factor 12 on a larger-unit line is stored as 12; a factor of 0 on such a line, or any
        // factor on a plain line, is stored as 1. Later returns multiply by this stored value, not
        // by the factor the product has by then.
        const qint64 stored = model.isSubUnit && factor > 1 ? factor : 1;
        dbvalue::bindAll(m_insert,
                         {QVariant::fromValue<qlonglong>(model.purchaseId), model.productName, model.costPrice,
                          model.salePrice, model.quantity, dbvalue::toVariant(model.category),
                          dbvalue::toVariant(model.unit), dbvalue::toVariant(barcodes::canonical(model.barcode)),
                          syncId, nowLocalSeconds(), model.salePriceWholesale, model.salePriceHalfWholesale,
                          model.isSubUnit, QVariant::fromValue<qlonglong>(model.isSubUnit ? stored : 1)});
        m_insert.exec();
        // Reset makes the statement ready to be bound and run again for the next line.
        m_insert.reset();
        // Must be read before anything else is inserted on this connection: recordPurchase adds
        // movements and products between two lines, and those change the last row id.
        model.id = m_db.getLastInsertRowid();
        model.syncId = syncId;
        // The model may be a copy of an older line, so the fields the insert did not write are set
        // to the state of a fresh row.
        model.returnedQuantity = 0.0;
        model.isDeleted = false;
        model.conversionFactor = model.isSubUnit ? stored : 1;
    }

private:
    SQLite::Database& m_db;
    SQLite::Statement m_insert;
};

} // namespace

void insertPurchaseItem(SQLite::Database& db, PurchaseItemModel& model, std::optional<qint64> conversionFactor)
{
    qint64 factor = 1;
    // The factor matters only for a larger-unit line, so a plain line skips the product lookup and
    // ignores a factor passed in. When no product has the line's name, the factor stays 1.
    if (model.isSubUnit) {
        if (conversionFactor) {
            factor = *conversionFactor;
        } else if (const auto product = findProductByName(db, model.productName)) {
            factor = product->unitFactor();
        }
    }
    // Prepares a statement for this single line. For many lines keep one PurchaseLineWriter, as
    // recordPurchase does.
    PurchaseLineWriter(db).insert(model, factor);
}

// Changes the header row only: the stock, the vault entries and the supplier's balance are not
// touched. The sync id and the deleted flag are not rewritten, and since the model is const, its
// updatedAt and untrimmed invoice number may differ from the row afterwards.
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

// Sets only the flag; cancelPurchase is what takes the goods out, archives the payments and
// rebuilds the balance. The condition does not look at is_deleted, so archiving an archived
// purchase again also returns true.
bool deletePurchase(SQLite::Database& db, qint64 purchaseId)
{
    PurchasesCompanion c;
    c.isDeleted = true;
    c.updatedAt = nowLocalSeconds();
    return db::update(db, c, QStringLiteral("id = ?"), {idValue(purchaseId)}) > 0;
}

// Sets only the flag and the time. Goods, refund and balance are the work of returnPurchase.
void markPurchaseAsReturn(SQLite::Database& db, qint64 purchaseId)
{
    PurchasesCompanion c;
    c.isReturn = true;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {idValue(purchaseId)});
}

// Takes the new total returned so far, not an increase: returnPurchaseLine passes the stored
// figure plus the quantity of this return. Nothing is checked against the line's quantity here.
void updatePurchaseItemReturnQuantity(SQLite::Database& db, qint64 lineId, double returnedQuantity)
{
    PurchaseItemsCompanion c;
    c.returnedQuantity = returnedQuantity;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {idValue(lineId)});
}

int deletePurchaseVaultTransactions(SQLite::Database& db, const PurchasePaymentsQuery& query)
{
    // Tells whether an entry's title names a purchase. The invoice number and id are parameters
    // rather than taken from the query, so that ownPaymentEntries can put the same question about
    // other purchases and leave ambiguous titles alone.
    const auto names = [&](const VaultTransaction& entry, const std::optional<QString>& invoiceNumber, qint64 id) {
        if (isTransactionForPurchase(entry.title(), invoiceNumber, id))
            return true;
        if (!query.includeReturnRefunds)
            return false;
        // Refund titles are accepted with either the invoice key or the plain id after the prefix.
        // The whole trimmed title must be equal, so a refund for id 1 is not mistaken for one of
        // id 12. A new kind of refund title has to be added here, or cancelling will leave its
        // entry live.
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
    // Only the date comes from the stored row; the number and the supplier are those of the query.
    // If the purchase is not found, the date keeps its default.
    if (const auto stored = getPurchase(db, query.purchaseId))
        invoice.date = stored->date;
    const QList<VaultTransaction> own = ownPaymentEntries(db, invoice, names);

    // One time for the whole batch, so that entries archived together carry the same updated_at.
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

// The stored products a purchase's lines stock, read and written through
// statements prepared once for the many lines of one purchase. Each line
// reads its product as the lines before it left it.
class BoughtProducts {
public:
    // Both SELECTs must list their columns in the order read() takes them: id, stock, cost,
    // factor. In the UPDATE, COALESCE keeps the product's supplier when the purchase has none, and
    // the stock changes by a difference while cost and prices are replaced.
    explicit BoughtProducts(SQLite::Database& db)
        : m_byId(db, "SELECT id, stock, cost_price, conversion_factor FROM products WHERE id = ? AND is_deleted = 0")
        , m_byName(db,
                   "SELECT id, stock, cost_price, conversion_factor FROM products "
                   "WHERE is_deleted = 0 AND lower(trim(name)) = ? ORDER BY id LIMIT 1")
        , m_update(db,
                   "UPDATE products SET cost_price = ?, price = ?, price_wholesale = ?, price_half_wholesale = ?, "
                   "supplier_id = COALESCE(?, supplier_id), stock = stock + ?, updated_at = ? WHERE id = ?")
        , m_movement(db,
                     "INSERT INTO item_movements (product_id, date, type, quantity, price, reference_id, notes, "
                     "sync_id, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
    {
    }

    // A snapshot of the product, out of date once stock() has run for it. recordPurchase therefore
    // calls find again for each line instead of keeping it.
    struct Stored {
        qint64 id;
        double stock;
        double costPrice;
        qint64 factor; // at least 1
    };

    // The live row with the line's product id, else the live product whose
    // trimmed name matches the line's, letter case ignored. An archived
    // row is never stocked (its goods would vanish from every list).
    std::optional<Stored> find(const PurchaseLine& line)
    {
        if (line.product.id) {
            if (auto found = read(m_byId, QVariant::fromValue<qlonglong>(*line.product.id)))
                return found;
        }
        // Reached when the line has no product id or its row is gone or archived. The name is the
        // item's, which is also the name recordPurchase gives to a new product, so a later line of
        // the same purchase can find a product created by an earlier one.
        return read(m_byName, line.item.productName.trimmed().toLower());
    }

    // Raises a stored product by a bought line: cost averaged over the old
    // stock (the line's cost per base unit when that stock is 0 or below),
    // the line's sale prices and the supplier, the stock by the line's base
    // units, with a "purchase" movement priced at the new cost.
    void stock(const Stored& product, const PurchaseItemModel& item, const std::optional<qint64>& supplierId,
               const QString& notes, qint64 purchaseId)
    {
        // The price and quantity of a larger-unit line are per large unit, while stock and cost
        // are kept per base unit. Three units of 12 bought at 60 each make 36 pieces at 5.
        const double factor = item.isSubUnit ? double(product.factor) : 1.0;
        const double pieces = item.quantity * factor;
        const double pieceCost = item.costPrice / factor;
        double cost = pieceCost;
        // With 12 pieces in stock at cost 3 and 36 bought at 5, the new cost is (36 + 180) / 48 =
        // 4.5. The second test prevents a division by zero when a negative quantity cancels the
        // stock exactly, such as 5 in stock and -5 pieces.
        if (product.stock > 0 && product.stock + pieces != 0.0)
            cost = (product.costPrice * product.stock + pieceCost * pieces) / (product.stock + pieces);
        const QString table = QStringLiteral("products");
        db::checkAmount(table, QStringLiteral("cost_price"), cost);
        db::checkAmount(table, QStringLiteral("price"), item.salePrice);
        db::checkAmount(table, QStringLiteral("price_wholesale"), item.salePriceWholesale);
        db::checkAmount(table, QStringLiteral("price_half_wholesale"), item.salePriceHalfWholesale);
        // The UPDATE adds the difference inside SQL, so the resulting stock is worked out here
        // just to be checked before it is written.
        db::checkAmount(table, QStringLiteral("stock"), product.stock + pieces);
        db::checkAmount(QStringLiteral("item_movements"), QStringLiteral("quantity"), pieces);
        const QDateTime now = nowLocalSeconds();
        dbvalue::bindAll(m_update,
                         {cost, item.salePrice, item.salePriceWholesale, item.salePriceHalfWholesale,
                          dbvalue::toVariant(supplierId), pieces, now, QVariant::fromValue<qlonglong>(product.id)});
        m_update.exec();
        m_update.reset();
        // A line of quantity 0 still updates the sale prices and the supplier, but leaves no
        // movement since no goods came in.
        if (pieces == 0.0)
            return;
        dbvalue::bindAll(m_movement,
                         {QVariant::fromValue<qlonglong>(product.id), now, movement::kPurchase, pieces, cost,
                          QVariant::fromValue<qlonglong>(purchaseId), notes, newSyncId(), now});
        m_movement.exec();
        m_movement.reset();
    }

private:
    // Takes at most one row and copies its columns before the reset, because they can't be read
    // after it. The reset also ends the read, so the statement is free for the next line. A factor
    // below 1 becomes 1, which lets stock() divide by it.
    static std::optional<Stored> read(SQLite::Statement& q, const QVariant& key)
    {
        dbvalue::bindAll(q, {key});
        std::optional<Stored> found;
        if (q.executeStep()) {
            const qint64 factor = q.getColumn(3).getInt64();
            found = Stored{q.getColumn(0).getInt64(), q.getColumn(1).getDouble(), q.getColumn(2).getDouble(),
                           factor > 1 ? factor : 1};
        }
        q.reset();
        return found;
    }

    SQLite::Statement m_byId;
    SQLite::Statement m_byName;
    SQLite::Statement m_update;
    SQLite::Statement m_movement;
};

} // namespace

RecordedPurchase recordPurchase(SQLite::Database& db, PurchaseModel header, const QList<PurchaseLine>& lines)
{
    RecordedPurchase out;
    // The header goes first because the lines, the movements and the payment title all need its
    // id. header is the function's own copy, so what insertPurchase fills in ends up in
    // out.purchase.
    insertPurchase(db, header);
    const qint64 purchaseId = *header.id;
    const QString notes = purchases::kMovementNotesPrefix + invoiceTitleKey(header.invoiceNumber, purchaseId);

    PurchaseLineWriter writer(db);
    BoughtProducts products(db);
    out.items.reserve(lines.size());
    for (const PurchaseLine& line : lines) {
        const std::optional<BoughtProducts::Stored> stored = products.find(line);
        // The stored product's factor wins over the one in the line's record: if the product is
        // stored with 24 and the record says 12, the line is saved with 24. This keeps the line in
        // step with stock(), which also uses the stored factor, and later returns take out the
        // same number of pieces.
        const qint64 factor = line.item.isSubUnit ? (stored ? stored->factor : line.product.unitFactor()) : 1;

        PurchaseItemModel item = line.item;
        item.purchaseId = purchaseId;
        writer.insert(item, factor);
        out.items << item;

        if (stored) {
            products.stock(*stored, item, header.supplierId, notes, purchaseId);
        } else {
            // Not stored yet: the line's record becomes the product, holding
            // what was bought.
            ProductModel product = line.product;
            // A record of an archived product becomes a new product.
            product.id.reset();
            // Cleared together with the id, so that the new row does not share a sync id with the
            // archived one.
            product.syncId.reset();
            product.isDeleted = false;
            if (product.conversionFactor < 1)
                product.conversionFactor = 1;
            product.name = item.productName;
            // Two larger units of 10 at 50 each give a stock of 20 and a cost of 5. There is no
            // old stock to average with.
            product.stock = item.quantity * double(factor);
            product.costPrice = item.costPrice / double(factor);
            product.price = item.salePrice;
            product.priceWholesale = item.salePriceWholesale;
            product.priceHalfWholesale = item.salePriceHalfWholesale;
            // Without a supplier on the purchase, the one already in the product record stays.
            if (header.supplierId)
                product.supplierId = header.supplierId;
            upsertProduct(db, product, notes, movement::kPurchase, purchaseId);
        }
    }

    // The entry is negative because money leaves the vault, and it bears the purchase's date
    // rather than the current time. Its title is what ties it to the purchase:
    // deletePurchaseVaultTransactions finds it again by that title, so the two must change
    // together.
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

    // Comes after the header and the payment entry so that the rebuilt balance can take both into
    // account.
    if (header.supplierId)
        recalculatePersonBalance(db, *header.supplierId);

    out.purchase = header;
    return out;
}

qint64 saveProductKeepingStock(SQLite::Database& db, ProductModel product)
{
    // The stock in the model is replaced by the stored one just before saving. An id that finds no
    // product is dropped, so the record is saved as a new product with the stock the model holds.
    if (product.id) {
        if (const auto stored = getProduct(db, *product.id))
            product.stock = stored->stock;
        else
            product.id.reset();
    }
    return upsertProduct(db, product);
}

// ---- returns and cancellation ----------------------------------------------------

namespace {

// A refusal: nothing is written, the screens show `notice`.
PurchaseWrite refused(const QString& notice)
{
    // PurchaseWrite::done() tests whether this text is empty, so a refusal needs a notice with
    // text; an empty one would read as success.
    return {.refusal = notice};
}

// Takes `pieces` out of the stock of the live product named `productName`,
// never below 0 and never raising a stock that is already 0 or below; the
// movement records what really left. No such product: nothing.
void takeOutOfStock(SQLite::Database& db, const QString& productName, double pieces, const QString& notes,
                    qint64 purchaseId)
{
    if (pieces <= 0)
        return;
    const auto product = findLiveProductByName(db, productName);
    if (!product || !product->id)
        return;
    // With 10 pieces to take and 4 in stock, 4 leave; with a stock of -3, none leave and the stock
    // stays at -3.
    const double leaving = std::min(pieces, std::max(product->stock, 0.0));
    changeStock(db, *product->id, -leaving, movement::kPurchaseReturn, notes, purchaseId);
}

// What is left of a stored line in base units: (quantity - returned) x factor.
double piecesLeft(const PurchaseItem& row)
{
    // A line of 5 with 2 returned and factor 12 has 36 pieces left. The limit at 0 matters because
    // returnPurchaseLine accepts a tiny excess for rounding, which can bring the returned quantity
    // just above the bought one.
    return std::max(0.0, row.quantity() - row.returnedQuantity()) * storedLineFactor(row);
}

// The amount is positive, the opposite sign of the payment entry, because the money comes back.
// The title should start with one of the refund prefixes, since cancelling recognises refunds by
// them.
VaultTransactionModel refundEntry(const QString& title, double amount, const std::optional<qint64>& supplierId,
                                  const std::optional<QString>& notes, const QDateTime& now)
{
    VaultTransactionModel entry;
    entry.title = title;
    entry.amount = amount;
    entry.date = now;
    entry.type = purchases::kReturnEntryType;
    entry.personId = supplierId;
    entry.notes = notes;
    return entry;
}

} // namespace

// Quantity and cost are both in the line's own unit, so no conversion factor enters. Example:
// total 90, discount 10, paid 60, returning 5 at cost 10. The share is 90 / 100 = 0.9 and the
// value 45; 30 is still unpaid and absorbs 30, so 15 is refunded.
PurchaseMoney lineReturnMoney(const PurchaseModel& purchase, double costPrice, double quantity)
{
    PurchaseMoney m;
    const double gross = purchase.total + purchase.discount;
    const double ratio = gross == 0.0 ? 1.0 : purchase.total / gross;
    m.value = costPrice * quantity * ratio;
    // A purchase paid in full or overpaid has nothing unpaid, so the whole value is refunded.
    const double unpaid = std::max(purchase.total - purchase.amountPaid, 0.0);
    m.absorbed = std::min(m.value, unpaid);
    m.refund = std::max(m.value - m.absorbed, 0.0);
    return m;
}

PurchaseWrite returnPurchase(SQLite::Database& db, qint64 purchaseId)
{
    const std::optional<PurchaseModel> stored = getPurchase(db, purchaseId);
    if (!stored)
        return refused(purchases::kMissing);
    // Tested before the deleted flag, so a purchase that is both returned and archived gets the
    // "already returned" notice.
    if (stored->isReturn)
        return refused(purchases::kAlreadyReturned);
    if (stored->isDeleted)
        return refused(purchases::kCannotReturn);
    PurchaseWritten out;
    const QDateTime now = nowLocalSeconds();

    // The goods still held go back: what is left of each live line.
    const QString notes = purchases::kFullReturnNotesPrefix + QString::number(purchaseId);
    for (const PurchaseItem& row : getPurchaseItemRows(db, purchaseId))
        takeOutOfStock(db, row.productName(), piecesLeft(row), notes, purchaseId);

    // The supplier pays back what was paid on the purchase as it is now.
    if (stored->amountPaid > purchases::kPaidEpsilon) {
        // Earlier line returns have already lowered amountPaid by what they refunded. If 60 was
        // paid and 15 came back with a line, this entry brings back the remaining 45 and not 60
        // again.
        VaultTransactionModel entry =
            refundEntry(purchases::kFullRefundTitlePrefix + invoiceTitleKey(stored->invoiceNumber, purchaseId),
                        stored->amountPaid, stored->supplierId, std::nullopt, now);
        addTransaction(db, entry);
        out.refund = stored->amountPaid;
    }

    // The lines' returned quantities are not raised by a full return. This flag alone keeps the
    // goods from leaving twice: returnPurchaseLine refuses a flagged purchase and cancelPurchase
    // skips its stock step.
    markPurchaseAsReturn(db, purchaseId);
    if (stored->supplierId)
        recalculatePersonBalance(db, *stored->supplierId);
    // Read again so that the answer carries the flag and time just written. The row is there,
    // since getPurchase ignores the flags.
    out.purchase = *getPurchase(db, purchaseId);
    return {.written = out};
}

PurchaseWrite returnPurchaseLine(SQLite::Database& db, qint64 lineId, double quantity)
{
    const std::optional<PurchaseItem> row =
        db::selectOne<PurchaseItem>(db, QStringLiteral("id = ? AND is_deleted = 0"), {idValue(lineId)});
    // A missing line leaves the purchase empty too, so the one test below covers a missing line
    // and a missing, archived or returned purchase.
    const std::optional<PurchaseModel> stored = row ? getPurchase(db, row->purchaseId()) : std::nullopt;
    if (!row || !stored || stored->isDeleted || stored->isReturn)
        return refused(purchases::kCannotReturn);
    // Written as a negation so that NaN is refused as well; a plain "quantity <= 0" would let it
    // through.
    if (!(quantity > 0))
        return refused(purchases::kNothingToReturn);
    // Checked against the line as stored now, not as a screen last showed it.
    const double left = row->quantity() - row->returnedQuantity();
    // In doubles 0.3 - 0.1 comes out slightly below 0.2, so without the tolerance returning the
    // last 0.2 of such a line would be refused.
    if (quantity > left + purchases::kQuantityEpsilon)
        return refused(purchases::kMoreThanLeft);
    PurchaseWritten out;
    const qint64 purchaseId = row->purchaseId();
    const QString key = invoiceTitleKey(stored->invoiceNumber, purchaseId);
    const QDateTime now = nowLocalSeconds();

    updatePurchaseItemReturnQuantity(db, lineId, row->returnedQuantity() + quantity);
    // The stock moves in base units, using the factor saved with the line, while the money below
    // is worked out in the line's own unit.
    takeOutOfStock(db, row->productName(), quantity * storedLineFactor(*row), purchases::kLineReturnNotesPrefix + key,
                   purchaseId);

    const PurchaseMoney money = lineReturnMoney(*stored, row->costPrice(), quantity);
    PurchaseModel after = *stored;
    after.total = stored->total - money.value;
    // When the unpaid part absorbs the value, only the total falls: with total 90 and 60 paid,
    // goods worth 20 leave 70 and 60. Goods worth 45 refund 15 and leave 45 and 45.
    if (money.refund > purchases::kPaidEpsilon) {
        after.amountPaid = stored->amountPaid - money.refund;
        VaultTransactionModel entry =
            refundEntry(purchases::kPartialRefundTitlePrefix + key, money.refund, stored->supplierId,
                        purchases::kLineRefundNotes.arg(row->productName(), formatPlainDecimal(quantity)), now);
        addTransaction(db, entry);
        out.refund = money.refund;
    }
    // Only the figures the return changes: the rest of the header stays as stored.
    db::checkAmount(QStringLiteral("purchases"), QStringLiteral("total"), after.total);
    // Both new figures are checked because the statement below is run directly. The goods and the
    // vault entry are already written here, so a failure at this point relies on the caller's
    // rollback.
    db::checkAmount(QStringLiteral("purchases"), QStringLiteral("amount_paid"), after.amountPaid);
    db::execute(db, QStringLiteral("UPDATE purchases SET total = ?, amount_paid = ?, updated_at = ? WHERE id = ?"),
                {after.total, after.amountPaid, now, idValue(purchaseId)});

    if (stored->supplierId)
        recalculatePersonBalance(db, *stored->supplierId);
    out.value = money.value;
    out.purchase = *getPurchase(db, purchaseId);
    return {.written = out};
}

PurchaseWrite cancelPurchase(SQLite::Database& db, qint64 purchaseId)
{
    const std::optional<PurchaseModel> stored = getPurchase(db, purchaseId);
    if (!stored)
        return refused(purchases::kMissing);
    // A returned purchase is not refused here, unlike in returnPurchase: it can still be archived,
    // and only the stock step is skipped.
    if (stored->isDeleted)
        return refused(purchases::kAlreadyCancelled);
    // A returned purchase's goods have already left the stock.
    if (!stored->isReturn) {
        // Goods from earlier line returns are not taken out twice, because piecesLeft subtracts
        // the returned quantity.
        const QString notes = purchases::kCancelNotesPrefix + invoiceTitleKey(stored->invoiceNumber, purchaseId);
        for (const PurchaseItem& row : getPurchaseItemRows(db, purchaseId))
            takeOutOfStock(db, row.productName(), piecesLeft(row), notes, purchaseId);
    }
    // Its payments and the refunds of its returns are archived with it.
    deletePurchaseVaultTransactions(db,
                                    PurchasePaymentsQuery{.includeReturnRefunds = true,
                                                          .invoiceNumber = stored->invoiceNumber,
                                                          .purchaseId = purchaseId,
                                                          .softDelete = true,
                                                          .supplierId = stored->supplierId});
    // Archived before the balance is rebuilt, so that the new balance is worked out with the
    // purchase and its entries already archived.
    deletePurchase(db, purchaseId);
    if (stored->supplierId)
        recalculatePersonBalance(db, *stored->supplierId);
    // refund and value stay 0: cancelling archives the existing money entries and creates no
    // refund.
    return {.written = {.purchase = *getPurchase(db, purchaseId)}};
}

} // namespace mervato::dataops
