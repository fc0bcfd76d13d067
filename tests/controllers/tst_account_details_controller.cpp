// What a customer's account and a supplier's share, told for each side on a
// real data service: the correction of an entry closes its dialog once it is
// stored and keeps the stored sign, a statement needs both days of its
// period or none, and the date pickers' bounds of each side.
#include "core/registry/service_registry.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/supplier_details_controller.h"
#include "purchase_fixture.h"

#include <QSignalSpy>

using namespace mervato;
using namespace purchasetest;

namespace {

// The shop of the purchase fixture with one customer beside its supplier,
// and the account of the side asked for, registered as its page registers it.
struct Account : Fixture {
    AccountDetailsController* c = nullptr;
    PersonModel person;

    explicit Account(AccountDetailsController::Side side)
    {
        if (side == AccountDetailsController::Supplier) {
            person = supplier;
            c = ServiceRegistry::instance().find<SupplierDetailsController>(SupplierAccounts::registerFor(person));
        } else {
            person = addCustomer(QStringLiteral("أحمد كامل"));
            c = ServiceRegistry::instance().find<CustomerDetailsController>(CustomerAccounts::registerFor(person));
        }
        settle();
    }
    ~Account() { settle(); }

    void settle()
    {
        testsupport::ServiceFixture::settle();
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading() && !c->isSaving(), 5000);
    }
    // An entry of the person's account, as the list shows it once loaded.
    VaultTransactionModel addEntry(double amount, const QString& type)
    {
        datatest::insertEntry(*this,
                              {.personId = person.id, .title = QStringLiteral("قيد"), .amount = amount, .type = type});
        c->fetchData();
        settle();
        return c->transactionsModel()->at(0);
    }
};

} // namespace

Q_DECLARE_METATYPE(AccountDetailsController::Side)

