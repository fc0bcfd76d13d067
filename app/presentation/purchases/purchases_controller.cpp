/*
 * Loads the purchases and supplier names, narrows them by search text and date, and carries out
 * the acts on a single purchase: documents, return, cancellation and the hand-off to editing. A
 * fetch replaces the full list, filterPurchases() splits it into an active and a returned list,
 * and calculateStats() sums the active one; a new search or date repeats only the last two steps.
 * The void methods called from the screen start a coroutine through runAction(), while callers
 * that need the outcome await the task itself. After a successful write the list is fetched again
 * and refreshAfter() passes the change on. Coroutines that use the controller after a wait reach
 * it through a QPointer, since it may be gone by then.
 */
#include "purchases_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/number_reader.h"
#include "core/utils/plain_decimal.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "presentation/people/people_controller.h"
#include "services/data/ops_vault.h"
#include "services/database/database_service.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"

#include <QColor>
#include <cmath>
#include <stdexcept>

namespace mervato {

namespace {

// A missing day reaches QML as null; an empty QVariant would arrive there as undefined.
QVariant dateOrNull(const std::optional<QDate>& day)
{
    return day ? QVariant(*day) : QVariant::fromValue(nullptr);
}

} // namespace

PurchasesController::PurchasesController(QObject* parent)
    : QObject(parent)
    , m_database(ServiceRegistry::instance().findOrNull<DatabaseService>())
    , m_settings(ServiceRegistry::instance().findOrNull<SettingsService>())
{
    // Each keystroke restarts the single shot, so a burst of typing ends in one filter pass,
    // kSearchDebounceMs after the last key.
    m_searchDebounce.setSingleShot(true);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    connect(&m_searchDebounce, &QTimer::timeout, this, &PurchasesController::filterPurchases);
}

PurchasesController::~PurchasesController() = default;

DatabaseService* PurchasesController::database() const
{
    // Looks the service up again when the constructor found none or the one it found has gone. The
    // result can still be null, so callers check it.
    return m_database ? m_database.data() : ServiceRegistry::instance().findOrNull<DatabaseService>();
}

bool PurchasesController::showDeleted() const
{
    // Without a settings service archived purchases are not asked for.
    return m_settings && m_settings->showDeletedTransactions();
}

void PurchasesController::onInit()
{
    runAction(fetchPurchasesTask(), lcPurchases, QStringLiteral("fetchPurchases"));

    auto& registry = ServiceRegistry::instance();
    if (registry.isRegistered<PeopleController>())
        watchPeople(registry.find<PeopleController>());
    // The directory is re-created after its page closes: follow the new one.
    connect(&registry, &ServiceRegistry::instanceCreated, this, [this](const QString& key) {
        // The signal reports whatever instance the registry creates, so other keys are passed
        // over.
        if (key == ServiceRegistry::nameOf<PeopleController>())
            watchPeople(ServiceRegistry::instance().findOrNull<PeopleController>());
    });

    // The setting is an argument of the purchases query, not part of the filter, so a change needs
    // a new fetch and not just another filter pass.
    if (m_settings) {
        connect(m_settings, &SettingsService::showDeletedTransactionsChanged, this,
                &PurchasesController::fetchPurchases);
    }
}

// Undoes what onInit() connected and drops a pending filter pass, so outside signals start no more
// work here. Reads already waiting are not cancelled; they go on and rely on their own guards.
void PurchasesController::onClose()
{
    m_searchDebounce.stop();
    disconnect(&ServiceRegistry::instance(), nullptr, this, nullptr);
    if (m_people)
        disconnect(m_people, nullptr, this, nullptr);
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
}

void PurchasesController::watchPeople(PeopleController* people)
{
    // Following the same directory twice would connect it twice and rebuild the names twice for
    // each change.
    if (!people || people == m_people)
        return;
    if (m_people)
        disconnect(m_people, nullptr, this, nullptr);
    m_people = people;
    // Names are taken over at the directory's next change, not at once. Until then those of the
    // last fetch stay.
    connect(people, &PeopleController::suppliersChanged, this, [this] {
        if (m_people)
            setSupplierNames(m_people->suppliers());
    });
}

void PurchasesController::adjustLoading(int delta)
{
    // A fetch adds 1 when it starts and takes 1 away when it ends, so overlapping fetches are
    // counted together. The signal goes out only when adjust() reports that it is due.
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

// ---- state ------------------------------------------------------------------------------------

void PurchasesController::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    emit searchQueryChanged();
    // The new text is visible at once, the filtered lists follow after the pause. A filter pass
    // started for another reason in between uses the new text too and stops this timer.
    m_searchDebounce.start();
}

QVariant PurchasesController::selectedDateVariant() const
{
    return dateOrNull(m_selectedDate);
}

QVariant PurchasesController::rangeStartVariant() const
{
    return dateOrNull(m_selectedDateRange ? std::optional<QDate>(m_selectedDateRange->start) : std::nullopt);
}

QVariant PurchasesController::rangeEndVariant() const
{
    return dateOrNull(m_selectedDateRange ? std::optional<QDate>(m_selectedDateRange->end) : std::nullopt);
}

QVariantMap PurchasesController::supplierNamesVariant() const
{
    QVariantMap out;
    // A QVariantMap is keyed by strings, so QML finds the name of supplier 7 under "7".
    for (auto it = m_supplierNames.cbegin(); it != m_supplierNames.cend(); ++it)
        out.insert(QString::number(it.key()), it.value());
    return out;
}

QVariantList PurchasesController::supplierChoices() const
{
    QVariantList out;
    out.reserve(m_supplierOrder.size());
    // Walks the order list because a QHash has no dependable order of its own.
    for (const qint64 id : m_supplierOrder)
        out.append(QVariant::fromValue(SupplierChoice{id, m_supplierNames.value(id)}));
    return out;
}

QString PurchasesController::supplierNameOf(const QVariant& supplierId) const
{
    bool ok = false;
    const qint64 id = supplierId.toLongLong(&ok);
    // A value that does not convert to a number and an id without a known name both give an empty
    // string.
    return ok ? m_supplierNames.value(id) : QString();
}

// Builds the names and their order side by side, so both hold the same ids. A supplier without an
// id is skipped, and of two with the same id the first is kept.
void PurchasesController::setSupplierNames(const QList<PersonModel>& suppliers)
{
    QHash<qint64, QString> names;
    QList<qint64> order;
    for (const PersonModel& s : suppliers) {
        if (s.id && !names.contains(*s.id)) {
            names.insert(*s.id, s.name);
            order.append(*s.id);
        }
    }
    // Both members are replaced before the signal, so a listener that asks for supplierChoices()
    // gets names and order of the same list.
    m_supplierNames = names;
    m_supplierOrder = order;
    emit supplierNamesChanged();
}

// ---- date filter ----------------------------------------------------------------------------

void PurchasesController::setFilter(const QString& type, std::optional<QDate> day,
                                    std::optional<PurchaseDateRange> range)
{
    // The three comparisons have to run before the members below are overwritten.
    const bool typeChanged = type != m_filterType;
    const bool dayChanged = day != m_selectedDate;
    // First compares whether a range exists at all, then the ends. The second part is reached only
    // when both exist or both are missing, and the test of range rules out the latter, so
    // m_selectedDateRange is set when it is read.
    const bool rangeChanged = bool(range) != bool(m_selectedDateRange)
        || (range && (range->start != m_selectedDateRange->start || range->end != m_selectedDateRange->end));
    // The whole filter is in place before the first signal, so a listener does not meet the new
    // type with the old day.
    m_filterType = type;
    m_selectedDate = day;
    m_selectedDateRange = range;
    if (typeChanged)
        emit filterTypeChanged();
    if (dayChanged)
        emit selectedDateChanged();
    if (rangeChanged)
        emit selectedDateRangeChanged();
    // Picking the filter already in force costs no filter pass.
    if (typeChanged || dayChanged || rangeChanged) {
        emit activeFilterChanged();
        filterPurchases();
    }
}

datefilter::Filter PurchasesController::filterInForce() const
{
    datefilter::Filter filter{.type = m_filterType, .date = m_selectedDate};
    if (m_selectedDateRange) {
        filter.first = m_selectedDateRange->start;
        filter.last = m_selectedDateRange->end;
    }
    return filter;
}

void PurchasesController::applyQuickFilter(const QString& key)
{
    // A key that quickFilter() has no filter for leaves the current one unchanged. Passing no
    // range drops a range picked earlier.
    if (const std::optional<datefilter::Filter> filter = datefilter::quickFilter(key, datefilter::today(m_clock)))
        setFilter(filter->type, filter->date, std::nullopt);
}

QString PurchasesController::activeFilterKey() const
{
    // The day comes from m_clock here, as it does in applyQuickFilter() and filterPurchases(), so
    // the three agree on what today is.
    return datefilter::activeKey(filterInForce(), datefilter::today(m_clock), datefilter::kPurchases);
}

QString PurchasesController::activeFilterLabel() const
{
    return datefilter::activeLabel(filterInForce(), datefilter::kPurchases);
}

namespace {

// A day from QML: a date, or a date and time (a JavaScript Date) taken in
// local time; none for anything else.
std::optional<QDate> dayOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // Local time decides the day. A JavaScript Date of 22:00 UTC on 4 March is already 5 March for
    // a user two hours ahead, and toDate() alone would take the day as stored.
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        const QDateTime when = value.toDateTime();
        return when.isValid() ? std::optional<QDate>(when.toLocalTime().date()) : std::nullopt;
    }
    const QDate day = value.toDate();
    return day.isValid() ? std::optional<QDate>(day) : std::nullopt;
}

} // namespace

