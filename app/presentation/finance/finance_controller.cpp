// The finance controller's frame and its vault side: loading, the vault
// period, the figures and breakdown, manual income. The expense side is in
// finance_controller_expenses.cpp, the printouts in
// finance_controller_documents.cpp.
#include "finance_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/amount_field.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "data/database/value_kinds.h"
#include "finance_support.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace mervato {

namespace {

// Breakdown labels.
const QString kLabelCashSales = QStringLiteral("مبيعات نقدي");
const QString kLabelCustomerPayments = QStringLiteral("تحصيلات عملاء");
const QString kLabelExtraIncome = QStringLiteral("دخل إضافي");
const QString kLabelCapital = QStringLiteral("رأس المال");
const QString kLabelPurchaseRefunds = QStringLiteral("مرتجعات مشتريات نقدي");
const QString kLabelOtherIncome = QStringLiteral("إيرادات أخرى");
const QString kLabelOtherExpenses = QStringLiteral("مصروفات أخرى");
const QString kLabelSupplierPayments = QStringLiteral("دفعات موردين");
const QString kLabelGeneralExpenses = QStringLiteral("مصروفات عامة");
const QString kLabelCashPurchases = QStringLiteral("مشتريات نقدي");
const QString kLabelWithdrawals = QStringLiteral("سحوبات متنوعة");
const QString kLabelSaleRefunds = QStringLiteral("مرتجعات مبيعات نقدي");

// The type alone picks the label, so the caller must have settled the direction first: "payment"
// means customer collections here and supplier payments in expenseLabel. A type with no case of
// its own falls under the last label instead of dropping out of the breakdown.
QString incomeLabel(const QString& type)
{
    if (type == FinanceController::kTypeSale)
        return kLabelCashSales;
    if (type == FinanceController::kTypePayment)
        return kLabelCustomerPayments;
    if (type == FinanceController::kTypeAddCash)
        return kLabelExtraIncome;
    if (type == FinanceController::kTypeInitialCapital)
        return kLabelCapital;
    if (type == FinanceController::kTypePurchaseReturn)
        return kLabelPurchaseRefunds;
    return kLabelOtherIncome;
}

QString expenseLabel(const QString& type)
{
    if (type == FinanceController::kTypePayment)
        return kLabelSupplierPayments;
    if (type == FinanceController::kTypeExpense)
        return kLabelGeneralExpenses;
    if (type == FinanceController::kTypePurchase)
        return kLabelCashPurchases;
    if (type == FinanceController::kTypeWithdrawCash)
        return kLabelWithdrawals;
    // Both return types share one label, so addTo merges them into a single line.
    if (type == FinanceController::kTypeSaleReturn || type == FinanceController::kTypeReturn)
        return kLabelSaleRefunds;
    return kLabelOtherExpenses;
}

// Refunds of purchases and reversals of expenses lower the expenses,
// whatever their sign.
bool lowersExpenses(const QString& type)
{
    return type == FinanceController::kTypeExpenseReversal || type == FinanceController::kTypePurchaseReturn;
}

// Adds to the label's line, or appends a new one. The linear search over a list keeps the lines in
// order of first occurrence, which a map keyed by label would lose. Amounts 50 and then 30 under
// one label give one line of 80.
void addTo(QList<QPair<QString, double>>& lines, const QString& label, double amount)
{
    for (auto& line : lines) {
        if (line.first == label) {
            line.second += amount;
            return;
        }
    }
    lines.append({label, amount});
}

QVariantMap tabVariant(const QList<QPair<QString, double>>& lines)
{
    // The total needs its own pass because every share is a fraction of it. Lines of 300 and 100
    // give a total of 400 and shares of 75.0 and 25.0.
    double total = 0;
    for (const auto& line : lines)
        total += line.second;
    QVariantList out;
    for (const auto& line : lines) {
        // Reversals can bring a total to zero or below, where a percentage means nothing and a
        // zero would divide by zero; the share is then 0.
        const double share = total > 0 ? line.second / total * 100.0 : 0.0;
        out.append(QVariant::fromValue(BalanceShare{line.first, line.second, share, QString::number(share, 'f', 1)}));
    }
    return {{QStringLiteral("lines"), out}, {QStringLiteral("total"), total}};
}

// startOfDay gives the day's first moment in local time, which is not 00:00 where a clock change
// skips midnight.
qint64 epoch(const QDate& day)
{
    return dbvalue::toEpochSeconds(day.startOfDay());
}

// `w` within `outer`, or none when they do not meet.
std::optional<dataops::VaultWindow> within(const dataops::VaultWindow& w, const dataops::VaultWindow& outer)
{
    // A missing bound means open on that side, so the outer window's bound replaces it; where both
    // exist, the tighter one wins.
    dataops::VaultWindow out = w;
    if (outer.from && (!out.from || *out.from < *outer.from))
        out.from = outer.from;
    if (outer.to && (!out.to || *out.to > *outer.to))
        out.to = outer.to;
    // Windows include their start and exclude their end, so equal bounds hold nothing. Cutting the
    // part from 4 May to 9 May down to a period of 10 May alone gives a start of 10 May and an end
    // of 9 May, hence none.
    if (out.from && out.to && *out.from >= *out.to)
        return std::nullopt;
    return out;
}

} // namespace

