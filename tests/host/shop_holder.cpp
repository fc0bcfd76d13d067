// Stands in for some other program, of this user or another, that holds or
// reaches what the program uses to keep to one copy per shop. Run as:
//   shop_holder [--taken-by-child gone|idle] [--lock FILE] [--make-lock FILE]
//               [--replace-when-opened FILE] [--become UID]
//               [--answer | --answer-with TEXT] [--listen NAME]
//               [--listen-path PATH]... | --ask PATH | --claim SHOP
//               | --own-folder PATH | --holder FILE
// --lock takes a flock on FILE (opened for reading only, as any user who may
// read the file can); --make-lock makes FILE (open to all) and locks it;
// with --taken-by-child each lock is taken by a child process, which hands
// its descriptor to this one and then ends ("gone") or stays, holding
// nothing ("idle"): the system's list of locks names that child, and it is
// printed ("taker: PID") before "ready";
// --replace-when-opened (root) puts a new file, locked, at FILE and, each
// time another process opens FILE, moves the file opened aside (it keeps its
// one name) and frees it, a new one locked in its place, before that open
// returns: as if the copy that held it ended and another took the shop, at
// every look; on closing it prints "looks: N", how many opens it answered so;
// --become switches to the user UID (from root), keeping what it holds;
// --listen listens on NAME in the abstract namespace, --listen-path on the
// socket file PATH, accepting every connection and answering nothing, or,
// with --answer, answering "forward" to the first line, as the program does,
// with --answer-with, TEXT as it is (a wrong or cut answer), and hanging up.
// Prints "ready" once it holds all of it, and holds it until its standard
// input closes; a lock or a name it cannot have ends it with exit code 2.
// --ask connects to the socket file PATH, sends the program's question and
// prints what came of it ("refused: <why>", or "heard: <answer>" once the
// other end hung up), then ends with exit code 0.
// --own-folder prints what the guard takes PATH for, as this program's own
// folder for its locks: "own: PATH", or "own: " when it refuses it.
// --holder prints who the guard finds holding a flock on FILE (as it looks
// when it cannot take the lock): "holder: this user PID", "holder: another
// user" or "holder: none".
// --claim holds SHOP as the program does when it starts (its guard), prints
// what the claim gave ("First", ...) and then, for First, stays a program
// that is still starting, busy, its events not handled, until a line comes
// on its standard input: "started" (it has started, and answers from then
// on) or "close" (it closes before it has started: it answers no more).
#include "lock_holder.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <optional>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A flock on FILE that is never there when it is looked at: see
// --replace-when-opened above. Needs the right to watch opens (root).
class Replacer {
public:
    // Empty once it holds FILE and watches its folder; else why not.
    QString start(QCoreApplication& app, const QString& file)
    {
        m_path = QFile::encodeName(file);
        const QFileInfo info(file);
        m_spare = QFile::encodeName(info.absolutePath() + QStringLiteral(".spare"));
        if (::mkdir(m_spare.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("no spare folder: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (m_watch < 0)
            return QStringLiteral("no watch on opens (fanotify_init: %1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (::fanotify_mark(m_watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                            QFile::encodeName(info.absolutePath()).constData())
            != 0)
            return QStringLiteral("no watch on opens (fanotify_mark: %1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        if (!placeNew())
            return QStringLiteral("%1 cannot be replaced: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
        auto* notifier = new QSocketNotifier(m_watch, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] { answerOpens(); });
        return {};
    }
    int looks() const { return m_looks; }
    ~Replacer()
    {
        if (m_watch >= 0)
            ::close(m_watch);
        if (!m_away.isEmpty())
            ::unlink(m_away.constData());
        if (m_held >= 0)
            ::unlink(m_path.constData());
        ::rmdir(m_spare.constData());
    }

private:
    // A new file, locked, at the path; the one there before goes aside,
    // under one name still, and is freed.
    bool placeNew()
    {
        const QByteArray next = m_spare + "/next";
        const int fd = ::open(next.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        if (m_held < 0) {
            if (::rename(next.constData(), m_path.constData()) != 0)
                return false;
        } else {
            const QByteArray away = m_spare + "/away-" + QByteArray::number(m_looks);
            if (::renameat2(AT_FDCWD, next.constData(), AT_FDCWD, m_path.constData(), RENAME_EXCHANGE) != 0
                || ::rename(next.constData(), away.constData()) != 0)
                return false;
            // The one set aside before is done with: its opener looked again.
            if (!m_away.isEmpty())
                ::unlink(m_away.constData());
            m_away = away;
            ::close(m_held);
        }
        m_held = fd;
        return ::fstat(fd, &m_file) == 0;
    }
    void answerOpens()
    {
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t got = ::read(m_watch, buffer, sizeof buffer);
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->fd < 0)
                continue;
            struct stat opened { };
            if ((event->mask & FAN_OPEN_PERM) && event->pid != ::getpid() && ::fstat(event->fd, &opened) == 0
                && opened.st_dev == m_file.st_dev && opened.st_ino == m_file.st_ino) {
                ++m_looks;
                if (!placeNew())
                    std::perror("shop_holder: replace");
            }
            const fanotify_response allow{event->fd, FAN_ALLOW};
            (void)::write(m_watch, &allow, sizeof allow);
            ::close(event->fd);
        }
    }

    QByteArray m_path;
    QByteArray m_spare;
    QByteArray m_away;
    int m_watch = -1;
    int m_held = -1;
    struct stat m_file { };
    int m_looks = 0;
};

int lockFile(const QString& path, bool make)
{
    const int fd = make ? ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)
                        : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::perror("shop_holder: lock");
        return -1;
    }
    if (make)
        ::fchmod(fd, 0666);
    return fd;
}

// One byte on a local socket, with room for a descriptor beside it.
struct OneDescriptor {
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr header{};
    OneDescriptor()
    {
        header.msg_iov = &data;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
    }
    OneDescriptor(const OneDescriptor&) = delete;
    OneDescriptor& operator=(const OneDescriptor&) = delete;
};

// A child process takes the lock on `path` (lockFile) and hands its
// descriptor over: this process's copy of it, or -1. The child ends once it
// has (`idle` false; it is gone, reaped, when this returns), or stays,
// holding nothing, and ends with this process (`idle`): `taker` is its
// process id.
int lockThroughChild(const QString& path, bool make, bool idle, pid_t* taker)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        const int fd = lockFile(path, make);
        OneDescriptor message;
        if (fd >= 0) {
            cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(rights), &fd, sizeof(int));
        } else {
            message.header.msg_control = nullptr;
            message.header.msg_controllen = 0;
        }
        const bool sent = ::sendmsg(pair[1], &message.header, 0) == 1;
        if (fd >= 0)
            ::close(fd);
        ::close(pair[1]);
        if (!idle || !sent || fd < 0)
            ::_exit(sent && fd >= 0 ? 0 : 2);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(0);
        // Nothing of the test's pipes stays open in it.
        const int nothing = ::open("/dev/null", O_RDWR);
        for (const int channel : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            ::dup2(nothing, channel);
        for (;;)
            ::pause();
    }
    ::close(pair[1]);
    int fd = -1;
    if (child > 0) {
        OneDescriptor message;
        if (::recvmsg(pair[0], &message.header, MSG_CMSG_CLOEXEC) == 1) {
            const cmsghdr* rights = CMSG_FIRSTHDR(&message.header);
            if (rights && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS)
                std::memcpy(&fd, CMSG_DATA(rights), sizeof(int));
        }
        if (!idle || fd < 0)
            ::waitpid(child, nullptr, 0);
        *taker = child;
    }
    ::close(pair[0]);
    return fd;
}