void PurchasesController::filterPurchasesByDate(const QString& key, const QVariant& day)
{
    // A day that cannot be read is passed on as no day; the key is set all the same.
    setFilter(key, dayOf(day), std::nullopt);
}

void PurchasesController::filterPurchasesByDateRange(const QVariant& start, const QVariant& end)
{
    const std::optional<QDate> first = dayOf(start);
    const std::optional<QDate> last = dayOf(end);
    // An end that is missing or unreadable becomes an invalid QDate, which the overload for dates
    // treats as an incomplete range.
    filterPurchasesByDateRange(first.value_or(QDate()), last.value_or(QDate()));
}

void PurchasesController::filterPurchasesByDateRange(const QDate& start, const QDate& end)
{
    // One end alone is not kept: the type turns to the custom range, with no range held, until
    // both ends are valid.
    if (!start.isValid() || !end.isValid()) {
        setFilter(kFilterCustomRange, std::nullopt, std::nullopt);
        return;
    }
    // A range picked backwards still means the days between.
    setFilter(kFilterCustomRange, std::nullopt, PurchaseDateRange{std::min(start, end), std::max(start, end)});
}

// ---- loading, filtering, figures ---------------------------------------------------------

void PurchasesController::fetchPurchases()
{
    runAction(fetchPurchasesTask(), lcPurchases, QStringLiteral("fetchPurchases"));
}

