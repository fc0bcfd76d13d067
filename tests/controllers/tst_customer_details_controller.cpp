// The customer account controller on a real data service: loading and
// totals, the money acts as the dialogs start them (typed amounts, refusals
// and notices, one write at a time, a failing write reported and nothing
// stored), the full return, the edit and archiving of the customer, the
// entry labels of the transactions list, the invoice picker, and the
// documents it prints (read back from the PDFs).
#include "../services/invoice_test_helpers.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/registry/service_registry.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"
#include "fake_platform.h"
#include "model_tester.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "presentation/people/account_support.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/people_controller.h"
#include "refresh_recorders.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"

#include <QSignalSpy>

using namespace mervato;
using namespace invoicetest;

namespace {

// A customer with opening balance 100 and a product, the settings and the
// document services, and the customer's account controller registered as
// its page registers it.
struct Account {
    // Declared first, so it is destroyed last. The settings, the stores handed out below and the
    // controller all work on this fixture's database and store, and the other members are plain
    // values or pointers that Account does not own.
    testsupport::ServiceFixture f;
    SettingsService* settings = nullptr;
    qint64 customerId = 0;
    qint64 sugar = 0;
    // Read once, in the constructor, and not refreshed by later acts. Tests that need the current
    // state read c->customer() or the database, so after a payment this copy still says 100.
    PersonModel customer;
    CustomerDetailsController* c = nullptr;

    // The order matters. The settings are loaded and the document and directory services
    // registered before open() creates the controller, so that it finds them from its first load
    // on. The person and the product are stored before that too, which means the first load
    // already sees the opening balance.
    Account()
    {
        // The registry is shared by the whole process. The settings service is handed over to it
        // as a unique_ptr, and the settings member keeps a plain pointer for the tests that flip a
        // setting.
        auto& r = ServiceRegistry::instance();
        settings = r.put(std::make_unique<SettingsService>(nullptr, &f.store));
        // waitFor runs an event loop until the coroutine has finished, so the settings are read
        // before anything below asks for them.
        QCoro::waitFor(settings->init());
        r.lazyPut<PdfService>([] { return std::make_unique<PdfService>(); }, {}, false, true);
        // The factory runs later than this line and captures this, so an Account has to stay where
        // it was built. The tests keep it as a local variable. A moved or copied one would leave
        // the factory reading the store of the old object.
        r.lazyPut<PeopleController>(
            [this] {
                auto p = std::make_unique<PeopleController>();
                p->setStore(&f.store);
                return p;
            },
            {}, true);
        // The balance of 100 is the base of the sums in the tests: a payment of 40 gives 60, a
        // debt of 25 and then a discount of 15 give 110. Changing it here changes the expected
        // values throughout.
        customerId = datatest::insertPerson(f, QStringLiteral("أحمد كامل"), codes::kCustomer, 100, 100);
        sugar = addProduct(f, {.name = QStringLiteral("سكر"), .stock = 20, .cost = 50, .price = 70});
        // The optional is dereferenced without a check, which holds because the row was inserted
        // two lines above in the same database.
        customer = *QCoro::waitFor(f.database->getPerson(customerId));
        // The snackbar is one object for the whole process. Clearing it before open() rather than
        // after means that a notice raised by the first load would still be there for notice() to
        // show.
        AppSnackbar::instance().dismiss();
        open();
    }
    // The destructor's body runs before the members are destroyed, so work still pending gets its
    // chance to finish while the database and the store exist.
    ~Account() { f.settle(); }

    // Registers the controller through CustomerAccounts and looks it up by the returned tag, the
    // same two steps the registration test repeats. The pointer belongs to the registry. The
    // models are handed to the checker before settle(), that is, before the first load has been
    // waited for.
    void open()
    {
        const QString tag = CustomerAccounts::registerFor(customer);
        c = ServiceRegistry::instance().find<CustomerDetailsController>(tag);
        testsupport::checkModels({c->transactionsModel(), c->salesModel()});
        settle();
    }
    // Waits for the fixture's pending work first and then up to five seconds for the controller,
    // whose list load and profit load end separately. A test that writes past the controller calls
    // fetchData() and then this before it reads the models. On a timeout the QTRY macro marks the
    // test failed and by default returns from this helper, so the calling test goes on to its next
    // line.
    void settle()
    {
        f.settle();
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading() && !c->isProfitLoading(), 5000);
    }

    // A sale of `quantity` sugar at 100 each through the data service.
    SaleModel sell(double total, double paid, int dayOfMonth = 3, double quantity = 1)
    {
        // The header is built without an id or a serial number. The tests take both from the sale
        // this helper returns, so they must use that result and not a header of their own.
        SaleModel header;
        header.date = day(dayOfMonth);
        header.total = total;
        header.amountPaid = paid;
        // Counts the lines of the invoice, not the pieces: a sale of three sugar still has one
        // line.
        header.itemsCount = 1;
        header.customerId = customerId;
        // The payment type follows from the two amounts. sell(200, 0) is on credit, sell(300, 100)
        // is partial, and sell(300, 300) is cash. A paid amount equal to or above the total falls
        // in the last case.
        header.paymentType = paid <= 0 ? codes::kPaymentCredit
            : paid < total             ? codes::kPaymentPartial
                                       : codes::kPaymentCash;
        // The unit price is worked back from the total, so sell(300, 300, 3, 3) sells three at
        // 100, while sell(300, 100) sells one at 300. The quantity must not be zero, since it is
        // the divisor.
        const auto recorded = testsupport::doneValue(datatest::await(f.database->recordSale(
            header, {{saleLine(QStringLiteral("سكر"), quantity, total / quantity), std::nullopt, false}})));
        return recorded.sale;
    }
    // The balance as the database has it. Tests set it beside c->currentBalance(), which is the
    // controller's own figure, to see that the write and the reload agree.
    double stored() { return storedBalance(f, customerId); }
    // The condition names the person and nothing else, so archived entries are not filtered out
    // here as they are in the controller's list.
    int entries()
    {
        return count(f, QStringLiteral("vault_transactions"), QStringLiteral("person_id = ?"), {customerId});
    }
};

// Joins title and message as "title / message", so one comparison covers both. With no notice
// showing it returns an empty string, and comparing with QString() therefore asserts that nothing
// was said.
QString notice()
{
    const AppSnackbar& s = AppSnackbar::instance();
    return s.isShowing() ? s.title() + QStringLiteral(" / ") + s.message() : QString();
}

