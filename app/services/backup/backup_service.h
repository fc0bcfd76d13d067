#pragma once
// Protects the shop's data file: a backup exported to a place the user
// picks (services/backup/backup.h), a backup put into the cloud drive (by
// hand or on a daily or weekly schedule), and a restore of a chosen backup
// (from a file or from the cloud drive) followed by a restart of every
// service. A cloud backup is this service's from end to end: the busy
// guard, the copy of the shop and its check, the newest ones kept, the
// restore's work folder for a download; the cloud-drive service only signs
// in and moves files (services/drive/google_drive_service.h). A restore
// changes nothing before the chosen file has been checked and rebuilt
// (restore_rebuild.h), never writes to the chosen file, and puts the shop's
// previous data back whenever the restored file does not open or the
// restart fails. The steps in order: docs/backups.md.
#include "core/utils/clock.h"
#include "services/backup/backup.h"
#include "services/backup/cloud_backups.h"
#include "services/database/write_result.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace mervato {

namespace backup {
class WorkFolder;
}
class DatabaseService;
class SettingsService;
class KeyValueStore;

// What a restore shows while it runs: the root view draws the dialog from
// these values, so it survives the screens that started the restore.
class RestoreProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "none", "restore" (status, fraction) or "download" (cloud download).
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(double fraction READ fraction NOTIFY changed)
public:
    static RestoreProgress& instance();
    static RestoreProgress* create(QQmlEngine*, QJSEngine*);

    QString mode() const { return m_mode; }
    QString status() const { return m_status; }
    double fraction() const { return m_fraction; }

    void openRestore();
    void openDownload();
    void setStep(double fraction, const QString& status);
    void close();
    bool isOpen() const { return m_mode != QLatin1String("none"); }

signals:
    void changed();

private:
    explicit RestoreProgress(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    QString m_mode = QStringLiteral("none");
    QString m_status;
    double m_fraction = 0;
};

