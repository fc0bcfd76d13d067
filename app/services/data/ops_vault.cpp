/*
 * Reads and writes vault transactions and expenses, and ties a vault entry to its sale or purchase
 * through the entry's title. A title is a prefix followed by the invoice number, or by the row id
 * when there is no number. Matching works in two directions: titleNames tests a title against a
 * known invoice, while forEachKey lists the keys a title could stand for. Both use the same prefix
 * tables and the same separators, and must change together. Deleting a row here sets its
 * is_deleted flag, and the writes stamp updated_at.
 */
#include "services/data/ops_vault.h"

#include "data/database/table_ops.h"
#include "services/data/ops_common.h"

#include <array>

namespace mervato::dataops {

namespace {
QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

// Each wording appears with and without the "#". A title with the "#" therefore starts with both
// forms, and the shorter one leaves the "#" as part of the key. Removing a wording makes entries
// titled with it unrecognisable.
const std::array<QString, 6>& salePrefixes()
{
    static const std::array<QString, 6> prefixes{
        QStringLiteral("عملية بيع #"),    QStringLiteral("عملية بيع "),   QStringLiteral("فاتورة مبيعات #"),
        QStringLiteral("فاتورة مبيعات "), QStringLiteral("فاتورة بيع #"), QStringLiteral("فاتورة بيع "),
    };
    return prefixes;
}

// The array is shorter than the sale one and so a different type, which is why the matching
// functions below are templates.
const std::array<QString, 4>& purchasePrefixes()
{
    static const std::array<QString, 4> prefixes{
        QStringLiteral("فاتورة شراء #"),
        QStringLiteral("فاتورة شراء "),
        QStringLiteral("عملية شراء #"),
        QStringLiteral("عملية شراء "),
    };
    return prefixes;
}

// Whether `title` (already trimmed) is candidate, or candidate + " -..." or
// candidate + " :...".
bool namesCandidate(const QString& title, const QString& candidate)
{
    // A bare prefix test is not enough: for invoice 1 the title of invoice 12 also starts with the
    // candidate. The rest is then "2", which is no separator, so it is refused, while "1 - cash"
    // is accepted.
    if (!title.startsWith(candidate))
        return false;
    if (title.size() == candidate.size())
        return true;
    const QStringView rest = QStringView(title).mid(candidate.size());
    return rest.startsWith(u" -") || rest.startsWith(u" :");
}

// Tries the row id as well as the invoice number, since a title may have been built from either.
// An entry written before the sale got a number is still found by its id.
template <class Prefixes>
bool titleNames(const Prefixes& prefixes, const QString& title, const std::optional<QString>& invoiceNumber, qint64 id)
{
    const QString trimmed = title.trimmed();
    const QString idKey = QString::number(id);
    const std::optional<QString> numberKey = trimmedOrNone(invoiceNumber);
    for (const QString& prefix : prefixes) {
        if (namesCandidate(trimmed, prefix + idKey))
            return true;
        // Skipped when there is no number, which leaves the id as the sole key.
        if (numberKey && namesCandidate(trimmed, prefix + *numberKey))
            return true;
    }
    return false;
}
// The keys a trimmed title names after one of the prefixes: the whole rest,
// and the rest cut before each " -" or " :".
template <class Prefixes>
void forEachKey(const Prefixes& prefixes, QStringView title, const std::function<void(QStringView)>& onKey)
{
    // The loop goes on after a match because one title can start with two of the prefixes.
    for (const QString& prefix : prefixes) {
        if (!title.startsWith(prefix))
            continue;
        // The keys are views into the caller's title, so a callback that keeps one must copy it. A
        // title that is just a prefix ending in "#" gives an empty key.
        const QStringView rest = title.mid(prefix.size());
        onKey(rest);
        // An invoice number may itself contain a separator, so every cut is offered: "A - B : C"
        // gives the whole text, then "A", then "A - B". Stopping one short of the end keeps the
        // look at i + 1 in range.
        for (qsizetype i = 0; i + 1 < rest.size(); ++i) {
            if (rest.at(i) == u' ' && (rest.at(i + 1) == u'-' || rest.at(i + 1) == u':'))
                onKey(rest.left(i));
        }
    }
}

} // namespace

// updated_at is not carried into the model; the writes below set it afresh.
VaultTransactionModel vaultTransactionFromRow(const VaultTransaction& row)
{
    VaultTransactionModel model;
    model.id = row.id();
    model.title = row.title();
    model.amount = row.amount();
    model.date = row.date();
    model.type = row.type();
    model.notes = row.notes();
    model.personId = row.personId();
    model.syncId = row.syncId();
    model.isDeleted = row.isDeleted();
    return model;
}

// The deleted flag is not copied, unlike for vault transactions; getExpenses reads live rows only.
ExpenseModel expenseFromRow(const Expense& row)
{
    ExpenseModel model;
    model.id = row.id();
    model.title = row.title();
    model.amount = row.amount();
    model.date = row.date();
    model.category = row.category();
    model.syncId = row.syncId();
    return model;
}

// For id 7 with the number "A-15" the key is "A-15"; without a number it is "7".
QString invoiceTitleKey(const std::optional<QString>& invoiceNumber, qint64 id)
{
    return trimmedOrNone(invoiceNumber).value_or(QString::number(id));
}

// The prefix has to be one of salePrefixes, or isTransactionForSale no longer recognises the
// titles built here.
QString saleTransactionTitle(const std::optional<QString>& invoiceNumber, qint64 saleId)
{
    return vault::kSaleTitlePrefix + invoiceTitleKey(invoiceNumber, saleId);
}

// The same tie holds between this prefix and purchasePrefixes.
QString purchaseTransactionTitle(const std::optional<QString>& invoiceNumber, qint64 purchaseId)
{
    return vault::kPurchaseTitlePrefix + invoiceTitleKey(invoiceNumber, purchaseId);
}

// Pass the number the title was built with: after an invoice is renumbered, a title holding the
// old number matches neither the new number nor, as a rule, the id.
bool isTransactionForSale(const QString& title, const std::optional<QString>& invoiceNumber, qint64 saleId)
{
    return titleNames(salePrefixes(), title, invoiceNumber, saleId);
}

bool isTransactionForPurchase(const QString& title, const std::optional<QString>& invoiceNumber, qint64 purchaseId)
{
    return titleNames(purchasePrefixes(), title, invoiceNumber, purchaseId);
}

// The title must already be trimmed, because a leading space defeats the prefix test and nothing
// here removes it.
void forEachSaleTitleKey(QStringView trimmedTitle, const std::function<void(QStringView)>& onKey)
{
    forEachKey(salePrefixes(), trimmedTitle, onKey);
}

void forEachPurchaseTitleKey(QStringView trimmedTitle, const std::function<void(QStringView)>& onKey)
{
    forEachKey(purchasePrefixes(), trimmedTitle, onKey);
}

// A title made of the "#" prefix and "12 - cash" gives "12 - cash", "12", "#12 - cash" and "#12".
// These are candidates to look up, not proof that such an invoice exists.
QStringList saleTitleKeys(const QString& title)
{
    const QString trimmed = title.trimmed();
    QStringList keys;
    // Copied to a QString because the view points into the local `trimmed`.
    forEachSaleTitleKey(trimmed, [&](QStringView key) { keys.append(key.toString()); });
    keys.removeDuplicates();
    return keys;
}

QStringList purchaseTitleKeys(const QString& title)
{
    const QString trimmed = title.trimmed();
    QStringList keys;
    forEachPurchaseTitleKey(trimmed, [&](QStringView key) { keys.append(key.toString()); });
    keys.removeDuplicates();
    return keys;
}

// The filters are optional and joined with AND; with no person and deleted rows included, the
// condition text is empty. Each added placeholder needs its bind appended at the same point, so
// that the order agrees.
QList<VaultTransactionModel> getTransactions(SQLite::Database& db, std::optional<qint64> personId, bool includeDeleted)
{
    QStringList conditions;
    QVariantList binds;
    if (personId) {
        conditions << QStringLiteral("person_id = ?");
        binds << idValue(*personId);
    }
    if (!includeDeleted)
        conditions << QStringLiteral("is_deleted = 0");
    // The id settles the order of entries with the same date, so the list comes out the same on
    // each call.
    const QList<VaultTransaction> rows = db::select<VaultTransaction>(db, conditions.join(QStringLiteral(" AND ")),
                                                                      binds, QStringLiteral("date DESC, id DESC"));
    QList<VaultTransactionModel> list;
    list.reserve(rows.size());
    for (const VaultTransaction& row : rows)
        list.append(vaultTransactionFromRow(row));
    return list;
}

// Fills in the caller's entry as well as the table. The entry is changed after the insert has
// returned, so a throw leaves it as it was.
qint64 addTransaction(SQLite::Database& db, VaultTransactionModel& entry)
{
    // Settled once, so that the row and the model carry the same sync id.
    const QString syncId = syncIdOrNew(entry.syncId);
    const qint64 id = db::insert(db,
                                 VaultTransactionsCompanion{
                                     .title = entry.title,
                                     .amount = entry.amount,
                                     .date = entry.date,
                                     .type = entry.type,
                                     .notes = entry.notes,
                                     .personId = entry.personId,
                                     .syncId = syncId,
                                     .updatedAt = nowLocalSeconds(),
                                 });
    entry.id = id;
    entry.syncId = syncId;
    // The insert passes no deleted flag, so whatever the model held before is reset here.
    entry.isDeleted = false;
    return id;
}

// Type, person and sync id are not rewritten, so changes to them in the model are not stored. An
// id that matches no row updates nothing and raises no error here.
void updateTransaction(SQLite::Database& db, const VaultTransactionModel& entry)
{
    if (!entry.id)
        throw DatabaseError(DatabaseError::Kind::Integrity, QStringLiteral("updateTransaction: the entry has no id"));
    // Comes before the UPDATE, so an amount it refuses does not reach the row.
    db::checkAmount(QStringLiteral("vault_transactions"), QStringLiteral("amount"), entry.amount);
    db::execute(db,
                QStringLiteral("UPDATE vault_transactions SET title = ?, amount = ?, date = ?, notes = ?, "
                               "updated_at = ? WHERE id = ?"),
                {entry.title, entry.amount, entry.date, dbvalue::toVariant(entry.notes), nowLocalSeconds(),
                 idValue(*entry.id)});
}

// The row stays in the table and getTransactions still returns it when asked for deleted entries.
void deleteTransaction(SQLite::Database& db, qint64 id)
{
    db::execute(db, QStringLiteral("UPDATE vault_transactions SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                {nowLocalSeconds(), idValue(id)});
}

// Merges three sources into the newest date per person. Customer, supplier and person ids share
// one hash, so they are treated as ids of the same set of people. With a sale at 1000 and a
// payment at 1500, person 4 gets 1500; someone with no dated row is absent from the result.
QHash<qint64, QDateTime> getLastTransactionDates(SQLite::Database& db)
{
    // Dates stay as integer seconds while they are compared and become QDateTime once, at the end.
    QHash<qint64, qint64> latest;
    const auto collect = [&](const QString& sql) {
        db::forEachRow(db, sql, {}, [&](const SQLite::Statement& st) {
            const qint64 person = st.getColumn(0).getInt64();
            const qint64 date = st.getColumn(1).getInt64();
            const auto it = latest.find(person);
            if (it == latest.end())
                latest.insert(person, date);
            else if (date > it.value())
                it.value() = date;
        });
    };
    // Quotations are left out, but returns count as activity because is_return is not tested.
    collect(QStringLiteral("SELECT customer_id, MAX(date) FROM sales WHERE is_deleted = 0 AND is_quotation = 0 "
                           "AND customer_id IS NOT NULL GROUP BY customer_id"));
    collect(QStringLiteral("SELECT supplier_id, MAX(date) FROM purchases WHERE is_deleted = 0 "
                           "AND supplier_id IS NOT NULL GROUP BY supplier_id"));
    collect(QStringLiteral("SELECT person_id, MAX(date) FROM vault_transactions WHERE is_deleted = 0 "
                           "AND person_id IS NOT NULL GROUP BY person_id"));
    QHash<qint64, QDateTime> dates;
    dates.reserve(latest.size());
    for (auto it = latest.cbegin(); it != latest.cend(); ++it)
        dates.insert(it.key(), dbvalue::fromEpochSeconds(it.value()));
    return dates;
}

// Expenses sharing a date come in no fixed order, since the sort has no second key.
QList<ExpenseModel> getExpenses(SQLite::Database& db)
{
    const QList<Expense> rows =
        db::select<Expense>(db, QStringLiteral("is_deleted = 0"), {}, QStringLiteral("date DESC"));
    QList<ExpenseModel> list;
    list.reserve(rows.size());
    for (const Expense& row : rows)
        list.append(expenseFromRow(row));
    return list;
}

// Works like addTransaction: the model gets its id and sync id after the insert has succeeded.
qint64 addExpense(SQLite::Database& db, ExpenseModel& expense)
{
    const QString syncId = syncIdOrNew(expense.syncId);
    const qint64 id = db::insert(db,
                                 ExpensesCompanion{
                                     .title = expense.title,
                                     .amount = expense.amount,
                                     .date = expense.date,
                                     .category = expense.category,
                                     .syncId = syncId,
                                     .updatedAt = nowLocalSeconds(),
                                 });
    expense.id = id;
    expense.syncId = syncId;
    return id;
}

void updateExpense(SQLite::Database& db, const ExpenseModel& expense)
{
    // An expense without an id is passed over silently, whereas updateTransaction throws, so a
    // caller gets no sign that nothing was stored.
    if (!expense.id)
        return;
    db::checkAmount(QStringLiteral("expenses"), QStringLiteral("amount"), expense.amount);
    db::execute(
        db,
        QStringLiteral("UPDATE expenses SET title = ?, amount = ?, date = ?, category = ?, updated_at = ? "
                       "WHERE id = ?"),
        {expense.title, expense.amount, expense.date, expense.category, nowLocalSeconds(), idValue(*expense.id)});
}

// Hides the expense from getExpenses, which selects rows with is_deleted = 0.
void deleteExpense(SQLite::Database& db, qint64 id)
{
    db::execute(db, QStringLiteral("UPDATE expenses SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                {nowLocalSeconds(), idValue(id)});
}

} // namespace mervato::dataops