// ---- frame ---------------------------------------------------------------------------

FinanceController::FinanceController(QObject* parent)
    : QObject(parent)
{
    // May be null when no settings service is registered; each use checks for that.
    m_settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    QPointer<FinanceController> self(this);
    // The model can ask for a page while the controller is going away, so the reader holds a guard
    // instead of a bare this. The captured guard belongs to the closure, not the coroutine frame,
    // and is therefore read before the wait; after it, only locals are used.
    m_log.setPageReader([self](dataops::VaultLogRequest request) -> QCoro::Task<dataops::VaultLogPage> {
        QPointer<DatabaseService> db(self ? self->database() : nullptr);
        // Without a service the page is empty but marked complete, which tells the log that
        // nothing more is to come.
        if (!db)
            co_return dataops::VaultLogPage{.complete = true};
        QCoro::Task<dataops::VaultLogPage> read = db->getVaultLogPage(request);
        const dataops::VaultLogPage page = co_await read;
        co_return page;
    });
}

FinanceController::~FinanceController() = default;

DatabaseService* FinanceController::database() const
{
    // Looked up on each call, not cached, because the registry may drop the service; callers must
    // handle null.
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

QDateTime FinanceController::now() const
{
    return m_clock ? m_clock() : nowLocalSeconds();
}

bool FinanceController::showsArchived() const
{
    return m_settings && m_settings->showDeletedTransactions();
}

void FinanceController::onInit()
{
    fetchData();
    if (m_settings)
        connect(m_settings, &SettingsService::showDeletedTransactionsChanged, this, &FinanceController::fetchData);
    // Single shot, since local days can last 23 or 25 hours: dayChanged arms the timer again with
    // a freshly computed wait instead of repeating a fixed interval.
    m_midnight.setSingleShot(true);
    m_midnight.setTimerType(Qt::CoarseTimer);
    connect(&m_midnight, &QTimer::timeout, this, &FinanceController::dayChanged);
    scheduleMidnight();
}

void FinanceController::scheduleMidnight()
{
    // Reads the system clock and not now(), because the timer runs in real time whatever clock
    // setClock has put in.
    const QDateTime current = QDateTime::currentDateTime();
    const qint64 wait = current.msecsTo(current.date().addDays(1).startOfDay());
    // A second past midnight, so that the new day has begun.
    m_midnight.start(int(std::clamp<qint64>(wait + 1000, 1000, 25 * 3600 * 1000)));
}

void FinanceController::dayChanged()
{
    // "Today", "yesterday" and this week are other days now: the marked
    // chip and the week's expenses follow, and the log is read again under
    // the new day's date groups.
    emit expenseFilterChanged();
    applyExpenseFilter();
    // The wait is computed anew from the current time, so a timeout that came a little before
    // midnight would simply arm the timer again for the remainder.
    scheduleMidnight();
    fetchData();
}

void FinanceController::onClose()
{
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
}

void FinanceController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

void FinanceController::adjustSaving(int delta)
{
    if (m_saving.adjust(delta))
        emit isSavingChanged();
}

void FinanceController::adjustPrinting(int delta)
{
    if (m_printingVoucher.adjust(delta))
        emit isPrintingVoucherChanged();
}

QVariant FinanceController::vaultStartDateVariant() const
{
    return finance::dateVariant(m_vaultStartDate);
}

QVariant FinanceController::vaultEndDateVariant() const
{
    return finance::dateVariant(m_vaultEndDate);
}

// ---- loading ---------------------------------------------------------------------------

void FinanceController::fetchData()
{
    runAction(fetchDataTask(), lcFinance, QStringLiteral("fetchData"), {this, &FinanceController::adjustLoading});
}

QCoro::Task<> FinanceController::fetchDataTask()
{
    // The registry may dispose this controller (and the data service) while
    // a read is on the worker: after every wait only the guards are used.
    QPointer<FinanceController> self(this);
    // Without a data service the task ends quietly: the lists keep what they had and no signal is
    // sent.
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return;
    try {
        QCoro::Task<QList<ExpenseModel>> readExpenses = db->getExpenses();
        const QList<ExpenseModel> expenses = co_await readExpenses;
        if (!self)
            co_return;
        // Stored before the filter runs and before expensesChanged goes out, so a listener that
        // calls expenses() gets the new list.
        self->m_expenses = expenses;
        self->applyExpenseFilter();
        emit self->expensesChanged();
        // A slot of the signal above may have closed the page.
        if (self) {
            QCoro::Task<> vault = self->readVault();
            co_await vault;
        }
        if (self)
            emit self->transactionsChanged();
    } catch (...) {
        // A failed read is logged and not shown to the user. A failure while reading the expenses
        // also skips the vault, whose previous figures stay, and transactionsChanged is not sent.
        qCDebug(lcFinance).noquote()
            << QStringLiteral("Error fetching finance data: %1").arg(errorText(std::current_exception()));
    }
}

// Turns the period, the archive setting and today's date into one read request. Its page size
// follows the rows already shown, but at least one normal page and at most 5000: with 7000 rows
// shown, a reload asks for 5000.
dataops::VaultSnapshotRequest FinanceController::vaultRequest() const
{
    dataops::VaultSnapshotRequest request;
    if (m_vaultStartDate && m_vaultEndDate) {
        // Whole days: from midnight of the first to midnight after the last.
        request.window.from = dbvalue::toEpochSeconds(m_vaultStartDate->date().startOfDay());
        // The end is exclusive, so the day after the last is used. A period of 1 to 3 May runs
        // from the start of 1 May to the start of 4 May and keeps an entry made late on 3 May.
        request.window.to = dbvalue::toEpochSeconds(m_vaultEndDate->date().addDays(1).startOfDay());
    }
    request.includeDeleted = showsArchived();
    // The log lists its date groups in the order they first occur, newest
    // first; an entry dated after today joins this week's group, which then
    // comes first and takes in the days 2 to 6 back before today's and
    // yesterday's entries.
    const QDate today = this->today();
    const qint64 tomorrow = epoch(today.addDays(1));
    const qint64 todayStart = epoch(today);
    const qint64 yesterday = epoch(today.addDays(-1));
    const qint64 weekStart = epoch(today.addDays(-6));
    request.reorderFrom = tomorrow;
    // The five windows cover all time without gap or overlap, so an entry falls in exactly one;
    // moving a border means moving its neighbour too. With today 10 May they are: from 11 May on,
    // 4 to 8 May, 10 May, 9 May, and before 4 May.
    const QList<dataops::VaultWindow> order{{tomorrow, std::nullopt},
                                            {weekStart, yesterday},
                                            {todayStart, tomorrow},
                                            {yesterday, todayStart},
                                            {std::nullopt, weekStart}};
    // Parts outside the period are left out. For 4 to 10 May with today 10 May, the first and last
    // windows shrink to nothing and three segments remain.
    for (const dataops::VaultWindow& part : order) {
        if (const auto piece = within(part, request.window))
            request.reorderSegments.append(*piece);
    }
    // A reload reads the log as far as it was shown.
    request.pageSize = std::clamp(m_log.count(), int(VaultLogModel::kPageSize), 5000);
    return request;
}

QCoro::Task<> FinanceController::readVault()
{
    QPointer<FinanceController> self(this);
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return;
    // Each read takes the next number, and its answer counts only while that number is still the
    // newest. If read 4 is answered after read 5 was started, its result is dropped.
    const quint64 ticket = ++m_vaultReads;
    // Taken before the wait, next to the request that cuts the log into day groups, so the rows
    // are shown under the same day as they were read for, even if midnight passes meanwhile.
    const QDateTime at = now();
    QCoro::Task<dataops::VaultSnapshot> read = db->getVaultSnapshot(vaultRequest());
    const dataops::VaultSnapshot snapshot = co_await read;
    // Only the newest read is shown: a period chosen meanwhile wins.
    if (!self || self->m_vaultReads != ticket)
        co_return;
    self->applySnapshot(snapshot, at);
}

void FinanceController::applySnapshot(const dataops::VaultSnapshot& snapshot, const QDateTime& at)
{
    // Sums are signed, money out being negative. A sale of 500, an expense of -200 and a reversal
    // of 50 give an income of 500 and expenses of 200 - 50 = 150. A period holding just the
    // reversal ends with expenses of -50.
    double income = 0;
    double expenses = 0;
    qint64 listed = 0;
    for (const dataops::VaultKindTotal& kind : snapshot.kinds) {
        listed += kind.count;
        // Archived entries are listed (while shown) but never counted.
        // Money out adds its size to the expenses; a refund or a reversal
        // takes its amount off them.
        if (kind.inflow && !lowersExpenses(kind.type))
            income += kind.liveSum;
        else
            expenses -= kind.liveSum;
    }
    // The kinds, figures and log are all replaced before vaultFiguresChanged is sent, so a
    // listener never sees a mix of two snapshots. m_kinds is kept because balanceDetails works
    // from it without another read.
    m_kinds = snapshot.kinds;
    m_periodIncome = income;
    m_periodExpenses = expenses;
    m_vaultBalance = snapshot.cashInHand;
    m_logCount = int(listed);
    m_log.show(snapshot.segments, showsArchived(), snapshot.firstPage, m_logCount, at);
    emit vaultFiguresChanged();
}

// ---- vault period and figures --------------------------------------------------------------

void FinanceController::filterTransactions(const QVariant& from, const QVariant& to)
{
    // No busy callback is passed here, unlike in fetchData, so changing the period does not turn
    // isLoading on.
    runAction(filterTransactionsTask(finance::optionalDate(from), finance::optionalDate(to)), lcFinance,
              QStringLiteral("filterTransactions"));
}

QCoro::Task<> FinanceController::filterTransactionsTask(std::optional<QDateTime> from, std::optional<QDateTime> to)
{
    // Must be compared before the members are overwritten. Choosing the same period again sends no
    // signal but still reads the vault afresh.
    const bool periodChanged = from != m_vaultStartDate || to != m_vaultEndDate;
    m_vaultStartDate = from;
    m_vaultEndDate = to;
    if (periodChanged)
        emit vaultPeriodChanged();
    QCoro::Task<> read = readVault();
    co_await read;
}

void FinanceController::filterQuickPeriod(const QString& key)
{
    // An unknown key gives none and leaves the period as it is.
    const std::optional<std::pair<QDate, QDate>> days = datefilter::quickPeriod(key, today());
    if (!days)
        return;
    // The end is passed as the start of the last day; vaultRequest extends it to the day's end.
    // "today" on 10 May passes 10 May twice and reads up to the start of 11 May.
    runAction(filterTransactionsTask(days->first.startOfDay(), days->second.startOfDay()), lcFinance,
              QStringLiteral("filterQuickPeriod"));
}

BalanceDetails FinanceController::balanceDetails() const
{
    // The kinds come newest first by their newest entry, so each label takes
    // the place of its first occurrence in the log.
    BalanceDetails out;
    for (const dataops::VaultKindTotal& kind : std::as_const(m_kinds)) {
        // Tested before the direction, since a reversal brings money in and would otherwise land
        // under income. Expenses of -200 and a reversal of 50 add 200 and then -50, leaving one
        // general expenses line of 150.
        if (kind.type == kTypeExpenseReversal)
            addTo(out.expense, kLabelGeneralExpenses, -kind.listedSum);
        else if (kind.inflow)
            addTo(out.income, incomeLabel(kind.type), kind.listedSum);
        else
            addTo(out.expense, expenseLabel(kind.type), -kind.listedSum);
    }
    return out;
}

QVariantMap FinanceController::getBalanceDetails() const
{
    const BalanceDetails details = balanceDetails();
    return {{QStringLiteral("income"), tabVariant(details.income)},
            {QStringLiteral("expense"), tabVariant(details.expense)}};
}

// ---- manual income ------------------------------------------------------------------------

void FinanceController::addIncome(const QString& notes, const QString& reason, double amount)
{
    // The finite check is needed for NaN, which compares false with everything and would pass the
    // second test.
    if (!std::isfinite(amount) || amount <= 0) {
        notices::alert(QStringLiteral("أدخل مبلغاً أكبر من صفر"));
        return;
    }
    // The values are parameters and not captures because parameters are copied into the coroutine
    // frame, while the closure itself is gone at the end of this statement.
    [](QPointer<FinanceController> self, QString notes, QString reason, double amount) -> QCoro::Task<> {
        if (!self)
            co_return;
        QCoro::Task<std::optional<QString>> write = self->addIncomeTask(notes, reason, amount);
        const std::optional<QString> failure = co_await write;
        if (failure)
            notices::error(QStringLiteral("فشل إضافة الدخل: ") + *failure);
    }(this, notes, reason, amount);
}

QCoro::Task<std::optional<QString>> FinanceController::addIncomeTask(QString notes, QString reason, double amount)
{
    QPointer<FinanceController> self(this);
    // Checked again because submitIncomeTask comes here without passing through addIncome.
    if (!std::isfinite(amount) || amount <= 0)
        co_return QStringLiteral("المبلغ يجب أن يكون أكبر من صفر");
    // A plain pointer is enough, as it is not used after the wait.
    DatabaseService* db = database();
    if (!db)
        co_return finance::kNoDataService;
    VaultTransactionModel entry;
    entry.title = reason;
    entry.amount = amount;
    entry.date = now();
    entry.type = kTypeAddCash;
    entry.notes = notes;
    QCoro::Task<WriteResult<VaultTransactionModel>> write = db->addTransaction(entry);
    const WriteResult<VaultTransactionModel> written = co_await write;
    if (!written.isDone()) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error adding income: %1").arg(written.text());
        co_return written.text();
    }
    // Skipped when the controller has gone, yet the result is still success, because the entry is
    // stored either way.
    if (self)
        refresh::refreshAfter(refresh::Write::IncomeAdded);
    co_return std::nullopt;
}

