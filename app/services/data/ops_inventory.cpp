/*
 * Applies catalogue changes that each take several writes, leaving the row-level work to the
 * category, product and movement helpers. The category rename and the opening repair have no
 * rollback of their own: if a later write throws, only the caller's transaction can undo the
 * earlier ones. The import batch instead gives each row a savepoint and turns its exception into a
 * list entry, so the loop goes on.
 */
#include "services/data/ops_inventory.h"

#include "data/database/table_ops.h"
#include "services/data/ops_categories.h"
#include "services/data/ops_common.h"
#include "services/data/ops_products.h"

#include <SQLiteCpp/Statement.h>

namespace mervato::dataops {

void renameCategory(SQLite::Database& db, const CategoryModel& category, const QString& newName)
{
    if (!category.id || newName == category.name)
        return;
    const QString oldName = category.name;
    CategoryModel renamed = category;
    renamed.name = newName;
    const QString stored = upsertCategory(db, renamed);
    // The links get the name upsertCategory returned, not newName, so that they match the category
    // row as stored.
    updateCategoryLinks(db, stored, oldName, category.type);
}

OpeningRepair repairOpeningBalance(SQLite::Database& db, qint64 productId, double stock, double costPrice,
                                   const QDateTime& now)
{
    OpeningRepair repair;
    const QList<ItemMovementModel> before = getProductMovements(db, productId);
    for (const ItemMovementModel& m : before) {
        if (m.type == movement::kOpening && m.id) {
            deleteItemMovement(db, *m.id);
            ++repair.archivedOpenings;
        }
    }
    // Summed in the order the list shows them, as the screen sums them, so
    // that the two sums agree to the last bit.
    const QList<ItemMovementModel> after = getProductMovements(db, productId);
    double sum = 0.0;
    std::optional<QDateTime> earliest;
    for (const ItemMovementModel& m : after) {
        sum += m.quantity;
        if (!earliest || m.date < *earliest)
            earliest = m.date;
    }
    repair.remainingSum = sum;
    const double difference = stock - sum;
    // Compared without a tolerance. With stock 10 and remaining movements of +5 and -2, the sum is
    // 3 and an opening of 7 is written; at 0 the result's written and writtenAt stay empty.
    if (difference != 0.0) {
        const QDateTime date = earliest ? earliest->addSecs(-60) : now;
        logItemMovement(db,
                        ItemMovementModel{
                            .productId = productId,
                            .date = date,
                            .type = movement::kOpening,
                            .quantity = difference,
                            .price = costPrice,
                            .notes = kRepairedOpeningNotes,
                        });
        repair.written = difference;
        repair.writtenAt = date;
    }
    return repair;
}

QList<ImportFailure> upsertProductsEach(SQLite::Database& db, qsizetype from, qsizetype to,
                                        const std::function<ProductModel(qsizetype)>& productAt)
{
    // Prepared once for the whole batch: a row costs no parse of its own.
    SQLite::Statement savepoint(db, "SAVEPOINT import_row");
    SQLite::Statement release(db, "RELEASE SAVEPOINT import_row");
    SQLite::Statement rollback(db, "ROLLBACK TO SAVEPOINT import_row");
    auto run = [](SQLite::Statement& statement) {
        statement.exec();
        statement.reset();
    };
    QList<ImportFailure> failures;
    for (qsizetype i = from; i < to; ++i) {
        run(savepoint);
        try {
            upsertProduct(db, productAt(i));
            run(release);
        } catch (...) {
            failures.append({i, failureText(std::current_exception())});
            // ROLLBACK TO undoes the row's writes but leaves the savepoint open, so the release
            // must follow or savepoints would pile up.
            run(rollback);
            run(release);
        }
    }
    return failures;
}

} // namespace mervato::dataops
