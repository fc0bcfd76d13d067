#pragma once
// Customers, suppliers and the balance rebuild as synchronous operations on
// one connection (see ops_common.h). recalculatePersonBalance is meant to run
// inside the caller's transaction job, after the invoice and vault writes it
// must see. Every function throws on failure.
#include "data/database/rows.h"
#include "data/models.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

PersonModel personFromRow(const Person& row);

// Live persons (of one type when given), by name in character-code order.
QList<PersonModel> getPersons(SQLite::Database& db, const std::optional<QString>& type = std::nullopt);
// The person with this id, deleted or not.
std::optional<PersonModel> getPerson(SQLite::Database& db, qint64 id);
// The field a person's name is, as the customer's or the supplier's form
// names it ("اسم العميل", "اسم المورد"), for `type`.
QString personNameLabel(const QString& type);
// A customer's or a supplier's name as it is stored: as typed, blanks and
// all (their forms take a name of blanks as a name), refused only when it
// is empty, not well-formed (a half of a surrogate pair alone) or longer
// than the bound as typed, in characters; a stored name written again
// unchanged is kept. The refusals name the field by `label`.
QString personNameToStore(const QString& name, const std::optional<QString>& storedName, const QString& label);
// Inserts, or updates by id when the model has one: name, phone, type,
// address, opening balance, balance, sync id, updated_at. Returns the id.
// The name is stored as personNameToStore gives it, in the words of the
// customer's or the supplier's form.
qint64 upsertPerson(SQLite::Database& db, const PersonModel& person);
// Writes name, phone, address, balance and updated_at of the row with the
// model's id; a model without id writes nothing. Names as upsertPerson.
void updatePerson(SQLite::Database& db, const PersonModel& person);
// Soft-deletes; false when no row has this id.
bool deletePerson(SQLite::Database& db, qint64 id);

// Balances are summed in whole millionths of the currency, so that a sum
// taken in any order, or moved one invoice at a time, comes out the same
// double. The sums are taken in 128 bits: an amount within the bound of
// money (amounts::kLimit, 1e18 millionths) fits 64 bits, and no count of
// such amounts a shop can store overflows 128.
inline constexpr double kBalanceUnitsPerCurrency = 1e6;
using BalanceUnits = __int128;
// An amount that is no finite number (only a file of an older release can
// hold one) adds nothing.
BalanceUnits balanceUnits(double amount);
// The double nearest to `units` millionths (ties to even): the figure a
// rebuild stores for a sum.
double balanceFromUnits(BalanceUnits units);

// The figure a rebuild would store once `change` units are added to the sum
// that `stored` (a figure a rebuild stored) stands for. A double holds a
// balance to the millionth only up to some thousands of millions, beyond
// which one figure stands for many sums; the answer is given only when all
// of them move to the same figure, else none (the caller then rebuilds).
std::optional<double> shiftedBalance(double stored, BalanceUnits change);

// Moves the stored balance of the person by `change` units (updated_at
// untouched), exactly as the rebuild would find it, when the person exists
// and is of `type`; false and nothing written otherwise, or when the stored
// figure does not tell where the change takes it (shiftedBalance): the
// caller then rebuilds. For an operation that knows exactly what it adds to
// the rebuild (a new sale and its payment entry), on a balance already equal
// to its rebuild: the stored balance then stays equal to it.
bool shiftStoredBalance(SQLite::Database& db, qint64 personId, const QString& type, BalanceUnits change);

// Rebuilds the person's balance from the opening balance, the live invoices
// and the live vault entries, removes surplus payment entries of a purchase
// that cannot belong to another invoice, adds the payment entry a paid
// invoice lacks, stores the balance (updated_at untouched) and returns it.
// The sum is taken in balance units.
// 0.0 and nothing written when no row has this id.
double recalculatePersonBalance(SQLite::Database& db, qint64 personId);

} // namespace mervato::dataops
