/*
 * Keeps the home tab's figures current by awaiting reads from the data service and publishing the
 * results through change signals. Debounce timers fed by other controllers, commits of other
 * programs and direct calls all meet in fetchStats(), which starts runFetch() or marks one more
 * run as pending. runFetch() publishes the all-time figures first, then awaits
 * updateSummaryStats(), which also runs alone when the period changes. m_isFetching and
 * m_fetchPending keep full runs from overlapping; a period read on its own does not touch them.
 * onClose() takes down the connections that onInit() made.
 */
#include "dashboard_controller.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "services/database/database_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"

#include <QElapsedTimer>
#include <QSet>

namespace mervato {

DashboardController::DashboardController(QObject* parent)
    : QObject(parent)
{
    auto& registry = ServiceRegistry::instance();
    m_currency = registry.findOrNull<CurrencyService>();
    m_settings = registry.findOrNull<SettingsService>();
    if (m_currency)
        connect(m_currency, &CurrencyService::currencyChanged, this, &DashboardController::currencySymbolChanged);
    if (m_settings) {
        // Qt calls the receivers of a signal in the order they were connected, so the screen hears
        // of the new period before the read below starts.
        connect(m_settings, &SettingsService::summaryPeriodChanged, this, &DashboardController::summaryPeriodChanged);
        // Another period, chosen or taken back (its write failed): its
        // figures.
        connect(m_settings, &SettingsService::summaryPeriodChanged, this, [this] { updateSummaryStats(); });
    }
}

DashboardController::~DashboardController() = default;

// Asks the registry on each call, so the answer reflects what is registered at that moment.
// Callers test for null, and the coroutines hold the result in a QPointer across their waits.
DatabaseService* DashboardController::database() const
{
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

QDateTime DashboardController::now() const
{
    return nowBy(m_clock);
}

void DashboardController::onInit()
{
    fetchStats();
    watchSales();
    watchPurchases();
    watchFinance();
    watchInventory();
    // What another program wrote to the shop's file: the figures at once
    // (a run under way is followed by one more).
    if (DatabaseService* db = database())
        m_otherPrograms = connect(db, &DatabaseService::changedElsewhere, this, &DashboardController::fetchStats);
}

// Stops new triggers only. A run already under way is not cancelled; it ends through runFetch(),
// whose guards cover the deletion of this controller.
void DashboardController::onClose()
{
    disconnect(m_otherPrograms);
    for (QTimer* timer : std::as_const(m_debounces)) {
        timer->stop();
        // m_watched does not record which timer belongs to which source, so each pair is tried;
        // disconnecting a pair that has no connection does nothing. A source destroyed earlier
        // reads as null here.
        for (const QPointer<QObject>& source : std::as_const(m_watched)) {
            if (source)
                disconnect(source, nullptr, timer, nullptr);
        }
    }
}

// ---- state ------------------------------------------------------------------------------

void DashboardController::setHideSummary(bool hide)
{
    if (hide == m_hideSummary)
        return;
    m_hideSummary = hide;
    emit hideSummaryChanged();
}

void DashboardController::setHideOverview(bool hide)
{
    if (hide == m_hideOverview)
        return;
    m_hideOverview = hide;
    emit hideOverviewChanged();
}

QString DashboardController::summaryPeriod() const
{
    return m_settings ? m_settings->summaryPeriod() : kPeriodToday;
}

QString DashboardController::currencySymbol() const
{
    return m_currency ? m_currency->symbol() : QString();
}

void DashboardController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

// ---- watchers ---------------------------------------------------------------------------

QTimer* DashboardController::newDebounce()
{
    // The controller owns the timer as its QObject parent; m_debounces lists it only so that
    // onClose() can reach it.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kDebounceMs);
    connect(timer, &QTimer::timeout, this, &DashboardController::fetchStats);
    m_debounces.append(timer);
    return timer;
}

void DashboardController::watchSales()
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegistered<SalesHistoryController>())
        return;
    SalesHistoryController* history = registry.find<SalesHistoryController>();
    if (!history)
        return;
    m_watched.append(history);
    // Starting a running timer begins its interval again: changes at 0, 200 and 400 ms give one
    // fetchStats() at about 900 ms. qOverload<>() picks the start() that takes no argument.
    connect(history, &SalesHistoryController::allSalesChanged, newDebounce(), qOverload<>(&QTimer::start));
}

void DashboardController::watchPurchases()
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegistered<PurchasesController>())
        return;
    PurchasesController* purchases = registry.find<PurchasesController>();
    if (!purchases)
        return;
    m_watched.append(purchases);
    connect(purchases, &PurchasesController::allPurchasesChanged, newDebounce(), qOverload<>(&QTimer::start));
}

void DashboardController::watchFinance()
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegistered<FinanceController>())
        return;
    FinanceController* finance = registry.find<FinanceController>();
    if (!finance)
        return;
    m_watched.append(finance);
    // Each signal has a timer of its own, so a change to both lists can make two timers run out.
    // fetchStats() folds the second call into a pending run if the first is still reading.
    connect(finance, &FinanceController::expensesChanged, newDebounce(), qOverload<>(&QTimer::start));
    connect(finance, &FinanceController::transactionsChanged, newDebounce(), qOverload<>(&QTimer::start));
}

void DashboardController::watchInventory()
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegistered<InventoryController>())
        return;
    InventoryController* inventory = registry.find<InventoryController>();
    if (!inventory)
        return;
    m_watched.append(inventory);
    connect(inventory, &InventoryController::productsChanged, newDebounce(), qOverload<>(&QTimer::start));
}

// ---- computation ------------------------------------------------------------------------------

