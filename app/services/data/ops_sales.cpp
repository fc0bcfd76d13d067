/*
 * Stores sales, quotations and their lines through the connection the caller passes in, and reads
 * them back as models. The central path is recordSale: it may check stock first, then stores the
 * header, whose new id the lines, stock movements and payment title need, then the lines with
 * their stock changes, then the payment entry, and last moves the customer's balance. A quotation
 * takes the same path but stops after its header and lines. The smaller functions read, correct,
 * flag or archive single rows. No function here begins a transaction, so a caller that needs all
 * or nothing must run it inside one.
 */
#include "services/data/ops_sales.h"

#include "core/utils/amount_limit.h"
#include "data/database/table_ops.h"
#include "services/data/ops_common.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_vault.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace mervato::dataops {

SaleModel saleFromRow(const Sale& row)
{
    SaleModel m;
    m.id = row.id();
    m.date = row.date();
    m.total = row.total();
    m.discount = row.discount();
    m.itemsCount = row.itemsCount();
    m.customerId = row.customerId();
    m.paymentType = row.paymentType();
    m.amountPaid = row.amountPaid();
    m.isQuotation = row.isQuotation();
    m.isReturn = row.isReturn();
    m.isPointsSale = row.isPointsSale();
    m.validityDays = row.validityDays();
    m.syncId = row.syncId();
    m.isDeleted = row.isDeleted();
    m.updatedAt = row.updatedAt();
    m.serialNumber = row.serialNumber();
    m.invoiceNumber = row.invoiceNumber();
    m.previousBalance = row.previousBalance();
    m.notes = row.notes();
    m.paymentMethod = row.paymentMethod();
    return m;
}

SaleItemModel saleItemFromRow(const SaleItem& row)
{
    SaleItemModel m;
    m.id = row.id();
    m.saleId = row.saleId();
    m.productName = row.productName();
    m.price = row.price();
    m.costPrice = row.costPrice();
    m.quantity = row.quantity();
    m.category = row.category();
    m.unit = row.unit();
    m.syncId = row.syncId();
    m.returnedQuantity = row.returnedQuantity();
    m.isDeleted = row.isDeleted();
    m.priceType = row.priceType();
    m.isSubUnit = row.isSubUnit();
    return m;
}

// Leaves syncId, isDeleted, priceType and isSubUnit at the model's defaults. A line read this way
// cannot tell whether its quantity counts pieces or larger units, so take lines from getSaleItems
// when working out stock.
SaleItemModel multiSaleItemFromRow(const SaleItem& row)
{
    SaleItemModel m;
    m.id = row.id();
    m.saleId = row.saleId();
    m.productName = row.productName();
    m.price = row.price();
    m.costPrice = row.costPrice();
    m.quantity = row.quantity();
    m.category = row.category();
    m.unit = row.unit();
    m.returnedQuantity = row.returnedQuantity();
    return m;
}

// Conditions and bound values are appended side by side, so the n-th question mark matches the
// n-th bind. A new condition must keep that order.
QList<SaleModel> getSales(SQLite::Database& db, const SalesFilter& filter)
{
    QStringList where;
    db::Binds binds;
    if (!filter.includeDeleted)
        where << QStringLiteral("is_deleted = 0");
    where << QStringLiteral("is_quotation = ?");
    // An unset filter means sales without quotations, not both kinds together.
    binds << filter.isQuotation.value_or(false);
    if (filter.customerId) {
        where << QStringLiteral("customer_id = ?");
        binds << QVariant::fromValue<qlonglong>(*filter.customerId);
    }
    QList<SaleModel> out;
    // The id breaks ties between sales of the same date, which keeps the order stable from one
    // read to the next.
    const QList<Sale> rows =
        db::select<Sale>(db, where.join(QStringLiteral(" AND ")), binds, QStringLiteral("date DESC, id DESC"));
    out.reserve(rows.size());
    for (const Sale& row : rows)
        out << saleFromRow(row);
    return out;
}

