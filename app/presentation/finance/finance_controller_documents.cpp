// The finance controller's printouts: the vault report, the vouchers of one
// vault entry (A5 and thermal), the vouchers of one expense and the report
// of the filtered expenses. Each failure is logged and shown as a notice.
#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "data/database/value_kinds.h"
#include "finance_controller.h"
#include "finance_support.h"
#include "presentation/common/action_runner.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_finance.h"
#include "services/documents/pdf/pdf_vouchers.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"

#include <QDebug>
#include <stdexcept>

namespace mervato {

namespace {

// Why a document could not be made.
struct DocumentFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Looked up anew for each printout. It is null when no such service is registered, so each caller
// tests it before use and reports the gap as a failure.
PdfService* documents()
{
    return ServiceRegistry::instance().findOrNull<PdfService>();
}

// The name and stored balance of the entry's person, when it has one that
// is stored (archived or not).
struct VoucherPerson {
    // Both stay empty when no person was found, which keeps "no person" apart from a person whose
    // balance is 0.
    std::optional<QString> name;
    std::optional<double> balance;
};

// Takes its arguments by value, since they must outlast the wait. Without an id or a data service
// the result is empty instead of a failure, so a voucher can still be printed without the person's
// lines. An error thrown by the read passes on to the caller's catch.
QCoro::Task<VoucherPerson> voucherPerson(QPointer<DatabaseService> db, std::optional<qint64> personId)
{
    VoucherPerson out;
    if (!personId || !db)
        co_return out;
    QCoro::Task<std::optional<PersonModel>> read = db->getPerson(*personId);
    const std::optional<PersonModel> person = co_await read;
    if (person) {
        out.name = person->name;
        out.balance = person->balance;
    }
    co_return out;
}

// Both texts go in with one arg() call, so a "%1" or "%2" inside the error text is not taken for a
// placeholder.
void logFailure(const char* operation, const QString& error)
{
    qCDebug(lcFinance).noquote() << QStringLiteral("Error in %1: %2").arg(QLatin1String(operation), error);
}

} // namespace

// ---- vault ---------------------------------------------------------------------------------

void FinanceController::generatePdfReport()
{
    runAction(generatePdfReportTask(), lcFinance, QStringLiteral("generatePdfReport"));
}

QCoro::Task<bool> FinanceController::generatePdfReportTask()
{
    QPointer<FinanceController> self(this);
    QPointer<DatabaseService> db(database());
    // The filter and the totals are copied before the first wait. Should the user change the
    // period while the log is being read, the report's dates, entries and sums still belong to one
    // another.
    const std::optional<QDateTime> start = m_vaultStartDate;
    const std::optional<QDateTime> end = m_vaultEndDate;
    // One end alone does not count as a period: the log is then read without bounds and the report
    // carries the vault's balance.
    const bool filtered = start && end;
    // Filtered: the net of the period; otherwise the cash in hand.
    const double income = m_periodIncome;
    const double expenses = m_periodExpenses;
    // With a period of income 500 and expenses 200 the report shows 300, whatever the vault holds
    // in total.
    const double balance = filtered ? income - expenses : m_vaultBalance;
    dataops::VaultWindow window;
    if (filtered) {
        window.from = dbvalue::toEpochSeconds(start->date().startOfDay());
        // The upper bound lies 86400 seconds after the start of the last day, so that day's own
        // entries fall inside. For a period of one single day both bounds would otherwise be the
        // same moment.
        window.to = dbvalue::toEpochSeconds(end->date().startOfDay().addSecs(86400));
    }
    QString failure;
    try {
        if (!db)
            throw DocumentFailure(finance::kNoDataService.toStdString());
        QCoro::Task<QList<VaultTransactionModel>> read = db->getVaultLog(window, showsArchived());
        const QList<VaultTransactionModel> entries = co_await read;
        // Fetched after the wait, so that no plain pointer to the service is held while the
        // coroutine is suspended.
        PdfService* pdf = documents();
        if (!pdf)
            throw DocumentFailure("the document service is not running");
        const PdfResult result = generateVaultReport(*pdf, start, end, filtered, entries, income, expenses, balance);
        // Success ends here without a notice. What follows the try block is reached only by a
        // failure, whether returned as a result's error or thrown.
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    logFailure("generatePdfReport", failure);
    notices::error(QStringLiteral("فشل إنشاء تقرير الخزينة: ") + failure);
    co_return false;
}

void FinanceController::printTransactionReceipt(const VaultTransactionModel& entry)
{
    runAction(printTransactionReceiptTask(entry), lcFinance, QStringLiteral("printTransactionReceipt"));
}

// The entry is a copy held by the coroutine: the reference given to printTransactionReceipt may be
// gone by the time the person has been read.
QCoro::Task<bool> FinanceController::printTransactionReceiptTask(VaultTransactionModel entry)
{
    QString failure;
    try {
        // An entry without a person, or a missing data service, gives two empty values, and the
        // voucher is made all the same.
        QCoro::Task<VoucherPerson> read = voucherPerson(database(), entry.personId);
        const VoucherPerson person = co_await read;
        PdfService* pdf = documents();
        if (!pdf)
            throw DocumentFailure("the document service is not running");
        const PdfResult result = generateTransactionReceipt(*pdf, entry, person.name, person.balance);
        if (result.ok())
            co_return true;
        failure = result.error;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    logFailure("printTransactionReceipt", failure);
    notices::error(QStringLiteral("فشل طباعة السند: ") + failure);
    co_return false;
}

void FinanceController::printThermalTransactionReceipt(const VaultTransactionModel& entry, const QString& category)
{
    runAction(printThermalTransactionReceiptTask(entry, category), lcFinance,
              QStringLiteral("printThermalTransactionReceipt"));
}

// Every way out must take back the one count added at the start, exactly once, or the wait
// indicator would stay up or vanish under another printout still running. `shown` keeps track of
// that.
QCoro::Task<bool> FinanceController::printThermalTransactionReceiptTask(VaultTransactionModel entry, QString category)
{
    QPointer<FinanceController> self(this);
    // The screens show a wait indicator over everything while this runs.
    adjustPrinting(+1);
    QString failure;
    // True once the count has been taken back. A failure while the voucher is being made leaves it
    // false, and the code after the catch lowers the count; a failure of the last step finds it
    // true and leaves the count alone.
    bool shown = false;
    try {
        QCoro::Task<VoucherPerson> read = voucherPerson(database(), entry.personId);
        const VoucherPerson person = co_await read;
        PdfService* pdf = documents();
        QPointer<ThermalReceiptService> receipts = ThermalReceiptService::instance();
        if (!pdf || !receipts)
            throw DocumentFailure("the document service is not running");
        // The layout follows the paper size set in the receipt service. An empty category is
        // passed as no value, not as an empty text.
        const ReceiptResult result =
            generateThermalVoucherReceipt(*pdf, receipts->paperSize(), person.name, person.balance, entry,
                                          category.isEmpty() ? std::nullopt : std::optional<QString>(category));
        if (!result.ok())
            throw DocumentFailure(result.error.toStdString());
        // The count goes down before the receipt is handed over, so this printout no longer holds
        // the indicator up during that step. The controller may have been destroyed during the
        // wait, hence the test.
        if (self)
            self->adjustPrinting(-1);
        shown = true;
        if (!receipts->generateAndShareReceipt(result.receipt))
            throw DocumentFailure("the voucher could not be drawn");
        co_return true;
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self && !shown)
        self->adjustPrinting(-1);
    logFailure("printThermalTransactionReceipt", failure);
    notices::info(notices::kErrorTitle, QStringLiteral("فشل طباعة السند حرارياً: ") + failure);
    co_return false;
}

// ---- expenses ----------------------------------------------------------------------------------

QCoro::Task<VaultTransactionModel> FinanceController::expenseVoucherEntry(ExpenseModel expense)
{
    QPointer<DatabaseService> db(database());
    if (db) {
        // The search goes by title and amount; the expense's id plays no part in it.
        QCoro::Task<std::optional<VaultTransactionModel>> find =
            db->findExpenseEntry(expense.title, expense.amount, showsArchived());
        const std::optional<VaultTransactionModel> matched = co_await find;
        if (matched)
            co_return *matched;
    }
    // An expense changed after it was recorded has no entry of its amount:
    // the voucher shows the expense itself, under its own number.
    VaultTransactionModel unsaved;
    unsaved.id = expense.id;
    unsaved.title = kExpenseTitlePrefix + expense.title;
    // An expense is money going out, so its entry has the opposite sign: an expense of 150 becomes
    // an entry of -150.
    unsaved.amount = -expense.amount;
    unsaved.date = expense.date;
    unsaved.type = kTypeExpense;
    co_return unsaved;
}

void FinanceController::printExpenseReceipt(const ExpenseModel& expense)
{
    runAction(printExpenseReceiptTask(expense), lcFinance, QStringLiteral("printExpenseReceipt"));
}

// Nothing is awaited here, because the voucher is made from the expense alone, with no person or
// vault entry to read.
QCoro::Task<bool> FinanceController::printExpenseReceiptTask(ExpenseModel expense)
{
    QString failure;
    if (PdfService* pdf = documents()) {
        const PdfResult result = generateExpenseReceipt(*pdf, expense);
        if (result.ok())
            co_return true;
        failure = result.error;
    } else {
        failure = QStringLiteral("the document service is not running");
    }
    logFailure("printExpenseReceipt", failure);
    notices::error(QStringLiteral("فشل طباعة السند: ") + failure);
    co_return false;
}

void FinanceController::printThermalExpenseReceipt(const ExpenseModel& expense)
{
    runAction(printThermalExpenseReceiptTask(expense), lcFinance, QStringLiteral("printThermalExpenseReceipt"));
}

QCoro::Task<bool> FinanceController::printThermalExpenseReceiptTask(ExpenseModel expense)
{
    QPointer<FinanceController> self(this);
    QCoro::Task<VaultTransactionModel> find = expenseVoucherEntry(expense);
    const VaultTransactionModel entry = co_await find;
    // The controller may have been destroyed during the search, and the next step is one of its
    // own methods.
    if (!self)
        co_return false;
    // The inner task counts the printing and shows its own failures, so its answer is passed on
    // without a second notice. The category comes from the expense, as the built entry sets none.
    QCoro::Task<bool> print = self->printThermalTransactionReceiptTask(entry, expense.category);
    const bool printed = co_await print;
    co_return printed;
}

void FinanceController::printFilteredExpensesReport()
{
    runAction(printFilteredExpensesReportTask(), lcFinance, QStringLiteral("printFilteredExpensesReport"));
}

QCoro::Task<bool> FinanceController::printFilteredExpensesReportTask()
{
    // An empty list is answered with a notice before any service is asked for, so no report
    // without rows is made.
    if (filteredExpenseList().isEmpty()) {
        notices::alert(kNoExpensesToPrint);
        co_return false;
    }
    QString failure;
    if (PdfService* pdf = documents()) {
        // The rows and the subtitle are read with no wait between them, so the subtitle describes
        // the very filter that chose the rows.
        const PdfResult result = generateExpensesReport(*pdf, filteredExpenseList(), expensesReportSubtitle());
        if (result.ok())
            co_return true;
        failure = result.error;
    } else {
        failure = QStringLiteral("the document service is not running");
    }
    logFailure("printFilteredExpensesReport", failure);
    notices::error(QStringLiteral("فشل إنشاء تقرير المصروفات: ") + failure);
    co_return false;
}

} // namespace mervato
