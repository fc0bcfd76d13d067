// The main screen and the onboarding, loaded with the real controller and
// services: tabs, titles and the cross-fade, the theme switch, back handling
// with the exit dialog, and the onboarding's pages, skip and finish.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "presentation/controllers/main_controller.h"
#include "screen_fixture.h"
#include "services/theme_service.h"
#include "test_support.h"

#include "app_runtime.h"

#include <QFile>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTimer>

using namespace mervato;
using namespace testsupport;

namespace {

const QString kMainView = QStringLiteral("qrc:/Mervato/presentation/views/MainView.qml");
const QString kOnboarding = QStringLiteral("qrc:/Mervato/presentation/views/OnboardingView.qml");

// The main screen's services as the program registers them: the controller
// made on first use (again after disposal) and the theme service.
struct MainFixture : ScreenFixture {
    int exits = 0;

    MainFixture()
    {
        auto& registry = ServiceRegistry::instance();
        registry.lazyPut<MainController>(
            [this] {
                auto controller = std::make_unique<MainController>();
                controller->exitHandler = [this] { ++exits; };
                return controller;
            },
            {}, true);
        registry.put(std::make_unique<ThemeService>(&store));
    }
    MainController* controller() { return ServiceRegistry::instance().find<MainController>(); }
    ThemeService* theme() { return ServiceRegistry::instance().find<ThemeService>(); }
};

QObject* exitDialog(const LoadedView& view)
{
    return find(view, QStringLiteral("exitDialog"));
}

void closeDialogs()
{
    AppSnackbar::instance().dismiss();
    for (int i = 0; i < 5 && AppDialogs::instance().topDialog(); ++i) {
        AppDialogs::instance().closeTopDialog();
        QTest::qWait(50);
    }
}

} // namespace

