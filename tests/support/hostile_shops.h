#pragma once
// The files the restore tests hand the program as a chosen backup, each a
// kind of its own (makeCandidate): the program's own backups of every
// version, files that are no database of it, files of it that another tool
// changed (its schema, its values, what lies beside it). The export's tests
// run each of them as the shop itself.
#include "data/database/migrations.h"
#include "data/database/table_info.h"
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

// ---- keys behind their indexes ------------------------------------------------------

// How a file's indexes over a unique key lie about its rows, as a tool
// writing the file's pages may leave them (SQLite's quick check reads past
// each: it does not compare an index with its table).
enum class IndexLie {
    // Two rows share the key, and the indexes hold it twice ("non-unique
    // entry in index" to SQLite's integrity check).
    Repeated,
    // Two rows share the key; the indexes still hold the second row's key
    // as it was.
    RepeatedUnseen,
    // One row's key changed to one of its own; the indexes still hold the
    // key as it was.
    ChangedUnseen,
    // The indexes hold a key twice that the rows hold once each.
    RepeatedInIndexOnly,
    // A row added that repeats another's key, without its index entries
    // (an index with fewer entries than its table has rows).
    RepeatedByARowUnindexed,
    // A row added that repeats another's key, and the indexes' entries in
    // another order than the key's (a third row's key between the two).
    RepeatedOutOfOrder,
};

inline const QList<std::pair<QString, IndexLie>>& indexLies()
{
    static const QList<std::pair<QString, IndexLie>> lies{
        {u"key repeated behind its index"_s, IndexLie::Repeated},
        {u"key repeated, its index as it was"_s, IndexLie::RepeatedUnseen},
        {u"key changed, its index as it was"_s, IndexLie::ChangedUnseen},
        {u"key repeated in its index only"_s, IndexLie::RepeatedInIndexOnly},
        {u"key repeated by a row its index lacks"_s, IndexLie::RepeatedByARowUnindexed},
        {u"key repeated, its index out of order"_s, IndexLie::RepeatedOutOfOrder},
    };
    return lies;
}

