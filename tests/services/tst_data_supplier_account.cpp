// The money acts of a supplier's account through the real data service on a
// fresh database file: a payment to the supplier and a settlement discount
// from the supplier each write their entry (stored negative: what the shop
// owes falls) with the balance rebuild in one transaction, an entry of the
// account is corrected and archived with the rebuild, the supplier's
// details are rewritten with the rebuild, the rules refuse without writing
// anything, and a failure half way leaves the file as it was.
#include "invoice_test_helpers.h"
#include "services/data/ops_customer_account.h"

#include <limits>

using namespace mervato;
using namespace invoicetest;
using datatest::await;
using testsupport::doneValue;

namespace {

// A shop with one supplier (opening balance 1000: the shop owes it that).
struct Shop {
    testsupport::ServiceFixture f;
    DatabaseService& s = *f.database;
    qint64 supplier = datatest::insertPerson(f, QStringLiteral("شركة النيل"), codes::kSupplier, 1000, 1000);

    double balance() { return storedBalance(f, supplier); }
    QList<VaultTransaction> entries() { return rows<VaultTransaction>(f, QStringLiteral("person_id = ?"), {supplier}); }
    // Cash in hand: every live entry but discounts and debts.
    double cashInHand()
    {
        return f
            .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions WHERE is_deleted = 0 "
                                   "AND type NOT IN ('discount', 'debt_increase')"))
            .toDouble();
    }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

