// What the purchases history does to one purchase, on a real database: the
// full return, the return of part of a line, cancel-and-archive (each one
// data-service operation, refused or failed without a trace, followed by
// the history's reload, the other controllers' reloads and the notices the
// screen shows), the three documents with the previous balance they print,
// the hand-off of an edit to the supplier's page, and the invoice sheet's
// data side.
#include "core/design_system/app_theme.h"
#include "core/utils/number_reader.h"
#include "presentation/purchases/purchase_invoice_details.h"
#include "purchase_fixture.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QAbstractItemModelTester>

using namespace mervato;
using purchasetest::Fixture;
using purchasetest::notice;
using purchasetest::run;

namespace purchasetest {

// A stand-in for the supplier's account page, known to the registry by
// class name.
class SupplierDetailsController : public QObject {
    Q_OBJECT
public:
    // Counts the calls of fetchData, so a test can tell a page that was reached once from one that
    // was missed or reached twice.
    int fetches = 0;
    Q_INVOKABLE void fetchData() { ++fetches; }
};

} // namespace purchasetest

namespace {

QString pdfTextOf(const QByteArray& bytes)
{
    return pdftest::text(bytes);
}

} // namespace

// Each test makes its own Fixture, so its purchase, stock and balance start afresh and no test
// leans on an earlier one. The usual course is to buy, start the history, take a snapshot, run one
// task of the controller, then compare the notice, the signals and the stored data. The figures
// below imply one basic purchase: 10 of sugar for 500, rice for the other 500, and a discount of
// 100, which gives a total of 900. The argument of buy() is the part paid.
class TestPurchaseOperations : public QObject {
    Q_OBJECT

private slots:
    // ---- full return ----------------------------------------------------------------------
    void fullReturnFromTheHistory()
    {
        Fixture f;
        const auto bought = f.buy(300, QStringLiteral("F-9"));
        // The page is registered under the supplier's id as its tag. A return has to find it by
        // that tag, which is what the fetch count at the end of this part proves.
        auto& r = ServiceRegistry::instance();
        auto* page =
            r.put(std::make_unique<purchasetest::SupplierDetailsController>(), QString::number(*f.supplier.id));
        // Started after the purchase is stored, so the first load already lists it and the test
        // needs no extra fetch.
        f.startPurchases();
        QCOMPARE(f.purchases->activePurchases().size(), 1);
        QSignalSpy dialog(f.purchases, &PurchasesController::successDialogRequested);
        // Read before the return, so the check below is on the change of 10 and does not depend on
        // the stock the fixture opens with.
        const double sugar = f.stock(f.sugar);

        // The purchase passed here is the one the history lists. Success is told by the dialog
        // signal, with the message first and the title second, while refusals go to the snackbar.
        QVERIFY(run(f.purchases->returnPurchaseTask(f.purchases->activePurchases().first())));
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.first().at(0).toString(), QStringLiteral("تم إرجاع فاتورة الشراء #F-9 بنجاح"));
        QCOMPARE(dialog.first().at(1).toString(), QStringLiteral("نجاح"));
        // The history has reloaded: the purchase moved to the second tab.
        QVERIFY(f.purchases->activePurchases().isEmpty());
        QCOMPARE(f.purchases->returnedPurchases().size(), 1);
        // Returning a purchase sends the goods back to the supplier, so the 10 of sugar leave the
        // stock instead of entering it.
        QCOMPARE(f.stock(f.sugar), sugar - 10);
        // With 300 of 900 paid, 600 was owed. The return clears that debt without leaving the 300
        // as credit, which would show as a balance below zero.
        QCOMPARE(f.balance(), 0.0);
        QCOMPARE(page->fetches, 1);

