#include "host_window.h"

#include "host_splash.h"
#include "mervato_start.h"
#include "title_bar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <QScopeGuard>

namespace host {

namespace {
Q_LOGGING_CATEGORY(lcHost, "mervato.host")
}

HostWindow::HostWindow(QString libraryPath, QList<QByteArray> entryArguments)
    : m_libraryPath(std::move(libraryPath))
    , m_arguments(std::move(entryArguments))
{
    // Direct: counted as the frames go out, whatever thread draws them.
    connect(this, &QQuickWindow::frameSwapped, this, &HostWindow::onFrameSwapped, Qt::DirectConnection);
    // A frame that holds the app's view: synchronized after the view was made.
    connect(
        this, &QQuickWindow::afterSynchronizing, this,
        [this] {
            Stage made = Stage::AppMade;
            m_stage.compare_exchange_strong(made, Stage::AppDrawing);
        },
        Qt::DirectConnection);
}

HostWindow::~HostWindow()
{
    onDestroyed();
}

HostSplash* dressWithSplash(QQuickWindow& window, const QString& title, const QRect& rect, bool maximized, bool dark,
                            const QString& status)
{
    window.setTitle(title);
    // Qt scales logical units by the monitor's DPI (see scaledWindowRect).
    window.setGeometry(rect);
    if (maximized)
        window.setWindowStates(Qt::WindowMaximized);
    applyTitleBarTheme(&window, EnvironmentThemeProbe());

    registerSplashFont();
    QQuickItem* content = window.contentItem();
    auto* splash = new HostSplash(dark, content, status);
    auto fill = [splash, content] { splash->setSize(content->size()); };
    QObject::connect(content, &QQuickItem::widthChanged, splash, fill);
    QObject::connect(content, &QQuickItem::heightChanged, splash, fill);
    fill();
    return splash;
}

WaitingWindow::WaitingWindow(const QString& title, const QRect& rect, bool maximized, bool dark)
{
    const QString status = waitingSplashStatus();
    qCDebug(lcHost).noquote() << "The program on this shop is still starting; the splash says:" << status;
    dressWithSplash(*this, title, rect, maximized, dark, status);
    show();
}

bool WaitingWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Close)
        emit dismissed();
    return QQuickWindow::event(event);
}

void HostWindow::open(const QString& title, const QRect& rect, bool maximized, bool dark)
{
    m_splash = dressWithSplash(*this, title, rect, maximized, dark, initialSplashStatus());
    // A start slow before the app's view shows (loading the libraries, the
    // first frame, the app library and its view) is said by this splash,
    // from the program's fourth second.
    m_splash->sayStillStartingOn(mervato::start::sinceProcessStart, [this] { m_splashSaidStillStarting = true; });
    show();
}

void HostWindow::bringForward()
{
    qCDebug(lcHost).noquote() << "Another start on this shop: the window comes forward";
    if (windowStates() & Qt::WindowMinimized)
        setWindowStates(windowStates() & ~Qt::WindowMinimized);
    show();
    raise();
    requestActivate();
    if (!isActive())
        alert(0);
}

void HostWindow::onFrameSwapped()
{
    // Runs on the thread that draws: the work goes to the window's thread.
    if (m_splashSaidStillStarting && !m_stillStartingTold.exchange(true)) {
        QMetaObject::invokeMethod(
            this, [] { qCDebug(lcHost).noquote() << "The splash says the program is still starting"; },
            Qt::QueuedConnection);
    }
    if (m_stage == Stage::Opening) {
        m_stage = Stage::LoadingApp;
        QMetaObject::invokeMethod(this, &HostWindow::startApp, Qt::QueuedConnection);
    } else if (m_stage == Stage::AppDrawing) {
        m_stage = Stage::AppShown;
        // The app's view (its own splash, the same picture) covers the
        // window now: the program's splash underneath goes, and the app
        // loads what its splash does not show.
        QMetaObject::invokeMethod(
            this,
            [this] {
                qCDebug(lcHost).noquote() << "The app's view drawn";
                delete m_splash;
                m_splash = nullptr;
                if (!m_closed)
                    m_library->firstFrameDrawn();
            },
            Qt::QueuedConnection);
    }
}

void HostWindow::startApp()
{
    qCDebug(lcHost).noquote() << "First frame drawn";
    // Closed before the library was loaded: the program ends without it.
    if (m_closed)
        return;
    emit loadingApp(true);
    const auto loaded = qScopeGuard([this] { emit loadingApp(false); });
    QString error;
    m_library = AppLibrary::load(m_libraryPath, &error);
    if (!m_library) {
        emit startFailed(error);
        return;
    }
    if (!m_library->createEngine(this, m_arguments)) {
        emit startFailed(QStringLiteral("The main window could not be opened"));
        return;
    }
    RegisterPlugins(*m_library);
    m_stage = Stage::AppMade;
    update();
}

void HostWindow::closeApp()
{
    m_closed = true;
    onDestroyed();
}

void HostWindow::onDestroyed()
{
    if (m_library)
        m_library->destroyEngine();
}

bool HostWindow::event(QEvent* event)
{
    if (event->type() != QEvent::Close || !m_quitOnClose || m_closed)
        return QQuickWindow::event(event);
    // The app's view hears of it first (QQuickWindow::closing): on its main
    // screen it keeps the window open and asks whether to leave.
    const bool handled = QQuickWindow::event(event);
    if (!event->isAccepted())
        return handled;
    m_closed = true;
    emit closedForGood();
    // The library is closed once the event loop has ended (the window's
    // owner destroys it then), whatever it was doing when the close came
    // (loading its view, starting its services, waiting in a loop of its
    // own): never from inside its own code.
    QCoreApplication::exit(0);
    return handled;
}

} // namespace host
