/*
 * Turns a customer's sales and account entries into dated debit and credit lines, and works out
 * the balance those same records give at an earlier moment. customerStatement() ties the two
 * together: statementLines() builds the lines, balanceBefore() supplies the figure they start
 * from, and sortLines() orders the result. A payment can be held twice, as the amount paid on the
 * sale and as a "sale" entry, so both calculations match entry titles against sales to count it
 * once. The functions share no state beyond constants and work only on the lists they are given.
 */
#include "customer_statement.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace mervato::statement {

namespace {

// Stored codes of entry types, compared exactly. The labels a statement shows are separate
// constants, declared in the header.
const QString kSaleEntry = QStringLiteral("sale");
const QString kSaleReturnEntry = QStringLiteral("sale_return");
const QString kDebtIncreaseEntry = QStringLiteral("debt_increase");
const QString kPaymentEntry = QStringLiteral("payment");
const QString kDiscountEntry = QStringLiteral("discount");

// Title prefixes that name a sale by its id.
const QString kSaleTitlePrefix = QStringLiteral("عملية بيع #");
const QString kPartialRefundPrefix = QStringLiteral("مرتجع جزئي (نقد) - فاتورة #");

bool hasInvoiceNumber(const SaleModel& sale)
{
    return sale.invoiceNumber && !sale.invoiceNumber->isEmpty();
}

// The number a statement names a sale by: its invoice number, else its id.
QString saleKey(const SaleModel& sale)
{
    if (hasInvoiceNumber(sale))
        return *sale.invoiceNumber;
    return sale.id ? QString::number(*sale.id) : QString();
}

StatementItemModel line(const QDateTime& date, const QString& description, const QString& type, double debit,
                        double credit)
{
    StatementItemModel l;
    l.date = date;
    l.description = description;
    l.type = type;
    l.debit = debit;
    l.credit = credit;
    return l;
}

// A returned sale is left out because its return line already credits the whole total. With a
// total of 100 and 30 paid, counting both would credit 130 against a debit of 100.
bool paidAtSale(const SaleModel& sale)
{
    return !sale.isReturn && sale.amountPaid > 0;
}

} // namespace

QDateTime returnMoment(const SaleModel& sale)
{
    return sale.updatedAt && sale.updatedAt->isValid() ? *sale.updatedAt : sale.date;
}

QString displayTitle(const VaultTransactionModel& entry, const QHash<qint64, QString>& invoiceNumbers)
{
    // With id 12 mapped to "A-7", "عملية بيع #12" becomes "عملية بيع #A-7". The first prefix that
    // matches settles the result, and an id without a mapping leaves the title as stored.
    for (const QString& prefix : {kSaleTitlePrefix, kPartialRefundPrefix}) {
        if (!entry.title.startsWith(prefix))
            continue;
        const QString rest = entry.title.mid(prefix.size());
        bool whole = !rest.isEmpty();
        // toLongLong() alone would also take a sign or surrounding spaces, so only plain digits 0
        // to 9 are let through to it.
        for (const QChar c : rest)
            whole = whole && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (!whole)
            return entry.title;
        bool ok = false;
        const qint64 id = rest.toLongLong(&ok);
        // Digits too long for a qint64 make ok false, which is treated like an unknown id.
        const auto it = ok ? invoiceNumbers.constFind(id) : invoiceNumbers.cend();
        return it == invoiceNumbers.cend() ? entry.title : prefix + *it;
    }
    return entry.title;
}

QSet<QString> saleEntryTitles(const QList<VaultTransactionModel>& entries)
{
    QSet<QString> titles;
    for (const VaultTransactionModel& e : entries)
        if (!e.isDeleted && e.type == kSaleEntry)
            titles.insert(e.title);
    return titles;
}

bool namedBySaleEntry(const SaleModel& sale, const QSet<QString>& saleTitles)
{
    static const QStringList kPrefixes{QStringLiteral("عملية بيع #"), QStringLiteral("عملية بيع "),
                                       QStringLiteral("فاتورة مبيعات #")};
    // Both keys are tried because a title may name the sale by either. A sale with neither key
    // matches nothing, so a payment made at it gets its own line.
    QStringList keys;
    if (sale.id)
        keys << QString::number(*sale.id);
    if (hasInvoiceNumber(sale))
        keys << *sale.invoiceNumber;
    for (const QString& prefix : kPrefixes)
        for (const QString& key : keys)
            if (saleTitles.contains(prefix + key))
                return true;
    return false;
}

