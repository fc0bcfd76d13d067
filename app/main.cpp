// The library's entry points, through which the program drives it.
#include "app_runtime.h"

#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "mervato_abi.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "platform/session_end.h"
#include "startup.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <atomic>
#include <cstdio>
#include <exception>

namespace {

struct AppEngine {
    QQuickWindow* window = nullptr;
    std::unique_ptr<QQmlEngine> qml;
    QPointer<QQuickItem> root;
    // The first screen the root view shows, for the log.
    std::unique_ptr<QQmlExpression> shownScreen;
    bool firstFrameSeen = false;
    // A frame of the splash saying the program is still starting is being
    // drawn; one was, and the log was told.
    std::atomic<bool> stillStartingInFrame = false;
    std::atomic<bool> stillStartingTold = false;
};

// Writes to the log each first screen as the root view shows it ("Screen
// shown: main"), once its file has loaded and it has been made.
void logScreensShown(AppEngine& engine)
{
    auto* screen = engine.root->findChild<QObject*>(QStringLiteral("firstScreen"));
    if (!screen)
        return;
    engine.shownScreen = std::make_unique<QQmlExpression>(qmlContext(screen), screen, QStringLiteral("shown"));
    engine.shownScreen->setNotifyOnValueChanged(true);
    QQmlExpression* shown = engine.shownScreen.get();
    QObject::connect(shown, &QQmlExpression::valueChanged, shown, [shown] {
        const QString name = shown->evaluate().toString();
        if (!name.isEmpty())
            qCDebug(mervato::lcStartup).noquote() << QStringLiteral("Screen shown: %1").arg(name);
    });
    (void)shown->evaluate();
}

// Writes to the log once the window has drawn the splash saying that the
// program is still starting ("The splash says the program is still
// starting"), as the program's own splash does before the root view shows.
void logStillStartingDrawn(AppEngine& engine)
{
    // While a frame is synchronized the screen thread waits: the state is
    // read as the frame shows it.
    QObject::connect(
        engine.window, &QQuickWindow::afterSynchronizing, engine.root,
        [&engine] {
            const auto& state = mervato::AppState::instance();
            if (state.stillStarting() && state.shownScreen() == QLatin1String("splash"))
                engine.stillStartingInFrame = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        engine.window, &QQuickWindow::frameSwapped, engine.root,
        [&engine] {
            if (!engine.stillStartingInFrame || engine.stillStartingTold.exchange(true))
                return;
            QMetaObject::invokeMethod(
                engine.root,
                [] { qCDebug(mervato::lcStartup).noquote() << "The splash says the program is still starting"; },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace

extern "C" Q_DECL_EXPORT int mervato_abi_version()
{
    return MERVATO_ABI_VERSION;
}

extern "C" Q_DECL_EXPORT void* mervato_engine_create(QQuickWindow* window, int argc, const char* const* argv)
{
    // The program's arguments reach us as UTF-8; the app reads none of them.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    if (!window) {
        std::fprintf(stderr, "No window to draw in\n");
        return nullptr;
    }
    try {
        // A session that ends (SIGTERM, SIGHUP, SIGINT) closes the program
        // the way its window does: what is queued for the disk is written.
        mervato::platform::endOnSessionSignals();
        mervato::prepareServices();
        // The program calls this once its window shows its own splash, so
        // the start-up task (and the splash's minimum time, counted from its
        // beginning) starts as soon as the services are registered, without
        // waiting for the fonts, or for the root view to be made and drawn:
        // that takes longer than loading the library. Its steps go on on
        // this thread's event loop once this call has returned; none of them
        // uses the platform plug-ins, which the program registers after it.
        mervato::runStartupTask();
        mervato::prepareUiRuntime();

        auto engine = std::make_unique<AppEngine>();
        engine->window = window;
        engine->qml = mervato::createQmlEngine();
        engine->root = mervato::loadRootView(*engine->qml, window, QLatin1String(mervato::kRootViewUrl));
        if (!engine->root)
            return nullptr;
        logScreensShown(*engine);
        logStillStartingDrawn(*engine);
        return engine.release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "The app could not start: %s\n", e.what());
        return nullptr;
    }
}

extern "C" Q_DECL_EXPORT int mervato_engine_register_plugin(void* engine, const char* name)
{
    if (!engine || !name)
        return 1;
    return mervato::platform::Platform::registerPlugin(QString::fromUtf8(name)) ? 0 : 1;
}

extern "C" Q_DECL_EXPORT void mervato_engine_first_frame(void* handle)
{
    auto* engine = static_cast<AppEngine*>(handle);
    if (!engine || engine->firstFrameSeen)
        return;
    engine->firstFrameSeen = true;
    // What the splash does not show is loaded from now on, while the
    // start-up task (begun when the engine was made) runs its steps.
    if (engine->root)
        QMetaObject::invokeMethod(engine->root, "loadAfterFirstFrame");
}

extern "C" Q_DECL_EXPORT void mervato_engine_destroy(void* handle)
{
    auto* engine = static_cast<AppEngine*>(handle);
    if (!engine)
        return;
    engine->shownScreen.reset();
    // The window may close while the first screens' files still load in the
    // background (during start-up): the root view lets go of them, so that
    // none calls into it once it has gone, when the engine's end finishes
    // their loading.
    if (engine->root)
        QMetaObject::invokeMethod(engine->root, "letGoOfScreens");
    delete engine->root.data();
    // Every service goes: the data service's end saves the sales ledger's
    // copy and closes the shop's file.
    mervato::ServiceRegistry::instance().reset();
    // The choices still being written reach the disk before the program ends.
    mervato::KeyValueStore::instance().flush();
    qCDebug(mervato::lcStartup).noquote() << "Services closed";
    delete engine;
}
