/*
 * Records payments, discounts and debt increases on a customer's or supplier's account, and
 * corrects or archives entries already there. Each of these acts checks its input first and
 * returns a refusal as a value before anything is written; database failures are thrown instead.
 * An accepted act writes the entry, rebuilds the person's balance from the changed data and reads
 * the entry back for the caller. These are separate statements with no transaction opened here, so
 * the caller has to supply one if they must succeed or fail together.
 */
#include "ops_customer_account.h"

#include "core/utils/amount_limit.h"
#include "core/utils/number_reader.h"
#include "data/database/table_ops.h"
#include "ops_people.h"
#include "ops_products.h"
#include "ops_vault.h"

#include <cmath>

namespace mervato::dataops {

namespace {

QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

// The entries an invoice writes for itself: its payment and its refunds.
// They are named after their invoice and follow it; a hand correction would
// cut that link.
bool isInvoiceEntry(const QString& type)
{
    static const QStringList kTypes{QStringLiteral("sale"), QStringLiteral("purchase"), QStringLiteral("sale_return"),
                                    QStringLiteral("purchase_return")};
    return kTypes.contains(type);
}

// False for a missing row as well as a deleted one: without a row the scalar is an invalid
// QVariant.
bool isLivePerson(SQLite::Database& db, qint64 personId)
{
    const QVariant deleted =
        db::scalar(db, QStringLiteral("SELECT is_deleted FROM persons WHERE id = ?"), {idValue(personId)});
    return deleted.isValid() && !deleted.toBool();
}

// Finds archived entries too. correctEntry and archiveEntry therefore test isDeleted themselves,
// and archiveEntry can still read an entry after archiving it.
std::optional<VaultTransactionModel> getEntry(SQLite::Database& db, qint64 entryId)
{
    const auto row = db::selectOne<VaultTransaction>(db, QStringLiteral("id = ?"), {idValue(entryId)});
    if (!row)
        return std::nullopt;
    return vaultTransactionFromRow(*row);
}

// Writes a new entry of the person and rebuilds the balance.
AccountWrite addEntry(SQLite::Database& db, VaultTransactionModel entry)
{
    AccountWrite out;
    // The entry arrives without an id, and *entry.id is read below, so this call has to fill it
    // in. The balance is rebuilt only afterwards, so that it counts the new entry. personId must
    // already be set.
    addTransaction(db, entry);
    out.balance = recalculatePersonBalance(db, *entry.personId);
    out.entry = getEntry(db, *entry.id).value_or(entry);
    return out;
}

// "<title>" or "<title> - <notes>", with the notes trimmed (none when blank).
void titleWithNotes(VaultTransactionModel& entry, const QString& title, const QString& notes)
{
    // With title "Payment", notes " cash " give the title "Payment - cash" and the notes "cash";
    // notes of only blanks leave "Payment" and no notes.
    const QString trimmed = notes.trimmed();
    entry.title = trimmed.isEmpty() ? title : title + QStringLiteral(" - ") + trimmed;
    entry.notes = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

std::optional<AccountRefusal> checkAct(SQLite::Database& db, qint64 personId, double amount)
{
    // The amount is tested first, so a bad one costs no query and is the reason reported when the
    // person is missing as well.
    if (!isPositiveAmount(amount))
        return AccountRefusal::NotAnAmount;
    if (!isLivePerson(db, personId))
        return AccountRefusal::NoPerson;
    return std::nullopt;
}

// correctEntry and archiveEntry pass the stored entry, so their caller gets its unchanged state
// along with the reason; the balance keeps its default.
AccountWrite refused(AccountRefusal why, const VaultTransactionModel& entry = {})
{
    AccountWrite out;
    out.refusal = why;
    out.entry = entry;
    return out;
}

} // namespace

// The side changes the wording only for a missing person and a blank reason. None gives an empty
// string.
QString refusalNotice(AccountRefusal refusal, AccountSide side)
{
    const bool supplier = side == AccountSide::Supplier;
    switch (refusal) {
    case AccountRefusal::NotAnAmount: return QStringLiteral("يرجى إدخال مبلغ صحيح");
    case AccountRefusal::NoPerson:
        return supplier ? QStringLiteral("المورد غير موجود أو تم حذفه") : QStringLiteral("العميل غير موجود أو تم حذفه");
    case AccountRefusal::BlankReason:
        return supplier ? QStringLiteral("يرجى إدخال البيان") : QStringLiteral("يرجى كتابة سبب زيادة المديونية");
    case AccountRefusal::EntryGone: return QStringLiteral("المعاملة غير موجودة أو تمت أرشفتها");
    case AccountRefusal::InvoiceEntry: return QStringLiteral("لا يمكن تعديل معاملة تابعة لفاتورة");
    case AccountRefusal::BlankTitle: return QStringLiteral("يرجى إدخال البيان");
    case AccountRefusal::BeyondLimit: return NumberReader::kBeyondLimit;
    case AccountRefusal::None: break;
    }
    return {};
}

bool isPositiveAmount(double amount)
{
    // The finite test is what stops infinity, which is greater than zero; NaN fails both tests.
    return std::isfinite(amount) && amount > 0;
}

namespace {

// A new entry of the person: `signedAmount` as stored (positive money in),
// titled "<title>" or "<title> - <notes>".
AccountWrite addTitledEntry(SQLite::Database& db, qint64 personId, double amount, double sign, const QString& title,
                            const QString& notes, const QString& type, std::optional<QDateTime> date)
{
    if (const auto refusal = checkAct(db, personId, amount))
        return refused(*refusal);
    VaultTransactionModel entry;
    titleWithNotes(entry, title, notes);
    // checkAct has let only positive amounts through, so the sign alone sets the direction: 50
    // with -1 is stored as -50.
    entry.amount = sign * amount;
    entry.type = type;
    entry.date = date.value_or(nowLocalSeconds());
    entry.personId = personId;
    return addEntry(db, entry);
}

} // namespace

AccountWrite receivePayment(SQLite::Database& db, qint64 customerId, double amount, const QString& notes,
                            std::optional<QDateTime> date)
{
    return addTitledEntry(db, customerId, amount, +1, account::kPaymentTitle, notes, account::kPayment, date);
}

// Doesn't go through addTitledEntry because the reason itself is the title. It is trimmed only for
// the blank test and stored as typed, with no notes. The amount stays positive, so the type, not
// the sign, sets it apart from a payment received.
AccountWrite increaseDebt(SQLite::Database& db, qint64 customerId, double amount, const QString& reason,
                          std::optional<QDateTime> date)
{
    if (const auto refusal = checkAct(db, customerId, amount))
        return refused(*refusal);
    if (reason.trimmed().isEmpty())
        return refused(AccountRefusal::BlankReason);
    VaultTransactionModel entry;
    entry.title = reason;
    entry.amount = amount;
    entry.type = account::kDebtIncrease;
    entry.date = date.value_or(nowLocalSeconds());
    entry.personId = customerId;
    return addEntry(db, entry);
}

AccountWrite grantDiscount(SQLite::Database& db, qint64 customerId, double amount, const QString& notes)
{
    return addTitledEntry(db, customerId, amount, +1, account::kDiscountTitle, notes, account::kDiscount, std::nullopt);
}

// Shares the type of receivePayment; the negative sign marks the money as going out.
AccountWrite payToSupplier(SQLite::Database& db, qint64 supplierId, double amount, const QString& notes,
                           std::optional<QDateTime> date)
{
    return addTitledEntry(db, supplierId, amount, -1, account::kSupplierPaymentTitle, notes, account::kPayment, date);
}

AccountWrite earnSupplierDiscount(SQLite::Database& db, qint64 supplierId, double amount, const QString& notes)
{
    return addTitledEntry(db, supplierId, amount, -1, account::kEarnedDiscountTitle, notes, account::kDiscount,
                          std::nullopt);
}

std::optional<double> editPersonDetails(SQLite::Database& db, qint64 personId, const QString& name,
                                        const QString& phone, const QString& address)
{
    // This check is also what allows `stored` to be dereferenced below without a test. An empty
    // result means that there is no live person and nothing was written.
    if (!isLivePerson(db, personId))
        return std::nullopt;
    const std::optional<PersonModel> stored = getPerson(db, personId);
    const QString storedName = personNameToStore(name, stored->name, personNameLabel(stored->type));
    db::execute(db, QStringLiteral("UPDATE persons SET name = ?, phone = ?, address = ?, updated_at = ? WHERE id = ?"),
                {storedName, phone, address, nowLocalSeconds(), idValue(personId)});
    return recalculatePersonBalance(db, personId);
}

AccountWrite correctEntry(SQLite::Database& db, qint64 entryId, const QString& title, double amount)
{
    const std::optional<VaultTransactionModel> stored = getEntry(db, entryId);
    if (!stored || stored->isDeleted)
        return refused(AccountRefusal::EntryGone, stored.value_or(VaultTransactionModel{}));
    if (isInvoiceEntry(stored->type))
        return refused(AccountRefusal::InvoiceEntry, *stored);
    if (title.isEmpty())
        return refused(AccountRefusal::BlankTitle, *stored);
    // isPositiveAmount doesn't fit here, because the amount is given with its stored sign and a
    // payment to a supplier is negative.
    if (!std::isfinite(amount) || amount == 0)
        return refused(AccountRefusal::NotAnAmount, *stored);
    // As the account screens take a correction: an amount within the bound
    // of money, in the entry's own direction (a payment received stays money
    // in, one paid out stays money out).
    if (!amounts::withinLimit(amount))
        return refused(AccountRefusal::BeyondLimit, *stored);
    // For a stored -50, a correction to -70 passes and one to 70 is refused. A stored zero has no
    // direction, so either sign is accepted.
    if (stored->amount != 0 && (amount < 0) != (stored->amount < 0))
        return refused(AccountRefusal::NotAnAmount, *stored);
    // Starting from a copy keeps the entry's other fields, such as its type, date and person, as
    // they were.
    VaultTransactionModel changed = *stored;
    changed.title = title;
    changed.amount = amount;
    updateTransaction(db, changed);
    AccountWrite out;
    // An entry need not belong to a person; without one there is no balance to rebuild and the
    // result keeps its default.
    if (changed.personId)
        out.balance = recalculatePersonBalance(db, *changed.personId);
    out.entry = getEntry(db, entryId).value_or(changed);
    return out;
}

AccountWrite archiveEntry(SQLite::Database& db, qint64 entryId)
{
    // Read before the deletion, since the person is needed afterwards to rebuild the balance. An
    // entry already archived is refused, so a repeated call changes nothing.
    const std::optional<VaultTransactionModel> stored = getEntry(db, entryId);
    if (!stored || stored->isDeleted)
        return refused(AccountRefusal::EntryGone, stored.value_or(VaultTransactionModel{}));
    deleteTransaction(db, entryId);
    AccountWrite out;
    if (stored->personId)
        out.balance = recalculatePersonBalance(db, *stored->personId);
    // Read again to return the entry as it now stands; the earlier copy serves only if the row can
    // no longer be found.
    out.entry = getEntry(db, entryId).value_or(*stored);
    return out;
}

} // namespace mervato::dataops
