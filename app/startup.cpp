#include "startup.h"

#include "core/utils/log_categories.h"
#include "core/utils/write_causes.h"
#include "platform/preferences.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/people/people_controller.h"
#include "presentation/pos/sales_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/reports/analytics_controller.h"
#include "presentation/reports/dashboard_controller.h"
#include "presentation/sales/quotations_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup_service.h"
#include "services/database/database_service.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/drive/google_drive_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"
#include "services/settings/theme_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <new>

namespace mervato {

void registerStartupServices(CloudServices cloud)
{
    auto& r = ServiceRegistry::instance();
    // Services that screens read from the first frame on.
    r.put(std::make_unique<DatabaseService>());
    r.put(std::make_unique<CurrencyService>());
    r.put(std::make_unique<ThemeService>());
    r.put(std::make_unique<ThermalReceiptService>(), {}, true);
    r.lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
    if (cloud == CloudServices::OnFirstUse) {
        // After a restore the automatic backup is planned again only when
        // something asks for the backup service.
        r.lazyPut<GoogleDriveService>([] { return std::make_unique<GoogleDriveService>(); }, {}, false, true);
        r.lazyPut<BackupService>([] { return std::make_unique<BackupService>(); }, {}, false, true);
    }
    // Controllers: made when a screen first asks, made again after disposal.
    r.lazyPut<MainController>([] { return std::make_unique<MainController>(); }, {}, true);
    r.lazyPut<PeopleController>([] { return std::make_unique<PeopleController>(); }, {}, true);
    r.lazyPut<PurchasesController>([] { return std::make_unique<PurchasesController>(); }, {}, true);
    r.lazyPut<FinanceController>([] { return std::make_unique<FinanceController>(); }, {}, true);
    r.lazyPut<InventoryController>([] { return std::make_unique<InventoryController>(); }, {}, true);
    r.lazyPut<SalesController>([] { return std::make_unique<SalesController>(); }, {}, true);
    r.lazyPut<SalesHistoryController>([] { return std::make_unique<SalesHistoryController>(); }, {}, true);
    r.lazyPut<DashboardController>([] { return std::make_unique<DashboardController>(); }, {}, true);
    r.lazyPut<CategoryController>([] { return std::make_unique<CategoryController>(); }, {}, true);
    // The reports screens take it through their page scope, which disposes it
    // with the page; the next visit makes a fresh one.
    // The reports centre shows the per-supplier report's total profit
    // only: its loads make the report's rows while the report's own page is
    // open, which asks for them. Its figures are read while one of the two
    // screens is in sight: one made by a refresh after an expense, or left
    // under another page, reads nothing until a screen shows it.
    r.lazyPut<AnalyticsController>(
        [] {
            auto reports = std::make_unique<AnalyticsController>();
            reports->setSupplierRowsWanted(false);
            reports->setReadsOnlyWhileShown(true);
            return reports;
        },
        {}, true);
    r.lazyPut<QuotationsController>([] { return std::make_unique<QuotationsController>(); }, {}, true);
}

void registerCloudServices()
{
    auto& r = ServiceRegistry::instance();
    // The drive restores its sign-in before the backup service plans the
    // automatic backup that uses it.
    r.put(std::make_unique<GoogleDriveService>());
    r.put(std::make_unique<BackupService>());
}

QCoro::Task<SettingsService*> startSettingsService()
{
    auto service = std::make_unique<SettingsService>();
    SettingsService* raw = service.get();
    co_await raw->init();
    co_return ServiceRegistry::instance().put(std::move(service));
}

QCoro::Task<AuthService*> startAuthService()
{
    auto service = std::make_unique<AuthService>();
    AuthService* raw = service.get();
    co_await raw->init();
    co_return ServiceRegistry::instance().put(std::move(service));
}

// Registers `service`, standing in for one whose reading failed, and has
// the first screen say what that means (`meaning`) and why.
template <class T>
T* standIn(std::unique_ptr<T> service, const QString& meaning, const QString& why)
{
    AppState::instance().addStartupNotice(
        meaning
        + QStringLiteral(" أعد تشغيل البرنامج، وإن تكررت هذه الرسالة فاستعد نسخة احتياطية.\nالسبب: %1").arg(why));
    return ServiceRegistry::instance().put(std::move(service), {}, true);
}

SettingsService* fallbackSettingsService(const QString& why)
{
    auto settings = std::make_unique<SettingsService>();
    settings->holdProtections();
    return standIn(std::move(settings),
                   QStringLiteral("تعذرت قراءة إعدادات المحل من ملف بياناته، لذلك بقي قفل التطبيق والإجراءات المحمية "
                                  "ووضع الخصوصية مفعّلة في هذه الجلسة، وتُطلب كلمة المرور للدخول. لم يتغير شيء من "
                                  "الإعدادات المحفوظة."),
                   why);
}

AuthService* fallbackAuthService(const QString& why)
{
    auto auth = std::make_unique<AuthService>();
    auth->startUnread();
    return standIn(std::move(auth),
                   QStringLiteral("تعذرت قراءة بيانات الدخول من ملف بيانات المحل، لذلك تُطلب كلمة المرور للدخول، ولا "
                                  "تُعدَّل بيانات المحل (الاسم والشعار) في هذه الجلسة."),
                   why);
}

namespace startup {

QString stillStartingText(const QString& name)
{
    return QString::fromUtf16(start::kStillStarting) + name;
}

std::chrono::milliseconds programClock()
{
    if (const std::optional<std::chrono::milliseconds> since = start::sinceProcessStart())
        return *since;
    static const QElapsedTimer firstRead = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return std::chrono::milliseconds(firstRead.elapsed());
}

namespace {
QCoro::Task<> nothingToDo()
{
    co_return;
}

const QString kSettingsLabel = QStringLiteral("تهيئة الإعدادات...");
const QString kAuthLabel = QStringLiteral("التحقق من الهوية...");
const QString kThermalLabel = QStringLiteral("إعداد الطابعة...");
const QString kCloudLabel = QStringLiteral("الربط السحابي...");
// Steps without a label of their own (the splash keeps the one before),
// named once the program is said to be still starting.
const QString kDatabaseStep = QStringLiteral("فتح ملف بيانات المحل...");
const QString kRepairsStep = QStringLiteral("مراجعة بيانات المحل...");
const QString kFirstScreenStep = QStringLiteral("عرض الشاشة الأولى...");

SlowStart* s_slowStart = nullptr;
} // namespace

SlowStart::SlowStart(std::chrono::milliseconds patience, ElapsedClock sinceStart)
    : QObject(&AppState::instance())
    , m_patience(patience)
    , m_sinceStart(std::move(sinceStart))
{
    m_started.start();
    if (!m_sinceStart)
        m_sinceStart = [this] { return std::chrono::milliseconds(m_started.elapsed()); };
    // A precise timer: the words come at the mark, not up to 5% before it
    // (the check then waits again for what is left).
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SlowStart::check);
    auto& state = AppState::instance();
    // Ready: the first screen is made now, or (its file still loading) the
    // splash stays until it is: that is the last step. Not ready any more
    // (a restart), or no root view to show a screen: the end.
    connect(&state, &AppState::servicesReadyChanged, this, [this] {
        auto& state = AppState::instance();
        if (state.servicesReady() && state.shownScreen() == QLatin1String("splash"))
            enter({}, kFirstScreenStep);
        else
            end();
    });
    connect(&state, &AppState::shownScreenChanged, this, [this] {
        auto& state = AppState::instance();
        if (state.servicesReady() && state.shownScreen() != QLatin1String("splash"))
            end();
    });
}

void SlowStart::begin(std::chrono::milliseconds patience, ElapsedClock sinceStart)
{
    if (s_slowStart)
        s_slowStart->end();
    s_slowStart = new SlowStart(patience, std::move(sinceStart));
}

SlowStart* SlowStart::current()
{
    return s_slowStart;
}

void SlowStart::step(const QString& label, const QString& name)
{
    if (s_slowStart) {
        s_slowStart->enter(label, name);
    } else if (!label.isEmpty()) {
        AppState::instance().setLoadingStatus(label);
    }
}

void SlowStart::enter(const QString& label, const QString& name)
{
    if (name == m_name)
        return;
    const std::chrono::milliseconds now = m_sinceStart();
    if (m_stepSaid) {
        qCDebug(lcStartup).noquote()
            << QStringLiteral("SLOW: %1 - done after %2 ms.").arg(m_name).arg((now - m_stepBegan).count());
    }
    m_name = name;
    m_stepBegan = now;
    m_stepSaid = false;
    if (!label.isEmpty() && now < m_patience)
        AppState::instance().setLoadingStatus(label);
    check();
}

void SlowStart::check()
{
    const std::chrono::milliseconds now = m_sinceStart();
    if (now < m_patience) {
        m_timer.start(m_patience - now);
        return;
    }
    if (m_stepSaid)
        return;
    m_stepSaid = true;
    if (m_saidAt.count() < 0)
        m_saidAt = now;
    qCDebug(lcStartup).noquote()
        << QStringLiteral("SLOW: %1 - still waiting for it, %2 ms into the start-up.").arg(m_name).arg(now.count());
    AppState::instance().setLoadingStatus(stillStartingText(m_name));
    AppState::instance().setStillStarting(true);
}

void SlowStart::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (s_slowStart == this)
        s_slowStart = nullptr;
    AppState::instance().setStillStarting(false);
    m_timer.stop();
    if (m_stepSaid) {
        qCDebug(lcStartup).noquote()
            << QStringLiteral("SLOW: %1 - done after %2 ms.").arg(m_name).arg((m_sinceStart() - m_stepBegan).count());
    }
    deleteLater();
}

