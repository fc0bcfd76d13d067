// The program's root view as it runs: the Arabic right-to-left runtime, the
// splash and each first screen, the pages opened above the main screen, and
// what the root view fixture gives every screen test (a warning anywhere
// fails the test).
#include "app_runtime.h"
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "presentation/settings/settings_controller.h"
#include "presentation/shell/app_shell.h"
#include "root_view_fixture.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/drive/google_drive_service.h"
#include "services/settings/settings_service.h"
#include "startup.h"
#include "test_support.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>

using namespace mervato;
using namespace std::chrono_literals;
using testsupport::RootView;

class TestRootView : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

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

    // A start past its patience: the splash names each step it waits for,
    // and, once the services are ready, the first screen's making, drawn
    // in a frame of its own before the screen is made (the making holds
    // the screen thread).
    void aSlowStartNamesTheFirstScreenBeforeMakingIt()
    {
        RootView& app = m_root.fresh({.start = RootView::Start::Splash});
        const QString words = startup::stillStartingText(QStringLiteral("عرض الشاشة الأولى..."));
        int framesWithTheWords = 0;
        QString saidAsTheScreenCame;
        QObject watching;
        connect(app.window(), &QQuickWindow::frameSwapped, &watching, [&] {
            if (AppState::instance().shownScreen() == QLatin1String("splash")
                && AppState::instance().loadingStatus() == words)
                ++framesWithTheWords;
        });
        connect(&AppState::instance(), &AppState::shownScreenChanged, &watching, [&] {
            if (saidAsTheScreenCame.isEmpty() && AppState::instance().shownScreen() != QLatin1String("splash"))
                saidAsTheScreenCame = AppState::instance().loadingStatus();
        });

        auto steps = startup::programSteps();
        steps.minimumSplash = 0ms;
        // Every step runs past the start-up's patience.
        steps.sinceStart = [] { return std::chrono::milliseconds(std::chrono::hours(1)); };
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QTRY_VERIFY(app.shown("nextButton"));
        QCOMPARE(saidAsTheScreenCame, words);
        QVERIFY(framesWithTheWords >= 1);
        QVERIFY(!AppState::instance().stillStarting());
        QVERIFY(!startup::SlowStart::current());
    }

    void splashThenEachFirstScreen()
    {
        RootView& app = m_root.fresh({.start = RootView::Start::Splash});
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("splash"));
        QVERIFY(app.shown(app.firstScreen()));
        // The start-up follows what the root view shows (its last step is
        // the first screen's making).
        QCOMPARE(AppState::instance().shownScreen(), QStringLiteral("splash"));
        // The progress bar's runner goes across the whole track, from out of
        // sight at one end to out of sight at the other, again and again.
        auto* track = app.item(QStringLiteral("splashTrack"));
        QObject* run = app.find(QStringLiteral("splashRun"));
        QVERIFY(track && run);
        QVERIFY(track->width() > 100);
        QVERIFY(run->property("running").toBool());
        QCOMPARE(run->property("from").toReal(), -0.3 * track->width());
        QCOMPARE(run->property("to").toReal(), track->width());

        auto steps = startup::programSteps();
        steps.minimumSplash = 0ms;
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("onboarding"));
        QTRY_VERIFY(app.shown("nextButton"));
        QCOMPARE(AppState::instance().shownScreen(), QStringLiteral("onboarding"));
        QVERIFY(!startup::SlowStart::current());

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
        RootView& app = m_root.fresh({.start = RootView::Start(start)});
        QCOMPARE(AppShell::instance().firstScreen(), screen);
        QVERIFY(app.shown(marker));
        // Each root view runs on its own fresh HOME, as a new install.
        QVERIFY(app.service<DatabaseService>());
        QCOMPARE(QDir::homePath(), app.home());
    }

    // The first screens' files load in the background once the first
    // frame is drawn; a screen asked for before its file has loaded shows
    // as soon as it has, and the next one the same way.
    void firstScreenAskedBeforeItsFileHasLoadedShowsOnceLoaded()
    {
        RootView& app = m_root.fresh({.start = RootView::Start::Login, .loadAfterFirstFrame = false});
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));
        QVERIFY(app.shown("passwordField"));
        auto* auth = app.service<AuthService>();
        QVERIFY(!QCoro::waitFor(auth->login(auth->initialPassword())));
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("main"));
        QTRY_VERIFY(app.shown("tabBar"));
        QTRY_VERIFY(!app.shown("passwordField"));
    }

    // A first screen whose component is neither ready nor loading is still
    // dealt with when the shell asks for it. One holding nothing (never
    // given its file, or no longer) has its file loaded anew and the screen
    // shows once loaded. One that failed shows the failure screen with what
    // failed; its retry loads the file anew and the screen shows. No warning
    // either way.
    void aFirstScreenNotReadyShowsOrSaysWhatFailed_data()
    {
        QTest::addColumn<bool>("failed");
        QTest::newRow("holding nothing") << false;
        QTest::newRow("failed") << true;
    }
    void aFirstScreenNotReadyShowsOrSaysWhatFailed()
    {
        QFETCH(bool, failed);
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        QVERIFY(app.shown("passwordField"));
        // The main screen's component, in the state under test, where the
        // root view keeps it.
        QQmlComponent component(app.engine());
        QQmlEngine::setObjectOwnership(&component, QQmlEngine::CppOwnership);
        if (failed)
            component.setData("import QtQuick\nItem { noSuchProperty: 1 }\n",
                              QUrl(QStringLiteral("qrc:/broken/Main.qml")));
        QCOMPARE(component.status(), failed ? QQmlComponent::Error : QQmlComponent::Null);
        {
            QQmlContext context(qmlContext(app.root()));
            context.setContextProperty(QStringLiteral("planted"), &component);
            QQmlExpression plant(&context, app.root(), QStringLiteral("screenComponents[\"main\"] = planted"));
            plant.evaluate();
            QVERIFY2(!plant.hasError(), qPrintable(plant.error().toString()));
        }

        testsupport::LogCapture log;
        auto* auth = app.service<AuthService>();
        QVERIFY(!QCoro::waitFor(auth->login(auth->initialPassword())));
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("main"));
        if (failed) {
            QTRY_VERIFY(app.shown("screenFailure"));
            QQuickItem* said = app.item(QStringLiteral("screenFailureReason"));
            QVERIFY(said);
            // In the user's words, which screen did not load; the engine's
            // own words are for the debug line only.
            const QString reason = said->property("text").toString();
            QCOMPARE(reason,
                     QStringLiteral("تعذر تحميل الشاشة الرئيسية من ملفات البرنامج، فقد يكون أحدها ناقصاً أو "
                                    "تالفاً. اضغط «إعادة المحاولة»، وإن تكرر ذلك فأعد تثبيت البرنامج."));
            const QStringList lines = log.lines();
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                                 [](const QString& line) {
                                     return line.contains(QStringLiteral("Screen not shown: main"))
                                         && line.contains(QStringLiteral("noSuchProperty"));
                                 }),
                     qPrintable(lines.join(QLatin1Char('\n'))));
            QVERIFY(!app.item(QStringLiteral("tabBar")));
            app.click(QStringLiteral("screenRetryButton"));
        }
        QTRY_VERIFY(app.shown("tabBar"));
        QTRY_VERIFY(!app.item(QStringLiteral("screenFailure")));
        QTRY_VERIFY(!app.item(QStringLiteral("passwordField")));
    }

    void modulesOpenAsPagesAboveTheMainScreen()
    {
        RootView& app = m_root.fresh();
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
        // Only names of view files reach the page stack; a screen this
        // build does not have opens nothing, and says so to its caller.
        QVERIFY(!AppShell::instance().openPage(QStringLiteral("../evil")));
        QVERIFY(!AppShell::instance().openPage(QStringLiteral("qrc:/Mervato/MervatoApp.qml")));
        QVERIFY(!AppShell::instance().openPage(QStringLiteral("NoSuchScreenView")));
        QVERIFY(app.waitForLayout());
        QCOMPARE(app.pageDepth(), 1);
    }

    void backOnAPageClosesIt()
    {
        RootView& app = m_root.fresh();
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
        RootView& app = m_root.fresh({.dark = dark});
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
        RootView& app = m_root.fresh();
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
        RootView& app = m_root.fresh();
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

    // Closing everything (signing out, a restored shop, the edit of a stored
    // sale, an imported quotation) ends in whatever state the popups are:
    // the handler returns at once, each popup leaves with its own
    // animation, and the program answers afterwards.
    void closingEverythingEndsInAnyState_data()
    {
        QTest::addColumn<bool>("notice");
        QTest::addColumn<bool>("page");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("dialog"); // none, open, appearing, leaving
        QTest::newRow("a notice alone") << true << false << false << "none";
        QTest::newRow("a dialog open") << false << false << false << "open";
        QTest::newRow("a dialog still appearing") << false << false << false << "appearing";
        QTest::newRow("a dialog already leaving") << false << false << false << "leaving";
        QTest::newRow("a notice over a dialog over a sheet") << true << false << true << "open";
        QTest::newRow("a page, a sheet and a dialog appearing") << true << true << true << "appearing";
        QTest::newRow("a page and a sheet") << false << true << true << "none";
    }
    void closingEverythingEndsInAnyState()
    {
        QFETCH(bool, notice);
        QFETCH(bool, page);
        QFETCH(bool, sheet);
        QFETCH(QString, dialog);
        RootView& app = m_root.fresh();
        if (page)
            QVERIFY(app.openPage(QStringLiteral("CategoryManagementView")));
        QPointer<QObject> sheetShown;
        if (sheet)
            QVERIFY((sheetShown = app.showSheet(QStringLiteral("Label { text: \"محتوى\"; padding: 24 }"))));
        QPointer<QObject> dialogShown;
        if (dialog != QLatin1String("none")) {
            const QString qml = QStringLiteral("AppDialog { contentItem: Label { text: \"رسالة\"; padding: 24 } }");
            dialogShown = app.openDialog(qml, {}, dialog != QLatin1String("appearing"));
            QVERIFY(dialogShown);
            if (dialog == QLatin1String("leaving"))
                QMetaObject::invokeMethod(dialogShown.data(), "close");
        }
        if (notice)
            AppSnackbar::instance().show(QStringLiteral("تنبيه"), QStringLiteral("ما زال ظاهراً"));

        emit AppShell::instance().closeAllRequested();

        QVERIFY(!AppSnackbar::instance().isShowing());
        QTRY_VERIFY(!app.topDialog());
        QTRY_COMPARE(app.openDialogs(), 0);
        // One-use popups go once they have closed.
        QTRY_VERIFY(!dialogShown && !sheetShown);
        QTRY_COMPARE(app.pageDepth(), 1);
        // The window still answers: Escape on the main screen asks to leave.
        app.key(Qt::Key_Escape);
        QObject* exit = app.waitForDialog();
        QVERIFY(exit);
        QCOMPARE(exit->objectName(), QStringLiteral("exitDialog"));
    }

    // Closing everything while a page still slides in (the page stack's own
    // animation) and a notice shows: it ends on the first screen.
    void closingEverythingWhileAPageSlidesIn()
    {
        RootView& app = m_root.fresh({.pageTransitions = true});
        QVERIFY(AppShell::instance().openPage(QStringLiteral("CategoryManagementView")));
        QQuickItem* stack = app.item(QStringLiteral("pageStack"));
        QVERIFY(stack);
        QTRY_VERIFY(stack->property("busy").toBool());
        AppSnackbar::instance().show(QStringLiteral("تنبيه"), QStringLiteral("ما زال ظاهراً"));
        emit AppShell::instance().closeAllRequested();
        QVERIFY(!AppSnackbar::instance().isShowing());
        QTRY_VERIFY(!stack->property("busy").toBool());
        QTRY_COMPARE(app.pageDepth(), 1);
        QVERIFY(app.shown("tabBar"));
    }

    // Signing out from the settings while a sheet shows and a dialog is
    // still appearing over it: the sign-in screen with nothing over it.
    void signingOutWithASheetOpenLeavesOnlyTheSignIn()
    {
        RootView& app = m_root.fresh();
        QVERIFY(app.openPage(QStringLiteral("CategoryManagementView")));
        QVERIFY(app.showSheet(QStringLiteral("Label { text: \"محتوى\"; padding: 24 }")));
        QVERIFY(app.openDialog(QStringLiteral("AppDialog { contentItem: Label { text: \"رسالة\"; padding: 24 } }"), {},
                               false));
        SettingsController settings;
        settings.lockApp();
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));
        QTRY_VERIFY(!app.topDialog());
        QTRY_COMPARE(app.openDialogs(), 0);
        QTRY_COMPARE(app.pageDepth(), 1);
        QTRY_VERIFY(app.shown("passwordField"));
    }

    void aDataFileThatCannotBeOpenedIsShownAndKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("a file of a newer version") << "newer"
                                                   << "من إصدار أحدث من هذا البرنامج";
        QTest::newRow("a file that is not the shop's data") << "foreign"
                                                            << "تعذر فتح ملف بيانات المحل";
    }
    void aDataFileThatCannotBeOpenedIsShownAndKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QString path;
        auto bytes = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QByteArray before;
        RootView::Options options;
        options.start = RootView::Start::Splash;
        options.registerFirst = [&](RootView& app) {
            QDir().mkpath(app.home() + QStringLiteral("/Documents"));
            path = app.home() + QStringLiteral("/Documents/mervato.db.sqlite");
            if (kind == QLatin1String("newer")) {
                SQLite::Database db(QFile::encodeName(path).toStdString(),
                                    SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
                db.exec("CREATE TABLE products(id INTEGER PRIMARY KEY, name TEXT)");
                db.exec("INSERT INTO products(name) VALUES('made by a newer release')");
                db.exec("PRAGMA user_version = 40");
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("PK\x03\x04 a spreadsheet, not the shop's data " + QByteArray(4096, 'x'));
            }
            before = bytes();
        };
        {
            // A program of its own: it stops at the splash, on a file it
            // cannot open, and ends with this block.
            RootView& app = m_root.fresh(options);
            QVERIFY(!before.isEmpty());
            auto& registry = ServiceRegistry::instance();
            auto steps = startup::programSteps();
            steps.minimumSplash = 0ms;
            app.expectWarning(QRegularExpression(QStringLiteral("Database open error: ")));
            app.expectWarning(QRegularExpression(QStringLiteral("Start-up stopped: ")));
            QCoro::waitFor(startup::initBackgroundServices(steps));
            QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("failed"));
            // Nothing else started on a shop it cannot read.
            QVERIFY(!registry.isRegistered<SettingsService>());
            QVERIFY(!registry.isRegistered<AuthService>());
            QVERIFY(!registry.isRegistered<GoogleDriveService>());

            QObject* dialog = app.find(QStringLiteral("startupFailureDialog"));
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->property("opened").toBool());
            QObject* message = app.find(QStringLiteral("startupFailureMessage"));
            QVERIFY(message);
            const QString shown = message->property("text").toString();
            QCOMPARE(shown, AppState::instance().startupFailure());
            QVERIFY2(shown.contains(says), qPrintable(shown));
            QVERIFY(shown.contains(QStringLiteral("لم يتغير شيء في الملف")));
            QVERIFY(shown.contains(path));
            if (!qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR"))
                app.window()->grabWindow().save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QStringLiteral("/failed-")
                                                + kind + QStringLiteral(".png"));
            // Neither Escape nor a tap outside sends it away.
            app.key(Qt::Key_Escape);
            app.clickAt(QPoint(10, 10));
            // A close would have started its exit at once.
            QVERIFY(app.waitForLayout());
            QVERIFY(dialog->property("visible").toBool());
            QVERIFY(dialog->property("opened").toBool());
            // Its one button ends the program.
            bool quit = false;
            AppShell::instance().quitHandler = [&quit] { quit = true; };
            app.click(QStringLiteral("quitAfterFailureButton"));
            AppShell::instance().quitHandler = nullptr;
            QVERIFY(quit);
            registry.reset(); // the data service lets go of the file
            m_root.end();
        }
        QCOMPARE(bytes(), before);
        for (const char* companion : {"-journal", "-wal", "-shm"})
            QVERIFY2(!QFileInfo::exists(path + QLatin1String(companion)), companion);
        AppState::instance().setStartupFailure({});
    }
};

MERVATO_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
