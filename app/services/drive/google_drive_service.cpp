#include "services/drive/google_drive_service.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "platform/secret_store.h"
#include "services/backup/backup_activity.h"
#include "services/backup/backup_for_services.h"
#include "services/database/database_service.h"
#include "services/drive/authorized_client.h"
#include "services/drive/consent_flow.h"
#include "services/drive/drive_api.h"
#include "services/drive/drive_credentials.h"
#include "services/drive/drive_http.h"
#include "services/settings/settings_service.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QTemporaryDir>

// The registered desktop-application client: build settings.
#ifndef MERVATO_DRIVE_CLIENT_ID
#define MERVATO_DRIVE_CLIENT_ID ""
#endif
#ifndef MERVATO_DRIVE_CLIENT_SECRET
#define MERVATO_DRIVE_CLIENT_SECRET ""
#endif

namespace mervato {

using drive::AuthorizedClient;
using drive::ConsentFlow;
using drive::DriveApi;
using drive::DriveCredentials;
using drive::DriveError;

namespace {

bool hasNetworkWord(const QString& lowered)
{
    return lowered.contains(QLatin1String("network_error")) || lowered.contains(QLatin1String("connection"))
        || lowered.contains(QLatin1String("socketexception"));
}

// Whether the service went away, or was closed, while an operation waited.
bool gone(const QPointer<GoogleDriveService>& service)
{
    return !service || service->isClosed();
}

QVariantList toVariantList(const QList<DriveBackupFile>& files)
{
    QVariantList out;
    out.reserve(files.size());
    for (const DriveBackupFile& file : files)
        out << QVariant::fromValue(file);
    return out;
}

} // namespace

// What an upload holds while it runs: its claim on the backup work and the
// folder of its copy of the database. Ended by the upload, or by the close
// of the service when that comes first.
struct GoogleDriveService::UploadWork {
    BackupActivity::Ticket ticket;
    std::unique_ptr<QTemporaryDir> folder;
    bool ended = false;

    void end()
    {
        ended = true;
        if (folder)
            folder->remove();
        ticket.release();
    }
};

GoogleDriveService::GoogleDriveService(QObject* parent)
    : QObject(parent)
    , m_store(&KeyValueStore::instance())
    , m_oauthClient{QString::fromUtf8(MERVATO_DRIVE_CLIENT_ID), QString::fromUtf8(MERVATO_DRIVE_CLIENT_SECRET)}
    , m_secrets(platform::SystemSecretStore::createDefault())
    , m_network(new QNetworkAccessManager(this))
{
    auto& registry = ServiceRegistry::instance();
    m_database = registry.findOrNull<DatabaseService>();
    m_settings = registry.findOrNull<SettingsService>();
}

GoogleDriveService::~GoogleDriveService()
{
    onClose();
}

void GoogleDriveService::onClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // Each of these wakes the operation waiting on it at once, which then
    // finishes with its error while this service is still whole.
    if (m_consent)
        m_consent->cancel();
    if (m_client)
        m_client->close();
    // An upload that waited on no request (its copy of the database was
    // being made) ends here.
    endUpload();
}

void GoogleDriveService::endUpload()
{
    if (!m_upload)
        return;
    const std::shared_ptr<UploadWork> work = std::exchange(m_upload, nullptr);
    const QString folder = work->folder ? work->folder->path() : QString();
    work->end();
    // The copy may still be on its way into the folder: the data service's
    // worker removes the folder again once the jobs before it have run.
    if (!folder.isEmpty() && m_database) {
        m_database->db().run([folder](SQLite::Database&) { QDir(folder).removeRecursively(); });
    }
    setUploading(false);
}

void GoogleDriveService::setSecretStore(std::unique_ptr<platform::SecretStore> store)
{
    m_secrets = std::move(store);
}

void GoogleDriveService::onInit()
{
    initDesktopAuth(m_settings ? m_settings->googleDriveEmail() : QString());
}

// ---- state -------------------------------------------------------------

void GoogleDriveService::setSignedIn(bool value)
{
    if (m_isSignedIn == value)
        return;
    m_isSignedIn = value;
    emit isSignedInChanged();
}