// The row is a place in the loaded list, not an entry id. The entry is returned by value, so it
// stays usable after the act under test reloads the model.
VaultTransactionModel entryOf(CustomerDetailsController* c, int row)
{
    return c->transactionsModel()->at(row);
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows. The tests that touch stored data each build an Account of their own, so
// they do not depend on the order they run in. The two that check labels and cards work on values
// alone.
class TestCustomerDetailsController : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one.
    // Without it a notice from one row could satisfy or spoil the notice() check of the next,
    // since the snackbar outlives the Account.
    void cleanup() { AppSnackbar::instance().dismiss(); }

    // ---- registration ------------------------------------------------------------------------------------
    void oneControllerPerCustomerTag()
    {
        // The tag is the id as text, and the name stands in when a person has no id. That is why
        // two customers of one name stay apart, while registering the same customer again leads
        // back to the controller already there.
        Account a;
        PersonModel noId;
        noId.name = QStringLiteral("بلا رقم");
        QCOMPARE(CustomerDetailsController::tagFor(a.customer), QString::number(a.customerId));
        QCOMPARE(CustomerDetailsController::tagFor(noId), QStringLiteral("بلا رقم"));
        // A second registration under the same tag keeps the first controller.
        QCOMPARE(ServiceRegistry::instance().find<CustomerDetailsController>(CustomerAccounts::registerFor(a.customer)),
                 a.c);
        // Another customer of the same name has its own.
        PersonModel twin = a.customer;
        // No person with this id is stored. The test needs nothing more than a different tag and
        // looks at the customer the controller was given, not at loaded data.
        twin.id = a.customerId + 1;
        auto* other = ServiceRegistry::instance().find<CustomerDetailsController>(CustomerAccounts::registerFor(twin));
        QVERIFY(other != a.c);
        QCOMPARE(other->customer().id, twin.id);
    }

    // ---- loading and totals ----------------------------------------------------------------------------------
    void loadsListsAndTotals()
    {
        Account a;
        a.sell(300, 100); // its "sale" entry of +100
        const SaleModel returned = a.sell(200, 0);
        // The flag is set directly in the table instead of running a return. A real return would
        // also write its refund entry and move stock, and the counts below would then mix two
        // things.
        a.f.exec(QStringLiteral("UPDATE sales SET is_return = 1 WHERE id = ?"), {*returned.id});
        // Writes entries straight to the table, past the controller. The lists do not take them in
        // until the fetchData() below, which is why all the rows are written first and loaded
        // once.
        auto entry = [&](double amount, const QString& type, bool deleted = false) {
            datatest::insertEntry(a.f,
                                  {.personId = a.customerId,
                                   .title = QStringLiteral("قيد"),
                                   .amount = amount,
                                   .type = type,
                                   .isDeleted = deleted});
        };
        entry(50, QStringLiteral("payment"));
        entry(-30, QStringLiteral("sale_return"));
        entry(70, QStringLiteral("debt_increase"));
        entry(20, QStringLiteral("discount"));
        entry(0.001, QStringLiteral("payment"));
        entry(-0.001, QStringLiteral("payment"));
        entry(0.0011, QStringLiteral("payment"));
        entry(999, QStringLiteral("payment"), true);
        // The six listed entries are the sale's 100 and then 50, -30, 70, 20 and 0.0011. The two
        // of 0.001 fall on the threshold and the 999 is archived. The second sale was unpaid and
        // adds no entry.
        a.c->fetchData();
        a.settle();
        // 0.001 either way is neither listed nor counted; 0.0011 is.
        QCOMPARE(a.c->transactionsModel()->count(), 6);
        // Both sales are listed, the returned one included, while the invoice count below is 1
        // because it leaves the return out.
        QCOMPARE(a.c->salesModel()->count(), 2);
        // The return is listed but not counted.
        QCOMPARE(a.c->totalSales(), 300.0);
        // 100 at the sale + 50 - 30 (+ 0.0011): debts and discounts aside.
        QVERIFY(qAbs(a.c->totalPaid() - 120.0011) < 1e-9);
        QCOMPARE(a.c->invoicesCount(), 1.0);

        // Archived records show while the setting is on, and count nowhere.
        a.settings->toggleShowDeletedTransactions(true);
        // There is no fetchData() here: the controller has to notice the changed setting and
        // reload by itself. The seventh entry is the archived 999, and the paid total must stay
        // where it was.
        a.settle();
        QCOMPARE(a.c->transactionsModel()->count(), 7);
        QVERIFY(qAbs(a.c->totalPaid() - 120.0011) < 1e-9);
        const AccountEntryListModel* m = a.c->transactionsModel();
        // Counted so that the loop cannot pass by finding no archived row at all. The 999 payment
        // is the one it must meet.
        int archived = 0;
        for (int row = 0; row < m->count(); ++row) {
            if (!m->at(row).isDeleted)
                continue;
            ++archived;
            QCOMPARE(m->data(m->index(row), AccountEntryListModel::KindRole).toString(), QStringLiteral("archived"));
            QVERIFY(m->data(m->index(row), AccountEntryListModel::LabelRole)
                        .toString()
                        .endsWith(QStringLiteral(" (ملغاة)")));
            QVERIFY(!m->data(m->index(row), AccountEntryListModel::CanEditRole).toBool());
        }
        QCOMPARE(archived, 1);
    }

    // ---- the money acts as the dialogs start them ---------------------------------------------------------------
    // Nothing is recorded, and nothing said, for what is no amount above
    // zero (a text that is no number counts as 0); a number beyond the
    // bound is refused with the bound's words.
    void paymentDialogRefusesWhatIsNotAnAmount_data()
    {
        // An empty "shown" means that no notice may appear. The test compares it with notice(),
        // which is empty when the snackbar is hidden.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("zero") << "0" << QString();
        QTest::newRow("below zero") << "-5" << QString();
        QTest::newRow("empty") << "" << QString();
        // The comma makes this no number, so it is taken as 0 and not as 1000. Nothing is
        // recorded, where a lenient reading would have stored a payment.
        QTest::newRow("thousands separator") << "1,000" << QString();
        QTest::newRow("NaN") << "NaN" << QString();
        QTest::newRow("letters") << "abc" << QString();
        QTest::newRow("beyond the bound") << "10000000000000" << QStringLiteral("خطأ / ") + NumberReader::kBeyondLimit;
    }
    void paymentDialogRefusesWhatIsNotAnAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Account a;
        // The dialog closes on this signal, so a count of zero shows that it stays open for the
        // user to correct the amount.
        QSignalSpy closed(a.c, &CustomerDetailsController::closeDialogRequested);
        // The refusal is visible in the return value at once. The settle() after it gives a write
        // started by mistake the time to land, so the checks below would catch it.
        QVERIFY(!a.c->submitPayment(QVariant(), QString(), typed));
        a.settle();
        QCOMPARE(a.entries(), 0);
        QCOMPARE(closed.size(), 0);
        QCOMPARE(notice(), shown);
        QCOMPARE(a.stored(), 100.0);
    }

    void paymentRecordedOnceAndReported()
    {
        // The first call sets the saving flag before it returns, and the second is turned away by
        // that flag. With both stored the balance would be 20. One entry, one closed dialog and
        // the balance of 60 together show that the second press left no trace.
        Account a;
        QSignalSpy closed(a.c, &CustomerDetailsController::closeDialogRequested);
        QSignalSpy success(a.c, &CustomerDetailsController::successDialogRequested);
        const QDateTime picked(QDate(2024, 5, 9), QTime(0, 0));
        // Two presses before the first write is stored: one entry.
        a.c->submitPayment(picked, QStringLiteral(" دفعة "), QStringLiteral("40"));
        // Checked before the event loop runs again, so it proves that the first write is still
        // under way when the second press arrives.
        QVERIFY(a.c->isSaving());
        a.c->submitPayment(picked, QStringLiteral(" دفعة "), QStringLiteral("40"));
        QTRY_VERIFY(!a.c->isSaving());
        a.settle();
        QCOMPARE(a.entries(), 1);
        QCOMPARE(a.stored(), 60.0);
        QCOMPARE(a.c->currentBalance(), 60.0);
        QCOMPARE(a.c->customer().balance, 60.0);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(success.size(), 1);
        QCOMPARE(success.first().at(0).toString(), QStringLiteral("تم تسجيل الدفعة بنجاح"));
        QCOMPARE(success.first().at(1).toString(), QStringLiteral("نجاح"));
        // The blanks around the typed note are dropped and the rest is put behind the payment
        // prefix. The same title is what the entry list later turns into its label.
        const VaultTransactionModel e = entryOf(a.c, 0);
        QCOMPARE(e.title, QStringLiteral("قبض - دفعة"));
        QCOMPARE(e.date, picked);
        // The directory reloads: the balance shows there too.
        PeopleController* people = ServiceRegistry::instance().find<PeopleController>();
        QTRY_VERIFY(!people->customers().isEmpty() && people->customers().first().balance == 60.0);
    }

    // The debt dialog's refusals are told in red text on the notice's own
    // ground, the discount's in the notice's default colours.
    void debtAndDiscountDialogsRefuseWithTheirNotices_data()
    {
        // The column "text" is the reason for a debt and the note for a discount. The debt row
        // with zero and no reason breaks two rules at once and expects the notice about the
        // amount, which fixes that the amount is checked first.
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QColor>("textColour");
        const QColor red = AppTheme::instance().danger();
        const QColor white(Qt::white);
        QTest::newRow("debt, zero and no reason") << "debt"
                                                  << "0"
                                                  << ""
                                                  << "خطأ / يرجى إدخال مبلغ صحيح" << red;
        // What is no number counts as 0.
        QTest::newRow("debt, NaN") << "debt"
                                   << "NaN"
                                   << "سبب"
                                   << "خطأ / يرجى إدخال مبلغ صحيح" << red;
        QTest::newRow("debt, reason of spaces") << "debt"
                                                << "10"
                                                << "   "
                                                << "خطأ / يرجى كتابة سبب زيادة المديونية" << red;
        QTest::newRow("debt, beyond the bound")
            << "debt"
            << "9999999999999"
            << "سبب" << QStringLiteral("خطأ / ") + NumberReader::kBeyondLimit << red;
        QTest::newRow("discount, zero") << "discount"
                                        << "0"
                                        << ""
                                        << "تنبيه / يرجى إدخال قيمة صحيحة للخصم" << white;
        QTest::newRow("discount, text") << "discount"
                                        << "abc"
                                        << ""
                                        << "تنبيه / يرجى إدخال قيمة صحيحة للخصم" << white;
        // Infinity is answered like a text that is no number, with the discount's own notice, and
        // not with the words for an amount beyond the bound.
        QTest::newRow("discount, infinity") << "discount"
                                            << "inf"
                                            << ""
                                            << "تنبيه / يرجى إدخال قيمة صحيحة للخصم" << white;
    }
    void debtAndDiscountDialogsRefuseWithTheirNotices()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, amount);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QColor, textColour);
        Account a;
        // Both acts are started the way the dialogs start them, without looking at a result. The
        // settle() that follows gives any write the time to show up in entries().
        if (dialog == QLatin1String("debt"))
            a.c->submitDebt(QVariant(), text, amount);
        else
            a.c->submitDiscount(text, amount);
        a.settle();
        QCOMPARE(notice(), expected);
        const AppSnackbar& s = AppSnackbar::instance();
        QCOMPARE(s.textColor(), textColour);
        QCOMPARE(s.backgroundColor(), AppTheme::instance().snackbarBackground());
        QVERIFY(!s.atBottom());
        QCOMPARE(a.entries(), 0);
    }

    // Starts at 100: the debt of 25 gives 125 and the discount of 15 brings it to 110. The
    // discount is given no note, which is allowed, whereas a debt without a reason is refused.
    void debtAndDiscountRecorded()
    {
        Account a;
        QSignalSpy success(a.c, &CustomerDetailsController::successDialogRequested);
        a.c->submitDebt(QVariant(), QStringLiteral("  رسوم توصيل "), QStringLiteral("25"));
        // This wait is needed for more than the check. One write runs at a time, so a discount
        // submitted while the debt is still being saved would be dropped and the balance would end
        // at 125.
        QTRY_VERIFY(!a.c->isSaving());
        a.c->submitDiscount(QStringLiteral(""), QStringLiteral("15"));
        QTRY_VERIFY(!a.c->isSaving());
        a.settle();
        QCOMPARE(a.stored(), 110.0);
        QCOMPARE(a.c->currentBalance(), 110.0);
        QCOMPARE(success.size(), 2);
        QCOMPARE(success.at(0).at(0).toString(), QStringLiteral("تم إضافة المديونية بنجاح"));
        QCOMPARE(success.at(1).at(0).toString(), QStringLiteral("تم تسجيل الخصم المسموح به بنجاح"));
        // The reason is stored trimmed.
        QCOMPARE(count(a.f, QStringLiteral("vault_transactions"), QStringLiteral("title = ?"),
                       {QStringLiteral("رسوم توصيل")}),
                 1);
    }

    // A write that fails is told as "خطأ" with the error; nothing is stored
    // and the dialog stays open with what was typed.
    void failingActsAreReported_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("payment") << "payment"
                                 << "فشل في تسجيل الدفعة: ";
        QTest::newRow("debt") << "debt"
                              << "فشل في تسجيل المديونية: ";
        QTest::newRow("discount") << "discount"
                                  << "فشل في تسجيل الخصم: ";
        QTest::newRow("customer edit") << "edit"
                                       << "فشل في تحديث بيانات العميل: ";
    }
    void failingActsAreReported()
    {
        QFETCH(QString, act);
        QFETCH(QString, prefix);
        Account a;
        // Set up after the Account is built, so that its own preparation is not disturbed. Each of
        // the four acts has to update the person's row, the money acts for the balance and the
        // edit for the name, so this one failure reaches them all.
        failUpdatesOf(a.f, QStringLiteral("persons"));
        // Taken after the failure is in place and before the act. For a money act, equality at the
        // end means that the entry belonging to the failed balance update was not left behind
        // either.
        const QStringList before = snapshot(a.f);
        QSignalSpy closed(a.c, &CustomerDetailsController::closeDialogRequested);
        bool ok = true;
        // The awaitable forms are used here instead of the submit calls, because their result
        // tells directly that the write failed.
        if (act == QLatin1String("payment"))
            ok = QCoro::waitFor(a.c->receivePayment(std::nullopt, QString(), 10));
        else if (act == QLatin1String("debt"))
            ok = QCoro::waitFor(a.c->increaseDebt(std::nullopt, QStringLiteral("سبب"), 10));
        else if (act == QLatin1String("discount"))
            ok = QCoro::waitFor(a.c->addDiscount(QString(), 10));
        else
            ok = QCoro::waitFor(a.c->updateCustomerTask(QStringLiteral("اسم"), QStringLiteral("1"), QString()));
        // After the failure the saving flag must be down again, otherwise the open dialog could
        // not be submitted a second time. The name check covers the controller's copy in memory,
        // which must not take over an edit that was not stored.
        QVERIFY(!ok);
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ / ") + prefix), qPrintable(notice()));
        QVERIFY2(notice().contains(QStringLiteral("refused")), qPrintable(notice()));
        QCOMPARE(closed.size(), 0);
        QVERIFY(!a.c->isSaving());
        QCOMPARE(snapshot(a.f), before);
        QCOMPARE(a.c->customer().name, QStringLiteral("أحمد كامل"));
    }

    // ---- correcting and archiving entries ---------------------------------------------------------------------
    void editDialogKeepsTheStoredSign_data()
    {
        // The dialog shows the amount without its sign and the controller puts the stored sign
        // back. For the entry of -80 the field starts at "80.0", the user types 50, and -50 is
        // written.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<double>("written");
        QTest::newRow("payment 200 to 150") << "payment" << 200.0 << "150"
                                            << "200.0" << 150.0;
        QTest::newRow("negative entry -80 to 50") << "deposit" << -80.0 << "50"
                                                  << "80.0" << -50.0;
    }
    void editDialogKeepsTheStoredSign()
    {
        QFETCH(QString, type);
        QFETCH(double, stored);
        QFETCH(QString, typed);
        QFETCH(QString, startText);
        QFETCH(double, written);
        Account a;
        datatest::insertEntry(
            a.f, {.personId = a.customerId, .title = QStringLiteral("قديم"), .amount = stored, .type = type});
        // The entry was inserted past the controller, so it has to be loaded before entryOf() can
        // hand it to the edit.
        a.c->fetchData();
        a.settle();
        const VaultTransactionModel e = entryOf(a.c, 0);
        QCOMPARE(CustomerDetailsController::editAmountText(e), startText);
        a.c->submitEntryEdit(e, typed, QStringLiteral("بيان"));
        QTRY_VERIFY(!a.c->isSaving());
        a.settle();
        QCOMPARE(notice(), QStringLiteral("نجاح / تم تعديل المعاملة بنجاح"));
        QCOMPARE(entryOf(a.c, 0).amount, written);
        // The balance is the opening 100 less the entry's new amount: 100 - 150 = -50 in the first
        // row and 100 - (-50) = 150 in the second. The sign of an entry therefore decides which
        // way the balance moves.
        QCOMPARE(a.stored(), 100 - written);
    }

    void editDialogRefusals_data()
    {
        // The row with both a bad amount and no title expects the amount's notice, so the amount
        // is checked before the title.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("abc and no title") << "abc"
                                          << ""
                                          << "خطأ / يرجى إدخال مبلغ صحيح";
        QTest::newRow("zero") << "0"
                              << "x"
                              << "خطأ / يرجى إدخال مبلغ صحيح";
        QTest::newRow("no title") << "5"
                                  << ""
                                  << "خطأ / يرجى إدخال البيان";
    }
    void editDialogRefusals()
    {
        QFETCH(QString, typed);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        Account a;
        datatest::insertEntry(a.f,
                              {.personId = a.customerId,
                               .title = QStringLiteral("قديم"),
                               .amount = 20,
                               .type = QStringLiteral("payment")});
        a.c->fetchData();
        a.settle();
        a.c->submitEntryEdit(entryOf(a.c, 0), typed, title);
        a.settle();
        QCOMPARE(notice(), expected);
        // Read from the list after settle(): a refused edit must leave the entry at its old 20.
        QCOMPARE(entryOf(a.c, 0).amount, 20.0);
    }

    void archivingAnEntryRebuildsTheBalance()
    {
        Account a;
        QVERIFY(QCoro::waitFor(a.c->receivePayment(std::nullopt, QString(), 30)));
        a.settle();
        QCOMPARE(a.c->currentBalance(), 70.0);
        QSignalSpy success(a.c, &CustomerDetailsController::successDialogRequested);
        // No settle() follows. The balance and the list must already be current when the awaited
        // task ends, because the two checks below read them straight away. The balance goes from
        // 70 back to 100, and the entry leaves the list since archived records are hidden unless
        // the setting is on.
        QVERIFY(QCoro::waitFor(a.c->deleteTransactionTask(entryOf(a.c, 0))));
        QCOMPARE(a.c->currentBalance(), 100.0);
        QCOMPARE(a.c->transactionsModel()->count(), 0);
        QCOMPARE(success.first().at(1).toString(), QStringLiteral("تم"));
        // Archiving it again is refused.
        VaultTransactionModel gone;
        // The test counts on id 1 being the payment archived above, the first entry written in
        // this account. The bare model carries no archived flag, so the refusal has to come from
        // what is stored.
        gone.id = 1;
        QVERIFY(!QCoro::waitFor(a.c->deleteTransactionTask(gone)));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ / فشل في أرشفة المعاملة: ")), qPrintable(notice()));
    }

    // ---- the other screens after a write ---------------------------------------------------------------------
    // Each money act of the account, once stored, reloads the screens that
    // show what it changed: the vault, the dashboard's figures, the
    // directory's balances (the real directory, already open, shows the new
    // balance), and where the act names them the categories and the sales
    // history. The customer starts at 100 with a payment of 30 (70).
    void writesRefreshTheOtherScreens_data()
    {
        // The lists are compared as a whole, so the order of the reloads counts, and one too many
        // fails as much as one missing. The balances start from 70: a payment or discount of 20
        // gives 50, a debt of 20 gives 90, raising the entry from 30 to 50 gives 100 - 50 = 50,
        // and archiving it gives 100.
        QTest::addColumn<QString>("act");
        QTest::addColumn<QStringList>("reloads");
        QTest::addColumn<double>("balance");
        const QString categories = QStringLiteral("CategoryController.fetchCategories");
        const QString vault = QStringLiteral("FinanceController.fetchData");
        const QString figures = QStringLiteral("DashboardController.fetchStats");
        const QString sales = QStringLiteral("SalesHistoryController.refreshSales");
        QTest::newRow("payment") << "payment" << QStringList{categories, vault, figures, sales} << 50.0;
        QTest::newRow("debt") << "debt" << QStringList{categories, vault, figures} << 90.0;
        QTest::newRow("discount") << "discount" << QStringList{vault, figures, sales} << 50.0;
        QTest::newRow("entry edited") << "edit" << QStringList{vault, figures} << 50.0;
        QTest::newRow("entry archived") << "archive" << QStringList{vault, figures} << 100.0;
    }
    void writesRefreshTheOtherScreens()
    {
        QFETCH(QString, act);
        QFETCH(QStringList, reloads);
        QFETCH(double, balance);
        Account a;
        // The fakes stand in for the screens' controllers and note which reload was called on
        // them. They are in place before the first payment, so that payment is recorded as well
        // and has to be cleared away below.
        for (const char* name :
             {"~CategoryController", "~FinanceController", "~DashboardController", "~SalesHistoryController"})
            fake::registerByName(QString::fromLatin1(name));
        QVERIFY(QCoro::waitFor(a.c->receivePayment(std::nullopt, QStringLiteral("دفعة"), 30)));
        a.settle();
        // The directory must be open and finished loading before the act. The test is about a
        // directory already on screen being reloaded, and one loaded for the first time afterwards
        // would show the right balance in any case.
        PeopleController* people = ServiceRegistry::instance().find<PeopleController>();
        QTRY_VERIFY(!people->isLoading() && people->customers().size() == 1);
        QCOMPARE(people->customers().first().balance, 70.0);
        // Drops the calls made by the preparing payment of 30. This comes after the waits, so that
        // late calls from it do not land in the list compared below.
        fake::calls().clear();

        if (act == QLatin1String("payment"))
            QVERIFY(QCoro::waitFor(a.c->receivePayment(std::nullopt, QStringLiteral("دفعة"), 20)));
        else if (act == QLatin1String("debt"))
            QVERIFY(QCoro::waitFor(a.c->increaseDebt(std::nullopt, QStringLiteral("رصيد قديم"), 20)));
        else if (act == QLatin1String("discount"))
            QVERIFY(QCoro::waitFor(a.c->addDiscount(QStringLiteral("تسوية"), 20)));
        else if (act == QLatin1String("edit"))
            a.c->submitEntryEdit(entryOf(a.c, 0), QStringLiteral("50"), QStringLiteral("دفعة معدلة"));
        else
            QVERIFY(QCoro::waitFor(a.c->deleteTransactionTask(entryOf(a.c, 0))));
        // The edit is started without being awaited, so this wait is what holds the checks back
        // until it is stored. For the other acts the flag is already down.
        QTRY_VERIFY(!a.c->isSaving());
        a.settle();
        QCOMPARE(a.stored(), balance);
        QTRY_COMPARE(fake::calls(), reloads);
        QTRY_VERIFY(!people->isLoading() && people->customers().first().balance == balance);
    }

    // ---- entry labels --------------------------------------------------------------------------------------------
    void entryLabels_data()
    {
        // An empty "detail" covers both no detail and an empty one, because the test reads it with
        // value_or().
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("detail");
        QTest::newRow("payment") << "قبض" << false << "سداد نقدى"
                                 << "";
        QTest::newRow("payment with notes") << "قبض - دفعة مايو" << false << "سداد نقدى"
                                            << "";
        QTest::newRow("sale payment") << "عملية بيع #15" << false << "فاتورة مبيعات"
                                      << "#15";
        // A customer's reference keeps what follows it (a supplier's is cut at " -").
        QTest::newRow("sale payment with a note") << "عملية بيع #15 - ملاحظة" << false << "فاتورة مبيعات"
                                                  << "#15 - ملاحظة";
        // This title gives the number without a "#", and no detail is expected. The partial refund
        // in the next row writes "#15" and gets it as its detail.
        QTest::newRow("full return refund") << "مرتجع مبيعات فاتورة 15" << false << "مرتجع مبيعات"
                                            << "";
        QTest::newRow("partial refund") << "مرتجع جزئي (نقد) - فاتورة #15" << false << "مرتجع مبيعات"
                                        << "#15";
        QTest::newRow("discount") << "خصم مسموح به (تسوية)" << false << "خصم مسموح به (تسوية)"
                                  << "";
        QTest::newRow("debt reason") << "زيادة مديونية قديمة" << false << "تعديل رصيد"
                                     << "";
        // The customer's own name and the dash after it are cut from the detail, since the page
        // already belongs to that customer. The test passes this same name to labelOf().
        QTest::newRow("name in the detail") << "تحويل: أحمد كامل - نقدا بالمحل" << false << "تحويل"
                                            << "نقدا بالمحل";
        // The text is split at the colons and the third part is dropped: the label is the first
        // part, the detail the second.
        QTest::newRow("only to the second colon") << "أ: ب: ج" << false << "أ"
                                                  << "ب";
        QTest::newRow("nothing after the colon") << "تحويل:" << false << "تحويل"
                                                 << "";
        QTest::newRow("archived") << "قبض" << true << "سداد نقدى (ملغاة)"
                                  << "";
    }
    void entryLabels()
    {
        QFETCH(QString, title);
        QFETCH(bool, archived);
        QFETCH(QString, label);
        QFETCH(QString, detail);
        const EntryLabel l = AccountEntryListModel::labelOf(title, QStringLiteral("أحمد كامل"), archived);
        QCOMPARE(l.label, label);
        QCOMPARE(l.detail.value_or(QString()), detail);
    }

    void entryCards_data()
    {
        // The sign in the text comes from the type, not from the amount: "+" for a payment or a
        // discount, "-" for the others here, with the amount itself shown unsigned. A sale payment
        // of 150 is therefore "- 150". Entries that come from a sale, a return or a purchase
        // cannot be edited from the card.
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("canEdit");
        QTest::newRow("payment") << "payment" << 150.0 << "+ 150"
                                 << "payment" << true;
        QTest::newRow("debt") << "debt_increase" << 150.0 << "- 150"
                              << "debt_increase" << true;
        QTest::newRow("refund") << "sale_return" << -150.0 << "- 150"
                                << "return" << false;
        QTest::newRow("sale payment") << "sale" << 150.0 << "- 150"
                                      << "sale" << false;
        QTest::newRow("discount") << "discount" << 20.0 << "+ 20"
                                  << "discount" << true;
        // For a type without a kind of its own the sign of the amount picks "out" or "in", while
        // the text reads "- 5" both ways, as the next row shows.
        QTest::newRow("unlisted, out") << "deposit" << -5.0 << "- 5"
                                       << "out" << true;
        QTest::newRow("unlisted, in") << "deposit" << 5.0 << "- 5"
                                      << "in" << true;
        QTest::newRow("purchase") << "purchase" << -5.0 << "- 5"
                                  << "out" << false;
    }
    void entryCards()
    {
        QFETCH(QString, type);
        QFETCH(double, amount);
        QFETCH(QString, amountText);
        QFETCH(QString, kind);
        QFETCH(bool, canEdit);
        AccountEntryListModel model;
        testsupport::checkModels({&model});
        VaultTransactionModel e;
        e.id = 1;
        e.title = QStringLiteral("قيد");
        e.type = type;
        e.amount = amount;
        model.setEntries({e});
        const QModelIndex at = model.index(0);
        QCOMPARE(model.data(at, AccountEntryListModel::AmountTextRole).toString(), amountText);
        QCOMPARE(model.data(at, AccountEntryListModel::KindRole).toString(), kind);
        QCOMPARE(model.data(at, AccountEntryListModel::CanEditRole).toBool(), canEdit);
    }

    // ---- the full return -----------------------------------------------------------------------------------------
    void fullReturnRunsOnceAndIsRefusedAfter()
    {
        Account a;
        // Three pieces at 100, paid in full, so the balance stays at 100 and the return must leave
        // it there too: the refund offsets the payment just as the return offsets the invoice.
        const SaleModel sale = a.sell(300, 300, 3, 3);
        a.c->fetchData();
        a.settle();
        QCOMPARE(a.c->currentBalance(), 100.0);
        // Read after the sale, so the return has to add exactly the three sold pieces. The
        // qualified name is needed because the local variable hides the function of the same name,
        // even inside its own initialiser.
        const double stock = invoicetest::stock(a.f, a.sugar);
        QSignalSpy closed(a.c, &CustomerDetailsController::closeDialogRequested);
        QSignalSpy success(a.c, &CustomerDetailsController::successDialogRequested);
        // A second press while the first runs does nothing.
        a.c->processReturn(sale);
        // Confirms that the first return is still running when the second call comes. If both ran,
        // the stock would rise by 6 and there would be two refund entries.
        QVERIFY(a.c->isSaving());
        a.c->processReturn(sale);
        QTRY_VERIFY(!a.c->isSaving());
        a.settle();
        QCOMPARE(invoicetest::stock(a.f, a.sugar), stock + 3);
        QCOMPARE(count(a.f, QStringLiteral("vault_transactions"), QStringLiteral("type = 'sale_return'")), 1);
        QCOMPARE(a.c->currentBalance(), 100.0);
        QCOMPARE(closed.size(), 1);
        QCOMPARE(success.first().at(0).toString(), QStringLiteral("تم إرجاع الفاتورة بالكامل بنجاح"));
        // The list was reloaded by the return itself, since the test does not call fetchData()
        // after it.
        QVERIFY(a.c->salesModel()->at(0).isReturn);

        // From an older copy of the list, the same sale again: refused, nothing written.
        const QStringList before = snapshot(a.f);
        // The local sale was copied before the return and still says it is not one. The refusal
        // must therefore rest on the stored sale and not on what the caller passes in.
        QVERIFY(!QCoro::waitFor(a.c->processReturnTask(sale)));
        QCOMPARE(notice(), QStringLiteral("خطأ / فشل إرجاع الفاتورة: هذه الفاتورة مسترجعة بالفعل"));
        QCOMPARE(snapshot(a.f), before);
    }

    void failingReturnChangesNothing()
    {
        Account a;
        const SaleModel sale = a.sell(300, 0);
        failUpdatesOf(a.f, QStringLiteral("sales"));
        // Taken once the sale and the failure are in place, so a difference at the end could come
        // from nothing but the return. A return touches more than the sale's row, and restored
        // stock without a marked sale would show up here.
        const QStringList before = snapshot(a.f);
        QSignalSpy closed(a.c, &CustomerDetailsController::closeDialogRequested);
        QVERIFY(!QCoro::waitFor(a.c->processReturnTask(sale)));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ / فشل إرجاع الفاتورة: ")), qPrintable(notice()));
        QCOMPARE(closed.size(), 0);
        QCOMPARE(snapshot(a.f), before);
    }

    // ---- the customer ----------------------------------------------------------------------------------------------
    void editAndArchiveTheCustomer()
    {
        Account a;
        QSignalSpy changed(a.c, &CustomerDetailsController::customerChanged);
        QVERIFY(QCoro::waitFor(
            a.c->updateCustomerTask(QStringLiteral("محمود"), QStringLiteral("+20 100"), QStringLiteral("طنطا"))));
        // One edit gives one signal. The page takes the shown name from customerName(), which must
        // be new by the time the task has finished.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(a.c->customerName(), QStringLiteral("محمود"));
        const PersonModel stored = *QCoro::waitFor(a.f.database->getPerson(a.customerId));
        QCOMPARE(stored.name, QStringLiteral("محمود"));
        QCOMPARE(stored.address, std::optional<QString>(QStringLiteral("طنطا")));

        QSignalSpy leave(a.c, &CustomerDetailsController::leavePageRequested);
        QVERIFY(QCoro::waitFor(a.c->deleteCustomerTask()));
        QCOMPARE(leave.size(), 1);
        QCOMPARE(notice(), QStringLiteral("نجاح / تم حذف العميل بنجاح"));
        // The row is still there with its flag set, so the customer is archived and not removed,
        // and records that refer to the id keep their person.
        QCOMPARE(a.f.scalar(QStringLiteral("SELECT is_deleted FROM persons WHERE id = ?"), {a.customerId}).toInt(), 1);
    }

    // The edit sheet's texts reach the data service as typed: blanks, and
    // blanks around a text, are kept; only the data service's own bounds
    // refuse, and then its words show and the sheet stays open.
    void editSheetStoresTheTextsAsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refusal"); // empty: stored
        const QString failed = QStringLiteral("خطأ / فشل في تحديث بيانات العميل: ");
        QTest::newRow("a name of blanks") << QStringLiteral("   ") << QString() << QString() << QString();
        QTest::newRow("blanks around every text")
            << QStringLiteral("  محمود  ") << QStringLiteral(" +20 100 ") << QStringLiteral(" طنطا ") << QString();
        // An empty name is refused although a name of three blanks is stored. The difference shows
        // that the text is not trimmed before it is checked.
        QTest::newRow("an emptied name") << QString() << QStringLiteral("+20 100") << QStringLiteral("طنطا")
                                         << failed + QStringLiteral("يرجى إدخال اسم العميل");
        // The name is one character longer than the constant allows, while the expected notice
        // spells out 200. A change of the constant means changing this text as well.
        QTest::newRow("a name over the bound")
            << QString(names::kMaxLength + 1, QChar(0x0633)) << QString() << QString()
            << failed + QStringLiteral("اسم العميل أطول من 200 حرف، اختصره");
    }
    void editSheetStoresTheTextsAsTyped()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, address);
        QFETCH(QString, refusal);
        Account a;
        const PersonModel before = *QCoro::waitFor(a.f.database->getPerson(a.customerId));
        QSignalSpy closed(a.c, &CustomerDetailsController::closeDialogRequested);
        // What the sheet's button calls. Its answer is not looked at: a
        // refusal may come back before the call returns.
        a.c->submitPersonEdit(name, phone, address);
        QTRY_VERIFY(!a.c->isSaving());
        // Read afresh from the database, so the stored texts are compared and not the controller's
        // copy. That copy is checked apart from it through customerName().
        const PersonModel stored = *QCoro::waitFor(a.f.database->getPerson(a.customerId));
        if (refusal.isEmpty()) {
            QCOMPARE(stored.name, name);
            QCOMPARE(stored.phone, phone);
            QCOMPARE(stored.address.value_or(QString()), address);
            QCOMPARE(a.c->customerName(), name);
            QCOMPARE(closed.size(), 1);
        } else {
            QCOMPARE(notice(), refusal);
            QCOMPARE(stored.name, before.name);
            QCOMPARE(stored.phone, before.phone);
            QCOMPARE(a.c->customerName(), before.name);
            QCOMPARE(closed.size(), 0);
        }
    }

    // ---- the invoice picker -----------------------------------------------------------------------------------------
    void pickerSelectsByInvoice()
    {
        // The first sale is dated the 5th and the second the 2nd, so the order of recording and
        // picking is the reverse of the order by date that the printout must follow.
        Account a;
        const SaleModel one = a.sell(100, 0, 5);
        const SaleModel two = a.sell(200, 0, 2);
        QSignalSpy changed(a.c, &CustomerDetailsController::selectedInvoicesChanged);
        a.c->toggleInvoiceSelection(one);
        a.c->toggleInvoiceSelection(two);
        QCOMPARE(a.c->selectedCount(), 2);
        // A copy of the same invoice (a reloaded list) unselects it.
        SaleModel copy = one;
        // The changed total makes the copy differ from the picked sale. Comparing all the fields
        // would fail to find it, and the toggle would then add a third invoice instead of
        // unselecting one.
        copy.total = 1;
        QVERIFY(a.c->isSelected(copy));
        a.c->toggleInvoiceSelection(copy);
        QCOMPARE(a.c->selectedCount(), 1);
        a.c->clearSelection();
        QCOMPARE(a.c->selectedCount(), 0);
        // Three toggles and one clear give four signals, one for each change of the selection.
        QCOMPARE(changed.size(), 4);

        // Nothing picked: a notice and no document.
        QVERIFY(!QCoro::waitFor(a.c->printSelectedInvoicesTask()));
        QCOMPARE(notice(), QStringLiteral("تنبيه / يرجى اختيار فواتير للطباعة أولاً"));

        // Printed oldest first, whatever the order picked.
        a.c->toggleInvoiceSelection(one);
        a.c->toggleInvoiceSelection(two);
        PdfService* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy preview(pdf, &PdfService::previewRequested);
        QVERIFY(QCoro::waitFor(a.c->printSelectedInvoicesTask()));
        QCOMPARE(preview.size(), 1);
        // The signal carries the preview controller inside a QVariant. Its PDF bytes are turned
        // back into text, so the order is checked in the finished document and not in the list
        // passed to it.
        const QString text = pdftest::text(preview.first().first().value<PdfPreviewController*>()->pdfBytes());
        PDF_VERIFY_IN_ORDER(text,
                            {QStringLiteral("فاتورة رقم: ") + QString::number(*two.serialNumber),
                             QStringLiteral("فاتورة رقم: ") + QString::number(*one.serialNumber)});
        // Printing leaves the selection as it is, so the same invoices can be printed again
        // without picking them anew.
        QCOMPARE(a.c->selectedCount(), 2);
    }

    // ---- documents --------------------------------------------------------------------------------------------------
    void statementPrintsTheLoadedAccount()
    {
        Account a;
        a.sell(300, 300, 3);
        QVERIFY(QCoro::waitFor(a.c->increaseDebt(std::nullopt, QStringLiteral("رسوم"), 45)));
        // The statement is made from what the controller has loaded, so the reload that follows
        // the debt must be over before printing.
        a.settle();
        PdfService* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy preview(pdf, &PdfService::previewRequested);
        // With neither a start nor an end the whole account is printed. The figures looked for are
        // the opening 100, the charges 300 + 45 = 345, the payments 300, and the closing 100 + 345
        // - 300 = 145.
        QVERIFY(QCoro::waitFor(a.c->printAccountStatementTask(std::nullopt, std::nullopt)));
        QCOMPARE(preview.size(), 1);
        auto* shown = preview.first().first().value<PdfPreviewController*>();
        QCOMPARE(shown->title(), QStringLiteral("كشف حساب عميل - أحمد كامل"));
        const QString text = pdftest::text(shown->pdfBytes());
        // Opening 100, invoice 300, its payment 300, the debt 45: 145.
        PDF_VERIFY_IN_ORDER(text,
                            {pdf::fixArabic(QStringLiteral("رصيد سابق")), QStringLiteral("100"), QStringLiteral("345"),
                             QStringLiteral("300"), QStringLiteral("145"),
                             pdf::fixArabic(QStringLiteral("ملخص الأصناف المشتراة")), QStringLiteral("سكر")});
        // A start without an end is refused.
        QVERIFY(!QCoro::waitFor(a.c->printAccountStatementTask(QDate(2024, 1, 1), std::nullopt)));
        QCOMPARE(notice(), QStringLiteral("خطأ / فشل إنشاء كشف الحساب"));
    }

    void invoiceDocumentsCarryTheBalanceBeforeTheSale()
    {
        Account a;
        const SaleModel sale = a.sell(300, 100);
        // Clears the stored balance before the sale in the table, and the copy below loses its own
        // as well. With neither to read, the controller has to work the figure out from the
        // current balance.
        a.f.exec(QStringLiteral("UPDATE sales SET previous_balance = NULL"));
        SaleModel unstored = sale;
        unstored.previousBalance.reset();
        QVERIFY(QCoro::waitFor(a.c->receivePayment(std::nullopt, QString(), 50)));
        a.settle();
        // Now 100 + 200 - 50 = 250; before this sale: 250 - 200 = 50.
        PdfService* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy preview(pdf, &PdfService::previewRequested);
        QVERIFY(QCoro::waitFor(a.c->printInvoiceTask(unstored)));
        // The A4 invoice and the thermal receipt are checked for the same two figures, 50 before
        // the sale and 250 in total, so the two ways of printing cannot drift apart.
        const QString text = pdftest::text(preview.first().first().value<PdfPreviewController*>()->pdfBytes());
        PDF_VERIFY_IN_ORDER(text,
                            {pdf::fixArabic(QStringLiteral("الرصيد السابق:")), QStringLiteral("50"),
                             pdf::fixArabic(QStringLiteral("الرصيد الكلي المتبقي:")), QStringLiteral("250")});

        ThermalReceiptService* receipts = ThermalReceiptService::instance();
        QSignalSpy receipt(receipts, &ThermalReceiptService::previewRequested);
        QVERIFY(QCoro::waitFor(a.c->printThermalInvoiceTask(unstored)));
        QCOMPARE(receipt.size(), 1);
        // The wait indicator must be off as soon as the awaited print has ended, with no settle()
        // in between.
        QVERIFY(!a.c->isPrinting());
        const QString thermal = pdftest::text(receipt.first().first().value<ThermalReceiptPreview*>()->pdfBytes());
        PDF_VERIFY_IN_ORDER(thermal,
                            {pdf::fixArabic(QStringLiteral("الرصيد السابق:")), QStringLiteral("50"),
                             pdf::fixArabic(QStringLiteral("الرصيد الكلي المتبقي:")), QStringLiteral("250")});

        // The platform takes ownership through the unique_ptr, and the raw pointer is kept to read
        // what was shared. It is good for as long as the platform holds this object, so another
        // setSharing() call must not come before the last check.
        auto* share = new testsupport::FakeSharing;
        platform::Platform::setSharing(std::unique_ptr<platform::Sharing>(share));
        QVERIFY(QCoro::waitFor(a.c->shareInvoiceTask(unstored)));
        QTRY_COMPARE(share->shared.size(), 1); // the copy is saved once the caller has returned
    }

    // A sale that was never stored prints nothing and says so; the wait
    // indicator of the thermal print does not stay on.
    void invoicePrintsOfAnUnstoredSaleFail_data()
    {
        // The number picks the print function in the switch below: 0 for the A4 invoice, 1 for
        // sharing, and anything else for the thermal receipt. The thermal row also expects the
        // error's own text after the notice.
        QTest::addColumn<int>("print");
        QTest::addColumn<QString>("expected");
        QTest::newRow("A4") << 0 << QStringLiteral("خطأ / فشل طباعة الفاتورة");
        QTest::newRow("share") << 1 << QStringLiteral("خطأ / فشل مشاركة الفاتورة");
        QTest::newRow("thermal") << 2
                                 << QStringLiteral(
                                        "خطأ / فشل طباعة الفاتورة حرارياً: the customer or the sale has no id");
    }
    void invoicePrintsOfAnUnstoredSaleFail()
    {
        QFETCH(int, print);
        QFETCH(QString, expected);
        Account a;
        // The total and the customer are filled in, so the missing sale id is what stops the
        // print.
        SaleModel unstored;
        unstored.total = 300;
        unstored.customerId = a.customerId;
        PdfService* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy preview(pdf, &PdfService::previewRequested);
        QSignalSpy receipt(ThermalReceiptService::instance(), &ThermalReceiptService::previewRequested);
        // Starts as true, so the check below passes only if the chosen print really reported a
        // failure.
        bool done = true;
        switch (print) {
        case 0: done = QCoro::waitFor(a.c->printInvoiceTask(unstored)); break;
        case 1: done = QCoro::waitFor(a.c->shareInvoiceTask(unstored)); break;
        default: done = QCoro::waitFor(a.c->printThermalInvoiceTask(unstored)); break;
        }
        QVERIFY(!done);
        QCOMPARE(notice(), expected);
        // Both services are watched whichever print runs, so the sum also catches a document that
        // comes up through the other one.
        QCOMPARE(preview.size() + receipt.size(), 0);
        QVERIFY(!a.c->isPrinting());
    }

    void voucherOfAnEntry()
    {
        Account a;
        // The payment of 40 leaves 60 to pay, and the voucher must show both. The entry's stored
        // title has the payment prefix in front of the note, while the voucher is searched for the
        // note under its own heading.
        QVERIFY(QCoro::waitFor(a.c->receivePayment(std::nullopt, QStringLiteral("دفعة"), 40)));
        a.settle();
        ThermalReceiptService* receipts = ThermalReceiptService::instance();
        QSignalSpy receipt(receipts, &ThermalReceiptService::previewRequested);
        QVERIFY(QCoro::waitFor(a.c->printTransactionTask(entryOf(a.c, 0))));
        QCOMPARE(receipt.size(), 1);
        const QString text = pdftest::text(receipt.first().first().value<ThermalReceiptPreview*>()->pdfBytes());
        PDF_VERIFY_IN_ORDER(text,
                            {pdf::fixArabic(QStringLiteral("سند قبض")), pdf::fixArabic(QStringLiteral("من")),
                             pdf::fixArabic(QStringLiteral("أحمد كامل")), pdf::fixArabic(QStringLiteral("البيان")),
                             pdf::fixArabic(QStringLiteral("دفعة")), pdf::fixArabic(QStringLiteral("المبلغ المستلم:")),
                             QStringLiteral("40"), pdf::fixArabic(QStringLiteral("المديونية المتبقية:")),
                             QStringLiteral("60")});
    }

    void profitBreakdownNeedsAnId()
    {
        Account a;
        a.sell(100, 0);
        QCOMPARE(QCoro::waitFor(a.c->getCustomerSalesProfitBreakdown()).size(), 1);
        PersonModel noId;
        noId.name = QStringLiteral("بلا رقم");
        // Built directly and not registered, as a local declared after the Account. It is
        // destroyed first, while the services it uses still exist. Without an id there are no
        // sales to look up, and the answer is an empty list instead of a failure.
        CustomerDetailsController loose(noId);
        QVERIFY(QCoro::waitFor(loose.getCustomerSalesProfitBreakdown()).isEmpty());
    }
};

// The include below brings in the meta-object code for the test class. It is needed because a
// Q_OBJECT class is declared in a source file here and not in a header; without it the program
// would not link.
MERVATO_TEST_MAIN(TestCustomerDetailsController)
#include "tst_customer_details_controller.moc"
