#pragma once
// The money acts of a customer's or a supplier's account as synchronous
// operations on one connection (see ops_common.h): money received from a
// customer, a debt added, a settlement discount granted to a customer,
// money paid to a supplier, a settlement discount earned from a supplier,
// and the correction and archiving of an account entry. Each
// reads what it changes as stored, inside the caller's transaction, and
// either refuses (writing nothing) or writes its entry and rebuilds the
// person's balance. Run each inside one transaction job:
//
//   db().transaction([=](SQLite::Database& c) {
//       return dataops::receivePayment(c, customerId, amount, notes, date);
//   });
//
// Every function throws on failure; nothing here catches.
#include "data/models.h"

#include <QDateTime>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

namespace account {
inline const QString kPayment = QStringLiteral("payment");
inline const QString kDiscount = QStringLiteral("discount");
inline const QString kDebtIncrease = QStringLiteral("debt_increase");
// Titles: the payment's and the discount's, alone or followed by " - " and
// the notes.
inline const QString kPaymentTitle = QStringLiteral("قبض");
inline const QString kDiscountTitle = QStringLiteral("خصم مسموح به (تسوية)");
// A supplier's: money paid out to the supplier and the discount the
// supplier grants, alone or followed by " - " and the notes.
inline const QString kSupplierPaymentTitle = QStringLiteral("تسديد");
inline const QString kEarnedDiscountTitle = QStringLiteral("خصم مكتسب (تسوية)");
} // namespace account

enum class AccountRefusal {
    None,
    NotAnAmount, // zero, below zero or not a finite number
    NoPerson, // no live person with that id
    BlankReason, // a debt without a reason
    EntryGone, // no live entry with that id
    InvoiceEntry, // the entry of an invoice (its payment or refund): not corrected by hand
    BlankTitle, // a correction without a title
    BeyondLimit, // an amount further from zero than the bound of money
};

// Which account a refusal's notice speaks of.
enum class AccountSide { Customer, Supplier };
// The notice the account screens show for a refusal (empty for None).
QString refusalNotice(AccountRefusal refusal, AccountSide side);

// What the data service gives back for a money act, a correction or an
// archive that was done: the entry as stored and the rebuilt balance.
struct AccountWritten {
    VaultTransactionModel entry;
    std::optional<double> balance;
};

struct AccountWrite {
    AccountRefusal refusal = AccountRefusal::None;
    // The entry as stored after the write (as read, on a refusal of a
    // correction or an archive).
    VaultTransactionModel entry;
    // The person's balance rebuilt after the write.
    std::optional<double> balance;
    bool done() const { return refusal == AccountRefusal::None; }
};

// Whether `amount` may be written: a finite number above zero.
bool isPositiveAmount(double amount);

// Money received from the customer: a "payment" entry of +amount titled
// "قبض" (or "قبض - <notes>"), its notes the trimmed notes (none when blank),
// dated `date` (now when none); the balance falls by the amount.
AccountWrite receivePayment(SQLite::Database& db, qint64 customerId, double amount, const QString& notes,
                            std::optional<QDateTime> date);
// A debt beyond the invoices: a "debt_increase" entry of +amount titled by
// the reason, without notes, dated `date` (now when none); the balance grows
// by the amount. Refused for a blank reason.
AccountWrite increaseDebt(SQLite::Database& db, qint64 customerId, double amount, const QString& reason,
                          std::optional<QDateTime> date);
// A settlement discount: a "discount" entry of +amount titled
// "خصم مسموح به (تسوية)" (or that, " - " and the notes), dated now; the
// balance falls by the amount, the cash in the vault does not change.
AccountWrite grantDiscount(SQLite::Database& db, qint64 customerId, double amount, const QString& notes);

// Money paid to a supplier: a "payment" entry of -amount (money out of the
// vault) titled "تسديد" (or "تسديد - <notes>"), its notes the trimmed notes
// (none when blank), dated `date` (now when none); what the shop owes falls
// by the amount.
AccountWrite payToSupplier(SQLite::Database& db, qint64 supplierId, double amount, const QString& notes,
                           std::optional<QDateTime> date);
// A settlement discount the supplier grants: a "discount" entry of -amount
// titled "خصم مكتسب (تسوية)" (or that, " - " and the notes), dated now;
// what the shop owes falls by the amount, the cash in the vault does not
// change.
AccountWrite earnSupplierDiscount(SQLite::Database& db, qint64 supplierId, double amount, const QString& notes);

// A person's new name, phone and address (the balance as stored is left
// to the rebuild, never written from a copy held elsewhere); the balance is
// then rebuilt. None, writing nothing, when there is no live person with
// that id; else the rebuilt balance. The name is stored as
// personNameToStore (ops_people.h) gives it, in the words of the person's form.
std::optional<double> editPersonDetails(SQLite::Database& db, qint64 personId, const QString& name,
                                        const QString& phone, const QString& address);

// The entry's new title and signed amount (its date, notes, type and person
// stay); its person's balance is rebuilt. Refused for an entry that is gone
// or archived, for the payment or refund of an invoice, for an empty title
// and for an amount of zero or one that is not finite.
AccountWrite correctEntry(SQLite::Database& db, qint64 entryId, const QString& title, double amount);
// Archives the entry; its person's balance is rebuilt. Refused when the
// entry is gone or already archived.
AccountWrite archiveEntry(SQLite::Database& db, qint64 entryId);

} // namespace mervato::dataops
