#include "root_view_fixture.h"

#include "app_runtime.h"
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/popup_presenter.h"
#include "core/registry/app_state.h"
#include "platform/key_value_store.h"
#include "presentation/shell/app_shell.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"
#include "services/settings/theme_service.h"
#include "startup.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QThread>
#include <QtQuickTest/quicktest.h>

namespace testsupport {

namespace {

using namespace std::chrono_literals;

// The warning catcher: installed while a root view lives. A warning fails
// the running test at once (on the screen thread; a warning from another
// thread is failed there from the event loop).
struct Catcher {
    QMutex mutex;
    QStringList caught;
    QList<QRegularExpression> expected;
    QtMessageHandler previous = nullptr;
    int unreported = 0;
    bool active = false;
};

Catcher& catcher()
{
    static Catcher c;
    return c;
}

void failNow(const QString& message)
{
    {
        QMutexLocker lock(&catcher().mutex);
        if (catcher().unreported == 0)
            return;
        --catcher().unreported;
    }
    if (QTest::currentTestFunction())
        QTest::qFail(qPrintable(QStringLiteral("warning while the root view lives: ") + message), __FILE__, __LINE__);
    else
        qCritical().noquote() << "Warning outside a test function while the root view lives:" << message;
}

// Qt's own notes that say nothing of the program. Qt 6.4 stops its
// animation clock while only pauses run (a ListView's internal pause of one
// frame, for one) and warns when the last animation then ends with the clock
// already stopped; it starts the clock again for the next animation.
bool qtOwnNote(const QString& message)
{
    return message == QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running");
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const bool warning = type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg;
    bool fail = false;
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&catcher().mutex);
        previous = catcher().previous;
        if (warning && catcher().active && !qtOwnNote(message)) {
            const bool expected = std::any_of(catcher().expected.cbegin(), catcher().expected.cend(),
                                              [&](const QRegularExpression& p) { return p.match(message).hasMatch(); });
            catcher().caught.append(message);
            if (!expected) {
                ++catcher().unreported;
                fail = true;
            }
        }
    }
    if (previous)
        previous(type, context, message);
    if (!fail)
        return;
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        failNow(message);
    else
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [message] { failNow(message); }, Qt::QueuedConnection);
}

// The object named `name` under `root`: items, popups and what they hold.
QObject* findIn(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject* child : root->children()) {
        if (QObject* found = findIn(child, name))
            return found;
    }
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems()) {
            if (child->parent() == root)
                continue; // already searched as a QObject child
            if (QObject* found = findIn(child, name))
                return found;
        }
    }
    return nullptr;
}

const char* const kEnvironment[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};

} // namespace

RootView::RootView()
    : RootView(Options{})
{
}

RootView::RootView(Options options)
    : m_options(std::move(options))
{
    {
        QMutexLocker lock(&catcher().mutex);
        if (catcher().active)
            qFatal("One root view at a time: the earlier one is still alive");
        catcher().caught.clear();
        catcher().expected.clear();
        catcher().unreported = 0;
        catcher().active = true;
        catcher().previous = qInstallMessageHandler(handler);
    }
    start();
}

void RootView::start()
{
    startProgram();

    m_window = m_options.makeWindow ? m_options.makeWindow() : std::make_unique<QQuickWindow>();
    m_window->resize(m_options.size);
    m_engine = mervato::createQmlEngine();
    m_root = mervato::loadRootView(*m_engine, m_window.get(), QLatin1String(mervato::kRootViewUrl));
    if (!expect(m_root, "the root view did not load"))
        return;
    m_window->show();
    if (!expect(QTest::qWaitForWindowExposed(m_window.get(), 5000), "the window was not shown"))
        return;
    if (m_options.loadAfterFirstFrame)
        QMetaObject::invokeMethod(m_root, "loadAfterFirstFrame");
    if (!m_options.pageTransitions) {
        QQmlExpression still(qmlContext(pageStack()), pageStack(),
                             QStringLiteral("pushEnter = null; pushExit = null; popEnter = null; popExit = null;"
                                            " replaceEnter = null; replaceExit = null"));
        still.evaluate();
        expect(!still.hasError(), "the page stack's transitions could not be left out");
    }

    if (m_options.start == Start::Splash) {
        expect(mervato::AppShell::instance().firstScreen() == QLatin1String("splash"), "the splash is not shown");
        return;
    }
    startServices();
}

