#pragma once
// The current schema, written out column by column as the files must hold it.
// Shared by the database and upgrade tests; kept apart from the code that
// generates the schema so the tests catch a drift in either.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace expected {

// One expected table. It is a plain aggregate filled by position in tables(), so the order of its
// fields must stay as it is, or the initializers there would put their text in the wrong place.
struct Table {
    // Written without quotes; storedCreateSql() adds them. table() compares it exactly, including
    // case.
    QString name;
    // Each entry starts with the quoted name, then the type, then NOT NULL or NULL, then the
    // default if there is one. tableInfoOf() depends on this sequence; further clauses such as
    // UNIQUE, CHECK or REFERENCES may follow.
    QStringList columns; // full column definitions, in order
    // Empty for tables whose rules all sit on single columns. system_settings uses it for a
    // primary key on its text column, and categories for a uniqueness rule over name and type
    // together.
    QStringList tableConstraints; // after the columns
};

// Returns the one shared list, built on the first call and kept until the program ends, so
// references into it stay valid. Tables are listed so that every REFERENCES clause names a table
// that comes earlier: persons before products and sales, sales before sale_items, products before
// item_movements. Keep that order when adding a table, so that the list can also be followed from
// parent to child.
inline const QList<Table>& tables()
{
    // Raw strings keep the SQL readable, as its double quotes need no escaping. A definition
    // ending in a CHECK clause shows three closing brackets: two belong to the SQL and the last
    // one ends the raw string. Flags are INTEGER columns limited to 0 and 1 by such a CHECK, which
    // repeats the column's own name; when copying a flag line, change the name in both places.
    static const QList<Table> list{
        {QStringLiteral("persons"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("name" TEXT NOT NULL)"),
             QStringLiteral(R"("phone" TEXT NOT NULL DEFAULT '')"),
             QStringLiteral(R"("type" TEXT NOT NULL)"),
             QStringLiteral(R"("address" TEXT NULL)"),
             QStringLiteral(R"("opening_balance" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("balance" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
         },
         {}},
        {QStringLiteral("products"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("name" TEXT NOT NULL)"),
             QStringLiteral(R"("price" REAL NOT NULL)"),
             QStringLiteral(R"("cost_price" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("stock" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("category" TEXT NOT NULL DEFAULT '')"),
             QStringLiteral(R"("unit" TEXT NULL)"),
             QStringLiteral(R"("barcode" TEXT NULL)"),
             QStringLiteral(R"("supplier_id" INTEGER NULL REFERENCES persons (id))"),
             QStringLiteral(R"("image_url" TEXT NULL)"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
             QStringLiteral(R"("expiry_date" INTEGER NULL)"),
             QStringLiteral(R"("price_wholesale" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("price_half_wholesale" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("sub_unit_name" TEXT NULL)"),
             QStringLiteral(R"("conversion_factor" INTEGER NOT NULL DEFAULT 1)"),
             QStringLiteral(R"("is_sub_unit" INTEGER NOT NULL DEFAULT 0 CHECK ("is_sub_unit" IN (0, 1)))"),
             QStringLiteral(R"("sub_unit_price" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("custom_alert_threshold" REAL NULL)"),
         },
         {}},
        {QStringLiteral("sales"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("date" INTEGER NOT NULL)"),
             QStringLiteral(R"("total" REAL NOT NULL)"),
             QStringLiteral(R"("discount" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("items_count" INTEGER NOT NULL)"),
             QStringLiteral(R"("customer_id" INTEGER NULL REFERENCES persons (id))"),
             QStringLiteral(R"("payment_type" TEXT NOT NULL DEFAULT 'cash')"),
             QStringLiteral(R"("amount_paid" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("is_quotation" INTEGER NOT NULL DEFAULT 0 CHECK ("is_quotation" IN (0, 1)))"),
             QStringLiteral(R"("is_return" INTEGER NOT NULL DEFAULT 0 CHECK ("is_return" IN (0, 1)))"),
             QStringLiteral(R"("is_points_sale" INTEGER NOT NULL DEFAULT 0 CHECK ("is_points_sale" IN (0, 1)))"),
             QStringLiteral(R"("validity_days" INTEGER NULL)"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
             QStringLiteral(R"("serial_number" INTEGER NULL)"),
             QStringLiteral(R"("invoice_number" TEXT NULL)"),
             QStringLiteral(R"("previous_balance" REAL NULL)"),
             QStringLiteral(R"("notes" TEXT NULL)"),
             QStringLiteral(R"("payment_method" TEXT NULL)"),
         },
         {}},
        {QStringLiteral("sale_items"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("sale_id" INTEGER NOT NULL REFERENCES sales (id))"),
             QStringLiteral(R"("product_name" TEXT NOT NULL)"),
             QStringLiteral(R"("price" REAL NOT NULL)"),
             QStringLiteral(R"("cost_price" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("quantity" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("category" TEXT NULL)"),
             QStringLiteral(R"("unit" TEXT NULL)"),
             QStringLiteral(R"("barcode" TEXT NULL)"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("returned_quantity" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
             QStringLiteral(R"("price_type" TEXT NOT NULL DEFAULT 'retail')"),
             QStringLiteral(R"("is_sub_unit" INTEGER NOT NULL DEFAULT 0 CHECK ("is_sub_unit" IN (0, 1)))"),
         },
         {}},
        {QStringLiteral("purchases"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("date" INTEGER NOT NULL)"),
             QStringLiteral(R"("total" REAL NOT NULL)"),
             QStringLiteral(R"("discount" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("amount_paid" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("items_count" INTEGER NOT NULL)"),
             QStringLiteral(R"("supplier_id" INTEGER NULL REFERENCES persons (id))"),
             QStringLiteral(R"("is_return" INTEGER NOT NULL DEFAULT 0 CHECK ("is_return" IN (0, 1)))"),
             QStringLiteral(R"("payment_type" TEXT NOT NULL DEFAULT 'cash')"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
             QStringLiteral(R"("invoice_number" TEXT NULL)"),
             QStringLiteral(R"("previous_balance" REAL NULL)"),
             QStringLiteral(R"("notes" TEXT NULL)"),
             QStringLiteral(R"("payment_method" TEXT NULL)"),
         },
         {}},
        {QStringLiteral("purchase_items"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("purchase_id" INTEGER NOT NULL REFERENCES purchases (id))"),
             QStringLiteral(R"("product_name" TEXT NOT NULL)"),
             QStringLiteral(R"("cost_price" REAL NOT NULL)"),
             QStringLiteral(R"("sale_price" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("quantity" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("category" TEXT NULL)"),
             QStringLiteral(R"("unit" TEXT NULL)"),
             QStringLiteral(R"("barcode" TEXT NULL)"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("returned_quantity" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
             QStringLiteral(R"("sale_price_wholesale" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("sale_price_half_wholesale" REAL NOT NULL DEFAULT 0.0)"),
             QStringLiteral(R"("is_sub_unit" INTEGER NOT NULL DEFAULT 0 CHECK ("is_sub_unit" IN (0, 1)))"),
             QStringLiteral(R"("conversion_factor" INTEGER NOT NULL DEFAULT 1)"),
         },
         {}},
        {QStringLiteral("expenses"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("title" TEXT NOT NULL)"),
             QStringLiteral(R"("amount" REAL NOT NULL)"),
             QStringLiteral(R"("date" INTEGER NOT NULL)"),
             QStringLiteral(R"("category" TEXT NOT NULL DEFAULT 'عام')"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
         },
         {}},
        {QStringLiteral("vault_transactions"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("title" TEXT NOT NULL)"),
             QStringLiteral(R"("amount" REAL NOT NULL)"),
             QStringLiteral(R"("date" INTEGER NOT NULL)"),
             QStringLiteral(R"("type" TEXT NOT NULL)"),
             QStringLiteral(R"("notes" TEXT NULL)"),
             QStringLiteral(R"("person_id" INTEGER NULL REFERENCES persons (id))"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
         },
         {}},
        {QStringLiteral("system_settings"),
         {
             QStringLiteral(R"("key" TEXT NOT NULL)"),
             QStringLiteral(R"("value" TEXT NOT NULL)"),
         },
         {QStringLiteral(R"(PRIMARY KEY ("key"))")}},
        {QStringLiteral("categories"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("name" TEXT NOT NULL)"),
             QStringLiteral(R"("type" TEXT NOT NULL)"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
         },
         {QStringLiteral("UNIQUE (name, type)")}},
        {QStringLiteral("item_movements"),
         {
             QStringLiteral(R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"),
             QStringLiteral(R"("product_id" INTEGER NOT NULL REFERENCES products (id))"),
             QStringLiteral(R"("date" INTEGER NOT NULL)"),
             QStringLiteral(R"("type" TEXT NOT NULL)"),
             QStringLiteral(R"("quantity" REAL NOT NULL)"),
             QStringLiteral(R"("price" REAL NULL)"),
             QStringLiteral(R"("reference_id" INTEGER NULL)"),
             QStringLiteral(R"("notes" TEXT NULL)"),
             QStringLiteral(R"("sync_id" TEXT NULL UNIQUE)"),
             QStringLiteral(R"("is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1)))"),
             QStringLiteral(R"("updated_at" INTEGER NULL)"),
         },
         {}},
    };
    return list;
}

// Finds a table by a simple walk through the list, which is short enough for that. The result is a
// reference into the static list and not a copy, so it may be kept, but it cannot be used to
// change the expected schema.
inline const Table& table(const QString& name)
{
    for (const Table& t : tables()) {
        if (t.name == name)
            return t;
    }
    // An unknown name means the test itself asks for something that is not in the list, so the
    // program stops with the name in the message. qFatal() does not return, which is why no return
    // statement follows.
    qFatal("no expected table %s", qPrintable(name));
}

// The CREATE TABLE text SQLite keeps in sqlite_master for a table created
// with its current definition.
inline QString storedCreateSql(const Table& t)
{
    // Columns come first and table constraints after them, all separated by a comma and one space.
    // For system_settings this gives CREATE TABLE "system_settings" ("key" TEXT NOT NULL, "value"
    // TEXT NOT NULL, PRIMARY KEY ("key")). SQLite keeps the column part as it was written, so a
    // difference in spacing alone makes the texts unequal. Adding the two lists makes a new one
    // and leaves the table untouched. Both values go through a single arg() call, so a percent
    // sign followed by a digit in the SQL would not be taken for a placeholder.
    return QStringLiteral("CREATE TABLE \"%1\" (%2)")
        .arg(t.name, (t.columns + t.tableConstraints).join(QStringLiteral(", ")));
}

// What PRAGMA table_info reports for one column definition:
// name|TYPE|notnull|default ("" for none).
inline QString tableInfoOf(const QString& definition)
{
    // Compiled once and reused for every column. The raw string has the delimiter re because the
    // pattern itself contains a closing bracket followed by a quote, which would end a plain raw
    // string early. The pattern is anchored only at the start, so clauses after the default are
    // ignored. Names may hold only lower-case letters and underscores, and a default is either a
    // quoted text or a number without a sign; a new column outside these limits needs a wider
    // pattern.
    static const QRegularExpression re(
        QStringLiteral(R"re(^"([a-z_]+)" (INTEGER|REAL|TEXT) (NOT NULL|NULL)(?: DEFAULT ('[^']*'|[0-9.]+))?)re"));
    // For "payment_type" TEXT NOT NULL DEFAULT 'cash' the captures are payment_type, TEXT, NOT
    // NULL and 'cash', which gives payment_type|TEXT|1|'cash'. A nullable column such as "unit"
    // TEXT NULL gives unit|TEXT|0| with nothing after the last bar.
    const auto m = re.match(definition);
    // Every definition passed in must fit the pattern. Q_ASSERT checks this only in builds that
    // have assertions turned on; elsewhere a definition that does not fit yields empty parts, that
    // is ||0|.
    Q_ASSERT(m.hasMatch());
    return QStringLiteral("%1|%2|%3|%4")
        .arg(m.captured(1), m.captured(2),
             m.captured(3) == QLatin1String("NOT NULL") ? QStringLiteral("1") : QStringLiteral("0"), m.captured(4));
}

// Gives the bare name of a column, for tests that need the name and not the whole definition.
// Unlike tableInfoOf() it does not check the rest of the text.
inline QString columnName(const QString& definition)
{
    // Splitting at the double quotes leaves an empty part 0 before the first quote and the name as
    // part 1, so "sync_id" TEXT NULL UNIQUE gives sync_id. Quotes further on, as in a CHECK
    // clause, do not matter because only part 1 is taken. A text without quotes gives an empty
    // string.
    return definition.section(QLatin1Char('"'), 1, 1);
}

} // namespace expected
