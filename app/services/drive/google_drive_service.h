#pragma once
// GoogleDriveService: links the program to the user's own cloud drive and
// keeps the database backups in the drive's application-data folder, which
// only this program can see. Sign-in goes through the system browser
// (authorisation code with PKCE, loopback redirect); the tokens are kept in
// the protected storage of the current user and the sign-in is restored at
// start.
//
// Operations a user starts return nothing on success and otherwise the
// Arabic text to show; the download returns the downloaded copy's path or a
// text that begins with "فشل".
#include "services/drive/drive_endpoints.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantList>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace mervato {

class DatabaseService;
class KeyValueStore;
class SettingsService;

namespace platform {
class SecretStore;
}
namespace drive {
class AuthorizedClient;
class ConsentFlow;
class DriveApi;
} // namespace drive

// One backup as listed in the drive, newest first.
struct DriveBackupFile {
    Q_GADGET
    QML_VALUE_TYPE(driveBackupFile)
    Q_PROPERTY(QString id MEMBER id CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    // null in QML when the drive gave no time.
    Q_PROPERTY(QVariant createdTime READ qmlCreatedTime CONSTANT)
public:
    QString id;
    QString name;
    std::optional<QDateTime> createdTime;

    QVariant qmlCreatedTime() const { return createdTime ? QVariant(*createdTime) : QVariant(); }
    bool operator==(const DriveBackupFile&) const = default;
};

// One listing of the drive's backups: the files, or why the drive could not
// list them. An empty list with no error is a drive without backups.
struct DriveBackupListing {
    QList<DriveBackupFile> files;
    std::optional<QString> error;
};

class GoogleDriveService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userEmailChanged)
    Q_PROPERTY(bool isUploading READ isUploading NOTIFY isUploadingChanged)
public:
    // Key of the credentials record, in the protected storage and (left by
    // older installations) in the key-value store.
    static inline const QString kCredentialsKey = QStringLiteral("gdrive_desktop_credentials");
    static inline const QString kBackupPrefix = QStringLiteral("mervato_backup_");
    static inline const QString kAppDataFolder = QStringLiteral("appDataFolder");
    static inline const QString kTempSuffix = QStringLiteral(".gdrive_temp");
    // Backups kept in the drive once an upload succeeded: the new one and
    // the four newest before it. Older ones go only after the new one is in.
    static constexpr int kKeptAfterUpload = 5;

    // Labels and messages.
    static inline const QString kConnectedLabel = QStringLiteral("حساب Google متصل");
    static inline const QString kSignInCancelled = QStringLiteral("تم إلغاء تسجيل الدخول");
    static inline const QString kSignInNetwork =
        QStringLiteral("عذراً، تعذر الاتصال بجوجل. يرجى التحقق من اتصال الإنترنت.");
    static inline const QString kSignInFailedPrefix = QStringLiteral("تعذر إتمام تسجيل الدخول عبر المتصفح: ");
    static inline const QString kNoClientId = QStringLiteral("لم يُضبط معرّف تطبيق Google في هذه النسخة من البرنامج");
    static inline const QString kRecordNotStored = QStringLiteral("تعذر حفظ بيانات الدخول في المخزن المحمي");
    static inline const QString kLinkFirst = QStringLiteral("يرجى ربط حساب جوجل أولاً");
    static inline const QString kSessionExpired = QStringLiteral("انتهت صلاحية الجلسة. يرجى إعادة ربط الحساب.");
    static inline const QString kDatabaseMissing = QStringLiteral("قاعدة البيانات غير موجودة");
    static inline const QString kUploadNetwork = QStringLiteral("تعذر الرفع. يرجى التحقق من جودة اتصال الإنترنت.");
    static inline const QString kUploadFailedPrefix = QStringLiteral("خطأ أثناء الرفع: ");
    static inline const QString kUploadInterrupted =
        QStringLiteral("توقف الرفع قبل اكتماله لإغلاق خدمة جوجل درايف، ولم تُحفظ نسخة جديدة.");
    static inline const QString kBackupWorkRunning =
        QStringLiteral("عملية أخرى على النسخ الاحتياطية تعمل الآن. يرجى الانتظار حتى تنتهي.");
    static inline const QString kDownloadNoApi = QStringLiteral("فشل الاتصال بجوجل درايف");
    static inline const QString kDownloadNetwork = QStringLiteral("فشل التنزيل. يرجى التحقق من اتصال الإنترنت.");
    static inline const QString kDownloadFailedPrefix = QStringLiteral("فشل تنزيل النسخة: ");
    static inline const QString kListNetwork =
        QStringLiteral("تعذر جلب قائمة النسخ من جوجل درايف. يرجى التحقق من اتصال الإنترنت.");
    static inline const QString kListFailedPrefix = QStringLiteral("تعذر جلب قائمة النسخ من جوجل درايف: ");

    explicit GoogleDriveService(QObject* parent = nullptr);
    ~GoogleDriveService() override;

    // Restores the sign-in for the address linked in the settings.
    void onInit();
    // Ends what still runs: a sign-in reports the cancel, requests in flight
    // are aborted and deleted so the operations waiting on them end now,
    // with their error, while the service is whole. An upload ends here on
    // every path: its notice is its result (kUploadInterrupted), its copy of
    // the database goes (a copy still being made goes as soon as it is
    // made, on the data service's worker) and the backup work is free again.
    // Nothing starts after it. The registry calls it before the service is
    // disposed, with no turn of the event loop between (at a restart after a
    // restore and at the program's exit).
    void onClose();
    bool isClosed() const { return m_closed; }

    bool isSignedIn() const { return m_isSignedIn; }
    QString userEmail() const { return m_userEmail; }
    bool isUploading() const { return m_isUploading; }

    QCoro::Task<std::optional<QString>> signIn();
    QCoro::Task<std::optional<QString>> uploadBackup();
    // The backups, newest first, or the message that says why the drive
    // gave no list (kLinkFirst without a linked account).
    QCoro::Task<DriveBackupListing> listBackups();
    // The downloaded copy's path, or a message beginning with "فشل". The
    // copy is "<database file name>.gdrive_temp" in a new work folder beside
    // the database file (restore::makeWorkFolder), so that no file of the
    // user's is written over; nothing of it is left when the download fails.
    // Only downloads; the backup service restores, then removes the copy.
    QCoro::Task<QString> downloadAndRestoreBackup(QString fileId);
    QCoro::Task<> signOut();

    // For screens: start the operation and report through the signal below
    // (an empty message is success).
    Q_INVOKABLE void requestSignIn();
    Q_INVOKABLE void requestUpload();
    Q_INVOKABLE void requestBackupList();
    Q_INVOKABLE void requestSignOut();

    // "mervato_backup_<yyyyMMdd_HHmm>.db" for a local time.
    static QString backupFileName(const QDateTime& localTime);
    // The messages of the three tables, from an error's text.
    static QString signInMessage(const QString& error);
    static QString uploadMessage(const QString& error);
    static QString downloadMessage(const QString& error);
    static QString listMessage(const QString& error);

    // Configuration, for tests and special builds: the provider's addresses,
    // the registered client, where secrets and the legacy record are kept,
    // and how long sign-in waits for the browser (negative: no limit).
    // Addresses and client reach the next sign-in or restored sign-in.
    void setEndpoints(drive::DriveEndpoints endpoints) { m_endpoints = std::move(endpoints); }
    const drive::DriveEndpoints& endpoints() const { return m_endpoints; }
    void setOAuthClient(drive::OAuthClient client) { m_oauthClient = std::move(client); }
    void setSecretStore(std::unique_ptr<platform::SecretStore> store);
    platform::SecretStore* secretStore() const { return m_secrets.get(); }
    void setKeyValueStore(KeyValueStore* store) { m_store = store; }
    void setConsentTimeout(std::chrono::milliseconds timeout) { m_consentTimeout = timeout; }

