// Files written by earlier releases: each schema version from 1 to 30 is
// built here from the columns every release added, filled with rows, and
// opened; it must come out at version 31 with the current columns, its rows,
// its serial numbers, de-duplicated sync ids and the sync-id indexes. Also: a
// step that fails keeps the steps before it and resumes on the next opening,
// a current file is left alone and a newer one is refused untouched.
#include "data/database/app_database.h"
#include "older_releases.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

// Waits for the future and hands back its result. An exception stored in the future is thrown
// again by the wait, so a failure reaches the caller even when T is void. The `if constexpr` is
// needed because a void future has no result to return.
template <class T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Turns the expected failure into a value that can be compared. Only DatabaseError is caught;
// another exception type passes through to the test.
template <class T>
DatabaseError failureOf(QFuture<T> future)
{
    try {
        await(std::move(future));
    } catch (const DatabaseError& e) {
        return e;
    }
    // Reached when the future succeeded. The placeholder text matches no expected message, so a
    // test that wanted a failure stops with "<no error>" in its report.
    return DatabaseError(DatabaseError::Kind::Read, u"<no error>"_s);
}

using namespace older_releases;

// Reads the version through its own read-only connection instead of AppDatabase, because opening
// the file there would upgrade it and change the number being checked.
int fileVersion(const QString& path)
{
    SQLite::Database c(path.toStdString(), SQLite::OPEN_READONLY);
    return c.execAndGet("PRAGMA user_version").getInt();
}

using testsupport::fileBytes;

// Debug lines written while a test runs.
QMutex g_linesMutex;
// Guarded by g_linesMutex, since Qt calls the message handler on whichever thread logs.
QStringList g_lines;
void collectDebugLines(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg)
        return;
    QMutexLocker lock(&g_linesMutex);
    g_lines << message;
}

// Returns the lines gathered since the last call and empties the list in one step under the lock,
// so no line is lost or reported twice.
QStringList takeDebugLines()
{
    QMutexLocker lock(&g_linesMutex);
    return std::exchange(g_lines, {});
}

// The whole line is compared, including the error text that comes from SQLite after "error:".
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

