/*
 * Sends HTTP requests to permitted addresses under one set of credentials, renewing the access
 * token when it has expired. A request passes the address check, then the token check, and only
 * then reaches the network manager. Replies are remembered through guarded pointers so that
 * closing can end those still running. Closing is final: the manager is handed out by one
 * accessor, which throws from then on. Failures found before sending are thrown as DriveError.
 */
#include "services/drive/authorized_client.h"

#include <QIODevice>

namespace mervato::drive {

AuthorizedClient::AuthorizedClient(QNetworkAccessManager* network, DriveEndpoints endpoints, OAuthClient client,
                                   DriveCredentials credentials)
    : m_network(network)
    , m_endpoints(std::move(endpoints))
    , m_client(std::move(client))
    , m_credentials(std::move(credentials))
{
}

// Also throws when the manager was destroyed elsewhere, since the guarded pointer is null then.
// Call it right before use and do not keep the reference across a co_await.
QNetworkAccessManager& AuthorizedClient::network()
{
    if (m_closed || !m_network)
        throw DriveError(QStringLiteral("network_error: the connection to the drive was closed"));
    return *m_network;
}

QCoro::Task<> AuthorizedClient::ensureFreshToken()
{
    if (m_credentials.hasExpired())
        co_await refresh();
}

QCoro::Task<> AuthorizedClient::refresh()
{
    if (!m_credentials.refreshToken || m_credentials.refreshToken->isEmpty())
        throw DriveError(QStringLiteral("the access token has expired and there is no refresh token"));
    QNetworkRequest request(m_endpoints.token);
    if (!m_endpoints.permits(request.url()))
        throw DriveError(refusedAddressText(request.url()));
    // permits() has judged only this address; a followed redirect could carry the client secret
    // and refresh token to one it never saw.
    refuseRedirects(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kTransferTimeoutMs);
    const QByteArray form = formEncode({
        {QStringLiteral("client_id"), m_client.id},
        {QStringLiteral("client_secret"), m_client.secret},
        {QStringLiteral("refresh_token"), *m_credentials.refreshToken},
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
    });
    // Taken before sending, so a lifetime counted from it ends a little early rather than late,
    // however slow the answer.
    const QDateTime sentAt = QDateTime::currentDateTimeUtc();
    QNetworkReply* reply = network().post(request, form);
    // Tracked like any other reply, so close() can also end a refresh that is under way.
    m_inFlight << reply;
    const HttpResponse response = co_await finish(reply);
    const QJsonObject answer = jsonObject(response.body, QStringLiteral("token refresh"));
    // OAuth lets a refresh answer leave out a new refresh token, so the previous credentials are
    // passed along with it.
    m_credentials = DriveCredentials::fromTokenResponse(answer, sentAt, false, &m_credentials);
}

QCoro::Task<QNetworkReply*> AuthorizedClient::start(QNetworkRequest request, QByteArray verb, QByteArray body,
                                                    QIODevice* device, bool withToken)
{
    // Checked before the token is refreshed or put on the request.
    if (!m_endpoints.permits(request.url()))
        throw DriveError(refusedAddressText(request.url()));
    refuseRedirects(request);
    if (withToken) {
        co_await ensureFreshToken();
        // Built after the wait, because a refresh replaces m_credentials; type and token are
        // joined by one space, as in "Bearer abc".
        request.setRawHeader("Authorization",
                             m_credentials.tokenType.toUtf8() + ' ' + m_credentials.accessToken.toUtf8());
    }
    // Zero means that no timeout was set, so a caller's own value is kept.
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(kTransferTimeoutMs);
    // Fetched after the token wait on purpose: if close() ran during the refresh, this throws
    // instead of starting a request on a closed client.
    QNetworkAccessManager& net = network();
    QNetworkReply* reply = nullptr;
    // GET and DELETE ignore both body and device. For the other verbs a device, when given, wins
    // over the body.
    if (verb == "GET")
        reply = net.get(request);
    else if (verb == "DELETE")
        reply = net.deleteResource(request);
    else if (verb == "POST")
        reply = device ? net.post(request, device) : net.post(request, body);
    else if (verb == "PUT")
        reply = device ? net.put(request, device) : net.put(request, body);
    else
        reply = device ? net.sendCustomRequest(request, verb, device) : net.sendCustomRequest(request, verb, body);
    // Forget replies that are gone, keep this one for close().
    m_inFlight.removeAll(nullptr);
    m_inFlight << reply;
    co_return reply;
}

QCoro::Task<HttpResponse> AuthorizedClient::send(QNetworkRequest request, QByteArray verb, QByteArray body)
{
    QNetworkReply* reply = co_await start(std::move(request), std::move(verb), std::move(body));
    const HttpResponse response = co_await finish(reply);
    co_return response;
}

void AuthorizedClient::close()
{
    // Set first, because deleting a reply below can resume a waiting coroutine at once, and a
    // request it then tries must fail.
    m_closed = true;
    // The loop runs over a copy, as code resumed by a deletion may reach m_inFlight while it is
    // going on.
    const QList<QPointer<QNetworkReply>> replies = m_inFlight;
    m_inFlight.clear();
    // Deleted, not only aborted: whoever waits on a reply goes on at once
    // (ReplyEnd), before the caller deletes the network manager, and not
    // from a later turn of the event loop that may never come.
    for (const QPointer<QNetworkReply>& reply : replies) {
        if (!reply)
            continue;
        if (!reply->isFinished())
            reply->abort();
        // The pointer is read again here: if a handler run by abort() has deleted the reply, it is
        // null and the delete does nothing.
        delete reply.data();
    }
}

} // namespace mervato::drive
