#pragma once
// The program's real root view, for every screen, sheet and dialog test.
//
// A RootView starts the program as `mervato` does: a fresh HOME (so a fresh
// database and key-value store in its Documents), the same start-up steps and
// registrations (prepareProgram), MervatoApp.qml in a 1280x720 window, and the
// start-up task with its real service starts (only the splash's minimum time
// is left out). It then puts the app where the test asks: on the main screen
// signed in (the default), on the sign-in screen, or on the onboarding.
//
// While it lives, any warning printed (a ReferenceError, a TypeError, a
// binding loop, an unknown property, a failed dialog...) fails the running
// test at once. A screen loaded alone finds names only its test gives it and
// passes; here it runs with exactly what the program gives it.
//
// How a screen test uses it:
//
//     RootView app;                                   // signed in, main screen
//     app.service<DatabaseService>()->...             // arrange rows first
//     QQuickItem* page = app.openPage("InventoryView");   // as AppShell.openPage
//     app.click("scanButton");                        // by objectName, anywhere
//     app.type("6221031490012");
//     app.key(Qt::Key_Return);
//     QTRY_VERIFY(app.shown("barcodeField"));
//     auto* sales = app.service<SalesController>();   // the registered instance
//
//   - A tab of the main screen: app.showTab(1) presses its button and returns
//     its page once it shows.
//   - A page that is not a view file (a test's own wrapper page): openPage()
//     with its URL, through the same page stack.
//   - A screen's own dialog or sheet: call the screen's function that opens it
//     (QMetaObject::invokeMethod(page, "openAddSheet")), as its button does;
//     wait with app.waitForDialog(). A shared dialog file: openPopup()
//     (the path of AppDialogs and DialogHelper). A QML snippet as a dialog or
//     as a sheet's content: openDialog() / showSheet() (AppDialogs.open and
//     AppBottomSheets.show, as screens call them).
//   - Fakes: Options::registerFirst registers replacements before the
//     program's own registrations (the registry keeps the first): a main
//     controller whose exit is counted, a service on failing settings rows.
//     The platform layers are fakes the test can read and steer
//     (verification, files, printing, sharing, urls).
//   - Actions that wait: a screen calls a controller's Q_INVOKABLE void
//     action, which runs the controller's coroutine (fooTask()) and answers
//     through a busy property, a notice and a signal. Press the button, then
//     QTRY_ on the busy property, the notice (AppSnackbar) or a QSignalSpy;
//     to arrange state, QCoro::waitFor(controller->fooTask(...)).
//   - A warning a test provokes on purpose: expectWarning(pattern) first.
//   - One root view serves a whole test program (OneRootView below): each
//     case takes it with fresh(options), which starts the program again in
//     the same window on a fresh HOME, as a restore restarts it, so a case
//     finds a new shop, nothing open, and the first screen it asks for.
//     Cases that need no fresh shop share it as it is: resetBetweenTests()
//     in init().
//   - Outside a test function (a tool that shows a screen for a screenshot)
//     it works the same; what would fail a test is printed instead.
#include "core/registry/service_registry.h"
#include "fake_platform.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>
#include <QtTest>
#include <functional>
#include <memory>

class QQmlEngine;

namespace testsupport {

class RootView {
public:
    // Splash: the root view is loaded and the start-up task is left to the
    // test (startup::initBackgroundServices).
    enum class Start { Main, Login, Onboarding, Splash };

    struct Options {
        Start start = Start::Main;
        bool dark = false;
        QSize size{1280, 720};
        // The page stack's slide (Qt's own 400 ms animation) is left out
        // unless asked for, so that opening a page costs a test no wait.
        bool pageTransitions = false;
        // What the library does once its first frame is drawn: the root
        // view starts loading the first screens' files. Without it, the
        // first screen's file loads only when the screen is asked for.
        bool loadAfterFirstFrame = true;
        // Makes the window the root view is loaded in (a plain QQuickWindow
        // when empty): the program's own window class, for what reaches the
        // view through the window (its close button). A root view with a
        // window of its own is not restarted for another case.
        std::function<std::unique_ptr<QQuickWindow>()> makeWindow;
        // Runs on the fresh HOME, the key-value store open and the fakes
        // in place, before the program's registrations.
        std::function<void(RootView&)> registerFirst;
        // Runs once the services have started, just before the first screen
        // shows (what the user set in an earlier session: the app lock, a
        // security question, rows of the shop).
        std::function<void(RootView&)> beforeFirstScreen;
    };

