// A stand-in for libapp.so: records what the program asks of it and what the
// window shows it, then closes the window once the program's own splash has
// given way to it. Driven by environment variables:
//   FAKE_APP_RECORD  file to append the record to
//   FAKE_APP_FAIL    when set, the engine cannot be created
//   FAKE_APP_STAY    when set, the window stays open, minimized, once the
//                    splash has given way (it closes on SIGTERM)
//   FAKE_APP_HOLD    when set, making the engine takes until a line comes on
//                    the standard input (a start that takes its time on a
//                    busy machine: the window's events wait meanwhile)
//   FAKE_APP_LINGER  when set, closing lingers once the window has closed:
//                    the library is destroyed only when its standard input
//                    closes (a program that takes its time to close its data)
#include "mervato_abi.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <unistd.h>

namespace {
QQuickWindow* g_window = nullptr;

void record(const QByteArray& line)
{
    const QByteArray path = qgetenv("FAKE_APP_RECORD");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}
} // namespace

extern "C" Q_DECL_EXPORT int mervato_abi_version()
{
    return MERVATO_ABI_VERSION;
}

extern "C" Q_DECL_EXPORT void* mervato_engine_create(QQuickWindow* window, int argc, const char* const* argv)
{
    if (qEnvironmentVariableIsSet("FAKE_APP_FAIL"))
        return nullptr;
    if (qEnvironmentVariableIsSet("FAKE_APP_HOLD")) {
        std::fprintf(stderr, "fake app: held in its start\n");
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0 && byte != '\n') { }
    }
    g_window = window;
    // Beside the program's own lines: the engine is made after its splash
    // has been drawn.
    std::fprintf(stderr, "fake app: engine made\n");
    record("title " + window->title().toUtf8());
    record("geometry " + QByteArray::number(window->x()) + ',' + QByteArray::number(window->y()) + ' '
           + QByteArray::number(window->width()) + 'x' + QByteArray::number(window->height()));
    record("size " + QByteArray::number(window->width()) + 'x' + QByteArray::number(window->height()));
    if (window->isVisible())
        record("window shown");
    // The program's splash: an item of the window, there until our view
    // has been drawn over it.
    for (QQuickItem* item : window->contentItem()->childItems()) {
        if (item->objectName() != QLatin1String("hostSplash"))
            continue;
        record("host splash " + QByteArray::number(item->width()) + 'x' + QByteArray::number(item->height()));
        QObject::connect(
            item, &QObject::destroyed, window,
            [] {
                record("host splash gone");
                if (qEnvironmentVariableIsSet("FAKE_APP_STAY"))
                    g_window->showMinimized();
                else
                    g_window->close();
            },
            Qt::QueuedConnection);
    }
    for (int i = 0; i < argc; ++i)
        record("arg " + QByteArray(argv[i]));
    QObject::connect(window, &QWindow::windowStateChanged, window, [](Qt::WindowState state) {
        record(state == Qt::WindowMinimized ? "window minimized" : "window restored");
    });
    return window;
}

extern "C" Q_DECL_EXPORT int mervato_engine_register_plugin(void*, const char* name)
{
    record("plugin " + QByteArray(name));
    return 0;
}

extern "C" Q_DECL_EXPORT void mervato_engine_first_frame(void*)
{
    record("first-frame");
}

extern "C" Q_DECL_EXPORT void mervato_engine_destroy(void*)
{
    record("destroy");
    if (qEnvironmentVariableIsSet("FAKE_APP_LINGER")) {
        char byte;
        while (::read(STDIN_FILENO, &byte, 1) > 0) { }
        record("destroyed");
    }
}