namespace {

QCoro::Task<> waitForDatabase()
{
    auto* database = ServiceRegistry::instance().findOrNull<DatabaseService>();
    if (!database)
        co_return;
    const QString path = database->db().getDatabasePath();
    QFuture<void> opened = database->ready();
    std::exception_ptr failure;
    try {
        co_await opened;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The file is left as it is (nothing was written to it) and the user is
    // told why the shop does not open, instead of an empty shop.
    qCDebug(lcStartup).noquote() << QStringLiteral("Database open error: %1").arg(errorText(failure));
    AppState::instance().setStartupFailure(databaseFailureMessage(failure, path));
}

QCoro::Task<SettingsService*> startSettings()
{
    std::function<QCoro::Task<SettingsService*>()> start = startSettingsService;
    std::function<SettingsService*(const QString&)> fallback = fallbackSettingsService;
    SettingsService* settings = co_await initService<SettingsService>(kSettingsLabel, start, fallback);
    // A protection whose row could not be read stays on, and is told.
    for (const QString& name : settings->unreadProtections()) {
        AppState::instance().addStartupNotice(
            QStringLiteral("تعذرت قراءة إعداد «%1» من ملف بيانات المحل، فبقي مفعّلاً في هذه الجلسة. لم يتغير شيء من "
                           "الإعدادات المحفوظة: اختر الإعداد من جديد في «الإعدادات» ← «الأمان والخصوصية» ليُحفظ "
                           "كما تريد.\nالسبب: القيمة المحفوظة له ليست «true» ولا «false».")
                .arg(name));
    }
    co_return settings;
}

QCoro::Task<AuthService*> startAuth()
{
    std::function<QCoro::Task<AuthService*>()> start = startAuthService;
    std::function<AuthService*(const QString&)> fallback = fallbackAuthService;
    AuthService* auth = co_await initService<AuthService>(kAuthLabel, start, fallback);
    auto* settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    if (auth->isLoggedIn() && settings && settings->protectionsHeld()) {
        // The settings could not be read, the app lock among them: the
        // password is asked before anything of the shop shows.
        auth->logout();
    }
    co_return auth;
}

QCoro::Task<ThermalReceiptService*> startThermalService()
{
    ThermalReceiptService* thermal = ThermalReceiptService::instance()->init();
    if (const QString why = thermal->preferencesNotRead(); !why.isEmpty()) {
        AppState::instance().addStartupNotice(
            QStringLiteral("تعذرت قراءة ملف تفضيلات الجهاز %1، فعاد عرض ورق الطابعة الحرارية إلى %2 مم في هذه "
                           "الجلسة. اختر العرض من جديد في الإعدادات إن كان غير ذلك.\nالسبب: %3")
                .arg(causes::pathInText(Preferences::instance().filePath()))
                .arg(thermal->paperSize())
                .arg(why));
    }
    co_return thermal;
}

QCoro::Task<> runRepairs()
{
    auto* database = ServiceRegistry::instance().findOrNull<DatabaseService>();
    if (!database)
        co_return;
    co_await database->autoLinkProductsToSuppliers();
    co_await database->fixHistoricalSaleItemsCost();
    co_await database->fixSupplierBalancesAndDuplicatePurchaseTxs();
    database->readLedgerAhead();
}
} // namespace

namespace {
// The timers of the waits on the start-up's clock under way, which
// clockMoved() ends at once (each then looks at the clock again).
QList<QTimer*> s_clockWaits;

// The clock of a start-up that began at `started`.
ElapsedClock clockSince(const QElapsedTimer& started)
{
    return [&started] { return std::chrono::milliseconds(started.elapsed()); };
}
} // namespace

QCoro::Task<> waitUntilClockReads(ElapsedClock sinceStart, std::chrono::milliseconds mark)
{
    for (std::chrono::milliseconds left = mark - sinceStart(); left.count() > 0; left = mark - sinceStart()) {
        // A precise timer: "at least" must hold, the coarse one may end 5% early.
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(left);
        s_clockWaits.append(&timer);
        const auto forget = qScopeGuard([&timer] { s_clockWaits.removeOne(&timer); });
        co_await timer;
    }
}

void clockMoved()
{
    if (SlowStart* followed = SlowStart::current())
        followed->checkNow();
    for (QTimer* wait : std::as_const(s_clockWaits))
        wait->start(0);
}

Steps defaultSteps()
{
    Steps steps;
    steps.waitForDatabase = nothingToDo;
    steps.startSettings = nothingToDo;
    steps.startAuth = nothingToDo;
    steps.startThermal = nothingToDo;
    steps.registerCloudServices = [] {};
    steps.runRepairs = nothingToDo;
    return steps;
}

Steps programSteps()
{
    Steps steps = defaultSteps();
    steps.waitForDatabase = waitForDatabase;
    steps.startSettings = []() -> QCoro::Task<> { co_await startSettings(); };
    steps.startAuth = []() -> QCoro::Task<> {
        AuthService* auth = co_await startAuth();
        // A signed-in shop with its app lock on opens on the lock, whatever
        // the window's state (no window manager may ever make it active).
        auth->lockAtStart();
    };
    // Its reading cannot fail: a preferences file it cannot read leaves the
    // default width, and the first screen says so.
    steps.startThermal = []() -> QCoro::Task<> {
        SlowStart::step(kThermalLabel, kThermalLabel);
        co_await startThermalService();
    };
    steps.registerCloudServices = registerCloudServices;
    steps.runRepairs = runRepairs;
    return steps;
}

Steps programStartSteps()
{
    Steps steps = programSteps();
    steps.wordsClock = programClock;
    return steps;
}

QCoro::Task<> initBackgroundServices(Steps steps)
{
    auto& state = AppState::instance();
    try {
        qCDebug(lcStartup).noquote() << "Initializing background services...";
        QElapsedTimer started;
        started.start();
        // Every step is followed from here, the database's opening and the
        // first screen's making included.
        SlowStart::begin(steps.patience, steps.wordsClock ? steps.wordsClock : steps.sinceStart);

        // A big upgrade of an existing shop's file must not run into the
        // settings' time limit: wait for the database first.
        SlowStart::step({}, kDatabaseStep);
        co_await steps.waitForDatabase();
        if (!state.startupFailure().isEmpty()) {
            qCDebug(lcStartup).noquote() << "Start-up stopped: the database file could not be opened.";
        } else {
            co_await steps.startSettings();
            co_await steps.startAuth();
            co_await steps.startThermal();

            SlowStart::step(kCloudLabel, kCloudLabel);
            steps.registerCloudServices();
            SlowStart::step({}, kRepairsStep);
            co_await steps.runRepairs();

            QCoro::Task<> rest =
                waitUntilClockReads(steps.sinceStart ? steps.sinceStart : clockSince(started), steps.minimumSplash);
            co_await rest;
            qCDebug(lcStartup).noquote() << "Background services initialized successfully.";
        }
    } catch (...) {
        qCDebug(lcStartup).noquote()
            << QStringLiteral("CRITICAL INITIALIZATION ERROR: %1").arg(errorText(std::current_exception()));
        qCDebug(lcStartup).noquote() << QStringLiteral("Stack Trace: %1").arg(QStringLiteral("(not available)"));
    }
    state.setServicesReady(true);
}

QCoro::Task<> rebuildServices(std::chrono::milliseconds minimumWait, ElapsedClock sinceStart)
{
    auto& registry = ServiceRegistry::instance();
    // Disposing the data service closes its connection and stops its worker.
    registry.reset();
    registerStartupServices(CloudServices::OnFirstUse);

    QElapsedTimer started;
    started.start();
    SlowStart::begin(kPatience, sinceStart);
    try {
        QCoro::Task<SettingsService*> settings = startSettings();
        co_await std::move(settings);
        QCoro::Task<AuthService*> auth = startAuth();
        co_await std::move(auth);

        ThermalReceiptService::instance()->init();
        SlowStart::step({}, kRepairsStep);
        auto* database = registry.find<DatabaseService>();
        co_await database->autoLinkProductsToSuppliers();
        co_await database->fixHistoricalSaleItemsCost();
        database->readLedgerAhead();

        QCoro::Task<> rest = waitUntilClockReads(sinceStart ? sinceStart : clockSince(started), minimumWait);
        co_await rest;
    } catch (...) {
        qCDebug(lcStartup).noquote()
            << QStringLiteral("Restart Initialization Error: %1").arg(errorText(std::current_exception()));
    }
}

namespace {
// What the lower layers ask of the layers above them: the document
// service's preview screen and the shell's rebuild of every service.
// Installed once, as soon as the library and the application object both
// exist (the program loads the library after making its application object).
void installLayerHooks()
{
    PdfService::setPreviewMaker([](const QString& title, const QByteArray& bytes, QObject* parent) -> QObject* {
        return new PdfPreviewController(title, bytes, parent);
    });
    AppShell::setServiceRebuild(rebuildServices);
    BackupService::setProgramRestart([]() -> QCoro::Task<bool> {
        // Started from the event loop, not from inside the restore: the
        // restart disposes the backup service, and the restore's callers
        // finish first.
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
        QCoro::Task<> restarting = AppShell::instance().restartApp();
        co_await restarting;
        DatabaseService* restored = ServiceRegistry::instance().findOrNull<DatabaseService>();
        if (!restored)
            co_return false;
        QFuture<void> ready = restored->ready();
        co_await ready;
        co_return true;
    });
}
Q_COREAPP_STARTUP_FUNCTION(installLayerHooks)
} // namespace

} // namespace startup