    RootView();
    explicit RootView(Options options);
    ~RootView();
    RootView(const RootView&) = delete;
    RootView& operator=(const RootView&) = delete;

    QQuickWindow* window() const { return m_window.get(); }
    QQuickItem* root() const { return m_root.data(); }
    QQmlEngine* engine() const { return m_engine.get(); }
    QString home() const { return m_home; }

    // --- Screens ---------------------------------------------------------
    // The first screen the shell shows ("main", "login", "onboarding").
    QQuickItem* firstScreen() const;
    // Opens a page above the first screen the way the program's navigation
    // does (AppShell.openPage for a view name such as "InventoryView", the
    // shell's page request for a URL) and returns it once it is on top.
    QQuickItem* openPage(const QString& viewOrUrl, const QVariantMap& properties = {});
    // The page on top of the stack (the first screen's area when none).
    QQuickItem* currentPage() const;
    int pageDepth() const;
    // Waits until no page is moving in or out.
    bool waitForPages();
    // Closes every notice, dialog and page above the first screen.
    void closeAll();
    // Presses the main screen's tab button and returns the tab's page once
    // it is the only one showing.
    QQuickItem* showTab(int index);

    // --- Dialogs and sheets ------------------------------------------------
    // A shared dialog file ("core/utils/SuccessDialog.qml") made and opened
    // over the top page, as AppDialogs and DialogHelper do.
    QObject* openPopup(const QString& file, const QVariantMap& properties = {});
    // A QML object declaration ("AppDialog { ... }") opened through
    // AppDialogs.open over the top page; returned once it is open, or at
    // once (still appearing) without waitUntilOpen.
    QObject* openDialog(const QString& qml, const QVariantMap& properties = {}, bool waitUntilOpen = true);
    // A QML object declaration shown as a bottom sheet's content through
    // AppBottomSheets.show over the top page.
    QObject* showSheet(const QString& qml);
    // The top dialog or sheet once it is open (null after the wait).
    QObject* waitForDialog(int timeoutMs = 10000);
    QObject* topDialog() const;
    int openDialogs() const;
    void closeDialogs();

    // --- Finding and driving ---------------------------------------------
    QObject* find(const QString& objectName) const;
    QQuickItem* item(const QString& objectName) const;
    // Whether the named item exists and shows (it and its ancestors visible).
    bool shown(const QString& objectName) const;
    static bool shown(const QQuickItem* item);
    // A left click at the item's centre.
    void click(QQuickItem* item);
    void click(const QString& objectName);
    void clickAt(QPoint point);
    // Key presses to the focused item: any text (Arabic too), one key.
    // type() is a person's typing: each key stamped `gapMs` after the one
    // before on the window's key clock (keyClock()), which is what tells a
    // person from a barcode reader (5 ms apart), however fast the test
    // hands the keys over. key() is a person's key too, stamped a person's
    // pace after the key before on the same clock (an Enter a moment after
    // a code is the code's own), and goes through the shortcuts first (a
    // popup's Escape).
    void type(const QString& text, int gapMs = kPersonKeyGapMs);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The time the last typed key was stamped with; a key typed next is
    // stamped from here.
    ulong& keyClock() { return m_keyClock; }
    static constexpr int kPersonKeyGapMs = 150;
    // Waits until no item of the window waits for its layout (after queued
    // work, which may ask for one); false when the wait ran out.
    bool waitForLayout(int timeoutMs = 5000);
    // Waits until every write handed to the data service and to the
    // key-value store has ended (the store's answers given).
    void flushWrites();

