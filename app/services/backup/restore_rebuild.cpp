#include "services/backup/restore_rebuild.h"

#include "core/utils/log_categories.h"
#include "data/database/migrations.h"
#include "data/database/table_info.h"
#include "services/backup/disk/database_files.h"
#include "services/backup/disk/disk_calls.h"
#include "services/backup/judgement/ids_and_counters.h"
#include "services/backup/judgement/key_walk.h"
#include "services/backup/judgement/row_pass.h"
#include "services/backup/judgement/rows_verdict.h"
#include "services/backup/judgement/version_and_objects.h"
#include "services/backup/sqlite_file.h"
#include "services/data/ops_common.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace mervato::restore {

namespace {

using dataops::FastQuery;

using backup::codeOf;
using backup::diskRefusal;
using backup::diskRefusalOn;
using backup::encoded;
using backup::kReadSideSuffixes;
using backup::nativePath;
using backup::quoted;
using backup::refusalOfError;
using backup::refusalReading;
using backup::removeSideFiles;
using backup::removeWithSideFiles;

// Each table's next id follows the copied ids: inserting them with their
// ids already set the counters to the highest one. The copy's own counter
// is kept where it is higher, so the ids of rows the shop removed earlier
// are not given out again.
std::optional<Refusal> setCounters(SQLite::Database& source, SQLite::Database& target)
{
    for (const TableInfo* table : tables::all()) {
        if (!table->hasAutoIncrementKey())
            continue;
        const QString name = table->actualTableName();
        if (std::optional<Refusal> refused = unusableCounter(source, name))
            return refused;
        const std::optional<qint64> kept = idCounter(source, name);
        if (!kept)
            continue;
        SQLite::Statement insert(target,
                                 "INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
                                 "(SELECT 1 FROM sqlite_sequence WHERE name = ?)");
        insert.bind(1, name.toStdString());
        insert.bind(2, name.toStdString());
        insert.exec();
        SQLite::Statement raise(target, "UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?");
        raise.bind(1, static_cast<int64_t>(*kept));
        raise.bind(2, name.toStdString());
        raise.bind(3, static_cast<int64_t>(*kept));
        raise.exec();
    }
    return std::nullopt;
}

// ---- rows --------------------------------------------------------------------------

// Whether SQLite refused a row for a key another row holds.
bool breaksAKey(const SQLite::Exception& e)
{
    return e.getExtendedErrorCode() == SQLITE_CONSTRAINT_UNIQUE
        || e.getExtendedErrorCode() == SQLITE_CONSTRAINT_PRIMARYKEY;
}

// Every row of one table of the copy into the new file, by the table's
// named columns. A row that breaks a constraint of the program's schema (a
// NULL where none belongs, a flag other than 0 or 1, a repeated sync id)
// throws. When the copy keeps its text as the new file does (UTF-8), the
// new file reads it itself, attached as "source", in one statement; else
// (UTF-16, which cannot be attached to it) each value is read from the
// copy and bound as it is into the new file's statement, SQLite converting
// the text.
void copyTable(SQLite::Database& source, SQLite::Database& target, const TableInfo& table, bool attached)
{
    const QString columns = table.columnListSql();
    const QString name = quoted(table.actualTableName());
    if (attached) {
        target.exec(
            QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM source.%1").arg(name, columns).toStdString());
        return;
    }
    const int count = int(table.columns().size());
    FastQuery read(source, QStringLiteral("SELECT %1 FROM %2").arg(columns, name).toUtf8().constData());
    FastQuery write(target,
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(name, columns, QStringList(count, QStringLiteral("?")).join(u','))
                        .toUtf8()
                        .constData());
    while (read.step()) {
        for (int i = 0; i < count; ++i)
            write.bindValueOf(i + 1, read, i);
        write.step();
        write.reset();
    }
}

// The copy's rows into the new file's tables; why not when a row cannot be
// kept as it is. Runs in the new file's transaction. Rows `judged` already
// where they lay (judgeRowsWhereTheyLie) are only copied.
std::optional<Refusal> copyRows(SQLite::Database& source, SQLite::Database& target, bool attached, bool judged)
{
    for (const TableInfo* table : tables::all()) {
        if (table->hasAutoIncrementKey() && !judged) {
            if (std::optional<Refusal> refused = unusableId(source, *table))
                return refused;
        }
        try {
            copyTable(source, target, *table, attached);
        } catch (const SQLite::Exception& e) {
            // A missing value and a repeated key are named; any other
            // broken constraint makes the file one the program did not
            // write.
            if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_NOTNULL) {
                if (std::optional<Refusal> refused = missingValue(source, *table))
                    return refused;
            }
            if (breaksAKey(e)) {
                if (std::optional<Refusal> refused = repeatedKey(source, *table))
                    return refused;
            }
            throw;
        }
        if (judged)
            continue;
        if (std::optional<Refusal> refused = unsoundValue(target, *table))
            return refused;
    }
    return setCounters(source, target);
}

// Step 1: the copy as SQLite reads the chosen file. A journal left by a
// write that did not finish (a hot journal) holds the committed content of
// the pages it wrote: SQLite rolls it back when it opens the file, which a
// connection that may not write cannot do. The copy is opened once to be
// written, and read, so that this happens on it.
std::optional<Refusal> settleJournal(const std::string& path)
{
    return refusalReading(path, SQLite::OPEN_READWRITE, [](SQLite::Database& db) -> std::optional<Refusal> {
        if (const int code = backup::settleByReading(db.getHandle()); code != SQLITE_OK)
            return refusalOfError(code, backup::systemErrorOf(db.getHandle()));
        return std::nullopt;
    });
}

// Step 2: the copy as it was chosen, read-only.
std::optional<Refusal> checkReadOnly(const std::string& path)
{
    return refusalReading(path, SQLite::OPEN_READONLY, [](SQLite::Database& db) { return refusalAsItLies(db); });
}

// Step 3: the program's own upgrade, on the copy; a file that does not take
// it is not one of ours. A write-ahead log is folded into the file first.
// A key two rows share stops the upgrade where it rebuilds their table
// into its current definition (which keeps the key unique): the step is
// undone and the key named as the restore names it.
std::optional<Refusal> upgradeCopy(const std::string& path)
{
    std::unique_ptr<SQLite::Database> db;
    try {
        db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE);
        db->exec("PRAGMA journal_mode = DELETE");
        try {
            migration::migrate(*db);
        } catch (const SQLite::Exception& e) {
            if (!breaksAKey(e) || diskRefusalOn(db.get(), codeOf(e)))
                throw;
            for (const TableInfo* table : tables::all()) {
                if (std::optional<Refusal> refused = repeatedKey(*db, *table))
                    return refused;
            }
            throw;
        }
        if (hasForeignObjects(*db) || !hasCurrentSchema(*db))
            return Refusal{Refusal::Kind::NotABackup, {}};
    } catch (const SQLite::Exception& e) {
        return diskRefusalOn(db.get(), codeOf(e)).value_or(Refusal{Refusal::Kind::NotABackup, {}});
    } catch (const std::exception&) {
        return diskRefusalOn(db.get(), SQLITE_CORRUPT).value_or(Refusal{Refusal::Kind::NotABackup, {}});
    }
    return std::nullopt;
}

