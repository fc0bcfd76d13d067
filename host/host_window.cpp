#include "host_window.h"

#include "title_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace host {

HostWindow::HostWindow(AppLibrary& library, QList<QByteArray> entryArguments)
    : m_library(library)
    , m_arguments(std::move(entryArguments))
{
}

HostWindow::~HostWindow()
{
    onDestroyed();
}

bool HostWindow::open(const QString& title, const QRect& rect, bool maximized)
{
    setTitle(title);
    // Qt scales logical units by the monitor's DPI (see scaledWindowRect).
    setGeometry(rect);
    if (maximized)
        setWindowStates(Qt::WindowMaximized);
    applyTitleBarTheme(this, EnvironmentThemeProbe());
    if (!onCreated())
        return false;
    show();
    return true;
}

bool HostWindow::onCreated()
{
    if (!m_library.createEngine(this, m_arguments))
        return false;
    RegisterPlugins(m_library);
    // The app starts its slow services once the first frame (the splash) is up.
    connect(
        this, &QQuickWindow::frameSwapped, this,
        [this] {
            if (m_firstFrameSeen)
                return;
            m_firstFrameSeen = true;
            QMetaObject::invokeMethod(
                this, [this] { m_library.firstFrameDrawn(); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    update();
    return true;
}

void HostWindow::onDestroyed()
{
    m_library.destroyEngine();
}

bool HostWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close && m_quitOnClose) {
        const bool handled = QQuickWindow::event(event);
        if (event->isAccepted()) {
            onDestroyed();
            QCoreApplication::exit(0);
        }
        return handled;
    }
    return QQuickWindow::event(event);
}

} // namespace host
