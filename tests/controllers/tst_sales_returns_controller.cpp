// The sales history's actions through the sales controller on a real
// database: full return, cancellation and partial returns with their notices
// (success only once stored), the partial-return reports, the date filter
// bar's chips and pickers; the details and profit sheets of one sale; and
// the partial-return dialog's checks.
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "core/utils/number_reader.h"
#include "pdf_test_helpers.h"
#include "presentation/common/date_filter.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "presentation/sales/partial_return_form.h"
#include "presentation/sales/sale_sheets.h"
#include "presentation/sales/sales_history_filters.h"
#include "sales_fixture.h"
#include "services/documents/pdf_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "test_support.h"

using namespace mervato;
using salestest::Fixture;
using salestest::salesHistory;

// QTest columns and QFETCH carry their values through the meta-type system, which needs this
// declaration for the optional date. It stands outside any namespace, as the macro requires, and
// before its first use.
Q_DECLARE_METATYPE(std::optional<QDate>)

namespace {

// Title and message in one string, so that a single comparison covers both. The snackbar is one
// object for the whole program and keeps its last notice, which is why init() dismisses it before
// each test.
QString notice()
{
    return AppSnackbar::instance().title() + QStringLiteral(" / ") + AppSnackbar::instance().message();
}

// A shop with sugar (by the piece), tea (by the carton of 12) and a customer.
struct Shop {
    // Holds the database and starts the controller; the products and the customer below are copies
    // of what was stored through it and do not follow later changes.
    Fixture f;
    ProductModel sugar;
    ProductModel tea;
    PersonModel customer;
    SalesController* sales = nullptr;

    Shop()
    {
        // The returned product carries the id given by the database, which stock() needs later.
        sugar = f.addProduct({.name = QStringLiteral("سكر"), .price = 10, .costPrice = 8, .stock = 50},
                             QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
        // Stock is counted in pieces, so 240 is 20 cartons of 12. The prices are those of one
        // piece.
        ProductModel t{.name = QStringLiteral("شاي"), .price = 5, .costPrice = 3, .stock = 240};
        t.unit = QStringLiteral("علبة");
        t.subUnitName = QStringLiteral("كرتونة");
        t.conversionFactor = 12;
        tea = f.addProduct(t, QDateTime(QDate(2024, 1, 1), QTime(9, 1)));
        customer = f.addPerson(QStringLiteral("عميل"), QStringLiteral("0100"));
        // Started once the products and the customer are stored, with 10 May 2024 as the current
        // day. Sales made by sell() are dated the day before.
        sales = f.start(QDate(2024, 5, 10));
    }

    // A sale recorded as the checkout records it.
    SaleModel sell(double total, double paid, std::optional<qint64> customerId, const QList<SaleItemModel>& lines,
                   std::optional<QString> invoiceNumber = std::nullopt)
    {
        // The sale is written straight to the database, without the cart or the checkout. Total
        // and paid amount are taken as given and not worked out from the lines, so a test has to
        // pass figures that agree.
        SaleModel header;
        header.date = QDateTime(QDate(2024, 5, 9), QTime(12, 0));
        header.total = total;
        header.amountPaid = paid;
        header.customerId = customerId;
        header.invoiceNumber = invoiceNumber;
        header.itemsCount = lines.size();
        QList<dataops::SaleLine> sold;
        for (const SaleItemModel& l : lines)
            sold.append({l, std::nullopt});
        // doneValue takes the stored sale out of the result. The returned record has its id, and
        // it stays as it is now, so tests also use it as an outdated copy.
        const SaleModel stored = testsupport::doneValue(QCoro::waitFor(f.database->recordSale(header, sold))).sale;
        // The point of sale's lists and the history as they are after a sale.
        QCoro::waitFor(sales->loadDataTask());
        QCoro::waitFor(salesHistory()->refreshSalesTask());
        // Waits for the loads that the two refreshes may have started, so that a test compares
        // lists that no longer change.
        f.settleLoads();
        return stored;
    }
    // Reads the line back from the database, with its id and what was returned so far, which
    // soldLine does not give. Names have to be unique within a sale, since the first match is
    // taken.
    SaleItemModel line(qint64 saleId, const QString& name)
    {
        for (const SaleItemModel& l : QCoro::waitFor(f.database->getSaleItems(saleId)))
            if (l.productName == name)
                return l;
        qFatal("no such line");
    }
    // The optional is read without a check, so the id must belong to a recorded sale. Cancelled
    // sales are still found here, as they are kept and marked.
    SaleModel stored(qint64 id) { return *QCoro::waitFor(f.database->getSale(id)); }
    // The stock as the database has it. loadedStock below gives the controller's copy, and the two
    // can differ until the lists are reloaded.
    double stock(qint64 productId)
    {
        return f.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), {productId}).toDouble();
    }
    double loadedStock(const QString& name)
    {
        for (const ProductModel& p : sales->allProducts())
            if (p.name == name)
                return p.stock;
        // A product that is not in the list gives -1, a stock that none of the tests expects, so
        // the comparison fails.
        return -1;
    }
    template <class T>
    T run(QCoro::Task<T>&& task)
    {
        // The task's answer comes first and the reloads it set off afterwards. Without the second
        // wait, loadedStock and allSales could still show the state before the action.
        T value = QCoro::waitFor(std::move(task));
        f.settleLoads();
        return value;
    }
};

// With carton set, the quantity counts cartons and the price is that of a carton, even though the
// field is called isSubUnit: one such line of tea takes 12 from the stock.
SaleItemModel soldLine(const QString& name, double quantity, double price, double cost, bool carton = false)
{
    SaleItemModel l;
    l.productName = name;
    l.quantity = quantity;
    l.price = price;
    l.costPrice = cost;
    l.isSubUnit = carton;
    return l;
}

} // namespace

// Each test builds its own shop, so ids and stocks start afresh. What the tests share are the
// program-wide objects: the snackbar, the history controller and the document services.
class TestSalesReturnsController : public QObject {
    Q_OBJECT

private slots:
    void init() { AppSnackbar::instance().dismiss(); }