void RootView::startProgram()
{
    // A fresh HOME: the program's Documents (database, key-value store),
    // settings and data folders all start empty.
    m_home = freshDir(QStringLiteral("home"));
    if (m_savedEnvironment.isEmpty()) {
        for (const char* name : kEnvironment)
            m_savedEnvironment.append({name, qgetenv(name)});
    }
    for (const char* sub : {"Documents", ".config", ".local/share", ".cache"})
        QDir(m_home).mkpath(QLatin1String(sub));
    qputenv("HOME", m_home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (m_home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (m_home + QStringLiteral("/.cache")).toUtf8());

    auto fakeVerification = std::make_unique<FakeUserVerification>();
    verification = fakeVerification.get();
    mervato::platform::Platform::setUserVerification(std::move(fakeVerification));
    auto fakeFiles = std::make_unique<FakeFileSelector>();
    files = fakeFiles.get();
    mervato::platform::Platform::setFileSelector(std::move(fakeFiles));
    auto fakePrinting = std::make_unique<FakePrinting>();
    printing = fakePrinting.get();
    mervato::platform::Platform::setPrinting(std::move(fakePrinting));
    auto fakeSharing = std::make_unique<FakeSharing>();
    sharing = fakeSharing.get();
    mervato::platform::Platform::setSharing(std::move(fakeSharing));
    auto fakeUrls = std::make_unique<FakeUrlLauncher>();
    urls = fakeUrls.get();
    mervato::platform::Platform::setUrlLauncher(std::move(fakeUrls));

    auto& registry = mervato::ServiceRegistry::instance();
    registry.reset();
    auto& state = mervato::AppState::instance();
    state.setServicesReady(false);
    state.setLoadingStatus(mervato::AppState::kInitialStatus);
    mervato::AppSnackbar::instance().dismiss();

    const bool dark = m_options.dark;
    mervato::prepareProgram([this, dark] {
        if (dark)
            mervato::KeyValueStore::instance().write(QLatin1String(mervato::ThemeService::kStorageKey),
                                                     QJsonValue(true));
        if (m_options.registerFirst)
            m_options.registerFirst(*this);
    });
}

void RootView::startServices()
{
    // The program's start-up task, without the splash's minimum time. The
    // user's earlier visits (first run done, signed in) are made just before
    // the services are marked ready, so the first screen shows at once.
    auto steps = mervato::startup::programSteps();
    steps.minimumSplash = 0ms;
    const Start where = m_options.start;
    steps.runRepairs = [repairs = steps.runRepairs, where, this]() -> QCoro::Task<> {
        co_await repairs();
        auto& r = mervato::ServiceRegistry::instance();
        if (where != Start::Onboarding)
            r.find<mervato::SettingsService>()->setFirstRunCompleted();
        if (where == Start::Main) {
            auto* auth = r.find<mervato::AuthService>();
            const std::optional<QString> refused = co_await auth->login(auth->initialPassword());
            if (refused)
                qWarning().noquote() << "The root view's sign-in was refused:" << *refused;
        }
        if (m_options.beforeFirstScreen)
            m_options.beforeFirstScreen(*this);
    };
    QCoro::waitFor(mervato::startup::initBackgroundServices(steps));

    const QString expected = where == Start::Main ? QStringLiteral("main")
        : where == Start::Login                   ? QStringLiteral("login")
                                                  : QStringLiteral("onboarding");
    expect(QTest::qWaitFor([&] { return mervato::AppShell::instance().firstScreen() == expected; }),
           "the app did not reach the first screen asked for");
    // Its file may still be loading (in the background, or once asked for):
    // the splash shows until the screen asked for is made.
    auto* area = qobject_cast<QQuickItem*>(findIn(m_root, QStringLiteral("firstScreen")));
    expect(QTest::qWaitFor([&] {
               return area && area->property("shown").toString() == expected && firstScreen()
                   && firstScreen()->isVisible();
           }),
           "the first screen does not show");
    expect(waitForLayout(), "the first screen was not laid out");
}

bool RootView::overlayShowing() const
{
    for (QQuickItem* child : m_window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        const QList<QQuickItem*> popups = child->childItems();
        return std::any_of(popups.cbegin(), popups.cend(), [](const QQuickItem* p) { return p->isVisible(); });
    }
    return false;
}

bool RootView::canRestart(const Options& options) const
{
    return m_root && options.start != Start::Splash && m_options.start != Start::Splash
        && options.pageTransitions == m_options.pageTransitions
        && options.loadAfterFirstFrame == m_options.loadAfterFirstFrame && !options.makeWindow && !m_options.makeWindow;
}

void RootView::stop()
{
    if (m_stopped || !m_root)
        return;
    m_stopped = true;
    // What the program does when a restore restarts it: every page, dialog
    // and notice closes, the screens make way for the splash, and every
    // service goes (the data service closing its file). The dialogs and
    // sheets go first, one at a time, each gone before its page; what the
    // case left under way (a popup still leaving, whose end may open the
    // next one; a sheet a screen opens on its next turn) ends before that.
    expect(QTest::qWaitFor(
               [] {
                   auto& dialogs = mervato::AppDialogs::instance();
                   return !dialogs.topDialog() || dialogs.topDialog() == dialogs.topStayingDialog();
               },
               10000),
           "a popup did not finish leaving");
    expect(waitForLayout(), "the window was not laid out");
    closeDialogs();
    closeAll();
    mervato::AppShell::instance().quitHandler = nullptr;
    mervato::AppState::instance().setServicesReady(false);
    expect(QTest::qWaitFor([&] { return mervato::AppShell::instance().firstScreen() == QLatin1String("splash"); }),
           "the splash did not show");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The notice leaves with its own animation: until it has, it takes the
    // clicks meant for what lies under it.
    expect(QTest::qWaitFor([&] { return !overlayShowing(); }, 10000), "the notice did not go");
    if (auto* database = service<mervato::DatabaseService>())
        database->flush().waitForFinished();
    mervato::ServiceRegistry::instance().reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The floating calculator's state outlives a restart in the program:
    // back to how it starts.
    if (QObject* bubble = find(QStringLiteral("floatingCalculator"))) {
        if (auto* calculator = bubble->property("calculator").value<QObject*>()) {
            QMetaObject::invokeMethod(calculator, "press", Q_ARG(QString, QStringLiteral("AC")));
            calculator->setProperty("expanded", false);
            QMetaObject::invokeMethod(calculator, "dropAt", Q_ARG(qreal, 20), Q_ARG(qreal, 132),
                                      Q_ARG(qreal, m_options.size.width()), Q_ARG(qreal, m_options.size.height()));
        }
    }
}

void RootView::restart(Options options)
{
    if (!expect(canRestart(options), "this root view cannot be restarted with these options"))
        return;
    stop();
    {
        QMutexLocker lock(&catcher().mutex);
        catcher().expected.clear();
        catcher().caught.clear();
    }

    m_options = std::move(options);
    startProgram();
    m_window->resize(m_options.size);
    startServices();
    m_stopped = false;
}

bool RootView::expect(bool ok, const char* message)
{
    if (ok)
        return true;
    if (QTest::currentTestFunction())
        QTest::qFail(message, __FILE__, __LINE__);
    else
        qCritical("%s", message);
    return false;
}

RootView::~RootView()
{
    closeDialogs();
    if (auto* database = service<mervato::DatabaseService>())
        database->flush().waitForFinished();
    // As the library's destroy entry point: the root view first, then every
    // service; the window's remaining items before the engine.
    delete m_root.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    mervato::ServiceRegistry::instance().reset();
    mervato::AppState::instance().setServicesReady(false);
    // The images the screens drew go while the window can still free
    // their textures: the pixmap cache lets them go, and the next frame's
    // sync deletes the textures it held (after the window, they would be
    // kept for good).
    m_window->releaseResources();
    (void)m_window->grabWindow();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_engine.reset();
    QCoreApplication::processEvents();
    for (const auto& [name, value] : m_savedEnvironment)
        qputenv(name.constData(), value);

    int unreported = 0;
    {
        QMutexLocker lock(&catcher().mutex);
        catcher().active = false;
        qInstallMessageHandler(catcher().previous);
        catcher().previous = nullptr;
        unreported = std::exchange(catcher().unreported, 0);
    }
    if (unreported > 0 && QTest::currentTestFunction())
        QTest::qFail("warnings while the root view lived (see above)", __FILE__, __LINE__);
}

// --- Screens -----------------------------------------------------------------

QQuickItem* RootView::firstScreen() const
{
    auto* loader = qobject_cast<QQuickItem*>(findIn(m_root, QStringLiteral("firstScreen")));
    return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

QQuickItem* RootView::pageStack() const
{
    return qobject_cast<QQuickItem*>(findIn(m_root, QStringLiteral("pageStack")));
}

int RootView::pageDepth() const
{
    auto* stack = pageStack();
    return stack ? stack->property("depth").toInt() : 0;
}

bool RootView::waitForPages()
{
    auto* stack = pageStack();
    return stack && QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 10000);
}

QQuickItem* RootView::currentPage() const
{
    auto* stack = pageStack();
    if (!stack || stack->property("depth").toInt() <= 1)
        return firstScreen();
    return stack->property("currentItem").value<QQuickItem*>();
}

QQuickItem* RootView::contextItem() const
{
    QQuickItem* page = currentPage();
    return page ? page : m_root.data();
}

QQuickItem* RootView::openPage(const QString& viewOrUrl, const QVariantMap& properties)
{
    auto* stack = pageStack();
    if (!stack)
        return nullptr;
    const int depth = stack->property("depth").toInt();
    auto& shell = mervato::AppShell::instance();
    if (viewOrUrl.contains(QLatin1Char(':')))
        emit shell.pageRequested(viewOrUrl, properties);
    else
        shell.openPage(viewOrUrl, properties);
    if (!QTest::qWaitFor([&] { return stack->property("depth").toInt() > depth; }, 10000))
        return nullptr;
    if (!QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 10000))
        return nullptr;
    if (!waitForLayout())
        return nullptr;
    return stack->property("currentItem").value<QQuickItem*>();
}

