// mervato: opens the main window and runs the app library inside it.
#include "already_running.h"
#include "app_library.h"
#include "display_end.h"
#include "host_splash.h"
#include "host_utils.h"
#include "host_window.h"
#include "single_instance.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mervato"));
    QApplication::setOrganizationName(QStringLiteral("Mervato"));
    QApplication::setApplicationVersion(QStringLiteral(MERVATO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("mervato"));

    // Everything the program needs sits in "data" beside it; the library is
    // loaded by its absolute path, never from the working folder.
    const QString dataDir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + QStringLiteral("/data");
    const QString icon = dataDir + QStringLiteral("/mervato.svg");
    if (QFileInfo::exists(icon))
        QApplication::setWindowIcon(QIcon(icon));

    // No library, no window; one that is there is loaded once the window
    // shows the splash.
    const QString library = dataDir + QStringLiteral("/libapp.so");
    if (QString error; !host::AppLibrary::present(library, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    const QString title = QStringLiteral("ميرفاتو");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const bool dark = host::storedDarkTheme(documents);
    // 1280x720 centred on the screen's free area, or all of it on a
    // smaller screen (1024x600): never larger than what shows.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const host::FirstWindow place =
        host::firstWindowPlacement(screen ? screen->availableGeometry() : QRect(), QSize(1280, 720));

    // One program per shop: a second start brings the running program's
    // window forward and leaves; one that comes while this program closes
    // waits for it to end, then runs. One that comes while it still starts
    // waits for it, its splash saying so (closing that window ends the wait).
    host::SingleInstance instance(documents + QStringLiteral("/mervato.db.sqlite"));
    std::unique_ptr<host::WaitingWindow> waiting;
    QObject::connect(&instance, &host::SingleInstance::waitingForAStart, &instance, [&] {
        waiting = std::make_unique<host::WaitingWindow>(title, place.rect, place.maximized, dark);
        QObject::connect(waiting.get(), &host::WaitingWindow::dismissed, &instance, &host::SingleInstance::giveUp);
    });
    const host::SingleInstance::Claim claim = instance.claim();
    waiting.reset();
    switch (claim) {
    case host::SingleInstance::Claim::First: break;
    case host::SingleInstance::Claim::HandedOver: return 0;
    case host::SingleInstance::Claim::GivenUp: return 0;
    case host::SingleInstance::Claim::NoAnswer: host::sayAlreadyRunning(dark); return 1;
    }

    int exitCode = 1;
    {
        host::HostWindow window(library, host::entryArguments(QCoreApplication::arguments()));
        QObject::connect(&instance, &host::SingleInstance::activationRequested, &window,
                         &host::HostWindow::bringForward);
        QObject::connect(&window, &host::HostWindow::startFailed, &window, [](const QString& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            QCoreApplication::exit(1);
        });
        // While the library loads, this program's events wait: a later start
        // waits for it rather than take its silence for "does not answer".
        QObject::connect(&window, &host::HostWindow::loadingApp, &instance, [&instance](bool busy) {
            if (busy)
                instance.markStarting();
            else
                instance.markStarted();
        });
        // The display gone (the X server ended) ends the program at once,
        // the library closed as at the window's close, with status 1.
        const host::DisplayEnd displayEnd([&instance, &window] {
            instance.stopHandOver();
            window.closeApp();
        });
        window.setQuitOnClose(true);
        window.open(title, place.rect, place.maximized, dark);
        // Once the window has closed no start is answered any more: the
        // shop stays held (the library still closes the data) until the
        // process ends, and a start meanwhile waits for that.
        QObject::connect(&window, &host::HostWindow::closedForGood, &instance, &host::SingleInstance::stopHandOver);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, &host::SingleInstance::stopHandOver);
        // Its events run from here on: a later start's question is answered.
        QTimer::singleShot(0, &instance, &host::SingleInstance::markStarted);
        exitCode = QApplication::exec();
    }
    return exitCode;
}
