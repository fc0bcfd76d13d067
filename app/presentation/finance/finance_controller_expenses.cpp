// The finance controller's expense side: the list under its search and
// date filter, the quick filters of the expenses screen, and the expense
// writes, each one data-service operation.
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/amount_field.h"
#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "data/database/amount_rules.h"
#include "finance_controller.h"
#include "finance_support.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "services/database/database_service.h"

#include <QDebug>
#include <cmath>

namespace mervato {

namespace {

// The amount of both expense sheets.
const AmountField kExpenseAmount{
    .kind = AppSnackbar::Kind::Alert, .title = notices::kWarningTitle, .noAmount = db::kExpenseNotAnAmount};

// Waits for an expense write a screen started without waiting itself, and
// shows its failure as the notice "خطأ": `prefix` and the failure's text.
void noticeOnFailure(QCoro::Task<std::optional<QString>> write, QString prefix)
{
    // The lambda is a coroutine and must capture nothing: captures live in the lambda object,
    // which is gone after this statement, while parameters are moved into the coroutine and last
    // until it ends. The returned task is dropped and the coroutine runs on by itself.
    [](QCoro::Task<std::optional<QString>> write, QString prefix) -> QCoro::Task<> {
        const std::optional<QString> failure = co_await std::move(write);
        if (failure)
            notices::error(prefix + *failure);
    }(std::move(write), std::move(prefix));
}

} // namespace

// ---- list model ----------------------------------------------------------------------

QVariant ExpenseListModel::data(const QModelIndex& index, int role) const
{
    // A view may still ask for a row that a shorter list no longer has; it gets an empty value
    // instead of a read past the end.
    if (!index.isValid() || index.row() >= count())
        return {};
    const ExpenseModel& e = m_rows.at(index.row());
    switch (role) {
    case ExpenseRole: return QVariant::fromValue(e);
    // Plain views that know only the display role get the title.
    case Qt::DisplayRole:
    case TitleRole: return e.title;
    case AmountRole: return e.amount;
    case DateRole: return e.date;
    case CategoryRole: return e.category;
    // The formatted text for display; AmountRole gives the bare number for calculations.
    case AmountTextRole: return SmartFormatter::format(e.amount);
    case BadgeColorRole: return FinanceController::categoryBadge(e.category).value(QStringLiteral("color"));
    case BadgeIconRole: return FinanceController::categoryBadge(e.category).value(QStringLiteral("icon"));
    default: return {};
    }
}

QHash<int, QByteArray> ExpenseListModel::roleNames() const
{
    // Delegates read the roles by these names, so a changed name breaks the bindings that use it.
    return {{ExpenseRole, "expense"},       {TitleRole, "title"},
            {AmountRole, "amount"},         {DateRole, "date"},
            {CategoryRole, "category"},     {AmountTextRole, "amountText"},
            {BadgeColorRole, "badgeColor"}, {BadgeIconRole, "badgeIcon"}};
}

// Compares the category with a fixed table and returns the keys "color" and "icon", which the
// model's two badge roles read. Both keys are present for any input, an empty category included.
QVariantMap FinanceController::categoryBadge(const QString& category)
{
    struct Badge {
        const char16_t* name;
        // Written as 0xAARRGGBB. fromRgba() keeps the leading alpha byte, here FF for fully
        // opaque.
        QRgb color;
        const char* icon;
    };
    static const Badge badges[] = {
        {u"كهرباء", 0xFFFFC107, "bolt"},     {u"مرافق", 0xFFFFC107, "bolt"},
        {u"إيجار", 0xFF2196F3, "apartment"}, {u"رواتب", 0xFF009688, "badge"},
        {u"تشغيل", 0xFFFF9800, "settings"},  {u"صيانة", 0xFF9C27B0, "build"},
        {u"طباعة", 0xFF00BCD4, "print"},     {u"إدارية", 0xFF3F51B5, "business_center"},
    };
    // Compared whole: a longer text holding one of the names is any other.
    const QString key = category.toLower();
    for (const Badge& b : badges) {
        if (key == QStringView(b.name))
            return {{QStringLiteral("color"), QColor::fromRgba(b.color)},
                    {QStringLiteral("icon"), QString::fromLatin1(b.icon)}};
    }
    // The red default for a category outside the table.
    return {{QStringLiteral("color"), QColor::fromRgba(0xFFEF4444)},
            {QStringLiteral("icon"), QStringLiteral("payments")}};
}

// Writes the fewest digits that read back as the same number, with a decimal part added to whole
// ones: 150 gives "150.0" and 12.5 stays "12.5". Exponent forms, infinities and NaN are left
// without the suffix, which would spoil them.
QString FinanceController::expenseAmountText(double amount)
{
    QString text = QString::number(amount, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && std::isfinite(amount))
        text += QStringLiteral(".0");
    return text;
}

// ---- search and date filter ----------------------------------------------------------------

QVariant FinanceController::expenseFilterDateVariant() const
{
    return finance::dateVariant(m_expenseFilterDate);
}

QVariant FinanceController::expenseStartDateVariant() const
{
    return finance::dateVariant(m_expenseStartDate);
}

QVariant FinanceController::expenseEndDateVariant() const
{
    return finance::dateVariant(m_expenseEndDate);
}

// The query is kept as typed, since the report's subtitle quotes it; applyExpenseFilter trims and
// lowers a copy for the comparison. The first signal announces the changed filter, the one sent by
// applyExpenseFilter the changed rows.
void FinanceController::searchExpenses(const QString& text)
{
    m_expenseSearchQuery = text;
    emit expenseFilterChanged();
    applyExpenseFilter();
}

void FinanceController::filterExpensesByDate(const QString& mode, const QVariant& date)
{
    m_expenseFilter = mode;
    m_expenseFilterDate = finance::optionalDate(date);
    // A value that holds no date leaves the mode without one. The range is cleared as well,
    // because expenseFilterInForce passes on any complete range, whatever the mode.
    m_expenseStartDate.reset();
    m_expenseEndDate.reset();
    emit expenseFilterChanged();
    applyExpenseFilter();
}

void FinanceController::setExpenseDateRange(const QVariant& start, const QVariant& end)
{
    m_expenseFilter = QStringLiteral("range");
    // The single day is dropped for the same reason: a date left from an earlier mode would travel
    // along with the range.
    m_expenseFilterDate.reset();
    m_expenseStartDate = finance::optionalDate(start);
    m_expenseEndDate = finance::optionalDate(end);
    emit expenseFilterChanged();
    applyExpenseFilter();
}

void FinanceController::applyExpenseQuickFilter(const QString& key)
{
    // The key is resolved against today's date at the moment of the tap. A key that gives no
    // filter leaves the present one untouched.
    const std::optional<datefilter::Filter> filter = datefilter::quickFilter(key, today());
    if (!filter)
        return;
    // The day is passed as a date and time at its start, the form the stored filter date has; a
    // filter without a day passes an empty value, which clears the stored one.
    filterExpensesByDate(filter->type, filter->date ? QVariant(filter->date->startOfDay()) : QVariant());
}

// Turns the stored mode and dates into the one form that the list, the highlighted quick filter
// and the label all work from, so the three cannot disagree.
datefilter::Filter FinanceController::expenseFilterInForce() const
{
    datefilter::Filter filter{.type = m_expenseFilter};
    // The calendar day is taken in local time: 22:30 UTC on 3 May is already 4 May where the clock
    // is three hours ahead.
    if (m_expenseFilterDate)
        filter.date = m_expenseFilterDate->toLocalTime().date();
    // A range is passed on only when complete; with one end missing both are left out.
    if (m_expenseStartDate && m_expenseEndDate) {
        filter.first = m_expenseStartDate->toLocalTime().date();
        filter.last = m_expenseEndDate->toLocalTime().date();
    }
    return filter;
}

// Worked out from the filter in force and today's date instead of being remembered from the last
// tap, so it also follows filters set in other ways.
QString FinanceController::expenseQuickFilterKey() const
{
    return datefilter::activeKey(expenseFilterInForce(), today(), datefilter::kExpenses);
}

QString FinanceController::expenseFilterLabel() const
{
    return datefilter::activeLabel(expenseFilterInForce(), datefilter::kExpenses);
}

// Names the filter in words for the printed report. The modes day, month and year need a date and
// the range needs both ends; a mode lacking them falls through to the text for all expenses.
QString FinanceController::expensesReportSubtitle() const
{
    QString subtitle;
    const std::optional<QDate> day =
        m_expenseFilterDate ? std::optional<QDate>(m_expenseFilterDate->date()) : std::nullopt;
    if (m_expenseFilter == QLatin1String("day") && day) {
        // For 5 March 2024 the date part reads 5/3/2024, without leading zeros.
        subtitle = QStringLiteral("مصروفات يوم %1/%2/%3").arg(day->day()).arg(day->month()).arg(day->year());
    } else if (m_expenseFilter == QLatin1String("week")) {
        subtitle = QStringLiteral("مصروفات هذا الأسبوع");
    } else if (m_expenseFilter == QLatin1String("month") && day) {
        subtitle = QStringLiteral("مصروفات شهر %1 %2").arg(SmartFormatter::monthName(day->month())).arg(day->year());
    } else if (m_expenseFilter == QLatin1String("year") && day) {
        subtitle = QStringLiteral("مصروفات سنة %1").arg(day->year());
    } else if (m_expenseFilter == QLatin1String("range") && m_expenseStartDate && m_expenseEndDate) {
        subtitle =
            QStringLiteral("فترة من: %1 إلى: %2")
                .arg(SmartFormatter::formatDate(*m_expenseStartDate), SmartFormatter::formatDate(*m_expenseEndDate));
    } else {
        subtitle = QStringLiteral("جميع المصروفات");
    }
    // The search is added after any of the texts above, because it narrows the rows together with
    // the date filter.
    if (!m_expenseSearchQuery.isEmpty())
        subtitle += QStringLiteral(" — بحث: \"%1\"").arg(m_expenseSearchQuery);
    return subtitle;
}

// Rebuilds the shown rows and their total from the full list in memory, without reading the
// database. It has to run after each change to the filter fields or to m_expenses, as the shown
// list is a separate copy.
void FinanceController::applyExpenseFilter()
{
    const QString query = m_expenseSearchQuery.trimmed().toLower();
    const datefilter::Days days = datefilter::daysOf(expenseFilterInForce(), today(), datefilter::kExpenses);

    QList<ExpenseModel> shown;
    double total = 0;
    for (const ExpenseModel& e : std::as_const(m_expenses)) {
        // The query may stand anywhere in the title or in the category, in upper or lower case. A
        // query of spaces alone is empty after trimming and lets every row through.
        if (!query.isEmpty() && !e.title.toLower().contains(query) && !e.category.toLower().contains(query))
            continue;
        if (!days.contains(e.date))
            continue;
        shown.append(e);
        // Summed in the same pass that picks the rows, so the total covers exactly the rows shown:
        // 100 and 50.5 give 150.5.
        total += e.amount;
    }
    // The rows and the total are both in place before the signal, so whoever reads them on it gets
    // a matching pair.
    m_filteredExpenses.setExpenses(std::move(shown));
    m_totalFilteredExpenses = total;
    emit filteredExpensesChanged();
}

// ---- expense writes ------------------------------------------------------------------------------

void FinanceController::afterExpenseWrite(const QString& category)
{
    // A write that carried a category also refreshes what depends on the stored categories.
    // Deletion passes an empty text and skips this step.
    if (!category.isEmpty())
        refresh::refreshAfter(refresh::Write::ExpenseCategoryStored);
    refresh::refreshAfter(refresh::Write::ExpenseChanged);
}

void FinanceController::addExpense(const QString& title, double amount, const QDateTime& date, const QString& category)
{
    // For callers that do not wait for the outcome: success makes no notice here, and a failure is
    // shown with this prefix.
    noticeOnFailure(addExpenseTask(title, amount, date, category), QStringLiteral("فشل حفظ المصروف: "));
}

// Returns nothing on success and otherwise the text to show. It shows no notice itself, which lets
// addExpense and the sheet each present a failure in their own way.
QCoro::Task<std::optional<QString>> FinanceController::addExpenseTask(QString title, double amount, QDateTime date,
                                                                      QString category)
{
    QPointer<FinanceController> self(this);
    // NaN and the infinities are turned away before any write, since one of them would spoil every
    // sum it enters.
    if (!std::isfinite(amount))
        co_return QStringLiteral("المبلغ غير صالح");
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return finance::kNoDataService;
    ExpenseModel expense;
    expense.title = title;
    expense.amount = amount;
    // Without a valid date the expense is recorded as of now.
    expense.date = date.isValid() ? date : now();
    expense.category = category;
    QCoro::Task<WriteResult<ExpenseModel>> write = db->recordExpense(expense);
    const WriteResult<ExpenseModel> stored = co_await write;
    if (!stored.isDone()) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error adding expense: %1").arg(stored.text());
        co_return stored.text();
    }
    // The write is already done at this point. If the controller was destroyed in the meantime
    // only the refresh is left out, and the result is still success.
    if (self)
        self->afterExpenseWrite(category);
    co_return std::nullopt;
}