void FinanceController::submitIncome(const QString& amountText, const QString& reason, const QString& notes)
{
    runAction(submitIncomeTask(amountText, reason, notes), lcFinance, QStringLiteral("submitIncome"));
}

QCoro::Task<bool> FinanceController::submitIncomeTask(QString amountText, QString reason, QString notes)
{
    QPointer<FinanceController> self(this);
    static const AmountField incomeAmount{.kind = AppSnackbar::Kind::Alert,
                                          .title = notices::kWarningTitle,
                                          .noAmount = QStringLiteral("يرجى إدخال مبلغ صحيح")};
    // The field holds the notice's texts, so a refused amount needs no further notice here.
    const std::optional<double> amount = incomeAmount.take(amountText);
    if (!amount)
        co_return false;
    // A reason of spaces alone is taken as written.
    if (reason.isEmpty()) {
        notices::alert(QStringLiteral("يرجى إدخال سبب الدخل"));
        co_return false;
    }
    const double value = *amount;
    // addIncomeTask takes the notes before the reason, the reverse of this method's order; both
    // are strings, so the compiler would not notice a swap. Capturing this is enough because
    // storeFromSheet calls the function before its first wait.
    QCoro::Task<bool> store =
        storeFromSheet([this, notes, reason, value] { return addIncomeTask(notes, reason, value); });
    const bool stored = co_await store;
    // Nothing is shown here: storeFromSheet has already reported a failed write, or has ignored
    // the call because another write was running.
    if (!stored)
        co_return false;
    if (self)
        emit self->incomeAdded();
    notices::successTint(kIncomeAddedMessage);
    co_return true;
}

QCoro::Task<bool> FinanceController::storeFromSheet(std::function<QCoro::Task<std::optional<QString>>()> write)
{
    QPointer<FinanceController> self(this);
    // A second tap while a write is running is dropped without a notice, so one sheet cannot store
    // the same entry twice. The count is raised before the write starts, which closes the gap
    // between the two.
    if (isSaving())
        co_return false;
    adjustSaving(+1);
    // The write starts here, before the first wait, while this is alive.
    QCoro::Task<std::optional<QString>> task = write();
    const std::optional<QString> failure = co_await task;
    // Lowered before the result is looked at, so a refused write also leaves the sheet ready for
    // another try.
    if (self)
        self->adjustSaving(-1);
    if (failure) {
        notices::error(*failure);
        co_return false;
    }
    co_return true;
}

} // namespace mervato
