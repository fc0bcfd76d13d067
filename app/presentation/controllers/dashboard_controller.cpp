/*
 * Gathers the dashboard's sales, profit, debt and period figures from the data service and
 * announces them by signals. onInit starts a first fetch, then links the sales, purchases, finance
 * and inventory controllers to debounce timers whose timeouts lead back to fetchStats. fetchStats
 * keeps runs from overlapping, and runFetch reads the overall figures one after another before it
 * hands over to updateSummaryStats for the period figures. setSummaryPeriod starts that last step
 * by itself, without a full fetch. onClose cuts the timers off from the controllers that feed
 * them.
 */
#include "dashboard_controller.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "finance_controller.h"
#include "inventory_controller.h"
#include "purchases_controller.h"
#include "sales_controller.h"
#include "services/currency_service.h"
#include "services/database_service.h"
#include "services/settings_service.h"

#include <QElapsedTimer>
#include <QSet>

namespace mervato {

DashboardController::DashboardController(QObject* parent)
    : QObject(parent)
{
    auto& registry = ServiceRegistry::instance();
    m_currency = registry.findOrNull<CurrencyService>();
    m_settings = registry.findOrNull<SettingsService>();
    // Both services are optional. Without them the getters below fall back to an empty symbol and
    // to today's period.
    if (m_currency)
        connect(m_currency, &CurrencyService::currencyChanged, this, &DashboardController::currencySymbolChanged);
    if (m_settings)
        connect(m_settings, &SettingsService::summaryPeriodChanged, this, &DashboardController::summaryPeriodChanged);
}

DashboardController::~DashboardController() = default;

DatabaseService* DashboardController::database() const
{
    // Looked up on each call rather than kept, so a service that has been closed is not reached
    // through an old pointer.
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

QDateTime DashboardController::now() const
{
    // m_clock, when set, replaces the system time, which lets the period checks run against a
    // chosen moment.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void DashboardController::onInit()
{
    fetchStats();
    watchSales();
    watchPurchases();
    watchFinance();
    watchInventory();
}

void DashboardController::onClose()
{
    // Stopping a timer is not enough: a later change signal would start it again. So the links
    // from the watched controllers to the timers are cut as well, skipping controllers that are
    // already gone.
    for (QTimer* timer : std::as_const(m_debounces)) {
        timer->stop();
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
    // Single shot, and started again by each signal, so a burst of changes gives one fetch once
    // kDebounceMs have passed without another. The timer is a child of the controller and is also
    // listed in m_debounces for onClose.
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
    if (!registry.isRegistered<SalesController>())
        return;
    SalesController* sales = registry.find<SalesController>();
    if (!sales)
        return;
    m_watched.append(sales);
    // QTimer::start has several overloads; qOverload<>() picks the one without arguments, which
    // keeps the interval set in newDebounce.
    connect(sales, &SalesController::allSalesChanged, newDebounce(), qOverload<>(&QTimer::start));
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
    // Each signal gets its own timer, so one reload that emits both can time out twice. fetchStats
    // absorbs the second call when a run is still going.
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
    // Requests during a run are remembered as one flag, not counted: five of them still lead to a
    // single further run, which reads the data as it is by then.
    if (m_isFetching) {
        m_fetchPending = true;
        return;
    }
    runFetch();
}

QCoro::Task<> DashboardController::runFetch()
{
    // The registry may dispose this controller (and the data service) while
    // a read is on the worker: after every wait only the guards are used.
    QPointer<DashboardController> self(this);
    m_isFetching = true;
    // Cleared at the start, so only requests that arrive from here on ask for another run.
    m_fetchPending = false;
    setLoading(true);
    QElapsedTimer elapsed;
    elapsed.start();

    bool ok = false;
    try {
        QPointer<DatabaseService> db(database());
        // Throwing here leads to the catch below, so a missing service ends the run like a failed
        // read: loading is switched off and statsFetched(false) is sent.
        if (!db)
            throw std::runtime_error("the data service is not available");

        const QVariantMap stats = co_await db->getDashboardStats();
        if (!self)
            co_return;
        self->m_totalSales = stats.value(QStringLiteral("totalSales"), 0.0).toDouble();
        self->m_totalProfit = stats.value(QStringLiteral("totalProfit"), 0.0).toDouble();
        emit self->overviewChanged();

        // A slot of the signal just sent may have destroyed the controller, so the guard is tested
        // after an emit as well as after a wait.
        if (!self)
            co_return;
        if (!db)
            throw std::runtime_error("the data service was closed");
        const QList<PersonModel> suppliers = co_await db->getPersons(codes::kSupplier);
        if (!self)
            co_return;
        double debt = 0;
        // Only positive balances count as debt; a supplier with a negative one does not lower it.
        // Balances of 300, -50 and 20 give 320.
        for (const PersonModel& supplier : suppliers) {
            if (supplier.balance > 0)
                debt += supplier.balance;
        }
        self->m_supplierDebt = debt;
        emit self->overviewChanged();

        if (!self)
            co_return;
        if (!db)
            throw std::runtime_error("the data service was closed");
        const double expected = co_await db->getExpectedProfit();
        if (!self)
            co_return;
        self->m_expectedProfit = expected;
        emit self->overviewChanged();

        if (!self)
            co_return;
        QCoro::Task<> summary = self->updateSummaryStats();
        // An exception from the summary's reads comes out of this wait and lands in the catch
        // below, so it also makes the run fail.
        co_await std::move(summary);
        if (!self)
            co_return;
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
    // Reset before statsFetched goes out, so a slot that asks for a fetch starts a new run instead
    // of marking this finished one as pending.
    self->m_isFetching = false;
    if (ok)
        qCDebug(lcDashboard).noquote() << QStringLiteral("Dashboard stats fetched in %1ms").arg(elapsed.elapsed());
    emit self->statsFetched(ok);
    // self is tested again because a statsFetched slot may have destroyed the controller. The flag
    // is cleared before the follow-up run starts.
    if (self && self->m_fetchPending) {
        self->m_fetchPending = false;
        self->fetchStats();
    }
}

bool DashboardController::inSummaryPeriod(const QDateTime& date, const QDateTime& current) const
{
    // The stored time is turned into local time before its date is taken, so a sale just after
    // local midnight belongs to the new day. Any period other than kPeriodMonth is treated as
    // today.
    const QDate day = date.toLocalTime().date();
    const QDate today = current.date();
    if (summaryPeriod() == kPeriodMonth)
        return day.year() == today.year() && day.month() == today.month();
    return day == today;
}

// Profit of one invoice after partial returns: the margin of the units kept, less the part of the
// discount that falls on them. Five units at 10 costing 6, two returned, discount 5: margin 4 * 3
// = 12, kept value 30 of 50, discount share 3, profit 9. An invoice without lines yields minus its
// discount.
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
    double discountShare = 0;
    // The test also keeps the division away from a zero gross value, as with lines priced at zero.
    if (grossValue > 0)
        discountShare = sale.discount * netValue / grossValue;
    else if (netValue > 0 || lines.isEmpty())
        discountShare = sale.discount;
    return lineProfit - discountShare;
}

void DashboardController::setSummaryPeriod(const QString& period)
{
    if (m_settings)
        m_settings->setSummaryPeriod(period);
    // Not awaited: the task starts at once and finishes by itself. It bypasses runFetch, so
    // neither the loading flag nor statsFetched changes.
    updateSummaryStats();
}

QCoro::Task<> DashboardController::updateSummaryStats()
{
    // As runFetch: guards only after every wait. A closed data service ends
    // the run quietly; the figures keep their last values.
    QPointer<DashboardController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return;
    // Taken once before the first wait, so a run that crosses midnight measures its rows against
    // the same day.
    const QDateTime current = now();

    const QList<SaleModel> sales = co_await db->getSales();
    if (!self || !db)
        co_return;
    const QList<ExpenseModel> expenses = co_await db->getExpenses();
    if (!self)
        co_return;

    QList<SaleModel> periodSales;
    QList<SaleModel> periodReturns;
    for (const SaleModel& sale : sales) {
        if (self->inSummaryPeriod(sale.date, current))
            periodSales.append(sale);
        // A return is placed by updatedAt, not by the sale date, so one sale can be in both lists.
        if (sale.isReturn && sale.updatedAt && self->inSummaryPeriod(*sale.updatedAt, current))
            periodReturns.append(sale);
    }

    double netSales = 0;
    for (const SaleModel& sale : periodSales)
        netSales += sale.total;
    // A sale of 100 made and returned today adds 100 and takes it off again, giving 0. One sold
    // yesterday and returned today gives -100.
    for (const SaleModel& sale : periodReturns)
        netSales -= sale.total;
    self->m_periodNetSales = netSales;
    emit self->periodFiguresChanged();

    QList<qint64> invoiceIds;
    QSet<qint64> periodIds;
    for (const SaleModel& sale : periodSales) {
        if (!sale.id)
            continue;
        // Returned sales are recorded here too, though their lines are not requested. The set
        // later tells returns of this period's sales from returns of older ones.
        periodIds.insert(*sale.id);
        if (!sale.isReturn)
            invoiceIds.append(*sale.id);
    }
    if (!self || !db)
        co_return;
    const QHash<qint64, QList<SaleItemModel>> lines = co_await db->getMultiSaleItems(invoiceIds);
    if (!self)
        co_return;
    double grossProfit = 0;
    for (const SaleModel& sale : periodSales) {
        if (!sale.isReturn)
            grossProfit += invoiceProfit(sale, sale.id ? lines.value(*sale.id) : QList<SaleItemModel>{});
    }

    double periodExpenses = 0;
    for (const ExpenseModel& expense : expenses) {
        if (self->inSummaryPeriod(expense.date, current))
            periodExpenses += expense.amount;
    }
    self->m_periodExpenses = periodExpenses;
    emit self->periodFiguresChanged();

    // Returns of sales made before the period take back their whole profit.
    QList<SaleModel> earlierReturns;
    for (const SaleModel& sale : periodReturns) {
        // A sale made and returned within the period never entered grossProfit, so taking its
        // profit back here would subtract it without its ever having been added.
        if (sale.id && !periodIds.contains(*sale.id))
            earlierReturns.append(sale);
    }
    double returnedProfit = 0;
    for (qsizetype i = 0; i < earlierReturns.size(); ++i) {
        if (!self || !db)
            co_return;
        const qint64 saleId = *earlierReturns.at(i).id;
        const QList<SaleItemModel> saleLines = co_await db->getSaleItems(saleId);
        if (!self)
            co_return;
        double profit = 0;
        for (const SaleItemModel& line : saleLines)
            profit += (line.price - line.costPrice) * line.quantity;
        // Two units at 10 costing 6 with a discount of 1 take back 8 - 1 = 7.
        returnedProfit += profit - earlierReturns.at(i).discount;
    }

    if (!self)
        co_return;
    // Set only after the last earlier return has been read, so a run cut short leaves the previous
    // net profit in place. With a gross profit of 200, expenses of 50 and 7 taken back, the result
    // is 143.
    self->m_periodNetProfit = grossProfit - periodExpenses - returnedProfit;
    emit self->periodFiguresChanged();
}

} // namespace mervato
