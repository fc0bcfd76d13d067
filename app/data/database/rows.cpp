/*
 * Turns the current row of an SQLite query into typed row objects, and those into companions,
 * readable text, JSON and hashes. The code for the eleven row types is generated: a table's column
 * list macro is expanded once per purpose, each time with a small macro that says what to do with
 * one column. Reading goes by column name, not by position, and each value passes through one
 * template that settles its kind and whether it may be null. The two JSON functions at the top
 * work on ordered field lists such as toJson returns.
 */
#include "data/database/rows.h"

#include "data/database/database_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

namespace mervato {

// QJsonObject sorts its keys and holds each once, so the order of the fields is lost, and of two
// equal keys the later value stays. An invalid QVariant becomes JSON null.
QJsonObject toJsonObject(const OrderedJson& fields)
{
    QJsonObject object;
    for (const auto& [key, value] : fields)
        object.insert(key, value.isValid() ? QJsonValue::fromVariant(value) : QJsonValue(QJsonValue::Null));
    return object;
}

// Put together by hand because a QJsonObject would reorder the keys. Fields come out in the order
// given, a repeated key is written twice, and an empty list gives {}.
QByteArray toJsonText(const OrderedJson& fields)
{
    // One JSON value as text: wrap it in an array and strip the brackets.
    const auto fragment = [](const QJsonValue& value) {
        // QJsonDocument writes only arrays and objects, so a bare value needs the wrapper. The
        // string a becomes ["a"], five characters, and mid(1, 3) leaves "a" with its quotes. The
        // indented form would leave line breaks and spaces around the value.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    QByteArray text = "{";
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first)
            text += ',';
        first = false;
        text += fragment(QJsonValue(key)) + ':'
            + fragment(value.isValid() ? QJsonValue::fromVariant(value) : QJsonValue(QJsonValue::Null));
    }
    return text + '}';
}

namespace rowread {

// With a prefix, the query has to label its result columns to match: prefix p and column name look
// for p.name. One result can so hold several tables with equal column names. An empty prefix looks
// for the bare name.
int columnIndex(const SQLite::Statement& statement, const QString& prefix, const char* column)
{
    try {
        if (prefix.isEmpty())
            return statement.getColumnIndex(column);
        const std::string label = prefix.toStdString() + '.' + column;
        return statement.getColumnIndex(label.c_str());
    } catch (const SQLite::Exception&) {
        // The library's exception is replaced by a DatabaseError that names the full label, so the
        // message shows which column or alias the query lacks.
        const QString label = prefix.isEmpty() ? QString::fromUtf8(column) : prefix + QLatin1Char('.') + column;
        throw DatabaseError(DatabaseError::Kind::Read,
                            QStringLiteral("The query result has no column \"%1\"").arg(label));
    }
}

bool isNull(const SQLite::Statement& statement, int index)
{
    return statement.getColumn(index).isNull();
}

// Kind and nullability are template arguments taken from the column list, so the return type
// follows the column: a nullable one gives the result of readKind as it is, a required one the
// bare value. The where text names the table and column for errors.
template <ColumnKind K, bool Nullable>
FieldType<K, Nullable> read(const SQLite::Statement& statement, const QString& prefix, const char* column,
                            const char* where)
{
    const SQLite::Column value = statement.getColumn(columnIndex(statement, prefix, column));
    auto result = dbvalue::readKind<K>(value, where);
    if constexpr (Nullable) {
        return result;
    } else {
        // A required column can still read as null, for instance in an outer join without a match.
        // The dereference that follows counts on this call leaving by an exception.
        if (!result)
            dbvalue::throwNullInNotNull(where);
        return *result;
    }
}

} // namespace rowread

namespace {

// The calls for one row share first, so the separator goes before every field but the first, as in
// id: 3, name: x.
template <class T>
void appendFieldText(QString& out, bool& first, const char* field, const T& value)
{
    if (!first)
        out += QStringLiteral(", ");
    first = false;
    out += QLatin1String(field) + QStringLiteral(": ") + dbvalue::fieldText(value);
}

} // namespace

// Each of these macros takes all six entries of a column, used or not, so that the column lists
// can be handed to it. They lean on local names of the body they are expanded in, here d,
// statement and prefix. MERVATO_TABLE_SQL is resolved at that point too, and the adjacent literals
// join into one text.
#define MERVATO_READ_FIELD(field, sql, kind, nullable, def, cons)                                                      \
    d.field = rowread::read<ColumnKind::kind, nullable>(statement, prefix, sql, MERVATO_TABLE_SQL "." sql);
