/*
 * Undoes sales in full, by cancellation or by single line, and also saves and deletes quotations.
 * Each operation checks the stored rows first and throws WriteRefused before its first write. The
 * undoing ones then move stock, settle the vault entries, change the sale, rebuild the customer's
 * balance and read the sale back, in that order. Vault entries are tied to sales only by title,
 * customer and type, so cancelling needs the matching in saleEntriesToArchive to tell apart sales
 * whose titles coincide. Nothing here opens a transaction, so the caller must supply one to make
 * an operation all or nothing.
 */
#include "services/data/ops_sale_returns.h"
#include "core/utils/plain_decimal.h"

#include "data/database/table_ops.h"
#include "services/data/ops_common.h"
#include "services/data/ops_people.h"
#include "services/data/ops_products.h"
#include "services/data/ops_sales.h"
#include "services/data/ops_vault.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace mervato::dataops {

namespace {

QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

// A missing id becomes an empty QVariant. The queries compare it with IS, since = is never true
// for NULL in SQL and would miss sales without a customer.
QVariant optionalId(const std::optional<qint64>& id)
{
    return id ? idValue(*id) : QVariant();
}

// What is left of a line with the buyer, in the line's unit.
double leftOf(const SaleItemModel& line)
{
    return line.quantity - line.returnedQuantity;
}

// The stored line with this id, whatever its flags.
std::optional<SaleItemModel> getSaleItem(SQLite::Database& db, qint64 lineId)
{
    // Archived lines are found too, so the caller has to check isDeleted itself.
    const auto row = db::selectOne<SaleItem>(db, QStringLiteral("id = ?"), {idValue(lineId)});
    if (!row)
        return std::nullopt;
    return saleItemFromRow(*row);
}

void rememberProduct(QList<qint64>& changed, qint64 productId)
{
    if (!changed.contains(productId))
        changed.append(productId);
}

// Gives back to stock what each live line of the sale still holds.
QList<qint64> giveBackRemainders(SQLite::Database& db, qint64 saleId, const QString& notes)
{
    QList<qint64> changed;
    for (const SaleItemModel& line : getSaleItems(db, saleId)) {
        const double left = leftOf(line);
        // Quantities are doubles, so a tiny remainder left by rounding counts as nothing left.
        if (left <= returns::kQuantityEpsilon)
            continue;
        const auto product = findLiveProductByName(db, line.productName);
        // A line whose product no longer exists by that name is passed over; it does not stop the
        // return of the others.
        if (!product || !product->id)
            continue;
        // Stock is kept in pieces: 2 boxes left of a product with a unit factor of 12 give back
        // 24.
        const double pieces = left * (line.isSubUnit ? double(product->unitFactor()) : 1.0);
        if (changeStock(db, *product->id, pieces, movement::kSaleReturn, notes, saleId))
            rememberProduct(changed, *product->id);
    }
    return changed;
}

// No value means the sale has no customer, which differs from a customer whose balance is 0.
std::optional<double> rebuildBalance(SQLite::Database& db, const std::optional<qint64>& customerId)
{
    if (!customerId)
        return std::nullopt;
    return recalculatePersonBalance(db, *customerId);
}

// Reads the sale again so that the result shows what was really written. It also serves after
// deleteSale, because getSale returns archived sales as well. The exception lets the caller's
// transaction roll back.
SaleModel storedSale(SQLite::Database& db, qint64 saleId)
{
    const auto sale = getSale(db, saleId);
    if (!sale)
        throw std::runtime_error("The sale was not found after it was written");
    return *sale;
}

// ---- the entries of a sale ----------------------------------------------------------

enum class EntryKind { Payment, PartialRefund, FullRefund };

// A title with none of the refund prefixes counts as a payment, so a new kind of refund title must
// be added here too.
EntryKind kindOfTitle(const QString& title)
{
    if (title.startsWith(returns::kPartialRefundTitlePrefix))
        return EntryKind::PartialRefund;
    if (title.startsWith(returns::kFullReturnPrefix) || title.startsWith(returns::kAccountRefundTitlePrefix))
        return EntryKind::FullRefund;
    return EntryKind::Payment;
}

// The keys a title can name a sale by: what follows each known prefix.
QStringList keysOfTitle(const QString& title)
{
    static const QStringList prefixes{
        QStringLiteral("عملية بيع #"),      QStringLiteral("عملية بيع "), QStringLiteral("فاتورة مبيعات #"),
        returns::kPartialRefundTitlePrefix, returns::kFullReturnPrefix,   returns::kAccountRefundTitlePrefix,
    };
    QStringList keys;
    // A title can match more than one prefix, and each match gives a key. "عملية بيع #12" yields
    // both "12" and "#12", since the second may be an invoice number that itself begins with the
    // sign. A title that is nothing but the prefix gives no key.
    for (const QString& prefix : prefixes)
        if (title.startsWith(prefix) && title.size() > prefix.size())
            keys << title.mid(prefix.size());
    return keys;
}

// Another live sale of the same customer that a title may also name.
struct OtherSale {
    qint64 id = 0;
    std::optional<QString> invoiceNumber;
    QDateTime date;
    double amountPaid = 0;
    bool isReturn = false;
    bool hasPartialReturns = false;
    QStringList titles;
};

QList<OtherSale> otherSalesNamedBy(SQLite::Database& db, const SaleModel& sale, const QStringList& keys)
{
    QList<OtherSale> out;
    if (keys.isEmpty())
        return out;
    QJsonArray ids;
    QJsonArray texts;
    for (const QString& key : keys) {
        bool numeric = false;
        const qint64 id = key.toLongLong(&numeric);
        // Only a key written just as the number prints can be a sale id: "12" is taken as an id
        // and as text, while "007" stays text only.
        if (numeric && QString::number(id) == key)
            ids.append(id);
        texts.append(key);
    }
    const QString idJson = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
    const QString textJson = QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact));
    // This only narrows the search; saleEntriesToArchive then compares full titles. sale.id is
    // read without a check, so the caller must have made sure it is set. The two JSON arrays keep
    // the number of bound values at four however many keys there are.
    db::forEachRow(db,
                   QStringLiteral("SELECT s.id, s.invoice_number, s.date, s.amount_paid, s.is_return, "
                                  "EXISTS (SELECT 1 FROM sale_items i WHERE i.sale_id = s.id AND i.is_deleted = 0 "
                                  "AND i.returned_quantity > 0) "
                                  "FROM sales s WHERE s.customer_id IS ?1 AND s.is_deleted = 0 AND s.is_quotation = 0 "
                                  "AND s.id <> ?2 AND (s.id IN (SELECT value FROM json_each(?3)) "
                                  "OR trim(s.invoice_number) IN (SELECT value FROM json_each(?4)))"),
                   {optionalId(sale.customerId), idValue(*sale.id), idJson, textJson},
                   [&](const SQLite::Statement& st) {
                       OtherSale o;
                       o.id = st.getColumn(0).getInt64();
                       if (!st.getColumn(1).isNull())
                           o.invoiceNumber = QString::fromUtf8(st.getColumn(1).getText());
                       o.date = dbvalue::fromEpochSeconds(st.getColumn(2).getInt64());
                       o.amountPaid = st.getColumn(3).getDouble();
                       o.isReturn = st.getColumn(4).getInt() != 0;
                       o.hasPartialReturns = st.getColumn(5).getInt() != 0;
                       // Built by the same function as the titles of the sale being cancelled, so
                       // both sides of the comparison follow one set of spellings.
                       o.titles = saleEntryTitles(o.invoiceNumber, o.id);
                       out << o;
                   });
    return out;
}

