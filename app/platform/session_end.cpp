#include "session_end.h"

#include "core/utils/log_categories.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace mervato::platform {

namespace {

// The pipe from the handler to the event loop: [0] read, [1] written.
int g_pipe[2] = {-1, -1};

extern "C" void onSessionSignal(int signal)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a byte that ends the program.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void endOnSessionSignals()
{
    static bool installed = false;
    QCoreApplication* app = QCoreApplication::instance();
    if (installed || !app)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCDebug(lcPlatform).noquote() << "Session signals keep their defaults: no pipe for them";
        return;
    }
    installed = true;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        unsigned char byte = 0;
        int signal = 0;
        while (::read(g_pipe[0], &byte, 1) == 1)
            signal = byte;
        if (signal == 0)
            return;
        notifier->setEnabled(false);
        qCDebug(lcPlatform).noquote() << QStringLiteral("Signal %1: the program ends the normal way").arg(signal);
        // Every event loop is left, a nested one (a dialog's) included; no
        // window is asked whether it may close.
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSessionSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace mervato::platform