// Step 4: rows that lie as the new file would hold them are judged where
// they lie, by the one judgement the export and the upload give a backup
// (rows_verdict.h): what it refuses, the restore refuses, in its words.
RowsVerdict judgeWhereTheyLie(const std::string& path)
{
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
        return judgeRowsWhereTheyLie(db);
    } catch (const SQLite::Exception& e) {
        // Only the opening throws here: what the system said of it is gone
        // with the connection, and the file is read whole before it is
        // called anything (rebuild).
        return RowsVerdict{true, diskRefusal(codeOf(e)).value_or(Refusal{Refusal::Kind::NotABackup, {}})};
    } catch (const std::exception&) {
        return RowsVerdict{true, Refusal{Refusal::Kind::NotABackup, {}}};
    }
}

// Step 5: a new file of the program's own schema and text encoding (UTF-8),
// with the copy's rows.
std::optional<Refusal> fillNewFile(const QString& copy, const QString& target, bool judged)
{
    removeWithSideFiles(target);
    std::optional<Refusal> refusal;
    // The copy's connection, and the new file's (which reads the copy
    // attached to it): a failure either met is the disk's when the system
    // failed a call of theirs.
    std::unique_ptr<SQLite::Database> source;
    std::unique_ptr<SQLite::Database> db;
    const auto diskFailed = [&source, &db](int code) {
        std::optional<Refusal> disk = diskRefusalOn(db.get(), code);
        return disk ? disk : diskRefusalOn(source.get(), code);
    };
    try {
        source = std::make_unique<SQLite::Database>(nativePath(copy), SQLite::OPEN_READONLY);
        db = std::make_unique<SQLite::Database>(nativePath(target),
                                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI);
        migration::createSchema(*db);
        const bool attached = source->execAndGet("PRAGMA encoding").getString() == "UTF-8";
        if (attached) {
            SQLite::Statement attach(*db, "ATTACH DATABASE ? AS source");
            QUrl address = QUrl::fromLocalFile(QFileInfo(copy).absoluteFilePath());
            address.setQuery(QStringLiteral("mode=ro"));
            attach.bind(1, address.toEncoded().toStdString());
            attach.exec();
        }
        {
            SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
            refusal = copyRows(*source, *db, attached, judged);
            if (!refusal)
                transaction.commit();
        }
        if (attached)
            db->exec("DETACH DATABASE source");
        if (!refusal) {
            // The usual checks of a file about to be opened by the program.
            migration::migrate(*db);
            refusal = backup::quickCheck(*db);
            if (!refusal && !hasCurrentSchema(*db))
                refusal = Refusal{Refusal::Kind::Damaged, {}};
        }
    } catch (const SQLite::Exception& e) {
        refusal = diskFailed(codeOf(e)).value_or(Refusal{Refusal::Kind::NotABackup, {}});
    } catch (const std::exception&) {
        refusal = diskFailed(SQLITE_CORRUPT).value_or(Refusal{Refusal::Kind::NotABackup, {}});
    }
    db.reset();
    source.reset();
    if (refusal)
        removeWithSideFiles(target);
    else if (!removeSideFiles(target))
        refusal = Refusal{Refusal::Kind::Damaged, {}};
    return refusal;
}

} // namespace