void GoogleDriveService::setUserEmail(const QString& value)
{
    if (m_userEmail == value)
        return;
    m_userEmail = value;
    emit userEmailChanged();
}

void GoogleDriveService::setUploading(bool value)
{
    if (m_isUploading == value)
        return;
    m_isUploading = value;
    emit isUploadingChanged();
}

// ---- texts -------------------------------------------------------------

QString GoogleDriveService::backupFileName(const QDateTime& localTime)
{
    return kBackupPrefix + localTime.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".db");
}

QString GoogleDriveService::signInMessage(const QString& error)
{
    const QString lowered = error.toLower();
    if (lowered.contains(QLatin1String("access_denied")) || lowered.contains(QLatin1String("cancel")))
        return kSignInCancelled;
    if (hasNetworkWord(lowered))
        return kSignInNetwork;
    return kSignInFailedPrefix + error;
}

QString GoogleDriveService::uploadMessage(const QString& error)
{
    return hasNetworkWord(error.toLower()) ? kUploadNetwork : kUploadFailedPrefix + error;
}

QString GoogleDriveService::downloadMessage(const QString& error)
{
    return hasNetworkWord(error.toLower()) ? kDownloadNetwork : kDownloadFailedPrefix + error;
}

QString GoogleDriveService::listMessage(const QString& error)
{
    return hasNetworkWord(error.toLower()) ? kListNetwork : kListFailedPrefix + error;
}

// ---- the stored sign-in ------------------------------------------------

std::optional<QByteArray> GoogleDriveService::readCredentialsRecord()
{
    if (m_secrets) {
        std::optional<QByteArray> stored = m_secrets->read(kCredentialsKey);
        if (stored)
            return stored;
    }
    if (!m_store || !m_store->contains(kCredentialsKey))
        return std::nullopt;

    // An older installation kept the record in the key-value store: move it
    // to the protected storage (kept where it is if that cannot be written).
    const QJsonValue legacy = m_store->value(kCredentialsKey);
    QByteArray record;
    if (legacy.isObject())
        record = QJsonDocument(legacy.toObject()).toJson(QJsonDocument::Compact);
    else if (legacy.isString())
        record = legacy.toString().toUtf8();
    else if (legacy.isNull())
        return std::nullopt;
    else
        throw DriveError(QStringLiteral("the stored credentials record is neither an object nor text"));
    if (m_secrets && m_secrets->write(kCredentialsKey, record))
        m_store->remove(kCredentialsKey);
    return record;
}

void GoogleDriveService::initDesktopAuth(const QString& emailLabel)
{
    try {
        const std::optional<QByteArray> record = readCredentialsRecord();
        if (!record)
            return;
        DriveCredentials credentials = DriveCredentials::fromRecord(*record);
        m_client = std::make_shared<AuthorizedClient>(m_network, m_endpoints, m_oauthClient, std::move(credentials));
        setSignedIn(true);
        setUserEmail(emailLabel.isEmpty() ? kConnectedLabel : emailLabel);
    } catch (const std::exception& error) {
        qCDebug(lcDrive).noquote() << QStringLiteral("Error restoring desktop Google Drive session: ")
                + drive::errorText(error);
    }
}

std::shared_ptr<DriveApi> GoogleDriveService::getDriveApi()
{
    if (m_closed)
        return nullptr;
    if (!m_client)
        initDesktopAuth(m_settings ? m_settings->googleDriveEmail() : QString());
    if (!m_client)
        return nullptr;
    return std::make_shared<DriveApi>(m_client);
}

// ---- sign-in -----------------------------------------------------------

QCoro::Task<std::optional<QString>> GoogleDriveService::signIn()
{
    const std::optional<QString> result = co_await signInDesktop();
    co_return result;
}

void GoogleDriveService::openBrowser(const QUrl& address)
{
    platform::UrlLauncher* launcher = platform::Platform::urlLauncher();
    if (launcher && launcher->canLaunch(address))
        launcher->launch(address);
}

