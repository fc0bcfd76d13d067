#include "services/restore_rebuild.h"

#include "data/database/migrations.h"
#include "data/database/table_info.h"
#include "services/data/ledger_stamp.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace mervato::restore {

namespace {

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};
// What SQLite reads beside a database file when it opens it: a hot journal
// is rolled back, a write-ahead log holds committed rows.
const char* const kReadSideSuffixes[] = {"-journal", "-wal"};

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QStringList tableColumns(SQLite::Database& db, const QString& table)
{
    QStringList names;
    SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?)");
    st.bind(1, table.toStdString());
    while (st.executeStep())
        names << QString::fromStdString(st.getColumn(0).getString());
    return names;
}

// Triggers and views run code of the file's own on every write or read (a
// trigger that empties products after each sale, a view that swallows sale
// lines); virtual tables hand a table to a module. The program's files have
// none of them, and the upgrade below writes to the copy.
// A backup of an older build holds one kind of trigger: those that raised
// the sales ledger's stamp, taken only with exactly the definition those
// builds made (their table's rows are never copied).
bool hasForeignObjects(SQLite::Database& db)
{
    SQLite::Statement st(db,
                         "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view') "
                         "OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%')");
    while (st.executeStep()) {
        if (!dataops::isRetiredLedgerStampEntry(QString::fromUtf8(st.getColumn(0).getText()),
                                                QString::fromUtf8(st.getColumn(1).getText()),
                                                QString::fromUtf8(st.getColumn(2).getText())))
            return true;
    }
    return false;
}

bool hasTable(SQLite::Database& db, const char* name)
{
    SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, name);
    return st.executeStep();
}

// Exactly the eleven tables of the current schema, each with every one of
// its columns (and the sales ledger's stamp, as older builds made it).
bool hasCurrentSchema(SQLite::Database& db)
{
    QStringList present;
    SQLite::Statement st(db,
                         "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\'");
    while (st.executeStep()) {
        const QString name = QString::fromStdString(st.getColumn(0).getString());
        if (!dataops::isRetiredLedgerStampEntry(QStringLiteral("table"), name,
                                                QString::fromUtf8(st.getColumn(1).getText())))
            present << name;
    }
    QStringList expected;
    for (const TableInfo* table : tables::all())
        expected << table->actualTableName();
    present.sort();
    expected.sort();
    if (present != expected)
        return false;
    for (const TableInfo* table : tables::all()) {
        const QStringList columns = tableColumns(db, table->actualTableName());
        for (const ColumnInfo& column : table->columns()) {
            if (!columns.contains(column.name))
                return false;
        }
    }
    return true;
}

bool passesQuickCheck(SQLite::Database& db)
{
    SQLite::Statement check(db, "PRAGMA quick_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok";
}

bool anyRow(SQLite::Database& db, const QString& sql)
{
    SQLite::Statement st(db, sql.toStdString());
    return st.executeStep();
}

// The rows of the copy whose id a table of the program cannot hold: not a
// whole number (a text id, none at all), or so high the table has no room.
bool hasUnusableIds(SQLite::Database& db, const TableInfo& table)
{
    SQLite::Statement st(db,
                         QStringLiteral("SELECT 1 FROM source.%1 WHERE typeof(id) <> 'integer' OR id > ? LIMIT 1")
                             .arg(quoted(table.actualTableName()))
                             .toStdString());
    st.bind(1, static_cast<int64_t>(kHighestId));
    return st.executeStep();
}

// Values the copy kept that the program cannot read as their column's kind:
// a text or blob where a number belongs (a stored number of the right
// kind is converted on the way in), an endless or undefined real.
bool hasUnreadableValues(SQLite::Database& db, const TableInfo& table)
{
    QStringList conditions;
    for (const ColumnInfo& c : table.columns()) {
        if (c.kind == ColumnKind::Text)
            continue;
        conditions << QStringLiteral("typeof(%1) IN ('text', 'blob')").arg(quoted(c.name));
        if (c.kind == ColumnKind::Real)
            conditions << QStringLiteral("abs(%1) > 1.7976931348623157e308").arg(quoted(c.name));
    }
    if (conditions.isEmpty())
        return false;
    return anyRow(db,
                  QStringLiteral("SELECT 1 FROM main.%1 WHERE %2 LIMIT 1")
                      .arg(quoted(table.actualTableName()), conditions.join(QStringLiteral(" OR "))));
}

// The copy's own id counter of a table, when it is a usable one.
std::optional<qint64> sourceCounter(SQLite::Database& db, const QString& table)
{
    try {
        SQLite::Statement st(db, "SELECT seq FROM source.sqlite_sequence WHERE name = ? AND typeof(seq) = 'integer'");
        st.bind(1, table.toStdString());
        if (st.executeStep())
            return st.getColumn(0).getInt64();
    } catch (const SQLite::Exception&) {
        // No counters in the copy at all.
    }
    return std::nullopt;
}

// Each table's next id follows the copied ids: inserting them with their
// ids already set the counters to the highest one. The copy's own counter
// is kept where it is higher and still leaves room, so the ids of rows the
// shop removed earlier are not given out again.
void setCounters(SQLite::Database& db)
{
    for (const TableInfo* table : tables::all()) {
        if (!table->hasAutoIncrementKey())
            continue;
        const QString name = table->actualTableName();
        const std::optional<qint64> kept = sourceCounter(db, name);
        if (!kept || *kept > kHighestId)
            continue;
        SQLite::Statement insert(db,
                                 "INSERT INTO main.sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
                                 "(SELECT 1 FROM main.sqlite_sequence WHERE name = ?)");
        insert.bind(1, name.toStdString());
        insert.bind(2, name.toStdString());
        insert.exec();
        SQLite::Statement raise(db, "UPDATE main.sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?");
        raise.bind(1, static_cast<int64_t>(*kept));
        raise.bind(2, name.toStdString());
        raise.bind(3, static_cast<int64_t>(*kept));
        raise.exec();
    }
}

// The copy's rows into the new file's tables; false when a row cannot be
// kept as it is. Runs in the new file's transaction.
bool copyRows(SQLite::Database& db)
{
    for (const TableInfo* table : tables::all()) {
        if (table->hasAutoIncrementKey() && hasUnusableIds(db, *table))
            return false;
        const QString columns = table->columnListSql();
        // A row that breaks a constraint of the program's schema (a NULL
        // where none belongs, a flag other than 0 or 1, a repeated sync id)
        // fails the statement.
        db.exec(QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM source.%1")
                    .arg(quoted(table->actualTableName()), columns)
                    .toStdString());
        if (hasUnreadableValues(db, *table))
            return false;
    }
    setCounters(db);
    return true;
}

// Step 1: the copy as it was chosen, read-only.
std::optional<Refusal> checkReadOnly(const std::string& path)
{
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        if (!passesQuickCheck(db))
            return Refusal::Damaged;
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        if (version > migration::kSchemaVersion)
            return hasTable(db, "products") && hasTable(db, "sales") ? Refusal::Newer : Refusal::NotABackup;
        if (version < 1)
            return Refusal::NotABackup;
        if (hasForeignObjects(db))
            return Refusal::NotABackup;
    } catch (const SQLite::Exception& e) {
        return e.getErrorCode() == SQLITE_NOTADB ? Refusal::NotABackup : Refusal::Damaged;
    } catch (const std::exception&) {
        return Refusal::Damaged;
    }
    return std::nullopt;
}