class TestMainView : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { closeDialogs(); }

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
        MainFixture f;
        if (dark)
            f.theme()->switchTheme();
        auto view = loadView(kMainView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QCOMPARE(find(view, QStringLiteral("appBarTitle"))->property("text").toString(), QStringLiteral("الرئيسية"));
        // Sun in dark mode, moon in light mode.
        QCOMPARE(find(view, QStringLiteral("themeButton"))->property("iconName").toString(),
                 dark ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"));
        // Only the first tab's page is made at first.
        QVERIFY(shown(findItem(view, QStringLiteral("tabPage0"))));
        QCOMPARE(find(view, QStringLiteral("tabPage1"))->property("status").toInt(), 0); // Loader.Null
        // The floating bar is at most 560 wide, centred at the bottom.
        auto* bar = findItem(view, QStringLiteral("tabBar"));
        QCOMPARE(bar->width(), 560.0);
        const QPointF barCentre = bar->mapToScene(QPointF(bar->width() / 2, bar->height()));
        QCOMPARE(barCentre.x(), view.window->width() / 2.0);
        QVERIFY(barCentre.y() < view.window->height() && barCentre.y() > view.window->height() - 40);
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
        MainFixture f;
        auto view = loadView(kMainView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        WarningCatcher catcher;

        press(view, findItem(view, QStringLiteral("tab%1").arg(tab)));
        QCOMPARE(f.controller()->currentIndex(), tab);
        QCOMPARE(find(view, QStringLiteral("appBarTitle"))->property("text").toString(), title);
        auto* oldPage = findItem(view, QStringLiteral("tabPage0"));
        auto* newPage = findItem(view, QStringLiteral("tabPage%1").arg(tab));
        // Mid-way both pages show; at the end only the new one.
        QTest::qWait(120);
        QVERIFY(oldPage->opacity() > 0 && oldPage->opacity() < 1);
        QVERIFY(newPage->opacity() > 0 && newPage->opacity() < 1);
        QTRY_VERIFY(!oldPage->isVisible());
        QCOMPARE(newPage->opacity(), 1.0);
        // A tab whose screen does not exist yet shows its title on an empty page.
        if (f.controller()->pageSource(tab).isEmpty()) {
            auto* placeholder = findIn(newPage, QStringLiteral("placeholderTitle"));
            QVERIFY(placeholder);
            QCOMPARE(placeholder->property("text").toString(), title);
        }
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void pageSourcesNameTheScreenFiles()
    {
        MainController controller;
        const QStringList names{QStringLiteral("DashboardView"), QStringLiteral("SalesView"),
                                QStringLiteral("SettingsView")};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = QStringLiteral(":/Mervato/presentation/views/%1.qml").arg(names[i]);
            const QUrl expected = QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : QUrl();
            QCOMPARE(controller.pageSource(i), expected);
        }
        QCOMPARE(controller.pageSource(3), QUrl());
        QCOMPARE(controller.pageSource(-1), QUrl());
    }

    void themeButtonSwitchesTheTheme()
    {
        MainFixture f;
        auto view = loadView(kMainView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QVERIFY(!f.theme()->darkMode());
        press(view, findItem(view, QStringLiteral("themeButton")));
        QVERIFY(f.theme()->darkMode());
        QCOMPARE(find(view, QStringLiteral("themeButton"))->property("iconName").toString(),
                 QStringLiteral("light_mode"));
        QCOMPARE(f.store.readBool(QLatin1String(ThemeService::kStorageKey), false), true);
        press(view, findItem(view, QStringLiteral("themeButton")));
        QVERIFY(!f.theme()->darkMode());
    }

    void backGoesHomeThenAsksToLeave()
    {
        // GIVEN the settings tab
        MainFixture f;
        auto view = loadView(kMainView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        WarningCatcher catcher;
        f.controller()->navigateTo(2);
        // WHEN back is asked for: THEN the home tab, and no dialog
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QCOMPARE(f.controller()->currentIndex(), 0);
        QTest::qWait(50);
        QVERIFY(!exitDialog(view));
        // WHEN asked again: THEN the exit dialog
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(exitDialog(view));
        QTRY_VERIFY(exitDialog(view)->property("opened").toBool());
        // "بقاء" leaves the program running on the same tab
        press(view, qobject_cast<QQuickItem*>(find(view, QStringLiteral("stayButton"))));
        QTRY_VERIFY(!exitDialog(view));
        QCOMPARE(f.exits, 0);
        QCOMPARE(f.controller()->currentIndex(), 0);
        // A tap outside closes it with no result
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(exitDialog(view) && exitDialog(view)->property("opened").toBool());
        QTest::mouseClick(view.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 300));
        QTRY_VERIFY(!exitDialog(view));
        QCOMPARE(f.exits, 0);
        // Focus is back on the screen: back still works
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(exitDialog(view) && exitDialog(view)->property("opened").toBool());
        // "خروج" ends the program
        press(view, qobject_cast<QQuickItem*>(find(view, QStringLiteral("leaveButton"))));
        QTRY_COMPARE(f.exits, 1);
        QTRY_VERIFY(!exitDialog(view));
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void escapeWhileTheDialogShowsOpensNoSecond()
    {
        MainFixture f;
        auto view = loadView(kMainView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QMetaObject::invokeMethod(view.item, "_showExitConfirmation");
        QMetaObject::invokeMethod(view.item, "_showExitConfirmation");
        QTRY_VERIFY(exitDialog(view) && exitDialog(view)->property("opened").toBool());
        QCOMPARE(AppDialogs::instance().openCount(), 1);
        // Escape closes the dialog, not the program
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!exitDialog(view));
        QCOMPARE(f.exits, 0);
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
        ScreenFixture f;
        QVERIFY(f.settings->isFirstRun());
        auto view = loadView(kOnboarding);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        WarningCatcher catcher;
        QSignalSpy finished(view.item, SIGNAL(finished()));
        auto* next = findItem(view, QStringLiteral("nextButton"));
        for (int i = 0; i < nextPresses; ++i) {
            press(view, next);
            QTRY_COMPARE(view.item->property("currentIndex").toInt(), i + 1);
        }
        QVERIFY(f.settings->isFirstRun());
        press(view, skip ? findItem(view, QStringLiteral("skipButton")) : next);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!f.settings->isFirstRun());
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("isFirstRun")).toString(), QStringLiteral("false"));
        QCOMPARE(f.store.readBool(QStringLiteral("isFirstRun"), true), false);
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void onboardingLastPageAndSwipingBack()
    {
        ScreenFixture f;
        auto view = loadView(kOnboarding);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        auto* next = findItem(view, QStringLiteral("nextButton"));
        auto* skip = findItem(view, QStringLiteral("skipButton"));
        QCOMPARE(next->property("text").toString(), QStringLiteral("التالي"));
        QVERIFY(shown(skip));
        press(view, next);
        press(view, next);
        QTRY_COMPARE(view.item->property("currentIndex").toInt(), 2);
        QCOMPARE(next->property("text").toString(), QStringLiteral("ابدأ الآن"));
        QVERIFY(!skip->isVisible());

        // Swipe back: in a right-to-left layout the previous page lies to the
        // right, so the finger moves to the left.
        auto* pages = findItem(view, QStringLiteral("pages"));
        QTest::qWait(600); // let the slide settle
        const QPoint start = pages->mapToScene(QPointF(pages->width() * 0.8, pages->height() / 2)).toPoint();
        QTest::mousePress(view.window.get(), Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(view.window.get(), start - QPoint(step * 25, 0), 10);
        QTest::mouseRelease(view.window.get(), Qt::LeftButton, Qt::NoModifier, start - QPoint(250, 0), 10);
        QTRY_COMPARE(view.item->property("currentIndex").toInt(), 1);
        QCOMPARE(next->property("text").toString(), QStringLiteral("التالي"));
        QVERIFY(skip->isVisible());
        QVERIFY(f.settings->isFirstRun());
        QTRY_COMPARE(pages->property("position").toReal(), 1.0);

        // A drag to the right brings the next page again; a short one turns nothing.
        QTest::mousePress(view.window.get(), Qt::LeftButton, Qt::NoModifier, start - QPoint(300, 0));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(view.window.get(), start - QPoint(300 - step * 10, 0), 10);
        QTest::mouseRelease(view.window.get(), Qt::LeftButton, Qt::NoModifier, start - QPoint(260, 0), 10);
        QTRY_COMPARE(pages->property("position").toReal(), 1.0);
        QCOMPARE(view.item->property("currentIndex").toInt(), 1);
    }
};

// With MERVATO_SCREEN_SHOW set to a screen ("login", "recovery", "wrong",
// "lock", "change", "change-errors", "onboarding", "onboarding-last", "main",
// "main-pos", "exit"), the program shows it in a window until it is closed,
// for screenshots; MERVATO_SCREEN_DARK=1 starts it dark.
int showScreen(const QString& which)
{
    mervato::prepareUiRuntime();
    MainFixture f;
    const bool dark = qgetenv("MERVATO_SCREEN_DARK") == "1";
    if (dark)
        f.theme()->switchTheme();
    AppTheme::instance().setDark(f.theme()->darkMode());
    QObject::connect(f.theme(), &ThemeService::darkModeChanged,
                     [&f] { AppTheme::instance().setDark(f.theme()->darkMode()); });

    QString file = QStringLiteral("LoginView");
    if (which.startsWith(QLatin1String("change")))
        file = QStringLiteral("ChangePasswordView");
    else if (which.startsWith(QLatin1String("onboarding")))
        file = QStringLiteral("OnboardingView");
    else if (which.startsWith(QLatin1String("main")) || which == QLatin1String("exit"))
        file = QStringLiteral("MainView");
    if (which == QLatin1String("recovery"))
        QCoro::waitFor(
            f.auth->setSecurityQuestion(QStringLiteral("ما هو اسم أول مدرسة التحقت بها؟"), QStringLiteral("x")));

    const QString dir = testsupport::freshDir(QStringLiteral("show"));
    QFile qml(dir + QStringLiteral("/Show.qml"));
    qml.open(QIODevice::WriteOnly);
    qml.write(QStringLiteral("import QtQuick\nimport Mervato\nItem {\n id: root\n"
                             " LayoutMirroring.enabled: true\n LayoutMirroring.childrenInherit: true\n"
                             " property alias screen: loader.item\n"
                             " Loader { id: loader; anchors.fill: parent; focus: true;"
                             " source: \"qrc:/Mervato/presentation/views/%1.qml\" }\n"
                             " AppLockOverlay { anchors.fill: parent }\n AppSnackbarHost { }\n}\n")
                  .arg(file)
                  .toUtf8());
    qml.close();

    QQuickWindow window;
    window.resize(1366, 768);
    auto engine = mervato::createQmlEngine();
    QQmlComponent component(engine.get(), QUrl::fromLocalFile(qml.fileName()));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        qCritical().noquote() << component.errorString();
        return 1;
    }
    item->setParentItem(window.contentItem());
    item->setSize(window.size());
    QObject::connect(&window, &QQuickWindow::widthChanged, item, [&] { item->setSize(window.size()); });
    QObject::connect(&window, &QQuickWindow::heightChanged, item, [&] { item->setSize(window.size()); });
    window.showMaximized();

    QTimer::singleShot(800, item, [&, which] {
        auto* screen = item->property("screen").value<QObject*>();
        if (which == QLatin1String("recovery") || which == QLatin1String("wrong")) {
            if (auto* controller = screen->findChild<QObject*>(QStringLiteral("loginController"))) {
                if (which == QLatin1String("recovery"))
                    QMetaObject::invokeMethod(controller, "forgotPassword");
                else
                    QMetaObject::invokeMethod(controller, "signIn", Q_ARG(QString, QStringLiteral("00000")));
            }
        } else if (which == QLatin1String("lock")) {
            f.settings->toggleAppLock(true);
            QCoro::waitFor(f.auth->login(f.initialPassword()));
            f.verification.next = mervato::platform::UserVerification::Result::Cancelled;
            f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        } else if (which == QLatin1String("change-errors")) {
            if (auto* controller = screen->findChild<QObject*>(QStringLiteral("changePasswordController")))
                QMetaObject::invokeMethod(controller, "validate", Q_ARG(QString, QString()),
                                          Q_ARG(QString, QStringLiteral(" abcdef")),
                                          Q_ARG(QString, QStringLiteral("x")));
        } else if (which == QLatin1String("onboarding-last")) {
            QMetaObject::invokeMethod(screen, "next");
            QMetaObject::invokeMethod(screen, "next");
        } else if (which == QLatin1String("main-pos")) {
            f.controller()->navigateTo(1);
        } else if (which == QLatin1String("exit")) {
            QMetaObject::invokeMethod(screen, "_showExitConfirmation");
        }
    });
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
