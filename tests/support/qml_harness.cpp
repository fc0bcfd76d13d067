/*
 * Loads a QML view into a real window and returns it with the warnings and errors logged
 * meanwhile. A process-wide message handler fills one list for as long as a WarningCatcher lives,
 * and loadView() holds one from before the runtime is prepared until it returns. Nested catchers
 * share that list, so an inner clear() also empties what the outer one has gathered.
 */
#include "qml_harness.h"

#include "app_runtime.h"

#include <QMutex>
#include <QQmlComponent>
#include <QtTest>

namespace testsupport {

namespace {
QMutex g_mutex;
QStringList g_messages;
int g_catchers = 0;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Debug and info messages are not kept, but they still reach the previous handler, which runs
    // after the mutex is released.
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        QMutexLocker lock(&g_mutex);
        g_messages.append(message);
    }
    if (g_previous)
        g_previous(type, context, message);
}
} // namespace

WarningCatcher::WarningCatcher()
{
    QMutexLocker lock(&g_mutex);
    // Installing again for a nested catcher would save handler() as its own predecessor, and it
    // would call itself without end.
    if (g_catchers++ == 0) {
        g_messages.clear();
        g_previous = qInstallMessageHandler(handler);
    }
}

WarningCatcher::~WarningCatcher()
{
    QMutexLocker lock(&g_mutex);
    if (--g_catchers == 0)
        qInstallMessageHandler(g_previous);
}

QStringList WarningCatcher::messages() const
{
    QMutexLocker lock(&g_mutex);
    return g_messages;
}

void WarningCatcher::clear()
{
    QMutexLocker lock(&g_mutex);
    g_messages.clear();
}

LoadedView loadView(const QString& url, const QVariantMap& initialProperties, int settleMs)
{
    WarningCatcher catcher;
    mervato::prepareUiRuntime();
    LoadedView view;
    view.window = std::make_unique<QQuickWindow>();
    view.window->resize(1280, 720);
    view.engine = mervato::createQmlEngine();
    QQmlComponent component(view.engine.get(), QUrl(url));
    if (component.isError()) {
        view.error = component.errorString();
        view.warnings = catcher.messages();
        return view;
    }
    QObject* object = component.createWithInitialProperties(initialProperties);
    view.item = qobject_cast<QQuickItem*>(object);
    if (!view.item) {
        view.error = component.errorString().isEmpty() ? QStringLiteral("not an item") : component.errorString();
        // A created object that is not an item has no owner yet; deleting null does nothing.
        delete object;
        view.warnings = catcher.messages();
        return view;
    }
    view.item->setParentItem(view.window->contentItem());
    // The item parent makes it draw; the QObject parent makes the window's content own it.
    view.item->setParent(view.window->contentItem());
    // One missing dimension replaces both: 400 by 0 becomes 1280 by 720.
    if (view.item->width() <= 0 || view.item->height() <= 0)
        view.item->setSize(QSizeF(view.window->width(), view.window->height()));
    view.window->show();
    const bool exposed = QTest::qWaitForWindowExposed(view.window.get(), 2000);
    QTest::qWait(settleMs);
    view.warnings = catcher.messages();
    // A screen that never reached the window is not a clean load.
    if (!exposed)
        view.warnings.append(QStringLiteral("The window was not shown within 2 seconds"));
    return view;
}

} // namespace testsupport
