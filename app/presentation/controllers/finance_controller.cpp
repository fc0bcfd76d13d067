/*
 * Holds the vault log and the expense list, derives the figures and filtered lists shown from
 * them, and writes income and expenses to the database. fetchDataTask fills m_expenses and
 * m_transactions, then filterTransactions and applyExpenseFilter rebuild the shown rows and totals
 * from those lists without another read. Each write has a void method that starts a coroutine and
 * shows a notice on failure, and a Task method that does the work and returns the error text, or
 * nullopt on success. Expense writes also book the matching vault entry in the same database
 * transaction, and a successful write asks for a refresh.
 */
#include "finance_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "data/database/rows.h"
#include "data/database/table_ops.h"
#include "refresh_after_writes.h"
#include "services/data/ops_categories.h"
#include "services/data/ops_vault.h"
#include "services/database_service.h"
#include "services/settings_service.h"

#include <QColor>
#include <QDebug>
#include <cmath>
#include <stdexcept>

namespace mervato {

namespace {

const QString kErrorTitle = QStringLiteral("خطأ");
const QString kWarningTitle = QStringLiteral("تنبيه");
const QString kSuccessTitle = QStringLiteral("نجاح");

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

// Indexed by month number minus one, so the calendar order must stay.
const QStringList kMonthNames{
    QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),   QStringLiteral("أبريل"),
    QStringLiteral("مايو"),   QStringLiteral("يونيو"),  QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),
    QStringLiteral("سبتمبر"), QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر"),
};

// Entries of these types stay in m_transactions but are kept out of the vault log, the period
// figures and the balance.
bool isNoCashType(const QString& type)
{
    return type == FinanceController::kTypeDiscount || type == FinanceController::kTypeDebtIncrease;
}

// Compares the size without the sign, so money in and money out are treated alike. An amount
// exactly at the threshold is not above it.
bool aboveThreshold(double amount)
{
    return std::abs(amount) > FinanceController::kAmountThreshold;
}

// Names money coming in. kTypePayment also appears in expenseLabel under another name, so the
// caller must choose the function by the entry's direction first.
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
    // Types not listed above share this line, so a new type still shows up in the breakdown.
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
    // Two types share one label, and addTo merges by label, so both end up in a single line.
    if (type == FinanceController::kTypeSaleReturn || type == FinanceController::kTypeReturn)
        return kLabelSaleRefunds;
    return kLabelOtherExpenses;
}

// Adds to the line that already has this label or appends a new one, so lines keep the order in
// which their labels first appeared. Amounts of 10 and 5 under one label become one line of 15. A
// negative amount lowers the line.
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

QVariantList linesVariant(const QList<QPair<QString, double>>& lines)
{
    QVariantList out;
    for (const auto& line : lines)
        out.append(QVariantMap{{QStringLiteral("label"), line.first}, {QStringLiteral("amount"), line.second}});
    return out;
}

QVariant dateVariant(const std::optional<QDateTime>& date)
{
    // A missing date becomes a variant holding nullptr, which QML sees as null; an empty QVariant
    // would arrive as undefined. optionalDate turns it back into no date.
    return date ? QVariant(*date) : QVariant::fromValue(nullptr);
}

// A date given by a screen: a date-time, a date (its midnight), or none.
std::optional<QDateTime> optionalDate(const QVariant& value)
{
    // Both tests are needed: a variant holding nullptr or a null date is valid but null.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QDate>()) {
        const QDate day = value.toDate();
        return day.isValid() ? std::optional<QDateTime>(day.startOfDay()) : std::nullopt;
    }
    // A value that cannot be converted gives an invalid date-time, which counts as no date instead
    // of raising an error.
    const QDateTime when = value.toDateTime();
    return when.isValid() ? std::optional<QDateTime>(when) : std::nullopt;
}

void errorNotice(const QString& message)
{
    AppSnackbar::instance().error(kErrorTitle, message);
}

// The stored amount and title of a live expense; throws when it is not there
// or archived.
struct StoredExpense {
    double amount = 0;
    QString title;
    // Stays false when no row was found, so the other fields may be used only after this one has
    // been checked.
    bool live = false;
};

