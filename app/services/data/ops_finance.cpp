/*
 * Keeps expenses and the vault's ledger in step, and reads that ledger back as totals and pages.
 * Recording, changing or archiving an expense appends a ledger entry for the money moved and
 * leaves the earlier entries untouched, so an expense's history adds up to its present amount. No
 * transaction is opened here, so the expense row and its entry hold together only inside one that
 * the caller runs. The snapshot sums the entries per kind, picks the order of segments and reads
 * the first page; later pages continue from the cursor that each page returns.
 */
#include "services/data/ops_finance.h"

#include "data/database/database_error.h"
#include "data/database/rows.h"
#include "data/database/table_ops.h"
#include "services/data/ops_categories.h"
#include "services/data/ops_common.h"
#include "services/data/ops_vault.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace mervato::dataops {

namespace {

constexpr qint64 kEarliest = std::numeric_limits<qint64>::min();
constexpr qint64 kLatest = std::numeric_limits<qint64>::max();

QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

// ---- expenses ----------------------------------------------------------------------

std::optional<Expense> storedExpense(SQLite::Database& db, qint64 id)
{
    return db::selectOne<Expense>(db, QStringLiteral("id = ?"), {idValue(id)});
}

// Looks up by id alone, archived rows included, so an expense can still be read back right after
// it is archived. Throws when the row is gone.
ExpenseModel readBack(SQLite::Database& db, qint64 id)
{
    const std::optional<Expense> row = storedExpense(db, id);
    if (!row)
        throw std::runtime_error(finance::kExpenseGone.toStdString());
    return expenseFromRow(*row);
}

void storeExpenseCategory(SQLite::Database& db, const QString& category)
{
    if (category.isEmpty())
        return;
    upsertCategory(db, CategoryModel{.name = category, .type = codes::kCategoryExpense});
}

// The sign of the amount gives the direction: below zero is money out of the vault, above zero is
// money in.
void addEntry(SQLite::Database& db, const QString& title, double amount, const QDateTime& date, const QString& type)
{
    VaultTransactionModel entry;
    entry.title = title;
    entry.amount = amount;
    entry.date = date;
    entry.type = type;
    addTransaction(db, entry);
}

// ---- the ledger ----------------------------------------------------------------------
// Every read below lists the same entries; `is_deleted <= ?` takes 1 to list
// archived entries too and 0 for live ones only.
#define MERVATO_LEDGER_ENTRIES "ABS(amount) > 0.001 AND type NOT IN ('discount', 'debt_increase') AND is_deleted <= ?"

// readEntry picks these columns by position, so a change of order here must be made there too.
constexpr const char* kEntryColumns = "id, title, amount, date, type, notes, person_id, sync_id, is_deleted";

qint64 fromOf(const VaultWindow& w)
{
    return w.from.value_or(kEarliest);
}

qint64 toOf(const VaultWindow& w)
{
    return w.to.value_or(kLatest);
}

VaultTransactionModel readEntry(const FastQuery& q, TextPool& pool)
{
    VaultTransactionModel e;
    e.id = q.integer(0);
    e.title = q.text(1);
    e.amount = q.real(2);
    e.date = q.optDateTime(3).value_or(QDateTime());
    e.type = q.sharedText(4, pool);
    e.notes = q.optText(5);
    e.personId = q.optInteger(6);
    e.syncId = q.optText(7);
    e.isDeleted = q.boolean(8);
    return e;
}

// Up to `limit` entries of one window after (date, id), newest first; a
// negative limit reads them all.
QList<VaultTransactionModel> readWindow(SQLite::Database& db, const VaultWindow& window, bool includeDeleted,
                                        qint64 afterDate, qint64 afterId, int limit)
{
    // The pair (date, id) is compared as one value, so entries of the same second are neither
    // skipped nor repeated between pages. After the cursor (100, 7) come (100, 6) and then (99,
    // 50), but not (100, 7) again.
    static const QByteArray sql =
        QByteArrayLiteral("SELECT ") + kEntryColumns
        + QByteArrayLiteral(
            " FROM vault_transactions WHERE date >= ? AND date < ? AND (date, id) < (?, ?) AND " MERVATO_LEDGER_ENTRIES
            " ORDER BY date DESC, id DESC LIMIT ?");
    FastQuery q(db, sql.constData());
    q.bind(1, fromOf(window));
    q.bind(2, toOf(window));
    q.bind(3, afterDate);
    q.bind(4, afterId);
    q.bind(5, includeDeleted ? 1 : 0);
    q.bind(6, limit);
    TextPool pool;
    QList<VaultTransactionModel> out;
    if (limit > 0)
        out.reserve(limit);
    while (q.step())
        out.append(readEntry(q, pool));
    return out;
}

} // namespace