// Whether another sale could have written an entry of this kind.
bool couldOwn(const OtherSale& other, EntryKind kind)
{
    // Uses the state of the other sale to rule it out: without a live line that has a returned
    // quantity it has no partial refund, and unless marked returned it has no full one. A payment
    // can belong to any sale.
    switch (kind) {
    case EntryKind::Payment: return true;
    case EntryKind::PartialRefund: return other.hasPartialReturns;
    case EntryKind::FullRefund: return other.isReturn;
    }
    return true;
}

bool sameMoney(double a, double b)
{
    return std::abs(a - b) <= returns::kMoneyEpsilon;
}

} // namespace

// Lists the titles under which entries of a sale may be stored, by id and by invoice key. Titles
// written elsewhere in this code must appear here, or cancelling the sale will not find their
// entries.
QStringList saleEntryTitles(const std::optional<QString>& invoiceNumber, qint64 saleId)
{
    const QString i = QString::number(saleId);
    const QString n = invoiceTitleKey(invoiceNumber, saleId);
    const QStringList all{
        QStringLiteral("عملية بيع ") + i,       QStringLiteral("عملية بيع #") + i,
        QStringLiteral("عملية بيع ") + n,       QStringLiteral("عملية بيع #") + n,
        QStringLiteral("فاتورة مبيعات #") + n,  QStringLiteral("فاتورة مبيعات #") + i,
        returns::kPartialRefundTitlePrefix + n, returns::kPartialRefundTitlePrefix + i,
        returns::kFullReturnPrefix + i,         returns::kFullReturnPrefix + n,
        returns::kAccountRefundTitlePrefix + i,
    };
    QStringList titles;
    // When the invoice key equals the id, the two spellings coincide and the eleven titles shrink
    // to six at most.
    for (const QString& t : all)
        if (!titles.contains(t))
            titles << t;
    return titles;
}

