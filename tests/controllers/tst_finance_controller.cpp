// The finance controller on a real database: the cash in hand, the vault
// period with its income, expenses and breakdown, archived entries and the
// setting that shows them, manual income, and the expense writes with the
// vault entries they make, their search and date filter, and the report
// subtitle.
#include "finance_fixture.h"
#include "refresh_recorders.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"
#include "write_result_checks.h"

using namespace mervato;
using financetest::at;
using financetest::Entry;
using financetest::Fixture;

namespace {

using Lines = QList<QPair<QString, double>>;

// Keeps the list's order and any duplicates, so comparing its result with a QStringList checks
// both which expenses pass a filter and how they are sorted.
QStringList titlesOf(const QList<ExpenseModel>& list)
{
    QStringList out;
    for (const ExpenseModel& e : list)
        out << e.title;
    return out;
}

// Leaves the id unset, as on a record that was never stored. deleteUnsavedExpenseDoesNothing()
// depends on that, while the other callers hand the record to the database to be inserted.
ExpenseModel expense(const QString& title, double amount, const QDateTime& date,
                     const QString& category = QStringLiteral("عام"))
{
    ExpenseModel e;
    e.title = title;
    e.amount = amount;
    e.date = date;
    e.category = category;
    return e;
}

} // namespace

// QTest calls the private slots as tests and takes the rows of a slot from the one with the same
// name plus _data. A test puts rows into its Fixture, starts the finance controller on them, acts,
// waits with settleFinance() and then checks both the controller and the stored tables. The write
// tasks give an empty optional on success and the failure text otherwise, so
// QVERIFY(!waitFor(...)) means that the write went through. Notices and the fake call log live
// outside the Fixture and carry over from one test to the next unless cleared.
class TestFinanceController : public QObject {
    Q_OBJECT

private slots:
    // QTest runs init() before each test and each data row. The snackbar is one instance for the
    // whole process, so a notice left showing by an earlier row would let a later isShowing()
    // check pass without cause.
    void init() { AppSnackbar::instance().dismiss(); }

    // ---- vault figures -------------------------------------------------------------------
    void vaultFigures_data()
    {
        // An entry is written as type, signed amount and date, with an optional true at the end
        // for an archived one. Money coming in is positive and money going out negative.
        QTest::addColumn<QList<Entry>>("entries");
        QTest::addColumn<bool>("showArchived");
        QTest::addColumn<QDateTime>("from"); // invalid: none
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<int>("logCount");
        // QTest checks the type of each streamed value against its column when the row is built.
        // Sums must therefore be written as doubles, 50.0 and not 50, while the log count stays an
        // int.
        QTest::addColumn<double>("income");
        QTest::addColumn<double>("expenses");
        QTest::addColumn<double>("balance");

        const QDateTime none;
        // The limit applies to the size of the amount and is itself excluded: 0.001 and -0.001 are
        // dropped from both the log and the sums, which leaves one entry and 0.0011.
        QTest::newRow("threshold: 0.001 is nothing, 0.0011 counts")
            << QList<Entry>{{"sale", 0.001, at(2025, 3, 10)},
                            {"sale", -0.001, at(2025, 3, 10)},
                            {"sale", 0.0011, at(2025, 3, 10)}}
            << false << none << none << 1 << 0.0011 << 0.0 << 0.0011;
        // Only the calendar days of the ends count, whatever their times.
        const QList<Entry> bounds{{"sale", 10, at(2025, 3, 10, 0, 0, 0)},
                                  {"sale", 20, at(2025, 3, 13, 0, 0, 0)},
                                  {"sale", 40, at(2025, 3, 12, 23, 59, 59)},
                                  {"sale", 80, at(2025, 3, 9, 23, 59, 59)}};
        // From 10 March 15:30 to 12 March 08:00 the entries of 10 March 00:00 and 12 March
        // 23:59:59 both count, 10 + 40 = 50. The 80 falls one second before the first day and the
        // 20 on the first instant after the last. The balance still takes in all four, 150.
        QTest::newRow("period holds its first and last day whole")
            << bounds << false << at(2025, 3, 10, 15, 30) << at(2025, 3, 12, 8, 0) << 2 << 50.0 << 0.0 << 150.0;
        // Reversed ends are not swapped. The log and both period sums come out empty, and the
        // balance, which does not depend on the period, stays at 150.
        QTest::newRow("from after to: empty log, balance kept")
            << bounds << false << at(2025, 3, 12) << at(2025, 3, 10) << 0 << 0.0 << 0.0 << 150.0;
        // A period needs both ends. With only a start even the 80 of 9 March, the day before it,
        // stays in the log and in the income.
        QTest::newRow("one end only: no restriction")
            << bounds << false << at(2025, 3, 10) << none << 4 << 150.0 << 0.0 << 150.0;
        // The flag at the end marks the last two as archived. One is income and one is an expense,
        // so counting either by mistake would move a different figure.
        const QList<Entry> archived{{"sale", 100, at(2025, 3, 10)},
                                    {"sale", 50, at(2025, 3, 11), true},
                                    {"expense", -30, at(2025, 3, 11), true}};
        // With the setting on, the log has all three entries, yet the income stays 100 without the
        // 50, and the expenses 0 without the 30.
        QTest::newRow("archived shown: listed, never counted")
            << archived << true << none << none << 3 << 100.0 << 0.0 << 100.0;
        QTest::newRow("archived hidden") << archived << false << none << none << 1 << 100.0 << 0.0 << 100.0;
        // Both types are left out of the log as well as of the sums, so one entry remains out of
        // three.
        QTest::newRow("discounts and debt increases move no cash")
            << QList<Entry>{{"discount", -20, at(2025, 3, 10)},
                            {"debt_increase", 50, at(2025, 3, 10)},
                            {"sale", 10, at(2025, 3, 10)}}
            << false << none << none << 1 << 10.0 << 0.0 << 10.0;
        // Money coming back from a purchase or a cancelled expense is taken off the expenses
        // instead of being added to the income: 300 - 100 + 50 - 50 = 200, with income 0.
        QTest::newRow("refunds and reversals lower the expenses")
            << QList<Entry>{{"purchase", -300, at(2025, 3, 10)},
                            {"purchase_return", 100, at(2025, 3, 11)},
                            {"expense", -50, at(2025, 3, 11)},
                            {"expense_reversal", 50, at(2025, 3, 12)}}
            << false << none << none << 4 << 0.0 << 200.0 << -200.0;
        // Only the reversal falls in the period, so the expenses drop below zero, to -80. They
        // must not be cut off at 0, or the period figures would no longer add up to the cash that
        // moved. Over all time the pair cancels out and the balance is 0.
        QTest::newRow("expense of last month cancelled in the period")
            << QList<Entry>{{"expense", -80, at(2025, 2, 20)}, {"expense_reversal", 80, at(2025, 3, 11)}} << false
            << at(2025, 3, 10) << at(2025, 3, 12) << 1 << 0.0 << -80.0 << 0.0;
        // Income is 1000 + 250 + 12.25 = 1262.25 and expenses are 120 + 75.5 + 20 + 5 = 220.5,
        // which leaves 1041.75. The purchase_return of -5 is negative here and so raises the
        // expenses, unlike the positive one in the refunds row.
        QTest::newRow("all time: income minus expenses is the cash in hand")
            << QList<Entry>{{"initial_capital", 1000, at(2025, 1, 1)}, {"sale", 250, at(2025, 3, 1)},
                            {"payment", -120, at(2025, 3, 2)},         {"withdraw_cash", -75.5, at(2025, 3, 3)},
                            {"sale_return", -20, at(2025, 3, 4)},      {"purchase_return", -5, at(2025, 3, 5)},
                            {"deposit", 12.25, at(2025, 3, 6)}}
            << false << none << none << 7 << 1262.25 << 220.5 << 1041.75;
    }

