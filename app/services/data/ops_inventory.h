#pragma once
// Inventory operations that write several rows and must do so all or
// nothing (see ops_common.h): a category rename with the records that name
// it, the repair of a product's opening movement, and a batch of imported
// products written row by row. Every function throws on failure unless said.
#include "data/models.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

// Renames the category row (by id; name and type rewritten, live again) and
// rewrites the category text of every product ("product") or expense
// ("expense") that carried the old name, deleted rows included. Run inside
// one transaction: a clash with another row of the same name and type
// throws before any record is touched. Nothing happens when the category
// has no id or the new name equals the old one.
void renameCategory(SQLite::Database& db, const CategoryModel& category, const QString& newName);

// What a repair of the opening movement did.
struct OpeningRepair {
    int archivedOpenings = 0; // live "opening" movements archived
    double remainingSum = 0.0; // sum of the other live movements
    std::optional<double> written; // quantity of the new opening movement
    std::optional<QDateTime> writtenAt; // its date
};

// Archives every live "opening" movement of the product, sums its remaining
// live movements (newest first, then highest id first, as they are listed)
// and, when that sum differs from `stock`, writes one "opening" movement of
// the difference dated 60 seconds before the earliest remaining movement
// (`now` when none is left), priced at `costPrice`. The product's stock is
// not touched. Run inside one transaction.
OpeningRepair repairOpeningBalance(SQLite::Database& db, qint64 productId, double stock, double costPrice,
                                   const QDateTime& now);

// The notes of a repaired opening movement.
inline const QString kRepairedOpeningNotes = QStringLiteral("تسجيل رصيد افتتاحي (مصَحَّح)");

// Writes each product as upsertProduct does (row, stock movement, category),
// each inside its own savepoint so that one failing row leaves the others
// written. Returns one entry per product: none when written, else the
// failure's text. Call inside a transaction.
QList<std::optional<QString>> upsertProductsEach(SQLite::Database& db, const QList<ProductModel>& products);

} // namespace mervato::dataops
