/*
 * Backs the settings cards for cloud and local backups. The getters read live from the settings,
 * drive and backup services, and fall back to a neutral value when a service is absent; the
 * services' signals are all joined into the one signal `changed`. Each action button starts a
 * coroutine task through runAction. Most tasks yield an optional error text, where no value means
 * success, and show the notice themselves. They hold services through QPointer, since a service
 * may go away during a wait.
 */
#include "backup_settings_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "presentation/common/action_runner.h"
#include "services/backup/backup_activity.h"
#include "services/backup/backup_service.h"
#include "services/drive/google_drive_service.h"
#include "services/settings/settings_service.h"

#include <QLocale>
#include <QTimer>

namespace mervato {

BackupSettingsController::BackupSettingsController(QObject* parent)
    : QObject(parent)
{
    // findOrNull may find nothing, so each service is tested before connecting and again wherever
    // it is used.
    auto& registry = ServiceRegistry::instance();
    m_settings = registry.findOrNull<SettingsService>();
    m_drive = registry.findOrNull<GoogleDriveService>();
    m_backup = registry.findOrNull<BackupService>();
    if (m_settings) {
        connect(m_settings, &SettingsService::lastGoogleDriveBackupTimeChanged, this,
                &BackupSettingsController::changed);
        connect(m_settings, &SettingsService::isGoogleDriveAutoBackupEnabledChanged, this,
                &BackupSettingsController::changed);
        connect(m_settings, &SettingsService::googleDriveAutoBackupFrequencyChanged, this,
                &BackupSettingsController::changed);
    }
    if (m_drive) {
        connect(m_drive, &GoogleDriveService::isSignedInChanged, this, &BackupSettingsController::changed);
        connect(m_drive, &GoogleDriveService::userEmailChanged, this, &BackupSettingsController::changed);
    }
    if (m_backup)
        connect(m_backup, &BackupService::isUploadingChanged, this, &BackupSettingsController::changed);
    // Backup work is tracked by a shared instance, not by one of the services above, so this
    // connection needs no test.
    connect(&BackupActivity::instance(), &BackupActivity::busyChanged, this, &BackupSettingsController::changed);
}

bool BackupSettingsController::isSignedIn() const
{
    return m_drive && m_drive->isSignedIn();
}

QString BackupSettingsController::userEmail() const
{
    return m_drive ? m_drive->userEmail() : QString();
}

bool BackupSettingsController::isUploading() const
{
    return m_backup && m_backup->isUploading();
}

QString BackupSettingsController::lastBackupText() const
{
    const QDateTime last = m_settings ? m_settings->lastGoogleDriveBackupTime() : QDateTime();
    // A time that was never stored is an invalid QDateTime and gives the text for no backup yet.
    return last.isValid() ? relativeTime(last, nowBy(m_clock)) : kNoBackupYet;
}

bool BackupSettingsController::autoBackupEnabled() const
{
    return m_settings && m_settings->isGoogleDriveAutoBackupEnabled();
}

QString BackupSettingsController::frequency() const
{
    return m_settings ? m_settings->googleDriveAutoBackupFrequency() : QStringLiteral("off");
}

bool BackupSettingsController::backupWorkRunning() const
{
    return BackupActivity::instance().busy();
}

void BackupSettingsController::setListing(bool listing)
{
    // Signals only a real change, so setting the same value twice notifies once.
    if (m_listing == listing)
        return;
    m_listing = listing;
    emit listingChanged();
}

// Whole units, rounded down: 59 seconds give "now", 90 minutes give 1 hour and 47 hours give 1
// day. A `last` later than `now` gives zero or negative minutes and so also reads as "now".
QString BackupSettingsController::relativeTime(const QDateTime& last, const QDateTime& now)
{
    const qint64 minutes = last.secsTo(now) / 60;
    if (minutes < 1)
        return QStringLiteral("الآن");
    if (minutes < 60)
        return QStringLiteral("قبل %1 دقيقة").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours >= 24)
        return QStringLiteral("قبل %1 يوم").arg(hours / 24);
    return QStringLiteral("قبل %1 ساعة").arg(hours);
}

