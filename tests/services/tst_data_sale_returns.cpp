// Full returns, cancellations and partial returns of stored sales, and the
// saving of quotations, through the real data service on a fresh database
// file: each is one transaction that reads the sale again, refuses what its
// stored state does not allow, and stores all of itself or nothing.
#include "invoice_test_helpers.h"
#include "services/data/ops_sale_returns.h"
#include "services/data/ops_sales.h"
#include "write_result_checks.h"

#include <limits>

using namespace mervato;
using namespace invoicetest;
using dataops::FullReturnSource;
using datatest::await;

namespace {

struct Shop {
    testsupport::ServiceFixture f;
    DatabaseService& s = *f.database;
    // Sold by the piece.
    qint64 sugar = addProduct(f, {.name = QStringLiteral("سكر"), .stock = 50, .cost = 8, .price = 10});
    // Sold by the piece or by the carton of 12.
    qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 240, .cost = 3, .price = 5, .factor = 12});
    qint64 customerA = datatest::insertPerson(f, QStringLiteral("أ"), codes::kCustomer, 0, 0);
    qint64 customerB = datatest::insertPerson(f, QStringLiteral("ب"), codes::kCustomer, 0, 0);

    SaleModel sell(SaleModel header, const QList<SaleItemModel>& lines)
    {
        QList<dataops::SaleLine> sold;
        for (const SaleItemModel& line : lines)
            sold.append({line, std::nullopt});
        header.itemsCount = lines.size();
        return testsupport::doneValue(await(s.recordSale(header, sold))).sale;
    }
    SaleModel stored(qint64 id) { return *await(s.getSale(id)); }
    QList<SaleItemModel> linesOf(qint64 id) { return await(s.getSaleItems(id)); }
    SaleItemModel lineOf(qint64 saleId, const QString& name)
    {
        for (const SaleItemModel& l : linesOf(saleId))
            if (l.productName == name)
                return l;
        qFatal("no line");
    }
    double cashInHand()
    {
        return f
            .scalar(QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM vault_transactions WHERE is_deleted = 0 "
                                   "AND type NOT IN ('discount', 'debt_increase')"))
            .toDouble();
    }
    QList<VaultTransaction> liveEntries() { return rows<VaultTransaction>(f, QStringLiteral("is_deleted = 0")); }

    // Partial returns.
    WriteResult<dataops::LineReturned> returnLine(qint64 lineId, double quantity)
    {
        return await(s.returnSaleLine({.lineId = lineId, .quantity = quantity}));
    }
    WriteResult<dataops::LineReturned> returnPieces(qint64 lineId, double pieces, qint64 factor = 12,
                                                    const QString& unit = QStringLiteral("قطعة"))
    {
        return await(s.returnSaleLine(
            {.lineId = lineId, .quantity = pieces, .inPieces = true, .factor = factor, .pieceUnit = unit}));
    }
};

SaleModel header(double total, double paid, std::optional<qint64> customer,
                 std::optional<QString> invoiceNumber = std::nullopt, double discount = 0, int onDay = 3)
{
    SaleModel s;
    s.date = day(onDay);
    s.total = total;
    s.discount = discount;
    s.amountPaid = paid;
    s.customerId = customer;
    s.invoiceNumber = invoiceNumber;
    s.paymentType = paid <= 0 ? codes::kPaymentCredit : (paid < total ? codes::kPaymentPartial : codes::kPaymentCash);
    return s;
}

// Every row the operations may touch, to tell that a refused or failed
// operation left everything as it was.
struct Snapshot {
    QList<Sale> sales;
    QList<SaleItem> lines;
    QList<Product> products;
    QList<ItemMovement> movements;
    QList<VaultTransaction> vault;
    QList<Person> people;
    bool operator==(const Snapshot&) const = default;
};
Snapshot shopSnapshot(testsupport::ServiceFixture& f)
{
    return {rows<Sale>(f),         rows<SaleItem>(f),         rows<Product>(f),
            rows<ItemMovement>(f), rows<VaultTransaction>(f), rows<Person>(f)};
}

} // namespace