QString causeInWords(std::exception_ptr error)
{
    // Words that are the user's already (the system's causes, the refusals
    // the program words itself) are said as they are.
    const auto arabic = [](const QString& text) {
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Arabic; });
    };
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DatabaseError& e) {
        if (e.cause())
            return *e.cause();
        switch (e.kind()) {
        case DatabaseError::Kind::Sqlite:
            // The engine's own refusal: the file lacks what the program
            // reads in it (a table, a column), or holds it in another form.
            return QStringLiteral("ملف بيانات المحل ليس على الصورة التي يقرؤها البرنامج (جدول أو عمود ناقص أو "
                                  "مختلف)، فلعله تالف أو عدّله برنامج آخر");
        case DatabaseError::Kind::Read:
            return QStringLiteral("قيمة محفوظة في ملف بيانات المحل ليست من النوع الذي يقرؤه البرنامج");
        case DatabaseError::Kind::Closed: return QStringLiteral("أُغلق ملف بيانات المحل قبل أن تكتمل القراءة منه");
        default: return arabic(e.message()) ? e.message() : causes::kUnknown;
        }
    } catch (const std::bad_alloc&) {
        return causes::kNoMemory;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return arabic(text) ? text : causes::kUnknown;
    } catch (...) {
    }
    return causes::kUnknown;
}

