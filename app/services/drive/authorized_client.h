#pragma once
// The HTTP client of one sign-in: it puts the access token on every request
// and, when the token has expired, first gets a new one with the refresh
// token. A refreshed token lives only in memory.
#include "services/drive/drive_credentials.h"
#include "services/drive/drive_endpoints.h"
#include "services/drive/drive_http.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>

class QIODevice;

namespace mervato::drive {

class AuthorizedClient {
public:
    AuthorizedClient(QNetworkAccessManager* network, DriveEndpoints endpoints, OAuthClient client,
                     DriveCredentials credentials);

    const DriveCredentials& credentials() const { return m_credentials; }
    const DriveEndpoints& endpoints() const { return m_endpoints; }
    bool isClosed() const { return m_closed; }

    // Starts `verb` on `request` with the bearer token (refreshing it first
    // when it has expired). `body` or `device` is the content; the device
    // must stay open until the reply finishes. The caller owns the reply.
    QCoro::Task<QNetworkReply*> start(QNetworkRequest request, QByteArray verb, QByteArray body = {},
                                      QIODevice* device = nullptr, bool withToken = true);
    // start() and finish() in one.
    QCoro::Task<HttpResponse> send(QNetworkRequest request, QByteArray verb, QByteArray body = {});

    // Gets a new access token when the current one has expired.
    QCoro::Task<> ensureFreshToken();

    // Aborts and deletes the requests in flight, so that every wait on them
    // ends before this returns; later requests fail at once.
    void close();

private:
    QCoro::Task<> refresh();
    QNetworkAccessManager& network();

    QPointer<QNetworkAccessManager> m_network;
    DriveEndpoints m_endpoints;
    OAuthClient m_client;
    DriveCredentials m_credentials;
    QList<QPointer<QNetworkReply>> m_inFlight;
    bool m_closed = false;
};

} // namespace mervato::drive