// Reads through the connection of the running transaction, so the values belong to the same unit
// of work as the writes that follow. A missing row and an archived one both come back with live
// false, and the caller decides what that means: an edit throws, a delete stops quietly.
StoredExpense readStoredExpense(SQLite::Database& c, qint64 id)
{
    StoredExpense out;
    const std::optional<Expense> row =
        db::selectOne<Expense>(c, QStringLiteral("id = ?"), {QVariant::fromValue<qlonglong>(id)});
    if (!row)
        return out;
    out.live = !row->isDeleted();
    out.amount = row->amount();
    out.title = row->title();
    return out;
}

void upsertExpenseCategory(SQLite::Database& c, const QString& category)
{
    // A category is optional for an expense, and an empty name must not become a stored category.
    if (category.isEmpty())
        return;
    dataops::upsertCategory(c, CategoryModel{.name = category, .type = codes::kCategoryExpense});
}

// Fills the fields shared by the vault entries of expenses. The sign of the amount carries the
// direction: negative takes money out of the vault, positive puts it back.
VaultTransactionModel expenseEntry(const QString& title, double amount, const QDateTime& date, const QString& type)
{
    VaultTransactionModel entry;
    entry.title = title;
    entry.amount = amount;
    entry.date = date;
    entry.type = type;
    return entry;
}

} // namespace

// ---- list models -------------------------------------------------------------------

QVariant VaultEntryListModel::data(const QModelIndex& index, int role) const
{
    // Also refuses rows past the end, which a view may still ask for with an index from before the
    // list shrank.
    if (!index.isValid() || index.row() >= count())
        return {};
    const VaultTransactionModel& e = m_rows.at(index.row());
    switch (role) {
    case EntryRole: return QVariant::fromValue(e);
    case Qt::DisplayRole:
    case TitleRole: return e.title;
    case AmountRole: return e.amount;
    case DateRole: return e.date;
    case TypeRole: return e.type;
    // Entries without notes give an empty string, so a delegate always gets text for this role.
    case NotesRole: return e.notes.value_or(QString());
    case IsDeletedRole: return e.isDeleted;
    default: return {};
    }
}

QHash<int, QByteArray> VaultEntryListModel::roleNames() const
{
    // These names are what delegates bind to; renaming one breaks its bindings without a compile
    // error.
    return {{EntryRole, "entry"}, {TitleRole, "title"}, {AmountRole, "amount"},      {DateRole, "date"},
            {TypeRole, "type"},   {NotesRole, "notes"}, {IsDeletedRole, "isDeleted"}};
}

QVariant ExpenseListModel::data(const QModelIndex& index, int role) const
{
    // The same bounds rule as in VaultEntryListModel: an index outside the rows gives an empty
    // variant.
    if (!index.isValid() || index.row() >= count())
        return {};
    const ExpenseModel& e = m_rows.at(index.row());
    switch (role) {
    case ExpenseRole: return QVariant::fromValue(e);
    case Qt::DisplayRole:
    case TitleRole: return e.title;
    case AmountRole: return e.amount;
    case DateRole: return e.date;
    case CategoryRole: return e.category;
    default: return {};
    }
}

QHash<int, QByteArray> ExpenseListModel::roleNames() const
{
    // Each role that has a case in data() needs its name here, or a delegate cannot reach it by
    // name.
    return {{ExpenseRole, "expense"},
            {TitleRole, "title"},
            {AmountRole, "amount"},
            {DateRole, "date"},
            {CategoryRole, "category"}};
}

// ---- controller ----------------------------------------------------------------------

FinanceController::FinanceController(QObject* parent)
    : QObject(parent)
{
    m_settings = ServiceRegistry::instance().findOrNull<SettingsService>();
}

FinanceController::~FinanceController() = default;

DatabaseService* FinanceController::database() const
{
    return ServiceRegistry::instance().findOrNull<DatabaseService>();
}

QDateTime FinanceController::now() const
{
    // A clock set from outside takes precedence. Income, vault corrections and the week filter all
    // take their time from here.
    return m_clock ? m_clock() : nowLocalSeconds();
}