// Archived sales and quotations are found too, as the id is the sole condition. Callers that must
// not touch them have to look at isDeleted and isQuotation themselves.
std::optional<SaleModel> getSale(SQLite::Database& db, qint64 saleId)
{
    const auto row = db::selectOne<Sale>(db, QStringLiteral("id = ?"), {QVariant::fromValue<qlonglong>(saleId)});
    if (!row)
        return std::nullopt;
    return saleFromRow(*row);
}

QList<SaleItemModel> getSaleItems(SQLite::Database& db, qint64 saleId, bool includeDeleted)
{
    const QString where =
        includeDeleted ? QStringLiteral("sale_id = ?") : QStringLiteral("sale_id = ? AND is_deleted = 0");
    QList<SaleItemModel> out;
    for (const SaleItem& row :
         db::select<SaleItem>(db, where, {QVariant::fromValue<qlonglong>(saleId)}, QStringLiteral("id")))
        out << saleItemFromRow(row);
    return out;
}

// A sale without live lines gets no key in the result, so look ids up with a default. Rows arrive
// sorted by line id across all sales, which leaves each sale's own list in id order as well.
QHash<qint64, QList<SaleItemModel>> getMultiSaleItems(SQLite::Database& db, const QList<qint64>& saleIds)
{
    QHash<qint64, QList<SaleItemModel>> out;
    if (saleIds.isEmpty())
        return out;
    // The ids go in as one JSON array: SQLite caps the number of bound
    // values per statement, and a busy shop's list of sales passes that cap.
    QJsonArray ids;
    for (qint64 id : saleIds)
        ids.append(id);
    const QString json = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    const QList<SaleItem> rows =
        db::select<SaleItem>(db, QStringLiteral("sale_id IN (SELECT value FROM json_each(?)) AND is_deleted = 0"),
                             {json}, QStringLiteral("id"));
    for (const SaleItem& row : rows)
        out[row.saleId()] << multiSaleItemFromRow(row);
    return out;
}

// Sales and quotations are numbered in two separate series. Archived rows still count towards the
// maximum, so archiving the newest sale does not free its number: with 41 as the highest, the next
// is 42 either way. Read the number and insert the row in one transaction, or two writers may get
// the same one.
qint64 getNextSerialNumber(SQLite::Database& db, bool isQuotation)
{
    const QVariant max =
        db::scalar(db, QStringLiteral("SELECT MAX(serial_number) FROM sales WHERE is_quotation = ?"), {isQuotation});
    return max.isValid() ? max.toLongLong() + 1 : 1;
}

namespace sales {
// Recognises the refusal by its exact text, so it works just for notices that equal these
// constants, without any added words.
bool isNegativeMoneyRefusal(const QString& notice)
{
    return notice == kNegativePaid || notice == kNegativeDiscount || notice == kNegativeTotal;
}
} // namespace sales

// Called before a header is written, so a refused sale leaves its row as it was. The amounts are
// tested in the order listed and the first refusal is thrown: a sale with both a negative discount
// and a negative total reports the discount.
void refuseNegativeSaleMoney(const SaleModel& model)
{
    const QString table = QStringLiteral("sales");
    const std::pair<QString, double> money[] = {
        {QStringLiteral("amount_paid"), model.amountPaid},
        {QStringLiteral("discount"), model.discount},
        {QStringLiteral("total"), model.total},
    };
    for (const auto& [column, value] : money) {
        if (const std::optional<QString> refused = db::belowZeroRefusal(table, column, value))
            throw WriteRefused(*refused);
    }
}

