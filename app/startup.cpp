#include "startup.h"

#include "presentation/controllers/category_controller.h"
#include "presentation/controllers/dashboard_controller.h"
#include "presentation/controllers/finance_controller.h"
#include "presentation/controllers/inventory_controller.h"
#include "presentation/controllers/main_controller.h"
#include "presentation/controllers/people_controller.h"
#include "presentation/controllers/purchases_controller.h"
#include "presentation/controllers/quotations_controller.h"
#include "presentation/controllers/sales_controller.h"
#include "services/auth_service.h"
#include "services/backup_service.h"
#include "services/currency_service.h"
#include "services/database_service.h"
#include "services/google_drive_service.h"
#include "services/pdf_service.h"
#include "services/settings_service.h"
#include "services/theme_service.h"
#include "services/thermal_receipt_service.h"

#include <QElapsedTimer>
#include <QTimer>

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
    r.lazyPut<DashboardController>([] { return std::make_unique<DashboardController>(); }, {}, true);
    r.lazyPut<CategoryController>([] { return std::make_unique<CategoryController>(); }, {}, true);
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

SettingsService* fallbackSettingsService()
{
    return ServiceRegistry::instance().put(std::make_unique<SettingsService>());
}

AuthService* fallbackAuthService()
{
    return ServiceRegistry::instance().put(std::make_unique<AuthService>());
}

namespace startup {

namespace {
QCoro::Task<> nothingToDo()
{
    co_return;
}

QCoro::Task<> waitForDatabase()
{
    auto* database = ServiceRegistry::instance().findOrNull<DatabaseService>();
    if (!database)
        co_return;
    QFuture<void> opened = database->ready();
    try {
        co_await opened;
    } catch (const std::exception& e) {
        // The data service's operations report a file that cannot be opened.
        qDebug().noquote() << QStringLiteral("Database open error: %1").arg(QString::fromUtf8(e.what()));
    }
}

QCoro::Task<> startSettings()
{
    std::function<QCoro::Task<SettingsService*>()> start = startSettingsService;
    std::function<SettingsService*()> fallback = fallbackSettingsService;
    co_await initService<SettingsService>(QStringLiteral("تهيئة الإعدادات..."), start, fallback);
}

QCoro::Task<> startAuth()
{
    std::function<QCoro::Task<AuthService*>()> start = startAuthService;
    std::function<AuthService*()> fallback = fallbackAuthService;
    co_await initService<AuthService>(QStringLiteral("التحقق من الهوية..."), start, fallback);
}

QCoro::Task<ThermalReceiptService*> startThermalService()
{
    co_return ThermalReceiptService::instance()->init();
}

QCoro::Task<> startThermal()
{
    std::function<QCoro::Task<ThermalReceiptService*>()> start = startThermalService;
    std::function<ThermalReceiptService*()> fallback = [] { return ThermalReceiptService::instance(); };
    co_await initService<ThermalReceiptService>(QStringLiteral("إعداد الطابعة..."), start, fallback);
}

QCoro::Task<> runRepairs()
{
    auto* database = ServiceRegistry::instance().findOrNull<DatabaseService>();
    if (!database)
        co_return;
    co_await database->autoLinkProductsToSuppliers();
    co_await database->fixHistoricalSaleItemsCost();
    co_await database->fixSupplierBalancesAndDuplicatePurchaseTxs();
}
} // namespace

QCoro::Task<> waitUntilElapsed(const QElapsedTimer& started, std::chrono::milliseconds minimum)
{
    // A precise timer: "at least" must hold, the coarse one may end 5% early.
    const std::chrono::milliseconds remaining = minimum - std::chrono::milliseconds(started.elapsed());
    if (remaining.count() <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(remaining);
    co_await timer;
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
    steps.startSettings = startSettings;
    steps.startAuth = startAuth;
    steps.startThermal = startThermal;
    steps.registerCloudServices = registerCloudServices;
    steps.runRepairs = runRepairs;
    return steps;
}

QCoro::Task<> initBackgroundServices(Steps steps)
{
    auto& state = AppState::instance();
    try {
        qDebug().noquote() << "Initializing background services...";
        QElapsedTimer started;
        started.start();

        // A big upgrade of an existing shop's file must not run into the
        // settings' time limit: wait for the database first.
        co_await steps.waitForDatabase();
        co_await steps.startSettings();
        co_await steps.startAuth();
        co_await steps.startThermal();

        state.setLoadingStatus(QStringLiteral("الربط السحابي..."));
        steps.registerCloudServices();
        co_await steps.runRepairs();

        QCoro::Task<> rest = waitUntilElapsed(started, steps.minimumSplash);
        co_await rest;
        qDebug().noquote() << "Background services initialized successfully.";
    } catch (...) {
        qDebug().noquote()
            << QStringLiteral("CRITICAL INITIALIZATION ERROR: %1").arg(errorText(std::current_exception()));
        qDebug().noquote() << QStringLiteral("Stack Trace: %1").arg(QStringLiteral("(not available)"));
    }
    state.setServicesReady(true);
}

} // namespace startup

void runStartupTask()
{
    startup::initBackgroundServices(startup::programSteps());
}

} // namespace mervato