void FinanceController::onInit()
{
    fetchDataTask();
    // Whether deleted entries are included is decided when the transactions are read, so a change
    // of this setting needs a new load, not just a new filter.
    if (m_settings)
        connect(m_settings, &SettingsService::showDeletedTransactionsChanged, this, &FinanceController::fetchData);
}

void FinanceController::onClose()
{
    // Without this, a change of the setting after closing would still start a load.
    if (m_settings)
        disconnect(m_settings, nullptr, this, nullptr);
}

// Loads can overlap, so they are counted instead of setting a flag: each adds one when it starts
// and takes one off when it ends. With two running, the end of the first must not hide the
// indicator.
void FinanceController::adjustLoading(int delta)
{
    if (m_loading.adjust(delta))
        emit isLoadingChanged();
}

QVariant FinanceController::vaultStartDateVariant() const
{
    return dateVariant(m_vaultStartDate);
}

QVariant FinanceController::vaultEndDateVariant() const
{
    return dateVariant(m_vaultEndDate);
}

QVariant FinanceController::expenseFilterDateVariant() const
{
    return dateVariant(m_expenseFilterDate);
}

QVariant FinanceController::expenseStartDateVariant() const
{
    return dateVariant(m_expenseStartDate);
}

QVariant FinanceController::expenseEndDateVariant() const
{
    return dateVariant(m_expenseEndDate);
}

// ---- loading ---------------------------------------------------------------------------

void FinanceController::fetchData()
{
    // A plain void slot for signal connections. The task goes on by itself, and its read errors
    // are caught inside it.
    fetchDataTask();
}

QCoro::Task<> FinanceController::fetchDataTask()
{
    // The registry may dispose this controller (and the data service) while
    // a read is on the worker: after every wait only the guards are used.
    QPointer<FinanceController> self(this);
    QPointer<DatabaseService> db(database());
    // Leaves before the loading count is raised, so there is nothing to undo; the lists keep what
    // they held.
    if (!db)
        co_return;
    adjustLoading(+1);
    try {
        const QList<ExpenseModel> expenses = co_await db->getExpenses();
        if (!self)
            co_return;
        self->m_expenses = expenses;
        emit self->expensesChanged();

        // A slot of the signal above may have closed the page.
        if (!self || !db) {
            // The co_return below skips the closing adjustLoading at the end, so the count raised
            // above has to be taken back here or the indicator would stay on.
            if (self)
                self->adjustLoading(-1);
            co_return;
        }
        // Read after the first wait, so it is the setting as it stands when the transactions are
        // requested. Without a settings service deleted entries are left out.
        const bool includeDeleted = self->m_settings && self->m_settings->showDeletedTransactions();
        const QList<VaultTransactionModel> loaded = co_await db->getTransactions(std::nullopt, includeDeleted);
        if (!self)
            co_return;
        QList<VaultTransactionModel> kept;
        kept.reserve(loaded.size());
        for (const VaultTransactionModel& entry : loaded) {
            // Entries at or below the threshold are dropped before they are stored, so they also
            // stay out of the vault balance.
            if (aboveThreshold(entry.amount))
                kept.append(entry);
        }
        self->m_transactions = std::move(kept);
        emit self->transactionsChanged();
        if (!self)
            co_return;

        // Applies the period in force to the new rows. The dates passed are the current ones, so
        // no vaultPeriodChanged is sent, only the new figures.
        self->filterTransactions(self->m_vaultStartDate, self->m_vaultEndDate);
        self->applyExpenseFilter();
    } catch (...) {
        qCDebug(lcFinance).noquote()
            << QStringLiteral("Error fetching finance data: %1").arg(errorText(std::current_exception()));
    }
    // Reached after a failed read as well, so an error does not leave the loading count raised.
    if (self)
        self->adjustLoading(-1);
}

// ---- vault period and figures --------------------------------------------------------------

void FinanceController::filterTransactions(const QVariant& from, const QVariant& to)
{
    // Converting to optionals selects the overload below, which does the work.
    filterTransactions(optionalDate(from), optionalDate(to));
}

