// Stands in for some other program, of this user or another, that holds or
// reaches what the program uses to keep to one copy per shop. Run as:
//   shop_holder [--lock FILE] [--make-lock FILE] [--become UID]
//               [--answer | --answer-with TEXT] [--listen NAME]
//               [--listen-path PATH]... | --ask PATH | --claim SHOP
//               | --own-folder PATH
// --lock takes a flock on FILE (opened for reading only, as any user who may
// read the file can); --make-lock makes FILE (open to all) and locks it;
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
// --claim holds SHOP as the program does when it starts (its guard), prints
// what the claim gave ("First", ...) and then, for First, stays a program
// that is still starting, busy, its events not handled, until a line comes
// on its standard input: "started" (it has started, and answers from then
// on) or "close" (it closes before it has started: it answers no more).
#include "single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--answer"))
            answer = "forward\n";
        else if (args[i] == QLatin1String("--answer-with") && i + 1 < args.size())
            answer = args[i + 1].toUtf8();
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& option = args[i];
        if (option == QLatin1String("--answer"))
            continue;
        if (i + 1 >= args.size()) {
            std::fprintf(stderr, "shop_holder: %s needs a value\n", qPrintable(option));
            return 1;
        }
        const QString value = args[++i];
        if (option == QLatin1String("--answer-with"))
            continue;
        if (option == QLatin1String("--ask"))
            return ask(value);
        if (option == QLatin1String("--claim"))
            return claim(app, value);
        if (option == QLatin1String("--own-folder")) {
            const QFileInfo path(value);
            std::printf("own: %s\n", qPrintable(host::SingleInstance::ownFolderIn(path.path(), path.fileName())));
            return 0;
        }
        if (option == QLatin1String("--lock") || option == QLatin1String("--make-lock")) {
            if (lockFile(value, option == QLatin1String("--make-lock")) < 0)
                return 2;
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
    return QCoreApplication::exec();
}
