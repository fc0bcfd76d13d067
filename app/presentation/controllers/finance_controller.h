#pragma once
// The cash vault and the expenses. Holds every vault entry and every live
// expense in memory and derives from them what the vault and expenses
// screens show: the cash in hand, the chosen period's log with its income,
// expenses and breakdown by kind of movement, and the expense list under its
// search and date filter. Writes manual income and the expense operations,
// each expense write together with its vault entry in one transaction.
//
// Other controllers call fetchData() after their own money writes; the
// dashboard and the reports watch `expenses` and `transactions`.
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/controllers/row_list_model.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace mervato {

class DatabaseService;
class SettingsService;

// The vault entries a screen lists.
class VaultEntryListModel : public RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        EntryRole = Qt::UserRole + 1, // the VaultTransactionModel
        TitleRole,
        AmountRole,
        DateRole,
        TypeRole,
        NotesRole, // empty when none
        IsDeletedRole,
    };
    explicit VaultEntryListModel(QObject* parent = nullptr)
        : RowListModel(parent)
    {
    }
    void setEntries(QList<VaultTransactionModel> items) { replaceAll(m_rows, std::move(items)); }
    const QList<VaultTransactionModel>& entries() const { return m_rows.all(); }
    int count() const override { return m_rows.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(m_rows.at(row)); }

private:
    RowsOf<VaultTransactionModel> m_rows;
};

// The expenses a screen lists.
class ExpenseListModel : public RowListModel {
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

class FinanceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double vaultBalance READ vaultBalance NOTIFY vaultFiguresChanged)
    Q_PROPERTY(double periodIncome READ periodIncome NOTIFY vaultFiguresChanged)
    Q_PROPERTY(double periodExpenses READ periodExpenses NOTIFY vaultFiguresChanged)
    Q_PROPERTY(QVariant vaultStartDate READ vaultStartDateVariant NOTIFY vaultPeriodChanged)
    Q_PROPERTY(QVariant vaultEndDate READ vaultEndDateVariant NOTIFY vaultPeriodChanged)
    Q_PROPERTY(mervato::VaultEntryListModel* filteredTransactions READ filteredTransactionsModel CONSTANT)
    Q_PROPERTY(QString expenseSearchQuery READ expenseSearchQuery NOTIFY expenseFilterChanged)
    Q_PROPERTY(QString expenseFilter READ expenseFilter NOTIFY expenseFilterChanged)
    Q_PROPERTY(QVariant expenseFilterDate READ expenseFilterDateVariant NOTIFY expenseFilterChanged)
    Q_PROPERTY(QVariant expenseStartDate READ expenseStartDateVariant NOTIFY expenseFilterChanged)
    Q_PROPERTY(QVariant expenseEndDate READ expenseEndDateVariant NOTIFY expenseFilterChanged)
    Q_PROPERTY(mervato::ExpenseListModel* filteredExpenses READ filteredExpensesModel CONSTANT)
    Q_PROPERTY(double totalFilteredExpensesAmount READ totalFilteredExpensesAmount NOTIFY filteredExpensesChanged)
