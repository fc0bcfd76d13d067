/*
 * Turns a running QNetworkReply into either an HttpResponse or a DriveError, and words the
 * failures. finish() suspends its coroutine on a ReplyEnd, looks at what is left of the reply, and
 * throws text built by closedText(), transportErrorText() or httpErrorText(). The first two start
 * with "network_error", and GoogleDriveService picks its message by that word, so changing the
 * wording changes what the user reads.
 */
#include "services/drive/drive_http.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QScopeGuard>
#include <QUrl>

namespace mervato::drive {

namespace {
constexpr qsizetype kMaxErrorText = 300;
} // namespace

QString closedText()
{
    return QStringLiteral("network_error: the connection to the drive was closed");
}

ReplyEnd::ReplyEnd(QNetworkReply* reply)
    : m_reply(reply)
{
}

ReplyEnd::~ReplyEnd()
{
    // The lambdas hold a bare pointer to this awaiter. If the coroutine is destroyed while still
    // suspended, resume() has not cut them, and a later signal would reach freed memory.
    QObject::disconnect(m_finished);
    QObject::disconnect(m_destroyed);
}

bool ReplyEnd::await_ready() const noexcept
{
    // A finished reply will not emit finished again and a null one emits nothing, so suspending on
    // either would wait forever.
    return !m_reply || m_reply->isFinished();
}

void ReplyEnd::await_suspend(std::coroutine_handle<> waiting)
{
    // Queued through the reply: a finished signal still waiting in the
    // event loop goes with the reply when it is deleted.
    m_finished = QObject::connect(
        m_reply.data(), &QNetworkReply::finished, m_reply.data(), [this, waiting] { resume(waiting); },
        Qt::QueuedConnection);
    // No context object is given, so the lambda runs directly inside the deletion. Qt clears
    // QPointers before it emits destroyed, which is how finish() finds `reply` null afterwards.
    m_destroyed = QObject::connect(m_reply.data(), &QObject::destroyed, [this, waiting] { resume(waiting); });
}

void ReplyEnd::resume(std::coroutine_handle<> waiting)
{
    // Both connections go before the coroutine runs on: it may end and
    // free this awaiter.
    QObject::disconnect(m_finished);
    QObject::disconnect(m_destroyed);
    waiting.resume();
}

QString errorText(const std::exception& error)
{
    if (const auto* drive = dynamic_cast<const DriveError*>(&error))
        return drive->message();
    return QString::fromUtf8(error.what());
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    // The first match wins. A missing header and one sent without a value both come back empty.
    for (const auto& pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return {};
}

QByteArray formEncode(const QList<QPair<QString, QString>>& fields)
{
    QByteArray out;
    for (const auto& field : fields) {
        // After the first field `out` holds at least "=", so an empty buffer means no separator is
        // due. The pairs (a, "x y") and (b, "1&2") give a=x%20y&b=1%262.
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(field.first);
        out += '=';
        out += QUrl::toPercentEncoding(field.second);
    }
    return out;
}

void refuseRedirects(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
}

QString refusedAddressText(const QUrl& url)
{
    // Scheme and host only: a session address authorises an upload by itself.
    return QStringLiteral("رفض البرنامج الاتصال بعنوان غير آمن (%1://%2)").arg(url.scheme(), url.host());
}

QString transportErrorText(const QNetworkReply& reply)
{
    return QStringLiteral("network_error: ") + reply.errorString();
}

QString httpErrorText(int status, const QByteArray& body)
{
    QString detail;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // A body that is not a JSON object, such as a proxy's HTML page, leaves `detail` empty and the
    // text is just "HTTP 502".
    if (parseError.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject object = doc.object();
        const QJsonValue error = object.value(QStringLiteral("error"));
        if (error.isObject()) {
            // The REST API: {"error": {"code": 404, "message": "..."}}
            detail = error.toObject().value(QStringLiteral("message")).toString();
        } else if (error.isString()) {
            // The token endpoint: {"error": "invalid_grant", "error_description": "..."}
            detail = error.toString();
            const QString description = object.value(QStringLiteral("error_description")).toString();
            if (!description.isEmpty())
                detail += QStringLiteral(": ") + description;
        }
    }
    QString text = QStringLiteral("HTTP %1").arg(status);
    // The server's own text is left out for a redirect. For other statuses it is cut to
    // kMaxErrorText characters, not counting the "HTTP 404: " before it.
    if (status >= 300 && status <= 399)
        return text + QStringLiteral(": رفض البرنامج إعادة التوجيه إلى عنوان آخر");
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail.left(kMaxErrorText);
    return text;
}

QCoro::Task<HttpResponse> finish(QNetworkReply* rawReply)
{
    const QPointer<QNetworkReply> reply(rawReply);
    // Runs on return, on each throw, and when a suspended coroutine is destroyed. The guard holds
    // its own QPointer because the reply may be gone by then.
    const auto dropReply = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    ReplyEnd ended(rawReply);
    co_await ended;
    if (!reply)
        throw DriveError(closedText());
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the attribute is missing and converts to 0, so there is no status or
    // body to report.
    if (response.status == 0)
        throw DriveError(transportErrorText(*reply));
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    // This comes before the error() test because Qt also sets an error for statuses like 404.
    // Testing error() first would label them "network_error" and lose the server's text.
    if (response.status < 200 || response.status > 299)
        throw DriveError(httpErrorText(response.status, response.body));
    // A connection can break after a 200 has arrived; without this test the partial body would be
    // returned as complete.
    if (reply->error() != QNetworkReply::NoError)
        throw DriveError(transportErrorText(*reply));
    co_return response;
}

QJsonObject jsonObject(const QByteArray& body, const QString& what)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // An empty body and a JSON array fail here too. `what` opens the message to tell which request
    // was answered badly.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw DriveError(what + QStringLiteral(": the answer is not a JSON object"));
    return doc.object();
}

} // namespace mervato::drive
