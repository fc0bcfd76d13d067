/*
 * Saves the shop's database to a chosen file, restores it from a local or Google Drive copy, and
 * uploads it to Drive on a timer. Both restore routes meet in performRestoreOperation, which
 * checks the file, stages a copy, closes the database, swaps the files and reopens, in that order.
 * The operations are coroutines that give nullopt for success or a text to show. The FromView
 * methods start them for the interface and turn the outcome into the finished signal.
 * RestoreProgress is the shared state that a restore or download updates while it runs. A one-shot
 * timer waits for the next backup due and then hands over to a periodic one.
 */
#include "services/backup_service.h"

#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "data/database/migrations.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "services/database_service.h"
#include "services/google_drive_service.h"
#include "services/settings_service.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdio>

namespace mervato {

// ---- RestoreProgress ----------------------------------------------------------

RestoreProgress& RestoreProgress::instance()
{
    // Created on first use and never deleted, so references to it stay valid until the process
    // ends, even during static destruction.
    static RestoreProgress* progress = new RestoreProgress();
    return *progress;
}

RestoreProgress* RestoreProgress::create(QQmlEngine*, QJSEngine*)
{
    // Without this the QML engine could take ownership of the object and delete it, while the C++
    // side goes on using the same instance.
    QJSEngine::setObjectOwnership(&instance(), QJSEngine::CppOwnership);
    return &instance();
}

void RestoreProgress::openRestore()
{
    m_mode = QStringLiteral("restore");
    m_status = QStringLiteral("جاري البدء...");
    m_fraction = 0;
    emit changed();
}

void RestoreProgress::openDownload()
{
    m_mode = QStringLiteral("download");
    m_status.clear();
    m_fraction = 0;
    emit changed();
}

// Leaves the mode alone, so it only makes sense between an open call and close(). The fraction is
// not clamped: callers pass 0 to 1.
void RestoreProgress::setStep(double fraction, const QString& status)
{
    m_fraction = fraction;
    m_status = status;
    emit changed();
}

void RestoreProgress::close()
{
    // Closing twice is harmless and emits nothing the second time. restoreFromGoogleDrive relies
    // on this: its catch block closes again whatever state the progress was left in.
    if (m_mode == QLatin1String("none"))
        return;
    m_mode = QStringLiteral("none");
    emit changed();
}

// ---- BackupService ----------------------------------------------------------------

namespace {
// The database's path beside which a restore stages its copy.
QString stagingPath(const QString& databasePath)
{
    return databasePath + QStringLiteral(".restore_tmp");
}

// Both paths must be on one file system, since rename fails across two. On failure it returns
// false and the target keeps its old content.
bool replaceFile(const QString& from, const QString& to)
{
    // rename(2) swaps the directory entry in one step: the database file is
    // either the old one or the whole new one, never a half-copied mix.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
} // namespace

// Both services must be in the registry before this object is built, as the methods below use them
// without a null check. No timer starts until onInit().
BackupService::BackupService(QObject* parent)
    : QObject(parent)
{
    auto& registry = ServiceRegistry::instance();
    m_database = registry.find<DatabaseService>();
    m_settings = registry.find<SettingsService>();
    m_store = &KeyValueStore::instance();
    // Very coarse timers keep only whole-second accuracy, which is ample for periods of days and
    // lets the system wake less often.
    m_autoBackupTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_autoBackupTimer, &QTimer::timeout, this, &BackupService::onTimer);
}

BackupService::~BackupService()
{
    onClose();
}

// Call it once: a second call would connect the two signals again, and each settings change would
// then set up the timer twice.
void BackupService::onInit()
{
    setupAutoBackup();
    connect(m_settings, &SettingsService::isGoogleDriveAutoBackupEnabledChanged, this, &BackupService::setupAutoBackup);
    connect(m_settings, &SettingsService::googleDriveAutoBackupFrequencyChanged, this, &BackupService::setupAutoBackup);
}

void BackupService::onClose()
{
    cancelTimer();
}

// The service is looked up at each call, so a missing one reads as signed out, an error text or an
// empty download. The lambdas capture nothing: captures live in the lambda object, not in the
// coroutine's frame, and would be lost if the Drive went away while a task was suspended.
BackupService::Drive BackupService::defaultDrive() const
{
    Drive d;
    d.isSignedIn = [] {
        auto* drive = ServiceRegistry::instance().findOrNull<GoogleDriveService>();
        return drive && drive->isSignedIn();
    };
    d.uploadBackup = []() -> QCoro::Task<std::optional<QString>> {
        auto* drive = ServiceRegistry::instance().findOrNull<GoogleDriveService>();
        if (!drive)
            co_return QStringLiteral("يرجى ربط حساب جوجل أولاً");
        QCoro::Task<std::optional<QString>> upload = drive->uploadBackup();
        const std::optional<QString> result = co_await upload;
        co_return result;
    };
    d.downloadBackup = [](QString fileId) -> QCoro::Task<QString> {
        auto* drive = ServiceRegistry::instance().findOrNull<GoogleDriveService>();
        if (!drive)
            co_return QString();
        QCoro::Task<QString> download = drive->downloadAndRestoreBackup(fileId);
        const QString result = co_await download;
        co_return result;
    };
    return d;
}

// The time is in 24-hour form down to the minute, so 2:07 in the afternoon ends in "_1407.db". Two
// backups within one minute get the same proposed name.
QString BackupService::backupFileName(const QDateTime& when)
{
    return kBackupPrefix + when.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".db");
}