QCoro::Task<> PurchasesController::fetchPurchasesTask()
{
    // The registry may dispose this controller (and the data service) while
    // the reads are on the worker: after every wait only the guards are used.
    QPointer<PurchasesController> self(this);
    QPointer<DatabaseService> db(database());
    // Leaves before loading is counted, so the lists and isLoading stay as they were.
    if (!db)
        co_return;
    adjustLoading(+1);
    try {
        // Both reads are handed to the worker before either is awaited; the
        // second one needs neither object once it is queued.
        auto purchasesRead = db->getPurchases(showDeleted());
        // Queued while the first read is still under way, so the two waits overlap instead of
        // adding up.
        auto suppliersRead = db->getPersons(codes::kSupplier);
        const QList<PurchaseModel> purchases = co_await std::move(purchasesRead);
        if (!self)
            co_return;
        const QList<PersonModel> suppliers = co_await std::move(suppliersRead);
        if (!self)
            co_return;
        // Nothing is stored until both reads have succeeded, so a failure in either keeps the
        // purchases and the names of the last good fetch.
        self->m_allPurchases = purchases;
        emit self->allPurchasesChanged();
        // A listener of the signal just sent may have disposed of the controller.
        if (!self)
            co_return;
        // The names go first because the filter pass matches the search text against them.
        self->setSupplierNames(suppliers);
        self->filterPurchases();
    } catch (...) {
        // Ends here for whoever awaits the task: a failed fetch is logged, not thrown on, so a
        // write followed by a failed reload still counts as written.
        qCDebug(lcPurchases).noquote()
            << QStringLiteral("Error fetching purchases: %1").arg(errorText(std::current_exception()));
    }
    // Reached after success and failure alike, which balances the +1 above. The early returns skip
    // it because the controller, and its counter with it, is gone.
    if (self)
        self->adjustLoading(-1);
}

// Expects a query already trimmed and in lower case, as filterPurchases() prepares it; only the
// supplier's name is lowered here. Matches are partial: "12" finds purchase 112 as well as a
// supplier whose name contains 12. An empty query lets everything through.
bool PurchasesController::matchesSearch(const PurchaseModel& purchase, const QString& query) const
{
    if (query.isEmpty())
        return true;
    if (purchase.id && QString::number(*purchase.id).contains(query))
        return true;
    if (purchase.supplierId) {
        const auto it = m_supplierNames.constFind(*purchase.supplierId);
        if (it != m_supplierNames.cend() && it->toLower().contains(query))
            return true;
    }
    return false;
}

