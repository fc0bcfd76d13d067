#include "services/backup/judgement/rows_verdict.h"

#include "data/database/migrations.h"
#include "data/database/table_info.h"
#include "services/backup/judgement/ids_and_counters.h"
#include "services/backup/judgement/key_walk.h"
#include "services/backup/judgement/row_pass.h"
#include "services/backup/judgement/schema_rules.h"
#include "services/backup/judgement/version_and_objects.h"
#include "services/backup/sqlite_file.h"

#include <QHash>
#include <QRandomGenerator>
#include <SQLiteCpp/SQLiteCpp.h>
#include <future>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace mervato::restore {

namespace {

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

// Whether `table` keeps its rows by rowid (not WITHOUT ROWID), and, when
// `idIsRowid`, whether its INTEGER PRIMARY KEY is that rowid (SQLite makes
// an index of its own for any other primary key).
bool keptByRowid(SQLite::Database& db, const QString& table, bool idIsRowid)
{
    SQLite::Statement list(db, "SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'");
    list.bind(1, table.toStdString());
    if (!list.executeStep() || list.getColumn(0).getInt() != 0)
        return false;
    if (!idIsRowid)
        return true;
    SQLite::Statement primary(db, "SELECT 1 FROM pragma_index_list(?) WHERE origin = 'pk'");
    primary.bind(1, table.toStdString());
    return !primary.executeStep();
}

// The walks of the file's indexes over the keys made beside the passes over
// the rows: none when they could not be made (the passes then sort the
// rows by each key), and the disk's failure when the system failed a read
// of theirs.
struct WalksBeside {
    QList<QList<IndexWalk>> walks;
    std::optional<Refusal> diskFailed;
};

// The file's indexes over the keys, walked on a connection of their own
// beside the passes over the tables' rows; none started for a file without
// a name (its indexes are walked after).
std::future<WalksBeside> walkIndexesBeside(SQLite::Database& db, quint64 seed)
{
    const char* file = sqlite3_db_filename(db.getHandle(), "main");
    if (!file || !*file)
        return {};
    return std::async(std::launch::async, [path = std::string(file), seed] {
        std::unique_ptr<SQLite::Database> other;
        try {
            other = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READONLY);
            return WalksBeside{walkIndexes(*other, seed), std::nullopt};
        } catch (const SQLite::Exception& e) {
            return WalksBeside{{}, backup::diskRefusalOn(other.get(), backup::codeOf(e))};
        } catch (const std::exception&) {
            return WalksBeside{{}, backup::diskRefusalOn(other.get(), SQLITE_CORRUPT)};
        }
    });
}

// What the new file's schema refuses of a table's rows, found by its pass:
// a missing value is looked for as the restore names it.
std::optional<Refusal> constraintRefusal(SQLite::Database& db, const TableInfo& table, const RowsPass& pass)
{
    if (!pass.constraint)
        return std::nullopt;
    if (pass.constraint->problem == kMissing) {
        if (std::optional<Refusal> missing = missingValue(db, table))
            return missing;
    }
    return Refusal{Refusal::Kind::NotABackup, {}};
}

// The first unique key of a table that two of its rows share, no index
// trusted for it (`walks`: the walks of the file's indexes over its keys).
std::optional<Refusal> keyRefusal(SQLite::Database& db, const TableInfo& table, const TableRules& rules,
                                  const RowsPass& pass, const QList<IndexWalk>& walks)
{
    for (qsizetype k = 0; k < rules.keys.size(); ++k) {
        const QStringList& key = rules.keys.at(k);
        if (const std::optional<SharedKey> shared =
                sharedKey(db, table.actualTableName(), key, walks.value(k), pass.keys.at(k)))
            return sharedKeyRefusal(db, table, key, *shared);
    }
    return std::nullopt;
}

