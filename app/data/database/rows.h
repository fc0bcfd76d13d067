#pragma once
// Row types: one immutable value per table row, generated from the column
// lists. Fields are read through getters named like the fields
// (product.costPrice()); a NULL column is a std::optional. Build one from a
// statement with fromRow(), or from a Data aggregate:
//   Product p(Product::Data{.id = 1, .name = u"شاي"_s, .price = 5.0});
// Equality compares every field (reals by value); toString() is the
// diagnostic text form; toJson() the field map in column order.
#include "data/database/companions.h"
#include "data/database/schema_columns.h"
#include "data/database/table_info.h"
#include "data/database/value_kinds.h"

#include <QJsonObject>
#include <QList>
#include <optional>
#include <utility>

namespace SQLite {
class Statement;
}

namespace mervato {

// A JSON map that keeps its keys in column order.
using OrderedJson = QList<std::pair<QString, QVariant>>;
// The same map as a QJsonObject (key order is lost there) and as compact JSON
// text in column order.
QJsonObject toJsonObject(const OrderedJson& fields);
QByteArray toJsonText(const OrderedJson& fields);

namespace rowread {
// Index of a result column by name (prefix + "." + name when prefix is not
// empty); throws DatabaseError when the query has no such column.
int columnIndex(const SQLite::Statement& statement, const QString& prefix, const char* column);
bool isNull(const SQLite::Statement& statement, int index);
} // namespace rowread

#define MERVATO_ROW_DATA_FIELD(field, sql, kind, nullable, def, cons) FieldType<ColumnKind::kind, nullable> field{};
#define MERVATO_ROW_GETTER(field, sql, kind, nullable, def, cons)                                                      \
    const FieldType<ColumnKind::kind, nullable>& field() const                                                         \
    {                                                                                                                  \
        return m_data.field;                                                                                           \
    }

#define MERVATO_DECLARE_ROW(Row, Companion, COLUMNS)                                                                   \
    class Row {                                                                                                        \
    public:                                                                                                            \
        struct Data {                                                                                                  \
            COLUMNS(MERVATO_ROW_DATA_FIELD)                                                                            \
            bool operator==(const Data&) const = default;                                                              \
        };                                                                                                             \
        Row() = default;                                                                                               \
        explicit Row(Data data)                                                                                        \
            : m_data(std::move(data))                                                                                  \
        {                                                                                                              \
        }                                                                                                              \
        COLUMNS(MERVATO_ROW_GETTER)                                                                                    \
        const Data& data() const { return m_data; }                                                                    \
        static const TableInfo& table();                                                                               \
        /* Reads the current result row; columns named "<prefix>.<column>" when prefix is given. */                    \
        static Row fromRow(const SQLite::Statement& statement, const QString& prefix = {});                            \
        /* As fromRow, or nothing when the row's key column is NULL (the unmatched side of a LEFT JOIN). */            \
        static std::optional<Row> fromRowOrNull(const SQLite::Statement& statement, const QString& prefix = {});       \
        /* A change set with every slot present, holding this row's values. */                                         \
        Companion toCompanion() const;                                                                                 \
        QString toString() const;                                                                                      \
        OrderedJson toJson() const;                                                                                    \
        bool operator==(const Row& other) const { return m_data == other.m_data; }                                     \
                                                                                                                       \
    private:                                                                                                           \
        Data m_data;                                                                                                   \
    };                                                                                                                 \
    size_t qHash(const Row& row, size_t seed = 0);

MERVATO_DECLARE_ROW(Person, PersonsCompanion, MERVATO_PERSONS_COLUMNS)
MERVATO_DECLARE_ROW(Product, ProductsCompanion, MERVATO_PRODUCTS_COLUMNS)
MERVATO_DECLARE_ROW(Sale, SalesCompanion, MERVATO_SALES_COLUMNS)
MERVATO_DECLARE_ROW(SaleItem, SaleItemsCompanion, MERVATO_SALE_ITEMS_COLUMNS)
MERVATO_DECLARE_ROW(Purchase, PurchasesCompanion, MERVATO_PURCHASES_COLUMNS)
MERVATO_DECLARE_ROW(PurchaseItem, PurchaseItemsCompanion, MERVATO_PURCHASE_ITEMS_COLUMNS)
MERVATO_DECLARE_ROW(Expense, ExpensesCompanion, MERVATO_EXPENSES_COLUMNS)
MERVATO_DECLARE_ROW(VaultTransaction, VaultTransactionsCompanion, MERVATO_VAULT_TRANSACTIONS_COLUMNS)
MERVATO_DECLARE_ROW(SystemSetting, SystemSettingsCompanion, MERVATO_SYSTEM_SETTINGS_COLUMNS)
MERVATO_DECLARE_ROW(Category, CategoriesCompanion, MERVATO_CATEGORIES_COLUMNS)
MERVATO_DECLARE_ROW(ItemMovement, ItemMovementsCompanion, MERVATO_ITEM_MOVEMENTS_COLUMNS)

} // namespace mervato
