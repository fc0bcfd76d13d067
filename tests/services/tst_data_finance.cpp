// The finance operations of the real data service on a fresh database file:
// the expense writes with their vault entries (each all or nothing), and the
// cash-vault ledger read the way the vault screen reads it (kinds summed
// over a span, the log a page at a time, the index it reads).
#include "data_test_helpers.h"
#include "services/data/ops_finance.h"
#include "test_support.h"

using namespace mervato;
using datatest::await;

namespace {

// The year is fixed at 2025 and the hour defaults to noon, so at(3, 15) is 15 March 2025, 12:00
// local time. There is no part below a minute, so a date kept in whole seconds compares equal when
// it is read back.
QDateTime at(int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(2025, month, day), QTime(hour, minute));
}

// Fills the four fields a user enters and leaves the rest at the model's defaults. The tests take
// the id and the sync id from what the service gives back, not from this model.
ExpenseModel expense(const QString& title, double amount, const QDateTime& date, const QString& category)
{
    ExpenseModel e;
    e.title = title;
    e.amount = amount;
    e.date = date;
    e.category = category;
    return e;
}

// Every stored column of a table, row by row: what "nothing changed" is
// compared by.
QString tableText(testsupport::ServiceFixture& f, const QString& table)
{
    // The table name is captured by value, so the job holds its own copy however long it waits to
    // run.
    auto job = f.database->db().run([table](SQLite::Database& c) {
        QStringList rows;
        // A table name cannot be bound as a parameter, so it is put into the text. SELECT * takes
        // in columns added later without a change here, and the rowid order keeps two readings of
        // the same rows comparable.
        db::forEachRow(c, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table), {},
                       [&](const SQLite::Statement& st) {
                           QStringList cells;
                           for (int i = 0; i < st.getColumnCount(); ++i)
                               cells << QString::fromUtf8(st.getColumn(i).getText());
                           rows << cells.join(QLatin1Char('|'));
                       });
        return rows.join(QLatin1Char('\n'));
    });
    return job.result();
}

// Joins the text of the three tables an expense write can touch. The "--" lines between them keep
// a row of one table from being read as a row of the next.
QString everything(testsupport::ServiceFixture& f)
{
    return tableText(f, QStringLiteral("expenses")) + QStringLiteral("\n--\n")
        + tableText(f, QStringLiteral("vault_transactions")) + QStringLiteral("\n--\n")
        + tableText(f, QStringLiteral("categories"));
}

// Live entries, oldest first.
QList<VaultTransactionModel> entries(testsupport::ServiceFixture& f)
{
    // The list is read newest first and turned round, so written[0] in the tests is the entry made
    // by the original expense and later indexes are its adjustments or its refund.
    QList<VaultTransactionModel> all = await(f.database->getTransactions());
    std::reverse(all.begin(), all.end());
    return all;
}

// Adds an entry through the service and returns its id. The amount is stored with the sign the
// caller gives, so expenses are passed as negative numbers. An archived entry is first added live
// and then deleted through the service, which is how it gets its flag.
qint64 addEntry(testsupport::ServiceFixture& f, const QString& type, double amount, const QDateTime& date,
                bool archived = false, const QString& title = QStringLiteral("حركة"))
{
    VaultTransactionModel m;
    m.title = title;
    m.amount = amount;
    m.date = date;
    m.type = type;
    const qint64 id = *testsupport::doneValue(await(f.database->addTransaction(m))).id;
    if (archived)
        testsupport::doneValue(await(f.database->deleteTransaction(id)));
    return id;
}

// Window bounds and the reorder mark are plain epoch seconds, while the models carry QDateTime, so
// dates pass through here before they go into a request.
qint64 seconds(const QDateTime& d)
{
    return d.toSecsSinceEpoch();
}

// Keeps the order of the list, so comparing two results checks the order of the entries as well as
// which ones are there.
QList<qint64> idsOf(const QList<VaultTransactionModel>& list)
{
    QList<qint64> out;
    for (const VaultTransactionModel& e : list)
        out << *e.id;
    return out;
}