public:
    // Entry types the vault knows.
    static inline const QString kTypeSale = QStringLiteral("sale");
    static inline const QString kTypePayment = QStringLiteral("payment");
    static inline const QString kTypeAddCash = QStringLiteral("add_cash");
    static inline const QString kTypeInitialCapital = QStringLiteral("initial_capital");
    static inline const QString kTypePurchaseReturn = QStringLiteral("purchase_return");
    static inline const QString kTypeExpenseReversal = QStringLiteral("expense_reversal");
    static inline const QString kTypeExpense = QStringLiteral("expense");
    static inline const QString kTypePurchase = QStringLiteral("purchase");
    static inline const QString kTypeWithdrawCash = QStringLiteral("withdraw_cash");
    static inline const QString kTypeSaleReturn = QStringLiteral("sale_return");
    static inline const QString kTypeReturn = QStringLiteral("return");
    static inline const QString kTypeDiscount = QStringLiteral("discount");
    static inline const QString kTypeDebtIncrease = QStringLiteral("debt_increase");

    // Titles of the entries the expense operations write.
    static inline const QString kExpenseTitlePrefix = QStringLiteral("مصروف: ");
    static inline const QString kExpenseEditTitlePrefix = QStringLiteral("تسوية تعديل مصروف: ");
    static inline const QString kExpenseCancelTitlePrefix = QStringLiteral("إلغاء مصروف: ");
    static inline const QString kExpenseDeletedMessage = QStringLiteral("تم حذف المصروف وإعادة المبلغ للخزينة بنجاح");
    static inline const QString kNoExpensesToPrint = QStringLiteral("لا توجد مصروفات لطباعتها");

    // Amounts of this size or less are no movement at all.
    static constexpr double kAmountThreshold = 0.001;

    explicit FinanceController(QObject* parent = nullptr);
    ~FinanceController() override;

    // Starts the first load and reloads whenever archived entries are shown
    // or hidden.
    void onInit();
    void onClose();

    // ---- loaded lists ------------------------------------------------------------
    // Every live expense, newest first.
    const QList<ExpenseModel>& expenses() const { return m_expenses; }
    // Every loaded vault entry above the threshold (archived ones too while
    // they are shown), newest date first, then highest id.
    const QList<VaultTransactionModel>& transactions() const { return m_transactions; }

    // ---- vault --------------------------------------------------------------------
    bool isLoading() const { return m_loading.busy(); }
    // The cash in hand, whatever the period.
    double vaultBalance() const { return m_vaultBalance; }
    double periodIncome() const { return m_periodIncome; }
    // Can be below zero when the period holds reversals of earlier expenses.
    double periodExpenses() const { return m_periodExpenses; }
    std::optional<QDateTime> vaultStartDate() const { return m_vaultStartDate; }
    std::optional<QDateTime> vaultEndDate() const { return m_vaultEndDate; }
    QVariant vaultStartDateVariant() const;
    QVariant vaultEndDateVariant() const;
    // The period's log: `transactions` within the period, without discounts
    // and debt increases.
    const QList<VaultTransactionModel>& filteredTransactionList() const { return m_filteredTransactions.entries(); }
    VaultEntryListModel* filteredTransactionsModel() { return &m_filteredTransactions; }

    // Reloads both lists and everything derived from them, keeping the vault
    // period and the expense filter.
    Q_INVOKABLE void fetchData();
    QCoro::Task<> fetchDataTask();

    // Sets the vault period (dates, or null for none; only the calendar day
    // counts, and only when both are given) and recomputes the log and the
    // figures.
    Q_INVOKABLE void filterTransactions(const QVariant& from, const QVariant& to);
    void filterTransactions(std::optional<QDateTime> from, std::optional<QDateTime> to);

    // The period's movements by kind.
    BalanceDetails balanceDetails() const;
    // The same for screens: {"income": [{label, amount}, ...], "expense": [...]}.
    Q_INVOKABLE QVariantMap getBalanceDetails() const;

    // A manual cash income of `amount` (above 0) titled `reason`. Refused
    // with a notice when the amount is not above 0.
    Q_INVOKABLE void addIncome(const QString& notes, const QString& reason, double amount);
    // None when stored, else the error's text.
    QCoro::Task<std::optional<QString>> addIncomeTask(QString notes, QString reason, double amount);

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

    // ---- expenses: writes ------------------------------------------------------------
    // Each write stores the expense row and its vault entry together, then
    // reloads this controller and refreshes the dashboard, the reports and
    // the category suggestions. The Q_INVOKABLEs show a failure as a notice;
    // the tasks give its text (none when stored).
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

    // ---- expenses: printouts -----------------------------------------------------------
    // The vault entry an expense's thermal voucher shows: the newest
    // "expense" entry of about minus its amount whose title contains its
    // title, else an unsaved entry numbered and dated as the expense.
    VaultTransactionModel expenseVoucherEntry(const ExpenseModel& expense) const;
    // The subtitle of the filtered expenses report.
    QString expensesReportSubtitle() const;
    // Refuses an empty list with a notice; otherwise hands the list and its
    // subtitle to the report document.
    Q_INVOKABLE void printFilteredExpensesReport();

    // The clock every "now" is read from (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

signals:
    void expensesChanged();
    void transactionsChanged();
    void isLoadingChanged();
    void vaultFiguresChanged();
    void vaultPeriodChanged();
    void expenseFilterChanged();
    void filteredExpensesChanged();
    void successDialogRequested(const QString& message, const QString& title);

private:
    DatabaseService* database() const;
    QDateTime now() const;
    void adjustLoading(int delta);
    void applyExpenseFilter();
    // The expenses report document of the given list. The document service
    // has no expenses report yet, so this only logs what it would print.
    void openExpensesReport(const QList<ExpenseModel>& expenses, const QString& subtitle);

    QPointer<SettingsService> m_settings;
    QList<ExpenseModel> m_expenses;
    QList<VaultTransactionModel> m_transactions;
    BusyCount m_loading;
    double m_vaultBalance = 0;
    double m_periodIncome = 0;
    double m_periodExpenses = 0;
    std::optional<QDateTime> m_vaultStartDate;
    std::optional<QDateTime> m_vaultEndDate;
    VaultEntryListModel m_filteredTransactions;
    QString m_expenseSearchQuery;
    QString m_expenseFilter = QStringLiteral("all");
    std::optional<QDateTime> m_expenseFilterDate;
    std::optional<QDateTime> m_expenseStartDate;
    std::optional<QDateTime> m_expenseEndDate;
    ExpenseListModel m_filteredExpenses;
    double m_totalFilteredExpenses = 0;
    std::function<QDateTime()> m_clock;
};

} // namespace mervato
