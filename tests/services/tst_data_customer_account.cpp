// The money acts of a customer's account and the account's full return of a
// sale, through the real data service on a fresh database file: each writes
// its entry (or its stock, refund and flag) together with the balance
// rebuild in one transaction, refuses what the rules refuse without writing
// anything, and leaves the file as it was when it fails half way.
#include "invoice_test_helpers.h"
#include "services/data/ops_customer_account.h"
#include "services/data/ops_sale_returns.h"

#include <limits>

using namespace mervato;
using namespace invoicetest;
using dataops::FullReturnSource;
using datatest::await;

namespace {

// A shop with one customer (opening balance 100) and two products: tea sold
// in cartons of 12, and sugar.
struct Shop {
    // Members are initialised in the order they are declared, so the fixture has to stay first:
    // the reference to its database and the three inserted ids below are all built from it.
    testsupport::ServiceFixture f;
    DatabaseService& s = *f.database;
    // The customer starts at 100, and the balances expected in the tests count from there: a
    // payment of 60 gives 100 - 60 = 40, a debt of 60 gives 160.
    qint64 customer = datatest::insertPerson(f, QStringLiteral("محمود حسن"), codes::kCustomer, 100, 100);
    // Stock is counted in pieces and a carton is 12 of them, so selling 2 cartons takes 24 and
    // leaves 76 of the 100.
    qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 100, .cost = 40, .price = 60, .factor = 12});
    qint64 sugar = addProduct(f, {.name = QStringLiteral("سكر"), .stock = 20, .cost = 50, .price = 70});

    // Records a sale to the shop's customer through the service itself, so that its stock
    // movements, payment entry and balance are the real ones. The total is taken as given and not
    // worked out from the lines, so a caller must pass one that fits them, such as 2 x 200 + 2 x
    // 50 = 500.
    dataops::RecordedSale sell(const QList<SaleItemModel>& lines, double total, double paid,
                               std::optional<QString> invoiceNumber = std::nullopt)
    {
        SaleModel header;
        header.date = day(3);
        header.total = total;
        header.amountPaid = paid;
        // This is the number of lines, not of pieces: 2 cartons of tea and 2 of sugar count as 2.
        header.itemsCount = lines.size();
        header.customerId = customer;
        header.invoiceNumber = invoiceNumber;
        // The payment type follows from the two amounts: of a total of 500, paying 0 is credit,
        // 200 is partial and 500 is cash. Nothing paid is tested first, so a sale with a total of
        // zero would be credit too.
        header.paymentType = paid <= 0 ? codes::kPaymentCredit
            : paid < total             ? codes::kPaymentPartial
                                       : codes::kPaymentCash;
        QList<dataops::SaleLine> sold;
        // The two fields after the item are the same for each line, so a test varies only the item
        // models it passes in.
        for (const SaleItemModel& l : lines)
            sold.append({l, std::nullopt, false});
        return testsupport::doneValue(await(s.recordSale(header, sold)));
    }

    // Reads the balance as stored, without rebuilding it. A test that must know the stored figure
    // is also the right one calls balancesOutOfStep besides.
    double balance() { return storedBalance(f, customer); }
    // Archived entries are included, since the filter is the person alone. The archiving test
    // depends on this to find its entry still stored.
    QList<VaultTransaction> entries() { return rows<VaultTransaction>(f, QStringLiteral("person_id = ?"), {customer}); }
    // Cash in hand: every live entry but discounts and debts.
    double cashInHand()
    {
        // The sum covers the whole vault, not one person. Refunds are stored as negative amounts,
        // so a payment of 200 and its refund of -200 come to 0, and COALESCE turns the NULL that
        // SUM gives for no rows into 0.
        return f
            .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions WHERE is_deleted = 0 "
                                   "AND type NOT IN ('discount', 'debt_increase')"))
            .toDouble();
    }
};

