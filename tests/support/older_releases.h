/*
 * Builds a SQLite file with the schema and sample rows that a given release would have left, in
 * one transaction that also sets user_version. The schema comes first: the version 1 tables, then
 * the columns and tables added up to that release, then the sync id indexes. From version 26 the
 * rebuilt tables are created from the expected schema and take no added columns. The rows are
 * written once for all releases, and each insert keeps just the values whose columns the finished
 * table has. The ledger stamp is a separate step for a file already built, because its triggers
 * need sales, sale_items and products to exist.
 */
#pragma once
// Database files as each earlier release left them: the tables of version 1,
// the columns every later release added, the tables it created and rows in
// each, so that upgrades and restores of old files can be tried.
#include "data/database/value_kinds.h"
#include "expected_schema.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <SQLiteCpp/SQLiteCpp.h>

namespace older_releases {

using namespace Qt::StringLiterals;

// What version 1 held.
inline const QList<std::pair<QString, QString>> kVersion1Tables{
    {u"persons"_s,
     uR"(CREATE TABLE persons ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "phone" TEXT NOT NULL DEFAULT '', "type" TEXT NOT NULL, "address" TEXT NULL, "opening_balance" REAL NOT NULL DEFAULT 0.0, "balance" REAL NOT NULL DEFAULT 0.0, "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
    {u"products"_s,
     uR"(CREATE TABLE products ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "price" REAL NOT NULL, "cost_price" REAL NOT NULL DEFAULT 0.0, "stock" REAL NOT NULL DEFAULT 0.0, "category" TEXT NOT NULL DEFAULT '', "unit" TEXT NULL, "supplier_id" INTEGER NULL REFERENCES persons (id), "image_url" TEXT NULL, "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
    {u"sales"_s,
     uR"(CREATE TABLE sales ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "date" INTEGER NOT NULL, "total" REAL NOT NULL, "items_count" INTEGER NOT NULL, "customer_id" INTEGER NULL REFERENCES persons (id), "is_quotation" INTEGER NOT NULL DEFAULT 0 CHECK ("is_quotation" IN (0, 1)), "is_return" INTEGER NOT NULL DEFAULT 0 CHECK ("is_return" IN (0, 1)), "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
    {u"sale_items"_s,
     uR"(CREATE TABLE sale_items ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "sale_id" INTEGER NOT NULL REFERENCES sales (id), "product_name" TEXT NOT NULL, "price" REAL NOT NULL, "cost_price" REAL NOT NULL DEFAULT 0.0, "quantity" REAL NOT NULL DEFAULT 0.0, "category" TEXT NULL, "unit" TEXT NULL, "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
    {u"purchases"_s,
     uR"(CREATE TABLE purchases ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "date" INTEGER NOT NULL, "total" REAL NOT NULL, "items_count" INTEGER NOT NULL, "supplier_id" INTEGER NULL REFERENCES persons (id), "is_return" INTEGER NOT NULL DEFAULT 0 CHECK ("is_return" IN (0, 1)), "payment_type" TEXT NOT NULL DEFAULT 'cash', "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
    {u"purchase_items"_s,
     uR"(CREATE TABLE purchase_items ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "purchase_id" INTEGER NOT NULL REFERENCES purchases (id), "product_name" TEXT NOT NULL, "cost_price" REAL NOT NULL, "sale_price" REAL NOT NULL DEFAULT 0.0, "quantity" REAL NOT NULL DEFAULT 0.0, "category" TEXT NULL, "unit" TEXT NULL, "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
    {u"expenses"_s,
     uR"(CREATE TABLE expenses ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "title" TEXT NOT NULL, "amount" REAL NOT NULL, "date" INTEGER NOT NULL, "category" TEXT NOT NULL DEFAULT 'عام', "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
    {u"vault_transactions"_s,
     uR"(CREATE TABLE vault_transactions ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "title" TEXT NOT NULL, "amount" REAL NOT NULL, "date" INTEGER NOT NULL, "type" TEXT NOT NULL, "person_id" INTEGER NULL REFERENCES persons (id), "is_deleted" INTEGER NOT NULL DEFAULT 0 CHECK ("is_deleted" IN (0, 1))))"_s},
};

// These tables get a sync_id column at version 12 and a unique index on it at version 15. All of
// them date from version 1, so buildFile can use the list without asking whether a table exists.
inline const QStringList kSyncTables{u"products"_s,  u"persons"_s,        u"sales"_s,    u"sale_items"_s,
                                     u"purchases"_s, u"purchase_items"_s, u"expenses"_s, u"vault_transactions"_s};
// The tables the release of version 26 rebuilt into their current form.
inline const QStringList kRebuilt{u"products"_s, u"sale_items"_s, u"purchase_items"_s, u"item_movements"_s};

// The tables a later release made, with that release's version.
inline const QList<std::pair<int, QString>> kLaterTables{
    {10, u"system_settings"_s}, {18, u"categories"_s}, {24, u"item_movements"_s}};

// Whether a file the release of `version` left holds `table`.
inline bool hasTable(int version, const QString& table)
{
    // Just the tables that came after version 1 are listed, so any other name, even an unknown
    // one, falls through to true. For "categories", version 17 gives false and version 18 gives
    // true.
    for (const auto& [since, later] : kLaterTables) {
        if (later == table)
            return version >= since;
    }
    return true;
}

// One column and the first release that has it. The definition is pasted as it stands after ADD
// COLUMN, so it carries the column's name, type, default and checks.
struct Added {
    int version;
    QString table;
    QString definition;
};

// Columns in the release that introduced them (ALTER TABLE ... ADD COLUMN).
inline QList<Added> addedColumns()
{
    // SQLite puts an added column last, so the order of one table's entries here is the order of
    // its columns in the file. Entries for different tables may be mixed freely. A NOT NULL column
    // needs a default that is not null, or SQLite refuses to add it.
    QList<Added> list{
        {2, u"products"_s, uR"("barcode" TEXT NULL)"_s},
        {2, u"sale_items"_s, uR"("barcode" TEXT NULL)"_s},
        {2, u"purchase_items"_s, uR"("barcode" TEXT NULL)"_s},
        {3, u"sales"_s, uR"("payment_type" TEXT NOT NULL DEFAULT 'cash')"_s},
        {3, u"sales"_s, uR"("amount_paid" REAL NOT NULL DEFAULT 0.0)"_s},
        {5, u"vault_transactions"_s, uR"("notes" TEXT NULL)"_s},
        {8, u"sales"_s, uR"("is_points_sale" INTEGER NOT NULL DEFAULT 0 CHECK ("is_points_sale" IN (0, 1)))"_s},
        {8, u"sales"_s, uR"("validity_days" INTEGER NULL)"_s},
        {9, u"purchases"_s, uR"("discount" REAL NOT NULL DEFAULT 0.0)"_s},
        {9, u"purchases"_s, uR"("amount_paid" REAL NOT NULL DEFAULT 0.0)"_s},
        {11, u"sales"_s, uR"("discount" REAL NOT NULL DEFAULT 0.0)"_s},
    };
    // A plain nullable column: SQLite cannot add a UNIQUE column to an existing table, and
    // uniqueness comes with the separate indexes of version 15.
    for (const QString& t : kSyncTables)
        list.append({12, t, uR"("sync_id" TEXT NULL)"_s});
    // The same tables as kSyncTables in another order. Each gets one column here, so the order
    // does not change how any table is laid out.
    for (const QString& t : {u"sale_items"_s, u"purchase_items"_s, u"products"_s, u"persons"_s, u"sales"_s,
                             u"purchases"_s, u"expenses"_s, u"vault_transactions"_s})
        list.append({14, t, uR"("updated_at" INTEGER NULL)"_s});
    list += QList<Added>{
        {16, u"products"_s, uR"("expiry_date" INTEGER NULL)"_s},
        {19, u"sale_items"_s, uR"("returned_quantity" REAL NOT NULL DEFAULT 0.0)"_s},
        {19, u"purchase_items"_s, uR"("returned_quantity" REAL NOT NULL DEFAULT 0.0)"_s},
        {20, u"sales"_s, uR"("serial_number" INTEGER NULL)"_s},
        {21, u"products"_s, uR"("price_wholesale" REAL NOT NULL DEFAULT 0.0)"_s},
        {21, u"products"_s, uR"("price_half_wholesale" REAL NOT NULL DEFAULT 0.0)"_s},
        {21, u"products"_s, uR"("sub_unit_name" TEXT NULL)"_s},
        {21, u"products"_s, uR"("conversion_factor" INTEGER NOT NULL DEFAULT 1)"_s},
        {21, u"sale_items"_s, uR"("price_type" TEXT NOT NULL DEFAULT 'retail')"_s},
        {21, u"sale_items"_s, uR"("is_sub_unit" INTEGER NOT NULL DEFAULT 0 CHECK ("is_sub_unit" IN (0, 1)))"_s},
        {21, u"purchase_items"_s, uR"("sale_price_wholesale" REAL NOT NULL DEFAULT 0.0)"_s},
        {21, u"purchase_items"_s, uR"("sale_price_half_wholesale" REAL NOT NULL DEFAULT 0.0)"_s},
        {22, u"purchase_items"_s, uR"("is_sub_unit" INTEGER NOT NULL DEFAULT 0 CHECK ("is_sub_unit" IN (0, 1)))"_s},
        {22, u"purchase_items"_s, uR"("conversion_factor" INTEGER NOT NULL DEFAULT 1)"_s},
        {23, u"products"_s, uR"("is_sub_unit" INTEGER NOT NULL DEFAULT 0 CHECK ("is_sub_unit" IN (0, 1)))"_s},
        {25, u"products"_s, u"sub_unit_price REAL DEFAULT 0.0"_s},
        {29, u"products"_s, uR"("custom_alert_threshold" REAL NULL)"_s},
        {27, u"sales"_s, uR"("invoice_number" TEXT NULL)"_s},
        {27, u"purchases"_s, uR"("invoice_number" TEXT NULL)"_s},
        {28, u"sales"_s, uR"("previous_balance" REAL NULL)"_s},
        {28, u"purchases"_s, uR"("previous_balance" REAL NULL)"_s},
        {30, u"sales"_s, uR"("notes" TEXT NULL)"_s},
        {30, u"sales"_s, uR"("payment_method" TEXT NULL)"_s},
        {31, u"purchases"_s, uR"("notes" TEXT NULL)"_s},
        {31, u"purchases"_s, uR"("payment_method" TEXT NULL)"_s},
    };
    return list;
}

inline void exec(SQLite::Database& c, const QString& sql)
{
    // SQLiteCpp throws when a statement fails. Inside buildFile that leaves the function before
    // the commit, and the transaction is rolled back.
    c.exec(sql.toStdString());
}

inline QStringList columnsOf(SQLite::Database& c, const QString& table)
{
    QStringList names;
    SQLite::Statement st(c, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    st.bind(1, table.toStdString());
    while (st.executeStep())
        names << QString::fromStdString(st.getColumn(0).getString());
    return names;
}

// Inserts the values whose columns the table has at this version.
inline void insertRow(SQLite::Database& c, const QString& table, const QVariantMap& values)
{
    // Read from the file at each insert, so the answer holds for altered and rebuilt tables alike.
    // A key the table lacks is dropped without an error: of the 13 values given for product 1, a
    // version 1 file keeps 8 and loses barcode, sync_id, expiry_date, price_wholesale and
    // conversion_factor.
    const QStringList have = columnsOf(c, table);
    QStringList names;
    QVariantList binds;
    // Names and values are appended together, so the value at each position belongs to the column
    // at the same position.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (have.contains(it.key())) {
            names << it.key();
            binds << it.value();
        }
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << u"?"_s;
    // For product 5 this gives INSERT INTO products (id, name, price) VALUES (?, ?, ?). At least
    // one key must match a column, since SQLite does not accept an empty column list. Columns left
    // out take their defaults.
    SQLite::Statement st(
        c, u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, names.join(u", "_s), marks.join(u", "_s)).toStdString());
    mervato::dbvalue::bindAll(st, binds);
    st.exec();
}

inline constexpr qint64 kDay = 1714557600; // 2024-05-01 10:00 UTC
// An invalid QVariant, given as the customer_id of the sales that have no customer; that column is
// nullable.
inline const QVariant kNull;

// A file as the release of `version` left it, with rows in every table it had.
inline void buildFile(const QString& path, int version)
{
    // The tables are created without IF NOT EXISTS, so the path must lead to no file or to an
    // empty database. On a file that already holds these tables the first CREATE fails.
    SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // Covers the schema, the rows and user_version together: an exception before the commit rolls
    // all of them back, so no half-built release is left behind.
    SQLite::Transaction tx(c);
    for (const auto& [table, sql] : kVersion1Tables) {
        if (version >= 26 && kRebuilt.contains(table)) {
            // The release of version 26 rebuilt these into their form of that time; the
            // alert threshold of products came with version 29, as the last column.
            expected::Table t = expected::table(table);
            // The table is a local copy, so dropping a column leaves the expected schema
            // untouched. Definitions begin with the quoted column name, which is what the prefix
            // is matched against. Version 28 loses the threshold, version 29 keeps it.
            if (version < 29)
                t.columns.removeIf([](const QString& d) { return d.startsWith(u"\"custom_alert_threshold\""_s); });
            exec(c, expected::storedCreateSql(t));
        } else
            exec(c, sql);
    }
    for (const Added& a : addedColumns()) {
        // Rebuilt tables already have their columns from the CREATE statement, and adding one
        // again would fail as a duplicate. At version 20, sales gains payment_type, amount_paid,
        // is_points_sale, validity_days, discount, sync_id, updated_at and serial_number, in that
        // order.
        if (a.version > version || (version >= 26 && kRebuilt.contains(a.table)))
            continue;
        exec(c, u"ALTER TABLE %1 ADD COLUMN %2"_s.arg(a.table, a.definition));
    }
    // These also take their form from the expected schema; addedColumns has no entry for them.
    for (const auto& [since, table] : kLaterTables) {
        if (version >= since)
            exec(c, expected::storedCreateSql(expected::table(table)));
    }
    if (version >= 15) {
        // Made before any row goes in, so a repeated sync id is refused at its insert. Rows
        // without a sync id stay outside the index, and there may be many of them.
        for (const QString& t : kSyncTables)
            exec(c, u"CREATE UNIQUE INDEX idx_%1_sync_id ON %1 (sync_id) WHERE sync_id IS NOT NULL"_s.arg(t));
    }

    // Persons go in first because products, sales, purchases and vault transactions refer to them
    // by id. The later inserts keep the same order, with the row referred to before the row that
    // refers.
    insertRow(c, u"persons"_s,
              {{u"id"_s, 1},
               {u"name"_s, u"سعيد"_s},
               {u"phone"_s, u"0100"_s},
               {u"type"_s, u"customer"_s},
               {u"balance"_s, 10.5},
               {u"sync_id"_s, u"p-1"_s}});
    insertRow(c, u"persons"_s,
              {{u"id"_s, 2}, {u"name"_s, u"مورد"_s}, {u"type"_s, u"supplier"_s}, {u"sync_id"_s, u"p-2"_s}});
    // Product 3 repeats product 1's sync id in the releases that had sync ids but no index yet.
    const QString product3Sync = version >= 12 && version < 15 ? u"A"_s : u"C"_s;
    // The supplier is person 2. The expiry date is 90 days after kDay, in seconds: 2024-07-30
    // 10:00 UTC.
    insertRow(c, u"products"_s,
              {{u"id"_s, 1},
               {u"name"_s, u"شاي"_s},
               {u"price"_s, 5.0},
               {u"cost_price"_s, 3.25},
               {u"stock"_s, 10.0},
               {u"category"_s, u"مشروبات"_s},
               {u"unit"_s, u"علبة"_s},
               {u"barcode"_s, u"111"_s},
               {u"supplier_id"_s, 2},
               {u"sync_id"_s, u"A"_s},
               {u"expiry_date"_s, kDay + 86400 * 90},
               {u"price_wholesale"_s, 4.5},
               {u"conversion_factor"_s, 12}});
    // The insert above leaves this column out, so product 1 first gets the default 0.0 and must be
    // set to NULL afterwards. The other products keep 0.0, which gives an upgrade from version 25
    // both cases.
    if (version == 25) // nullable in that release
        exec(c, u"UPDATE products SET sub_unit_price = NULL WHERE id = 1"_s);
    insertRow(c, u"products"_s, {{u"id"_s, 2}, {u"name"_s, u"سكر"_s}, {u"price"_s, 2.5}, {u"sync_id"_s, u"B"_s}});
    // At version 13 products 1 and 3 both carry "A", and a unique index could not be created until
    // one of them changed. At version 15 this row has "C" and passes the index. Before version 12
    // the value is dropped with its column.
    insertRow(c, u"products"_s,
              {{u"id"_s, 3}, {u"name"_s, u"قهوة"_s}, {u"price"_s, 7.0}, {u"sync_id"_s, product3Sync}});
    // This product and the next have no sync id, so the index leaves both out.
    insertRow(c, u"products"_s, {{u"id"_s, 4}, {u"name"_s, u"أرز"_s}, {u"price"_s, 1.0}});
    insertRow(c, u"products"_s, {{u"id"_s, 5}, {u"name"_s, u"ملح"_s}, {u"price"_s, 0.5}});
    // Sales 2 and 4 are quotations.
    const QList<int> serials{1, 1, 2, 2, 3};
    // Serial numbers run separately for the two kinds: sales 1, 3 and 5 have 1, 2 and 3,
    // quotations 2 and 4 have 1 and 2. A serial alone therefore does not identify a row. The list
    // of serials needs one entry for each id in this loop.
    for (int id = 1; id <= 5; ++id) {
        // Dates are a minute apart, from 10:01 for sale 1 to 10:05 for sale 5. Totals go from 10.0
        // to 50.0, and where amount_paid exists it equals the total.
        insertRow(c, u"sales"_s,
                  {{u"id"_s, id},
                   {u"date"_s, kDay + id * 60},
                   {u"total"_s, 10.0 * id},
                   {u"items_count"_s, 1},
                   {u"customer_id"_s, id == 1 ? QVariant(1) : kNull},
                   {u"is_quotation"_s, id % 2 == 0 ? 1 : 0},
                   {u"amount_paid"_s, 10.0 * id},
                   {u"serial_number"_s, serials.at(id - 1)},
                   {u"sync_id"_s, u"s-%1"_s.arg(id)}});
    }
    // Two at 5.0 make the 10.0 of sale 1. The item below does the same for sale 3, 12 at 2.5
    // making 30.0, but has no cost price or sync id, so an old row with gaps is there too.
    insertRow(c, u"sale_items"_s,
              {{u"id"_s, 1},
               {u"sale_id"_s, 1},
               {u"product_name"_s, u"شاي"_s},
               {u"price"_s, 5.0},
               {u"cost_price"_s, 3.25},
               {u"quantity"_s, 2.0},
               {u"sync_id"_s, u"si-1"_s}});
    insertRow(
        c, u"sale_items"_s,
        {{u"id"_s, 2}, {u"sale_id"_s, 3}, {u"product_name"_s, u"سكر"_s}, {u"price"_s, 2.5}, {u"quantity"_s, 12.0}});
    // A purchase on credit from person 2. It gives no amount_paid, so from version 9 on that
    // column takes its default.
    insertRow(c, u"purchases"_s,
              {{u"id"_s, 1},
               {u"date"_s, kDay},
               {u"total"_s, 100.0},
               {u"items_count"_s, 1},
               {u"supplier_id"_s, 2},
               {u"payment_type"_s, u"credit"_s}});
    // The name and both prices are those of product 1. The version 1 table has no product id, so
    // the name is the only link to the product.
    insertRow(c, u"purchase_items"_s,
              {{u"id"_s, 1},
               {u"purchase_id"_s, 1},
               {u"product_name"_s, u"شاي"_s},
               {u"cost_price"_s, 3.25},
               {u"sale_price"_s, 5.0},
               {u"quantity"_s, 30.0}});
    insertRow(c, u"expenses"_s, {{u"id"_s, 1}, {u"title"_s, u"كهرباء"_s}, {u"amount"_s, 50.0}, {u"date"_s, kDay}});
    // The title, the amount of 10.0 and person 1 all match sale 1, but the version 1 table has no
    // column for the sale: the number in the title is the only reference to it.
    insertRow(c, u"vault_transactions"_s,
              {{u"id"_s, 1},
               {u"title"_s, u"عملية بيع #1"_s},
               {u"amount"_s, 10.0},
               {u"date"_s, kDay},
               {u"type"_s, u"sale"_s},
               {u"person_id"_s, 1}});
    // Without this check an older file would make insertRow build a statement for a table that is
    // not there, and it would fail. The versions here and below repeat those in kLaterTables and
    // must change with them.
    if (version >= 10)
        insertRow(c, u"system_settings"_s, {{u"key"_s, u"lowStockThreshold"_s}, {u"value"_s, u"5"_s}});
    if (version >= 18)
        insertRow(c, u"categories"_s, {{u"id"_s, 1}, {u"name"_s, u"مشروبات"_s}, {u"type"_s, u"product"_s}});
    // The opening quantity of 10.0 equals the stock of product 1, so the movement accounts for the
    // whole of it.
    if (version >= 24)
        insertRow(
            c, u"item_movements"_s,
            {{u"id"_s, 1}, {u"product_id"_s, 1}, {u"date"_s, kDay}, {u"type"_s, u"opening"_s}, {u"quantity"_s, 10.0}});
    exec(c, u"PRAGMA user_version = %1"_s.arg(version));
    tx.commit();
}

// What builds before this one kept in a file at version 31, beside the shop's
// tables: a stamp of the sales ledger's copy, in a table of one row that
// nine triggers raised at every write of sales, sale_items and products.
inline const QStringList kLedgerStampStatements{
    u"CREATE TABLE ledger_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), generation INTEGER NOT NULL, "
    "token BLOB NOT NULL)"_s,
    u"INSERT INTO ledger_stamp (id, generation, token) VALUES (1, 7, x'00112233445566778899aabbccddeeff')"_s,
    u"CREATE TRIGGER ledger_stamp_sales_insert AFTER INSERT ON sales BEGIN UPDATE ledger_stamp SET generation = "
    "generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_sales_update AFTER UPDATE ON sales BEGIN UPDATE ledger_stamp SET generation = "
    "generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_sales_delete AFTER DELETE ON sales BEGIN UPDATE ledger_stamp SET generation = "
    "generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_sale_items_insert AFTER INSERT ON sale_items BEGIN UPDATE ledger_stamp SET "
    "generation = generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_sale_items_update AFTER UPDATE ON sale_items BEGIN UPDATE ledger_stamp SET "
    "generation = generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_sale_items_delete AFTER DELETE ON sale_items BEGIN UPDATE ledger_stamp SET "
    "generation = generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_products_insert AFTER INSERT ON products BEGIN UPDATE ledger_stamp SET "
    "generation = generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_products_update AFTER UPDATE ON products BEGIN UPDATE ledger_stamp SET "
    "generation = generation + 1; END"_s,
    u"CREATE TRIGGER ledger_stamp_products_delete AFTER DELETE ON products BEGIN UPDATE ledger_stamp SET "
    "generation = generation + 1; END"_s,
};

// Adds that stamp to the file at `path` (no connection open on it).
inline void addLedgerStampOfOlderBuilds(const QString& path)
{
    // Opened without OPEN_CREATE, so a missing file is an error and not a new empty database.
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    SQLite::Transaction tx(db);
    // The list's order matters: the table, its single row, then the triggers that update that row.
    // Nothing here writes to the shop's tables, so generation stays at 7. SQLite triggers run once
    // per row, so a later update of three sales raises it to 10. A second call on the same file
    // fails at CREATE TABLE and is rolled back.
    for (const QString& sql : kLedgerStampStatements)
        db.exec(sql.toStdString());
    tx.commit();
}

} // namespace older_releases
