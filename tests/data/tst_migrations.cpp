// Files written by earlier releases: each schema version from 1 to 30 is
// built here from the columns every release added, filled with rows, and
// opened; it must come out at version 31 with the current columns, its rows,
// its serial numbers, de-duplicated sync ids and the sync-id indexes. Also: a
// step that fails keeps the steps before it and resumes on the next opening,
// a current file is left alone and a newer one is refused untouched.
#include "data/database/app_database.h"
#include "expected_schema.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

template <class T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

template <class T>
DatabaseError failureOf(QFuture<T> future)
{
    try {
        await(std::move(future));
    } catch (const DatabaseError& e) {
        return e;
    }
    return DatabaseError(DatabaseError::Kind::Read, u"<no error>"_s);
}

// ---- the schema as each release left it --------------------------------

// What version 1 held.
const QList<std::pair<QString, QString>> kVersion1Tables{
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

const QStringList kSyncTables{u"products"_s,  u"persons"_s,        u"sales"_s,    u"sale_items"_s,
                              u"purchases"_s, u"purchase_items"_s, u"expenses"_s, u"vault_transactions"_s};
// The tables the release of version 26 rebuilt into their current form.
const QStringList kRebuilt{u"products"_s, u"sale_items"_s, u"purchase_items"_s, u"item_movements"_s};

struct Added {
    int version;
    QString table;
    QString definition;
};

// Columns in the release that introduced them (ALTER TABLE ... ADD COLUMN).
QList<Added> addedColumns()
{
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
    for (const QString& t : kSyncTables)
        list.append({12, t, uR"("sync_id" TEXT NULL)"_s});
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

void exec(SQLite::Database& c, const QString& sql)
{
    c.exec(sql.toStdString());
}

QStringList columnsOf(SQLite::Database& c, const QString& table)
{
    QStringList names;
    SQLite::Statement st(c, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
    st.bind(1, table.toStdString());
    while (st.executeStep())
        names << QString::fromStdString(st.getColumn(0).getString());
    return names;
}

// Inserts the values whose columns the table has at this version.
void insertRow(SQLite::Database& c, const QString& table, const QVariantMap& values)
{
    const QStringList have = columnsOf(c, table);
    QStringList names;
    QVariantList binds;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (have.contains(it.key())) {
            names << it.key();
            binds << it.value();
        }
    }
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << u"?"_s;
    SQLite::Statement st(
        c, u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(table, names.join(u", "_s), marks.join(u", "_s)).toStdString());
    dbvalue::bindAll(st, binds);
    st.exec();
}

const qint64 kDay = 1714557600; // 2024-05-01 10:00 UTC
const QVariant kNull;

// A file as the release of `version` left it, with rows in every table it had.
void buildFile(const QString& path, int version)
{
    SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    SQLite::Transaction tx(c);
    for (const auto& [table, sql] : kVersion1Tables) {
        if (version >= 26 && kRebuilt.contains(table)) {
            // The release of version 26 rebuilt these into their form of that time; the
            // alert threshold of products came with version 29, as the last column.
            expected::Table t = expected::table(table);
            if (version < 29)
                t.columns.removeIf([](const QString& d) { return d.startsWith(u"\"custom_alert_threshold\""_s); });
            exec(c, expected::storedCreateSql(t));
        } else
            exec(c, sql);
    }
    for (const Added& a : addedColumns()) {
        if (a.version > version || (version >= 26 && kRebuilt.contains(a.table)))
            continue;
        exec(c, u"ALTER TABLE %1 ADD COLUMN %2"_s.arg(a.table, a.definition));
    }
    if (version >= 10)
        exec(c, expected::storedCreateSql(expected::table(u"system_settings"_s)));
    if (version >= 18)
        exec(c, expected::storedCreateSql(expected::table(u"categories"_s)));
    if (version >= 24)
        exec(c, expected::storedCreateSql(expected::table(u"item_movements"_s)));
    if (version >= 15) {
        for (const QString& t : kSyncTables)
            exec(c, u"CREATE UNIQUE INDEX idx_%1_sync_id ON %1 (sync_id) WHERE sync_id IS NOT NULL"_s.arg(t));
    }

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
    if (version == 25) // nullable in that release
        exec(c, u"UPDATE products SET sub_unit_price = NULL WHERE id = 1"_s);
    insertRow(c, u"products"_s, {{u"id"_s, 2}, {u"name"_s, u"سكر"_s}, {u"price"_s, 2.5}, {u"sync_id"_s, u"B"_s}});
    insertRow(c, u"products"_s,
              {{u"id"_s, 3}, {u"name"_s, u"قهوة"_s}, {u"price"_s, 7.0}, {u"sync_id"_s, product3Sync}});
    insertRow(c, u"products"_s, {{u"id"_s, 4}, {u"name"_s, u"أرز"_s}, {u"price"_s, 1.0}});
    insertRow(c, u"products"_s, {{u"id"_s, 5}, {u"name"_s, u"ملح"_s}, {u"price"_s, 0.5}});
    // Sales 2 and 4 are quotations.
    const QList<int> serials{1, 1, 2, 2, 3};
    for (int id = 1; id <= 5; ++id) {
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
    insertRow(c, u"purchases"_s,
              {{u"id"_s, 1},
               {u"date"_s, kDay},
               {u"total"_s, 100.0},
               {u"items_count"_s, 1},
               {u"supplier_id"_s, 2},
               {u"payment_type"_s, u"credit"_s}});
    insertRow(c, u"purchase_items"_s,
              {{u"id"_s, 1},
               {u"purchase_id"_s, 1},
               {u"product_name"_s, u"شاي"_s},
               {u"cost_price"_s, 3.25},
               {u"sale_price"_s, 5.0},
               {u"quantity"_s, 30.0}});
    insertRow(c, u"expenses"_s, {{u"id"_s, 1}, {u"title"_s, u"كهرباء"_s}, {u"amount"_s, 50.0}, {u"date"_s, kDay}});
    insertRow(c, u"vault_transactions"_s,
              {{u"id"_s, 1},
               {u"title"_s, u"عملية بيع #1"_s},
               {u"amount"_s, 10.0},
               {u"date"_s, kDay},
               {u"type"_s, u"sale"_s},
               {u"person_id"_s, 1}});
    if (version >= 10)
        insertRow(c, u"system_settings"_s, {{u"key"_s, u"lowStockThreshold"_s}, {u"value"_s, u"5"_s}});
    if (version >= 18)
        insertRow(c, u"categories"_s, {{u"id"_s, 1}, {u"name"_s, u"مشروبات"_s}, {u"type"_s, u"product"_s}});
    if (version >= 24)
        insertRow(
            c, u"item_movements"_s,
            {{u"id"_s, 1}, {u"product_id"_s, 1}, {u"date"_s, kDay}, {u"type"_s, u"opening"_s}, {u"quantity"_s, 10.0}});
    exec(c, u"PRAGMA user_version = %1"_s.arg(version));
    tx.commit();
}

int fileVersion(const QString& path)
{
    SQLite::Database c(path.toStdString(), SQLite::OPEN_READONLY);
    return c.execAndGet("PRAGMA user_version").getInt();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Debug lines written while a test runs.
QMutex g_linesMutex;
QStringList g_lines;
void collectDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        return;
    QMutexLocker lock(&g_linesMutex);
    g_lines << message;
}

QStringList takeDebugLines()
{
    QMutexLocker lock(&g_linesMutex);
    return std::exchange(g_lines, {});
}

const QString kSkipThreshold =
    u"Skipping addColumn custom_alert_threshold on products: Already exists or error: duplicate column name: custom_alert_threshold"_s;

// What an upgraded file holds, read through the database layer.
struct Snapshot {
    int version = 0;
    QMap<QString, QStringList> columns; // table -> name|type|notnull|default, file order
    QStringList indexes; // named indexes
    QList<Product> products;
    QList<Sale> sales;
    QList<Person> people;
    qint64 lines = 0, purchases = 0, purchaseLines = 0, expenses = 0, vault = 0, settings = 0, categories = 0,
           movements = 0;
};

Snapshot snapshot(AppDatabase& database)
{
    return await(database.run([](SQLite::Database& c) {
        Snapshot s;
        s.version = db::userVersion(c);
        for (const auto& t : expected::tables()) {
            db::forEachRow(c, u"SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid"_s,
                           {t.name}, [&](const SQLite::Statement& st) {
                               s.columns[t.name] << u"%1|%2|%3|%4"_s
                                                        .arg(QString::fromUtf8(st.getColumn(0).getText()),
                                                             QString::fromUtf8(st.getColumn(1).getText()))
                                                        .arg(st.getColumn(2).getInt())
                                                        .arg(QString::fromUtf8(st.getColumn(3).getText()));
                           });
        }
        db::forEachRow(c, u"SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"_s,
                       {},
                       [&](const SQLite::Statement& st) { s.indexes << QString::fromUtf8(st.getColumn(0).getText()); });
        s.products = db::select<Product>(c, {}, {}, u"id"_s);
        s.sales = db::select<Sale>(c, {}, {}, u"id"_s);
        s.people = db::select<Person>(c, {}, {}, u"id"_s);
        s.lines = db::select<SaleItem>(c).size();
        s.purchases = db::select<Purchase>(c).size();
        s.purchaseLines = db::select<PurchaseItem>(c).size();
        s.expenses = db::select<Expense>(c).size();
        s.vault = db::select<VaultTransaction>(c).size();
        s.settings = db::select<SystemSetting>(c).size();
        s.categories = db::select<Category>(c).size();
        s.movements = db::select<ItemMovement>(c).size();
        return s;
    }));
}

// A snapshot, or a failed check carrying the error that opening or reading gave.
#define TAKE_SNAPSHOT(var, database)                                                                                   \
    Snapshot var;                                                                                                      \
    try {                                                                                                              \
        var = snapshot(database);                                                                                      \
    } catch (const std::exception& e) {                                                                                \
        QFAIL(e.what());                                                                                               \
    }

QStringList expectedInfo(const QString& table)
{
    QStringList info;
    for (const QString& d : expected::table(table).columns)
        info << expected::tableInfoOf(d);
    return info;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList syncIndexes()
{
    QStringList names;
    for (const QString& t : kSyncTables)
        names << u"idx_%1_sync_id"_s.arg(t);
    names.sort();
    return names;
}

} // namespace

class TestMigrations : public QObject {
    Q_OBJECT

private:
    QString freshFile() { return testsupport::freshDir(u"mig"_s) + u"/mervato.db.sqlite"_s; }

    // The checks every upgraded file of `version` passes.
    void verifyUpgraded(const Snapshot& s, int version)
    {
        QCOMPARE(s.version, 31);
        for (const auto& t : expected::tables()) {
            if (kRebuilt.contains(t.name) || t.name == u"system_settings"_s || t.name == u"categories"_s)
                QCOMPARE(s.columns.value(t.name), expectedInfo(t.name)); // current order
            else
                QCOMPARE(sorted(s.columns.value(t.name)), sorted(expectedInfo(t.name)));
        }
        QCOMPARE(s.indexes, syncIndexes());

        // Rows kept, values intact; the repeated sync id of product 3 removed where it could occur.
        const bool duplicateRemoved = version >= 12 && version < 15;
        QCOMPARE(s.products.size(), duplicateRemoved ? 4 : 5);
        const Product& tea = s.products.first();
        QCOMPARE(tea.name(), u"شاي"_s);
        QCOMPARE(tea.price(), 5.0);
        QCOMPARE(tea.costPrice(), 3.25);
        QCOMPARE(tea.stock(), 10.0);
        QCOMPARE(tea.category(), u"مشروبات"_s);
        QCOMPARE(tea.unit(), std::optional<QString>(u"علبة"_s));
        QCOMPARE(tea.supplierId(), std::optional<qint64>(2));
        QCOMPARE(tea.barcode(), version >= 2 ? std::optional<QString>(u"111"_s) : std::nullopt);
        QCOMPARE(tea.syncId(), version >= 12 ? std::optional<QString>(u"A"_s) : std::nullopt);
        QCOMPARE(tea.priceWholesale(), version >= 21 ? 4.5 : 0.0);
        QCOMPARE(tea.conversionFactor(), version >= 21 ? 12 : 1);
        QCOMPARE(tea.subUnitPrice(), 0.0); // stored NULL before the rebuild: takes the default
        QVERIFY(!tea.customAlertThreshold().has_value());
        QStringList names;
        for (const Product& p : s.products)
            names << p.name();
        QCOMPARE(names,
                 duplicateRemoved ? QStringList({u"شاي"_s, u"سكر"_s, u"أرز"_s, u"ملح"_s})
                                  : QStringList({u"شاي"_s, u"سكر"_s, u"قهوة"_s, u"أرز"_s, u"ملح"_s}));

        QCOMPARE(s.sales.size(), 5);
        QList<qint64> serials;
        for (const Sale& sale : s.sales) {
            QVERIFY(sale.serialNumber().has_value());
            serials << *sale.serialNumber();
        }
        QCOMPARE(serials, (QList<qint64>{1, 1, 2, 2, 3}));
        QCOMPARE(s.sales.at(1).isQuotation(), true);
        QCOMPARE(s.sales.at(4).total(), 50.0);
        QCOMPARE(s.sales.first().customerId(), std::optional<qint64>(1));
        QCOMPARE(s.sales.first().paymentType(), u"cash"_s);
        QCOMPARE(s.sales.first().syncId(), version >= 12 ? std::optional<QString>(u"s-1"_s) : std::nullopt);

        QCOMPARE(s.people.size(), 2);
        QCOMPARE(s.people.first().balance(), 10.5);
        QCOMPARE(s.lines, 2);
        QCOMPARE(s.purchases, 1);
        QCOMPARE(s.purchaseLines, 1);
        QCOMPARE(s.expenses, 1);
        QCOMPARE(s.vault, 1);
        QCOMPARE(s.settings, version >= 10 ? 1 : 0);
        QCOMPARE(s.categories, version >= 18 ? 1 : 0);
        QCOMPARE(s.movements, version >= 24 ? 1 : 0);
    }

private slots:
    void init()
    {
        takeDebugLines();
        qInstallMessageHandler(collectDebugLines);
    }

    void cleanup() { qInstallMessageHandler(nullptr); }

    void everyOlderVersionUpgrades_data()
    {
        QTest::addColumn<int>("version");
        for (int v = 1; v <= 30; ++v)
            QTest::newRow(qPrintable(u"version %1"_s.arg(v))) << v;
    }

    void everyOlderVersionUpgrades()
    {
        QFETCH(int, version);
        const QString path = freshFile();
        buildFile(path, version);
        {
            AppDatabase database(path);
            TAKE_SNAPSHOT(s, database);
            verifyUpgraded(s, version);
            if (QTest::currentTestFailed())
                return;
        }
        // Before version 26 the rebuild adds custom_alert_threshold, so the add of
        // version 29 finds it there; later files get it from that add silently.
        QCOMPARE(takeDebugLines(), version < 26 ? QStringList{kSkipThreshold} : QStringList{});
        QCOMPARE(fileVersion(path), 31);
    }

    void olderRowsKeepEmptySyncIds()
    {
        const QString path = freshFile();
        buildFile(path, 11);
        AppDatabase database(path);
        const auto [nullSyncIds, allRows] = await(database.run([](SQLite::Database& c) {
            qint64 nulls = 0, rows = 0;
            for (const QString& t : kSyncTables) {
                nulls += db::scalar(c, u"SELECT COUNT(*) FROM %1 WHERE sync_id IS NULL"_s.arg(t)).toLongLong();
                rows += db::scalar(c, u"SELECT COUNT(*) FROM %1"_s.arg(t)).toLongLong();
            }
            return std::make_pair(nulls, rows);
        }));
        QCOMPARE(nullSyncIds, allRows);
        QCOMPARE(allRows, 2 + 5 + 5 + 2 + 1 + 1 + 1 + 1);
    }

    void failedStepKeepsEarlierStepsAndResumes()
    {
        const QString path = freshFile();
        buildFile(path, 19);
        {
            // An index standing where the rebuild of sale_items puts its copy table.
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            exec(c, u"CREATE INDEX tmp_for_copy_sale_items ON products (name)"_s);
        }
        const QString expectedError = u"there is already an index named tmp_for_copy_sale_items"_s;
        {
            AppDatabase database(path);
            const DatabaseError first = failureOf(database.open());
            QCOMPARE(first.kind(), DatabaseError::Kind::Sqlite);
            QCOMPARE(first.message(), expectedError);
            const DatabaseError again = failureOf(database.run([](SQLite::Database& c) { return db::userVersion(c); }));
            QCOMPARE(again.message(), expectedError);
        }
        // Steps 20 to 25 are kept; the rebuild (products first) was undone as a whole.
        QCOMPARE(fileVersion(path), 25);
        {
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            QVERIFY(columnsOf(c, u"products"_s).contains(u"sub_unit_price"_s));
            QVERIFY(!columnsOf(c, u"products"_s).contains(u"custom_alert_threshold"_s));
            QVERIFY(!c.tableExists("tmp_for_copy_products"));
            QCOMPARE(c.execAndGet("SELECT COUNT(*) FROM products").getInt(), 5);
            exec(c, u"DROP INDEX tmp_for_copy_sale_items"_s);
        }
        takeDebugLines();
        AppDatabase database(path);
        TAKE_SNAPSHOT(s, database);
        verifyUpgraded(s, 19);
    }

    // Left-overs of an upgrade that an older release did not finish.
    void leftoversOfAnInterruptedUpgrade_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("leftover");
        QTest::newRow("first column of step 3 already added")
            << 2 << uR"(ALTER TABLE sales ADD COLUMN "payment_type" TEXT NOT NULL DEFAULT 'cash')"_s;
        QTest::newRow("copy table of the products rebuild still there")
            << 25 << uR"(CREATE TABLE tmp_for_copy_products ("id" INTEGER, "name" TEXT))"_s;
        QTest::newRow("sync index of one table created")
            << 14 << u"CREATE UNIQUE INDEX idx_products_sync_id ON products (sync_id) WHERE sync_id IS NOT NULL"_s;
    }

    void leftoversOfAnInterruptedUpgrade()
    {
        QFETCH(int, version);
        QFETCH(QString, leftover);
        const QString path = freshFile();
        buildFile(path, version);
        if (version == 14) {
            // The index cannot exist beside the duplicate; that release removed it first.
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            exec(c, u"DELETE FROM products WHERE id = 3"_s);
        }
        {
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            exec(c, leftover);
        }
        AppDatabase database(path);
        TAKE_SNAPSHOT(s, database);
        verifyUpgraded(s, version);
    }

    void rebuiltTablesKeepTheirIdCounter()
    {
        const QString path = freshFile();
        buildFile(path, 25);
        {
            // Rows 6 to 9 of products and rows 3 to 7 of sale lines were removed for good earlier.
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            exec(c, u"UPDATE sqlite_sequence SET seq = 9 WHERE name = 'products'"_s);
            exec(c, u"UPDATE sqlite_sequence SET seq = 7 WHERE name = 'sale_items'"_s);
        }
        AppDatabase database(path);
        const auto ids = await(database.run([](SQLite::Database& c) {
            return std::make_pair(db::insert(c, ProductsCompanion::insert(u"جديد"_s, 1.0)),
                                  db::insert(c, SaleItemsCompanion::insert(1, u"جديد"_s, 1.0)));
        }));
        QCOMPARE(ids.first, 10);
        QCOMPARE(ids.second, 8);
    }

    void failedIndexIsLoggedAndUpgradeGoesOn()
    {
        const QString path = freshFile();
        buildFile(path, 14);
        {
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            exec(c, u"CREATE TABLE idx_persons_sync_id (x)"_s);
        }
        AppDatabase database(path);
        TAKE_SNAPSHOT(s, database);
        QCOMPARE(s.version, 31);
        QStringList want = syncIndexes();
        want.removeOne(u"idx_persons_sync_id"_s);
        QCOMPARE(s.indexes, want);
        QCOMPARE(s.products.size(), 4);
        QCOMPARE(takeDebugLines(),
                 (QStringList{u"Error creating index on persons: there is already a table named idx_persons_sync_id"_s,
                              kSkipThreshold}));
    }

    void currentFileIsLeftAlone()
    {
        const QString path = freshFile();
        {
            AppDatabase database(path);
            await(database.run(
                [](SQLite::Database& c) { db::insert(c, PersonsCompanion::insert(u"a"_s, u"customer"_s)); }));
        }
        const QByteArray before = fileBytes(path);
        {
            AppDatabase database(path);
            QCOMPARE(await(database.run([](SQLite::Database& c) { return db::select<Person>(c).size(); })), 1);
        }
        QVERIFY(before == fileBytes(path));
        QVERIFY(takeDebugLines().isEmpty());
    }

    void newerFileIsRefusedUntouched()
    {
        const QString path = freshFile();
        {
            AppDatabase database(path);
            await(database.open());
        }
        {
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            exec(c, u"ALTER TABLE products ADD COLUMN \"future\" TEXT NULL"_s);
            exec(c, u"PRAGMA user_version = 32"_s);
        }
        const QByteArray before = fileBytes(path);
        {
            AppDatabase database(path);
            const DatabaseError first = failureOf(database.open());
            QCOMPARE(first.kind(), DatabaseError::Kind::SchemaTooNew);
            QCOMPARE(first.fileVersion(), 32);
            QCOMPARE(first.message(), DatabaseError::schemaTooNewText(32, 31));
            QVERIFY(first.message().contains(u"32"_s));
            const DatabaseError again = failureOf(database.run([](SQLite::Database& c) { return db::userVersion(c); }));
            QCOMPARE(again.kind(), DatabaseError::Kind::SchemaTooNew);
        }
        QCOMPARE(fileVersion(path), 32);
        QVERIFY(before == fileBytes(path));
    }
};

MERVATO_TEST_MAIN(TestMigrations)
#include "tst_migrations.moc"
