// The vault screen's figures, breakdown and log as the finance controller
// gives them, against a plain computation over a generated year of entries
// (every kind, archived ones, amounts at the threshold, entries dated after
// today), for the periods the screen offers; and the log model itself: its
// pages, its date groups and labels, and a reload that keeps what it shows.
#include "finance_fixture.h"
#include "presentation/finance/vault_log_model.h"
#include "services/data/ops_vault.h"
#include "test_support.h"

#include <QRandomGenerator>

using namespace mervato;
using financetest::at;
using financetest::Fixture;

namespace {

// One entry as the test wrote it. The id stays 0 until the database assigns one, and these records
// are the input from which the expected figures are worked out.
struct Stored {
    qint64 id = 0;
    QString type;
    double amount = 0;
    QDateTime date;
    bool archived = false;
};

// A year of the shop's movements, the same every run.
QList<Stored> fillYear(Fixture& f, int count)
{
    // Repeats act as weights: of 19 slots sale has three and expense two. The sign of the amount
    // is drawn separately, so a payment can be money in or money out. The last three types have no
    // label of their own and end up in the "other" lines.
    static const QStringList types{"sale",
                                   "sale",
                                   "sale",
                                   "payment",
                                   "add_cash",
                                   "initial_capital",
                                   "purchase_return",
                                   "expense_reversal",
                                   "expense",
                                   "expense",
                                   "purchase",
                                   "withdraw_cash",
                                   "sale_return",
                                   "return",
                                   "discount",
                                   "debt_increase",
                                   "deposit",
                                   "debt_decrease",
                                   "supplier_payment"};
    // The fixed seed makes runs repeatable, but each draw depends on the ones before it. Adding,
    // removing or reordering a draw below changes the whole data set.
    QRandomGenerator random(20250615);
    QList<Stored> out;
    for (int i = 0; i < count; ++i) {
        Stored s;
        s.type = types.at(random.bounded(int(types.size())));
        // About one entry in a hundred lands on each special amount: 0.001 and -0.001 sit exactly
        // on the threshold and are left out, 0.0011 is just above it and stays. Other amounts run
        // from -800.00 to 1199.99.
        const int pick = random.bounded(100);
        if (pick == 0)
            s.amount = 0.001;
        else if (pick == 1)
            s.amount = -0.001;
        else if (pick == 2)
            s.amount = 0.0011;
        else
            s.amount = (random.bounded(200000) - 80000) / 100.0;
        // 2025-01-01 to 2025-07-10: some after the fixed "now" of 15 June.
        s.date = at(2025, 1, 1, 0, 0).addSecs(qint64(random.bounded(190 * 24)) * 3600 + random.bounded(3600));
        s.archived = random.bounded(20) == 0;
        out.append(s);
    }
    // Written in one transaction, as the shop's history.
    auto job = f.database->db().transaction([out](SQLite::Database& c) mutable {
        // The lambda works on its own copy of the list, so the ids are set there and reach the
        // caller only through the returned value.
        for (Stored& s : out) {
            VaultTransactionModel m;
            m.title = QStringLiteral("حركة");
            m.amount = s.amount;
            m.date = s.date;
            m.type = s.type;
            // The id has to be known before the entry can be archived, so archiving is a second
            // step after the insert.
            s.id = dataops::addTransaction(c, m);
            if (s.archived)
                dataops::deleteTransaction(c, s.id);
        }
        return out;
    });
    // Replaces the drafts, whose ids are still 0, with the copy that carries the database ids.
    out = job.result();
    // Two entries in the same second: the higher id comes first.
    for (int i = 0; i < 2; ++i) {
        // Sales of 10 and 11 at 09:30 on 14 June. The 11 is written second, so it must be listed
        // before the 10. The date also falls within the one-day period.
        Stored s{0, QStringLiteral("sale"), 10.0 + i, at(2025, 6, 14, 9, 30), false};
        s.id = f.addEntry({s.type, s.amount, s.date, false});
        out.append(s);
    }
    return out;
}

// What the controller should report for one choice of period and archived setting. Count and log
// include archived entries when they are shown, income, expenses and balance never do, and balance
// ignores the period.
struct Expected {
    QList<qint64> log; // in the screen's order
    int count = 0;
    double income = 0;
    double expenses = 0;
    double balance = 0;
    // Label and sum, in the order in which the labels first occur in the sorted log.
    QList<QPair<QString, double>> income_lines;
    QList<QPair<QString, double>> expense_lines;
};

QString incomeLabel(const QString& type)
{
    // Used only for positive amounts. Anything not listed, such as a deposit, falls to the last
    // label.
    static const QHash<QString, QString> labels{{"sale", "مبيعات نقدي"},
                                                {"payment", "تحصيلات عملاء"},
                                                {"add_cash", "دخل إضافي"},
                                                {"initial_capital", "رأس المال"},
                                                {"purchase_return", "مرتجعات مشتريات نقدي"}};
    return labels.value(type, QStringLiteral("إيرادات أخرى"));
}

QString expenseLabel(const QString& type)
{
    // Used for amounts that are not positive, which is why payment has an entry here as well as
    // among the income labels. The two kinds of sale return share one label, so their amounts
    // merge into a single line.
    static const QHash<QString, QString> labels{{"payment", "دفعات موردين"},
                                                {"expense", "مصروفات عامة"},
                                                {"purchase", "مشتريات نقدي"},
                                                {"withdraw_cash", "سحوبات متنوعة"},
                                                {"sale_return", "مرتجعات مبيعات نقدي"},
                                                {"return", "مرتجعات مبيعات نقدي"}};
    return labels.value(type, QStringLiteral("مصروفات أخرى"));
}

// Adds to the line with this label or appends a new one. A list is searched instead of a hash
// because the order of first occurrence is part of what is compared.
void addLine(QList<QPair<QString, double>>& lines, const QString& label, double amount)
{
    for (auto& line : lines) {
        if (line.first == label) {
            line.second += amount;
            return;
        }
    }
    lines.append({label, amount});
}

// The cash vault's rules, written out plainly over the stored entries.
Expected plain(QList<Stored> all, bool showArchived, const QDateTime& from, const QDateTime& to, const QDateTime& now)
{
    Expected e;
    // Newest first, with the higher id first within the same second. This order decides the log,
    // the order of the date groups and the order of the breakdown lines.
    std::sort(all.begin(), all.end(),
              [](const Stored& a, const Stored& b) { return a.date != b.date ? a.date > b.date : a.id > b.id; });
    QList<Stored> loaded;
    for (const Stored& s : all) {
        // The comparison is strict, so an amount of exactly 0.001 either way is dropped before
        // anything is counted, the balance included.
        if (std::abs(s.amount) > 0.001 && (showArchived || !s.archived))
            loaded.append(s);
    }
    QList<Stored> log;
    for (const Stored& s : loaded) {
        // The period applies only when both ends are set; with one end missing, all entries count.
        if (from.isValid() && to.isValid()) {
            const QDateTime start = from.date().startOfDay();
            // Only the dates of the two ends matter. A period ending 31 March 06:00 runs up to,
            // but not including, 1 April 00:00. If from is after to, no entry can pass and the log
            // is empty.
            const QDateTime end = to.date().startOfDay().addSecs(86400);
            if (s.date < start || s.date >= end)
                continue;
        }
        // These two types appear neither in the log nor in any figure.
        if (s.type == QLatin1String("discount") || s.type == QLatin1String("debt_increase"))
            continue;
        log.append(s);
    }
    for (const Stored& s : log) {
        // Archived entries that are shown stay in the log and in the breakdown lines below, but do
        // not change the totals.
        if (!s.archived) {
            // Both types lower expenses instead of raising income. A purchase return of 30 takes
            // 30 off expenses, yet the breakdown below still lists it as an income line of 30.
            if (s.type == QLatin1String("expense_reversal") || s.type == QLatin1String("purchase_return"))
                e.expenses -= s.amount;
            else if (s.amount > 0)
                e.income += s.amount;
            else
                e.expenses += std::abs(s.amount);
        }
        // A reversal is netted against general expenses: an expense of -100 and a reversal of 40
        // leave 60 on that line.
        if (s.type == QLatin1String("expense_reversal"))
            addLine(e.expense_lines, QStringLiteral("مصروفات عامة"), -s.amount);
        else if (s.amount > 0)
            addLine(e.income_lines, incomeLabel(s.type), s.amount);
        else
            addLine(e.expense_lines, expenseLabel(s.type), std::abs(s.amount));
    }
    // Runs over the loaded entries and not the log, so the balance is the same whatever period is
    // chosen.
    for (const Stored& s : loaded) {
        if (!s.archived && s.type != QLatin1String("discount") && s.type != QLatin1String("debt_increase"))
            e.balance += s.amount;
    }
    e.count = int(log.size());
    // The screen shows one block per date group, in the order the groups
    // first occur.
    QStringList groups;
    // Grouping can move entries away from strict date order. An entry dated after today shares its
    // group with those two to six days back, so that whole block can come before today's. The
    // grouping function is the model's own; dateGroups() checks it separately.
    QHash<QString, QList<qint64>> members;
    for (const Stored& s : log) {
        const QString g = VaultLogModel::dateGroup(s.date, now);
        if (!members.contains(g))
            groups.append(g);
        members[g].append(s.id);
    }
    for (const QString& g : groups)
        e.log << members.value(g);
    return e;
}

QList<qint64> loadAll(FinanceController* finance)
{
    VaultLogModel* model = finance->filteredTransactionsModel();
    // The limit ends the loop if the model never becomes complete; the comparison of ids then
    // fails instead of the test hanging.
    for (int i = 0; i < 1000 && !model->complete(); ++i) {
        // A page asked for by the model checker may be on its way.
        if (model->loadingMore())
            QTest::qWait(5);
        else
            QCoro::waitFor(model->fetchMoreTask());
    }
    QList<qint64> ids;
    for (const VaultTransactionModel& e : model->entries())
        ids << *e.id;
    return ids;
}

bool near(double a, double b)
{
    // Sums of many doubles differ slightly with the order of adding, so the tolerance grows with
    // the expected value: 0.05 for 50000, and 0.000001 for anything up to 1. Above 1000 it exceeds
    // the 0.001 threshold, so a wrongly kept threshold entry shows in the count and ids, not here.
    return std::abs(a - b) < 1e-6 * std::max(1.0, std::abs(b));
}

bool nearLines(const QList<QPair<QString, double>>& a, const QList<QPair<QString, double>>& b)
{
    // Checking the size first keeps the indexing below in range. Labels must match exactly and in
    // the same order; only the amounts have a tolerance.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].first != b[i].first || !near(a[i].second, b[i].second))
            return false;
    }
    return true;
}

} // namespace

