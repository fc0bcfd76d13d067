#include "app_runtime.h"
#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "presentation/controllers/app_shell.h"
#include "qml_harness.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "services/settings_service.h"
#include "startup.h"
#include "test_support.h"

#include <QCoro/QCoroQml>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>

using namespace mervato;
using namespace std::chrono_literals;

class TestRootView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCoro::Qml::registerTypes();
        AppShell::instance();
    }

    void runtimeIsArabicRightToLeft()
    {
        prepareUiRuntime();
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QLocale().language(), QLocale::Arabic);
        QCOMPARE(QLocale().territory(), QLocale::SaudiArabia);
        const QStringList families = QFontDatabase::families();
        for (const char* family : {"Tajawal", "Cairo", "Material Icons"})
            QVERIFY2(families.contains(QLatin1String(family)), family);
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Tajawal"));
    }

    void splashThenEachFirstScreen()
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        AppState::instance().setServicesReady(false);
        AppState::instance().setLoadingStatus(AppState::kInitialStatus);
        registerStartupServices();

        testsupport::WarningCatcher catcher;
        auto view = testsupport::loadView(QLatin1String(kRootViewUrl));
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("splash"));

        auto steps = startup::programSteps();
        steps.minimumSplash = 0ms;
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QTest::qWait(100);
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("onboarding"));

        registry.find<SettingsService>()->setFirstRunCompleted();
        QTest::qWait(600);
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));

        auto* auth = registry.find<AuthService>();
        QVERIFY(!QCoro::waitFor(auth->login(auth->initialPassword())));
        QTest::qWait(600);
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("main"));
        // The modules built so far open as pages above the main screen.
        for (const char* page : {"InventoryView", "CategoryManagementView"}) {
            AppShell::instance().openPage(QLatin1String(page));
            QTest::qWait(400);
            if (!qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR"))
                view.window->grabWindow().save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QLatin1Char('/')
                                               + QLatin1String(page) + QStringLiteral(".png"));
            emit AppShell::instance().closeAllRequested();
            QTest::qWait(100);
        }
        AppShell::instance().openPage(QStringLiteral("../evil")); // refused: not a view name
        registry.find<DatabaseService>()->flush().waitForFinished();
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join(QLatin1Char('\n'))));
        view.item->deleteLater();
        QTest::qWait(50);
        registry.reset();
    }
};

MERVATO_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
