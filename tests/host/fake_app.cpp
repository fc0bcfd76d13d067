// A stand-in for libapp.so: records what the program asks of it, then closes
// the window once the first frame is up. Driven by environment variables:
//   FAKE_APP_RECORD  file to append the record to
//   FAKE_APP_FAIL    when set, the engine cannot be created
#include "mervato_abi.h"

#include <QFile>
#include <QQuickWindow>
#include <QTimer>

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
    g_window = window;
    record("title " + window->title().toUtf8());
    record("geometry " + QByteArray::number(window->x()) + ',' + QByteArray::number(window->y()) + ' '
           + QByteArray::number(window->width()) + 'x' + QByteArray::number(window->height())
           + (window->windowStates().testFlag(Qt::WindowMaximized) ? " maximized" : ""));
    for (int i = 0; i < argc; ++i)
        record("arg " + QByteArray(argv[i]));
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
    QTimer::singleShot(50, g_window, [] { g_window->close(); });
}

extern "C" Q_DECL_EXPORT void mervato_engine_destroy(void*)
{
    record("destroy");
}
