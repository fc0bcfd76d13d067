#pragma once
// The files the restore tests hand the program as a chosen backup, each a
// kind of its own (makeCandidate): the program's own backups of every
// version, files that are no database of it, files of it that another tool
// changed (its schema, its values, what lies beside it). The export's tests
// run each of them as the shop itself.
#include "data/database/migrations.h"
#include "expected_schema.h"
#include "hostile_workbooks.h"
#include "older_releases.h"
#include "services/database/database_service.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QtEndian>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <functional>

namespace hostile_shops {

using namespace mervato;
using namespace Qt::StringLiterals;
using testsupport::fileBytes;
using testsupport::writeFile;

// A database of ours on its own file holding one product named `name`.
inline QString makeBackupWithProduct(const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(QStringLiteral("chosen_%1.db").arg(name));
    QFile::remove(path);
    DatabaseService other(path);
    other.ready().waitForFinished();
    ProductModel product;
    product.name = name;
    product.price = 5;
    product.stock = 3;
    const WriteResult<void> written = QCoro::waitFor(other.upsertProduct(product));
    if (!written.isDone())
        qWarning() << written.text();
    other.onClose();
    return path;
}

inline void execOn(const QString& path, const QString& sql)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    db.exec(sql.toStdString());
}

// A database of another program: one table of its own, no version.
inline void makeForeignDatabase(const QString& path, const QString& sql)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql.toStdString());
}

// Overwrites page `page` (from 1) of a database file with noise.
inline void damagePage(const QString& path, int page)
{
    QByteArray bytes = fileBytes(path);
    const int pageSize = (uchar(bytes.at(16)) << 8) | uchar(bytes.at(17));
    QVERIFY(bytes.size() >= qsizetype(page) * pageSize);
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < qsizetype(page) * pageSize; ++i)
        bytes[i] = char(0xA5 ^ (i & 0xFF));
    writeFile(path, bytes);
}

// Rebuilds `table` of the file under another definition, keeping its rows
// (by the columns both definitions have), as another tool might leave it.
inline void redefineTable(const QString& path, const QString& table,
                          const std::function<void(expected::Table&)>& change)
{
    static const QRegularExpression name(QStringLiteral("^\"([a-z_]+)\""));
    expected::Table definition = expected::table(table);
    change(definition);
    QStringList kept;
    for (const QString& column : expected::table(table).columns) {
        const QString n = name.match(column).captured(1);
        if (std::any_of(definition.columns.cbegin(), definition.columns.cend(), [&](const QString& d) {
                return name.match(d).captured(1) == n && !d.contains(u"GENERATED"_s);
            }))
            kept << QLatin1Char('"') + n + QLatin1Char('"');
    }
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    // Other tables keep naming this one.
    db.exec("PRAGMA legacy_alter_table = ON");
    SQLite::Transaction tx(db);
    db.exec(u"ALTER TABLE \"%1\" RENAME TO \"%1_before\""_s.arg(table).toStdString());
    db.exec(expected::storedCreateSql(definition).toStdString());
    db.exec(u"INSERT INTO \"%1\" (%2) SELECT %2 FROM \"%1_before\""_s.arg(table, kept.join(u", "_s)).toStdString());
    db.exec(u"DROP TABLE \"%1_before\""_s.arg(table).toStdString());
    tx.commit();
}

inline void replaceIn(expected::Table& t, const QString& column, const QString& from, const QString& to)
{
    for (QString& d : t.columns) {
        if (d.startsWith(QLatin1Char('"') + column + QLatin1Char('"')))
            d.replace(from, to);
    }
}

