#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "core/utils/write_causes.h"
#include "data/database/database_error.h"
#include "moved_clock.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup_service.h"
#include "services/database/database_service.h"
#include "services/drive/google_drive_service.h"
#include "services/settings/settings_service.h"
#include "startup.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <optional>

using namespace mervato;
using namespace std::chrono_literals;

using TestClock = testsupport::MovedClock;

class TestAppShell : public QObject {
    Q_OBJECT

private slots:
    void firstScreenChoice_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("firstRun");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("screen");
        QTest::newRow("starting") << false << false << true << false << "splash";
        QTest::newRow("first run wins over signed in") << true << true << true << false << "onboarding";
        QTest::newRow("first run") << true << true << false << false << "onboarding";
        QTest::newRow("signed in") << true << false << true << false << "main";
        QTest::newRow("signed out") << true << false << false << false << "login";
        QTest::newRow("data file not opened, still starting") << false << true << false << true << "splash";
        QTest::newRow("data file not opened") << true << true << true << true << "failed";
    }
    void firstScreenChoice()
    {
        QFETCH(bool, ready);
        QFETCH(bool, firstRun);
        QFETCH(bool, loggedIn);
        QFETCH(bool, failed);
        QFETCH(QString, screen);
        QCOMPARE(AppShell::chooseFirstScreen(ready, firstRun, loggedIn, failed), screen);
    }

    void failureMessagesSayWhatHappenedAndThatNothingChanged_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("a newer version")
            << int(DatabaseError::Kind::SchemaTooNew)
            << "ملف بيانات المحل من إصدار أحدث من هذا البرنامج (إصدار البيانات 40، وهذا البرنامج يفتح حتى الإصدار 31)";
        // A failure the system gave no cause for (the program's own): the
        // engine's words, after what the file may be.
        QTest::newRow("a fault of the program's own")
            << int(DatabaseError::Kind::Sqlite) << "قد يكون تالفاً أو ليس ملف بيانات لهذا البرنامج";
    }
    void failureMessagesSayWhatHappenedAndThatNothingChanged()
    {
        QFETCH(int, kind);
        QFETCH(QString, says);
        const QString path = QStringLiteral("/home/shop/Documents/mervato.db.sqlite");
        const QString text = databaseFailureMessage(
            std::make_exception_ptr(DatabaseError(DatabaseError::Kind(kind),
                                                  kind == int(DatabaseError::Kind::SchemaTooNew)
                                                      ? DatabaseError::schemaTooNewText(40, 31)
                                                      : QStringLiteral("no such table: products"),
                                                  1, 40)),
            path);
        QVERIFY2(text.contains(says), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("لم يتغير شيء في الملف")));
        // Read from its root inside the Arabic text.
        QVERIFY2(text.contains(causes::pathInText(path)), qPrintable(text));
    }

    // The shop's file as the program opens it at start, of a kind that
    // holds no shop, or a shop's file that could not be opened: the first
    // screen says that the opening failed, why (once), which file (once),
    // and that nothing changed (once); a file that is no shop is not
    // offered a backup as its mend. The file is left as it was.
    void aShopFileThatDoesNotOpenSaysWhy_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder in the file's place
        QTest::addColumn<QString>("cause");
        QTest::newRow("4 KiB of x") << QByteArray(4096, 'x') << "الملف ليس ملف بيانات محل، فمحتواه ليس قاعدة بيانات";
        QTest::newRow("a spreadsheet") << QByteArray("PK\x03\x04") + QByteArray(8192, '\0')
                                       << "الملف ليس ملف بيانات محل، فمحتواه ليس قاعدة بيانات";
        QTest::newRow("a folder in its place") << QByteArray() << "يوجد مجلد بهذا الاسم في مكان الملف";
    }
    void aShopFileThatDoesNotOpenSaysWhy()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, cause);
        const QString path = testsupport::freshDir(QStringLiteral("noshop")) + QStringLiteral("/mervato.db.sqlite");
        if (content.isEmpty()) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        std::exception_ptr failure;
        {
            AppDatabase database(path);
            try {
                database.open().waitForFinished();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        QVERIFY(failure);
        const QString text = databaseFailureMessage(failure, path);

        QVERIFY2(text.startsWith(QStringLiteral("تعذر فتح ملف بيانات المحل")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("السبب: ") + cause), qPrintable(text));
        QCOMPARE(text.count(path), 1);
        QCOMPARE(text.count(QStringLiteral("لم يتغير شيء")), 1);
        QCOMPARE(text.count(QStringLiteral("السبب")), 1);
        QVERIFY2(!text.contains(QStringLiteral("تعذر الحفظ")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("نسخة احتياطية")), qPrintable(text));
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    void followsTheServices()
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        AppState::instance().setServicesReady(false);
        auto& shell = AppShell::instance();
        registerStartupServices();
        QCoro::waitFor(startup::initBackgroundServices([] {
            auto steps = startup::programSteps();
            steps.minimumSplash = 0ms;
            return steps;
        }()));
        QCOMPARE(shell.firstScreen(), QStringLiteral("onboarding")); // a new installation
        registry.find<SettingsService>()->setFirstRunCompleted();
        QCOMPARE(shell.firstScreen(), QStringLiteral("login"));
        auto* auth = registry.find<AuthService>();
        const auto message = QCoro::waitFor(auth->login(auth->initialPassword()));
        QVERIFY(!message);
        QCOMPARE(shell.firstScreen(), QStringLiteral("main"));
        auth->logout();
        QCOMPARE(shell.firstScreen(), QStringLiteral("login"));
        registry.find<DatabaseService>()->flush().waitForFinished();
    }

    void registrationsInOrder()
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        registerStartupServices();
        const QStringList controllers{"MainController",         "PeopleController",    "PurchasesController",
                                      "FinanceController",      "InventoryController", "SalesController",
                                      "SalesHistoryController", "DashboardController", "CategoryController",
                                      "AnalyticsController",    "QuotationsController"};
        QCOMPARE(
            registry.registrations(),
            QStringList({"DatabaseService", "CurrencyService", "ThemeService", "ThermalReceiptService", "PdfService"})
                + controllers);
        // Nothing but the services given at once exists before a screen asks.
        for (const QString& name : controllers) {
            QVERIFY2(!registry.hasInstanceName(name), qPrintable(name));
            QCOMPARE(registry.kindOf(name), RegistrationKind::RecreatingFactory);
        }
        QVERIFY(!registry.hasInstanceName(QStringLiteral("PdfService")));
        QCOMPARE(registry.kindOf(QStringLiteral("ThermalReceiptService")), RegistrationKind::PermanentInstance);

        // The start-up task adds the settings, authentication, cloud-drive and
        // backup services, the last two made at once.
        QCoro::waitFor(startup::initBackgroundServices([] {
            auto steps = startup::programSteps();
            steps.minimumSplash = 0ms;
            return steps;
        }()));
        const QStringList added = registry.registrations().mid(16);
        QCOMPARE(added, (QStringList{"SettingsService", "AuthService", "GoogleDriveService", "BackupService"}));
        QVERIFY(registry.hasInstanceName(QStringLiteral("GoogleDriveService")));
        QVERIFY(registry.hasInstanceName(QStringLiteral("BackupService")));

        // Every controller can be made once the services are up.
        for (const QString& name : controllers)
            QVERIFY2(registry.findByName(name), qPrintable(name));
        registry.find<DatabaseService>()->flush().waitForFinished();
        registry.reset();
    }

    void restartRebuildsEverything()
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        registerStartupServices();
        QCoro::waitFor(startup::initBackgroundServices([] {
            auto steps = startup::programSteps();
            steps.minimumSplash = 0ms;
            return steps;
        }()));
        QPointer<QObject> oldDatabase = registry.find<DatabaseService>();
        registry.find<MainController>()->navigateTo(2);
        QPointer<QObject> oldSettings = registry.find<SettingsService>();
        QSignalSpy ready(&AppState::instance(), &AppState::servicesReadyChanged);
        QSignalSpy closeAll(&AppShell::instance(), &AppShell::closeAllRequested);

        // The services are ready again only once the restart's clock reads
        // its minimum wait.
        TestClock clock;
        clock.now = 299ms;
        std::optional<std::chrono::milliseconds> readyAt;
        QObject context;
        connect(&AppState::instance(), &AppState::servicesReadyChanged, &context, [&readyAt, &clock] {
            if (AppState::instance().servicesReady())
                readyAt = clock.now;
        });
        QCoro::Task<> restarting = AppShell::instance().restartApp(300ms, clock.clock());
        QVERIFY(AppShell::instance().restarting());
        // Each step looks at the clock once as it begins; the wait, a
        // millisecond short of its mark, looks at it again and again.
        QTRY_VERIFY(clock.reads.count(299ms) >= 12);
        QVERIFY(!AppState::instance().servicesReady());
        QVERIFY(AppShell::instance().restarting());
        QVERIFY(!readyAt);
        clock.moveTo(300ms);
        QCoro::waitFor(std::move(restarting));
        QVERIFY(AppState::instance().servicesReady());
        QVERIFY(readyAt);
        QCOMPARE(*readyAt, 300ms);
        QCOMPARE(ready.count(), 2); // false, then true
        QCOMPARE(closeAll.count(), 2);
        QVERIFY(oldSettings.isNull());
        QVERIFY(oldDatabase.isNull()); // disposed, its connection closed
        QVERIFY(registry.find<DatabaseService>()->db().getDatabasePath().endsWith(QLatin1String("mervato.db.sqlite")));
        QVERIFY(registry.isRegistered<SettingsService>());
        QVERIFY(registry.isRegistered<AuthService>());
        QCOMPARE(registry.find<MainController>()->currentIndex(), 0); // a new main controller
        QVERIFY(!AppShell::instance().restarting());
        // The cloud services wait to be asked for after a restart.
        QVERIFY(registry.isRegistered<GoogleDriveService>());
        QVERIFY(registry.isRegistered<BackupService>());
        QVERIFY(!registry.hasInstance<GoogleDriveService>());
        QVERIFY(!registry.hasInstance<BackupService>());
    }

    void restartOnUnreadableDatabaseRegistersFallbacks()
    {
        auto& registry = ServiceRegistry::instance();
        registry.reset();
        // The restored file is not a database at all.
        QFile file(testsupport::documentsDir() + QStringLiteral("/mervato.db.sqlite"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
        file.close();
        QCoro::waitFor(AppShell::instance().restartApp(0ms));
        QVERIFY(AppState::instance().servicesReady());
        QVERIFY(registry.isRegistered<SettingsService>());
        QVERIFY(registry.isRegistered<AuthService>());
        // What stands in keeps every protection on and asks the password.
        QVERIFY(registry.find<SettingsService>()->protectionsHeld());
        QVERIFY(registry.find<SettingsService>()->isAppLockEnabled());
        QVERIFY(!registry.find<AuthService>()->isLoggedIn());
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("login"));
        registry.reset();
        QFile::remove(file.fileName());
    }

    // No service outlives the application object (a case that failed, or
    // ran alone, may leave them).
    void cleanupTestCase() { ServiceRegistry::instance().reset(); }
};

MERVATO_TEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
