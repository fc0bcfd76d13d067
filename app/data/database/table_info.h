#pragma once
// Table descriptors: the columns of one table (name, kind, NULL or NOT NULL,
// default literal, constraint, position), its keys, and the exact
// CREATE TABLE text. One descriptor per table lives for the whole process;
// createAlias() gives a copy under another name (the temporary table of a
// rebuild, the "excluded" row of an insert-or-update).
#include "data/database/value_kinds.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mervato {

struct ColumnInfo {
    QString name; // SQL name, e.g. "cost_price"
    QString field; // field name in row types and change sets, e.g. "costPrice"
    ColumnKind kind = ColumnKind::Text;
    bool nullable = false; // NULL (true) or NOT NULL (false)
    QString defaultLiteral; // e.g. "0.0", "'cash'"; empty when the column has no DEFAULT
    QString constraint; // the column constraint, the boolean CHECK included
    int position = 0; // 0-based place in table order

    bool hasDefault() const { return !defaultLiteral.isEmpty(); }
    bool isAutoIncrement() const { return constraint.contains(QLatin1String("AUTOINCREMENT")); }
    // An insert must give it: NOT NULL, no DEFAULT, not the autoincrement id.
    bool isRequired() const { return !nullable && !hasDefault() && !isAutoIncrement(); }
    QString sqlType() const;
    // "\"name\" TYPE NULL|NOT NULL [DEFAULT lit] [constraint]"
    QString definitionSql() const;
};

class TableInfo {
public:
    TableInfo(QString sqlName, QList<ColumnInfo> columns, QStringList primaryKey, QList<QStringList> uniqueKeys);

    const QString& actualTableName() const { return m_sqlName; }
    // The alias when there is one, else the SQL name.
    const QString& aliasedName() const { return m_alias.isEmpty() ? m_sqlName : m_alias; }
    bool isAlias() const { return !m_alias.isEmpty(); }
    TableInfo createAlias(const QString& alias) const;

    const QList<ColumnInfo>& columns() const { return m_columns; }
    const ColumnInfo* column(const QString& sqlName) const;
    QStringList columnNames() const;
    const QStringList& primaryKey() const { return m_primaryKey; }
    const QList<QStringList>& uniqueKeys() const { return m_uniqueKeys; }
    bool hasAutoIncrementKey() const;

    // CREATE TABLE IF NOT EXISTS "<aliasedName>" (<columns>[, PRIMARY KEY (...)][, UNIQUE (...)]);
    QString createTableSql() const;
    // "<prefix>"."col" AS "<prefix>.col", ... for joins read with fromRow(stmt, prefix).
    QString selectColumnsSql(const QString& prefix) const;
    // "col1", "col2", ... (plain, for single-table selects).
    QString columnListSql() const;

    bool operator==(const TableInfo& other) const
    {
        return m_sqlName == other.m_sqlName && aliasedName() == other.aliasedName();
    }

private:
    QString m_sqlName;
    QString m_alias;
    QList<ColumnInfo> m_columns;
    QStringList m_primaryKey;
    QList<QStringList> m_uniqueKeys;
};

size_t qHash(const TableInfo& table, size_t seed = 0);

// The eleven descriptors, built once.
namespace tables {
const TableInfo& persons();
const TableInfo& products();
const TableInfo& sales();
const TableInfo& saleItems();
const TableInfo& purchases();
const TableInfo& purchaseItems();
const TableInfo& expenses();
const TableInfo& vaultTransactions();
const TableInfo& systemSettings();
const TableInfo& categories();
const TableInfo& itemMovements();
// In creation order: persons first, item_movements last.
const QList<const TableInfo*>& all();
// The descriptor of an SQL table name, or nullptr.
const TableInfo* byName(const QString& sqlName);
// A table as a message names it: "جدول المنتجات (products)" (an unknown
// name stands as it is).
QString arabicTitle(const QString& sqlName);
} // namespace tables

} // namespace mervato
