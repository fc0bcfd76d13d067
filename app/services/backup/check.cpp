#include "services/backup/check.h"

#include "services/backup/database_files.h"
#include "services/backup/restore_rebuild.h"
#include "services/backup/rows_verdict.h"
#include "services/backup/sqlite_file.h"
#include "services/backup/version_and_code.h"
#include "services/backup/work_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <future>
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

Judgement judge(const QString& path, const QString& folder)
{
    bool isSqlite = false;
    if (const int error = readSqliteHeader(path, &isSqlite))
        return {Refusal{Refusal::Kind::DiskFailed, {}, error}};
    if (!isSqlite)
        return {Refusal{Refusal::Kind::NotABackup, {}}};
    // SQLite's quick check reads the whole file on a connection of its own,
    // beside the pass over the rows (each about as long as the other).
    std::future<std::optional<Refusal>> whole = std::async(std::launch::async, [native = nativePath(path)] {
        return refusalReading([&native] {
            SQLite::Database db(native, SQLite::OPEN_READONLY);
            return restore::notWhole(db);
        });
    });
    // Judged unless its rows do not lie as the restore's new file would
    // hold them (a file that does not open is judged: refused).
    bool judged = true;
    const std::optional<Refusal> found = refusalReading([&path, &judged]() -> std::optional<Refusal> {
        SQLite::Database db(nativePath(path), SQLite::OPEN_READONLY);
        if (std::optional<Refusal> refused = restore::checkVersionAndCode(db))
            return refused;
        const restore::RowsVerdict rows = restore::judgeRowsWhereTheyLie(db);
        judged = rows.judged;
        return rows.refusal;
    });
    // A file that does not read back whole is damaged, whatever else it is.
    if (std::optional<Refusal> notWhole = whole.get())
        return {notWhole};
    if (found || judged)
        return {found};
    // The restore's rebuild plays a journal into the file it is given and
    // upgrades it in place: it is given a copy, made as the restore makes
    // its own.
    const QDir work(folder);
    const QString copy = work.filePath(kCheckCopyName);
    const QString rebuilt = work.filePath(kCheckName);
    std::optional<Refusal> refusal;
    if (const Result staged = restore::stageCopy(path, copy); !staged.isDone())
        refusal = Refusal{Refusal::Kind::DiskFailed, {}, staged.systemError};
    else
        refusal = restore::rebuild(copy, rebuilt);
    removeWithSideFiles(rebuilt);
    removeWithSideFiles(copy);
    return {refusal, true};
}

} // namespace

std::optional<restore::Refusal> restoreRefusal(const QString& path, const QString& folder)
{
    return judge(path, folder).refusal;
}

Result checkFile(Check check, const QString& path, const QString& folder)
{
    if (check == Check::Whole) {
        try {
            SQLite::Database db(nativePath(path), SQLite::OPEN_READONLY);
            if (passesQuickCheck(db))
                return Result{};
            return Result::failed(Result::Kind::Unreadable, QStringLiteral("the backup does not read back whole"),
                                  SQLITE_CORRUPT);
        } catch (const SQLite::Exception& e) {
            return Result::failed(meansUnreadable(e.getErrorCode()) ? Result::Kind::Unreadable
                                                                    : Result::Kind::NotWritten,
                                  QString::fromUtf8(e.what()), e.getErrorCode());
        }
    }
    const Judgement judged = judge(path, folder);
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
