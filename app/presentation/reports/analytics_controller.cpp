/*
 * Gathers the shop's report figures for a chosen period and holds them for the screens and the PDF
 * exports. A filter or picker choice sets the start and end dates, and a load then hands six reads
 * to the data service, whose answers fill the figure structs and list models. Changes reported by
 * other controllers or by the database ask for a new load; such requests are put off while the
 * reports are unseen and folded together while a load runs. Reads are coroutines, so the object
 * may be destroyed during a wait, and the code after a wait goes through a guarded pointer. The
 * supplier report has its own load counter and serial, as it can also be loaded apart from the
 * rest.
 */
#include "analytics_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/finance/finance_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "presentation/sales/sales_history_controller.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_analytics.h"
#include "services/documents/pdf_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"

#include <QDebug>
#include <algorithm>

namespace mervato {

namespace {
// The day's first moment (01:00 on a day whose midnight the clocks skipped).
QDateTime dayStart(const QDate& day)
{
    return day.startOfDay();
}
// The last whole second of the day. previousPeriod() relies on this: one second before a day's
// start is the end of the day before.
QDateTime dayEnd(const QDate& day)
{
    return QDateTime(day, QTime(23, 59, 59));
}

} // namespace

// The list models get this object as parent, so they are freed with it and need no deletion of
// their own.
AnalyticsController::AnalyticsController(QObject* parent)
    : QObject(parent)
    , m_startDate(firstDay())
    , m_endDate(QDateTime::currentDateTime())
    , m_topSelling(new AmountListModel(this))
    , m_topProfitable(new AmountListModel(this))
    , m_expensesByCategory(new AmountListModel(this))
    , m_topDebtors(new PersonListModel(this))
    , m_topCreditors(new PersonListModel(this))
    , m_topCustomers(new CustomerAmountListModel(this))
    , m_lowStock(new AlertProductListModel(this))
    , m_outOfStock(new AlertProductListModel(this))
    , m_expiring(new AlertProductListModel(this))
    , m_stagnant(new AlertProductListModel(this))
    , m_expired(new AlertProductListModel(this))
    , m_expiringSoon(new AlertProductListModel(this))
    , m_categoryDistribution(new AmountListModel(this))
    , m_supplierGroups(new SupplierGroupListModel(this))
    , m_filteredSupplierGroups(new SupplierGroupListModel(this))
{
    auto& registry = ServiceRegistry::instance();
    // Either service may be absent. The currency symbol is then an empty string and the low stock
    // limit falls back to a fixed number.
    m_currency = registry.findOrNull<CurrencyService>();
    m_settings = registry.findOrNull<SettingsService>();
    if (m_currency)
        connect(m_currency, &CurrencyService::currencyChanged, this, &AnalyticsController::currencySymbolChanged);
    // The label is computed from both the filter id and the dates, so a change of either must
    // announce it. Without the link to periodChanged, moving from one month to another under the
    // same "month" filter would leave the old name on screen.
    connect(this, &AnalyticsController::periodChanged, this, &AnalyticsController::activeFilterLabelChanged);
    connect(this, &AnalyticsController::activeFilterChanged, this, &AnalyticsController::activeFilterLabelChanged);
    // The change percentages are derived from the loaded figures and not stored, so new sales or
    // purchase figures make them stale and have to announce them too.
    connect(this, &AnalyticsController::salesFiguresChanged, this, &AnalyticsController::comparisonsChanged);
    connect(this, &AnalyticsController::purchaseFiguresChanged, this, &AnalyticsController::comparisonsChanged);
}

AnalyticsController::~AnalyticsController() = default;

DatabaseService* AnalyticsController::database() const
{
    // Looked up at each call and not kept in a field, because the registry may dispose of the
    // service in the meantime. The result can be null, and callers must test it.
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

QDateTime AnalyticsController::now() const
{
    return nowBy(m_clock);
}

void AnalyticsController::onInit()
{
    // The first load starts before the watchers are connected. Changes that come later reach
    // loadAllReports() through them.
    loadAllReports();
    watchControllers();
}

void AnalyticsController::onClose()
{
    // After this, changes in other controllers start no more loads here. Clearing the list lets
    // watchControllers() be called again without keeping dead handles.
    for (const QMetaObject::Connection& connection : std::as_const(m_watchers))
        disconnect(connection);
    m_watchers.clear();
}

void AnalyticsController::onReady()
{
    // Not while the first load runs: it reads what a second one would.
    if (m_sales.totalSales == 0 && !m_isLoading)
        loadAllReports();
}

// ---- screens ------------------------------------------------------------------------------------

void AnalyticsController::setScreenShown(QObject* screen, bool shown)
{
    if (!screen)
        return;
    if (!shown) {
        // The connection to the screen's destroyed signal goes together with its entry. Left in
        // place, it would be doubled when the same screen is shown again.
        if (const auto it = m_shownScreens.constFind(screen); it != m_shownScreens.cend()) {
            disconnect(*it);
            m_shownScreens.erase(it);
        }
        return;
    }
    // Showing a screen that is already shown changes nothing: no second connection and no extra
    // load.
    if (m_shownScreens.contains(screen))
        return;
    // The key is a raw pointer, so a screen destroyed without being hidden first must take its
    // entry along. Otherwise it would go on counting as shown, and a later object at the same
    // address would be mistaken for it.
    m_shownScreens.insert(
        screen, connect(screen, &QObject::destroyed, this, [this, screen] { m_shownScreens.remove(screen); }));
    // A load asked for while nobody was looking is made up for here. When nothing changed
    // meanwhile the figures on hand are shown as they are.
    if (m_stale)
        loadAllReports();
}

// ---- watchers -----------------------------------------------------------------------------------

template <class Source, class Signal>
void AnalyticsController::watch(Source* source, Signal signal)
{
    // A null source is accepted and skipped, which matters for database(), since that may find no
    // service. The connection is kept so that onClose() can undo it.
    if (source)
        m_watchers.append(connect(source, signal, this, &AnalyticsController::loadAllReports));
}

void AnalyticsController::watchControllers()
{
    // A controller is watched if it is registered at this moment; one registered after this call
    // is not picked up.
    auto& registry = ServiceRegistry::instance();
    if (registry.isRegistered<SalesHistoryController>())
        watch(registry.find<SalesHistoryController>(), &SalesHistoryController::allSalesChanged);
    if (registry.isRegistered<PurchasesController>())
        watch(registry.find<PurchasesController>(), &PurchasesController::allPurchasesChanged);
    if (registry.isRegistered<FinanceController>()) {
        // One action may change both expenses and transactions. The first signal starts a load and
        // the second, arriving while it runs, just marks one more.
        FinanceController* finance = registry.find<FinanceController>();
        watch(finance, &FinanceController::expensesChanged);
        watch(finance, &FinanceController::transactionsChanged);
    }
    if (registry.isRegistered<InventoryController>())
        watch(registry.find<InventoryController>(), &InventoryController::productsChanged);
    // What another program wrote to the shop's file.
    watch(database(), &DatabaseService::changedElsewhere);
}

// ---- period -------------------------------------------------------------------------------------

void AnalyticsController::setActiveFilter(const QString& filter)
{
    if (filter == m_activeFilter)
        return;
    m_activeFilter = filter;
    emit activeFilterChanged();
}

QString AnalyticsController::currencySymbol() const
{
    return m_currency ? m_currency->symbol() : QString();
}

void AnalyticsController::setPresetDateRange(const QString& id)
{
    // The filter changes before the dates, since the load that applyDateRange() starts reads it to
    // decide on a comparison. Choosing the same preset again still applies the range anew and
    // reloads.
    setActiveFilter(id);
    if (const auto range = presetRange(id)) {
        // Tells runLoad() to work the range out again at later loads. It has to be set before
        // applyDateRange(), which may start a load at once.
        m_rangeFollowsPreset = true;
        applyDateRange(range->first, range->second);
    }
    // The picker presets (month, year, period): their pickers set the dates.
}

std::optional<std::pair<QDateTime, QDateTime>> AnalyticsController::presetRange(const QString& id) const
{
    // The clock is read once, so both ends of a range are counted from the same day even if
    // midnight passes during the call. An id that matches none of the cases below gets the 30-day
    // range at the end.
    const QDateTime current = now();
    const QDate today = current.date();
    if (id == kFilterAll)
        return std::pair{firstDay(), dayEnd(today)};
    if (id == QLatin1String("today"))
        return std::pair{dayStart(today), dayEnd(today)};
    // Counted in calendar days, as the lists' date filter counts them: a
    // night the clocks change is still one day (24 hours back from just
    // after such a night lands two days back).
    if (id == QLatin1String("yesterday")) {
        const QDate day = today.addDays(-1);
        return std::pair{dayStart(day), dayEnd(day)};
    }
    if (id == QLatin1String("this_week")) {
        // dayOfWeek() counts from Monday as 1 to Sunday as 7. On a Thursday (4) this goes back 3
        // days, on a Monday 0, and on a Sunday 6.
        const QDate monday = today.addDays(-(today.dayOfWeek() - 1));
        return std::pair{dayStart(monday), dayEnd(today)};
    }
    if (id == QLatin1String("this_month")) {
        // The range runs to the end of the month, even when that lies ahead. The last day is found
        // by stepping to the next month and one day back: 1 February 2024 gives 1 March, then 29
        // February.
        const QDate first(today.year(), today.month(), 1);
        return std::pair{dayStart(first), dayEnd(first.addMonths(1).addDays(-1))};
    }
    // No range here means "keep the dates as they are". runLoad() depends on it: after one of
    // these ids is chosen but before its picker is used, the follow flag may still be on from an
    // earlier preset.
    if (id == QLatin1String("month") || id == QLatin1String("year") || id == QLatin1String("period"))
        return std::nullopt;
    // The last 30 days, from this time of day 30 days ago.
    return std::pair{current.addDays(-30), dayEnd(today)};
}

void AnalyticsController::setDateRange(const QDateTime& start, const QDateTime& end)
{
    // Dates set by hand must stay put. The flag is cleared before the load starts, or runLoad()
    // would replace them with the active preset's range.
    m_rangeFollowsPreset = false;
    applyDateRange(start, end);
}

void AnalyticsController::applyDateRange(const QDateTime& start, const QDateTime& end)
{
    // Both dates are stored before the signal, because the label's listeners read them on it. If a
    // load is running or the reports are unseen, the dates simply wait here for the next load to
    // read.
    m_startDate = start;
    m_endDate = end;
    emit periodChanged();
    loadAllReports();
}

void AnalyticsController::chooseMonth(const QDateTime& dayInMonth)
{
    // The day is taken in local time. A picker value of 31 January 22:00 UTC is 1 February 01:00
    // in a zone three hours ahead, and so means February there.
    const QDate day = dayInMonth.toLocalTime().date();
    // An invalid date leaves both the filter and the period untouched.
    if (!day.isValid())
        return;
    const QDate first(day.year(), day.month(), 1);
    // The filter goes first, because setDateRange() starts the load. Coming from "all" in the
    // other order, comparisonPeriod() would still see the old filter and the month would be read
    // without a comparison.
    setActiveFilter(QStringLiteral("month"));
    setDateRange(dayStart(first), dayEnd(first.addMonths(1).addDays(-1)));
}

void AnalyticsController::chooseYear(const QDateTime& dayInYear)
{
    const QDate day = dayInYear.toLocalTime().date();
    if (!day.isValid())
        return;
    setActiveFilter(QStringLiteral("year"));
    setDateRange(dayStart(QDate(day.year(), 1, 1)), dayEnd(QDate(day.year(), 12, 31)));
}

void AnalyticsController::chooseRange(const QDateTime& first, const QDateTime& last)
{
    // Times of day are dropped: the range covers whole days from the first to the last, and
    // picking the same day twice gives that one full day.
    QDate from = first.toLocalTime().date();
    QDate to = last.toLocalTime().date();
    if (!from.isValid() || !to.isValid())
        return;
    // The two ends may come in either order. Swapping them keeps the start before the end, which
    // the length computed in previousPeriod() needs.
    if (to < from)
        std::swap(from, to);
    setActiveFilter(QStringLiteral("period"));
    setDateRange(dayStart(from), dayEnd(to));
}

dataops::ReportPeriod AnalyticsController::period() const
{
    return dataops::reportPeriod(m_startDate, m_endDate);
}

std::pair<QDateTime, QDateTime> AnalyticsController::previousPeriod() const
{
    // The stretch of equal length that ends one second before the period starts. For 10 March
    // 00:00:00 to 23:59:59 it is 9 March 00:00:00 to 23:59:59. For the whole of March 2023, 31
    // days, it runs from 29 January to 28 February, so it is not the calendar month before.
    const QDateTime previousEnd = m_startDate.addSecs(-1);
    return {previousEnd.addMSecs(-m_startDate.msecsTo(m_endDate)), previousEnd};
}

std::optional<dataops::ReportPeriod> AnalyticsController::comparisonPeriod() const
{
    // The whole-history filter has nothing earlier to be measured against. The empty result
    // travels with the sales load, which then turns m_hasComparison off, and the change getters
    // come back empty.
    if (m_activeFilter == kFilterAll)
        return std::nullopt;
    const auto [start, end] = previousPeriod();
    return dataops::reportPeriod(start, end);
}

std::optional<double> AnalyticsController::percentChangeOf(double current, double previous) const
{
    if (!m_hasComparison)
        return std::nullopt;
    // From 200 to 250 gives 50 / 200 * 100 = 25. A previous value of 0 can't be divided by, so
    // growth from nothing counts as 100, and nothing on both sides gives no figure.
    if (previous != 0)
        return (current - previous) / previous * 100.0;
    if (current > 0)
        return 100.0;
    return std::nullopt;
}

QVariant AnalyticsController::percentChange(double current, double previous) const
{
    // An invalid QVariant stands for "no comparison", which a screen can tell apart from a real
    // change of 0.
    const std::optional<double> change = percentChangeOf(current, previous);
    return change ? QVariant(*change) : QVariant();
}

namespace {
QVariant optionalValue(const std::optional<double>& value)
{
    return value ? QVariant(*value) : QVariant();
}
} // namespace

QVariant AnalyticsController::cashSalesChange() const
{
    // The earlier period is known here just by its total, so its cash part is estimated with the
    // current share. With sales of 200, 150 of them cash, and 100 before, the share is 0.75, the
    // base 75 and the change 100. The test on the total avoids dividing by zero.
    const double share = m_sales.totalSales > 0 ? m_sales.cashSales / m_sales.totalSales : 0.0;
    return optionalValue(percentChangeOf(m_sales.cashSales, m_sales.previousSales * share));
}

QVariant AnalyticsController::creditSalesChange() const
{
    // Estimated in the same way as the cash part, with the credit share of the current total.
    const double share = m_sales.totalSales > 0 ? m_sales.creditSales / m_sales.totalSales : 0.0;
    return optionalValue(percentChangeOf(m_sales.creditSales, m_sales.previousSales * share));
}

QVariant AnalyticsController::totalSalesChange() const
{
    return optionalValue(percentChangeOf(m_sales.totalSales, m_sales.previousSales));
}

QVariant AnalyticsController::profitChange() const
{
    return optionalValue(percentChangeOf(m_sales.totalProfit, m_sales.previousProfit));
}

QVariant AnalyticsController::purchasesChange() const
{
    // Uses the same m_hasComparison flag as the sales getters, although it is the sales load that
    // sets it.
    return optionalValue(percentChangeOf(m_purchases.totalPurchases, m_purchases.previousPurchases));
}

QString AnalyticsController::activeFilterLabel() const
{
    if (m_activeFilter == QLatin1String("today"))
        return QStringLiteral("اليوم");
    if (m_activeFilter == QLatin1String("yesterday"))
        return QStringLiteral("أمس");
    if (m_activeFilter == QLatin1String("this_week"))
        return QStringLiteral("هذا الأسبوع");
    if (m_activeFilter == QLatin1String("this_month"))
        return QStringLiteral("هذا الشهر");
    // The picker filters are named after the dates in force and not after their id. Until the
    // picker has set new dates, this names the month of the old start date.
    if (m_activeFilter == QLatin1String("month"))
        return SmartFormatter::monthName(m_startDate.date().month()) + QLatin1Char(' ')
            + QString::number(m_startDate.date().year());
    if (m_activeFilter == QLatin1String("year"))
        return QString::number(m_startDate.date().year());
    if (m_activeFilter == QLatin1String("period"))
        return m_startDate.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" - ")
            + m_endDate.toString(QStringLiteral("yyyy-MM-dd"));
    // Reached by the "all" filter and by ids without a name of their own, such as those that fall
    // to the 30-day range.
    return QStringLiteral("إجمالي الفترة");
}

// ---- loading ------------------------------------------------------------------------------------

void AnalyticsController::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void AnalyticsController::loadAllReports()
{
    if (!isShown()) {
        // Read when a screen shows the figures again, once for every change
        // made meanwhile.
        m_stale = true;
        return;
    }
    if (m_isLoading) {
        // Folded into one more load after the running one, which reads the
        // period and the data current when it starts.
        m_reloadPending = true;
        return;
    }
    // The task is not awaited. Callers learn of the outcome through isLoadingChanged and
    // reportsLoaded.
    runLoad();
}

QCoro::Task<> AnalyticsController::runLoad()
{
    // The registry may dispose this controller (and the data service) while
    // a read is on the worker: after every wait only the guards are used.
    QPointer<AnalyticsController> self(this);
    // Both flags are cleared before the reads start, so a change reported during them sets a flag
    // again and isn't lost.
    m_reloadPending = false;
    m_stale = false;
    // Switched on before periodChanged can be emitted below: a listener that asks for a load in
    // response is then folded into a later one and does not start a second load inside this one.
    setLoading(true);

    // A preset follows the clock: figures read after midnight, or after the
    // controller waited unseen, cover the preset's range as it is now, and
    // "all" takes in every sale recorded since it was chosen.
    if (const auto range = m_rangeFollowsPreset ? presetRange(m_activeFilter) : std::nullopt;
        range && (range->first != m_startDate || range->second != m_endDate)) {
        m_startDate = range->first;
        m_endDate = range->second;
        emit periodChanged();
    }

    // Copies are taken once, so the reads agree on one period even if the user picks another while
    // they run. The new dates are read by the load that follows.
    const dataops::ReportPeriod current = period();
    const std::optional<dataops::ReportPeriod> previous = comparisonPeriod();
    // All six are handed to the worker now and run one after another there,
    // but for the money figures, read beside it on a connection of their
    // own: handed in first, so that they are read while the others run.
    QCoro::Task<> financials = loadFinancials(current);
    QCoro::Task<> sales = loadSalesAndProfits(current, previous);
    QCoro::Task<> purchases = loadPurchases(current, previous);
    QCoro::Task<> inventory = loadInventoryReports();
    QCoro::Task<> accounts = loadAccountsAndDebts(current);
    QCoro::Task<> suppliers = loadSupplierReport(m_supplierRowsWanted);

    QString firstError;
    // Keeps the first failure in the order of the waits below, not in the order of time, and lets
    // the later ones go.
    const auto settle = [&firstError](std::exception_ptr error) {
        if (error && firstError.isEmpty())
            firstError = errorText(error);
    };
    // Each wait has a try block of its own, so one failed read doesn't keep the others from being
    // waited for. The loading state thus lasts until the six are finished, and figures that did
    // arrive stay in place.
    try {
        co_await std::move(sales);
    } catch (...) {
        settle(std::current_exception());
    }
    try {
        co_await std::move(purchases);
    } catch (...) {
        settle(std::current_exception());
    }
    try {
        co_await std::move(inventory);
    } catch (...) {
        settle(std::current_exception());
    }
    try {
        co_await std::move(accounts);
    } catch (...) {
        settle(std::current_exception());
    }
    try {
        co_await std::move(financials);
    } catch (...) {
        settle(std::current_exception());
    }
    // The supplier load catches and logs its own read errors, so they don't count in the result
    // that reportsLoaded carries.
    try {
        co_await std::move(suppliers);
    } catch (...) {
        settle(std::current_exception());
    }
    if (!self)
        co_return;
    if (!firstError.isEmpty())
        qCDebug(lcDashboard).noquote() << QStringLiteral("Error loading reports: %1").arg(firstError);
    // Loading must be off before a pending load is asked for, or loadAllReports() would merely set
    // the pending flag again and nothing would run.
    self->setLoading(false);
    emit self->reportsLoaded(firstError.isEmpty());
    // The guard is tested again because a listener of reportsLoaded may have destroyed the
    // controller. Going through loadAllReports() also leaves the new load for later if the reports
    // were hidden meanwhile.
    if (self && self->m_reloadPending)
        self->loadAllReports();
}

QCoro::Task<> AnalyticsController::loadSalesAndProfits(dataops::ReportPeriod current,
                                                       std::optional<dataops::ReportPeriod> previous)
{
    QPointer<AnalyticsController> self(this);
    QPointer<DatabaseService> db(database());
    // Thrown inside a coroutine, this is stored in the task and comes out at the co_await in
    // runLoad(), where it is handled like a failed read.
    if (!db)
        throw std::runtime_error("the data service is not available");
    const dataops::SalesFigures figures = co_await db->getSalesFigures(current, previous);
    if (!self)
        co_return;
    // Figures, comparison flag and lists are in place before the signal, because listeners read
    // the change percentages on it and those need the new flag together with the new figures.
    self->m_sales = figures;
    self->m_hasComparison = previous.has_value();
    self->m_topSelling->setItems(figures.topSellingProducts);
    self->m_topProfitable->setItems(figures.topProfitableProducts);
    emit self->salesFiguresChanged();
}

QCoro::Task<> AnalyticsController::loadPurchases(dataops::ReportPeriod current,
                                                 std::optional<dataops::ReportPeriod> previous)
{
    QPointer<AnalyticsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        throw std::runtime_error("the data service is not available");
    const dataops::PurchaseFigures figures = co_await db->getPurchaseFigures(current, previous);
    if (!self)
        co_return;
    // The comparison flag is left alone here: the sales load receives the same previous period and
    // sets it.
    self->m_purchases = figures;
    emit self->purchaseFiguresChanged();
}

QCoro::Task<> AnalyticsController::loadFinancials(dataops::ReportPeriod current)
{
    QPointer<AnalyticsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        throw std::runtime_error("the data service is not available");
    const dataops::FinancialFigures figures = co_await db->getFinancialFigures(current);
    if (!self)
        co_return;
    self->m_financial = figures;
    // The list model serves the screen and is read back by exportReportPdf(), so the printed
    // expenses match the shown ones.
    self->m_expensesByCategory->setItems(figures.expensesByCategory);
    emit self->financialFiguresChanged();
}

QCoro::Task<> AnalyticsController::loadAccountsAndDebts(dataops::ReportPeriod current)
{
    QPointer<AnalyticsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        throw std::runtime_error("the data service is not available");
    const dataops::AccountFigures figures = co_await db->getAccountFigures(current);
    if (!self)
        co_return;
    // The person models take a shared list and the row numbers to show from it. Here that is the
    // whole list: three people give rows 0, 1 and 2, and an empty list gives no rows.
    const auto allRows = [](const QList<PersonModel>& people) {
        auto source = std::make_shared<const QList<PersonModel>>(people);
        std::vector<int> rows(size_t(source->size()));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = int(i);
        return std::make_pair(source, rows);
    };
    auto [debtors, debtorRows] = allRows(figures.topDebtorCustomers);
    self->m_topDebtors->setContent(debtors, debtorRows);
    auto [creditors, creditorRows] = allRows(figures.topCreditorSuppliers);
    self->m_topCreditors->setContent(creditors, creditorRows);
    self->m_topCustomers->setItems(figures.topCustomers);
    // Kept besides the models because the PDF export takes its debtors and creditors from this
    // struct.
    self->m_accounts = figures;
}

QCoro::Task<> AnalyticsController::loadInventoryReports()
{
    QPointer<AnalyticsController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        throw std::runtime_error("the data service is not available");
    // Without a settings service, 10 is used as the limit.
    const double threshold = m_settings ? m_settings->lowStockThreshold() : 10;
    // Stock is judged as of now, whatever period is chosen. The moment is fixed before the wait
    // and used for both the query and the split below, so the time the read takes can't move a
    // product from one list to the other.
    const QDateTime moment = now();
    // Nearly every product of a big shop can be stagnant: the screen lists
    // none of them and the printed summary only its first ones.
    constexpr qsizetype kStagnantRowsKept = 100;
    const dataops::InventoryFigures figures = co_await db->getInventoryFigures(moment, threshold, kStagnantRowsKept);
    if (!self)
        co_return;
    // The expired and the soon-expiring products are rows of the expiring
    // ones, split at the moment of the load.
    auto expiring = std::make_shared<const QList<dataops::AlertProduct>>(figures.expiringProducts);
    std::vector<int> all;
    std::vector<int> expired;
    std::vector<int> expiringSoon;
    all.reserve(size_t(expiring->size()));
    // One pass sorts row numbers, not products. At noon on 10 March, products expiring on 5 March,
    // on 20 March and without a date give expired = 0 and soon = 1, 2. A product expiring exactly
    // at the moment counts as soon, as the test is strict.
    for (int row = 0; row < int(expiring->size()); ++row) {
        const dataops::AlertProduct& product = expiring->at(row);
        all.push_back(row);
        (product.expiryDate && *product.expiryDate < moment ? expired : expiringSoon).push_back(row);
    }
    self->m_lowStock->setItems(figures.lowStockProducts);
    self->m_outOfStock->setItems(figures.outOfStockProducts);
    // Three models look at the same list through different rows, so the products need not be held
    // three times over by this code.
    self->m_expiring->setContent(expiring, std::move(all));
    self->m_expired->setContent(expiring, std::move(expired));
    self->m_expiringSoon->setContent(expiring, std::move(expiringSoon));
    self->m_categoryDistribution->setItems(figures.categoryDistribution);
    self->m_stagnant->setItems(figures.stagnantProducts);
}

// ---- per-supplier report ------------------------------------------------------------------------

void AnalyticsController::loadSupplierSalesAndProfits()
{
    runAction(loadSupplierSalesAndProfitsTask(), lcDashboard, QStringLiteral("loadSupplierSalesAndProfits"));
}

QCoro::Task<> AnalyticsController::loadSupplierSalesAndProfitsTask()
{
    // Asks for the full blocks even if no screen wants them at present; whether they are kept is
    // decided when they arrive.
    return loadSupplierReport(true);
}

QCoro::Task<> AnalyticsController::loadSupplierReport(bool rows)
{
    QPointer<AnalyticsController> self(this);
    // Each load remembers its own number across the wait. If load 2 starts while load 1 is still
    // reading, load 1 finds 2 in the field when it returns and drops its result.
    const quint64 serial = ++m_supplierLoadSerial;
    // Counts overlapping loads, so the signal is sent when the first begins and when the last
    // ends. Two overlapping loads take the count through 1, 2, 1, 0 and signal twice.
    if (++m_supplierLoads == 1)
        emit isSupplierReportLoadingChanged();
    try {
        QPointer<DatabaseService> db(database());
        if (!db)
            throw std::runtime_error("the data service is not available");
        QList<SupplierSalesReportGroup> groups;
        double profit = 0.0;
        // The blocks are the costly part: without them just the total profit is asked for. The
        // period is read before the wait, so it is the one in force when the load started.
        if (rows)
            groups = co_await db->getSupplierSalesReport(period());
        else
            profit = co_await db->getSupplierReportProfit(period());
        // Of loads that overlap, only the last one started sets the blocks:
        // an earlier period never lands over a later one.
        if (self && serial == self->m_supplierLoadSerial) {
            // With blocks, the profit is the sum over them. In the other case the list is empty,
            // the loop adds nothing and the value from the query stands. Summing comes before the
            // blocks may be let go, so the total outlives them.
            for (const SupplierSalesReportGroup& group : std::as_const(groups))
                profit += group.totalProfit;
            self->m_supplierProfit = profit;
            // Blocks no longer wanted when they come are let go at once.
            if (!self->m_supplierRowsWanted)
                groups.clear();
            self->m_supplierGroups->setItems(std::move(groups));
            self->refilterSupplierGroups();
            emit self->supplierReportChanged();
        }
    } catch (...) {
        // The error ends here: the former figures stay on show and the task finishes normally. The
        // controller is not touched, as it may be gone by now.
        qCDebug(lcDashboard).noquote()
            << QStringLiteral("Error loading supplier sales and profits: %1").arg(errorText(std::current_exception()));
    }
    // Placed after the catch so that a failed load is counted off too; otherwise the report would
    // appear to load forever.
    if (self && --self->m_supplierLoads == 0)
        emit self->isSupplierReportLoadingChanged();
}

void AnalyticsController::setSupplierRowsWanted(bool wanted)
{
    if (wanted == m_supplierRowsWanted)
        return;
    m_supplierRowsWanted = wanted;
    emit supplierRowsWantedChanged();
    // Turning the blocks on reads nothing by itself. They come with the next supplier load, which
    // the caller can request through loadSupplierSalesAndProfits().
    if (wanted)
        return;
    // The blocks go; the total profit of the last load stays.
    m_supplierGroups->setItems({});
    refilterSupplierGroups();
    emit supplierReportChanged();
}

void AnalyticsController::setSupplierSearchQuery(const QString& query)
{
    if (query == m_supplierSearchQuery)
        return;
    m_supplierSearchQuery = query;
    emit supplierSearchQueryChanged();
    // Searching and sorting work on the blocks already loaded and don't touch the database.
    refilterSupplierGroups();
}

void AnalyticsController::setSupplierSortBy(const QString& sortBy)
{
    if (sortBy == m_supplierSortBy)
        return;
    m_supplierSortBy = sortBy;
    emit supplierSortByChanged();
    refilterSupplierGroups();
}

void AnalyticsController::refilterSupplierGroups()
{
    // Built from the full list each time and not from the previous result, so a shortened or
    // cleared query brings back what it had hidden.
    m_filteredSupplierGroups->setItems(
        filterSupplierGroups(m_supplierGroups->items(), m_supplierSearchQuery, m_supplierSortBy));
}

QList<SupplierSalesReportGroup> AnalyticsController::filterSupplierGroups(const QList<SupplierSalesReportGroup>& groups,
                                                                          const QString& query, const QString& sortBy)
{
    // The search ignores case and outer spaces. A query of spaces alone counts as empty and keeps
    // every block.
    const QString q = query.trimmed().toLower();
    QList<SupplierSalesReportGroup> kept;
    for (const SupplierSalesReportGroup& group : groups) {
        // A match on the supplier's name keeps the block with all its products, including those
        // that don't match themselves.
        if (q.isEmpty() || group.supplierName.toLower().contains(q)) {
            kept.append(group);
            continue;
        }
        // Otherwise the block is narrowed to the products whose name or barcode matches. Searching
        // "tea" in a supplier with "Green tea" and "Rice" leaves a new block made from "Green tea"
        // alone; a block with no match is left out.
        QList<SupplierProductSaleItem> items;
        for (const SupplierProductSaleItem& item : group.items) {
            if (item.productName.toLower().contains(q) || (item.barcode && item.barcode->toLower().contains(q)))
                items.append(item);
        }
        if (!items.isEmpty())
            kept.append(SupplierSalesReportGroup::fromItems(group.supplierId, group.supplierName, group.phone, items));
    }
    // Equal blocks keep the order they were loaded in. The comparisons must stay strict, since
    // std::stable_sort requires that an element is not ordered before its equal.
    std::stable_sort(kept.begin(), kept.end(),
                     [&sortBy](const SupplierSalesReportGroup& a, const SupplierSalesReportGroup& b) {
                         // Sales without a supplier go to the end under any sort order, so this
                         // test has to come before the chosen key.
                         if (a.supplierId.has_value() != b.supplierId.has_value())
                             return a.supplierId.has_value();
                         if (sortBy == QLatin1String("sales"))
                             return a.totalSales > b.totalSales;
                         if (sortBy == QLatin1String("name"))
                             return a.supplierName < b.supplierName;
                         // Profit, highest first, is used for any sort key other than "sales" and
                         // "name".
                         return a.totalProfit > b.totalProfit;
                     });
    return kept;
}

double AnalyticsController::totalSupplierReportSales() const
{
    // Summed over the loaded blocks and not the filtered ones, so a search leaves it unchanged. It
    // is 0 while no blocks are held.
    double sum = 0.0;
    for (const SupplierSalesReportGroup& group : m_supplierGroups->items())
        sum += group.totalSales;
    return sum;
}

double AnalyticsController::totalSupplierReportProfit() const
{
    // Stored and not summed here, because it must be available when the blocks were not loaded or
    // have been let go.
    return m_supplierProfit;
}

double AnalyticsController::totalSupplierReportQuantity() const
{
    double sum = 0.0;
    for (const SupplierSalesReportGroup& group : m_supplierGroups->items())
        sum += group.totalQuantity;
    return sum;
}

QString AnalyticsController::topProfitableSupplierName() const
{
    const SupplierSalesReportGroup* best = nullptr;
    for (const SupplierSalesReportGroup& group : m_supplierGroups->items()) {
        // Groups without a supplier or without a gain can't win. On a tie the earlier one stays:
        // of profits 40, 90 and 90 the second is taken.
        if (group.supplierId && group.totalProfit > 0 && (!best || group.totalProfit > best->totalProfit))
            best = &group;
    }
    return best ? best->supplierName : QStringLiteral("لا يوجد");
}

// ---- documents ----------------------------------------------------------------------------------

void AnalyticsController::exportReportPdf()
{
    // Failures arrive in two ways, as an exception or as text in the result. Both end up in this
    // string, and an empty one means success.
    QString error;
    try {
        PdfService* service = ServiceRegistry::instance().find<PdfService>();
        pdf::AnalyticsSummaryInput in;
        // The report is filled from what is already loaded, with no new read. Called during a
        // load, it can pair the new dates with figures that have not been replaced yet.
        in.startDate = m_startDate;
        in.endDate = m_endDate;
        in.periodLabel = activeFilterLabel();
        in.totalSales = m_sales.totalSales;
        in.cashSales = m_sales.cashSales;
        in.creditSales = m_sales.creditSales;
        in.totalProfit = m_sales.totalProfit;
        in.totalPurchases = m_purchases.totalPurchases;
        in.cashPurchases = m_purchases.cashPurchases;
        in.creditPurchases = m_purchases.creditPurchases;
        in.totalExpenses = m_financial.totalExpenses;
        in.expensesByCategory = m_expensesByCategory->items();
        in.vaultInflow = m_financial.vaultInflow;
        in.vaultOutflow = m_financial.vaultOutflow;
        in.topSellingProducts = m_topSelling->items();
        in.topProfitableProducts = m_topProfitable->items();
        in.topCustomers = m_topCustomers->items();
        in.topDebtorCustomers = m_accounts.topDebtorCustomers;
        in.topCreditorSuppliers = m_accounts.topCreditorSuppliers;
        in.lowStockProducts = m_lowStock->items();
        in.outOfStockProducts = m_outOfStock->items();
        in.expiringProducts = m_expiring->items();
        in.stagnantProducts = m_stagnant->items();
        const PdfResult result = generateAnalyticsSummaryReport(*service, in);
        error = result.error;
    } catch (...) {
        error = errorText(std::current_exception());
    }
    if (error.isEmpty())
        return;
    qCDebug(lcDashboard).noquote() << QStringLiteral("Error exporting report PDF: %1").arg(error);
    notices::info(notices::kErrorTitle, QStringLiteral("فشل تصدير التقرير: ") + error);
}

void AnalyticsController::exportSupplierSalesReportPdf()
{
    QString error;
    try {
        PdfService* service = ServiceRegistry::instance().find<PdfService>();
        // The printed blocks follow the current search and sort order, while the three totals are
        // those of the whole loaded report.
        const PdfResult result = generateSupplierSalesProfitReport(
            *service, activeFilterLabel(), m_filteredSupplierGroups->items(), totalSupplierReportProfit(),
            totalSupplierReportQuantity(), totalSupplierReportSales());
        error = result.error;
    } catch (...) {
        error = errorText(std::current_exception());
    }
    if (error.isEmpty())
        return;
    qCDebug(lcDashboard).noquote() << QStringLiteral("Error exporting supplier sales report PDF: %1").arg(error);
    notices::info(QStringLiteral("خطأ في التصدير"), QStringLiteral("تعذر تصدير تقرير أرباح الموردين: ") + error);
}

// ---- display toggles ----------------------------------------------------------------------------

void AnalyticsController::setShowAllCategories(bool on)
{
    // The toggles change what is displayed and start no load. They share one signal, so its
    // listeners should read back whichever flags they depend on.
    if (on == m_showAllCategories)
        return;
    m_showAllCategories = on;
    emit displayChanged();
}

void AnalyticsController::setShowAllExpenseCategories(bool on)
{
    if (on == m_showAllExpenseCategories)
        return;
    m_showAllExpenseCategories = on;
    emit displayChanged();
}

void AnalyticsController::setShowAllAlerts(bool on)
{
    if (on == m_showAllAlerts)
        return;
    m_showAllAlerts = on;
    emit displayChanged();
}

void AnalyticsController::setShowAllTopCustomers(bool on)
{
    if (on == m_showAllTopCustomers)
        return;
    m_showAllTopCustomers = on;
    emit displayChanged();
}

} // namespace mervato