void FinanceController::filterTransactions(std::optional<QDateTime> from, std::optional<QDateTime> to)
{
    // Compared before the members are overwritten; afterwards the old period would be lost.
    const bool periodChanged = from != m_vaultStartDate || to != m_vaultEndDate;
    m_vaultStartDate = from;
    m_vaultEndDate = to;

    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    // The period applies only when both ends are given; with one alone the whole log is shown. The
    // last day is included: 1 May to 3 May runs from 1 May 00:00 up to, but not including, 4 May
    // 00:00.
    if (from && to) {
        start = from->date().startOfDay();
        end = to->date().startOfDay().addSecs(86400);
    }

    QList<VaultTransactionModel> log;
    for (const VaultTransactionModel& entry : m_transactions) {
        if (start && (entry.date < *start || entry.date >= *end))
            continue;
        if (!aboveThreshold(entry.amount) || isNoCashType(entry.type))
            continue;
        log.append(entry);
    }

    double income = 0;
    double expenses = 0;
    for (const VaultTransactionModel& entry : log) {
        // Deleted entries stay visible in the log when they were loaded, but count towards no
        // figure.
        if (entry.isDeleted)
            continue;
        // Money that undoes spending lowers the expenses instead of raising the income. A sale of
        // 200, an expense of -100 and a reversal of 40 give an income of 200 and expenses of 60,
        // not 240 and 100.
        if (entry.type == kTypeExpenseReversal || entry.type == kTypePurchaseReturn)
            expenses -= entry.amount;
        else if (entry.amount > 0)
            income += entry.amount;
        else
            expenses += std::abs(entry.amount);
    }

    double balance = 0;
    // Runs over all loaded entries, not the filtered log: the balance is what the vault holds now
    // and does not depend on the period.
    for (const VaultTransactionModel& entry : m_transactions) {
        if (!entry.isDeleted && !isNoCashType(entry.type))
            balance += entry.amount;
    }

    // The log is moved away here, so the sums above must be finished first. Both signals come
    // after the members are set, so their slots read matching figures.
    m_filteredTransactions.setEntries(std::move(log));
    m_periodIncome = income;
    m_periodExpenses = expenses;
    m_vaultBalance = balance;
    if (periodChanged)
        emit vaultPeriodChanged();
    emit vaultFiguresChanged();
}

// Groups the entries of the current log by label, so the breakdown follows the period last given
// to filterTransactions.
BalanceDetails FinanceController::balanceDetails() const
{
    BalanceDetails out;
    for (const VaultTransactionModel& entry : filteredTransactionList()) {
        if (entry.type == kTypeExpenseReversal)
            addTo(out.expense, kLabelGeneralExpenses, -entry.amount);
        else if (entry.amount > 0)
            addTo(out.income, incomeLabel(entry.type), entry.amount);
        else
            addTo(out.expense, expenseLabel(entry.type), std::abs(entry.amount));
    }
    return out;
}

QVariantMap FinanceController::getBalanceDetails() const
{
    const BalanceDetails details = balanceDetails();
    return {{QStringLiteral("income"), linesVariant(details.income)},
            {QStringLiteral("expense"), linesVariant(details.expense)}};
}

// ---- manual income ------------------------------------------------------------------------

void FinanceController::addIncome(const QString& notes, const QString& reason, double amount)
{
    // The isfinite test is not redundant: NaN <= 0 is false, so NaN would pass the second test
    // alone.
    if (!std::isfinite(amount) || amount <= 0) {
        AppSnackbar::instance().notify(AppSnackbar::Kind::Alert, kWarningTitle,
                                       QStringLiteral("أدخل مبلغاً أكبر من صفر"));
        return;
    }
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine and live as long as it does, while captures would be lost with the temporary
    // lambda at the first wait. The same form is used for the expense writes below.
    [](QPointer<FinanceController> self, QString notes, QString reason, double amount) -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<QString> failure = co_await self->addIncomeTask(notes, reason, amount);
        if (failure)
            errorNotice(QStringLiteral("فشل إضافة الدخل: ") + *failure);
    }(this, notes, reason, amount);
}