QString BackupSettingsController::listedDateText(const std::optional<QDateTime>& created)
{
    if (!created || !created->isValid())
        return QStringLiteral("التاريخ: ") + kUnknownDate;
    // The C locale keeps Latin digits and AM/PM whatever the system's language; the time is turned
    // into local time first. 15:05 on 7 May 2024 reads 2024/05/07 - 03:05 PM.
    return QStringLiteral("التاريخ: ")
        + QLocale::c().toString(created->toLocalTime(), QStringLiteral("yyyy/MM/dd - hh:mm AP"));
}

void BackupSettingsController::showResult(const std::optional<QString>& error, const QString& success)
{
    if (!error)
        notices::success(success);
    else
        notices::error(*error);
}

// ---- the cloud card ------------------------------------------------------------------

void BackupSettingsController::signIn()
{
    runAction(signInTask(), lcBackup, QStringLiteral("signIn"));
}

QCoro::Task<std::optional<QString>> BackupSettingsController::signInTask()
{
    QPointer<GoogleDriveService> drive = m_drive;
    if (!drive) {
        const std::optional<QString> error = GoogleDriveService::kSignInFailedPrefix + QStringLiteral("no drive");
        showResult(error, {});
        co_return error;
    }
    QCoro::Task<std::optional<QString>> signing = drive->signIn();
    const std::optional<QString> error = co_await std::move(signing);
    if (error) {
        showResult(error, {});
        co_return error;
    }
    // Tested again because the service may have gone during the wait; the notice then names no
    // account.
    const QString account = drive ? drive->userEmail() : QString();
    notices::success(kLinkedTitle, QStringLiteral("تم ربط الحساب: %1 ✅").arg(account));
    co_return std::nullopt;
}

void BackupSettingsController::uploadNow()
{
    runAction(uploadNowTask(), lcBackup, QStringLiteral("uploadNow"));
}

QCoro::Task<std::optional<QString>> BackupSettingsController::uploadNowTask()
{
    QPointer<BackupService> backup = m_backup;
    // Stands as the answer when there is no backup service; otherwise the upload's own result
    // replaces it, and no value then means success.
    std::optional<QString> error = GoogleDriveService::kLinkFirst;
    if (backup) {
        QCoro::Task<std::optional<QString>> uploading = backup->uploadToDrive();
        error = co_await std::move(uploading);
    }
    if (error)
        showResult(error, {});
    else
        // The success notice with a cloud icon: a backup reached the drive.
        notices::success(notices::kSuccessTitle, kUploaded, {{QStringLiteral("icon"), QStringLiteral("cloud_done")}});
    co_return error;
}

void BackupSettingsController::listBackups()
{
    runAction(listBackupsTask(), lcBackup, QStringLiteral("listBackups"));
}

// Fetches the drive's backups and turns them into rows for display. The rows and the error are
// both returned and, while the controller lives, sent with backupsListed.
QCoro::Task<BackupSettingsController::Listed> BackupSettingsController::listBackupsTask()
{
    QPointer<BackupSettingsController> self(this);
    QPointer<GoogleDriveService> drive = m_drive;
    setListing(true);
    // Starts with an error, so a missing drive service reports like a failed listing, with no
    // rows.
    DriveBackupListing listing{{}, GoogleDriveService::kLinkFirst};
    if (drive) {
        QCoro::Task<DriveBackupListing> listed = drive->listBackups();
        listing = co_await std::move(listed);
    }
    Listed result;
    result.error = listing.error.value_or(QString());
    QVariantList& rows = result.rows;
    // A file without a name still gets a row, under the text for an unknown name; as_const keeps
    // the loop from detaching the list.
    for (const DriveBackupFile& file : std::as_const(listing.files))
        rows << QVariant::fromValue(
            ListedBackup{file.id, file.name.isEmpty() ? kUnknownName : file.name, listedDateText(file.createdTime)});
    if (self) {
        // The busy state ends before the signal goes out, so a receiver of backupsListed already
        // sees the listing as finished.
        self->setListing(false);
        emit self->backupsListed(result.rows, result.error);
    }
    co_return result;
}

