/*
 * Signs a user in through the system browser and hands back credentials. run() drives the whole
 * sequence: it opens the listener, passes the consent address on, waits for requestArrived(),
 * checks the browser's request, has exchange() post the code and lets respond() show the outcome
 * in the browser. onNewConnection() and onReadable() collect the request and store it in
 * m_requestSocket and m_requestHead before they raise the signal. cancel() raises the same signal,
 * so run() looks at m_cancelled after it wakes to tell the two apart. The object may be destroyed
 * during a wait, which is why run() guards itself with a QPointer.
 */
#include "services/drive/consent_flow.h"

#include "core/utils/next_signal.h"
#include "services/drive/drive_http.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>

namespace mervato::drive {

namespace {

// Bytes buffered for one connection before it is dropped. The limit covers whatever has been
// received so far, so a body sent along with the head counts too.
constexpr qsizetype kMaxRequestHead = 16 * 1024;
// How long a finished answer may take to drain before its socket is cut off.
constexpr int kResponseGraceMs = 5000;

// The message goes into the HTML as it stands, without escaping, so it must already be valid
// markup text. run() passes only the two constants below and keeps provider error text out of the
// page.
QString page(const QString& message)
{
    return QStringLiteral("<!DOCTYPE html><html lang=\"ar\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
                          "<title>ميرفاتو</title></head><body style=\"font-family:sans-serif;text-align:center;"
                          "margin-top:4em\"><p>%1</p></body></html>")
        .arg(message);
}

const QString kGrantedPage = QStringLiteral("حصل التطبيق على صلاحية الوصول. يمكنك إغلاق هذه النافذة.");
const QString kFailedPage = QStringLiteral("تعذر إتمام تسجيل الدخول. يمكنك إغلاق هذه النافذة والمحاولة من جديد.");

} // namespace

// Only wires up the listener; no port is open until run() calls listen().
ConsentFlow::ConsentFlow(QNetworkAccessManager* network, DriveEndpoints endpoints, OAuthClient client,
                         QStringList scopes, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_endpoints(std::move(endpoints))
    , m_client(std::move(client))
    , m_scopes(std::move(scopes))
{
    connect(&m_server, &QTcpServer::newConnection, this, &ConsentFlow::onNewConnection);
}

ConsentFlow::~ConsentFlow() = default;

// The loop overwrites each byte of the uninitialised buffer. Without padding, the default 32 bytes
// become 43 characters and the 48 bytes used for the verifier become 64.
QByteArray ConsentFlow::randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // The system generator draws from the operating system's secure source. The state and the
    // verifier must be unguessable, so a seeded generator would not do here.
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(random->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Hashes the verifier's text form, not the bytes it was encoded from, because that text is what
// exchange() later sends. The 32-byte digest becomes 43 characters.
QByteArray ConsentFlow::codeChallenge(const QByteArray& verifier)
{
    return QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Empty until run() has a port. The consent address and the token request both take it from here,
// since the provider expects the same value in both.
QString ConsentFlow::redirectUri() const
{
    return m_redirectUri;
}

void ConsentFlow::cancel()
{
    if (m_cancelled)
        return;
    // Set before the abort and the signal, because either can resume run(), which reads this flag
    // to decide how to end. It is never cleared, so a cancelled flow stays cancelled.
    m_cancelled = true;
    m_server.close();
    // A code exchange in flight ends at once; a wait for the browser is woken.
    if (m_exchangeReply && !m_exchangeReply->isFinished())
        m_exchangeReply->abort();
    emit requestArrived();
}

// Content-Length counts UTF-8 bytes, not characters: an Arabic letter takes two.
// disconnectFromHost() sends what is still queued before closing, and the disconnected handler
// from onNewConnection() then deletes the socket.
void ConsentFlow::refuse(QTcpSocket* socket)
{
    const QByteArray body = QStringLiteral("طلب تسجيل الدخول قيد المعالجة بالفعل.").toUtf8();
    QByteArray response = "HTTP/1.1 409 Conflict\r\nContent-Type: text/plain; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

void ConsentFlow::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the queue is emptied
    // each time.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // The socket is its own context here, so it is still deleted when respond() has detached
        // it and the flow is gone.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// A request head can arrive in several pieces. The part read so far is kept in the socket's "head"
// property until the blank line that ends it appears.
void ConsentFlow::onReadable(QTcpSocket* socket)
{
    if (m_requestSocket || m_cancelled) {
        // Only the first request counts; a later one (another tab, a reload,
        // any other program on this machine) is answered and closed.
        if (socket != m_requestSocket && !socket->property("refused").toBool()) {
            // readyRead can fire again for the rest of the same request; the mark keeps a second
            // 409 from being written.
            socket->setProperty("refused", true);
            refuse(socket);
        }
        return;
    }
    // Joining old and new bytes before the search finds an end marker split between reads, such as
    // "\r\n\r" followed by "\n".
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    if (head.size() > kMaxRequestHead) {
        // An oversized request gets no answer and does not count as the first one, so the flow
        // goes on waiting.
        socket->abort();
        return;
    }
    if (!head.contains("\r\n\r\n")) {
        socket->setProperty("head", head);
        return;
    }
    // Socket and head are stored before the signal, because run() may resume inside the emit and
    // read both.
    m_requestSocket = socket;
    m_requestHead = head.left(head.indexOf("\r\n\r\n"));
    // Stops further connections only; those already accepted stay open and get the 409 if they
    // send something.
    m_server.close();
    emit requestArrived();
}

// Does nothing when the browser has already left. The page is a courtesy, and the result of run()
// does not depend on its delivery.
void ConsentFlow::respond(int status, const QString& html)
{
    QTcpSocket* socket = m_requestSocket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const QByteArray body = html.toUtf8();
    const QByteArray reason = status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Internal Server Error");
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    response += "Content-Type: text/html; charset=utf-8\r\n";
    response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    response += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    response += body;
    // The socket outlives the flow long enough to deliver the page.
    socket->setParent(nullptr);
    m_requestSocket = nullptr;
    socket->write(response);
    socket->disconnectFromHost();
    // The socket is the timer's context, so the callback is dropped if the socket was deleted
    // after a normal disconnect.
    QTimer::singleShot(kResponseGraceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}

QCoro::Task<DriveCredentials> ConsentFlow::run(std::function<void(const QUrl&)> openBrowser,
                                               std::chrono::milliseconds timeout)
{
    // The flow belongs to the drive service and goes with it: after every
    // wait it is reached through `self` only.
    QPointer<ConsentFlow> self(this);
    // Port 0 lets the system choose a free port. The redirect address can be built only after
    // this, and it must exist before the query below is put together.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw DriveError(kNoListener + QStringLiteral(": ") + m_server.errorString());
    m_redirectUri = QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort());
    m_state = randomToken();
    m_verifier = randomToken(48);

    QUrl address = m_endpoints.authorization;
    const QByteArray query = formEncode({
        {QStringLiteral("client_id"), m_client.id},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("redirect_uri"), redirectUri()},
        {QStringLiteral("scope"), m_scopes.join(QLatin1Char(' '))},
        {QStringLiteral("code_challenge"), QString::fromLatin1(codeChallenge(m_verifier))},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), QString::fromLatin1(m_state)},
    });
    address.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (openBrowser)
        openBrowser(address);
    // The opener may have ended everything.
    if (!self)
        throw DriveError(kCancelled);

    // The opener may have let events run, so a request or a cancel may be in already. Its signal
    // would have passed unheard, and waiting now could only end in the timeout.
    if (!m_requestSocket && !m_cancelled) {
        // The request and a cancel can both come before the wait resumes.
        auto waiting = nextSignal(this, &ConsentFlow::requestArrived, timeout);
        const auto arrived = co_await std::move(waiting);
        if (!self)
            throw DriveError(kCancelled);
        // A timeout counts only if neither a request nor a cancel was recorded, so a request that
        // came in at the last moment is still used.
        if (!arrived && !self->m_requestSocket && !self->m_cancelled) {
            self->m_server.close();
            throw DriveError(kTimedOut);
        }
    }
    // A cancel wins over a request that has already arrived.
    if (self->m_cancelled)
        throw DriveError(kCancelled);

    QString code;
    QString failure;
    {
        // "GET /?state=...&code=... HTTP/1.1"
        const QByteArray& head = self->m_requestHead;
        const QByteArray requestLine = head.left(head.indexOf("\r\n"));
        const QList<QByteArray> parts = requestLine.split(' ');
        // "GET /?state=a&code=b HTTP/1.1" splits into three parts, and the second is the target.
        if (parts.size() < 2 || parts.at(0) != "GET") {
            failure = kNotGet;
        } else {
            // The target is only a path with a query. The prefix turns it into a full URL for
            // parsing, and nothing is sent to it.
            const QUrl target = QUrl::fromEncoded("http://127.0.0.1" + parts.at(1));
            const QUrlQuery params(target);
            // The state is checked before "error" or "code" is believed, so only an answer to this
            // very request can decide the outcome. A missing parameter reads as empty and would
            // equal an empty m_state, hence the second test.
            if (params.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1() != self->m_state
                || self->m_state.isEmpty()) {
                failure = kStateMismatch;
            } else if (params.hasQueryItem(QStringLiteral("error"))) {
                failure = params.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
                // An empty failure text means success further down, so an "error" parameter
                // without a value needs a text of its own.
                if (failure.isEmpty())
                    failure = QStringLiteral("error");
            } else {
                code = params.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
                if (code.isEmpty())
                    failure = kNoCode;
            }
        }
    }
    if (!failure.isEmpty()) {
        self->respond(500, page(kFailedPage));
        throw DriveError(failure);
    }

    DriveCredentials credentials;
    QString exchangeFailure;
    // The failure is kept as text instead of leaving at once, so that the browser can still be
    // answered before run() throws.
    try {
        QCoro::Task<DriveCredentials> exchanging = self->exchange(code);
        credentials = co_await std::move(exchanging);
    } catch (const std::exception& error) {
        exchangeFailure = errorText(error);
    }
    // Gone meanwhile: there is no page to answer on any more.
    if (!self)
        throw DriveError(kCancelled);
    // Tested before exchangeFailure because cancel() aborts the reply, which may surface as a
    // network failure; the caller should see kCancelled. Credentials that arrived despite the
    // cancel are dropped.
    if (self->m_cancelled) {
        self->respond(500, page(kFailedPage));
        throw DriveError(kCancelled);
    }
    if (!exchangeFailure.isEmpty()) {
        self->respond(500, page(kFailedPage));
        throw DriveError(exchangeFailure);
    }
    self->respond(200, page(kGrantedPage));
    co_return credentials;
}

QCoro::Task<DriveCredentials> ConsentFlow::exchange(const QString& code)
{
    if (!m_network)
        throw DriveError(QStringLiteral("network_error: no network access"));
    QNetworkRequest request(m_endpoints.token);
    // Checked before the form with the client secret, the code and the verifier is posted.
    if (!m_endpoints.permits(request.url()))
        throw DriveError(refusedAddressText(request.url()));
    refuseRedirects(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(kTransferTimeoutMs);
    const QByteArray form = formEncode({
        {QStringLiteral("client_id"), m_client.id},
        {QStringLiteral("client_secret"), m_client.secret},
        {QStringLiteral("code"), code},
        {QStringLiteral("code_verifier"), QString::fromLatin1(m_verifier)},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("redirect_uri"), redirectUri()},
    });
    // Taken before sending, so time spent in transit shortens the computed token lifetime and
    // never lengthens it.
    const QDateTime sentAt = QDateTime::currentDateTimeUtc();
    QNetworkReply* reply = m_network->post(request, form);
    // Gives cancel() a handle on the running request.
    m_exchangeReply = reply;
    // No member is used after this wait, because the flow may have been destroyed in the meantime.
    const HttpResponse response = co_await finish(reply);
    const QJsonObject answer = jsonObject(response.body, QStringLiteral("token exchange"));
    const DriveCredentials credentials = DriveCredentials::fromTokenResponse(answer, sentAt, true);
    co_return credentials;
}

} // namespace mervato::drive