// Makes every later statement of the given kind on the table fail with "disk is full". ABORT
// undoes the failing statement alone and leaves the transaction open, so rows written by earlier
// statements go away only if the service rolls back. Call it after the set-up rows are written, or
// those fail too.
void failWrites(testsupport::ServiceFixture& f, const QString& table, const QString& event)
{
    f.exec(QStringLiteral("CREATE TRIGGER fail_%1_%2 BEFORE %2 ON %1 BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
               .arg(table, event));
}

} // namespace

// Each test opens its own ServiceFixture, so rows, ids and triggers do not carry over from one
// test or data row to the next. A slot named with _data feeds the slot of the same name, one run
// for each row.
class TestDataFinance : public QObject {
    Q_OBJECT

private slots:
    // ---- expense writes --------------------------------------------------------------
    void recordExpense_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("category");
        // Whether a vault entry is expected. It follows the amount alone: the zero row has a
        // category and a date like the others and still gets no entry.
        QTest::addColumn<bool>("entry");
        QTest::newRow("paid: entry of minus the amount") << 120.5 << at(3, 15, 10) << "كهرباء" << true;
        QTest::newRow("dated next month: entry on that date") << 60.0 << at(4, 20, 8) << "إيجار" << true;
        QTest::newRow("zero: no entry") << 0.0 << at(3, 15) << "عام" << false;
        QTest::newRow("empty category stored empty, no category row") << 30.0 << at(3, 15) << "" << true;
    }
    // Checks one write from three sides: the model given back, the expense read again with its
    // category row, and the vault. The entry is the expense with its sign turned, so 120.5 paid
    // gives an entry of -120.5 on the expense's own date.
    void recordExpense()
    {
        QFETCH(double, amount);
        QFETCH(QDateTime, date);
        QFETCH(QString, category);
        QFETCH(bool, entry);
        testsupport::ServiceFixture f;
        const WriteResult<ExpenseModel> added =
            await(f.database->recordExpense(expense(QStringLiteral("فاتورة"), amount, date, category)));
        QVERIFY2(added.isDone(), qPrintable(added.text()));
        QVERIFY(added.value().id && added.value().syncId);
        // What is given back is what is stored.
        const QList<ExpenseModel> stored = await(f.database->getExpenses());
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().id, added.value().id);
        QCOMPARE(stored.first().syncId, added.value().syncId);
        QCOMPARE(stored.first().amount, amount);
        QCOMPARE(stored.first().date, date);
        QCOMPARE(stored.first().category, category);
        // Counts all expense categories, not just the one named, so it also relies on a fresh file
        // having none. The zero amount still stores its category; the empty one adds no row.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM categories WHERE type = 'expense'")).toInt(),
                 category.isEmpty() ? 0 : 1);

        const QList<VaultTransactionModel> written = entries(f);
        QCOMPARE(written.size(), entry ? 1 : 0);
        if (entry) {
            QCOMPARE(written[0].title, QStringLiteral("مصروف: فاتورة"));
            QCOMPARE(written[0].amount, -amount);
            QCOMPARE(written[0].date, date);
            QCOMPARE(written[0].type, QStringLiteral("expense"));
            // An expense entry belongs to no person, so it cannot enter the balance of a customer
            // or supplier.
            QVERIFY(!written[0].notes && !written[0].personId);
        }
    }

    // The adjustment is taken from the amount as stored: two edits made from
    // the same stale copy count each change once.
    void changeExpenseAdjustsFromStoredAmount_data()
    {
        QTest::addColumn<QList<double>>("edits");
        // The i-th adjustment is compared with the date of the i-th edit, so a row must not place
        // an edit that yields no entry before one that does. "types" runs parallel to this list.
        QTest::addColumn<QList<double>>("adjustments");
        QTest::addColumn<QStringList>("types");
        QTest::newRow("larger: expense entry") << QList<double>{150} << QList<double>{-50} << QStringList{"expense"};
        QTest::newRow("smaller: reversal") << QList<double>{60} << QList<double>{40} << QStringList{"expense_reversal"};
        QTest::newRow("same amount: no entry") << QList<double>{100} << QList<double>{} << QStringList{};
        // The second edit shows the difference. The stored amount goes 100, 150, 120, so the
        // entries are -50 and +30 and the cash ends at -100 - 50 + 30 = -120. Measured from the
        // stale 100, the second entry would be -20 and the cash -170.
        QTest::newRow("two edits of one stale copy")
            << QList<double>{150, 120} << QList<double>{-50, 30} << QStringList{"expense", "expense_reversal"};
    }
    void changeExpenseAdjustsFromStoredAmount()
    {
        QFETCH(QList<double>, edits);
        QFETCH(QList<double>, adjustments);
        QFETCH(QStringList, types);
        testsupport::ServiceFixture f;
        // Taken once and not read again between the edits, so from the second edit on it is out of
        // date. Just its id and sync id are used below.
        const ExpenseModel stale =
            await(f.database->recordExpense(expense(QStringLiteral("إيجار"), 100, at(3, 1), QStringLiteral("عام"))))
                .value();
        for (int i = 0; i < edits.size(); ++i) {
            // The expense's new date (2 March) and the moment of the edit (20 March or later,
            // 16:00) are kept apart on purpose: the adjustment must carry the moment of the edit,
            // as the check on e.date below shows.
            dataops::ExpenseEdit edit{.title = QStringLiteral("إيجار المحل"),
                                      .amount = edits[i],
                                      .date = at(3, 2),
                                      .category = QStringLiteral("محل"),
                                      .changedAt = at(3, 20 + i, 16)};
            const WriteResult<dataops::ExpenseChange> changed = await(f.database->changeExpense(*stale.id, edit));
            QVERIFY2(changed.isDone(), qPrintable(changed.text()));
            QCOMPARE(changed.value().expense.amount, edits[i]);
            QCOMPARE(changed.value().expense.title, QStringLiteral("إيجار المحل"));
            QCOMPARE(changed.value().expense.syncId, stale.syncId);
        }
        const QList<VaultTransactionModel> written = entries(f);
        // One entry from the original expense plus one for each change of amount. An edit that
        // leaves the amount at 100 adds nothing, though it still changes title, date and category.
        QCOMPARE(written.size(), 1 + adjustments.size());
        QCOMPARE(written[0].amount, -100.0); // the first entry is never rewritten
        double cash = -100;
        for (int i = 0; i < adjustments.size(); ++i) {
            const VaultTransactionModel& e = written[1 + i];
            QCOMPARE(e.title, QStringLiteral("تسوية تعديل مصروف: إيجار المحل"));
            QCOMPARE(e.amount, adjustments[i]);
            QCOMPARE(e.type, types[i]);
            QCOMPARE(e.date, at(3, 20 + i, 16));
            cash += e.amount;
        }
        // The expense's cash effect is the sum of its entries.
        QCOMPARE(cash, -edits.last());
        QCOMPARE(f.scalar(QStringLiteral("SELECT category FROM expenses")).toString(), QStringLiteral("محل"));
        // In the row with two edits both name the same category, and it must still be stored once.
        QCOMPARE(
            f.scalar(QStringLiteral("SELECT COUNT(*) FROM categories WHERE name = 'محل' AND type = 'expense'")).toInt(),
            1);
    }

    void archiveRefundsOnce_data()
    {
        QTest::addColumn<double>("amount");
        QTest::newRow("paid expense") << 120.0;
        QTest::newRow("zero: archived, no refund") << 0.0;
    }
    // Archives the same expense twice and follows the money. For 120 the vault holds -120 and
    // +120, which cancel out; for zero there was no entry to begin with and none is added.
    void archiveRefundsOnce()
    {
        QFETCH(double, amount);
        testsupport::ServiceFixture f;
        const ExpenseModel stored =
            await(f.database->recordExpense(expense(QStringLiteral("كهرباء"), amount, at(3, 1), QStringLiteral("عام"))))
                .value();
        // The time passed in, not the expense's own date, dates the refund: the entry falls on 18
        // March although the expense is of 1 March.
        const WriteResult<dataops::ExpenseArchive> first = await(f.database->archiveExpense(*stored.id, at(3, 18, 9)));
        QVERIFY2(first.isDone(), qPrintable(first.text()));
        QVERIFY(first.value().archived);
        QCOMPARE(first.value().refund, amount);
        // A second delete (a stale card) refunds nothing more.
        const WriteResult<dataops::ExpenseArchive> second = await(f.database->archiveExpense(*stored.id, at(3, 19)));
        // Archiving again is a finished write that did nothing, not a failure: the result is done,
        // with archived false and a refund of zero.
        QVERIFY2(second.isDone(), qPrintable(second.text()));
        QVERIFY(!second.value().archived);
        QCOMPARE(second.value().refund, 0.0);

        // The row stays in the table with its flag set and is left out of the list of expenses.
        QCOMPARE(f.scalar(QStringLiteral("SELECT is_deleted FROM expenses")).toInt(), 1);
        QVERIFY(await(f.database->getExpenses()).isEmpty());
        const QList<VaultTransactionModel> written = entries(f);
        QCOMPARE(written.size(), amount > 0 ? 2 : 0);
        if (amount > 0) {
            QCOMPARE(written[1].title, QStringLiteral("إلغاء مصروف: كهرباء"));
            QCOMPARE(written[1].amount, amount);
            QCOMPARE(written[1].type, QStringLiteral("expense_reversal"));
            QCOMPARE(written[1].date, at(3, 18, 9));
            QCOMPARE(written[0].amount + written[1].amount, 0.0);
        }
        // An archived expense is not edited.
        const WriteResult<dataops::ExpenseChange> edit = await(f.database->changeExpense(
            *stored.id, {.title = QStringLiteral("x"), .amount = 5, .date = at(3, 1), .changedAt = at(3, 20)}));
        QCOMPARE(edit.failedText(), QStringLiteral("المصروف غير موجود أو محذوف"));
        // An id with no row fails, unlike an id whose row is already archived. The text is the
        // same one an edit of an archived expense gives.
        const WriteResult<dataops::ExpenseArchive> missing = await(f.database->archiveExpense(9999, at(3, 20)));
        QCOMPARE(missing.failedText(), QStringLiteral("المصروف غير موجود أو محذوف"));
    }

    // A write that fails at any step leaves every table as it was.
    void failureHalfwayChangesNothing_data()
    {
        // Names the service call to make; table and event name the statement that is made to fail
        // during it.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("event");
        QTest::newRow("add: the entry fails after the row") << "add"
                                                            << "vault_transactions"
                                                            << "INSERT";
        QTest::newRow("add: the category fails after the row") << "add"
                                                               << "categories"
                                                               << "INSERT";
        // This trigger stops the UPDATE of the expense itself, so the adjustment entry must not be
        // left in the vault without the new amount beside it.
        QTest::newRow("edit: the row fails after the adjustment") << "edit"
                                                                  << "expenses"
                                                                  << "UPDATE";
        QTest::newRow("edit: the category fails after the row") << "edit"
                                                                << "categories"
                                                                << "INSERT";
        QTest::newRow("delete: the refund fails after archiving") << "delete"
                                                                  << "vault_transactions"
                                                                  << "INSERT";
    }
    void failureHalfwayChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, table);
        QFETCH(QString, event);
        testsupport::ServiceFixture f;
        // Stored before the trigger exists, so the edit and the delete have a real expense, with
        // its entry and its category, to work on.
        const ExpenseModel stored =
            await(f.database->recordExpense(expense(QStringLiteral("إيجار"), 100, at(3, 1), QStringLiteral("عام"))))
                .value();
        // Taken after the set-up and before the trigger. The trigger is part of the schema and not
        // a row of the three tables, so adding it does not alter this text.
        const QString before = everything(f);
        failWrites(f, table, event);
        QString error;
        if (operation == QLatin1String("add")) {
            // The category must be a new one: a name already stored might need no INSERT, and then
            // the category trigger would have nothing to stop.
            error = await(f.database->recordExpense(
                              expense(QStringLiteral("كهرباء"), 50, at(3, 2), QStringLiteral("فواتير جديدة"))))
                        .failedText();
        } else if (operation == QLatin1String("edit")) {
            // Both the amount (100 to 150) and the category are new, so the edit has an
            // adjustment, a row and a category to write, and each failing step is reached.
            error = await(f.database->changeExpense(*stored.id,
                                                    {.title = QStringLiteral("إيجار"),
                                                     .amount = 150,
                                                     .date = at(3, 1),
                                                     .category = QStringLiteral("فئة جديدة"),
                                                     .changedAt = at(3, 5)}))
                        .failedText();
        } else {
            error = await(f.database->archiveExpense(*stored.id, at(3, 5))).failedText();
        }
        QVERIFY(!error.isEmpty());
        // Looks for the trigger's own text, so a refusal for some other reason, such as an expense
        // not found, does not pass for the planned failure.
        QVERIFY2(error.contains(QStringLiteral("disk is full")), qPrintable(error));
        QCOMPARE(everything(f), before);
    }

    // ---- the ledger ---------------------------------------------------------------------
    // Pages read one after another give the whole log once, in order,
    // through every segment; entries of the same second go highest id first.
    void logPagesReadTheWholeLogOnce()
    {
        // Month, day and hour run in cycles of 5, 28 and 3, so the entries are added far out of
        // date order. Days stop at 28 to stay valid in February, and each 17th entry, starting
        // with the first, is archived.
        testsupport::ServiceFixture f;
        for (int i = 0; i < 230; ++i)
            addEntry(f, QStringLiteral("sale"), 1 + i, at(1 + i % 5, 1 + i % 28, 8 + (i % 3)), i % 17 == 0);
        addEntry(f, QStringLiteral("discount"), -5, at(2, 2)); // never listed
        addEntry(f, QStringLiteral("sale"), 0.001, at(2, 2)); // never listed
        // The two windows share 1 March, 00:00, as their border and are open at the outer ends, so
        // no date falls between them or outside both.
        const dataops::VaultWindow firstHalf{std::nullopt, seconds(at(3, 1, 0, 0))};
        const dataops::VaultWindow secondHalf{seconds(at(3, 1, 0, 0)), std::nullopt};
        for (const bool archived : {false, true}) {
            // The later half is listed first, so reading the segments in turn gives the same
            // newest-first order as the whole log. With 40 entries a page, the reading has to go
            // on across the border of the segments.
            dataops::VaultLogRequest request{
                .segments = {secondHalf, firstHalf}, .includeDeleted = archived, .limit = 40};
            QList<qint64> read;
            int pages = 0;
            while (true) {
                const dataops::VaultLogPage page = await(f.database->getVaultLogPage(request));
                read << idsOf(page.entries);
                ++pages;
                // The request stays the same but for the cursor, which carries the place to go on
                // from. Without it each round would read the first page again.
                request.cursor = page.next;
                if (page.complete)
                    break;
                // 230 entries at 40 a page fill six pages, so 20 leaves ample room and ends the
                // loop if the cursor stops moving forward.
                QVERIFY(pages < 20);
            }
            const QList<VaultTransactionModel> whole = await(f.database->getVaultLog({}, archived));
            QCOMPARE(read, idsOf(whole));
            // The archived ones are i = 0, 17, 34 up to 221, which makes 14. The discount and the
            // entry of 0.001 are in neither count.
            QCOMPARE(whole.size(), archived ? 230 : 230 - 14);
            for (int i = 1; i < whole.size(); ++i) {
                const bool ordered = whole[i - 1].date > whole[i].date
                    || (whole[i - 1].date == whole[i].date && *whole[i - 1].id > *whole[i].id);
                QVERIFY(ordered);
            }
        }
    }

    // Sets entries that belong to some figures and not to others: an archived sale, a sale outside
    // the window, and a debt entry that moves no cash.
    void snapshotSumsKindsAndReadsFirstPage()
    {
        testsupport::ServiceFixture f;
        addEntry(f, QStringLiteral("sale"), 100, at(3, 10));
        addEntry(f, QStringLiteral("sale"), 50, at(3, 11), true);
        addEntry(f, QStringLiteral("expense"), -30, at(3, 12));
        addEntry(f, QStringLiteral("sale"), 7, at(2, 1));
        addEntry(f, QStringLiteral("debt_increase"), 999, at(3, 10));
        dataops::VaultSnapshotRequest request;
        // March alone: the sale of 1 February lies outside, so it is missing from the kinds and
        // the page but still part of the cash in hand, 100 - 30 + 7 = 77.
        request.window = {seconds(at(3, 1, 0, 0)), seconds(at(4, 1, 0, 0))};
        request.includeDeleted = true;
        const dataops::VaultSnapshot snapshot = await(f.database->getVaultSnapshot(request));
        // The cash in hand is of all time and of live entries only.
        QCOMPARE(snapshot.cashInHand, 77.0);
        QCOMPARE(snapshot.kinds.size(), 2);
        // Newest first: the expense (12 March), then the sales (11 March).
        QCOMPARE(snapshot.kinds[0].type, QStringLiteral("expense"));
        QCOMPARE(snapshot.kinds[0].liveSum, -30.0);
        QCOMPARE(snapshot.kinds[1].type, QStringLiteral("sale"));
        // The live sum leaves out the archived sale of 50; the listed sum takes it in because
        // includeDeleted is set, giving 150 over two entries.
        QCOMPARE(snapshot.kinds[1].liveSum, 100.0);
        QCOMPARE(snapshot.kinds[1].listedSum, 150.0);
        QCOMPARE(snapshot.kinds[1].count, qint64(2));
        QCOMPARE(snapshot.firstPage.entries.size(), 3);
        QVERIFY(snapshot.firstPage.complete);
        // With no reordering asked for, the log is read through the window itself as its one
        // segment.
        QCOMPARE(snapshot.segments, QList<dataops::VaultWindow>{request.window});
    }

    // An entry dated after the reorder mark makes the log read through the
    // given segments; without one it is read in one go.
    void snapshotReordersOnlyWithLaterEntries_data()
    {
        QTest::addColumn<bool>("later");
        QTest::newRow("an entry after the mark") << true;
        QTest::newRow("none after the mark") << false;
    }
    void snapshotReordersOnlyWithLaterEntries()
    {
        QFETCH(bool, later);
        testsupport::ServiceFixture f;
        const qint64 old = addEntry(f, QStringLiteral("sale"), 1, at(3, 1));
        const qint64 recent = addEntry(f, QStringLiteral("sale"), 2, at(3, 10));
        if (later)
            addEntry(f, QStringLiteral("expense"), -3, at(4, 5));
        dataops::VaultSnapshotRequest request;
        // The mark lies between the two sales of March and the expense of 5 April, so whether the
        // log is reordered depends on that expense alone.
        const qint64 mark = seconds(at(3, 20, 0, 0));
        request.reorderFrom = mark;
        // Older entries first, then the later ones.
        request.reorderSegments = {{std::nullopt, mark}, {mark, std::nullopt}};
        const dataops::VaultSnapshot snapshot = await(f.database->getVaultSnapshot(request));
        if (later) {
            QCOMPARE(snapshot.segments, request.reorderSegments);
            // Within the older segment the newest still comes first. The April expense, the newest
            // of all, comes last because its segment is second.
            QCOMPARE(idsOf(snapshot.firstPage.entries).mid(0, 2), (QList<qint64>{recent, old}));
            QCOMPARE(snapshot.firstPage.entries.last().amount, -3.0);
        } else {
            // A window with neither bound set stands for the whole log.
            QCOMPARE(snapshot.segments, QList<dataops::VaultWindow>{dataops::VaultWindow{}});
            QCOMPARE(idsOf(snapshot.firstPage.entries), (QList<qint64>{recent, old}));
        }
    }

    // The log's pages and the kinds' sums read the ledger index, not the table.
    void ledgerReadsUseItsIndex()
    {
        testsupport::ServiceFixture f;
        // Joins the text of all plan steps. Column 3 of EXPLAIN QUERY PLAN is the detail, where
        // SQLite names the index it uses and any sorting step.
        auto plan = [&](const QString& sql) {
            auto job = f.database->db().run([sql](SQLite::Database& c) {
                QString detail;
                db::forEachRow(c, QStringLiteral("EXPLAIN QUERY PLAN ") + sql, {}, [&](const SQLite::Statement& st) {
                    detail += QString::fromUtf8(st.getColumn(3).getText());
                });
                return detail;
            });
            return job.result();
        };
        // The statement is written out here, so the check covers the plan of this text: if the
        // service's filters or order change, change it with them.
        const QString page = plan(QStringLiteral(
            "SELECT id, title FROM vault_transactions WHERE date >= 0 AND date < 99 AND (date, id) < (5, 5) AND "
            "ABS(amount) > 0.001 AND type NOT IN ('discount', 'debt_increase') AND is_deleted <= 1 "
            "ORDER BY date DESC, id DESC LIMIT 100"));
        QVERIFY2(page.contains(QStringLiteral("idx_vault_transactions_ledger")), qPrintable(page));
        // SQLite reports a TEMP B-TREE when it has to sort. Its absence means the index already
        // yields date and id in the order the page needs, so a LIMIT can stop early.
        QVERIFY2(!page.contains(QStringLiteral("TEMP B-TREE")), qPrintable(page));
        const QString sums = plan(QStringLiteral(
            "SELECT date, id, type, amount, is_deleted FROM vault_transactions WHERE date >= 0 AND date < 99 AND "
            "ABS(amount) > 0.001 AND type NOT IN ('discount', 'debt_increase') AND is_deleted <= 1"));
        // COVERING means every column of the statement is found in the index and the table is not
        // read at all.
        QVERIFY2(sums.contains(QStringLiteral("COVERING INDEX idx_vault_transactions_ledger")), qPrintable(sums));
    }

    void latestExpenseEntry_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("archivedShown");
        QTest::addColumn<int>("match"); // index of the entry made below, -1 none
        QTest::newRow("newest of the same amount") << "كهرباء" << 120.0 << false << 1;
        QTest::newRow("within a cent") << "كهرباء" << 120.009 << false << 1;
        QTest::newRow("a cent off: none") << "كهرباء" << 120.01 << false << -1;
        QTest::newRow("title contained") << "هرب" << 120.0 << false << 1;
        QTest::newRow("letter case kept") << "Rent" << 50.0 << false << -1;
        QTest::newRow("archived only while shown") << "ماء" << 30.0 << true << 3;
        QTest::newRow("archived hidden") << "ماء" << 30.0 << false << -1;
    }
    // The amount searched for is positive, as on the expense, while the entries hold it as a
    // negative. A match needs type, part of the title and an amount less than 0.01 away: 120.009
    // finds -120, 120.01 does not.
    void latestExpenseEntry()
    {
        QFETCH(QString, title);
        QFETCH(double, amount);
        QFETCH(bool, archivedShown);
        QFETCH(int, match);
        testsupport::ServiceFixture f;
        // The order matters, because "match" is an index into this list. The last entry has the
        // title and amount of the second and is newer, but it is a sale, so it must be passed
        // over.
        const QList<qint64> ids{
            addEntry(f, QStringLiteral("expense"), -120, at(3, 1), false, QStringLiteral("مصروف: كهرباء")),
            addEntry(f, QStringLiteral("expense"), -120, at(3, 5), false, QStringLiteral("مصروف: كهرباء")),
            addEntry(f, QStringLiteral("expense"), -50, at(3, 5), false, QStringLiteral("مصروف: rent")),
            addEntry(f, QStringLiteral("expense"), -30, at(3, 6), true, QStringLiteral("مصروف: ماء")),
            addEntry(f, QStringLiteral("sale"), -120, at(3, 9), false, QStringLiteral("مصروف: كهرباء")),
        };
        const std::optional<VaultTransactionModel> found =
            await(f.database->findExpenseEntry(title, amount, archivedShown));
        if (match < 0)
            QVERIFY(!found);
        else
            QCOMPARE(found.value_or(VaultTransactionModel{}).id, std::optional<qint64>(ids[match]));
    }
};

MERVATO_TEST_MAIN(TestDataFinance)
#include "tst_data_finance.moc"
