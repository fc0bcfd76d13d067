#pragma once
#include "app_library.h"

#include <QQuickWindow>
#include <atomic>
#include <memory>

namespace host {

class HostSplash;

// The single main window. It shows the splash itself at once, then loads the
// app library and hands the window to the library's engine, which draws
// everything inside it from then on.
class HostWindow : public QQuickWindow {
    Q_OBJECT
public:
    // `libraryPath`: the app library, loaded once the splash is on screen.
    HostWindow(QString libraryPath, QList<QByteArray> entryArguments);
    ~HostWindow() override;

    // Places the window on `rect` (logical units), maximized when asked, and
    // shows it with the splash in the stored theme. The library follows once
    // the splash has been drawn: startFailed() when it cannot run.
    void open(const QString& title, const QRect& rect, bool maximized, bool dark);
    void setQuitOnClose(bool quit) { m_quitOnClose = quit; }
    // Shows the window again in front (restored when minimized) and asks for
    // the keyboard; where the window manager keeps the focus elsewhere, the
    // window asks for attention instead.
    void bringForward();
    // Closes the app library's engine now, as the window's end does (its
    // view goes, its services close), and starts nothing more of it: for a
    // program that ends without leaving its event loop (its display gone).
    void closeApp();

signals:
    // The library could not be loaded or could not make its view; `error` is
    // one line for stderr.
    void startFailed(const QString& error);
    // The window closed for good (with quit on close): the library is about
    // to be closed and the program to end. (Not `closing`: the app's view
    // answers QQuickWindow::closing, which may keep the window open.)
    void closedForGood();
    // The library is being loaded and its view made (true), which holds
    // this window's events, and then no more (false).
    void loadingApp(bool busy);

protected:
    bool event(QEvent* event) override;

private:
    void onFrameSwapped();
    void startApp();
    void onDestroyed();

    QString m_libraryPath;
    QList<QByteArray> m_arguments;
    std::unique_ptr<AppLibrary> m_library;
    HostSplash* m_splash = nullptr;
    bool m_quitOnClose = false;
    // Closed for good: nothing more of the library starts.
    bool m_closed = false;
    // The frames that matter: the splash's first, then the first that holds
    // the app's view.
    enum class Stage { Opening, LoadingApp, AppMade, AppDrawing, AppShown };
    std::atomic<Stage> m_stage = Stage::Opening;
    // The splash has painted the words that the program is still starting
    // (on the thread that draws), and the frame that holds them was told.
    std::atomic<bool> m_splashSaidStillStarting = false;
    std::atomic<bool> m_stillStartingTold = false;
};

// Dresses `window` as the program's window: `title`, placed on `rect`
// (maximized when asked), its title bar in the theme, and the splash in the
// stored theme filling it, saying `status`. Returns the splash.
HostSplash* dressWithSplash(QQuickWindow& window, const QString& title, const QRect& rect, bool maximized, bool dark,
                            const QString& status);

// The window of a start that waits for the program still starting on the
// same shop: the splash, saying so, shown until the wait ends.
class WaitingWindow final : public QQuickWindow {
    Q_OBJECT
public:
    WaitingWindow(const QString& title, const QRect& rect, bool maximized, bool dark);

signals:
    // The user closed the window: the wait is to end.
    void dismissed();

protected:
    bool event(QEvent* event) override;
};

} // namespace host