QCoro::Task<std::optional<QString>> GoogleDriveService::signInDesktop()
{
    // The registry may close and dispose this service while the browser or
    // the drive is awaited: after every wait the service is reached through
    // `self`, and a sign-in cut short that way reports the cancel and keeps
    // nothing.
    QPointer<GoogleDriveService> self(this);
    QString failure;
    DriveCredentials credentials;
    try {
        if (m_closed)
            throw DriveError(ConsentFlow::kCancelled);
        if (m_oauthClient.id.isEmpty())
            throw DriveError(kNoClientId);
        // A newer sign-in replaces one still running.
        if (m_consent)
            m_consent->cancel();
        auto* flow = new ConsentFlow(m_network, m_endpoints, m_oauthClient, {drive::kAppDataScope}, this);
        m_consent = flow;
        const auto dropFlow = qScopeGuard([flow = QPointer<ConsentFlow>(flow)] {
            if (flow)
                flow->deleteLater();
        });
        const std::function<void(const QUrl&)> opener = [self](const QUrl& address) {
            if (self)
                self->openBrowser(address);
        };
        QCoro::Task<DriveCredentials> consent = flow->run(opener, m_consentTimeout);
        credentials = co_await std::move(consent);
    } catch (const std::exception& error) {
        failure = drive::errorText(error);
    }
    if (gone(self) && failure.isEmpty())
        failure = ConsentFlow::kCancelled;
    if (!self)
        co_return kSignInCancelled;
    std::shared_ptr<AuthorizedClient> client;
    if (failure.isEmpty()) {
        // The sign-in counts once its record is stored.
        if (!self->m_secrets || !self->m_secrets->write(kCredentialsKey, credentials.toRecord()))
            failure = kRecordNotStored;
        else
            client = std::make_shared<AuthorizedClient>(self->m_network, self->m_endpoints, self->m_oauthClient,
                                                        credentials);
    }
    if (!failure.isEmpty()) {
        qCDebug(lcDrive).noquote() << QStringLiteral("Desktop Google Sign In error: ") + failure;
        co_return signInMessage(failure);
    }
    self->m_client = client;

    // The account's address only changes the label.
    QString email;
    try {
        DriveApi api(client);
        QCoro::Task<QString> about = api.aboutEmail();
        email = co_await std::move(about);
    } catch (const std::exception&) {
        email.clear();
    }
    if (gone(self)) {
        // Closed while the address was asked for: the sign-in did not finish.
        if (self) {
            self->m_client.reset();
            if (self->m_secrets)
                self->m_secrets->remove(kCredentialsKey);
        }
        qCDebug(lcDrive).noquote() << QStringLiteral("Desktop Google Sign In error: ") + ConsentFlow::kCancelled;
        co_return kSignInCancelled;
    }
    if (email.isEmpty())
        email = kConnectedLabel;
    self->setSignedIn(true);
    if (!self)
        co_return std::nullopt;
    self->setUserEmail(email);
    if (self && self->m_settings)
        self->m_settings->setGoogleDriveEmail(email);
    co_return std::nullopt;
}

// ---- upload ------------------------------------------------------------

QCoro::Task<std::optional<QString>> GoogleDriveService::uploadBackup()
{
    if (!m_isSignedIn)
        co_return kLinkFirst;
    if (m_closed)
        co_return kUploadInterrupted;
    // One piece of backup work at a time: never two uploads at once, none
    // during a restore or the reset of all data.
    if (m_isUploading || BackupActivity::instance().busy())
        co_return kBackupWorkRunning;
    auto work = std::make_shared<UploadWork>();
    work->ticket = BackupActivity::instance().begin(BackupActivity::Kind::Upload);
    m_upload = work;
    QPointer<GoogleDriveService> self(this);
    setUploading(true);
    std::optional<QString> result;
    try {
        const std::shared_ptr<DriveApi> api = getDriveApi();
        if (!api) {
            setSignedIn(false);
            setUserEmail(QString());
            if (m_settings)
                m_settings->setGoogleDriveEmail(QString());
            result = kSessionExpired;
        } else {
            QCoro::Task<std::optional<QString>> upload = doUpload(api, work);
            result = co_await std::move(upload);
        }
    } catch (const std::exception& error) {
        result = uploadMessage(drive::errorText(error));
    }
    // An upload cut short by the close is never reported as anything else.
    if ((gone(self) || work->ended) && result)
        result = kUploadInterrupted;
    work->end();
    if (self && self->m_upload == work) {
        self->m_upload.reset();
        self->setUploading(false);
    }
    co_return result;
}

