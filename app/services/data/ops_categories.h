#pragma once
// Product and expense categories as synchronous operations on one connection
// (see ops_common.h). Every function throws on failure.
#include "data/database/rows.h"
#include "data/models.h"

#include <QList>
#include <SQLiteCpp/Database.h>

namespace mervato::dataops {

CategoryModel categoryFromRow(const Category& row);

// Live categories of one type ("product" / "expense"), by name in
// character-code order.
QList<CategoryModel> getCategories(SQLite::Database& db, const QString& type);
// Without id: inserts the name and type, brings a deleted row of that pair
// back, or leaves a live one untouched. With id: renames that row (name,
// type, live again, updated_at); an unknown id changes nothing; a clash with
// another row of the same pair throws. The name is stored as nameToStore
// (ops_products.h) gives it, naming the field "اسم التصنيف"; the name of a
// row already stored is taken as it is. Returns the name stored.
QString upsertCategory(SQLite::Database& db, const CategoryModel& category);
// The category a product or an expense stores for `category`: without the
// blanks around it; empty for one that draws nothing (names::isBlank). A
// text that is not well-formed is refused (WriteRefused,
// names::invalidRefusal naming "اسم التصنيف").
QString categoryToStore(const QString& category);
// Soft-deletes the row with this id.
void deleteCategory(SQLite::Database& db, qint64 id);
// Rewrites the category text oldName -> newName on every product ("product")
// or expense ("expense"), deleted rows included; other types change nothing.
void updateCategoryLinks(SQLite::Database& db, const QString& newName, const QString& oldName, const QString& type);
// Creates the categories that live products and expenses name and that have
// no row yet (a deleted row counts as existing), each named by the text
// as it is stored.
void migrateExistingCategories(SQLite::Database& db);

} // namespace mervato::dataops