void BackupSettingsController::restoreFromDrive(const QString& fileId)
{
    runAction(restoreFromDriveTask(fileId), lcBackup, QStringLiteral("restoreFromDrive"));
}

// The id is taken by value so that it outlives the caller's string during the download. Only an
// error is shown here.
QCoro::Task<std::optional<QString>> BackupSettingsController::restoreFromDriveTask(QString fileId)
{
    QPointer<BackupService> backup = m_backup;
    std::optional<QString> error = BackupService::kDownloadFailed;
    if (backup) {
        QCoro::Task<std::optional<QString>> restoring = backup->restoreFromGoogleDrive(fileId);
        error = co_await std::move(restoring);
    }
    if (error)
        showResult(error, {});
    co_return error;
}

void BackupSettingsController::signOut()
{
    runAction(signOutTask(), lcBackup, QStringLiteral("signOut"));
}

QCoro::Task<> BackupSettingsController::signOutTask()
{
    QPointer<GoogleDriveService> drive = m_drive;
    QPointer<SettingsService> settings = m_settings;
    if (drive) {
        QCoro::Task<> leaving = drive->signOut();
        co_await std::move(leaving);
    }
    // Runs after signing out, and even without a drive service, so automatic backups do not stay
    // enabled with no account linked.
    if (settings)
        settings->toggleGoogleDriveAutoBackup(false);
}

void BackupSettingsController::setAutoBackupEnabled(bool enabled)
{
    if (!m_settings)
        return;
    // Read before the toggle, so the choice below rests on the frequency as it was before the
    // switch.
    const bool wasOff = m_settings->googleDriveAutoBackupFrequency() == QLatin1String("off");
    m_settings->toggleGoogleDriveAutoBackup(enabled);
    // Switching on from "off" picks "daily", while an earlier "weekly" is kept. Switching off does
    // not set a frequency here.
    if (enabled && wasOff && m_settings)
        m_settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("daily"));
}

void BackupSettingsController::setFrequency(const QString& frequency)
{
    // Any other value is ignored, "off" included; turning backups off goes through
    // setAutoBackupEnabled.
    if (m_settings && (frequency == QLatin1String("daily") || frequency == QLatin1String("weekly")))
        m_settings->setGoogleDriveAutoBackupFrequency(frequency);
}

// ---- the local card ------------------------------------------------------------------

void BackupSettingsController::exportLocal()
{
    // A zero timer starts the task from the event loop, after the calling handler has returned.
    // With `this` as its context, the call is dropped if the controller is destroyed first.
    QTimer::singleShot(0, this, [this] { runAction(exportLocalTask(), lcBackup, QStringLiteral("exportLocal")); });
}

QCoro::Task<std::optional<QString>> BackupSettingsController::exportLocalTask()
{
    QPointer<BackupService> backup = m_backup;
    std::optional<QString> error = BackupService::kMissingDatabase;
    if (backup) {
        QCoro::Task<std::optional<QString>> exporting = backup->exportLocalBackup();
        error = co_await std::move(exporting);
    }
    // Shows either outcome, unlike the restore tasks, which show only errors.
    showResult(error, kExported);
    co_return error;
}

void BackupSettingsController::restoreLocal()
{
    // Deferred to the event loop for the same reason as exportLocal.
    QTimer::singleShot(0, this, [this] { runAction(restoreLocalTask(), lcBackup, QStringLiteral("restoreLocal")); });
}

QCoro::Task<std::optional<QString>> BackupSettingsController::restoreLocalTask()
{
    QPointer<BackupService> backup = m_backup;
    std::optional<QString> error = BackupService::kCancelled;
    if (backup) {
        QCoro::Task<std::optional<QString>> restoring = backup->restoreFromBackup();
        error = co_await std::move(restoring);
    }
    // A restore that succeeded restarts everything: nothing to show here.
    if (error)
        showResult(error, {});
    co_return error;
}

} // namespace mervato
