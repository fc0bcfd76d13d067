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
// The folders a program of this user may use as its own, in the order they
// are preferred: the session's runtime folder, the shared temporary folder,
// the home's cache.
struct FolderPlace {
    QString base;
    QString name;
};
QList<FolderPlace> ownFolderPlaces()
{
    return {
        {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("mervato")},
        {QStringLiteral("/tmp"), QStringLiteral("mervato-%1").arg(geteuid())},
        {QDir::homePath() + QStringLiteral("/.cache"), QStringLiteral("mervato-run")},
    };
}

// Whether no other user may remove or rename what is made in the folder
// `base`: one of this user's that others may not write in, or a sticky one
// (/tmp) of this user's or the system's.
bool closedToOthers(const struct stat& base)
{
    if (!S_ISDIR(base.st_mode))
        return false;
    if (base.st_uid == geteuid() && (base.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return (base.st_mode & S_ISVTX) != 0 && (base.st_uid == 0 || base.st_uid == geteuid());
}

QString ownFolderAt(const QString& base, const QString& name, bool make)
{
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    struct stat parent { };
    if (::stat(QFile::encodeName(base).constData(), &parent) != 0 || !closedToOthers(parent))
        return {};
    const QString path = QDir::cleanPath(base) + QLatin1Char('/') + name;
    const QByteArray raw = QFile::encodeName(path);
    if (make && ::mkdir(raw.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Opened without following a link: what is checked is what is used.
    const int fd = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat own { };
    // Ours and a folder: closed to everyone else, if it was not yet.
    const bool ok = ::fstat(fd, &own) == 0 && S_ISDIR(own.st_mode) && own.st_uid == geteuid()
        && ((own.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
    ::close(fd);
    return ok ? path : QString();
}

QString lockPathOf(const QString& serverName)
{
    return serverName.left(serverName.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".lock");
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

struct SingleInstance::Lock {
    QString path;
    // A lock file of this user's own folder (else the shop's file): removed
    // when the program ends, still held.
    bool ownFile = false;
    int fd = -1;
    bool held = false;

    bool open()
    {
        const QByteArray raw = QFile::encodeName(path);
        if (!ownFile) {
            // A shop not made yet is made now, empty (an empty file is an
            // empty SQLite database), so that its lock is there from the
            // first start on. Non-blocking: whatever sits at the path,
            // opening it never waits.
            fd = ::open(raw.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
        } else {
            fd = ::open(raw.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0600);
        }
        struct stat file { };
        if (fd >= 0 && ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && (!ownFile || file.st_uid == geteuid()))
            return true;
        std::fprintf(stderr, "The lock %s cannot be used: %s\n", raw.constData(),
                     fd < 0 ? std::strerror(errno) : "not a file of this user's");
        close();
        return false;
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        held = false;
    }
    // Whether the lock file's path still names the file this lock is on
    // (the copy that held it may have removed it as it ended).
    bool stillAtItsPath() const
    {
        struct stat opened { };
        struct stat named { };
        return !ownFile
            || (::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
                && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino);
    }
};

SingleInstance::SingleInstance(const QString& shopFile, QObject* parent)
    : QObject(parent)
    , m_shopFile(shopFile)
{
}

SingleInstance::~SingleInstance()
{
    stopHandOver();
    // The lock files go while still held: a start that opened one meanwhile
    // finds it no longer at its path once it gets the lock, and opens anew.
    for (Lock* lock : std::as_const(m_locks)) {
        if (lock->ownFile && lock->held)
            ::unlink(QFile::encodeName(lock->path).constData());
    }
    for (Lock* lock : std::as_const(m_locks)) {
        lock->close();
        delete lock;
    }
}

QString SingleInstance::ownFolderIn(const QString& base, const QString& name)
{
    return ownFolderAt(base, name, true);
}

QString SingleInstance::ownFolder()
{
    for (const FolderPlace& place : ownFolderPlaces()) {
        if (place.base.endsWith(QLatin1String("/.cache")))
            QDir().mkpath(place.base);
        const QString folder = ownFolderAt(place.base, place.name, true);
        if (!folder.isEmpty())
            return folder;
    }
    return {};
}

QStringList SingleInstance::serverNames(const QString& shopFile, const QString& folder)
{
    const QString own = folder.isEmpty() ? ownFolder() : folder;
    if (own.isEmpty())
        return {};
    const QByteArray digest =
        QCryptographicHash::hash(realShopPath(shopFile).toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    QStringList names{own + QStringLiteral("/shop-%1.socket").arg(QString::fromLatin1(digest))};
    struct stat file { };
    if (::stat(QFile::encodeName(shopFile).constData(), &file) == 0 && S_ISREG(file.st_mode))
        names << own
                + QStringLiteral("/file-%1-%2.socket")
                      .arg(quint64(file.st_dev), 0, 16)
                      .arg(quint64(file.st_ino), 0, 16);
    return names;
}

bool SingleInstance::openFiles()
{
    if (!m_locks.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(m_shopFile).absolutePath());
    auto* shop = new Lock{m_shopFile};
    if (shop->open())
        m_locks << shop;
    else
        delete shop;
    m_folder = ownFolder();
    if (m_folder.isEmpty())
        std::fprintf(stderr, "No folder of this user's own for the shop's locks\n");
    for (const QString& name : m_folder.isEmpty() ? QStringList() : serverNames(m_shopFile, m_folder)) {
        auto* own = new Lock{lockPathOf(name), true};
        if (own->open())
            m_locks.prepend(own);
        else
            delete own;
    }
    return !m_locks.isEmpty();
}

SingleInstance::Held SingleInstance::tryHold()
{
    Held result;
    for (Lock* lock : std::as_const(m_locks)) {
        result = tryHold(*lock);
        if (result.kind != Held::All)
            break;
    }
    if (result.kind != Held::All)
        releaseAll();
    return result;
}

SingleInstance::Held SingleInstance::tryHold(Lock& lock)
{
    if (lock.fd < 0 && !lock.open())
        return {};
    if (lock.held)
        return {};
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) {
        if (!lock.stillAtItsPath()) {
            // Freed by a copy that removed it as it ended: the file at the
            // path now (or none yet) is the one to lock.
            lock.close();
            return {Held::Again, 0};
        }
        lock.held = true;
        return {};
    }
    if (errno != EWOULDBLOCK) {
        std::fprintf(stderr, "A lock on the shop cannot be taken: %s\n", std::strerror(errno));
        return {};
    }
    struct stat file { };
    ::fstat(lock.fd, &file);
    const Holder holder = holderOf(file);
    if (holder.kind == Holder::Nobody)
        return {Held::Again, 0};
    if (holder.kind == Holder::ThisUser)
        return {Held::ByACopy, holder.pid};
    // Only this user (or the system's administrator) can hold a lock file
    // in this user's own folder: whoever holds it is taken for a copy.
    if (lock.ownFile || holder.kind == Holder::Unknown)
        return {Held::ByACopy, 0};
    // Another user's lock on the shop's file stops nothing: the shop is
    // held by what this process can hold.
    return {};
}

void SingleInstance::releaseAll()
{
    for (Lock* lock : std::as_const(m_locks)) {
        if (lock->held)
            ::flock(lock->fd, LOCK_UN);
        lock->held = false;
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
            // bring its window forward, in this user's own folder (or in
            // another folder that is this user's own, where a copy started
            // with another runtime folder listens). Only the process that
            // holds the lock is listened to.
            for (const FolderPlace& place : ownFolderPlaces()) {
                const QString folder = ownFolderAt(place.base, place.name, false);
                for (const QString& name : folder.isEmpty() ? QStringList() : serverNames(m_shopFile, folder)) {
                    const auto left = std::chrono::milliseconds(deadline.remainingTime());
                    switch (handOver(name, held.pid, left)) {
                    case Outcome::Answered: return Claim::HandedOver;
                    case Outcome::Silent: return Claim::NoAnswer;
                    case Outcome::Unreachable: break;
                    }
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
    if (!QFileInfo::exists(name))
        return Outcome::Unreachable;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(int(std::min(wait, std::chrono::milliseconds(1000)).count())))
        return Outcome::Unreachable;
    // Whoever else holds the name is not asked anything, nor believed.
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
    if (m_folder.isEmpty())
        return;
    for (const QString& name : serverNames(m_shopFile, m_folder)) {
        // The shop is this process's now: what lies at the name is left from
        // a copy that ended without closing it (or another program of this
        // user's), never a copy that runs.
        QLocalServer::removeServer(name);
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        server->setMaxPendingConnections(8);
        if (!server->listen(name)) {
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
    // Deleting a server closes it: its name is gone at once, and the starts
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
