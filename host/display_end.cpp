#include "display_end.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <cstdio>
#include <unistd.h>

namespace host {

namespace {

QtMessageHandler g_before = nullptr;
std::function<void()>* g_end = nullptr;
bool g_ending = false;

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The log keeps why the program ends.
    if (g_before)
        g_before(type, context, message);
    if (type != QtWarningMsg || g_ending || !g_end || !DisplayEnd::saysTheDisplayHasGone(message))
        return;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    g_ending = true;
    (*g_end)();
    std::fflush(nullptr);
    // What Qt's exit(1) would return, without the static objects' ends.
    ::_exit(1);
}

} // namespace

DisplayEnd::DisplayEnd(std::function<void()> end)
{
    g_end = new std::function<void()>(std::move(end));
    g_before = qInstallMessageHandler(onMessage);
}

DisplayEnd::~DisplayEnd()
{
    qInstallMessageHandler(g_before);
    g_before = nullptr;
    delete g_end;
    g_end = nullptr;
}

bool DisplayEnd::saysTheDisplayHasGone(const QString& message)
{
    // "The X11 connection broke (error N). Did the X11 server die?"
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

} // namespace host