void FinanceController::editExpense(const ExpenseModel& expense, const QString& title, double amount,
                                    const QDateTime& date, const QString& category)
{
    noticeOnFailure(editExpenseTask(expense, title, amount, date, category), QStringLiteral("فشل تعديل المصروف: "));
}

QCoro::Task<std::optional<QString>> FinanceController::editExpenseTask(ExpenseModel expense, QString title,
                                                                       double amount, QDateTime date, QString category)
{
    QPointer<FinanceController> self(this);
    // An expense without an id was never stored, so there is no record to change.
    if (!expense.id)
        co_return QStringLiteral("المصروف غير محفوظ");
    if (!std::isfinite(amount))
        co_return QStringLiteral("المبلغ غير صالح");
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return finance::kNoDataService;
    dataops::ExpenseEdit edit;
    edit.title = title;
    edit.amount = amount;
    // An invalid date means "unchanged" here: the expense keeps its own date, unlike a new
    // expense, which takes the present time.
    edit.date = date.isValid() ? date : expense.date;
    edit.category = category;
    edit.changedAt = now();
    QCoro::Task<WriteResult<dataops::ExpenseChange>> write = db->changeExpense(*expense.id, edit);
    const WriteResult<dataops::ExpenseChange> result = co_await write;
    if (!result.isDone()) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error editing expense: %1").arg(result.text());
        co_return result.text();
    }
    if (self) {
        // The lists show the stored values at once; the reload confirms them.
        for (ExpenseModel& held : self->m_expenses) {
            // Replaced by what the data service returned, not by what was typed, so the list holds
            // the stored form.
            if (held.id == expense.id)
                held = result.value().expense;
        }
        // The edit may move the expense out of the filter or change the total, so the shown rows
        // are rebuilt before the refresh is asked for.
        self->applyExpenseFilter();
        self->afterExpenseWrite(category);
    }
    co_return std::nullopt;
}

