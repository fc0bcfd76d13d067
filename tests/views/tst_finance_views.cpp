// The cash vault and expenses screens in the program's root view, with the
// real finance controller on a fresh database holding a year of the shop's
// movements: both screens, their sheets, pickers and dialogs open without a
// QML warning in both themes; the figures shown are the controller's; the
// add-income and expense sheets refuse bad input and keep their input on a
// failed write, and close only once the write is stored.
//
// With MERVATO_FINANCE_SHOW set, the program instead shows one screen in a
// window until it is closed (for screenshots): "vault", "income", "filter",
// "range", "details", "report", "voucher", "expenses", "add", "edit",
// "month", "year", "delete", "expensesReport", "expenseVoucher";
// MERVATO_FINANCE_DARK=1 starts it dark, MERVATO_FINANCE_EMPTY=1 leaves the
// shop empty.
#include "core/design_system/app_snackbar.h"
#include "core/utils/formatters.h"
#include "presentation/finance/finance_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/data/ops_finance.h"
#include "services/data/ops_vault.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"
#include "test_support.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QQuickItem>

using namespace mervato;
using testsupport::call;
using testsupport::loaded;
using testsupport::press;
using testsupport::RootView;
using testsupport::setText;
using testsupport::stillOpen;
using testsupport::textOf;

namespace {

// A year of the shop's cash movements up to now, and its expenses (each
// with its own vault entry), the same every run.
void fillYear(RootView& app)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The job keeps its own copy of "now", so every row counts back from one moment, even if
    // midnight passes while the rows are written.
    auto job = app.service<DatabaseService>()->db().transaction([now](SQLite::Database& c) {
        static const QStringList expenseTitles{"فاتورة كهرباء", "إيجار المحل", "رواتب الموظفين", "صيانة الثلاجة",
                                               "أوراق طباعة"};
        static const QStringList categories{"كهرباء", "إيجار", "رواتب", "صيانة", "طباعة"};
        // Days run from 0 to 364 and each gives three sales, 1095 in all. Every ninth day adds an
        // expense (41) and days 4, 34 up to 364 add a deposit (13). Several cases lean on this
        // mix: money in and out, and expenses spread over many months.
        for (int day = 0; day < 365; ++day) {
            // Each day's rows start one hour before now, so nothing is dated in the future.
            const QDateTime date = now.addDays(-day).addSecs(-3600);
            for (int i = 0; i < 3; ++i) {
                VaultTransactionModel sale;
                // The running number is unique over the year: day 2 with i = 1 gives 2 * 3 + 1 +
                // 1, sale #8.
                sale.title = QStringLiteral("عملية بيع #%1").arg(day * 3 + i + 1);
                // The remainder keeps a sale between 40 and 299. Day 10 with i = 2 gives 70 + 26 =
                // 96, so 136.
                sale.amount = 40 + (day * 7 + i * 13) % 260;
                sale.date = date.addSecs(-i * 1800);
                sale.type = QStringLiteral("sale");
                dataops::addTransaction(c, sale);
            }
            if (day % 9 == 0) {
                // The title and the category share this index, so they always match. Day 9 gives
                // 1, the rent, and day 45 gives 5 % 5 = 0, the electricity bill again.
                const int k = (day / 9) % int(expenseTitles.size());
                ExpenseModel e;
                e.title = expenseTitles.at(k);
                e.category = categories.at(k);
                // Amounts run from 75 to 177 in steps of 25.5; day 9 has 9 % 5 = 4, so 75 + 102 =
                // 177. Halves are exact in a double, so adding them up brings no rounding error.
                e.amount = 75 + (day % 5) * 25.5;
                e.date = date.addSecs(-7200);
                dataops::recordExpense(c, e);
            }
            // The remainder 4 puts the latest deposit four days back, so it is not among today's
            // entries.
            if (day % 30 == 4) {
                VaultTransactionModel income;
                income.title = QStringLiteral("إيداع من البنك");
                income.amount = 1000;
                income.date = date;
                income.type = QStringLiteral("add_cash");
                income.notes = QString();
                dataops::addTransaction(c, income);
            }
        }
        return true;
    });
    // The result is asked for before returning, so the year is stored before the first screen
    // reads the shop.
    job.result();
}

// Options for a root view whose shop is filled before its first screen exists. Cases that count
// rows from zero call m_root.fresh() without these options and get an empty shop.
RootView::Options shop(bool dark = false)
{
    return {.dark = dark, .beforeFirstScreen = [](RootView& app) { fillYear(app); }};
}

// Looked up again for each caller, because every case starts the root view anew; a pointer kept
// from one case must not be used in the next.
FinanceController* finance(RootView& app)
{
    return app.service<FinanceController>();
}

