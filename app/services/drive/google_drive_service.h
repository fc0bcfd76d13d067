#pragma once
// GoogleDriveService: links the program to the user's own cloud drive and
// moves files in and out of the drive's application-data folder, which only
// this program can see. Sign-in goes through the system browser
// (authorisation code with PKCE, loopback redirect); the tokens are kept in
// the protected storage of the current user and the sign-in is restored at
// start.
//
// A plain client: it signs in and out, puts a file into the folder, streams
// one out into a path it is given, lists the backups there and deletes one.
// What a cloud backup is (the copy of the shop, its check, the busy guard,
// how many are kept, the restore's work folder) is the backup service's
// (services/backup/backup_service.h); nothing here reaches it or the data
// service.
//
// Operations return nothing on success and otherwise the Arabic text to
// show; a listing carries its error beside its files.
#include "services/drive/drive_endpoints.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace mervato {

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
public:
    // Key of the credentials record, in the protected storage and (left by
    // older installations) in the key-value store.
    static inline const QString kCredentialsKey = QStringLiteral("gdrive_desktop_credentials");
    // How every cloud backup's name begins: the backup service names the
    // files it uploads with it (BackupService::backupFileName), and a
    // listing holds only the files whose names begin with it.
    static inline const QString kBackupPrefix = QStringLiteral("mervato_backup_");
    static inline const QString kAppDataFolder = QStringLiteral("appDataFolder");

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
    static inline const QString kUploadNetwork = QStringLiteral("تعذر الرفع. يرجى التحقق من جودة اتصال الإنترنت.");
    static inline const QString kUploadFailedPrefix = QStringLiteral("خطأ أثناء الرفع: ");
    static inline const QString kUploadInterrupted =
        QStringLiteral("توقف الرفع قبل اكتماله لإغلاق خدمة جوجل درايف، ولم تُحفظ نسخة جديدة.");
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
    // Ends what still runs: closing() is emitted first (whoever waits to put
    // a file in lets go of what it holds), then a sign-in reports the
    // cancel, and requests in flight are aborted and deleted so the
    // operations waiting on them end now, with their error, while the
    // service is whole (an upload cut short with kUploadInterrupted).
    // Nothing starts after it. The registry calls it before the service is
    // disposed, with no turn of the event loop between (at a restart after a
    // restore and at the program's exit).
    void onClose();
    bool isClosed() const { return m_closed; }

    bool isSignedIn() const { return m_isSignedIn; }
    QString userEmail() const { return m_userEmail; }

    QCoro::Task<std::optional<QString>> signIn();
    // Puts the file at `sourcePath` into the application-data folder as
    // `name`. Nothing once the drive holds it; else kLinkFirst without a
    // linked account, kSessionExpired when the stored sign-in no longer
    // restores (the account then shows as unlinked), kUploadInterrupted
    // when the service closes first or meanwhile, or uploadMessage() of the
    // drive's error. The file is only read.
    QCoro::Task<std::optional<QString>> uploadFile(QString name, QString sourcePath);
    // Streams the file `fileId` into `targetPath`, replacing what is there.
    // Nothing once it is there whole; else kDownloadNoApi without a linked
    // account or once the service closes, or downloadMessage() of the
    // drive's error (an id that cannot be named in a request among them).
    // A failed download leaves no file of its own at `targetPath` (one
    // finished just as the service closed may be left: the caller removes
    // what it asked for).
    QCoro::Task<std::optional<QString>> downloadFile(QString fileId, QString targetPath);
    // The backups, newest first, or the message that says why the drive
    // gave no list (kLinkFirst without a linked account).
    QCoro::Task<DriveBackupListing> listBackups();
    // Deletes the file `fileId`: nothing once it is gone, else the drive's
    // error as it is (kLinkFirst without a linked account).
    QCoro::Task<std::optional<QString>> deleteFile(QString fileId);
    QCoro::Task<> signOut();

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
    // At the start of onClose(), once.
    void closing();

private:
    void initDesktopAuth(const QString& emailLabel);
    std::optional<QByteArray> readCredentialsRecord();
    std::shared_ptr<drive::DriveApi> getDriveApi();
    QCoro::Task<std::optional<QString>> signInDesktop();
    // Needs nothing of the service: it goes on safely if the service is
    // disposed while it waits.
    static QCoro::Task<QList<DriveBackupFile>> listBackupFiles(std::shared_ptr<drive::DriveApi> api);
    // Shows the account as unlinked (its stored sign-in no longer restores).
    void dropAccount();
    void openBrowser(const QUrl& address);

    void setSignedIn(bool value);
    void setUserEmail(const QString& value);

    // Guarded: the registry may dispose it while an operation waits.
    QPointer<SettingsService> m_settings;
    KeyValueStore* m_store = nullptr;
    drive::OAuthClient m_oauthClient;
    std::shared_ptr<drive::AuthorizedClient> m_client;
    bool m_isSignedIn = false;
    QString m_userEmail;
    bool m_closed = false;

    drive::DriveEndpoints m_endpoints;
    std::unique_ptr<platform::SecretStore> m_secrets;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<drive::ConsentFlow> m_consent;
    std::chrono::milliseconds m_consentTimeout{std::chrono::minutes(10)};
};

} // namespace mervato

Q_DECLARE_METATYPE(mervato::DriveBackupFile)