void PurchasesController::filterPurchases()
{
    // This pass already uses the latest text, so a pending one would only repeat it.
    m_searchDebounce.stop();
    const QString query = m_searchQuery.trimmed().toLower();
    // Worked out once for the whole pass, so each purchase is held against the same days even
    // around midnight.
    const datefilter::Days days =
        datefilter::daysOf(filterInForce(), datefilter::today(m_clock), datefilter::kPurchases);
    QList<PurchaseModel> active;
    QList<PurchaseModel> returned;
    for (const PurchaseModel& p : std::as_const(m_allPurchases)) {
        if (!matchesSearch(p, query) || !days.contains(p.date))
            continue;
        // Returned and cancelled purchases share the second list and so stay out of the figures.
        if (p.isReturn || p.isDeleted)
            returned.append(p);
        else
            active.append(p);
    }
    m_activePurchases = active;
    m_returnedPurchases = returned;
    // Lists and row models are all replaced before the first signal, so a listener of one finds
    // the other up to date as well.
    m_activeModel.setPurchases(m_activePurchases);
    m_returnedModel.setPurchases(m_returnedPurchases);
    emit activePurchasesChanged();
    emit returnedPurchasesChanged();
    // Has to follow the replacement of m_activePurchases, which is what it sums.
    calculateStats();
}

// Sums the filtered active list, so the figures follow search and date. Cash 100, credit 50 and a
// partial purchase of 80 with 30 paid give a total of 230, cash 100 and credit 50 + 50 = 100. The
// 30 already paid are counted in the total alone, so cash and credit need not add up to it.
void PurchasesController::calculateStats()
{
    double total = 0;
    double cash = 0;
    double credit = 0;
    for (const PurchaseModel& p : std::as_const(m_activePurchases)) {
        total += p.total;
        if (p.paymentType == codes::kPaymentCash)
            cash += p.total;
        else if (p.paymentType == codes::kPaymentCredit)
            credit += p.total;
        else if (p.paymentType == codes::kPaymentPartial)
            credit += p.total - p.amountPaid;
    }
    m_totalPurchases = total;
    m_purchasesCount = int(m_activePurchases.size());
    m_cashPurchases = cash;
    m_creditPurchases = credit;
    emit statsChanged();
}

// ---- one purchase -----------------------------------------------------------------------------

QCoro::Task<QList<PurchaseItemModel>> PurchasesController::getInvoiceItems(qint64 purchaseId, bool includeDeleted)
{
    DatabaseService* db = database();
    QString failure;
    if (!db) {
        failure = QStringLiteral("the data service is not available");
    } else {
        try {
            const QList<PurchaseItemModel> items = co_await db->getPurchaseItems(purchaseId, includeDeleted);
            co_return items;
        } catch (...) {
            failure = errorText(std::current_exception());
        }
    }
    qCDebug(lcPurchases).noquote() << QStringLiteral("Error fetching invoice items: %1").arg(failure);
    co_return QList<PurchaseItemModel>{};
}

// No id or no service gives no supplier. A failed read, unlike in getInvoiceItems(), is thrown on
// to the caller; documentTask() and chooseSupplierTask() both catch it.
QCoro::Task<std::optional<PersonModel>> PurchasesController::getSupplier(std::optional<qint64> supplierId)
{
    DatabaseService* db = database();
    if (!supplierId || !db)
        co_return std::nullopt;
    const std::optional<PersonModel> supplier = co_await db->getPerson(*supplierId);
    co_return supplier;
}

std::optional<double> PurchasesController::previousBalanceFor(const PurchaseModel& purchase,
                                                              const std::optional<PersonModel>& supplier)
{
    // Without a supplier there is no balance to show, even if the purchase has one stored.
    if (!supplier)
        return std::nullopt;
    // A stored balance wins, because the sum below starts from the supplier's balance of today,
    // which later dealings have moved.
    if (purchase.previousBalance)
        return purchase.previousBalance;
    // Takes this purchase's unpaid part back out of the balance. With a balance of 500, a total of
    // 200 and 50 paid, 150 is unpaid and 350 was owed before. A return counts the other way, so
    // the same numbers give 500 + 150 = 650.
    double unpaid = purchase.total - purchase.amountPaid;
    if (purchase.isReturn)
        unpaid = -unpaid;
    return supplier->balance - unpaid;
}

// ---- documents -------------------------------------------------------------------------------

