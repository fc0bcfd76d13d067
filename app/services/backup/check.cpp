#include "services/backup/check.h"

#include "data/database/migrations.h"
#include "data/database/table_info.h"
#include "services/backup/database_files.h"
#include "services/restore_rebuild.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <sqlite3.h>

namespace mervato::backup {

namespace {

using restore::Refusal;

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Why the disk under `folder` cannot take `needed` more bytes (an error
// number), or 0.
int roomError(const QString& folder, qint64 needed)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return 0;
    if (storage.isReadOnly())
        return EROFS;
    if (storage.bytesAvailable() < needed)
        return ENOSPC;
    return 0;
}

// A column of the file as SQLite declares it.
struct Declared {
    QString type;
    bool notNull = false;
    int primaryKey = 0;
};

QHash<QString, Declared> declaredColumns(SQLite::Database& db, const QString& table)
{
    QHash<QString, Declared> columns;
    SQLite::Statement st(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
    st.bind(1, table.toStdString());
    while (st.executeStep())
        columns.insert(QString::fromUtf8(st.getColumn(0).getText()),
                       Declared{QString::fromUtf8(st.getColumn(1).getText()).toUpper(), st.getColumn(2).getInt() != 0,
                                st.getColumn(3).getInt()});
    return columns;
}

// Whether the rows of `db` lie as the restore's new file would hold them,
// so that its rules can be judged on them where they are: the current
// version, text in UTF-8, and every column of the program's tables
// declared with the program's own type (every value is then stored as the
// new file would store it), NOT NULL where the program's is (SQLite's quick
// check has verified that on every row), and an autoincrement id that is
// the table's INTEGER PRIMARY KEY.
bool liesAsTheRestoreWouldHoldIt(SQLite::Database& db)
{
    if (db.execAndGet("PRAGMA user_version").getInt() != migration::kSchemaVersion)
        return false;
    if (db.execAndGet("PRAGMA encoding").getString() != "UTF-8")
        return false;
    for (const TableInfo* table : tables::all()) {
        const QHash<QString, Declared> declared = declaredColumns(db, table->actualTableName());
        for (const ColumnInfo& column : table->columns()) {
            const auto it = declared.constFind(column.name);
            if (it == declared.cend() || it->type != column.sqlType())
                return false;
            if (!column.nullable && !it->notNull)
                return false;
            if (column.isAutoIncrement() && it->primaryKey != 1)
                return false;
        }
    }
    return true;
}

// The sets of columns the program's schema keeps unique in `table`, but an
// autoincrement id (its INTEGER PRIMARY KEY).
QList<QStringList> uniqueKeys(const TableInfo& table)
{
    QList<QStringList> keys = table.uniqueKeys();
    if (!table.hasAutoIncrementKey() && !table.primaryKey().isEmpty())
        keys << table.primaryKey();
    for (const ColumnInfo& column : table.columns()) {
        if (column.constraint.contains(QLatin1String("UNIQUE")))
            keys << QStringList{column.name};
    }
    return keys;
}

// Whether `db` keeps `key` of `table` unique by an index of its own over
// every row (SQLite keeps such an index's rows unique at every write).
bool hasUniqueIndex(SQLite::Database& db, const QString& table, const QStringList& key)
{
    SQLite::Statement indexes(db, "SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1 AND partial = 0");
    indexes.bind(1, table.toStdString());
    const QSet<QString> wanted(key.cbegin(), key.cend());
    while (indexes.executeStep()) {
        SQLite::Statement columns(db, "SELECT name FROM pragma_index_info(?)");
        columns.bind(1, indexes.getColumn(0).getString());
        QSet<QString> indexed;
        int count = 0;
        while (columns.executeStep()) {
            indexed.insert(QString::fromUtf8(columns.getColumn(0).getText()));
            ++count;
        }
        if (count == key.size() && indexed == wanted)
            return true;
    }
    return false;
}

// A key of `table` that two rows share: the new file's UNIQUE refuses the
// second, and the restore takes the file for one the program did not write.
std::optional<Refusal> repeatedKey(SQLite::Database& db, const TableInfo& table)
{
    for (const QStringList& key : uniqueKeys(table)) {
        if (hasUniqueIndex(db, table.actualTableName(), key))
            continue;
        QStringList columns;
        QStringList present;
        for (const QString& column : key) {
            columns << quoted(column);
            present << quoted(column) + QStringLiteral(" IS NOT NULL");
        }
        SQLite::Statement repeated(db,
                                   QStringLiteral("SELECT 1 FROM %1 WHERE %2 GROUP BY %3 HAVING count(*) > 1 LIMIT 1")
                                       .arg(quoted(table.actualTableName()), present.join(QStringLiteral(" AND ")),
                                            columns.join(QStringLiteral(", ")))
                                       .toStdString());
        if (repeated.executeStep())
            return Refusal{Refusal::Kind::NotABackup, {}};
    }
    return std::nullopt;
}

// A flag of `table` other than 0 or 1: the new file's CHECK refuses it
// (SQLite's quick check does not look at a CHECK), and the restore takes
// the file for one the program did not write.
std::optional<Refusal> brokenFlag(SQLite::Database& db, const TableInfo& table)
{
    QStringList broken;
    for (const ColumnInfo& column : table.columns()) {
        if (column.kind == ColumnKind::Boolean)
            broken << quoted(column.name) + QStringLiteral(" NOT IN (0, 1)");
    }
    if (broken.isEmpty())
        return std::nullopt;
    SQLite::Statement first(db,
                            QStringLiteral("SELECT 1 FROM %1 WHERE %2 LIMIT 1")
                                .arg(quoted(table.actualTableName()), broken.join(QStringLiteral(" OR ")))
                                .toStdString());
    if (first.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    return std::nullopt;
}

// The restore's rules over the rows of a file that lies as its new file
// would hold it, in the order the restore meets them: each table's ids,
// its keys and its values, then the id counters.
std::optional<Refusal> refusalOfRows(SQLite::Database& db)
{
    if (restore::hasForeignObjects(db) || !restore::hasCurrentSchema(db))
        return Refusal{Refusal::Kind::NotABackup, {}};
    for (const TableInfo* table : tables::all()) {
        if (table->hasAutoIncrementKey()) {
            if (std::optional<Refusal> refused = restore::unusableId(db, *table))
                return refused;
        }
        if (std::optional<Refusal> refused = brokenFlag(db, *table))
            return refused;
        if (std::optional<Refusal> refused = repeatedKey(db, *table))
            return refused;
        if (std::optional<Refusal> refused = restore::unsoundValue(db, *table))
            return refused;
    }
    for (const TableInfo* table : tables::all()) {
        if (!table->hasAutoIncrementKey())
            continue;
        std::optional<Refusal> refusal;
        restore::idCounter(db, table->actualTableName(), refusal);
        if (refusal)
            return refusal;
    }
    return std::nullopt;
}

} // namespace

std::optional<restore::Refusal> restoreRefusal(const QString& path, const QString& scratch)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16))
            return Refusal{Refusal::Kind::NotABackup, {}};
    }
    try {
        SQLite::Database db(nativePath(path), SQLite::OPEN_READONLY);
        if (std::optional<Refusal> refused = restore::checkWhole(db))
            return refused;
        bool whereItLies = false;
        try {
            whereItLies = liesAsTheRestoreWouldHoldIt(db);
        } catch (const std::exception&) {
            // Judged as the restore judges it, below.
        }
        if (whereItLies) {
            try {
                return refusalOfRows(db);
            } catch (const std::exception&) {
                // Rows the restore's copy would not take either.
                return Refusal{Refusal::Kind::NotABackup, {}};
            }
        }
    } catch (const SQLite::Exception& e) {
        return Refusal{e.getErrorCode() == SQLITE_NOTADB ? Refusal::Kind::NotABackup : Refusal::Kind::Damaged, {}};
    }
    const std::optional<Refusal> refusal = restore::rebuild(path, scratch);
    removeWithSideFiles(scratch);
    return refusal;
}