class TestFinanceLedger : public QObject {
    Q_OBJECT

private slots:
    // The snackbar is a single shared instance, so a message left by one test would otherwise
    // still be there in the next.
    void init() { AppSnackbar::instance().dismiss(); }

    void yearOfEntries_data()
    {
        QTest::addColumn<bool>("showArchived");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        // An invalid date stands for an open end.
        const QDateTime none;
        for (const bool archived : {false, true}) {
            const char* a = archived ? "archived shown" : "archived hidden";
            QTest::addRow("all time, %s", a) << archived << none << none;
            // The hours are deliberately off midnight: entries from before 18:00 on 1 March and
            // after 06:00 on 31 March still belong to the period.
            QTest::addRow("March, %s", a) << archived << at(2025, 3, 1, 18) << at(2025, 3, 31, 6);
            QTest::addRow("the last 7 days, %s", a) << archived << at(2025, 6, 9, 14) << at(2025, 6, 15, 14);
            QTest::addRow("one day, %s", a) << archived << at(2025, 6, 14) << at(2025, 6, 14);
            QTest::addRow("from after to, %s", a) << archived << at(2025, 6, 14) << at(2025, 6, 1);
            QTest::addRow("one end only, %s", a) << archived << at(2025, 6, 14) << none;
        }
    }
    void yearOfEntries()
    {
        QFETCH(bool, showArchived);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        Fixture f;
        // The same fixed time is passed to plain() below, so both sides put entries into the same
        // date groups.
        f.fixedNow = at(2025, 6, 15, 14, 0);
        const QList<Stored> stored = fillYear(f, 1500);
        f.settings->toggleShowDeletedTransactions(showArchived);
        f.startFinance();
        f.filterPeriod(from, to);

        const Expected e = plain(stored, showArchived, from, to, *f.fixedNow);
        QVERIFY2(near(f.finance->periodIncome(), e.income),
                 qPrintable(QStringLiteral("%1 vs %2").arg(f.finance->periodIncome()).arg(e.income)));
        QVERIFY(near(f.finance->periodExpenses(), e.expenses));
        QVERIFY(near(f.finance->vaultBalance(), e.balance));
        QCOMPARE(f.finance->logCount(), e.count);
        QCOMPARE(f.finance->filteredTransactionsModel()->totalCount(), e.count);
        // Reads all remaining pages, so this checks order and content across page boundaries, not
        // just the first page.
        QCOMPARE(loadAll(f.finance), e.log);
        const BalanceDetails details = f.finance->balanceDetails();
        QVERIFY(nearLines(details.income, e.income_lines));
        QVERIFY(nearLines(details.expense, e.expense_lines));
        // Holds because reversals and purchase returns are taken off expenses: a sale of 100, an
        // expense of -40 and a reversal of 10 give income 100, expenses 30 and balance 70.
        if (!from.isValid() && !showArchived) // all time: the figures meet the cash in hand
            QVERIFY(near(f.finance->periodIncome() - f.finance->periodExpenses(), f.finance->vaultBalance()));
    }

