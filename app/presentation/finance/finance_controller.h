#pragma once
// The cash vault and the expenses: what the vault and expenses screens show
// and every action they start.
//
// Vault side: the cash in hand, the chosen period's income, expenses, log
// and breakdown by kind of movement. The figures are summed by the data
// service over the ledger; the log is read a page at a time (VaultLogModel),
// so a reload after a sale reads a few rows and a few sums, never the whole
// history. Manual income, the vault report and the vouchers of one entry.
//
// Expense side: every live expense in memory under a search and a date
// filter; add, edit and delete, each one data-service operation that stores
// the expense row with its vault entry in one transaction; the vouchers of
// one expense and the report of the filtered list.
//
// Other controllers call fetchData() after their own money writes; the
// dashboard and the reports watch expensesChanged and transactionsChanged.
#include "core/utils/busy_count.h"
#include "core/utils/clock.h"
#include "data/models.h"
#include "presentation/common/date_filter.h"
#include "presentation/common/row_list_model.h"
#include "presentation/finance/vault_log_model.h"
#include "services/data/ops_finance.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace mervato {

class DatabaseService;
class SettingsService;

// The expenses a screen lists. (The base is named in full: Qt 6.4's QML type
// registrar finds it, and its `count`, only so.)
class ExpenseListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        ExpenseRole = Qt::UserRole + 1, // the ExpenseModel
        TitleRole,
        AmountRole,
        DateRole,
        CategoryRole,
        AmountTextRole, // the amount, formatted
        BadgeColorRole, // the category's badge (FinanceController::categoryBadge)
        BadgeIconRole,
    };
    explicit ExpenseListModel(QObject* parent = nullptr)
        : RowListModel(parent)
    {
    }
    void setExpenses(QList<ExpenseModel> items) { replaceAll(m_rows, std::move(items)); }
    const QList<ExpenseModel>& expenses() const { return m_rows.all(); }
    int count() const override { return m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(m_rows.at(row)); }

private:
    RowsOf<ExpenseModel> m_rows;
};

// The period's movements by kind, each list in the order its labels first
// occur in the period's log.
struct BalanceDetails {
    QList<QPair<QString, double>> income;
    QList<QPair<QString, double>> expense;
};

// One line of a balance details tab as the screen shows it: share is the
// line's percentage of its tab's total (0 when the total is not above 0),
// shareText the same with one decimal.
struct BalanceShare {
    Q_GADGET
    QML_VALUE_TYPE(balanceShare)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(double amount MEMBER amount CONSTANT)
    Q_PROPERTY(double share MEMBER share CONSTANT)
    Q_PROPERTY(QString shareText MEMBER shareText CONSTANT)
public:
    QString label;
    double amount = 0;
    double share = 0;
    QString shareText;
};

class FinanceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double vaultBalance READ vaultBalance NOTIFY vaultFiguresChanged)
    Q_PROPERTY(double periodIncome READ periodIncome NOTIFY vaultFiguresChanged)
    Q_PROPERTY(double periodExpenses READ periodExpenses NOTIFY vaultFiguresChanged)
    // Entries of the period's log.
    Q_PROPERTY(int logCount READ logCount NOTIFY vaultFiguresChanged)
    Q_PROPERTY(QVariant vaultStartDate READ vaultStartDateVariant NOTIFY vaultPeriodChanged)
    Q_PROPERTY(QVariant vaultEndDate READ vaultEndDateVariant NOTIFY vaultPeriodChanged)
    // A period is set (its start is).
    Q_PROPERTY(bool hasVaultPeriod READ hasVaultPeriod NOTIFY vaultPeriodChanged)
    Q_PROPERTY(mervato::VaultLogModel* filteredTransactions READ filteredTransactionsModel CONSTANT)
    Q_PROPERTY(QString expenseSearchQuery READ expenseSearchQuery NOTIFY expenseFilterChanged)
    Q_PROPERTY(QString expenseFilter READ expenseFilter NOTIFY expenseFilterChanged)
    Q_PROPERTY(QVariant expenseFilterDate READ expenseFilterDateVariant NOTIFY expenseFilterChanged)
    Q_PROPERTY(QVariant expenseStartDate READ expenseStartDateVariant NOTIFY expenseFilterChanged)
    Q_PROPERTY(QVariant expenseEndDate READ expenseEndDateVariant NOTIFY expenseFilterChanged)
    Q_PROPERTY(QString expenseQuickFilterKey READ expenseQuickFilterKey NOTIFY expenseFilterChanged)
    Q_PROPERTY(QString expenseFilterLabel READ expenseFilterLabel NOTIFY expenseFilterChanged)
    Q_PROPERTY(mervato::ExpenseListModel* filteredExpenses READ filteredExpensesModel CONSTANT)
    Q_PROPERTY(double totalFilteredExpensesAmount READ totalFilteredExpensesAmount NOTIFY filteredExpensesChanged)
    // A sheet's write is being stored.
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    // A thermal voucher is being made (the screens show a wait indicator).
    Q_PROPERTY(bool isPrintingVoucher READ isPrintingVoucher NOTIFY isPrintingVoucherChanged)
