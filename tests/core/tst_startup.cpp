#include "core/design_system/app_snackbar.h"
#include "core/registry/app_state.h"
#include "core/registry/service_registry.h"
#include "core/utils/write_causes.h"
#include "data/database/database_error.h"
#include "moved_clock.h"
#include "platform/preferences.h"
#include "presentation/shell/app_shell.h"
#include "service_fixture.h"
#include "services/auth/auth_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"
#include "startup.h"
#include "test_support.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <functional>
#include <optional>
#include <sqlite3.h>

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

// What stands in for a SlowService whose start failed: registered for good,
// the error's words kept.
SlowService* standIn(const QString& why)
{
    auto service = std::make_unique<SlowService>();
    service->setObjectName(why);
    return ServiceRegistry::instance().put(std::move(service), {}, true);
}

const QString kSettingsLabel = QStringLiteral("تهيئة الإعدادات...");
const QString kAuthLabel = QStringLiteral("التحقق من الهوية...");

// The program's settings and authentication steps on the fixture's shop;
// the other steps do nothing.
startup::Steps settingsAndAuth()
{
    const startup::Steps program = startup::programSteps();
    startup::Steps steps = quickSteps();
    steps.startSettings = program.startSettings;
    steps.startAuth = program.startAuth;
    return steps;
}

using StartClock = testsupport::MovedClock;

// A step held until the test lets it go, noting the splash's words as it
// began.
struct HeldStep {
    std::shared_ptr<QPromise<void>> gate = std::make_shared<QPromise<void>>();
    bool began = false;
    QString saidAtItsBeginning;
    std::function<QCoro::Task<>()> step()
    {
        gate->start();
        return [this]() -> QCoro::Task<> {
            began = true;
            saidAtItsBeginning = AppState::instance().loadingStatus();
            QFuture<void> released = gate->future();
            co_await released;
        };
    }
    void release() { gate->finish(); }
};

// One start-up task run by a test. However the test ends (a failed check
// returns at once), the task is ended before the test's own objects go:
// `letGo` lets go of whatever the test holds it on (a step, the clock) and
// the task is waited for. The next test then begins with no start-up under
// way and none followed on a clock that has gone. Declare it after what
// the task reads.
class StartUpRun {
public:
    StartUpRun(startup::Steps steps, std::function<void()> letGo)
        : m_letGo(std::move(letGo))
        , m_task(startup::initBackgroundServices(std::move(steps)))
    {
    }
    ~StartUpRun() { finish(); }
    // Lets go and waits for the task to end.
    void finish()
    {
        if (!m_task)
            return;
        m_letGo();
        QCoro::waitFor(std::move(*m_task));
        m_task.reset();
    }

private:
    std::function<void()> m_letGo;
    std::optional<QCoro::Task<>> m_task;
};

// A shop past its introduction, left signed in, on the fixture; no notice
// of an earlier case is left to tell.
void arrangeSignedInShop(testsupport::ServiceFixture& f)
{
    f.setRow(QStringLiteral("isFirstRun"), QStringLiteral("false"));
    f.setRow(QStringLiteral("is_logged_in"), QStringLiteral("true"));
    AppState::instance().takeStartupNotices();
}

// What the splash says once the program is said to be still starting.
const QString kStillStarting = QStringLiteral("ما زال البرنامج يبدأ، يرجى الانتظار: ");