// The unique keys the program's schema makes SQLite keep (each a table
// and its columns), read from a file of that schema.
inline QList<std::pair<QString, QStringList>> schemaKeys()
{
    SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
    migration::createSchema(db);
    QList<std::pair<QString, QStringList>> keys;
    for (const TableInfo* table : tables::all()) {
        SQLite::Statement indexes(db, "SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1 ORDER BY name");
        indexes.bind(1, table->actualTableName().toStdString());
        while (indexes.executeStep()) {
            SQLite::Statement columns(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            columns.bind(1, indexes.getColumn(0).getString());
            QStringList key;
            while (columns.executeStep())
                key << QString::fromUtf8(columns.getColumn(0).getText());
            keys.append({table->actualTableName(), key});
        }
    }
    return keys;
}

inline QString keyName(const QString& table, const QStringList& key)
{
    return u"%1 (%2)"_s.arg(table, key.join(u", "_s));
}

// A row of `table` whose every value the program takes, written with the
// columns the file's table has: `values`, then one plain value of its kind
// for each required column without a default. Its rowid.
inline qint64 insertPlainRow(SQLite::Database& db, const TableInfo& table, QVariantMap values)
{
    for (const ColumnInfo& c : table.columns()) {
        if (values.contains(c.name) || !c.isRequired())
            continue;
        switch (c.kind) {
        case ColumnKind::Text: values.insert(c.name, u"قيمة"_s); break;
        case ColumnKind::Real: values.insert(c.name, 1.0); break;
        case ColumnKind::DateTime: values.insert(c.name, 1700000000); break;
        case ColumnKind::Boolean: values.insert(c.name, 0); break;
        default: values.insert(c.name, 1); break;
        }
    }
    older_releases::insertRow(db, table.actualTableName(), values);
    return db.getLastInsertRowid();
}

// A row of `table` holding keys of its own in every column of a unique key.
inline qint64 insertKeyedRow(SQLite::Database& db, const TableInfo& table, const QString& mark)
{
    QVariantMap values;
    for (const auto& [name, key] : schemaKeys()) {
        if (name != table.actualTableName())
            continue;
        for (const QString& column : key)
            values.insert(column, u"%1 %2"_s.arg(column, mark));
    }
    return insertPlainRow(db, table, values);
}

inline qint64 intOf(SQLite::Database& db, const QString& sql)
{
    return db.execAndGet(sql.toStdString()).getInt64();
}

// Makes the indexes of `key` of `table` in the file at `path` lie as `lie`
// says, on two rows added with keys of their own. The rows are changed in
// a table of the same definition but its keys, its rows copied; then the
// file's schema is pointed at that table's pages or at the pages of
// indexes built on it, which are then dropped with the pages they replace.
inline void makeIndexLie(const QString& path, const QString& table, const QStringList& key, IndexLie lie)
{
    const TableInfo& info = *tables::byName(table);
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    const qint64 first = insertKeyedRow(db, info, u"1"_s);
    const qint64 second = insertKeyedRow(db, info, u"2"_s);
    const QStringList columns = older_releases::columnsOf(db, table);
    QStringList quotedColumns;
    for (const QString& c : columns)
        quotedColumns << u"\"%1\""_s.arg(c);
    // A table whose rowid is its id takes the id with the other columns.
    const bool idIsRowid = db.execAndGet(u"SELECT count(*) FROM pragma_table_info('%1') WHERE pk = 1 AND "
                                         "upper(type) = 'INTEGER'"_s.arg(table)
                                             .toStdString())
                               .getInt()
        == 1;
    QString definition = QString::fromStdString(
        db.execAndGet(u"SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '%1'"_s.arg(table).toStdString())
            .getString());
    definition.replace(QRegularExpression(u"^CREATE TABLE\\s+(\"?)%1\\1"_s.arg(table)), u"CREATE TABLE shadow"_s);
    definition.remove(QRegularExpression(u",\\s*(UNIQUE|PRIMARY KEY)\\s*\\([^)]*\\)"_s));
    definition.remove(QRegularExpression(u"\\bUNIQUE\\b"_s));

    SQLite::Transaction tx(db);
    db.exec(definition.toStdString());
    const QString list = quotedColumns.join(u", "_s);
    db.exec((idIsRowid ? u"INSERT INTO shadow (%1) SELECT %1 FROM \"%2\""_s
                       : u"INSERT INTO shadow (rowid, %1) SELECT rowid, %1 FROM \"%2\""_s)
                .arg(list, table)
                .toStdString());
    QStringList sameKey;
    QStringList ownKey;
    QStringList blankAfter;
    for (const QString& c : key) {
        sameKey << u"\"%1\" = (SELECT \"%1\" FROM shadow WHERE rowid = %2)"_s.arg(c).arg(first);
        ownKey << u"\"%1\" = \"%1\" || ' changed'"_s.arg(c);
        blankAfter << u"\"%1\" = (SELECT \"%1\" || ' ' FROM shadow WHERE rowid = %2)"_s.arg(c).arg(first);
    }
    const auto update = [&](const QStringList& set) {
        db.exec(u"UPDATE shadow SET %1 WHERE rowid = %2"_s.arg(set.join(u", "_s)).arg(second).toStdString());
    };
    const auto copyFirst = [&] {
        QStringList copied = quotedColumns;
        if (idIsRowid)
            copied.replaceInStrings(QRegularExpression(u"^\"id\"$"_s), u"NULL"_s);
        db.exec(u"INSERT INTO shadow (%1) SELECT %2 FROM shadow WHERE rowid = %3"_s.arg(list, copied.join(u", "_s))
                    .arg(first)
                    .toStdString());
    };
    switch (lie) {
    case IndexLie::ChangedUnseen: update(ownKey); break;
    case IndexLie::RepeatedByARowUnindexed: copyFirst(); break;
    case IndexLie::RepeatedOutOfOrder:
        // Sorted with blanks at the end ignored, the second row's key
        // (the first's and a blank) comes between the first's and the
        // copy's.
        update(blankAfter);
        copyFirst();
        break;
    default: update(sameKey); break;
    }

    // The schema's entries whose pages trade places: the table's with the
    // shadow's, each index over a column of the key with one built on it.
    QList<std::pair<QString, QString>> swaps;
    if (lie != IndexLie::RepeatedInIndexOnly)
        swaps.append({table, u"shadow"_s});
    const bool rebuiltIndexes =
        lie == IndexLie::Repeated || lie == IndexLie::RepeatedInIndexOnly || lie == IndexLie::RepeatedOutOfOrder;
    if (rebuiltIndexes) {
        SQLite::Statement indexes(db, "SELECT name FROM pragma_index_list(?)");
        indexes.bind(1, table.toStdString());
        QStringList names;
        while (indexes.executeStep())
            names << QString::fromUtf8(indexes.getColumn(0).getText());
        for (const QString& index : std::as_const(names)) {
            SQLite::Statement info(db, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
            info.bind(1, index.toStdString());
            QStringList indexed;
            while (info.executeStep())
                indexed << u"\"%1\""_s.arg(QString::fromUtf8(info.getColumn(0).getText()));
            if (std::none_of(key.cbegin(), key.cend(),
                             [&](const QString& c) { return indexed.contains(u"\"%1\""_s.arg(c)); }))
                continue;
            SQLite::Statement sql(db, "SELECT sql FROM sqlite_master WHERE name = ?");
            sql.bind(1, index.toStdString());
            if (lie == IndexLie::RepeatedOutOfOrder)
                indexed.replaceInStrings(QRegularExpression(u"$"_s), u" COLLATE RTRIM"_s);
            QString made = sql.executeStep() && !sql.getColumn(0).isNull() && lie != IndexLie::RepeatedOutOfOrder
                ? QString::fromUtf8(sql.getColumn(0).getText())
                : u"CREATE INDEX x ON x (%1)"_s.arg(indexed.join(u", "_s));
            made.replace(QRegularExpression(u"^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+\\S+\\s+ON\\s+\\S+"_s,
                                            QRegularExpression::CaseInsensitiveOption),
                         u"CREATE INDEX \"shadow %1\" ON shadow"_s.arg(index));
            db.exec(made.toStdString());
            swaps.append({index, u"shadow "_s + index});
        }
        if (swaps.size() == (lie == IndexLie::RepeatedInIndexOnly ? 0 : 1))
            qFatal("the key should have an index");
    }
    db.exec("PRAGMA writable_schema = ON");
    for (const auto& [ours, theirs] : std::as_const(swaps)) {
        SQLite::Statement root(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
        root.bind(1, ours.toStdString());
        root.executeStep();
        const qint64 ourRoot = root.getColumn(0).getInt64();
        root.reset();
        root.bind(1, theirs.toStdString());
        root.executeStep();
        const qint64 theirRoot = root.getColumn(0).getInt64();
        SQLite::Statement move(db, "UPDATE sqlite_master SET rootpage = ? WHERE name = ?");
        move.bind(1, static_cast<int64_t>(theirRoot));
        move.bind(2, ours.toStdString());
        move.exec();
        move.reset();
        move.bind(1, static_cast<int64_t>(ourRoot));
        move.bind(2, theirs.toStdString());
        move.exec();
    }
    db.exec(u"PRAGMA schema_version = %1"_s.arg(intOf(db, u"PRAGMA schema_version"_s) + 1).toStdString());
    db.exec("PRAGMA writable_schema = OFF");
    tx.commit();
}

// Drops what makeIndexLie left (the shadow table, with the pages it traded)
// on a connection that reads the schema anew, and checks that the file
// reads back whole.
inline void dropShadow(const QString& path, IndexLie lie)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    db.exec("DROP TABLE shadow");
    if (db.execAndGet("PRAGMA quick_check").getString() != "ok")
        qFatal("the file should read back whole");
    QStringList integrity;
    SQLite::Statement check(db, "PRAGMA integrity_check");
    while (check.executeStep())
        integrity << QString::fromUtf8(check.getColumn(0).getText());
    if (lie == IndexLie::Repeated && !integrity.join(u'\n').contains(u"non-unique entry in index"_s))
        qFatal("the index should hold a key twice: %s", qPrintable(integrity.join(u'\n')));
}

// ---- a value in each table ---------------------------------------------------------

// The first column of `table` the schema requires and keeps as a REAL, and
// the first a CHECK of the schema keeps (a flag); empty when it has none.
inline QString requiredReal(const TableInfo& table)
{
    for (const ColumnInfo& c : table.columns()) {
        if (c.kind == ColumnKind::Real && !c.nullable)
            return c.name;
    }
    return {};
}
inline QString checkedColumn(const TableInfo& table)
{
    for (const ColumnInfo& c : table.columns()) {
        if (c.constraint.contains(u"CHECK"_s))
            return c.name;
    }
    return {};
}

// Writes bits that are no number over each REAL `marker` the file at `path`
// stores, as another tool might (no statement stores them: SQLite stores
// none for a NaN, and reads them as none).
inline void writeNaNOver(const QString& path, double marker)
{
    QByteArray stored(8, 0);
    qToBigEndian(marker, stored.data());
    QByteArray nan(8, 0);
    qToBigEndian(quint64(0x7FF8000000000000ULL), nan.data());
    QByteArray bytes = fileBytes(path);
    if (!bytes.contains(stored))
        qFatal("the value should be in the file");
    writeFile(path, bytes.replace(stored, nan));
}

// A row added to `table` whose REAL `column` holds bits that are no number
// (SQLite reads them as none; no statement stores them), as another tool
// might write them.
inline void addRowWithNaN(const QString& path, const QString& table, const QString& column)
{
    constexpr double kMarker = 1234.5678125;
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        insertKeyedRow(db, *tables::byName(table), u"NaN"_s);
        db.exec(u"UPDATE \"%1\" SET \"%2\" = %3 WHERE rowid = last_insert_rowid()"_s.arg(table, column)
                    .arg(kMarker, 0, 'g', 17)
                    .toStdString());
    }
    // In the row, and in an index of the program's that holds the column.
    writeNaNOver(path, kMarker);
}

// A row added to `table` whose `column` holds 2 past the schema's CHECK.
inline void addRowPastItsCheck(const QString& path, const QString& table, const QString& column)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
    const qint64 row = insertKeyedRow(db, *tables::byName(table), u"فحص"_s);
    db.exec("PRAGMA ignore_check_constraints = ON");
    db.exec(u"UPDATE \"%1\" SET \"%2\" = 2 WHERE rowid = %3"_s.arg(table, column).arg(row).toStdString());
}