// The model is both input and output. Any serial number it arrives with is ignored and replaced by
// the next one of its series.
void insertSale(SQLite::Database& db, SaleModel& model)
{
    refuseNegativeSaleMoney(model);
    const qint64 serial = getNextSerialNumber(db, model.isQuotation);
    const QString syncId = syncIdOrNew(model.syncId);
    const std::optional<QString> invoiceNumber = trimmedOrNone(model.invoiceNumber);
    const QDateTime now = nowLocalSeconds();
    SalesCompanion c;
    c.date = model.date;
    c.total = model.total;
    c.discount = model.discount;
    c.itemsCount = model.itemsCount;
    c.customerId = model.customerId;
    c.paymentType = model.paymentType;
    c.amountPaid = model.amountPaid;
    c.isQuotation = model.isQuotation;
    c.isReturn = model.isReturn;
    c.isPointsSale = model.isPointsSale;
    c.validityDays = model.validityDays;
    c.syncId = syncId;
    c.updatedAt = now;
    c.serialNumber = serial;
    c.invoiceNumber = invoiceNumber;
    c.previousBalance = model.previousBalance;
    c.notes = model.notes;
    c.paymentMethod = model.paymentMethod;
    const qint64 id = db::insert(db, c);
    // Writes back what was stored, so that the caller's model matches the row without another
    // read. recordSale relies on the id being set here.
    model.id = id;
    model.serialNumber = serial;
    model.syncId = syncId;
    model.invoiceNumber = invoiceNumber;
    model.updatedAt = now;
    model.isDeleted = false;
}

namespace {

// Inserts sale lines through one statement prepared once, for the many lines
// of one sale.
class SaleLineWriter {
public:
    explicit SaleLineWriter(SQLite::Database& db)
        : m_db(db)
        , m_insert(db,
                   "INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, category, unit, "
                   "price_type, is_sub_unit, sync_id, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
    {
    }

    void insert(SaleItemModel& model)
    {
        const QString table = QStringLiteral("sale_items");
        // The amounts are checked before anything is bound, so a refused line is not inserted and
        // leaves the statement ready for the next one.
        db::checkAmount(table, QStringLiteral("price"), model.price);
        db::checkAmount(table, QStringLiteral("cost_price"), model.costPrice);
        db::checkAmount(table, QStringLiteral("quantity"), model.quantity);
        const QString syncId = syncIdOrNew(model.syncId);
        dbvalue::bindAll(m_insert,
                         {QVariant::fromValue<qlonglong>(model.saleId), model.productName, model.price, model.costPrice,
                          model.quantity, dbvalue::toVariant(model.category), dbvalue::toVariant(model.unit),
                          model.priceType, model.isSubUnit, syncId, nowLocalSeconds()});
        m_insert.exec();
        // SQLite does not accept new bindings on a statement that has run until it is reset, so
        // the next line depends on this.
        m_insert.reset();
        // The row id belongs to the connection's latest insert, so it must be read before anything
        // else is inserted on it.
        model.id = m_db.getLastInsertRowid();
        model.syncId = syncId;
        // The statement does not write these fields: a new line starts with nothing returned and
        // live, and the barcode is not stored with it.
        model.returnedQuantity = 0.0;
        model.isDeleted = false;
        model.barcode.reset();
    }

private:
    // Held by reference, so the connection must outlive the writer.
    SQLite::Database& m_db;
    SQLite::Statement m_insert;
};

} // namespace

// Prepares the statement anew at every call. For many lines, keep one SaleLineWriter as recordSale
// does.
void insertSaleItem(SQLite::Database& db, SaleItemModel& model)
{
    SaleLineWriter(db).insert(model);
}

// A model without an id is skipped silently. The serial number, sync id, quotation and points
// flags, validity days and archived flag are not written, so changes to them in the model are
// lost.
void updateSale(SQLite::Database& db, const SaleModel& model)
{
    if (!model.id)
        return;
    refuseNegativeSaleMoney(model);
    SalesCompanion c;
    c.date = model.date;
    c.total = model.total;
    c.discount = model.discount;
    c.itemsCount = model.itemsCount;
    c.customerId = model.customerId;
    c.paymentType = model.paymentType;
    c.amountPaid = model.amountPaid;
    c.isReturn = model.isReturn;
    c.invoiceNumber = trimmedOrNone(model.invoiceNumber);
    c.previousBalance = model.previousBalance;
    c.notes = model.notes;
    c.paymentMethod = model.paymentMethod;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {QVariant::fromValue<qlonglong>(*model.id)});
}