// A backup of ours in write-ahead-log mode whose last product is still in
// the log beside it, as a copy taken while the program of another machine
// had it open.
inline void makeLoggedBackup(const QString& dir, const QString& path)
{
    const QString open = QFileInfo(makeBackupWithProduct(dir, QStringLiteral("من النسخة"))).absoluteFilePath();
    SQLite::Database db(QFile::encodeName(open).toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA journal_mode = WAL");
    db.exec("PRAGMA wal_autocheckpoint = 0");
    db.exec("INSERT INTO products(name, price) VALUES('في السجل', 2)");
    QVERIFY(QFileInfo(open + u"-wal"_s).size() > 0);
    QVERIFY(QFile::copy(open, path));
    QVERIFY(QFile::copy(open + u"-wal"_s, path + u"-wal"_s));
}

// A backup of ours whose committed rows are in the journal beside it: a
// write that had already put some of its pages in the file (more of them
// than the cache holds) when the copy was taken. SQLite rolls such a hot
// journal back when it opens the file.
inline void makeBackupWithHotJournal(const QString& dir, const QString& path)
{
    const QString open = QFileInfo(makeBackupWithProduct(dir, QStringLiteral("من النسخة"))).absoluteFilePath();
    SQLite::Database db(QFile::encodeName(open).toStdString(), SQLite::OPEN_READWRITE);
    db.exec("PRAGMA cache_size = 2");
    db.exec("BEGIN IMMEDIATE");
    db.exec("UPDATE products SET name = 'لم يكتمل'");
    for (int i = 0; i < 200; ++i)
        db.exec(
            u"INSERT INTO products(name, price) VALUES('كتابة لم تكتمل رقم %1 باسم طويل طويل طويل طويل', 1)"_s.arg(i)
                .toStdString());
    const QString journal = open + u"-journal"_s;
    if (QFileInfo(journal).size() == 0)
        qFatal("the write should have a journal by now");
    QVERIFY(QFile::copy(open, path));
    QVERIFY(QFile::copy(journal, path + u"-journal"_s));
    db.exec("ROLLBACK");
}

// A backup of ours with a journal or a log beside it that another file of
// that name left (an older backup written to by another program, cut short
// mid-write or never checkpointed): not the backup's own.
inline void makeBackupBesideStaleSideFile(const QString& dir, const QString& path, const QString& suffix)
{
    const QString older = QFileInfo(makeBackupWithProduct(dir, QStringLiteral("قديم"))).absoluteFilePath();
    QString rows;
    for (int i = 0; i < 300; ++i)
        rows +=
            QStringLiteral("INSERT INTO products(name, price) VALUES('قديم رقم %1 باسم طويل طويل طويل', 1);").arg(i);
    execOn(older, QStringLiteral("BEGIN;") + rows + QStringLiteral("COMMIT;"));
    QVERIFY(QFile::rename(makeBackupWithProduct(dir, QStringLiteral("من النسخة")), path));
    // The backup has counted more writes than the older file.
    for (int i = 0; i < 10; ++i)
        execOn(path, u"UPDATE products SET stock = stock + 1"_s);
    const auto counter = [](const QString& file) { return qFromBigEndian<quint32>(fileBytes(file).constData() + 24); };
    QVERIFY(counter(path) > counter(older) + 1);

    SQLite::Database other(QFile::encodeName(older).toStdString(), SQLite::OPEN_READWRITE);
    if (suffix == u"-wal"_s) {
        other.exec("PRAGMA journal_mode = WAL");
        other.exec("PRAGMA wal_autocheckpoint = 0");
        other.exec("UPDATE products SET name = 'لم يكتمل', price = 9");
        other.exec("DELETE FROM products WHERE id % 2 = 0");
    } else {
        other.exec("PRAGMA cache_size = 2");
        other.exec("BEGIN IMMEDIATE");
        other.exec("UPDATE products SET name = 'لم يكتمل', price = 9");
        other.exec("DELETE FROM products WHERE id % 2 = 0");
    }
    if (QFileInfo(older + suffix).size() == 0)
        qFatal("the older file should have its side file by now");
    QVERIFY(QFile::copy(older + suffix, path + suffix));
    if (suffix == u"-journal"_s)
        other.exec("ROLLBACK");
}

// A backup of ours whose text is kept in UTF-16, made by another tool.
inline void makeUtf16Backup(const QString& path)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA encoding = 'UTF-16le'");
    migration::createSchema(db);
    db.exec("INSERT INTO products(name, price, stock) VALUES('من النسخة', 5, 3)");
    if (db.execAndGet("PRAGMA encoding").getString() != "UTF-16le")
        qFatal("the backup should be in UTF-16");
}

