// The road of a credit customer, end to end in the program's root view on a
// real database: a sale on credit at the point of sale, the customer's card
// and account showing what is owed, a payment received through the
// account's dialog, the statement printed, and the balance the same in the
// list, on the account page, in the stored row and on the statement.
#include "core/design_system/app_snackbar.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "presentation/people/customer_details_controller.h"
#include "presentation/people/people_controller.h"
#include "presentation/pos/sales_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_utils.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QQuickItem>

using namespace mervato;
using testsupport::RootView;
using testsupport::shownTextOf;

class TestCustomerFlow : public QObject {
    Q_OBJECT

private slots:
    void creditSalePaymentAndStatement()
    {
        RootView app({.beforeFirstScreen = [](RootView& app) {
            auto* db = app.service<DatabaseService>();
            ProductModel kettle{.name = QStringLiteral("غلاية كهربائية"), .price = 150, .costPrice = 90, .stock = 10};
            QCoro::waitFor(db->upsertProduct(kettle));
            testsupport::doneValue(QCoro::waitFor(db->addPerson(PersonModel{.name = QStringLiteral("أحمد كامل"),
                                                                            .phone = QStringLiteral("01001234567"),
                                                                            .type = codes::kCustomer})));
        }});
        auto* db = app.service<DatabaseService>();
        const qint64 customerId =
            app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = 'أحمد كامل'")).toLongLong();

        // GIVEN the point of sale with its lists loaded.
        auto* sales = app.service<SalesController>();
        QVERIFY(sales);
        QCoro::waitFor(sales->loadDataTask());
        QCOMPARE(sales->allProducts().size(), 1);

        // WHEN two kettles are sold on credit to Ahmed.
        QVERIFY(sales->cart()->addToCart(sales->allProducts().first()));
        QVERIFY(sales->cart()->addToCart(sales->allProducts().first()));
        for (const PersonModel& c : sales->customers())
            if (c.id == customerId)
                sales->checkout()->setSelectedCustomer(c);
        QVERIFY(sales->checkout()->selectedCustomer());
        sales->checkout()->setPaymentType(codes::kPaymentCredit);
        const std::optional<SaleModel> sold = QCoro::waitFor(sales->checkout()->completeSaleTask());
        QVERIFY(sold);
        app.flushWrites();

        // THEN he owes 300 in the stored row and on his card in the list.
        QCOMPARE(app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {customerId}).toDouble(),
                 300.0);
        QQuickItem* list = app.openPage(QStringLiteral("CustomersView"));
        QVERIFY(list);
        auto* people = app.service<PeopleController>();
        QTRY_VERIFY(!people->isLoading() && people->customerCount() == 1);
        QTRY_COMPARE(shownTextOf(app, QStringLiteral("personBalance")), testsupport::shownMoney(QStringLiteral("300")));

        // WHEN his card opens his account.
        app.click(QStringLiteral("detailsAction"));
        QTRY_VERIFY(app.currentPage() != list);
        QVERIFY(app.waitForPages());
        auto* c = app.service<CustomerDetailsController>(QString::number(customerId));
        QVERIFY(c);
        QTRY_VERIFY(!c->isLoading());
        QTRY_COMPARE(shownTextOf(app, QStringLiteral("currentBalance")),
                     testsupport::shownMoney(QStringLiteral("300")));
        QCOMPARE(c->totalSales(), 300.0);
        QCOMPARE(c->totalPaid(), 0.0);

        // AND 120 is received through the payment dialog.
        app.click(QStringLiteral("receivePaymentButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("paymentAmountField"));
        app.find(QStringLiteral("paymentAmountField"))->setProperty("text", QStringLiteral("120"));
        app.click(QStringLiteral("confirmPaymentButton"));

        // THEN the account shows 180 left and 120 paid.
        QTRY_COMPARE(shownTextOf(app, QStringLiteral("currentBalance")),
                     testsupport::shownMoney(QStringLiteral("180")));
        QTRY_COMPARE(c->totalPaid(), 120.0);
        QCOMPARE(app.scalar(QStringLiteral("SELECT balance FROM persons WHERE id = ?"), {customerId}).toDouble(),
                 180.0);
        app.closeDialogs();

        // WHEN the whole statement is printed.
        const int depth = app.pageDepth();
        c->printAccountStatement();
        QTRY_COMPARE(app.pageDepth(), depth + 1);
        QVERIFY(app.waitForPages());
        auto* preview =
            qobject_cast<PdfPreviewController*>(app.currentPage()->property("controller").value<QObject*>());
        QVERIFY(preview);
        QCOMPARE(preview->title(), QStringLiteral("كشف حساب عميل - أحمد كامل"));

        // THEN it opens at 0, owes 300, received 120 and ends at 180.
        const QString text = pdftest::text(preview->pdfBytes());
        PDF_VERIFY_IN_ORDER(text,
                            {pdf::fixArabic(QStringLiteral("رصيد سابق")), pdf::fixArabic(QStringLiteral("رصيد نهائي")),
                             QStringLiteral("0"), QStringLiteral("300"), QStringLiteral("120"), QStringLiteral("180"),
                             QStringLiteral("300"), QStringLiteral("180"),
                             pdf::fixArabic(QStringLiteral("غلاية كهربائية"))});

        // AND the list, reloaded by the payment, shows 180 on his card.
        app.closeAll();
        list = app.openPage(QStringLiteral("CustomersView"));
        QTRY_COMPARE(shownTextOf(app, QStringLiteral("personBalance")), testsupport::shownMoney(QStringLiteral("180")));
        QTRY_COMPARE(people->customers().first().balance, 180.0);
        QCOMPARE(testsupport::doneValue(QCoro::waitFor(db->recalculatePersonBalance(customerId))), 180.0);
    }
};

MERVATO_TEST_MAIN(TestCustomerFlow)
#include "tst_customer_flow.moc"