QCoro::Task<std::optional<QString>> GoogleDriveService::doUpload(std::shared_ptr<DriveApi> api,
                                                                 std::shared_ptr<UploadWork> work)
{
    // The registry may close and dispose this service (or the data service)
    // while a step is awaited: after every wait only the guards are used,
    // and an upload cut short is never reported as done.
    QPointer<GoogleDriveService> self(this);
    QPointer<DatabaseService> database = m_database;
    if (!database)
        co_return kDatabaseMissing;
    QCoro::Task<QString> pathRead = database->getDatabasePath();
    const QString path = co_await std::move(pathRead);
    if (gone(self) || work->ended || !database)
        co_return kUploadInterrupted;
    if (!QFileInfo(path).isFile())
        co_return kDatabaseMissing;

    const QDateTime backupTime = QDateTime::currentDateTime();
    const QString name = backupFileName(backupTime);
    // The copy lives in this folder, which goes (with the copy) however the
    // upload ends.
    work->folder = std::make_unique<QTemporaryDir>();
    if (!work->folder->isValid())
        throw DriveError(work->folder->errorString());
    const QString snapshotPath = work->folder->filePath(name);
    // A consistent copy made on the data service's worker, between two
    // writes (the live file itself may be in the middle of one), checked as
    // the restore would take it back.
    QCoro::Task<WriteResult<void>> copying = database->copyDatabaseFileTo(
        snapshotPath, DatabaseService::UnreadableShop::Fail, backup::Check::AsARestoreTakesIt);
    const WriteResult<void> copied = co_await std::move(copying);
    if (gone(self) || work->ended)
        co_return kUploadInterrupted;
    if (!copied.isDone())
        throw DriveError(QStringLiteral("تعذر نسخ قاعدة البيانات للرفع"));

    const QStringList parents{kAppDataFolder};
    QCoro::Task<QString> creating = api->createFile(name, parents, snapshotPath);
    const QString id = co_await std::move(creating);
    Q_UNUSED(id);
    // The file is in the drive: done, whatever became of the service.
    if (self && self->m_settings)
        self->m_settings->setLastGoogleDriveBackupTime(backupTime);
    work->folder->remove();

    // Only now that the new backup is in may older ones go: a failed upload
    // loses nothing.
    if (!gone(self)) {
        QCoro::Task<> pruning = deleteOldBackups(api, kKeptAfterUpload);
        co_await std::move(pruning);
    }
    co_return std::nullopt;
}

// ---- list and retention ------------------------------------------------

QCoro::Task<QList<DriveBackupFile>> GoogleDriveService::listBackupFiles(std::shared_ptr<DriveApi> api)
{
    const QList<drive::DriveFile> files = co_await api->listFiles(QStringLiteral("createdTime desc"), kAppDataFolder,
                                                                  QStringLiteral("files(id, name, createdTime)"));
    QList<DriveBackupFile> backups;
    for (const drive::DriveFile& file : files) {
        const QString name = file.name.value_or(QString());
        // A backup whose id cannot be named in a request can be neither
        // restored nor deleted: it is left out.
        if (name.startsWith(kBackupPrefix) && DriveApi::isPlainFileId(file.id))
            backups << DriveBackupFile{file.id, name, file.createdTime};
    }
    co_return backups;
}

QCoro::Task<DriveBackupListing> GoogleDriveService::listBackups()
{
    DriveBackupListing listing;
    try {
        const std::shared_ptr<DriveApi> api = getDriveApi();
        if (!api)
            listing.error = m_closed ? kDownloadNoApi : kLinkFirst;
        else
            listing.files = co_await listBackupFiles(api);
    } catch (const std::exception& error) {
        listing.files.clear();
        listing.error = listMessage(drive::errorText(error));
    }
    co_return listing;
}

