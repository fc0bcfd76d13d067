/*
 * Turns a supplier's loaded purchases and account entries into statement lines and a balance.
 * supplierStatement() gathers the lines from supplierStatementLines(), cuts them to the period
 * when both days are given, takes the opening figure from supplierBalanceBefore() and sorts what
 * is left. Lines and balance are worked out by separate loops over the same lists, so a change to
 * how a purchase or an entry counts has to be made in both. They share purchasesPaidByEntries(),
 * which keeps a payment from counting twice: once as an entry and once as the purchase's own paid
 * amount.
 */
#include "supplier_statement.h"

#include "services/database/database_service.h"

#include <cmath>

namespace mervato::statement {

namespace {

const QString kPurchaseEntry = QStringLiteral("purchase");
const QString kPurchaseReturnEntry = QStringLiteral("purchase_return");
const QString kDiscountEntry = QStringLiteral("discount");

bool hasInvoiceNumber(const PurchaseModel& p)
{
    // A missing number and an empty one count the same, so callers fall back to the id in both
    // cases.
    return p.invoiceNumber && !p.invoiceNumber->isEmpty();
}

// "<prefix><id>" naming a listed purchase that has an invoice number:
// "<prefix><invoice number>".
std::optional<QString> renamedById(const QString& title, const QString& prefix, const QList<PurchaseModel>& purchases)
{
    if (!title.startsWith(prefix))
        return std::nullopt;
    // What follows the prefix must parse as a whole number: "12" is looked up as id 12, while
    // "12-b" fails and the title stays as it was.
    bool ok = false;
    const qint64 id = title.mid(prefix.size()).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    for (const PurchaseModel& p : purchases)
        if (p.id == id && hasInvoiceNumber(p))
            return prefix + *p.invoiceNumber;
    return std::nullopt;
}

QString entryDescription(const VaultTransactionModel& e, const QList<PurchaseModel>& purchases)
{
    if (e.type == kPurchaseEntry) {
        // The first purchase the title matches names the line. With no match the code falls
        // through, and the entry ends up with its own title unless a refund prefix applies.
        for (const PurchaseModel& p : purchases)
            if (p.id && DatabaseService::isTransactionForPurchase(e.title, p.invoiceNumber, *p.id))
                return QStringLiteral("فاتورة شراء #")
                    + (hasInvoiceNumber(p) ? *p.invoiceNumber : QString::number(*p.id));
    }
    static const QStringList kRefundPrefixes{QStringLiteral("إرجاع فاتورة شراء #"),
                                             QStringLiteral("مرتجع جزئي (نقد) - فاتورة شراء #")};
    for (const QString& prefix : kRefundPrefixes)
        if (const auto renamed = renamedById(e.title, prefix, purchases))
            return *renamed;
    return e.title;
}

} // namespace

QString purchaseRef(const PurchaseModel& purchase)
{
    if (purchase.invoiceNumber && !purchase.invoiceNumber->isEmpty())
        return *purchase.invoiceNumber;
    return purchase.id ? QString::number(*purchase.id) : QString();
}

QDateTime returnMoment(const PurchaseModel& purchase)
{
    // Both the return line and the balance take their moment from here, so a return falls on the
    // same side of a period's start in each.
    return purchase.updatedAt.value_or(purchase.date);
}

QSet<qint64> purchasesPaidByEntries(const QList<PurchaseModel>& purchases, const QList<VaultTransactionModel>& entries)
{
    QSet<qint64> paid;
    for (const VaultTransactionModel& e : entries) {
        if (e.isDeleted || e.type != kPurchaseEntry)
            continue;
        // The loop goes on after a match, so a title that matches several purchases marks each of
        // them as paid.
        for (const PurchaseModel& p : purchases)
            if (p.id && DatabaseService::isTransactionForPurchase(e.title, p.invoiceNumber, *p.id))
                paid.insert(*p.id);
    }
    return paid;
}

QList<StatementItemModel> supplierStatementLines(const QList<PurchaseModel>& purchases,
                                                 const QList<VaultTransactionModel>& entries)
{
    QList<StatementItemModel> lines;
    for (const PurchaseModel& p : purchases) {
        if (p.isDeleted)
            continue;
        StatementItemModel bought;
        bought.date = p.date;
        bought.description = QStringLiteral("فاتورة مشتريات #") + purchaseRef(p)
            + (p.isReturn ? QStringLiteral(" (تم إرجاعها)") : QString());
        bought.type = kInvoice;
        bought.credit = p.total;
        lines.append(bought);
        // A returned purchase keeps its credit and gains an equal debit at the return moment.
        // Bought for 500 and sent back later, it gives credit 500, then debit 500, and nets to
        // zero.
        if (p.isReturn) {
            StatementItemModel back;
            back.date = returnMoment(p);
            back.description = QStringLiteral("مرتجع مشتريات #") + purchaseRef(p);
            back.type = kReturn;
            back.debit = p.total;
            lines.append(back);
        }
    }
    for (const VaultTransactionModel& e : entries) {
        if (e.isDeleted)
            continue;
        StatementItemModel line;
        line.date = e.date;
        line.description = entryDescription(e, purchases);
        // The stored sign is dropped because the entry's type picks the column: a
        // "purchase_return" of -80 becomes credit 80, a "discount" of -80 becomes debit 80.
        const double amount = std::abs(e.amount);
        if (e.type == kPurchaseReturnEntry) {
            line.type = kCashRefundReceived;
            line.credit = amount;
        } else if (e.type == kDiscountEntry) {
            line.type = kSettlementDiscount;
            line.debit = amount;
        } else if (e.type == kPurchaseEntry) {
            line.type = kInvoicePayment;
            line.debit = amount;
        } else {
            line.type = kPayment;
            line.debit = amount;
        }
        lines.append(line);
    }
    const QSet<qint64> paidByEntries = purchasesPaidByEntries(purchases, entries);
    for (const PurchaseModel& p : purchases) {
        // Only a paid amount that no live entry covers gets its own line. A purchase without an id
        // is passed over, as it could not be checked against the entries. The balance loop uses
        // this same condition, so keep the two alike.
        if (p.isDeleted || p.isReturn || !p.id || !(p.amountPaid > 0) || paidByEntries.contains(*p.id))
            continue;
        StatementItemModel paid;
        paid.date = p.date;
        paid.description = QStringLiteral("فاتورة شراء #") + purchaseRef(p);
        paid.type = kInvoicePayment;
        paid.debit = p.amountPaid;
        lines.append(paid);
    }
    return lines;
}

double supplierBalanceBefore(double openingBalance, const QList<PurchaseModel>& purchases,
                             const QList<VaultTransactionModel>& entries, const QDateTime& moment)
{
    double balance = openingBalance;
    for (const PurchaseModel& p : purchases) {
        if (p.isDeleted)
            continue;
        // The two tests are independent: with a total of 500, a moment between purchase and return
        // sees +500, and one after both sees 500 - 500 = 0.
        if (p.date < moment)
            balance += p.total;
        if (p.isReturn && returnMoment(p) < moment)
            balance -= p.total;
    }
    for (const VaultTransactionModel& e : entries) {
        if (e.isDeleted || !(e.date < moment))
            continue;
        const QString& t = e.type;
        if (t == QLatin1String("payment") || t == kPurchaseEntry || t == kDiscountEntry
            || t == QLatin1String("debt_decrease"))
            balance -= std::abs(e.amount);
        else if (t == kPurchaseReturnEntry || t == QLatin1String("debt_increase"))
            balance += std::abs(e.amount);
    }
    // Built from the whole entry list, not just the entries before `moment`. For a purchase of 300
    // on the 1st, paid by an entry on the 5th, the balance before the 3rd still holds 300: the
    // later entry already rules out the purchase's own paid amount.
    const QSet<qint64> paidByEntries = purchasesPaidByEntries(purchases, entries);
    for (const PurchaseModel& p : purchases) {
        if (p.isDeleted || p.isReturn || !p.id || !(p.amountPaid > 0) || paidByEntries.contains(*p.id))
            continue;
        if (p.date < moment)
            balance -= p.amountPaid;
    }
    return balance;
}

CustomerStatement supplierStatement(double openingBalance, const QList<PurchaseModel>& purchases,
                                    const QList<VaultTransactionModel>& entries, const std::optional<QDate>& start,
                                    const std::optional<QDate>& end)
{
    QList<StatementItemModel> all = supplierStatementLines(purchases, entries);
    CustomerStatement out;
    // One day alone is treated as no period: the given opening balance and the full list of lines
    // are used.
    if (start && end) {
        const Period period = periodOf(*start, *end);
        out.openingBalance = supplierBalanceBefore(openingBalance, purchases, entries, period.first);
        for (StatementItemModel& l : all)
            if (l.date >= period.first && l.date < period.last)
                out.lines.append(std::move(l));
    } else {
        out.openingBalance = openingBalance;
        out.lines = std::move(all);
    }
    sortLines(out.lines);
    return out;
}

QList<PurchaseModel> summaryPurchases(const QList<PurchaseModel>& purchases, const std::optional<QDate>& start,
                                      const std::optional<QDate>& end)
{
    // Stays empty unless both days are given, and then no purchase is dropped for its date.
    std::optional<Period> period;
    if (start && end)
        period = periodOf(*start, *end);
    QList<PurchaseModel> out;
    for (const PurchaseModel& p : purchases) {
        if (p.isDeleted || p.isReturn)
            continue;
        if (period && (p.date < period->first || p.date > period->last))
            continue;
        out.append(p);
    }
    return out;
}

} // namespace mervato::statement
