// Stands in for some other program, of this user or another, that holds what
// the program uses to keep to one copy per shop. Run as:
//   shop_holder [--lock FILE]... [--listen NAME]...
// --lock takes a flock on FILE (opened for reading only, as any user who may
// read the file can), --listen listens on NAME in the abstract namespace,
// accepting every connection and answering nothing. Prints "ready" once it
// holds all of it, and holds it until its standard input closes.
#include <QCoreApplication>
#include <QFile>
#include <QLocalServer>
#include <QSocketNotifier>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--lock")) {
            const int fd = ::open(QFile::encodeName(args[i + 1]).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                std::perror("shop_holder: lock");
                return 2;
            }
        } else if (args[i] == QLatin1String("--listen")) {
            auto* server = new QLocalServer(&app);
            server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
            if (!server->listen(args[i + 1])) {
                std::fprintf(stderr, "shop_holder: listen: %s\n", qPrintable(server->errorString()));
                return 2;
            }
            // Taken and left unanswered.
            QObject::connect(server, &QLocalServer::newConnection, server, [server] {
                while (server->nextPendingConnection()) { }
            });
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            QCoreApplication::quit();
    });
    return QCoreApplication::exec();
}