namespace {

// A copy that failed with `error` at the file `at`.
backup::Result notCopied(int error, const QString& at)
{
    backup::Result failed = backup::Result::failed(
        backup::Result::Kind::NotWritten, QStringLiteral("%1: %2").arg(at, backup::systemWords(error)), 0, error);
    failed.at = at;
    return failed;
}

// Copies the file at `from` to a new file at `to` (backup::copyFile),
// through `disk`.
backup::Result copyStaged(const QString& from, const QString& to, const backup::DiskCalls& disk)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return notCopied(errno, from);
    const int out = ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return notCopied(error, to);
    }
    bool reading = false;
    int error = backup::copyFile(in, out, disk, &reading);
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    return error == 0 ? backup::Result{} : notCopied(error, reading ? from : to);
}

} // namespace

backup::Result stageCopy(const QString& chosen, const QString& copy, const backup::DiskCalls& disk)
{
    removeWithSideFiles(copy);
    if (backup::Result copied = copyStaged(chosen, copy, disk); !copied.isDone())
        return copied;
    for (const char* suffix : kReadSideSuffixes) {
        const QString side = chosen + QLatin1String(suffix);
        if (!QFileInfo(side).isFile())
            continue;
        // A journal or log another file left under this name would be
        // played into this one: the file is taken as it is.
        if (!backup::isOwnSideFile(side, suffix, copy)) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("Restore: %1 is not the chosen file's own, left out").arg(side);
            continue;
        }
        if (backup::Result copied = copyStaged(side, copy + QLatin1String(suffix), disk); !copied.isDone())
            return copied;
    }
    return backup::Result{};
}

namespace {

// The steps of rebuild() after the copy's header.
std::optional<Refusal> rebuildSteps(const QString& copy, const QString& target)
{
    const std::string path = nativePath(copy);
    if (std::optional<Refusal> refused = settleJournal(path))
        return refused;
    if (std::optional<Refusal> refused = checkReadOnly(path))
        return refused;
    if (std::optional<Refusal> refused = upgradeCopy(path))
        return refused;
    const RowsVerdict rows = judgeWhereTheyLie(path);
    if (rows.refusal)
        return rows.refusal;
    return fillNewFile(copy, target, rows.judged);
}

} // namespace

std::optional<Refusal> rebuild(const QString& copy, const QString& target)
{
    bool isSqlite = false;
    if (const int error = backup::readSqliteHeader(copy, &isSqlite))
        return Refusal{Refusal::Kind::DiskFailed, {}, error};
    if (!isSqlite)
        return Refusal{Refusal::Kind::NotABackup, {}};
    // A copy called damaged or not a backup is one that reads whole.
    return backup::confirmedByReading(rebuildSteps(copy, target), copy);
}

} // namespace mervato::restore