// The time since this test program's first moments (its statics are made
// before `main`, after its process began).
const QElapsedTimer s_sinceTestBegan = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
}();

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Every test ends the start-up it began (StartUpRun).
        QVERIFY2(!startup::SlowStart::current(), "a start-up of an earlier test is still followed");
        ServiceRegistry::instance().reset();
        AppState::instance().setServicesReady(false);
        AppState::instance().setLoadingStatus(AppState::kInitialStatus);
    }

    void startInTimeIsRegistered()
    {
        auto task = startup::initService<SlowService>(
            kSettingsLabel, [] { return startAfter(10ms); }, standIn);
        SlowService* got = QCoro::waitFor(task);
        QVERIFY(got->initialised);
        QCOMPARE(ServiceRegistry::instance().find<SlowService>(), got);
        QCOMPARE(AppState::instance().loadingStatus(), kSettingsLabel);
    }

    // The start-up's fourth second, by its own clock, whichever step it
    // waits for then: before it the splash shows the step's label (or the
    // one before, for a step without one); from it, the words that the
    // program is still starting, naming the step; and a step begun after
    // it is named at once. The start is waited for all the same: the
    // service started is the one registered, and nothing stands in.
    void theSplashSaysWhyItWaitsFromTheFourthSecond_data()
    {
        QTest::addColumn<QString>("held"); // the step held at the mark
        QTest::addColumn<QString>("label"); // what shows before the mark
        QTest::addColumn<QString>("named"); // the step the words name
        QTest::newRow("opening the database")
            << "database" << AppState::kInitialStatus << QStringLiteral("فتح ملف بيانات المحل...");
        QTest::newRow("the settings") << "settings" << kSettingsLabel << kSettingsLabel;
        QTest::newRow("the repairs") << "repairs" << QStringLiteral("الربط السحابي...")
                                     << QStringLiteral("مراجعة بيانات المحل...");
    }
    void theSplashSaysWhyItWaitsFromTheFourthSecond()
    {
        QFETCH(QString, held);
        QFETCH(QString, label);
        QFETCH(QString, named);
        constexpr std::chrono::milliseconds fourSeconds(4000);
        StartClock clock;
        clock.now = fourSeconds - 1ms;
        startup::Steps steps = quickSteps();
        steps.sinceStart = clock.clock();
        HeldStep step;
        bool stoodIn = false;
        if (held == QLatin1String("database")) {
            steps.waitForDatabase = step.step();
        } else if (held == QLatin1String("repairs")) {
            steps.runRepairs = step.step();
        } else {
            // Through the guarded start, as the program starts its services.
            auto inner = step.step();
            steps.startSettings = [&, inner]() -> QCoro::Task<> {
                co_await startup::initService<SlowService>(
                    kSettingsLabel,
                    [inner]() -> QCoro::Task<SlowService*> {
                        auto service = std::make_unique<SlowService>();
                        co_await inner();
                        service->initialised = true;
                        co_return ServiceRegistry::instance().put(std::move(service));
                    },
                    [&stoodIn](const QString& why) {
                        stoodIn = true;
                        return standIn(why);
                    });
            };
        }
        // The step after the held one, begun once the mark has passed.
        bool nextBegan = false;
        QString saidAtTheNext;
        steps.startAuth = [&]() -> QCoro::Task<> {
            co_await startup::initService<SlowService>(
                kAuthLabel,
                [&]() -> QCoro::Task<SlowService*> {
                    nextBegan = true;
                    saidAtTheNext = AppState::instance().loadingStatus();
                    co_return static_cast<SlowService*>(nullptr);
                },
                standIn);
        };

        StartUpRun starting(steps, [&step] { step.release(); });
        QTRY_VERIFY(step.began);
        // A millisecond before the mark: the step's label, no words.
        QCOMPARE(step.saidAtItsBeginning, label);
        QCOMPARE(AppState::instance().loadingStatus(), label);
        QVERIFY(startup::SlowStart::current());
        QCOMPARE(startup::SlowStart::current()->saidAt(), -1ms);
        // The mark: the words, naming the step.
        clock.moveTo(fourSeconds);
        QTRY_COMPARE(AppState::instance().loadingStatus(), kStillStarting + named);
        QCOMPARE(startup::SlowStart::current()->saidAt(), fourSeconds);
        starting.finish();
        QVERIFY(AppState::instance().servicesReady());
        if (held == QLatin1String("settings")) {
            QVERIFY(!stoodIn);
            QVERIFY(ServiceRegistry::instance().find<SlowService>()->initialised);
        }
        if (held != QLatin1String("repairs")) {
            // The next step, after the mark, is named at once.
            QVERIFY(nextBegan);
            QCOMPARE(saidAtTheNext, kStillStarting + kAuthLabel);
        }
    }

    // The program's splash says it is still starting from the program's
    // fourth second, counted from the moment its process began (loading the
    // app library and making its first view take seconds on a busy
    // computer), not from the start-up task's beginning, nor the computer's.
    void theProgramsWordsCountFromItsOwnStart()
    {
        const startup::Steps steps = startup::programStartSteps();
        QVERIFY(steps.wordsClock);
        const std::chrono::milliseconds before(s_sinceTestBegan.elapsed());
        const std::chrono::milliseconds read = steps.wordsClock();
        const std::chrono::milliseconds after(s_sinceTestBegan.elapsed());
        QVERIFY2(read >= before, qPrintable(QStringLiteral("%1 ms < %2 ms").arg(read.count()).arg(before.count())));
        QVERIFY2(read <= after + 60s, qPrintable(QStringLiteral("%1 ms").arg(read.count())));
        QCOMPARE(startup::programClock() >= read, true);
    }

    // A start-up that begins past the patience on the words' clock (the
    // program took that long to load) says so at once, naming its first
    // step; the splash's minimum still counts on the start-up's own clock.
    void aStartBegunPastThePatienceSaysSoAtOnce()
    {
        StartClock words;
        words.now = 5000ms;
        StartClock own;
        startup::Steps steps = startup::defaultSteps();
        QCOMPARE(steps.minimumSplash, 2000ms);
        steps.sinceStart = own.clock();
        steps.wordsClock = words.clock();
        HeldStep database;
        steps.waitForDatabase = database.step();
        StartUpRun run(steps, [&] {
            database.release();
            own.moveTo(1h);
        });
        QTRY_VERIFY(database.began);
        QCOMPARE(database.saidAtItsBeginning, kStillStarting + QStringLiteral("فتح ملف بيانات المحل..."));
        QCOMPARE(startup::SlowStart::current()->saidAt(), 5000ms);
        database.release();
        const qsizetype before = own.reads.size();
        QTRY_VERIFY(own.reads.size() >= before + 2);
        QVERIFY(!AppState::instance().servicesReady());
        own.moveTo(2000ms);
        QTRY_VERIFY(AppState::instance().servicesReady());
        run.finish();
    }

    // Once the services are ready, a root view whose first screen is still
    // being made (its file loading) keeps the splash: that is the last step,
    // named from the fourth second like the others, and the start-up is
    // followed no further once the screen shows. With no root view, the
    // start-up ends with the services' readiness.
    void theFirstScreenIsTheLastStep_data()
    {
        QTest::addColumn<QString>("shown"); // what the root view shows as the services are ready
        QTest::newRow("the splash") << QStringLiteral("splash");
        QTest::newRow("no root view") << QString();
    }
    void theFirstScreenIsTheLastStep()
    {
        QFETCH(QString, shown);
        auto& state = AppState::instance();
        // Ends the start-up followed, on its clock: the clock goes after it.
        StartClock clock;
        state.setShownScreen(shown);
        const auto gone = qScopeGuard([] { AppState::instance().setShownScreen({}); });
        startup::Steps steps = quickSteps();
        steps.sinceStart = clock.clock();
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QVERIFY(state.servicesReady());
        if (shown.isEmpty()) {
            QVERIFY(!startup::SlowStart::current());
            return;
        }
        QVERIFY(startup::SlowStart::current());
        QCOMPARE(state.loadingStatus(), QStringLiteral("الربط السحابي..."));
        clock.moveTo(4000ms);
        QTRY_COMPARE(state.loadingStatus(), kStillStarting + QStringLiteral("عرض الشاشة الأولى..."));
        state.setShownScreen(QStringLiteral("main"));
        QVERIFY(!startup::SlowStart::current());
    }

    // A start that fails: what the fallback makes of the error's words
    // stands in, registered for good.
    void aFailedStartGivesWhatStandsIn()
    {
        DebugLines lines;
        SlowService* got = QCoro::waitFor(startup::initService<SlowService>(
            kAuthLabel, [] { return startAfter(1ms, true); }, standIn));
        QVERIFY(!got->initialised);
        // The fallback is given the cause in the user's words: none known.
        QCOMPARE(got->objectName(), causes::kUnknown);
        QCOMPARE(ServiceRegistry::instance().find<SlowService>(), got);
        QVERIFY(DebugLines::s_lines.contains(QStringLiteral("ERROR in التحقق من الهوية...: disk on fire")));
        QCOMPARE(ServiceRegistry::instance().kindOf(QStringLiteral("SlowService")),
                 RegistrationKind::PermanentInstance);
    }

    // A shop past its introduction, signed in, with its app lock and
    // protected actions on, on a computer so busy that the settings' or the
    // sign-in's rows take longer than the patience (the data service's
    // worker held until the splash says the program is still starting):
    // the session runs on the shop's own choices, and nothing stands in.
    void aSlowStartKeepsTheShopsChoices_data()
    {
        QTest::addColumn<QString>("slow"); // the step whose rows are held
        QTest::newRow("the settings") << kSettingsLabel;
        QTest::newRow("the sign-in") << kAuthLabel;
    }
    void aSlowStartKeepsTheShopsChoices()
    {
        QFETCH(QString, slow);
        testsupport::ServiceFixture f;
        arrangeSignedInShop(f);
        f.setRow(QStringLiteral("isAppLockEnabled"), QStringLiteral("true"));
        f.setRow(QStringLiteral("isProtectedActionsEnabled"), QStringLiteral("true"));

        // As its step begins, the data service's worker is held and the
        // start-up's clock passes its patience; the worker goes on once the
        // splash has said the program is still starting.
        std::shared_ptr<QSemaphore> gate;
        bool saidStillStarting = false;
        StartClock clock;
        QObject context;
        connect(&AppState::instance(), &AppState::loadingStatusChanged, &context, [&] {
            const QString status = AppState::instance().loadingStatus();
            if (status == slow) {
                gate = f.holdWorker();
                QTimer::singleShot(0, &context, [&clock] { clock.moveTo(1h); });
            } else if (gate && status == startup::stillStartingText(slow)) {
                saidStillStarting = true;
                gate->release();
            }
        });
        const auto released = qScopeGuard([&gate] {
            if (gate)
                gate->release();
        });
        startup::Steps steps = settingsAndAuth();
        steps.sinceStart = clock.clock();
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QVERIFY(saidStillStarting);
        QVERIFY(AppState::instance().servicesReady());

        auto& registry = ServiceRegistry::instance();
        auto* settings = registry.find<SettingsService>();
        QCOMPARE(settings->isFirstRun(), false);
        QCOMPARE(settings->isAppLockEnabled(), true);
        QCOMPARE(settings->isProtectedActionsEnabled(), true);
        QVERIFY(!settings->protectionsHeld());
        QCOMPARE(registry.find<AuthService>()->isLoggedIn(), true);
        QCOMPARE(AppState::instance().takeStartupNotices(), QStringList());
        f.settle();
    }

    // Rows that cannot be read (an error, not slowness): every protection
    // stays on, the introduction is not shown, the sign-in asks the
    // password, and the first screen says what could not be read and why.
    void unreadableRowsKeepEveryProtection_data()
    {
        QTest::addColumn<QString>("failure"); // the table gone, else what the settings' start throws
        QTest::addColumn<QStringList>("told"); // words of each notice
        QTest::addColumn<QString>("cause"); // the cause each says, in the user's words
        const QStringList settingsAndSignIn{QStringLiteral("تعذرت قراءة إعدادات المحل"),
                                            QStringLiteral("تعذرت قراءة بيانات الدخول")};
        const QStringList settingsAlone{QStringLiteral("تعذرت قراءة إعدادات المحل")};
        QTest::newRow("the settings table gone")
            << "table gone" << settingsAndSignIn
            << QStringLiteral("ملف بيانات المحل ليس على الصورة التي يقرؤها البرنامج (جدول أو عمود ناقص أو مختلف)");
        QTest::newRow("the settings alone: a disk error") << "disk error" << settingsAlone << causes::kDiskFailed;
        QTest::newRow("the settings alone: a value of another kind")
            << "value" << settingsAlone
            << QStringLiteral("قيمة محفوظة في ملف بيانات المحل ليست من النوع الذي يقرؤه البرنامج");
        QTest::newRow("the settings alone: a failure of no known cause")
            << "unknown" << settingsAlone << causes::kUnknown;
    }
    void unreadableRowsKeepEveryProtection()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, told);
        QFETCH(QString, cause);
        AppShell& shell = AppShell::instance();
        AppSnackbar::instance().dismiss();
        const auto dismissed = qScopeGuard([] { AppSnackbar::instance().dismiss(); });
        testsupport::ServiceFixture f;
        arrangeSignedInShop(f);
        startup::Steps steps = settingsAndAuth();
        if (failure == QLatin1String("table gone")) {
            f.exec(QStringLiteral("ALTER TABLE system_settings RENAME TO system_settings_gone"));
        } else {
            steps.startSettings = [failure, path = f.dbPath]() -> QCoro::Task<> {
                co_await startup::initService<SettingsService>(
                    kSettingsLabel,
                    [failure, path]() -> QCoro::Task<SettingsService*> {
                        if (failure == QLatin1String("disk error"))
                            throw DatabaseError(DatabaseError::Kind::Sqlite, DatabaseError::Act::Read, path,
                                                causes::kDiskFailed, SQLITE_IOERR);
                        if (failure == QLatin1String("value"))
                            throw DatabaseError(DatabaseError::Kind::Read,
                                                QStringLiteral("Cannot read the stored value \"x\" as integer"));
                        throw std::runtime_error("disk on fire");
                        co_return nullptr;
                    },
                    fallbackSettingsService);
            };
        }
        QCoro::waitFor(startup::initBackgroundServices(steps));

        auto& registry = ServiceRegistry::instance();
        auto* settings = registry.find<SettingsService>();
        QVERIFY(settings->protectionsHeld());
        QCOMPARE(settings->isAppLockEnabled(), true);
        QCOMPARE(settings->isProtectedActionsEnabled(), true);
        QCOMPARE(settings->isPrivacyModeEnabled(), true);
        QCOMPARE(settings->isFirstRun(), false);
        QCOMPARE(registry.kindOf(QStringLiteral("SettingsService")), RegistrationKind::PermanentInstance);
        QCOMPARE(registry.find<AuthService>()->isLoggedIn(), false);
        QCOMPARE(shell.firstScreen(), QStringLiteral("login"));
        // Said on the first screen, once.
        QVERIFY(AppSnackbar::instance().isShowing());
        const QString said = AppSnackbar::instance().message();
        for (const QString& words : told)
            QVERIFY2(said.contains(words), qPrintable(said));
        QCOMPARE(said.count(QStringLiteral("السبب: ")), told.size());
        QCOMPARE(said.count(QStringLiteral("السبب: ") + cause), told.size());
        // The engine's own words stay in the log.
        for (const char* english : {"no such table", "disk on fire", "Cannot read"})
            QVERIFY2(!said.contains(QLatin1String(english)), qPrintable(said));
        QCOMPARE(AppState::instance().takeStartupNotices(), QStringList());
        f.settle();
    }

    // A protection's row that cannot be read (a blob, a text that is no
    // yes or no) keeps that protection on, as unreadable settings do, and
    // the first screen says so; the row is left as it is. A signed-in shop
    // whose app lock is so kept opens on the lock.
    void aProtectionRowThatCannotBeReadStaysOn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("valueSql"); // the value as SQL
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("told"); // the protection's name, empty: no notice
        const QString lock = QStringLiteral("isAppLockEnabled");
        QTest::newRow("app lock: a blob") << lock << "X'00FF80'" << true << QStringLiteral("قفل التطبيق");
        QTest::newRow("app lock: yes") << lock << "'yes'" << true << QStringLiteral("قفل التطبيق");
        QTest::newRow("app lock: TRUE") << lock << "'TRUE'" << true << QStringLiteral("قفل التطبيق");
        QTest::newRow("app lock: 0") << lock << "'0'" << true << QStringLiteral("قفل التطبيق");
        QTest::newRow("app lock: empty") << lock << "''" << true << QStringLiteral("قفل التطبيق");
        QTest::newRow("app lock: false") << lock << "'false'" << false << QString();
        QTest::newRow("app lock: true") << lock << "'true'" << true << QString();
        QTest::newRow("protected actions: on")
            << QStringLiteral("isProtectedActionsEnabled") << "'on'" << true << QStringLiteral("حماية العمليات");
        QTest::newRow("privacy mode: a blob")
            << QStringLiteral("isPrivacyModeEnabled") << "X'74727565'" << true << QStringLiteral("وضع الخصوصية");
    }
    void aProtectionRowThatCannotBeReadStaysOn()
    {
        QFETCH(QString, key);
        QFETCH(QString, valueSql);
        QFETCH(bool, on);
        QFETCH(QString, told);
        AppShell& shell = AppShell::instance();
        AppSnackbar::instance().dismiss();
        const auto dismissed = qScopeGuard([] { AppSnackbar::instance().dismiss(); });
        testsupport::ServiceFixture f;
        arrangeSignedInShop(f);
        f.setRow(QStringLiteral("local_password_hash"), AuthService::saltedDigest(QStringLiteral("own-pass")));
        f.exec(QStringLiteral("INSERT OR REPLACE INTO system_settings(\"key\", value) VALUES(?, %1)").arg(valueSql),
               {key});
        const QVariant stored =
            f.scalar(QStringLiteral("SELECT quote(value) FROM system_settings WHERE \"key\" = ?"), {key});
        QCoro::waitFor(startup::initBackgroundServices(settingsAndAuth()));

        auto& registry = ServiceRegistry::instance();
        auto* settings = registry.find<SettingsService>();
        const QHash<QString, bool> protections{
            {QStringLiteral("isAppLockEnabled"), settings->isAppLockEnabled()},
            {QStringLiteral("isProtectedActionsEnabled"), settings->isProtectedActionsEnabled()},
            {QStringLiteral("isPrivacyModeEnabled"), settings->isPrivacyModeEnabled()}};
        for (auto it = protections.cbegin(); it != protections.cend(); ++it)
            QCOMPARE(it.value(), it.key() == key && on);
        QVERIFY(!settings->protectionsHeld());
        // The row is as it was.
        QCOMPARE(f.scalar(QStringLiteral("SELECT quote(value) FROM system_settings WHERE \"key\" = ?"), {key}), stored);
        auto* auth = registry.find<AuthService>();
        QCOMPARE(auth->isLoggedIn(), true);
        QCOMPARE(auth->isLockShowing(), key == QLatin1String("isAppLockEnabled") && on);
        QCOMPARE(shell.firstScreen(), QStringLiteral("main"));
        if (told.isEmpty()) {
            QVERIFY(!AppSnackbar::instance().isShowing());
        } else {
            QVERIFY(AppSnackbar::instance().isShowing());
            const QString said = AppSnackbar::instance().message();
            QVERIFY2(said.contains(QStringLiteral("تعذرت قراءة إعداد «%1»").arg(told)), qPrintable(said));
            QVERIFY2(said.contains(QStringLiteral("السبب: ")), qPrintable(said));
        }
        f.settle();
    }

    // A preferences file that cannot be read: the receipt printer's paper
    // width is back at its default for the session, and the first screen
    // says so, naming the file.
    void unreadablePreferencesAreTold()
    {
        const QString path = Preferences::instance().filePath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("{\"thermal_paper_size\": 5");
        }
        const auto removed = qScopeGuard([path] { QFile::remove(path); });
        AppShell::instance();
        AppSnackbar::instance().dismiss();
        const auto dismissed = qScopeGuard([] { AppSnackbar::instance().dismiss(); });
        AppState::instance().takeStartupNotices();
        startup::Steps steps = quickSteps();
        steps.startThermal = startup::programSteps().startThermal;
        QCoro::waitFor(startup::initBackgroundServices(steps));
        QCOMPARE(ThermalReceiptService::instance()->paperSize(), ThermalReceiptService::kDefaultPaperSize);
        QVERIFY(AppSnackbar::instance().isShowing());
        const QString said = AppSnackbar::instance().message();
        QVERIFY2(said.contains(causes::pathInText(path)), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("عرض ورق الطابعة الحرارية إلى 80 مم")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("السبب: محتوى الملف ليس بالصيغة التي يحفظها البرنامج فيه")),
                 qPrintable(said));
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
                    label, [] { return startAfter(1ms); }, standIn);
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

    // A start whose steps all end at once keeps the splash until the
    // start-up's clock says its minimum passed: the services are not ready
    // while the clock stands short of it, however often it is read.
    void fastStartStillKeepsSplashForTheMinimum()
    {
        startup::Steps steps = startup::defaultSteps();
        QCOMPARE(steps.minimumSplash, 2000ms);
        QCOMPARE(startup::programSteps().minimumSplash, 2000ms);
        StartClock clock;
        steps.sinceStart = clock.clock();
        bool repaired = false;
        steps.runRepairs = [&repaired]() -> QCoro::Task<> {
            repaired = true;
            co_return;
        };
        std::optional<std::chrono::milliseconds> readyAt;
        QObject context;
        connect(&AppState::instance(), &AppState::servicesReadyChanged, &context, [&readyAt, &clock] {
            if (AppState::instance().servicesReady())
                readyAt = clock.now;
        });

        StartUpRun task(steps, [&clock] { clock.moveTo(1h); });
        QVERIFY(repaired);
        clock.moveTo(1999ms);
        // Read at 1999 ms twice more (the wait looked again, and again): not
        // ready yet.
        const qsizetype before = clock.reads.count(1999ms);
        QTRY_VERIFY(clock.reads.count(1999ms) >= before + 2);
        QVERIFY(!AppState::instance().servicesReady());
        QVERIFY(!readyAt);

        clock.moveTo(2000ms);
        QTRY_VERIFY(AppState::instance().servicesReady());
        QVERIFY(readyAt);
        QCOMPARE(*readyAt, 2000ms);
        task.finish();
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

        void* engine = mervato_engine_create(&window, 0, nullptr);
        QVERIFY(engine);
        const auto destroy = qScopeGuard([engine] { mervato_engine_destroy(engine); });
        QCOMPARE(s_itemsAtTaskStart, QList<qsizetype>{0});
        QCOMPARE(window.contentItem()->childItems().size(), 1);
        QVERIFY(!AppState::instance().servicesReady());

        mervato_engine_first_frame(engine);
        QTRY_VERIFY_WITH_TIMEOUT(AppState::instance().servicesReady(), 20000);
        QCOMPARE(s_itemsAtTaskStart, QList<qsizetype>{0});
        // The first screen (loaded in the background after the first frame)
        // shows before the view goes.
        auto* first = window.contentItem()->findChild<QQuickItem*>(QStringLiteral("firstScreen"));
        QVERIFY(first);
        QTRY_COMPARE_WITH_TIMEOUT(first->property("shown").toString(), QStringLiteral("onboarding"), 20000);
    }

    // The cloud step's error ends the start-up at once: the services are
    // ready while the start-up's clock still stands at its beginning, short
    // of the splash's minimum.
    void errorInCloudStepEndsAtOnceAndStillReady()
    {
        DebugLines lines;
        startup::Steps steps = startup::defaultSteps(); // 2 s minimum, which must be skipped
        StartClock clock;
        steps.sinceStart = clock.clock();
        bool repaired = false;
        steps.registerCloudServices = [] { throw std::runtime_error("no network stack"); };
        steps.runRepairs = [&repaired]() -> QCoro::Task<> {
            repaired = true;
            co_return;
        };
        StartUpRun task(steps, [&clock] { clock.moveTo(1h); });
        QTRY_VERIFY(AppState::instance().servicesReady());
        QCOMPARE(clock.now, 0ms);
        task.finish();
        QVERIFY(!repaired);
        QVERIFY(DebugLines::s_lines.contains(QStringLiteral("CRITICAL INITIALIZATION ERROR: no network stack")));
        QVERIFY(std::any_of(DebugLines::s_lines.cbegin(), DebugLines::s_lines.cend(),
                            [](const QString& l) { return l.startsWith(QLatin1String("Stack Trace: ")); }));
        QVERIFY(AppState::instance().servicesReady());
    }
};

MERVATO_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