void RootView::closeAll()
{
    emit mervato::AppShell::instance().closeAllRequested();
    // The popups leave with their own animations.
    expect(QTest::qWaitFor([&] { return !topDialog() && openDialogs() == 0; }, 10000), "the popups did not close");
    if (auto* stack = pageStack())
        expect(QTest::qWaitFor([&] { return !stack->property("busy").toBool(); }, 10000), "the pages did not settle");
    // The pages that went are destroyed now, their scopes with them: a page
    // opened next for the same person takes a fresh controller, not one an
    // old page's scope is about to dispose.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    expect(waitForLayout(), "the first screen was not laid out");
}

QQuickItem* RootView::showTab(int index)
{
    QQuickItem* button = item(QStringLiteral("tab%1").arg(index));
    if (!button)
        return nullptr;
    click(button);
    QQuickItem* slot = item(QStringLiteral("tabPage%1").arg(index));
    if (!slot || !QTest::qWaitFor([&] { return slot->opacity() == 1.0 && slot->property("item").value<QObject*>(); }))
        return nullptr;
    // The page it replaces has faded out.
    for (int i = 0; QQuickItem* other = item(QStringLiteral("tabPage%1").arg(i)); ++i) {
        if (i != index && !QTest::qWaitFor([&] { return !other->isVisible(); }, 2000))
            return nullptr;
    }
    return slot->property("item").value<QQuickItem*>();
}