    // The first page comes with the figures; the rest is read when asked for.
    void logIsReadAPageAtATime()
    {
        Fixture f;
        fillYear(f, 450);
        // Alone, without the model checker (which asks for more itself).
        FinanceController finance;
        finance.setClock(f.clock());
        QCoro::waitFor(finance.fetchDataTask());
        VaultLogModel* model = finance.filteredTransactionsModel();
        QCOMPARE(model->count(), VaultLogModel::kPageSize);
        QVERIFY(model->canFetchMore({}));
        QCoro::waitFor(model->fetchMoreTask());
        QCOMPARE(model->count(), 2 * VaultLogModel::kPageSize);
        QCOMPARE(model->totalCount(), finance.logCount());
        // Makes sure a third page remains. If the page size grows, the 450 entries above must grow
        // too, since archived, threshold and discount entries do not count towards the log.
        QVERIFY(model->totalCount() > 2 * VaultLogModel::kPageSize);
    }

    // A reload after a write reads the log as far as it was shown and puts
    // the new entry at the top without resetting the list.
    void reloadInsertsNewEntriesAtTheTop()
    {
        Fixture f;
        // Later than every generated entry, so the one added below is the newest and belongs in
        // row 0.
        f.fixedNow = at(2025, 7, 20, 14, 0);
        fillYear(f, 250);
        f.startFinance();
        VaultLogModel* model = f.finance->filteredTransactionsModel();
        // A second page is read so that the reload has more than the first page to preserve.
        QCoro::waitFor(model->fetchMoreTask());
        const int shown = model->count();
        const qint64 firstBefore = *model->entries().first().id;
        // The spies are created after the initial load, so only signals from the reload are
        // counted.
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        const qint64 newest = f.addEntry({"sale", 75, at(2025, 7, 20, 13, 59)});
        f.reload();
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        // The second argument of rowsInserted is the first inserted row.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(*model->entries().at(0).id, newest);
        QCOMPARE(*model->entries().at(1).id, firstBefore);
        // A row went in at the top, yet the count is unchanged: the reload shows as many entries
        // as before, not one more.
        QCOMPARE(model->count(), shown);
    }

