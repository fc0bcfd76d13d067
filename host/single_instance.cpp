#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

namespace {
// What a later start asks, and what the running program answers once its
// window has been brought forward. One line each.
constexpr QByteArrayView kAsk = "mervato: come forward\n";
constexpr QByteArrayView kAnswer = "forward\n";

// Whether the process at the other end of `socket` runs as this user (only
// such a program is handed over to; another user's program on the same name
// is none of ours).
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == getuid();
}
} // namespace

SingleInstance::SingleInstance(const QString& shopFile, QObject* parent)
    : QObject(parent)
    , m_name(serverName(shopFile))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& shopFile)
{
    // The folder is resolved (the file may not be made yet): links and
    // relative parts name the same shop.
    const QFileInfo file(shopFile);
    QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(file.absolutePath());
    const QByteArray digest =
        QCryptographicHash::hash((folder + QLatin1Char('/') + file.fileName()).toUtf8(), QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    // Written as a path, which Qt takes as it is: a bare name would be put
    // under the temporary folder, and two starts with different TMPDIRs
    // would miss each other. No file is made for it.
    return QStringLiteral("/mervato/%1/%2").arg(getuid()).arg(QString::fromLatin1(digest));
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds wait)
{
    // A start that comes between another start's look and its listen finds
    // the name taken and looks again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QLocalSocket socket;
        socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(m_name);
        if (socket.waitForConnected(int(wait.count()))) {
            if (peerIsThisUser(socket))
                return handOver(socket, wait);
            std::fprintf(stderr, "Another user's program holds this shop's name: running without the check\n");
            return Claim::First;
        }
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        server->setMaxPendingConnections(8);
        if (server->listen(m_name)) {
            m_server = server;
            connect(server, &QLocalServer::newConnection, this, [this] {
                while (QLocalSocket* next = m_server->nextPendingConnection())
                    serve(next);
            });
            return Claim::First;
        }
        const QAbstractSocket::SocketError error = server->serverError();
        const QString why = server->errorString();
        delete server;
        if (error != QAbstractSocket::AddressInUseError) {
            std::fprintf(stderr, "No check for a second start on this shop: %s\n", qPrintable(why));
            return Claim::First;
        }
    }
    return Claim::NoAnswer;
}

SingleInstance::Claim SingleInstance::handOver(QLocalSocket& socket, std::chrono::milliseconds wait)
{
    const QDeadlineTimer deadline(wait);
    socket.write(kAsk.data(), kAsk.size());
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Claim::NoAnswer;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kAnswer.size()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(kAnswer) ? Claim::HandedOver : Claim::NoAnswer;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // Only the one short question is read; anything else ends the talk.
        if (!peerIsThisUser(*socket) || socket->bytesAvailable() > 256) {
            socket->abort();
            return;
        }
        if (!socket->canReadLine())
            return;
        const QByteArray line = socket->readLine();
        if (line != kAsk) {
            socket->abort();
            return;
        }
        emit activationRequested();
        socket->write(kAnswer.data(), kAnswer.size());
        socket->disconnectFromServer();
    });
}

void sayAlreadyRunning()
{
    std::fprintf(stderr, "The program runs on this shop already and does not answer\n");
    QMessageBox box(QMessageBox::Information, QStringLiteral("ميرفاتو"),
                    QStringLiteral("ميرفاتو مفتوح بالفعل على هذا المتجر في نافذة أخرى، لكنه لا يستجيب الآن.\n"
                                   "انتظر قليلاً أو أغلق تلك النافذة، ثم افتح البرنامج من جديد."),
                    QMessageBox::Ok);
    box.setLayoutDirection(Qt::RightToLeft);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("حسناً"));
    box.exec();
}

} // namespace host