// The candidate file of one restore case, made in `dir`.
inline QString makeCandidate(const QString& dir, const QString& kind)
{
    const QString path = QDir(dir).filePath(QStringLiteral("candidate_%1.db").arg(kind));
    auto ours = [&] { QFile::rename(makeBackupWithProduct(dir, QStringLiteral("من النسخة")), path); };
    // Ours, with a customer and a sale of one line of the product, paid.
    auto oursWithASale = [&] {
        ours();
        execOn(path,
               u"INSERT INTO persons(id, name, type) VALUES(1, 'زبون', 'customer');"
               "INSERT INTO sales(id, date, total, items_count, customer_id) VALUES(1, 1700000000, 10, 1, 1);"
               "INSERT INTO sale_items(id, sale_id, product_name, price, quantity) VALUES(1, 1, 'من النسخة', 5, 2);"
               "INSERT INTO vault_transactions(id, title, amount, date, type, person_id) "
               "VALUES(1, 'عملية بيع #1', 10, 1700000000, 'sale', 1)"_s);
    };
    if (kind == QLatin1String("valid")) {
        ours();
    } else if (kind.startsWith(QLatin1String("version "))) {
        older_releases::buildFile(path, kind.mid(8).toInt());
    } else if (kind == QLatin1String("truncated")) {
        ours();
        const QByteArray bytes = fileBytes(path);
        writeFile(path, bytes.left(bytes.size() / 2));
    } else if (kind == QLatin1String("later page damaged")) {
        ours();
        // Enough rows that products spans pages of its own, then its root
        // page (never the first page, which opening reads) is damaged.
        QString rows;
        for (int i = 0; i < 300; ++i)
            rows += QStringLiteral("INSERT INTO products(name, price) VALUES('منتج رقم %1 باسم طويل طويل طويل', 1);")
                        .arg(i);
        execOn(path, QStringLiteral("BEGIN;") + rows + QStringLiteral("COMMIT;"));
        int root = 0;
        {
            SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
            root = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'products'").getInt();
        }
        damagePage(path, root);
        // The first page is sound: the version and the table list still read.
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        if (db.execAndGet("PRAGMA user_version").getInt() != 31
            || db.execAndGet("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'").getInt() < 11)
            qFatal("the damaged backup should still open");
    } else if (kind == QLatin1String("text")) {
        writeFile(path, "اسم,سعر\nشاي,5\n");
    } else if (kind == QLatin1String("empty")) {
        writeFile(path, QByteArray());
    } else if (kind == QLatin1String("xlsx")) {
        writeFile(path, hostile_workbooks::zeroPaddedBarcode());
    } else if (kind == QLatin1String("another program")) {
        makeForeignDatabase(path,
                            QStringLiteral("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT);"
                                           "INSERT INTO notes(body) VALUES('x');"));
    } else if (kind == QLatin1String("another program with products")) {
        makeForeignDatabase(path,
                            QStringLiteral("CREATE TABLE products(id INTEGER PRIMARY KEY, title TEXT, qty REAL);"
                                           "INSERT INTO products(title, qty) VALUES('x', 1);"
                                           "PRAGMA user_version = 3;"));
    } else if (kind == QLatin1String("user_version 32")) {
        ours();
        execOn(path, QStringLiteral("PRAGMA user_version = 32"));
    } else if (kind == QLatin1String("user_version -1")) {
        ours();
        execOn(path, QStringLiteral("PRAGMA user_version = -1"));
    } else if (kind == QLatin1String("trigger on sales")) {
        ours();
        execOn(path, QStringLiteral("CREATE TRIGGER wipe AFTER INSERT ON sales BEGIN DELETE FROM products; END"));
    } else if (kind == QLatin1String("trigger named as the ledger stamp's")) {
        ours();
        older_releases::addLedgerStampOfOlderBuilds(path);
        execOn(path,
               QStringLiteral("DROP TRIGGER ledger_stamp_sales_insert; CREATE TRIGGER ledger_stamp_sales_insert "
                              "AFTER INSERT ON sales BEGIN DELETE FROM products; END"));
    } else if (kind == QLatin1String("older build's ledger stamp")) {
        ours();
        older_releases::addLedgerStampOfOlderBuilds(path);
    } else if (kind == QLatin1String("trigger on products")) {
        ours();
        execOn(path,
               QStringLiteral("CREATE TRIGGER keep_one AFTER UPDATE ON products "
                              "BEGIN DELETE FROM products WHERE id <> NEW.id; END"));
    } else if (kind == QLatin1String("view in place of sale_items")) {
        ours();
        execOn(path,
               QStringLiteral("ALTER TABLE sale_items RENAME TO sale_items_kept;"
                              "CREATE VIEW sale_items AS SELECT * FROM sale_items_kept;"
                              "CREATE TRIGGER swallow INSTEAD OF INSERT ON sale_items BEGIN SELECT 1; END;"));
    } else if (kind == QLatin1String("products lacking columns")) {
        ours();
        execOn(path, QStringLiteral("DROP TABLE products;") + older_releases::kVersion1Tables.at(1).second);
    } else if (kind == QLatin1String("sales missing")) {
        ours();
        execOn(path, QStringLiteral("DROP TABLE sales"));
    } else if (kind == QLatin1String("sales archived by default")) {
        ours();
        redefineTable(path, u"sales"_s,
                      [](expected::Table& t) { replaceIn(t, u"is_deleted"_s, u"DEFAULT 0"_s, u"DEFAULT 1"_s); });
    } else if (kind == QLatin1String("one line per sale")) {
        ours();
        redefineTable(path, u"sale_items"_s,
                      [](expected::Table& t) { t.tableConstraints << u"UNIQUE (sale_id) ON CONFLICT REPLACE"_s; });
    } else if (kind == QLatin1String("products with text ids")) {
        ours();
        redefineTable(path, u"products"_s, [](expected::Table& t) { t.columns[0] = u"\"id\" TEXT PRIMARY KEY"_s; });
        // What the program then wrote: a product without id.
        execOn(path, u"INSERT INTO products(name, price) VALUES('بلا رقم', 1)"_s);
    } else if (kind == QLatin1String("write-ahead log")) {
        makeLoggedBackup(dir, path);
    } else if (kind == QLatin1String("unique index on sale lines")) {
        ours();
        execOn(path, u"CREATE UNIQUE INDEX one_line ON sale_items (sale_id)"_s);
    } else if (kind == QLatin1String("expression index")) {
        ours();
        execOn(path, u"CREATE UNIQUE INDEX one_line ON sale_items ((sale_id > 0))"_s);
    } else if (kind == QLatin1String("check on sales")) {
        ours();
        redefineTable(path, u"sales"_s, [](expected::Table& t) { t.tableConstraints << u"CHECK (items_count = 0)"_s; });
    } else if (kind == QLatin1String("generated column")) {
        ours();
        redefineTable(path, u"sale_items"_s, [](expected::Table& t) {
            t.columns << u"\"never\" INTEGER GENERATED ALWAYS AS (CASE WHEN sale_id > 0 THEN NULL END) NOT NULL"_s;
        });
    } else if (kind == QLatin1String("id counter at its end")) {
        ours();
        execOn(path,
               u"INSERT INTO sqlite_sequence(name, seq) VALUES('sales', 9223372036854775807);"
               "INSERT INTO sqlite_sequence(name, seq) VALUES('sale_items', 9223372036854775807);"
               "UPDATE sqlite_sequence SET seq = 9223372036854775807 WHERE name = 'products'"_s);
    } else if (kind == QLatin1String("flag out of range")) {
        ours();
        redefineTable(path, u"sales"_s, [](expected::Table& t) {
            replaceIn(t, u"is_deleted"_s, u" CHECK (\"is_deleted\" IN (0, 1))"_s, QString());
        });
        execOn(path, u"INSERT INTO sales(date, total, items_count, is_deleted) VALUES(0, 1, 1, 2)"_s);
    } else if (kind == QLatin1String("text price")) {
        ours();
        execOn(path, u"UPDATE products SET price = 'غالي'"_s);
    } else if (kind == QLatin1String("id out of reach")) {
        ours();
        execOn(path, u"UPDATE products SET id = 4611686018427387904"_s);
    } else if (kind == QLatin1String("id near the highest kept")) {
        ours();
        // 2^52 - 100
        execOn(path, u"UPDATE products SET id = 4503599627370396"_s);
    } else if (kind == QLatin1String("id just past the highest kept")) {
        ours();
        // 2^52 + 1
        execOn(path, u"UPDATE products SET id = 4503599627370497"_s);
    } else if (kind == QLatin1String("id of 2^53")) {
        ours();
        execOn(path, u"UPDATE products SET id = 9007199254740992"_s);
    } else if (kind == QLatin1String("id counter of 2^53")) {
        ours();
        execOn(path, u"UPDATE sqlite_sequence SET seq = 9007199254740992 WHERE name = 'products'"_s);
    } else if (kind == QLatin1String("customer id with a fraction")) {
        oursWithASale();
        execOn(path, u"UPDATE sales SET customer_id = 1.5"_s);
    } else if (kind == QLatin1String("customer id kept as a real")) {
        oursWithASale();
        redefineTable(path, u"sales"_s,
                      [](expected::Table& t) { replaceIn(t, u"customer_id"_s, u"INTEGER"_s, u"REAL"_s); });
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        if (db.execAndGet("SELECT typeof(customer_id) FROM sales").getString() != "real")
            qFatal("the customer id should be kept as a real");
    } else if (kind == QLatin1String("date of 1e300")) {
        oursWithASale();
        execOn(path, u"UPDATE sales SET date = 1e300"_s);
    } else if (kind == QLatin1String("date in year 10000")) {
        oursWithASale();
        execOn(path, u"UPDATE sales SET date = 253402300800"_s);
    } else if (kind == QLatin1String("stock beyond the bound")) {
        ours();
        execOn(path, u"UPDATE products SET stock = 2e12"_s);
    } else if (kind == QLatin1String("vault amount beyond the bound")) {
        oursWithASale();
        execOn(path, u"UPDATE vault_transactions SET amount = -5e12"_s);
    } else if (kind == QLatin1String("negative line quantity")) {
        oursWithASale();
        execOn(path, u"UPDATE sale_items SET quantity = -2"_s);
    } else if (kind == QLatin1String("sale of a missing customer and product")) {
        oursWithASale();
        execOn(path,
               u"UPDATE sales SET customer_id = 999; UPDATE vault_transactions SET person_id = 999;"
               "UPDATE sale_items SET product_name = 'منتج لم يعد في المخزن'"_s);
    } else if (kind.startsWith(QLatin1String("product id counter "))) {
        ours();
        execOn(path, u"UPDATE sqlite_sequence SET seq = %1 WHERE name = 'products'"_s.arg(kind.mid(19)));
    } else if (kind.startsWith(QLatin1String("product id "))) {
        ours();
        execOn(path, u"UPDATE products SET id = %1"_s.arg(kind.mid(11)));
    } else if (kind.startsWith(QLatin1String("sale "))) {
        // "sale <column> <value>": the sale's column set to the value.
        oursWithASale();
        const QStringList parts = kind.split(u' ');
        execOn(path, u"UPDATE sales SET %1 = %2"_s.arg(parts.at(1), parts.at(2)));
    } else if (kind.startsWith(QLatin1String("expense of "))) {
        ours();
        execOn(path,
               u"INSERT INTO expenses(id, title, amount, date, category) "
               "VALUES(1, 'كهرباء', %1, 1700000000, 'عام')"_s.arg(kind.mid(11)));
    } else if (kind.startsWith(QLatin1String("balance of "))) {
        ours();
        execOn(path,
               u"INSERT INTO persons(id, name, type, balance) VALUES(1, 'زبون', 'customer', %1)"_s.arg(kind.mid(11)));
    } else if (kind == QLatin1String("price of NaN bits")) {
        // No statement stores a NaN (SQLite stores none for it): its bits
        // are written over a price's in the file, as another tool might.
        ours();
        execOn(path, u"UPDATE products SET price = 1234.5678"_s);
        QByteArray marker(8, 0);
        qToBigEndian(1234.5678, marker.data());
        QByteArray nan(8, 0);
        qToBigEndian(quint64(0x7FF8000000000000ULL), nan.data());
        QByteArray bytes = fileBytes(path);
        if (!bytes.contains(marker))
            qFatal("the price should be in the file");
        writeFile(path, bytes.replace(marker, nan));
    } else if (kind == QLatin1String("product without a name")) {
        ours();
        redefineTable(path, u"products"_s,
                      [](expected::Table& t) { replaceIn(t, u"name"_s, u" NOT NULL"_s, u" NULL"_s); });
        execOn(path, u"UPDATE products SET name = NULL"_s);
    } else if (kind == QLatin1String("hot journal")) {
        makeBackupWithHotJournal(dir, path);
    } else if (kind == QLatin1String("stale hot journal")) {
        makeBackupBesideStaleSideFile(dir, path, u"-journal"_s);
    } else if (kind == QLatin1String("stale write-ahead log")) {
        makeBackupBesideStaleSideFile(dir, path, u"-wal"_s);
    } else if (kind == QLatin1String("UTF-16")) {
        makeUtf16Backup(path);
    } else {
        qFatal("unknown restore case");
    }
    return path;
}