namespace {

void logFailure(const QString& what, const QString& error)
{
    qCDebug(lcPurchases).noquote() << QStringLiteral("%1: %2").arg(what, error);
}

// The failure of a return or cancellation that could not be handed to the
// data service: none is registered, or the row shown has no id.
WriteResult<dataops::PurchaseWritten> writeNotStarted(const DatabaseService* db, const std::optional<qint64>& id,
                                                      const char* withoutId)
{
    // Also built when the write can start. The text is then empty, and the caller puts the real
    // result in its place before reading it.
    return WriteResult<dataops::PurchaseWritten>::failed(!db       ? QStringLiteral("the data service is not available")
                                                             : !id ? QString::fromUtf8(withoutId)
                                                                   : QString());
}

// "#<invoice number>", else "#<id>".
QString referenceOf(const PurchaseModel& purchase)
{
    return dataops::invoiceTitleKey(purchase.invoiceNumber, purchase.id.value_or(0));
}

} // namespace

void PurchasesController::shareInvoice(const PurchaseModel& purchase)
{
    runAction(shareInvoiceTask(purchase), lcPurchases, QStringLiteral("shareInvoice"));
}

QCoro::Task<bool> PurchasesController::shareInvoiceTask(PurchaseModel purchase)
{
    // Hands back the task of documentTask() without being a coroutine itself; the purchase moves
    // on into that task, so it outlives the caller's copy.
    return documentTask(std::move(purchase), Document::Share);
}

void PurchasesController::printInvoice(const PurchaseModel& purchase)
{
    runAction(printInvoiceTask(purchase), lcPurchases, QStringLiteral("printInvoice"));
}

QCoro::Task<bool> PurchasesController::printInvoiceTask(PurchaseModel purchase)
{
    return documentTask(std::move(purchase), Document::A4);
}

void PurchasesController::printThermalInvoice(const PurchaseModel& purchase)
{
    runAction(printThermalInvoiceTask(purchase), lcPurchases, QStringLiteral("printThermalInvoice"));
}

QCoro::Task<bool> PurchasesController::printThermalInvoiceTask(PurchaseModel purchase)
{
    return documentTask(std::move(purchase), Document::Thermal);
}