#define MERVATO_FIELD_TEXT(field, sql, kind, nullable, def, cons) appendFieldText(out, first, #field, m_data.field);
// The JSON key is the C++ field name, not the SQL column name.
#define MERVATO_FIELD_JSON(field, sql, kind, nullable, def, cons)                                                      \
    json.append({QStringLiteral(#field), dbvalue::jsonValue(m_data.field)});
#define MERVATO_FIELD_HASH(field, sql, kind, nullable, def, cons) seed = dbvalue::fieldHash(d.field, seed);
#define MERVATO_FIELD_TO_SLOT(field, sql, kind, nullable, def, cons) c.field = m_data.field;
#define MERVATO_FIRST_COLUMN_NAME(field, sql, kind, nullable, def, cons) sql,

// fromRowOrNull looks only at the first column of the list to tell a row from the all-null side of
// an outer join, so a column that is never null in a real row has to stand first. A column absent
// from the query throws instead of giving none. toCompanion copies each listed column, null values
// too.
#define MERVATO_DEFINE_ROW(Row, Companion, COLUMNS, tableFn)                                                           \
    const TableInfo& Row::table()                                                                                      \
    {                                                                                                                  \
        return tables::tableFn();                                                                                      \
    }                                                                                                                  \
    Row Row::fromRow(const SQLite::Statement& statement, const QString& prefix)                                        \
    {                                                                                                                  \
        Data d;                                                                                                        \
        COLUMNS(MERVATO_READ_FIELD)                                                                                    \
        return Row(std::move(d));                                                                                      \
    }                                                                                                                  \
    std::optional<Row> Row::fromRowOrNull(const SQLite::Statement& statement, const QString& prefix)                   \
    {                                                                                                                  \
        static const char* const names[] = {COLUMNS(MERVATO_FIRST_COLUMN_NAME)};                                       \
        if (rowread::isNull(statement, rowread::columnIndex(statement, prefix, names[0])))                             \
            return std::nullopt;                                                                                       \
        return fromRow(statement, prefix);                                                                             \
    }                                                                                                                  \
    Companion Row::toCompanion() const                                                                                 \
    {                                                                                                                  \
        Companion c;                                                                                                   \
        COLUMNS(MERVATO_FIELD_TO_SLOT)                                                                                 \
        return c;                                                                                                      \
    }                                                                                                                  \
    QString Row::toString() const                                                                                      \
    {                                                                                                                  \
        QString out = QStringLiteral(#Row "(");                                                                        \
        bool first = true;                                                                                             \
        COLUMNS(MERVATO_FIELD_TEXT)                                                                                    \
        return out + QLatin1Char(')');                                                                                 \
    }                                                                                                                  \
    OrderedJson Row::toJson() const                                                                                    \
    {                                                                                                                  \
        OrderedJson json;                                                                                              \
        COLUMNS(MERVATO_FIELD_JSON)                                                                                    \
        return json;                                                                                                   \
    }                                                                                                                  \
    size_t qHash(const Row& row, size_t seed)                                                                          \
    {                                                                                                                  \
        const Row::Data& d = row.data();                                                                               \
        COLUMNS(MERVATO_FIELD_HASH)                                                                                    \
        return seed;                                                                                                   \
    }

#define MERVATO_TABLE_SQL "persons"
// MERVATO_TABLE_SQL must be defined before this line and undefined after it, because the field
// macros read it during expansion and the next table gives it another text. A further table needs
// the same three lines, with its own companion, column list and tables function.
MERVATO_DEFINE_ROW(Person, PersonsCompanion, MERVATO_PERSONS_COLUMNS, persons)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "products"
MERVATO_DEFINE_ROW(Product, ProductsCompanion, MERVATO_PRODUCTS_COLUMNS, products)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "sales"
MERVATO_DEFINE_ROW(Sale, SalesCompanion, MERVATO_SALES_COLUMNS, sales)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "sale_items"
MERVATO_DEFINE_ROW(SaleItem, SaleItemsCompanion, MERVATO_SALE_ITEMS_COLUMNS, saleItems)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "purchases"
MERVATO_DEFINE_ROW(Purchase, PurchasesCompanion, MERVATO_PURCHASES_COLUMNS, purchases)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "purchase_items"
MERVATO_DEFINE_ROW(PurchaseItem, PurchaseItemsCompanion, MERVATO_PURCHASE_ITEMS_COLUMNS, purchaseItems)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "expenses"
MERVATO_DEFINE_ROW(Expense, ExpensesCompanion, MERVATO_EXPENSES_COLUMNS, expenses)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "vault_transactions"
MERVATO_DEFINE_ROW(VaultTransaction, VaultTransactionsCompanion, MERVATO_VAULT_TRANSACTIONS_COLUMNS, vaultTransactions)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "system_settings"
MERVATO_DEFINE_ROW(SystemSetting, SystemSettingsCompanion, MERVATO_SYSTEM_SETTINGS_COLUMNS, systemSettings)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "categories"
MERVATO_DEFINE_ROW(Category, CategoriesCompanion, MERVATO_CATEGORIES_COLUMNS, categories)
#undef MERVATO_TABLE_SQL
#define MERVATO_TABLE_SQL "item_movements"
MERVATO_DEFINE_ROW(ItemMovement, ItemMovementsCompanion, MERVATO_ITEM_MOVEMENTS_COLUMNS, itemMovements)
#undef MERVATO_TABLE_SQL

} // namespace mervato