// --- Dialogs and sheets --------------------------------------------------------

QObject* RootView::openPopup(const QString& file, const QVariantMap& properties)
{
    QObject* popup = mervato::kit::createPopup(contextItem(), file, properties);
    return popup ? waitForDialog() : nullptr;
}

namespace {
QQmlComponent* snippet(QQmlEngine* engine, const QString& qml, QObject* parent)
{
    auto* component = new QQmlComponent(engine, parent);
    component->setData(("import QtQuick\nimport QtQuick.Controls.Basic\nimport QtQuick.Layouts\nimport Mervato\n" + qml
                        + QLatin1Char('\n'))
                           .toUtf8(),
                       QUrl(QStringLiteral("qrc:/Mervato/TestSnippet.qml")));
    if (component->isError())
        qWarning().noquote() << "The snippet does not compile:" << component->errorString();
    return component;
}
} // namespace

QObject* RootView::openDialog(const QString& qml, const QVariantMap& properties, bool waitUntilOpen)
{
    std::unique_ptr<QQmlComponent> component(snippet(m_engine.get(), qml, nullptr));
    QObject* dialog = mervato::AppDialogs::instance().open(contextItem(), component.get(), properties);
    if (!waitUntilOpen)
        return dialog;
    return dialog ? waitForDialog() : nullptr;
}