ExpenseModel recordExpense(SQLite::Database& db, ExpenseModel expense)
{
    // Normalized before the insert, so the expense row and the category list get the same text.
    expense.category = categoryToStore(expense.category);
    const qint64 id = addExpense(db, expense);
    storeExpenseCategory(db, expense.category);
    // An expense of 50 writes an entry of -50; one of zero is stored without any entry.
    if (expense.amount > 0)
        addEntry(db, finance::kExpenseTitlePrefix + expense.title, -expense.amount, expense.date, finance::kExpense);
    return readBack(db, id);
}

ExpenseChange changeExpense(SQLite::Database& db, qint64 id, const ExpenseEdit& edit)
{
    const std::optional<Expense> row = storedExpense(db, id);
    if (!row || row->isDeleted())
        throw std::runtime_error(finance::kExpenseGone.toStdString());
    // The difference is taken from the amount as stored, so two edits made
    // from the same stale copy each count their own change once.
    const double adjustment = row->amount() - edit.amount;
    // Lowering 100 to 70 gives +30, a reversal; raising 100 to 120 gives -20, a further expense.
    // An unchanged amount writes no entry.
    if (adjustment != 0)
        addEntry(db, finance::kExpenseEditTitlePrefix + edit.title, adjustment, edit.changedAt,
                 adjustment > 0 ? finance::kExpenseReversal : finance::kExpense);
    // Starts from the stored row, so whatever the edit does not carry stays as it was.
    ExpenseModel changed = expenseFromRow(*row);
    changed.title = edit.title;
    changed.amount = edit.amount;
    changed.date = edit.date;
    changed.category = categoryToStore(edit.category);
    updateExpense(db, changed);
    storeExpenseCategory(db, changed.category);
    return {readBack(db, id), adjustment};
}

ExpenseArchive archiveExpense(SQLite::Database& db, qint64 id, const QDateTime& when)
{
    const std::optional<Expense> row = storedExpense(db, id);
    if (!row)
        throw std::runtime_error(finance::kExpenseGone.toStdString());
    ExpenseArchive out;
    // Archiving twice returns the stored row with no second refund, and `archived` is not set.
    if (row->isDeleted()) {
        out.expense = expenseFromRow(*row);
        return out;
    }
    deleteExpense(db, id);
    // Refunds the amount as last stored, which closes the account of earlier edits: -100 when
    // recorded, +30 when lowered to 70 and +70 here come to 0.
    if (row->amount() > 0) {
        addEntry(db, finance::kExpenseCancelTitlePrefix + row->title(), row->amount(), when, finance::kExpenseReversal);
        out.refund = row->amount();
    }
    out.archived = true;
    out.expense = readBack(db, id);
    return out;
}