QCoro::Task<std::optional<QString>> FinanceController::addIncomeTask(QString notes, QString reason, double amount)
{
    QPointer<FinanceController> self(this);
    // Checked here too, so a direct caller of the task is bound by the same rule and gets the
    // reason as text instead of a notice.
    if (!std::isfinite(amount) || amount <= 0)
        co_return QStringLiteral("المبلغ يجب أن يكون أكبر من صفر");
    // A plain pointer is enough because it is not touched again after the wait.
    DatabaseService* db = database();
    if (!db)
        co_return QStringLiteral("خدمة البيانات غير متاحة");
    VaultTransactionModel entry;
    entry.title = reason;
    entry.amount = amount;
    entry.date = now();
    entry.type = kTypeAddCash;
    entry.notes = notes;
    std::optional<QString> failure;
    try {
        co_await db->addTransaction(entry);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // Leaves before the refresh, so a failed write triggers no reload.
    if (failure) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error adding income: %1").arg(*failure);
        co_return failure;
    }
    // The entry is already stored at this point; if the controller has gone, only the refresh is
    // skipped and success is still returned.
    if (self)
        refresh::refreshAfter(refresh::Write::IncomeAdded);
    co_return std::nullopt;
}

// ---- expense search and filter ---------------------------------------------------------------

void FinanceController::searchExpenses(const QString& text)
{
    // Kept as typed; trimming and lower-casing happen in applyExpenseFilter, so the stored text
    // does not change under the user.
    m_expenseSearchQuery = text;
    emit expenseFilterChanged();
    applyExpenseFilter();
}

void FinanceController::filterExpensesByDate(const QString& mode, const QVariant& date)
{
    m_expenseFilter = mode;
    m_expenseFilterDate = optionalDate(date);
    // A reference date and a range exclude each other: each setter clears what the other one uses,
    // so no old bound survives a change of mode.
    m_expenseStartDate.reset();
    m_expenseEndDate.reset();
    emit expenseFilterChanged();
    applyExpenseFilter();
}

void FinanceController::setExpenseDateRange(const QVariant& start, const QVariant& end)
{
    m_expenseFilter = QStringLiteral("range");
    m_expenseFilterDate.reset();
    m_expenseStartDate = optionalDate(start);
    m_expenseEndDate = optionalDate(end);
    emit expenseFilterChanged();
    applyExpenseFilter();
}

// Rebuilds the shown expenses from m_expenses using the search text and the date mode together. It
// reads nothing from the database, so it can run on each keystroke.
void FinanceController::applyExpenseFilter()
{
    const QString query = m_expenseSearchQuery.trimmed().toLower();
    const QString& mode = m_expenseFilter;
    const std::optional<QDateTime>& reference = m_expenseFilterDate;

    // The window of the mode, or none when every expense passes.
    std::function<bool(const QDateTime&)> inWindow;
    // A mode that needs a date but has none matches no branch and leaves inWindow empty, so the
    // dates are not filtered at all.
    if (mode == QLatin1String("day") && reference) {
        const QDate day = reference->date();
        inWindow = [day](const QDateTime& d) { return d.date() == day; };
    } else if (mode == QLatin1String("week")) {
        const QDateTime current = now();
        // Weeks start on Saturday. Qt numbers Monday 1 to Sunday 7, so Saturday gives (6 + 1) % 7
        // = 0 days back, Sunday (7 + 1) % 7 = 1 and Friday (5 + 1) % 7 = 6.
        const int daysBack = (current.date().dayOfWeek() + 1) % 7;
        const QDate weekStart = current.addSecs(-qint64(daysBack) * 86400).date();
        inWindow = [weekStart](const QDateTime& d) { return d.date() >= weekStart; };
    } else if (mode == QLatin1String("month") && reference) {
        const QDate day = reference->date();
        inWindow = [day](const QDateTime& d) {
            return d.date().year() == day.year() && d.date().month() == day.month();
        };
    } else if (mode == QLatin1String("year") && reference) {
        const int year = reference->date().year();
        inWindow = [year](const QDateTime& d) { return d.date().year() == year; };
    } else if (mode == QLatin1String("range") && m_expenseStartDate && m_expenseEndDate) {
        const QDateTime start = m_expenseStartDate->date().startOfDay();
        // The end is the midnight after the last day and is itself excluded, so an expense at
        // 23:59 on that day still passes.
        const QDateTime end = m_expenseEndDate->date().startOfDay().addSecs(86400);
        inWindow = [start, end](const QDateTime& d) { return d >= start && d < end; };
    }

    QList<ExpenseModel> shown;
    double total = 0;
    for (const ExpenseModel& e : m_expenses) {
        // A match in either the title or the category is enough.
        if (!query.isEmpty() && !e.title.toLower().contains(query) && !e.category.toLower().contains(query))
            continue;
        if (inWindow && !inWindow(e.date))
            continue;
        shown.append(e);
        // Summed in the same loop that fills the list, so the total matches the rows shown.
        total += e.amount;
    }
    m_filteredExpenses.setExpenses(std::move(shown));
    m_totalFilteredExpenses = total;
    emit filteredExpensesChanged();
}

