#include "app_runtime.h"
#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "presentation/controllers/app_shell.h"
#include "qml_harness.h"
#include "screen_fixture.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "services/google_drive_service.h"
#include "services/settings_service.h"
#include "startup.h"
#include "test_support.h"

#include <QCoro/QCoroQml>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <SQLiteCpp/SQLiteCpp.h>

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
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        AppState::instance().setServicesReady(false);
        AppState::instance().setStartupFailure({});
        const QString path = testsupport::documentsDir() + QStringLiteral("/mervato.db.sqlite");
        QFile::remove(path);
        if (kind == QLatin1String("newer")) {
            SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE products(id INTEGER PRIMARY KEY, name TEXT)");
            db.exec("INSERT INTO products(name) VALUES('made by a newer release')");
            db.exec("PRAGMA user_version = 40");
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("PK\x03\x04 a spreadsheet, not the shop's data " + QByteArray(4096, 'x'));
        }
        auto bytes = [&path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray before = bytes();
        QVERIFY(!before.isEmpty());

        // The program starts on it.
        registerStartupServices();
        testsupport::WarningCatcher catcher;
        auto view = testsupport::loadView(QLatin1String(kRootViewUrl));
        MERVATO_VERIFY_CLEAN_VIEW(view);
        auto steps = startup::programSteps();
        steps.minimumSplash = 0ms;
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Database open error: ")));
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QTRY_COMPARE(AppShell::instance().firstScreen(), QStringLiteral("failed"));
        // Nothing else started on a shop it cannot read.
        QVERIFY(!registry.isRegistered<SettingsService>());
        QVERIFY(!registry.isRegistered<AuthService>());
        QVERIFY(!registry.isRegistered<GoogleDriveService>());

        QObject* dialog = testsupport::find(view, QStringLiteral("startupFailureDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QObject* message = testsupport::find(view, QStringLiteral("startupFailureMessage"));
        QVERIFY(message);
        const QString shown = message->property("text").toString();
        QCOMPARE(shown, AppState::instance().startupFailure());
        QVERIFY2(shown.contains(says), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("لم يتغير شيء في الملف")));
        QVERIFY(shown.contains(path));
        if (!qEnvironmentVariableIsEmpty("MERVATO_GRAB_DIR"))
            view.window->grabWindow().save(qEnvironmentVariable("MERVATO_GRAB_DIR") + QStringLiteral("/failed-") + kind
                                           + QStringLiteral(".png"));
        // Neither Escape nor a tap outside sends it away.
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QTest::mouseClick(view.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::qWait(200);
        QVERIFY(dialog->property("visible").toBool());
        // Its one button ends the program.
        bool quit = false;
        AppShell::instance().quitHandler = [&quit] { quit = true; };
        testsupport::press(view, testsupport::findItem(view, QStringLiteral("quitAfterFailureButton")));
        AppShell::instance().quitHandler = nullptr;
        QVERIFY(quit);
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join(QLatin1Char('\n'))));

        view.item->deleteLater();
        QTest::qWait(50);
        registry.reset(); // the data service lets go of the file
        QCOMPARE(bytes(), before);
        for (const char* companion : {"-journal", "-wal", "-shm"})
            QVERIFY2(!QFileInfo::exists(path + QLatin1String(companion)), companion);
        AppState::instance().setStartupFailure({});
        QFile::remove(path);
    }
};

MERVATO_TEST_MAIN(TestRootView)
#include "tst_root_view.moc"
