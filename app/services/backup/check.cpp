#include "services/backup/check.h"

#include "services/backup/disk/database_files.h"
#include "services/backup/judgement/rows_verdict.h"
#include "services/backup/judgement/version_and_objects.h"
#include "services/backup/restore_rebuild.h"
#include "services/backup/sqlite_file.h"
#include "services/backup/work_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <future>
#include <initializer_list>
#include <sqlite3.h>

namespace mervato::backup {

namespace {

using restore::Refusal;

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

// What the restore says of the file at `path`, and whether the check wrote
// files of its own to say it (a copy of the file and the restore's new
// file, each about the size of the file).
struct Judgement {
    std::optional<Refusal> refusal;
    bool wroteFiles = false;
};

// The disk's failure among what the reads of a file found, if any: it
// says nothing of the file, whatever else they found.
std::optional<Refusal> diskFailureAmong(std::initializer_list<std::optional<Refusal>> found)
{
    for (const std::optional<Refusal>& refusal : found) {
        if (refusal && refusal->kind == Refusal::Kind::DiskFailed)
            return refusal;
    }
    return std::nullopt;
}

Judgement judge(const QString& path, const QString& folder, const DiskCalls& disk)
{
    bool isSqlite = false;
    if (const int error = readSqliteHeader(path, &isSqlite))
        return {Refusal{Refusal::Kind::DiskFailed, {}, error}};
    if (!isSqlite)
        return {Refusal{Refusal::Kind::NotABackup, {}}};
    // SQLite's quick check reads the whole file on a connection of its own,
    // beside the pass over the rows (each about as long as the other).
    std::future<std::optional<Refusal>> whole = std::async(std::launch::async, [native = nativePath(path)] {
        return refusalReading(native, SQLite::OPEN_READONLY,
                              [](SQLite::Database& db) { return restore::quickCheckRefusal(db); });
    });
    // Judged unless its rows do not lie as the restore's new file would
    // hold them (a file that does not open is judged: refused).
    bool judged = true;
    const std::optional<Refusal> found = refusalReading(
        nativePath(path), SQLite::OPEN_READONLY, [&judged](SQLite::Database& db) -> std::optional<Refusal> {
            if (std::optional<Refusal> refused = restore::checkVersionAndObjects(db))
                return refused;
            const restore::RowsVerdict rows = restore::judgeRowsWhereTheyLie(db);
            judged = rows.judged;
            return rows.refusal;
        });
    const std::optional<Refusal> quickCheckRefusal = whole.get();
    if (std::optional<Refusal> disk = diskFailureAmong({quickCheckRefusal, found}))
        return {disk};
    // A file that does not read back whole is damaged, whatever else it is;
    // one whose reads the disk failed is neither damaged nor any other.
    if (quickCheckRefusal)
        return {confirmedByReading(quickCheckRefusal, path)};
    if (found || judged)
        return {confirmedByReading(found, path)};
    // The restore's rebuild plays a journal into the file it is given and
    // upgrades it in place: it is given a copy, made as the restore makes
    // its own.
    const QDir work(folder);
    const QString copy = work.filePath(kCheckCopyName);
    const QString rebuilt = work.filePath(kCheckName);
    std::optional<Refusal> refusal;
    if (const Result staged = restore::stageCopy(path, copy, disk); !staged.isDone())
        refusal = Refusal{Refusal::Kind::DiskFailed, {}, staged.systemError};
    else
        refusal = restore::rebuild(copy, rebuilt);
    removeWithSideFiles(rebuilt);
    removeWithSideFiles(copy);
    return {refusal, true};
}

} // namespace

std::optional<restore::Refusal> restoreRefusal(const QString& path, const QString& folder, const DiskCalls& disk)
{
    return judge(path, folder, disk).refusal;
}

Result checkFile(Check check, const QString& path, const QString& folder, const DiskCalls& disk)
{
    if (check == Check::Whole) {
        const std::optional<Refusal> quickCheckRefusal =
            confirmedByReading(refusalReading(nativePath(path), SQLite::OPEN_READONLY,
                                              [](SQLite::Database& db) { return restore::quickCheckRefusal(db); }),
                               path);
        if (!quickCheckRefusal)
            return Result{};
        if (quickCheckRefusal->kind == Refusal::Kind::DiskFailed)
            return Result::failed(
                Result::Kind::NotWritten,
                QStringLiteral("the check met the disk's error: %1").arg(systemWords(quickCheckRefusal->systemError)),
                0, quickCheckRefusal->systemError);
        return Result::failed(Result::Kind::Unreadable, QStringLiteral("the backup does not read back whole"),
                              SQLITE_CORRUPT);
    }
    const Judgement judged = judge(path, folder, disk);
    const std::optional<Refusal>& refusal = judged.refusal;
    if (!refusal)
        return Result{};
    if (refusal->kind == restore::Refusal::Kind::Damaged)
        return Result::failed(Result::Kind::Unreadable, QStringLiteral("the backup does not read back whole"),
                              SQLITE_CORRUPT);
    // The disk's failure, not the backup's.
    if (refusal->kind == restore::Refusal::Kind::DiskFailed)
        return Result::failed(
            Result::Kind::NotWritten,
            QStringLiteral("the check met the disk's error: %1").arg(systemWords(refusal->systemError)), 0,
            refusal->systemError);
    // The check's own files may have found no room.
    if (refusal->kind == restore::Refusal::Kind::NotABackup) {
        const qint64 size = QFileInfo(path).size();
        if (const int error = roomError(folder, judged.wroteFiles ? 2 * size : size))
            return Result::failed(Result::Kind::NotWritten, systemWords(error), 0, error);
    }
    Result refused = Result::failed(Result::Kind::Refused,
                                    QStringLiteral("the restore refuses the backup: %1")
                                        .arg(refusal->detail.isEmpty() ? QStringLiteral("-") : refusal->detail));
    refused.refusal = refusal;
    return refused;
}

} // namespace mervato::backup
