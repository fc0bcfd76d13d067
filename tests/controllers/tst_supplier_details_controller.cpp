// The supplier account controller on a real data service: loading and
// totals, the money acts as the dialogs start them (typed amounts, refusals
// and notices, one write at a time, a failing write reported with nothing
// stored), the full return of a purchase (the goods leave the stock as in
// the purchases history; a returned purchase is refused), the edit and
// archiving of the supplier, the edit hand-off to the purchase entry model,
// the invoice picker, the entry labels of the transactions list and the
// documents it prints (read back from the PDFs).
#include "core/registry/service_registry.h"
#include "core/utils/number_reader.h"
#include "presentation/people/supplier_details_controller.h"
#include "presentation/people/supplier_statement.h"
#include "purchase_fixture.h"
#include "refresh_recorders.h"
#include "services/documents/pdf/pdf_utils.h"
#include "write_result_checks.h"

#include <QSignalSpy>
#include <QThread>

using namespace mervato;
using namespace purchasetest;

namespace {

// The shop of the purchase fixture with the supplier's account open as its
// page opens it.
struct Account : Fixture {
    // Borrowed from the registry by open() and not deleted here. The helpers below dereference it
    // without a check, so open() has to run before settle() can be used.
    SupplierDetailsController* c = nullptr;

    // Goes straight to open(), so a test body starts with the first load finished and the
    // controller idle.
    explicit Account(std::optional<qint64> editPurchaseId = std::nullopt) { open(editPurchaseId); }
    // A derived destructor runs before its base's, so running loads and writes get to finish while
    // the Fixture with its database still exists.
    ~Account() { settle(); }

    // Reads the supplier back from the database, registers it with SupplierAccounts and fetches
    // the controller under the tag that comes back. Without a purchase id an invalid QVariant is
    // passed, meaning nothing is to be edited.
    void open(std::optional<qint64> editPurchaseId = std::nullopt)
    {
        // Both the optional result and the supplier's id are dereferenced unchecked, so the
        // fixture must already have stored its supplier.
        const PersonModel stored = *QCoro::waitFor(database->getPerson(*supplier.id));
        const QString tag = SupplierAccounts::registerFor(
            stored, editPurchaseId ? QVariant::fromValue<qlonglong>(*editPurchaseId) : QVariant());
        c = ServiceRegistry::instance().find<SupplierDetailsController>(tag);
        testsupport::checkModels({c->transactionsModel(), c->purchasesModel(), c->supplierProductsModel()});
        settle();
    }
    // Hides the fixture's settle() and calls it first, then waits up to five seconds for the
    // controller's own flags. On a timeout the QTRY macro records the failure but returns only
    // from this helper, so the calling test goes on to its next line.
    void settle()
    {
        testsupport::ServiceFixture::settle();
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading() && !c->isSaving(), 5000);
    }
    // Keeps the data service's worker busy for a while, so that a write
    // started now is still running when the next press comes.
    void holdTheWorker(int ms = 300)
    {
        // The result is not waited for. The job occupies the worker for 300 ms by default while
        // the test thread goes on to press twice; without it the first write could finish before
        // the second press and the double press would not be tested.
        database->db().run([ms](SQLite::Database&) { QThread::msleep(ms); });
    }
    // Counts the rows by person alone. A purchase bought with nothing paid adds none, which is why
    // tests that start with buy(0) still expect 0 or 1 here.
    int entries()
    {
        return invoicetest::count(*this, QStringLiteral("vault_transactions"), QStringLiteral("person_id = ?"),
                                  {*supplier.id});
    }
};

} // namespace

