#pragma once
// The backup screen's rules, so its screen only binds: the cloud card's
// state (linked account, last backup as a relative time, the upload under
// way, the schedule), its actions with their notices, the list of cloud
// backups, and the local export and restore. The services do the work
// (GoogleDriveService, BackupService, SettingsService); this controller
// holds nothing of its own between visits.
#include "core/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <functional>
#include <optional>

namespace mervato {

class BackupService;
class GoogleDriveService;
class SettingsService;

// One backup of the drive as the restore list shows it.
struct ListedBackup {
    Q_GADGET
    QML_VALUE_TYPE(listedBackup)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString dateText MEMBER dateText CONSTANT)
public:
    QString id;
    QString name;
    QString dateText;
};

class BackupSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
    // The backup button reads "جاري الرفع..." and is disabled meanwhile,
    // whether the upload was asked for here or came from the schedule.
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY changed)
    // "آخر نسخة على Google Drive": "لا يوجد بعد" or the relative time.
    Q_PROPERTY(QString lastBackupText READ lastBackupText NOTIFY changed)
    Q_PROPERTY(bool autoBackupEnabled READ autoBackupEnabled NOTIFY changed)
    // "off", "daily" or "weekly".
    Q_PROPERTY(QString frequency READ frequency NOTIFY changed)
    // Some backup work runs (a restore, an upload, the reset of all data).
    Q_PROPERTY(bool backupWorkRunning READ backupWorkRunning NOTIFY changed)
    // The cloud list is being fetched (the dialog shows a spinner).
    Q_PROPERTY(bool listing READ listing NOTIFY listingChanged)
public:
    static inline const QString kNoBackupYet = QStringLiteral("لا يوجد بعد");
    static inline const QString kLinkedTitle = QStringLiteral("تم بنجاح");
    static inline const QString kUploaded = QStringLiteral("تم رفع النسخة الاحتياطية إلى جوجل درايف ✅");
    static inline const QString kExported = QStringLiteral("تم تصدير النسخة بنجاح");
    static inline const QString kUnknownName = QStringLiteral("نسخة غير معروفة");
    static inline const QString kUnknownDate = QStringLiteral("تاريخ غير معروف");
    static inline const QString kNoBackupsListed = QStringLiteral("لا توجد نسخ احتياطية متاحة حالياً");

    // Takes the three services from the registry (making the cloud and
    // backup services when they are registered to be made on first use,
    // which plans the automatic backup).
    explicit BackupSettingsController(QObject* parent = nullptr);

    bool isSignedIn() const;
    QString userEmail() const;
    bool isUploading() const;
    QString lastBackupText() const;
    bool autoBackupEnabled() const;
    QString frequency() const;
    bool backupWorkRunning() const;
    bool listing() const { return m_listing; }

    // "ربط حساب جوجل": "تم بنجاح" / "تم ربط الحساب: <account> ✅", else "خطأ".
    Q_INVOKABLE void signIn();
    // "نسخ احتياطي الآن": "نجاح" / "تم رفع النسخة الاحتياطية إلى جوجل درايف ✅", else "خطأ".
    Q_INVOKABLE void uploadNow();
    // The list dialog opens: backupsListed() with a `listedBackup` per row
    // (none when the drive has none) and, when the drive gave no list, the
    // message that says why (the dialog shows it instead of "no backups").
    Q_INVOKABLE void listBackups();
    // "استعادة الآن" of a cloud backup: a failure shows "خطأ"; a restore that
    // succeeds restarts the services (nothing is shown here).
    Q_INVOKABLE void restoreFromDrive(const QString& fileId);
    // "قطع الربط": signs out, then turns the automatic backup off (the
    // frequency stays as it was).
    Q_INVOKABLE void signOut();
    // The schedule switch: turning it on while the frequency is "off" also
    // chooses "daily".
    Q_INVOKABLE void setAutoBackupEnabled(bool enabled);
    // A tap on "يومياً" / "أسبوعياً" (also on the one already chosen).
    Q_INVOKABLE void setFrequency(const QString& frequency);
    // The local card: export ("تم تصدير النسخة بنجاح", else "خطأ"), and
    // restore after its confirmation. Their file dialogs open from the
    // event loop once the tap's handler has returned.
    Q_INVOKABLE void exportLocal();
    Q_INVOKABLE void restoreLocal();

    // The awaitable forms: nothing on success, else the message shown.
    QCoro::Task<std::optional<QString>> signInTask();
    QCoro::Task<std::optional<QString>> uploadNowTask();
    struct Listed {
        QVariantList rows;
        QString error; // empty when the drive listed its backups
    };
    QCoro::Task<Listed> listBackupsTask();
    QCoro::Task<std::optional<QString>> restoreFromDriveTask(QString fileId);
    QCoro::Task<> signOutTask();
    QCoro::Task<std::optional<QString>> exportLocalTask();
    QCoro::Task<std::optional<QString>> restoreLocalTask();

    // "الآن" (under a minute, or a time in the future), "قبل <n> دقيقة",
    // "قبل <n> ساعة", "قبل <n> يوم", from whole minutes truncated.
    static QString relativeTime(const QDateTime& last, const QDateTime& now);
    // "التاريخ: yyyy/MM/dd - hh:mm AM" in local time, or "التاريخ: تاريخ غير معروف".
    static QString listedDateText(const std::optional<QDateTime>& created);

    // The clock of the relative time (tests fix it).
    void setClock(WallClock clock) { m_clock = std::move(clock); }

signals:
    void changed();
    void listingChanged();
    void backupsListed(const QVariantList& rows, const QString& error);

private:
    WallClock m_clock;
    // The result notice: "نجاح" with `success`, or "خطأ" with the error.
    static void showResult(const std::optional<QString>& error, const QString& success);
    void setListing(bool listing);

    QPointer<SettingsService> m_settings;
    QPointer<GoogleDriveService> m_drive;
    QPointer<BackupService> m_backup;
    bool m_listing = false;
};

} // namespace mervato
