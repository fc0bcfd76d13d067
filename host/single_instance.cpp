#include "single_instance.h"

#include "copy_stage.h"
#include "lock_holder.h"
#include "own_folder.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace host {

namespace {
// What a later start asks, and what the running program answers once its
// window has been brought forward. One line each.
constexpr QByteArrayView kAsk = "mervato: come forward\n";
constexpr QByteArrayView kAnswer = "forward\n";

// How often a start that found the shop held looks again whether the holder
// has ended (a program that is closing answers no more and ends soon), and,
// while it waits for an answer, whether the holder is still starting.
constexpr std::chrono::milliseconds kLookAgain(20);
constexpr std::chrono::milliseconds kLookWhileStarting(100);
// How many times in a row a lock freed as it was looked at (its file
// removed by the copy that ended) is looked at again without a pause.
constexpr int kQuickLooks = 3;

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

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
        // A lock file is this user's alone: made by this user, under this one
        // name (the copy that holds it writes in it).
        if (fd >= 0 && ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode)
            && (!ownFile || (file.st_uid == geteuid() && file.st_nlink == 1)))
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
    , m_findHolder(&lockHolderOf)
{
}

void SingleInstance::setHolderFinder(HolderFinder finder)
{
    m_findHolder = std::move(finder);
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
    // The copies that noted themselves in this shop's lock files are asked
    // first, then those the system's list of locks names.
    QList<pid_t> noted;
    for (const NotedStage& copy : notedCopies())
        noted << copy.pid;
    const LockHolder holder = m_findHolder(lock.fd, noted);
    if (holder.kind == LockHolder::ThisUser)
        return {Held::ByACopy, holder.pid};
    // Only this user (or the system's administrator) can hold a lock file
    // in this user's own folder: whoever holds it is taken for a copy. So
    // is a holder not found (held all the same: it is looked at again after
    // a pause, and waited for no longer than any copy).
    if (lock.ownFile || holder.kind == LockHolder::NotFound)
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
    QDeadlineTimer deadline(wait);
    if (!openFiles()) {
        std::fprintf(stderr, "No check for a second start on this shop\n");
        return Claim::First;
    }
    bool toldWaiting = false;
    bool lastLook = false;
    // Looks in a row at a lock freed as it was looked at, and such looks
    // once the wait is over.
    int quickLooks = 0;
    int looksPast = 0;
    for (;;) {
        if (m_givenUp)
            return Claim::GivenUp;
        const Held held = tryHold();
        if (held.kind == Held::All) {
            note(CopyStage::Starting);
            listen();
            return Claim::First;
        }
        // A copy still starting is waited for: its wait to answer counts
        // from when it is seen starting no more. Past the wait, the look
        // after it decides (a lock freed as it was looked at, a few more).
        if (held.kind == Held::ByACopy && holderStarting(held.pid))
            deadline.setRemainingTime(wait);
        else if (lastLook && (held.kind != Held::Again || ++looksPast > kQuickLooks))
            return Claim::NoAnswer;
        if (held.kind == Held::ByACopy) {
            // Another copy of the program runs on the shop: it is asked to
            // bring its window forward, in this user's own folder (or in
            // another folder that is this user's own, where a copy started
            // with another runtime folder listens). Only the process that
            // holds the lock is listened to.
            for (const FolderPlace& place : ownFolderPlaces()) {
                const QString folder = ownFolderAt(place.base, place.name, false);
                for (const QString& name : folder.isEmpty() ? QStringList() : serverNames(m_shopFile, folder)) {
                    switch (handOver(name, held.pid, deadline, wait)) {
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
        if (m_givenUp)
            return Claim::GivenUp;
        // It may be starting (not listening yet) or closing (listening no
        // more, its lock freed once it ends): look again in a moment, and
        // once more when the wait is over (it may have ended meanwhile). A
        // lock freed as it was looked at is looked at again at once, a few
        // times in a row.
        lastLook = deadline.hasExpired();
        quickLooks = held.kind == Held::Again ? quickLooks + 1 : 0;
        if (quickLooks == 0 || quickLooks > kQuickLooks)
            waitFor(kLookAgain);
    }
}

void SingleInstance::giveUp()
{
    m_givenUp = true;
    if (m_waiting)
        m_waiting->quit();
}

void SingleInstance::waitFor(std::chrono::milliseconds time, QLocalSocket* socket)
{
    if (m_givenUp || time.count() <= 0)
        return;
    // This thread's events go on meanwhile: the window of a start that
    // waits draws and can be closed.
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (socket) {
        connect(socket, &QLocalSocket::connected, &loop, &QEventLoop::quit);
        connect(socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
        connect(socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
        connect(socket, &QLocalSocket::errorOccurred, &loop, &QEventLoop::quit);
    }
    timer.start(time);
    QEventLoop* const outer = std::exchange(m_waiting, &loop);
    loop.exec();
    m_waiting = outer;
}

void SingleInstance::note(CopyStage stage)
{
    for (Lock* lock : std::as_const(m_locks)) {
        if (lock->ownFile && lock->held)
            noteStage(lock->fd, stage);
    }
}

bool SingleInstance::holderStarting(pid_t holder)
{
    if (stageOf(holder) != CopyStage::Starting)
        return false;
    if (!m_toldStarting) {
        m_toldStarting = true;
        std::fprintf(stderr, "The program on this shop is still starting: waiting for it\n");
        emit waitingForAStart();
    }
    return true;
}

QList<NotedStage> SingleInstance::notedCopies() const
{
    // What copies wrote in this shop's lock files, in whichever folder of
    // this user's own each uses.
    QList<NotedStage> noted;
    for (const FolderPlace& place : ownFolderPlaces()) {
        const QString folder = ownFolderAt(place.base, place.name, false);
        for (const QString& name : folder.isEmpty() ? QStringList() : serverNames(m_shopFile, folder)) {
            if (const std::optional<NotedStage> line = notedStageIn(lockPathOf(name)))
                noted << *line;
        }
    }
    return noted;
}

CopyStage SingleInstance::stageOf(pid_t holder) const
{
    // A line counts only when it is the holder's: one left by a copy that
    // was killed says nothing of the process that holds the shop now.
    if (holder <= 0)
        return CopyStage::Unknown;
    for (const NotedStage& copy : notedCopies()) {
        if (copy.pid == holder)
            return copy.stage;
    }
    return CopyStage::Unknown;
}

SingleInstance::Outcome SingleInstance::handOver(const QString& name, pid_t holder, QDeadlineTimer& deadline,
                                                 std::chrono::milliseconds wait)
{
    if (!QFileInfo::exists(name))
        return Outcome::Unreachable;
    const QDeadlineTimer connectBy(std::min(remaining(deadline), std::chrono::milliseconds(1000)));
    QLocalSocket socket;
    socket.connectToServer(name);
    while (socket.state() == QLocalSocket::ConnectingState && !connectBy.hasExpired() && !m_givenUp)
        waitFor(remaining(connectBy), &socket);
    if (socket.state() != QLocalSocket::ConnectedState)
        return Outcome::Unreachable;
    // Whoever else holds the name is not asked anything, nor believed.
    const std::optional<ucred> peer = peerOf(socket);
    if (!peer || peer->uid != geteuid() || (holder > 0 && peer->pid != holder))
        return Outcome::Unreachable;
    socket.write(kAsk.data(), kAsk.size());
    // Answered once its events run: a copy busy with its own start (its
    // window and the app being made) holds them meanwhile.
    QByteArray answer;
    for (;;) {
        answer += socket.readAll();
        if (answer.contains('\n') || answer.size() >= kAnswer.size() || socket.state() != QLocalSocket::ConnectedState
            || m_givenUp)
            break;
        if (holderStarting(holder))
            deadline.setRemainingTime(wait);
        if (deadline.hasExpired())
            break;
        waitFor(std::min(remaining(deadline), kLookWhileStarting), &socket);
    }
    if (answer.startsWith(kAnswer))
        return Outcome::Answered;
    // Hung up without an answer: it is closing.
    return socket.state() == QLocalSocket::ConnectedState && !m_givenUp ? Outcome::Silent : Outcome::Unreachable;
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

void SingleInstance::markStarting()
{
    if (!m_stopped)
        note(CopyStage::Starting);
}

void SingleInstance::markStarted()
{
    if (!m_stopped)
        note(CopyStage::Started);
}

void SingleInstance::stopHandOver()
{
    // Deleting a server closes it: its name is gone at once, and the starts
    // that connected and wait are hung up on, or wait for this process to
    // end (it is closing, not starting).
    qDeleteAll(m_servers);
    m_servers.clear();
    m_stopped = true;
    note(CopyStage::Closing);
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

} // namespace host