// Returns nullopt when the file may be restored, else the reason for refusing it. The cheap tests
// come first, and the whole-file check runs last.
std::optional<QString> BackupService::checkBackupFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return kNotABackup;
    // The length is given because the sixteenth byte is a zero: built from the literal alone, the
    // array would stop at 15 bytes and never match.
    static const QByteArray header("SQLite format 3\0", 16);
    if (file.read(16) != header)
        return kNotABackup;
    file.close();
    try {
        // Opened read-only, so checking does not alter the user's file.
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement tables(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'products'");
        if (!tables.executeStep() || tables.getColumn(0).getInt() == 0)
            return kNotABackup;
        // An equal or older schema version passes; only a file from a newer schema is refused.
        if (db.execAndGet("PRAGMA user_version").getInt() > migration::kSchemaVersion)
            return kNewerBackup;
        // quick_check gives the single row "ok" for a sound file, otherwise rows describing
        // problems, so the first row is enough.
        if (db.execAndGet("PRAGMA quick_check").getString() != "ok")
            return kDamagedBackup;
    } catch (const std::exception&) {
        return kDamagedBackup;
    }
    return std::nullopt;
}

QCoro::Task<> BackupService::pause(int ms)
{
    // With a scale of 0.5, 600 becomes 300 ms. The product is cut to a whole number, so a scale of
    // 0 skips the wait without suspending.
    const int scaled = int(ms * m_pauseScale);
    if (scaled <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(scaled);
    co_await timer;
}

QCoro::Task<std::optional<QString>> BackupService::exportLocalBackup()
{
    try {
        QCoro::Task<QString> pathTask = m_database->getDatabasePath();
        const QString databasePath = co_await pathTask;
        if (!QFileInfo::exists(databasePath))
            co_return kMissingDatabase;
        const QString proposed = backupFileName(now());
        auto* selector = platform::Platform::fileSelector();
        // Having no file selector on the platform ends the same way as the user dismissing the
        // dialog: kCancelled.
        const QString target = selector ? selector->saveFile(kSaveDialogTitle, proposed, {}) : QString();
        if (target.isEmpty())
            co_return kCancelled;
        QCoro::Task<bool> copy = m_database->copyDatabaseFileTo(target);
        const bool copied = co_await copy;
        if (!copied)
            co_return QStringLiteral("تعذر حفظ النسخة الاحتياطية في: %1").arg(target);
        co_return std::nullopt;
    } catch (...) {
        co_return errorText(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> BackupService::restoreFromBackup()
{
    try {
        auto* selector = platform::Platform::fileSelector();
        const QString source = selector ? selector->openFile(QString(), {}) : QString();
        if (source.isEmpty())
            co_return kCancelled;
        QCoro::Task<std::optional<QString>> restore = performRestoreOperation(source);
        const std::optional<QString> result = co_await restore;
        co_return result;
    } catch (...) {
        co_return errorText(std::current_exception());
    }
}

// An exception before the try block passes to the caller, and both callers turn it into a text.
// From there on, failures are caught here so that the database can be reopened.
QCoro::Task<std::optional<QString>> BackupService::performRestoreOperation(QString sourcePath)
{
    QCoro::Task<QString> pathTask = m_database->getDatabasePath();
    const QString databasePath = co_await pathTask;

    // Nothing is touched unless the chosen file is a database of ours.
    if (const auto refused = checkBackupFile(sourcePath))
        co_return refused;

    auto& progress = RestoreProgress::instance();
    // These two flags decide the recovery. Not closed: the connection was never given up. Closed
    // but not replaced: the old file is reopened. Replaced: the old file is gone, so there is
    // nothing to go back to.
    bool closed = false;
    bool replaced = false;
    // Kept for after the catch block, because C++ forbids co_await inside a handler and the
    // recovery has to await the reopening.
    std::optional<QString> failure;
    const QString staged = stagingPath(databasePath);
    try {
        progress.openRestore();
        progress.setStep(0.1, QStringLiteral("تجهيز بيئة الصيانة..."));
        // Staged beside the database file, so the swap below is one rename
        // within one folder.
        QFile::remove(staged);
        // QFile::copy refuses to overwrite, hence the removal of any leftover first. Copying
        // rather than moving leaves the user's chosen file where it was.
        if (!QFile::copy(sourcePath, staged))
            throw std::runtime_error(QStringLiteral("تعذر نسخ الملف المختار: %1").arg(sourcePath).toStdString());
        QCoro::Task<> p1 = pause(500);
        co_await p1;

        progress.setStep(0.3, QStringLiteral("إغلاق الاتصالات الحالية..."));
        // The close must finish before the swap: a connection still open would keep working on the
        // old file after the rename.
        QFuture<void> closing = m_database->db().close();
        co_await closing;
        closed = true;
        QCoro::Task<> p2 = pause(600);
        co_await p2;

        progress.setStep(0.5, QStringLiteral("استبدال ملف قاعدة البيانات..."));
        if (!replaceFile(staged, databasePath))
            throw std::runtime_error(QStringLiteral("تعذر استبدال ملف قاعدة البيانات").toStdString());
        replaced = true;
        QCoro::Task<> p3 = pause(800);
        co_await p3;

        progress.setStep(0.7, QStringLiteral("فهرسة البيانات الجديدة..."));
        QCoro::Task<> reopen = m_database->reInitDatabase();
        co_await reopen;
        QCoro::Task<> p4 = pause(600);
        co_await p4;

        progress.setStep(1.0, QStringLiteral("اكتملت العملية بنجاح!"));
        QCoro::Task<> p5 = pause(800);
        co_await p5;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure) {
        // Does nothing after a successful swap, since the rename has already taken the staged name
        // away.
        QFile::remove(staged);
        // The old file is still in place when the swap did not happen: open
        // it again so the program goes on working on the shop's data.
        if (closed && !replaced) {
            // A failure to reopen is only logged; the caller still receives the error that stopped
            // the restore.
            try {
                QCoro::Task<> reopen = m_database->reInitDatabase();
                co_await reopen;
            } catch (...) {
                qCDebug(lcBackup).noquote()
                    << QStringLiteral("Reopen after failed restore: %1").arg(errorText(std::current_exception()));
            }
        }
        progress.close();
        co_return failure;
    }
    progress.close();
    // When m_restart is set it replaces the signal, so only one of the two asks for the restart.
    if (m_restart)
        m_restart();
    else
        emit restartRequested();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> BackupService::restoreFromGoogleDrive(QString fileId)
{
    auto& progress = RestoreProgress::instance();
    try {
        progress.openDownload();
        QCoro::Task<QString> download = drive().downloadBackup(fileId);
        const QString result = co_await download;
        progress.close();
        // The download gives one string for three outcomes: empty for a failure without details, a
        // message beginning with the Arabic word for "failed", or the path of the downloaded file.
        if (result.isEmpty())
            co_return kDownloadFailed;
        if (result.startsWith(QStringLiteral("فشل")))
            co_return result;
        QCoro::Task<std::optional<QString>> restore = performRestoreOperation(result);
        const std::optional<QString> restored = co_await restore;
        // The downloaded file is only a temporary source, so it is removed whether the restore
        // succeeded or was refused.
        if (QFileInfo::exists(result))
            QFile::remove(result);
        co_return restored;
    } catch (...) {
        progress.close();
        co_return errorText(std::current_exception());
    }
}

void BackupService::exportLocalBackupFromView()
{
    // The pointer is a parameter, not a capture, because parameters are copied into the
    // coroutine's frame while the lambda itself is gone after this statement. The first use needs
    // no check, as a QCoro task runs at once up to its first suspension; after the await the
    // service may have been destroyed.
    [](QPointer<BackupService> self) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> work = self->exportLocalBackup();
        const std::optional<QString> error = co_await work;
        if (self)
            emit self->finished(QStringLiteral("export"), error.value_or(QString()));
    }(this);
}

void BackupService::restoreFromBackupFromView()
{
    [](QPointer<BackupService> self) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> work = self->restoreFromBackup();
        const std::optional<QString> error = co_await work;
        if (self)
            emit self->finished(QStringLiteral("restore"), error.value_or(QString()));
    }(this);
}

void BackupService::restoreFromGoogleDriveFromView(const QString& fileId)
{
    [](QPointer<BackupService> self, QString id) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> work = self->restoreFromGoogleDrive(id);
        const std::optional<QString> error = co_await work;
        if (self)
            emit self->finished(QStringLiteral("restoreDrive"), error.value_or(QString()));
    }(this, fileId);
}

// ---- automatic backup ---------------------------------------------------------------

void BackupService::cancelTimer()
{
    m_autoBackupTimer.stop();
    // The kind must change together with the timer, since timerIntervalMs and onTimer read it
    // rather than the timer's own state.
    m_timerKind = TimerKind::None;
}

// Gives the full interval, not the time left, or -1 when no timer is set: a 60-minute period gives
// 3600000.
qint64 BackupService::timerIntervalMs() const
{
    return m_timerKind == TimerKind::None ? -1 : qint64(m_autoBackupTimer.intervalAsDuration().count());
}

// Runs at start and after each change of the two settings, so it first drops the old timer;
// switching backups off then simply returns.
void BackupService::setupAutoBackup()
{
    cancelTimer();
    if (!m_settings->isGoogleDriveAutoBackupEnabled())
        return;
    const QString frequency = m_settings->googleDriveAutoBackupFrequency();
    if (frequency == QLatin1String("off"))
        return;
    // Any value other than "off" and "daily" counts as weekly.
    const int periodMinutes = frequency == QLatin1String("daily") ? kDailyMinutes : kWeeklyMinutes;

    const QDateTime last = m_settings->lastGoogleDriveBackupTime();
    if (last.isValid()) {
        const QDateTime due = last.addSecs(qint64(periodMinutes) * 60);
        const QDateTime current = now();
        // With a period of 1440 minutes and a backup made 20 hours ago, 4 hours remain and the
        // one-shot gets 14400000 ms. Exactly at the due time the delay is 0, so the backup still
        // goes through the timer.
        if (!(current > due)) {
            startOneShot(current.msecsTo(due), periodMinutes);
            return;
        }
    }
    // Reached when no backup time is known or the backup is overdue. The task is not awaited, so
    // the period counts from now, not from the end of the upload.
    performAutoBackup();
    startPeriodicTimer(periodMinutes);
}

void BackupService::startOneShot(qint64 delayMs, int periodMinutes)
{
    cancelTimer();
    // Kept for onTimer, which needs the period when the one-shot has fired.
    m_periodMinutes = periodMinutes;
    m_autoBackupTimer.setSingleShot(true);
    m_autoBackupTimer.start(std::chrono::milliseconds(std::max<qint64>(0, delayMs)));
    m_timerKind = TimerKind::OneShot;
}

void BackupService::startPeriodicTimer(int minutes)
{
    cancelTimer();
    m_periodMinutes = minutes;
    m_autoBackupTimer.setSingleShot(false);
    m_autoBackupTimer.start(std::chrono::minutes(minutes));
    m_timerKind = TimerKind::Periodic;
}

void BackupService::onTimer()
{
    const bool wasOneShot = m_timerKind == TimerKind::OneShot;
    performAutoBackup();
    // A pending one-shot hands over to the periodic timer.
    if (wasOneShot)
        startPeriodicTimer(m_periodMinutes);
}

QCoro::Task<> BackupService::performAutoBackup()
{
    try {
        Drive d = drive();
        // An unset isSignedIn counts as signed out. The attempt is then skipped silently and comes
        // round again with the next period.
        if (!d.isSignedIn || !d.isSignedIn())
            co_return;
        QCoro::Task<std::optional<QString>> upload = d.uploadBackup();
        const std::optional<QString> error = co_await upload;
        if (error)
            co_return;
        const QString when = now().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        QVariantMap options{
            {QStringLiteral("backgroundColor"), QColor::fromRgba(qRgba(0x34, 0xA8, 0x53, 200))},
            {QStringLiteral("colorText"), QColor(Qt::white)},
            {QStringLiteral("icon"), QStringLiteral("cloud_done")},
            {QStringLiteral("margin"), 15},
            {QStringLiteral("duration"), 4000},
            {QStringLiteral("snackPosition"), QStringLiteral("top")},
        };
        AppSnackbar::instance().show(QStringLiteral("نسخ احتياطي تلقائي"),
                                     QStringLiteral("تم رفع نسخة احتياطية إلى جوجل درايف ✅\nبتاريخ: %1").arg(when),
                                     options);
    } catch (...) {
        // The automatic backup reports nothing; the timer keeps running.
    }
}

} // namespace mervato