// Reads everything in one run() call, which also opens and upgrades the file if that has not
// happened yet; tests therefore take a snapshot without calling open() first. An error from either
// part comes out of await.
Snapshot snapshot(AppDatabase& database)
{
    return await(database.run([](SQLite::Database& c) {
        Snapshot s;
        s.version = db::userVersion(c);
        for (const auto& t : expected::tables()) {
            db::forEachRow(c, u"SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?) ORDER BY cid"_s,
                           {t.name}, [&](const SQLite::Statement& st) {
                               // One text per column, for example payment_type|TEXT|1|'cash'. The
                               // default is the SQL expression, so its quotes stay; a column
                               // without a default ends in an empty field.
                               s.columns[t.name] << u"%1|%2|%3|%4"_s
                                                        .arg(QString::fromUtf8(st.getColumn(0).getText()),
                                                             QString::fromUtf8(st.getColumn(1).getText()))
                                                        .arg(st.getColumn(2).getInt())
                                                        .arg(QString::fromUtf8(st.getColumn(3).getText()));
                           });
        }
        // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no sql text and are left
        // out.
        db::forEachRow(c, u"SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"_s,
                       {},
                       [&](const SQLite::Statement& st) { s.indexes << QString::fromUtf8(st.getColumn(0).getText()); });
        // Ordered by id because verifyUpgraded picks rows by position.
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

// Writes the current schema's column definitions in the same name|type|notnull|default form that
// snapshot() reads from the file, so the two lists compare directly.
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

// Names follow idx_<table>_sync_id and are sorted to match the ORDER BY name in snapshot().
QStringList syncIndexes()
{
    QStringList names;
    for (const QString& t : kSyncTables)
        names << u"idx_%1_sync_id"_s.arg(t);
    names.sort();
    return names;
}

} // namespace

// Each test writes an old or altered file with plain SQLite connections, closes them, lets
// AppDatabase open the file and then checks the outcome. The debug lines are shared between tests
// and reset in init().
class TestMigrations : public QObject {
    Q_OBJECT

private:
    // Gives only a path. The file itself comes from buildFile, or from AppDatabase when a test
    // starts with a new database.
    QString freshFile() { return testsupport::freshDir(u"mig"_s) + u"/mervato.db.sqlite"_s; }

    // The checks every upgraded file of `version` passes.
    void verifyUpgraded(const Snapshot& s, int version)
    {
        // A failing check here returns from this helper only, not from the test. A caller that
        // goes on afterwards has to ask QTest::currentTestFailed().
        QCOMPARE(s.version, 31);
        for (const auto& t : expected::tables()) {
            // ALTER TABLE adds a column at the end, so a table that grew step by step can have
            // another column order than a new one and is compared sorted. The tables named here
            // must match in order too.
            if (kRebuilt.contains(t.name) || t.name == u"system_settings"_s || t.name == u"categories"_s)
                QCOMPARE(s.columns.value(t.name), expectedInfo(t.name)); // current order
            else
                QCOMPARE(sorted(s.columns.value(t.name)), sorted(expectedInfo(t.name)));
        }
        // Compares the full list, so an extra named index fails as well as a missing one.
        QCOMPARE(s.indexes, syncIndexes());

        // Rows kept, values intact; the repeated sync id of product 3 removed where it could occur.
        const bool duplicateRemoved = version >= 12 && version < 15;
        // sync_id exists from version 12, and the unique index that forbids repeats comes with 15.
        // A file of version 14 therefore ends with 4 products, while 11 and 15 keep all 5.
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
        // A value from a column the old file did not have yet comes out as the column default:
        // version 20 gives 0.0 and 1, version 21 gives the stored 4.5 and 12.
        QCOMPARE(tea.priceWholesale(), version >= 21 ? 4.5 : 0.0);
        QCOMPARE(tea.conversionFactor(), version >= 21 ? 12 : 1);
        QCOMPARE(tea.subUnitPrice(), 0.0); // stored NULL before the rebuild: takes the default
        QVERIFY(!tea.customAlertThreshold().has_value());
        QStringList names;
        for (const Product& p : s.products)
            names << p.name();
        // The names show which row was removed, which the count alone would not: the third one
        // goes and the others keep their order.
        QCOMPARE(names,
                 duplicateRemoved ? QStringList({u"شاي"_s, u"سكر"_s, u"أرز"_s, u"ملح"_s})
                                  : QStringList({u"شاي"_s, u"سكر"_s, u"قهوة"_s, u"أرز"_s, u"ملح"_s}));

        QCOMPARE(s.sales.size(), 5);
        QList<qint64> serials;
        for (const Sale& sale : s.sales) {
            // Must come before the dereference below; on an empty value QVERIFY returns and the
            // optional is not read.
            QVERIFY(sale.serialNumber().has_value());
            serials << *sale.serialNumber();
        }
        // The five rows hold two number series, 1-2-3 and 1-2. The second sale is a quotation and
        // has number 1 like the first, so a serial number alone does not identify a sale.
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
        // Tables younger than the file are created empty by the upgrade. Settings exist from
        // version 10, categories from 18 and movements from 24, and only from then on is there a
        // row to keep.
        QCOMPARE(s.settings, version >= 10 ? 1 : 0);
        QCOMPARE(s.categories, version >= 18 ? 1 : 0);
        QCOMPARE(s.movements, version >= 24 ? 1 : 0);
    }

private slots:
    void init()
    {
        // Drops lines left by an earlier test, so that each test compares only its own.
        takeDebugLines();
        qInstallMessageHandler(collectDebugLines);
    }

    // A null handler puts Qt's default one back.
    void cleanup() { qInstallMessageHandler(nullptr); }

    // One data row per old version, so a failure names the version and the remaining ones still
    // run.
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
            // The inner scope closes the database before the file is read again through a separate
            // connection.
            AppDatabase database(path);
            // TAKE_SNAPSHOT is a macro because its QFAIL has to return from the test itself;
            // inside a function it would leave only that function.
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
        // Version 11 is the last one without sync_id, so every sync id in the upgraded file would
        // have to come from the upgrade.
        buildFile(path, 11);
        AppDatabase database(path);
        const auto [nullSyncIds, allRows] = await(database.run([](SQLite::Database& c) {
            qint64 nulls = 0, rows = 0;
            for (const QString& t : kSyncTables) {
                // A table name cannot be bound as a parameter, so it is put into the text.
                nulls += db::scalar(c, u"SELECT COUNT(*) FROM %1 WHERE sync_id IS NULL"_s.arg(t)).toLongLong();
                rows += db::scalar(c, u"SELECT COUNT(*) FROM %1"_s.arg(t)).toLongLong();
            }
            return std::make_pair(nulls, rows);
        }));
        // The upgrade leaves the ids of old rows NULL and makes up none. The indexes allow that,
        // as they cover only rows whose sync_id is not NULL.
        QCOMPARE(nullSyncIds, allRows);
        // Adds up to 18 rows. Without this the comparison above would also pass on empty tables.
        QCOMPARE(allRows, 2 + 5 + 5 + 2 + 1 + 1 + 1 + 1);
    }

    void failedStepKeepsEarlierStepsAndResumes()
    {
        const QString path = freshFile();
        // Starting at 19 puts several ordinary steps before the rebuild of version 26, so there is
        // progress to keep when that one fails.
        buildFile(path, 19);
        {
            // An index standing where the rebuild of sale_items puts its copy table.
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            // SQLite keeps tables and indexes in one namespace, so creating a table of this name
            // fails. Products is rebuilt before sale_items, which means finished work has to be
            // rolled back.
            exec(c, u"CREATE INDEX tmp_for_copy_sale_items ON products (name)"_s);
        }
        const QString expectedError = u"there is already an index named tmp_for_copy_sale_items"_s;
        {
            AppDatabase database(path);
            const DatabaseError first = failureOf(database.open());
            QCOMPARE(first.kind(), DatabaseError::Kind::Sqlite);
            QCOMPARE(first.message(), expectedError);
            // A call after the failed opening must report the same error and not run on a
            // half-upgraded file.
            const DatabaseError again = failureOf(database.run([](SQLite::Database& c) { return db::userVersion(c); }));
            QCOMPARE(again.message(), expectedError);
        }
        // Steps 20 to 25 are kept; the rebuild (products first) was undone as a whole.
        QCOMPARE(fileVersion(path), 25);
        {
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            // sub_unit_price shows that the steps before the rebuild were kept. The missing
            // custom_alert_threshold and copy table, and the five rows, show that the products
            // part of the rebuild was undone.
            QVERIFY(columnsOf(c, u"products"_s).contains(u"sub_unit_price"_s));
            QVERIFY(!columnsOf(c, u"products"_s).contains(u"custom_alert_threshold"_s));
            QVERIFY(!c.tableExists("tmp_for_copy_products"));
            QCOMPARE(c.execAndGet("SELECT COUNT(*) FROM products").getInt(), 5);
            // With the obstacle gone, the next opening can go on from version 25.
            exec(c, u"DROP INDEX tmp_for_copy_sale_items"_s);
        }
        takeDebugLines();
        AppDatabase database(path);
        TAKE_SNAPSHOT(s, database);
        // Checked as version 19, not 25, because the expected values depend on the release whose
        // rows the file was filled with.
        verifyUpgraded(s, 19);
    }

    // Left-overs of an upgrade that an older release did not finish.
    void leftoversOfAnInterruptedUpgrade_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("leftover");
        // Step 3 has to accept a column that is already there and still add the rest.
        QTest::newRow("first column of step 3 already added")
            << 2 << uR"(ALTER TABLE sales ADD COLUMN "payment_type" TEXT NOT NULL DEFAULT 'cash')"_s;
        // This table has just two columns, so the rebuild cannot copy products into it as it
        // stands and has to make its own.
        QTest::newRow("copy table of the products rebuild still there")
            << 25 << uR"(CREATE TABLE tmp_for_copy_products ("id" INTEGER, "name" TEXT))"_s;
        // Step 15 has to accept the index of one table and still create those of the others.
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
            // Product 3 is the row the upgrade itself would remove, so the four products expected
            // for version 14 still hold.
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
        // At version 25 the rebuild is the next step, so the counters set below have to survive
        // it.
        buildFile(path, 25);
        {
            // Rows 6 to 9 of products and rows 3 to 7 of sale lines were removed for good earlier.
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            // sqlite_sequence holds the highest id ever given to an AUTOINCREMENT table. Raising
            // it has the same effect as rows that were added and later deleted.
            exec(c, u"UPDATE sqlite_sequence SET seq = 9 WHERE name = 'products'"_s);
            exec(c, u"UPDATE sqlite_sequence SET seq = 7 WHERE name = 'sale_items'"_s);
        }
        AppDatabase database(path);
        const auto ids = await(database.run([](SQLite::Database& c) {
            // C++ does not fix which insert runs first, which is harmless here because they go to
            // different tables with separate counters.
            return std::make_pair(db::insert(c, ProductsCompanion::insert(u"جديد"_s, 1.0)),
                                  db::insert(c, SaleItemsCompanion::insert(1, u"جديد"_s, 1.0)));
        }));
        // The next id is the counter plus one: 9 gives 10 and 7 gives 8. A rebuild that lost the
        // counters would continue from the highest copied row and hand out 6 and 3, reusing ids of
        // deleted rows.
        QCOMPARE(ids.first, 10);
        QCOMPARE(ids.second, 8);
    }

    void failedIndexIsLoggedAndUpgradeGoesOn()
    {
        const QString path = freshFile();
        buildFile(path, 14);
        {
            SQLite::Database c(path.toStdString(), SQLite::OPEN_READWRITE);
            // A table with the index's name makes CREATE INDEX fail for persons alone.
            exec(c, u"CREATE TABLE idx_persons_sync_id (x)"_s);
        }
        AppDatabase database(path);
        TAKE_SNAPSHOT(s, database);
        QCOMPARE(s.version, 31);
        // Only the blocked index may be missing; the tables after persons must still get theirs.
        QStringList want = syncIndexes();
        want.removeOne(u"idx_persons_sync_id"_s);
        QCOMPARE(s.indexes, want);
        QCOMPARE(s.products.size(), 4);
        // The order is checked too: the index error comes from step 15, the skipped column from
        // step 29.
        QCOMPARE(takeDebugLines(),
                 (QStringList{u"Error creating index on persons: there is already a table named idx_persons_sync_id"_s,
                              kSkipThreshold}));
    }

    void currentFileIsLeftAlone()
    {
        const QString path = freshFile();
        {
            // The first opening creates the file at the current version, and the insert gives it a
            // row to find again.
            AppDatabase database(path);
            await(database.run(
                [](SQLite::Database& c) { db::insert(c, PersonsCompanion::insert(u"a"_s, u"customer"_s)); }));
        }
        const QByteArray before = fileBytes(path);
        {
            AppDatabase database(path);
            QCOMPARE(await(database.run([](SQLite::Database& c) { return db::select<Person>(c).size(); })), 1);
        }
        // Comparing bytes also catches a write that leaves version and rows the same.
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
            // The unknown column and the higher number together imitate a file from a later
            // release.
            exec(c, u"ALTER TABLE products ADD COLUMN \"future\" TEXT NULL"_s);
            exec(c, u"PRAGMA user_version = 32"_s);
        }
        // Taken after the connection above is closed, so its changes are part of the state to
        // preserve.
        const QByteArray before = fileBytes(path);
        {
            AppDatabase database(path);
            const DatabaseError first = failureOf(database.open());
            QCOMPARE(first.kind(), DatabaseError::Kind::SchemaTooNew);
            QCOMPARE(first.fileVersion(), 32);
            // The text takes the file's version first, then the highest one supported.
            QCOMPARE(first.message(), DatabaseError::schemaTooNewText(32, 31));
            QVERIFY(first.message().contains(u"32"_s));
            // The refusal holds for later calls as well, so no query reaches the newer file
            // through this object.
            const DatabaseError again = failureOf(database.run([](SQLite::Database& c) { return db::userVersion(c); }));
            QCOMPARE(again.kind(), DatabaseError::Kind::SchemaTooNew);
        }
        QCOMPARE(fileVersion(path), 32);
        QVERIFY(before == fileBytes(path));
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc file is included below; without it the
// meta-object code would be missing at link time.
MERVATO_TEST_MAIN(TestMigrations)
#include "tst_migrations.moc"