class BackupService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    // An upload to the cloud drive runs (asked for by hand or by the schedule).
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)
public:
    static inline const QString kMissingDatabase = QStringLiteral("قاعدة البيانات غير موجودة");
    static inline const QString kCancelled = QStringLiteral("تم إلغاء العملية");
    // The cloud's words, for the service's callers.
    static inline const QString& kDownloadFailed = CloudBackups::kDownloadFailed;
    static inline const QString kSaveDialogTitle = QStringLiteral("حفظ النسخة الاحتياطية");
    static inline const QString kNotABackup =
        QStringLiteral("الملف المختار ليس نسخة احتياطية من قاعدة بيانات البرنامج، ولم يتغير شيء.");
    static inline const QString kDamagedBackup =
        QStringLiteral("النسخة الاحتياطية المختارة تالفة ولا يمكن استعادتها، ولم يتغير شيء.");
    static inline const QString kNewerBackup =
        QStringLiteral("هذه النسخة الاحتياطية من إصدار أحدث من البرنامج، ولم يتغير شيء.");
    // A backup of ours holding a value the program cannot keep: this line,
    // then on the next one where the value is and what is wrong with it.
    static inline const QString kUnsoundBackup =
        QStringLiteral("النسخة الاحتياطية المختارة تحمل قيمة لا يقبلها البرنامج، ولم يتغير شيء.");
    // A chosen file that could not be copied for the restore's check (the
    // disk of the folder the copy goes to failed it, or had no room): which
    // folder, then on the next line why.
    static inline const QString kChosenNotCopied =
        QStringLiteral("تعذر نسخ الملف المختار إلى المجلد %1، ولم يتغير شيء.\nالسبب: %2");
    // A chosen file whose disk failed a read of it: which file, then why.
    static inline const QString kChosenNotRead =
        QStringLiteral("تعذر قراءة الملف المختار %1، ولم يتغير شيء.\nالسبب: %2");
    // The check of a chosen file's copy stopped by the disk of the folder it
    // lies in (a read of the copy, or a write of the file made from it):
    // which folder, then why. Nothing is known of the file then.
    static inline const QString kChosenNotChecked =
        QStringLiteral("تعذر فحص الملف المختار في المجلد %1، ولم يتغير شيء.\nالسبب: %2");
    static inline const QString kNoWorkFolder =
        QStringLiteral("تعذر إنشاء مجلد عمل للاستعادة بجوار قاعدة البيانات، ولم يتغير شيء.");
    // The safety copy of the shop could not be made: why, on the next line.
    static inline const QString kSafetyCopyFailed =
        QStringLiteral("تعذر حفظ نسخة أمان من بيانات المحل قبل الاستعادة، ولم يتغير شيء.\nالسبب: %1");
    // The swap of the restored file into the shop's place failed, or the
    // disk was not seen to take it: why, on the next line.
    static inline const QString kSwapFailed = QStringLiteral("تعذر استبدال ملف قاعدة البيانات\nالسبب: %1");
    static inline const QString kRestoreUndone =
        QStringLiteral("تعذر إكمال الاستعادة، وأعيدت بيانات المحل السابقة كما كانت.");
    // A restored shop that did not open, whose previous data could not be
    // put back: why, on the next line.
    static inline const QString kRestoreNotUndone =
        QStringLiteral("تعذر إكمال الاستعادة، وتعذر إرجاع بيانات المحل السابقة إلى مكانها.\nالسبب: %1");
    // The previous data renamed back into the shop's place, but the disk
    // not seen to hold that (the folders' sync failed): why, on the next
    // line. The restore's folder stays, and the next start settles what the
    // disk holds then.
    static inline const QString kRestoreBackNotSynced =
        QStringLiteral("تعذر إكمال الاستعادة، وأعيدت بيانات المحل السابقة إلى مكانها، لكن القرص لم يؤكد حفظ ذلك، "
                       "فيُتحقق منه عند التشغيل التالي.\nالسبب: %1");
    // A backup not written: where (causes::pathInText), then on the next
    // line why.
    static inline const QString kNotSavedAt = QStringLiteral("تعذر حفظ النسخة الاحتياطية في: %1\nالسبب: %2");
    // A backup that took its name, whose disk was not seen to hold it (the
    // folder's sync failed): the older backup of that name may be replaced
    // already. Where, then on the next line why.
    static inline const QString kNotSureSavedAt =
        QStringLiteral("لم يتأكد حفظ النسخة الاحتياطية في: %1، وقد تكون النسخة الأقدم بهذا الاسم استُبدلت بها "
                       "بالفعل\nالسبب: %2");
    // The shop's own file could not be read for it (another program holds
    // it, or it does not read whole): which file, then why.
    static inline const QString kShopNotCopied =
        QStringLiteral("تعذر أخذ نسخة احتياطية من ملف بيانات المحل %1\nالسبب: %2");
    static inline const QString kTargetIsTheShop =
        QStringLiteral("هذا هو ملف بيانات المحل نفسه، ولا تُكتب النسخة الاحتياطية فوقه؛ اختر اسماً آخر");
    // The journal, the log or the log's index the shop's data keeps beside it.
    static inline const QString kTargetBesideTheShop = QStringLiteral(
        "هذا ملف يحفظه ملف بيانات المحل بجواره أثناء العمل، ولا تُكتب النسخة الاحتياطية فوقه؛ اختر اسماً آخر");
    // The shop's other files (backup::ShopFiles).
    static inline const QString kTargetIsTheSettings = QStringLiteral(
        "هذا ملف اختيارات البرنامج (المظهر والعملة وترتيب القوائم وغيرها) أو نسخته الاحتياطية، ولا تُكتب النسخة "
        "الاحتياطية فوقه؛ اختر اسماً آخر");
    static inline const QString kTargetIsTheLogo =
        QStringLiteral("هذا ملف شعار المحل، ولا تُكتب النسخة الاحتياطية فوقه؛ اختر اسماً آخر");
    static inline const QString kTargetIsAProductPicture =
        QStringLiteral("هذا ملف في مجلد صور المنتجات، ولا تُكتب النسخة الاحتياطية فوقه؛ اختر اسماً آخر");
    static inline const QString kTargetNotAFile =
        QStringLiteral("في هذا المكان ملف خاص بالنظام (جهاز أو أنبوب أو مقبس) وليس ملفاً عادياً، فتُرك كما هو");
    // A backup the restore would refuse: this line, then on the next one the
    // restore's own words for where the value is and what is wrong with it.
    static inline const QString kRestoreWouldRefuse =
        QStringLiteral("في بيانات المحل قيمة لا تقبلها استعادة النسخة، فلم تُحفظ نسخة لا يمكن استعادتها");
    static inline const QString kShopNotRestorable =
        QStringLiteral("في ملف بيانات المحل ما لا يصنعه البرنامج، فلا تقبل الاستعادة نسخة منه");
    static inline const QString kShopTooNewToRestore =
        QStringLiteral("ملف بيانات المحل من إصدار أحدث من هذا البرنامج، فلا تقبل الاستعادة نسخة منه");
    // The notice once the restored shop is open on the main screen.
    static inline const QString kRestoreDoneTitle = QStringLiteral("استعادة النسخة الاحتياطية");
    static inline const QString kRestoreDone = QStringLiteral("اكتملت العملية بنجاح!");
    // An upload asked for while other backup work runs.
    static inline const QString kBackupWorkRunning =
        QStringLiteral("عملية أخرى على النسخ الاحتياطية تعمل الآن. يرجى الانتظار حتى تنتهي.");
    // Why an upload stopped before the drive was asked: the copy of the shop
    // was not made, or the restore would not take it back; then on the next
    // line why, as the export says it (after the drive's upload prefix, as
    // every failed upload reads).
    static inline const QString kCopyForUploadFailed = QStringLiteral("تعذر نسخ قاعدة البيانات للرفع\nالسبب: %1");
    // Backups kept in the drive once an upload succeeded: the new one and
    // the four newest before it. Older ones go only after the new one is in.
    static constexpr int kCloudBackupsKept = 5;
    static constexpr int kDailyMinutes = 1440;
    static constexpr int kWeeklyMinutes = 10080;

    enum class TimerKind { None, OneShot, Periodic };

    explicit BackupService(QObject* parent = nullptr);
    ~BackupService() override;

    // Plans the automatic backup and re-plans it when its switch or its
    // frequency changes.
    void onInit();
    // Stops the automatic backup and ends an upload that runs, at once: its
    // result is the drive's interrupted notice, its copy of the shop goes
    // (a copy still being made goes as soon as it is made, on the data
    // service's worker) and the backup work is free again. No upload starts
    // after it. The registry calls it before the service is disposed, with
    // no turn of the event loop between.
    void onClose();
    bool isUploading() const { return m_upload != nullptr; }

    // ---- the user's operations ---------------------------------------------
    // Each gives nothing on success, else the message to show.
    QCoro::Task<std::optional<QString>> exportLocalBackup();
    QCoro::Task<std::optional<QString>> restoreFromBackup();
    QCoro::Task<std::optional<QString>> restoreFromGoogleDrive(QString fileId);
    QCoro::Task<std::optional<QString>> performRestoreOperation(QString sourcePath);
    QString putSafetyCopyBack(backup::WorkFolder& work, const QString& safety, const QString& databasePath,
                              const QString& failure) const;
    // A backup of the shop into the cloud drive. Refused without a linked
    // account, or while any backup work runs (kBackupWorkRunning); else it
    // holds the upload's ticket (BackupActivity) while a backup checked as
    // the restore takes it is written into a temporary folder of its own
    // and handed to the drive, and only once the drive holds it are the
    // backups beyond the newest kCloudBackupsKept deleted: a failed upload
    // loses nothing. Ended at once when this service or the drive closes.
    QCoro::Task<std::optional<QString>> uploadToDrive();
    // The backup `fileId` of the drive, downloaded into a new work folder of
    // the restore's beside the shop's file (restore::makeWorkFolder,
    // restore::downloadName), so that no file of the user's is written
    // over: its path, or the drive's words when it failed (nothing of it is
    // then left). The caller restores from it and removes it
    // (restore::removeWorkFile).
    QCoro::Task<WriteResult<QString>> downloadFromDrive(QString fileId);

    // Nothing when `path` holds a database of this program that can be
    // restored, else the message that says why not. `path` is only read.
    static std::optional<QString> checkBackupFile(const QString& path);
    // Checks `copy`, a staged copy of a chosen file that may be changed, and
    // makes `target` from its rows (restore::rebuild). Nothing when `target`
    // can be swapped in, else the message that says why not (a disk that
    // failed there named as the disk of `folder`, where both lie).
    static std::optional<QString> rebuildStagedCopy(const QString& copy, const QString& target, const QString& folder);
    // The message of a chosen file that could not be staged (`staged`, what
    // restore::stageCopy said) into a folder on the disk of `folder`: the
    // disk that failed the read of `chosen`, or the copy, in its own words.
    static QString stageFailureText(const backup::Result& staged, const QString& chosen, const QString& folder);
    // The message of an export that failed with `result`: the target's
    // place and its cause, or the shop's file when it could not be read.
    static QString exportFailureText(const backup::Result& result, const QString& target, const QString& databasePath);
    // The cause in that message (its line after "السبب:"); `shops` tells
    // whether it is the shop's file's (it could not be read).
    static QString failureCause(const backup::Result& result, const QString& target, const QString& databasePath,
                                bool* shops);
    // "mervato_backup_yyyyMMdd_HHmm.db" for the given local time (the
    // drive's GoogleDriveService::kBackupPrefix, then the time).
    static QString backupFileName(const QDateTime& when);

    // ---- automatic backup --------------------------------------------------
    void setupAutoBackup();
    void startPeriodicTimer(int minutes);
    QCoro::Task<> performAutoBackup();
    TimerKind timerKind() const { return m_timerKind; }
    // The timer's interval in ms (-1 without one).
    qint64 timerIntervalMs() const;

    // ---- test seams ----------------------------------------------------------
    // The cloud drive the service uses from now on, in place of the
    // registered cloud-drive service (cloud_backups.h).
    void setDrive(std::shared_ptr<CloudBackups> drive) { m_drive = std::move(drive); }
    void setClock(WallClock clock) { m_clock = std::move(clock); }
    // Runs the restart at the end of a restore and tells whether the restored
    // shop opened; by default the program's restart (installed by the shell
    // with setProgramRestart). When it did not, the safety copy is put back.
    using RestartHandler = std::function<QCoro::Task<bool>()>;
    void setRestartHandler(RestartHandler handler) { m_restart = std::move(handler); }
    // The program's own restart: rebuilds every service from the event loop
    // and tells whether the restored shop opened. Installed once at start by
    // the layer that owns the shell; without it a restore reports that the
    // shop did not open, and the safety copy goes back.
    static void setProgramRestart(RestartHandler restart);
    // Puts the staged copy in the database file's place once the connection
    // has closed: 0, or the error number. By default one rename; the
    // folders are synced after it either way, and the swap is done only
    // once the disk holds it.
    using SwapFile = std::function<int(const QString& staged, const QString& database)>;
    void setSwapFile(SwapFile swap) { m_swap = std::move(swap); }
    // Told once the safety copy is renamed back into the database file's
    // place (the restore undone), before the folders are synced.
    void setAfterPutBack(std::function<void()> hook) { m_afterPutBack = std::move(hook); }
    // The calls through which the restore's copies reach the disk (the
    // chosen file's copy, a safety copy made as it is: disk_calls.h); the
    // system's own unless set.
    void setDisk(std::shared_ptr<const backup::DiskCalls> disk) { m_disk = std::move(disk); }
    // Multiplies the pauses between the restore's steps (tests use 0).
    void setPauseScale(double scale) { m_pauseScale = scale; }