class TestDataSaleReturns : public QObject {
    Q_OBJECT

private slots:
    // ---- full return ------------------------------------------------------------------
    // Stock comes back per line (a carton line as its pieces), the amount
    // paid is paid back as one refund entry, the sale is marked returned,
    // and the balance no longer counts the sale.
    void fullReturn_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("refundTitle");
        QTest::addColumn<QString>("movementNotes");
        const QString pos = QStringLiteral("استرجاع مبيعات #%1");
        const QString account = QStringLiteral("مرتجع مبيعات فاتورة %1");
        const QString accountNotes = QStringLiteral("مرتجع مبيعات فاتورة #%1");
        QTest::newRow("credit sale: no refund") << 0.0 << true << int(FullReturnSource::PointOfSale) << pos << pos;
        QTest::newRow("paid in part") << 40.0 << true << int(FullReturnSource::PointOfSale) << pos << pos;
        QTest::newRow("paid in full") << 70.0 << true << int(FullReturnSource::PointOfSale) << pos << pos;
        QTest::newRow("cash sale without customer")
            << 70.0 << false << int(FullReturnSource::PointOfSale) << pos << pos;
        QTest::newRow("from the customer's account")
            << 40.0 << true << int(FullReturnSource::CustomerAccount) << account << accountNotes;
    }
    void fullReturn()
    {
        QFETCH(double, paid);
        QFETCH(bool, withCustomer);
        QFETCH(int, source);
        QFETCH(QString, refundTitle);
        QFETCH(QString, movementNotes);
        Shop shop;
        const std::optional<qint64> customer = withCustomer ? std::optional(shop.customerA) : std::nullopt;
        // 2 sugar at 10 and 1 carton of tea at 50: 70.
        const SaleModel sale =
            shop.sell(header(70, paid, customer),
                      {saleLine(QStringLiteral("سكر"), 2, 10, 8), saleLine(QStringLiteral("شاي"), 1, 50, 36, true)});
        QCOMPARE(stock(shop.f, shop.sugar), 48.0);
        QCOMPARE(stock(shop.f, shop.tea), 228.0);
        const double cashBefore = shop.cashInHand();

        const auto returned = await(shop.s.returnSale(*sale.id, FullReturnSource(source)));
        VERIFY_DONE(returned);
        QCOMPARE(stock(shop.f, shop.sugar), 50.0);
        QCOMPARE(stock(shop.f, shop.tea), 240.0);
        const QString id = QString::number(*sale.id);
        QCOMPARE(movements(shop.f, shop.tea).last().quantity(), 12.0);
        QCOMPARE(movements(shop.f, shop.tea).last().type(), QStringLiteral("sale_return"));
        QCOMPARE(movements(shop.f, shop.tea).last().notes(), std::optional(movementNotes.arg(id)));
        QCOMPARE(movements(shop.f, shop.tea).last().referenceId(), sale.id);
        QCOMPARE(returned.value().changedProducts, (QList<qint64>{shop.sugar, shop.tea}));

        const QList<VaultTransaction> refunds = rows<VaultTransaction>(shop.f, QStringLiteral("type = 'sale_return'"));
        if (paid > 0) {
            QCOMPARE(refunds.size(), 1);
            QCOMPARE(refunds.first().title(), refundTitle.arg(id));
            QCOMPARE(refunds.first().amount(), -paid);
            QCOMPARE(refunds.first().personId(), customer);
        } else {
            QVERIFY(refunds.isEmpty());
        }
        QCOMPARE(returned.value().refund, paid);
        QCOMPARE(shop.cashInHand(), cashBefore - paid);

        const SaleModel after = shop.stored(*sale.id);
        QVERIFY(after.isReturn);
        QVERIFY(!after.isDeleted);
        QCOMPARE(after.total, 70.0); // total and amount paid stay
        QCOMPARE(after.amountPaid, paid);
        QCOMPARE(returned.value().sale.isReturn, true);
        if (customer) {
            // The sale no longer counts; its payment and refund cancel out.
            QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
            QCOMPARE(returned.value().customerBalance, std::optional(0.0));
        }
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // After a partial return of 2 of 5 pieces only 3 come back, and the
    // refund is the amount paid as it stands then.
    void fullReturnAfterPartialReturn()
    {
        Shop shop;
        const SaleModel sale = shop.sell(header(50, 50, shop.customerA), {saleLine(QStringLiteral("سكر"), 5, 10, 8)});
        VERIFY_DONE(shop.returnLine(*shop.lineOf(*sale.id, QStringLiteral("سكر")).id, 2));
        QCOMPARE(stock(shop.f, shop.sugar), 47.0);
        QCOMPARE(shop.stored(*sale.id).amountPaid, 30.0);

        const auto returned = await(shop.s.returnSale(*sale.id, FullReturnSource::PointOfSale));
        VERIFY_DONE(returned);
        QCOMPARE(stock(shop.f, shop.sugar), 50.0);
        QCOMPARE(returned.value().refund, 30.0);
        QCOMPARE(shop.cashInHand(), 0.0);
        QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
        // The line keeps the quantity its partial return recorded.
        QCOMPARE(shop.lineOf(*sale.id, QStringLiteral("سكر")).returnedQuantity, 2.0);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // A second return, a return of an archived sale or of a quotation, and a
    // missing sale are refused, with nothing written.
    void fullReturnRefusals()
    {
        Shop shop;
        const SaleModel sale = shop.sell(header(20, 20, shop.customerA), {saleLine(QStringLiteral("سكر"), 2, 10, 8)});
        VERIFY_DONE(await(shop.s.returnSale(*sale.id, FullReturnSource::PointOfSale)));
        Snapshot before = shopSnapshot(shop.f);
        for (FullReturnSource source : {FullReturnSource::PointOfSale, FullReturnSource::CustomerAccount}) {
            const auto again = await(shop.s.returnSale(*sale.id, source));
            QCOMPARE(again.refusedText(), QStringLiteral("هذه الفاتورة مسترجعة بالفعل"));
            QVERIFY(again.isRefused());
        }
        QVERIFY(shopSnapshot(shop.f) == before);
        QCOMPARE(stock(shop.f, shop.sugar), 50.0); // not raised twice

        const SaleModel other = shop.sell(header(10, 10, std::nullopt), {saleLine(QStringLiteral("سكر"), 1, 10, 8)});
        VERIFY_DONE(await(shop.s.cancelSale(*other.id)));
        SaleModel quotation = header(30, 0, std::nullopt);
        const auto saved = await(shop.s.saveQuotation(quotation, {saleLine(QStringLiteral("سكر"), 3, 10, 8)}));
        VERIFY_DONE(saved);
        before = shopSnapshot(shop.f);
        for (qint64 id : {*other.id, *saved.value().quotation.id, qint64(999)}) {
            const auto refused = await(shop.s.returnSale(id, FullReturnSource::PointOfSale));
            QCOMPARE(refused.refusedText(), QStringLiteral("لا يمكن إجراء مرتجع على هذه الفاتورة"));
        }
        QVERIFY(shopSnapshot(shop.f) == before);
    }

    // ---- cancellation ------------------------------------------------------------------
    void cancelLiveSale()
    {
        Shop shop;
        const SaleModel sale =
            shop.sell(header(110, 110, shop.customerA, QStringLiteral("F-9")),
                      {saleLine(QStringLiteral("سكر"), 6, 10, 8), saleLine(QStringLiteral("شاي"), 1, 50, 36, true)});
        // One more piece of sugar comes back first.
        VERIFY_DONE(shop.returnLine(*shop.lineOf(*sale.id, QStringLiteral("سكر")).id, 1));
        const SaleModel other = shop.sell(header(10, 10, shop.customerA), {saleLine(QStringLiteral("سكر"), 1, 10, 8)});

        const auto cancelled = await(shop.s.cancelSale(*sale.id));
        VERIFY_DONE(cancelled);
        QCOMPARE(stock(shop.f, shop.sugar), 49.0); // only the other sale's piece is out
        QCOMPARE(stock(shop.f, shop.tea), 240.0);
        QCOMPARE(movements(shop.f, shop.sugar).last().notes(), std::optional(QStringLiteral("حذف فاتورة مبيعات #F-9")));
        QCOMPARE(movements(shop.f, shop.sugar).last().quantity(), 5.0);
        QVERIFY(shop.stored(*sale.id).isDeleted);
        // The payment and the partial refund of this sale are archived; the
        // other sale's payment stays.
        QCOMPARE(cancelled.value().archivedEntries, 2);
        const QList<VaultTransaction> live = shop.liveEntries();
        QCOMPARE(live.size(), 1);
        QCOMPARE(live.first().title(), QStringLiteral("عملية بيع #%1").arg(*other.id));
        QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());

        // A second cancellation is refused and changes nothing.
        const Snapshot before = shopSnapshot(shop.f);
        const auto again = await(shop.s.cancelSale(*sale.id));
        QCOMPARE(again.refusedText(), QStringLiteral("هذه الفاتورة ملغاة بالفعل"));
        QVERIFY(shopSnapshot(shop.f) == before);
    }

    // A returned sale gives back no stock again; its payment and its refund
    // (either screen's) are archived, so the cash is as if it never was.
    void cancelReturnedSale_data()
    {
        QTest::addColumn<int>("source");
        QTest::newRow("returned at the point of sale") << int(FullReturnSource::PointOfSale);
        QTest::newRow("returned from the account") << int(FullReturnSource::CustomerAccount);
    }
    void cancelReturnedSale()
    {
        QFETCH(int, source);
        Shop shop;
        const SaleModel sale = shop.sell(header(30, 30, shop.customerA), {saleLine(QStringLiteral("سكر"), 3, 10, 8)});
        VERIFY_DONE(await(shop.s.returnSale(*sale.id, FullReturnSource(source))));
        QCOMPARE(stock(shop.f, shop.sugar), 50.0);
        QCOMPARE(shop.liveEntries().size(), 2);

        const auto cancelled = await(shop.s.cancelSale(*sale.id));
        VERIFY_DONE(cancelled);
        QCOMPARE(stock(shop.f, shop.sugar), 50.0);
        QVERIFY(cancelled.value().changedProducts.isEmpty());
        QCOMPARE(cancelled.value().archivedEntries, 2);
        QVERIFY(shop.liveEntries().isEmpty());
        QCOMPARE(shop.cashInHand(), 0.0);
        QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // Two cash sales without customer share one invoice number: a
    // cancellation archives only its own rows, found by person (none),
    // type and exact title; rows of other people with the same titles stay.
    void cancelKeepsRowsOfOtherSales()
    {
        Shop shop;
        const SaleModel first = shop.sell(header(30, 30, std::nullopt, QStringLiteral("A-1"), 0, 2),
                                          {saleLine(QStringLiteral("سكر"), 3, 10, 8)});
        const SaleModel second = shop.sell(header(20, 20, std::nullopt, QStringLiteral("A-1"), 0, 4),
                                           {saleLine(QStringLiteral("سكر"), 2, 10, 8)});
        // The first sale has a partial cash refund; a customer's entries carry
        // the same titles.
        VERIFY_DONE(shop.returnLine(*shop.lineOf(*first.id, QStringLiteral("سكر")).id, 1));
        datatest::insertEntry(shop.f,
                              {.personId = shop.customerB,
                               .title = QStringLiteral("عملية بيع #A-1"),
                               .amount = 5,
                               .type = QStringLiteral("sale")});
        VERIFY_DONE(await(shop.s.recalculatePersonBalance(shop.customerB)));
        // A manual entry without person whose title only looks alike.
        datatest::insertEntry(shop.f, {.title = QStringLiteral("عملية بيع #A-1 (تصحيح)"), .amount = 1});
        // A title that names the sale but an entry of another type.
        datatest::insertEntry(
            shop.f, {.title = QStringLiteral("عملية بيع #A-1"), .amount = 2, .type = QStringLiteral("deposit")});
        QCOMPARE(shop.liveEntries().size(), 6);

        const auto cancelled = await(shop.s.cancelSale(*second.id));
        VERIFY_DONE(cancelled);
        QCOMPARE(cancelled.value().archivedEntries, 1);
        QStringList left;
        for (const VaultTransaction& e : shop.liveEntries())
            left << QStringLiteral("%1 %2").arg(e.title()).arg(e.amount());
        QCOMPARE(left,
                 (QStringList{QStringLiteral("عملية بيع #A-1 30"), QStringLiteral("مرتجع جزئي (نقد) - فاتورة #A-1 -10"),
                              QStringLiteral("عملية بيع #A-1 5"), QStringLiteral("عملية بيع #A-1 (تصحيح) 1"),
                              QStringLiteral("عملية بيع #A-1 2")}));
        QCOMPARE(stock(shop.f, shop.sugar), 48.0);

        // The first one then takes its payment and its refund along.
        const auto firstCancelled = await(shop.s.cancelSale(*first.id));
        VERIFY_DONE(firstCancelled);
        QCOMPARE(firstCancelled.value().archivedEntries, 2);
        QCOMPARE(shop.liveEntries().size(), 3);
        QCOMPARE(stock(shop.f, shop.sugar), 50.0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // Two cash sales without customer share invoice "A-1"; the first one
    // (day 2, paid 30) has a partial cash refund of 10 and is cancelled. An
    // entry whose title the other sale could also have written is taken only
    // when it can be told apart: a partial refund when the other sale has no
    // partial return, a payment when it is dated like the cancelled sale and
    // not like the other one. What stays is listed as "title amount".
    void cancelTellsSharedTitlesApart_data()
    {
        QTest::addColumn<bool>("otherReturnedPart");
        QTest::addColumn<int>("otherDay");
        QTest::addColumn<int>("strayDay"); // a payment entry titled like both sales (0: none)
        QTest::addColumn<QStringList>("left");
        const QString pay = QStringLiteral("عملية بيع #A-1 ");
        const QString refund = QStringLiteral("مرتجع جزئي (نقد) - فاتورة #A-1 ");
        QTest::newRow("the other has no partial return: the refund goes") << false << 4 << 0 << QStringList{pay + "20"};
        QTest::newRow("both returned part: neither refund is taken")
            << true << 4 << 0 << QStringList{pay + "20", refund + "-10", refund + "-10"};
        QTest::newRow("an entry of the same title on another day stays")
            << false << 4 << 6 << QStringList{pay + "20", pay + "7"};
        QTest::newRow("an entry of the same title dated like the other sale stays")
            << false << 4 << 4 << QStringList{pay + "20", pay + "7"};
        QTest::newRow("an entry of the same title dated like the sale goes")
            << false << 4 << 2 << QStringList{pay + "20"};
        QTest::newRow("both sales on one day: neither payment is taken")
            << false << 2 << 0 << QStringList{pay + "20", pay + "30"};
    }
    void cancelTellsSharedTitlesApart()
    {
        QFETCH(bool, otherReturnedPart);
        QFETCH(int, otherDay);
        QFETCH(int, strayDay);
        QFETCH(QStringList, left);
        Shop shop;
        const SaleModel sale = shop.sell(header(30, 30, std::nullopt, QStringLiteral("A-1"), 0, 2),
                                         {saleLine(QStringLiteral("سكر"), 3, 10, 8)});
        const SaleModel other = shop.sell(header(20, 20, std::nullopt, QStringLiteral("A-1"), 0, otherDay),
                                          {saleLine(QStringLiteral("سكر"), 2, 10, 8)});
        VERIFY_DONE(shop.returnLine(*shop.lineOf(*sale.id, QStringLiteral("سكر")).id, 1));
        if (otherReturnedPart)
            VERIFY_DONE(shop.returnLine(*shop.lineOf(*other.id, QStringLiteral("سكر")).id, 1));
        if (strayDay > 0)
            datatest::insertEntry(shop.f,
                                  {.title = QStringLiteral("عملية بيع #A-1"),
                                   .amount = 7,
                                   .type = QStringLiteral("sale"),
                                   .day = strayDay});
        const int before = int(shop.liveEntries().size());

        const auto cancelled = await(shop.s.cancelSale(*sale.id));
        VERIFY_DONE(cancelled);
        QStringList live;
        for (const VaultTransaction& e : shop.liveEntries())
            live << QStringLiteral("%1 %2").arg(e.title()).arg(e.amount());
        live.sort();
        left.sort();
        QCOMPARE(live, left);
        QCOMPARE(cancelled.value().archivedEntries, before - int(left.size()));
        QCOMPARE(stock(shop.f, shop.sugar), otherReturnedPart ? 49.0 : 48.0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    // The titles a sale's entries are found by.
    void entryTitles()
    {
        QCOMPARE(dataops::saleEntryTitles(QStringLiteral("F-9"), 31),
                 (QStringList{QStringLiteral("عملية بيع 31"), QStringLiteral("عملية بيع #31"),
                              QStringLiteral("عملية بيع F-9"), QStringLiteral("عملية بيع #F-9"),
                              QStringLiteral("فاتورة مبيعات #F-9"), QStringLiteral("فاتورة مبيعات #31"),
                              QStringLiteral("مرتجع جزئي (نقد) - فاتورة #F-9"),
                              QStringLiteral("مرتجع جزئي (نقد) - فاتورة #31"), QStringLiteral("استرجاع مبيعات #31"),
                              QStringLiteral("استرجاع مبيعات #F-9"), QStringLiteral("مرتجع مبيعات فاتورة 31")}));
        // Without invoice number (or a blank one) the id stands for it, once.
        for (const std::optional<QString>& none : {std::optional<QString>(), std::optional(QStringLiteral("  "))})
            QCOMPARE(dataops::saleEntryTitles(none, 7).size(), 6);
    }

    void cancelRefusals()
    {
        Shop shop;
        SaleModel quotation = header(30, 0, std::nullopt);
        const auto saved = await(shop.s.saveQuotation(quotation, {saleLine(QStringLiteral("سكر"), 3, 10, 8)}));
        VERIFY_DONE(saved);
        const Snapshot before = shopSnapshot(shop.f);
        for (qint64 id : {*saved.value().quotation.id, qint64(999)})
            QCOMPARE(await(shop.s.cancelSale(id)).refusedText(), QStringLiteral("لا يمكن حذف هذه الفاتورة"));
        QVERIFY(shopSnapshot(shop.f) == before);
    }

    // ---- partial returns ---------------------------------------------------------------
    // The money of a partial return: T total, D discount, P paid as stored;
    // V = price x q x T/(T+D) settles the unpaid part first, the rest comes
    // back in cash.
    void partialReturnMoney_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("newTotal");
        QTest::addColumn<double>("newPaid");
        QTest::addColumn<double>("refund");
        // 10 pieces at 10.
        QTest::newRow("credit: the debt falls") << 100.0 << 0.0 << 0.0 << 3.0 << 70.0 << 0.0 << 0.0;
        QTest::newRow("paid in full: all in cash") << 100.0 << 0.0 << 100.0 << 3.0 << 70.0 << 70.0 << 30.0;
        QTest::newRow("discount 20, paid 50, 4 back") << 80.0 << 20.0 << 50.0 << 4.0 << 48.0 << 48.0 << 2.0;
        QTest::newRow("overpaid") << 100.0 << 0.0 << 120.0 << 1.0 << 90.0 << 110.0 << 10.0;
    }
    void partialReturnMoney()
    {
        QFETCH(double, total);
        QFETCH(double, discount);
        QFETCH(double, paid);
        QFETCH(double, quantity);
        QFETCH(double, newTotal);
        QFETCH(double, newPaid);
        QFETCH(double, refund);
        Shop shop;
        const SaleModel sale = shop.sell(header(total, paid, shop.customerA, std::nullopt, discount),
                                         {saleLine(QStringLiteral("سكر"), 10, 10, 8)});
        const SaleItemModel line = shop.lineOf(*sale.id, QStringLiteral("سكر"));
        const auto returned = shop.returnLine(*line.id, quantity);
        VERIFY_DONE(returned);
        QCOMPARE(returned.value().refund, refund);
        const SaleModel after = shop.stored(*sale.id);
        QVERIFY(qFuzzyCompare(after.total + 1, newTotal + 1));
        QVERIFY(qFuzzyCompare(after.amountPaid + 1, newPaid + 1));
        QCOMPARE(after.discount, discount);
        QCOMPARE(shop.lineOf(*sale.id, QStringLiteral("سكر")).returnedQuantity, quantity);
        QCOMPARE(stock(shop.f, shop.sugar), 40.0 + quantity);
        const QList<VaultTransaction> refunds = rows<VaultTransaction>(shop.f, QStringLiteral("type = 'sale_return'"));
        if (refund > 0) {
            QCOMPARE(refunds.size(), 1);
            QCOMPARE(refunds.first().title(), QStringLiteral("مرتجع جزئي (نقد) - فاتورة #%1").arg(*sale.id));
            QVERIFY(qFuzzyCompare(refunds.first().amount(), -refund));
            QCOMPARE(refunds.first().notes(),
                     std::optional(QStringLiteral("مرتجع صنف: سكر (كمية: %1)").arg(QString::number(quantity, 'f', 1))));
            QCOMPARE(refunds.first().personId(), std::optional(shop.customerA));
        } else {
            QVERIFY(refunds.isEmpty());
        }
        QCOMPARE(movements(shop.f, shop.sugar).last().notes(),
                 std::optional(QStringLiteral("مرتجع جزئي مبيعات #%1").arg(*sale.id)));
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // By the line's unit on a carton line: the stock rises by the pieces.
    // By pieces from a carton line: the line is rewritten in pieces.
    void partialReturnUnits()
    {
        Shop shop;
        // 2 cartons at 120, cost 36 a carton.
        const SaleModel sale =
            shop.sell(header(240, 240, std::nullopt), {saleLine(QStringLiteral("شاي"), 2, 120, 36, true)});
        QCOMPARE(stock(shop.f, shop.tea), 216.0);
        const qint64 lineId = *shop.lineOf(*sale.id, QStringLiteral("شاي")).id;

        // One carton back: 12 pieces, 120 refunded.
        auto byCarton = shop.returnLine(lineId, 1);
        VERIFY_DONE(byCarton);
        QCOMPARE(stock(shop.f, shop.tea), 228.0);
        QCOMPARE(byCarton.value().refund, 120.0);
        QCOMPARE(byCarton.value().line.isSubUnit, true);
        QCOMPARE(byCarton.value().line.returnedQuantity, 1.0);

        // 5 pieces of the carton left: the line counts pieces from now on.
        auto byPiece = shop.returnPieces(lineId, 5);
        VERIFY_DONE(byPiece);
        const SaleItemModel rewritten = shop.lineOf(*sale.id, QStringLiteral("شاي"));
        QCOMPARE(rewritten.isSubUnit, false);
        QCOMPARE(rewritten.quantity, 24.0);
        QCOMPARE(rewritten.returnedQuantity, 17.0);
        QCOMPARE(rewritten.price, 10.0);
        QCOMPARE(rewritten.costPrice, 3.0);
        QCOMPARE(rewritten.unit, std::optional(QStringLiteral("قطعة")));
        QCOMPARE(stock(shop.f, shop.tea), 233.0);
        QCOMPARE(byPiece.value().value, 50.0);
        QCOMPARE(byPiece.value().unitLabel, QStringLiteral("قطعة"));
        QCOMPARE(rows<VaultTransaction>(shop.f, QStringLiteral("type = 'sale_return'")).last().notes(),
                 std::optional(QStringLiteral("مرتجع صنف: شاي (5.0 قطعة)")));

        // A later request by pieces on the rewritten line counts pieces.
        VERIFY_DONE(shop.returnPieces(lineId, 7));
        QCOMPARE(shop.lineOf(*sale.id, QStringLiteral("شاي")).returnedQuantity, 24.0);
        QCOMPARE(stock(shop.f, shop.tea), 240.0);
        QCOMPARE(shop.stored(*sale.id).total, 0.0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    // Two returns in a row each read the line afresh; what is left bounds
    // each, exactly what is left is accepted and one more refused.
    void partialReturnsInARow()
    {
        Shop shop;
        const SaleModel sale = shop.sell(header(50, 0, shop.customerA), {saleLine(QStringLiteral("سكر"), 5, 10, 8)});
        const qint64 lineId = *shop.lineOf(*sale.id, QStringLiteral("سكر")).id;
        VERIFY_DONE(shop.returnLine(lineId, 2));
        VERIFY_DONE(shop.returnLine(lineId, 2.5));
        QCOMPARE(shop.lineOf(*sale.id, QStringLiteral("سكر")).returnedQuantity, 4.5);

        const Snapshot before = shopSnapshot(shop.f);
        const auto tooMany = shop.returnLine(lineId, 1);
        QCOMPARE(tooMany.refusedText(), QStringLiteral("الكمية المرتجعة أكبر من الكمية المتاحة"));
        QVERIFY(shopSnapshot(shop.f) == before);

        VERIFY_DONE(shop.returnLine(lineId, 0.5));
        QCOMPARE(shop.lineOf(*sale.id, QStringLiteral("سكر")).returnedQuantity, 5.0);
        QCOMPARE(stock(shop.f, shop.sugar), 50.0);
        QCOMPARE(shop.stored(*sale.id).total, 0.0);
        QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
        QCOMPARE(shop.returnLine(lineId, 0.001).refusedText(),
                 QStringLiteral("الكمية المرتجعة أكبر من الكمية المتاحة"));
    }

    void partialReturnRefusals()
    {
        Shop shop;
        const SaleModel carton =
            shop.sell(header(240, 0, std::nullopt), {saleLine(QStringLiteral("شاي"), 2, 120, 36, true)});
        const qint64 cartonLine = *shop.lineOf(*carton.id, QStringLiteral("شاي")).id;
        Snapshot before = shopSnapshot(shop.f);
        QCOMPARE(shop.returnPieces(cartonLine, 25).refusedText(),
                 QStringLiteral("الكمية المرتجعة (25.0 قطعة) أكبر من المتاح (24.0 قطعة)"));
        QVERIFY(shopSnapshot(shop.f) == before);
        // A quantity not above zero, in the return dialogs' words.
        for (const double quantity : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
            QCOMPARE(shop.returnLine(cartonLine, quantity).refusedText(), QStringLiteral("يرجى إدخال كمية صحيحة"));
            QCOMPARE(shop.returnPieces(cartonLine, quantity).refusedText(), QStringLiteral("يرجى إدخال كمية صحيحة"));
        }
        QVERIFY(shopSnapshot(shop.f) == before);

        // An archived sale, a returned sale and a quotation take no partial return.
        const SaleModel archived = shop.sell(header(10, 0, std::nullopt), {saleLine(QStringLiteral("سكر"), 1, 10, 8)});
        VERIFY_DONE(await(shop.s.cancelSale(*archived.id)));
        const SaleModel returned = shop.sell(header(10, 0, std::nullopt), {saleLine(QStringLiteral("سكر"), 1, 10, 8)});
        VERIFY_DONE(await(shop.s.returnSale(*returned.id, FullReturnSource::PointOfSale)));
        SaleModel q = header(10, 0, std::nullopt);
        const auto quotation = await(shop.s.saveQuotation(q, {saleLine(QStringLiteral("سكر"), 1, 10, 8)}));
        VERIFY_DONE(quotation);
        before = shopSnapshot(shop.f);
        for (qint64 lineId :
             {*shop.lineOf(*archived.id, QStringLiteral("سكر")).id,
              *shop.lineOf(*returned.id, QStringLiteral("سكر")).id, *quotation.value().lines.first().id, qint64(999)})
            QCOMPARE(shop.returnLine(lineId, 1).refusedText(), QStringLiteral("لا يمكن إجراء مرتجع على هذه الفاتورة"));
        QVERIFY(shopSnapshot(shop.f) == before);
    }

    // A line whose product is gone records the return and settles the money
    // but changes no stock.
    void partialReturnOfAProductGone()
    {
        Shop shop;
        const SaleModel sale = shop.sell(header(30, 30, std::nullopt), {saleLine(QStringLiteral("سكر"), 3, 10, 8)});
        shop.f.exec(QStringLiteral("UPDATE products SET is_deleted = 1 WHERE id = ?"), {shop.sugar});
        const int movesBefore = int(movements(shop.f, shop.sugar).size());
        const auto returned = shop.returnLine(*shop.lineOf(*sale.id, QStringLiteral("سكر")).id, 1);
        VERIFY_DONE(returned);
        QCOMPARE(returned.value().productId, std::nullopt);
        QCOMPARE(stock(shop.f, shop.sugar), 47.0);
        QCOMPARE(int(movements(shop.f, shop.sugar).size()), movesBefore);
        QCOMPARE(shop.stored(*sale.id).total, 20.0);
        QCOMPARE(returned.value().refund, 10.0);
    }

    // ---- a failure halfway changes nothing -----------------------------------------------
    // Each operation made to fail at one of the writes it makes (a trigger
    // refuses it): nothing of the operation is stored. The sale: 5 sugar at
    // 10 and a carton of tea at 120 (170) for customer A, one sugar already
    // returned; `paid` decides whether the operation pays money back.
    void failureHalfwayChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<double>("paid");
        const QString movement = QStringLiteral("BEFORE INSERT ON item_movements");
        const QString entry = QStringLiteral("BEFORE INSERT ON vault_transactions");
        const QString archive = QStringLiteral("BEFORE UPDATE OF is_deleted ON vault_transactions");
        const QString header = QStringLiteral("BEFORE UPDATE ON sales");
        const QString line = QStringLiteral("BEFORE UPDATE ON sale_items");
        const QString balance = QStringLiteral("BEFORE UPDATE OF balance ON persons");
        QTest::newRow("return: a movement") << "return" << movement << 100.0;
        QTest::newRow("return: the refund") << "return" << entry << 100.0;
        QTest::newRow("return: the flag") << "return" << header << 100.0;
        QTest::newRow("return: the balance") << "return" << balance << 100.0;
        QTest::newRow("cancel: a movement") << "cancel" << movement << 100.0;
        QTest::newRow("cancel: an entry archived") << "cancel" << archive << 100.0;
        QTest::newRow("cancel: the sale archived") << "cancel" << header << 100.0;
        QTest::newRow("cancel: the balance") << "cancel" << balance << 100.0;
        QTest::newRow("partial: the line") << "partial" << line << 100.0;
        QTest::newRow("partial: a movement") << "partial" << movement << 100.0;
        QTest::newRow("partial: the cash refund") << "partial" << entry << 170.0;
        QTest::newRow("partial: the total") << "partial" << header << 100.0;
        QTest::newRow("partial: the balance") << "partial" << balance << 100.0;
        QTest::newRow("pieces: the line") << "pieces" << line << 100.0;
        QTest::newRow("pieces: a movement") << "pieces" << movement << 100.0;
        QTest::newRow("pieces: the total") << "pieces" << header << 100.0;
    }
    void failureHalfwayChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, trigger);
        QFETCH(double, paid);
        Shop shop;
        const SaleModel sale =
            shop.sell(header(170, paid, shop.customerA),
                      {saleLine(QStringLiteral("سكر"), 5, 10, 8), saleLine(QStringLiteral("شاي"), 1, 120, 36, true)});
        VERIFY_DONE(shop.returnLine(*shop.lineOf(*sale.id, QStringLiteral("سكر")).id, 1));
        const Snapshot before = shopSnapshot(shop.f);
        shop.f.exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(trigger));

        QString error;
        if (operation == QLatin1String("return"))
            error = await(shop.s.returnSale(*sale.id, FullReturnSource::PointOfSale)).failedText();
        else if (operation == QLatin1String("cancel"))
            error = await(shop.s.cancelSale(*sale.id)).failedText();
        else if (operation == QLatin1String("partial"))
            error = shop.returnLine(*shop.lineOf(*sale.id, QStringLiteral("سكر")).id, 2).failedText();
        else
            error = shop.returnPieces(*shop.lineOf(*sale.id, QStringLiteral("شاي")).id, 5).failedText();
        QVERIFY2(error.contains(QStringLiteral("refused")), qPrintable(error));
        QVERIFY(shopSnapshot(shop.f) == before);

        // Once the write is allowed again the same operation goes through.
        shop.f.exec(QStringLiteral("DROP TRIGGER refuse"));
        if (operation == QLatin1String("return"))
            VERIFY_DONE(await(shop.s.returnSale(*sale.id, FullReturnSource::PointOfSale)));
        else if (operation == QLatin1String("cancel"))
            VERIFY_DONE(await(shop.s.cancelSale(*sale.id)));
        else if (operation == QLatin1String("partial"))
            VERIFY_DONE(shop.returnLine(*shop.lineOf(*sale.id, QStringLiteral("سكر")).id, 2));
        else
            VERIFY_DONE(shop.returnPieces(*shop.lineOf(*sale.id, QStringLiteral("شاي")).id, 5));
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // A line's product is found by its name through an index, not by a pass
    // over every product (every return, cancellation and edit does it).
    void productByNameUsesAnIndex()
    {
        testsupport::ServiceFixture f;
        auto job = f.database->db().run([](SQLite::Database& c) {
            QString plan;
            db::forEachRow(c,
                           QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM products WHERE name = ? AND "
                                          "is_deleted = 0 ORDER BY id ASC LIMIT 1"),
                           {QStringLiteral("سكر")},
                           [&](const SQLite::Statement& st) { plan += QString::fromUtf8(st.getColumn(3).getText()); });
            return plan;
        });
        const QString plan = job.result();
        QVERIFY2(plan.contains(QStringLiteral("idx_products_name")), qPrintable(plan));
    }

    // ---- quotations --------------------------------------------------------------------
    void saveQuotationWritesHeaderAndLines()
    {
        Shop shop;
        shop.sell(header(10, 10, std::nullopt), {saleLine(QStringLiteral("سكر"), 1, 10, 8)});
        const Snapshot before = shopSnapshot(shop.f);
        SaleModel q;
        q.date = day(5);
        q.total = 230;
        q.itemsCount = 2;
        q.customerId = shop.customerA;
        q.validityDays = 30;
        SaleItemModel carton = saleLine(QStringLiteral("شاي"), 1, 60, 36, true);
        carton.unit = QStringLiteral("كرتونة");
        const auto saved = await(shop.s.saveQuotation(q, {saleLine(QStringLiteral("سكر"), 17, 10, 8), carton}));
        VERIFY_DONE(saved);
        const SaleModel stored = shop.stored(*saved.value().quotation.id);
        QVERIFY(stored.isQuotation);
        QCOMPARE(stored.serialNumber, std::optional<qint64>(1)); // its own series
        QCOMPARE(stored.validityDays, std::optional<qint64>(30));
        QCOMPARE(stored.customerId, std::optional(shop.customerA));
        QCOMPARE(stored.total, 230.0);
        const QList<SaleItemModel> lines = shop.linesOf(*stored.id);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).productName, QStringLiteral("سكر"));
        QCOMPARE(lines.at(0).quantity, 17.0);
        QCOMPARE(lines.at(1).isSubUnit, true);
        QCOMPARE(lines.at(1).unit, std::optional(QStringLiteral("كرتونة")));
        // No stock, movement, entry or balance changed.
        const Snapshot after = shopSnapshot(shop.f);
        QCOMPARE(after.products, before.products);
        QCOMPARE(after.movements, before.movements);
        QCOMPARE(after.vault, before.vault);
        QCOMPARE(after.people, before.people);
        // Read back as the saved list shows it.
        const QList<SaleModel> list = await(shop.s.getSales(std::nullopt, false, true));
        QCOMPARE(list.size(), 1);

        // The next one takes number 2, also after the first is deleted.
        VERIFY_DONE(await(shop.s.deleteQuotation(*stored.id)));
        QVERIFY(await(shop.s.getSales(std::nullopt, false, true)).isEmpty());
        const auto next = await(shop.s.saveQuotation(q, {saleLine(QStringLiteral("سكر"), 1, 10, 8)}));
        VERIFY_DONE(next);
        QCOMPARE(next.value().quotation.serialNumber, std::optional<qint64>(2));
    }

    void quotationRefusalsAndFailures()
    {
        Shop shop;
        const SaleModel sale = shop.sell(header(10, 10, std::nullopt), {saleLine(QStringLiteral("سكر"), 1, 10, 8)});
        Snapshot before = shopSnapshot(shop.f);
        QCOMPARE(await(shop.s.saveQuotation(header(0, 0, std::nullopt), {})).refusedText(),
                 QStringLiteral("لا توجد أصناف في عرض السعر"));
        // A sale is never archived as a quotation.
        QCOMPARE(await(shop.s.deleteQuotation(*sale.id)).refusedText(), QStringLiteral("هذا المستند ليس عرض سعر"));
        const WriteResult<bool> gone = await(shop.s.deleteQuotation(999));
        QVERIFY(gone.isDone());
        QCOMPARE(gone.value(), false);
        QVERIFY(shopSnapshot(shop.f) == before);

        // A line that cannot be stored leaves no header behind.
        shop.f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON sale_items BEGIN SELECT RAISE(ABORT, "
                                   "'refused'); END"));
        const auto failed =
            await(shop.s.saveQuotation(header(20, 0, std::nullopt), {saleLine(QStringLiteral("سكر"), 2, 10, 8)}));
        QVERIFY(failed.isFailed() && failed.failedText().contains(QStringLiteral("refused")));
        QVERIFY(shopSnapshot(shop.f) == before);
    }
};

MERVATO_TEST_MAIN(TestDataSaleReturns)
#include "tst_data_sale_returns.moc"