// NaN compares false with every number, so a plain check for amounts at or below zero would let it
// through. It needs rows of its own in the tables below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is above zero and would pass the same plain check, but a balance that took it in could
// never be brought back to a finite number.
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// Qt Test calls the slot ending in _data first and then runs the slot of the same name once for
// each row of that table. Those bodies build a new Shop on every run, so no row sees what another
// one wrote, and rows can be added or reordered freely.
class TestDataCustomerAccount : public QObject {
    Q_OBJECT

private slots:
    // ---- the three money acts -------------------------------------------------------------------
    void moneyActsWriteTheirEntryAndBalance_data()
    {
        // The values streamed into a row must follow the order and the types of these columns,
        // because Qt Test checks the type of each value against its column while the table is
        // built.
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("text"); // notes or reason
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        // A QVariant column can hold "no notes" as an invalid value, which keeps a missing note
        // apart from an empty string.
        QTest::addColumn<QVariant>("notes");
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("cash");
        // Every act in this table moves 60. The notes are stored without the spaces around them
        // and also follow the act's own word in the title.
        QTest::newRow("payment with notes") << "payment"
                                            << "  دفعة مايو  " << true << "payment"
                                            << "قبض - دفعة مايو" << QVariant("دفعة مايو") << 40.0 << 60.0;
        // Notes of spaces alone count as none: the title loses its " - " part and the notes are
        // stored as null, not as an empty string.
        QTest::newRow("payment, blank notes") << "payment"
                                              << "   " << false << "payment"
                                              << "قبض" << QVariant() << 40.0 << 60.0;
        // A debt has no notes: the text given is its reason and becomes the title. It raises the
        // balance to 160 while the cash stays at 0.
        QTest::newRow("debt") << "debt"
                              << "رسوم توصيل" << true << "debt_increase"
                              << "رسوم توصيل" << QVariant() << 160.0 << 0.0;
        // A discount lowers the balance just as a payment does, from 100 to 40, but brings in no
        // cash.
        QTest::newRow("discount with notes")
            << "discount"
            << " تسوية نهاية العام " << false << "discount"
            << "خصم مسموح به (تسوية) - تسوية نهاية العام" << QVariant("تسوية نهاية العام") << 40.0 << 0.0;
        QTest::newRow("discount, no notes") << "discount"
                                            << "" << false << "discount"
                                            << "خصم مسموح به (تسوية)" << QVariant() << 40.0 << 0.0;
    }
    void moneyActsWriteTheirEntryAndBalance()
    {
        // Runs one act on a new shop and checks the result handed back, the stored entry, the
        // stored balance and the cash in turn, since an act could get one of them right and
        // another wrong.
        QFETCH(QString, act);
        QFETCH(QString, text);
        QFETCH(bool, withDate);
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QVariant, notes);
        QFETCH(double, balance);
        QFETCH(double, cash);
        Shop shop;
        // Discounts take no date, so their rows leave this false and are checked against the
        // current time further down.
        const std::optional<QDateTime> date = withDate ? std::optional(day(9)) : std::nullopt;
        const QDateTime before = nowLocalSeconds();
        WriteResult<dataops::AccountWritten> w;
        if (act == QLatin1String("payment"))
            w = await(shop.s.receiveCustomerPayment(shop.customer, 60, text, date));
        else if (act == QLatin1String("debt"))
            w = await(shop.s.increaseCustomerDebt(shop.customer, 60, text, date));
        else
            w = await(shop.s.grantCustomerDiscount(shop.customer, 60, text));
        QVERIFY(w.isDone());
        // The balance reported to the caller and the one in the file are compared separately: a
        // screen shows the first, the next start of the program reads the second.
        QCOMPARE(w.value().balance, std::optional(balance));
        QCOMPARE(shop.balance(), balance);