// A table's refusal, in the order the restore meets them: its ids, what
// the new file's schema refuses, its keys, then the program's own rules
// over its values.
std::optional<Refusal> tableRefusal(SQLite::Database& db, const TableInfo& table, const TableRules& rules,
                                    const RowsPass& pass, const QList<IndexWalk>& walks)
{
    if (table.hasAutoIncrementKey() && idsOutsideTheRange(db, table))
        return unusableId(db, table).value_or(Refusal{Refusal::Kind::NotABackup, {}});
    if (std::optional<Refusal> refused = constraintRefusal(db, table, pass))
        return refused;
    if (std::optional<Refusal> refused = keyRefusal(db, table, rules, pass, walks))
        return refused;
    if (pass.value)
        return valueRefusal(db, table, *pass.value);
    return std::nullopt;
}

// The first id counter of the program's tables that is refused.
std::optional<Refusal> counterRefusal(SQLite::Database& db)
{
    for (const TableInfo* table : tables::all()) {
        if (!table->hasAutoIncrementKey())
            continue;
        if (std::optional<Refusal> refused = unusableCounter(db, table->actualTableName()))
            return refused;
    }
    return std::nullopt;
}

} // namespace

bool liesAsTheNewFileWouldHoldIt(SQLite::Database& db)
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
        if (!keptByRowid(db, table->actualTableName(), table->hasAutoIncrementKey()))
            return false;
        if (tableRules(*table).unreadCheck)
            return false;
    }
    return true;
}

std::optional<Refusal> refusalOfRows(SQLite::Database& db)
{
    if (hasForeignObjects(db) || !hasCurrentSchema(db))
        return Refusal{Refusal::Kind::NotABackup, {}};
    // The hashes of the keys' rows, with a seed no file can know.
    const quint64 seed = QRandomGenerator::system()->generate64();
    std::future<WalksBeside> indexWalks = walkIndexesBeside(db, seed);
    const QList<const TableInfo*>& tables = tables::all();
    QList<TableRules> rules;
    QList<RowsPass> passes;
    for (const TableInfo* table : tables) {
        rules << tableRules(*table);
        passes << passOver(db, *table, rules.last(), true, seed);
    }
    QList<QList<IndexWalk>> walks;
    if (indexWalks.valid()) {
        WalksBeside beside = indexWalks.get();
        if (beside.diskFailed)
            return beside.diskFailed;
        walks = std::move(beside.walks);
    } else {
        walks = walkIndexes(db, seed);
    }
    for (qsizetype t = 0; t < tables.size(); ++t) {
        if (std::optional<Refusal> refused = tableRefusal(db, *tables.at(t), rules.at(t), passes.at(t), walks.value(t)))
            return refused;
    }
    return counterRefusal(db);
}

namespace {

// The disk's failure behind the exception under way, met reading `db`:
// an SQLite error that is the disk's, or any failure of a connection the
// system failed a call of (backup::diskRefusal).
std::optional<Refusal> diskFailureReading(SQLite::Database& db)
{
    try {
        throw;
    } catch (const SQLite::Exception& e) {
        return backup::diskRefusalOn(&db, backup::codeOf(e));
    } catch (const std::exception&) {
        return backup::diskRefusalOn(&db, SQLITE_CORRUPT);
    }
}

} // namespace

RowsVerdict judgeRowsWhereTheyLie(SQLite::Database& db)
{
    try {
        if (!liesAsTheNewFileWouldHoldIt(db))
            return {};
    } catch (const std::exception&) {
        // A read the disk failed says nothing of the file.
        if (std::optional<Refusal> disk = diskFailureReading(db))
            return RowsVerdict{true, disk};
        // Judged as the restore judges any file: through its new file.
        return {};
    }
    try {
        return RowsVerdict{true, refusalOfRows(db)};
    } catch (const std::exception&) {
        if (std::optional<Refusal> disk = diskFailureReading(db))
            return RowsVerdict{true, disk};
        // Rows the restore's copy would not take either.
        return RowsVerdict{true, Refusal{Refusal::Kind::NotABackup, {}}};
    }
}

} // namespace mervato::restore
