/*
 * Forwards cloud requests to whichever GoogleDriveService the stored finder returns at that
 * moment. The methods that return tasks are not coroutines themselves: they copy the finder and
 * their arguments into free coroutines, whose frames own what is needed after a wait. A null drive
 * is answered with a fixed message, an empty list, false or an empty connection.
 */
#include "services/backup/cloud_backups.h"

#include "services/drive/google_drive_service.h"

#include <QObject>

namespace mervato {

namespace {

using Find = RegisteredDrive::Find;

// Each operation takes the drive afresh and holds only what it was handed
// (never the RegisteredDrive), so that it goes on safely whatever is
// disposed while it waits. `ask` is the drive's own operation; without a
// drive the answer is `absent`.
template <class Ask>
QCoro::Task<std::optional<QString>> askDrive(Find find, QString absent, Ask ask)
{
    GoogleDriveService* drive = find();
    if (!drive)
        co_return absent;
    // The drive pointer is last used here; after the wait only the frame's own values are read.
    QCoro::Task<std::optional<QString>> asking = ask(*drive);
    const std::optional<QString> result = co_await std::move(asking);
    co_return result;
}

QCoro::Task<QStringList> backupIdsThrough(Find find)
{
    GoogleDriveService* drive = find();
    if (!drive)
        co_return QStringList();
    QCoro::Task<DriveBackupListing> listing = drive->listBackups();
    const DriveBackupListing listed = co_await std::move(listing);
    QStringList ids;
    // A failed listing gives the same empty list as a drive without backups, so callers cannot
    // tell them apart.
    if (!listed.error) {
        for (const DriveBackupFile& file : listed.files)
            ids << file.id;
    }
    co_return ids;
}

} // namespace

RegisteredDrive::RegisteredDrive(Find find)
    : m_find(std::move(find))
{
}

bool RegisteredDrive::isSignedIn() const
{
    GoogleDriveService* drive = m_find();
    return drive && drive->isSignedIn();
}

bool RegisteredDrive::isClosed() const
{
    // No drive also gives false, so false alone does not mean a drive is there.
    GoogleDriveService* drive = m_find();
    return drive && drive->isClosed();
}

QCoro::Task<std::optional<QString>> RegisteredDrive::upload(QString name, QString path)
{
    return askDrive(m_find, GoogleDriveService::kLinkFirst,
                    [name, path](GoogleDriveService& drive) { return drive.uploadFile(name, path); });
}

QCoro::Task<std::optional<QString>> RegisteredDrive::download(QString id, QString target)
{
    return askDrive(m_find, CloudBackups::kDownloadFailed,
                    [id, target](GoogleDriveService& drive) { return drive.downloadFile(id, target); });
}

QCoro::Task<QStringList> RegisteredDrive::backupIds()
{
    return backupIdsThrough(m_find);
}

QCoro::Task<std::optional<QString>> RegisteredDrive::remove(QString id)
{
    return askDrive(m_find, GoogleDriveService::kLinkFirst,
                    [id](GoogleDriveService& drive) { return drive.deleteFile(id); });
}

QMetaObject::Connection RegisteredDrive::whenClosing(QObject* context, std::function<void()> closing)
{
    // Only the drive found now is watched, not one the finder returns later; with none, `closing`
    // is never called.
    GoogleDriveService* drive = m_find();
    return drive ? QObject::connect(drive, &GoogleDriveService::closing, context, std::move(closing))
                 : QMetaObject::Connection();
}

} // namespace mervato