// ---- expense writes ------------------------------------------------------------------------------

void FinanceController::addExpense(const QString& title, double amount, const QDateTime& date, const QString& category)
{
    [](QPointer<FinanceController> self, QString title, double amount, QDateTime date,
       QString category) -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<QString> failure = co_await self->addExpenseTask(title, amount, date, category);
        if (failure)
            errorNotice(QStringLiteral("فشل حفظ المصروف: ") + *failure);
    }(this, title, amount, date, category);
}

QCoro::Task<std::optional<QString>> FinanceController::addExpenseTask(QString title, double amount, QDateTime date,
                                                                      QString category)
{
    QPointer<FinanceController> self(this);
    // Only NaN and infinite amounts are refused. Zero and negative ones are stored, but without a
    // vault entry, as the test inside the transaction shows.
    if (!std::isfinite(amount))
        co_return QStringLiteral("المبلغ غير صالح");
    DatabaseService* db = database();
    if (!db)
        co_return QStringLiteral("خدمة البيانات غير متاحة");
    // Replaced before the model is filled, so the expense and its vault entry carry the same date.
    if (!date.isValid())
        date = now();
    ExpenseModel expense;
    expense.title = title;
    expense.amount = amount;
    expense.date = date;
    expense.category = category;

    std::optional<QString> failure;
    try {
        // The row, its category and its vault entry are stored together or
        // not at all.
        auto job = db->db().transaction([expense](SQLite::Database& c) mutable {
            dataops::addExpense(c, expense);
            upsertExpenseCategory(c, expense.category);
            if (expense.amount > 0) {
                // Booked as a negative amount because the money leaves the vault: an expense of 80
                // gives an entry of -80.
                VaultTransactionModel entry =
                    expenseEntry(kExpenseTitlePrefix + expense.title, -expense.amount, expense.date, kTypeExpense);
                dataops::addTransaction(c, entry);
            }
            return expense;
        });
        const ExpenseModel stored = co_await job;
        Q_UNUSED(stored);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error adding expense: %1").arg(*failure);
        co_return failure;
    }
    if (self) {
        // An empty category stored nothing new, so the category refresh is left out.
        if (!category.isEmpty())
            refresh::refreshAfter(refresh::Write::ExpenseCategoryStored);
        refresh::refreshAfter(refresh::Write::ExpenseChanged);
    }
    co_return std::nullopt;
}

void FinanceController::editExpense(const ExpenseModel& expense, const QString& title, double amount,
                                    const QDateTime& date, const QString& category)
{
    [](QPointer<FinanceController> self, ExpenseModel expense, QString title, double amount, QDateTime date,
       QString category) -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<QString> failure = co_await self->editExpenseTask(expense, title, amount, date, category);
        if (failure)
            errorNotice(QStringLiteral("فشل تعديل المصروف: ") + *failure);
    }(this, expense, title, amount, date, category);
}