class TestAccountDetailsController : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { AppSnackbar::instance().dismiss(); }

    // The edit dialog waits for closeDialogRequested: the correction, once
    // stored, asks for it on either side, and the entry keeps its sign.
    void entryCorrectionClosesItsDialog_data()
    {
        QTest::addColumn<AccountDetailsController::Side>("side");
        QTest::addColumn<double>("stored");
        QTest::addColumn<double>("written");
        QTest::newRow("customer, a payment received") << AccountDetailsController::Customer << 200.0 << 150.0;
        QTest::newRow("supplier, a payment made") << AccountDetailsController::Supplier << -500.0 << -150.0;
    }
    void entryCorrectionClosesItsDialog()
    {
        QFETCH(AccountDetailsController::Side, side);
        QFETCH(double, stored);
        QFETCH(double, written);
        Account a(side);
        const VaultTransactionModel entry = a.addEntry(stored, QStringLiteral("payment"));
        QSignalSpy closed(a.c, &AccountDetailsController::closeDialogRequested);
        QVERIFY(a.c->submitEntryEdit(entry, QStringLiteral("150"), QStringLiteral("بيان معدل")));
        // A second press while the first is stored starts nothing.
        QVERIFY(!a.c->submitEntryEdit(entry, QStringLiteral("150"), QStringLiteral("بيان معدل")));
        a.settle();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(notice(), QStringLiteral("نجاح | تم تعديل المعاملة بنجاح"));
        QCOMPARE(a.c->transactionsModel()->at(0).amount, written);
        QCOMPARE(a.c->transactionsModel()->at(0).title, QStringLiteral("بيان معدل"));
    }

    // A period statement needs its first and its last day: one of them
    // alone prints nothing (rather than the whole account) and says so.
    void statementPeriodNeedsBothDays_data()
    {
        QTest::addColumn<AccountDetailsController::Side>("side");
        QTest::addColumn<bool>("withStart");
        QTest::addColumn<QString>("expected");
        const QString customer = QStringLiteral("خطأ | فشل إنشاء كشف الحساب");
        const QString supplier = QStringLiteral("تعذرت عملية الطباعة | حدث خطأ تقني: ");
        QTest::newRow("customer, a start alone") << AccountDetailsController::Customer << true << customer;
        QTest::newRow("customer, an end alone") << AccountDetailsController::Customer << false << customer;
        QTest::newRow("supplier, a start alone") << AccountDetailsController::Supplier << true << supplier;
        QTest::newRow("supplier, an end alone") << AccountDetailsController::Supplier << false << supplier;
    }
    void statementPeriodNeedsBothDays()
    {
        QFETCH(AccountDetailsController::Side, side);
        QFETCH(bool, withStart);
        QFETCH(QString, expected);
        Account a(side);
        QSignalSpy preview(a.pdf, &PdfService::previewRequested);
        const QDate day(2024, 5, 4);
        const bool printed = QCoro::waitFor(a.c->printAccountStatementTask(
            withStart ? std::optional(day) : std::nullopt, withStart ? std::nullopt : std::optional(day)));
        QVERIFY(!printed);
        QCOMPARE(preview.size(), 0);
        QVERIFY2(notice().startsWith(expected), qPrintable(notice()));
        QVERIFY(!a.c->isPrinting());
    }

    // Archiving a person that was never stored archives nothing: the
    // failure is told and the page stays, on either side.
    void archivingNeedsAStoredPerson_data()
    {
        QTest::addColumn<AccountDetailsController::Side>("side");
        QTest::addColumn<QString>("expected");
        QTest::newRow("customer") << AccountDetailsController::Customer
                                  << QStringLiteral("خطأ | فشل في حذف العميل: the customer has no id");
        QTest::newRow("supplier") << AccountDetailsController::Supplier
                                  << QStringLiteral("خطأ | فشل في حذف المورد: the supplier has no id");
    }
    void archivingNeedsAStoredPerson()
    {
        QFETCH(AccountDetailsController::Side, side);
        QFETCH(QString, expected);
        Fixture f;
        PersonModel loose;
        loose.name = QStringLiteral("بلا رقم");
        std::unique_ptr<AccountDetailsController> c;
        if (side == AccountDetailsController::Supplier)
            c = std::make_unique<SupplierDetailsController>(loose);
        else
            c = std::make_unique<CustomerDetailsController>(loose);
        QSignalSpy left(c.get(), &AccountDetailsController::leavePageRequested);
        QVERIFY(!QCoro::waitFor(c->archivePersonTask()));
        QCOMPARE(left.size(), 0);
        QCOMPARE(notice(), expected);
        QVERIFY(!c->isSaving());
    }

    // The bounds of the payment's day and of the statement's period: a
    // customer's payment from 2020 to a year ahead, a supplier's from 2000
    // to the end of today; both statements from 2000 to now.
    void dateBoundsOfEachSide_data()
    {
        QTest::addColumn<AccountDetailsController::Side>("side");
        QTest::addColumn<bool>("payment");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last");
        const QDate today = QDate::currentDate();
        QTest::newRow("customer's payment")
            << AccountDetailsController::Customer << true << QDate(2020, 1, 1) << today.addDays(365);
        QTest::newRow("customer's statement")
            << AccountDetailsController::Customer << false << QDate(2000, 1, 1) << today;
        QTest::newRow("supplier's payment") << AccountDetailsController::Supplier << true << QDate(2000, 1, 1) << today;
        QTest::newRow("supplier's statement")
            << AccountDetailsController::Supplier << false << QDate(2000, 1, 1) << today;
    }
    void dateBoundsOfEachSide()
    {
        QFETCH(AccountDetailsController::Side, side);
        QFETCH(bool, payment);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        Account a(side);
        const QVariantMap bounds = payment ? a.c->paymentDateBounds() : a.c->statementDateBounds();
        QCOMPARE(bounds.value(QStringLiteral("minimumDate")).toDateTime(), QDateTime(first, QTime(0, 0)));
        // Read just before midnight, today may have turned into tomorrow.
        const QDate shownLast = bounds.value(QStringLiteral("maximumDate")).toDateTime().date();
        QVERIFY2(shownLast == last || shownLast == last.addDays(1), qPrintable(shownLast.toString(Qt::ISODate)));
    }
};

MERVATO_TEST_MAIN(TestAccountDetailsController)
#include "tst_account_details_controller.moc"
