#pragma once
// What the cloud-drive tests share: a real data service and settings service,
// the loopback fake drive, a cloud-drive service wired to them with its
// secrets in a fresh folder, a backup service that puts its cloud backups
// through that drive, and a stand-in for the system browser.
#include "fake_http_server.h"
#include "fake_platform.h"
#include "platform/secret_store.h"
#include "service_fixture.h"
#include "services/backup/backup_service.h"
#include "services/backup/cloud_backups.h"
#include "services/backup/work_folder.h"
#include "services/drive/consent_flow.h"
#include "services/drive/drive_credentials.h"
#include "services/drive/drive_http.h"
#include "services/drive/google_drive_service.h"
#include "services/settings/settings_service.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/stat.h>

using namespace mervato;

using testsupport::FakeDrive;
using testsupport::FakeUrlLauncher;

namespace drivetest {

inline const QString kClientId = QStringLiteral("1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.example.com");
inline const QString kClientSecret = QStringLiteral("GOCSPX-abcdefghijklmnopqrstuvwxyz01");

// Secrets kept in memory, with switches for a store that fails.
class MemorySecretStore final : public platform::SecretStore {
public:
    QHash<QString, QByteArray> secrets;
    bool writable = true;
    bool removable = true;
    std::optional<QByteArray> read(const QString& key) override
    {
        if (!secrets.contains(key))
            return std::nullopt;
        return secrets.value(key);
    }
    bool write(const QString& key, const QByteArray& bytes) override
    {
        if (!writable)
            return false;
        secrets.insert(key, bytes);
        return true;
    }
    bool remove(const QString& key) override
    {
        if (!removable)
            return false;
        secrets.remove(key);
        return true;
    }
};

inline int modeOf(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

inline QByteArray record(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline QJsonObject fullRecord(const QString& token, const QDateTime& expiryUtc)
{
    return QJsonObject{
        {QStringLiteral("tokenType"), QStringLiteral("Bearer")},
        {QStringLiteral("data"), token},
        {QStringLiteral("expiry"), expiryUtc.toString(Qt::ISODateWithMs)},
        {QStringLiteral("refreshToken"), QStringLiteral("refresh-1")},
        {QStringLiteral("scopes"), QJsonArray{drive::kAppDataScope}},
        {QStringLiteral("idToken"), QJsonValue(QJsonValue::Null)},
    };
}

inline QDateTime inOneHour()
{
    QDateTime t = QDateTime::currentDateTimeUtc().addSecs(3600);
    return t.addMSecs(-t.time().msec());
}

// Plays the system browser: sends one request to the loopback address and
// keeps what comes back.
class FakeBrowser {
public:
    bool send(const QUrl& redirect, const QString& query, const QByteArray& method = "GET")
    {
        return connectTo(redirect) && request(redirect, query, method);
    }
    // The two halves of send(): a browser may open its connection early.
    bool connectTo(const QUrl& redirect)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { answer += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    bool request(const QUrl& redirect, const QString& query, const QByteArray& method = "GET")
    {
        QByteArray target = redirect.path(QUrl::FullyEncoded).toUtf8();
        if (!query.isEmpty())
            target += '?' + query.toUtf8();
        socket.write(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n");
        return true;
    }
    // The answer's status; 0 when none came.
    int status()
    {
        if (!QTest::qWaitFor([this] { return answer.contains("\r\n\r\n"); }, 5000))
            return 0;
        const QList<QByteArray> line = answer.left(answer.indexOf("\r\n")).split(' ');
        return line.value(1).toInt();
    }
    QByteArray answer;
    QTcpSocket socket;
};

struct SignInRun {
    std::optional<QString> result;
    QUrl address; // what went to the browser
    int browserStatus = 0;
};

// A real data service, a settings service, the fake drive and a service
// wired to them, with its secrets in a fresh folder; the backup service on
// that drive is made when first asked for.
struct DriveFixture {
    testsupport::ServiceFixture base;
    SettingsService* settings = nullptr;
    FakeDrive drive;
    FakeUrlLauncher* launcher = nullptr;
    QString secretsDir;
    std::unique_ptr<GoogleDriveService> service;
    std::unique_ptr<BackupService> backup;

    DriveFixture()
    {
        settings = ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &base.store));
        QCoro::waitFor(settings->init());
        auto fake = std::make_unique<FakeUrlLauncher>();
        launcher = fake.get();
        platform::Platform::setUrlLauncher(std::move(fake));
        secretsDir = testsupport::freshDir(QStringLiteral("secrets"));
    }
    ~DriveFixture()
    {
        backup.reset();
        service.reset();
        platform::Platform::setUrlLauncher(nullptr);
    }
    platform::FileSecretStore files() const { return platform::FileSecretStore(secretsDir); }
    void storeRecord(const QByteArray& bytes) { QVERIFY(files().write(GoogleDriveService::kCredentialsKey, bytes)); }
    std::optional<QByteArray> storedRecord() const { return files().read(GoogleDriveService::kCredentialsKey); }

    // Makes the service; `secrets` replaces the file store.
    GoogleDriveService& make(bool init = true, std::unique_ptr<platform::SecretStore> secrets = {})
    {
        service = std::make_unique<GoogleDriveService>();
        service->setEndpoints(drive.endpoints());
        service->setOAuthClient({kClientId, kClientSecret});
        service->setSecretStore(secrets ? std::move(secrets) : std::make_unique<platform::FileSecretStore>(secretsDir));
        service->setKeyValueStore(&base.store);
        service->setConsentTimeout(std::chrono::seconds(10));
        if (init)
            service->onInit();
        return *service;
    }
    // A linked service whose token the fake accepts.
    GoogleDriveService& linked()
    {
        drive.acceptToken(QStringLiteral("stored-token"));
        storeRecord(record(fullRecord(QStringLiteral("stored-token"), inOneHour())));
        return make();
    }
    // The backup service whose cloud drive is this fixture's service (or,
    // once that was handed to the registry, the registry's).
    BackupService& backups()
    {
        if (!backup) {
            backup = std::make_unique<BackupService>();
            backup->setDrive(std::make_shared<RegisteredDrive>([this] {
                return service ? service.get() : ServiceRegistry::instance().findOrNull<GoogleDriveService>();
            }));
        }
        return *backup;
    }
    // What downloads left beside the database file: their work folders and
    // files under the download's name.
    QStringList downloadsLeftBeside() const
    {
        QStringList left;
        const QDir folder = QFileInfo(base.dbPath).absoluteDir();
        for (const QString& name :
             folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
            if (name == restore::downloadName(base.dbPath) || restore::isWorkFolder(folder.filePath(name)))
                left << name;
        }
        return left;
    }
};

// Signs in, answering the consent page with `query` (built from the
// authorisation address's parameters).
inline SignInRun signIn(DriveFixture& f, const std::function<QString(const QUrlQuery&)>& query,
                        const QByteArray& method = "GET")
{
    SignInRun run;
    QCoro::Task<std::optional<QString>> task = f.service->signIn();
    if (f.launcher->launched.isEmpty())
        return run;
    run.address = f.launcher->launched.last();
    const QUrlQuery params(run.address);
    FakeBrowser browser;
    if (!browser.send(QUrl(params.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)), query(params),
                      method))
        return run;
    run.result = QCoro::waitFor(std::move(task));
    run.browserStatus = browser.status();
    return run;
}
inline QString goodAnswer(const QUrlQuery& p, const QString& code = QStringLiteral("code-1"))
{
    return QStringLiteral("state=%1&code=%2&scope=%3")
        .arg(p.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded),
             QString::fromLatin1(QUrl::toPercentEncoding(code)),
             QString::fromLatin1(QUrl::toPercentEncoding(drive::kAppDataScope)));
}

} // namespace drivetest
