#pragma once
// The payment entries of one sale or purchase, found safely. Entries are tied
// to their invoice only by title ("عملية بيع #12" names sale 12 and also any
// sale of the same customer whose invoice number is "12"), so before an entry
// is archived or removed for an invoice we make sure it cannot be another
// invoice's payment of the same person.
#include "data/database/rows.h"

#include <QDateTime>
#include <QList>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <optional>

namespace mervato::dataops {

enum class InvoiceKind { Sale, Purchase };

struct InvoiceIdentity {
    InvoiceKind kind = InvoiceKind::Sale;
    qint64 id = 0;
    std::optional<QString> invoiceNumber;
    // The customer or supplier; none: the entries without a person.
    std::optional<qint64> personId;
    // The invoice's date; a payment is dated like its invoice, which tells
    // two invoices apart when one title names both.
    std::optional<QDateTime> date;
};

// Whether an entry belongs to the invoice with this invoice number and id
// (by its title, and by its type where that matters).
using EntryNamesInvoice =
    std::function<bool(const VaultTransaction& entry, const std::optional<QString>& invoiceNumber, qint64 id)>;

// The entries (archived or not) of the invoice's person, or without person
// when it has none, that `names` ties to this invoice and to no other: an
// entry that `names` also ties to another invoice of the same kind and person
// is kept out, unless its date is this invoice's date and none of those other
// invoices has that date.
QList<VaultTransaction> ownPaymentEntries(SQLite::Database& db, const InvoiceIdentity& invoice,
                                          const EntryNamesInvoice& names);

} // namespace mervato::dataops
