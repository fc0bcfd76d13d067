/*
 * Turns the column lists into table descriptors at run time and writes SQL text from them. Each
 * function in the tables namespace builds its descriptor on the first call: the list expands to
 * ColumnInfo values, finish() completes them, and the result is kept for the life of the program.
 * From there createTableSql() joins the column definitions with the table-level keys, while the
 * select and list helpers give column text in the same order. Lookups by name go through all().
 */
#include "data/database/table_info.h"

#include "data/database/schema_columns.h"

#include <QHash>

namespace mervato {

QString ColumnInfo::sqlType() const
{
    // Three kinds share INTEGER, so the SQL type alone cannot tell a flag or a date from a number;
    // use the kind for that.
    switch (kind) {
    case ColumnKind::Real: return QStringLiteral("REAL");
    case ColumnKind::Text: return QStringLiteral("TEXT");
    case ColumnKind::Integer:
    case ColumnKind::Boolean:
    case ColumnKind::DateTime: break;
    }
    return QStringLiteral("INTEGER");
}

QString ColumnInfo::definitionSql() const
{
    // For payment_type of sales this gives "payment_type" TEXT NOT NULL DEFAULT 'cash'.
    QString sql = QLatin1Char('"') + name + QStringLiteral("\" ") + sqlType()
        + (nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
    if (hasDefault())
        sql += QStringLiteral(" DEFAULT ") + defaultLiteral;
    if (!constraint.isEmpty())
        sql += QLatin1Char(' ') + constraint;
    return sql;
}

TableInfo::TableInfo(QString sqlName, QList<ColumnInfo> columns, QStringList primaryKey, QList<QStringList> uniqueKeys)
    : m_sqlName(std::move(sqlName))
    , m_columns(std::move(columns))
    , m_primaryKey(std::move(primaryKey))
    , m_uniqueKeys(std::move(uniqueKeys))
{
}

TableInfo TableInfo::createAlias(const QString& alias) const
{
    // The alias is set on a copy, so the shared descriptor stays unchanged.
    TableInfo copy = *this;
    copy.m_alias = alias;
    return copy;
}

// Matches the SQL name exactly: "cost_price" is found, the field name "costPrice" is not. The
// pointer leads into this object's own list, so it must not outlive the table.
const ColumnInfo* TableInfo::column(const QString& sqlName) const
{
    for (const ColumnInfo& c : m_columns) {
        if (c.name == sqlName)
            return &c;
    }
    return nullptr;
}

QStringList TableInfo::columnNames() const
{
    QStringList names;
    names.reserve(m_columns.size());
    for (const ColumnInfo& c : m_columns)
        names << c.name;
    return names;
}

bool TableInfo::hasAutoIncrementKey() const
{
    for (const ColumnInfo& c : m_columns) {
        if (c.isAutoIncrement())
            return true;
    }
    return false;
}

QString TableInfo::createTableSql() const
{
    QStringList parts;
    for (const ColumnInfo& c : m_columns)
        parts << c.definitionSql();
    // An AUTOINCREMENT column already declares the primary key in its own definition, and SQLite
    // rejects a second one. Of the tables below, only system_settings gets this clause.
    if (!hasAutoIncrementKey() && !m_primaryKey.isEmpty()) {
        QStringList quoted;
        for (const QString& k : m_primaryKey)
            quoted << QLatin1Char('"') + k + QLatin1Char('"');
        parts << QStringLiteral("PRIMARY KEY (") + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    for (const QStringList& unique : m_uniqueKeys)
        parts << QStringLiteral("UNIQUE (") + unique.join(QStringLiteral(", ")) + QLatin1Char(')');
    // IF NOT EXISTS leaves an existing table untouched, so a column added to a list does not reach
    // it through this statement.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"") + aliasedName() + QStringLiteral("\" (")
        + parts.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// Prefix "p" and cost_price give "p"."cost_price" AS "p.cost_price", the name fromRow() looks for
// when given the same prefix. This keeps equal column names apart in a join. The prefix must not
// be empty.
QString TableInfo::selectColumnsSql(const QString& prefix) const
{
    QStringList parts;
    for (const ColumnInfo& c : m_columns) {
        parts << QStringLiteral("\"%1\".\"%2\" AS \"%1.%2\"").arg(prefix, c.name);
    }
    return parts.join(QStringLiteral(", "));
}

QString TableInfo::columnListSql() const
{
    QStringList parts;
    for (const ColumnInfo& c : m_columns)
        parts << QLatin1Char('"') + c.name + QLatin1Char('"');
    return parts.join(QStringLiteral(", "));
}

size_t qHash(const TableInfo& table, size_t seed)
{
    return qHashMulti(seed, table.aliasedName(), table.actualTableName());
}

namespace {

QList<ColumnInfo> finish(QList<ColumnInfo> columns)
{
    // The macro fills in position 0 everywhere; the real index is known only here.
    for (int i = 0; i < columns.size(); ++i) {
        ColumnInfo& c = columns[i];
        c.position = i;
        // This replaces whatever constraint the list gave, so one written on a Boolean line has no
        // effect.
        if (c.kind == ColumnKind::Boolean)
            c.constraint = QStringLiteral("CHECK (\"%1\" IN (0, 1))").arg(c.name);
    }
    return columns;
}

#define MERVATO_COLUMN_INFO(field, sql, kind, nullable, def, cons)                                                     \
    ColumnInfo{QStringLiteral(sql),                                                                                    \
               QStringLiteral(#field),                                                                                 \
               ColumnKind::kind,                                                                                       \
               nullable,                                                                                               \
               QStringLiteral(def),                                                                                    \
               QStringLiteral(cons),                                                                                   \
               0},

// The local static is built once, even with several threads calling, and keeps its address, which
// all() relies on. An argument with commas inside braces needs parentheses around it, as for
// categories, or the preprocessor splits it.
#define MERVATO_TABLE(fn, sqlName, COLUMNS, pk, unique)                                                                \
    const TableInfo& fn()                                                                                              \
    {                                                                                                                  \
        static const TableInfo table(QStringLiteral(sqlName), finish({COLUMNS(MERVATO_COLUMN_INFO)}), pk, unique);     \
        return table;                                                                                                  \
    }

const QStringList kIdKey{QStringLiteral("id")};

} // namespace

namespace tables {

MERVATO_TABLE(persons, "persons", MERVATO_PERSONS_COLUMNS, kIdKey, {})
MERVATO_TABLE(products, "products", MERVATO_PRODUCTS_COLUMNS, kIdKey, {})
MERVATO_TABLE(sales, "sales", MERVATO_SALES_COLUMNS, kIdKey, {})
MERVATO_TABLE(saleItems, "sale_items", MERVATO_SALE_ITEMS_COLUMNS, kIdKey, {})
MERVATO_TABLE(purchases, "purchases", MERVATO_PURCHASES_COLUMNS, kIdKey, {})
MERVATO_TABLE(purchaseItems, "purchase_items", MERVATO_PURCHASE_ITEMS_COLUMNS, kIdKey, {})
MERVATO_TABLE(expenses, "expenses", MERVATO_EXPENSES_COLUMNS, kIdKey, {})
MERVATO_TABLE(vaultTransactions, "vault_transactions", MERVATO_VAULT_TRANSACTIONS_COLUMNS, kIdKey, {})
MERVATO_TABLE(systemSettings, "system_settings", MERVATO_SYSTEM_SETTINGS_COLUMNS, QStringList{QStringLiteral("key")},
              {})
MERVATO_TABLE(categories, "categories", MERVATO_CATEGORIES_COLUMNS, kIdKey,
              (QList<QStringList>{QStringList{QStringLiteral("name"), QStringLiteral("type")}}))
MERVATO_TABLE(itemMovements, "item_movements", MERVATO_ITEM_MOVEMENTS_COLUMNS, kIdKey, {})

const QList<const TableInfo*>& all()
{
    // Tables named in a REFERENCES come before the tables that refer to them, such as persons
    // before sales and sales before sale_items. Keep that when adding one.
    static const QList<const TableInfo*> list{
        &persons(),  &products(),          &sales(),          &saleItems(),  &purchases(),    &purchaseItems(),
        &expenses(), &vaultTransactions(), &systemSettings(), &categories(), &itemMovements()};
    return list;
}

const TableInfo* byName(const QString& sqlName)
{
    for (const TableInfo* t : all()) {
        // Compares the real name, so an alias is not found; an unknown name gives nullptr.
        if (t->actualTableName() == sqlName)
            return t;
    }
    return nullptr;
}

QString arabicTitle(const QString& sqlName)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("persons"), QStringLiteral("العملاء والموردين")},
        {QStringLiteral("products"), QStringLiteral("المنتجات")},
        {QStringLiteral("sales"), QStringLiteral("المبيعات")},
        {QStringLiteral("sale_items"), QStringLiteral("بنود المبيعات")},
        {QStringLiteral("purchases"), QStringLiteral("المشتريات")},
        {QStringLiteral("purchase_items"), QStringLiteral("بنود المشتريات")},
        {QStringLiteral("expenses"), QStringLiteral("المصروفات")},
        {QStringLiteral("vault_transactions"), QStringLiteral("حركات الخزينة")},
        {QStringLiteral("system_settings"), QStringLiteral("الإعدادات")},
        {QStringLiteral("categories"), QStringLiteral("التصنيفات")},
        {QStringLiteral("item_movements"), QStringLiteral("حركات الأصناف")},
    };
    // An unknown table falls back to its SQL name, which then appears twice, once as the title and
    // once in the brackets.
    return QStringLiteral("جدول %1 (%2)").arg(labels.value(sqlName, sqlName), sqlName);
}

} // namespace tables
} // namespace mervato