QList<VaultTransactionModel> saleEntriesToArchive(SQLite::Database& db, const SaleModel& sale)
{
    QList<VaultTransactionModel> own;
    if (!sale.id)
        return own;
    const QStringList titles = saleEntryTitles(sale.invoiceNumber, *sale.id);
    QStringList marks;
    // The order must follow the question marks in the condition: customer, the two types, then the
    // titles.
    db::Binds binds{optionalId(sale.customerId), vault::kSale, returns::kRefundType};
    for (const QString& title : titles) {
        // One mark for each title; the titles themselves are bound and never become part of the
        // SQL text.
        marks << QStringLiteral("?");
        binds << title;
    }
    const QList<VaultTransaction> candidates = db::select<VaultTransaction>(
        db,
        QStringLiteral("is_deleted = 0 AND person_id IS ? AND type IN (?, ?) AND title IN (%1)")
            .arg(marks.join(QStringLiteral(", "))),
        binds, QStringLiteral("id"));
    if (candidates.isEmpty())
        return own;

    QStringList keys;
    for (const VaultTransaction& entry : candidates)
        for (const QString& key : keysOfTitle(entry.title()))
            if (!keys.contains(key))
                keys << key;
    const QList<OtherSale> others = otherSalesNamedBy(db, sale, keys);

    // Decides entry by entry whether it belongs to this sale. Sale 12 and another sale of the same
    // customer with invoice number "12" can both write "عملية بيع 12", so a matching title alone
    // is not enough.
    for (const VaultTransaction& entry : candidates) {
        const EntryKind kind = kindOfTitle(entry.title());
        QList<const OtherSale*> rivals;
        for (const OtherSale& other : others)
            if (other.titles.contains(entry.title()) && couldOwn(other, kind))
                rivals << &other;
        // With no rival the title settles it. With one, a payment or full refund needs further
        // proof, and a partial refund is left alone, because neither branch below handles it.
        bool mine = rivals.isEmpty();
        // The date must equal this sale's and no rival's. If two sales share the title and the
        // date, the entry stays in the vault instead of being taken from the wrong sale.
        if (!mine && kind == EntryKind::Payment) {
            // A payment is dated like its sale.
            mine = entry.date() == sale.date && std::none_of(rivals.cbegin(), rivals.cend(), [&](const OtherSale* o) {
                       return o->date == entry.date();
                   });
        } else if (!mine && kind == EntryKind::FullRefund) {
            // A full refund pays back the amount paid, which stays as it was.
            mine = sameMoney(-entry.amount(), sale.amountPaid)
                && std::none_of(rivals.cbegin(), rivals.cend(),
                                [&](const OtherSale* o) { return sameMoney(-entry.amount(), o->amountPaid); });
        }
        // An entry that stays in doubt is left out silently; cancelSale counts only the ones
        // returned here.
        if (mine)
            own << vaultTransactionFromRow(entry);
    }
    return own;
}

