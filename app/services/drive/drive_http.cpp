#include "services/drive/drive_http.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>
#include <memory>

namespace mervato::drive {

namespace {
struct LaterDeleter {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};
constexpr qsizetype kMaxErrorText = 300;
} // namespace

QString errorText(const std::exception& error)
{
    if (const auto* drive = dynamic_cast<const DriveError*>(&error))
        return drive->message();
    return QString::fromUtf8(error.what());
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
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
    if (status >= 300 && status <= 399)
        return text + QStringLiteral(": رفض البرنامج إعادة التوجيه إلى عنوان آخر");
    if (!detail.isEmpty())
        text += QStringLiteral(": ") + detail.left(kMaxErrorText);
    return text;
}

QCoro::Task<HttpResponse> finish(QNetworkReply* rawReply)
{
    const std::unique_ptr<QNetworkReply, LaterDeleter> reply(rawReply);
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    HttpResponse response;
    response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (response.status == 0)
        throw DriveError(transportErrorText(*reply));
    response.body = reply->readAll();
    response.headers = reply->rawHeaderPairs();
    if (response.status < 200 || response.status > 299)
        throw DriveError(httpErrorText(response.status, response.body));
    if (reply->error() != QNetworkReply::NoError)
        throw DriveError(transportErrorText(*reply));
    co_return response;
}

QJsonObject jsonObject(const QByteArray& body, const QString& what)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw DriveError(what + QStringLiteral(": the answer is not a JSON object"));
    return doc.object();
}

} // namespace mervato::drive
