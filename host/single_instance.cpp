#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace host {

namespace {
// What a later start asks, and what the running program answers once its
// window has been brought forward. One line each.
constexpr QByteArrayView kAsk = "mervato: come forward\n";
constexpr QByteArrayView kAnswer = "forward\n";

// How often a start that found the shop held looks again whether the holder
// has ended (a program that is closing answers no more and ends soon).
constexpr std::chrono::milliseconds kLookAgain(20);

// The shop file's real path: links and relative parts resolved; for a file
// not made yet, its folder's.
QString realShopPath(const QString& shopFile)
{
    const QFileInfo file(shopFile);
    const QString real = file.canonicalFilePath();
    if (!real.isEmpty())
        return real;
    QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(file.absolutePath());
    return folder + QLatin1Char('/') + file.fileName();
}

// The process at the other end of `socket`: its user and process id.
std::optional<ucred> peerOf(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return std::nullopt;
    return peer;
}

bool peerIsThisUser(const QLocalSocket& socket)
{
    const std::optional<ucred> peer = peerOf(socket);
    return peer && peer->uid == geteuid();
}

// The effective user of a running process (none when it is gone or hidden).
std::optional<uid_t> userOfProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/status";
    FILE* status = std::fopen(path.constData(), "re");
    if (!status)
        return std::nullopt;
    std::optional<uid_t> user;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned long real = 0;
        unsigned long effective = 0;
        if (std::sscanf(line, "Uid: %lu %lu", &real, &effective) == 2) {
            user = uid_t(effective);
            break;
        }
    }
    std::fclose(status);
    return user;
}

// Who holds a flock on a file, as the kernel lists it in /proc/locks.
struct Holder {
    enum Kind {
        ThisUser, // a process of this user: `pid`
        Stranger, // only processes of other users (or of none that can be seen)
        Nobody, // freed meanwhile
        Unknown, // the list cannot be read
    } kind = Nobody;
    pid_t pid = 0;
};

Holder holderOf(const struct stat& file)
{
    FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks)
        return {Holder::Unknown, 0};
    Holder holder;
    char line[512];
    while (std::fgets(line, sizeof line, locks)) {
        // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; a waiter's line
        // has "->" after the number.
        char type[16] = {};
        char mode[16] = {};
        char access[16] = {};
        int pid = 0;
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%*s %15s %15s %15s %d %x:%x:%lu", type, mode, access, &pid, &major, &minor, &inode) != 7
            || std::strcmp(type, "FLOCK") != 0)
            continue;
        if (major != ::major(file.st_dev) || minor != ::minor(file.st_dev) || inode != file.st_ino)
            continue;
        if (userOfProcess(pid) == geteuid())
            return {Holder::ThisUser, pid};
        holder.kind = Holder::Stranger;
    }
    std::fclose(locks);
    return holder;
}
} // namespace

struct SingleInstance::Held {
    enum Kind {
        All, // every lock this process can have is its own now
        ByACopy, // a process of this user holds one: `pid` (0: not known)
        Again, // a lock was freed while it was looked at: try again
    } kind = All;
    pid_t pid = 0;
};

SingleInstance::SingleInstance(const QString& shopFile, QObject* parent)
    : QObject(parent)
    , m_shopFile(shopFile)
{
}

