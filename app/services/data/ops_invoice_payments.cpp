/*
 * Decides which vault entries are payments of one invoice, reading only. The person's entries are
 * taken in id order and put to the caller's naming rule. For each one that passes, a query gathers
 * the other invoices its title might mean, the same rule is put to those, and the dates settle
 * what is still ambiguous.
 */
#include "services/data/ops_invoice_payments.h"

#include "data/database/table_ops.h"

namespace mervato::dataops {

namespace {

struct OtherInvoice {
    qint64 id = 0;
    std::optional<QString> invoiceNumber;
    QDateTime date;
};

// Other invoices of the same kind and person whose id or invoice number
// occurs in the title (a cheap first cut; the title rule decides after).
QList<OtherInvoice> invoicesMentionedBy(SQLite::Database& db, const InvoiceIdentity& invoice, const QString& title)
{
    // A plain substring match: a title with "#12" also brings in invoices 1 and 2, which the
    // naming rule must then drop. IS lets an absent person match NULL, which = never does. The
    // check for a blank number is needed because instr finds an empty text in every title.
    const QString sql = invoice.kind == InvoiceKind::Sale
        ? QStringLiteral("SELECT id, invoice_number, date FROM sales WHERE id <> ?1 AND is_quotation = 0 "
                         "AND customer_id IS ?2 AND (instr(?3, CAST(id AS TEXT)) > 0 OR "
                         "(trim(invoice_number) <> '' AND instr(?3, trim(invoice_number)) > 0))")
        : QStringLiteral("SELECT id, invoice_number, date FROM purchases WHERE id <> ?1 "
                         "AND supplier_id IS ?2 AND (instr(?3, CAST(id AS TEXT)) > 0 OR "
                         "(trim(invoice_number) <> '' AND instr(?3, trim(invoice_number)) > 0))");
    QList<OtherInvoice> out;
    const QVariant person = invoice.personId ? QVariant::fromValue<qlonglong>(*invoice.personId) : QVariant();
    db::forEachRow(db, sql, {QVariant::fromValue<qlonglong>(invoice.id), person, title},
                   [&](const SQLite::Statement& st) {
                       OtherInvoice o;
                       o.id = st.getColumn(0).getInt64();
                       if (!st.getColumn(1).isNull())
                           o.invoiceNumber = QString::fromUtf8(st.getColumn(1).getText());
                       o.date = dbvalue::fromEpochSeconds(st.getColumn(2).getInt64());
                       out << o;
                   });
    return out;
}

} // namespace

QList<VaultTransaction> ownPaymentEntries(SQLite::Database& db, const InvoiceIdentity& invoice,
                                          const EntryNamesInvoice& names)
{
    const QList<VaultTransaction> candidates = invoice.personId
        ? db::select<VaultTransaction>(db, QStringLiteral("person_id = ?"),
                                       {QVariant::fromValue<qlonglong>(*invoice.personId)}, QStringLiteral("id"))
        : db::select<VaultTransaction>(db, QStringLiteral("person_id IS NULL"), {}, QStringLiteral("id"));

    QList<VaultTransaction> own;
    for (const VaultTransaction& entry : candidates) {
        if (!names(entry, invoice.invoiceNumber, invoice.id))
            continue;
        bool namesAnother = false;
        bool anotherHasDate = false;
        for (const OtherInvoice& other : invoicesMentionedBy(db, invoice, entry.title())) {
            if (!names(entry, other.invoiceNumber, other.id))
                continue;
            namesAnother = true;
            if (other.date == entry.date())
                anotherHasDate = true;
        }
        // Say sale 12 is dated 1 March and another sale numbered "12" is dated 5 March. An entry
        // naming both is kept for sale 12 if dated 1 March and left out if dated 5 March; were
        // both sales dated 1 March, it would go to neither.
        const bool datedLikeThis = invoice.date && *invoice.date == entry.date();
        if (!namesAnother || (datedLikeThis && !anotherHasDate))
            own << entry;
    }
    return own;
}

} // namespace mervato::dataops
