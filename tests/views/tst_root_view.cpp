// The program's root view as it runs: the Arabic right-to-left runtime, the
// splash and each first screen, the pages opened above the main screen, and
// what the root view fixture gives every screen test (a warning anywhere
// fails the test).
#include "app_runtime.h"
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_theme.h"
#include "core/registry/service_registry.h"
#include "presentation/controllers/app_shell.h"
#include "root_view_fixture.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "services/settings_service.h"
#include "startup.h"
#include "test_support.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>

using namespace mervato;
using namespace std::chrono_literals;
using testsupport::RootView;

class TestRootView : public QObject {
    Q_OBJECT

private slots:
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
        RootView app({.start = RootView::Start::Splash});
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("splash"));
        QVERIFY(app.shown(app.firstScreen()));

        auto steps = startup::programSteps();
        steps.minimumSplash = 0ms;
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("onboarding"));
        QTRY_VERIFY(app.shown("nextButton"));

        app.service<SettingsService>()->setFirstRunCompleted();
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));
        QTRY_VERIFY(app.shown("passwordField"));

        auto* auth = app.service<AuthService>();
        QVERIFY(!QCoro::waitFor(auth->login(auth->initialPassword())));
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("main"));
        QTRY_VERIFY(app.shown("tabBar"));
    }

    void fixtureStartsWhereAsked_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("marker");
        QTest::newRow("main") << int(RootView::Start::Main) << "main"
                              << "tabBar";
        QTest::newRow("login") << int(RootView::Start::Login) << "login"
                               << "passwordField";
        QTest::newRow("onboarding") << int(RootView::Start::Onboarding) << "onboarding"
                                    << "nextButton";
    }
    void fixtureStartsWhereAsked()
    {
        QFETCH(int, start);
        QFETCH(QString, screen);
        QFETCH(QString, marker);
        RootView app({.start = RootView::Start(start)});
        QCOMPARE(AppShell::instance().firstScreen(), screen);
        QVERIFY(app.shown(marker));
        // Each root view runs on its own fresh HOME, as a new install.
        QVERIFY(app.service<DatabaseService>());
        QCOMPARE(QDir::homePath(), app.home());
    }

    void modulesOpenAsPagesAboveTheMainScreen()
    {
        RootView app;
        for (const char* view : {"InventoryView", "CategoryManagementView"}) {
            QQuickItem* page = app.openPage(QLatin1String(view));
            QVERIFY2(page, view);
            QCOMPARE(app.pageDepth(), 2);
            QVERIFY(QString::fromLatin1(page->metaObject()->className()).startsWith(QLatin1String(view)));
            if (!qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR"))
                app.window()->grabWindow().save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QLatin1Char('/')
                                                + QLatin1String(view) + QStringLiteral(".png"));
            app.closeAll();
            QCOMPARE(app.pageDepth(), 1);
        }
        // Only names of view files reach the page stack.
        AppShell::instance().openPage(QStringLiteral("../evil"));
        AppShell::instance().openPage(QStringLiteral("qrc:/Mervato/MervatoApp.qml"));
        app.settle();
        QCOMPARE(app.pageDepth(), 1);
    }

    void backOnAPageClosesIt()
    {
        RootView app;
        QVERIFY(app.openPage(QStringLiteral("CategoryManagementView")));
        AppDialogs::instance().closeTopDialog();
        QTRY_COMPARE(app.pageDepth(), 1);
        QVERIFY(app.shown("tabBar"));
    }

    // The main screen's exit dialog made from a Component of the main
    // screen: it must find the screen's own names in the running program,
    // where the screen is placed by the root view's file.
    void exitDialogIsDrawnWithTheThemeCard_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void exitDialogIsDrawnWithTheThemeCard()
    {
        QFETCH(bool, dark);
        RootView app({.dark = dark});
        app.key(Qt::Key_Escape);
        QObject* dialog = app.waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("exitDialog"));
        // White card in the light theme, dark slate in the dark one.
        QCOMPARE(dialog->property("backgroundColor").value<QColor>(), QColor(dark ? "#1E293B" : "#FFFFFF"));
        QCOMPARE(AppTheme::instance().dialogBackground(), QColor(dark ? "#1E293B" : "#FFFFFF"));
        if (!qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR"))
            app.window()->grabWindow().save(qEnvironmentVariable("MERVATO_GRAB_DIR")
                                            + QStringLiteral("/exit-%1.png").arg(dark ? "dark" : "light"));
        app.click("stayButton");
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(app.warnings().isEmpty());
    }

    // The fixture's own promises: a QML fault fails the test, a provoked
    // warning does not, and the named-item helpers reach popups.
    void aProvokedWarningIsRecordedNotFailed()
    {
        RootView app;
        app.expectWarning(QRegularExpression(QStringLiteral("ReferenceError: noSuchName")));
        QObject* dialog = app.openDialog(QStringLiteral(
            "AppDialog { objectName: \"probe\"; contentItem: Label { text: noSuchName; padding: 24 } }"));
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("probe"));
        QCOMPARE(app.warnings().size(), 1);
        QVERIFY(app.warnings().constFirst().contains(QStringLiteral("ReferenceError: noSuchName")));
    }

    void sheetsAndSharedDialogsOpenOverTheTopPage()
    {
        RootView app;
        QVERIFY(app.openPage(QStringLiteral("CategoryManagementView")));
        QObject* sheet = app.showSheet(QStringLiteral("Label { objectName: \"sheetText\"; text: \"محتوى\" }"));
        QVERIFY(sheet);
        QTRY_VERIFY(app.shown("sheetText"));
        app.closeDialogs();
        QCOMPARE(app.openDialogs(), 0);
        QObject* success = app.openPopup(
            QStringLiteral("core/utils/SuccessDialog.qml"),
            {{QStringLiteral("title"), QStringLiteral("نجاح")}, {QStringLiteral("message"), QStringLiteral("تم")}});
        QVERIFY(success);
        QCOMPARE(app.openDialogs(), 1);
        app.closeDialogs();
        QCOMPARE(app.pageDepth(), 2);
    }
};

MERVATO_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
