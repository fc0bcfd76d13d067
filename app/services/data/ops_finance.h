#pragma once
// The finance screens' data: the expense writes, each with the vault entry
// that goes with it, and the cash-vault ledger read the way the vault screen
// shows it (figures summed on the worker, the log read a page at a time).
// Synchronous operations on one connection (see ops_common.h); the writes
// are meant to run whole inside one transaction job and throw on failure.
#include "data/models.h"

#include <QList>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

namespace finance {
inline const QString kExpense = QStringLiteral("expense");
inline const QString kExpenseReversal = QStringLiteral("expense_reversal");
inline const QString kDiscount = QStringLiteral("discount");
inline const QString kDebtIncrease = QStringLiteral("debt_increase");
// The titles of an expense's entries: the prefix, then the expense's title.
inline const QString kExpenseTitlePrefix = QStringLiteral("مصروف: ");
inline const QString kExpenseEditTitlePrefix = QStringLiteral("تسوية تعديل مصروف: ");
inline const QString kExpenseCancelTitlePrefix = QStringLiteral("إلغاء مصروف: ");
// An edit or deletion of an expense that is not there (or archived).
inline const QString kExpenseGone = QStringLiteral("المصروف غير موجود أو محذوف");
// Entries of this size or less either way are no movement at all.
constexpr double kAmountThreshold = 0.001;
} // namespace finance

// ---- expense writes ------------------------------------------------------------
// An expense's entries are never rewritten: its cash effect is the sum of
// the entry made with it, the adjustments of its edits and the refund of its
// deletion.

// Stores a new expense (its category as categoryToStore gives it),
// the category of type "expense" when one is named, and, when the amount is
// above 0, the entry "مصروف: <title>" of minus the amount on the expense's
// own date, type "expense". Returns the expense as stored.
ExpenseModel recordExpense(SQLite::Database& db, ExpenseModel expense);

struct ExpenseEdit {
    QString title;
    double amount = 0;
    QDateTime date;
    QString category;
    QDateTime changedAt; // the adjustment entry's date
};
struct ExpenseChange {
    ExpenseModel expense; // as stored after the edit
    double adjustment = 0; // the entry written (stored amount - new amount), 0 when none
};
// Rewrites title, amount, date and category of the live expense `id`. When
// the stored amount differs from the new one, first writes the entry
// "تسوية تعديل مصروف: <new title>" of (stored - new), dated changedAt, type
// "expense_reversal" when it is positive and "expense" when negative; then
// stores the category as recordExpense does. Throws (kExpenseGone) when the
// expense is missing or archived.
ExpenseChange changeExpense(SQLite::Database& db, qint64 id, const ExpenseEdit& edit);

struct ExpenseArchive {
    bool archived = false; // false: it was archived before, nothing written
    ExpenseModel expense; // as stored
    double refund = 0; // the amount put back into the vault, 0 when none
};
// Archives the expense `id` and, when its stored amount is above 0, writes
// the refund "إلغاء مصروف: <stored title>" of plus that amount, dated `when`,
// type "expense_reversal". An expense archived before is left as it is (its
// refund was made then). Throws (kExpenseGone) when no row has that id.
ExpenseArchive archiveExpense(SQLite::Database& db, qint64 id, const QDateTime& when);

// ---- the cash-vault ledger -----------------------------------------------------------
// The ledger's entries: above the threshold either way, neither discounts
// nor debt increases (they move no cash), and archived ones only when asked
// for. Dates are whole seconds since the epoch, as stored.

// A span of dates, from inclusive to `to` exclusive; an end left empty is
// open.
struct VaultWindow {
    std::optional<qint64> from;
    std::optional<qint64> to;
    bool operator==(const VaultWindow&) const = default;
};

// One kind of movement of a window: a type with a direction.
struct VaultKindTotal {
    QString type;
    bool inflow = false; // amounts above 0
    double liveSum = 0; // of the entries not archived
    double listedSum = 0; // of every listed entry (archived ones too while shown)
    qint64 count = 0; // listed entries
    // The newest listed entry of the kind, which places it in the log.
    qint64 lastDate = 0;
    qint64 lastId = 0;
};

// Where a log read stopped: the segment, and the last entry read in it.
struct VaultLogCursor {
    int segment = 0;
    std::optional<qint64> afterDate;
    std::optional<qint64> afterId;
};

struct VaultLogRequest {
    // Read one after another, each newest date first, then highest id.
    QList<VaultWindow> segments;
    bool includeDeleted = false;
    VaultLogCursor cursor;
    int limit = 100;
};

struct VaultLogPage {
    QList<VaultTransactionModel> entries;
    VaultLogCursor next;
    bool complete = false; // nothing more to read
};

struct VaultSnapshotRequest {
    VaultWindow window;
    bool includeDeleted = false;
    // When the window lists an entry dated at or after `reorderFrom`, the
    // log is read through `reorderSegments` (each already within the
    // window) instead of newest first in one go.
    std::optional<qint64> reorderFrom;
    QList<VaultWindow> reorderSegments;
    int pageSize = 100;
};

struct VaultSnapshot {
    // Every live entry of all time, whatever the window.
    double cashInHand = 0;
    // The window's kinds, newest first by their newest entry.
    QList<VaultKindTotal> kinds;
    // How the log is read (one segment: the window), with its first page.
    QList<VaultWindow> segments;
    VaultLogPage firstPage;
};

// The cash in hand, the window's kinds and the log's first page, read
// together.
VaultSnapshot vaultSnapshot(SQLite::Database& db, const VaultSnapshotRequest& request);
// The next page of a log.
VaultLogPage vaultLogPage(SQLite::Database& db, const VaultLogRequest& request);
// The window's whole log, newest date first, then highest id.
QList<VaultTransactionModel> vaultLog(SQLite::Database& db, const VaultWindow& window, bool includeDeleted);
// The newest ledger entry of type "expense" of about minus `amount` (less
// than 0.01 off) whose title contains `title` (letter case kept), or none.
std::optional<VaultTransactionModel> latestExpenseEntry(SQLite::Database& db, const QString& title, double amount,
                                                        bool includeDeleted);

} // namespace mervato::dataops