QCoro::Task<bool> PurchasesController::documentTask(PurchaseModel purchase, Document kind)
{
    QPointer<PurchasesController> self(this);
    // Set before the first wait, so the wait is visible while the supplier and the lines are still
    // being read.
    if (kind == Document::Thermal)
        setPrintingThermal(true);
    QString failure;
    try {
        // Thrown inside the try so that a missing id takes the same path to log and notice as the
        // other failures.
        if (!purchase.id)
            throw std::runtime_error("the purchase has no id");
        auto supplierRead = getSupplier(purchase.supplierId);
        const std::optional<PersonModel> supplier = co_await std::move(supplierRead);
        if (!self)
            co_return false;
        auto linesRead = self->getInvoiceItems(*purchase.id);
        const QList<PurchaseItemModel> lines = co_await std::move(linesRead);
        if (!self)
            co_return false;
        // The wait dialog closes once the receipt is laid out, before its preview.
        QCoro::Task<std::optional<QString>> produced =
            produceDocument(kind, lines, purchase, supplier, previousBalanceFor(purchase, supplier), [self] {
                if (self)
                    self->setPrintingThermal(false);
            });
        const std::optional<QString> error = co_await produced;
        // An error returned as text becomes an exception here, so the handler below is the one
        // place that deals with failure.
        if (error)
            throw std::runtime_error(error->toStdString());
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Production can fail before the callback ran, for instance without a document service, and
    // the flag would then stay on. Where the callback did run, this second call changes nothing.
    if (self)
        self->setPrintingThermal(false);
    // Needs no controller: if it went away while the document was being produced, the failure is
    // still logged and shown.
    switch (kind) {
    case Document::Share:
        logFailure(QStringLiteral("Error sharing invoice"), failure);
        notices::error(QStringLiteral("فشل مشاركة الفاتورة"));
        break;
    case Document::A4:
        logFailure(QStringLiteral("Error printing invoice"), failure);
        notices::error(QStringLiteral("فشل طباعة الفاتورة"));
        break;
    case Document::Thermal:
        logFailure(QStringLiteral("Error in printThermalInvoice (Purchase)"), failure);
        notices::error(QStringLiteral("فشل طباعة الفاتورة حرارياً: ") + failure);
        break;
    }
    co_return false;
}

// Gives back nothing on success and the error text otherwise. Works from its arguments and the
// registered services alone, without the controller's members, so it can go on after the
// controller has gone.
QCoro::Task<std::optional<QString>> PurchasesController::produceDocument(Document kind, QList<PurchaseItemModel> lines,
                                                                         PurchaseModel purchase,
                                                                         std::optional<PersonModel> supplier,
                                                                         std::optional<double> previousBalance,
                                                                         std::function<void()> laidOut)
{
    auto* pdf = ServiceRegistry::instance().findOrNull<PdfService>();
    if (!pdf)
        co_return QStringLiteral("the document service is not available");
    QString error;
    ReceiptResult receipt;
    // Set for a thermal receipt only, so further down a null pointer marks the kinds that have no
    // drawing step.
    ThermalReceiptService* thermal = kind == Document::Thermal ? ThermalReceiptService::instance() : nullptr;
    switch (kind) {
    case Document::Share: {
        // Layout and sharing happen within one awaited call, with no moment between them, so the
        // callback comes first.
        if (laidOut)
            laidOut();
        QCoro::Task<PdfResult> shared = pdf->sharePurchaseInvoicePdfTask(lines, previousBalance, purchase, supplier);
        const PdfResult result = co_await shared;
        co_return result.ok() ? std::nullopt : std::optional<QString>(result.error);
    }
    case Document::A4:
        error = pdf->generatePurchaseInvoice(lines, purchase, supplier, false, previousBalance).error;
        break;
    case Document::Thermal:
        receipt = pdf->generateThermalPurchaseReceipt(lines, thermal->paperSize(), purchase, supplier, previousBalance);
        error = receipt.error;
        break;
    }
    // Called whether or not the layout worked, so a waiting dialog is released before the preview
    // and before an error is reported.
    if (laidOut)
        laidOut();
    // A receipt is drawn only if it was laid out without error; a layout error is kept and not
    // replaced by this one.
    if (error.isEmpty() && thermal && !thermal->generateAndShareReceipt(receipt.receipt))
        error = QStringLiteral("the receipt could not be drawn");
    co_return error.isEmpty() ? std::nullopt : std::optional<QString>(error);
}

void PurchasesController::setPrintingThermal(bool on)
{
    if (on == m_isPrintingThermal)
        return;
    m_isPrintingThermal = on;
    emit isPrintingThermalChanged();
}

// ---- returns and archiving ------------------------------------------------------------------------

void PurchasesController::setProcessing(bool on)
{
    if (on == m_isProcessing)
        return;
    m_isProcessing = on;
    emit isProcessingChanged();
}

void PurchasesController::returnPurchase(const PurchaseModel& purchase)
{
    runAction(returnPurchaseTask(purchase), lcPurchases, QStringLiteral("returnPurchase"));
}

QCoro::Task<bool> PurchasesController::returnPurchaseTask(PurchaseModel purchase)
{
    // Settled from the row itself, without asking the data service. If the row is out of date, a
    // refusal by the service is shown by actOnPurchase() instead.
    if (purchase.isReturn) {
        showRefusal(dataops::purchases::kAlreadyReturned);
        co_return false;
    }
    QPointer<PurchasesController> self(this);
    QCoro::Task<std::optional<dataops::PurchaseWritten>> act = actOnPurchase(WholePurchaseAct::Return, purchase.id);
    const std::optional<dataops::PurchaseWritten> written = co_await act;
    // The user has already been told why by actOnPurchase(), so no second notice follows.
    if (!written)
        co_return false;
    // The write is stored by now, so the answer is true even though nobody is left to refresh or
    // to show the dialog.
    if (!self)
        co_return true;
    self->refreshAfterFullReturn(written->purchase.supplierId);
    emit self->successDialogRequested(
        QStringLiteral("تم إرجاع فاتورة الشراء #%1 بنجاح").arg(referenceOf(written->purchase)), notices::kSuccessTitle);
    co_return true;
}

// The common path of return and cancellation. No value means the act did not happen and its reason
// has been shown; a value means it is stored and, if the controller is still there, a reload has
// been attempted.
QCoro::Task<std::optional<dataops::PurchaseWritten>> PurchasesController::actOnPurchase(
    WholePurchaseAct act, std::optional<qint64> purchaseId)
{
    QPointer<PurchasesController> self(this);
    QPointer<DatabaseService> db(database());
    const bool returning = act == WholePurchaseAct::Return;
    WriteResult<dataops::PurchaseWritten> result = writeNotStarted(db, purchaseId, "the purchase has no id");
    // When either is missing, the result prepared above stands and is reported as a failure below.
    if (db && purchaseId) {
        QCoro::Task<WriteResult<dataops::PurchaseWritten>> write =
            returning ? db->returnPurchase(*purchaseId) : db->cancelPurchase(*purchaseId);
        result = co_await write;
    }
    // A refusal is an answer worded for the user and is shown as it is. A failure is an error, so
    // it is logged and shown behind a text naming the act.
    if (result.isRefused()) {
        showRefusal(result.refusedText());
        co_return std::nullopt;
    }
    if (result.isFailed()) {
        logFailure(returning ? QStringLiteral("returnPurchase error") : QStringLiteral("deletePurchase error"),
                   result.failedText());
        notices::error((returning ? QStringLiteral("حدث خطأ أثناء إرجاع الفاتورة: ")
                                  : QStringLiteral("حدث خطأ أثناء حذف الفاتورة: "))
                       + result.failedText());
        co_return std::nullopt;
    }
    // Awaited so that the lists are renewed before the caller announces success. If this reload
    // fails it is only logged, and the act still counts as done.
    if (self)
        co_await self->fetchPurchasesTask();
    co_return result.value();
}

double PurchasesController::returnableQuantity(const PurchaseItemModel& line)
{
    return line.quantity - line.returnedQuantity;
}

namespace {

// The quantity dialog's refusal, naming what is left.
QString quantityRefusal(double left)
{
    return QStringLiteral("يرجى إدخال كمية صحيحة (بين 1 و %1)").arg(formatPlainDecimal(left));
}

} // namespace

bool PurchasesController::confirmPartialReturn(const PurchaseItemModel& line, double quantity)
{
    const double left = returnableQuantity(line);
    // NaN and infinity become 0, which the next check refuses.
    const double wanted = std::isfinite(quantity) ? quantity : 0.0;
    // All that is left may go back: with 3 left, 3 is accepted and 3.5 is refused with the range.
    if (wanted > 0 && wanted <= left) {
        // True from here means the return was started, not that it succeeded; the outcome follows
        // through the notices and closeSheetRequested.
        processItemPartialReturn(line, wanted);
        return true;
    }
    AppSnackbar::instance().show(notices::kErrorTitle, quantityRefusal(left));
    return false;
}

bool PurchasesController::confirmPartialReturnText(const PurchaseItemModel& line, const QString& typed)
{
    // What is no number (an empty field, a number beyond the bound of
    // quantities) returns nothing: the quantity's own refusal, with its range.
    return confirmPartialReturn(line, NumberReader::decimal(typed).value_or(0.0));
}

void PurchasesController::processItemPartialReturn(const PurchaseItemModel& line, double quantity)
{
    runAction(processItemPartialReturnTask(line, quantity), lcPurchases, QStringLiteral("processItemPartialReturn"));
}

QCoro::Task<bool> PurchasesController::processItemPartialReturnTask(PurchaseItemModel line, double quantity)
{
    // Written as a negation so that NaN is turned away too, since any comparison with it is false.
    if (!(quantity > 0))
        co_return false;
    // Repeats the dialog's check for callers that start the task directly.
    if (quantity > returnableQuantity(line)) {
        notices::error(dataops::purchases::kMoreThanLeft);
        co_return false;
    }
    // One return at a time: each is checked against what the one before
    // left, never against the same stale line twice.
    if (m_isProcessing)
        co_return false;
    QPointer<PurchasesController> self(this);
    QPointer<DatabaseService> db(database());
    // Set before the first wait; otherwise a second call could pass the check above while this
    // write is under way.
    setProcessing(true);
    WriteResult<dataops::PurchaseWritten> result = writeNotStarted(db, line.id, "the line has no id");
    if (db && line.id) {
        QCoro::Task<WriteResult<dataops::PurchaseWritten>> write = db->returnPurchaseLine(*line.id, quantity);
        result = co_await write;
    }
    if (!result.isDone()) {
        // Cleared before the notice, so the user can try again at once.
        if (self)
            self->setProcessing(false);
        if (result.isRefused()) {
            showRefusal(result.refusedText());
        } else {
            logFailure(QStringLiteral("processItemPartialReturn error"), result.failedText());
            notices::error(QStringLiteral("فشل في إكمال العملية: ") + result.failedText());
        }
        co_return false;
    }
    // The return is stored, so the answer is true although nobody is left to reload the list or
    // close the sheet.
    if (!self)
        co_return true;
    const std::optional<qint64> supplierId = result.value().purchase.supplierId;
    // The supplier's page shows the new balance at once.
    refresh::refreshAfter(refresh::Write::SupplierBalanceRecomputed, supplierId);
    co_await self->fetchPurchasesTask();
    if (!self)
        co_return true;
    self->refreshAfterLineReturn(supplierId);
    // Held until the reload has ended, so no other line return can start between the write and the
    // renewed list.
    self->setProcessing(false);
    emit self->closeSheetRequested();
    // Names the quantity and product from the task's own copies, which do not depend on the sheet
    // that was just asked to close.
    notices::success(QStringLiteral("تم إرجاع %1 قطع من %2 بنجاح").arg(formatPlainDecimal(quantity), line.productName));
    co_return true;
}

void PurchasesController::deletePurchase(const PurchaseModel& purchase)
{
    runAction(deletePurchaseTask(purchase), lcPurchases, QStringLiteral("deletePurchase"));
}

QCoro::Task<bool> PurchasesController::deletePurchaseTask(PurchaseModel purchase)
{
    QPointer<PurchasesController> self(this);
    // Unlike a return, nothing is checked on the row beforehand; whether the purchase can still be
    // cancelled is for the data service to answer.
    QCoro::Task<std::optional<dataops::PurchaseWritten>> act = actOnPurchase(WholePurchaseAct::Cancel, purchase.id);
    const std::optional<dataops::PurchaseWritten> written = co_await act;
    if (!written)
        co_return false;
    if (!self)
        co_return true;
    self->refreshAfterArchive(written->purchase.supplierId);
    // The id can be read without a check here, because actOnPurchase() gives no value for a
    // purchase that has none.
    emit self->successDialogRequested(QStringLiteral("تم حذف فاتورة الشراء #%1 بنجاح").arg(*purchase.id),
                                      notices::kSuccessTitle);
    co_return true;
}

void PurchasesController::showRefusal(const QString& notice)
{
    // These two say that what was asked for is already so, which is information and not an error.
    if (notice == dataops::purchases::kAlreadyReturned || notice == dataops::purchases::kAlreadyCancelled)
        notices::info(notice);
    else
        notices::error(notice);
}

void PurchasesController::chooseSupplier(const QVariant& supplierId)
{
    bool ok = false;
    const qint64 id = supplierId.toLongLong(&ok);
    // A value that is not a number is passed on as no supplier, and the task then ends with false
    // and no signal.
    runAction(chooseSupplierTask(ok ? std::optional<qint64>(id) : std::nullopt), lcPurchases,
              QStringLiteral("chooseSupplier"));
}

QCoro::Task<bool> PurchasesController::chooseSupplierTask(std::optional<qint64> supplierId)
{
    QPointer<PurchasesController> self(this);
    std::optional<PersonModel> supplier;
    try {
        auto read = getSupplier(supplierId);
        supplier = co_await std::move(read);
    } catch (...) {
        // Once logged, a failed read ends like an unknown supplier: supplier stays empty and the
        // check below returns false.
        logFailure(QStringLiteral("getSupplier error"), errorText(std::current_exception()));
    }
    if (!self || !supplier)
        co_return false;
    emit self->supplierChosen(*supplier);
    co_return true;
}

// ---- edit hand-off ------------------------------------------------------------------------------

void PurchasesController::editPurchase(const PurchaseModel& purchase)
{
    runAction(editPurchaseTask(purchase), lcPurchases, QStringLiteral("editPurchase"));
}

QCoro::Task<bool> PurchasesController::editPurchaseTask(PurchaseModel purchase)
{
    // The live suppliers read afresh, not the people directory's list: a
    // directory made only now has not loaded them yet.
    QPointer<PurchasesController> self(this);
    QPointer<DatabaseService> db(database());
    std::optional<PersonModel> supplier;
    // Without a service or a supplier id the search is skipped, and the notice below covers that
    // case as well as a supplier missing from the list.
    if (db && purchase.supplierId) {
        auto read = db->getPersons(codes::kSupplier);
        const QList<PersonModel> suppliers = co_await std::move(read);
        for (const PersonModel& s : suppliers) {
            // Compares two optionals. The purchase's side is known to be set here, so a person
            // without an id cannot match.
            if (s.id == purchase.supplierId)
                supplier = s;
        }
    }
    if (!self)
        co_return false;
    // The notice comes after the guard, so nothing is shown once the controller has gone.
    if (!supplier || !purchase.id) {
        notices::error(QStringLiteral("تعذر العثور على بيانات المورد"));
        co_return false;
    }
    // Editing is not done here: the supplier and the purchase id go out together, and the receiver
    // of the signal opens the page.
    emit self->supplierPageRequested(*supplier, *purchase.id);
    co_return true;
}

// ---- reloads after a write --------------------------------------------------------------------

void PurchasesController::refreshControllers(std::optional<qint64> supplierId)
{
    // Line returns, full returns and cancellations all end here as the same kind of change. A
    // purchase without a supplier passes an empty id on.
    refresh::refreshAfter(refresh::Write::PurchaseChanged, supplierId);
}

void PurchasesController::refreshAfterFullReturn(std::optional<qint64> supplierId)
{
    refreshControllers(supplierId);
}

void PurchasesController::refreshAfterLineReturn(std::optional<qint64> supplierId)
{
    refreshControllers(supplierId);
}

void PurchasesController::refreshAfterArchive(std::optional<qint64> supplierId)
{
    refreshControllers(supplierId);
}

} // namespace mervato