    // With entries dated after today listed first, today's new entry goes in
    // after them, still without a reset.
    void reloadInsertsWhereTheEntryBelongs()
    {
        Fixture f;
        // Generated entries run into July, so some lie after this date and are listed ahead of
        // today's.
        f.fixedNow = at(2025, 6, 15, 14, 0);
        const QList<Stored> stored = fillYear(f, 250);
        f.startFinance();
        VaultLogModel* model = f.finance->filteredTransactionsModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        const qint64 today = f.addEntry({"sale", 75, at(2025, 6, 15, 13, 59)});
        f.reload();
        QCOMPARE(resets.count(), 0);
        const QList<qint64> shown = loadAll(f.finance);
        QList<Stored> all = stored;
        all.append({today, QStringLiteral("sale"), 75, at(2025, 6, 15, 13, 59), false});
        QCOMPARE(shown, plain(all, false, {}, {}, *f.fixedNow).log);
        // Rules out both a missing entry, for which indexOf gives -1, and one placed at the very
        // top.
        QVERIFY(shown.indexOf(today) > 0);
    }

    void dateGroups_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("group");
        // Now: Wednesday 15 January 2025, 14:00.
        QTest::newRow("today") << at(2025, 1, 15, 0, 0) << "اليوم";
        // Calendar days decide, not elapsed hours: this is only 14 hours and one minute before
        // now.
        QTest::newRow("yesterday") << at(2025, 1, 14, 23, 59) << "أمس";
        QTest::newRow("two days back") << at(2025, 1, 13) << "هذا الأسبوع";
        QTest::newRow("six days back, last month") << at(2025, 1, 9) << "هذا الأسبوع";
        // The week's group ends at six days back; from the seventh the month decides.
        QTest::newRow("seven days back, this month") << at(2025, 1, 8) << "هذا الشهر";
        QTest::newRow("an earlier month") << at(2024, 12, 31) << "2024/12";
        QTest::newRow("a day after today") << at(2025, 2, 20) << "هذا الأسبوع";
    }
    void dateGroups()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, group);
        QCOMPARE(VaultLogModel::dateGroup(date, at(2025, 1, 15, 14, 0)), group);
    }

    void labels_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail");
        // The text before the colon selects the label and the text after it becomes the detail
        // line.
        QTest::newRow("expense") << "مصروف: كهرباء المحل" << false << "صرف مصروفات"
                                 << "كهرباء المحل";
        QTest::newRow("cancelled expense") << "إلغاء مصروف: كهرباء" << false << "استرداد قيمة مصروف"
                                           << "كهرباء";
        QTest::newRow("expense adjustment") << "تسوية تعديل مصروف: إيجار" << false << "صرف مصروفات"
                                            << "إيجار";
        QTest::newRow("sale unchanged") << "عملية بيع #15" << false << "عملية بيع #15"
                                        << "";
        // Without a colon there is no detail, and the rest of the title gives way to the general
        // label.
        QTest::newRow("withdrawal") << "سحب للمالك" << false << "سحب نقدي"
                                    << "";
        QTest::newRow("deposit") << "إيداع من البنك" << false << "إيداع نقدي"
                                 << "";
        QTest::newRow("only the second piece is shown") << "أ: ب : ج" << false << "أ"
                                                        << "ب";
        // Only spaces follow the colon, so the detail is trimmed down to nothing.
        QTest::newRow("empty detail is none") << "دفعة:  " << false << "دفعة"
                                              << "";
        QTest::newRow("archived") << "عملية بيع #3" << true << "عملية بيع #3 (ملغاة)"
                                  << "";
    }
    void labels()
    {
        QFETCH(QString, title);
        QFETCH(bool, archived);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        // Only the label depends on the archived flag; the detail comes from the title alone.
        QCOMPARE(VaultLogModel::displayLabel(title, archived), label);
        QCOMPARE(VaultLogModel::detailLine(title), detail);
    }
};

MERVATO_TEST_MAIN(TestFinanceLedger)
#include "tst_finance_ledger.moc"