QCoro::Task<> GoogleDriveService::deleteOldBackups(std::shared_ptr<DriveApi> api, int keep)
{
    // Quiet: the upload has succeeded whatever happens here.
    try {
        const QList<DriveBackupFile> backups = co_await listBackupFiles(api);
        if (backups.size() > keep) {
            for (qsizetype i = keep; i < backups.size(); ++i) {
                const QString id = backups.at(i).id;
                if (!id.isEmpty())
                    co_await api->deleteFile(id);
            }
        }
    } catch (const std::exception&) {
    }
}

// ---- download ----------------------------------------------------------

QCoro::Task<QString> GoogleDriveService::downloadAndRestoreBackup(QString fileId)
{
    const std::shared_ptr<DriveApi> api = getDriveApi();
    if (!api)
        co_return kDownloadNoApi;
    QPointer<GoogleDriveService> self(this);
    QPointer<DatabaseService> database = m_database;
    QString failure;
    QString tempPath;
    try {
        if (!database)
            throw DriveError(kDatabaseMissing);
        QCoro::Task<QString> pathRead = database->getDatabasePath();
        const QString databasePath = co_await std::move(pathRead);
        // Closed meanwhile: its network is going.
        if (gone(self))
            co_return kDownloadNoApi;
        const QString folder = restore::makeWorkFolder(databasePath);
        if (folder.isEmpty())
            throw DriveError(QStringLiteral("no folder for the download could be made beside the database file"));
        tempPath = QDir(folder).filePath(restore::downloadName(databasePath));
        QCoro::Task<> downloading = api->downloadFile(fileId, tempPath);
        co_await std::move(downloading);
    } catch (const std::exception& error) {
        failure = drive::errorText(error);
    }
    if (gone(self)) {
        // Nothing is restored from a service that is being closed.
        if (!tempPath.isEmpty())
            restore::removeWorkFile(tempPath);
        co_return kDownloadNoApi;
    }
    if (!failure.isEmpty()) {
        if (!tempPath.isEmpty())
            restore::removeWorkFile(tempPath);
        co_return downloadMessage(failure);
    }
    co_return tempPath;
}

// ---- sign-out ----------------------------------------------------------

QCoro::Task<> GoogleDriveService::signOut()
{
    try {
        if (m_client)
            m_client->close();
        m_client.reset();
        if (m_secrets && !m_secrets->remove(kCredentialsKey))
            throw DriveError(QStringLiteral("the credentials record could not be removed"));
        if (m_store)
            m_store->remove(kCredentialsKey);
    } catch (const std::exception& error) {
        qCDebug(lcDrive).noquote() << QStringLiteral("Google Drive sign out: ") + drive::errorText(error);
    }
    setSignedIn(false);
    setUserEmail(QString());
    if (m_settings) {
        m_settings->setGoogleDriveEmail(QString());
        m_settings->setLastGoogleDriveBackupTime(QDateTime());
    }
    co_return;
}

// ---- for screens -------------------------------------------------------

namespace {

QCoro::Task<> reportSignIn(QPointer<GoogleDriveService> service)
{
    const std::optional<QString> result = co_await service->signIn();
    if (service)
        emit service->signInFinished(result.value_or(QString()));
}

QCoro::Task<> reportUpload(QPointer<GoogleDriveService> service)
{
    const std::optional<QString> result = co_await service->uploadBackup();
    if (service)
        emit service->uploadFinished(result.value_or(QString()));
}

QCoro::Task<> reportList(QPointer<GoogleDriveService> service)
{
    const DriveBackupListing listing = co_await service->listBackups();
    if (service)
        emit service->backupsListed(toVariantList(listing.files), listing.error.value_or(QString()));
}

QCoro::Task<> reportSignOut(QPointer<GoogleDriveService> service)
{
    co_await service->signOut();
    if (service)
        emit service->signOutFinished();
}

} // namespace

void GoogleDriveService::requestSignIn()
{
    reportSignIn(this);
}

void GoogleDriveService::requestUpload()
{
    reportUpload(this);
}

void GoogleDriveService::requestBackupList()
{
    reportList(this);
}

void GoogleDriveService::requestSignOut()
{
    reportSignOut(this);
}

} // namespace mervato