QString databaseFailureMessage(std::exception_ptr error, const QString& path)
{
    const QString file = QStringLiteral("\n\nالملف: %1").arg(causes::pathInText(path));
    std::optional<QString> cause;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DatabaseError& e) {
        if (e.kind() == DatabaseError::Kind::SchemaTooNew) {
            return QStringLiteral("ملف بيانات المحل من إصدار أحدث من هذا البرنامج (إصدار البيانات %1، وهذا "
                                  "البرنامج يفتح حتى الإصدار %2)، لذلك لم يُفتح. لم يتغير شيء في الملف. ثبّت "
                                  "الإصدار الأحدث من البرنامج ثم افتحه من جديد.")
                       .arg(e.fileVersion())
                       .arg(AppDatabase::kSchemaVersion)
                + file;
        }
        // The error's own text names the opening and the file already:
        // here its cause alone, so that neither is said twice.
        cause = e.cause();
    } catch (...) {
    }
    if (cause) {
        return QStringLiteral("تعذر فتح ملف بيانات المحل. لم يتغير شيء في الملف، ولم يُفتح البرنامج على محل فارغ."
                              "\n\nالسبب: %1")
                   .arg(*cause)
            + file;
    }
    return QStringLiteral("تعذر فتح ملف بيانات المحل: قد يكون تالفاً أو ليس ملف بيانات لهذا البرنامج. لم يتغير شيء "
                          "في الملف، ولم يُفتح البرنامج على محل فارغ.\n\nالسبب: %1")
               .arg(errorText(error))
        + file;
}

void runStartupTask()
{
    startup::initBackgroundServices(startup::programStartSteps());
}

} // namespace mervato