void DashboardController::fetchStats()
{
    if (m_isFetching) {
        m_fetchPending = true;
        return;
    }
    // The returned task is not kept: a QCoro task starts at once and carries on after its Task
    // object is gone.
    runFetch();
}

QCoro::Task<> DashboardController::runFetch()
{
    // The registry may dispose this controller (and the data service) while
    // a read is on the worker: after every wait only the guards are used.
    QPointer<DashboardController> self(this);
    m_isFetching = true;
    // This run reads everything afresh, so it also answers the requests noted before it. Only
    // calls made from here on count as pending.
    m_fetchPending = false;
    setLoading(true);
    QElapsedTimer elapsed;
    elapsed.start();

    bool ok = false;
    // Nothing thrown in here leaves the coroutine: an absent service, a failed read and a service
    // closed midway all end in the handler below, with ok still false.
    try {
        QPointer<DatabaseService> db(database());
        if (!db)
            throw std::runtime_error("the data service is not available");

        // The four overview figures come from one job over the worker's
        // sales ledger, which follows every write.
        const dataops::DashboardOverview overview = co_await db->getDashboardOverview();
        if (!self)
            co_return;
        // Published before the period is read, so a failure there leaves new all-time figures
        // beside the period's last values, and statsFetched reports false.
        self->m_totalSales = overview.totalSales;
        self->m_totalProfit = overview.totalProfit;
        self->m_supplierDebt = overview.supplierDebt;
        self->m_expectedProfit = overview.expectedProfit;
        emit self->overviewChanged();

        // A slot of the signal just emitted may have deleted the controller, so the guard is
        // tested again although nothing was awaited in between.
        if (!self)
            co_return;
        QCoro::Task<bool> summary = self->updateSummaryStats();
        const bool read = co_await std::move(summary);
        if (!self)
            co_return;
        if (!read)
            throw std::runtime_error("the period's figures could not be read");
        // The period figures are only complete when the service stayed open.
        if (!db)
            throw std::runtime_error("the data service was closed");
        ok = true;
    } catch (...) {
        qCDebug(lcDashboard).noquote()
            << QStringLiteral("Error fetching dashboard stats: %1").arg(errorText(std::current_exception()));
    }
    if (!self)
        co_return;
    self->setLoading(false);
    // Cleared before statsFetched is emitted, so a slot that calls fetchStats() starts a run at
    // once instead of leaving a request behind. Such a run resets m_fetchPending, and the test
    // below then adds no second one.
    self->m_isFetching = false;
    if (ok)
        qCDebug(lcDashboard).noquote() << QStringLiteral("Dashboard stats fetched in %1ms").arg(elapsed.elapsed());
    emit self->statsFetched(ok);
    if (self && self->m_fetchPending) {
        self->m_fetchPending = false;
        self->fetchStats();
    }
}

dataops::ReportPeriod DashboardController::summaryPeriodOf(const QString& period, const QDateTime& now)
{
    // The local calendar decides, not UTC: at UTC+2, 23:30 UTC on 31 May is already 1 June, so
    // "month" gives June. Text other than "month" counts as a day.
    const QDate today = now.toLocalTime().date();
    return period == kPeriodMonth ? dataops::monthPeriod(today) : dataops::dayPeriod(today);
}

// Example: 5 pieces sold at 10 with a cost of 6, 2 of them returned, discount 5. The net quantity
// is 3, so the line profit is 12, the net value 30 and the gross value 50. The discount's share is
// 5 * 30 / 50 = 3, and the result is 9.
double DashboardController::invoiceProfit(const SaleModel& sale, const QList<SaleItemModel>& lines)
{
    double lineProfit = 0;
    double netValue = 0;
    double grossValue = 0;
    for (const SaleItemModel& line : lines) {
        const double net = line.quantity - line.returnedQuantity;
        if (net > 0)
            lineProfit += (line.price - line.costPrice) * net;
        netValue += line.price * net;
        grossValue += line.price * line.quantity;
    }
    // The share falls with returns: an invoice returned in full has a net value of 0 and bears no
    // discount. The gross test also prevents a division by zero. An invoice without lines bears
    // its whole discount, so a discount of 5 gives -5.
    double discountShare = 0;
    if (grossValue > 0)
        discountShare = sale.discount * netValue / grossValue;
    else if (netValue > 0 || lines.isEmpty())
        discountShare = sale.discount;
    return lineProfit - discountShare;
}

// The comparison must come before the store, because afterwards the stored period would already
// equal the new one. Choosing the period that is already stored, or having no settings service,
// recomputes directly at the end.
void DashboardController::setSummaryPeriod(const QString& period)
{
    // A new period recomputes through summaryPeriodChanged.
    const bool changes = m_settings && m_settings->summaryPeriod() != period;
    if (m_settings)
        m_settings->setSummaryPeriod(period);
    if (!changes)
        updateSummaryStats();
}

QCoro::Task<bool> DashboardController::updateSummaryStats()
{
    // As runFetch: guards only after every wait. A closed data service ends
    // the run quietly; the figures keep their last values, as they do when
    // the read fails (the data service has said why).
    QPointer<DashboardController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return true;
    // The calendar day or month of now, up to the start of the next one.
    const dataops::ReportPeriod period = summaryPeriodOf(summaryPeriod(), now());
    QCoro::Task<std::optional<dataops::SummaryFigures>> reading = db->getSummaryFigures(period);
    const std::optional<dataops::SummaryFigures> figures = co_await std::move(reading);
    // An empty result means the read failed; the false returned here is what runFetch() turns into
    // its error.
    if (!self || !figures)
        co_return bool(figures);
    self->m_periodNetSales = figures->netSales;
    self->m_periodExpenses = figures->expenses;
    self->m_periodNetProfit = figures->netProfit;
    emit self->periodFiguresChanged();
    co_return true;
}

} // namespace mervato
