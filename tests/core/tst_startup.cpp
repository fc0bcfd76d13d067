#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "startup.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

extern "C" void* mervato_engine_create(QQuickWindow* window, int argc, const char* const* argv);
extern "C" void mervato_engine_first_frame(void* engine);
extern "C" void mervato_engine_destroy(void* engine);

using namespace mervato;
using namespace std::chrono_literals;

namespace {

class SlowService : public QObject {
    Q_OBJECT
public:
    bool initialised = false;
};

// Collects debug lines while alive.
class DebugLines {
public:
    DebugLines()
    {
        s_lines.clear();
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { s_lines << m; });
    }
    ~DebugLines() { qInstallMessageHandler(m_previous); }
    static inline QStringList s_lines;

private:
    QtMessageHandler m_previous;
};

QCoro::Task<SlowService*> startAfter(std::chrono::milliseconds delay, bool fail = false)
{
    auto service = std::make_unique<SlowService>();
    co_await QCoro::sleepFor(delay);
    if (fail)
        throw std::runtime_error("disk on fire");
    service->initialised = true;
    co_return ServiceRegistry::instance().put(std::move(service));
}

startup::Steps quickSteps()
{
    startup::Steps steps = startup::defaultSteps();
    steps.minimumSplash = 0ms;
    return steps;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        ServiceRegistry::instance().reset();
        AppState::instance().setServicesReady(false);
        AppState::instance().setLoadingStatus(AppState::kInitialStatus);
    }

    void startInTimeIsRegistered()
    {
        auto task = startup::initService<SlowService>(
            QStringLiteral("تهيئة الإعدادات..."), [] { return startAfter(10ms); }, [] { return new SlowService; },
            1000ms);
        SlowService* got = QCoro::waitFor(task);
        QVERIFY(got->initialised);
        QCOMPARE(ServiceRegistry::instance().find<SlowService>(), got);
        QCOMPARE(AppState::instance().loadingStatus(), QStringLiteral("تهيئة الإعدادات..."));
    }

    void slowStartGivesFallbackAndLateInstanceIsDropped()
    {
        DebugLines lines;
        SlowService* got = QCoro::waitFor(startup::initService<SlowService>(
            QStringLiteral("تهيئة الإعدادات..."), [] { return startAfter(300ms); }, [] { return new SlowService; },
            100ms));
        QVERIFY(!got->initialised);
        QVERIFY(DebugLines::s_lines.contains(QStringLiteral("TIMEOUT: تهيئة الإعدادات... - Bypassing with fallback.")));
        QCOMPARE(ServiceRegistry::instance().kindOf(QStringLiteral("SlowService")), RegistrationKind::Instance);
        // The slow start finishes later: its instance is not registered.
        QTest::qWait(400);
        QCOMPARE(ServiceRegistry::instance().find<SlowService>(), got);
        QVERIFY(!ServiceRegistry::instance().find<SlowService>()->initialised);
    }

    void failedStartGivesPermanentFallback()
    {
        DebugLines lines;
        SlowService* got = QCoro::waitFor(startup::initService<SlowService>(
            QStringLiteral("التحقق من الهوية..."), [] { return startAfter(1ms, true); }, [] { return new SlowService; },
            1000ms));
        QVERIFY(!got->initialised);
        QVERIFY(DebugLines::s_lines.contains(QStringLiteral("ERROR in التحقق من الهوية...: disk on fire")));
        QCOMPARE(ServiceRegistry::instance().kindOf(QStringLiteral("SlowService")),
                 RegistrationKind::PermanentInstance);
    }

    void fallbackThatRegistersItselfIsKept()
    {
        SlowService* own = nullptr;
        SlowService* got = QCoro::waitFor(startup::initService<SlowService>(
            QStringLiteral("x"), [] { return startAfter(1ms, true); },
            [&own] {
                own = ServiceRegistry::instance().put(std::make_unique<SlowService>());
                return own;
            },
            1000ms));
        QCOMPARE(got, own);
        QCOMPARE(ServiceRegistry::instance().kindOf(QStringLiteral("SlowService")), RegistrationKind::Instance);
    }

    void labelsInOrderAndReadyAtEnd()
    {
        QStringList seen;
        QObject context;
        connect(&AppState::instance(), &AppState::loadingStatusChanged, &context,
                [&seen] { seen << AppState::instance().loadingStatus(); });
        QStringList order;
        startup::Steps steps = quickSteps();
        steps.waitForDatabase = [&order]() -> QCoro::Task<> {
            order << "db";
            co_return;
        };
        auto guarded = [&order](QString label, QString name) {
            return [&order, label, name]() -> QCoro::Task<> {
                order << name;
                co_await startup::initService<SlowService>(
                    label, [] { return startAfter(1ms); }, [] { return new SlowService; }, 1000ms);
                ServiceRegistry::instance().dispose<SlowService>();
            };
        };
        steps.startSettings = guarded(QStringLiteral("تهيئة الإعدادات..."), "settings");
        steps.startAuth = guarded(QStringLiteral("التحقق من الهوية..."), "auth");
        steps.startThermal = guarded(QStringLiteral("إعداد الطابعة..."), "thermal");
        steps.registerCloudServices = [&order] { order << "cloud"; };
        steps.runRepairs = [&order]() -> QCoro::Task<> {
            order << "repairs";
            co_return;
        };
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QCOMPARE(order, (QStringList{"db", "settings", "auth", "thermal", "cloud", "repairs"}));
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("تهيئة الإعدادات..."), QStringLiteral("التحقق من الهوية..."),
                              QStringLiteral("إعداد الطابعة..."), QStringLiteral("الربط السحابي...")}));
        QVERIFY(AppState::instance().servicesReady());
    }

    void fastStartStillKeepsSplashForTheMinimum()
    {
        startup::Steps steps = startup::defaultSteps();
        QCOMPARE(steps.minimumSplash, 2000ms);
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QVERIFY2(timer.elapsed() >= 1990, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(AppState::instance().servicesReady());
    }

    // The program hands over its window once its own splash has been drawn:
    // the start-up task (and the splash's minimum time) begins as the engine
    // is made, before the root view is, and the engine's first frame does
    // not begin it again.
    void engineBeginsStartUpTaskBeforeItsView()
    {
        QQuickWindow window;
        window.resize(800, 600);
        static QQuickWindow* s_window = nullptr;
        static QList<qsizetype> s_itemsAtTaskStart;
        s_window = &window;
        s_itemsAtTaskStart.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
                if (m.startsWith(QLatin1String("Initializing background services")))
                    s_itemsAtTaskStart << s_window->contentItem()->childItems().size();
            });
        const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });

        QElapsedTimer sinceCreate;
        sinceCreate.start();
        void* engine = mervato_engine_create(&window, 0, nullptr);
        QVERIFY(engine);
        const auto destroy = qScopeGuard([engine] { mervato_engine_destroy(engine); });
        QCOMPARE(s_itemsAtTaskStart, QList<qsizetype>{0});
        QCOMPARE(window.contentItem()->childItems().size(), 1);
        QVERIFY(!AppState::instance().servicesReady());

        mervato_engine_first_frame(engine);
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().servicesReady(), 20000);
        QVERIFY2(sinceCreate.elapsed() >= 1990, qPrintable(QString::number(sinceCreate.elapsed())));
        QCOMPARE(s_itemsAtTaskStart, QList<qsizetype>{0});
        // The first screen (loaded in the background after the first frame)
        // shows before the view goes.
        auto* first = window.contentItem()->findChild<QQuickItem*>(QStringLiteral("firstScreen"));
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(first->property("shown").toString(), QStringLiteral("onboarding"), 20000);
    }

    void errorInCloudStepEndsAtOnceAndStillReady()
    {
        DebugLines lines;
        startup::Steps steps = startup::defaultSteps(); // 2 s minimum, which must be skipped
        bool repaired = false;
        steps.registerCloudServices = [] { throw std::runtime_error("no network stack"); };
        steps.runRepairs = [&repaired]() -> QCoro::Task<> {
            repaired = true;
            co_return;
        };
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QVERIFY(timer.elapsed() < 1500);
        QVERIFY(!repaired);
        QVERIFY(DebugLines::s_lines.contains(QStringLiteral("CRITICAL INITIALIZATION ERROR: no network stack")));
        QVERIFY(std::any_of(DebugLines::s_lines.cbegin(), DebugLines::s_lines.cend(),
                            [](const QString& l) { return l.startsWith(QLatin1String("Stack Trace: ")); }));
        QVERIFY(AppState::instance().servicesReady());
    }
};

MERVATO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