// Gives the page only after the controller has finished loading, so a caller may compare the
// controller's figures at once. What the page draws from them can come later, which is why the
// cases wait for item texts and counts. Null means that the load did not finish.
QQuickItem* openScreen(RootView& app, const QString& view)
{
    QQuickItem* page = app.openPage(view);
    if (!loaded<FinanceController>(app))
        return nullptr;
    return page;
}

// Every further write into a table fails, as a full disk would.
void failInserts(RootView& app, const QString& table)
{
    // The trigger is named after its table: "vault_transactions" gives fail_vault_transactions,
    // the name the cases drop to let writes through again. ABORT undoes the failing insert, and
    // its text is what the cases look for in the error notice. Only inserts are stopped, not
    // updates. A second call for the same table needs the trigger dropped first, since CREATE
    // TRIGGER refuses an existing name.
    app.exec(
        QStringLiteral("CREATE TRIGGER fail_%1 BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
            .arg(table));
}

} // namespace

// Each case starts the root view on its own shop with m_root.fresh(), opens a screen, works it by
// item names and then compares three things: what is drawn, what the controller reports and what
// the database holds. Functions ending in _data give the rows for the case of the same name, and
// each row gets a new shop. The snackbar is a single instance shared by all cases, so it is
// cleared before each one.
class TestFinanceViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    // Qt Test calls this after every data row, also after one that failed, so a broken case does
    // not leave its shop running for the next.
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // A notice left by the case before could satisfy a wait for the same text, or count as an
    // error in the printout cases.
    void init() { AppSnackbar::instance().dismiss(); }

    void vaultScreenShowsTheLedger_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void vaultScreenShowsTheLedger()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        QVERIFY(openScreen(app, QStringLiteral("VaultView")));
        FinanceController* c = finance(app);
        QVERIFY(c);
        // The expected balance is worked out straight from the table, past the controller, so the
        // comparison below has two separate sources.
        const double cash =
            app.scalar(QStringLiteral("SELECT SUM(amount) FROM vault_transactions WHERE is_deleted = 0")).toDouble();
        // An empty shop would also give 0 on both sides, and the comparison would then prove
        // nothing.
        QVERIFY(cash != 0);
        QCOMPARE(c->vaultBalance(), cash);
        QCOMPARE(textOf(app, QStringLiteral("balanceValue")),
                 SmartFormatter::leftToRight(SmartFormatter::format(cash)));
        // Deleted rows are not left out here, which makes no difference because the filled year
        // deletes nothing.
        const int entries = app.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions")).toInt();
        QCOMPARE(textOf(app, QStringLiteral("logCount")), QStringLiteral("إجمالي %1 عملية حالياً").arg(entries));
        QTRY_VERIFY(app.item(QStringLiteral("logList"))->property("count").toInt() > 0);
        // Money in and out: each entry's "+" or "-" drawn in front of its amount.
        QSet<QChar> signs;
        // Only the entries now drawn are looked at, not the whole year, so both signs have to
        // occur near the top of the log.
        for (QQuickItem* amount : testsupport::shownItems(app, QStringLiteral("entryAmount"))) {
            const QString text = amount->property("text").toString();
            QVERIFY2(testsupport::signsDrawnInFront(amount), qPrintable(text));
            signs.insert(text.at(text.indexOf(QRegularExpression(QStringLiteral("[+-]")))));
        }
        // Today's sales are 1, 1.5 and 2 hours old and today's expense is 3 hours old, so with the
        // newest first, the top four rows already hold both a "+" and a "-".
        QCOMPARE(signs.size(), 2);
        QVERIFY(!app.shown(QStringLiteral("emptyState")));
        // No period: the filter button is grey and the clear button absent.
        QVERIFY(!app.shown(QStringLiteral("clearFilterButton")));

        // A quick period from the filter sheet: the clear button shows.
        call(app.currentPage(), "openDateFilter");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("filter_today")));
        app.click(QStringLiteral("filter_today"));
        // Picking a quick period closes the sheet by itself; the reload it starts is waited for
        // next, before any count is read.
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(loaded<FinanceController>(app));
        QVERIFY(c->hasVaultPeriod());
        QTRY_VERIFY(app.shown(QStringLiteral("clearFilterButton")));
        // Counted from local midnight, in seconds as the date column stores them. The number
        // depends on the hour of the run: at 14:00 it is 4, three sales and one expense, while at
        // 02:15 the expense falls on the day before and it is 3. That is why it is queried and not
        // written as a constant.
        const int today = app.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions WHERE date >= ?"),
                                     {QDateTime::currentDateTime().date().startOfDay().toSecsSinceEpoch()})
                              .toInt();
        QCOMPARE(c->logCount(), today);
        app.click(QStringLiteral("clearFilterButton"));
        QVERIFY(loaded<FinanceController>(app));
        QTRY_VERIFY(!c->hasVaultPeriod());
        // The full count comes back, so the period narrowed only what was listed.
        QCOMPARE(c->logCount(), entries);
    }

    void vaultSheetsOpenClean_data()
    {
        // "which" is the name of the page's own method that opens the sheet, and "marker" the name
        // of an item inside that sheet.
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("income") << "openAddIncome"
                                << "confirmIncomeButton";
        QTest::newRow("filter") << "openDateFilter"
                                << "customRangeRow";
        QTest::newRow("range") << "openCustomRange"
                               << "vaultRangePicker";
        QTest::newRow("details") << "openBalanceDetails"
                                 << "detailsTabs";
    }
    void vaultSheetsOpenClean()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        RootView& app = m_root.fresh(shop());
        QQuickItem* screen = openScreen(app, QStringLiteral("VaultView"));
        QVERIFY(screen);
        QVERIFY(call(screen, qPrintable(which)));
        QVERIFY(app.waitForDialog());
        // An open dialog alone could be any dialog; the marker shows that the wanted sheet has
        // built its content.
        QTRY_VERIFY(app.shown(marker));
        QVERIFY(loaded<FinanceController>(app));
        QVERIFY(app.waitForLayout());
    }

    // Each line's bar fills its share of the track, in both tabs, and
    // follows the track when the window is resized.
    void balanceDetailsShowBothTabs()
    {
        RootView& app = m_root.fresh(shop());
        QVERIFY(openScreen(app, QStringLiteral("VaultView")));
        app.click(QStringLiteral("balanceCard"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("totalCard")));
        // The details hold one map for "income" and one for "expense", each with its "lines"; the
        // total of the income map is what the open tab shows first.
        const QVariantMap details = finance(app)->getBalanceDetails();
        const double income = details.value(QStringLiteral("income")).toMap().value(QStringLiteral("total")).toDouble();
        // Sales and deposits make this positive; with 0 the text compared below could come from a
        // sheet that has no data.
        QVERIFY(income > 0);
        QCOMPARE(textOf(app, QStringLiteral("totalValue")), SmartFormatter::money(income, QStringLiteral("ج.م")));

        // The bars shown, against the shares of the tab's lines, in order.
        const auto barsFollowTheShares = [&app](const QString& tab) {
            // The lambda answers with a fault text, empty when every bar fits. QVERIFY cannot be
            // used inside it, because that macro returns without a value. The lines are read again
            // on each call, so one lambda serves both tabs and the resized window.
            const QVariantList lines =
                finance(app)->getBalanceDetails().value(tab).toMap().value(QStringLiteral("lines")).toList();
            QList<QQuickItem*> bars;
            // After a tab change the new bars may not be there yet, so the list is collected again
            // on each try until there is one bar per line. The last list found also feeds the
            // fault text.
            const bool shown = QTest::qWaitFor(
                [&] {
                    bars = testsupport::shownItems(app, QStringLiteral("shareBar"));
                    return bars.size() == lines.size();
                },
                5000);
            // A tab without lines counts as a fault, or the loop below would have nothing to check
            // and pass.
            if (!shown || lines.isEmpty())
                return QStringLiteral("%1: %2 bars for %3 lines").arg(tab).arg(bars.size()).arg(lines.size());
            for (qsizetype i = 0; i < bars.size(); ++i) {
                QQuickItem* bar = bars.at(i);
                const double share = lines.at(i).value<BalanceShare>().share;
                const qreal track = bar->parentItem()->width();
                // Shares are percentages: 25 on a track 400 wide gives a bar of 100. The clamp
                // keeps the goal inside the track.
                const qreal goal = track * std::clamp(share, 0.0, 100.0) / 100;
                // On a collapsed track every goal is close to 0, and a bar that is not drawn at
                // all would fit within the tolerance.
                if (track < 100)
                    return QStringLiteral("%1: the track of line %2 is %3 wide").arg(tab).arg(i).arg(track);
                // The bar gets up to five seconds to reach its width, and half a pixel is allowed
                // for rounding.
                if (!QTest::qWaitFor([&] { return std::abs(bar->width() - goal) < 0.5; }, 5000))
                    return QStringLiteral("%1: line %2 (%3 %) is %4 wide of %5, not %6")
                        .arg(tab)
                        .arg(i)
                        .arg(share)
                        .arg(bar->width())
                        .arg(track)
                        .arg(goal);
                // It fills from the track's start side, the right.
                if (std::abs(bar->x() + bar->width() - track) > 0.5)
                    return QStringLiteral("%1: line %2 does not start at the right").arg(tab).arg(i);
            }
            return QString();
        };
        QString fault = barsFollowTheShares(QStringLiteral("income"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // The same check runs on the second tab, against the expense lines.
        app.click(QStringLiteral("expenseTab"));
        fault = barsFollowTheShares(QStringLiteral("expense"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        testsupport::grab(app, QStringLiteral("vault-breakdown"));
        // A narrower window: the bars shrink with their tracks.
        app.window()->resize(1024, 600);
        fault = barsFollowTheShares(QStringLiteral("expense"));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void privacyMasksAmountsAndKeepsDetailsClosed()
    {
        RootView& app = m_root.fresh(shop());
        // Switched on before the page opens, so the case covers the first drawing of the amounts,
        // not a change while they are shown.
        app.service<SettingsService>()->togglePrivacyMode(true);
        QVERIFY(openScreen(app, QStringLiteral("VaultView")));
        QCOMPARE(textOf(app, QStringLiteral("balanceValue")), QStringLiteral("****"));
        QTRY_VERIFY(app.item(QStringLiteral("entryAmount")));
        // The mask hides the figure but not the direction: something still stands before the
        // stars, and the next check wants the sign drawn in front.
        QVERIFY(textOf(app, QStringLiteral("entryAmount")).contains(QStringLiteral(" ****")));
        QVERIFY(testsupport::signsDrawnInFront(app.item(QStringLiteral("entryAmount"))));
        app.click(QStringLiteral("balanceCard"));
        // This gives a dialog time to appear. Without the wait, the check for no dialog could pass
        // just because it ran too early.
        QVERIFY(app.waitForLayout());
        QVERIFY(!app.topDialog());
        // The count still shows.
        QVERIFY(textOf(app, QStringLiteral("logCount")).startsWith(QStringLiteral("إجمالي ")));
    }

    void incomeSheetRefusesKeepsAndCloses_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("message");
        // Each row has only one bad field, so the message tells which check refused it.
        QTest::newRow("zero") << "0"
                              << "إيداع"
                              << "يرجى إدخال مبلغ صحيح";
        QTest::newRow("negative") << "-5"
                                  << "إيداع"
                                  << "يرجى إدخال مبلغ صحيح";
        QTest::newRow("letters") << "abc"
                                 << "إيداع"
                                 << "يرجى إدخال مبلغ صحيح";
        QTest::newRow("no reason") << "50"
                                   << ""
                                   << "يرجى إدخال سبب الدخل";
    }
    void incomeSheetRefusesKeepsAndCloses()
    {
        QFETCH(QString, amount);
        QFETCH(QString, reason);
        QFETCH(QString, message);
        // The shop is empty, so the count of 0 at the end proves that the refused sheet stored
        // nothing.
        RootView& app = m_root.fresh();
        QQuickItem* screen = openScreen(app, QStringLiteral("VaultView"));
        call(screen, "openAddIncome");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("confirmIncomeButton")));
        setText(app, QStringLiteral("incomeAmountField"), amount);
        setText(app, QStringLiteral("incomeReasonField"), reason);
        press(app, QStringLiteral("confirmIncomeButton"));
        // The notice may come after the press returns, so its message is waited for. The title can
        // then be compared at once.
        QTRY_COMPARE(AppSnackbar::instance().message(), message);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QVERIFY(stillOpen(app));
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions")).toInt(), 0);
    }

    void incomeSheetSucceedsOnlyOnceStored()
    {
        RootView& app = m_root.fresh();
        QQuickItem* screen = openScreen(app, QStringLiteral("VaultView"));
        FinanceController* c = finance(app);
        call(screen, "openAddIncome");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("confirmIncomeButton")));
        setText(app, QStringLiteral("incomeAmountField"), QStringLiteral("250"));
        setText(app, QStringLiteral("incomeReasonField"), QStringLiteral("رأس مال إضافي"));

        // GIVEN a write that fails: the error, the sheet and its input stay.
        failInserts(app, QStringLiteral("vault_transactions"));
        // The insert now fails in the database itself, after the sheet has accepted the input,
        // which is a different path from the refusals in the case above.
        press(app, QStringLiteral("confirmIncomeButton"));
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QVERIFY(AppSnackbar::instance().message().contains(QStringLiteral("disk I/O error")));
        QVERIFY(stillOpen(app));
        QCOMPARE(app.find(QStringLiteral("incomeAmountField"))->property("text").toString(), QStringLiteral("250"));
        // The failed write must also end the saving state, as the same sheet is used for the
        // second try below.
        QVERIFY(!c->isSaving());

        // WHEN the disk is back THEN stored, closed, and only then the notice.
        app.exec(QStringLiteral("DROP TRIGGER fail_vault_transactions"));
        // The error notice goes first, so it cannot be taken for the answer to the second press.
        AppSnackbar::instance().dismiss();
        press(app, QStringLiteral("confirmIncomeButton"));
        QTRY_VERIFY(!app.topDialog());
        // Compared without a retry: by the time the sheet is gone, the success notice must already
        // be there.
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("نجاح"));
        QCOMPARE(AppSnackbar::instance().message(), FinanceController::kIncomeAddedMessage);
        // The failed try left no row, so this reads the one deposit stored by the second press.
        QCOMPARE(app.scalar(QStringLiteral("SELECT amount FROM vault_transactions WHERE type = 'add_cash'")).toDouble(),
                 250.0);
        QVERIFY(loaded<FinanceController>(app));
        // The shop started empty, so the balance is just this deposit.
        QTRY_COMPARE(c->vaultBalance(), 250.0);
        QTRY_COMPARE(textOf(app, QStringLiteral("entryLabel")), QStringLiteral("رأس مال إضافي"));
    }

    void expensesScreenShowsTheList_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void expensesScreenShowsTheList()
    {
        QFETCH(bool, dark);
        RootView& app = m_root.fresh(shop(dark));
        QVERIFY(openScreen(app, QStringLiteral("ExpensesView")));
        FinanceController* c = finance(app);
        // The filled year gives 41 expenses, on days 0, 9 up to 360, and their sum is 5115.
        const int stored = app.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses WHERE is_deleted = 0")).toInt();
        const double total =
            app.scalar(QStringLiteral("SELECT SUM(amount) FROM expenses WHERE is_deleted = 0")).toDouble();
        QCOMPARE(c->filteredExpenseList().size(), stored);
        // The controller's list is complete once the page is opened, but the view takes it over in
        // its own time, so only this count is waited for.
        QTRY_COMPARE(app.item(QStringLiteral("expenseList"))->property("count").toInt(), stored);
        QTRY_VERIFY(app.item(QStringLiteral("filter_all"))->property("selected").toBool());
        QVERIFY(!app.shown(QStringLiteral("activeFilterRow")));

        // The month chip: the row shows and the total follows.
        app.click(QStringLiteral("filter_month"));
        QTRY_VERIFY(app.shown(QStringLiteral("activeFilterRow")));
        QVERIFY(app.item(QStringLiteral("filter_month"))->property("selected").toBool());
        QVERIFY(textOf(app, QStringLiteral("activeFilterLabel")).startsWith(QStringLiteral("عرض مصروفات شهر ")));
        // Expenses lie nine days apart, so one month holds at most four of the 41 and its total is
        // always below the full one.
        QVERIFY(c->totalFilteredExpensesAmount() < total);

        // A search with no match: the empty state says so.
        app.click(QStringLiteral("cancelFilterButton"));
        QTRY_VERIFY(!app.shown(QStringLiteral("activeFilterRow")));
        // The click gives the field the focus that the typed keys need.
        app.click(QStringLiteral("searchField"));
        app.type(QStringLiteral("لا شيء"));
        QTRY_COMPARE(c->expenseSearchQuery(), QStringLiteral("لا شيء"));
        QTRY_VERIFY(app.shown(QStringLiteral("emptyState")));
        QCOMPARE(textOf(app, QStringLiteral("emptyText")), QStringLiteral("لا توجد نتائج مطابقة"));
        app.click(QStringLiteral("clearSearchButton"));
        // QString() is a null string, but it compares equal to an empty one, so a cleared query of
        // either kind passes.
        QTRY_COMPARE(c->expenseSearchQuery(), QString());
        QTRY_COMPARE(app.item(QStringLiteral("expenseList"))->property("count").toInt(), stored);
    }

    void expensesScreenEmpty()
    {
        RootView& app = m_root.fresh();
        QVERIFY(openScreen(app, QStringLiteral("ExpensesView")));
        QTRY_VERIFY(app.shown(QStringLiteral("emptyState")));
        // The same empty state item carries another text after a search without a match; a shop
        // with no expenses must not show that one.
        QCOMPARE(textOf(app, QStringLiteral("emptyText")), QStringLiteral("لا توجد مصروفات مسجلة"));
    }

    void expenseSheetsAndPickersOpenClean_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("marker");
        QTest::newRow("add") << "_showAddExpenseBottomSheet"
                             << "saveExpenseButton";
        QTest::newRow("edit") << "_showEditExpenseBottomSheet"
                              << "saveExpenseButton";
        QTest::newRow("month") << "_showMonthPicker"
                               << "showMonthButton";
        QTest::newRow("year") << "_showYearPicker"
                              << "yearPicker";
        // The range and delete rows have no marker, so for them an open dialog is enough.
        QTest::newRow("range") << "_showRangePicker"
                               << "";
        QTest::newRow("delete") << "_confirmDelete"
                                << "";
    }
    void expenseSheetsAndPickersOpenClean()
    {
        QFETCH(QString, which);
        QFETCH(QString, marker);
        RootView& app = m_root.fresh(shop());
        QQuickItem* screen = openScreen(app, QStringLiteral("ExpensesView"));
        // first() needs a non-empty list, which the filled year provides. The expense is copied,
        // so it stays the same if the controller loads its list again.
        const ExpenseModel first = finance(app)->filteredExpenseList().first();
        // Editing and deleting act on one expense and take it as an argument; the other methods
        // take none.
        if (which == QLatin1String("_showEditExpenseBottomSheet") || which == QLatin1String("_confirmDelete"))
            QVERIFY(call(screen, qPrintable(which), first));
        else
            QVERIFY(call(screen, qPrintable(which)));
        QVERIFY(app.waitForDialog());
        if (!marker.isEmpty())
            QTRY_VERIFY(app.shown(marker));
        // The edit sheet must open with the expense's own values. The amount is compared through
        // the controller's own formatting, so the case does not fix how a number is written.
        if (which == QLatin1String("_showEditExpenseBottomSheet")) {
            QCOMPARE(app.find(QStringLiteral("expenseAmountField"))->property("text").toString(),
                     FinanceController::expenseAmountText(first.amount));
            QCOMPARE(app.find(QStringLiteral("expenseTitleField"))->property("text").toString(), first.title);
        }
        QVERIFY(loaded<FinanceController>(app));
        QVERIFY(app.waitForLayout());
    }

    void expenseSheetRefusesKeepsAndCloses()
    {
        RootView& app = m_root.fresh();
        QQuickItem* screen = openScreen(app, QStringLiteral("ExpensesView"));
        FinanceController* c = finance(app);
        call(screen, "_showAddExpenseBottomSheet");
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("saveExpenseButton")));

        // Nothing typed: the amount first; then the title before the category.
        press(app, QStringLiteral("saveExpenseButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("الرجاء إدخال مبلغ صحيح"));
        // A decimal comma is no number: 0, refused the same way.
        setText(app, QStringLiteral("expenseAmountField"), QStringLiteral("120,5"));
        // The next refusal has the same words as the last, so without this the wait would be
        // satisfied by the old notice.
        AppSnackbar::instance().dismiss();
        press(app, QStringLiteral("saveExpenseButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("الرجاء إدخال مبلغ صحيح"));
        setText(app, QStringLiteral("expenseAmountField"), QStringLiteral("120.5"));
        // A title of spaces only is refused like an empty one.
        setText(app, QStringLiteral("expenseTitleField"), QStringLiteral("   "));
        AppSnackbar::instance().dismiss();
        press(app, QStringLiteral("saveExpenseButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("الرجاء إدخال اسم المصروف"));
        setText(app, QStringLiteral("expenseTitleField"), QStringLiteral("فاتورة كهرباء"));
        // No dismissal is needed here, because the expected message differs from the one still
        // standing.
        press(app, QStringLiteral("saveExpenseButton"));
        QTRY_COMPARE(AppSnackbar::instance().message(), QStringLiteral("الرجاء إدخال الفئة أو سبب المصروف"));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تنبيه"));
        QVERIFY(app.topDialog());

        // A failed write: the error, the sheet and its input stay, nothing stored.
        setText(app, QStringLiteral("expenseCategoryField"), QStringLiteral("كهرباء"));
        // The fault sits in the vault's table, not in the expenses'. The count of 0 expenses below
        // therefore shows that an expense is never kept without its vault entry.
        failInserts(app, QStringLiteral("vault_transactions"));
        press(app, QStringLiteral("saveExpenseButton"));
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QVERIFY(stillOpen(app));
        QCOMPARE(app.find(QStringLiteral("expenseTitleField"))->property("text").toString(),
                 QStringLiteral("فاتورة كهرباء"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses")).toInt(), 0);

        // Stored: the sheet closes and the list shows it.
        app.exec(QStringLiteral("DROP TRIGGER fail_vault_transactions"));
        press(app, QStringLiteral("saveExpenseButton"));
        QTRY_VERIFY(!app.topDialog());
        QCOMPARE(app.scalar(QStringLiteral("SELECT amount FROM expenses")).toDouble(), 120.5);
        // The same sum is stored twice with opposite signs: 120.5 as the expense and -120.5 as
        // money leaving the vault.
        QCOMPARE(app.scalar(QStringLiteral("SELECT amount FROM vault_transactions")).toDouble(), -120.5);
        QVERIFY(loaded<FinanceController>(app));
        QTRY_COMPARE(app.item(QStringLiteral("expenseList"))->property("count").toInt(), 1);
        QTRY_COMPARE(textOf(app, QStringLiteral("expenseTitle")), QStringLiteral("فاتورة كهرباء"));
        QCOMPARE(c->totalFilteredExpensesAmount(), 120.5);
    }

    // Every printout of both screens opens its preview, as its button does.
    void printoutsOpenTheirPreviews_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("page"); // the A4 preview page, else the thermal preview dialog
        QTest::newRow("vault report") << "VaultView"
                                      << "reportButton" << true;
        QTest::newRow("entry A5 voucher") << "VaultView"
                                          << "a4Button" << true;
        QTest::newRow("entry thermal voucher") << "VaultView"
                                               << "thermalButton" << false;
        QTest::newRow("expenses report") << "ExpensesView"
                                         << "reportButton" << true;
        QTest::newRow("expense A5 voucher") << "ExpensesView"
                                            << "a4Button" << true;
        QTest::newRow("expense thermal voucher") << "ExpensesView"
                                                 << "thermalButton" << false;
    }
    void printoutsOpenTheirPreviews()
    {
        QFETCH(QString, view);
        QFETCH(QString, button);
        QFETCH(bool, page);
        RootView& app = m_root.fresh(shop());
        QQuickItem* screen = openScreen(app, view);
        QVERIFY(screen);
        QTRY_VERIFY(app.shown(button));
        // Read before the click, so the preview page can be told by one more page on the stack.
        const int depth = app.pageDepth();
        app.click(button);
        if (page) {
            QTRY_COMPARE(app.pageDepth(), depth + 1);
            QVERIFY(app.waitForPages());
            QVERIFY(app.currentPage() != screen);
        } else {
            QVERIFY(app.waitForDialog(5000));
            // The dialog may open while the voucher is still being made; waiting for the end lets
            // a late error arrive before the notice is checked.
            QTRY_VERIFY(!finance(app)->isPrintingVoucher());
        }
        QVERIFY(app.waitForLayout());
        // Only an error notice that is showing counts as a failure; another kind of notice is
        // allowed.
        const bool failed =
            AppSnackbar::instance().isShowing() && AppSnackbar::instance().title() == QStringLiteral("خطأ");
        QVERIFY2(!failed, qPrintable(AppSnackbar::instance().message()));
    }

    void deleteFromTheCardRefundsAndConfirms()
    {
        // The shop holds one expense of 300 and its vault entry of -300, so each query below reads
        // a known row or sum. The write is waited for, so the card is there when the screen opens.
        RootView& app = m_root.fresh({.beforeFirstScreen = [](RootView& app) {
            QCoro::waitFor(app.service<DatabaseService>()->recordExpense({.title = QStringLiteral("إيجار"),
                                                                          .amount = 300,
                                                                          .date = QDateTime::currentDateTime(),
                                                                          .category = QStringLiteral("إيجار")}));
        }});
        QVERIFY(openScreen(app, QStringLiteral("ExpensesView")));
        QTRY_VERIFY(app.shown(QStringLiteral("deleteButton")));
        app.click(QStringLiteral("deleteButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("confirmButton")));

        // GIVEN the refund cannot be written: the error, and the expense stays.
        failInserts(app, QStringLiteral("vault_transactions"));
        // Confirming needs a new vault entry for the refund, and that insert is what the trigger
        // stops.
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QVERIFY(AppSnackbar::instance().message().contains(QStringLiteral("disk I/O error")));
        QVERIFY(loaded<FinanceController>(app));
        QCOMPARE(app.scalar(QStringLiteral("SELECT is_deleted FROM expenses")).toInt(), 0);
        // Still -300: neither half of the deletion was kept, neither the archive mark nor the
        // refund.
        QCOMPARE(app.scalar(QStringLiteral("SELECT SUM(amount) FROM vault_transactions")).toDouble(), -300.0);
        // The success dialog must not follow a failed deletion.
        QVERIFY(!app.shown(QStringLiteral("okButton")));
        QTRY_VERIFY(app.shown(QStringLiteral("deleteButton")));
        // The first confirmation is gone, and its buttons with it.
        QTRY_COMPARE(app.openDialogs(), 0);
        // The second round waits for a button of this name again, and one left over from the first
        // dialog would end that wait too soon.
        QTRY_VERIFY(!app.item(QStringLiteral("confirmButton")));

        // WHEN it can again THEN archived, refunded once, confirmed.
        app.exec(QStringLiteral("DROP TRIGGER fail_vault_transactions"));
        AppSnackbar::instance().dismiss();
        app.click(QStringLiteral("deleteButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(QStringLiteral("confirmButton")));
        app.click(QStringLiteral("confirmButton"));
        // The deletion's own success dialog, once the write is stored.
        QTRY_VERIFY(app.shown(QStringLiteral("okButton")));
        QVERIFY(loaded<FinanceController>(app));
        QTRY_COMPARE(app.scalar(QStringLiteral("SELECT is_deleted FROM expenses")).toInt(), 1);
        // The refund is an entry of its own, added to the first: -300 + 300 = 0. A refund written
        // twice would leave 300.
        QCOMPARE(app.scalar(QStringLiteral("SELECT SUM(amount) FROM vault_transactions")).toDouble(), 0.0);
        // The archived expense is still in the table but no longer listed, so the screen counts as
        // empty.
        QTRY_VERIFY(app.shown(QStringLiteral("emptyState")));
    }
};

namespace {

// Shows one screen (and one of its sheets) until the window is closed.
int showScreen()
{
    const QString which = qEnvironmentVariable("MERVATO_FINANCE_SHOW");
    // Only the value 1 turns the dark theme on; an unset variable reads as 0.
    RootView::Options options = shop(qEnvironmentVariableIntValue("MERVATO_FINANCE_DARK") == 1);
    // Without the hook nothing fills the shop, and the screen opens on an empty database.
    if (qEnvironmentVariableIntValue("MERVATO_FINANCE_EMPTY") == 1)
        options.beforeFirstScreen = nullptr;
    RootView app(options);
    // These names open the vault screen. Any other value, also a misspelt or empty one, opens the
    // expenses screen.
    static const QStringList vaultOnes{"vault", "income", "filter", "range", "details", "report", "voucher"};
    const bool vault = vaultOnes.contains(which);
    QQuickItem* view = openScreen(app, vault ? QStringLiteral("VaultView") : QStringLiteral("ExpensesView"));
    if (!view)
        return 1;
    FinanceController* c = finance(app);
    // first() must not be called on an empty list, so an empty shop uses a blank expense for the
    // edit, delete and voucher choices.
    const ExpenseModel first = c->filteredExpenseList().isEmpty() ? ExpenseModel{} : c->filteredExpenseList().first();
    // A name without a branch here, such as "vault" or "expenses", shows the bare screen.
    // "voucher" prints the entry at index 3, which in the filled year, newest first, is today's
    // expense after the three sales; in a shorter list value() gives a blank entry.
    if (which == QLatin1String("income"))
        call(view, "openAddIncome");
    else if (which == QLatin1String("filter"))
        call(view, "openDateFilter");
    else if (which == QLatin1String("range"))
        call(view, "openCustomRange");
    else if (which == QLatin1String("details"))
        call(view, "openBalanceDetails");
    else if (which == QLatin1String("add"))
        call(view, "_showAddExpenseBottomSheet");
    else if (which == QLatin1String("edit"))
        call(view, "_showEditExpenseBottomSheet", first);
    else if (which == QLatin1String("month"))
        call(view, "_showMonthPicker");
    else if (which == QLatin1String("year"))
        call(view, "_showYearPicker");
    else if (which == QLatin1String("delete"))
        call(view, "_confirmDelete", first);
    else if (which == QLatin1String("report"))
        c->generatePdfReport();
    else if (which == QLatin1String("voucher"))
        c->printTransactionReceipt(c->filteredTransactionList().value(3));
    else if (which == QLatin1String("expensesReport"))
        c->printFilteredExpensesReport();
    else if (which == QLatin1String("expenseVoucher"))
        c->printExpenseReceipt(first);
    // The root view is a local of this function, so it lives until the event loop ends and is torn
    // down after that.
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object and any service, so that no path is looked up in the
    // user's real folders first.
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    // A fixed 96 DPI keeps text sizes, and with them the layouts and pictures, independent of the
    // screen's own setting.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // Being set is enough, even to an empty value. The test cases are not run in this mode.
    if (qEnvironmentVariableIsSet("MERVATO_FINANCE_SHOW"))
        return showScreen();
    TestFinanceViews tc;
    // This main stands in for the one QTEST_MAIN would write, so it sets the source path itself.
    // The result of qExec becomes the exit code, 0 when every case passed.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_finance_views.moc"