// Step 2: the program's own upgrade, on the copy; a file that does not take
// it is not one of ours. A write-ahead log is folded into the file first.
std::optional<Refusal> upgradeCopy(const std::string& path)
{
    try {
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        db.exec("PRAGMA journal_mode = DELETE");
        migration::migrate(db);
        if (hasForeignObjects(db) || !hasCurrentSchema(db))
            return Refusal::NotABackup;
    } catch (const std::exception&) {
        return Refusal::NotABackup;
    }
    return std::nullopt;
}

// Step 3: a new file of the program's own schema, with the copy's rows.
std::optional<Refusal> fillNewFile(const QString& copy, const QString& target)
{
    removeWithSideFiles(target);
    std::optional<Refusal> refusal;
    try {
        SQLite::Database db(nativePath(target), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI);
        migration::createSchema(db);
        {
            SQLite::Statement attach(db, "ATTACH DATABASE ? AS source");
            QUrl address = QUrl::fromLocalFile(QFileInfo(copy).absoluteFilePath());
            address.setQuery(QStringLiteral("mode=ro"));
            attach.bind(1, address.toEncoded().toStdString());
            attach.exec();
        }
        {
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            if (copyRows(db))
                transaction.commit();
            else
                refusal = Refusal::NotABackup;
        }
        db.exec("DETACH DATABASE source");
        if (!refusal) {
            // The usual checks of a file about to be opened by the program.
            migration::migrate(db);
            if (!passesQuickCheck(db) || !hasCurrentSchema(db))
                refusal = Refusal::Damaged;
        }
    } catch (const std::exception&) {
        refusal = Refusal::NotABackup;
    }
    if (refusal)
        removeWithSideFiles(target);
    else if (!removeSideFiles(target))
        refusal = Refusal::Damaged;
    return refusal;
}

} // namespace

bool removeSideFiles(const QString& path)
{
    bool removed = true;
    for (const char* suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::remove(side))
            removed = false;
    }
    return removed;
}

void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    removeSideFiles(path);
}

bool stageCopy(const QString& chosen, const QString& copy)
{
    removeWithSideFiles(copy);
    if (!QFile::copy(chosen, copy))
        return false;
    for (const char* suffix : kReadSideSuffixes) {
        const QString side = chosen + QLatin1String(suffix);
        if (QFileInfo(side).isFile() && !QFile::copy(side, copy + QLatin1String(suffix)))
            return false;
    }
    return true;
}

std::optional<Refusal> rebuild(const QString& copy, const QString& target)
{
    {
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly))
            return Refusal::NotABackup;
        static const QByteArray header("SQLite format 3\0", 16);
        if (file.read(16) != header)
            return Refusal::NotABackup;
    }
    const std::string path = nativePath(copy);
    if (const std::optional<Refusal> refused = checkReadOnly(path))
        return refused;
    if (const std::optional<Refusal> refused = upgradeCopy(path))
        return refused;
    return fillNewFile(copy, target);
}

} // namespace mervato::restore