QObject* RootView::showSheet(const QString& qml)
{
    auto* component = snippet(m_engine.get(), qml, nullptr);
    QObject* sheet = mervato::AppBottomSheets().show(contextItem(), component);
    if (!sheet) {
        delete component;
        return nullptr;
    }
    component->setParent(sheet); // the sheet's content, kept as long as the sheet
    return waitForDialog();
}

QObject* RootView::topDialog() const
{
    return mervato::AppDialogs::instance().topDialog();
}

int RootView::openDialogs() const
{
    return mervato::AppDialogs::instance().openCount();
}

QObject* RootView::waitForDialog(int timeoutMs)
{
    const bool opened = QTest::qWaitFor(
        [&] {
            QObject* top = topDialog();
            return top && top->property("opened").toBool();
        },
        timeoutMs);
    if (!opened) {
        // Says how it stands, for a failure seen once under load.
        QObject* top = topDialog();
        qInfo().noquote() << "waitForDialog: no dialog opened within" << timeoutMs << "ms; open:" << openDialogs()
                          << "top:" << top
                          << (top ? QStringLiteral("visible %1, opened %2, opacity %3")
                                        .arg(top->property("visible").toBool())
                                        .arg(top->property("opened").toBool())
                                        .arg(top->property("opacity").toDouble())
                                  : QString());
    }
    return opened ? topDialog() : nullptr;
}

void RootView::closeDialogs()
{
    auto& dialogs = mervato::AppDialogs::instance();
    mervato::AppSnackbar::instance().dismiss();
    for (int i = 0; i < 10 && dialogs.topDialog(); ++i) {
        QPointer<QObject> top = dialogs.topDialog();
        // Closed as a save would, without the question asked before unsaved
        // work is thrown away.
        QMetaObject::invokeMethod(top.data(), "close");
        if (!QTest::qWaitFor([&] { return top.isNull() || dialogs.topDialog() != top; }, 2000))
            break;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// --- Finding and driving ------------------------------------------------------

QObject* RootView::find(const QString& objectName) const
{
    return m_window ? findIn(m_window->contentItem(), objectName) : nullptr;
}

QQuickItem* RootView::item(const QString& objectName) const
{
    return qobject_cast<QQuickItem*>(find(objectName));
}

namespace {
// A list or grid keeps delegates it no longer shows (kept for reuse, or
// left from rows that went) where they were, still visible but not drawn:
// only the delegate the view itself places at that spot shows.
bool placedByItsView(const QQuickItem* delegate)
{
    const QQuickItem* content = delegate->parentItem();
    QQuickItem* view = content ? content->parentItem() : nullptr;
    if (!view || !view->inherits("QQuickItemView") || view->property("contentItem").value<QQuickItem*>() != content)
        return true;
    // Only the items the view made from its delegate (each carries the
    // view's attached object), not its header, footer or other children.
    if (delegate == view->property("headerItem").value<QQuickItem*>()
        || delegate == view->property("footerItem").value<QQuickItem*>())
        return true;
    const QObjectList& children = delegate->children();
    if (std::none_of(children.cbegin(), children.cend(),
                     [](const QObject* c) { return c->inherits("QQuickItemViewAttached"); }))
        return true;
    QQuickItem* placed = nullptr;
    QMetaObject::invokeMethod(view, "itemAt", Q_RETURN_ARG(QQuickItem*, placed),
                              Q_ARG(qreal, delegate->x() + delegate->width() / 2),
                              Q_ARG(qreal, delegate->y() + delegate->height() / 2));
    return placed == delegate;
}
} // namespace

bool RootView::shown(const QQuickItem* item)
{
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0 || !placedByItsView(i))
            return false;
    }
    return item != nullptr;
}