void FinanceController::deleteExpenseWithVaultReversal(const ExpenseModel& expense)
{
    noticeOnFailure(deleteExpenseWithVaultReversalTask(expense), QStringLiteral("فشل حذف المصروف: "));
}

QCoro::Task<std::optional<QString>> FinanceController::deleteExpenseWithVaultReversalTask(ExpenseModel expense)
{
    QPointer<FinanceController> self(this);
    // Nothing was stored, so there is nothing to archive. This counts as success and stays silent,
    // unlike the same case in an edit.
    if (!expense.id)
        co_return std::nullopt;
    QPointer<DatabaseService> db(database());
    if (!db)
        co_return finance::kNoDataService;
    QCoro::Task<WriteResult<dataops::ExpenseArchive>> write = db->archiveExpense(*expense.id, now());
    const WriteResult<dataops::ExpenseArchive> result = co_await write;
    if (!result.isDone()) {
        qCDebug(lcFinance).noquote() << QStringLiteral("Error deleting expense: %1").arg(result.text());
        co_return result.text();
    }
    if (self) {
        // Taken out of the full list first and then filtered again, so the card and its share of
        // the total disappear without waiting for the reload.
        self->m_expenses.removeIf([&](const ExpenseModel& held) { return held.id == expense.id; });
        self->applyExpenseFilter();
        self->afterExpenseWrite(QString());
        // An expense archived before (a second tap on a stale card) was
        // refunded then: nothing more to confirm.
        if (result.value().archived)
            emit self->successDialogRequested(kExpenseDeletedMessage, notices::kSuccessTitle);
    }
    co_return std::nullopt;
}