signals:
    void isUploadingChanged();

private:
    struct CloudUpload;
    // What an export never writes over besides the shop's database, as it
    // stands now: the settings' two files, the logo, the product pictures.
    backup::ShopFiles shopFiles() const;
    QCoro::Task<std::optional<QString>> putCopyIntoDrive(std::shared_ptr<CloudBackups> drive,
                                                         std::shared_ptr<CloudUpload> upload);
    // Deletes the drive's backups beyond the newest `keep`, quietly (the
    // upload has succeeded whatever happens here). Needs nothing of the
    // service.
    static QCoro::Task<> keepNewest(std::shared_ptr<CloudBackups> drive, int keep);
    void endUpload();
    QDateTime now() const { return nowBy(m_clock); }
    void cancelTimer();
    void startOneShot(qint64 delayMs, int periodMinutes);
    void onTimer();
    QCoro::Task<> pause(int ms);

    QPointer<DatabaseService> m_database;
    SettingsService* m_settings = nullptr;
    KeyValueStore* m_store = nullptr;
    // One timer, either a pending one-shot or the periodic one.
    QTimer m_autoBackupTimer;
    TimerKind m_timerKind = TimerKind::None;
    int m_periodMinutes = 0;
    // The cloud drive: by default the registered cloud-drive service, taken
    // afresh at each use (RegisteredDrive).
    std::shared_ptr<CloudBackups> m_drive;
    WallClock m_clock;
    RestartHandler m_restart;
    SwapFile m_swap;
    std::function<void()> m_afterPutBack;
    std::shared_ptr<const backup::DiskCalls> m_disk;
    double m_pauseScale = 1.0;
    // The upload that runs, shared with its coroutine.
    std::shared_ptr<CloudUpload> m_upload;
    bool m_closed = false;
};

} // namespace mervato