bool listenOn(QCoreApplication& app, const QString& name, bool abstract, const QByteArray& answer)
{
    auto* server = new QLocalServer(&app);
    if (abstract)
        server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    else
        QLocalServer::removeServer(name); // one left by a program that was killed
    if (!server->listen(name)) {
        std::fprintf(stderr, "shop_holder: listen %s: %s\n", qPrintable(name), qPrintable(server->errorString()));
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server, answer] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            if (answer.isEmpty())
                continue; // taken and left unanswered
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, answer] {
                if (!socket->canReadLine())
                    return;
                socket->readLine();
                socket->write(answer);
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

int ask(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000)) {
        std::printf("refused: %s\n", qPrintable(socket.errorString()));
        return 0;
    }
    socket.write("mervato: come forward\n");
    socket.waitForBytesWritten(5000);
    QByteArray heard;
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(20000))
        heard += socket.readAll();
    heard += socket.readAll();
    std::printf("heard: %s\n", heard.trimmed().constData());
    return 0;
}

// The next line on standard input, without its end; empty once it closes.
QByteArray nextLine()
{
    char line[64];
    if (!std::fgets(line, sizeof line, stdin))
        return {};
    return QByteArray(line).trimmed();
}

// Ends the program once its standard input closes.
void quitWhenInputCloses(QCoreApplication& app)
{
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
    QObject::connect(input, &QSocketNotifier::activated, &app, [] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
}

int claim(QCoreApplication& app, const QString& shop)
{
    host::SingleInstance instance(shop);
    const host::SingleInstance::Claim claimed = instance.claim(std::chrono::milliseconds(1000));
    std::printf("%s\n", QMetaEnum::fromType<host::SingleInstance::Claim>().valueToKey(int(claimed)));
    std::fflush(stdout);
    if (claimed != host::SingleInstance::Claim::First)
        return 0;
    // Busy starting: nothing of its event loop runs until told.
    const QByteArray told = nextLine();
    if (told == "started") {
        instance.markStarted();
    } else {
        instance.stopHandOver();
        while (!nextLine().isEmpty()) { }
        return 0;
    }
    quitWhenInputCloses(app);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QByteArray answer;
    std::optional<bool> takenByChild; // idle, or gone
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--answer"))
            answer = "forward\n";
        else if (args[i] == QLatin1String("--answer-with") && i + 1 < args.size())
            answer = args[i + 1].toUtf8();
        else if (args[i] == QLatin1String("--taken-by-child") && i + 1 < args.size())
            takenByChild = args[i + 1] == QLatin1String("idle");
    }
    QList<pid_t> idleTakers;
    std::unique_ptr<Replacer> replacer;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == QLatin1String("--answer"))
            continue;
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "shop_holder: %s needs a value\n", qPrintable(option));
            return 1;
        }
        const QString value = args[++i];
        if (option == QLatin1String("--answer-with") || option == QLatin1String("--taken-by-child"))
            continue;
        if (option == QLatin1String("--ask"))
            return ask(value);
        if (option == QLatin1String("--claim"))
            return claim(app, value);
        if (option == QLatin1String("--holder")) {
            const int fd = ::open(QFile::encodeName(value).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                std::perror("shop_holder: holder");
                return 2;
            }
            const host::LockHolder holder = host::lockHolderOf(fd);
            ::close(fd);
            if (holder.kind == host::LockHolder::ThisUser)
                std::printf("holder: this user %d\n", int(holder.pid));
            else
                std::printf("holder: %s\n", holder.kind == host::LockHolder::Stranger ? "another user" : "none");
            return 0;
        }
        if (option == QLatin1String("--own-folder")) {
            const QFileInfo path(value);
            std::printf("own: %s\n", qPrintable(host::SingleInstance::ownFolderIn(path.path(), path.fileName())));
            return 0;
        }
        if (option == QLatin1String("--lock") || option == QLatin1String("--make-lock")) {
            const bool make = option == QLatin1String("--make-lock");
            pid_t taker = 0;
            if ((takenByChild ? lockThroughChild(value, make, *takenByChild, &taker) : lockFile(value, make)) < 0)
                return 2;
            if (takenByChild) {
                std::printf("taker: %d\n", int(taker));
                if (*takenByChild)
                    idleTakers << taker;
            }
        } else if (option == QLatin1String("--replace-when-opened")) {
            replacer = std::make_unique<Replacer>();
            if (const QString why = replacer->start(app, value); !why.isEmpty()) {
                std::fprintf(stderr, "shop_holder: %s\n", qPrintable(why));
                return 2;
            }
        } else if (option == QLatin1String("--become")) {
            const uid_t user = value.toUInt();
            if (::setgroups(0, nullptr) != 0 || ::setresgid(user, user, user) != 0
                || ::setresuid(user, user, user) != 0) {
                std::perror("shop_holder: become");
                return 2;
            }
        } else if (option == QLatin1String("--listen") || option == QLatin1String("--listen-path")) {
            if (!listenOn(app, value, option == QLatin1String("--listen"), answer))
                return 2;
        } else {
            std::fprintf(stderr, "shop_holder: unknown option %s\n", qPrintable(option));
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    quitWhenInputCloses(app);
    const int code = QCoreApplication::exec();
    for (const pid_t taker : std::as_const(idleTakers)) {
        ::kill(taker, SIGKILL);
        ::waitpid(taker, nullptr, 0);
    }
    if (replacer)
        std::printf("looks: %d\n", replacer->looks());
    return code;
}