public:
    // Entry types the vault knows.
    static inline const QString kTypeSale = QStringLiteral("sale");
    static inline const QString kTypePayment = QStringLiteral("payment");
    static inline const QString kTypeAddCash = QStringLiteral("add_cash");
    static inline const QString kTypeInitialCapital = QStringLiteral("initial_capital");
    static inline const QString kTypePurchaseReturn = QStringLiteral("purchase_return");
    static inline const QString kTypeExpenseReversal = dataops::finance::kExpenseReversal;
    static inline const QString kTypeExpense = dataops::finance::kExpense;
    static inline const QString kTypePurchase = QStringLiteral("purchase");
    static inline const QString kTypeWithdrawCash = QStringLiteral("withdraw_cash");
    static inline const QString kTypeSaleReturn = QStringLiteral("sale_return");
    static inline const QString kTypeReturn = QStringLiteral("return");
    static inline const QString kTypeDiscount = dataops::finance::kDiscount;
    static inline const QString kTypeDebtIncrease = dataops::finance::kDebtIncrease;

    static inline const QString kExpenseTitlePrefix = dataops::finance::kExpenseTitlePrefix;
    static inline const QString kExpenseDeletedMessage = QStringLiteral("تم حذف المصروف وإعادة المبلغ للخزينة بنجاح");
    static inline const QString kNoExpensesToPrint = QStringLiteral("لا توجد مصروفات لطباعتها");
    static inline const QString kIncomeAddedMessage = QStringLiteral("تمت إضافة المبلغ للخزينة بنجاح");

    // Amounts of this size or less are no movement at all.
    static constexpr double kAmountThreshold = dataops::finance::kAmountThreshold;

    explicit FinanceController(QObject* parent = nullptr);
    ~FinanceController() override;

    // Starts the first load and reloads whenever archived entries are shown
    // or hidden.
    void onInit();
    void onClose();

    // ---- loaded lists ------------------------------------------------------------
    // Every live expense, newest first.
    const QList<ExpenseModel>& expenses() const { return m_expenses; }

    // ---- vault --------------------------------------------------------------------
    bool isLoading() const { return m_loading.busy(); }
    // The cash in hand, whatever the period.
    double vaultBalance() const { return m_vaultBalance; }
    double periodIncome() const { return m_periodIncome; }
    // Can be below zero when the period holds reversals of earlier expenses.
    double periodExpenses() const { return m_periodExpenses; }
    int logCount() const { return m_logCount; }
    std::optional<QDateTime> vaultStartDate() const { return m_vaultStartDate; }
    std::optional<QDateTime> vaultEndDate() const { return m_vaultEndDate; }
    QVariant vaultStartDateVariant() const;
    QVariant vaultEndDateVariant() const;
    bool hasVaultPeriod() const { return m_vaultStartDate.has_value(); }
    // The period's log (entries within the period, without discounts and
    // debt increases), as far as it has been read.
    const QList<VaultTransactionModel>& filteredTransactionList() const { return m_log.entries(); }
    VaultLogModel* filteredTransactionsModel() { return &m_log; }

    // Reloads the expenses, the figures and the log, keeping the vault
    // period and the expense filter; isLoading is on while a reload started
    // here runs.
    Q_INVOKABLE void fetchData();
    QCoro::Task<> fetchDataTask();

    // Sets the vault period (dates, or null for none; only the calendar day
    // counts, and only when both are given) and reads the log and the
    // figures of it.
    Q_INVOKABLE void filterTransactions(const QVariant& from, const QVariant& to);
    QCoro::Task<> filterTransactionsTask(std::optional<QDateTime> from, std::optional<QDateTime> to);
    // The date filter sheet's chips, whole calendar days counted from
    // today: "today", "yesterday" (the day before today), "last7" (today
    // and the six days before), "last30" (today and the 29 before),
    // "thisMonth" (its first to its last day).
    Q_INVOKABLE void filterQuickPeriod(const QString& key);

    // The period's movements by kind.
    BalanceDetails balanceDetails() const;
    // The same for screens: {"income": {lines, total}, "expense": {...}},
    // lines a list of `balanceShare` in order.
    Q_INVOKABLE QVariantMap getBalanceDetails() const;

    // A manual cash income of `amount` (above 0) titled `reason`. Refused
    // with a notice when the amount is not above 0.
    Q_INVOKABLE void addIncome(const QString& notes, const QString& reason, double amount);
    // None when stored, else the error's text.
    QCoro::Task<std::optional<QString>> addIncomeTask(QString notes, QString reason, double amount);
    // The add-income sheet: the amount as typed, then the reason. Refusals
    // and failures are shown as notices; once stored, incomeAdded() (the
    // sheet closes) and the success notice.
    Q_INVOKABLE void submitIncome(const QString& amountText, const QString& reason, const QString& notes);
    QCoro::Task<bool> submitIncomeTask(QString amountText, QString reason, QString notes);

    // ---- vault printouts (a failure shows a notice) ------------------------------------
    // The vault report of the period in the document preview.
    Q_INVOKABLE void generatePdfReport();
    QCoro::Task<bool> generatePdfReportTask();
    // The A5 voucher of one entry in the document preview.
    Q_INVOKABLE void printTransactionReceipt(const mervato::VaultTransactionModel& entry);
    QCoro::Task<bool> printTransactionReceiptTask(VaultTransactionModel entry);
    // The thermal voucher of one entry in the receipt preview.
    Q_INVOKABLE void printThermalTransactionReceipt(const mervato::VaultTransactionModel& entry,
                                                    const QString& category = QString());
    QCoro::Task<bool> printThermalTransactionReceiptTask(VaultTransactionModel entry, QString category);

    // ---- expenses: search and filter ------------------------------------------------
    QString expenseSearchQuery() const { return m_expenseSearchQuery; }
    // "all", "day", "week", "month", "year" or "range".
    QString expenseFilter() const { return m_expenseFilter; }
    std::optional<QDateTime> expenseFilterDate() const { return m_expenseFilterDate; }
    std::optional<QDateTime> expenseStartDate() const { return m_expenseStartDate; }
    std::optional<QDateTime> expenseEndDate() const { return m_expenseEndDate; }
    QVariant expenseFilterDateVariant() const;
    QVariant expenseStartDateVariant() const;
    QVariant expenseEndDateVariant() const;
    // The quick-filter chip the filter matches: "all", "today", "yesterday",
    // "week", "month", "year", "pick_month", "pick_year" or "pick_range".
    QString expenseQuickFilterKey() const;
    // The active-filter row's text ("عرض مصروفات ..."); empty for none.
    QString expenseFilterLabel() const;
    const QList<ExpenseModel>& filteredExpenseList() const { return m_filteredExpenses.expenses(); }
    ExpenseListModel* filteredExpensesModel() { return &m_filteredExpenses; }
    double totalFilteredExpensesAmount() const { return m_totalFilteredExpenses; }

    // The text as typed; matched trimmed and letter case aside against the
    // title and the category.
    Q_INVOKABLE void searchExpenses(const QString& text);
    // A mode with its reference day (null for none); clears the range.
    Q_INVOKABLE void filterExpensesByDate(const QString& mode, const QVariant& date);
    // Mode "range" over whole days; clears the reference day.
    Q_INVOKABLE void setExpenseDateRange(const QVariant& start, const QVariant& end);
    // The quick-filter chips that need no picker: "all", "today",
    // "yesterday" (the day before today), "week", "month", "year".
    Q_INVOKABLE void applyExpenseQuickFilter(const QString& key);

    // ---- expenses: writes ------------------------------------------------------------
    // Each write is one data-service operation that stores the expense row
    // with its vault entry (and its category) in one transaction; then this
    // controller reloads and the dashboard, the reports and the category
    // suggestions are refreshed. The Q_INVOKABLEs show a failure as a
    // notice; the tasks give its text (none when stored).
    Q_INVOKABLE void addExpense(const QString& title, double amount, const QDateTime& date, const QString& category);
    QCoro::Task<std::optional<QString>> addExpenseTask(QString title, double amount, QDateTime date, QString category);
    // The adjustment entry is the difference between the stored amount and
    // the new one.
    Q_INVOKABLE void editExpense(const mervato::ExpenseModel& expense, const QString& title, double amount,
                                 const QDateTime& date, const QString& category);
    QCoro::Task<std::optional<QString>> editExpenseTask(ExpenseModel expense, QString title, double amount,
                                                        QDateTime date, QString category);
    // Archives the expense and puts its amount back into the vault; emits
    // successDialogRequested. An expense already archived is left alone.
    Q_INVOKABLE void deleteExpenseWithVaultReversal(const mervato::ExpenseModel& expense);
    QCoro::Task<std::optional<QString>> deleteExpenseWithVaultReversalTask(ExpenseModel expense);

    // The expense sheets: the fields as typed (the amount read as a number,
    // 0 when it is not one; title and category trimmed). A refusal is an
    // orange notice and the sheet stays; a failed write is the notice
    // "خطأ" with the error and the sheet stays; once stored, expenseSaved()
    // closes the sheet.
    Q_INVOKABLE void submitNewExpense(const QString& amountText, const QString& title, const QString& category,
                                      const QDateTime& date);
    QCoro::Task<bool> submitNewExpenseTask(QString amountText, QString title, QString category, QDateTime date);
    Q_INVOKABLE void submitExpenseEdit(const mervato::ExpenseModel& expense, const QString& amountText,
                                       const QString& title, const QString& category, const QDateTime& date);
    QCoro::Task<bool> submitExpenseEditTask(ExpenseModel expense, QString amountText, QString title, QString category,
                                            QDateTime date);
    // The edit sheet's amount text: the shortest decimal text, a whole
    // number with ".0" (150.0, 75.5).
    Q_INVOKABLE static QString expenseAmountText(double amount);
    // An expense card's badge: {color, icon} of the category, compared whole
    // after lower-casing.
    Q_INVOKABLE static QVariantMap categoryBadge(const QString& category);

    // ---- expenses: printouts (a failure shows a notice) ---------------------------------
    // The vault entry an expense's thermal voucher shows: the newest
    // "expense" entry of about minus its amount whose title contains its
    // title, else an unsaved entry numbered and dated as the expense.
    QCoro::Task<VaultTransactionModel> expenseVoucherEntry(ExpenseModel expense);
    // The subtitle of the filtered expenses report.
    QString expensesReportSubtitle() const;
    Q_INVOKABLE void printExpenseReceipt(const mervato::ExpenseModel& expense);
    QCoro::Task<bool> printExpenseReceiptTask(ExpenseModel expense);
    Q_INVOKABLE void printThermalExpenseReceipt(const mervato::ExpenseModel& expense);
    QCoro::Task<bool> printThermalExpenseReceiptTask(ExpenseModel expense);
    // Refuses an empty list with a notice; otherwise the report of the list
    // under its subtitle in the document preview.
    Q_INVOKABLE void printFilteredExpensesReport();
    QCoro::Task<bool> printFilteredExpensesReportTask();

    bool isSaving() const { return m_saving.busy(); }
    bool isPrintingVoucher() const { return m_printingVoucher.busy(); }

    // The clock every "now" is read from (tests).
    void setClock(WallClock clock) { m_clock = std::move(clock); }
    // At local midnight (and when a test says the day changed): the expense
    // filter is applied again, the marked quick-filter chip re-read and the
    // vault's log regrouped.
    void dayChanged();

