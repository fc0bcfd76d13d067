// The main screen and the onboarding in the program's root view, with the
// real controller and services: tabs, titles and the cross-fade, the theme
// switch, back handling with the exit dialog, the window's close button in
// every state of the main screen (the app lock among them), and the
// onboarding's pages, skip and finish.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_theme.h"
#include "host_window.h"
#include "platform/key_value_store.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth/auth_service.h"
#include "services/settings/settings_service.h"
#include "services/settings/theme_service.h"
#include "test_support.h"

#include <QCloseEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <optional>

using namespace mervato;
using testsupport::RootView;

namespace {

// The main screen's controller as the program registers it (made on first
// use, again after disposal), whose end of the program is counted.
struct Exits {
    int count = 0;
};

RootView::Options countingExits(Exits& exits, RootView::Options options = {})
{
    options.registerFirst = [&exits](RootView&) {
        ServiceRegistry::instance().lazyPut<MainController>(
            [&exits] {
                auto controller = std::make_unique<MainController>();
                controller->exitHandler = [&exits] { ++exits.count; };
                return controller;
            },
            {}, true);
    };
    return options;
}

// `options` in the program's own window, which ends the program when a
// close goes through: what the view hears of the close is what that
// window passes on.
RootView::Options inTheProgramsWindow(RootView::Options options)
{
    options.makeWindow = [] {
        auto window = std::make_unique<host::HostWindow>(QString(), QList<QByteArray>());
        window->setQuitOnClose(true);
        return std::unique_ptr<QQuickWindow>(std::move(window));
    };
    return options;
}

// The window's close button, as the window manager presses it: whether the
// window let the close through.
bool pressCloseButton(RootView& app)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(app.window(), &close);
    return close.isAccepted();
}

MainController* mainController(const RootView& app)
{
    return app.service<MainController>();
}

QObject* exitDialog(const RootView& app)
{
    return app.find(QStringLiteral("exitDialog"));
}

// A state of the main screen the window's close button may come in.
enum class State { Question, DialogWithField, SheetWithField, Lock, LockOverDialog };

bool exitDialogOpen(const RootView& app)
{
    QObject* dialog = exitDialog(app);
    return dialog && dialog->property("opened").toBool();
}

} // namespace

Q_DECLARE_METATYPE(State)

