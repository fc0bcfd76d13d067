/*
 * Keeps one authorised client for the linked account and runs sign-in, upload, listing, download
 * and deletion as coroutines over it. Each drive operation gets a DriveApi from getDriveApi(),
 * which first tries to restore the stored sign-in when no client is held. Exceptions are caught
 * inside the operations and turned into the text to show. Closing or disposal can happen during a
 * wait, so code after a co_await uses only locals, static functions or a checked QPointer.
 * onClose() sets m_closed before it wakes the waiting operations, and they read that flag to
 * choose their result.
 */
#include "services/drive/google_drive_service.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "platform/secret_store.h"
#include "services/drive/authorized_client.h"
#include "services/drive/consent_flow.h"
#include "services/drive/drive_api.h"
#include "services/drive/drive_credentials.h"
#include "services/drive/drive_http.h"
#include "services/settings/settings_service.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QScopeGuard>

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
    // The search words are lower case, so callers must pass lowered text. "Connection refused"
    // matches only after toLower().
    return lowered.contains(QLatin1String("network_error")) || lowered.contains(QLatin1String("connection"))
        || lowered.contains(QLatin1String("socketexception"));
}

// Whether the service went away, or was closed, while an operation waited.
bool gone(const QPointer<GoogleDriveService>& service)
{
    // The null test has to come first, since a disposed service cannot be asked whether it is
    // closed.
    return !service || service->isClosed();
}

} // namespace

GoogleDriveService::GoogleDriveService(QObject* parent)
    : QObject(parent)
    , m_store(&KeyValueStore::instance())
    , m_oauthClient{QString::fromUtf8(MERVATO_DRIVE_CLIENT_ID), QString::fromUtf8(MERVATO_DRIVE_CLIENT_SECRET)}
    , m_secrets(platform::SystemSecretStore::createDefault())
    , m_network(new QNetworkAccessManager(this))
{
    // May be null when no settings service is registered, so each use of m_settings is checked.
    m_settings = ServiceRegistry::instance().findOrNull<SettingsService>();
}

GoogleDriveService::~GoogleDriveService()
{
    // Covers a service destroyed without an earlier close; after one, m_closed makes this call do
    // nothing.
    onClose();
}