// Returns whatever the buyer still holds and refunds what is still recorded as paid. The source
// changes only the wording of the stock notes and of the refund title, not the amounts.
SaleUndone returnSale(SQLite::Database& db, qint64 saleId, FullReturnSource source)
{
    const auto found = getSale(db, saleId);
    if (!found || found->isDeleted || found->isQuotation)
        throw WriteRefused(returns::kCannotReturn);
    // Kept apart from the check above so that the user gets a message of its own for a sale
    // already returned.
    if (found->isReturn)
        throw WriteRefused(returns::kAlreadyReturned);
    const SaleModel sale = *found;
    const QString id = QString::number(saleId);
    const bool fromAccount = source == FullReturnSource::CustomerAccount;

    SaleUndone out;
    out.changedProducts = giveBackRemainders(
        db, saleId, (fromAccount ? returns::kAccountMovementNotesPrefix : returns::kFullReturnPrefix) + id);

    // The amount paid now: earlier partial returns have lowered it by their
    // cash refunds already.
    if (sale.amountPaid > returns::kMoneyEpsilon) {
        // The title uses the sale id, not the invoice number; saleEntryTitles lists both prefixes
        // with the id, so a later cancellation can find this refund.
        VaultTransactionModel refund;
        refund.title = (fromAccount ? returns::kAccountRefundTitlePrefix : returns::kFullReturnPrefix) + id;
        refund.amount = -sale.amountPaid;
        refund.date = nowLocalSeconds();
        refund.type = returns::kRefundType;
        refund.personId = sale.customerId;
        addTransaction(db, refund);
        out.refund = sale.amountPaid;
    }

    markSaleAsReturn(db, saleId);
    // Comes after the refund entry and the mark, so that the new balance takes both into account.
    out.customerBalance = rebuildBalance(db, sale.customerId);
    out.sale = storedSale(db, saleId);
    return out;
}

// Unlike returnSale, this accepts a sale already returned in full. It books no refund: the sale's
// own payment and refund entries are archived instead, so that they no longer count.
SaleUndone cancelSale(SQLite::Database& db, qint64 saleId)
{
    const auto found = getSale(db, saleId);
    if (!found || found->isQuotation)
        throw WriteRefused(returns::kCannotCancel);
    if (found->isDeleted)
        throw WriteRefused(returns::kAlreadyCancelled);
    const SaleModel sale = *found;

    SaleUndone out;
    // A sale returned in full has given its goods back already.
    if (!sale.isReturn)
        out.changedProducts = giveBackRemainders(
            db, saleId, returns::kCancelMovementNotesPrefix + invoiceTitleKey(sale.invoiceNumber, saleId));

    // The entries are matched against the sale as it was read, before deleteSale touches it: its
    // date and amount paid serve as proof of ownership.
    const QList<VaultTransactionModel> entries = saleEntriesToArchive(db, sale);
    for (const VaultTransactionModel& entry : entries)
        deleteTransaction(db, *entry.id);
    out.archivedEntries = int(entries.size());

    deleteSale(db, saleId);
    out.customerBalance = rebuildBalance(db, sale.customerId);
    out.sale = storedSale(db, saleId);
    return out;
}