        const QList<VaultTransaction> entries = shop.entries();
        QCOMPARE(entries.size(), 1);
        // The reference is good for the rest of the test because the list it points into is a
        // named local.
        const VaultTransaction& e = entries.first();
        QCOMPARE(e.type(), type);
        QCOMPARE(e.title(), title);
        // The amount is stored as a positive 60 for all three acts. Whether it raises or lowers
        // the balance comes from the type, not from a sign.
        QCOMPARE(e.amount(), 60.0);
        QCOMPARE(e.notes(), notes.isValid() ? std::optional(notes.toString()) : std::nullopt);
        QVERIFY(!e.isDeleted());
        // An entry without a date gets the time of the act. The second allowed on either side
        // covers times that are kept in whole seconds.
        if (withDate)
            QCOMPARE(e.date(), day(9));
        else
            QVERIFY(e.date() >= before.addSecs(-1) && e.date() <= nowLocalSeconds().addSecs(1));
        QCOMPARE(w.value().entry.id, std::optional(e.id()));
        // A discount and a debt move no money in the vault.
        QCOMPARE(shop.cashInHand(), cash);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    void moneyActsRefuseWithoutWriting_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("person"); // "live", "archived", "missing"
        QTest::addColumn<QString>("refusal");
        const QString notAnAmount = QStringLiteral("يرجى إدخال مبلغ صحيح");
        // Seven rows for each of three acts, 21 in all, hold the three to the same rules and the
        // same refusal texts for bad amounts and absent customers.
        for (const char* act : {"payment", "debt", "discount"}) {
            const QByteArray name(act);
            const QString a = QString::fromLatin1(act);
            QTest::newRow(name + ", zero") << a << 0.0 << "سبب"
                                           << "live" << notAnAmount;
            QTest::newRow(name + ", below zero") << a << -5.0 << "سبب"
                                                 << "live" << notAnAmount;
            QTest::newRow(name + ", NaN") << a << kNaN << "سبب"
                                          << "live" << notAnAmount;
            QTest::newRow(name + ", infinity") << a << kInf << "سبب"
                                               << "live" << notAnAmount;
            QTest::newRow(name + ", -infinity") << a << -kInf << "سبب"
                                                << "live" << notAnAmount;
            // The amount and the text are good in this row and the next, so the customer is the
            // only thing left to refuse. An archived customer and a missing one get the same
            // answer.
            QTest::newRow(name + ", archived customer") << a << 10.0 << "سبب"
                                                        << "archived" << QStringLiteral("العميل غير موجود أو تم حذفه");
            QTest::newRow(name + ", no such customer") << a << 10.0 << "سبب"
                                                       << "missing" << QStringLiteral("العميل غير موجود أو تم حذفه");
        }
        // Only the debt is refused for a blank text, because the text is its reason. Payments and
        // discounts accept a blank one, as the table of successful acts shows.
        QTest::newRow("debt, blank reason") << "debt" << 10.0 << "   "
                                            << "live" << QStringLiteral("يرجى كتابة سبب زيادة المديونية");
    }
    void moneyActsRefuseWithoutWriting()
    {
        QFETCH(QString, act);
        QFETCH(double, amount);
        QFETCH(QString, text);
        QFETCH(QString, person);
        QFETCH(QString, refusal);
        Shop shop;
        if (person == QLatin1String("archived"))
            VERIFY_DONE(await(shop.s.deletePerson(shop.customer)));
        // The only customer this shop inserts is the one above, so an id 99 past it belongs to
        // nobody.
        const qint64 id = person == QLatin1String("missing") ? shop.customer + 99 : shop.customer;
        // Taken after the customer may have been archived, so that the preparation is not mistaken
        // for something the refused act wrote.
        const QStringList before = snapshot(shop.f);
        WriteResult<dataops::AccountWritten> w;
        if (act == QLatin1String("payment"))
            w = await(shop.s.receiveCustomerPayment(id, amount, text, std::nullopt));
        else if (act == QLatin1String("debt"))
            w = await(shop.s.increaseCustomerDebt(id, amount, text, std::nullopt));
        else
            w = await(shop.s.grantCustomerDiscount(id, amount, text));
        QCOMPARE(w.refusedText(), refusal);
        QVERIFY(w.isRefused());
        // Comparing the whole snapshot also catches a stray row or a changed balance that a look
        // at the entries alone would miss.
        QCOMPARE(snapshot(shop.f), before);
    }

    // ---- correcting and archiving an entry --------------------------------------------------------------
    void correctEntryKeepsWhatTheFormDoesNotChange_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("corrected");
        QTest::addColumn<double>("balance");
        // The balances are those of a full rebuild from the opening 100 with the corrected amount:
        // 100 - 150 = -50 here, 100 + 80 = 180 for the debt. A balance below zero is a valid
        // result.
        QTest::newRow("payment 200 to 150") << "payment" << 200.0 << 150.0 << -50.0;
        QTest::newRow("debt 50 to 80") << "debt_increase" << 50.0 << 80.0 << 180.0;
        // An entry of another type counts against the balance with its own sign, so 100 - (-50) =
        // 150. It also shows that a correction may be negative, though not zero.
        QTest::newRow("unlisted type, negative") << "deposit" << -80.0 << -50.0 << 150.0;
    }
    void correctEntryKeepsWhatTheFormDoesNotChange()
    {
        QFETCH(QString, type);
        QFETCH(double, stored);
        QFETCH(double, corrected);
        QFETCH(double, balance);
        Shop shop;
        // The entry is put in directly, because the acts themselves could not produce the negative
        // deposit and would not give a fixed type, title and date to compare with.
        const qint64 entry = datatest::insertEntry(shop.f,
                                                   {.personId = shop.customer,
                                                    .title = QStringLiteral("قديم"),
                                                    .amount = stored,
                                                    .type = type,
                                                    .notes = QStringLiteral("ملاحظة"),
                                                    .day = 4});
        // The title keeps its leading spaces, unlike the notes of a payment, which are trimmed.
        const auto w = await(shop.s.correctAccountEntry(entry, QStringLiteral("  بيان جديد"), corrected));
        QVERIFY(w.isDone());
        QCOMPARE(w.value().balance, std::optional(balance));
        // A copy is taken because entries() returns a temporary list; a reference to its first
        // element would dangle after this statement.
        const VaultTransaction e = shop.entries().first();
        QCOMPARE(e.title(), QStringLiteral("  بيان جديد")); // as typed
        QCOMPARE(e.amount(), corrected);
        QCOMPARE(e.type(), type);
        QCOMPARE(e.notes(), std::optional<QString>(QStringLiteral("ملاحظة")));
        // The correction takes only a title and an amount, so the date, type, notes and person
        // must come out as they were inserted.
        QCOMPARE(e.date(), QDateTime::fromSecsSinceEpoch(datatest::dateSeconds(4)));
        QCOMPARE(e.personId(), std::optional(shop.customer));
        QCOMPARE(shop.balance(), balance);
    }

    void correctAndArchiveRefuse_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("correct an archived entry")
            << "correct"
            << "payment" << true << "x" << 5.0 << QStringLiteral("المعاملة غير موجودة أو تمت أرشفتها");
        // Entries that belong to an invoice cannot be corrected from the account. The title and
        // the amount are good here, so the type alone brings the refusal; the refund below is
        // turned away in the same way.
        QTest::newRow("correct a sale's payment")
            << "correct"
            << "sale" << false << "x" << 5.0 << QStringLiteral("لا يمكن تعديل معاملة تابعة لفاتورة");
        QTest::newRow("correct a refund")
            << "correct"
            << "sale_return" << false << "x" << -5.0 << QStringLiteral("لا يمكن تعديل معاملة تابعة لفاتورة");
        QTest::newRow("correct to an empty title")
            << "correct"
            << "payment" << false << "" << 5.0 << QStringLiteral("يرجى إدخال البيان");
        QTest::newRow("correct to zero") << "correct"
                                         << "payment" << false << "x" << 0.0 << QStringLiteral("يرجى إدخال مبلغ صحيح");
        QTest::newRow("correct to NaN") << "correct"
                                        << "payment" << false << "x" << kNaN << QStringLiteral("يرجى إدخال مبلغ صحيح");
        // The entry is inserted as archived already, which stands for the second attempt.
        // Archiving uses neither the title nor the amount, so those are only fillers for the
        // columns.
        QTest::newRow("archive twice") << "archive"
                                       << "payment" << true << "" << 0.0
                                       << QStringLiteral("المعاملة غير موجودة أو تمت أرشفتها");
    }
    void correctAndArchiveRefuse()
    {
        QFETCH(QString, act);
        QFETCH(QString, type);
        QFETCH(bool, archived);
        QFETCH(QString, title);
        QFETCH(double, amount);
        QFETCH(QString, refusal);
        Shop shop;
        // The stored amount is 30 in every row; the amount of the table is the one asked for in
        // the correction.
        const qint64 entry = datatest::insertEntry(shop.f,
                                                   {.personId = shop.customer,
                                                    .title = QStringLiteral("قبض"),
                                                    .amount = 30,
                                                    .type = type,
                                                    .isDeleted = archived});
        const QStringList before = snapshot(shop.f);
        const auto w = act == QLatin1String("correct") ? await(shop.s.correctAccountEntry(entry, title, amount))
                                                       : await(shop.s.archiveAccountEntry(entry));
        QCOMPARE(w.refusedText(), refusal);
        QCOMPARE(snapshot(shop.f), before);
        // No entry at all with that id.
        QCOMPARE(await(shop.s.archiveAccountEntry(entry + 50)).refusedText(),
                 QStringLiteral("المعاملة غير موجودة أو تمت أرشفتها"));
    }

    void archiveEntryLeavesItStoredAndRebuildsTheBalance()
    {
        Shop shop;
        // The payment brings the balance to 100 - 70 = 30, and archiving it must bring back 100.
        const auto paid = await(shop.s.receiveCustomerPayment(shop.customer, 70, QString(), std::nullopt));
        QCOMPARE(shop.balance(), 30.0);
        const auto w = await(shop.s.archiveAccountEntry(*paid.value().entry.id));
        QVERIFY(w.isDone());
        QCOMPARE(w.value().balance, std::optional(100.0));
        QCOMPARE(shop.balance(), 100.0);
        QVERIFY(w.value().entry.isDeleted);
        // Archiving only marks the row: the entry is still listed, and the rebuild leaves it out
        // of the balance.
        QCOMPARE(shop.entries().size(), 1);
        QVERIFY(shop.entries().first().isDeleted());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // Every act is all or nothing: a balance that cannot be written leaves
    // no entry behind, and the error reaches the caller.
    void actsFailingHalfWayLeaveNothing_data()
    {
        QTest::addColumn<QString>("act");
        QTest::newRow("payment") << "payment";
        QTest::newRow("debt") << "debt";
        QTest::newRow("discount") << "discount";
        QTest::newRow("correct") << "correct";
        QTest::newRow("archive") << "archive";
    }
    void actsFailingHalfWayLeaveNothing()
    {
        QFETCH(QString, act);
        Shop shop;
        // With this payment of 30 in place there is an entry for the correcting and archiving rows
        // to work on.
        const qint64 entry = datatest::insertEntry(shop.f,
                                                   {.personId = shop.customer,
                                                    .title = QStringLiteral("قبض"),
                                                    .amount = 30,
                                                    .type = QStringLiteral("payment")});
        // The stored balance in step (70), so that every act must write a new one.
        QCOMPARE(testsupport::doneValue(await(shop.s.recalculatePersonBalance(shop.customer))), 70.0);
        // Set only now, because the recalculation above has to update the same table. From the
        // balance of 70 the acts would reach 60, 80, 60, 88 and 100 in the order of the table, so
        // none of them can do without the blocked write.
        failUpdatesOf(shop.f, QStringLiteral("persons"));
        const QStringList before = snapshot(shop.f);
        QString failure;
        if (act == QLatin1String("payment"))
            failure = await(shop.s.receiveCustomerPayment(shop.customer, 10, QString(), std::nullopt)).failedText();
        else if (act == QLatin1String("debt"))
            failure =
                await(shop.s.increaseCustomerDebt(shop.customer, 10, QStringLiteral("سبب"), std::nullopt)).failedText();
        else if (act == QLatin1String("discount"))
            failure = await(shop.s.grantCustomerDiscount(shop.customer, 10, QString())).failedText();
        else if (act == QLatin1String("correct"))
            failure = await(shop.s.correctAccountEntry(entry, QStringLiteral("بيان"), 12)).failedText();
        else
            failure = await(shop.s.archiveAccountEntry(entry)).failedText();
        // The word comes from the blocked write, so an act that failed for some other reason does
        // not pass. It is read as a failure and not as a refusal, since no business rule was
        // broken.
        QVERIFY2(failure.contains(QStringLiteral("refused")), qPrintable(failure));
        QCOMPARE(snapshot(shop.f), before);
    }

    // ---- the account's full return of a sale ------------------------------------------------------------
    static WriteResult<dataops::SaleUndone> returnFromAccount(Shop& shop, qint64 saleId)
    {
        // Although this helper stands among the private slots, Qt Test does not run it as a test,
        // because it takes parameters and returns a value.
        return await(shop.s.returnSale(saleId, FullReturnSource::CustomerAccount));
    }

    void fullReturnFromTheAccount_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("refund");
        QTest::addColumn<double>("balanceBefore");
        QTest::addColumn<double>("balanceAfter");
        QTest::addColumn<double>("cashAfter");
        // The sale adds 500 to the opening 100, and the return takes the 500 off again. Nothing
        // was paid, so nothing is given back.
        QTest::newRow("credit sale: no refund, debt falls") << 0.0 << 0.0 << 600.0 << 100.0 << 0.0;
        // Sale and payment cancel out, so the balance is 100 before the return. It stays there
        // because the return takes off 500 and the refund puts 500 back.
        QTest::newRow("paid in full: refunded, balance kept") << 500.0 << 500.0 << 100.0 << 100.0 << 0.0;
        // Before the return 100 + 500 - 200 = 400. Afterwards 400 - 500 + 200 = 100, and the 200
        // that came into the vault has gone out again.
        QTest::newRow("partly paid") << 200.0 << 200.0 << 400.0 << 100.0 << 0.0;
    }
    void fullReturnFromTheAccount()
    {
        QFETCH(double, paid);
        QFETCH(double, refund);
        QFETCH(double, balanceBefore);
        QFETCH(double, balanceAfter);
        QFETCH(double, cashAfter);
        Shop shop;
        // 2 cartons of tea (24 pieces) at 200 and 2 of sugar at 50.
        const auto sold =
            shop.sell({saleLine(QStringLiteral("شاي"), 2, 200, 0, true), saleLine(QStringLiteral("سكر"), 2, 50)}, 500,
                      paid, QStringLiteral("INV-9"));
        const qint64 saleId = *sold.sale.id;
        QCOMPARE(shop.balance(), balanceBefore);
        // Checked before the return to show that cartons were turned into pieces: 100 - 2 x 12 =
        // 76. Without this, a sale that took no stock and a return that gave none back would look
        // right together.
        QCOMPARE(stock(shop.f, shop.tea), 76.0);
        QCOMPARE(stock(shop.f, shop.sugar), 18.0);

        const auto outcome = returnFromAccount(shop, saleId);
        QVERIFY(outcome.isDone());
        const dataops::SaleUndone& r = outcome.value();
        QCOMPARE(r.refund, refund);
        QCOMPARE(r.customerBalance, std::optional(balanceAfter));
        // A return and an archiving are separate flags: the returned sale is marked as such and
        // remains a live record.
        QVERIFY(r.sale.isReturn);
        QVERIFY(!r.sale.isDeleted);
        QCOMPARE(stock(shop.f, shop.tea), 100.0);
        QCOMPARE(stock(shop.f, shop.sugar), 20.0);
        // The last movement is the return's own, coming after the one the sale wrote. Its quantity
        // is in pieces, 24 for the 2 cartons.
        const ItemMovement back = movements(shop.f, shop.tea).last();
        QCOMPARE(back.type(), QStringLiteral("sale_return"));
        QCOMPARE(back.quantity(), 24.0);
        // The note names the sale by its id. The sale was given the number INV-9 so that using the
        // invoice number here would show up as a difference.
        QCOMPARE(back.notes(), std::optional<QString>(QStringLiteral("مرتجع مبيعات فاتورة #%1").arg(saleId)));
        QCOMPARE(back.referenceId(), std::optional(saleId));

        const QList<VaultTransaction> refunds = rows<VaultTransaction>(shop.f, QStringLiteral("type = 'sale_return'"));
        // A return with nothing to give back must write no refund entry at all, not one of zero.
        QCOMPARE(refunds.size(), refund > 0 ? 1 : 0);
        if (refund > 0) {
            // The title also uses the sale's id, but without the # that the movement's note has.
            QCOMPARE(refunds.first().title(), QStringLiteral("مرتجع مبيعات فاتورة %1").arg(saleId));
            // The refund is stored as a negative amount, which is what brings the cash sum back to
            // 0.
            QCOMPARE(refunds.first().amount(), -refund);
            QCOMPARE(refunds.first().personId(), std::optional(shop.customer));
        }
        QCOMPARE(shop.balance(), balanceAfter);
        QCOMPARE(shop.cashInHand(), cashAfter);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    void fullReturnTakesBackOnlyWhatIsLeft()
    {
        Shop shop;
        // The total is 5 x 70 + 10 = 360. The second line names a product the shop does not have,
        // so there is no stock to give back for it.
        const auto sold =
            shop.sell({saleLine(QStringLiteral("سكر"), 5, 70), saleLine(QStringLiteral("قديم"), 1, 10)}, 360, 0);
        const qint64 saleId = *sold.sale.id;
        // 2 of the 5 were taken back before; the second line's product is gone.
        shop.f.exec(QStringLiteral("UPDATE sale_items SET returned_quantity = 2 WHERE product_name = ?"),
                    {QStringLiteral("سكر")});
        // The stock is 15 here, 20 less the 5 sold. Only the 3 not yet taken back may be added,
        // giving 18; returning the full 5 would give 20.
        const double before = stock(shop.f, shop.sugar);
        const auto r = returnFromAccount(shop, saleId);
        QVERIFY(r.isDone());
        QCOMPARE(stock(shop.f, shop.sugar), before + 3);
        // The line without a product must not stop the return, and it adds nothing to the list of
        // changed products.
        QCOMPARE(r.value().changedProducts, QList<qint64>{shop.sugar});
    }

    void fullReturnRefusesWithoutWriting_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("refusal");
        // Only a sale that was returned already has a text of its own; the other three states
        // share one.
        QTest::newRow("returned before") << "returned" << dataops::returns::kAlreadyReturned;
        QTest::newRow("archived") << "archived" << dataops::returns::kCannotReturn;
        QTest::newRow("quotation") << "quotation" << dataops::returns::kCannotReturn;
        QTest::newRow("missing") << "missing" << dataops::returns::kCannotReturn;
    }
    void fullReturnRefusesWithoutWriting()
    {
        QFETCH(QString, state);
        QFETCH(QString, refusal);
        Shop shop;
        const auto sold = shop.sell({saleLine(QStringLiteral("سكر"), 2, 70)}, 140, 140);
        qint64 saleId = *sold.sale.id;
        // The first state is reached by a real return, which makes the call further down the
        // second one. The archived and quotation states are set by their flag alone, so that flag
        // is the only difference from a sale that could be returned.
        if (state == QLatin1String("returned"))
            QVERIFY(returnFromAccount(shop, saleId).isDone());
        else if (state == QLatin1String("archived"))
            shop.f.exec(QStringLiteral("UPDATE sales SET is_deleted = 1 WHERE id = ?"), {saleId});
        else if (state == QLatin1String("quotation"))
            shop.f.exec(QStringLiteral("UPDATE sales SET is_quotation = 1 WHERE id = ?"), {saleId});
        else
            saleId += 40;
        // Taken after the state is prepared: the first return has changed the stock, the vault and
        // the sale, and those changes must not count against the refused one.
        const QStringList before = snapshot(shop.f);
        const auto r = returnFromAccount(shop, saleId);
        QVERIFY(!r.isDone());
        QCOMPARE(r.refusedText(), refusal);
        QCOMPARE(snapshot(shop.f), before);
    }

    // A stock, refund, flag or balance write that fails leaves the sale, the
    // stock and the vault exactly as they were.
    void fullReturnFailingHalfWayLeavesNothing_data()
    {
        // Each value is the event part of an SQL trigger and is placed in the statement below as
        // it stands, so each row makes the return fail at a different write.
        QTest::addColumn<QString>("trigger");
        QTest::newRow("stock") << "BEFORE UPDATE ON products";
        QTest::newRow("movement") << "BEFORE INSERT ON item_movements";
        QTest::newRow("refund") << "BEFORE INSERT ON vault_transactions";
        QTest::newRow("return flag") << "BEFORE UPDATE ON sales";
        QTest::newRow("balance") << "BEFORE UPDATE ON persons";
    }
    void fullReturnFailingHalfWayLeavesNothing()
    {
        QFETCH(QString, trigger);
        Shop shop;
        // Paying 100 of 140 makes all five writes necessary: there is a refund to insert, and the
        // balance has to fall from 100 + 140 - 100 = 140 back to 100. With nothing paid, the
        // refund row would find no insert to stop.
        const auto sold = shop.sell({saleLine(QStringLiteral("سكر"), 2, 70)}, 140, 100);
        // Created after the sale, because recording it writes to these tables too. ABORT undoes
        // only the statement that fired the trigger and leaves the transaction open, so the writes
        // made before it vanish only if the service rolls back.
        shop.f.exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(trigger));
        const QStringList before = snapshot(shop.f);
        const auto r = returnFromAccount(shop, *sold.sale.id);
        QVERIFY(!r.isDone());
        const QString failure = r.failedText();
        QVERIFY2(failure.contains(QStringLiteral("refused")), qPrintable(failure));
        QCOMPARE(snapshot(shop.f), before);
    }
};

// The .moc file is included at the end because the Q_OBJECT class is defined in this source file
// and not in a header; its generated code has to come after the full definition.
MERVATO_TEST_MAIN(TestDataCustomerAccount)
#include "tst_data_customer_account.moc"