// Every kind makeCandidate makes that the restore tests hand the restore:
// the rows of restoreCases and restoreEdges (which check that theirs are
// here), so that a file they know is run through the export too.
inline const QStringList& kinds()
{
    static const QStringList all = [] {
        QStringList k{u"valid"_s,
                      u"version 1"_s,
                      u"version 19"_s,
                      u"version 30"_s,
                      u"truncated"_s,
                      u"later page damaged"_s,
                      u"text"_s,
                      u"empty"_s,
                      u"xlsx"_s,
                      u"another program"_s,
                      u"another program with products"_s,
                      u"user_version 32"_s,
                      u"user_version -1"_s,
                      u"trigger on sales"_s,
                      u"trigger on products"_s,
                      u"older build's ledger stamp"_s,
                      u"trigger named as the ledger stamp's"_s,
                      u"view in place of sale_items"_s,
                      u"products lacking columns"_s,
                      u"sales missing"_s,
                      u"sales archived by default"_s,
                      u"one line per sale"_s,
                      u"products with text ids"_s,
                      u"write-ahead log"_s,
                      u"unique index on sale lines"_s,
                      u"expression index"_s,
                      u"check on sales"_s,
                      u"generated column"_s,
                      u"flag out of range"_s,
                      u"text price"_s,
                      u"id out of reach"_s,
                      u"id near the highest kept"_s,
                      u"id just past the highest kept"_s,
                      u"id of 2^53"_s,
                      u"id counter of 2^53"_s,
                      u"id counter at its end"_s,
                      u"customer id with a fraction"_s,
                      u"customer id kept as a real"_s,
                      u"date of 1e300"_s,
                      u"date in year 10000"_s,
                      u"stock beyond the bound"_s,
                      u"vault amount beyond the bound"_s,
                      u"negative line quantity"_s,
                      u"sale of a missing customer and product"_s,
                      u"hot journal"_s,
                      u"stale hot journal"_s,
                      u"stale write-ahead log"_s,
                      u"UTF-16"_s,
                      u"price of NaN bits"_s,
                      u"product without a name"_s,
                      u"expense of -5"_s,
                      u"expense of 0"_s,
                      u"balance of 1e300"_s,
                      u"balance of 1e29"_s,
                      u"sale total -10"_s,
                      u"sale amount_paid -10"_s,
                      u"sale discount -0.5"_s,
                      u"sale total -1e-9"_s};
        for (const char* id :
             {"4503599627370495", "4503599627370496", "4503599627370497", "-4503599627370496", "-4503599627370497"})
            k << u"product id "_s + QLatin1String(id);
        for (const char* id : {"4503599627370495", "4503599627370496", "4503599627370497"})
            k << u"product id counter "_s + QLatin1String(id);
        // The first and last minute of years 1 and 9999 as the program reads
        // dates (local time), and a minute past each end.
        const auto local = [](QDate day, QTime time) { return QDateTime(day, time, Qt::LocalTime).toSecsSinceEpoch(); };
        const qint64 first = local(QDate(1, 1, 1), QTime(0, 0));
        const qint64 last = local(QDate(9999, 12, 31), QTime(23, 59));
        for (const qint64 date : {first, last, first - 60, last + 60})
            k << u"sale date %1"_s.arg(date);
        return k;
    }();
    return all;
}

} // namespace hostile_shops