// Takes back part or all of one line, then lowers the sale's total and, when cash goes back, its
// amount paid. The return first settles what the customer still owes; only the rest is refunded.
LineReturned returnSaleLine(SQLite::Database& db, const LineReturnRequest& request)
{
    // The finiteness test is needed because NaN compares false with everything and would pass the
    // second check.
    if (!std::isfinite(request.quantity) || request.quantity <= 0)
        throw WriteRefused(returns::kNotAQuantity);
    const auto foundLine = getSaleItem(db, request.lineId);
    if (!foundLine || foundLine->isDeleted)
        throw WriteRefused(returns::kCannotReturn);
    const SaleItemModel line = *foundLine;
    const auto foundSale = getSale(db, line.saleId);
    if (!foundSale || foundSale->isDeleted || foundSale->isQuotation || foundSale->isReturn)
        throw WriteRefused(returns::kCannotReturn);
    const SaleModel sale = *foundSale;
    const qint64 saleId = line.saleId;
    // The product may be gone by now. The line and the money are still handled, but no stock moves
    // and out.productId stays empty.
    const auto product = findLiveProductByName(db, line.productName);

    LineReturned out;
    out.quantity = request.quantity;
    double pieces = 0;
    double unitPrice = line.price;
    QString refundNotes;
    const QString quantityText = formatPlainDecimal(request.quantity);

    if (request.inPieces && line.isSubUnit) {
        // Single pieces out of larger units: the line is rewritten in pieces.
        const double factor = product ? double(product->unitFactor()) : double(std::max<qint64>(1, request.factor));
        const QString shown = request.pieceUnit.trimmed().isEmpty() ? QStringLiteral("قطعة") : request.pieceUnit;
        const QString productUnit = product ? product->unit.value_or(QString()).trimmed() : QString();
        // The request is in pieces, so the line is measured in pieces as well: 3 boxes of 12 with
        // 1 returned leave 24.
        const double available = leftOf(line) * factor;
        if (request.quantity > available + returns::kQuantityEpsilon)
            throw WriteRefused(QStringLiteral("الكمية المرتجعة (%1 %2) أكبر من المتاح (%3 %2)")
                                   .arg(quantityText, shown, formatPlainDecimal(available)));
        // The epsilon above allows a slight excess, and the cap keeps the returned quantity from
        // passing the quantity sold. Returning 5 pieces of those 3 boxes gives 1 * 12 + 5 = 17 out
        // of 36.
        const double returned = std::min(line.returnedQuantity * factor + request.quantity, line.quantity * factor);
        // Prices are divided by the factor and quantities multiplied by it, so the value of the
        // line stays the same: 3 boxes at 120 become 36 pieces at 10. The product's own unit name
        // is stored when it has one; otherwise the one shown to the user is.
        convertSaleItemToPieceUnit(db, *line.id, productUnit.isEmpty() ? shown : productUnit, line.costPrice / factor,
                                   line.price / factor, line.quantity * factor, returned);
        pieces = request.quantity;
        unitPrice = line.price / factor;
        out.unitLabel = shown;
        refundNotes = QStringLiteral("%1 %2").arg(quantityText, shown);
    } else {
        // Here the quantity is in the line's own unit, also when pieces were asked for on a line
        // that is not in the larger unit.
        if (request.quantity > leftOf(line) + returns::kQuantityEpsilon)
            throw WriteRefused(returns::kMoreThanLeft);
        const double returned = std::min(line.returnedQuantity + request.quantity, line.quantity);
        updateSaleItemReturnQuantity(db, *line.id, returned);
        // Only the stock movement is converted to pieces; the line and the price stay in the
        // line's unit.
        pieces = request.quantity * (line.isSubUnit && product ? double(product->unitFactor()) : 1.0);
        const QString unit = line.unit.value_or(QString()).trimmed();
        out.unitLabel = unit.isEmpty() ? QStringLiteral("وحدة") : unit;
        refundNotes = QStringLiteral("كمية: ") + quantityText + (unit.isEmpty() ? QString() : QLatin1Char(' ') + unit);
    }

    if (product && product->id) {
        changeStock(db, *product->id, pieces, movement::kSaleReturn,
                    returns::kPartialMovementNotesPrefix + QString::number(saleId), saleId);
        out.productId = product->id;
    }

    // The money, from the sale as stored now.
    const double total = sale.total;
    // A worked case: total 90, discount 10, paid 80, and a return of 2 units at 15.
    const double discount = sale.discount;
    const double paid = sale.amountPaid;
    // The total is already net of the discount, so total + discount is the full price. The ratio
    // is 90 / 100 = 0.9, and the goods worth 30 count as 27. A full price of about 0 would divide
    // by zero, so the ratio is then 1.
    const double ratio = std::abs(total + discount) < 1e-9 ? 1.0 : total / (total + discount);
    out.value = unitPrice * request.quantity * ratio;
    const double unpaid = std::max(0.0, total - paid);
    // The lesser of the value and the debt. 10 of the 90 is unpaid, so 10 of the 27 cancels debt
    // and 17 is paid back in cash.
    out.settled = out.value <= unpaid ? out.value : unpaid;
    const double cash = std::max(0.0, out.value - out.settled);
    double newPaid = paid;
    // Below the epsilon neither an entry is written nor the amount paid lowered, so the vault and
    // the sale stay in step.
    if (cash > returns::kMoneyEpsilon) {
        out.refund = cash;
        newPaid = paid - cash;
        VaultTransactionModel refund;
        refund.title = returns::kPartialRefundTitlePrefix + invoiceTitleKey(sale.invoiceNumber, saleId);
        refund.amount = -cash;
        refund.date = nowLocalSeconds();
        refund.type = returns::kRefundType;
        refund.personId = sale.customerId;
        refund.notes = returns::kPartialRefundNotesPrefix + line.productName + QStringLiteral(" (") + refundNotes
            + QLatin1Char(')');
        addTransaction(db, refund);
    }
    SalesCompanion header;
    // In the worked case the total falls to 90 - 27 = 63 and the amount paid to 80 - 17 = 63, so
    // nothing is owed any more.
    header.total = total - out.value;
    header.amountPaid = newPaid;
    header.updatedAt = nowLocalSeconds();
    db::update(db, header, QStringLiteral("id = ?"), {idValue(saleId)});

    out.customerBalance = rebuildBalance(db, sale.customerId);
    out.sale = storedSale(db, saleId);
    // Read again because the line may have been rewritten in pieces, with another unit, price and
    // quantity.
    out.line = *getSaleItem(db, *line.id);
    return out;
}

// Stores the header and its lines without touching stock, vault or balance, since a quotation
// sells nothing. The flags are forced here, whatever the caller passed.
SavedQuotation saveQuotation(SQLite::Database& db, SaleModel header, const QList<SaleItemModel>& lines)
{
    if (lines.isEmpty())
        throw WriteRefused(returns::kEmptyQuotation);
    header.isQuotation = true;
    header.isReturn = false;
    insertSale(db, header);
    SavedQuotation out;
    out.lines.reserve(lines.size());
    for (SaleItemModel line : lines) {
        // The lines take their sale id from the header, so insertSale has to come first and leave
        // the new id in it. The loop works on copies and the caller's list stays as it was.
        line.saleId = *header.id;
        insertSaleItem(db, line);
        out.lines << line;
    }
    out.quotation = header;
    return out;
}

// A missing quotation gives false, while a real sale is refused: deleting it this way would skip
// the stock and vault work done by cancelSale.
bool deleteQuotation(SQLite::Database& db, qint64 quotationId)
{
    const auto found = getSale(db, quotationId);
    if (!found)
        return false;
    if (!found->isQuotation)
        throw WriteRefused(returns::kNotAQuotation);
    return deleteSale(db, quotationId);
}

} // namespace mervato::dataops
