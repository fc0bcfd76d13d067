/*
 * Turns file operations on the drive into HTTP requests sent through a shared authorised client.
 * The short calls build an address, await send() and read the JSON answer, while upload and
 * download use start() so that content flows from or to a QFile without being held in memory
 * whole. Ids enter an address through filePath(), which refuses those that would change the path.
 * Failures found here are thrown as DriveError and reach the caller when it awaits the task.
 */
#include "services/drive/drive_api.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QUrlQuery>

namespace mervato::drive {

namespace {

// The most that is kept of an error answer's body; the remainder is read and discarded.
constexpr qsizetype kMaxErrorBody = 64 * 1024;

// Replaces any query the address already had.
QUrl withQuery(QUrl url, const QList<QPair<QString, QString>>& items)
{
    url.setQuery(QString::fromLatin1(formEncode(items)), QUrl::StrictMode);
    return url;
}

// "files/<id>" for a plain id; throws otherwise.
QString filePath(const QString& id)
{
    // An id of ".." would step up from "files/" and make the request address something else.
    if (!DriveApi::isPlainFileId(id))
        throw DriveError(QStringLiteral("رفض البرنامج معرّف ملف غير صالح من جوجل درايف"));
    // apiUrl() expects an encoded path. An id "a b?c" becomes "files/a%20b%3Fc", so the question
    // mark cannot start a query.
    return QStringLiteral("files/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

// Refuses only what would act as a path step or separator. Other special characters pass and are
// encoded by filePath().
bool DriveApi::isPlainFileId(const QString& id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(QLatin1Char('/'))
        && !id.contains(QLatin1Char('\\'));
}

// The client must not be null, as it is dereferenced here. m_client is declared before m_endpoints
// and so is already set when endpoints() is called on it.
DriveApi::DriveApi(std::shared_ptr<AuthorizedClient> client)
    : m_client(std::move(client))
    , m_endpoints(m_client->endpoints())
{
}

QCoro::Task<QString> DriveApi::aboutEmail()
{
    const QUrl url = withQuery(m_endpoints.apiUrl(QStringLiteral("about")),
                               {{QStringLiteral("fields"), QStringLiteral("user(emailAddress)")}});
    const HttpResponse response = co_await m_client->send(QNetworkRequest(url), "GET");
    const QJsonObject about = jsonObject(response.body, QStringLiteral("about"));
    // A missing or mistyped step in the chain yields an empty object and then an empty string, so
    // no separate checks are needed.
    co_return about.value(QStringLiteral("user")).toObject().value(QStringLiteral("emailAddress")).toString();
}

// The arguments are taken by value, so the coroutine owns its copies whatever the caller does with
// the originals during the wait.
QCoro::Task<QList<DriveFile>> DriveApi::listFiles(QString orderBy, QString spaces, QString fields)
{
    const QUrl url = withQuery(m_endpoints.apiUrl(QStringLiteral("files")),
                               {
                                   {QStringLiteral("orderBy"), orderBy},
                                   {QStringLiteral("spaces"), spaces},
                                   {QStringLiteral("fields"), fields},
                               });
    const HttpResponse response = co_await m_client->send(QNetworkRequest(url), "GET");
    const QJsonObject answer = jsonObject(response.body, QStringLiteral("file list"));
    // The drive names its files even when there are none ("files": []): an
    // answer without the list is no list.
    const QJsonValue list = answer.value(QStringLiteral("files"));
    if (!list.isArray())
        throw DriveError(QStringLiteral("file list: the answer holds no list of files"));
    QList<DriveFile> files;
    const QJsonArray entries = list.toArray();
    for (const QJsonValue& value : entries) {
        // An entry that is not an object reads as an empty one and gives a DriveFile with an empty
        // id, which filePath() would later refuse.
        const QJsonObject entry = value.toObject();
        DriveFile file;
        file.id = entry.value(QStringLiteral("id")).toString();
        const QJsonValue name = entry.value(QStringLiteral("name"));
        // A missing name stays unset, which callers can tell apart from an empty one.
        if (name.isString())
            file.name = name.toString();
        const QJsonValue created = entry.value(QStringLiteral("createdTime"));
        if (created.isString()) {
            // A time that cannot be parsed leaves createdTime unset and does not fail the whole
            // list.
            const QDateTime time = QDateTime::fromString(created.toString(), Qt::ISODateWithMs);
            if (time.isValid())
                file.createdTime = time;
        }
        files << file;
    }
    co_return files;
}

QCoro::Task<> DriveApi::deleteFile(QString id)
{
    const QUrl url = m_endpoints.apiUrl(filePath(id));
    const HttpResponse response = co_await m_client->send(QNetworkRequest(url), "DELETE");
    Q_UNUSED(response);
}

// Works in two requests: a POST with the metadata opens a session, then a PUT to the address it
// returned carries the content. The QFile lives in the coroutine's frame and stays open across
// both waits, as the reply reads from it until it has finished.
QCoro::Task<QString> DriveApi::createFile(QString name, QStringList parents, QString sourcePath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw DriveError(source.errorString());
    // Announced when the session is opened and repeated as the length of the PUT, so the file must
    // not change size in between.
    const qint64 size = source.size();

    // 1. Open an upload session with the metadata.
    QJsonObject metadata{{QStringLiteral("name"), name}};
    metadata.insert(QStringLiteral("parents"), QJsonArray::fromStringList(parents));
    QNetworkRequest open(
        withQuery(m_endpoints.uploadUrl(), {{QStringLiteral("uploadType"), QStringLiteral("resumable")}}));
    open.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json; charset=UTF-8"));
    open.setRawHeader("X-Upload-Content-Type", "application/octet-stream");
    open.setRawHeader("X-Upload-Content-Length", QByteArray::number(size));
    const QByteArray metadataText = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    const HttpResponse session = co_await m_client->send(open, "POST", metadataText);
    const QUrl location = QUrl::fromEncoded(session.header("Location"), QUrl::StrictMode);
    // A missing header gives an empty address and a relative one has no host; both are refused.
    if (!location.isValid() || location.host().isEmpty())
        throw DriveError(QStringLiteral("the drive did not open an upload session"));
    // The whole database goes there: encrypted, whatever host it names.
    if (!m_endpoints.permits(location))
        throw DriveError(refusedAddressText(location));

    // 2. Send the content in one piece, read from the file as it goes. The
    // session address authorises the upload; the token goes along only to
    // the upload host itself.
    QNetworkRequest put(location);
    put.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    put.setHeader(QNetworkRequest::ContentLengthHeader, size);
    // The session address comes from the answer and may name another host. Comparing origins keeps
    // the access token from going there.
    const bool toUploadHost = sameOrigin(location, m_endpoints.upload);
    QNetworkReply* reply = co_await m_client->start(put, "PUT", {}, &source, toUploadHost);
    const HttpResponse created = co_await finish(reply);
    const QJsonObject file = jsonObject(created.body, QStringLiteral("upload"));
    // An answer without an id yields an empty string, not an error.
    co_return file.value(QStringLiteral("id")).toString();
}

// The request is started before the target is opened, so an id that is refused or a start that
// throws leaves an earlier file untouched.
QCoro::Task<> DriveApi::downloadFile(QString id, QString targetPath)
{
    const QUrl url = withQuery(m_endpoints.apiUrl(filePath(id)), {{QStringLiteral("alt"), QStringLiteral("media")}});
    QNetworkReply* started = co_await m_client->start(QNetworkRequest(url), "GET");
    const QPointer<QNetworkReply> reply(started);
    // Schedules the reply's deletion on every way out, including the throws. The QPointer covers a
    // reply that has already been deleted elsewhere.
    const auto dropReply = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    QFile target(targetPath);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        reply->abort();
        throw DriveError(target.errorString());
    }

    // Content is written as it arrives; an error answer is kept apart.
    QByteArray errorBody;
    QString writeError;
    // Runs for each readyRead and once more after the end. It captures locals of this coroutine by
    // reference, so it must be disconnected before they go.
    auto drain = [&] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray chunk = reply->readAll();
        if (status >= 200 && status <= 299) {
            // A short write counts as a failure. Only the first error is kept, and later chunks
            // are read but no longer written.
            if (writeError.isEmpty() && target.write(chunk) != chunk.size()) {
                writeError = target.errorString();
                reply->abort();
            }
        } else if (errorBody.size() < kMaxErrorBody) {
            // With 60 KiB already held, a chunk of 10 KiB adds only its first 4 KiB.
            errorBody += chunk.left(kMaxErrorBody - errorBody.size());
        }
    };
    const QMetaObject::Connection streaming =
        QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), drain);
    ReplyEnd ended(started);
    co_await ended;
    if (!reply) {
        // Closed meanwhile: what was written is no download.
        target.remove();
        throw DriveError(closedText());
    }
    QObject::disconnect(streaming);
    // Collects bytes still buffered, including any that came in before readyRead was connected.
    drain();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString failure;
    // The order matters. A failed write aborts the reply, so its own text must win over the
    // network error that follows. Status 0 means no HTTP answer came at all. A reply error after a
    // 2xx status means the content broke off, and flush() exposes write errors still hidden in the
    // buffer.
    if (!writeError.isEmpty())
        failure = writeError;
    else if (status == 0)
        failure = transportErrorText(*reply);
    else if (status < 200 || status > 299)
        failure = httpErrorText(status, errorBody);
    else if (reply->error() != QNetworkReply::NoError)
        failure = transportErrorText(*reply);
    else if (!target.flush())
        failure = target.errorString();
    target.close();
    if (!failure.isEmpty()) {
        target.remove();
        throw DriveError(failure);
    }
}

} // namespace mervato::drive