    void vaultFigures()
    {
        QFETCH(QList<Entry>, entries);
        QFETCH(bool, showArchived);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        Fixture f;
        // Entries and setting are in place before startFinance(), so the first load already works
        // on them and no later reload has to be waited for.
        for (const Entry& e : entries)
            f.addEntry(e);
        f.settings->toggleShowDeletedTransactions(showArchived);
        f.startFinance();
        f.filterPeriod(from, to);

        QFETCH(int, logCount);
        QCOMPARE(f.finance->filteredTransactionList().size(), logCount);
        QFETCH(double, income);
        QCOMPARE(f.finance->periodIncome(), income);
        QFETCH(double, expenses);
        QCOMPARE(f.finance->periodExpenses(), expenses);
        QFETCH(double, balance);
        // The balance covers all live entries whatever the period, which is why several rows
        // expect a balance that differs from income minus expenses.
        QCOMPARE(f.finance->vaultBalance(), balance);
        // Ends are kept as given, times included.
        QCOMPARE(f.finance->vaultStartDate().value_or(QDateTime()), from);
        // An end that is not set compares equal to the invalid QDateTime of the row, so the rows
        // without a period pass through the same check as the others.
        QCOMPARE(f.finance->vaultEndDate().value_or(QDateTime()), to);
        // Clearing the period first makes the loop go over the whole log. Otherwise a row with a
        // narrow or reversed period would check few entries or none.
        f.filterPeriod(QDateTime(), QDateTime());
        for (const VaultTransactionModel& t : f.finance->filteredTransactionList()) {
            QVERIFY(std::abs(t.amount) > 0.001);
            QVERIFY(showArchived || !t.isDeleted);
        }
    }

    // ---- breakdown --------------------------------------------------------------------------
    void breakdown_data()
    {
        QTest::addColumn<QList<Entry>>("entries"); // oldest first
        QTest::addColumn<Lines>("income");
        QTest::addColumn<Lines>("expense");

        // The breakdown treats a supplier refund differently from the period figures: here the 100
        // is an income line of its own and the purchases stay at 300, whereas periodExpenses()
        // would take it off and give 200.
        QTest::newRow("supplier refund is income, purchases stay whole")
            << QList<Entry>{{"purchase", -300, at(2025, 3, 10)}, {"purchase_return", 100, at(2025, 3, 11)}}
            << Lines{{"مرتجعات مشتريات نقدي", 100}} << Lines{{"مشتريات نقدي", 300}};
        // The sign picks the side and, together with the type, the label. A positive payment is
        // collected from a customer and a negative one paid to a supplier, while a sale below zero
        // or a purchase above it falls under the other income or other expenses label. Read from
        // the newest entry back, other income is 3 + 90 = 93, other expenses 2 + 15 = 17, sales
        // returns 5 + 80 = 85 and cash sales 1 + 10 = 11. Each line stands where its newest entry
        // put it, not by size.
        QTest::newRow("labels by type and sign, in order of first occurrence (newest first)")
            << QList<Entry>{{"sale", 10, at(2025, 3, 1)},
                            {"payment", 20, at(2025, 3, 2)},
                            {"payment", -30, at(2025, 3, 3)},
                            {"add_cash", 40, at(2025, 3, 4)},
                            {"initial_capital", 50, at(2025, 3, 5)},
                            {"expense", -60, at(2025, 3, 6)},
                            {"withdraw_cash", -70, at(2025, 3, 7)},
                            {"return", -80, at(2025, 3, 8)},
                            {"sale_return", -5, at(2025, 3, 9)},
                            {"deposit", 90, at(2025, 3, 10)},
                            {"debt_decrease", -15, at(2025, 3, 11)},
                            {"sale", 1, at(2025, 3, 12)},
                            {"sale", -2, at(2025, 3, 13)},
                            {"purchase", 3, at(2025, 3, 14)}}
            << Lines{{"إيرادات أخرى", 93},
                     {"مبيعات نقدي", 11},
                     {"رأس المال", 50},
                     {"دخل إضافي", 40},
                     {"تحصيلات عملاء", 20}}
            << Lines{{"مصروفات أخرى", 17},
                     {"مرتجعات مبيعات نقدي", 85},
                     {"سحوبات متنوعة", 70},
                     {"مصروفات عامة", 60},
                     {"دفعات موردين", 30}};
        // A reversal shares the label of general expenses and is subtracted there. With no expense
        // to set it against, the line is -80, and no income line appears.
        QTest::newRow("reversal of an earlier expense can make the line negative")
            << QList<Entry>{{"expense_reversal", 80, at(2025, 3, 11)}} << Lines{} << Lines{{"مصروفات عامة", -80}};
        // The breakdown adds up what the log lists, so a shown archived sale is included, 100 + 50
        // = 150, although vaultFigures() expects it to stay out of the income and the balance.
        QTest::newRow("archived entries shown are in the breakdown")
            << QList<Entry>{{"sale", 100, at(2025, 3, 10)}, {"sale", 50, at(2025, 3, 11), true}}
            << Lines{{"مبيعات نقدي", 150}} << Lines{};
    }

    void breakdown()
    {
        QFETCH(QList<Entry>, entries);
        Fixture f;
        for (const Entry& e : entries)
            f.addEntry(e);
        // Switched on for all rows because the last one has an archived entry. The other rows have
        // none, so the setting changes nothing for them.
        f.settings->toggleShowDeletedTransactions(true);
        f.startFinance();
        const BalanceDetails details = f.finance->balanceDetails();
        QFETCH(Lines, income);
        // Comparing whole lists of label and amount pairs checks the order of the lines along with
        // their sums.
        QCOMPARE(details.income, income);
        QFETCH(Lines, expense);
        QCOMPARE(details.expense, expense);

        // The screens get the same, in the same order.
        const QVariantMap shown = f.finance->getBalanceDetails();
        // For the screens the map nests the lines under expense and then lines, each a
        // BalanceShare in a QVariant. A wrong key would yield an empty list, which the size check
        // catches before the loop could pass without comparing anything.
        const QVariantList shownExpense = shown.value("expense").toMap().value("lines").toList();
        QCOMPARE(shownExpense.size(), details.expense.size());
        for (int i = 0; i < shownExpense.size(); ++i)
            QCOMPARE(shownExpense.at(i).value<BalanceShare>().label, details.expense.at(i).first);
    }

    // ---- loading -----------------------------------------------------------------------------
    void settingShowsAndHidesArchivedEntriesAtOnce()
    {
        Fixture f;
        f.addEntry({"sale", 100, at(2025, 3, 10)});
        f.addEntry({"sale", 50, at(2025, 3, 11), true});
        f.startFinance();
        QCOMPARE(f.finance->filteredTransactionList().size(), 1);

        // The spy is attached after the first load, so it counts only the reloads that the two
        // changes of the setting cause.
        QSignalSpy reloaded(f.finance, &FinanceController::transactionsChanged);
        f.settings->toggleShowDeletedTransactions(true);
        // The change of the setting starts a reload that need not be finished when the call
        // returns, so the check is repeated until it holds or times out.
        QTRY_COMPARE(f.finance->filteredTransactionList().size(), 2);
        // The log runs from newest to oldest, so the archived sale of 11 March comes before the
        // live one of 10 March.
        QVERIFY(f.finance->filteredTransactionList().first().isDeleted);
        QCOMPARE(f.finance->vaultBalance(), 100.0);

        f.settings->toggleShowDeletedTransactions(false);
        QTRY_COMPARE(f.finance->filteredTransactionList().size(), 1);
        // At least one reload for each of the two changes. The exact number is left open so that
        // an extra reload does not fail the test.
        QVERIFY(reloaded.count() >= 2);
    }