        // The sheet still shows the purchase as it was: a second return is
        // refused by what is stored, and nothing changes.
        const QStringList before = f.snapshot();
        // This copy dates from before the return and still says the purchase is live, so a check
        // of the passed model alone would let it through. The refusal has to come from the stored
        // row.
        QVERIFY(!run(f.purchases->returnPurchaseTask(bought.purchase)));
        QCOMPARE(notice(), QStringLiteral("تنبيه | هذه الفاتورة مُرتجَعة بالفعل"));
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(dialog.count(), 1);
        // The same from a purchase shown as returned.
        AppSnackbar::instance().dismiss();
        // Here the model itself says it is returned. The snackbar was dismissed just before, so
        // the same text can be seen again only if this call shows it anew.
        QVERIFY(!run(f.purchases->returnPurchaseTask(f.purchases->returnedPurchases().first())));
        QCOMPARE(notice(), QStringLiteral("تنبيه | هذه الفاتورة مُرتجَعة بالفعل"));
    }

    void fullReturnFailureChangesNothing()
    {
        Fixture f;
        const auto bought = f.buy(300);
        f.startPurchases();
        const QStringList before = f.snapshot();
        // Installed after the snapshot and after loading, so it hits the return alone. A return
        // also touches stock and balance, and the equal snapshot at the end shows that those
        // writes do not survive when the update of the purchase fails.
        invoicetest::failUpdatesOf(f, QStringLiteral("purchases"));
        // Has to be announced before the call that logs it. Qt Test also fails the test if the
        // message never comes, so this checks the log line as well as hiding it.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^returnPurchase error: .*refused")));
        QVERIFY(!run(f.purchases->returnPurchaseTask(bought.purchase)));
        // The rest of the notice is the text of the error, so the fixed beginning alone is
        // compared.
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | حدث خطأ أثناء إرجاع الفاتورة: ")), qPrintable(notice()));
        QCOMPARE(f.snapshot(), before);
    }

    // What the stored purchase does not allow is refused with its one
    // notice: a purchase returned or cancelled before is told as
    // information, any other refusal as an error; nothing is written and no
    // success dialog follows.
    void refusalsShownByTheHistory_data()
    {
        // Plain string literals in the rows end up as QString, because Qt Test converts a const
        // char* from UTF-8 when it is streamed into a row. The column type therefore has to stay
        // QString.
        QTest::addColumn<QString>("act"); // "return" or "cancel"
        QTest::addColumn<QString>("state"); // of the stored purchase; the screen shows it live
        QTest::addColumn<QString>("shown");
        // Decides the expected colour of the notice: the default ground for information, the
        // danger colour for an error.
        QTest::addColumn<bool>("information");
        // An archived purchase gives an error on return but mere information on cancel, because
        // for cancel the wanted state is already reached. The row for cancel below holds the other
        // half of this pair.
        QTest::newRow("return, archived meanwhile") << "return"
                                                    << "archived"
                                                    << "خطأ | لا يمكن إجراء مرتجع على هذه الفاتورة" << false;
        QTest::newRow("return, returned meanwhile") << "return"
                                                    << "returned"
                                                    << "تنبيه | هذه الفاتورة مُرتجَعة بالفعل" << true;
        // For a purchase that cannot be found, both acts give the same error, so neither may take
        // a missing row for one already dealt with.
        QTest::newRow("return, gone") << "return"
                                      << "gone"
                                      << "خطأ | الفاتورة غير موجودة" << false;
        QTest::newRow("cancel, archived meanwhile") << "cancel"
                                                    << "archived"
                                                    << "تنبيه | هذه الفاتورة ملغاة بالفعل" << true;
        QTest::newRow("cancel, gone") << "cancel"
                                      << "gone"
                                      << "خطأ | الفاتورة غير موجودة" << false;
    }
    void refusalsShownByTheHistory()
    {
        QFETCH(QString, act);
        QFETCH(QString, state);
        QFETCH(QString, shown);
        QFETCH(bool, information);
        Fixture f;
        // A copy taken while the purchase is live. It stays as it is when the stored row changes
        // below, like a screen that has not reloaded.
        PurchaseModel purchase = f.buy(300).purchase;
        f.startPurchases();
        // The change goes straight to the database and not through the controller, so the history
        // does not reload and goes on showing the purchase as live. For "gone" the stored row is
        // left alone, and the copy is pointed at an id 1000 higher, which no row has.
        if (state == QLatin1String("archived"))
            VERIFY_DONE(datatest::await(f.database->cancelPurchase(*purchase.id)));
        else if (state == QLatin1String("returned"))
            VERIFY_DONE(datatest::await(f.database->returnPurchase(*purchase.id)));
        else
            purchase.id = *purchase.id + 1000;
        // Clears whatever notice the start or the change left behind, so the text read below can
        // come from the refused act alone.
        AppSnackbar::instance().dismiss();
        QSignalSpy dialog(f.purchases, &PurchasesController::successDialogRequested);
        // Taken after the stored state is prepared. An earlier snapshot would differ by that
        // preparation and say nothing about the refusal.
        const QStringList before = f.snapshot();
        QVERIFY(!run(act == QLatin1String("return") ? f.purchases->returnPurchaseTask(purchase)
                                                    : f.purchases->deletePurchaseTask(purchase)));
        QCOMPARE(notice(), shown);
        const AppTheme& theme = AppTheme::instance();
        QCOMPARE(AppSnackbar::instance().backgroundColor(), information ? theme.snackbarBackground() : theme.danger());
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(dialog.count(), 0);
    }

    // ---- return of part of a line --------------------------------------------------------------
    void lineReturnFromTheSheet()
    {
        Fixture f;
        const auto bought = f.buy(900);
        auto& r = ServiceRegistry::instance();
        auto* page =
            r.put(std::make_unique<purchasetest::SupplierDetailsController>(), QString::number(*f.supplier.id));
        f.startPurchases();
        QSignalSpy closed(f.purchases, &PurchasesController::closeSheetRequested);
        QSignalSpy processing(f.purchases, &PurchasesController::isProcessingChanged);
        // The line as the sheet holds it, with nothing returned yet. It is used again for the
        // second return, when it is out of date.
        const PurchaseItemModel shown = f.storedLines(*bought.purchase.id).first();

        QVERIFY(run(f.purchases->processItemPartialReturnTask(shown, 4)));
        QCOMPARE(closed.count(), 1);
        // Two changes are one switch on and one switch off. A flag set twice, or left on, would
        // give another count or fail the next check.
        QCOMPARE(processing.count(), 2);
        QVERIFY(!f.purchases->isProcessing());
        QCOMPARE(notice(), QStringLiteral("نجاح | تم إرجاع 4.0 قطع من سكر بنجاح"));
        QCOMPARE(AppSnackbar::instance().backgroundColor(), mervato::AppTheme::instance().success());
        // Four of the 10 units are worth 4 × 50 = 200, and their share of the discount, a tenth,
        // is 20. The total therefore falls by 180, from 900 to 720. Without the share of the
        // discount it would fall to 700.
        QCOMPARE(f.stored(*bought.purchase.id).total, 720.0);
        QCOMPARE(f.purchases->activePurchases().first().total, 720.0); // reloaded
        // The supplier's page: once after the balance, once with the others.
        QCOMPARE(page->fetches, 2);

        // From the same stale sheet: 8 more of the 10 shown are more than the
        // 6 left, and nothing is written.
        const QStringList before = f.snapshot();
        // 8 is within the 10 of the line passed in, so the refusal must rest on the stored line.
        // It also keeps the sheet open, as the count of close requests stays at 1.
        QVERIFY(!run(f.purchases->processItemPartialReturnTask(shown, 8)));
        QCOMPARE(notice(), QStringLiteral("خطأ | الكمية المرتجعة أكبر من الكمية المتاحة"));
        QCOMPARE(f.snapshot(), before);
        QCOMPARE(closed.count(), 1);
        // The flag has to fall after a refusal too. Were it left on, later line returns would be
        // dropped as if one were still running.
        QVERIFY(!f.purchases->isProcessing());
    }

    void lineReturnRefusals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("shown"); // the notice, empty for none
        // A quantity of 0 ends the task as not done, but silently: no notice, no write and no
        // request to close the sheet.
        QTest::newRow("nothing to return") << "" << 0.0 << "";
        // 11 is above the 10 that the passed line itself shows, so it is too much even by the
        // screen's own figures.
        QTest::newRow("more than the line shown") << "" << 11.0 << "خطأ | الكمية المرتجعة أكبر من الكمية المتاحة";
        QTest::newRow("archived meanwhile") << "archived" << 1.0 << "خطأ | لا يمكن إجراء مرتجع على هذه الفاتورة";
        // A purchase already returned is an error here, with the same text as an archived one. The
        // full return tells the same state as information, so the two must not share one message.
        QTest::newRow("returned meanwhile") << "returned" << 1.0 << "خطأ | لا يمكن إجراء مرتجع على هذه الفاتورة";
    }
    void lineReturnRefusals()
    {
        QFETCH(QString, state);
        QFETCH(double, quantity);
        QFETCH(QString, shown);
        Fixture f;
        const auto bought = f.buy(0);
        f.startPurchases();
        // Read before the purchase is archived or returned, so the task gets a line that still
        // looks returnable.
        const PurchaseItemModel line = f.storedLines(*bought.purchase.id).first();
        if (state == QLatin1String("archived"))
            VERIFY_DONE(datatest::await(f.database->cancelPurchase(*bought.purchase.id)));
        else if (state == QLatin1String("returned"))
            VERIFY_DONE(datatest::await(f.database->returnPurchase(*bought.purchase.id)));
        // Needed above all for the row that expects no notice: anything left on the snackbar would
        // be read as the answer of the task.
        AppSnackbar::instance().dismiss();
        QSignalSpy closed(f.purchases, &PurchasesController::closeSheetRequested);
        const QStringList before = f.snapshot();
        QVERIFY(!run(f.purchases->processItemPartialReturnTask(line, quantity)));
        QCOMPARE(notice(), shown);
        QCOMPARE(f.snapshot(), before);
        // The sheet is asked to close after a success alone. On a refusal it stays open, so the
        // user can correct the quantity.
        QCOMPARE(closed.count(), 0);
        QVERIFY(!f.purchases->isProcessing());
    }

    // Two returns started at once: the second waits for nothing and is
    // dropped while the first runs, so one line never gives back twice.
    void oneLineReturnAtATime()
    {
        Fixture f;
        const auto bought = f.buy(0);
        f.startPurchases();
        const PurchaseItemModel line = f.storedLines(*bought.purchase.id).first();
        // This form starts the work and comes back at once, unlike the Task form, which the other
        // tests run to its end. That leaves room for a second call while the first is under way.
        f.purchases->processItemPartialReturn(line, 6);
        // The flag is already on when the call returns, before the event loop has run. The second
        // call depends on this, since the flag tells it that a return is in progress.
        QVERIFY(f.purchases->isProcessing());
        f.purchases->processItemPartialReturn(line, 6);
        // Runs the event loop until the first return has ended. The reloads it starts can outlast
        // the flag, so they are waited for separately before the stored line is read.
        QTRY_VERIFY(!f.purchases->isProcessing());
        f.settleLoads();
        QCOMPARE(f.storedLines(*bought.purchase.id).first().returnedQuantity, 6.0);
    }

    void lineReturnFailure()
    {
        Fixture f;
        // Paid in full, so nothing is owed and the value of the returned goods has to come back as
        // money. That makes the task write to vault_transactions, the table whose inserts are made
        // to fail below.
        const auto bought = f.buy(900);
        f.startPurchases();
        const QStringList before = f.snapshot();
        datatest::failInsertsInto(f, QStringLiteral("vault_transactions"));
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^processItemPartialReturn error: .*refused")));
        QVERIFY(!run(f.purchases->processItemPartialReturnTask(f.storedLines(*bought.purchase.id).first(), 4)));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | فشل في إكمال العملية: ")), qPrintable(notice()));
        // The vault row is only one part of the return. When it fails, the line, stock and total
        // must be as before too, or goods would leave without the money being recorded.
        QCOMPARE(f.snapshot(), before);
        QVERIFY(!f.purchases->isProcessing());
    }

    // The quantity dialog's confirm: a number above 0 and within what is
    // left starts the return; anything else keeps the dialog open.
    void quantityDialogConfirm_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("within") << 2.5 << true;
        // The upper bound belongs to the range: with 7 left, exactly 7 is accepted and 7.5 is not.
        QTest::newRow("all that is left") << 7.0 << true;
        QTest::newRow("more") << 7.5 << false;
        QTest::newRow("zero") << 0.0 << false;
        // Comparisons with NaN are false, so a test for "below or equal to 0" or "above what is
        // left" would not catch it. It is refused only if the check asks for a value inside the
        // range or looks for NaN itself.
        QTest::newRow("not a number") << std::nan("") << false;
    }
    void quantityDialogConfirm()
    {
        QFETCH(double, typed);
        QFETCH(bool, accepted);
        Fixture f;
        const auto bought = f.buy(0);
        f.startPurchases();
        // Gives back 3 of the 10 beforehand, so what is left (7) differs from what was bought. A
        // bound taken from the bought quantity would accept the 7.5 of the rows above.
        VERIFY_DONE(datatest::await(f.database->returnPurchaseLine(*bought.items.first().id, 3)));
        const PurchaseItemModel line = f.storedLines(*bought.purchase.id).first();
        QCOMPARE(PurchasesController::returnableQuantity(line), 7.0);
        // The result says whether the dialog may close, not whether the return has worked. When it
        // is true the return is still running, hence the wait below.
        QCOMPARE(f.purchases->confirmPartialReturn(line, typed), accepted);
        if (accepted) {
            QTRY_VERIFY(!f.purchases->isProcessing());
            f.settleLoads();
            // The new quantity is added to the earlier 3: typing 2.5 gives 5.5, and typing 7 gives
            // 10, the whole line.
            QCOMPARE(f.storedLines(*bought.purchase.id).first().returnedQuantity, 3 + typed);
        } else {
            // The upper figure in the text is what is left, written with one decimal, and not the
            // quantity bought.
            QCOMPARE(notice(), QStringLiteral("خطأ | يرجى إدخال كمية صحيحة (بين 1 و 7.0)"));
        }
    }

    // The dialog hands over the typed text: what is no number counts as 0,
    // so it gets the range's refusal as an empty field or 0 do, titled
    // "خطأ" in the notice's default colours (white on its own ground); a
    // number beyond the bound is above what is left and gets the range too.
    void quantityDialogReadsTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        // Serves as both the verdict and the amount: above 0 the text must be accepted and read as
        // this number.
        QTest::addColumn<double>("returned"); // 0: refused
        QTest::addColumn<QString>("expected");
        const QString range = QStringLiteral("خطأ | يرجى إدخال كمية صحيحة (بين 1 و 7.0)");
        QTest::newRow("decimal") << "2.5" << 2.5 << QString();
        // Uses the Arabic decimal separator along with Arabic digits, and must give the same 2.5
        // as the row above.
        QTest::newRow("Arabic digits") << "٢٫٥" << 2.5 << QString();
        QTest::newRow("empty") << "" << 0.0 << range;
        QTest::newRow("zero") << "0" << 0.0 << range;
        QTest::newRow("negative") << "-1" << 0.0 << range;
        QTest::newRow("a point alone") << "." << 0.0 << range;
        QTest::newRow("letters") << "abc" << 0.0 << range;
        // A comma is not taken as a decimal sign. The whole text counts as no number, and is
        // neither cut to 1 nor joined to 15.
        QTest::newRow("decimal comma") << "1,5" << 0.0 << range;
        QTest::newRow("not a number") << "nan" << 0.0 << range;
        QTest::newRow("more than is left") << "7.5" << 0.0 << range;
        QTest::newRow("beyond the bound") << "9999999999999" << 0.0 << range;
        QTest::newRow("beyond the bound below zero") << "-9999999999999" << 0.0 << range;
        QTest::newRow("beyond the bound in Arabic digits") << "٩٩٩٩٩٩٩٩٩٩٩٩٩" << 0.0 << range;
    }
    void quantityDialogReadsTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(double, returned);
        QFETCH(QString, expected);
        Fixture f;
        const auto bought = f.buy(0);
        f.startPurchases();
        VERIFY_DONE(datatest::await(f.database->returnPurchaseLine(*bought.items.first().id, 3)));
        const PurchaseItemModel line = f.storedLines(*bought.purchase.id).first();
        const QStringList before = f.snapshot();
        AppSnackbar::instance().dismiss();
        // Accepted text starts the same kind of return as a number would, so the outcome is judged
        // in the same way: true at once, the stored line later.
        QCOMPARE(f.purchases->confirmPartialReturnText(line, typed), returned > 0);
        if (returned <= 0) {
            // Told at once, as the dialog stays open.
            QCOMPARE(notice(), expected);
            const AppSnackbar& s = AppSnackbar::instance();
            // These are not the danger colours of the other errors in this class, although the
            // title is the same. Routing this notice through the common error helper would change
            // its look.
            QCOMPARE(s.backgroundColor(), AppTheme::instance().snackbarBackground());
            QCOMPARE(s.textColor(), QColor(Qt::white));
        }
        // Holds at once for refused text, as nothing was started. For accepted text it waits for
        // the return, so one ending serves both cases.
        QTRY_VERIFY(!f.purchases->isProcessing());
        f.settleLoads();
        if (returned > 0)
            QCOMPARE(f.storedLines(*bought.purchase.id).first().returnedQuantity, 3 + returned);
        else
            QCOMPARE(f.snapshot(), before);
    }

    // ---- cancel and archive -------------------------------------------------------------------
    void archiveFromTheHistory()
    {
        Fixture f;
        const auto bought = f.buy(300);
        auto& r = ServiceRegistry::instance();
        // Registered without a tag. Cancelling reaches this page as well, while the full return
        // above was checked with a page tagged with the supplier's id.
        auto* untagged = r.put(std::make_unique<purchasetest::SupplierDetailsController>());
        f.startPurchases();
        QSignalSpy dialog(f.purchases, &PurchasesController::successDialogRequested);
        const double sugar = f.stock(f.sugar);

        QVERIFY(run(f.purchases->deletePurchaseTask(bought.purchase)));
        QCOMPARE(dialog.count(), 1);
        // The message names the purchase by its id, whereas the message of the full return gave
        // the invoice number.
        QCOMPARE(dialog.first().at(0).toString(),
                 QStringLiteral("تم حذف فاتورة الشراء #%1 بنجاح").arg(*bought.purchase.id));
        // Stock and debt end as after a full return: 10 of sugar less and 0 owed instead of 600.
        // The difference lies in the purchase, which is archived and not marked as returned.
        QCOMPARE(f.stock(f.sugar), sugar - 10);
        QCOMPARE(f.balance(), 0.0);
        QVERIFY(f.purchases->activePurchases().isEmpty());
        QCOMPARE(untagged->fetches, 1);

        const QStringList before = f.snapshot();
        // Uses the copy from before the cancellation again. Undoing the stock and the balance a
        // second time would take another 10 of sugar, so the stored state has to stop it.
        QVERIFY(!run(f.purchases->deletePurchaseTask(bought.purchase)));
        QCOMPARE(notice(), QStringLiteral("تنبيه | هذه الفاتورة ملغاة بالفعل"));
        QCOMPARE(f.snapshot(), before);
    }

    void archiveFailureChangesNothing()
    {
        Fixture f;
        const auto bought = f.buy(300);
        f.startPurchases();
        const QStringList before = f.snapshot();
        // The same forced failure as for the full return. Cancelling is one unit of work too, so a
        // refused update of the purchase must take the stock and balance changes back with it.
        invoicetest::failUpdatesOf(f, QStringLiteral("purchases"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^deletePurchase error: .*refused")));
        QVERIFY(!run(f.purchases->deletePurchaseTask(bought.purchase)));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ | حدث خطأ أثناء حذف الفاتورة: ")), qPrintable(notice()));
        QCOMPARE(f.snapshot(), before);
    }

    // ---- documents -----------------------------------------------------------------------------
    void a4InvoiceInThePreview()
    {
        Fixture f;
        const auto bought = f.buy(400, QStringLiteral("A-1"));
        f.startPurchases();
        // The service hands the finished document over in a signal, so the test can read it
        // without opening a window.
        QSignalSpy preview(f.pdf, &PdfService::previewRequested);
        QVERIFY(run(f.purchases->printInvoiceTask(bought.purchase)));
        QCOMPARE(preview.count(), 1);
        auto* controller = preview.first().at(0).value<PdfPreviewController*>();
        QCOMPARE(controller->title(), QStringLiteral("فاتورة مشتريات"));
        // No stored previous balance: the supplier's balance (500) less the
        // 500 left unpaid.
        PDF_VERIFY_IN_ORDER(pdfTextOf(controller->pdfBytes()),
                            {QStringLiteral("فاتورة رقم: A-1"), QStringLiteral("شركة النيل"), QStringLiteral("سكر"),
                             QStringLiteral("أرز"), QStringLiteral("المتبقى من الفاتورة:"), QStringLiteral("500"),
                             QStringLiteral("الرصيد السابق:"), QStringLiteral("0 ج.م"),
                             QStringLiteral("الرصيد الكلى المتبقى:"), QStringLiteral("500 ج.م")});
        // The signal passed a bare pointer and the test is its receiver, so the test deletes the
        // preview once its bytes have been read.
        delete controller;
    }

    void sharedInvoiceFile()
    {
        Fixture f;
        // An invoice number is free text, and this one holds characters that would lead out of the
        // target folder if it were used as it is in a file name.
        const auto bought = f.buy(900, QStringLiteral("../x"));
        f.startPurchases();
        QVERIFY(run(f.purchases->shareInvoiceTask(bought.purchase)));
        QCOMPARE(f.sharing->shared.size(), 1);
        // The "../" has become a single underscore. Had the slash survived, fileName() would take
        // what follows it and give "x.pdf", so this comparison also proves that the name stayed in
        // one piece.
        QCOMPARE(QFileInfo(f.sharing->shared.first()).fileName(), QStringLiteral("Purchase_Invoice__x.pdf"));
    }

    void thermalReceiptToItsPreview()
    {
        Fixture f;
        const auto bought = f.buy(900);
        // The paper size has to be saved before printing, as the width of the page is checked
        // against it below.
        f.thermal->savePaperSize(58);
        f.startPurchases();
        QSignalSpy preview(f.thermal, &ThermalReceiptService::previewRequested);
        QSignalSpy waiting(f.purchases, &PurchasesController::isPrintingThermalChanged);
        QVERIFY(run(f.purchases->printThermalInvoiceTask(bought.purchase)));
        QCOMPARE(waiting.count(), 2); // the wait dialog shown, then closed
        QVERIFY(!f.purchases->isPrintingThermal());
        QCOMPARE(preview.count(), 1);
        auto* receipt = preview.first().at(0).value<ThermalReceiptPreview*>();
        const QList<QSizeF> pages = pdftest::pageSizes(receipt->pdfBytes());
        // The receipt is one continuous page, so its lines are not split over several.
        QCOMPARE(pages.size(), 1);
        QVERIFY(qAbs(pages.first().width() - 161.57) < 0.5);
        PDF_VERIFY_IN_ORDER(pdfTextOf(receipt->pdfBytes()),
                            {QStringLiteral("فاتورة مشتريات"), QStringLiteral("المورد: شركة النيل"),
                             QStringLiteral("سكر"), QStringLiteral("الإجمالى:"), QStringLiteral("900")});
        delete receipt;
    }

    void documentFailuresAreShown_data()
    {
        // Chooses the document: 0 shares the file, 1 prints on A4, 2 prints the thermal receipt.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("shown");
        QTest::newRow("share") << 0 << "^Error sharing invoice: "
                               << "خطأ | فشل مشاركة الفاتورة";
        QTest::newRow("A4") << 1 << "^Error printing invoice: "
                            << "خطأ | فشل طباعة الفاتورة";
        // The log column is a regular expression, so the brackets around the word are escaped.
        // Unlike the other two, this notice carries the cause after the fixed text, and the cause
        // is compared in full.
        QTest::newRow("thermal") << 2 << "^Error in printThermalInvoice \\(Purchase\\): "
                                 << "خطأ | فشل طباعة الفاتورة حرارياً: the document service is not available";
    }
    void documentFailuresAreShown()
    {
        QFETCH(int, kind);
        QFETCH(QString, log);
        QFETCH(QString, shown);
        Fixture f;
        const auto bought = f.buy(900);
        f.startPurchases();
        // With the service taken out of the registry, none of the three documents can be made, the
        // thermal one included. The fixture's own pointer to the service is not used after this.
        ServiceRegistry::instance().dispose<PdfService>(QString(), true);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(log));
        bool made = true;
        if (kind == 0)
            made = run(f.purchases->shareInvoiceTask(bought.purchase));
        else if (kind == 1)
            made = run(f.purchases->printInvoiceTask(bought.purchase));
        else
            made = run(f.purchases->printThermalInvoiceTask(bought.purchase));
        QVERIFY(!made);
        QCOMPARE(notice(), shown);
        // The wait dialog follows this flag, so a failure that left it on would leave the dialog
        // covering the screen.
        QVERIFY(!f.purchases->isPrintingThermal());
    }

    // ---- edit hand-off -----------------------------------------------------------------------------
    void editHandsOffToTheSupplierPage()
    {
        Fixture f;
        const auto bought = f.buy(0);
        f.startPurchases();
        // An edit changes nothing by itself. It looks up the supplier and passes that person, with
        // the id of the purchase, to whoever opens the supplier's page.
        QSignalSpy page(f.purchases, &PurchasesController::supplierPageRequested);
        QVERIFY(run(f.purchases->editPurchaseTask(bought.purchase)));
        QCOMPARE(page.count(), 1);
        QCOMPARE(page.first().at(0).value<PersonModel>().id, f.supplier.id);
        QCOMPARE(page.first().at(1).toLongLong(), *bought.purchase.id);

        // The supplier archived since: not found.
        testsupport::doneValue(QCoro::waitFor(f.database->deletePerson(*f.supplier.id)));
        // An archived supplier's row can still be read by id, as getSupplier does for the
        // documents, but an edit must not open a page for one. So the edit refuses what a plain
        // lookup would find.
        QVERIFY(!run(f.purchases->editPurchaseTask(bought.purchase)));
        QCOMPARE(notice(), QStringLiteral("خطأ | تعذر العثور على بيانات المورد"));
        QCOMPARE(page.count(), 1);
    }

    // ---- the invoice sheet ------------------------------------------------------------------------
    void invoiceSheet_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("paymentType");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("paymentLabel");
        // True in the rows of a partial payment alone: a cash purchase hides the paid amount even
        // when it is 900.
        QTest::addColumn<bool>("showPaid");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("firstLineReturnable");
        // Partial and credit purchases share one payment label, so the paid amount is what tells
        // them apart on the sheet.
        QTest::newRow("partial, live") << "live"
                                       << "partial" << 300.0 << "تفاصيل فاتورة الشراء"
                                       << "آجل" << true << true << true << true;
        QTest::newRow("cash with paid") << "live"
                                        << "cash" << 900.0 << "تفاصيل فاتورة الشراء"
                                        << "نقدي" << false << true << true << true;
        QTest::newRow("credit, nothing paid") << "live"
                                              << "credit" << 0.0 << "تفاصيل فاتورة الشراء"
                                              << "آجل" << false << true << true << true;
        // A returned purchase can still be printed and shared, but no longer edited, and its lines
        // offer no further return. It is also the one state with a title of its own.
        QTest::newRow("returned") << "returned"
                                  << "partial" << 300.0 << "تفاصيل فاتورة المرتجع"
                                  << "آجل" << true << true << false << false;
        // An archived purchase loses the documents along with the edits, and keeps the ordinary
        // title.
        QTest::newRow("archived") << "archived"
                                  << "partial" << 300.0 << "تفاصيل فاتورة الشراء"
                                  << "آجل" << true << false << false << false;
        // All 10 of the first line are given back while the purchase stays live. The sheet still
        // offers its edits, and only the line loses its own return action.
        QTest::newRow("first line returned in full") << "line returned"
                                                     << "credit" << 0.0 << "تفاصيل فاتورة الشراء"
                                                     << "آجل" << false << true << true << false;
    }
    void invoiceSheet()
    {
        QFETCH(QString, state);
        QFETCH(QString, paymentType);
        QFETCH(double, paid);
        QFETCH(QString, title);
        QFETCH(QString, paymentLabel);
        QFETCH(bool, showPaid);
        QFETCH(bool, documents);
        QFETCH(bool, edit);
        QFETCH(bool, firstLineReturnable);
        Fixture f;
        const auto bought = f.buy(paid, QStringLiteral("S-4"));
        const qint64 id = *bought.purchase.id;
        // The type is written over the stored one, so each row can pair a payment type with a paid
        // amount freely.
        f.exec(QStringLiteral("UPDATE purchases SET payment_type = ? WHERE id = ?"), {paymentType, id});
        if (state == QLatin1String("returned"))
            VERIFY_DONE(datatest::await(f.database->returnPurchase(id)));
        else if (state == QLatin1String("archived"))
            VERIFY_DONE(datatest::await(f.database->cancelPurchase(id)));
        else if (state == QLatin1String("line returned"))
            VERIFY_DONE(datatest::await(f.database->returnPurchaseLine(*bought.items.first().id, 10)));
        // An archived line is still listed.
        f.exec(QStringLiteral("UPDATE purchase_items SET is_deleted = 1 WHERE id = ?"), {*bought.items.at(1).id});
        f.startPurchases();

        PurchaseInvoiceDetails sheet;
        // Checks the model's rules on its signals and reports a breach as a failure of the test.
        // It is attached while the list is still empty, so the filling of the lines is watched
        // too.
        QAbstractItemModelTester tester(sheet.lines(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The controller comes before the purchase, because setting the purchase starts the
        // reading of its lines and that goes through the controller.
        sheet.setController(f.purchases);
        QSignalSpy loading(&sheet, &PurchaseInvoiceDetails::isLoadingChanged);
        sheet.setPurchase(f.stored(id));
        QTRY_COMPARE(loading.count(), 2); // on while the lines are read, then off
        QVERIFY(!sheet.isLoading());
        QCOMPARE(sheet.title(), title);
        QCOMPARE(sheet.numberText(), QStringLiteral("رقم: S-4"));
        QCOMPARE(sheet.paymentLabel(), paymentLabel);
        QCOMPARE(sheet.supplierName(), QStringLiteral("شركة النيل"));
        QCOMPARE(sheet.itemsCountText(), QStringLiteral("2 أصناف"));
        QVERIFY(sheet.showDiscount());
        // The stored discount of 100 is added back to the total: 900 becomes 1000 for an untouched
        // purchase. It holds after a line return as well, where the total is smaller.
        QCOMPARE(sheet.totalBeforeDiscount(), sheet.total() + 100);
        QCOMPARE(sheet.showPaid(), showPaid);
        QCOMPARE(sheet.showDocumentActions(), documents);
        QCOMPARE(sheet.showEditActions(), edit);

        PurchaseItemListModel* lines = sheet.lines();
        QCOMPARE(lines->count(), 2);
        const QModelIndex first = lines->index(0);
        QCOMPARE(first.data(PurchaseItemListModel::ProductNameRole).toString(), QStringLiteral("سكر"));
        QCOMPARE(first.data(PurchaseItemListModel::QuantityTextRole).toString(), QStringLiteral("10.0"));
        QCOMPARE(first.data(PurchaseItemListModel::UnitTextRole).toString(), QStringLiteral("وحدة"));
        // Amount and quantity stay those of the purchase, 10 × 50 = 500, even when the line has
        // been returned in full. What went back is told by the separate text checked last.
        QCOMPARE(first.data(PurchaseItemListModel::LineAmountRole).toDouble(), 500.0);
        QCOMPARE(first.data(PurchaseItemListModel::CanReturnRole).toBool(), firstLineReturnable);
        // Lines are struck through for an archived purchase, and not for a returned one.
        QCOMPARE(first.data(PurchaseItemListModel::IsStruckRole).toBool(), state == QLatin1String("archived"));
        // A full return marks the purchase and leaves this text empty. It appears when the line
        // itself was returned, here for all 10.
        QCOMPARE(first.data(PurchaseItemListModel::ReturnedTextRole).toString(),
                 state == QLatin1String("line returned") ? QStringLiteral("مرتجع: 10.0") : QString());
    }

    // Without a supplier known to the history (archived since), the sheet
    // leaves the supplier out.
    void invoiceSheetWithoutSupplierName()
    {
        Fixture f;
        const auto bought = f.buy(0);
        testsupport::doneValue(QCoro::waitFor(f.database->deletePerson(*f.supplier.id)));
        f.startPurchases();
        PurchaseInvoiceDetails sheet;
        sheet.setController(f.purchases);
        sheet.setPurchase(bought.purchase);
        // Checked before the lines have arrived: the name comes from what the history holds
        // already, not from the reading of the lines.
        QVERIFY(sheet.supplierName().isEmpty());
        QVERIFY(!sheet.showPaid());
        QTRY_VERIFY(!sheet.isLoading());
        // A missing supplier name does not hold back the lines.
        QCOMPARE(sheet.lines()->count(), 2);
    }
};

// The classes with Q_OBJECT are defined in this source file and not in a header, so the moc output
// has to be included after them, or their meta-object code would be missing at link time.
MERVATO_TEST_MAIN(TestPurchaseOperations)
#include "tst_purchase_operations.moc"