class TestDataSupplierAccount : public QObject {
    Q_OBJECT

private slots:
    // ---- payment and discount --------------------------------------------------------------------
    void actsWriteTheirEntryAndBalance_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QVariant>("storedNotes");
        QTest::addColumn<double>("cash");
        QTest::newRow("payment, notes with blanks") << "payment"
                                                    << "  دفعة مايو  " << true << "payment"
                                                    << "تسديد - دفعة مايو" << QVariant("دفعة مايو") << -500.0;
        QTest::newRow("payment, blank notes") << "payment"
                                              << "   " << false << "payment"
                                              << "تسديد" << QVariant() << -500.0;
        QTest::newRow("discount with notes") << "discount"
                                             << " تسوية " << false << "discount"
                                             << "خصم مكتسب (تسوية) - تسوية" << QVariant("تسوية") << 0.0;
        QTest::newRow("discount, no notes") << "discount"
                                            << "" << false << "discount"
                                            << "خصم مكتسب (تسوية)" << QVariant() << 0.0;
    }
    void actsWriteTheirEntryAndBalance()
    {
        QFETCH(QString, act);
        QFETCH(QString, notes);
        QFETCH(bool, withDate);
        QFETCH(QString, type);
        QFETCH(QString, title);
        QFETCH(QVariant, storedNotes);
        QFETCH(double, cash);
        Shop shop;
        const std::optional<QDateTime> date = withDate ? std::optional(day(9)) : std::nullopt;
        const QDateTime before = nowLocalSeconds();
        const WriteResult<dataops::AccountWritten> w = act == QLatin1String("payment")
            ? await(shop.s.paySupplier(shop.supplier, 500, notes, date))
            : await(shop.s.earnSupplierDiscount(shop.supplier, 500, notes));
        QVERIFY(w.isDone());
        // What the shop owes falls by the amount.
        QCOMPARE(w.value().balance, std::optional(500.0));
        QCOMPARE(shop.balance(), 500.0);

        const QList<VaultTransaction> entries = shop.entries();
        QCOMPARE(entries.size(), 1);
        const VaultTransaction& e = entries.first();
        QCOMPARE(e.type(), type);
        QCOMPARE(e.title(), title);
        QCOMPARE(e.amount(), -500.0);
        QCOMPARE(e.notes(), storedNotes.isValid() ? std::optional(storedNotes.toString()) : std::nullopt);
        if (withDate)
            QCOMPARE(e.date(), day(9));
        else
            QVERIFY(e.date() >= before.addSecs(-1) && e.date() <= nowLocalSeconds().addSecs(1));
        QCOMPARE(w.value().entry.id, std::optional(e.id()));
        // A discount moves no money out of the vault; a payment does.
        QCOMPARE(shop.cashInHand(), cash);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    void actsRefuseWithoutWriting_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("person"); // "live", "archived", "missing"
        QTest::addColumn<QString>("refusal");
        const QString notAnAmount = QStringLiteral("يرجى إدخال مبلغ صحيح");
        for (const char* act : {"payment", "discount"}) {
            const QByteArray name(act);
            const QString a = QString::fromLatin1(act);
            QTest::newRow(name + ", zero") << a << 0.0 << "live" << notAnAmount;
            QTest::newRow(name + ", below zero") << a << -5.0 << "live" << notAnAmount;
            QTest::newRow(name + ", NaN") << a << kNaN << "live" << notAnAmount;
            QTest::newRow(name + ", infinity") << a << kInf << "live" << notAnAmount;
            QTest::newRow(name + ", -infinity") << a << -kInf << "live" << notAnAmount;
            QTest::newRow(name + ", archived supplier")
                << a << 10.0 << "archived" << QStringLiteral("المورد غير موجود أو تم حذفه");
            QTest::newRow(name + ", no such supplier")
                << a << 10.0 << "missing" << QStringLiteral("المورد غير موجود أو تم حذفه");
        }
    }
    void actsRefuseWithoutWriting()
    {
        QFETCH(QString, act);
        QFETCH(double, amount);
        QFETCH(QString, person);
        QFETCH(QString, refusal);
        Shop shop;
        if (person == QLatin1String("archived"))
            VERIFY_DONE(await(shop.s.deletePerson(shop.supplier)));
        const qint64 id = person == QLatin1String("missing") ? shop.supplier + 99 : shop.supplier;
        const QStringList before = snapshot(shop.f);
        const WriteResult<dataops::AccountWritten> w = act == QLatin1String("payment")
            ? await(shop.s.paySupplier(id, amount, QString(), std::nullopt))
            : await(shop.s.earnSupplierDiscount(id, amount, QString()));
        QCOMPARE(w.refusedText(), refusal);
        QVERIFY(w.isRefused());
        QCOMPARE(snapshot(shop.f), before);
    }

    // ---- an entry of the account ----------------------------------------------------------------
    // The dialog passes the amount with the entry's sign; the type, date,
    // notes and person stay.
    void correctingAPaymentKeepsItsSign()
    {
        Shop shop;
        const auto paid = await(shop.s.paySupplier(shop.supplier, 500, QStringLiteral("نقدا"), day(4)));
        QCOMPARE(shop.balance(), 500.0);
        const auto w = await(shop.s.correctAccountEntry(*paid.value().entry.id, QStringLiteral("تسديد معدل"), -300));
        QVERIFY(w.isDone());
        QCOMPARE(w.value().balance, std::optional(700.0));
        const VaultTransaction e = shop.entries().first();
        QCOMPARE(e.amount(), -300.0);
        QCOMPARE(e.title(), QStringLiteral("تسديد معدل"));
        QCOMPARE(e.type(), QStringLiteral("payment"));
        QCOMPARE(e.date(), day(4));
        QCOMPARE(e.notes(), std::optional<QString>(QStringLiteral("نقدا")));
        QCOMPARE(e.personId(), std::optional(shop.supplier));
        QCOMPARE(shop.balance(), 700.0);
    }

    // The payment and the refund of a purchase follow their purchase: no hand correction.
    void invoiceEntriesAreNotCorrected_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("a purchase's payment") << "purchase";
        QTest::newRow("a purchase's refund") << "purchase_return";
    }
    void invoiceEntriesAreNotCorrected()
    {
        QFETCH(QString, type);
        Shop shop;
        const qint64 entry = datatest::insertEntry(
            shop.f,
            {.personId = shop.supplier, .title = QStringLiteral("فاتورة شراء #7"), .amount = -40, .type = type});
        const QStringList before = snapshot(shop.f);
        QCOMPARE(await(shop.s.correctAccountEntry(entry, QStringLiteral("x"), -10)).refusedText(),
                 QStringLiteral("لا يمكن تعديل معاملة تابعة لفاتورة"));
        QCOMPARE(snapshot(shop.f), before);
    }

    void archivingAPaymentRaisesTheBalanceAgain()
    {
        Shop shop;
        const auto paid = await(shop.s.paySupplier(shop.supplier, 500, QString(), std::nullopt));
        const auto discount = await(shop.s.earnSupplierDiscount(shop.supplier, 50, QString()));
        QCOMPARE(shop.balance(), 450.0);
        const auto w = await(shop.s.archiveAccountEntry(*paid.value().entry.id));
        QVERIFY(w.isDone());
        QCOMPARE(w.value().balance, std::optional(950.0));
        QCOMPARE(shop.balance(), 950.0);
        QVERIFY(discount.isDone());
        // Archived, not removed.
        QCOMPARE(shop.entries().size(), 2);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // ---- the supplier's details -------------------------------------------------------------------------
    // The balance written is rebuilt from the account, never the copy a
    // screen held (a stale 42 here).
    void editingDetailsRebuildsTheBalance()
    {
        Shop shop;
        datatest::insertEntry(shop.f,
                              {.personId = shop.supplier,
                               .title = QStringLiteral("تسديد"),
                               .amount = -200,
                               .type = QStringLiteral("payment")});
        shop.f.exec(QStringLiteral("UPDATE persons SET balance = 42 WHERE id = %1").arg(shop.supplier));
        const WriteResult<double> balance = await(shop.s.editPersonDetails(
            dataops::AccountSide::Supplier, shop.supplier, QStringLiteral("شركة النيل للتوريدات"),
            QStringLiteral("+201001234567"), QStringLiteral("طنطا")));
        QCOMPARE(doneValue(balance), 800.0);
        const auto stored = await(shop.s.getPerson(shop.supplier));
        QVERIFY(stored);
        QCOMPARE(stored->name, QStringLiteral("شركة النيل للتوريدات"));
        QCOMPARE(stored->phone, QStringLiteral("+201001234567"));
        QCOMPARE(stored->address, std::optional<QString>(QStringLiteral("طنطا")));
        QCOMPARE(stored->balance, 800.0);
        QCOMPARE(stored->openingBalance, 1000.0);
    }

    void editingAnArchivedSupplierWritesNothing()
    {
        Shop shop;
        VERIFY_DONE(await(shop.s.deletePerson(shop.supplier)));
        const QStringList before = snapshot(shop.f);
        // Refused with the notice of the side asked for.
        for (const qint64 id : {shop.supplier, shop.supplier + 9}) {
            QCOMPARE(await(shop.s.editPersonDetails(dataops::AccountSide::Supplier, id, QStringLiteral("x"),
                                                    QStringLiteral("1"), QString()))
                         .refusedText(),
                     QStringLiteral("المورد غير موجود أو تم حذفه"));
            QCOMPARE(await(shop.s.editPersonDetails(dataops::AccountSide::Customer, id, QStringLiteral("x"),
                                                    QStringLiteral("1"), QString()))
                         .refusedText(),
                     QStringLiteral("العميل غير موجود أو تم حذفه"));
        }
        QCOMPARE(snapshot(shop.f), before);
    }

    // ---- all or nothing ---------------------------------------------------------------------------------------
    // A balance that cannot be written leaves no entry (and no new name)
    // behind, and the error reaches the caller.
    void actsFailingHalfWayLeaveNothing_data()
    {
        QTest::addColumn<QString>("act");
        QTest::newRow("payment") << "payment";
        QTest::newRow("discount") << "discount";
        QTest::newRow("correct") << "correct";
        QTest::newRow("archive") << "archive";
        QTest::newRow("details") << "details";
    }
    void actsFailingHalfWayLeaveNothing()
    {
        QFETCH(QString, act);
        Shop shop;
        const qint64 entry = datatest::insertEntry(shop.f,
                                                   {.personId = shop.supplier,
                                                    .title = QStringLiteral("تسديد"),
                                                    .amount = -300,
                                                    .type = QStringLiteral("payment")});
        // The stored balance in step (700), so that every act must write a new one.
        QCOMPARE(doneValue(await(shop.s.recalculatePersonBalance(shop.supplier))), 700.0);
        // The details write no balance of their own: a stale one must be rebuilt.
        if (act == QLatin1String("details"))
            shop.f.exec(QStringLiteral("UPDATE persons SET balance = 42 WHERE id = %1").arg(shop.supplier));
        // Only the balance column's update fails: the details' own update
        // (name, phone, address) goes through, the rebuild after it does not.
        shop.f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF balance ON persons "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        const QStringList before = snapshot(shop.f);
        QString failure;
        if (act == QLatin1String("payment"))
            failure = await(shop.s.paySupplier(shop.supplier, 10, QString(), std::nullopt)).failedText();
        else if (act == QLatin1String("discount"))
            failure = await(shop.s.earnSupplierDiscount(shop.supplier, 10, QString())).failedText();
        else if (act == QLatin1String("correct"))
            failure = await(shop.s.correctAccountEntry(entry, QStringLiteral("بيان"), -120)).failedText();
        else if (act == QLatin1String("archive"))
            failure = await(shop.s.archiveAccountEntry(entry)).failedText();
        else
            failure = await(shop.s.editPersonDetails(dataops::AccountSide::Supplier, shop.supplier,
                                                     QStringLiteral("اسم جديد"), QStringLiteral("0100"), QString()))
                          .failedText();
        QVERIFY2(failure.contains(QStringLiteral("refused")), qPrintable(failure));
        QCOMPARE(snapshot(shop.f), before);
    }
};

MERVATO_TEST_MAIN(TestDataSupplierAccount)
#include "tst_data_supplier_account.moc"