    void reloadKeepsPeriodAndExpenseFilter()
    {
        Fixture f;
        f.addEntry({"sale", 100, at(2025, 3, 10)});
        f.startFinance();
        f.filterPeriod(at(2025, 3, 10), at(2025, 3, 10));
        // Set while there are no expenses at all. The search must be kept and applied to the rows
        // that the reload brings in later.
        f.finance->searchExpenses(QStringLiteral("كهرباء"));
        f.addEntry({"sale", 7, at(2025, 3, 10, 18)});
        f.addEntry({"sale", 9, at(2025, 3, 11)});
        // These go straight into the database layer, past the controller, so only f.reload() can
        // bring them in. This path writes the expense row without a vault entry, as the balance
        // expected below shows.
        testsupport::doneValue(
            QCoro::waitFor(f.database->addExpense(expense(QStringLiteral("كهرباء"), 5, at(2025, 3, 10)))));
        testsupport::doneValue(
            QCoro::waitFor(f.database->addExpense(expense(QStringLiteral("إيجار"), 5, at(2025, 3, 10)))));
        f.reload();

        QCOMPARE(f.finance->vaultStartDate(), std::optional<QDateTime>(at(2025, 3, 10)));
        // The period is the single day 10 March: 100 + 7. The sale of 9 on the next day counts
        // only towards the balance, 100 + 7 + 9 = 116.
        QCOMPARE(f.finance->periodIncome(), 107.0);
        QCOMPARE(f.finance->vaultBalance(), 116.0);
        // The filtered list holds one of the two expenses while expenses() keeps both. The filter
        // narrows a view and does not drop loaded rows.
        QCOMPARE(titlesOf(f.finance->filteredExpenseList()), QStringList{QStringLiteral("كهرباء")});
        QCOMPARE(f.finance->expenses().size(), 2);

        // Two empty ends clear the period.
        f.filterPeriod(QDateTime(), QDateTime());
        QCOMPARE(f.finance->filteredTransactionList().size(), 3);
    }

