#include "services/backup/check.h"

#include "services/backup/database_files.h"
#include "services/backup/restore_rebuild.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <future>
#include <sqlite3.h>

namespace mervato::backup {

namespace {

using restore::Refusal;

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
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

} // namespace

std::optional<restore::Refusal> restoreRefusal(const QString& path, const QString& scratch)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16))
            return Refusal{Refusal::Kind::NotABackup, {}};
    }
    // SQLite's quick check reads the whole file on a connection of its own,
    // beside the pass over the rows (each about as long as the other).
    std::future<std::optional<Refusal>> whole = std::async(std::launch::async, [native = nativePath(path)] {
        try {
            SQLite::Database db(native, SQLite::OPEN_READONLY);
            if (restore::passesQuickCheck(db))
                return std::optional<Refusal>();
        } catch (const SQLite::Exception& e) {
            if (e.getErrorCode() == SQLITE_NOTADB)
                return std::optional(Refusal{Refusal::Kind::NotABackup, {}});
        } catch (const std::exception&) {
        }
        return std::optional(Refusal{Refusal::Kind::Damaged, {}});
    });
    std::optional<Refusal> found;
    bool judged = false;
    try {
        SQLite::Database db(nativePath(path), SQLite::OPEN_READONLY);
        found = restore::checkVersionAndCode(db);
        if (!found) {
            const restore::RowsVerdict rows = restore::judgeRowsWhereTheyLie(db);
            judged = rows.judged;
            found = rows.refusal;
        }
    } catch (const SQLite::Exception& e) {
        found = Refusal{e.getErrorCode() == SQLITE_NOTADB ? Refusal::Kind::NotABackup : Refusal::Kind::Damaged, {}};
        judged = true;
    }
    // A file that does not read back whole is damaged, whatever else it is.
    if (std::optional<Refusal> notWhole = whole.get())
        return notWhole;
    if (found || judged)
        return found;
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
