#include "services/backup/check.h"

#include "services/backup/database_files.h"
#include "services/restore_rebuild.h"

#include <QFile>
#include <QFileInfo>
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