    // --- Services and rows ---------------------------------------------------
    template <class T>
    T* service(const QString& tag = {}) const;
    // Raw SQL on the data service's worker, to arrange and check rows.
    int exec(const QString& sql, const QVariantList& binds = {});
    QVariant scalar(const QString& sql, const QVariantList& binds = {});

    // --- Warnings ----------------------------------------------------------
    // Every warning caught so far.
    QStringList warnings() const;
    // A warning the test provokes on purpose: it is recorded, not a failure.
    void expectWarning(const QRegularExpression& pattern);
    // For tests sharing one root view: closes the notice and the dialogs
    // (pages stay; closeAll() closes them), clears the expected warnings and
    // the fakes' records.
    void resetBetweenTests();

    // --- A new shop --------------------------------------------------------
    // Starts the program again in this window as `options` asks, as a
    // restore restarts it: every page, dialog and notice closes, every
    // service goes, and the program starts on a fresh HOME (a new database,
    // key-value store and settings, new fakes), signed in or not, on the
    // first screen asked for. What a new RootView would give, without making
    // the window, the engine and the root view's files again.
    void restart(Options options);
    void restart() { restart(Options{}); }
    // The first half of restart(): closes everything and disposes every
    // service, leaving the splash. A case's end, so that nothing it started
    // runs on while the next one starts.
    void stop();
    // Whether restart() can give `options`: the window's own choices (the
    // page stack's transitions, the loading after the first frame) are
    // those it was made with, and neither start is the bare splash.
    bool canRestart(const Options& options) const;

    // The platform layers, registered as fakes.
    FakeUserVerification* verification = nullptr;
    FakeFileSelector* files = nullptr;
    FakePrinting* printing = nullptr;
    FakeSharing* sharing = nullptr;
    FakeUrlLauncher* urls = nullptr;

private:
    void start();
    // The fresh HOME, the fakes and the program's registrations.
    void startProgram();
    // The start-up task, up to the first screen asked for.
    void startServices();
    // Whether a popup (a dialog, a sheet, the notice) still shows, or
    // leaves, in the window's overlay.
    bool overlayShowing() const;
    // Fails the running test with `message` when `ok` is false (prints it
    // outside a test function); returns `ok`.
    static bool expect(bool ok, const char* message);
    QQuickItem* pageStack() const;
    QQuickItem* contextItem() const;

    Options m_options;
    QString m_home;
    QList<std::pair<QByteArray, QByteArray>> m_savedEnvironment;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickItem> m_root;
    bool m_stopped = false;
    ulong m_keyClock = 10'000'000;
};

// The one root view of a test program. Each case takes it with fresh():
// the first makes it, every later one gets it restarted (RootView::restart)
// on a fresh shop, so no case sees what an earlier one left. A case whose
// options need a window of its own (the bare splash, the page stack's
// transitions, no loading after the first frame) gets a new root view.
// stop() it in cleanup() and end() it in cleanupTestCase(), so that what a
// case started ends with it and a warning while it ends fails that case.
class OneRootView {
public:
    OneRootView() = default;
    ~OneRootView() { end(); }
    OneRootView(const OneRootView&) = delete;
    OneRootView& operator=(const OneRootView&) = delete;

    RootView& fresh(RootView::Options options = {})
    {
        if (m_view && m_view->canRestart(options)) {
            m_view->restart(std::move(options));
        } else {
            m_view.reset();
            m_view = std::make_unique<RootView>(std::move(options));
        }
        return *m_view;
    }
    void stop()
    {
        if (m_view)
            m_view->stop();
    }
    void end() { m_view.reset(); }

private:
    std::unique_ptr<RootView> m_view;
};

template <class T>
T* RootView::service(const QString& tag) const
{
    return mervato::ServiceRegistry::instance().findOrNull<T>(tag);
}

} // namespace testsupport