QCoro::Task<std::optional<QString>> FinanceController::editExpenseTask(ExpenseModel expense, QString title,
                                                                       double amount, QDateTime date, QString category)
{
    QPointer<FinanceController> self(this);
    // Without an id there is no stored row to compare with or update.
    if (!expense.id)
        co_return QStringLiteral("المصروف غير محفوظ");
    if (!std::isfinite(amount))
        co_return QStringLiteral("المبلغ غير صالح");
    DatabaseService* db = database();
    if (!db)
        co_return QStringLiteral("خدمة البيانات غير متاحة");
    // A missing date keeps the expense's own date, unlike a new expense, which gets the current
    // time.
    if (!date.isValid())
        date = expense.date;
    // The correction is dated at the moment of the edit, not on the expense's date, so it falls
    // into the vault period in which the change was made.
    const QDateTime changedAt = now();

    expense.title = title;
    expense.amount = amount;
    expense.date = date;
    expense.category = category;

    std::optional<QString> failure;
    try {
        // The difference is taken from the stored amount in the same
        // transaction, so two quick edits never count the same change twice.
        auto job = db->db().transaction([expense, changedAt](SQLite::Database& c) {
            const StoredExpense stored = readStoredExpense(c, *expense.id);
            // Thrown before anything is written; the text reaches the caller through the catch
            // below.
            if (!stored.live)
                throw std::runtime_error("المصروف غير موجود أو محذوف");
            // Old amount minus new. From 100 to 130 gives -30, a further expense; from 100 to 60
            // gives 40, a reversal that puts money back. Equal amounts, such as a change of title
            // only, add no entry.
            const double difference = stored.amount - expense.amount;
            if (difference != 0) {
                VaultTransactionModel entry =
                    expenseEntry(kExpenseEditTitlePrefix + expense.title, difference, changedAt,
                                 difference > 0 ? kTypeExpenseReversal : kTypeExpense);
                dataops::addTransaction(c, entry);
            }
            // Must come after the stored amount has been read; otherwise the difference would be 0
            // and the vault would miss the change.
            dataops::updateExpense(c, expense);
            upsertExpenseCategory(c, expense.category);
        });
        co_await job;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error editing expense: %1").arg(*failure);
        co_return failure;
    }
    if (self) {
        // The lists show the new values at once; the reload confirms them.
        for (ExpenseModel& held : self->m_expenses) {
            if (held.id == expense.id)
                held = expense;
        }
        self->applyExpenseFilter();
        if (!category.isEmpty())
            refresh::refreshAfter(refresh::Write::ExpenseCategoryStored);
        refresh::refreshAfter(refresh::Write::ExpenseChanged);
    }
    co_return std::nullopt;
}

void FinanceController::deleteExpenseWithVaultReversal(const ExpenseModel& expense)
{
    [](QPointer<FinanceController> self, ExpenseModel expense) -> QCoro::Task<> {
        if (!self)
            co_return;
        const std::optional<QString> failure = co_await self->deleteExpenseWithVaultReversalTask(expense);
        if (failure)
            errorNotice(QStringLiteral("فشل حذف المصروف: ") + *failure);
    }(this, expense);
}

QCoro::Task<std::optional<QString>> FinanceController::deleteExpenseWithVaultReversalTask(ExpenseModel expense)
{
    QPointer<FinanceController> self(this);
    // An expense that was never stored has nothing to archive, so this counts as success, with no
    // refresh and no dialog.
    if (!expense.id)
        co_return std::nullopt;
    DatabaseService* db = database();
    if (!db)
        co_return QStringLiteral("خدمة البيانات غير متاحة");
    const QDateTime deletedAt = now();
    // Only the id goes into the transaction. Amount and title come from the stored row, so an
    // outdated copy on the screen cannot change the refund.
    const qint64 id = *expense.id;

    std::optional<QString> failure;
    bool archived = false;
    try {
        // Archiving and the refund go together; an expense already archived
        // is refunded once only.
        auto job = db->db().transaction([id, deletedAt](SQLite::Database& c) {
            const StoredExpense stored = readStoredExpense(c, id);
            // Returns false instead of throwing, so deleting the same expense twice is not
            // reported as a failure.
            if (!stored.live)
                return false;
            dataops::deleteExpense(c, id);
            // The refund is the stored amount, which cancels earlier entries including edits.
            // Added at 100, edited to 60 and then deleted: -100 + 40 + 60 = 0.
            if (stored.amount > 0) {
                VaultTransactionModel entry = expenseEntry(kExpenseCancelTitlePrefix + stored.title, stored.amount,
                                                           deletedAt, kTypeExpenseReversal);
                dataops::addTransaction(c, entry);
            }
            return true;
        });
        archived = co_await job;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (failure) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error deleting expense: %1").arg(*failure);
        co_return failure;
    }
    if (self) {
        refresh::refreshAfter(refresh::Write::ExpenseChanged);
        // The refresh above also runs when nothing was archived, since the list on screen was out
        // of date; the dialog appears only for a real deletion.
        if (archived)
            emit self->successDialogRequested(kExpenseDeletedMessage, kSuccessTitle);
    }
    co_return std::nullopt;
}

