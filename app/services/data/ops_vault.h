#pragma once
// The cash vault, the invoice-title convention and expenses as synchronous
// operations on one connection (see ops_common.h). Every function throws on
// failure, except the two title tests, which cannot fail.
#include "data/database/rows.h"
#include "data/models.h"

#include <QHash>
#include <QList>
#include <SQLiteCpp/Database.h>
#include <functional>
#include <optional>

namespace mervato::dataops {

namespace vault {
inline const QString kSale = QStringLiteral("sale");
inline const QString kPurchase = QStringLiteral("purchase");
inline const QString kDebtIncrease = QStringLiteral("debt_increase");
inline const QString kDebtDecrease = QStringLiteral("debt_decrease");
// The title prefixes the data service writes.
inline const QString kSaleTitlePrefix = QStringLiteral("عملية بيع #");
inline const QString kPurchaseTitlePrefix = QStringLiteral("فاتورة شراء #");
} // namespace vault

VaultTransactionModel vaultTransactionFromRow(const VaultTransaction& row);
ExpenseModel expenseFromRow(const Expense& row);

// The key an invoice is titled by: its invoice number with surrounding white
// space removed, or its id when that is none or blank.
QString invoiceTitleKey(const std::optional<QString>& invoiceNumber, qint64 id);
// "عملية بيع #<key>" / "فاتورة شراء #<key>".
QString saleTransactionTitle(const std::optional<QString>& invoiceNumber, qint64 saleId);
QString purchaseTransactionTitle(const std::optional<QString>& invoiceNumber, qint64 purchaseId);
// Whether the title names that invoice under any accepted form (prefix + id
// or trimmed invoice number, alone or followed by " -" or " :").
bool isTransactionForSale(const QString& title, const std::optional<QString>& invoiceNumber, qint64 saleId);
bool isTransactionForPurchase(const QString& title, const std::optional<QString>& invoiceNumber, qint64 purchaseId);
// Every key under which the title names an invoice of its kind, for matching
// many entries against many invoices at once: isTransactionForSale(t, n, id)
// is true exactly when saleTitleKeys(t) holds the id in decimal or the
// trimmed, non-empty n. The same for purchases.
QStringList saleTitleKeys(const QString& title);
QStringList purchaseTitleKeys(const QString& title);
// The same keys without copies: views into `trimmedTitle` (already trimmed,
// and alive while the views are used) handed to onKey one by one; a key may
// come more than once.
void forEachSaleTitleKey(QStringView trimmedTitle, const std::function<void(QStringView)>& onKey);
void forEachPurchaseTitleKey(QStringView trimmedTitle, const std::function<void(QStringView)>& onKey);

// All entries, or those of one person; live only unless includeDeleted;
// newest date first, then highest id first.
QList<VaultTransactionModel> getTransactions(SQLite::Database& db, std::optional<qint64> personId = std::nullopt,
                                             bool includeDeleted = false);
// Inserts a live entry; fills the model's id and syncId; returns the id.
qint64 addTransaction(SQLite::Database& db, VaultTransactionModel& entry);
// Writes title, amount, date, notes and updated_at of the row with the
// model's id; throws when the model has no id.
void updateTransaction(SQLite::Database& db, const VaultTransactionModel& entry);
// Soft-deletes one entry.
void deleteTransaction(SQLite::Database& db, qint64 id);
// Latest date of a live sale (not a quotation), purchase or vault entry of
// each person.
QHash<qint64, QDateTime> getLastTransactionDates(SQLite::Database& db);

// Live expenses, newest date first.
QList<ExpenseModel> getExpenses(SQLite::Database& db);
// Inserts; fills the model's id and syncId; returns the id.
qint64 addExpense(SQLite::Database& db, ExpenseModel& expense);
// Writes title, amount, date, category and updated_at; nothing without id.
void updateExpense(SQLite::Database& db, const ExpenseModel& expense);
// Soft-deletes one expense.
void deleteExpense(SQLite::Database& db, qint64 id);

} // namespace mervato::dataops
