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

QList<std::optional<QString>> upsertProductsEach(SQLite::Database& db, const QList<ProductModel>& products)
{
    QList<std::optional<QString>> results;
    results.reserve(products.size());
    for (const ProductModel& product : products) {
        db.exec("SAVEPOINT import_row");
        try {
            upsertProduct(db, product);
            db.exec("RELEASE SAVEPOINT import_row");
            results.append(std::nullopt);
        } catch (...) {
            const QString why = failureText(std::current_exception());
            db.exec("ROLLBACK TO SAVEPOINT import_row");
            db.exec("RELEASE SAVEPOINT import_row");
            results.append(why);
        }
    }
    return results;
}

} // namespace mervato::dataops