    // ---- full return -----------------------------------------------------------------
    void returnSaleShowsSuccessOnlyOnceStored()
    {
        Shop shop;
        const SaleModel sale = shop.sell(30, 30, shop.customer.id, {soldLine(QStringLiteral("سكر"), 3, 10, 8)});
        // 50 pieces less the 3 sold, as the controller's list shows it before the return.
        QCOMPARE(shop.loadedStock(QStringLiteral("سكر")), 47.0);
        QSignalSpy dialog(salesHistory(), &SalesHistoryController::successDialogRequested);

        // run() has waited for the task and the reloads, so the dialog, the list and the total can
        // be compared directly below.
        QVERIFY(shop.run(salesHistory()->returnSaleTask(sale)));
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(), QStringLiteral("تم استرجاع الفاتورة رقم %1 بنجاح").arg(*sale.id));
        QCOMPARE(dialog.at(0).at(1).toString(), QStringLiteral("نجاح"));
        // The controller's own lists follow.
        QCOMPARE(shop.loadedStock(QStringLiteral("سكر")), 50.0);
        QVERIFY(salesHistory()->allSales().first().isReturn);
        // The sale stays in the list, marked as returned, but its 30 no longer counts in the
        // total.
        QCOMPARE(salesHistory()->totalSalesAmount(), 0.0);

