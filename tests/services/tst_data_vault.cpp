// Cash vault, invoice titles and expenses through the real data service on a
// fresh database file.
#include "data_test_helpers.h"
#include "services/data/ops_common.h"
#include "services/data/ops_vault.h"

using namespace mervato;
using datatest::await;

// Checks how vault titles are matched to sales and purchases, and how the data service stores,
// lists, edits and archives vault entries and expenses. The two title tables put each row through
// a DatabaseService predicate and then through a key list from dataops, so both routes must give
// the same answer. Tests that touch stored rows build their own ServiceFixture, write through the
// service or with direct inserts, await each answer and read the result back. The class has no
// fields, so nothing passes from one test to the next.
class TestDataVault : public QObject {
    Q_OBJECT

private slots:
    void saleTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("invoiceNumber");
        QTest::addColumn<qint64>("saleId");
        QTest::addColumn<bool>("names");
        const std::optional<QString> none;
        // Wraps a literal so that a row can give a number that is present but empty, as num("")
        // does; that is a different case from none, where the sale has no number at all.
        const auto num = [](const char* n) { return std::optional<QString>(QString::fromUtf8(n)); };
        QTest::newRow("first form") << "عملية بيع #15" << none << qint64(15) << true;
        QTest::newRow("blanks around") << "  عملية بيع #15 \t" << none << qint64(15) << true;
        QTest::newRow("every sale prefix 1") << "عملية بيع 15" << none << qint64(15) << true;
        QTest::newRow("every sale prefix 2") << "فاتورة مبيعات #15" << none << qint64(15) << true;
        QTest::newRow("every sale prefix 3") << "فاتورة مبيعات 15" << none << qint64(15) << true;
        QTest::newRow("every sale prefix 4") << "فاتورة بيع #15" << none << qint64(15) << true;
        QTest::newRow("every sale prefix 5") << "فاتورة بيع 15" << none << qint64(15) << true;
        QTest::newRow("hyphen suffix") << "عملية بيع #15 - نقدي" << none << qint64(15) << true;
        QTest::newRow("colon suffix") << "عملية بيع #15 :ملاحظة" << none << qint64(15) << true;
        // The key is compared whole: "150" begins with "15" and still must not name sale 15.
        QTest::newRow("key 150") << "عملية بيع #150" << none << qint64(15) << false;
        // A hyphen or colon starts a suffix only when a blank stands before it, so "#15 - نقدي" is
        // accepted above while "#15-نقدي" is not.
        QTest::newRow("hyphen without blank") << "عملية بيع #15-نقدي" << none << qint64(15) << false;
        QTest::newRow("colon without blank") << "عملية بيع #15:x" << none << qint64(15) << false;
        QTest::newRow("other text after blank") << "عملية بيع #15 x" << none << qint64(15) << false;
        QTest::newRow("padded number") << "فاتورة بيع #A-7" << num(" A-7 ") << qint64(7) << true;
        // A sale that has a number still answers to its id, so both "#A-7" and "#7" name sale 7.
        QTest::newRow("padded number, id form") << "فاتورة بيع #7" << num(" A-7 ") << qint64(7) << true;
        // A number with nothing left after trimming is no key. Without that rule a title ending in
        // a bare "#" would match any sale whose number is blank.
        QTest::newRow("empty number: id only") << "عملية بيع #" << num("") << qint64(7) << false;
        QTest::newRow("blank number: id only") << "عملية بيع #  " << num("  ") << qint64(7) << false;
        // The number alone is enough: sale 2 carries number "31", so "#31" names it although its
        // id differs.
        QTest::newRow("number of another sale") << "عملية بيع #31" << num("31") << qint64(2) << true;
        QTest::newRow("purchase title") << "فاتورة شراء #15" << none << qint64(15) << false;
    }
    void saleTitles()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, invoiceNumber);
        QFETCH(qint64, saleId);
        QFETCH(bool, names);
        QCOMPARE(DatabaseService::isTransactionForSale(title, invoiceNumber, saleId), names);
        // The key index gives the same answer as the direct test.
        const QStringList keys = dataops::saleTitleKeys(title);
        const std::optional<QString> number = dataops::trimmedOrNone(invoiceNumber);
        // The key list holds what the title could refer to, and the sale matches when its id as
        // text or its trimmed number is in it. The test of number must come before the
        // dereference, as a sale may have none.
        QCOMPARE(keys.contains(QString::number(saleId)) || (number && keys.contains(*number)), names);
    }

    void purchaseTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("invoiceNumber");
        QTest::addColumn<bool>("names");
        const std::optional<QString> none;
        QTest::newRow("first form") << "فاتورة شراء #15" << none << true;
        QTest::newRow("second form") << "فاتورة شراء 15" << none << true;
        QTest::newRow("third form") << "عملية شراء #15" << none << true;
        QTest::newRow("fourth form, suffix") << " عملية شراء 15 : دفعة" << none << true;
        // This number holds a blank itself, so the key cannot simply end at the first blank: "#P 1
        // - x" has to give "P 1", with only " - x" taken as suffix.
        QTest::newRow("number form") << "فاتورة شراء #P 1 - x" << std::optional<QString>(QStringLiteral("P 1")) << true;
        QTest::newRow("sale title") << "عملية بيع #15" << none << false;
        QTest::newRow("key 150") << "فاتورة شراء #150" << none << false;
    }
    void purchaseTitles()
    {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, invoiceNumber);
        QFETCH(bool, names);
        // The purchase id is fixed at 15 for every row, which is why the table has no id column
        // and the key check below looks for "15".
        QCOMPARE(DatabaseService::isTransactionForPurchase(title, invoiceNumber, 15), names);
        const QStringList keys = dataops::purchaseTitleKeys(title);
        const std::optional<QString> number = dataops::trimmedOrNone(invoiceNumber);
        QCOMPARE(keys.contains(QStringLiteral("15")) || (number && keys.contains(*number)), names);
    }

    // Checks the titles the program writes, which use the first form of each table above. The
    // trimmed number is preferred, so " S-1 " gives "#S-1"; a missing, blank or empty number falls
    // back to the id, so " " with sale 4 gives "#4".
    void writtenTitles()
    {
        QCOMPARE(dataops::saleTransactionTitle(std::nullopt, 4), QStringLiteral("عملية بيع #4"));
        QCOMPARE(dataops::saleTransactionTitle(QStringLiteral(" "), 4), QStringLiteral("عملية بيع #4"));
        QCOMPARE(dataops::saleTransactionTitle(QStringLiteral(" S-1 "), 4), QStringLiteral("عملية بيع #S-1"));
        QCOMPARE(dataops::purchaseTransactionTitle(QStringLiteral(""), 9), QStringLiteral("فاتورة شراء #9"));
    }

    void transactionsAddListEditDelete()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 person = datatest::insertPerson(f, QStringLiteral("ع"), QStringLiteral("customer"));
        const QDateTime day(QDate(2024, 6, 1), QTime(12, 0));
        VaultTransactionModel a;
        a.title = QStringLiteral("إيداع");
        a.amount = 100;
        a.date = day;
        a.isDeleted = true; // ignored: a new entry is live
        a = testsupport::doneValue(await(s.addTransaction(a)));
        // The model returned by the add carries the new id and, where none was given, a generated
        // syncId. Entry b brings its own syncId and must get it back unchanged.
        QVERIFY(a.id);
        QVERIFY(a.syncId && a.syncId->size() == 36);
        VaultTransactionModel b;
        b.title = QStringLiteral("دفعة");
        b.amount = 40;
        b.date = day; // same date: listed before a
        b.type = QStringLiteral("payment");
        b.personId = person;
        b.notes = QStringLiteral("نقدًا");
        b.syncId = QStringLiteral("given-sync");
        b = testsupport::doneValue(await(s.addTransaction(b)));
        QCOMPARE(b.syncId, std::optional<QString>(QStringLiteral("given-sync")));
        VaultTransactionModel c;
        c.title = QStringLiteral("أقدم");
        c.amount = -5;
        // One day older than the others, so c is listed last although it was added last: the date
        // decides first, and the later entry comes first only among equal dates.
        c.date = day.addDays(-1);
        c = testsupport::doneValue(await(s.addTransaction(c)));

        QList<VaultTransactionModel> all = await(s.getTransactions());
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).id, b.id);
        QCOMPARE(all.at(1).id, a.id);
        QCOMPARE(all.at(2).id, c.id);
        QCOMPARE(all.at(1).isDeleted, false);
        QCOMPARE(all.at(0).notes, b.notes);
        QCOMPARE(all.at(0).personId, std::optional(person));
        QCOMPARE(all.at(0).type, QStringLiteral("payment"));
        // Entry a was added without a type and reads back as "deposit".
        QCOMPARE(all.at(1).type, QStringLiteral("deposit"));
        QCOMPARE(await(s.getTransactions(person)).size(), 1);

        // Edit: title, amount, date, notes; type and person stay.
        b.title = QStringLiteral("دفعة معدلة");
        b.amount = 45;
        b.notes.reset();
        b.type = QStringLiteral("other");
        b.personId.reset();
        VERIFY_DONE(await(s.updateTransaction(b)));
        // Finding the entry under its person is part of the check, since b was sent with personId
        // cleared: had the edit written that, this list would be empty and first() would have
        // nothing to return.
        const VaultTransactionModel edited = await(s.getTransactions(person)).first();
        QCOMPARE(edited.title, QStringLiteral("دفعة معدلة"));
        QCOMPARE(edited.amount, 45.0);
        QCOMPARE(edited.notes, std::nullopt);
        QCOMPARE(edited.type, QStringLiteral("payment"));
        // An edit without an id is reported as failed here, whereas updateExpense reports done and
        // changes nothing.
        VaultTransactionModel noId = b;
        noId.id.reset();
        QVERIFY(await(s.updateTransaction(noId)).isFailed());

        // Archived entries show only when asked for, in the same order.
        VERIFY_DONE(await(s.deleteTransaction(*a.id)));
        QCOMPARE(await(s.getTransactions()).size(), 2);
        // The first argument filters by person, with nullopt meaning everybody; the second asks
        // for archived entries as well.
        all = await(s.getTransactions(std::nullopt, true));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(1).id, a.id);
        QCOMPARE(all.at(1).isDeleted, true);
    }

    // The service gives each person the latest date found among their live sales, purchases and
    // vault entries. The rows are laid out so that a later date that must not count, such as the
    // quotation on day 20, would change the answer if it were taken in.
    void lastTransactionDates()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 c1 = datatest::insertPerson(f, QStringLiteral("a"), QStringLiteral("customer"));
        const qint64 c2 = datatest::insertPerson(f, QStringLiteral("b"), QStringLiteral("customer"));
        const qint64 sup = datatest::insertPerson(f, QStringLiteral("c"), QStringLiteral("supplier"));
        const qint64 idle = datatest::insertPerson(f, QStringLiteral("d"), QStringLiteral("customer"));
        datatest::insertSale(f, {.customerId = c1, .total = 1, .day = 5});
        datatest::insertSale(f, {.customerId = c1, .total = 1, .isReturn = true, .day = 6}); // returns count
        datatest::insertSale(f, {.customerId = c1, .total = 1, .isQuotation = true, .day = 20}); // quotation does not
        datatest::insertSale(f, {.customerId = c1, .total = 1, .isDeleted = true, .day = 21}); // nor deleted
        datatest::insertEntry(f, {.personId = c2, .title = QStringLiteral("x"), .day = 3});
        datatest::insertEntry(f, {.personId = c2, .title = QStringLiteral("x"), .isDeleted = true, .day = 25});
        // For c2 the vault entry on day 3 is later than this sale on day 2, so the entry decides;
        // the deleted entry on day 25 does not.
        datatest::insertSale(f, {.customerId = c2, .total = 1, .day = 2});
        datatest::insertPurchase(f, {.supplierId = sup, .total = 1, .day = 4});
        datatest::insertEntry(f, {.personId = sup, .title = QStringLiteral("x"), .day = 8});
        datatest::insertEntry(f, {.title = QStringLiteral("no person"), .day = 28});
        const QHash<qint64, QDateTime> dates = await(s.getLastTransactionDates());
        // Three keys, for c1, c2 and sup: a person without any movement gets no key, and neither
        // does the entry that has no person.
        QCOMPARE(dates.size(), 3);
        QCOMPARE(dates.value(c1).toSecsSinceEpoch(), datatest::dateSeconds(6));
        QCOMPARE(dates.value(c2).toSecsSinceEpoch(), datatest::dateSeconds(3));
        QCOMPARE(dates.value(sup).toSecsSinceEpoch(), datatest::dateSeconds(8));
        QVERIFY(!dates.contains(idle));
    }

    void expenses()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        ExpenseModel e;
        e.title = QStringLiteral("كهرباء");
        e.amount = 250;
        e.date = QDateTime(QDate(2024, 3, 1), QTime(8, 0));
        e = testsupport::doneValue(await(s.addExpense(e)));
        QVERIFY(e.id);
        QVERIFY(e.syncId && e.syncId->size() == 36);
        ExpenseModel later;
        later.title = QStringLiteral("إيجار");
        later.amount = 1000;
        later.date = e.date.addDays(2);
        later.category = QStringLiteral("ثابتة");
        later = testsupport::doneValue(await(s.addExpense(later)));
        QList<ExpenseModel> list = await(s.getExpenses());
        QCOMPARE(list.size(), 2);
        QCOMPARE(list.at(0).title, QStringLiteral("إيجار"));
        // The first expense was added without a category and reads back with this default; being
        // older, it stands second.
        QCOMPARE(list.at(1).category, QStringLiteral("عام"));

        e.amount = 260;
        e.category = QStringLiteral("خدمات");
        VERIFY_DONE(await(s.updateExpense(e)));
        ExpenseModel noId = e;
        noId.id.reset();
        // The amount 1 is a marker that no other expense uses, so the count further down shows
        // whether this edit reached a row.
        noId.amount = 1;
        VERIFY_DONE(await(s.updateExpense(noId))); // nothing
        list = await(s.getExpenses());
        QCOMPARE(list.at(1).amount, 260.0);
        QCOMPARE(list.at(1).category, QStringLiteral("خدمات"));
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses WHERE amount = 1")).toInt(), 0);

        VERIFY_DONE(await(s.deleteExpense(*later.id)));
        QCOMPARE(await(s.getExpenses()).size(), 1);
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM expenses")).toInt(), 2); // archived, not removed
        // An expense holds no vault entry.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions")).toInt(), 0);
    }

    void failureConventions()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // Waiting for the close makes sure every call below meets a closed database. Reads then
        // log a line and give an empty result, while writes give a failed result.
        s.db().close().waitForFinished();
        // The expected message has to be registered before the call that logs it; Qt Test also
        // fails the test if the message never comes.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getTransactions error: .+")));
        QVERIFY(await(s.getTransactions()).isEmpty());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getLastTransactionDates error: .+")));
        QVERIFY(await(s.getLastTransactionDates()).isEmpty());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getExpenses error: .+")));
        QVERIFY(await(s.getExpenses()).isEmpty());
        QVERIFY(await(s.addTransaction(VaultTransactionModel{})).isFailed());
        QVERIFY(await(s.deleteTransaction(1)).isFailed());
        QVERIFY(await(s.addExpense(ExpenseModel{})).isFailed());
        QVERIFY(await(s.deleteExpense(1)).isFailed());
    }
};

MERVATO_TEST_MAIN(TestDataVault)
#include "tst_data_vault.moc"