SingleInstance::~SingleInstance()
{
    stopHandOver();
    if (m_shopFd >= 0)
        ::close(m_shopFd);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::serverName(const QString& shopFile)
{
    const QByteArray digest =
        QCryptographicHash::hash(realShopPath(shopFile).toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    // Written as a path, which Qt takes as it is: a bare name would be put
    // under the temporary folder, and two starts with different TMPDIRs
    // would miss each other. No file is made for it: the name lives in the
    // kernel's abstract namespace.
    return QStringLiteral("/mervato/%1/%2").arg(geteuid()).arg(QString::fromLatin1(digest));
}

QStringList SingleInstance::serverNames(const QString& shopFile)
{
    QStringList names{serverName(shopFile)};
    struct stat file { };
    if (::stat(QFile::encodeName(shopFile).constData(), &file) == 0 && S_ISREG(file.st_mode))
        names << QStringLiteral("/mervato/%1/file-%2-%3")
                     .arg(geteuid())
                     .arg(quint64(file.st_dev))
                     .arg(quint64(file.st_ino));
    return names;
}

QString SingleInstance::lockFilePath(const QString& shopFile)
{
    const QFileInfo real(realShopPath(shopFile));
    return real.absolutePath() + QStringLiteral("/.") + real.fileName() + QStringLiteral(".lock");
}

bool SingleInstance::openFiles()
{
    if (m_shopFd >= 0 || m_lockFd >= 0)
        return true;
    // A shop not made yet is made now, empty (an empty file is an empty
    // SQLite database), so that its lock is there from the first start on.
    // Non-blocking: whatever sits at the path, opening it never waits.
    QDir().mkpath(QFileInfo(m_shopFile).absolutePath());
    const int shop =
        ::open(QFile::encodeName(m_shopFile).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    struct stat file { };
    if (shop >= 0 && ::fstat(shop, &file) == 0 && S_ISREG(file.st_mode)) {
        m_shopFd = shop;
    } else {
        std::fprintf(stderr, "The shop's file cannot be locked: %s\n",
                     shop < 0 ? std::strerror(errno) : "not a regular file");
        if (shop >= 0)
            ::close(shop);
    }
    // The lock beside it is this user's alone: a file of that name that
    // another user made (or a link) is not trusted.
    const QString lockPath = lockFilePath(m_shopFile);
    const int lock = ::open(QFile::encodeName(lockPath).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
    if (lock >= 0 && ::fstat(lock, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid()) {
        m_lockFd = lock;
    } else {
        std::fprintf(stderr, "The shop's lock file %s cannot be used: %s\n", qPrintable(lockPath),
                     lock < 0 ? std::strerror(errno) : "not this user's own file");
        if (lock >= 0)
            ::close(lock);
    }
    return m_shopFd >= 0 || m_lockFd >= 0;
}

SingleInstance::Held SingleInstance::tryHold()
{
    Held result;
    const std::pair<int, bool*> locks[] = {{m_lockFd, &m_lockHeld}, {m_shopFd, &m_shopHeld}};
    for (const auto& [fd, held] : locks) {
        if (fd < 0 || *held)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            *held = true;
            continue;
        }
        if (errno != EWOULDBLOCK) {
            std::fprintf(stderr, "A lock on the shop cannot be taken: %s\n", std::strerror(errno));
            continue;
        }
        struct stat file { };
        ::fstat(fd, &file);
        const Holder holder = holderOf(file);
        if (holder.kind == Holder::ThisUser || holder.kind == Holder::Unknown) {
            result = {Held::ByACopy, holder.pid};
            break;
        }
        if (holder.kind == Holder::Nobody) {
            result = {Held::Again, 0};
            break;
        }
        // Another user's lock stops nothing: the shop is held by what this
        // process can hold.
    }
    if (result.kind != Held::All)
        releaseAll();
    return result;
}

void SingleInstance::releaseAll()
{
    for (const auto& [fd, held] : {std::pair{m_lockFd, &m_lockHeld}, std::pair{m_shopFd, &m_shopHeld}}) {
        if (*held)
            ::flock(fd, LOCK_UN);
        *held = false;
    }
}

SingleInstance::Claim SingleInstance::claim(std::chrono::milliseconds wait)
{
    const QDeadlineTimer deadline(wait);
    if (!openFiles()) {
        std::fprintf(stderr, "No check for a second start on this shop\n");
        return Claim::First;
    }
    bool toldWaiting = false;
    for (;;) {
        const Held held = tryHold();
        if (held.kind == Held::All) {
            listen();
            return Claim::First;
        }
        if (held.kind == Held::ByACopy) {
            // Another copy of the program runs on the shop: it is asked to
            // bring its window forward. Only the process that holds the lock
            // is listened to, whatever else answers on its names.
            for (const QString& name : serverNames(m_shopFile)) {
                const auto left = std::chrono::milliseconds(deadline.remainingTime());
                switch (handOver(name, held.pid, left)) {
                case Outcome::Answered: return Claim::HandedOver;
                case Outcome::Silent: return Claim::NoAnswer;
                case Outcome::Unreachable: break;
                }
            }
            if (!toldWaiting) {
                std::fprintf(stderr, "The program runs on this shop already: waiting for it to answer or to close\n");
                toldWaiting = true;
            }
        }
        if (deadline.hasExpired())
            return Claim::NoAnswer;
        // It may be starting (not listening yet) or closing (listening no
        // more, its lock freed once it ends): look again in a moment.
        if (held.kind != Held::Again)
            QThread::msleep(std::min<qint64>(kLookAgain.count(), deadline.remainingTime()));
    }
}

SingleInstance::Outcome SingleInstance::handOver(const QString& name, pid_t holder, std::chrono::milliseconds wait)
{
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(std::min(wait, std::chrono::milliseconds(1000)).count())))
        return Outcome::Unreachable;
    // Whoever else holds the name (another user, another program) is not
    // asked anything, nor believed.
    const std::optional<ucred> peer = peerOf(socket);
    if (!peer || peer->uid != geteuid() || (holder > 0 && peer->pid != holder))
        return Outcome::Unreachable;
    const QDeadlineTimer deadline(wait);
    socket.write(kAsk.data(), kAsk.size());
    if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
        return Outcome::Unreachable;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kAnswer.size()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer += socket.readAll();
    }
    if (answer.startsWith(kAnswer))
        return Outcome::Answered;
    // Hung up without an answer: it is closing.
    return socket.state() == QLocalSocket::ConnectedState ? Outcome::Silent : Outcome::Unreachable;
}

void SingleInstance::listen()
{
    for (const QString& name : serverNames(m_shopFile)) {
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        server->setMaxPendingConnections(8);
        if (!server->listen(name)) {
            // Held by another program: a later start cannot bring this
            // window forward through this name, and still finds the shop
            // held.
            std::fprintf(stderr, "A later start cannot reach this program through %s: %s\n", qPrintable(name),
                         qPrintable(server->errorString()));
            delete server;
            continue;
        }
        connect(server, &QLocalServer::newConnection, this, [this, server] {
            while (QLocalSocket* next = server->nextPendingConnection())
                serve(next);
        });
        m_servers << server;
    }
}

void SingleInstance::stopHandOver()
{
    // Deleting a server closes it: its name is free at once, and the starts
    // that connected and wait are hung up on.
    qDeleteAll(m_servers);
    m_servers.clear();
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
