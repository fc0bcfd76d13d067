#pragma once
// A customer's account statement from the account as loaded: one line per
// sale, per return of a sale, per account entry and per payment made at a
// sale that no entry records; the balance before any moment; the sort rule
// of statement lines; the summary of the items bought. Plain functions over
// lists, so that the account controller, its tests and the benchmarks use
// the very same rules. Archived sales and entries never count.
#include "data/models.h"
#include "services/documents/pdf/pdf_accounts.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <optional>

namespace mervato::statement {

// Type labels of statement lines.
inline const QString kInvoice = QStringLiteral("فاتورة");
inline const QString kReturn = QStringLiteral("مرتجع");
inline const QString kDebtIncrease = QStringLiteral("زيادة مديونية");
inline const QString kCashRefund = QStringLiteral("مرتجع نقدي");
inline const QString kInvoicePayment = QStringLiteral("سداد فاتورة");
inline const QString kPayment = QStringLiteral("دفعة");

// The moment a returned sale was taken back: its update time, else its date.
QDateTime returnMoment(const SaleModel& sale);

// The title an entry shows: its stored title, except that "عملية بيع #<id>"
// and "مرتجع جزئي (نقد) - فاتورة #<id>" name the sale of that id by its
// invoice number when it has a non-empty one. `invoiceNumbers` maps sale
// ids to their non-empty invoice numbers.
QString displayTitle(const VaultTransactionModel& entry, const QHash<qint64, QString>& invoiceNumbers);

// The titles of the live "sale" entries, for namedBySaleEntry().
QSet<QString> saleEntryTitles(const QList<VaultTransactionModel>& entries);
// Whether a live "sale" entry records the payment of this sale: its title is
// exactly "عملية بيع #", "عملية بيع " or "فاتورة مبيعات #" followed by the
// sale's id or its invoice number.
bool namedBySaleEntry(const SaleModel& sale, const QSet<QString>& saleTitles);

// Every line of the account, in the order the sources are read (sales,
// then entries, then payments made at sales without an entry).
QList<StatementItemModel> statementLines(const QList<SaleModel>& sales, const QList<VaultTransactionModel>& entries);

// 1 for a label holding "فاتورة", 2 for one holding "مرتجع" but not
// "نقدي", 3 otherwise.
int sortRank(const QString& typeLabel);
// Oldest first; lines of one moment by their rank (stable beyond that).
void sortLines(QList<StatementItemModel>& lines);

// The period of a statement: from the first day at 00:00:00 to the last day
// at 23:59:59, local time.
struct Period {
    QDateTime first;
    QDateTime last;
};
Period periodOf(const QDate& start, const QDate& end);

// The customer's balance strictly before `moment`, from the opening balance
// and the live sales and entries dated before it (entries of types the
// program does not write for customers do not count).
double balanceBefore(double openingBalance, const QList<SaleModel>& sales, const QList<VaultTransactionModel>& entries,
                     const QDateTime& moment);

// The statement the document prints: the whole account, or, with both days,
// the lines dated from the period's first moment up to (not including) its
// last, opened by the balance before the period. Sorted.
struct CustomerStatement {
    QList<StatementItemModel> lines;
    double openingBalance = 0;
};
CustomerStatement customerStatement(double openingBalance, const QList<SaleModel>& sales,
                                    const QList<VaultTransactionModel>& entries, const std::optional<QDate>& start,
                                    const std::optional<QDate>& end);

// The sales whose lines the items summary adds up: neither archived nor
// returned and, with both days, dated inside the period (both ends counted).
QList<SaleModel> summarySales(const QList<SaleModel>& sales, const std::optional<QDate>& start,
                              const std::optional<QDate>& end);
// The quantities as sold of the lines of those sales, per product name and
// unit, ordered by name (code unit by code unit).
QList<pdf::ItemSummary> itemsSummary(const QList<SaleModel>& sales, const QHash<qint64, QList<SaleItemModel>>& lines);

// The rule of itemsSummary for any kind of invoice with lines that name a
// product, a unit and a quantity (sales and purchases alike); archived
// lines do not count.
template <typename Invoice, typename Line>
QList<pdf::ItemSummary> addUpLines(const QList<Invoice>& invoices, const QHash<qint64, QList<Line>>& lines)
{
    QList<pdf::ItemSummary> out;
    QHash<QString, qsizetype> at;
    for (const Invoice& invoice : invoices) {
        if (!invoice.id)
            continue;
        for (const Line& item : lines.value(*invoice.id)) {
            if (item.isDeleted)
                continue;
            const QString unit = item.unit.value_or(QString());
            const QString key = item.productName + QStringLiteral("__") + unit;
            const auto it = at.constFind(key);
            if (it == at.cend()) {
                at.insert(key, out.size());
                out.append({item.productName, unit, item.quantity});
            } else {
                out[*it].quantity += item.quantity;
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const pdf::ItemSummary& a, const pdf::ItemSummary& b) { return a.name < b.name; });
    return out;
}

} // namespace mervato::statement