// Sets the archived flag and nothing else: lines, stock, vault entries and balance stay as they
// are. The result tells whether a row has this id, so archiving an already archived sale also
// gives true.
bool deleteSale(SQLite::Database& db, qint64 saleId)
{
    SalesCompanion c;
    c.isDeleted = true;
    c.updatedAt = nowLocalSeconds();
    return db::update(db, c, QStringLiteral("id = ?"), {QVariant::fromValue<qlonglong>(saleId)}) > 0;
}

// Sets the flag alone; putting stock back, refunding and rebuilding the balance are left to the
// caller.
void markSaleAsReturn(SQLite::Database& db, qint64 saleId)
{
    SalesCompanion c;
    c.isReturn = true;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {QVariant::fromValue<qlonglong>(saleId)});
}

// Replaces the stored figure rather than adding to it. With 2 already returned and 3 more coming
// back, pass 5. Nothing here compares it with the quantity sold.
void updateSaleItemReturnQuantity(SQLite::Database& db, qint64 lineId, double returnedQuantity)
{
    SaleItemsCompanion c;
    c.returnedQuantity = returnedQuantity;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {QVariant::fromValue<qlonglong>(lineId)});
}

// Stores figures the caller has already converted. For example, 2 boxes of 12 at 60 each become 24
// pieces at 5, which keeps the line's value at 120; the cost price and returned quantity must be
// converted by the same factor.
void convertSaleItemToPieceUnit(SQLite::Database& db, qint64 lineId, const QString& unitName, double costPrice,
                                double price, double quantity, double returnedQuantity)
{
    SaleItemsCompanion c;
    c.unit = unitName;
    c.costPrice = costPrice;
    c.price = price;
    c.quantity = quantity;
    c.returnedQuantity = returnedQuantity;
    // The quantity now counts pieces. With the flag left set, piecesPerProduct would apply the
    // factor again and take 24 pieces for 288.
    c.isSubUnit = false;
    c.updatedAt = nowLocalSeconds();
    db::update(db, c, QStringLiteral("id = ?"), {QVariant::fromValue<qlonglong>(lineId)});
}

namespace {

// The product a sold line takes its pieces from (its id and the base units in
// one larger unit), found with statements prepared once per sale: by the id
// the caller gives, else the first live product with exactly the line's name.
// None: a quick item, or a line whose product is not there.
class LineProducts {
public:
    explicit LineProducts(SQLite::Database& db)
        : m_byId(db, "SELECT id, conversion_factor FROM products WHERE id = ?")
        , m_byName(db,
                   "SELECT id, conversion_factor FROM products WHERE name = ? AND is_deleted = 0 "
                   "ORDER BY id LIMIT 1")
    {
    }

    struct Found {
        qint64 id;
        double factor;
    };

    std::optional<Found> find(const SaleLine& line)
    {
        if (line.quickItem)
            return std::nullopt;
        // The lookup by id also finds an archived product, while the lookup by name is limited to
        // live ones.
        SQLite::Statement& q = line.productId ? m_byId : m_byName;
        if (line.productId)
            dbvalue::bindAll(q, {QVariant::fromValue<qlonglong>(*line.productId)});
        else
            dbvalue::bindAll(q, {line.item.productName});
        std::optional<Found> found;
        if (q.executeStep()) {
            // A stored factor below 1 counts as 1.
            const qint64 factor = q.getColumn(1).getInt64();
            found = Found{q.getColumn(0).getInt64(), factor > 1 ? double(factor) : 1.0};
        }
        // Ends the read and lets the statement be bound again for the next line.
        q.reset();
        return found;
    }

private:
    SQLite::Statement m_byId;
    SQLite::Statement m_byName;
};

// Pieces compared with a stock: a sum of larger units (2.08 x 12) may carry
// rounding noise far below any real quantity.
constexpr double kStockTolerance = 1e-9;

} // namespace