VaultSnapshot vaultSnapshot(SQLite::Database& db, const VaultSnapshotRequest& request)
{
    VaultSnapshot out;
    // One pass over the window's entries (a covering index holds every
    // column read), summed per kind.
    {
        FastQuery q(db,
                    "SELECT date, id, type, amount, is_deleted FROM vault_transactions "
                    "WHERE date >= ? AND date < ? AND " MERVATO_LEDGER_ENTRIES);
        q.bind(1, fromOf(request.window));
        q.bind(2, toOf(request.window));
        q.bind(3, request.includeDeleted ? 1 : 0);
        TextPool pool;
        // Equal types share one string, so a kind is found by its text's
        // address.
        struct Seen {
            // The kind's own copy of the type shares this text and keeps the address alive. A type
            // with money both in and out makes two kinds.
            const QChar* text;
            bool inflow;
            int index;
        };
        std::vector<Seen> seen;
        qint64 newest = kEarliest;
        while (q.step()) {
            const qint64 date = q.integer(0);
            const qint64 id = q.integer(1);
            const QString type = q.sharedText(2, pool);
            const double amount = q.real(3);
            const bool archived = q.boolean(4);
            const bool inflow = amount > 0;
            int index = -1;
            for (const Seen& s : seen) {
                if (s.text == type.constData() && s.inflow == inflow) {
                    index = s.index;
                    break;
                }
            }
            if (index < 0) {
                index = int(out.kinds.size());
                out.kinds.append(VaultKindTotal{.type = type, .inflow = inflow});
                seen.push_back({type.constData(), inflow, index});
            }
            VaultKindTotal& kind = out.kinds[index];
            // Archived entries count towards the listed sum only, so they never reach the cash in
            // hand.
            if (!archived)
                kind.liveSum += amount;
            kind.listedSum += amount;
            ++kind.count;
            // The count was just raised, so 1 means the kind's first entry, which sets the last
            // date and id whatever they held before.
            if (date > kind.lastDate || (date == kind.lastDate && id > kind.lastId) || kind.count == 1) {
                kind.lastDate = date;
                kind.lastId = id;
            }
            newest = std::max(newest, date);
        }
        std::sort(out.kinds.begin(), out.kinds.end(), [](const VaultKindTotal& a, const VaultKindTotal& b) {
            return a.lastDate != b.lastDate ? a.lastDate > b.lastDate : a.lastId > b.lastId;
        });
        // The reordered segments apply only when the newest entry falls on or after `reorderFrom`;
        // without entries `newest` is still the sentinel, hence the check for empty kinds.
        if (request.reorderFrom && newest >= *request.reorderFrom && !out.kinds.isEmpty())
            out.segments = request.reorderSegments;
        else
            out.segments = {request.window};
    }

    // Without bounds the live sums already cover the ledger. A bounded window needs its own query
    // over all dates, whose conditions must match those of the ledger reads; TOTAL gives 0 when no
    // row matches.
    if (!request.window.from && !request.window.to) {
        for (const VaultKindTotal& kind : out.kinds)
            out.cashInHand += kind.liveSum;
    } else {
        out.cashInHand = db::scalar(db,
                                    QStringLiteral("SELECT TOTAL(amount) FROM vault_transactions WHERE "
                                                   "is_deleted = 0 AND ABS(amount) > 0.001 AND "
                                                   "type NOT IN ('discount', 'debt_increase')"))
                             .toDouble();
    }

    VaultLogRequest first;
    first.segments = out.segments;
    first.includeDeleted = request.includeDeleted;
    first.limit = request.pageSize;
    out.firstPage = vaultLogPage(db, first);
    return out;
}

VaultLogPage vaultLogPage(SQLite::Database& db, const VaultLogRequest& request)
{
    VaultLogPage page;
    VaultLogCursor cursor = request.cursor;
    // A limit below 1 would end the loop at once and the cursor would never advance.
    const int limit = std::max(1, request.limit);
    while (cursor.segment < request.segments.size()) {
        const int wanted = limit - int(page.entries.size());
        if (wanted <= 0)
            break;
        const QList<VaultTransactionModel> rows =
            readWindow(db, request.segments.at(cursor.segment), request.includeDeleted,
                       cursor.afterDate.value_or(kLatest), cursor.afterId.value_or(kLatest), wanted);
        page.entries.append(rows);
        // A short read means the segment is exhausted, and the next one fills the rest: with a
        // limit of 50 and 20 rows found, 30 more are wanted. The new cursor carries no date or id,
        // so that segment starts from its newest entry.
        if (rows.size() < wanted) {
            // This segment is read to its end.
            cursor = VaultLogCursor{.segment = cursor.segment + 1};
            continue;
        }
        cursor.afterDate = dbvalue::toEpochSeconds(rows.last().date);
        cursor.afterId = rows.last().id;
    }
    page.next = cursor;
    // When a page fills exactly at the end of the last segment this is still false; the next call
    // finds no rows and reports completion.
    page.complete = cursor.segment >= request.segments.size();
    return page;
}

QList<VaultTransactionModel> vaultLog(SQLite::Database& db, const VaultWindow& window, bool includeDeleted)
{
    return readWindow(db, window, includeDeleted, kLatest, kLatest, -1);
}

std::optional<VaultTransactionModel> latestExpenseEntry(SQLite::Database& db, const QString& title, double amount,
                                                        bool includeDeleted)
{
    // Expense entries are stored negative, so an amount of 50 matches an entry of -50, whose sum
    // with it is 0. The title may sit anywhere in the entry's title, which allows for the prefix,
    // and the newest match wins.
    const QList<VaultTransaction> rows = db::select<VaultTransaction>(
        db,
        QStringLiteral(
            "type = 'expense' AND ABS(amount + ?) < 0.01 AND instr(title, ?) > 0 AND " MERVATO_LEDGER_ENTRIES),
        {amount, title, includeDeleted ? 1 : 0}, QStringLiteral("date DESC, id DESC"), 1);
    if (rows.isEmpty())
        return std::nullopt;
    return vaultTransactionFromRow(rows.first());
}

#undef MERVATO_LEDGER_ENTRIES

} // namespace mervato::dataops
