#pragma once
// Inventory operations that write several rows and must do so all or
// nothing (see ops_common.h): a category rename with the records that name
// it, the repair of a product's opening movement, and a batch of imported
// products written row by row. Every function throws on failure unless said.
#include "data/models.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <functional>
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

// A row of an import that was not written: its place among the rows, and
// why.
struct ImportFailure {
    qsizetype index = 0;
    QString text;
};

// Writes the products productAt(from) to productAt(to - 1), each as
// upsertProduct does (row, stock movement, category) and each inside its own
// savepoint, so that one failing row leaves the others written. A product is
// made only when its turn comes, so that the rows of a large import are
// never held as products all at once. Returns the rows that failed (a
// product that could not be made among them). Call inside a transaction.
QList<ImportFailure> upsertProductsEach(SQLite::Database& db, qsizetype from, qsizetype to,
                                        const std::function<ProductModel(qsizetype)>& productAt);

} // namespace mervato::dataops
