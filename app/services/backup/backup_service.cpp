#include "services/backup/backup_service.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/write_causes.h"
#include "data/database/app_database.h"
#include "data/database/database_error.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup_activity.h"
#include "services/backup/cloud_backups.h"
#include "services/backup/disk/held_folder.h"
#include "services/backup/restore_rebuild.h"
#include "services/backup/work_folder.h"
#include "services/database/database_service.h"
#include "services/drive/google_drive_service.h"
#include "services/settings/settings_service.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstdio>
#include <sqlite3.h>

namespace mervato {

// ---- RestoreProgress ----------------------------------------------------------

RestoreProgress& RestoreProgress::instance()
{
    static RestoreProgress* progress = new RestoreProgress();
    return *progress;
}

RestoreProgress* RestoreProgress::create(QQmlEngine*, QJSEngine*)
{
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

void RestoreProgress::setStep(double fraction, const QString& status)
{
    m_fraction = fraction;
    m_status = status;
    emit changed();
}

void RestoreProgress::close()
{
    if (m_mode == QLatin1String("none"))
        return;
    m_mode = QStringLiteral("none");
    emit changed();
}

// ---- BackupService ----------------------------------------------------------------

namespace {

using backup::removeSideFiles;
using backup::removeWithSideFiles;

// Syncs the folders a rename of `from` to `to` changed: 0, or the error
// number the disk gave. A rename stays on one disk: `to` is a file on both.
int syncRenamed(const QString& from, const QString& to)
{
    const QString toFolder = QFileInfo(to).absolutePath();
    const QString fromFolder = QFileInfo(from).absolutePath();
    if (const int error = backup::syncFolder(toFolder, to))
        return error;
    return fromFolder == toFolder ? 0 : backup::syncFolder(fromFolder, to);
}

// The words of a swap that failed with `error`, or that the disk was not
// seen to take.
QString swapFailed(int error)
{
    return BackupService::kSwapFailed.arg(causes::ofSystemError(error).value_or(causes::kUnknown));
}

// How a file was put in another's place: the error of the rename (0: it
// took the place), and that of the sync of the folders it touched (0: the
// disk holds it).
struct Replaced {
    int renameError = 0;
    int syncError = 0;
    bool renamed() const { return renameError == 0; }
};

// Puts the file at `from` in the place of `to` (through `swap`, one rename
// when there is none), then syncs both folders the rename touched;
// `afterRename` is told in between. rename(2) swaps the directory entry in
// one step: the database file is either the old one or the whole new one,
// never a half-copied mix. A rename the disk was not seen to take may or
// may not be there when the disk comes back.
Replaced replaceFile(const QString& from, const QString& to, const BackupService::SwapFile& swap = {},
                     const std::function<void()>& afterRename = {})
{
    const int error = swap
        ? swap(from, to)
        : (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno);
    if (error != 0)
        return {error, 0};
    if (afterRename)
        afterRename();
    return {0, syncRenamed(from, to)};
}

// A safety copy that could not be put back in the database file's place is
// the only copy left of the shop's previous data: its folder stays.
void keepSafetyCopy(backup::WorkFolder& work, const QString& safety)
{
    work.keep();
    qCDebug(lcBackup).noquote() << QStringLiteral("Restore: the previous data is kept in %1").arg(safety);
}

// A safety copy put back whose rename the disk was not seen to hold
// (`error`): the work folder stays, so that the next start settles what
// the disk holds then.
void keepUntilSettled(backup::WorkFolder& work, int error)
{
    work.keep();
    qCDebug(lcBackup).noquote() << QStringLiteral(
                                       "Restore: putting the previous data back is not known on the disk (%1)")
                                       .arg(backup::systemWords(error));
}

// The words for the system's error `error`.
QString causeOf(int error)
{
    return causes::ofSystemError(error).value_or(causes::kUnknown);
}

// The program's restart, installed by the shell's layer.
BackupService::RestartHandler& programRestart()
{
    static BackupService::RestartHandler restart;
    return restart;
}

// The data service the registry holds now (a restart replaces it).
DatabaseService* currentDatabase()
{
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

// The end of a restore, once the restored file is open: the restart. The
// safety copy goes when the restored shop opened; otherwise it is put back
// (`afterPutBack` told once it is renamed back, before its sync) and
// opened, the user is told (the screen that started the restore is gone)
// and the program restarts on the old shop.
// Holds only what it was handed: the restart disposes the backup service.
// Whether the work folder must stay for the next start: the safety copy put
// back, but the disk not seen to hold it.
QCoro::Task<bool> completeRestore(BackupService::RestartHandler restart, std::function<void()> afterPutBack,
                                  QString databasePath, QString safety)
{
    bool opened = false;
    QString why;
    try {
        QCoro::Task<bool> restarting = restart();
        opened = co_await restarting;
    } catch (...) {
        why = errorText(std::current_exception());
    }
    if (opened) {
        removeWithSideFiles(safety);
        // The screen that started the restore is gone: the notice tells the
        // user, over the restored shop, that it worked.
        notices::success(BackupService::kRestoreDoneTitle, BackupService::kRestoreDone);
        co_return false;
    }
    qCDebug(lcBackup).noquote()
        << QStringLiteral("Restore: the restored data did not open, putting the previous data back %1").arg(why);
    DatabaseService* database = currentDatabase();
    // How the safety copy went back.
    Replaced back;
    try {
        if (database) {
            QFuture<void> closing = database->closeConnection();
            co_await closing;
        }
        removeSideFiles(databasePath);
        back = replaceFile(safety, databasePath, {}, afterPutBack);
        if (!back.renamed())
            throw std::runtime_error(QStringLiteral("the safety copy could not be put back: %1")
                                         .arg(backup::systemWords(back.renameError))
                                         .toStdString());
        if (database) {
            QCoro::Task<> reopen = database->reInitDatabase();
            co_await reopen;
        }
    } catch (...) {
        why = errorText(std::current_exception());
        qCDebug(lcBackup).noquote() << QStringLiteral("Restore: putting the previous data back failed: %1").arg(why);
    }
    // The previous data is said to be back only once the disk holds it.
    if (!back.renamed())
        notices::error(BackupService::kRestoreNotUndone.arg(causeOf(back.renameError)));
    else if (back.syncError != 0)
        notices::error(BackupService::kRestoreBackNotSynced.arg(causeOf(back.syncError)));
    else
        notices::error(why.isEmpty() ? BackupService::kRestoreUndone
                                     : BackupService::kRestoreUndone + QLatin1Char('\n') + why);
    try {
        QCoro::Task<bool> again = restart();
        co_await again;
    } catch (...) {
        qCDebug(lcBackup).noquote()
            << QStringLiteral("Restart Initialization Error: %1").arg(errorText(std::current_exception()));
    }
    co_return back.renamed() && back.syncError != 0;
}

} // namespace

// What an upload holds while it runs: its claim on the backup work, the
// folder of its copy of the shop and its watch on the drive's close. Ended
// by the upload, or by a close (this service's or the drive's) when that
// comes first.
struct BackupService::CloudUpload {
    BackupActivity::Ticket ticket;
    std::unique_ptr<QTemporaryDir> folder;
    QMetaObject::Connection driveClosing;
    bool ended = false;

    // Lets go of all it holds; gives the folder it removed, if any.
    QString end()
    {
        ended = true;
        QObject::disconnect(driveClosing);
        QString path;
        if (folder) {
            path = folder->path();
            folder->remove();
        }
        ticket.release();
        return path;
    }
};

BackupService::BackupService(QObject* parent)
    : QObject(parent)
    , m_disk(backup::systemDisk())
{
    auto& registry = ServiceRegistry::instance();
    m_database = registry.find<DatabaseService>();
    m_settings = registry.find<SettingsService>();
    m_store = &KeyValueStore::instance();
    m_drive =
        std::make_shared<RegisteredDrive>([] { return ServiceRegistry::instance().findOrNull<GoogleDriveService>(); });
    m_autoBackupTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_autoBackupTimer, &QTimer::timeout, this, &BackupService::onTimer);
}

BackupService::~BackupService()
{
    onClose();
}

void BackupService::onInit()
{
    setupAutoBackup();
    connect(m_settings, &SettingsService::isGoogleDriveAutoBackupEnabledChanged, this, &BackupService::setupAutoBackup);
    connect(m_settings, &SettingsService::googleDriveAutoBackupFrequencyChanged, this, &BackupService::setupAutoBackup);
}

void BackupService::onClose()
{
    cancelTimer();
    m_closed = true;
    endUpload();
}

void BackupService::endUpload()
{
    if (!m_upload)
        return;
    const std::shared_ptr<CloudUpload> upload = std::exchange(m_upload, nullptr);
    const QString folder = upload->end();
    // The copy may still be on its way into the folder: the data service's
    // worker removes the folder again once the jobs before it have run.
    if (!folder.isEmpty() && m_database)
        m_database->db().run([folder](SQLite::Database&) { QDir(folder).removeRecursively(); });
    emit isUploadingChanged();
}

backup::ShopFiles BackupService::shopFiles() const
{
    backup::ShopFiles files;
    if (m_store && m_store->isOpen())
        files.settings = {m_store->filePath(), m_store->backupPath()};
    if (auto* auth = ServiceRegistry::instance().findOrNull<AuthService>())
        files.logo = auth->companyProfile().value(QStringLiteral("logo_path")).toString();
    files.pictures = AppDatabase::productImagesFolder();
    return files;
}

QString BackupService::backupFileName(const QDateTime& when)
{
    return GoogleDriveService::kBackupPrefix + when.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".db");
}

namespace {

// The words for what a step at the target found there; none when it found
// nothing more than an error number tells.
std::optional<QString> foundWords(backup::Result::Found found)
{
    using Found = backup::Result::Found;
    switch (found) {
    case Found::Nothing: return std::nullopt;
    case Found::OpenReading: return causes::kOpenElsewhereReading;
    case Found::OpenWriting: return causes::kOpenElsewhere;
    case Found::MountedThere: return causes::kMountedThere;
    case Found::OthersFile: return causes::kOthersFileInSharedFolder;
    case Found::OthersFileClosed: return causes::kOthersFileClosed;
    case Found::Link: return causes::kLinkNotFollowed;
    case Found::LinkLoop: return causes::kLinkLoop;
    case Found::FolderUnmounted: return causes::kFolderUnmounted;
    case Found::FolderCovered: return causes::kFolderCovered;
    case Found::FolderLinked: return causes::kFolderLinked;
    case Found::FolderMoved: return causes::kFolderMoved;
    case Found::FolderReplaced: return causes::kFolderReplaced;
    // Said by the message itself (exportFailureText), the cause the disk's.
    case Found::RenamedNotSynced: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString BackupService::failureCause(const backup::Result& result, const QString& target, const QString& databasePath,
                                    bool* shops)
{
    using Kind = backup::Result::Kind;
    // What kept the shop's file from being read is the shop's, not the
    // target's.
    *shops = result.kind == Kind::Busy || result.kind == Kind::Unreadable;
    if (*shops) {
        const int code =
            result.sqliteCode != 0 ? result.sqliteCode : (result.kind == Kind::Busy ? SQLITE_BUSY : SQLITE_CORRUPT);
        return DatabaseError::sqliteCause(code, databasePath)
            .value_or(DatabaseError::sqliteCause(SQLITE_CORRUPT, databasePath).value_or(QString()));
    }
    // What refused is named: the target, or the file beside it that refused.
    const bool beside =
        !result.at.isEmpty() && QFileInfo(result.at).absoluteFilePath() != QFileInfo(target).absoluteFilePath();
    const auto named = [&](const QString& cause) {
        return beside ? causes::kAtFileBeside.arg(cause, causes::pathInText(result.at)) : cause;
    };
    if (const std::optional<QString> found = foundWords(result.found))
        return named(*found);
    switch (result.kind) {
    case Kind::LiveShop: return kTargetIsTheShop;
    case Kind::ShopSideFile: return kTargetBesideTheShop;
    case Kind::ShopSettings: return kTargetIsTheSettings;
    case Kind::ShopLogo: return kTargetIsTheLogo;
    case Kind::ProductPicture: return kTargetIsAProductPicture;
    case Kind::NotAFile: return result.systemError == EISDIR ? causes::kIsAFolder : kTargetNotAFile;
    case Kind::Refused: {
        const restore::Refusal refusal = result.refusal.value_or(restore::Refusal{});
        switch (refusal.kind) {
        case restore::Refusal::Kind::Unsound: return kRestoreWouldRefuse + QLatin1Char('\n') + refusal.detail;
        case restore::Refusal::Kind::Newer: return kShopTooNewToRestore;
        default: return kShopNotRestorable;
        }
    }
    default: {
        // What SQLite said of the file at the target (an older backup another
        // program holds, a disk failing), else what the system said, told
        // by what the path shows.
        const int primary = result.sqliteCode & 0xff;
        std::optional<QString> known;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            known = causes::kOpenElsewhere;
        if (!known)
            known = causes::ofSystemError(result.systemError, beside ? result.at : target);
        if (!known && result.sqliteCode != 0)
            known = DatabaseError::sqliteCause(result.sqliteCode, target);
        return named(known.value_or(causes::ofPath(target, QFileInfo(databasePath).size()).value_or(causes::kUnknown)));
    }
    }
}

QString BackupService::exportFailureText(const backup::Result& result, const QString& target,
                                         const QString& databasePath)
{
    bool shops = false;
    const QString cause = failureCause(result, target, databasePath, &shops);
    if (shops)
        return kShopNotCopied.arg(causes::pathInText(databasePath), cause);
    // Renamed already: the older backup may be gone from its name.
    if (result.found == backup::Result::Found::RenamedNotSynced)
        return kNotSureSavedAt.arg(causes::pathInText(target), cause);
    return kNotSavedAt.arg(causes::pathInText(target), cause);
}

std::optional<QString> BackupService::checkBackupFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return kNotABackup;
    QTemporaryDir folder;
    if (!folder.isValid())
        return folder.errorString();
    const QString copy = folder.filePath(QStringLiteral("chosen.db"));
    if (const backup::Result staged = restore::stageCopy(path, copy, *backup::systemDisk()); !staged.isDone())
        return stageFailureText(staged, path, folder.path());
    return rebuildStagedCopy(copy, folder.filePath(QStringLiteral("rebuilt.db")), folder.path());
}

namespace {

// The words for the system's error `error` met at the file `at`.
QString causeAt(int error, const QString& at)
{
    return causes::ofSystemError(error, at).value_or(causes::ofPath(at).value_or(causes::kUnknown));
}

} // namespace

QString BackupService::stageFailureText(const backup::Result& staged, const QString& chosen, const QString& folder)
{
    const QString cause = causeAt(staged.systemError, staged.at);
    for (const QString& suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        if (staged.at == chosen + suffix)
            return kChosenNotRead.arg(causes::pathInText(staged.at), cause);
    }
    return kChosenNotCopied.arg(causes::pathInText(folder), cause);
}

std::optional<QString> BackupService::rebuildStagedCopy(const QString& copy, const QString& target,
                                                        const QString& folder)
{
    const std::optional<restore::Refusal> refusal = restore::rebuild(copy, target);
    if (!refusal)
        return std::nullopt;
    switch (refusal->kind) {
    case restore::Refusal::Kind::Damaged: return kDamagedBackup;
    case restore::Refusal::Kind::Newer: return kNewerBackup;
    case restore::Refusal::Kind::Unsound: return kUnsoundBackup + QLatin1Char('\n') + refusal->detail;
    case restore::Refusal::Kind::DiskFailed:
        return kChosenNotChecked.arg(causes::pathInText(folder), causeAt(refusal->systemError, folder));
    case restore::Refusal::Kind::NotABackup: break;
    }
    return kNotABackup;
}

namespace {

// Why the safety copy of the shop at `databasePath` (made at `safety`)
// failed with `result`: the disk's words (its own copy's, or the shop's
// read as it is), or what kept the shop from being copied.
QString safetyCopyFailure(const backup::Result& result, const QString& safety, const QString& databasePath)
{
    if (result.kind == backup::Result::Kind::NotWritten && result.systemError != 0)
        return causeAt(result.systemError, result.at.isEmpty() ? safety : result.at);
    bool shops = false;
    return BackupService::failureCause(result, safety, databasePath, &shops);
}

} // namespace

QCoro::Task<> BackupService::pause(int ms)
{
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
        QString target;
        if (selector) {
            QFuture<QString> choice = platform::saveFileLater(*selector, kSaveDialogTitle, proposed, {});
            target = co_await choice;
        }
        if (target.isEmpty())
            co_return kCancelled;
        QCoro::Task<backup::Result> copy =
            m_database->takeBackup(target, backup::Check::AsARestoreTakesIt, shopFiles());
        const backup::Result copied = co_await copy;
        if (!copied.isDone())
            co_return exportFailureText(copied, target, databasePath);
        co_return std::nullopt;
    } catch (...) {
        co_return errorText(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> BackupService::restoreFromBackup()
{
    try {
        // Never a dialog inside the caller's handler: it opens once the
        // caller has returned.
        auto* selector = platform::Platform::fileSelector();
        QString source;
        if (selector) {
            QFuture<QString> choice = platform::openFileLater(*selector, QString(), {});
            source = co_await choice;
        }
        if (source.isEmpty())
            co_return kCancelled;
        QCoro::Task<std::optional<QString>> restore = performRestoreOperation(source);
        const std::optional<QString> result = co_await restore;
        co_return result;
    } catch (...) {
        co_return errorText(std::current_exception());
    }
}

QCoro::Task<std::optional<QString>> BackupService::performRestoreOperation(QString sourcePath)
{
    // No automatic backup starts while the database file is being replaced.
    const BackupActivity::Ticket busy = BackupActivity::instance().begin(BackupActivity::Kind::Restore);
    QCoro::Task<QString> pathTask = m_database->getDatabasePath();
    const QString databasePath = co_await pathTask;
    if (!QFileInfo(sourcePath).isFile())
        co_return kNotABackup;

    DatabaseService* database = m_database;
    // Every file the restore makes goes into a new folder of its own beside
    // the database file (on its file system, so that the swap below is one
    // rename): whatever the chosen file is named, and whatever an earlier,
    // interrupted restore left, nothing of the user's is written over or
    // removed. The folder goes when the restore ends, unless it still holds
    // the only copy of the shop's previous data.
    // Its lock is held while the restore runs: a start of the program
    // meanwhile leaves the folder alone (restore::settleRestoreLeftovers). The
    // system lets it go however this process ends.
    const std::unique_ptr<backup::WorkFolder> work = restore::makeHeldWorkFolder(databasePath);
    if (!work)
        co_return kNoWorkFolder;
    const QString staged = work->filePath(restore::kStagedName);
    const QString copy = work->filePath(restore::kCopyName);
    const QString safety = work->filePath(restore::kSafetyName);
    // The folder the user knows the work folder's disk by.
    const QString shopFolder = QFileInfo(databasePath).absolutePath();
    auto& progress = RestoreProgress::instance();
    bool closed = false;
    bool swapTried = false;
    std::optional<QString> failure;
    try {
        progress.openRestore();
        progress.setStep(0.1, QStringLiteral("تجهيز بيئة الصيانة..."));
        // The chosen file is only read: its copy is checked and upgraded,
        // and its rows go into the staged file. All of it off the screen
        // thread.
        // A disk that fails the copy (or gives no room for it) is no fault
        // of the chosen file: its words are the disk's.
        const std::shared_ptr<const backup::DiskCalls> disk = m_disk;
        if (const backup::Result copied = restore::stageCopy(sourcePath, copy, *disk); !copied.isDone()) {
            removeWithSideFiles(copy);
            progress.close();
            co_return stageFailureText(copied, sourcePath, shopFolder);
        }
        QFuture<std::optional<QString>> checking =
            QtConcurrent::run(&BackupService::rebuildStagedCopy, copy, staged, shopFolder);
        const std::optional<QString> refused = co_await checking;
        removeWithSideFiles(copy);
        if (refused) {
            progress.close();
            co_return refused;
        }
        // The live data as it is now, through the open connection; a shop
        // SQLite cannot read whole is copied as it is (its only use is to
        // put back what was there).
        QCoro::Task<backup::Result> copying = database->takeBackup(safety, backup::Check::Whole);
        backup::Result safetyCopy = co_await copying;
        if (safetyCopy.kind == backup::Result::Kind::Unreadable) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("The shop does not read whole (%1): copied as it is").arg(safetyCopy.reason);
            QFuture<backup::Result> asItIs = QtConcurrent::run(
                [databasePath, safety, disk] { return restore::stageCopy(databasePath, safety, *disk); });
            safetyCopy = co_await asItIs;
        }
        if (!safetyCopy.isDone()) {
            progress.close();
            co_return kSafetyCopyFailed.arg(safetyCopyFailure(safetyCopy, safety, databasePath));
        }
        QCoro::Task<> p1 = pause(500);
        co_await p1;

        progress.setStep(0.3, QStringLiteral("إغلاق الاتصالات الحالية..."));
        QFuture<void> closing = database->closeConnection();
        co_await closing;
        closed = true;
        // A journal left beside the database would be replayed into the
        // restored file when it opens.
        if (!removeSideFiles(databasePath))
            throw std::runtime_error(QStringLiteral("تعذر حذف ملفات السجل بجوار قاعدة البيانات").toStdString());
        QCoro::Task<> p2 = pause(600);
        co_await p2;

        progress.setStep(0.5, QStringLiteral("استبدال ملف قاعدة البيانات..."));
        swapTried = true;
        // Done once the disk holds it.
        const Replaced swapped = replaceFile(staged, databasePath, m_swap);
        if (const int swapError = swapped.renamed() ? swapped.syncError : swapped.renameError)
            throw std::runtime_error(swapFailed(swapError).toStdString());
        QCoro::Task<> p3 = pause(800);
        co_await p3;

        progress.setStep(0.7, QStringLiteral("فهرسة البيانات الجديدة..."));
        QCoro::Task<> reopen = database->reInitDatabase();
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
        if (closed) {
            // Once the swap was tried the database file may be anything: the
            // safety copy goes back in its place. Then the previous data
            // opens again, so the program goes on working on the shop's data.
            if (swapTried)
                failure = putSafetyCopyBack(*work, safety, databasePath, *failure);
            try {
                QCoro::Task<> reopen = database->reInitDatabase();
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
    RestartHandler restart = m_restart ? m_restart : programRestart();
    if (!restart) {
        restart = []() -> QCoro::Task<bool> { co_return false; };
    }
    // Nothing of this service is touched from here on: the restart disposes it.
    QCoro::Task<bool> completing = completeRestore(std::move(restart), m_afterPutBack, databasePath, safety);
    const bool notSettled = co_await completing;
    // Removed once the restored shop opened, put back when it did not.
    if (notSettled)
        work->keep();
    else if (QFileInfo::exists(safety))
        keepSafetyCopy(*work, safety);
    co_return std::nullopt;
}

// Puts the safety copy back at the database's path after a swap that
// failed, and returns the restore's failure `failure` with what became of
// the shop's previous data before it.
QString BackupService::putSafetyCopyBack(backup::WorkFolder& work, const QString& safety, const QString& databasePath,
                                         const QString& failure) const
{
    removeSideFiles(databasePath);
    const Replaced back = replaceFile(safety, databasePath, {}, m_afterPutBack);
    if (!back.renamed()) {
        keepSafetyCopy(work, safety);
        return failure;
    }
    if (back.syncError != 0) {
        // Put back, but not known on the disk: said so, and the work folder
        // stays for the next start.
        keepUntilSettled(work, back.syncError);
        return kRestoreBackNotSynced.arg(causeOf(back.syncError)) + QLatin1Char('\n') + failure;
    }
    return kRestoreUndone + QLatin1Char('\n') + failure;
}

QCoro::Task<std::optional<QString>> BackupService::restoreFromGoogleDrive(QString fileId)
{
    const BackupActivity::Ticket busy = BackupActivity::instance().begin(BackupActivity::Kind::Restore);
    auto& progress = RestoreProgress::instance();
    // The downloaded copy, in a work folder of the restore's.
    QString downloaded;
    try {
        progress.openDownload();
        QCoro::Task<WriteResult<QString>> download = downloadFromDrive(fileId);
        const WriteResult<QString> result = co_await download;
        progress.close();
        // A failure is told by its kind, whatever its words say; one
        // without words of its own reads as the general one.
        if (!result.isDone())
            co_return result.text().isEmpty() ? CloudBackups::kDownloadFailed : result.text();
        downloaded = result.value();
        QCoro::Task<std::optional<QString>> restore = performRestoreOperation(downloaded);
        const std::optional<QString> restored = co_await restore;
        restore::removeWorkFile(downloaded);
        co_return restored;
    } catch (...) {
        progress.close();
        if (!downloaded.isEmpty())
            restore::removeWorkFile(downloaded);
        co_return errorText(std::current_exception());
    }
}

QCoro::Task<WriteResult<QString>> BackupService::downloadFromDrive(QString fileId)
{
    const std::shared_ptr<CloudBackups> drive = m_drive;
    QPointer<DatabaseService> database = m_database;
    QString target;
    std::optional<QString> failure;
    try {
        if (!database)
            throw std::runtime_error(kMissingDatabase.toStdString());
        QCoro::Task<QString> pathRead = database->getDatabasePath();
        const QString databasePath = co_await std::move(pathRead);
        const QString folder = restore::makeWorkFolder(databasePath);
        if (folder.isEmpty())
            throw std::runtime_error("no folder for the download could be made beside the database file");
        target = QDir(folder).filePath(restore::downloadName(databasePath));
        QCoro::Task<std::optional<QString>> downloading = drive->download(fileId, target);
        failure = co_await std::move(downloading);
    } catch (...) {
        failure = GoogleDriveService::downloadMessage(errorText(std::current_exception()));
    }
    if (failure) {
        if (!target.isEmpty())
            restore::removeWorkFile(target);
        co_return WriteResult<QString>::failed(*failure);
    }
    co_return WriteResult<QString>::done(target);
}

// ---- the cloud upload ---------------------------------------------------------------

QCoro::Task<std::optional<QString>> BackupService::uploadToDrive()
{
    const std::shared_ptr<CloudBackups> drive = m_drive;
    if (!drive->isSignedIn())
        co_return GoogleDriveService::kLinkFirst;
    if (m_closed || drive->isClosed())
        co_return GoogleDriveService::kUploadInterrupted;
    // One piece of backup work at a time: never two uploads at once, none
    // during a restore or the reset of all data.
    if (m_upload || BackupActivity::instance().busy())
        co_return kBackupWorkRunning;
    auto upload = std::make_shared<CloudUpload>();
    upload->ticket = BackupActivity::instance().begin(BackupActivity::Kind::Upload);
    // While the copy is made no request of the drive's is ours to end: a
    // drive that closes says so, and the upload ends at once.
    upload->driveClosing = drive->whenClosing(this, [this, upload] {
        if (m_upload == upload)
            endUpload();
    });
    m_upload = upload;
    emit isUploadingChanged();
    QPointer<BackupService> self(this);
    std::optional<QString> result;
    try {
        QCoro::Task<std::optional<QString>> putting = putCopyIntoDrive(drive, upload);
        result = co_await std::move(putting);
    } catch (...) {
        result = GoogleDriveService::uploadMessage(errorText(std::current_exception()));
    }
    // An upload cut short by a close is never reported as anything else.
    if ((!self || upload->ended) && result)
        result = GoogleDriveService::kUploadInterrupted;
    upload->end();
    if (self && self->m_upload == upload) {
        self->m_upload.reset();
        emit self->isUploadingChanged();
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> BackupService::putCopyIntoDrive(std::shared_ptr<CloudBackups> drive,
                                                                    std::shared_ptr<CloudUpload> upload)
{
    // The registry may close and dispose this service (or the data service)
    // while a step is awaited: after every wait only the guards are used,
    // and an upload cut short is never reported as done.
    QPointer<BackupService> self(this);
    QPointer<DatabaseService> database = m_database;
    QPointer<SettingsService> settings = m_settings;
    if (!database)
        co_return kMissingDatabase;
    QCoro::Task<QString> pathRead = database->getDatabasePath();
    const QString path = co_await std::move(pathRead);
    if (!self || upload->ended || !database)
        co_return GoogleDriveService::kUploadInterrupted;
    if (!QFileInfo(path).isFile())
        co_return kMissingDatabase;

    const QDateTime backupTime = now();
    const QString name = backupFileName(backupTime);
    // The copy lives in this folder, which goes (with the copy) however the
    // upload ends.
    upload->folder = std::make_unique<QTemporaryDir>();
    if (!upload->folder->isValid())
        co_return GoogleDriveService::uploadMessage(upload->folder->errorString());
    const QString copyPath = upload->folder->filePath(name);
    // A consistent copy made on the data service's worker, between two
    // writes (the live file itself may be in the middle of one), checked as
    // the restore would take it back.
    QCoro::Task<backup::Result> copying = database->takeBackup(copyPath, backup::Check::AsARestoreTakesIt);
    const backup::Result copied = co_await std::move(copying);
    if (!self || upload->ended)
        co_return GoogleDriveService::kUploadInterrupted;
    if (!copied.isDone()) {
        // Why, as the export says it: the shop's file that could not be
        // read, or what the restore would refuse (the table, the row and
        // the column), never a network's words.
        bool shops = false;
        const QString cause = failureCause(copied, copyPath, path, &shops);
        co_return GoogleDriveService::kUploadFailedPrefix
            + (shops ? kShopNotCopied.arg(causes::pathInText(path), cause) : kCopyForUploadFailed.arg(cause));
    }

    QCoro::Task<std::optional<QString>> putting = drive->upload(name, copyPath);
    const std::optional<QString> refused = co_await std::move(putting);
    if (refused)
        co_return refused;
    // The file is in the drive: done, whatever became of this service.
    if (settings)
        settings->setLastGoogleDriveBackupTime(backupTime);
    upload->folder->remove();

    // Only now that the new backup is in may older ones go: a failed upload
    // loses nothing.
    if (!drive->isClosed()) {
        QCoro::Task<> pruning = keepNewest(drive, kCloudBackupsKept);
        co_await std::move(pruning);
    }
    co_return std::nullopt;
}

QCoro::Task<> BackupService::keepNewest(std::shared_ptr<CloudBackups> drive, int keep)
{
    // Quiet: the upload has succeeded whatever happens here; the first
    // delete that fails ends it.
    try {
        QCoro::Task<QStringList> listing = drive->backupIds();
        const QStringList ids = co_await std::move(listing);
        for (qsizetype i = keep; i < ids.size(); ++i) {
            QCoro::Task<std::optional<QString>> deleting = drive->remove(ids.at(i));
            const std::optional<QString> failed = co_await std::move(deleting);
            if (failed)
                break;
        }
    } catch (...) {
    }
}

// ---- automatic backup ---------------------------------------------------------------

void BackupService::cancelTimer()
{
    m_autoBackupTimer.stop();
    m_timerKind = TimerKind::None;
}

qint64 BackupService::timerIntervalMs() const
{
    return m_timerKind == TimerKind::None ? -1 : qint64(m_autoBackupTimer.intervalAsDuration().count());
}

void BackupService::setupAutoBackup()
{
    cancelTimer();
    if (!m_settings->isGoogleDriveAutoBackupEnabled())
        return;
    const QString frequency = m_settings->googleDriveAutoBackupFrequency();
    if (frequency == QLatin1String("off"))
        return;
    const int periodMinutes = frequency == QLatin1String("daily") ? kDailyMinutes : kWeeklyMinutes;

    const QDateTime last = m_settings->lastGoogleDriveBackupTime();
    if (last.isValid()) {
        const QDateTime due = last.addSecs(qint64(periodMinutes) * 60);
        const QDateTime current = now();
        if (!(current > due)) {
            startOneShot(current.msecsTo(due), periodMinutes);
            return;
        }
    }
    performAutoBackup();
    startPeriodicTimer(periodMinutes);
}

void BackupService::startOneShot(qint64 delayMs, int periodMinutes)
{
    cancelTimer();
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
    // A tick that falls during a restore, an upload or the reset of all
    // data, or while no account is linked, is refused by the upload and
    // passes without a word; the next one tries again.
    QPointer<BackupService> self(this);
    try {
        QCoro::Task<std::optional<QString>> upload = uploadToDrive();
        const std::optional<QString> error = co_await upload;
        if (error || !self)
            co_return;
        const QString when = now().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        QVariantMap options{
            {QStringLiteral("icon"), QStringLiteral("cloud_done")},
            {QStringLiteral("margin"), 15},
            {QStringLiteral("duration"), 4000},
            {QStringLiteral("snackPosition"), QStringLiteral("top")},
        };
        notices::show(AppSnackbar::Kind::DriveSuccess, QStringLiteral("نسخ احتياطي تلقائي"),
                      QStringLiteral("تم رفع نسخة احتياطية إلى جوجل درايف ✅\nبتاريخ: %1").arg(when), options);
    } catch (...) {
        // The automatic backup reports nothing; the timer keeps running.
    }
}

void BackupService::setProgramRestart(RestartHandler restart)
{
    programRestart() = std::move(restart);
}

} // namespace mervato