        // The card still shows the sale as it was: the stored state refuses.
        QVERIFY(!shop.run(salesHistory()->returnSaleTask(sale)));
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(notice(), QStringLiteral("خطأ / هذه الفاتورة مسترجعة بالفعل"));
        // A second return that went through would have made it 53.
        QCOMPARE(shop.stock(*shop.sugar.id), 50.0);
        // A record already marked returned is refused before any write.
        AppSnackbar::instance().dismiss();
        // This time the record passed in is itself marked as returned. The notice was dismissed
        // first, because the same words from the attempt before would otherwise satisfy the check.
        QVERIFY(!shop.run(salesHistory()->returnSaleTask(shop.stored(*sale.id))));
        QCOMPARE(notice(), QStringLiteral("خطأ / هذه الفاتورة مسترجعة بالفعل"));
    }

    void returnSaleFailureShowsTheReason()
    {
        Shop shop;
        const SaleModel sale = shop.sell(30, 30, std::nullopt, {soldLine(QStringLiteral("سكر"), 3, 10, 8)});
        // The trigger is created after the sale, whose own payment has to be recorded. From here
        // an insert into vault_transactions is aborted, which makes the return fail partway.
        shop.f.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON vault_transactions BEGIN SELECT RAISE(ABORT, "
                           "'refused'); END"));
        QSignalSpy dialog(salesHistory(), &SalesHistoryController::successDialogRequested);
        // Has to be set before the message is logged. It also fails the test if no such message
        // comes, so the logging of the reason is checked too.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^returnSale error: .*refused")));
        QVERIFY(!shop.run(salesHistory()->returnSaleTask(sale)));
        QCOMPARE(dialog.count(), 0);
        // The notice is a fixed beginning followed by the database's own words, which are looked
        // for separately.
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ / حدث خطأ أثناء استرجاع الفاتورة: ")), qPrintable(notice()));
        QVERIFY(notice().contains(QStringLiteral("refused")));
        // The failed return leaves nothing half done: the 3 pieces are not back in stock and the
        // sale is not marked as returned.
        QCOMPARE(shop.stock(*shop.sugar.id), 47.0);
        QVERIFY(!shop.stored(*sale.id).isReturn);
    }

    // ---- cancellation ----------------------------------------------------------------
    void deleteSaleConfirmsOnlyOnceStored()
    {
        Shop shop;
        // One carton at 60, 12 pieces at 5. The stock falls from 240 to 228.
        const SaleModel sale = shop.sell(60, 60, shop.customer.id, {soldLine(QStringLiteral("شاي"), 1, 60, 36, true)});
        QCOMPARE(shop.loadedStock(QStringLiteral("شاي")), 228.0);
        QSignalSpy dialog(salesHistory(), &SalesHistoryController::successDialogRequested);

        QVERIFY(shop.run(salesHistory()->deleteSaleTask(sale)));
        // A cancellation tells of its success twice, in the notice at the bottom and through the
        // dialog signal. The refusal further down adds no second dialog.
        QCOMPARE(notice(), QStringLiteral("تم بنجاح / تم حذف الفاتورة بنجاح"));
        QVERIFY(AppSnackbar::instance().atBottom());
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(), QStringLiteral("تم حذف الفاتورة رقم %1 بنجاح").arg(*sale.id));
        QCOMPARE(shop.loadedStock(QStringLiteral("شاي")), 240.0);
        // Archived sales are not listed while the setting is off.
        QVERIFY(salesHistory()->allSales().isEmpty());

        // The same outdated copy is sent again. Its own fields still say the sale is live, so the
        // refusal rests on the stored state.
        QVERIFY(!shop.run(salesHistory()->deleteSaleTask(sale)));
        QCOMPARE(notice(), QStringLiteral("خطأ / هذه الفاتورة ملغاة بالفعل"));
        QCOMPARE(dialog.count(), 1);
    }

    void deleteSaleFailureShowsTheReason()
    {
        Shop shop;
        const SaleModel sale = shop.sell(30, 30, std::nullopt, {soldLine(QStringLiteral("سكر"), 3, 10, 8)});
        // Refusing updates of sales lets the sale be recorded first and then stops its
        // cancellation.
        shop.f.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON sales BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy dialog(salesHistory(), &SalesHistoryController::successDialogRequested);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^deleteSale error: .*refused")));
        QVERIFY(!shop.run(salesHistory()->deleteSaleTask(sale)));
        QVERIFY2(notice().startsWith(QStringLiteral("خطأ / حدث خطأ أثناء حذف الفاتورة: ")), qPrintable(notice()));
        QCOMPARE(dialog.count(), 0);
        QCOMPARE(shop.stock(*shop.sugar.id), 47.0);
        // The one live vault row is the payment of 30. It must not have been marked as deleted by
        // a cancellation that did not go through.
        QCOMPARE(shop.f.scalar(QStringLiteral("SELECT COUNT(*) FROM vault_transactions WHERE is_deleted = 0")).toInt(),
                 1);
    }

    // ---- writes that overlap -------------------------------------------------------
    // Two of the history's writes run at once: the point of sale stays busy
    // until the second has ended, not just the first. The worker is held
    // between the two writes, so the first is certainly over (its caller
    // has taken the answer) while the second still waits.
    void overlappingWritesKeepThePointOfSaleBusy_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("a return ends while a cancellation waits") << "return"
                                                                  << "cancel";
        QTest::newRow("a cancellation ends while a return waits") << "cancel"
                                                                  << "return";
        // "line" stands for a partial return of one piece, which goes through another task than a
        // full return but has to keep the same busy flag.
        QTest::newRow("a line's return ends while a cancellation waits") << "line"
                                                                         << "cancel";
    }
    void overlappingWritesKeepThePointOfSaleBusy()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        Shop shop;
        SalesController& c = *shop.sales;
        // Both sales and the line are prepared before the worker is held, so that behind the gate
        // there is nothing but the writes, the mark and the second gate.
        const SaleModel one = shop.sell(30, 30, std::nullopt, {soldLine(QStringLiteral("سكر"), 3, 10, 8)});
        const SaleModel two = shop.sell(20, 20, std::nullopt, {soldLine(QStringLiteral("سكر"), 2, 10, 8)});
        const SaleItemModel lineOfOne = shop.line(*one.id, QStringLiteral("سكر"));
        // Starts the write and returns without waiting for it. A QCoro task runs at once up to its
        // first suspension, so calling this is what puts the write in the queue, and the order of
        // the calls is the order on the worker.
        const auto start = [&](const QString& kind, const SaleModel& sale) -> QCoro::Task<bool> {
            if (kind == QLatin1String("return"))
                return salesHistory()->returnSaleTask(sale);
            if (kind == QLatin1String("cancel"))
                return salesHistory()->deleteSaleTask(sale);
            return salesHistory()->processItemPartialReturnTask(lineOfOne, 1);
        };
        // Made after the two sales, so it counts the flag changes of the overlapping writes alone.
        QSignalSpy told(&c, &SalesController::isProcessingChanged);

        // On the worker, in this order: the first write, a mark, a second
        // gate, the second write (the mark and the gate are written as
        // transactions, which keep their turn among the writes).
        const std::shared_ptr<QSemaphore> firstGate = shop.f.holdWorker();
        QCoro::Task<bool> firstWrite = start(first, one);
        // The mark does no work. Its future finishes when the worker has passed the first write,
        // which tells the test that the write is over without waiting for the write's own task.
        QFuture<int> firstWritten = shop.f.database->db().transaction([](SQLite::Database&) { return 0; });
        // The lambda holds its own share of the semaphore, so it lives as long as the queued
        // transaction may need it.
        auto secondGate = std::make_shared<QSemaphore>();
        shop.f.database->db().transaction([secondGate](SQLite::Database&) {
            secondGate->acquire();
            return 0;
        });
        // Queued behind the second gate, so it cannot begin until that gate is released.
        QCoro::Task<bool> secondWrite = start(second, two);
        // Kept in a variable and checked at the end. A QVERIFY failing here would leave the
        // function with both gates shut and the worker still waiting.
        const bool busyWhileBothWait = c.isProcessing();

        // Lets the first write and the mark through. The worker then stops at the second gate.
        firstGate->release();
        QTRY_VERIFY(firstWritten.isFinished());
        // The first write's answer was posted before the mark's: its caller
        // takes it here and ends its part of the busy flag.
        QCoreApplication::processEvents();
        // The moment the test is about: one write has ended and given up its part, the other has
        // not begun on the worker, and the flag must still be up.
        const bool busyWhileTheSecondWaits = c.isProcessing();
        secondGate->release();
        // The tasks are awaited only now that both gates are open. Waiting earlier for the second
        // would never end.
        const bool firstDone = shop.run(std::move(firstWrite));
        const bool secondDone = shop.run(std::move(secondWrite));

        QVERIFY(busyWhileBothWait);
        QVERIFY(busyWhileTheSecondWaits);
        QVERIFY(firstDone);
        QVERIFY(secondDone);
        QVERIFY(!c.isProcessing());
        // A flag that each write raised and lowered for itself would have changed more often, or
        // gone idle while the second write was waiting.
        QCOMPARE(told.count(), 2); // busy once, idle once
    }

    // ---- partial returns -------------------------------------------------------------
    void partialReturnByTheLinesUnit()
    {
        Shop shop;
        // 5 pieces at 10, paid in full. The stock is 45 after the sale.
        const SaleModel sale = shop.sell(50, 50, shop.customer.id, {soldLine(QStringLiteral("سكر"), 5, 10, 8)});
        SaleItemModel l = shop.line(*sale.id, QStringLiteral("سكر"));
        // The caller's copy is given a unit that the stored line lacks. The notice further down
        // shows that the stored line is the one that counts.
        l.unit = QStringLiteral("قطعة");
        QSignalSpy completed(salesHistory(), &SalesHistoryController::partialReturnCompleted);

        // Nothing for 0; more than is left is refused before anything is written.
        QVERIFY(!shop.run(salesHistory()->processItemPartialReturnTask(l, 0)));
        // 6 is one more than was sold.
        QVERIFY(!shop.run(salesHistory()->processItemPartialReturnTask(l, 6)));
        QCOMPARE(notice(), QStringLiteral("خطأ / الكمية المرتجعة أكبر من الكمية المتاحة"));

        QVERIFY(shop.run(salesHistory()->processItemPartialReturnTask(l, 2)));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(completed.at(0).at(0).toLongLong(), *sale.id);
        // The line has no unit: "وحدة".
        QCOMPARE(notice(), QStringLiteral("نجاح / تم إرجاع 2.0 وحدة من سكر بنجاح"));
        // 45 and the 2 taken back make 47, and the sale's total falls by 2 x 10, from 50 to 30.
        QCOMPARE(shop.loadedStock(QStringLiteral("سكر")), 47.0);
        QCOMPARE(salesHistory()->allSales().first().total, 30.0);

        // The dialog's copy of the line is stale now; the stored line bounds
        // the next return.
        QVERIFY(!shop.run(salesHistory()->processItemPartialReturnTask(l, 4)));
        QCOMPARE(notice(), QStringLiteral("خطأ / الكمية المرتجعة أكبر من الكمية المتاحة"));
        QCOMPARE(completed.count(), 1);
        // The flag is down again after refusals as well as after a success. Left up, it would keep
        // the point of sale busy.
        QVERIFY(!shop.sales->isProcessing());
    }

    void partialReturnByPieces()
    {
        Shop shop;
        // Two cartons are 24 pieces, which leaves 216 of the 240 in stock.
        const SaleModel sale = shop.sell(120, 0, shop.customer.id, {soldLine(QStringLiteral("شاي"), 2, 60, 36, true)});
        const SaleItemModel l = shop.line(*sale.id, QStringLiteral("شاي"));
        // The second argument is the number of pieces in a carton. The limit is worked out in
        // pieces, 2 x 12 = 24, so 25 is refused, and the notice gives both figures in that unit.
        QVERIFY(!shop.run(salesHistory()->processSubUnitPartialReturnTask(l, 12, QStringLiteral("علبة"), 25)));
        QCOMPARE(notice(), QStringLiteral("خطأ / الكمية المرتجعة (25.0 علبة) أكبر من المتاح (24.0 علبة)"));
        QVERIFY(shop.run(salesHistory()->processSubUnitPartialReturnTask(l, 12, QStringLiteral("علبة"), 5)));
        QCOMPARE(notice(), QStringLiteral("نجاح / تم إرجاع 5.0 علبة من شاي بنجاح"));
        // A return by pieces turns the stored line from cartons into pieces, because 19 remaining
        // pieces are no whole number of cartons. An earlier copy of the line no longer matches it.
        const SaleItemModel rewritten = shop.line(*sale.id, QStringLiteral("شاي"));
        QVERIFY(!rewritten.isSubUnit);
        QCOMPARE(rewritten.unit, std::optional(QStringLiteral("علبة")));
        // 216 + 5 pieces, counted singly and not as cartons.
        QCOMPARE(shop.loadedStock(QStringLiteral("شاي")), 221.0);
    }

    void partialReturnFailure()
    {
        Shop shop;
        const SaleModel sale = shop.sell(50, 50, std::nullopt, {soldLine(QStringLiteral("سكر"), 5, 10, 8)});
        // The return has to change the sold line, and the trigger stops it there. Recording the
        // sale inserts its lines and is done before the trigger exists.
        shop.f.exec(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE UPDATE ON sale_items BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QSignalSpy completed(salesHistory(), &SalesHistoryController::partialReturnCompleted);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^processItemPartialReturn error: .*refused")));
        QVERIFY(!shop.run(salesHistory()->processItemPartialReturnTask(shop.line(*sale.id, QStringLiteral("سكر")), 1)));
        QVERIFY(notice().startsWith(QStringLiteral("خطأ / فشل في إكمال العملية: ")));
        // The completed signal stands for a stored return, so a failure must not send it.
        QCOMPARE(completed.count(), 0);
        QVERIFY(!shop.sales->isProcessing());
        // 50 less the 5 sold: the piece was not put back.
        QCOMPARE(shop.stock(*shop.sugar.id), 45.0);
    }

    // ---- reports of partial returns -----------------------------------------------------
    void partialReturnReports()
    {
        Shop shop;
        const SaleModel sale = shop.sell(50, 50, shop.customer.id, {soldLine(QStringLiteral("سكر"), 5, 10, 8)});
        auto* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy previews(pdf, &PdfService::previewRequested);
        QSignalSpy receipts(ThermalReceiptService::instance(), &ThermalReceiptService::previewRequested);

        // Without a partial return, both reports end with false and open no preview. The sum of
        // the two counts below covers the A4 and the thermal one together.
        QVERIFY(!shop.run(salesHistory()->printPartialReturnReportTask(sale)));
        QCOMPARE(notice(), QStringLiteral("تنبيه / لا يوجد مرتجع جزئي على هذه الفاتورة"));
        QVERIFY(!shop.run(salesHistory()->printThermalPartialReturnReportTask(sale)));
        QCOMPARE(previews.count() + receipts.count(), 0);

        // Two pieces at 10 come back, which gives the 2.0 and the 20 that the report must show.
        QVERIFY(shop.run(salesHistory()->processItemPartialReturnTask(shop.line(*sale.id, QStringLiteral("سكر")), 2)));
        QVERIFY(shop.run(salesHistory()->printPartialReturnReportTask(sale)));
        QCOMPARE(previews.count(), 1);
        auto* preview = previews.at(0).at(0).value<PdfPreviewController*>();
        // The expected titles end in alef maksura where one would type a yeh, because that is how
        // the documents write Arabic.
        PDF_VERIFY_IN_ORDER(pdftest::text(preview->pdfBytes()),
                            {QStringLiteral("تقرير مرتجع جزئى"), QStringLiteral("عميل"), QStringLiteral("سكر"),
                             QStringLiteral("2.0"), QStringLiteral("إجمالى المرتجع:"), QStringLiteral("20")});
        QVERIFY(shop.run(salesHistory()->printThermalPartialReturnReportTask(sale)));
        QCOMPARE(receipts.count(), 1);
    }

    // ---- date filters -------------------------------------------------------------------
    void quickFilters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QDate>>("date");
        // "all" is the one key here whose filter has no date.
        QTest::newRow("all") << "all" << QDate(2024, 5, 10) << "all" << std::optional<QDate>();
        QTest::newRow("today") << "today" << QDate(2024, 5, 10) << "day" << std::optional(QDate(2024, 5, 10));
        // 2024 is a leap year, so the day before 1 March is 29 February.
        QTest::newRow("yesterday across a month")
            << "yesterday" << QDate(2024, 3, 1) << "day" << std::optional(QDate(2024, 2, 29));
        // Yesterday is one calendar day back. Taking 24 hours off a local time could miss the day
        // when the clocks change, as they do on this date in many countries.
        QTest::newRow("yesterday after the clocks went forward")
            << "yesterday" << QDate(2024, 3, 31) << "day" << std::optional(QDate(2024, 3, 30));
        QTest::newRow("yesterday across a year")
            << "yesterday" << QDate(2024, 1, 1) << "day" << std::optional(QDate(2023, 12, 31));
        // Week and month keep today's date as it is, while the year row below moves to 1 January.
        QTest::newRow("week") << "week" << QDate(2024, 5, 10) << "week" << std::optional(QDate(2024, 5, 10));
        QTest::newRow("month") << "month" << QDate(2024, 5, 10) << "month" << std::optional(QDate(2024, 5, 10));
        QTest::newRow("year: January 1") << "year" << QDate(2024, 5, 10) << "year" << std::optional(QDate(2024, 1, 1));
    }
    void quickFilters()
    {
        QFETCH(QString, key);
        QFETCH(QDate, today);
        QFETCH(QString, type);
        QFETCH(std::optional<QDate>, date);
        // The day is passed in, so the rows do not depend on when the test runs.
        const auto filter = datefilter::quickFilter(key, today);
        QVERIFY(filter);
        QCOMPARE(filter->type, type);
        QCOMPARE(filter->date, date);
        // These three keys open a picker and stand for no period of their own, so they give no
        // filter.
        for (const QString& picker :
             {QStringLiteral("pick_month"), QStringLiteral("pick_year"), QStringLiteral("custom_range")})
            QVERIFY(!datefilter::quickFilter(picker, today));
    }

    void activeKeysAndLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<std::optional<QDate>>("date");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        // Today is 2024-05-10.
        QTest::newRow("all") << "all" << std::optional<QDate>() << "all"
                             << "";
        QTest::newRow("today") << "day" << std::optional(QDate(2024, 5, 10)) << "today"
                               << "مبيعات يوم 10/5/2024";
        QTest::newRow("yesterday") << "day" << std::optional(QDate(2024, 5, 9)) << "yesterday"
                                   << "مبيعات يوم 9/5/2024";
        // A day that is neither today nor yesterday has no chip of its own, and the month picker's
        // chip is marked instead. The label still names the day.
        QTest::newRow("another day") << "day" << std::optional(QDate(2024, 5, 7)) << "pick_month"
                                     << "مبيعات يوم 7/5/2024";
        QTest::newRow("week") << "week" << std::optional(QDate(2024, 5, 10)) << "week"
                              << "مبيعات هذا الأسبوع";
        QTest::newRow("this month") << "month" << std::optional(QDate(2024, 5, 1)) << "month"
                                    << "مبيعات شهر مايو 2024";
        // Month and year both have to match: May 2023 is not "this month" in May 2024.
        QTest::newRow("same month last year") << "month" << std::optional(QDate(2023, 5, 1)) << "pick_month"
                                              << "مبيعات شهر مايو 2023";
        QTest::newRow("this year") << "year" << std::optional(QDate(2024, 1, 1)) << "year"
                                   << "مبيعات سنة 2024";
        QTest::newRow("another year") << "year" << std::optional(QDate(2019, 1, 1)) << "pick_year"
                                      << "مبيعات سنة 2019";
        // A day filter that has lost its date counts as no filter, with the chip for all and an
        // empty label.
        QTest::newRow("day without date") << "day" << std::optional<QDate>() << "all"
                                          << "";
    }
    void activeKeysAndLabels()
    {
        QFETCH(QString, type);
        QFETCH(std::optional<QDate>, date);
        QFETCH(QString, key);
        QFETCH(QString, label);
        const datefilter::Filter filter{.type = type, .date = date};
        // The key depends on the current day, the label on the filter alone. That is why
        // activeLabel takes no date.
        QCOMPARE(datefilter::activeKey(filter, QDate(2024, 5, 10), datefilter::kSalesHistory), key);
        QCOMPARE(datefilter::activeLabel(filter, datefilter::kSalesHistory), label);
    }

    // The pickers keep to the range picker's years (2000 to 2100).
    void pickerBounds()
    {
        QVERIFY(!historyfilter::yearAllowed(1999));
        QVERIFY(historyfilter::yearAllowed(2000) && historyfilter::yearAllowed(2100));
        QVERIFY(!historyfilter::yearAllowed(2101) && !historyfilter::yearAllowed(0));
        // The arrows stop at the ends: 2000 cannot go lower but 2001 can, and the same holds for
        // 2100 and 2099 on the way up.
        QVERIFY(!historyfilter::canLowerYear(2000) && historyfilter::canLowerYear(2001));
        QVERIFY(!historyfilter::canRaiseYear(2100) && historyfilter::canRaiseYear(2099));
        // In the last year January is the last month allowed, so a month needs a check of its own
        // even when its year is within bounds.
        QVERIFY(historyfilter::monthAllowed(2100, 1) && !historyfilter::monthAllowed(2100, 2));
        QVERIFY(!historyfilter::monthAllowed(2024, 13) && !historyfilter::monthAllowed(2024, 0));
        // A date below the range starts at its very first month, January 2000, not at June of that
        // year. Without a date the picker starts at the current month.
        QCOMPARE(historyfilter::monthPickerStart(QDate(1990, 6, 15), QDate(2024, 5, 10)), QDate(2000, 1, 1));
        QCOMPARE(historyfilter::monthPickerStart(std::nullopt, QDate(2024, 5, 10)), QDate(2024, 5, 1));
        QCOMPARE(historyfilter::yearPickerStart(QDate(2150, 1, 1), QDate(2024, 5, 10)), 2100);
    }

    // Through the controller: the chips narrow the list; "today" becomes
    // "yesterday" when the day turns; the pickers refuse years out of bounds.
    void filterBarThroughTheController()
    {
        Fixture f;
        // The database is new, so the three sales get the ids 1, 2 and 3 in this order, and the
        // lists below name them by those ids.
        f.addSale(QDateTime(QDate(2024, 5, 10), QTime(9, 0)));
        f.addSale(QDateTime(QDate(2024, 5, 9), QTime(23, 30)));
        f.addSale(QDateTime(QDate(2023, 12, 31), QTime(12, 0)));
        QDate today(2024, 5, 10);
        f.sales = f.start(today);
        SalesController* c = f.sales;
        // The clock reads the local variable by reference, so changing today moves the controller
        // to another day without a new call to setClock.
        salesHistory()->setClock([&today] { return QDateTime(today, QTime(12, 0)); });
        QSignalSpy texts(salesHistory(), &SalesHistoryController::historyFilterTextChanged);

        salesHistory()->applyQuickFilter(QStringLiteral("yesterday"));
        QCOMPARE(f.shownSaleIds(), QList<qint64>{2});
        QCOMPARE(salesHistory()->activeFilterKey(), QStringLiteral("yesterday"));
        QVERIFY(texts.count() > 0);
        salesHistory()->applyQuickFilter(QStringLiteral("today"));
        QCOMPARE(f.shownSaleIds(), QList<qint64>{1});
        // The filter keeps its date, 10 May, while the clock moves on to 11 May. Its key is worked
        // out when asked for, so the same filter now counts as yesterday, and the label still
        // gives the date.
        today = today.addDays(1);
        QCOMPARE(salesHistory()->activeFilterKey(), QStringLiteral("yesterday"));
        QCOMPARE(salesHistory()->activeFilterLabel(), QStringLiteral("مبيعات يوم 10/5/2024"));

        salesHistory()->applyYearFilter(2023);
        QCOMPARE(f.shownSaleIds(), QList<qint64>{3});
        QCOMPARE(salesHistory()->activeFilterKey(), QStringLiteral("pick_year"));
        // Neither call changes anything: year 0 and year 1999 are below the range, so the 2023
        // filter and its one sale stay.
        salesHistory()->applyYearFilter(0);
        salesHistory()->applyMonthFilter(1999, 5);
        QCOMPARE(salesHistory()->dateFilter(), QStringLiteral("year"));
        QCOMPARE(f.shownSaleIds(), QList<qint64>{3});
        // The pickers open at the filter in force, here 2023 and not the current year.
        QCOMPARE(salesHistory()->yearPickerStart(), 2023);
        salesHistory()->applyMonthFilter(2024, 5);
        // The newest sale comes first: 10 May, then 9 May at 23:30.
        QCOMPARE(f.shownSaleIds(), (QList<qint64>{1, 2}));
        QCOMPARE(salesHistory()->monthPickerStart(),
                 (QVariantMap{{QStringLiteral("year"), 2024}, {QStringLiteral("month"), 5}}));
        // A range of a single day is allowed, and the label names both ends even when they are
        // equal.
        salesHistory()->filterSalesByDateRange(SaleDateRange{QDate(2024, 5, 9), QDate(2024, 5, 9)});
        QCOMPARE(salesHistory()->activeFilterLabel(), QStringLiteral("المبيعات من 9/5/2024 إلى 9/5/2024"));
        salesHistory()->applyQuickFilter(QStringLiteral("all"));
        QCOMPARE(salesHistory()->activeFilterLabel(), QString());
        QCOMPARE(f.shownSaleIds().size(), 3);
    }

    // ---- the details sheet --------------------------------------------------------------
    void detailsSheetOffersWhatTheStateAllows()
    {
        Shop shop;
        // 5 x 10 for the sugar and one carton of tea at 30 make the 80.
        const SaleModel live =
            shop.sell(80, 80, shop.customer.id,
                      {soldLine(QStringLiteral("سكر"), 5, 10, 8), soldLine(QStringLiteral("شاي"), 1, 30, 36, true)});
        // All 5 pieces of sugar come back, so the sheet below has one line with nothing left to
        // return and one untouched.
        QVERIFY(shop.run(salesHistory()->processItemPartialReturnTask(shop.line(*live.id, QStringLiteral("سكر")), 5)));

        SaleDetailsSheet sheet;
        testsupport::checkModels({sheet.lines()});
        sheet.setSale(shop.stored(*live.id));
        // setSale returns before the lines are loaded, and whether there are return reports is
        // found out on its own, so each is waited for.
        QTRY_VERIFY(!sheet.linesLoading());
        QTRY_VERIFY(sheet.showReturnReports());
        // A line that came back in full is still listed.
        QCOMPARE(sheet.lines()->count(), 2);
        QCOMPARE(sheet.customerText(), QStringLiteral("عميل"));
        QCOMPARE(sheet.paymentTypeText(), QStringLiteral("نقدي"));
        // One line being returned in full does not stop the sale from being returned, as the tea
        // is still out.
        QVERIFY(sheet.showActions() && sheet.canReturn());
        QCOMPARE(sheet.profitButtonText(), QStringLiteral("تحليل الربح"));
        const QModelIndex first = sheet.lines()->index(0);
        // The whole line came back: its chip, no partial-return button, the
        // amount of the full sold quantity.
        QCOMPARE(first.data(SaleLineListModel::ReturnedTextRole).toString(), QStringLiteral("مرتجع: 5.0"));
        QCOMPARE(first.data(SaleLineListModel::CanPartialReturnRole).toBool(), false);
        QCOMPARE(first.data(SaleLineListModel::AmountRole).toDouble(), 50.0);
        // A line without a unit shows the general word for one.
        QCOMPARE(first.data(SaleLineListModel::UnitTextRole).toString(), QStringLiteral("وحدة"));
        const QModelIndex second = sheet.lines()->index(1);
        QCOMPARE(second.data(SaleLineListModel::CanPartialReturnRole).toBool(), true);
        QCOMPARE(second.data(SaleLineListModel::QuantityTextRole).toString(), QStringLiteral("1.0"));
        // The dialog for a partial return needs the product to know the pieces in a carton. A name
        // that no product has gives a null QVariant.
        const QVariant product = sheet.productFor(sheet.lines()->at(1));
        QCOMPARE(product.value<ProductModel>().conversionFactor, qint64(12));
        QVERIFY(sheet.productFor(soldLine(QStringLiteral("مفقود"), 1, 1, 1)).isNull());

        // Returned: no return, no partial returns, the original profit.
        QVERIFY(shop.run(salesHistory()->returnSaleTask(shop.stored(*live.id))));
        // The sheet shows the record it was given, so after each action it is handed the newly
        // stored one.
        sheet.setSale(shop.stored(*live.id));
        QTRY_VERIFY(!sheet.linesLoading());
        QVERIFY(sheet.showActions() && !sheet.canReturn());
        // The tea line could be returned in part before. What takes that away is the state of the
        // sale, since the line itself has not changed.
        QCOMPARE(sheet.lines()->index(1).data(SaleLineListModel::CanPartialReturnRole).toBool(), false);
        QCOMPARE(sheet.profitButtonText(), QStringLiteral("تحليل الربح الأصلي"));

        // Archived: nothing offered.
        QVERIFY(shop.run(salesHistory()->deleteSaleTask(shop.stored(*live.id))));
        sheet.setSale(shop.stored(*live.id));
        // Checked without waiting, because these answers come from the record and not from the
        // lines still loading.
        QVERIFY(sheet.isArchived() && !sheet.showActions() && !sheet.canReturn());

        // A customer the point of sale does not list, and a partial payment type.
        SaleModel other = shop.stored(*live.id);
        // Set on a copy by hand, as no stored customer has this id. The sheet then shows the id in
        // place of a name.
        other.customerId = 999;
        other.paymentType = QStringLiteral("partial");
        other.isDeleted = false;
        sheet.setSale(other);
        QCOMPARE(sheet.customerText(), QStringLiteral("عميل غير معروف (مُعرف: 999)"));
        QCOMPARE(sheet.paymentTypeText(), QStringLiteral("جزئي"));
    }

    // ---- the profit sheet ------------------------------------------------------------------
    void profitFigures_data()
    {
        QTest::addColumn<QList<SaleItemModel>>("lines");
        QTest::addColumn<double>("sales");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("profit");
        QTest::addColumn<QString>("margin");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("missingCost");
        // 2 x 50 = 100 in sales and 2 x 30 = 60 in cost leave 40, which is 40% of the sales. The
        // function gets the lines alone, so an invoice discount has no effect on the figures.
        QTest::newRow("discount not taken off") << QList<SaleItemModel>{soldLine(QStringLiteral("أ"), 2, 50, 30)}
                                                << 100.0 << 60.0 << 40.0 << "40.0%" << 1 << false;
        // One of two came back, so 50 - 30 = 20 remains. The margin is unchanged at 40%.
        SaleItemModel half = soldLine(QStringLiteral("أ"), 2, 50, 30);
        half.returnedQuantity = 1;
        QTest::newRow("one returned") << QList<SaleItemModel>{half} << 50.0 << 30.0 << 20.0 << "40.0%" << 1 << false;
        // A cost of 0 counts as not known. The profit is then the whole price, and missingCost
        // warns that the 100% is not to be relied on.
        QTest::newRow("no cost price") << QList<SaleItemModel>{soldLine(QStringLiteral("أ"), 1, 20, 0)} << 20.0 << 0.0
                                       << 20.0 << "100.0%" << 1 << true;
        // 4 x 20 = 80 against 4 x 22.5 = 90 is a loss of 10, and -10 / 80 gives -12.5%.
        QTest::newRow("below cost") << QList<SaleItemModel>{soldLine(QStringLiteral("أ"), 4, 20, 22.5)} << 80.0 << 90.0
                                    << -10.0 << "-12.5%" << 1 << false;
        // With nothing left there are no rows and no sales to divide by, and the margin is 0
        // rather than not a number.
        SaleItemModel all = soldLine(QStringLiteral("أ"), 3, 10, 5);
        all.returnedQuantity = 3;
        QTest::newRow("all returned") << QList<SaleItemModel>{all} << 0.0 << 0.0 << 0.0 << "0.0%" << 0 << false;
        // Sold at cost: a profit of 0 is not a loss, since isLoss asks for less than 0.
        QTest::newRow("profit 0") << QList<SaleItemModel>{soldLine(QStringLiteral("أ"), 1, 10, 10)} << 10.0 << 10.0
                                  << 0.0 << "0.0%" << 1 << false;
    }
    void profitFigures()
    {
        QFETCH(QList<SaleItemModel>, lines);
        QFETCH(double, sales);
        QFETCH(double, cost);
        QFETCH(double, profit);
        QFETCH(QString, margin);
        QFETCH(int, rows);
        QFETCH(bool, missingCost);
        const SaleProfit p = saleProfit(lines);
        QCOMPARE(p.totalSales, sales);
        QCOMPARE(p.totalCost, cost);
        QCOMPARE(p.profit, profit);
        // The margin is compared as the text the sheet shows, which also fixes its single decimal.
        QCOMPARE(SaleProfitSheet::percentText(p.margin), margin);
        QCOMPARE(int(p.rows.size()), rows);
        QCOMPARE(p.missingCost, missingCost);
        QCOMPARE(p.isLoss, profit < 0);
    }

    void profitSheetOfAStoredSale()
    {
        Shop shop;
        // 2 sugar at 50 (cost 30), discount 10: the invoice total is 90.
        SaleModel header;
        // Recorded without sell(), which takes no discount. The line's price and cost, 50 and 30,
        // differ from the product's 10 and 8, so the figures below also show that the sold line is
        // what counts.
        header.total = 90;
        header.discount = 10;
        header.amountPaid = 90;
        header.itemsCount = 1;
        const auto recorded = testsupport::doneValue(QCoro::waitFor(
            shop.f.database->recordSale(header, {{soldLine(QStringLiteral("سكر"), 2, 50, 30), std::nullopt}})));
        SaleProfitSheet sheet;
        testsupport::checkModels({sheet.rows()});
        sheet.setSale(recorded.sale);
        QTRY_VERIFY(!sheet.loading());
        // 100 and not the invoice's 90: the sheet leaves the discount out.
        QCOMPARE(sheet.totalSales(), 100.0);
        QCOMPARE(sheet.profit(), 40.0);
        QCOMPARE(sheet.marginText(), QStringLiteral("40.0%"));
        QCOMPARE(sheet.title(), QStringLiteral("ربح الفاتورة"));
        // The bar is filled by a share between profit and sales, 40 / 100 = 0.4, not by a
        // percentage.
        QCOMPARE(sheet.rows()->index(0).data(SaleProfitListModel::BarFillRole).toDouble(), 0.4);

        QVERIFY(shop.run(salesHistory()->returnSaleTask(recorded.sale)));
        // The record is read again because the title depends on its returned mark, which the
        // earlier copy lacks.
        sheet.setSale(shop.stored(*recorded.sale.id));
        QTRY_VERIFY(!sheet.loading());
        QCOMPARE(sheet.title(), QStringLiteral("فاتورة مرتجعة - الربح الأصلي"));
        QCOMPARE(sheet.profit(), 40.0); // as before the full return
    }

    // ---- the partial-return dialog's checks ------------------------------------------------
    void partialReturnForm()
    {
        Shop shop;
        // Two cartons at 120 make 240, and the stock falls by 24 pieces to 216.
        const SaleModel sale = shop.sell(240, 0, std::nullopt, {soldLine(QStringLiteral("شاي"), 2, 120, 72, true)});
        SaleItemModel carton = shop.line(*sale.id, QStringLiteral("شاي"));
        PartialReturnForm form;
        // The number of pieces in a carton is on the product and not on the line, so until
        // setProduct is called the form cannot offer a return by pieces.
        form.setLine(carton);
        // Without its product the line is an ordinary one.
        QVERIFY(!form.isLargerUnitLine());
        QCOMPARE(form.availableText(), QStringLiteral("المتاح للإرجاع: 2.0 كرتونة"));
        form.setProduct(shop.tea);
        // With the product known, the form begins in cartons, so the maximum is 2 and there is no
        // price per piece to show.
        QVERIFY(form.isLargerUnitLine() && form.largerUnitMode());
        QCOMPARE(form.maximum(), 2.0);
        QCOMPARE(form.piecePriceText(), QString());
        QSignalSpy reset(&form, &PartialReturnForm::resetQuantity);
        // Changing the unit asks for the entered quantity to be reset, as a 2 meant as cartons
        // would otherwise be taken for 2 pieces.
        form.setLargerUnitMode(false);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(form.availableText(), QStringLiteral("المتاح للإرجاع: 24.0 علبة"));
        // The carton's price on the line divided by its pieces, 120 / 12 = 10. The product's own
        // price of 5 plays no part.
        QCOMPARE(form.piecePriceText(), QStringLiteral("سعر القطعة: 10.00"));

        // Refused: 25 pieces, 0, a negative number; the notice names the range.
        for (double wrong : {25.0, 0.0, -1.0, qQNaN()}) {
            // Dismissed before each value, so that the notice of the one before cannot pass for
            // this one's.
            AppSnackbar::instance().dismiss();
            // NaN is neither below nor above any number, so a check made of "too small" and "too
            // large" alone would let it through.
            QVERIFY(!form.confirm(wrong));
            QCOMPARE(notice(), QStringLiteral("خطأ / يرجى إدخال كمية صحيحة (بين 1 و 24.0 علبة)"));
        }
        QCOMPARE(shop.stock(*shop.tea.id), 216.0);

        // 5 pieces go through the controller's return by pieces.
        QVERIFY(form.confirm(5));
        QTRY_COMPARE(shop.stock(*shop.tea.id), 221.0);
        // The return has ended (its notice shown), not only been stored.
        QTRY_VERIFY2(notice().contains(QStringLiteral("تم إرجاع 5")), qPrintable(notice()));
        // Lets the reloads after the return finish before the shop is taken apart at the end of
        // the test.
        shop.f.settleLoads();

        // An ordinary line takes fractions.
        PartialReturnForm ordinary;
        // This line was never stored. That is enough here, as problemWith judges the quantity
        // without writing anything.
        SaleItemModel line = soldLine(QStringLiteral("سكر"), 3, 10, 8);
        ordinary.setLine(line);
        ordinary.setProduct(shop.sugar);
        QVERIFY(!ordinary.isLargerUnitLine());
        // An empty answer means there is no problem. Half a piece is accepted, and 3.5 is refused
        // for being more than the 3 sold.
        QVERIFY(!ordinary.problemWith(0.5));
        QVERIFY(ordinary.problemWith(3.5));
    }

    // The field's text as typed, on a line of 2 cartons of 12: what is no
    // number counts as 0 and gets the range's refusal, as 0 and too much do,
    // titled "خطأ" in the notice's default colours (white on its own
    // ground), a number beyond the bound included; a quantity within the
    // range is taken back in the unit in force.
    void partialReturnFormReadsTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pieces");
        // True stands for a return by pieces, up to 24; false for one by cartons, up to 2.
        QTest::addColumn<QString>("expected"); // empty: taken back
        QTest::addColumn<double>("stock"); // tea's stock afterwards
        const QString byCarton = QStringLiteral("خطأ / يرجى إدخال كمية صحيحة (بين 1 و 2.0 كرتونة)");
        const QString byPiece = QStringLiteral("خطأ / يرجى إدخال كمية صحيحة (بين 1 و 24.0 علبة)");
        // Every refusal is tried in both units, because the limit and the unit named in the notice
        // change with the mode while the stock must stay at 216.
        for (const bool pieces : {false, true}) {
            const char* unit = pieces ? "pieces" : "cartons";
            const QString range = pieces ? byPiece : byCarton;
            // "1,5" would lie within both ranges if it were read as one and a half, so its refusal
            // shows that a decimal comma is not accepted.
            const QList<std::pair<const char*, QString>> refused = {
                {"letters", QStringLiteral("abc")},     {"decimal comma", QStringLiteral("1,5")},
                {"a point alone", QStringLiteral(".")}, {"empty", QString()},
                {"zero", QStringLiteral("0")},          {"negative", QStringLiteral("-1")}};
            for (const auto& [name, typed] : refused)
                QTest::addRow("%s, %s", unit, name) << typed << pieces << range << 216.0;
            // Each value lies just above its own limit: 25 pieces against 24, and 2.5 cartons
            // against 2.
            QTest::addRow("%s, more than is left", unit)
                << (pieces ? QStringLiteral("25") : QStringLiteral("2.5")) << pieces << range << 216.0;
            // Beyond the bound of quantities is above the maximum too: the
            // range, never the bound's own words.
            QTest::addRow("%s, beyond the bound", unit) << QStringLiteral("9999999999999") << pieces << range << 216.0;
            QTest::addRow("%s, beyond the bound below zero", unit)
                << QStringLiteral("-9999999999999") << pieces << range << 216.0;
            // Arabic digits are read as a number here, and the result is refused for its size like
            // the same number in ASCII digits.
            QTest::addRow("%s, beyond the bound in Arabic digits", unit)
                << QStringLiteral("٩٩٩٩٩٩٩٩٩٩٩٩٩") << pieces << range << 216.0;
        }
        // Half a carton is 6 pieces: 216 + 6 = 222.
        QTest::newRow("cartons, half of one") << QStringLiteral("0.5") << false << QString() << 222.0;
        // The Arabic 5 is read as five pieces: 216 + 5 = 221.
        QTest::newRow("pieces, Arabic digits") << QStringLiteral("٥") << true << QString() << 221.0;
    }
    void partialReturnFormReadsTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, pieces);
        QFETCH(QString, expected);
        QFETCH(double, stock);
        Shop shop;
        const SaleModel sale = shop.sell(240, 0, std::nullopt, {soldLine(QStringLiteral("شاي"), 2, 120, 72, true)});
        PartialReturnForm form;
        form.setLine(shop.line(*sale.id, QStringLiteral("شاي")));
        form.setProduct(shop.tea);
        // Set after the product, since the choice of unit has a meaning only once the form knows
        // that the line is one of cartons.
        form.setLargerUnitMode(!pieces);
        // 240 less two cartons of 12, the stock that a refused entry has to leave as it is.
        QCOMPARE(shop.stock(*shop.tea.id), 216.0);

        // An empty expected text marks the rows that are accepted, so one comparison serves both
        // kinds of row.
        QCOMPARE(form.confirmText(typed), expected.isEmpty());
        if (expected.isEmpty()) {
            // An accepted return is stored after confirmText has come back, so the stock is waited
            // for. Then the busy flag has to fall and the reloads have to end before the shop goes
            // away.
            QTRY_COMPARE(shop.stock(*shop.tea.id), stock);
            QTRY_VERIFY(!shop.sales->isProcessing());
            shop.f.settleLoads();
            return;
        }
        QCOMPARE(notice(), expected);
        const AppSnackbar& s = AppSnackbar::instance();
        // The colours are compared because the words alone would not show a notice that was given
        // colours of its own.
        QCOMPARE(s.backgroundColor(), AppTheme::instance().snackbarBackground());
        QCOMPARE(s.textColor(), QColor(Qt::white));
        // Pending work is finished before the stock is read, so that a return started in spite of
        // the refusal would show up in it.
        shop.f.settleLoads();
        QCOMPARE(shop.stock(*shop.tea.id), stock);
    }
};

MERVATO_TEST_MAIN(TestSalesReturnsController)
#include "tst_sales_returns_controller.moc"
