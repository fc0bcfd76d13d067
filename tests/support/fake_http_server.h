/*
 * Turns the bytes of local connections into recorded requests, hands each to one handler and
 * writes back what it returns. The cloud drive is such a handler: it lets a test's own hook answer
 * first, then serves the token endpoint, then checks the bearer token before it touches its files.
 * Access tokens come from a counter that each successful grant raises, so a grant makes the one
 * before it stale. An upload takes two requests, one that opens a session and one that brings the
 * content under that session's id. It all runs on signals and timers of the thread that made the
 * server, so a test has to keep an event loop turning while it waits for an answer.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests that talk to web services,
// and on top of it a fake cloud drive: the OAuth token endpoint, "about",
// the file list, resumable uploads, deletes and media downloads. Nothing
// leaves the machine.
#include "services/drive/drive_endpoints.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <functional>
#include <optional>

namespace testsupport {

// One parsed request. Only the raw target is stored; path and query are worked out from it again
// at each call, so they cannot disagree with it.
struct FakeHttpRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    // The target is expected to begin with a slash, as it is glued to the host. The port is left
    // out, so this URL serves for reading path and query, not for connecting.
    QUrl url() const { return QUrl::fromEncoded("http://127.0.0.1" + target); }
    QString path() const { return url().path(QUrl::FullyDecoded); }
    QString query(const QString& key) const { return QUrlQuery(url()).queryItemValue(key, QUrl::FullyDecoded); }
    bool hasQuery(const QString& key) const { return QUrlQuery(url()).hasQueryItem(key); }
    // Names were stored in lower case, so lowering the asked name here makes the lookup ignore
    // case. A missing header gives an empty array.
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    // A form body ("a=1&b=2") as decoded fields.
    QString form(const QString& key) const
    {
        // A form body has the syntax of a query string, so the same parser reads it. It leaves a
        // plus sign as it is: a space has to arrive as %20 to be read as one.
        return QUrlQuery(QString::fromLatin1(body)).queryItemValue(key, QUrl::FullyDecoded);
    }
};

// What a handler wants done with a request. drop is looked at first, then hold, then delayMs; with
// either of the first two set, status, body and headers go unused. The order of the fields
// matters: answers are also built in braces as status, body, headers, drop.
struct FakeHttpResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Close the connection without answering.
    bool drop = false;
    // Keep the connection open without answering (until the client gives up).
    bool hold = false;
    // Answer only after this many milliseconds.
    int delayMs = 0;

    static FakeHttpResponse json(int status, const QJsonObject& object)
    {
        FakeHttpResponse r;
        r.status = status;
        r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8"));
        return r;
    }
};

class FakeHttpServer {
public:
    using Handler = std::function<FakeHttpResponse(const FakeHttpRequest&)>;

    // Port 0 lets the system pick a free port, so tests running side by side do not collide;
    // port() and baseUrl() tell which one it was. A failed listen shows only in isListening().
    FakeHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port())); }
    // Until a handler is set, each request gets a 404 with an empty body.
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Each complete request in order of arrival, added before the handler runs, so dropped and
    // held ones are here too.
    QList<FakeHttpRequest> requests;
    // Connections whose request is held unanswered.
    QList<QPointer<QTcpSocket>> held;

private:
    // One signal may stand for several waiting connections, so all of them are taken. Each socket
    // deletes itself once its client disconnects.
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // Runs whenever bytes arrive. A request may come in pieces, or several in one go, so what is
    // not yet used waits in a property of the socket, separate for each connection.
    void read(QTcpSocket* socket)
    {
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        for (;;) {
            const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                break;
            FakeHttpRequest request;
            // Splitting at the line feed leaves a carriage return at the end of each line;
            // trimmed() takes it off.
            const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            // Content-Length alone tells how long the body is; without it the body counts as
            // empty.
            const qsizetype length = request.headers.value("content-length", "0").toLongLong();
            // The 4 is the blank line after the head. With headEnd at 120 and a length of 50, 174
            // bytes must be there; until then the whole request stays in the buffer and its head
            // is parsed again next time.
            if (buffer.size() < headEnd + 4 + length)
                break;
            request.body = buffer.mid(headEnd + 4, length);
            // Taken out before the answer is made, so whatever is left begins with the next
            // request on this connection.
            buffer.remove(0, headEnd + 4 + length);
            requests << request;
            const FakeHttpResponse response = m_handler ? m_handler(request) : FakeHttpResponse{404, {}, {}, false};
            // The client sees its connection break with no answer, and anything it had sent after
            // this request is thrown away.
            if (response.drop) {
                socket->abort();
                socket->deleteLater();
                return;
            }
            // The socket stays open, and a test can still answer through it by hand. The list
            // holds guarded pointers, which turn null when the client gives up and the socket is
            // deleted.
            if (response.hold) {
                held << socket;
                socket->setProperty("buffer", buffer);
                return;
            }
            // Clients go by the number, so any word will do as the reason phrase.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
            for (const auto& header : response.headers)
                out += header.first + ": " + header.second + "\r\n";
            // The connection stays open after an answer, so the length is how the client knows
            // where the body ends.
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n";
            out += response.body;
            // A timer rather than a wait, so other connections are served meanwhile. The socket is
            // the timer's context, so nothing is written if the client has gone by then.
            if (response.delayMs > 0) {
                QPointer<QTcpSocket> late(socket);
                QTimer::singleShot(response.delayMs, socket, [late, out] {
                    if (late)
                        late->write(out);
                });
            } else {
                socket->write(out);
            }
        }
        socket->setProperty("buffer", buffer);
    }

    QTcpServer m_server;
    Handler m_handler;
};

// The provider as far as the program uses it. Tokens are "access-<n>" and
// only the newest one is accepted; files live in memory.
class FakeDrive {
public:
    // A stored file. A null name makes the list leave the name out, while an empty one is sent as
    // an empty string.
    struct File {
        QString id;
        QString name;
        QDateTime createdTime; // UTC
        QStringList parents{QStringLiteral("appDataFolder")};
        QByteArray content;
    };

    // What the fake answers.
    QString email = QStringLiteral("owner@example.com");
    QString expectedCode = QStringLiteral("code-1");
    QString refreshToken = QStringLiteral("refresh-1");
    QString grantedScope = mervato::drive::kAppDataScope;
    // When false, the token answer carries no scope field at all, which differs from granting
    // another scope through grantedScope.
    bool tokenAnswerHasScope = true;
    int expiresIn = 3600;
    bool aboutFails = false;
    int listFailStatus = 0; // 0: list answers
    int uploadFailStatus = 0; // 0: upload answers
    // Holds for refusals too, but not for an answer that intercept gives.
    int tokenDelayMs = 0; // the token endpoint answers this late
    // Refuses refresh grants only; an authorization code still works.
    bool refreshRefused = false;
    // Asked first for every request: an answer given here replaces the
    // drive's own (a redirect, a held request, another upload address).
    std::function<std::optional<FakeHttpResponse>(const FakeHttpRequest&)> intercept;

    // What it saw.
    QList<File> files;
    QStringList deletedIds;
    // Each request the fake handles lands in one of these two lists, refused ones included.
    QList<FakeHttpRequest> tokenRequests;
    QList<FakeHttpRequest> apiRequests;

    // The handler keeps a pointer to this object, so the fake has to stay where it was made.
    FakeDrive()
    {
        server.setHandler([this](const FakeHttpRequest& r) { return handle(r); });
    }

    // The base URL ends in a slash, so the parts added to it begin without one. The paths must
    // match those handle() compares, such as "/token".
    mervato::drive::DriveEndpoints endpoints() const
    {
        mervato::drive::DriveEndpoints e;
        e.authorization = QUrl(server.baseUrl().toString() + QStringLiteral("o/oauth2/v2/auth"));
        e.token = QUrl(server.baseUrl().toString() + QStringLiteral("token"));
        e.api = server.baseUrl();
        e.upload = server.baseUrl();
        // The fake answers on this machine's loopback interface, over http.
        e.allowLoopbackHttp = true;
        return e;
    }

    // The access token the fake accepts now; a test can make it valid for
    // a stored record.
    QString currentToken() const { return QStringLiteral("access-%1").arg(m_tokenNumber); }
    // Accepted beside the newest token, and still accepted after later grants. One such token is
    // kept at a time; an empty one ends it.
    void acceptToken(const QString& token) { m_extraToken = token; }

    // Ids come from a counter that never goes back, so a deleted file's id is not given again. The
    // reference points into the list and holds only until the list changes.
    File& addFile(const QString& name, const QDateTime& createdUtc, const QByteArray& content = {},
                  const QStringList& parents = {QStringLiteral("appDataFolder")})
    {
        File f;
        f.id = QStringLiteral("file-%1").arg(++m_fileNumber);
        f.name = name;
        f.createdTime = createdUtc;
        f.parents = parents;
        f.content = content;
        files << f;
        return files.last();
    }
    // Names need not be unique: the first one added wins. Null when there is none, and the pointer
    // is good only until the list changes.
    const File* fileNamed(const QString& name) const
    {
        for (const File& f : files) {
            if (f.name == name)
                return &f;
        }
        return nullptr;
    }
    QStringList names() const
    {
        QStringList out;
        for (const File& f : files)
            out << f.name;
        return out;
    }

    FakeHttpServer server;

private:
    // The API's errors are an object with code and message inside "error"; the token endpoint's,
    // made in token(), are flat strings.
    static FakeHttpResponse error(int status, const QString& message)
    {
        return FakeHttpResponse::json(
            status,
            QJsonObject{{QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("code"), status}, {QStringLiteral("message"), message}}}});
    }

    // Answers both kinds of grant. A refused request returns before the counter moves, so the
    // token accepted until then stays good.
    FakeHttpResponse token(const FakeHttpRequest& r)
    {
        tokenRequests << r;
        const QString grant = r.form(QStringLiteral("grant_type"));
        auto refused = [](const QString& code, const QString& description) {
            return FakeHttpResponse::json(
                400, QJsonObject{{QStringLiteral("error"), code}, {QStringLiteral("error_description"), description}});
        };
        if (r.form(QStringLiteral("client_id")).isEmpty() || r.form(QStringLiteral("client_secret")).isEmpty())
            return refused(QStringLiteral("invalid_client"), QStringLiteral("The OAuth client was not found."));
        QJsonObject answer;
        if (grant == QLatin1String("authorization_code")) {
            if (r.form(QStringLiteral("code")) != expectedCode)
                return refused(QStringLiteral("invalid_grant"), QStringLiteral("Malformed auth code."));
            // Only the code grant hands out a refresh token; a refresh answer has none, so the
            // client must keep the one it holds.
            answer.insert(QStringLiteral("refresh_token"), refreshToken);
            answer.insert(QStringLiteral("id_token"), QStringLiteral("id-token-1"));
        } else if (grant == QLatin1String("refresh_token")) {
            if (refreshRefused || r.form(QStringLiteral("refresh_token")) != refreshToken)
                return refused(QStringLiteral("invalid_grant"), QStringLiteral("Token has been expired or revoked."));
        } else {
            return refused(QStringLiteral("unsupported_grant_type"), QStringLiteral("Invalid grant_type."));
        }
        // Raised before the token is named: the first grant gives "access-1", and "access-0",
        // accepted until then, no longer is.
        ++m_tokenNumber;
        answer.insert(QStringLiteral("access_token"), currentToken());
        answer.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
        answer.insert(QStringLiteral("expires_in"), expiresIn);
        if (tokenAnswerHasScope)
            answer.insert(QStringLiteral("scope"), grantedScope);
        return FakeHttpResponse::json(200, answer);
    }

    // The order of the steps counts: the hook, the token endpoint, the record of API requests, the
    // bearer check, then the routes.
    FakeHttpResponse handle(const FakeHttpRequest& r)
    {
        if (intercept) {
            // The request is recorded after the hook has run, so a hook that counts these lists
            // does not find the current request there. With no answer from it, the request goes on
            // below and is recorded there.
            if (std::optional<FakeHttpResponse> answer = intercept(r)) {
                (r.path() == QLatin1String("/token") ? tokenRequests : apiRequests) << r;
                return *answer;
            }
        }
        const QString path = r.path();
        if (path == QLatin1String("/token") && r.method == "POST") {
            FakeHttpResponse answer = token(r);
            answer.delayMs = tokenDelayMs;
            return answer;
        }
        apiRequests << r;
        const QByteArray auth = r.header("Authorization");
        // An upload's second request passes without a bearer token: the session id in its address
        // stands for the permission checked when the session was opened.
        const bool sessionUpload = r.method == "PUT" && r.hasQuery(QStringLiteral("upload_id"));
        // After two grants this is "Bearer access-2"; "Bearer access-1" then gets a 401, unless
        // acceptToken() was given it.
        const bool authorised = auth == "Bearer " + currentToken().toUtf8()
            || (!m_extraToken.isEmpty() && auth == "Bearer " + m_extraToken.toUtf8());
        if (!authorised && !sessionUpload)
            return error(401, QStringLiteral("Invalid Credentials"));

        if (path == QLatin1String("/drive/v3/about") && r.method == "GET") {
            if (aboutFails)
                return error(500, QStringLiteral("Backend Error"));
            return FakeHttpResponse::json(
                200, QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("emailAddress"), email}}}});
        }
        if (path == QLatin1String("/drive/v3/files") && r.method == "GET")
            return list(r);
        if (path == QLatin1String("/upload/drive/v3/files") && r.method == "POST")
            return openSession(r);
        if (path == QLatin1String("/upload/drive/v3/files") && sessionUpload)
            return finishUpload(r);
        if (path.startsWith(QLatin1String("/drive/v3/files/"))) {
            const QString id = path.mid(QStringLiteral("/drive/v3/files/").size());
            const auto it = std::find_if(files.begin(), files.end(), [&](const File& f) { return f.id == id; });
            // A file already deleted ends here too, so a second DELETE of the same id gets a 404.
            if (it == files.end())
                return error(404, QStringLiteral("File not found: %1.").arg(id));
            if (r.method == "DELETE") {
                deletedIds << id;
                files.erase(it);
                return FakeHttpResponse{204, {}, {}, false};
            }
            // A GET without alt=media matches nothing here and falls through to the 400 below.
            if (r.method == "GET" && r.query(QStringLiteral("alt")) == QLatin1String("media"))
                return FakeHttpResponse{200, it->content, {{"Content-Type", "application/octet-stream"}}, false};
        }
        return error(400, QStringLiteral("Unexpected request"));
    }

    FakeHttpResponse list(const FakeHttpRequest& r)
    {
        if (listFailStatus)
            return error(listFailStatus, QStringLiteral("Backend Error"));
        // Any other space or order is refused, so a client that stops asking for newest first
        // fails its test instead of passing by luck.
        if (r.query(QStringLiteral("spaces")) != QLatin1String("appDataFolder")
            || r.query(QStringLiteral("orderBy")) != QLatin1String("createdTime desc"))
            return error(400, QStringLiteral("Unexpected list parameters"));
        QList<File> sorted;
        for (const File& f : files) {
            if (f.parents.contains(QStringLiteral("appDataFolder")))
                sorted << f;
        }
        // Works on a copy, so files keeps the order of adding. Files with equal times stay in that
        // order.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const File& a, const File& b) { return a.createdTime > b.createdTime; });
        QJsonArray out;
        for (const File& f : sorted) {
            QJsonObject entry{{QStringLiteral("id"), f.id}};
            if (!f.name.isNull())
                entry.insert(QStringLiteral("name"), f.name);
            // Milliseconds are kept because finishUpload() may set files just one apart; in whole
            // seconds they would look equal to the client.
            entry.insert(QStringLiteral("createdTime"), f.createdTime.toUTC().toString(Qt::ISODateWithMs));
            out.append(entry);
        }
        return FakeHttpResponse::json(200, QJsonObject{{QStringLiteral("files"), out}});
    }

    // First half of an upload: keeps the metadata and the announced length under a new session id,
    // and sends back the address for the content. No file exists yet.
    FakeHttpResponse openSession(const FakeHttpRequest& r)
    {
        if (r.query(QStringLiteral("uploadType")) != QLatin1String("resumable"))
            return error(400, QStringLiteral("Unexpected upload type"));
        // Fails before a session is made, so a refused upload leaves nothing behind.
        if (uploadFailStatus)
            return error(uploadFailStatus, QStringLiteral("The user's Drive storage quota has been exceeded."));
        const QJsonObject metadata = QJsonDocument::fromJson(r.body).object();
        const QString session = QStringLiteral("session-%1").arg(++m_sessionNumber);
        m_sessions.insert(session, metadata);
        // A missing length header counts as 0, and then only an empty body is accepted.
        m_sessionLengths.insert(session, r.header("X-Upload-Content-Length").toLongLong());
        FakeHttpResponse answer;
        answer.headers << qMakePair(QByteArray("Location"),
                                    (server.baseUrl().toString()
                                     + QStringLiteral("upload/drive/v3/files?uploadType=resumable&upload_id=")
                                     + session)
                                        .toUtf8());
        return answer;
    }

    // Second half of an upload: the whole content has to come in one PUT.
    FakeHttpResponse finishUpload(const FakeHttpRequest& r)
    {
        const QString session = r.query(QStringLiteral("upload_id"));
        if (!m_sessions.contains(session))
            return error(404, QStringLiteral("No such upload session"));
        // Checked while the session still exists, so after a wrong length the client can send the
        // content again to the same address.
        if (r.body.size() != m_sessionLengths.value(session))
            return error(400, QStringLiteral("Content length does not match"));
        // Taking the metadata out closes the session: a repeated PUT gets a 404 and makes no
        // second file.
        const QJsonObject metadata = m_sessions.take(session);
        // Metadata without parents gives an empty list, not addFile()'s default, so such a file is
        // stored but never listed.
        QStringList parents;
        for (const QJsonValue& p : metadata.value(QStringLiteral("parents")).toArray())
            parents << p.toString();
        // Each new file is created a moment after the newest one.
        QDateTime created = QDateTime::currentDateTimeUtc();
        // With the newest file at 12:00:00.500 and the clock at 12:00:00.200, the new one gets
        // 12:00:00.501. This puts an upload first in the list even when a test has added files
        // dated in the future.
        for (const File& f : files)
            created = std::max(created, f.createdTime.addMSecs(1));
        File& f = addFile(metadata.value(QStringLiteral("name")).toString(), created, r.body, parents);
        return FakeHttpResponse::json(200, QJsonObject{{QStringLiteral("id"), f.id}, {QStringLiteral("name"), f.name}});
    }

    int m_tokenNumber = 0;
    int m_fileNumber = 0;
    int m_sessionNumber = 0;
    QString m_extraToken;
    QHash<QString, QJsonObject> m_sessions;
    QHash<QString, qint64> m_sessionLengths;
};

} // namespace testsupport
