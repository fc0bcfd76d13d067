/*
 * Keeps category rows, unique by name and type, in step with the products and expenses that refer
 * to them by text rather than by id. That text link shapes the whole file: a rename has to be
 * carried over with updateCategoryLinks, which upsertCategory doesn't call, and
 * migrateExistingCategories works the other way, building rows from texts already in use. Deletion
 * only sets a flag, so a later upsert of the same name and type can bring the row back with its
 * id. No function here opens a transaction, so a caller that renames and relinks has to group the
 * two writes itself.
 */
#include "services/data/ops_categories.h"

#include "core/utils/name_limit.h"
#include "data/database/table_ops.h"
#include "services/data/ops_common.h"
#include "services/data/ops_products.h"
#include "services/data/write_refused.h"

#include <QSet>

namespace mervato::dataops {

CategoryModel categoryFromRow(const Category& row)
{
    return CategoryModel{.id = row.id(), .name = row.name(), .type = row.type(), .syncId = row.syncId()};
}

QList<CategoryModel> getCategories(SQLite::Database& db, const QString& type)
{
    QList<CategoryModel> list;
    const QList<Category> rows =
        db::select<Category>(db, QStringLiteral("is_deleted = 0 AND type = ?"), {type}, QStringLiteral("name ASC"));
    list.reserve(rows.size());
    for (const Category& row : rows)
        list.append(categoryFromRow(row));
    return list;
}

QString upsertCategory(SQLite::Database& db, const CategoryModel& category)
{
    const QDateTime now = nowLocalSeconds();
    // With an id, the row's current name goes to nameToStore beside the new one. An unknown id
    // yields no stored name, the UPDATE then matches no row, and the computed name is still
    // returned.
    if (category.id) {
        const QVariant stored = db::scalar(db, QStringLiteral("SELECT name FROM categories WHERE id = ?"),
                                           {QVariant::fromValue<qlonglong>(*category.id)});
        const QString name = nameToStore(
            category.name, stored.isValid() ? std::optional(stored.toString()) : std::nullopt, names::kCategoryLabel);
        db::execute(
            db, QStringLiteral("UPDATE categories SET name = ?, type = ?, is_deleted = 0, updated_at = ? WHERE id = ?"),
            {name, category.type, now, QVariant::fromValue<qlonglong>(*category.id)});
        return name;
    }
    // Deleted rows are matched too, because there is no is_deleted condition; the revival below
    // depends on that.
    const auto storedAs = [&db, &category](const QString& name) {
        return db::selectOne<Category>(db, QStringLiteral("name = ? AND type = ?"), {name, category.type});
    };
    std::optional<Category> existing = storedAs(category.name);
    const QString name =
        nameToStore(category.name, existing ? std::optional(existing->name()) : std::nullopt, names::kCategoryLabel);
    // nameToStore may have changed the text, and the changed form may already have a row. Without
    // this second lookup the insert would clash with that row instead of reusing it.
    if (!existing && name != category.name)
        existing = storedAs(name);
    if (!existing) {
        db::insert(db,
                   CategoriesCompanion{
                       .name = name, .type = category.type, .syncId = syncIdOrNew(category.syncId), .updatedAt = now});
    } else if (existing->isDeleted()) {
        db::execute(db, QStringLiteral("UPDATE categories SET is_deleted = 0, updated_at = ? WHERE id = ?"),
                    {now, QVariant::fromValue<qlonglong>(existing->id())});
    }
    return existing ? existing->name() : name;
}

QString categoryToStore(const QString& category)
{
    // Checked before the blank test, so an ill-formed text is refused rather than stored as empty.
    if (!names::isValidText(category))
        throw WriteRefused(names::invalidRefusal(names::kCategoryLabel));
    return names::isBlank(category) ? QString() : category.trimmed();
}

void deleteCategory(SQLite::Database& db, qint64 id)
{
    db::execute(db, QStringLiteral("UPDATE categories SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                {nowLocalSeconds(), QVariant::fromValue<qlonglong>(id)});
}

// Matches on the exact old text. Pass the name that upsertCategory returned as newName, since it
// can differ from the one typed and the links would then point to no category.
void updateCategoryLinks(SQLite::Database& db, const QString& newName, const QString& oldName, const QString& type)
{
    QString sql;
    if (type == codes::kCategoryProduct)
        sql = QStringLiteral("UPDATE products SET category = ?, updated_at = ? WHERE category = ?");
    else if (type == codes::kCategoryExpense)
        sql = QStringLiteral("UPDATE expenses SET category = ?, updated_at = ? WHERE category = ?");
    else
        return;
    db::execute(db, sql, {newName, nowLocalSeconds(), oldName});
}

void migrateExistingCategories(SQLite::Database& db)
{
    // Holds "name||type" keys, for example "Drinks||product". The type is part of the key because
    // the same text used by a product and an expense needs two rows.
    QSet<QString> keys;
    db::forEachRow(db, QStringLiteral("SELECT name, type FROM categories"), {}, [&](const SQLite::Statement& st) {
        keys.insert(QString::fromUtf8(st.getColumn(0).getText()) + QStringLiteral("||")
                    + QString::fromUtf8(st.getColumn(1).getText()));
    });
    const auto migrate = [&](const QString& sql, const QString& type) {
        // The texts are collected first, so the SELECT has finished before the inserts begin. A
        // NULL category reads as an empty text and is skipped below.
        QStringList texts;
        db::forEachRow(db, sql, {}, [&](const SQLite::Statement& st) {
            texts.append(QString::fromUtf8(st.getColumn(0).getText()));
        });
        for (const QString& text : std::as_const(texts)) {
            if (text.isEmpty() || keys.contains(text + QStringLiteral("||") + type))
                continue;
            // A text already stored is copied as it is (nameToStore keeps a
            // stored name): its products and expenses keep their category.
            db::insert(
                db,
                CategoriesCompanion{.name = text, .type = type, .syncId = newSyncId(), .updatedAt = nowLocalSeconds()});
            keys.insert(text + QStringLiteral("||") + type);
        }
    };
    migrate(QStringLiteral("SELECT DISTINCT category FROM products WHERE is_deleted = 0"), codes::kCategoryProduct);
    migrate(QStringLiteral("SELECT DISTINCT category FROM expenses WHERE is_deleted = 0"), codes::kCategoryExpense);
}

} // namespace mervato::dataops