// ---- expense printouts ------------------------------------------------------------------------------

VaultTransactionModel FinanceController::expenseVoucherEntry(const ExpenseModel& expense) const
{
    for (const VaultTransactionModel& entry : m_transactions) {
        // The entry is found by its content: same type, opposite amount and a title containing the
        // expense's title. For an expense of 50 an entry of -50 gives |-50 + 50| = 0; the 0.01
        // allows for rounding in doubles.
        if (entry.type == kTypeExpense && std::abs(entry.amount + expense.amount) < 0.01
            && entry.title.contains(expense.title, Qt::CaseSensitive))
            return entry;
    }
    VaultTransactionModel unsaved;
    unsaved.id = expense.id;
    unsaved.title = kExpenseTitlePrefix + expense.title;
    unsaved.amount = -expense.amount;
    unsaved.date = expense.date;
    unsaved.type = kTypeExpense;
    return unsaved;
}

// Describes the filter in words. Its branches test the same modes and dates as applyExpenseFilter
// and must change along with it, or the heading would not fit the rows.
QString FinanceController::expensesReportSubtitle() const
{
    QString subtitle;
    const std::optional<QDate> day =
        m_expenseFilterDate ? std::optional<QDate>(m_expenseFilterDate->date()) : std::nullopt;
    if (m_expenseFilter == QLatin1String("day") && day) {
        subtitle = QStringLiteral("مصروفات يوم %1/%2/%3").arg(day->day()).arg(day->month()).arg(day->year());
    } else if (m_expenseFilter == QLatin1String("week")) {
        subtitle = QStringLiteral("مصروفات هذا الأسبوع");
    } else if (m_expenseFilter == QLatin1String("month") && day) {
        // Month numbers start at 1 and the list at 0, so May, month 5, reads index 4.
        subtitle = QStringLiteral("مصروفات شهر %1 %2").arg(kMonthNames.at(day->month() - 1)).arg(day->year());
    } else if (m_expenseFilter == QLatin1String("year") && day) {
        subtitle = QStringLiteral("مصروفات سنة %1").arg(day->year());
    } else if (m_expenseFilter == QLatin1String("range") && m_expenseStartDate && m_expenseEndDate) {
        subtitle =
            QStringLiteral("فترة من: %1 إلى: %2")
                .arg(SmartFormatter::formatDate(*m_expenseStartDate), SmartFormatter::formatDate(*m_expenseEndDate));
    } else {
        // Also used for a mode whose date is missing, which matches applyExpenseFilter letting the
        // expenses of all dates through.
        subtitle = QStringLiteral("جميع المصروفات");
    }
    // Appended whatever the mode, because the search narrows the list in addition to the date
    // window.
    if (!m_expenseSearchQuery.isEmpty())
        subtitle += QStringLiteral(" — بحث: \"%1\"").arg(m_expenseSearchQuery);
    return subtitle;
}

void FinanceController::printFilteredExpensesReport()
{
    // Works on the list as filtered now. When it is empty the user gets a notice and no report is
    // requested.
    if (filteredExpenseList().isEmpty()) {
        AppSnackbar::instance().notify(AppSnackbar::Kind::Alert, kWarningTitle, kNoExpensesToPrint,
                                       {{QStringLiteral("snackPosition"), QStringLiteral("top")}});
        return;
    }
    openExpensesReport(filteredExpenseList(), expensesReportSubtitle());
}

void FinanceController::openExpensesReport(const QList<ExpenseModel>& expenses, const QString& subtitle)
{
    qCDebug(lcFinance).noquote()
        << QStringLiteral("Expenses report not available: %1 expenses, %2").arg(expenses.size()).arg(subtitle);
}

} // namespace mervato