// ---- the expense sheets ------------------------------------------------------------------------------

void FinanceController::submitNewExpense(const QString& amountText, const QString& title, const QString& category,
                                         const QDateTime& date)
{
    runAction(submitNewExpenseTask(amountText, title, category, date), lcFinance, QStringLiteral("submitNewExpense"));
}

// Checks the amount, the name and the category in that order and stops at the first that fails, so
// the user sees one notice at a time. Only complete input reaches the write.
QCoro::Task<bool> FinanceController::submitNewExpenseTask(QString amountText, QString title, QString category,
                                                          QDateTime date)
{
    QPointer<FinanceController> self(this);
    // No value means the text was not accepted as an amount; no further notice is added here.
    const std::optional<double> typed = kExpenseAmount.take(amountText);
    if (!typed)
        co_return false;
    const double amount = *typed;
    const QString name = title.trimmed();
    const QString kind = category.trimmed();
    if (name.isEmpty()) {
        notices::alert(QStringLiteral("الرجاء إدخال اسم المصروف"));
        co_return false;
    }
    if (kind.isEmpty()) {
        notices::alert(QStringLiteral("الرجاء إدخال الفئة أو سبب المصروف"));
        co_return false;
    }
    // storeFromSheet gets a function that starts the write, not a write already running. The
    // function holds copies of the input, so later changes in the sheet do not reach it.
    QCoro::Task<bool> store =
        storeFromSheet([this, name, amount, date, kind] { return addExpenseTask(name, amount, date, kind); });
    const bool stored = co_await store;
    // Sent only after a successful write, so a sheet that waits for this signal keeps the typed
    // input when storing fails. The controller is tested because it may have gone during the wait.
    if (stored && self)
        emit self->expenseSaved();
    co_return stored;
}