signals:
    void expensesChanged();
    // The ledger was read again (after fetchData).
    void transactionsChanged();
    void isLoadingChanged();
    void vaultFiguresChanged();
    void vaultPeriodChanged();
    void expenseFilterChanged();
    void filteredExpensesChanged();
    void isSavingChanged();
    void isPrintingVoucherChanged();
    void successDialogRequested(const QString& message, const QString& title);
    // The add-income sheet's income is stored.
    void incomeAdded();
    // An expense sheet's write is stored.
    void expenseSaved();

private:
    DatabaseService* database() const;
    QDateTime now() const;
    // The local calendar day of now().
    QDate today() const { return now().toLocalTime().date(); }
    // The expense filter in force, as the date filter's rules take it.
    datefilter::Filter expenseFilterInForce() const;
    bool showsArchived() const;
    void adjustLoading(int delta);
    void adjustSaving(int delta);
    void adjustPrinting(int delta);
    // Reads the figures and the log of the period in force and shows them
    // (unless a later read was asked for meanwhile).
    QCoro::Task<> readVault();
    dataops::VaultSnapshotRequest vaultRequest() const;
    void applySnapshot(const dataops::VaultSnapshot& snapshot, const QDateTime& at);
    void applyExpenseFilter();
    void afterExpenseWrite(const QString& category);
    void scheduleMidnight();
    // A sheet's write, unless one is being stored already: a failure is the
    // notice "خطأ" with its error; true once stored.
    QCoro::Task<bool> storeFromSheet(std::function<QCoro::Task<std::optional<QString>>()> write);

    QPointer<SettingsService> m_settings;
    QList<ExpenseModel> m_expenses;
    BusyCount m_loading;
    BusyCount m_saving;
    BusyCount m_printingVoucher;
    double m_vaultBalance = 0;
    double m_periodIncome = 0;
    double m_periodExpenses = 0;
    int m_logCount = 0;
    QList<dataops::VaultKindTotal> m_kinds;
    quint64 m_vaultReads = 0;
    std::optional<QDateTime> m_vaultStartDate;
    std::optional<QDateTime> m_vaultEndDate;
    VaultLogModel m_log;
    QString m_expenseSearchQuery;
    QString m_expenseFilter = QStringLiteral("all");
    std::optional<QDateTime> m_expenseFilterDate;
    std::optional<QDateTime> m_expenseStartDate;
    std::optional<QDateTime> m_expenseEndDate;
    ExpenseListModel m_filteredExpenses;
    double m_totalFilteredExpenses = 0;
    WallClock m_clock;
    QTimer m_midnight;
};

} // namespace mervato
