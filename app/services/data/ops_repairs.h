#pragma once
// Repairs of stored data run at start, as synchronous operations on one
// connection (see ops_common.h). Every function throws on failure.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>

namespace mervato::dataops {

// The one-off correction of a wrong cost price on old sale lines of one
// product: every value it depends on, in one place.
namespace historicalCost {
// Key-value store flag, true once the correction has run.
inline const QString kDoneKey = QStringLiteral("fix_historical_cost_prices_v1");
// The product's name as it was spelled on the lines (SQL LIKE patterns).
inline const QStringList kNamePatterns = {QStringLiteral("%بالتة سور%"), QStringLiteral("%بالته سور%")};
// The wrong cost stored on the lines and the right one.
inline constexpr double kWrongCost = 380.0;
inline constexpr double kRightCost = 375.0;
// Only lines of live sales dated before this local time are corrected.
QDateTime cutoff();
} // namespace historicalCost

// Gives each live product without supplier the supplier of its newest live
// purchase with a supplier (date, then id) that has a line of its name.
// Returns the number of products linked.
int autoLinkProductsToSuppliers(SQLite::Database& db);

// The supplier repair, in pieces that other work may run between: the live
// suppliers, in id order, whose balances it rebuilds; and the rebuild of one
// of them, all or nothing (its own savepoint).
QList<qint64> suppliersToRebuild(SQLite::Database& db);
void rebuildSupplierBalance(SQLite::Database& db, qint64 supplierId);

// Sets the right cost on the lines the correction targets (updated_at is left
// as it was); returns the number of lines changed.
int fixHistoricalSaleItemsCost(SQLite::Database& db);

} // namespace mervato::dataops