void GoogleDriveService::onClose()
{
    if (m_closed)
        return;
    // Set before the signal and the cancels, because the operations they wake test gone() straight
    // away and must already find the service closed.
    m_closed = true;
    // Whoever is about to hand this service a file (a copy still being
    // made) hears it first: no request of its own can tell it.
    emit closing();
    // Each of these wakes the operation waiting on it at once, which then
    // finishes with its error while this service is still whole.
    if (m_consent)
        m_consent->cancel();
    if (m_client)
        m_client->close();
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
    // Stored before the signal so that handlers read the new value. A handler may also dispose the
    // service, which is why signInDesktop() checks `self` after calling this.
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

void GoogleDriveService::dropAccount()
{
    // Only the visible state and the linked address are cleared. The stored credentials record is
    // left alone.
    setSignedIn(false);
    setUserEmail(QString());
    if (m_settings)
        m_settings->setGoogleDriveEmail(QString());
}

// ---- texts -------------------------------------------------------------

QString GoogleDriveService::signInMessage(const QString& error)
{
    const QString lowered = error.toLower();
    // Cancel words are tested before network words, so a text holding both is reported as a
    // cancel.
    if (lowered.contains(QLatin1String("access_denied")) || lowered.contains(QLatin1String("cancel")))
        return kSignInCancelled;
    if (hasNetworkWord(lowered))
        return kSignInNetwork;
    return kSignInFailedPrefix + error;
}

QString GoogleDriveService::uploadMessage(const QString& error)
{
    // Only the test uses the lowered copy. "HTTP 404: Not Found" keeps its case behind
    // kUploadFailedPrefix.
    return hasNetworkWord(error.toLower()) ? kUploadNetwork : kUploadFailedPrefix + error;
}

QString GoogleDriveService::downloadMessage(const QString& error)
{
    return hasNetworkWord(error.toLower()) ? kDownloadNetwork : kDownloadFailedPrefix + error;
}

QString GoogleDriveService::listMessage(const QString& error)
{
    // The text of closedText() contains "network_error", so a listing that ends with it shows
    // kListNetwork.
    return hasNetworkWord(error.toLower()) ? kListNetwork : kListFailedPrefix + error;
}

// ---- the stored sign-in ------------------------------------------------

std::optional<QByteArray> GoogleDriveService::readCredentialsRecord()
{
    // The protected storage wins; the key-value store is looked at only when nothing is found
    // there.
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
    // An object is written out as compact JSON and a string is taken as its UTF-8 bytes. Null
    // counts as no sign-in, and other kinds throw, which initDesktopAuth() catches and logs.
    QByteArray record;
    if (legacy.isObject())
        record = QJsonDocument(legacy.toObject()).toJson(QJsonDocument::Compact);
    else if (legacy.isString())
        record = legacy.toString().toUtf8();
    else if (legacy.isNull())
        return std::nullopt;
    else
        throw DriveError(QStringLiteral("the stored credentials record is neither an object nor text"));
    // The old copy goes only after the new one is written. If the write fails, the record is still
    // returned for this run, and the next read finds the old copy and tries the move again.
    if (m_secrets && m_secrets->write(kCredentialsKey, record))
        m_store->remove(kCredentialsKey);
    return record;
}

void GoogleDriveService::initDesktopAuth(const QString& emailLabel)
{
    // No failure leaves this function: a record that cannot be read or parsed is logged, and
    // m_client stays as it was.
    try {
        const std::optional<QByteArray> record = readCredentialsRecord();
        // Having no record is the ordinary state of an unlinked program, so it is not logged.
        if (!record)
            return;
        DriveCredentials credentials = DriveCredentials::fromRecord(*record);
        // The client is in place before setSignedIn() emits, so a handler that starts an operation
        // at once finds it. Signed in means here that a stored record was read; no answer from the
        // drive is waited for.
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
    // onClose() closes the client but leaves m_client set, so without this test a closed client
    // would be handed out.
    if (m_closed)
        return nullptr;
    // A restore that succeeds here also emits the signed-in and address signals, so even a listing
    // or a download can change the shown state.
    if (!m_client)
        initDesktopAuth(m_settings ? m_settings->googleDriveEmail() : QString());
    if (!m_client)
        return nullptr;
    // Callers keep this pointer in their coroutine frame, so the DriveApi outlives the service if
    // it is disposed during the wait.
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
    // When there is no launcher, or it cannot open the address, nothing happens and the caller is
    // not told.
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
    // Empty means success. The catch block only notes the text, so the checks after it run for
    // failures and successes alike.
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
        // The service is the flow's parent, so disposing of the service deletes the flow too. Both
        // m_consent and the guard below therefore hold it through a QPointer.
        auto* flow = new ConsentFlow(m_network, m_endpoints, m_oauthClient, {drive::kAppDataScope}, this);
        m_consent = flow;
        // Uses its own pointer rather than m_consent, which may already point to the flow of a
        // newer sign-in.
        const auto dropFlow = qScopeGuard([flow = QPointer<ConsentFlow>(flow)] {
            if (flow)
                flow->deleteLater();
        });
        // A local of this coroutine, so it stays alive through the wait below. It checks `self`
        // because the flow may call it after the service is gone.
        const std::function<void(const QUrl&)> opener = [self](const QUrl& address) {
            if (self)
                self->openBrowser(address);
        };
        QCoro::Task<DriveCredentials> consent = flow->run(opener, m_consentTimeout);
        credentials = co_await std::move(consent);
    } catch (const std::exception& error) {
        failure = drive::errorText(error);
    }
    // Credentials that arrive although the service has closed are dropped here, before anything is
    // written. An error already noted keeps its own text.
    if (gone(self) && failure.isEmpty())
        failure = ConsentFlow::kCancelled;
    if (!self)
        co_return kSignInCancelled;
    std::shared_ptr<AuthorizedClient> client;
    // m_client is not touched until the write has succeeded, so a failed write leaves an earlier
    // link working.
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
    // Set before the address is asked for, so that onClose() can reach this client and end the
    // request below.
    self->m_client = client;

    // The account's address only changes the label.
    QString email;
    try {
        DriveApi api(client);
        QCoro::Task<QString> about = api.aboutEmail();
        email = co_await std::move(about);
    } catch (const std::exception&) {
        // A failed request for the address does not fail the sign-in; kConnectedLabel is shown
        // instead.
        email.clear();
    }
    if (gone(self)) {
        // Closed while the address was asked for: the sign-in did not finish.
        if (self) {
            // Client and record are both undone; a record left behind would be restored at the
            // next start although the user was told the sign-in was cancelled.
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
    // The setters emit signals whose handlers may dispose the service, so `self` is tested again
    // after each one. The sign-in itself is complete by now, hence the success result.
    if (!self)
        co_return std::nullopt;
    self->setUserEmail(email);
    if (self && self->m_settings)
        self->m_settings->setGoogleDriveEmail(email);
    co_return std::nullopt;
}

// ---- upload ------------------------------------------------------------

QCoro::Task<std::optional<QString>> GoogleDriveService::uploadFile(QString name, QString sourcePath)
{
    // Tested before m_closed, so an unlinked account gets kLinkFirst even from a closed service.
    if (!m_isSignedIn)
        co_return kLinkFirst;
    // getDriveApi() also returns null once closed. Without this test the branch below would take
    // that for an expired session and wipe the linked address from the settings.
    if (m_closed)
        co_return kUploadInterrupted;
    // The registry may close and dispose this service while the request is
    // awaited: after the wait only the guard is used.
    QPointer<GoogleDriveService> self(this);
    std::optional<QString> result;
    try {
        const std::shared_ptr<DriveApi> api = getDriveApi();
        if (!api) {
            // The account shows as linked but no client could be restored, so the display is
            // corrected before the user is asked to link again.
            dropAccount();
            result = kSessionExpired;
        } else {
            QCoro::Task<QString> creating = api->createFile(name, QStringList{kAppDataFolder}, sourcePath);
            co_await std::move(creating);
        }
    } catch (const std::exception& error) {
        result = uploadMessage(drive::errorText(error));
    }
    // An upload cut short by the close is never reported as anything else.
    if (gone(self) && result)
        result = kUploadInterrupted;
    // Still empty if the drive had taken the file before the service closed: only a failed upload
    // is reworded as interrupted, never a finished one.
    co_return result;
}

// ---- list and delete -----------------------------------------------------

QCoro::Task<QList<DriveBackupFile>> GoogleDriveService::listBackupFiles(std::shared_ptr<DriveApi> api)
{
    // The drive does the sorting and the loop keeps its order, which is what makes the result
    // newest first.
    const QList<drive::DriveFile> files = co_await api->listFiles(QStringLiteral("createdTime desc"), kAppDataFolder,
                                                                  QStringLiteral("files(id, name, createdTime)"));
    QList<DriveBackupFile> backups;
    for (const drive::DriveFile& file : files) {
        // A file without a name becomes an empty string, fails the prefix test and is left out
        // like any foreign file.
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
        // Members are read only before the wait. After it the code uses the local `listing` and
        // the static listMessage(), so no guard on the service is needed.
        const std::shared_ptr<DriveApi> api = getDriveApi();
        if (!api)
            listing.error = m_closed ? kDownloadNoApi : kLinkFirst;
        else
            listing.files = co_await listBackupFiles(api);
    } catch (const std::exception& error) {
        // Keeps the rule that a listing with an error carries no files.
        listing.files.clear();
        listing.error = listMessage(drive::errorText(error));
    }
    co_return listing;
}

QCoro::Task<std::optional<QString>> GoogleDriveService::deleteFile(QString fileId)
{
    // Outside the try because getDriveApi() handles a failed restore itself and returns null. A
    // closed service also gives null, so it too answers kLinkFirst.
    const std::shared_ptr<DriveApi> api = getDriveApi();
    if (!api)
        co_return kLinkFirst;
    std::optional<QString> failure;
    try {
        QCoro::Task<> deleting = api->deleteFile(fileId);
        co_await std::move(deleting);
    } catch (const std::exception& error) {
        // Passed on without a message table, unlike uploads and downloads. After the wait only
        // locals are used, so the service may be gone by then.
        failure = drive::errorText(error);
    }
    co_return failure;
}

// ---- download ----------------------------------------------------------

QCoro::Task<std::optional<QString>> GoogleDriveService::downloadFile(QString fileId, QString targetPath)
{
    const std::shared_ptr<DriveApi> api = getDriveApi();
    if (!api)
        co_return kDownloadNoApi;
    QPointer<GoogleDriveService> self(this);
    QString failure;
    try {
        QCoro::Task<> downloading = api->downloadFile(fileId, targetPath);
        co_await std::move(downloading);
    } catch (const std::exception& error) {
        // Only noted here, because closing takes precedence: if the service is gone, the result is
        // kDownloadNoApi whatever the drive said, even when the download finished.
        failure = drive::errorText(error);
    }
    // Nothing is handed on from a service that is being closed.
    if (gone(self))
        co_return kDownloadNoApi;
    if (!failure.isEmpty())
        co_return downloadMessage(failure);
    co_return std::nullopt;
}

// ---- sign-out ----------------------------------------------------------

QCoro::Task<> GoogleDriveService::signOut()
{
    try {
        // Closed before it is let go, since running operations may share this client and would
        // otherwise keep using it after the sign-out.
        if (m_client)
            m_client->close();
        m_client.reset();
        if (m_secrets && !m_secrets->remove(kCredentialsKey))
            throw DriveError(QStringLiteral("the credentials record could not be removed"));
        // The older copy has to go as well, or readCredentialsRecord() would find it and link the
        // account again.
        if (m_store)
            m_store->remove(kCredentialsKey);
    } catch (const std::exception& error) {
        qCDebug(lcDrive).noquote() << QStringLiteral("Google Drive sign out: ") + drive::errorText(error);
    }
    // Outside the try, so the account shows as unlinked even when removing the record failed,
    // which is only logged.
    setSignedIn(false);
    setUserEmail(QString());
    if (m_settings) {
        m_settings->setGoogleDriveEmail(QString());
        // The backup time belongs to the account being unlinked; a null QDateTime takes its place.
        m_settings->setLastGoogleDriveBackupTime(QDateTime());
    }
    // Nothing is awaited above, so this statement is what makes the function a coroutine that can
    // return a Task.
    co_return;
}

} // namespace mervato