signals:
    void isSignedInChanged();
    void userEmailChanged();
    void isUploadingChanged();
    void signInFinished(const QString& message);
    void uploadFinished(const QString& message);
    // `error` is empty when the drive listed its backups.
    void backupsListed(const QVariantList& backups, const QString& error);
    void signOutFinished();

private:
    void initDesktopAuth(const QString& emailLabel);
    std::optional<QByteArray> readCredentialsRecord();
    std::shared_ptr<drive::DriveApi> getDriveApi();
    QCoro::Task<std::optional<QString>> signInDesktop();
    struct UploadWork;
    QCoro::Task<std::optional<QString>> doUpload(std::shared_ptr<drive::DriveApi> api,
                                                 std::shared_ptr<UploadWork> work);
    void endUpload();
    // These two need nothing of the service: they go on safely if it is
    // disposed while they wait. The retention keeps the newest `keep`.
    static QCoro::Task<> deleteOldBackups(std::shared_ptr<drive::DriveApi> api, int keep);
    static QCoro::Task<QList<DriveBackupFile>> listBackupFiles(std::shared_ptr<drive::DriveApi> api);
    void openBrowser(const QUrl& address);

    void setSignedIn(bool value);
    void setUserEmail(const QString& value);
    void setUploading(bool value);

    // Guarded: the registry may dispose either while an operation waits.
    QPointer<DatabaseService> m_database;
    QPointer<SettingsService> m_settings;
    KeyValueStore* m_store = nullptr;
    drive::OAuthClient m_oauthClient;
    std::shared_ptr<drive::AuthorizedClient> m_client;
    bool m_isSignedIn = false;
    QString m_userEmail;
    bool m_isUploading = false;
    bool m_closed = false;
    // The upload that runs, shared with its coroutine.
    std::shared_ptr<UploadWork> m_upload;

    drive::DriveEndpoints m_endpoints;
    std::unique_ptr<platform::SecretStore> m_secrets;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<drive::ConsentFlow> m_consent;
    std::chrono::milliseconds m_consentTimeout{std::chrono::minutes(10)};
};

} // namespace mervato

Q_DECLARE_METATYPE(mervato::DriveBackupFile)