    // ---- manual income -------------------------------------------------------------------------
    void addIncomeStoresCashEntry_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::newRow("with notes") << QStringLiteral("من المالك");
        QTest::newRow("empty notes stay empty text") << QString("");
    }

    void addIncomeStoresCashEntry()
    {
        QFETCH(QString, notes);
        Fixture f;
        // addIncomeTask() takes no date, so the entry is stamped by the clock. Fixing the clock
        // first makes the stored date predictable.
        f.fixedNow = at(2025, 3, 15, 9, 30);
        f.startFinance();
        QVERIFY(!QCoro::waitFor(f.finance->addIncomeTask(notes, QStringLiteral("إيداع"), 250)));
        f.settleFinance();

        const QList<VaultTransactionModel> stored = f.entries();
        // A failed QCOMPARE returns from the test, so the size check also guards the stored[0]
        // accesses below it.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].type, QStringLiteral("add_cash"));
        QCOMPARE(stored[0].title, QStringLiteral("إيداع"));
        QCOMPARE(stored[0].amount, 250.0);
        QCOMPARE(stored[0].date, at(2025, 3, 15, 9, 30));
        // The optional has to be checked before it is dereferenced on the next line, since reading
        // an empty one is undefined.
        QVERIFY(stored[0].notes.has_value());
        QCOMPARE(*stored[0].notes, notes);
        QVERIFY(!stored[0].personId);
        // The entry is already stored here, but the balance comes from the controller's reloaded
        // list, so it may arrive a little later.
        QTRY_COMPARE(f.finance->vaultBalance(), 250.0);
    }

    void addIncomeRefusesAmountNotAboveZero_data()
    {
        QTest::addColumn<double>("amount");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -5.0;
        // Every ordered comparison with NaN is false, so a check written as amount <= 0 would let
        // it through. The amount has to be required to be above zero instead.
        QTest::newRow("not a number") << std::nan("");
    }

    void addIncomeRefusesAmountNotAboveZero()
    {
        QFETCH(double, amount);
        Fixture f;
        f.startFinance();
        // The plain action is the one that shows the notice, and the task below hands back its
        // refusal as a value. Both run before the table is counted, so the zero covers both ways
        // in.
        f.finance->addIncome(QString(), QStringLiteral("إيداع"), amount);
        f.settleFinance();
        QVERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QVERIFY(QCoro::waitFor(f.finance->addIncomeTask(QString(), QStringLiteral("إيداع"), amount)));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM vault_transactions").toInt(), 0);
    }

    void writesRefreshTheDashboard()
    {
        Fixture f;
        f.startFinance();
        f.startDashboard();
        // Connected once the dashboard has started, so that its signal can be tied to the writes
        // below.
        QSignalSpy runs(f.dashboard, &DashboardController::statsFetched);
        QVERIFY(!QCoro::waitFor(f.finance->addIncomeTask(QString(), QStringLiteral("إيداع"), 10)));
        // One or more: the refresh runs on its own after the write, and more than one run is
        // accepted.
        QTRY_VERIFY(runs.count() >= 1);
        // Without this the run caused by the income would satisfy the check made for the expense.
        runs.clear();
        QVERIFY(!QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("شاي"), 3, at(2025, 3, 1), QString())));
        QTRY_VERIFY(runs.count() >= 1);
    }

    // Each write, once stored, reloads the dashboard's figures, and an
    // expense's also the reports; the vault reloads itself.
    void writesRefreshTheOtherScreens_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QStringList>("reloads");
        // The fakes log a call as class name, dot, method name. The expected lists must use that
        // form and the order in which the calls are made.
        const QString figures = QStringLiteral("DashboardController.fetchStats");
        const QString reports = QStringLiteral("AnalyticsController.loadAllReports");
        QTest::newRow("income") << "income" << QStringList{figures};
        QTest::newRow("expense added") << "add" << QStringList{figures, reports};
        QTest::newRow("expense edited") << "edit" << QStringList{figures, reports};
        QTest::newRow("expense archived") << "archive" << QStringList{figures, reports};
    }
    void writesRefreshTheOtherScreens()
    {
        QFETCH(QString, act);
        QFETCH(QStringList, reloads);
        Fixture f;
        // With fakes registered under these names the controller's calls to the other two screens
        // are recorded in fake::calls(). No real dashboard or report has to run.
        for (const char* name : {"~DashboardController", "~AnalyticsController"})
            fake::registerByName(QString::fromLatin1(name));
        f.startFinance();
        QVERIFY(!QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("إيجار"), 100, at(2025, 3, 1), QString())));
        f.settleFinance();
        // The edit and archive rows need a stored expense with its id, which the controller's own
        // list provides. The other two rows get the same start, so all four begin alike.
        const ExpenseModel held = f.finance->expenses().first();
        // Storing the expense above has already reloaded the other screens. The log is emptied so
        // that it holds only what the tested write causes.
        fake::calls().clear();

        std::optional<QString> failure;
        if (act == QLatin1String("income"))
            failure = QCoro::waitFor(f.finance->addIncomeTask(QString(), QStringLiteral("إيداع"), 10));
        else if (act == QLatin1String("add"))
            failure = QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("شاي"), 3, at(2025, 3, 2), QString()));
        else if (act == QLatin1String("edit"))
            failure = QCoro::waitFor(f.finance->editExpenseTask(held, held.title, 150, held.date, QString()));
        else
            failure = QCoro::waitFor(f.finance->deleteExpenseWithVaultReversalTask(held));
        QVERIFY2(!failure, qPrintable(failure.value_or(QString())));
        f.settleFinance();
        // The whole list must match, so a missing, repeated or reordered reload fails, and so does
        // an income that reloads the reports.
        QTRY_COMPARE(fake::calls(), reloads);
    }

    // ---- expense writes and their vault entries ---------------------------------------------------
    void addExpenseWritesRowAndEntry_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("entryCount");

        QTest::newRow("paid now") << 120.0 << at(2025, 3, 15, 10) << 1;
        // The clock stands at 15 March, but the entry takes the expense's own date of 20 April. It
        // also counts at once: the vault balance is expected to be -60 straight away.
        QTest::newRow("dated next month: entry on that date") << 60.0 << at(2025, 4, 20, 8) << 1;
        // An entry of 0 would move no cash, so only the expense row is written.
        QTest::newRow("zero: no entry") << 0.0 << at(2025, 3, 15) << 0;
    }

    // An expense below zero is refused by the data service in the expense
    // sheet's words, and nothing is stored.
    void addExpenseBelowZeroIsRefused()
    {
        Fixture f;
        f.fixedNow = at(2025, 3, 15, 12);
        f.startFinance();
        // The text is compared as well as the refusal itself, because the task's return value is
        // what the user is told.
        const std::optional<QString> refused = QCoro::waitFor(
            f.finance->addExpenseTask(QStringLiteral("كهرباء"), -10.0, at(2025, 3, 15), QStringLiteral("فواتير")));
        QCOMPARE(refused, std::optional<QString>(QStringLiteral("الرجاء إدخال مبلغ صحيح")));
        f.settleFinance();
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM expenses").toInt(), 0);
        QCOMPARE(f.entries().size(), 0);
    }

    void addExpenseWritesRowAndEntry()
    {
        QFETCH(double, amount);
        QFETCH(QDateTime, date);
        Fixture f;
        f.fixedNow = at(2025, 3, 15, 12);
        f.startFinance();
        QVERIFY(!QCoro::waitFor(
            f.finance->addExpenseTask(QStringLiteral("كهرباء"), amount, date, QStringLiteral("فواتير"))));
        f.settleFinance();

        const ExpenseModel stored = f.expenseTitled(QStringLiteral("كهرباء"));
        QCOMPARE(stored.amount, amount);
        QCOMPARE(stored.date, date);
        QCOMPARE(stored.category, QStringLiteral("فواتير"));
        // Storing an expense also records its category under the type expense, in the same call.
        // One row is expected, not one for each place that uses the name.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM categories WHERE name = 'فواتير' AND type = 'expense'").toInt(), 1);

        const QList<VaultTransactionModel> entries = f.entries();
        QFETCH(int, entryCount);
        QCOMPARE(entries.size(), entryCount);
        // The zero row has no entry to look at, and its count of 0 is already checked above.
        if (!entries.isEmpty()) {
            QCOMPARE(entries[0].title, QStringLiteral("مصروف: كهرباء"));
            QCOMPARE(entries[0].amount, -amount);
            QCOMPARE(entries[0].date, date);
            QCOMPARE(entries[0].type, QStringLiteral("expense"));
            QVERIFY(!entries[0].notes);
            QVERIFY(!entries[0].personId);
        }
        QCOMPARE(f.finance->expenses().size(), 1);
        QCOMPARE(f.finance->vaultBalance(), amount > 0 ? -amount : 0.0);
    }

    void editExpenseWritesAdjustment_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QString>("newTitle");
        // The adjustment is the old amount minus the new one: 100 to 150 gives -50, more cash
        // going out, and 150 to 100 gives 50 coming back. The sign also decides between expense
        // and expense_reversal.
        QTest::addColumn<double>("adjustment"); // 0: none
        QTest::addColumn<QString>("type");

        QTest::newRow("larger: expense entry") << 100.0 << 150.0 << QStringLiteral("إيجار") << -50.0 << "expense";
        QTest::newRow("smaller: reversal entry")
            << 150.0 << 100.0 << QStringLiteral("إيجار") << 50.0 << "expense_reversal";
        QTest::newRow("title only: no entry") << 100.0 << 100.0 << QStringLiteral("إيجار المحل") << 0.0 << "";
        QTest::newRow("adjustment titled with the new title")
            << 100.0 << 80.0 << QStringLiteral("إيجار المحل") << 20.0 << "expense_reversal";
    }

    void editExpenseWritesAdjustment()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QString, newTitle);
        QFETCH(double, adjustment);
        Fixture f;
        f.fixedNow = at(2025, 3, 15, 12);
        f.startFinance();
        QVERIFY(!QCoro::waitFor(
            f.finance->addExpenseTask(QStringLiteral("إيجار"), from, at(2025, 3, 1), QStringLiteral("عام"))));
        f.settleFinance();
        // A copy by value, so it keeps the id and the old amount after the edit has reloaded the
        // controller's list.
        const ExpenseModel held = f.finance->expenses().first();

        // The clock moves on so that three dates can be told apart: the expense's first date of 1
        // March, its new one of 2 March and the moment of the edit, which the adjustment must
        // carry.
        f.fixedNow = at(2025, 3, 20, 16);
        QVERIFY(!QCoro::waitFor(f.finance->editExpenseTask(held, newTitle, to, at(2025, 3, 2), QStringLiteral("محل"))));
        f.settleFinance();

        // Read from the table by id, so it shows what was stored and not what the controller holds
        // in memory.
        const ExpenseModel stored = f.storedExpense(*held.id);
        QCOMPARE(stored.title, newTitle);
        QCOMPARE(stored.amount, to);
        QCOMPARE(stored.date, at(2025, 3, 2));
        QCOMPARE(stored.category, QStringLiteral("محل"));

        const QList<VaultTransactionModel> entries = f.entries();
        // A new title, date or category alone writes no entry. Only a change of amount moves cash.
        QCOMPARE(entries.size(), adjustment == 0 ? 1 : 2);
        // The first entry is never rewritten.
        QCOMPARE(entries[0].amount, -from);
        QCOMPARE(entries[0].title, QStringLiteral("مصروف: إيجار"));
        if (adjustment != 0) {
            QCOMPARE(entries[1].title, QStringLiteral("تسوية تعديل مصروف: ") + newTitle);
            QCOMPARE(entries[1].amount, adjustment);
            // Fetched inside the branch because the row without an adjustment has no type to
            // compare.
            QFETCH(QString, type);
            QCOMPARE(entries[1].type, type);
            QCOMPARE(entries[1].date, at(2025, 3, 20, 16));
        }
        // The cash effect of the expense is the sum of its entries.
        QCOMPARE(f.finance->vaultBalance(), -to);
    }

    // Two edits made from the same stale record count each change once.
    void editsTakeDifferenceFromStoredAmount()
    {
        Fixture f;
        f.startFinance();
        QVERIFY(!QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("إيجار"), 100, at(2025, 3, 1), QString())));
        f.settleFinance();
        // A copy that goes on saying 100 while the stored amount changes, like a record held by a
        // sheet left open.
        const ExpenseModel stale = f.finance->expenses().first();
        QVERIFY(!QCoro::waitFor(f.finance->editExpenseTask(stale, stale.title, 150, stale.date, QString())));
        // The stored amount is 150 by now, so this edit must write 150 - 120 = 30 back: -100 - 50
        // + 30 = -120. Taking the difference from the stale 100 would write -20 and end at -170.
        QVERIFY(!QCoro::waitFor(f.finance->editExpenseTask(stale, stale.title, 120, stale.date, QString())));
        f.settleFinance();
        QCOMPARE(f.finance->vaultBalance(), -120.0);
    }

    void deleteExpenseRefundsOnce_data()
    {
        QTest::addColumn<double>("amount");
        QTest::newRow("paid expense") << 120.0;
        QTest::newRow("zero: no entry, still confirmed") << 0.0;
    }

    void deleteExpenseRefundsOnce()
    {
        QFETCH(double, amount);
        Fixture f;
        f.fixedNow = at(2025, 3, 15, 12);
        f.startFinance();
        QVERIFY(
            !QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("كهرباء"), amount, at(2025, 3, 1), QString())));
        f.settleFinance();
        const ExpenseModel held = f.finance->expenses().first();
        // Attached before the first deletion so that the count covers both calls.
        QSignalSpy confirmed(f.finance, &FinanceController::successDialogRequested);

        f.fixedNow = at(2025, 3, 18, 9);
        // The clock was moved from 15 to 18 March just before this, so the reversal's date shows
        // that it comes from the moment of deletion and not from the expense.
        QVERIFY(!QCoro::waitFor(f.finance->deleteExpenseWithVaultReversalTask(held)));
        // A second tap on the same row refunds nothing more.
        QVERIFY(!QCoro::waitFor(f.finance->deleteExpenseWithVaultReversalTask(held)));
        f.settleFinance();

        // The repeated deletion reports no failure, but it does not confirm a second time either.
        // The expense of 0 is confirmed too, although it has no money to give back.
        QCOMPARE(confirmed.count(), 1);
        QCOMPARE(confirmed.first().at(0).toString(), QStringLiteral("تم حذف المصروف وإعادة المبلغ للخزينة بنجاح"));
        QCOMPARE(confirmed.first().at(1).toString(), QStringLiteral("نجاح"));
        // Deleting archives: the row stays in the table with its flag set and only leaves the
        // controller's list. The query needs no condition because the table holds this one row.
        QCOMPARE(f.scalar("SELECT is_deleted FROM expenses").toInt(), 1);
        QVERIFY(f.finance->expenses().isEmpty());
        const QList<VaultTransactionModel> entries = f.entries();
        // The original entry stays and the reversal is added to it, -120 + 120 = 0. For the
        // expense of 0 neither exists.
        QCOMPARE(entries.size(), amount > 0 ? 2 : 0);
        if (amount > 0) {
            QCOMPARE(entries[1].title, QStringLiteral("إلغاء مصروف: كهرباء"));
            QCOMPARE(entries[1].amount, amount);
            QCOMPARE(entries[1].type, QStringLiteral("expense_reversal"));
            QCOMPARE(entries[1].date, at(2025, 3, 18, 9));
        }
        QCOMPARE(f.finance->vaultBalance(), 0.0);
    }

    void deleteUnsavedExpenseDoesNothing()
    {
        Fixture f;
        f.startFinance();
        QSignalSpy confirmed(f.finance, &FinanceController::successDialogRequested);
        // The record has no id, so there is no stored row to archive. The call counts as done,
        // without a failure, a confirmation or an entry.
        QVERIFY(!QCoro::waitFor(f.finance->deleteExpenseWithVaultReversalTask(expense("x", 5, at(2025, 3, 1)))));
        QCOMPARE(confirmed.count(), 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM vault_transactions").toInt(), 0);
    }

    // A failed entry leaves no expense row, and a failed row update leaves no
    // adjustment entry.
    void expenseWritesAreAllOrNothing()
    {
        Fixture f;
        f.startFinance();
        // Makes inserts into the vault table fail, so the expense cannot be completed although its
        // own table still takes rows.
        f.failWrites("vault_transactions", "INSERT");
        const std::optional<QString> failed = QCoro::waitFor(
            f.finance->addExpenseTask(QStringLiteral("كهرباء"), 50, at(2025, 3, 1), QStringLiteral("فواتير")));
        QVERIFY(failed);
        QVERIFY(failed->contains("disk is full"));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM expenses").toInt(), 0);
        // The category belongs to the same unit as the expense and its entry, so it must be gone
        // as well. Otherwise a failed write would leave a category that no expense uses.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM categories WHERE name = 'فواتير'").toInt(), 0);

        // The screen's action shows the failure.
        f.finance->addExpense(QStringLiteral("كهرباء"), 50, at(2025, 3, 1), QString());
        // The plain action returns before the write has ended, so the notice is waited for.
        QTRY_VERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));

        // The trigger is named after the table and the operation given to failWrites(). It has to
        // go before the next expense can be stored as the starting point of the second half.
        f.exec("DROP TRIGGER fail_vault_transactions_INSERT");
        QVERIFY(!QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("إيجار"), 100, at(2025, 3, 1), QString())));
        f.settleFinance();
        const ExpenseModel held = f.finance->expenses().first();
        // Editing and archiving both update the expense row, so this one block makes both fail.
        f.failWrites("expenses", "UPDATE");
        QVERIFY(QCoro::waitFor(f.finance->editExpenseTask(held, held.title, 150, held.date, QString())));
        QVERIFY(QCoro::waitFor(f.finance->deleteExpenseWithVaultReversalTask(held)));
        // Only the entry of the first payment remains. An adjustment of -50 or a reversal of 100
        // left here would mean that the cash had moved while the expense had not changed.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM vault_transactions").toInt(), 1);
        QCOMPARE(f.scalar("SELECT amount FROM expenses").toDouble(), 100.0);
        QCOMPARE(f.scalar("SELECT is_deleted FROM expenses").toInt(), 0);
    }

    // ---- expense search and date filter ------------------------------------------------------------
    void expenseFilter_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("mode"); // "range" uses rangeStart/rangeEnd
        QTest::addColumn<QDateTime>("reference");
        QTest::addColumn<QDateTime>("rangeStart");
        QTest::addColumn<QDateTime>("rangeEnd");
        QTest::addColumn<QStringList>("expected"); // in list order, newest first

        // The stored expenses (see expenseFilter()):
        //  A 2025-03-01 00:00, B 2025-03-01 23:59, C 2025-03-02 00:00 (category كهرباء),
        //  D 2025-03-07 10:00 (Friday), E 2025-03-08 09:00 (Saturday), F 2025-04-02,
        //  G 2024-12-31, H 2025-01-01 00:00
        const QDateTime none;
        // The clock matters only to the rows with the week mode. The day, month and year rows take
        // their date from the reference.
        const QDateTime friday = at(2025, 3, 14, 18); // a Friday
        const QDateTime saturday = at(2025, 3, 8, 20);
        QTest::newRow("all") << friday << ""
                             << "all" << none << none << none << QStringList{"F", "E", "D", "C", "B", "A", "H", "G"};
        // The spaces around the text are ignored when matching, and the small letter finds the
        // title B.
        QTest::newRow("search trimmed, letter case aside") << friday << "  b  "
                                                           << "all" << none << none << none << QStringList{"B"};
        QTest::newRow("search only spaces filters nothing")
            << friday << "   "
            << "all" << none << none << none << QStringList{"F", "E", "D", "C", "B", "A", "H", "G"};
        // Part of a word is enough, and the category is searched as well as the title: C is the
        // one expense in that category.
        QTest::newRow("search finds the category") << friday << "كهر"
                                                   << "all" << none << none << none << QStringList{"C"};
        // The reference of 15:00 stands for its whole day, from A at 00:00 to B at 23:59. C, one
        // minute after B, belongs to the next day.
        QTest::newRow("day") << friday << ""
                             << "day" << at(2025, 3, 1, 15) << none << none << QStringList{"B", "A"};
        QTest::newRow("day without reference: all")
            << friday << ""
            << "day" << none << none << none << QStringList{"F", "E", "D", "C", "B", "A", "H", "G"};
        QTest::newRow("month") << friday << ""
                               << "month" << at(2025, 3, 20) << none << none << QStringList{"E", "D", "C", "B", "A"};
        // H lies exactly on the first instant of 2025 and is in. G, of the day before, is out.
        QTest::newRow("year from its first day")
            << friday << ""
            << "year" << at(2025, 1, 1, 0, 0) << none << none << QStringList{"F", "E", "D", "C", "B", "A", "H"};
        // The week starts on Saturday, so on 8 March it begins that same day and D of Friday the
        // 7th is out. As there is no upper end, F of April is in.
        QTest::newRow("week on a Saturday starts that day, no end")
            << saturday << ""
            << "week" << none << none << none << QStringList{"F", "E"};
        // On Friday 7 March the week began on Saturday 1 March at 00:00, so A is just inside. E
        // and F lie after the current day and are listed too, since the week has no end.
        QTest::newRow("week on a Friday holds the six days before")
            << at(2025, 3, 7, 9) << ""
            << "week" << none << none << none << QStringList{"F", "E", "D", "C", "B", "A"};
        // Only the days count. By the clock this range ends at 08:00, before its start at 13:00,
        // and still it holds all of 1 March.
        QTest::newRow("range of one day holds it whole")
            << friday << ""
            << "range" << none << at(2025, 3, 1, 13) << at(2025, 3, 1, 8) << QStringList{"B", "A"};
        QTest::newRow("range without both ends: all")
            << friday << ""
            << "range" << none << at(2025, 3, 1) << none << QStringList{"F", "E", "D", "C", "B", "A", "H", "G"};
        QTest::newRow("unknown mode: all")
            << friday << ""
            << "decade" << at(2025, 3, 1) << none << none << QStringList{"F", "E", "D", "C", "B", "A", "H", "G"};
        // Both conditions must hold. The month alone would leave five expenses, and the search
        // narrows them to A.
        QTest::newRow("search and month together") << friday << "a"
                                                   << "month" << at(2025, 3, 1) << none << none << QStringList{"A"};
    }

    void expenseFilter()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, search);
        QFETCH(QString, mode);
        QFETCH(QDateTime, reference);
        QFETCH(QDateTime, rangeStart);
        QFETCH(QDateTime, rangeEnd);
        Fixture f;
        f.fixedNow = now;
        // The amounts are powers of two, so each possible selection has a sum of its own, A and B
        // giving 3 for example. A total taken over the wrong rows cannot match by chance. The rows
        // are not inserted in order of date, which lets the expected lists show that the
        // controller sorts them.
        const QList<ExpenseModel> stored{
            expense("A", 1, at(2025, 3, 1, 0, 0)),
            expense("B", 2, at(2025, 3, 1, 23, 59)),
            expense("C", 4, at(2025, 3, 2, 0, 0), QStringLiteral("كهرباء")),
            expense("D", 8, at(2025, 3, 7, 10)),
            expense("E", 16, at(2025, 3, 8, 9)),
            expense("F", 32, at(2025, 4, 2)),
            expense("G", 64, at(2024, 12, 31)),
            expense("H", 128, at(2025, 1, 1, 0, 0)),
        };
        for (const ExpenseModel& e : stored)
            testsupport::doneValue(QCoro::waitFor(f.database->addExpense(e)));
        f.startFinance();

        f.finance->searchExpenses(search);
        // A range has its own setter with two ends, and the other modes share one that takes a
        // reference. An end that is not given is passed as an empty QVariant, not as a QVariant
        // holding an invalid date.
        if (mode == QLatin1String("range"))
            f.finance->setExpenseDateRange(rangeStart.isValid() ? QVariant(rangeStart) : QVariant(),
                                           rangeEnd.isValid() ? QVariant(rangeEnd) : QVariant());
        else
            f.finance->filterExpensesByDate(mode, reference.isValid() ? QVariant(reference) : QVariant());

        QFETCH(QStringList, expected);
        QCOMPARE(titlesOf(f.finance->filteredExpenseList()), expected);
        double total = 0;
        for (const ExpenseModel& e : f.finance->filteredExpenseList())
            total += e.amount;
        // The total must follow the filtered list, not all the expenses, so it is added up here
        // from the list that was just checked.
        QCOMPARE(f.finance->totalFilteredExpensesAmount(), total);
        // The query is kept as typed, spaces included. Trimming affects only the matching.
        QCOMPARE(f.finance->expenseSearchQuery(), search);
    }

    void filterSettersKeepEachOther()
    {
        Fixture f;
        f.startFinance();
        // The search is independent of the date filter and has to survive both kinds of change
        // made below.
        f.finance->searchExpenses("x");
        f.finance->setExpenseDateRange(QVariant(at(2025, 3, 1)), QVariant(at(2025, 3, 5)));
        QCOMPARE(f.finance->expenseFilter(), QStringLiteral("range"));
        QCOMPARE(f.finance->expenseSearchQuery(), QStringLiteral("x"));
        f.finance->filterExpensesByDate("month", QVariant(at(2025, 3, 1)));
        // Choosing a mode with a reference date clears the ends of the range, and setting a range
        // clears the reference. Dates of the two kinds are never left side by side here.
        QVERIFY(!f.finance->expenseStartDate());
        QVERIFY(!f.finance->expenseEndDate());
        QCOMPARE(f.finance->expenseSearchQuery(), QStringLiteral("x"));
        f.finance->setExpenseDateRange(QVariant(at(2025, 3, 1)), QVariant(at(2025, 3, 5)));
        QVERIFY(!f.finance->expenseFilterDate());
    }

    // ---- printouts ----------------------------------------------------------------------------
    void reportSubtitle_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QDateTime>("reference"); // for "range": the start; the end is 2025-03-09
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("expected");

        // A single day is written day/month/year without leading zeros, while the ends of a range
        // appear as year-month-day with them.
        QTest::newRow("day") << "day" << at(2025, 3, 5) << "" << QStringLiteral("مصروفات يوم 5/3/2025");
        QTest::newRow("week") << "week" << QDateTime() << "" << QStringLiteral("مصروفات هذا الأسبوع");
        QTest::newRow("month with search") << "month" << at(2025, 3, 1) << QStringLiteral("كهرباء")
                                           << QStringLiteral("مصروفات شهر مارس 2025 — بحث: \"كهرباء\"");
        QTest::newRow("year") << "year" << at(2025, 1, 1) << "" << QStringLiteral("مصروفات سنة 2025");
        QTest::newRow("range") << "range" << at(2025, 3, 1) << ""
                               << QStringLiteral("فترة من: 2025-03-01 إلى: 2025-03-09");
        // A search of spaces filters nothing, yet the subtitle still quotes it exactly as typed.
        QTest::newRow("all, search of spaces kept")
            << "all" << QDateTime() << "  " << QStringLiteral("جميع المصروفات — بحث: \"  \"");
        // Without its date the day mode restricts nothing, so the subtitle must say all expenses,
        // in line with the list that would be printed.
        QTest::newRow("day without reference") << "day" << QDateTime() << "" << QStringLiteral("جميع المصروفات");
    }

    void reportSubtitle()
    {
        QFETCH(QString, mode);
        QFETCH(QDateTime, reference);
        Fixture f;
        f.startFinance();
        QFETCH(QString, search);
        f.finance->searchExpenses(search);
        if (mode == QLatin1String("range"))
            f.finance->setExpenseDateRange(QVariant(reference), QVariant(at(2025, 3, 9)));
        else
            f.finance->filterExpensesByDate(mode, reference.isValid() ? QVariant(reference) : QVariant());
        QFETCH(QString, expected);
        QCOMPARE(f.finance->expensesReportSubtitle(), expected);
    }

    void emptyReportIsRefused()
    {
        Fixture f;
        f.startFinance();
        f.finance->printFilteredExpensesReport();
        // Checked with no waiting in between: the refusal is shown during the call itself, before
        // any printing starts.
        QVERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("لا توجد مصروفات لطباعتها"));
        // The orange goes with the notice title. An empty list is something to tell the user
        // about, not an error.
        QCOMPARE(AppSnackbar::instance().backgroundColor(), QColor(0xF9, 0x73, 0x16));
    }

    // The quick-filter chip the bar marks and the active-filter row, from
    // the filter and the clock (a Wednesday).
    void activeChipAndLabel_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::newRow("all") << "all" << QDateTime() << "all"
                             << "";
        // Only the day is compared: 08:00 counts as today although the clock stands at 15:00, and
        // 23:00 of the day before counts as yesterday.
        QTest::newRow("today") << "day" << at(2025, 3, 12, 8) << "today"
                               << "عرض مصروفات يوم 12/3/2025";
        QTest::newRow("yesterday") << "day" << at(2025, 3, 11, 23) << "yesterday"
                                   << "عرض مصروفات يوم 11/3/2025";
        // A day that is neither today nor yesterday has no chip of its own, so the month picker's
        // chip is marked while the label still names the exact day.
        QTest::newRow("another day") << "day" << at(2025, 3, 1) << "pick_month"
                                     << "عرض مصروفات يوم 1/3/2025";
        QTest::newRow("day without a date") << "day" << QDateTime() << "all"
                                            << "";
        QTest::newRow("week") << "week" << at(2025, 3, 12) << "week"
                              << "عرض مصروفات هذا الأسبوع";
        QTest::newRow("this month") << "month" << at(2025, 3, 1) << "month"
                                    << "عرض مصروفات شهر مارس 2025";
        // The month chip needs the same year as well as the same month. March 2024 is a picked
        // month when the clock is in March 2025.
        QTest::newRow("march of last year") << "month" << at(2024, 3, 1) << "pick_month"
                                            << "عرض مصروفات شهر مارس 2024";
        QTest::newRow("this year") << "year" << at(2025, 1, 1) << "year"
                                   << "عرض مصروفات سنة 2025";
        QTest::newRow("another year") << "year" << at(2023, 1, 1) << "pick_year"
                                      << "عرض مصروفات سنة 2023";
        // An unknown mode restricts nothing, so the chip for all is marked and the row has no
        // label.
        QTest::newRow("an unknown mode") << "quarter" << at(2025, 3, 1) << "all"
                                         << "";
        QTest::newRow("range") << "range" << QDateTime() << "pick_range"
                               << "عرض مصروفات من 2025-03-01 إلى 2025-03-09";
    }
    void activeChipAndLabel()
    {
        QFETCH(QString, mode);
        QFETCH(QDateTime, date);
        QFETCH(QString, key);
        QFETCH(QString, label);
        Fixture f;
        // The day, month and year rows are judged against this moment. Moving it would change
        // which rows count as today, this month or this year.
        f.fixedNow = at(2025, 3, 12, 15);
        f.startFinance();
        if (mode == QLatin1String("range"))
            f.finance->setExpenseDateRange(QVariant(at(2025, 3, 1)), QVariant(at(2025, 3, 9)));
        else
            f.finance->filterExpensesByDate(mode, date.isValid() ? QVariant(date) : QVariant());
        QCOMPARE(f.finance->expenseQuickFilterKey(), key);
        QCOMPARE(f.finance->expenseFilterLabel(), label);
    }

    // Past midnight the filter keeps its day; the bar marks it as another
    // day and the week starts again on Saturday.
    void newDayKeepsTheFilterAndMovesTheChip()
    {
        Fixture f;
        f.fixedNow = at(2025, 3, 14, 23, 50); // a Friday
        f.startFinance();
        QVERIFY(!QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("مياه"), 30, at(2025, 3, 14, 10), QString())));
        f.settleFinance();
        QSignalSpy changed(f.finance, &FinanceController::expenseFilterChanged);

        // 13 March, seen from the clock at 14 March 23:50, is yesterday.
        f.finance->filterExpensesByDate(QStringLiteral("day"), QVariant(at(2025, 3, 13, 23, 50)));
        QCOMPARE(f.finance->expenseQuickFilterKey(), QStringLiteral("yesterday"));
        f.fixedNow = at(2025, 3, 15, 0, 1);
        // Choosing the filter has emitted the signal already, and only what dayChanged() emits is
        // to be counted.
        changed.clear();
        f.finance->dayChanged();
        // Exactly one signal: the filter itself is unchanged, but the marked chip depends on the
        // clock and the bar has to ask for it again.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(f.finance->expenseFilter(), QStringLiteral("day"));
        QCOMPARE(f.finance->expenseFilterDate()->date(), QDate(2025, 3, 13));
        // Eleven minutes after the last check 13 March is two days back, so its chip is no longer
        // yesterday's, though the filter still shows the same day.
        QCOMPARE(f.finance->expenseQuickFilterKey(), QStringLiteral("pick_month"));

        f.fixedNow = at(2025, 3, 14, 23, 50);
        // The reference given here stays on Friday 14 March, so the result below shows that the
        // week is worked out from the clock and not from it.
        f.finance->filterExpensesByDate(QStringLiteral("week"), QVariant(*f.fixedNow));
        QCOMPARE(f.finance->filteredExpenseList().size(), 1);
        f.fixedNow = at(2025, 3, 15, 0, 1);
        f.finance->dayChanged();
        // On Friday the week had begun on 8 March and held the expense of the 14th. On Saturday 15
        // March a new week begins, and the list is empty with no new choice of filter.
        QCOMPARE(f.finance->filteredExpenseList().size(), 0);
        // The log's groups follow: Friday's entry is yesterday's now.
        f.settleFinance();
        // The expense's vault entry is the one entry in the log, so index 0 is it. Dated 14 March,
        // it is one day old by the clock of the 15th.
        QCOMPARE(f.finance->filteredTransactionsModel()
                     ->data(f.finance->filteredTransactionsModel()->index(0), VaultLogModel::GroupRole)
                     .toString(),
                 QStringLiteral("أمس"));
    }

    // The vault's date filter chips, from the moment of the tap.
    void quickPeriods_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        const QDateTime wednesday = at(2025, 3, 12, 15);
        QTest::newRow("today") << wednesday << "today" << QDate(2025, 3, 12) << QDate(2025, 3, 12);
        QTest::newRow("yesterday") << wednesday << "yesterday" << QDate(2025, 3, 11) << QDate(2025, 3, 11);
        // Seven days with today among them, so the start is six days back: 12 - 6 = 6 March.
        QTest::newRow("last 7 days: Thursday to Wednesday")
            << wednesday << "last7" << QDate(2025, 3, 6) << QDate(2025, 3, 12);
        // Thirty days counting both ends: 18 in February, from the 11th to the 28th, and 12 in
        // March.
        QTest::newRow("last 30 days") << wednesday << "last30" << QDate(2025, 2, 11) << QDate(2025, 3, 12);
        // The period runs to the last day of the month, not to today.
        QTest::newRow("this month") << wednesday << "thisMonth" << QDate(2025, 3, 1) << QDate(2025, 3, 31);
        // The 31st is a hard case for finding the month's end, since adding one to the month
        // number would give a 31 February that does not exist.
        QTest::newRow("this month on 31 January")
            << at(2025, 1, 31, 23, 59) << "thisMonth" << QDate(2025, 1, 1) << QDate(2025, 1, 31);
        // Here the following month lies in the next year, so simply adding one to the month number
        // would give month 13.
        QTest::newRow("this month in December")
            << at(2025, 12, 10) << "thisMonth" << QDate(2025, 12, 1) << QDate(2025, 12, 31);
    }
    void quickPeriods()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, chip);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        Fixture f;
        f.fixedNow = now;
        f.startFinance();
        // Only the chip's key is passed. The dates come from the clock, which has to be fixed
        // before this call.
        f.finance->filterQuickPeriod(chip);
        f.settleFinance();
        QVERIFY(f.finance->hasVaultPeriod());
        // Only the days are compared, because a period counts its first and last day whole
        // whatever times its ends carry.
        QCOMPARE(f.finance->vaultStartDate()->date(), from);
        QCOMPARE(f.finance->vaultEndDate()->date(), to);
    }

    void categoryBadges_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("icon");
        // This name and the next share one badge, so several categories may lead to the same
        // colour and icon.
        QTest::newRow("electricity") << "كهرباء" << QColor(0xFF, 0xC1, 0x07) << "bolt";
        QTest::newRow("utilities") << "مرافق" << QColor(0xFF, 0xC1, 0x07) << "bolt";
        QTest::newRow("rent") << "إيجار" << QColor(0x21, 0x96, 0xF3) << "apartment";
        QTest::newRow("salaries") << "رواتب" << QColor(0x00, 0x96, 0x88) << "badge";
        QTest::newRow("running") << "تشغيل" << QColor(0xFF, 0x98, 0x00) << "settings";
        QTest::newRow("upkeep") << "صيانة" << QColor(0x9C, 0x27, 0xB0) << "build";
        QTest::newRow("printing") << "طباعة" << QColor(0x00, 0xBC, 0xD4) << "print";
        QTest::newRow("office") << "إدارية" << QColor(0x3F, 0x51, 0xB5) << "business_center";
        // The whole name has to match. A known name followed by another word gets the general
        // badge, which the empty category gets as well.
        QTest::newRow("a name with more text") << "كهرباء المحل" << QColor(0xEF, 0x44, 0x44) << "payments";
        QTest::newRow("empty") << "" << QColor(0xEF, 0x44, 0x44) << "payments";
    }
    void categoryBadges()
    {
        QFETCH(QString, category);
        QFETCH(QColor, color);
        QFETCH(QString, icon);
        // A static method that works from the name alone, so no Fixture or database is needed.
        const QVariantMap badge = FinanceController::categoryBadge(category);
        QCOMPARE(badge.value(QStringLiteral("color")).value<QColor>(), color);
        QCOMPARE(badge.value(QStringLiteral("icon")).toString(), icon);
    }

    void editSheetAmountText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("a fraction") << 75.5 << "75.5";
        // A whole amount keeps one decimal, 75.0 and not 75, while a fraction is written with just
        // the digits it needs, 75.5 or 0.05.
        QTest::newRow("whole keeps .0") << 75.0 << "75.0";
        QTest::newRow("hundreds") << 150.0 << "150.0";
        QTest::newRow("cents") << 0.05 << "0.05";
    }
    void editSheetAmountText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(FinanceController::expenseAmountText(amount), text);
    }

    // Without the document service every printout says so in a notice
    // rather than nothing.
    void printoutFailuresShowANotice_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("vault report") << "report"
                                      << "فشل إنشاء تقرير الخزينة: ";
        QTest::newRow("entry voucher") << "entry"
                                       << "فشل طباعة السند: ";
        QTest::newRow("entry thermal voucher") << "thermal"
                                               << "فشل طباعة السند حرارياً: ";
        QTest::newRow("expense voucher") << "expense"
                                         << "فشل طباعة السند: ";
        QTest::newRow("expense thermal voucher") << "expenseThermal"
                                                 << "فشل طباعة السند حرارياً: ";
        QTest::newRow("expenses report") << "expenses"
                                         << "فشل إنشاء تقرير المصروفات: ";
    }
    void printoutFailuresShowANotice()
    {
        QFETCH(QString, which);
        QFETCH(QString, prefix);
        Fixture f;
        // The rows rest on this. Were the service registered, the printouts could succeed and the
        // test would no longer reach the failure notices.
        QVERIFY(!ServiceRegistry::instance().isRegistered<PdfService>());
        f.startFinance();
        // One stored expense gives the expense vouchers and the expenses report something to
        // print, and its vault entry does the same for the entry vouchers. An empty expense list
        // would be refused with a different notice.
        QVERIFY(!QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("كهرباء"), 120, at(2025, 3, 1), QString())));
        f.settleFinance();
        const ExpenseModel expense = f.finance->expenses().first();
        const VaultTransactionModel entry = f.finance->filteredTransactionList().first();
        // Starts as true, so the check below passes only if the chosen task itself reports false.
        bool printed = true;
        if (which == QLatin1String("report"))
            printed = QCoro::waitFor(f.finance->generatePdfReportTask());
        else if (which == QLatin1String("entry"))
            printed = QCoro::waitFor(f.finance->printTransactionReceiptTask(entry));
        else if (which == QLatin1String("thermal"))
            printed = QCoro::waitFor(f.finance->printThermalTransactionReceiptTask(entry, QString()));
        else if (which == QLatin1String("expense"))
            printed = QCoro::waitFor(f.finance->printExpenseReceiptTask(expense));
        else if (which == QLatin1String("expenseThermal"))
            printed = QCoro::waitFor(f.finance->printThermalExpenseReceiptTask(expense));
        else
            printed = QCoro::waitFor(f.finance->printFilteredExpensesReportTask());
        QVERIFY(!printed);
        QVERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        // Only the start is fixed, because the reason for the failure follows it. On a mismatch
        // the full message is printed.
        QVERIFY2(AppSnackbar::instance().message().startsWith(prefix), qPrintable(AppSnackbar::instance().message()));
        // The wait indicator of the thermal vouchers is gone again.
        QVERIFY(!f.finance->isPrintingVoucher());
    }

    void voucherEntryOfExpense()
    {
        Fixture f;
        f.startFinance();
        QVERIFY(!QCoro::waitFor(f.finance->addExpenseTask(QStringLiteral("كهرباء"), 120, at(2025, 3, 1), QString())));
        f.settleFinance();
        const ExpenseModel held = f.finance->expenses().first();
        // The entry written when the expense was added still agrees with it, so the voucher uses
        // that entry and its id.
        const VaultTransactionModel matched = QCoro::waitFor(f.finance->expenseVoucherEntry(held));
        QCOMPARE(matched.id, f.finance->filteredTransactionList().first().id);
        QCOMPARE(matched.title, QStringLiteral("مصروف: كهرباء"));

        // After this the vault holds -120 and an adjustment of -10, and neither one alone stands
        // for the expense of 130.
        QVERIFY(!QCoro::waitFor(f.finance->editExpenseTask(held, held.title, 130, held.date, QString())));
        f.settleFinance();
        const ExpenseModel edited = f.finance->expenses().first();
        // The entry returned here is built from the expense: it takes the expense's id and date
        // and the full amount of -130, so the voucher shows what the expense now costs and not one
        // of its parts.
        const VaultTransactionModel unsaved = QCoro::waitFor(f.finance->expenseVoucherEntry(edited));
        QCOMPARE(unsaved.id, edited.id);
        QCOMPARE(unsaved.amount, -130.0);
        QCOMPARE(unsaved.type, QStringLiteral("expense"));
        QCOMPARE(unsaved.date, edited.date);
    }
};

// The test class is declared in this source file, so the moc output has to be included here as
// well, after the class. Without it the class's meta-object would be missing at link time.
MERVATO_TEST_MAIN(TestFinanceController)
#include "tst_finance_controller.moc"
