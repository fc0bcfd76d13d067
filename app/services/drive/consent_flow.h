#pragma once
// The installed-application consent flow: a listener on a free port of
// 127.0.0.1 takes the browser's redirect, the authorisation code (with a
// PKCE S256 challenge and a random state) is exchanged for tokens.
#include "services/drive/drive_credentials.h"
#include "services/drive/drive_endpoints.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <chrono>
#include <functional>

namespace mervato::drive {

class ConsentFlow : public QObject {
    Q_OBJECT
public:
    // Texts this flow fails with (besides the provider's own error codes and
    // the network's).
    static inline const QString kCancelled = QStringLiteral("cancelled");
    static inline const QString kTimedOut = QStringLiteral("انتهت مهلة انتظار الموافقة في المتصفح");
    static inline const QString kStateMismatch = QStringLiteral("رد المتصفح لا يخص طلب تسجيل الدخول هذا");
    static inline const QString kNotGet = QStringLiteral("طلب غير متوقع وصل من المتصفح");
    static inline const QString kNoCode = QStringLiteral("لم يصل رمز التفويض من المتصفح");
    static inline const QString kNoListener = QStringLiteral("تعذر فتح منفذ محلي لاستقبال رد المتصفح");

    ConsentFlow(QNetworkAccessManager* network, DriveEndpoints endpoints, OAuthClient client, QStringList scopes,
                QObject* parent = nullptr);
    ~ConsentFlow() override;

    // Runs the flow to its end: the consent address goes to `openBrowser`,
    // then the first request on the local port decides. Throws DriveError.
    // A negative `timeout` waits without limit.
    QCoro::Task<DriveCredentials> run(std::function<void(const QUrl&)> openBrowser, std::chrono::milliseconds timeout);
    // Ends the flow with the text "cancelled", whether it still waits for
    // the browser or already exchanges the code.
    void cancel();

    // The loopback address the browser is sent back to, set by run().
    QString redirectUri() const;

    // PKCE helpers (RFC 7636): base64url without padding.
    static QByteArray randomToken(int bytes = 32);
    static QByteArray codeChallenge(const QByteArray& verifier);

signals:
    void requestArrived();

private:
    void onNewConnection();
    void onReadable(QTcpSocket* socket);
    void respond(int status, const QString& html);
    // Answers a request that came after the one that counts, and closes it.
    static void refuse(QTcpSocket* socket);
    QCoro::Task<DriveCredentials> exchange(const QString& code);

    QPointer<QNetworkAccessManager> m_network;
    DriveEndpoints m_endpoints;
    OAuthClient m_client;
    QStringList m_scopes;
    QTcpServer m_server;
    QString m_redirectUri;
    QByteArray m_state;
    QByteArray m_verifier;
    QPointer<QTcpSocket> m_requestSocket;
    QPointer<QNetworkReply> m_exchangeReply;
    QByteArray m_requestHead;
    bool m_cancelled = false;
};

} // namespace mervato::drive