StockShortage::StockShortage(qint64 productId, const QString& text)
    : WriteRefused(text)
    , m_productId(productId)
{
}

QString stockShortageText(const QString& productName, double stock, const std::optional<QString>& unit)
{
    // A missing or blank unit is shown as a plain piece.
    const QString unitName = unit && !unit->trimmed().isEmpty() ? *unit : QStringLiteral("قطعة");
    return QStringLiteral("المنتج %1 غير متوفر بالكمية المطلوبة (المتوفر: %2 %3)")
        .arg(productName, dbvalue::realText(stock), unitName);
}

// Sums by product and not by line, so several lines of one product are weighed against its stock
// together. Lines without a product are left out. The result keeps the order in which products are
// first met, with the hash holding each product's position in the list.
QList<PiecesOfProduct> piecesPerProduct(SQLite::Database& db, const QList<SaleLine>& lines)
{
    QList<PiecesOfProduct> out;
    QHash<qint64, qsizetype> at;
    LineProducts products(db);
    for (const SaleLine& line : lines) {
        const auto product = products.find(line);
        if (!product)
            continue;
        // Stock is counted in pieces: 2 boxes of 12 give 24, and another line of 3 single pieces
        // brings the product to 27.
        const double pieces = line.item.quantity * (line.item.isSubUnit ? product->factor : 1.0);
        const auto it = at.constFind(product->id);
        if (it == at.cend()) {
            // The size before the append is the index the new entry will get, so this must come
            // first.
            at.insert(product->id, out.size());
            out.append({product->id, pieces});
        } else {
            out[*it].pieces += pieces;
        }
    }
    return out;
}

// Throws at the first product that falls short, so later shortages are not reported. An id without
// a product row passes unchecked.
void checkStock(SQLite::Database& db, const QList<PiecesOfProduct>& asked)
{
    SQLite::Statement q(db, "SELECT name, stock, unit FROM products WHERE id = ?");
    for (const PiecesOfProduct& p : asked) {
        dbvalue::bindAll(q, {QVariant::fromValue<qlonglong>(p.productId)});
        if (q.executeStep()) {
            // Name, stock and unit are copied out before the reset, because SQLite's column text
            // is no longer valid after it.
            const QString name = QString::fromUtf8(q.getColumn(0).getText());
            const double stock = q.getColumn(1).getDouble();
            const std::optional<QString> unit =
                q.getColumn(2).isNull() ? std::nullopt : std::optional(QString::fromUtf8(q.getColumn(2).getText()));
            q.reset();
            // Asking for exactly what is in stock passes. With 24 in stock, 27 asked leaves 3
            // missing and is refused, while a difference of rounding noise is let through.
            if (p.pieces - stock > kStockTolerance)
                throw StockShortage(p.productId, stockShortageText(name, stock, unit));
            continue;
        }
        q.reset();
    }
}

