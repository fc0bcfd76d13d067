#include "services/backup/leftovers.h"

#include "core/utils/log_categories.h"
#include "data/database/migrations.h"
#include "services/backup/sqlite_file.h"
#include "services/backup/work_folder.h"

#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdio>

namespace mervato::backup {

QStringList settleExportLeftovers()
{
    const QString what = QStringLiteral("Backup leftovers");
    return settleFolders(
        workRoot(), isExportFolderName, isExportFile,
        [&what](const QString& folder) {
            if (settleRecordedFile(folder, what))
                return true;
            // The record stays for a later start; what the export made in
            // the folder itself (a check's copies, each the size of the
            // shop) goes now.
            removeOwnFiles(folder, [](const QString& name) { return isExportFile(name) && name != kRecordName; });
            return false;
        },
        what);
}

} // namespace mervato::backup

namespace mervato::restore {

namespace {

// Whether the file at `path` opens as a database of this program: SQLite's
// header, a quick check that passes, a version it reads.
bool opensAsShop(const QString& path)
{
    if (!backup::hasSqliteHeader(path))
        return false;
    try {
        SQLite::Database db(backup::nativePath(path), SQLite::OPEN_READONLY);
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        if (version < 1 || version > migration::kSchemaVersion)
            return false;
        return backup::passesQuickCheck(db);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QStringList settleRestoreLeftovers(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    const QString shop = database.absoluteFilePath();
    const QString prefix = QLatin1Char('.') + database.fileName() + QStringLiteral(".restore-");
    const QString what = QStringLiteral("Restore leftovers");
    return backup::settleFolders(
        database.absolutePath(),
        [&prefix](const QString& name) { return name.startsWith(prefix) && isWorkFolder(name); },
        [&shop](const QString& name) { return isRestoreFile(name, shop); },
        [&shop, &what](const QString& folder) {
            const QDir work(folder);
            const QString safety = work.filePath(kSafetyName);
            const bool swapped = QFileInfo(safety).isFile() && !QFileInfo::exists(work.filePath(kStagedName));
            if (!swapped || opensAsShop(shop))
                return true;
            // The restored file is not a shop that opens: the previous data
            // goes back in its place.
            backup::removeSideFiles(shop);
            if (std::rename(backup::encoded(safety).constData(), backup::encoded(shop).constData()) != 0) {
                // Kept where it is: the only copy of the shop's data.
                qCDebug(lcBackup).noquote()
                    << QStringLiteral("%1: the previous data could not be put back, kept in %2").arg(what, folder);
                return false;
            }
            qCDebug(lcBackup).noquote()
                << QStringLiteral("%1: the restored file did not open, the previous data is back").arg(what);
            return true;
        },
        what);
}

} // namespace mervato::restore