QList<StatementItemModel> statementLines(const QList<SaleModel>& sales, const QList<VaultTransactionModel>& entries)
{
    QList<StatementItemModel> out;
    // Enough for every case: a returned sale gives an invoice and a return line, any other sale an
    // invoice and at most one payment line.
    out.reserve(sales.size() * 2 + entries.size());
    QHash<qint64, QString> invoiceNumbers;
    for (const SaleModel& sale : sales) {
        // Done before the archive check, so an entry that names an archived sale still shows its
        // invoice number.
        if (sale.id && hasInvoiceNumber(sale))
            invoiceNumbers.insert(*sale.id, *sale.invoiceNumber);
        if (sale.isDeleted)
            continue;
        const QString key = saleKey(sale);
        out.append(
            line(sale.date,
                 QStringLiteral("فاتورة مبيعات ") + key + (sale.isReturn ? QStringLiteral(" (تم إرجاعها)") : QString()),
                 kInvoice, sale.total, 0));
        // The invoice line stays and this one cancels it: a debit of 100 on the sale date, a
        // credit of 100 at the return moment.
        if (sale.isReturn)
            out.append(line(returnMoment(sale), QStringLiteral("مرتجع مبيعات ") + key, kReturn, 0, sale.total));
    }
    for (const VaultTransactionModel& e : entries) {
        if (e.isDeleted)
            continue;
        const QString title = displayTitle(e, invoiceNumbers);
        if (e.type == kDebtIncreaseEntry)
            out.append(line(e.date, title, kDebtIncrease, e.amount, 0));
        else if (e.type == kSaleReturnEntry)
            out.append(line(e.date, title, kCashRefund, std::abs(e.amount), 0));
        else if (e.type == kSaleEntry)
            out.append(line(e.date, title, kInvoicePayment, 0, std::abs(e.amount)));
        else
            out.append(line(e.date, title, kPayment, 0, std::abs(e.amount)));
    }
    // Matching uses the stored titles, not the ones displayTitle() rewrote.
    const QSet<QString> saleTitles = saleEntryTitles(entries);
    for (const SaleModel& sale : sales) {
        if (sale.isDeleted || !paidAtSale(sale) || namedBySaleEntry(sale, saleTitles))
            continue;
        out.append(line(sale.date, QStringLiteral("سداد فاتورة مبيعات #") + saleKey(sale), kInvoicePayment, 0,
                        sale.amountPaid));
    }
    return out;
}

int sortRank(const QString& typeLabel)
{
    // "سداد فاتورة" also holds this word, so an invoice and its payment at the same moment share
    // rank 1 and stay in the order statementLines() added them, the invoice first.
    if (typeLabel.contains(QStringLiteral("فاتورة")))
        return 1;
    if (typeLabel.contains(QStringLiteral("مرتجع")) && !typeLabel.contains(QStringLiteral("نقدي")))
        return 2;
    return 3;
}

void sortLines(QList<StatementItemModel>& lines)
{
    std::stable_sort(lines.begin(), lines.end(), [](const StatementItemModel& a, const StatementItemModel& b) {
        if (a.date != b.date)
            return a.date < b.date;
        return sortRank(a.type) < sortRank(b.type);
    });
}

Period periodOf(const QDate& start, const QDate& end)
{
    return {QDateTime(start, QTime(0, 0, 0)), QDateTime(end, QTime(23, 59, 59))};
}

double balanceBefore(double openingBalance, const QList<SaleModel>& sales, const QList<VaultTransactionModel>& entries,
                     const QDateTime& moment)
{
    // Starting from 50, an earlier sale of 100 with 30 paid at it and no entry for that payment
    // gives 50 + 100 - 30 = 120.
    double balance = openingBalance;
    for (const SaleModel& sale : sales) {
        if (sale.isDeleted)
            continue;
        if (sale.date < moment)
            balance += sale.total;
        // Sale and return are tested apart. A sale made before the moment but returned after it
        // still counts in full here, and its return shows as a credit among the later lines.
        if (sale.isReturn && returnMoment(sale) < moment)
            balance -= sale.total;
    }
    for (const VaultTransactionModel& e : entries) {
        if (e.isDeleted || !(e.date < moment))
            continue;
        if (e.type == kPaymentEntry || e.type == kSaleEntry || e.type == kDiscountEntry)
            balance -= std::abs(e.amount);
        else if (e.type == kDebtIncreaseEntry || e.type == kSaleReturnEntry)
            balance += std::abs(e.amount);
    }
    // Titles come from all live entries, not just those before the moment. A payment whose entry
    // is dated later is then left to that entry instead of being deducted early.
    const QSet<QString> saleTitles = saleEntryTitles(entries);
    for (const SaleModel& sale : sales) {
        if (sale.isDeleted || !paidAtSale(sale) || !(sale.date < moment) || namedBySaleEntry(sale, saleTitles))
            continue;
        balance -= sale.amountPaid;
    }
    return balance;
}

CustomerStatement customerStatement(double openingBalance, const QList<SaleModel>& sales,
                                    const QList<VaultTransactionModel>& entries, const std::optional<QDate>& start,
                                    const std::optional<QDate>& end)
{
    CustomerStatement out;
    QList<StatementItemModel> all = statementLines(sales, entries);
    // One day alone sets no period, and the whole account is returned.
    if (start && end) {
        const Period period = periodOf(*start, *end);
        out.openingBalance = balanceBefore(openingBalance, sales, entries, period.first);
        // A line dated exactly at period.first belongs here, since balanceBefore() counts only
        // what is strictly earlier. Nothing at that boundary is counted twice.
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

QList<SaleModel> summarySales(const QList<SaleModel>& sales, const std::optional<QDate>& start,
                              const std::optional<QDate>& end)
{
    QList<SaleModel> out;
    std::optional<Period> period;
    if (start && end)
        period = periodOf(*start, *end);
    for (const SaleModel& sale : sales) {
        if (sale.isDeleted || sale.isReturn)
            continue;
        if (period && (sale.date < period->first || sale.date > period->last))
            continue;
        out.append(sale);
    }
    return out;
}

QList<pdf::ItemSummary> itemsSummary(const QList<SaleModel>& sales, const QHash<qint64, QList<SaleItemModel>>& lines)
{
    return addUpLines(sales, lines);
}

} // namespace mervato::statement
