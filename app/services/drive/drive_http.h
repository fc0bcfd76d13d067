#pragma once
// Small helpers over Qt Network for the drive and sign-in requests: one
// failure type whose text callers sort by its words, form encoding, and
// waiting for a reply from a coroutine.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <stdexcept>

namespace mervato::drive {

// A failed sign-in or drive request. Transport failures (no connection,
// refused, timed out) carry the word "network_error" in their text.
class DriveError : public std::runtime_error {
public:
    explicit DriveError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The text of any failure a drive operation can end with.
QString errorText(const std::exception& error);

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray header(const QByteArray& name) const;
};

// Seconds without any byte moving after which a request is given up.
inline constexpr int kTransferTimeoutMs = 60 * 1000;

// Every request of the drive and of the sign-in goes only where it was
// sent: a redirect is never followed (it would carry the token, the client
// secret or the database elsewhere) and ends the request as a failure.
void refuseRedirects(QNetworkRequest& request);
// The failure of a request to an address that is not allowed (plain http).
QString refusedAddressText(const QUrl& url);

// "application/x-www-form-urlencoded" body: every byte outside the
// unreserved set percent-encoded.
QByteArray formEncode(const QList<QPair<QString, QString>>& fields);

// The failure of a request cut short because the drive's client closed.
QString closedText();

// Waits for `reply` to end: it finished (the waiting coroutine then goes on
// from the event loop, never inside the reply's own signal), or it was
// deleted (the coroutine goes on at once, inside the deletion, and must not
// touch the reply again). A close deletes the requests in flight, so every
// wait on them ends while the close runs, even when the program stops right
// after it. Resumes the waiting coroutine exactly once.
class ReplyEnd {
public:
    explicit ReplyEnd(QNetworkReply* reply);
    ReplyEnd(const ReplyEnd&) = delete;
    ReplyEnd& operator=(const ReplyEnd&) = delete;
    ~ReplyEnd();
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const noexcept { }

private:
    void resume(std::coroutine_handle<> waiting);
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

// Waits for `reply` to finish and deletes it afterwards. Throws DriveError on
// a transport failure, a status outside 2xx (with the server's own error
// text when it sent one), or a reply deleted meanwhile (closedText()).
QCoro::Task<HttpResponse> finish(QNetworkReply* reply);

// The texts finish() throws, for callers that read a reply themselves.
QString transportErrorText(const QNetworkReply& reply);
QString httpErrorText(int status, const QByteArray& body);

// The body as a JSON object; throws DriveError when it is not one.
QJsonObject jsonObject(const QByteArray& body, const QString& what);

} // namespace mervato::drive