// Qt Test runs each private slot as a test, feeding it the rows of the slot with the same name
// plus _data where there is one. The tests share no shop: those that need one build their own
// Account or Fixture, so they do not depend on their order.
class TestSupplierDetailsController : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function and every data row. The snackbar is a singleton
    // that outlives each Account, so a notice left standing could be read by the next test as its
    // own.
    void cleanup() { AppSnackbar::instance().dismiss(); }

    // ---- registration and loading -------------------------------------------------------------------------
    void oneControllerPerSupplierTag()
    {
        Account a;
        const QString tag = SupplierAccounts::registerFor(a.supplier);
        // The tag is the id as text. A supplier without an id falls back to its name, as the
        // second registration below shows.
        QCOMPARE(tag, QString::number(*a.supplier.id));
        QCOMPARE(ServiceRegistry::instance().find<SupplierDetailsController>(tag), a.c);
        PersonModel noId;
        noId.name = QStringLiteral("مورد بلا رقم");
        QCOMPARE(SupplierAccounts::registerFor(noId), noId.name);
        // A supplier without id loads nothing.
        auto* empty = ServiceRegistry::instance().find<SupplierDetailsController>(noId.name);
        // Account::settle() watches only the controller in a.c, so this second controller has to
        // be polled on its own.
        QTRY_VERIFY(!empty->isLoading());
        QCOMPARE(empty->transactionsModel()->count(), 0);
        QCOMPARE(empty->purchasesModel()->count(), 0);
        QCOMPARE(empty->supplierProductsModel()->count(), 0);
    }

    void loadsTheAccountWithItsTotals()
    {
        Account a;
        a.buy(300); // 900, of which 300 paid: an entry of -300
        // Links the sugar to the supplier directly in the table, so the products list has at least
        // one row whatever the purchase itself linked.
        a.exec(QStringLiteral("UPDATE products SET supplier_id = ? WHERE id = ?"),
               {QVariant::fromValue(*a.supplier.id), QVariant::fromValue(a.sugar)});
        // These entries go into the database behind the controller's back, which is why
        // fetchData() is needed before the totals are read.
        datatest::insertEntry(a,
                              {.personId = a.supplier.id,
                               .title = QStringLiteral("تسديد"),
                               .amount = -500,
                               .type = QStringLiteral("payment")});
        datatest::insertEntry(a,
                              {.personId = a.supplier.id,
                               .title = QStringLiteral("استرداد"),
                               .amount = 200,
                               .type = QStringLiteral("purchase_return")});
        datatest::insertEntry(a,
                              {.personId = a.supplier.id,
                               .title = QStringLiteral("خصم"),
                               .amount = -50,
                               .type = QStringLiteral("discount")});
        datatest::insertEntry(a,
                              {.personId = a.supplier.id,
                               .title = QStringLiteral("تسوية"),
                               .amount = -30,
                               .type = QStringLiteral("debt_decrease")});
        datatest::insertEntry(a,
                              {.personId = a.supplier.id,
                               .title = QStringLiteral("كسر"),
                               .amount = -0.0005,
                               .type = QStringLiteral("payment")});
        a.c->fetchData();
        a.settle();
        // The single purchase of 900. The entries inserted by hand add nothing to this list.
        QCOMPARE(a.c->purchasesModel()->count(), 1);
        // The -0.0005 entry is not listed.
        QCOMPARE(a.c->transactionsModel()->count(), 5);
        // Purchases are counted at their full 900, not at the 300 paid with them.
        QCOMPARE(a.c->totalPurchases(), 900.0);
        // 300 + 500 paid, 200 back; the discount and the debt decrease do not count.
        QCOMPARE(a.c->totalPaid(), 600.0);
        // The stored balance was rebuilt on load, and the account shows it.
        const double rebuilt = a.balance();
        // The stored balance was read before this recalculation. Getting the same value back shows
        // that the load had already rebuilt it; a stale balance would differ from the recalculated
        // one.
        QCOMPARE(testsupport::doneValue(run(a.database->recalculatePersonBalance(*a.supplier.id))), rebuilt);
        QCOMPARE(a.c->currentBalance(), rebuilt);
        QCOMPARE(a.c->supplier().balance, rebuilt);
        // The products linked to the supplier, whatever linked them.
        QVERIFY(a.c->supplierProductsModel()->count() >= 1);
        // The expected count comes from the same table rather than a fixed number, so the test
        // holds if the purchase links further products. Deleted products are left out.
        QCOMPARE(a.c->supplierProductsModel()->count(),
                 a.scalar(QStringLiteral("SELECT COUNT(*) FROM products WHERE is_deleted = 0 AND supplier_id = ?"),
                          {QVariant::fromValue(*a.supplier.id)})
                     .toInt());
    }

    // ---- payment -------------------------------------------------------------------------------------------
    // What is no amount above zero (a text that is no number counts as 0)
    // is refused with the dialog's words; a number beyond the bound with the
    // bound's.
    void paymentRefusesWhatIsNotAnAmount_data()
    {
        // Expected notices have the form "title | message", which is how notice() returns them for
        // comparison.
        const QString notPositive = QStringLiteral("خطأ | يرجى إدخال مبلغ صحيح");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("empty") << "" << notPositive;
        QTest::newRow("zero") << "0" << notPositive;
        QTest::newRow("negative") << "-5" << notPositive;
        QTest::newRow("letters") << "abc" << notPositive;
        // This row and the next two are texts a floating point parser may accept or overflow on:
        // 1e999 lies far above the largest double, about 1.8e308. They must end in the same
        // refusal as plain letters and not reach the balance.
        QTest::newRow("infinity") << "inf" << notPositive;
        QTest::newRow("not a number") << "nan" << notPositive;
        QTest::newRow("too large to be finite") << "1e999" << notPositive;
        // Refused as a whole, rather than read as 1 or as 1000.
        QTest::newRow("thousands separator") << "1,000" << notPositive;
        // Ten to the power of 13 is finite and positive, so only the upper bound can refuse it.
        // The message is taken from NumberReader, so the test follows a change of its wording.
        QTest::newRow("beyond the bound") << "10000000000000" << QStringLiteral("خطأ | ") + NumberReader::kBeyondLimit;
    }
    void paymentRefusesWhatIsNotAnAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Account a;
        QSignalSpy closed(a.c, &SupplierDetailsController::closeDialogRequested);
        // The refusal is immediate: the call returns false and the notice is already there, with
        // no wait in between.
        QVERIFY(!a.c->submitPayment(QVariant(), QString(), typed));
        QCOMPARE(notice(), refusal);
        // Waits before counting, so that a write wrongly started in spite of the refusal would
        // have landed and be seen.
        a.settle();
        QCOMPARE(a.entries(), 0);
        QCOMPARE(closed.size(), 0);
    }

    void paymentIsStoredOnceWithItsDate()
    {
        Account a;
        // With nothing paid there is no entry yet, so the one entry counted later can only be the
        // payment.
        a.buy(0); // owed 900
        a.c->fetchData();
        a.settle();
        QSignalSpy closed(a.c, &SupplierDetailsController::closeDialogRequested);
        QSignalSpy success(a.c, &SupplierDetailsController::successDialogRequested);
        // A fixed day in the past, so a payment stored under the current time instead of the
        // picked date would fail the comparison below.
        const QDateTime picked(QDate(2024, 6, 1), QTime(0, 0));
        // A double press: the second finds the first still running.
        a.holdTheWorker();
        // True means only that the write was started; the worker is still held. The blanks around
        // the note are there to be trimmed: the stored title joins the fixed word and the note
        // with " - " and no extra spaces.
        QVERIFY(a.c->submitPayment(picked, QStringLiteral("  دفعة  "), QStringLiteral("150.5")));
        QVERIFY(!a.c->submitPayment(picked, QStringLiteral("  دفعة  "), QStringLiteral("150.5")));
        a.settle();
        QCOMPARE(a.entries(), 1);
        const QList<VaultTransaction> stored = invoicetest::rows<VaultTransaction>(a);
        // The count above must be 1 for first() to be the payment and not another row.
        QCOMPARE(stored.first().title(), QStringLiteral("تسديد - دفعة"));
        // The dialog takes a positive amount and the entry is stored negative, because paying the
        // supplier lowers what is owed: 900 - 150.5 = 749.5.
        QCOMPARE(stored.first().amount(), -150.5);
        QCOMPARE(stored.first().date(), picked);
        QCOMPARE(a.c->currentBalance(), 749.5);
        QCOMPARE(a.c->supplier().balance, 749.5);
        QCOMPARE(a.c->totalPaid(), 150.5);
        // One close and one success for two presses: the refused press must not signal anything
        // itself.
        QCOMPARE(closed.size(), 1);
        QCOMPARE(success.size(), 1);
        QCOMPARE(success.first().at(0).toString(), QStringLiteral("تم تسجيل الدفعة بنجاح"));
    }

    // A payment that cannot be stored is told, keeps the dialog open and stores nothing.
    void failedPaymentIsReported()
    {
        Account a;
        // A BEFORE INSERT trigger raising ABORT makes SQLite reject the statement with the given
        // text. The fault thus arises in the database, and the whole path from the controller down
        // is exercised.
        a.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON vault_transactions "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy closed(a.c, &SupplierDetailsController::closeDialogRequested);
        // Calls the task behind the dialog's submit and waits for its result, so false here is the
        // outcome of the write and not a refused start.
        QVERIFY(!run(a.c->makePayment(std::nullopt, QString(), 100)));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | فشل في تسجيل الدفعة: ")), qPrintable(notice()));
        // The database's own message has to reach the user's notice, after the fixed prefix.
        QVERIFY(notice().contains(QStringLiteral("refused")));
        QCOMPARE(closed.size(), 0);
        // The saving flag must come down on the failure path as well; left up, it would keep the
        // account from ever settling.
        QVERIFY(!a.c->isSaving());
        QCOMPARE(a.entries(), 0);
    }

    // ---- discount ------------------------------------------------------------------------------------------
    void discountLowersTheBalanceNotTheCash()
    {
        Account a;
        a.buy(0);
        a.c->fetchData();
        a.settle();
        // Nothing typed is refused as with a payment, but with a wording and title of its own.
        QVERIFY(!a.c->submitDiscount(QString(), QString()));
        QCOMPARE(notice(), QStringLiteral("تنبيه | يرجى إدخال قيمة صحيحة للخصم"));
        QSignalSpy success(a.c, &SupplierDetailsController::successDialogRequested);
        a.holdTheWorker();
        QVERIFY(a.c->submitDiscount(QStringLiteral("تسوية"), QStringLiteral("50")));
        // The double press again: the first discount is still waiting behind the held worker, so
        // this one is turned away.
        QVERIFY(!a.c->submitDiscount(QStringLiteral("تسوية"), QStringLiteral("50")));
        a.settle();
        QCOMPARE(a.entries(), 1);
        // 900 owed less the 50 discount. It is stored as an entry like a payment, but totalPaid()
        // stays 0 because no money went out.
        QCOMPARE(a.c->currentBalance(), 850.0);
        QCOMPARE(a.c->totalPaid(), 0.0);
        QCOMPARE(success.size(), 1);
        QCOMPARE(success.first().at(0).toString(), QStringLiteral("تم تسجيل الخصم المكتسب بنجاح"));
    }

    void failedDiscountIsReported()
    {
        Account a;
        // The update of the supplier's row is made to fail here, not the insert of the entry. Zero
        // entries afterwards therefore show that the discount is stored together with the new
        // balance or not at all.
        invoicetest::failUpdatesOf(a, QStringLiteral("persons"));
        QVERIFY(!run(a.c->addDiscount(QString(), 10)));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | فشل في تسجيل الخصم: ")), qPrintable(notice()));
        QCOMPARE(a.entries(), 0);
    }

    // ---- an entry ------------------------------------------------------------------------------------------
    void editingAnEntryKeepsItsSign()
    {
        Account a;
        // No purchase in this test: the payment alone takes the balance to -500, so the figures
        // below come from this one entry.
        QVERIFY(run(a.c->makePayment(std::nullopt, QString(), 500)));
        a.settle();
        const VaultTransactionModel entry = a.c->transactionsModel()->at(0);
        // The edit field shows the amount without its sign, so the user edits 500.0 although -500
        // is stored.
        QCOMPARE(SupplierDetailsController::editAmountText(entry), QStringLiteral("500.0"));
        // Each refusal below leaves one field wrong and the other valid, so that each notice can
        // be tied to its own check.
        QVERIFY(!a.c->submitEntryEdit(entry, QStringLiteral("0"), QStringLiteral("x")));
        QCOMPARE(notice(), QStringLiteral("خطأ | يرجى إدخال مبلغ صحيح"));
        QVERIFY(!a.c->submitEntryEdit(entry, QStringLiteral("300"), QString()));
        QCOMPARE(notice(), QStringLiteral("خطأ | يرجى إدخال البيان"));
        // Only starts the write; the result is read after settle().
        QVERIFY(a.c->submitEntryEdit(entry, QStringLiteral("300"), QStringLiteral("تسديد معدل")));
        a.settle();
        QCOMPARE(notice(), QStringLiteral("نجاح | تم تعديل المعاملة بنجاح"));
        // 300 was typed without a sign and -300 is stored: the entry remains a payment. Losing the
        // sign would turn the balance to +300.
        QCOMPARE(a.c->transactionsModel()->at(0).amount, -300.0);
        QCOMPARE(a.c->currentBalance(), -300.0);
    }

    void archivingAnEntryRebuildsTheBalance()
    {
        Account a;
        a.buy(0);
        QVERIFY(run(a.c->makePayment(std::nullopt, QString(), 500)));
        a.settle();
        // 900 bought less 500 paid.
        QCOMPARE(a.c->currentBalance(), 400.0);
        QSignalSpy success(a.c, &SupplierDetailsController::successDialogRequested);
        // Row 0 is the payment, the only entry, since the purchase was bought with nothing paid.
        QVERIFY(run(a.c->deleteTransactionTask(a.c->transactionsModel()->at(0))));
        a.settle();
        // The archived payment no longer counts, so the full 900 is owed again.
        QCOMPARE(a.c->currentBalance(), 900.0);
        QCOMPARE(success.first().at(0).toString(), QStringLiteral("تم أرشفة المعاملة وتحديث الرصيد بنجاح"));
        // Listed again, counting in no total, while archived entries are shown.
        a.settings->toggleShowDeletedTransactions(true);
        a.settle();
        QCOMPARE(a.c->transactionsModel()->count(), 1);
        // The row is kept and marked, not removed, and comes back into the list through the
        // setting alone.
        QVERIFY(a.c->transactionsModel()->at(0).isDeleted);
        QCOMPARE(a.c->totalPaid(), 0.0);
    }

    // Each money act of the account, once stored, reloads the screens that
    // show what it changed: the vault and the dashboard's figures always, the
    // directory's balances (the real directory, already open, shows the new
    // balance), and after a payment, a discount or an archived entry also
    // the categories, the products and the sales of the point of sale and
    // the inventory. The supplier is owed 900 and was paid 100 (800).
    void writesRefreshTheOtherScreens_data()
    {
        // The balances start from 900 bought and 100 paid: a further 50 gives 750, raising the 100
        // to 300 gives 600, and archiving the 100 gives 900.
        QTest::addColumn<QString>("act");
        QTest::addColumn<QStringList>("reloads");
        QTest::addColumn<double>("balance");
        // The texts must match what the fakes record, and the lists must match in order too, since
        // they are compared as whole lists.
        const QString vault = QStringLiteral("FinanceController.fetchData");
        const QString figures = QStringLiteral("DashboardController.fetchStats");
        const QStringList accountChanged{
            QStringLiteral("CategoryController.fetchCategories"), vault,
            QStringLiteral("SalesController.loadProducts"),       QStringLiteral("SalesHistoryController.refreshSales"),
            QStringLiteral("InventoryController.fetchProducts"),  figures};
        QTest::newRow("payment") << "payment" << accountChanged << 750.0;
        QTest::newRow("discount") << "discount" << accountChanged << 750.0;
        // An edited entry reloads only the vault and the dashboard's figures, not the categories,
        // products, sales or inventory.
        QTest::newRow("entry edited") << "edit" << QStringList{vault, figures} << 600.0;
        QTest::newRow("entry archived") << "archive" << accountChanged << 900.0;
    }
    void writesRefreshTheOtherScreens()
    {
        QFETCH(QString, act);
        QFETCH(QStringList, reloads);
        QFETCH(double, balance);
        Account a;
        // The fakes are registered before the first write, so each reload finds a controller under
        // its name and gets recorded.
        for (const char* name : {"~CategoryController", "~FinanceController", "~DashboardController",
                                 "~SalesController", "~SalesHistoryController", "~InventoryController"})
            fake::registerByName(QString::fromLatin1(name));
        a.buy(0);
        QVERIFY(run(a.c->makePayment(std::nullopt, QString(), 100)));
        a.settle();
        // The directory is opened after the first payment and so starts at 800. Its later change
        // can then come only from the act under test.
        a.startPeople();
        QCOMPARE(a.people->suppliers().size(), 1);
        QCOMPARE(a.people->suppliers().first().balance, 800.0);
        // The purchase and payment of the setup may have caused reloads too; they are dropped so
        // that only those of the act are compared.
        fake::calls().clear();

        if (act == QLatin1String("payment"))
            QVERIFY(run(a.c->makePayment(std::nullopt, QString(), 50)));
        else if (act == QLatin1String("discount"))
            QVERIFY(run(a.c->addDiscount(QString(), 50)));
        else if (act == QLatin1String("edit"))
            QVERIFY(a.c->submitEntryEdit(a.c->transactionsModel()->at(0), QStringLiteral("300"),
                                         QStringLiteral("تسديد معدل")));
        else
            QVERIFY(run(a.c->deleteTransactionTask(a.c->transactionsModel()->at(0))));
        // Needed above all for the edit, which was only started; the other acts have already been
        // waited for.
        a.settle();
        QCOMPARE(a.balance(), balance);
        // Reloads may still arrive after the write has settled, so the list is polled until it is
        // complete. An extra or misplaced call makes it differ and the wait runs out.
        QTRY_COMPARE(fake::calls(), reloads);
        QTRY_VERIFY(!a.people->isLoading() && a.people->suppliers().first().balance == balance);
    }

    // ---- the full return -----------------------------------------------------------------------------------
    // As the purchases history returns it: the goods leave the stock, the
    // paid amount comes back; a second return is refused and writes nothing;
    // a later cancellation does not take the goods out again.
    void fullReturnLowersTheStockOnce()
    {
        Account a;
        // This copy stays as it was at the time of buying; nothing below updates its flags.
        const PurchaseModel bought = a.buy(300).purchase;
        QCOMPARE(a.stock(a.sugar), 30.0);
        QCOMPARE(a.stock(a.rice), 10.0);
        a.c->fetchData();
        a.settle();
        QSignalSpy closed(a.c, &SupplierDetailsController::closeDialogRequested);
        QVERIFY(run(a.c->processReturnTask(bought)));
        a.settle();
        QCOMPARE(notice(), QStringLiteral("نجاح | تم إرجاع الفاتورة بالكامل بنجاح"));
        QCOMPARE(closed.size(), 1);
        // The purchase had brought in 10 of each: sugar goes from 30 back to 20, rice from 10 to
        // 0.
        QCOMPARE(a.stock(a.sugar), 20.0);
        QCOMPARE(a.stock(a.rice), 0.0);
        QVERIFY(a.stored(*bought.id).isReturn);
        // 900 bought, 300 paid and 300 back: nothing owed.
        QCOMPARE(a.c->currentBalance(), 0.0);
        QCOMPARE(a.balance(), 0.0);
        // A returned purchase drops out of the total altogether instead of standing as 900 bought.
        QCOMPARE(a.c->totalPurchases(), 0.0);

        // Comparing the snapshots from before and after the second attempt shows that the refusal
        // wrote nothing.
        const QStringList before = a.snapshot();
        // The model passed in is the copy made before the return, so the refusal has to come from
        // the current state and not from the caller's copy.
        QVERIFY(!run(a.c->processReturnTask(bought)));
        QCOMPARE(notice(), QStringLiteral("تنبيه | هذه الفاتورة مُرتجَعة بالفعل"));
        QCOMPARE(a.snapshot(), before);

        a.startPurchases();
        // Takes the purchase freshly read, now marked as returned. If the cancellation took the
        // goods out again, sugar would fall from 20 to 10 and rice to -10.
        QVERIFY(run(a.c->deletePurchaseTask(a.stored(*bought.id))));
        a.settle();
        QCOMPARE(a.stock(a.sugar), 20.0);
        QCOMPARE(a.stock(a.rice), 0.0);
        QVERIFY(a.stored(*bought.id).isDeleted);
    }

    // A purchase archived after the list was read is refused with the
    // notice the purchases history shows for it; nothing is written and
    // the dialog stays open.
    void returnOfAPurchaseArchivedMeanwhile()
    {
        Account a;
        const PurchaseModel bought = a.buy(300).purchase;
        a.c->fetchData();
        a.settle();
        // Cancelled through the data service directly, so the controller's list and the copy in
        // hand both still show the purchase as active.
        VERIFY_DONE(datatest::await(a.database->cancelPurchase(*bought.id)));
        // Clears any notice already standing, so the one compared below must come from the
        // attempted return.
        AppSnackbar::instance().dismiss();
        QSignalSpy closed(a.c, &SupplierDetailsController::closeDialogRequested);
        const QStringList before = a.snapshot();
        QVERIFY(!run(a.c->processReturnTask(bought)));
        QCOMPARE(notice(), QStringLiteral("خطأ | لا يمكن إجراء مرتجع على هذه الفاتورة"));
        QCOMPARE(a.snapshot(), before);
        QCOMPARE(closed.size(), 0);
        QVERIFY(!a.c->isSaving());
    }

    void anotherSuppliersPurchaseIsNotReturnedHere()
    {
        Account a;
        PurchaseModel bought = a.buy(0).purchase;
        // Only the copy in memory is changed; the stored purchase keeps its supplier. The id is
        // moved by 100 so that it differs from the open account's.
        bought.supplierId = *a.supplier.id + 100;
        const QStringList before = a.snapshot();
        QVERIFY(!run(a.c->processReturnTask(bought)));
        QVERIFY(notice().startsWith(QStringLiteral("خطأ | فشل إرجاع الفاتورة: ")));
        QCOMPARE(a.snapshot(), before);
    }

    // ---- the supplier ---------------------------------------------------------------------------------------
    void editingTheSupplier()
    {
        Account a;
        a.buy(0);
        a.c->fetchData();
        a.settle();
        // The name and the second field are both required: this call lacks the second and the one
        // below lacks the name. The third may stay empty, as the task further down gets as far as
        // the write without it.
        QVERIFY(!a.c->updateSupplier(QStringLiteral("اسم"), QString(), QString()));
        QCOMPARE(notice(), QStringLiteral("خطأ | يرجى ملء الحقول المطلوبة"));
        QVERIFY(!a.c->updateSupplier(QString(), QStringLiteral("0100"), QString()));

        // A failing write: a notice, and the previous values stay.
        a.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF name ON persons "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY(!run(a.c->updateSupplierTask(QStringLiteral("اسم جديد"), QStringLiteral("0100"), QString())));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | فشل في تحديث بيانات المورد: ")), qPrintable(notice()));
        // The controller must not take over the new name before the write has succeeded, or the
        // page would show what was never stored.
        QCOMPARE(a.c->supplierName(), QStringLiteral("شركة النيل"));
        // The trigger has to go before the next edit, which is meant to succeed on the same row.
        a.exec(QStringLiteral("DROP TRIGGER refuse"));

        // A stale stored balance is rebuilt with the edit; a name of blanks is kept as typed.
        a.exec(QStringLiteral("UPDATE persons SET balance = 5 WHERE id = ?"), {QVariant::fromValue(*a.supplier.id)});
        // The spies are made only now, so the failed attempt above is not in their counts.
        QSignalSpy changed(a.c, &SupplierDetailsController::supplierChanged);
        QSignalSpy success(a.c, &SupplierDetailsController::successDialogRequested);
        QVERIFY(run(a.c->updateSupplierTask(QStringLiteral("   "), QStringLiteral("+20100"), QStringLiteral("طنطا"))));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(a.c->supplierName(), QStringLiteral("   "));
        // The 5 planted in the table is replaced by what the account adds up to: 900 bought and
        // nothing paid.
        QCOMPARE(a.c->currentBalance(), 900.0);
        QCOMPARE(a.balance(), 900.0);
        QCOMPARE(success.first().at(0).toString(), QStringLiteral("تم تحديث بيانات المورد بنجاح"));
    }

    void deletingTheSupplier()
    {
        Account a;
        // Archiving the supplier needs an update of its row, so refusing updates on persons is
        // enough to make the deletion fail.
        a.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON persons BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy leave(a.c, &SupplierDetailsController::leavePageRequested);
        QVERIFY(!run(a.c->deleteSupplierTask()));
        // The page must stay open when the supplier is still there; leaving is requested only
        // after a stored deletion.
        QCOMPARE(leave.size(), 0);
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | فشل في حذف المورد: ")), qPrintable(notice()));
        a.exec(QStringLiteral("DROP TRIGGER refuse"));
        // The same controller succeeds on the second attempt, so a failure leaves it usable.
        QVERIFY(run(a.c->deleteSupplierTask()));
        QCOMPARE(leave.size(), 1);
        QCOMPARE(notice(), QStringLiteral("نجاح | تم حذف المورد بنجاح"));
        // The fixture's supplier is the only one, so the list of active suppliers must now be
        // empty.
        QVERIFY(!QCoro::waitFor(a.database->getPersons(codes::kSupplier)).size());
    }

    // ---- the edit hand-off -----------------------------------------------------------------------------------
    void openingWithAPurchaseToEditLoadsItIntoTheSheet()
    {
        // A plain Fixture, because Account would already have created and loaded a controller. The
        // local controller is declared after the shop and is therefore destroyed before it.
        Fixture shop;
        const PurchaseModel bought = shop.buy(300, QStringLiteral("F-12")).purchase;
        const PersonModel stored = *QCoro::waitFor(shop.database->getPerson(*shop.supplier.id));
        // Made here rather than through the registry, so that the spies
        // exist before the first load starts.
        SupplierDetailsController account(stored, bought.id);
        auto* c = &account;
        QSignalSpy sheet(c, &SupplierDetailsController::purchaseSheetRequested);
        QSignalSpy loaded(c, &SupplierDetailsController::firstLoadFinished);
        // Called by hand, since this controller does not come from the registry; it starts the
        // first load.
        c->onInit();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
        // Read without a further wait: the sheet must have been requested by the time the first
        // load reports its end.
        QCOMPARE(sheet.size(), 1);
        QCOMPARE(c->purchaseSheet()->editingPurchaseId(), bought.id);
        // Two cart lines, the sugar and the rice of the fixture's purchase.
        QCOMPARE(c->purchaseSheet()->cartItems()->count(), 2);
        QCOMPARE(c->purchaseSheet()->invoiceNumberController(), QStringLiteral("F-12"));
        // "شراء جديد" always starts from an empty cart.
        c->startNewPurchase();
        // The second request in all: one for the hand-off and one for the new purchase.
        QCOMPARE(sheet.size(), 2);
        QCOMPARE(c->purchaseSheet()->cartItems()->count(), 0);
        // The cart being empty is not enough. If the id stayed, saving the new purchase would be
        // taken for an edit of F-12.
        QVERIFY(!c->purchaseSheet()->editingPurchaseId());
        // Lets work still under way finish before the local controller and then the shop are
        // destroyed.
        shop.settle();
    }

    void aPurchaseNotListedIsNotOpened()
    {
        Fixture shop;
        const PersonModel stored = *QCoro::waitFor(shop.database->getPerson(*shop.supplier.id));
        // An id that no purchase of this new shop has. The first load must still finish normally,
        // without opening the sheet.
        SupplierDetailsController account(stored, 4242);
        auto* c = &account;
        QSignalSpy sheet(c, &SupplierDetailsController::purchaseSheetRequested);
        QSignalSpy loaded(c, &SupplierDetailsController::firstLoadFinished);
        c->onInit();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, 5000);
        QCOMPARE(sheet.size(), 0);
        QVERIFY(!c->purchaseSheet()->editingPurchaseId());
        shop.settle();
    }

    // ---- the picker and the documents ------------------------------------------------------------------------
    void pickedInvoicesPrintOldestFirst()
    {
        Account a;
        const PurchaseModel one = a.buy(0, QStringLiteral("A-1")).purchase;
        a.c->fetchData();
        a.settle();
        // Nothing is picked yet, so the task ends with a notice and no document.
        QVERIFY(!run(a.c->printSelectedInvoicesTask()));
        QCOMPARE(notice(), QStringLiteral("تنبيه | يرجى اختيار فاتورة واحدة على الأقل"));
        QSignalSpy changed(a.c, &SupplierDetailsController::selectedInvoicesChanged);
        a.c->toggleInvoiceSelection(one);
        QCOMPARE(a.c->selectedCount(), 1);
        QCOMPARE(a.c->selectedTotal(), 900.0);
        // Toggling the same purchase again takes it out. The three toggles leave it picked, with
        // one change signal for each.
        a.c->toggleInvoiceSelection(one);
        QCOMPARE(a.c->selectedCount(), 0);
        a.c->toggleInvoiceSelection(one);
        QCOMPARE(changed.size(), 3);
        QSignalSpy preview(a.pdf, &PdfService::previewRequested);
        QVERIFY(run(a.c->printSelectedInvoicesTask()));
        QCOMPARE(preview.size(), 1);
        // The preview signal carries the controller that holds the finished document, and the text
        // is read back from its bytes. The invoice number shows that the picked purchase was
        // printed.
        const QString text = pdftest::text(preview.first().first().value<PdfPreviewController*>()->pdfBytes());
        QVERIFY2(text.contains(QStringLiteral("A-1")), qPrintable(text));
    }

    void statementPrintsTheLoadedAccount()
    {
        Account a;
        a.buy(300, QStringLiteral("F-7"));
        // This payment comes on top of the 300 paid with the purchase, which makes the 500 of
        // debits expected in the totals.
        QVERIFY(run(a.c->makePayment(std::nullopt, QString(), 200)));
        a.settle();
        QSignalSpy preview(a.pdf, &PdfService::previewRequested);
        // Two empty days mean the whole account without a period. Giving only one of them is an
        // error, tested at the end.
        QVERIFY(run(a.c->printAccountStatementTask(std::nullopt, std::nullopt)));
        QCOMPARE(preview.size(), 1);
        auto* shown = preview.first().first().value<PdfPreviewController*>();
        QCOMPARE(shown->title(), QStringLiteral("كشف حساب مورد - شركة النيل"));
        const QString text = pdftest::text(shown->pdfBytes());
        // 900 bought, 300 paid with it, 200 paid after: 400 owed; the totals
        // first (opening, credits, debits, final), then the lines with the
        // running balance.
        PDF_VERIFY_IN_ORDER(text,
                            {QStringLiteral("900"), QStringLiteral("500"), QStringLiteral("400"), QStringLiteral("F-7"),
                             QStringLiteral("900"), QStringLiteral("600"), QStringLiteral("F-7"), QStringLiteral("300"),
                             QStringLiteral("400"), QStringLiteral("200"), QStringLiteral("سكر")});
        // A period needs both days.
        QVERIFY(!run(a.c->printAccountStatementTask(QDate(2024, 1, 1), std::nullopt)));
        QVERIFY(notice().startsWith(QStringLiteral("تعذرت عملية الطباعة | حدث خطأ تقني: ")));
    }

    void invoiceDocumentsCarryTheBalanceBeforeThePurchase()
    {
        Account a;
        // Set in the table before buying, so the account starts with 2000 owed and the purchase
        // adds its unpaid part to that.
        a.exec(QStringLiteral("UPDATE persons SET opening_balance = 2000 WHERE id = ?"),
               {QVariant::fromValue(*a.supplier.id)});
        PurchaseModel bought = a.buy(400).purchase; // 500 of it unpaid
        // Both the stored previous balance and the one in the copy are cleared, so the document
        // cannot simply print a saved figure and has to work it out.
        a.exec(QStringLiteral("UPDATE purchases SET previous_balance = NULL"));
        bought.previousBalance.reset();
        // A later payment separates the two possible answers: taking the current balance as it
        // stands would print 2,400 instead of 1,900.
        QVERIFY(run(a.c->makePayment(std::nullopt, QString(), 100)));
        a.settle();
        // Now 2000 + 500 - 100 = 2400; before this purchase: 2400 - 500 = 1900.
        QSignalSpy preview(a.pdf, &PdfService::previewRequested);
        QVERIFY(run(a.c->invoiceDocumentTask(bought, SupplierDetailsController::Document::A4)));
        QCOMPARE(preview.size(), 1);
        const QString text = pdftest::text(preview.first().first().value<PdfPreviewController*>()->pdfBytes());
        // The label is put through pdf::fixArabic before it is looked for in the page text; the
        // figure is looked for as printed, with its thousands separator.
        PDF_VERIFY_IN_ORDER(text, {pdf::fixArabic(QStringLiteral("الرصيد السابق:")), QStringLiteral("1,900")});
        // The thermal receipt comes from another service with its own preview signal, so it needs
        // a spy of its own.
        QSignalSpy receipt(a.thermal, &ThermalReceiptService::previewRequested);
        QVERIFY(run(a.c->invoiceDocumentTask(bought, SupplierDetailsController::Document::Thermal)));
        QCOMPARE(receipt.size(), 1);
        QVERIFY(!a.c->isPrinting());
        QVERIFY(run(a.c->printTransactionTask(a.c->transactionsModel()->at(0))));
        // A single entry is also printed as a thermal receipt, so the same spy moves from 1 to 2.
        QCOMPARE(receipt.size(), 2);
    }

    // ---- the labels of the transactions list -------------------------------------------------------------------
    void entryLabels_data()
    {
        // The label names the kind of entry as read from the title, and the detail holds the
        // reference or note left over. An empty detail stands for none.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail");
        QTest::newRow("payment without notes") << "تسديد"
                                               << "تسديد"
                                               << "";
        // The note happens to contain the word looked for, so the title gets the cash payment
        // label, and the note itself is not shown.
        QTest::newRow("notes holding دفع") << "تسديد - دفعة مايو"
                                           << "سداد نقدى"
                                           << "";
        QTest::newRow("purchase payment") << "فاتورة شراء #12"
                                          << "فاتورة مشتريات"
                                          << "#12";
        QTest::newRow("purchase payment with a note") << "فاتورة شراء #12 - ملاحظة"
                                                      << "فاتورة مشتريات"
                                                      << "#12";
        // Only a hyphen with blanks around it separates the note, so F-9 stays whole. The note
        // holds the payment word too, but the purchase label wins.
        QTest::newRow("reference with a hyphen, then a note") << "فاتورة شراء #F-9 - دفعة أولى"
                                                              << "فاتورة مشتريات"
                                                              << "#F-9";
        // The reference is found without its # and the sign is added to the detail.
        QTest::newRow("purchase words without #") << "عملية شراء F-9"
                                                  << "فاتورة مشتريات"
                                                  << "#F-9";
        // The title holds both the return and the purchase words; the return decides the label and
        // the purchase still gives the reference.
        QTest::newRow("partial refund") << "مرتجع جزئي (نقد) - فاتورة شراء #F-9"
                                        << "مرتجع مشتريات"
                                        << "#F-9";
        // A full refund is titled with another word than a partial one and is labelled as a
        // purchase.
        QTest::newRow("full refund") << "إرجاع فاتورة شراء #F-9"
                                     << "فاتورة مشتريات"
                                     << "#F-9";
        // A title matching none of the kinds is shown unchanged as its own label.
        QTest::newRow("earned discount") << "خصم مكتسب (تسوية)"
                                         << "خصم مكتسب (تسوية)"
                                         << "";
        QTest::newRow("edited to مرتجع") << "مرتجع بضاعة"
                                         << "مرتجع مشتريات"
                                         << "";
        // The supplier's name after the colon is dropped, as the page already belongs to that
        // supplier; only the rest becomes the detail.
        QTest::newRow("colon, the name left out") << "دفعة: شركة النيل - نقدا"
                                                  << "سداد نقدى"
                                                  << "نقدا";
    }
    void entryLabels()
    {
        QFETCH(QString, title);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        // The name matters only to the row with the colon. The false says that the entry is not
        // archived, which would add a suffix to the label.
        const EntryLabel l = AccountEntryListModel::labelOf(title, QStringLiteral("شركة النيل"), false,
                                                            AccountEntryListModel::Side::Supplier);
        QCOMPARE(l.label, label);
        QCOMPARE(l.detail.value_or(QString()), detail);
    }

    void entrySignsAndKinds()
    {
        using Side = AccountEntryListModel::Side;
        VaultTransactionModel e;
        // The amount stays at -300 throughout, so the differing results below come from the type
        // and the archived flag alone.
        e.amount = -300;
        e.type = QStringLiteral("purchase");
        QVERIFY(!AccountEntryListModel::isCreditSign(e.type, Side::Supplier));
        QCOMPARE(AccountEntryListModel::kindOf(e, Side::Supplier), QStringLiteral("purchase"));
        e.type = QStringLiteral("supplier_payment");
        QVERIFY(AccountEntryListModel::isCreditSign(e.type, Side::Supplier));
        QCOMPARE(AccountEntryListModel::kindOf(e, Side::Supplier), QStringLiteral("payment"));
        e.type = QStringLiteral("purchase_return");
        QCOMPARE(AccountEntryListModel::kindOf(e, Side::Supplier), QStringLiteral("return"));
        // The type is still purchase_return, yet the kind becomes archived: the flag takes
        // precedence over the type.
        e.isDeleted = true;
        QCOMPARE(AccountEntryListModel::kindOf(e, Side::Supplier), QStringLiteral("archived"));
        QCOMPARE(AccountEntryListModel::labelOf(QStringLiteral("تسديد"), {}, true, Side::Supplier).label,
                 QStringLiteral("تسديد (ملغاة)"));
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so moc's output has
// to be included after it, or the test does not link.
MERVATO_TEST_MAIN(TestSupplierDetailsController)
#include "tst_supplier_details_controller.moc"