namespace {
// Moves the customer's stored balance by what the new sale adds to its
// rebuild, without reading the customer's whole history.
void moveCustomerBalance(SQLite::Database& db, const SaleModel& sale,
                         const std::optional<VaultTransactionModel>& payment)
{
    // The caller must have made sure that the sale has a customer and a stored id, as both are
    // read without a check.
    const qint64 customerId = *sale.customerId;
    // What a rebuild would find new: the sale's total (a return's counts for
    // nothing) less its payment entry. A paid sale whose entry was not
    // written (paid too little) or does not name it would be given an entry
    // by the rebuild: that case takes the rebuild itself.
    const bool paidWithoutEntry = !sale.isReturn && sale.amountPaid > 0.0
        && (!payment || !isTransactionForSale(payment->title, sale.invoiceNumber, *sale.id));
    if (!paidWithoutEntry) {
        // A sale of 100 with 30 paid moves the balance by 70; a sale marked as a return counts
        // just its payment, as 0 less the amount.
        const BalanceUnits change =
            (sale.isReturn ? 0 : balanceUnits(sale.total)) - (payment ? balanceUnits(payment->amount) : 0);
        if (shiftStoredBalance(db, customerId, codes::kCustomer, change))
            return;
    }
    // Also reached when the stored balance could not be shifted.
    recalculatePersonBalance(db, customerId);
}
} // namespace

RecordedSale recordSale(SQLite::Database& db, SaleModel header, const QList<SaleLine>& lines,
                        const SaleRecordOptions& options)
{
    RecordedSale out;
    // Runs before the first write and on the sums of all lines, so two lines of 6 are refused
    // together when 10 are left, though either alone would pass.
    if (options.refuseShortStock && !header.isQuotation)
        checkStock(db, piecesPerProduct(db, lines));
    // The customer's balance just before this sale, as stored now (a
    // screen's copy may be older).
    if (header.customerId && !header.isQuotation) {
        // Must be read before the balance is moved at the end, or it would already include this
        // sale. When no balance is found, the value the caller gave stays.
        const QVariant balance = db::scalar(db, QStringLiteral("SELECT balance FROM persons WHERE id = ?"),
                                            {QVariant::fromValue<qlonglong>(*header.customerId)});
        if (balance.isValid())
            header.previousBalance = balance.toDouble();
    }
    insertSale(db, header);
    const qint64 saleId = *header.id;
    const QString key = invoiceTitleKey(header.invoiceNumber, saleId);
    const QString movementNotes = sales::kMovementNotesPrefix + key;

    SaleLineWriter writer(db);
    LineProducts products(db);
    out.items.reserve(lines.size());
    for (const SaleLine& line : lines) {
        // Works on a copy, as the insert fills in the id and sync id and clears the barcode.
        SaleItemModel item = line.item;
        item.saleId = saleId;
        writer.insert(item);
        out.items << item;
        if (header.isQuotation)
            continue;
        const auto product = products.find(line);
        // The line itself is already stored by now; without a product there is just no stock to
        // move.
        if (!product)
            continue;
        const double factor = item.isSubUnit ? product->factor : 1.0;
        // Negative because goods leave: 2 boxes of 12 change the stock by -24. The factor rule
        // must stay the same as in piecesPerProduct, or the check and the movement would disagree.
        changeStock(db, product->id, -(item.quantity * factor), movement::kSale, movementNotes, saleId);
        if (!out.changedProducts.contains(product->id))
            out.changedProducts << product->id;
    }

    std::optional<VaultTransactionModel> payment;
    if (!header.isQuotation && header.amountPaid > sales::kPaidEpsilon) {
        VaultTransactionModel entry;
        entry.title = saleTransactionTitle(header.invoiceNumber, saleId);
        entry.amount = header.amountPaid;
        // The entry carries the sale's own date, not the time of saving.
        entry.date = header.date;
        entry.type = vault::kSale;
        // Stays empty for a sale without a customer.
        entry.personId = header.customerId;
        if (const auto method = trimmedOrNone(header.paymentMethod))
            entry.notes = sales::kPaymentNotesPrefix + *method;
        addTransaction(db, entry);
        payment = entry;
    }

    // Must follow the payment entry: the shift subtracts it, and a rebuild instead works from what
    // is stored.
    if (!header.isQuotation && header.customerId)
        moveCustomerBalance(db, header, payment);

    // As stored (dates in whole seconds), as a list read later holds it.
    out.sale = getSale(db, saleId).value_or(header);
    return out;
}

} // namespace mervato::dataops