class TestMainView : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // --- Main screen ----------------------------------------------------------

    void loadsOnTheHomeTab_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void loadsOnTheHomeTab()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh({.dark = dark});
        QCOMPARE(app.find(QStringLiteral("appBarTitle"))->property("text").toString(), QStringLiteral("الرئيسية"));
        // Sun in dark mode, moon in light mode.
        QCOMPARE(app.find(QStringLiteral("themeButton"))->property("iconName").toString(),
                 dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"));
        QCOMPARE(AppTheme::instance().dark(), dark);
        // Only the first tab's page is made at first.
        QVERIFY(app.shown("tabPage0"));
        QVERIFY(!app.item(QStringLiteral("tabPage1"))->property("item").value<QObject*>());
        // The point of sale is made with the main screen all the same: its
        // lists are read while the home tab shows, and its tab opens on them.
        QVERIFY(ServiceRegistry::instance().hasInstance<SalesController>());
        // The floating bar is at most 560 wide, centred at the bottom.
        auto* bar = app.item(QStringLiteral("tabBar"));
        QCOMPARE(bar->width(), 560.0);
        const QPointF barCentre = bar->mapToScene(QPointF(bar->width() / 2, bar->height()));
        QCOMPARE(barCentre.x(), app.window()->width() / 2.0);
        QVERIFY(barCentre.y() < app.window()->height() && barCentre.y() > app.window()->height() - 40);
    }

    void tabsSwitchPagesWithACrossFade_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("title");
        QTest::newRow("point of sale") << 1 << "نقطة البيع";
        QTest::newRow("settings") << 2 << "الإعدادات";
    }
    void tabsSwitchPagesWithACrossFade()
    {
        QFETCH(int, tab);
        QFETCH(QString, title);
        RootView& app = m_root.fresh();
        auto* oldPage = app.item(QStringLiteral("tabPage0"));
        auto* newPage = app.item(QStringLiteral("tabPage%1").arg(tab));
        QVERIFY(oldPage && newPage);
        // The pages as the tab changes, before any frame of the fade: how
        // long the fade then takes on a busy machine changes nothing here.
        struct Pages {
            bool oldVisible = false;
            qreal oldOpacity = -1;
            bool newVisible = false;
            qreal newOpacity = -1;
        };
        std::optional<Pages> atTheSwitch;
        const QMetaObject::Connection watch = connect(
            mainController(app), &MainController::currentIndexChanged, this,
            [&] {
                if (!atTheSwitch)
                    atTheSwitch =
                        Pages{oldPage->isVisible(), oldPage->opacity(), newPage->isVisible(), newPage->opacity()};
            },
            Qt::DirectConnection);
        app.click(QStringLiteral("tab%1").arg(tab));
        disconnect(watch);
        QCOMPARE(mainController(app)->currentIndex(), tab);
        QCOMPARE(app.find(QStringLiteral("appBarTitle"))->property("text").toString(), title);
        // The fade starts with both pages shown: the old one whole, the new
        // one from nothing (a cut would show the new one whole at once).
        QVERIFY(atTheSwitch);
        QVERIFY(atTheSwitch->oldVisible);
        QCOMPARE(atTheSwitch->oldOpacity, 1.0);
        QVERIFY(atTheSwitch->newVisible);
        QCOMPARE(atTheSwitch->newOpacity, 0.0);
        // It ends with only the new one, whole.
        QTRY_VERIFY_WITH_TIMEOUT(!oldPage->isVisible() && newPage->opacity() == 1.0, 30000);
        QCOMPARE(oldPage->opacity(), 0.0);
        QVERIFY(newPage->isVisible());
        // A tab whose screen does not exist yet shows its title on an empty page.
        if (mainController(app)->pageSource(tab).isEmpty()) {
            auto* placeholder = newPage->property("item").value<QQuickItem*>();
            QVERIFY(placeholder);
            QCOMPARE(placeholder->property("tabTitle").toString(), title);
        }
        // Back at home, its page is the one made at first.
        QVERIFY(app.showTab(0));
    }

    void pageSourcesNameTheScreenFiles()
    {
        MainController controller;
        const QStringList names{QStringLiteral("reports/DashboardView"), QStringLiteral("pos/SalesView"),
                                QStringLiteral("settings/SettingsView")};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = QStringLiteral(":/Mervato/presentation/%1.qml").arg(names[i]);
            const QUrl expected = QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : QUrl();
            QCOMPARE(controller.pageSource(i), expected);
        }
        QCOMPARE(controller.pageSource(3), QUrl());
        QCOMPARE(controller.pageSource(-1), QUrl());
    }

    void themeButtonSwitchesTheTheme()
    {
        RootView& app = m_root.fresh();
        auto* theme = app.service<ThemeService>();
        QVERIFY(!theme->darkMode());
        app.click(QStringLiteral("themeButton"));
        QVERIFY(theme->darkMode());
        QVERIFY(AppTheme::instance().dark());
        QCOMPARE(app.find(QStringLiteral("themeButton"))->property("iconName").toString(),
                 QStringLiteral("light_mode"));
        QCOMPARE(KeyValueStore::instance().readBool(QLatin1String(ThemeService::kStorageKey), false), true);
        app.click(QStringLiteral("themeButton"));
        QVERIFY(!theme->darkMode());
        QVERIFY(!AppTheme::instance().dark());
    }

    void backGoesHomeThenAsksToLeave()
    {
        // GIVEN the settings tab
        Exits exits;
        RootView& app = m_root.fresh(countingExits(exits));
        mainController(app)->navigateTo(2);
        // WHEN back is asked for: THEN the home tab, and no dialog
        app.key(Qt::Key_Escape);
        QCOMPARE(mainController(app)->currentIndex(), 0);
        QVERIFY(app.waitForLayout());
        QVERIFY(!exitDialog(app));
        // WHEN asked again: THEN the exit dialog
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(exitDialogOpen(app));
        // "بقاء" leaves the program running on the same tab
        app.click(QStringLiteral("stayButton"));
        QTRY_VERIFY(!exitDialog(app));
        QCOMPARE(exits.count, 0);
        QCOMPARE(mainController(app)->currentIndex(), 0);
        // A tap outside closes it with no result
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(exitDialogOpen(app));
        app.clickAt(QPoint(20, 300));
        QTRY_VERIFY(!exitDialog(app));
        QCOMPARE(exits.count, 0);
        // Focus is back on the screen: back still works
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(exitDialogOpen(app));
        // "خروج" ends the program
        app.click(QStringLiteral("leaveButton"));
        QTRY_COMPARE(exits.count, 1);
        QTRY_VERIFY(!exitDialog(app));
    }

    // The window's close button asks what back asks on the home tab, on
    // any tab and with a cart in progress; it closes the window only
    // through "خروج". The view is in the program's own window, which ends
    // the program when a close goes through: what the view hears of the
    // close is what that window passes on.
    void closeButtonAsksBeforeLeaving()
    {
        Exits exits;
        RootView& app = m_root.fresh(inTheProgramsWindow(countingExits(exits)));
        QVERIFY(qobject_cast<host::HostWindow*>(app.window()));
        mainController(app)->navigateTo(1);
        QVERIFY(!pressCloseButton(app));
        QTRY_VERIFY(exitDialogOpen(app));
        QCOMPARE(mainController(app)->currentIndex(), 1);
        testsupport::grab(app, QStringLiteral("exit-question-from-close-button"));
        // A second press while it shows opens no second question.
        QVERIFY(!pressCloseButton(app));
        QVERIFY(app.waitForLayout());
        QCOMPARE(app.openDialogs(), 1);
        app.click(QStringLiteral("stayButton"));
        QTRY_VERIFY(!exitDialog(app));
        QCOMPARE(exits.count, 0);
        QVERIFY(app.window()->isVisible());
        QVERIFY(!pressCloseButton(app));
        QTRY_VERIFY(exitDialogOpen(app));
        app.click(QStringLiteral("leaveButton"));
        QTRY_COMPARE(exits.count, 1);
    }

    // The window's close button in every state of the main screen, through
    // the program's own window. Over a question, a dialog with a field or a
    // sheet with a field, it asks whether to leave, on top, with the
    // keyboard; "بقاء" gives the keyboard back to what had it. Over the app
    // lock, alone or over a dialog with a field, nothing opens: a notice
    // says the password comes first, the keyboard stays in the lock's
    // password field, and the password typed there unlocks, the keyboard
    // then back where it was. The program never ends.
    void closeButtonInEveryStateOfTheMainScreen_data()
    {
        QTest::addColumn<State>("state");
        QTest::newRow("a question") << State::Question;
        QTest::newRow("a dialog with a field") << State::DialogWithField;
        QTest::newRow("a sheet with a field") << State::SheetWithField;
        QTest::newRow("the app lock") << State::Lock;
        QTest::newRow("the app lock over a dialog with a field") << State::LockOverDialog;
    }
    void closeButtonInEveryStateOfTheMainScreen()
    {
        QFETCH(State, state);
        Exits exits;
        RootView& app = m_root.fresh(inTheProgramsWindow(countingExits(exits)));
        const auto lock = [&app] {
            app.service<SettingsService>()->toggleAppLock(true);
            app.verification->next = platform::UserVerification::Result::Failed;
            app.service<AuthService>()->didChangeAppLifecycleState(Qt::ApplicationActive);
        };
        const auto input = [&app](const char* name) {
            QQuickItem* item = testsupport::shownItems(app, QString::fromLatin1(name)).value(0);
            auto* field = item ? item->property("field").value<QQuickItem*>() : nullptr;
            return field ? field : item;
        };

        switch (state) {
        case State::Question: {
            QQuickItem* tab = app.showTab(2);
            QVERIFY(tab);
            testsupport::tap(app, QStringLiteral("lockRow"));
            break;
        }
        case State::DialogWithField:
        case State::LockOverDialog: {
            QQuickItem* tab = app.showTab(2);
            QVERIFY(tab);
            testsupport::call(tab, "_showLowStockThresholdPicker");
            break;
        }
        case State::SheetWithField: {
            QQuickItem* pos = app.showTab(1);
            QVERIFY(pos);
            testsupport::call(pos, "_showQuickSaleBottomSheet");
            break;
        }
        case State::Lock: break;
        default: QFAIL("a state this test does not know");
        }
        const bool underLock = state == State::Lock || state == State::LockOverDialog;
        if (state != State::Lock) {
            QVERIFY(app.waitForDialog());
            QVERIFY(app.waitForLayout());
        }
        if (state == State::SheetWithField)
            app.click(input("quickSaleName"));
        QPointer<QQuickItem> keyboard = app.window()->activeFocusItem();
        QVERIFY(keyboard);
        if (state == State::DialogWithField || state == State::LockOverDialog)
            QCOMPARE(keyboard.data(), input("lowStockField"));
        if (state == State::SheetWithField)
            QCOMPARE(keyboard.data(), input("quickSaleName"));
        if (underLock) {
            lock();
            QTRY_VERIFY(app.shown("lockPasswordField"));
            QTRY_VERIFY(input("lockPasswordField")->hasActiveFocus());
            QVERIFY(app.waitForLayout());
            // Stored as signed out while the lock shows: a program ended
            // now starts on the sign-in.
            QCOMPARE(testsupport::settingRow(app, QStringLiteral("is_logged_in")).toString(), QStringLiteral("false"));
        }
        const int dialogs = app.openDialogs();
        testsupport::snackbar().dismiss();

        for (int press = 1; press <= 2; ++press) {
            QVERIFY(!pressCloseButton(app));
            QVERIFY(app.waitForLayout());
            if (!underLock)
                break;
            QVERIFY(!exitDialog(app));
            QCOMPARE(app.openDialogs(), dialogs);
            QVERIFY(input("lockPasswordField")->hasActiveFocus());
            QCOMPARE(testsupport::notice(),
                     QStringLiteral("تنبيه / التطبيق مقفل: أدخل كلمة المرور قبل إغلاق البرنامج"));
        }
        if (underLock) {
            app.type(QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS));
            app.key(Qt::Key_Return);
        } else {
            QTRY_VERIFY(exitDialogOpen(app));
            QVERIFY(app.topDialog() == exitDialog(app));
            // The question has the keyboard.
            QQuickItem* asking = exitDialog(app)->property("contentItem").value<QQuickItem*>()->parentItem();
            QQuickItem* focused = app.window()->activeFocusItem();
            QVERIFY(focused == asking || asking->isAncestorOf(focused));
            app.click(QStringLiteral("stayButton"));
            QTRY_VERIFY(!exitDialog(app));
        }
        QTRY_VERIFY(!app.find(QStringLiteral("appLockPage"))->property("visible").toBool());
        QTRY_COMPARE(app.window()->activeFocusItem(), keyboard.data());
        QCOMPARE(app.openDialogs(), state == State::Lock ? 0 : 1);
        QCOMPARE(exits.count, 0);
        QCOMPARE(testsupport::settingRow(app, QStringLiteral("is_logged_in")).toString(), QStringLiteral("true"));
        app.service<SettingsService>()->toggleAppLock(false);
    }

    void escapeWhileTheDialogShowsOpensNoSecond()
    {
        Exits exits;
        RootView& app = m_root.fresh(countingExits(exits));
        QQuickItem* main = app.firstScreen();
        QVERIFY(QMetaObject::invokeMethod(main, "_showExitConfirmation"));
        QVERIFY(QMetaObject::invokeMethod(main, "_showExitConfirmation"));
        QTRY_VERIFY(exitDialogOpen(app));
        QCOMPARE(app.openDialogs(), 1);
        // Escape closes the dialog, not the program
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(!exitDialog(app));
        QCOMPARE(exits.count, 0);
    }

    // --- Onboarding -------------------------------------------------------------

    void onboardingFinishes_data()
    {
        QTest::addColumn<int>("nextPresses");
        QTest::addColumn<bool>("skip");
        QTest::newRow("skip from the first page") << 0 << true;
        QTest::newRow("skip from the second page") << 1 << true;
        QTest::newRow("start from the last page") << 2 << false;
    }
    void onboardingFinishes()
    {
        QFETCH(int, nextPresses);
        QFETCH(bool, skip);
        RootView& app = m_root.fresh({.start = RootView::Start::Onboarding});
        auto* settings = app.service<SettingsService>();
        QVERIFY(settings->isFirstRun());
        QQuickItem* onboarding = app.firstScreen();
        QSignalSpy finished(onboarding, SIGNAL(finished()));
        for (int i = 0; i < nextPresses; ++i) {
            app.click(QStringLiteral("nextButton"));
            QTRY_COMPARE(onboarding->property("currentIndex").toInt(), i + 1);
        }
        QVERIFY(settings->isFirstRun());
        app.click(skip ? QStringLiteral("skipButton") : QStringLiteral("nextButton"));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!settings->isFirstRun());
        app.flushWrites();
        QCOMPARE(
            app.scalar(QStringLiteral("SELECT value FROM system_settings WHERE \"key\" = 'isFirstRun'")).toString(),
            QStringLiteral("false"));
        QCOMPARE(KeyValueStore::instance().readBool(QStringLiteral("isFirstRun"), true), false);
        // The root view moves on to the sign-in by itself.
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));
        QTRY_VERIFY(app.shown("passwordField"));
    }

    void onboardingLastPageAndSwipingBack()
    {
        RootView& app = m_root.fresh({.start = RootView::Start::Onboarding});
        QQuickItem* onboarding = app.firstScreen();
        auto* next = app.item(QStringLiteral("nextButton"));
        auto* skip = app.item(QStringLiteral("skipButton"));
        QCOMPARE(next->property("text").toString(), QStringLiteral("التالي"));
        QVERIFY(app.shown(skip));
        app.click(next);
        app.click(next);
        QTRY_COMPARE(onboarding->property("currentIndex").toInt(), 2);
        QCOMPARE(next->property("text").toString(), QStringLiteral("ابدأ الآن"));
        QVERIFY(!skip->isVisible());

        // Swipe back: in a right-to-left layout the previous page lies to the
        // right, so the finger moves to the left.
        auto* pages = app.item(QStringLiteral("pages"));
        QTRY_COMPARE(pages->property("position").toReal(), 2.0); // the slide has settled
        const QPoint start = pages->mapToScene(QPointF(pages->width() * 0.8, pages->height() / 2)).toPoint();
        QTest::mousePress(app.window(), Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(app.window(), start - QPoint(step * 25, 0), 10);
        QTest::mouseRelease(app.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(250, 0), 10);
        QTRY_COMPARE(onboarding->property("currentIndex").toInt(), 1);
        QCOMPARE(next->property("text").toString(), QStringLiteral("التالي"));
        QVERIFY(skip->isVisible());
        QVERIFY(app.service<SettingsService>()->isFirstRun());
        QTRY_COMPARE(pages->property("position").toReal(), 1.0);

        // A drag to the right brings the next page again; a short one turns nothing.
        QTest::mousePress(app.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(300, 0));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(app.window(), start - QPoint(300 - step * 10, 0), 10);
        QTest::mouseRelease(app.window(), Qt::LeftButton, Qt::NoModifier, start - QPoint(260, 0), 10);
        QTRY_COMPARE(pages->property("position").toReal(), 1.0);
        QCOMPARE(onboarding->property("currentIndex").toInt(), 1);
    }
};