Result checkFile(Check check, const QString& path, const QString& scratch)
{
    if (check == Check::Whole) {
        try {
            SQLite::Database db(nativePath(path), SQLite::OPEN_READONLY);
            if (restore::passesQuickCheck(db))
                return Result{};
            return Result::failed(Result::Kind::Unreadable, QStringLiteral("the backup does not read back whole"),
                                  SQLITE_CORRUPT);
        } catch (const SQLite::Exception& e) {
            const int code = e.getErrorCode();
            const int primary = code & 0xff;
            return Result::failed(primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? Result::Kind::Unreadable
                                                                                        : Result::Kind::NotWritten,
                                  QString::fromUtf8(e.what()), code);
        }
    }
    const std::optional<restore::Refusal> refusal = restoreRefusal(path, scratch);
    if (!refusal)
        return Result{};
    if (refusal->kind == restore::Refusal::Kind::Damaged)
        return Result::failed(Result::Kind::Unreadable, QStringLiteral("the backup does not read back whole"),
                              SQLITE_CORRUPT);
    // The check's own file may have found no room.
    if (refusal->kind == restore::Refusal::Kind::NotABackup) {
        if (const int error = roomError(QFileInfo(scratch).absolutePath(), QFileInfo(path).size()))
            return Result::failed(Result::Kind::NotWritten, systemWords(error), 0, error);
    }
    Result refused = Result::failed(Result::Kind::Refused,
                                    QStringLiteral("the restore refuses the backup: %1")
                                        .arg(refusal->detail.isEmpty() ? QStringLiteral("-") : refusal->detail));
    refused.refusal = refusal;
    return refused;
}

} // namespace mervato::backup
