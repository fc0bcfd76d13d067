#include "sales_history_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "services/database/database_service.h"
#include "services/documents/pdf_service.h"
#include "services/settings/settings_service.h"

#include <algorithm>

namespace mervato {

SalesHistoryController::SalesHistoryController(QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
    , m_pdf(ServiceRegistry::instance().findOrNull<PdfService>())
    , m_settings(ServiceRegistry::instance().findOrNull<SettingsService>())
{
    // The screens reach the documents themselves; they live as long as the
    // history.
    QQmlEngine::setObjectOwnership(&m_documents, QQmlEngine::CppOwnership);
    m_historySearchSettle.setSingleShot(true);
    m_historySearchSettle.setInterval(kSearchDelayMs);
    connect(&m_historySearchSettle, &QTimer::timeout, this, &SalesHistoryController::filterSales);
    connect(&m_saleModel, &SalesHistoryListModel::detailsWanted, this, &SalesHistoryController::historyDetailsWanted);
    // The filter bar's texts follow the filter, and today's chips the day.
    for (auto changed : {&SalesHistoryController::dateFilterChanged, &SalesHistoryController::selectedDateChanged,
                         &SalesHistoryController::selectedDateRangeChanged})
        connect(this, changed, this, &SalesHistoryController::historyFilterTextChanged);
    m_dayTurn.setSingleShot(true);
    connect(&m_dayTurn, &QTimer::timeout, this, [this] {
        emit historyFilterTextChanged();
        armDayTurn();
    });
    armDayTurn();
}

void SalesHistoryController::onInit()
{
    m_watching = true;
    // Archived sales are shown or hidden as the setting says.
    if (m_settings)
        connect(m_settings, &SettingsService::showDeletedTransactionsChanged, this,
                &SalesHistoryController::refreshSales);
}

void SalesHistoryController::onClose()
{
    m_watching = false;
    m_historySearchSettle.stop();
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
}

void SalesHistoryController::setLoading(bool loading)
{
    // Two first reads may overlap (the screen opened twice): loading until
    // the last one has ended.
    if (m_loading.adjust(loading ? +1 : -1))
        emit isLoadingChanged();
}

bool SalesHistoryController::showDeleted() const
{
    return m_settings && m_settings->showDeletedTransactions();
}

void SalesHistoryController::setHistoryProcessing(bool processing)
{
    // Writes may overlap (a cancellation while a return runs): busy until
    // the last one has ended.
    if (m_processing.adjust(processing ? +1 : -1))
        emit processingChanged(m_processing.busy());
}

void SalesHistoryController::setHistorySearchText(const QString& text)
{
    if (text != m_historySearchText) {
        m_historySearchText = text;
        emit historySearchTextChanged();
    }
    setHistorySearchQuery(text);
}

const SaleHistory& SalesHistoryController::allSales() const
{
    static const SaleHistory none;
    return m_allSales ? *m_allSales : none;
}

void SalesHistoryController::openHistorySale(qint64 saleId, const QString& purpose)
{
    runAction(openHistorySaleTask(saleId, purpose), lcSales, QStringLiteral("openHistorySale"));
}

QCoro::Task<std::optional<SaleModel>> SalesHistoryController::openHistorySaleTask(qint64 saleId, QString purpose)
{
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return std::nullopt;
    std::optional<SaleModel> sale;
    try {
        QCoro::Task<std::optional<SaleModel>> read = db->getSale(saleId);
        sale = co_await read;
    } catch (...) {
        qCDebug(lcSales).noquote() << QStringLiteral("getSale error: %1").arg(errorText(std::current_exception()));
        notices::failure(QStringLiteral("تعذر قراءة الفاتورة"));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    if (!sale || sale->isQuotation) {
        // Gone since the list was read (another window, a restore): the
        // list is read again so that it no longer offers it.
        notices::failure(QStringLiteral("لم يتم العثور على الفاتورة"));
        self->refreshSales();
        co_return std::nullopt;
    }
    emit self->historySaleOpened(*sale, purpose);
    co_return sale;
}

void SalesHistoryController::setHistorySearchQuery(const QString& query)
{
    if (query == m_historySearchQuery)
        return;
    m_historySearchQuery = query;
    emit historySearchQueryChanged();
    if (m_watching)
        m_historySearchSettle.start();
}

void SalesHistoryController::setDateFilter(const QString& key)
{
    setDateFilterValues(key, m_selectedDate, m_selectedDateRange);
}

void SalesHistoryController::setDateFilterValues(const QString& key, const std::optional<QDate>& date,
                                                 const std::optional<SaleDateRange>& range)
{
    bool changed = false;
    if (key != m_dateFilter) {
        m_dateFilter = key;
        emit dateFilterChanged();
        changed = true;
    }
    if (date != m_selectedDate) {
        m_selectedDate = date;
        emit selectedDateChanged();
        changed = true;
    }
    if (range != m_selectedDateRange) {
        m_selectedDateRange = range;
        emit selectedDateRangeChanged();
        changed = true;
    }
    if (changed && m_watching)
        filterSales();
}

void SalesHistoryController::filterSalesByDate(const QString& key, const std::optional<QDate>& date)
{
    const std::optional<QDate> day = date && date->isValid() ? date : std::nullopt;
    setDateFilterValues(key, day, std::nullopt);
}

void SalesHistoryController::filterSalesByDateRange(const SaleDateRange& range)
{
    if (!range.first.isValid() || !range.last.isValid())
        return;
    // A range picked backwards means the same days.
    SaleDateRange ordered = range;
    if (ordered.last < ordered.first)
        std::swap(ordered.first, ordered.last);
    setDateFilterValues(QStringLiteral("custom_range"), std::nullopt, ordered);
}

void SalesHistoryController::filterSalesByDate(const QString& key, const QDateTime& date)
{
    filterSalesByDate(key, date.isValid() ? std::optional<QDate>(date.date()) : std::nullopt);
}

void SalesHistoryController::filterSalesByDateRange(const QDateTime& first, const QDateTime& last)
{
    if (!first.isValid() || !last.isValid())
        return;
    filterSalesByDateRange(SaleDateRange{first.date(), last.date()});
}

void SalesHistoryController::clearSaleDateFilter()
{
    setDateFilterValues(QStringLiteral("all"), std::nullopt, std::nullopt);
}

QVariant SalesHistoryController::qmlSelectedDate() const
{
    if (!m_selectedDate)
        return QVariant::fromValue(nullptr);
    return m_selectedDate->startOfDay();
}

QVariant SalesHistoryController::qmlSelectedDateRange() const
{
    if (!m_selectedDateRange)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{QStringLiteral("first"), m_selectedDateRange->first.startOfDay()},
                       {QStringLiteral("last"), m_selectedDateRange->last.startOfDay()}};
}

void SalesHistoryController::loadSales()
{
    runAction(loadSalesTask(), lcSales, QStringLiteral("loadSales"));
}

QCoro::Task<> SalesHistoryController::loadSalesTask()
{
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    if (!db)
        co_return;
    const bool includeDeleted = showDeleted();
    // Read again, the sales whose details were read keep them (read anew),
    // so the cards on the screen do not empty for a moment.
    const QList<qint64> detailed = m_allSales ? m_allSales->detailedIds() : QList<qint64>{};
    // The first read shows the screen's placeholders; a read again keeps the
    // rows shown until the new ones replace them.
    const bool first = !m_allSales;
    if (first)
        setLoading(true);
    auto loaded = std::make_shared<SaleHistory>();
    std::exception_ptr failure;
    try {
        QCoro::Task<SaleHistory> read = db->getSaleHistoryKeys(includeDeleted, kDetailedRows, detailed);
        *loaded = co_await read;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (first)
        self->setLoading(false);
    if (failure)
        std::rethrow_exception(failure);
    self->m_allSales = std::move(loaded);
    self->m_detailsAsked.clear();
    emit self->allSalesChanged();
    self->filterSales();
}

void SalesHistoryController::refreshSales()
{
    runAction(refreshSalesTask(), lcSales, QStringLiteral("loadSales"));
}

QCoro::Task<> SalesHistoryController::refreshSalesTask()
{
    if (!m_allSales)
        co_return;
    QCoro::Task<> read = loadSalesTask();
    co_await read;
}

void SalesHistoryController::mergeSale(const SaleModel& sale)
{
    // A history nobody has read yet takes the sale when it is read.
    if (!sale.id || sale.isQuotation || !m_allSales)
        return;
    const SaleHistoryRow row = SaleHistoryRow::of(sale);
    SaleHistory& history = *m_allSales;
    history.removeId(row.id);
    // Newest date first, then highest id: the place a read would give it.
    qsizetype from = 0;
    qsizetype to = history.size();
    while (from < to) {
        const qsizetype mid = from + (to - from) / 2;
        const bool before = history.date(mid) != row.date ? history.date(mid) > row.date : history.id(mid) > row.id;
        if (before)
            from = mid + 1;
        else
            to = mid;
    }
    history.insert(from, row);
    m_salesRewritten = true;
    emit allSalesChanged();
    filterSales();
}

void SalesHistoryController::historyDetailsWanted(int row)
{
    // The row's page, and the next one for a list scrolled down: its rows
    // are read before they come into view.
    const int page = row / kPageRows;
    const bool added = m_detailPagesWanted.insert(page).second;
    if (!m_detailPagesWanted.insert(page + 1).second && !added)
        return;
    if (m_detailsReadScheduled)
        return;
    m_detailsReadScheduled = true;
    // Not from inside the model's data(): on the next turn.
    QTimer::singleShot(0, this, [this] {
        m_detailsReadScheduled = false;
        runAction(readHistoryDetails(), lcSales, QStringLiteral("loadSales"));
    });
}

void SalesHistoryController::askDetailsOf(const SaleHistory& history, const std::set<int>& pages, QList<qint64>& ids,
                                          std::vector<int>& positions)
{
    // The rows of each page asked, which have no details and are not being
    // read already; their positions, to tell the rows once they are read.
    const std::vector<int>& rows = m_saleModel.rows();
    for (const int page : pages) {
        const size_t end = std::min(rows.size(), size_t(page + 1) * size_t(kPageRows));
        for (size_t row = size_t(page) * size_t(kPageRows); row < end; ++row) {
            const int at = rows[row];
            const qint64 id = history.id(at);
            if (history.hasDetails(at) || m_detailsAsked.contains(id))
                continue;
            m_detailsAsked.insert(id);
            ids.append(id);
            positions.push_back(at);
        }
    }
}

QCoro::Task<> SalesHistoryController::readHistoryDetails()
{
    QPointer<SalesHistoryController> self(this);
    QPointer<DatabaseService> db = m_database;
    const std::shared_ptr<SaleHistory> history = m_allSales;
    std::set<int> pages;
    pages.swap(m_detailPagesWanted);
    if (!db || !history)
        co_return;
    if (history->detailsHeld() > kDetailsHeld) {
        // Scrolled through a long history: what is off the screen goes.
        history->dropDetails();
    }
    QList<qint64> ids;
    std::vector<int> positions;
    askDetailsOf(*history, pages, ids, positions);
    if (ids.isEmpty())
        co_return;
    QCoro::Task<QList<std::pair<qint64, SaleHistory::Details>>> read = db->getSaleHistoryDetails(ids);
    const QList<std::pair<qint64, SaleHistory::Details>> details = co_await read;
    // A history read again meanwhile (after a return, a cancellation, the
    // archive setting) has its own details, and its rows ask again for the
    // rest: what was read before it may be older.
    if (!self || self->m_allSales != history)
        co_return;
    for (const qint64 id : std::as_const(ids))
        self->m_detailsAsked.remove(id);
    // A sale merged meanwhile holds its new details already.
    SaleHistory& now = *history;
    for (const auto& [id, sale] : details) {
        if (!now.hasDetailsOf(id))
            now.setDetails(id, sale);
    }
    // The rows showing them are told; a sale recorded meanwhile moved them.
    bool moved = false;
    for (size_t k = 0; !moved && k < positions.size(); ++k)
        moved = positions[k] >= now.size() || now.id(positions[k]) != ids.at(qsizetype(k));
    if (moved) {
        const QSet<qint64> read(ids.cbegin(), ids.cend());
        positions.clear();
        for (qsizetype at = 0; at < now.size(); ++at) {
            if (read.contains(now.id(at)))
                positions.push_back(int(at));
        }
    }
    self->m_saleModel.detailsRead(positions);
}

void SalesHistoryController::filterSales()
{
    if (!m_allSales)
        m_saleModel.setContent({}, {});
    else
        m_saleModel.setContent(
            m_allSales,
            saleRows(*m_allSales, m_historySearchQuery, m_dateFilter, m_selectedDate, m_selectedDateRange, today()),
            m_salesRewritten);
    m_salesRewritten = false;
    calculateStats();
}

void SalesHistoryController::calculateStats()
{
    const SalesTotals totals = m_allSales ? totalsOf(*m_allSales, m_saleModel.rows()) : SalesTotals{};
    m_totals = totals;
    emit statsChanged();
}

std::vector<int> SalesHistoryController::saleRows(const SaleHistory& sales, const QString& query,
                                                  const QString& dateFilter, const std::optional<QDate>& selectedDate,
                                                  const std::optional<SaleDateRange>& range, const QDate& today)
{
    const QString q = query.trimmed().toLower();

    // Every filter keeps the dates of one span [first, end) of local days,
    // as whole seconds; none keeps everything.
    datefilter::Filter filter{.type = dateFilter, .date = selectedDate};
    if (range) {
        filter.first = range->first;
        filter.last = range->last;
    }
    const datefilter::Days days = datefilter::daysOf(filter, today, datefilter::kSalesHistory);
    const auto secondsAt = [](const std::optional<QDate>& day) -> std::optional<qint64> {
        if (!day)
            return std::nullopt;
        return day->startOfDay().toSecsSinceEpoch();
    };
    const std::optional<qint64> first = secondsAt(days.first);
    const std::optional<qint64> end = secondsAt(days.end);

    std::vector<int> rows;
    rows.reserve(size_t(sales.size()));
    for (qsizetype i = 0; i < sales.size(); ++i) {
        const qint64 date = sales.date(i);
        if ((first && date < *first) || (end && date >= *end))
            continue;
        if (!q.isEmpty()) {
            const bool byId = QString::number(sales.id(i)).contains(q);
            const bool bySerial = sales.hasSerialNumber(i) && QString::number(sales.serialNumber(i)).contains(q);
            if (!byId && !bySerial)
                continue;
        }
        rows.push_back(int(i));
    }
    return rows;
}

bool SalesHistoryController::isCountedSale(const SaleHistoryRow& sale)
{
    return !sale.isReturn && !sale.isDeleted;
}

SalesTotals SalesHistoryController::totalsOf(const SaleHistory& sales, const std::vector<int>& rows)
{
    SalesTotals totals;
    for (int row : rows) {
        if (sales.isReturn(row) || sales.isDeleted(row))
            continue; // see isCountedSale
        const double total = sales.total(row);
        const double paid = sales.amountPaid(row);
        totals.totalSalesAmount += total;
        totals.salesCount += 1;
        totals.totalPaid += paid;
        // Not raised to 0: an overpaid sale lowers the unpaid total.
        totals.totalUnpaid += total - paid;
    }
    return totals;
}

} // namespace mervato