bool RootView::shown(const QString& objectName) const
{
    return shown(item(objectName));
}

void RootView::click(QQuickItem* item)
{
    if (!expect(item, "nothing to click"))
        return;
    // Where the item is once its layout and the window's have settled.
    (void)QQuickTest::qWaitForPolish(m_window.get());
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void RootView::click(const QString& objectName)
{
    QQuickItem* target = item(objectName);
    if (!target)
        qWarning().noquote() << "Nothing named" << objectName << "to click";
    click(target);
}

void RootView::clickAt(QPoint point)
{
    QTest::mouseClick(m_window.get(), Qt::LeftButton, Qt::NoModifier, point);
}

void RootView::type(const QString& text, int gapMs)
{
    // Handed to the window as the platform hands a key, with the time it
    // was typed (QTest stamps its keys with the time they are sent).
    for (const QChar c : text) {
        Qt::Key code = Qt::Key_unknown;
        if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char(' ')))
            code = Qt::Key(c.toUpper().unicode());
        m_keyClock += ulong(gapMs);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, code, Qt::NoModifier, QString(c));
            event.setTimestamp(m_keyClock);
            QCoreApplication::sendEvent(m_window.get(), &event);
        }
    }
}

void RootView::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // Behind a modal window of its own (Qt's file dialog), the platform's
    // way, which that window blocks.
    QWindow* modal = QGuiApplication::modalWindow();
    if (modal && modal != m_window.get()) {
        QTest::keyClick(m_window.get(), key, modifiers);
        return;
    }
    // QTest stamps a key with the time it is sent, on another clock than
    // the keys typed before it.
    m_keyClock += ulong(kPersonKeyGapMs);
    const char ascii = QTest::keyToAscii(key);
    const QString text = ascii ? QString(QLatin1Char(ascii)) : QString();
    QPointer<QQuickWindow> window(m_window.get());
    if (!qt_sendShortcutOverrideEvent(window, m_keyClock, key, modifiers, text)) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            if (!window)
                break;
            QKeyEvent event(type, key, modifiers, text);
            event.setTimestamp(m_keyClock);
            QCoreApplication::sendEvent(window, &event);
        }
    }
    QCoreApplication::processEvents();
}

bool RootView::waitForLayout(int timeoutMs)
{
    // Queued work first (a binding's deferred call, a model's reset), which
    // may ask for layout.
    QCoreApplication::processEvents();
    return QQuickTest::qWaitForPolish(m_window.get(), timeoutMs);
}

void RootView::flushWrites()
{
    if (auto* database = service<mervato::DatabaseService>())
        database->flush().waitForFinished();
    mervato::KeyValueStore::instance().flush();
}

// --- Services and rows -------------------------------------------------------------

int RootView::exec(const QString& sql, const QVariantList& binds)
{
    auto* database = service<mervato::DatabaseService>();
    if (!expect(database, "no data service"))
        return 0;
    auto done = database->db().run([sql, binds](SQLite::Database& c) { return mervato::db::execute(c, sql, binds); });
    return done.result();
}

QVariant RootView::scalar(const QString& sql, const QVariantList& binds)
{
    auto* database = service<mervato::DatabaseService>();
    if (!expect(database, "no data service"))
        return {};
    auto done = database->db().run([sql, binds](SQLite::Database& c) { return mervato::db::scalar(c, sql, binds); });
    return done.result();
}

// --- Warnings -------------------------------------------------------------------

QStringList RootView::warnings() const
{
    QMutexLocker lock(&catcher().mutex);
    return catcher().caught;
}

void RootView::expectWarning(const QRegularExpression& pattern)
{
    QMutexLocker lock(&catcher().mutex);
    catcher().expected.append(pattern);
}

void RootView::resetBetweenTests()
{
    closeDialogs();
    {
        QMutexLocker lock(&catcher().mutex);
        catcher().expected.clear();
        catcher().caught.clear();
    }
    *verification = FakeUserVerification{};
    *files = FakeFileSelector{};
    *printing = FakePrinting{};
    *sharing = FakeSharing{};
    *urls = FakeUrlLauncher{};
}

} // namespace testsupport