inline const QRegularExpression& keyKindPattern()
{
    static const QRegularExpression pattern(u"^(?:version (\\d+), |(UTF-16), )?([^:]+): (\\w+) \\(([^)]*)\\)$"_s);
    return pattern;
}
inline const QRegularExpression& valueKindPattern()
{
    static const QRegularExpression pattern(u"^(value missing|flag of 2) in (\\w+) \\((\\w+)\\)$"_s);
    return pattern;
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
    } else if (kind.startsWith(QLatin1String("version ")) && !kind.contains(u',')) {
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
        writeNaNOver(path, 1234.5678);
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
    } else if (const QRegularExpressionMatch keyed = keyKindPattern().match(kind); keyed.hasMatch()) {
        // "[version N, |UTF-16, ]<index lie>: <table> (<column>, ...)"
        const int version = keyed.captured(1).toInt();
        if (version > 0)
            older_releases::buildFile(path, version);
        else if (!keyed.captured(2).isEmpty())
            makeUtf16Backup(path);
        else
            ours();
        const auto lie = std::find_if(indexLies().cbegin(), indexLies().cend(),
                                      [&](const auto& named) { return named.first == keyed.captured(3); });
        if (lie == indexLies().cend())
            qFatal("unknown index lie");
        makeIndexLie(path, keyed.captured(4), keyed.captured(5).split(u", "_s), lie->second);
        dropShadow(path, lie->second);
    } else if (const QRegularExpressionMatch value = valueKindPattern().match(kind); value.hasMatch()) {
        // "value missing in <table> (<column>)", "flag of 2 in <table> (<column>)"
        ours();
        if (value.captured(1) == u"value missing"_s)
            addRowWithNaN(path, value.captured(2), value.captured(3));
        else
            addRowPastItsCheck(path, value.captured(2), value.captured(3));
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
        // Each unique key of the schema, its index holding it twice; at the
        // current version and in files older releases left (which the
        // program upgrades at its opening and the restore upgrades first).
        for (const int version : {0, 20, 25, 30}) {
            for (const auto& [table, key] : schemaKeys()) {
                if (version == 0 || older_releases::hasTable(version, table))
                    k << (version > 0 ? u"version %1, "_s.arg(version) : QString())
                            + u"key repeated behind its index: "_s + keyName(table, key);
            }
        }
        // A file whose columns the restore copies into its new file one by
        // one (its text kept in UTF-16).
        k << u"UTF-16, key repeated behind its index: products (sync_id)"_s;
        // Every other way an index lies about its table, on one key.
        for (const auto& [name, lie] : indexLies()) {
            if (lie != IndexLie::Repeated)
                k << name + u": "_s + keyName(u"products"_s, {u"sync_id"_s});
        }
        // A value each table's schema refuses, in each table in turn.
        for (const TableInfo* table : tables::all()) {
            if (const QString column = requiredReal(*table); !column.isEmpty())
                k << u"value missing in %1 (%2)"_s.arg(table->actualTableName(), column);
            if (const QString column = checkedColumn(*table); !column.isEmpty())
                k << u"flag of 2 in %1 (%2)"_s.arg(table->actualTableName(), column);
        }
        return k;
    }();
    return all;
}

} // namespace hostile_shops