void FinanceController::submitExpenseEdit(const ExpenseModel& expense, const QString& amountText, const QString& title,
                                          const QString& category, const QDateTime& date)
{
    runAction(submitExpenseEditTask(expense, amountText, title, category, date), lcFinance,
              QStringLiteral("submitExpenseEdit"));
}

QCoro::Task<bool> FinanceController::submitExpenseEditTask(ExpenseModel expense, QString amountText, QString title,
                                                           QString category, QDateTime date)
{
    QPointer<FinanceController> self(this);
    const std::optional<double> typed = kExpenseAmount.take(amountText);
    if (!typed)
        co_return false;
    const double amount = *typed;
    const QString name = title.trimmed();
    const QString kind = category.trimmed();
    // One notice covers both fields here, while a new expense names the missing one.
    if (name.isEmpty() || kind.isEmpty()) {
        notices::alert(QStringLiteral("الرجاء إكمال البيانات"));
        co_return false;
    }
    // The whole expense is carried along: editExpenseTask needs its id to find the record and its
    // date in case the given one is invalid.
    QCoro::Task<bool> store = storeFromSheet(
        [this, expense, name, amount, date, kind] { return editExpenseTask(expense, name, amount, date, kind); });
    const bool stored = co_await store;
    if (stored && self)
        emit self->expenseSaved();
    co_return stored;
}

} // namespace mervato
