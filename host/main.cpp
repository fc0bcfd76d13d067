// mervato: opens the main window and runs the app library inside it.
#include "app_library.h"
#include "host_utils.h"
#include "host_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>
#include <cstdio>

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

    QString error;
    auto library = host::AppLibrary::load(dataDir + QStringLiteral("/libapp.so"), &error);
    if (!library) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    int exitCode = 1;
    {
        host::HostWindow window(*library, host::entryArguments(QCoreApplication::arguments()));
        // 1280x720 centred on the screen's free area, or all of it on a
        // smaller screen (1024x600): never larger than what shows.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const host::FirstWindow place =
            host::firstWindowPlacement(screen ? screen->availableGeometry() : QRect(), QSize(1280, 720));
        if (!window.open(QStringLiteral("ميرفاتو"), place.rect, place.maximized)) {
            std::fprintf(stderr, "The main window could not be opened\n");
            return 1;
        }
        window.setQuitOnClose(true);
        exitCode = QApplication::exec();
    }
    library.reset();
    return exitCode;
}