// With MERVATO_SCREEN_SHOW set to a screen ("onboarding", "onboarding-last",
// "login", "main", "main-pos", "exit"), the program's root view shows it in a
// window until it is closed, for screenshots; MERVATO_SCREEN_DARK=1 starts
// it dark.
int showScreen(const QString& which)
{
    RootView::Options options;
    options.dark = qgetenv("MERVATO_SCREEN_DARK") == "1";
    options.size = QSize(1366, 768);
    if (which.startsWith(QLatin1String("onboarding")))
        options.start = RootView::Start::Onboarding;
    else if (which == QLatin1String("login"))
        options.start = RootView::Start::Login;
    Exits exits;
    RootView app(countingExits(exits, options));
    if (which == QLatin1String("onboarding-last")) {
        QMetaObject::invokeMethod(app.firstScreen(), "next");
        QMetaObject::invokeMethod(app.firstScreen(), "next");
    } else if (which == QLatin1String("main-pos")) {
        mainController(app)->navigateTo(1);
    } else if (which == QLatin1String("exit")) {
        app.key(Qt::Key_Escape);
    }
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    if (qEnvironmentVariableIsSet("MERVATO_SCREEN_SHOW"))
        return showScreen(QString::fromUtf8(qgetenv("MERVATO_SCREEN_SHOW")));
    TestMainView tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_main_view.moc"
