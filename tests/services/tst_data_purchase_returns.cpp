// Returns and cancellation of stored purchases through the real data
// service on a fresh database file: the full return, the return of part of
// one line (its money shared between what is still owed and a refund), and
// cancel-and-archive; each one transaction that reads the purchase as stored,
// refuses what cannot be done and leaves nothing behind when it fails.
#include "invoice_test_helpers.h"
#include "services/data/ops_purchases.h"

using namespace mervato;
using namespace invoicetest;
namespace refusal = dataops::purchases;
using datatest::await;

namespace {

// A shop with one supplier and three products: tea (cartons of 12), sugar
// and rice.
struct Shop {
    // Members are initialised in the order they are declared, so the fixture has to stay first:
    // the reference below is bound to its database, and the supplier and products are then
    // inserted through it. Moving any of them above f would use a fixture that is not yet built.
    testsupport::ServiceFixture f;
    DatabaseService& s = *f.database;
    qint64 supplier = datatest::insertPerson(f, QStringLiteral("المورد"), codes::kSupplier, 0, 0);
    qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 100, .cost = 40, .price = 60, .factor = 12});
    qint64 sugar = addProduct(f, {.name = QStringLiteral("سكر"), .stock = 20, .cost = 50, .price = 70});
    qint64 rice = addProduct(f, {.name = QStringLiteral("أرز"), .stock = 0, .cost = 45, .price = 65});

    // The sale price is the same for each line, since no test here checks it. With isSubUnit set,
    // quantity and cost are per carton: the stock test buys tea at 480 a carton, 12 pieces at 40,
    // and sees 12 pieces leave for a returned quantity of 1.
    PurchaseItemModel line(const QString& name, double quantity, double cost, bool isSubUnit = false)
    {
        PurchaseItemModel item;
        item.productName = name;
        item.quantity = quantity;
        item.costPrice = cost;
        item.salePrice = 70;
        item.isSubUnit = isSubUnit;
        return item;
    }

    // Buys the lines (of stored products) with the given header figures.
    dataops::RecordedPurchase buy(const QList<std::pair<qint64, PurchaseItemModel>>& lines, double total,
                                  double discount, double paid, std::optional<QString> invoiceNumber = std::nullopt)
    {
        // The total is passed in, not summed from the lines, and is the figure after the discount:
        // in example() the lines come to 20 × 50 = 1000, the discount is 100 and the total 900. A
        // caller has to keep the three consistent, because the value of returned goods is worked
        // out from total and discount.
        PurchaseModel header;
        header.date = day(4);
        header.total = total;
        header.discount = discount;
        header.amountPaid = paid;
        // Counts lines, not pieces: two lines of 10 give 2.
        header.itemsCount = lines.size();
        header.supplierId = supplier;
        header.invoiceNumber = invoiceNumber;
        // Nothing paid is tested first, so a purchase of total 0 with 0 paid would count as
        // credit, not cash. Of a total of 900, 0 paid gives credit, 300 partial and 900 cash.
        header.paymentType = paid <= 0 ? codes::kPaymentCredit
            : paid < total             ? codes::kPaymentPartial
                                       : codes::kPaymentCash;
        // Each line is paired with its product as the database holds it at this moment, so a test
        // that changes a product before buying gets the changed one.
        QList<dataops::PurchaseLine> bought;
        for (const auto& [productId, item] : lines)
            bought.append({item, product(f, productId)});
        return testsupport::doneValue(await(s.recordPurchase(header, bought)));
    }

    // The purchase most cases start from: sugar 10 at 50 and rice 10 at 50,
    // discount 100, total 900, `paid` paid.
    dataops::RecordedPurchase example(double paid, std::optional<QString> invoiceNumber = std::nullopt)
    {
        // Sugar goes in first and rice second. The tests rely on that order when they take
        // items.first() for sugar and items.at(1) for rice.
        return buy({{sugar, line(QStringLiteral("سكر"), 10, 50)}, {rice, line(QStringLiteral("أرز"), 10, 50)}}, 900,
                   100, paid, invoiceNumber);
    }

    // Only for the id of a purchase known to be stored, since the result is dereferenced at once.
    // It reads afresh from the database, so a test sees what was written and not what the
    // operation returned.
    PurchaseModel stored(qint64 id) { return *await(s.getPurchase(id)); }
    // The pattern is anchored at the start of the title. A search for the words of a return
    // therefore does not pick up the payment of the purchase, whose title begins with the words
    // for the invoice itself.
    QList<VaultTransaction> entriesTitled(const QString& prefix)
    {
        return rows<VaultTransaction>(f, QStringLiteral("title LIKE ?"), {prefix + QLatin1Char('%')});
    }
};

} // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data once for each
// row of that partner. Every test that needs the database builds its own Shop inside the function,
// so no row sees what another wrote. Refusals and failures are checked by comparing a snapshot
// taken just before the call with one taken after it.
class TestDataPurchaseReturns : public QObject {
    Q_OBJECT

private slots:
    // ---- the return of part of one line ------------------------------------------------
    // Purchase of total 900 (discount 100), 4 of sugar at 50 returned: the
    // goods are worth 180; what is still owed takes as much of it as it can.
    void lineReturnSharesMoneyBetweenDebtAndRefund_data()
    {
        // Column names and types have to match the QFETCH lines of the test, and each row gives
        // its values in the order of the columns. The goods are worth 4 × 50 × 900 / (900 + 100) =
        // 180 in all three rows; only the amount paid decides where that money goes.
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("paidAfter");
        QTest::addColumn<double>("refund");
        QTest::addColumn<double>("balanceBefore");
        QTest::addColumn<double>("balanceAfter");
        // 900 - 300 = 600 is still owed, more than 180, so nothing is refunded and the debt falls
        // to 420.
        QTest::newRow("debt absorbs it all") << 300.0 << 300.0 << 0.0 << 600.0 << 420.0;
        // Nothing is owed, so the whole 180 comes back and the paid amount drops from 900 to 720,
        // level with the new total.
        QTest::newRow("fully paid: all refunded") << 900.0 << 720.0 << 180.0 << 0.0 << 0.0;
        // Only 100 is owed. It takes 100 of the 180, and the other 80 is refunded: paid falls from
        // 800 to 720 and the balance ends at 0.
        QTest::newRow("paid 800: 100 absorbed, 80 refunded") << 800.0 << 720.0 << 80.0 << 100.0 << 0.0;
    }
    void lineReturnSharesMoneyBetweenDebtAndRefund()
    {
        QFETCH(double, paid);
        QFETCH(double, paidAfter);
        QFETCH(double, refund);
        QFETCH(double, balanceBefore);
        QFETCH(double, balanceAfter);
        Shop shop;
        // The number is stored with blanks around it on purpose: the note and title checked below
        // carry plain #B-7, so they also show that the blanks are dropped.
        const auto bought = shop.example(paid, QStringLiteral(" B-7 "));
        const qint64 purchaseId = *bought.purchase.id;
        QCOMPARE(storedBalance(shop.f, shop.supplier), balanceBefore);
        // Read after the purchase, so the difference checked below is due to the return alone.
        const double sugarBefore = stock(shop.f, shop.sugar);

        const auto result = await(shop.s.returnPurchaseLine(*bought.items.first().id, 4));
        VERIFY_DONE(result);
        // The value carries its share of the discount: 200 at cost, times 0.9. Without that share
        // it would be 200.
        QCOMPARE(result.value().value, 180.0);
        QCOMPARE(result.value().refund, refund);
        const PurchaseModel after = shop.stored(purchaseId);
        QCOMPARE(after.total, 720.0);
        // The paid amount falls by the refund only. The part absorbed by the debt lowers the total
        // but leaves the payment as it was.
        QCOMPARE(after.amountPaid, paidAfter);
        // Nothing else of the header moves.
        QCOMPARE(after.discount, 100.0);
        QCOMPARE(after.itemsCount, qint64(2));
        QVERIFY(!after.isReturn && !after.isDeleted);
        // The result has to hand back the purchase as it stands after the write, not as it was
        // read at the start.
        QCOMPARE(result.value().purchase.total, 720.0);

        // The return is recorded on the line itself. Later returns and the cancellation work from
        // this figure to find how much is left.
        QCOMPARE(await(shop.s.getPurchaseItems(purchaseId)).first().returnedQuantity, 4.0);
        QCOMPARE(stock(shop.f, shop.sugar), sugarBefore - 4);
        const ItemMovement m = movements(shop.f, shop.sugar).last();
        QCOMPARE(m.type(), QStringLiteral("purchase_return"));
        // Goods leaving the stock are recorded with a negative quantity.
        QCOMPARE(m.quantity(), -4.0);
        QCOMPARE(m.notes(), std::optional<QString>(QStringLiteral("مرتجع جزئي شراء #B-7")));
        QCOMPARE(m.referenceId(), std::optional(purchaseId));

        const QList<VaultTransaction> refunds = shop.entriesTitled(QStringLiteral("مرتجع جزئي"));
        // A refund of 0 writes no entry at all, not an entry of amount 0.
        QCOMPARE(refunds.size(), refund > 0 ? 1 : 0);
        if (refund > 0) {
            const VaultTransaction& e = refunds.first();
            QCOMPARE(e.title(), QStringLiteral("مرتجع جزئي (نقد) - فاتورة شراء #B-7"));
            // Money coming back from the supplier is a positive amount, the opposite sign of the
            // payment for a purchase.
            QCOMPARE(e.amount(), refund);
            QCOMPARE(e.type(), QStringLiteral("purchase_return"));
            QCOMPARE(e.personId(), std::optional(shop.supplier));
            // The note names the product and the quantity with one decimal, so 4 appears as 4.0.
            QCOMPARE(e.notes(), std::optional<QString>(QStringLiteral("مرتجع صنف: سكر (كمية: 4.0)")));
        }
        QCOMPARE(storedBalance(shop.f, shop.supplier), balanceAfter);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    // A second return on the same purchase prices its goods by the purchase
    // as the first left it: ratio 720 / 820.
    void secondLineReturnUsesTheLoweredTotal()
    {
        Shop shop;
        // With 300 of 900 paid, both returns are absorbed by the debt.
        const auto bought = shop.example(300);
        await(shop.s.returnPurchaseLine(*bought.items.first().id, 4));
        const auto second = await(shop.s.returnPurchaseLine(*bought.items.at(1).id, 4));
        VERIFY_DONE(second);
        // The total is 720 by now while the discount is still 100, so the ratio is 720 / (720 +
        // 100) and the goods are worth about 175.61.
        QCOMPARE(second.value().value, 200.0 * 720 / 820);
        // At the first ratio of 0.9 the same goods would be worth 180, so this bound fails if the
        // second return is priced by the purchase as it was bought.
        QVERIFY(second.value().value < 176);
        QCOMPARE(shop.stored(*bought.purchase.id).total, 720 - 200.0 * 720 / 820);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // These rows call the calculation directly, without a database, for headers that example()
    // does not produce. In each row absorbed and refund add up to the value.
    void lineReturnMoney_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("paid");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("absorbed");
        QTest::addColumn<double>("refund");
        QTest::newRow("no discount, unpaid") << 500.0 << 0.0 << 0.0 << 200.0 << 200.0 << 0.0;
        // Total and discount together are 0, which would make the ratio 0 / 0. The ratio is then
        // taken as 1, so the goods keep their cost of 200, and as nothing is owed all of it is
        // refunded.
        QTest::newRow("total and discount 0: ratio 1") << 0.0 << 0.0 << 0.0 << 200.0 << 0.0 << 200.0;
        // Total less paid is -50. It counts as 0 owed, otherwise the refund would come to 250,
        // more than the goods are worth.
        QTest::newRow("overpaid: nothing unpaid") << 100.0 << 0.0 << 150.0 << 200.0 << 0.0 << 200.0;
    }
    void lineReturnMoney()
    {
        QFETCH(double, total);
        QFETCH(double, discount);
        QFETCH(double, paid);
        QFETCH(double, value);
        QFETCH(double, absorbed);
        QFETCH(double, refund);
        PurchaseModel p;
        p.total = total;
        p.discount = discount;
        p.amountPaid = paid;
        // Unit cost 50 and quantity 4, so 200 before the ratio is applied. The ratio is 1 in all
        // three rows.
        const dataops::PurchaseMoney m = dataops::lineReturnMoney(p, 50, 4);
        QCOMPARE(m.value, value);
        QCOMPARE(m.absorbed, absorbed);
        QCOMPARE(m.refund, refund);
    }

    // Stock never falls below 0, and a stock already at or below 0 is not
    // raised by a return; lines bought by the carton leave by the carton.
    void lineReturnStock_data()
    {
        QTest::addColumn<double>("stockBefore");
        QTest::addColumn<bool>("cartons");
        QTest::addColumn<double>("returned");
        QTest::addColumn<double>("stockAfter");
        QTest::addColumn<int>("newMovements");
        QTest::newRow("pieces") << 30.0 << false << 5.0 << 25.0 << 1;
        // The movement records what really left the stock, 2 pieces, and not the 5 that were
        // returned, so the movement and the stock change agree.
        QTest::newRow("stock 2, 5 back: 0, movement -2") << 2.0 << false << 5.0 << 0.0 << 1;
        // Cutting off at 0 here would raise the stock from -3 to 0. The stock is left alone, and
        // no movement is written because nothing moved.
        QTest::newRow("stock below 0 stays") << -3.0 << false << 5.0 << -3.0 << 0;
        // The quantity returned is in the unit of the line: 1 carton takes 12 pieces, 30 - 12 =
        // 18.
        QTest::newRow("one carton of 12") << 30.0 << true << 1.0 << 18.0 << 1;
    }
    void lineReturnStock()
    {
        QFETCH(double, stockBefore);
        QFETCH(bool, cartons);
        QFETCH(double, returned);
        QFETCH(double, stockAfter);
        QFETCH(int, newMovements);
        Shop shop;
        // The lines come to 10 × 480 = 4800 by the carton and 10 × 40 = 400 by the piece, without
        // discount and unpaid, so the money side stays simple while the stock is tested.
        const auto bought = shop.buy({{shop.tea, shop.line(QStringLiteral("شاي"), 10, cartons ? 480 : 40, cartons)}},
                                     cartons ? 4800 : 400, 0, 0);
        // Set straight in the table and only after the purchase, so that the return starts from
        // exactly the stock of the row, whatever the purchase did to it.
        shop.f.exec(QStringLiteral("UPDATE products SET stock = ? WHERE id = ?"), {stockBefore, shop.tea});
        // Counted after the purchase, so that its own movements are not taken for those of the
        // return.
        const int movesBefore = int(movements(shop.f, shop.tea).size());

        VERIFY_DONE(await(shop.s.returnPurchaseLine(*bought.items.first().id, returned)));
        QCOMPARE(stock(shop.f, shop.tea), stockAfter);
        const QList<ItemMovement> moves = movements(shop.f, shop.tea);
        QCOMPARE(int(moves.size()) - movesBefore, newMovements);
        // When no movement is expected, the last one belongs to something earlier and says nothing
        // about the return.
        if (newMovements)
            QCOMPARE(moves.last().quantity(), stockAfter - stockBefore);
    }

    // Refusals write nothing at all, and are told apart by their notices.
    void lineReturnRefusals_data()
    {
        // Each state is brought about by the test before the snapshot; a row whose state matches
        // none of them returns from an untouched purchase.
        QTest::addColumn<QString>("state"); // of the purchase or line before the return
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("notice");
        // Only 2 are left, so 5 is too many although the line was bought with 10.
        QTest::newRow("5 of 10 with 8 returned") << "8 returned" << 5.0 << refusal::kMoreThanLeft;
        // Ten are left. Whatever rounding the check may allow has to be smaller than 0.001.
        QTest::newRow("a little more than left") << "" << 10.001 << refusal::kMoreThanLeft;
        QTest::newRow("nothing") << "" << 0.0 << refusal::kNothingToReturn;
        QTest::newRow("negative") << "" << -2.0 << refusal::kNothingToReturn;
        QTest::newRow("archived purchase") << "archived" << 1.0 << refusal::kCannotReturn;
        QTest::newRow("returned purchase") << "returned" << 1.0 << refusal::kCannotReturn;
        // The purchase is still there and only its line has been deleted; the notice is the same
        // as for an archived or returned purchase.
        QTest::newRow("line gone") << "line gone" << 1.0 << refusal::kCannotReturn;
    }
    void lineReturnRefusals()
    {
        QFETCH(QString, state);
        QFETCH(double, quantity);
        QFETCH(QString, notice);
        Shop shop;
        const auto bought = shop.example(900);
        const qint64 lineId = *bought.items.first().id;
        const qint64 purchaseId = *bought.purchase.id;
        // If this preparing return did not go through, 10 would still be left, the return of 5
        // would be accepted and the row would fail at the notice.
        if (state == QLatin1String("8 returned"))
            await(shop.s.returnPurchaseLine(lineId, 8));
        else if (state == QLatin1String("archived"))
            VERIFY_DONE(await(shop.s.cancelPurchase(purchaseId)));
        else if (state == QLatin1String("returned"))
            VERIFY_DONE(await(shop.s.returnPurchase(purchaseId)));
        else if (state == QLatin1String("line gone"))
            shop.f.exec(QStringLiteral("DELETE FROM purchase_items WHERE id = ?"), {lineId});
        // Taken after the state is prepared, so the comparison covers only what the refused call
        // might have written.
        const QStringList before = snapshot(shop.f);

        const auto result = await(shop.s.returnPurchaseLine(lineId, quantity));
        QCOMPARE(result.refusedText(), notice);
        QCOMPARE(snapshot(shop.f), before);
    }

    // Two returns made from the same sheet, one after the other: the second
    // is checked against the line as the first left it.
    void staleSecondReturnIsRefused()
    {
        Shop shop;
        const auto bought = shop.example(0);
        const qint64 lineId = *bought.items.first().id;
        // Takes 6 of 10 and leaves 4, so the same request again asks for more than there is.
        VERIFY_DONE(await(shop.s.returnPurchaseLine(lineId, 6)));
        const QStringList before = snapshot(shop.f);
        QCOMPARE(await(shop.s.returnPurchaseLine(lineId, 6)).refusedText(), refusal::kMoreThanLeft);
        QCOMPARE(snapshot(shop.f), before);
        // Exactly the 4 left are accepted: the refusal in between used up nothing, and the limit
        // itself is still allowed.
        VERIFY_DONE(await(shop.s.returnPurchaseLine(lineId, 4)));
        QCOMPARE(await(shop.s.getPurchaseItems(*bought.purchase.id)).first().returnedQuantity, 10.0);
    }

    // ---- the full return ----------------------------------------------------------------
    void fullReturn_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("invoiceNumber");
        QTest::newRow("partly paid, numbered") << 300.0 << "F-1";
        QTest::newRow("on credit, no number") << 0.0 << "";
        QTest::newRow("paid in full") << 900.0 << "";
    }
    void fullReturn()
    {
        QFETCH(double, paid);
        QFETCH(QString, invoiceNumber);
        Shop shop;
        const auto bought =
            shop.example(paid, invoiceNumber.isEmpty() ? std::nullopt : std::optional<QString>(invoiceNumber));
        const qint64 purchaseId = *bought.purchase.id;
        // The title of the refund names the invoice number if there is one, and the id of the
        // purchase if not. The note of the stock movement, checked further down, carries the id in
        // both cases.
        const QString key = invoiceNumber.isEmpty() ? QString::number(purchaseId) : invoiceNumber;
        const double sugar = stock(shop.f, shop.sugar);
        const double rice = stock(shop.f, shop.rice);
        const double balance = storedBalance(shop.f, shop.supplier);

        const auto result = await(shop.s.returnPurchase(purchaseId));
        VERIFY_DONE(result);
        QVERIFY(result.value().purchase.isReturn);
        // A full return gives back everything that was paid. What was still owed simply stops
        // being owed, so a purchase on credit refunds 0.
        QCOMPARE(result.value().refund, paid);
        QCOMPARE(stock(shop.f, shop.sugar), sugar - 10);
        QCOMPARE(stock(shop.f, shop.rice), rice - 10);
        const ItemMovement m = movements(shop.f, shop.rice).last();
        QCOMPARE(m.type(), QStringLiteral("purchase_return"));
        QCOMPARE(m.notes(),
                 std::optional<QString>(QStringLiteral("إرجاع فاتورة شراء #") + QString::number(purchaseId)));
        const QList<VaultTransaction> refunds = shop.entriesTitled(QStringLiteral("إرجاع فاتورة شراء"));
        QCOMPARE(refunds.size(), paid > 0 ? 1 : 0);
        if (paid > 0) {
            QCOMPARE(refunds.first().title(), QStringLiteral("إرجاع فاتورة شراء #") + key);
            QCOMPARE(refunds.first().amount(), paid);
            QCOMPARE(refunds.first().type(), QStringLiteral("purchase_return"));
            // Unlike the refund of a line return, this entry has no note.
            QVERIFY(!refunds.first().notes());
        }
        // The purchase no longer counts and the refund cancels its payment:
        // the balance falls by what was left unpaid.
        QCOMPARE(storedBalance(shop.f, shop.supplier), balance - (900 - paid));
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
        QVERIFY(stockOutOfStep(shop.f).isEmpty());

        // A second return is refused and changes nothing.
        const QStringList before = snapshot(shop.f);
        // The first return has set the return flag, and that gets a notice of its own instead of
        // the general one for purchases that cannot be returned.
        QCOMPARE(await(shop.s.returnPurchase(purchaseId)).refusedText(), refusal::kAlreadyReturned);
        QCOMPARE(snapshot(shop.f), before);
    }

    // After a line return of 3 of 10 the full return takes the 7 left and
    // refunds what is paid now; the line return made meanwhile stays.
    void fullReturnAfterALineReturn()
    {
        Shop shop;
        const auto bought = shop.example(900);
        const qint64 purchaseId = *bought.purchase.id;
        const double sugar = stock(shop.f, shop.sugar);
        // The 3 returned are worth 150 × 0.9 = 135. Nothing is owed, so 135 is refunded, and total
        // and paid both fall to 765.
        VERIFY_DONE(await(shop.s.returnPurchaseLine(*bought.items.first().id, 3)));
        const PurchaseModel afterLine = shop.stored(purchaseId);

        const auto result = await(shop.s.returnPurchase(purchaseId));
        VERIFY_DONE(result);
        QCOMPARE(stock(shop.f, shop.sugar), sugar - 10);
        // The refund is the 765 still counted as paid, not the 900 first paid; 135 has already
        // come back.
        QCOMPARE(result.value().refund, afterLine.amountPaid);
        const PurchaseModel after = shop.stored(purchaseId);
        // The full return leaves the figures of the header as the line return left them, as a
        // record of the purchase.
        QCOMPARE(after.total, afterLine.total);
        QCOMPARE(after.amountPaid, afterLine.amountPaid);
        // The returned quantity on the line stays 3 although all 10 have gone back. Read the
        // return flag of the purchase as well before taking 10 - 3 as goods still in stock.
        QCOMPARE(await(shop.s.getPurchaseItems(purchaseId)).first().returnedQuantity, 3.0);
        // Every money movement of the purchase cancels out.
        QCOMPARE(storedBalance(shop.f, shop.supplier), 0.0);
        // The payment of -900 and the refunds of 135 and 765 add up to 0.
        QCOMPARE(shop.f.scalar(QStringLiteral("SELECT SUM(amount) FROM vault_transactions")).toDouble(), 0.0);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    void fullReturnRefusals()
    {
        Shop shop;
        const auto bought = shop.example(0);
        // An id that no purchase has is told apart from one that exists but cannot be returned.
        QCOMPARE(await(shop.s.returnPurchase(99999)).refusedText(), refusal::kMissing);
        VERIFY_DONE(await(shop.s.cancelPurchase(*bought.purchase.id)));
        const QStringList before = snapshot(shop.f);
        // Refused as a line return of an archived purchase is.
        QCOMPARE(await(shop.s.returnPurchase(*bought.purchase.id)).refusedText(), refusal::kCannotReturn);
        QCOMPARE(snapshot(shop.f), before);
    }

    // ---- cancel and archive --------------------------------------------------------------
    void cancelTakesBackWhatIsLeft()
    {
        Shop shop;
        const auto bought = shop.example(900, QStringLiteral("C-3"));
        const qint64 purchaseId = *bought.purchase.id;
        const double sugar = stock(shop.f, shop.sugar);
        const double rice = stock(shop.f, shop.rice);
        // Refunds 180 and writes a second entry for this purchase, so the cancellation has two
        // entries to archive, not just the payment.
        VERIFY_DONE(await(shop.s.returnPurchaseLine(*bought.items.first().id, 4)));
        // An entry of another supplier with the same title stays.
        const qint64 other = datatest::insertPerson(shop.f, QStringLiteral("آخر"), codes::kSupplier, 0, -10);
        // It shares title and type with the payment of the purchase and differs in its person, so
        // picking out entries by title alone would archive it too.
        const qint64 foreign = datatest::insertEntry(
            shop.f,
            {.personId = other, .title = QStringLiteral("فاتورة شراء #C-3"), .amount = -10, .type = "purchase"});

        const auto result = await(shop.s.cancelPurchase(purchaseId));
        VERIFY_DONE(result);
        QVERIFY(result.value().purchase.isDeleted);
        QCOMPARE(stock(shop.f, shop.sugar), sugar - 10); // 4 by the line return, 6 now
        QCOMPARE(stock(shop.f, shop.rice), rice - 10);
        // The note of a cancellation carries the invoice number, where that of a full return
        // carries the id.
        QCOMPARE(movements(shop.f, shop.rice).last().notes(),
                 std::optional<QString>(QStringLiteral("حذف فاتورة شراء #C-3")));
        // Its payment and the refund of the line return are archived.
        QCOMPARE(count(shop.f, QStringLiteral("vault_transactions"), QStringLiteral("person_id = ? AND is_deleted = 0"),
                       {shop.supplier}),
                 0);
        // Both entries are still in the table: archiving sets the flag and deletes no row.
        QCOMPARE(count(shop.f, QStringLiteral("vault_transactions"), QStringLiteral("person_id = ?"), {shop.supplier}),
                 2);
        QCOMPARE(
            count(shop.f, QStringLiteral("vault_transactions"), QStringLiteral("id = ? AND is_deleted = 0"), {foreign}),
            1);
        QCOMPARE(storedBalance(shop.f, shop.supplier), 0.0);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
        QVERIFY(stockOutOfStep(shop.f).isEmpty());

        const QStringList before = snapshot(shop.f);
        // Cancelling twice must not take the goods out of stock again, so it is refused with its
        // own notice.
        QCOMPARE(await(shop.s.cancelPurchase(purchaseId)).refusedText(), refusal::kAlreadyCancelled);
        QCOMPARE(snapshot(shop.f), before);
        QCOMPARE(await(shop.s.cancelPurchase(99999)).refusedText(), refusal::kMissing);
    }

    // A purchase returned in full has no goods left in stock: archiving it
    // moves no stock, but archives its payment and refund.
    void cancelOfAReturnedPurchase()
    {
        Shop shop;
        // Partly paid, so that the full return writes a refund and there are both a payment and a
        // refund to archive.
        const auto bought = shop.example(500);
        const qint64 purchaseId = *bought.purchase.id;
        VERIFY_DONE(await(shop.s.returnPurchase(purchaseId)));
        const double sugar = stock(shop.f, shop.sugar);
        // Counts the movements of all products, so a movement written for any of them would show.
        const int moves = count(shop.f, QStringLiteral("item_movements"));
        // A returned purchase can still be archived, while an archived one can no longer be
        // returned.
        VERIFY_DONE(await(shop.s.cancelPurchase(purchaseId)));
        QCOMPARE(stock(shop.f, shop.sugar), sugar);
        QCOMPARE(count(shop.f, QStringLiteral("item_movements")), moves);
        QCOMPARE(count(shop.f, QStringLiteral("vault_transactions"), QStringLiteral("is_deleted = 0")), 0);
        QVERIFY(shop.stored(purchaseId).isDeleted);
        QCOMPARE(storedBalance(shop.f, shop.supplier), 0.0);
    }

    // A line whose product now bears another name, or was archived, moves
    // no stock in any of the three.
    void renamedOrArchivedProductMovesNoStock_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("line return") << "line";
        QTest::newRow("full return") << "full";
        QTest::newRow("cancel") << "cancel";
    }
    void renamedOrArchivedProductMovesNoStock()
    {
        QFETCH(QString, operation);
        Shop shop;
        const auto bought = shop.example(0);
        // Sugar stands for the renamed product and rice for the archived one. The full return and
        // the cancellation meet both; the line return touches only sugar, and so covers just the
        // new name.
        shop.f.exec(QStringLiteral("UPDATE products SET name = 'سكر ناعم' WHERE id = ?"), {shop.sugar});
        shop.f.exec(QStringLiteral("UPDATE products SET is_deleted = 1 WHERE id = ?"), {shop.rice});
        const double sugar = stock(shop.f, shop.sugar);
        const double rice = stock(shop.f, shop.rice);
        const qint64 purchaseId = *bought.purchase.id;
        WriteResult<dataops::PurchaseWritten> result;
        if (operation == QLatin1String("line"))
            result = await(shop.s.returnPurchaseLine(*bought.items.first().id, 2));
        else if (operation == QLatin1String("full"))
            result = await(shop.s.returnPurchase(purchaseId));
        else
            result = await(shop.s.cancelPurchase(purchaseId));
        // The operation still has to succeed: a product that no longer matches its line leaves the
        // stock step out and does not cause a refusal.
        VERIFY_DONE(result);
        QCOMPARE(stock(shop.f, shop.sugar), sugar);
        QCOMPARE(stock(shop.f, shop.rice), rice);
    }

    // ---- failures roll everything back ---------------------------------------------------------
    void failureHalfwayChangesNothing_data()
    {
        QTest::addColumn<QString>("operation");
        // Names the kind of write and the table that is made to fail. The rows go through the
        // writes of each operation, so that a failure is tried at different points of its
        // transaction.
        QTest::addColumn<QString>("refusing"); // "insert:<table>" or "update:<table>"
        QTest::newRow("full return, a movement") << "full"
                                                 << "insert:item_movements";
        QTest::newRow("full return, the refund") << "full"
                                                 << "insert:vault_transactions";
        QTest::newRow("full return, the return flag") << "full"
                                                      << "update:purchases";
        QTest::newRow("full return, the balance") << "full"
                                                  << "update:persons";
        QTest::newRow("line return, a movement") << "line"
                                                 << "insert:item_movements";
        // This write takes place only if something is refunded: with 800 paid, 180 of goods leave
        // 80 to refund. With 300 paid the debt would absorb it all, no entry would be inserted and
        // the row would not fail as expected.
        QTest::newRow("line return, the refund") << "line"
                                                 << "insert:vault_transactions";
        QTest::newRow("line return, the header") << "line"
                                                 << "update:purchases";
        QTest::newRow("line return, the balance") << "line"
                                                  << "update:persons";
        QTest::newRow("cancel, a movement") << "cancel"
                                            << "insert:item_movements";
        // A cancellation changes the entries already there and adds none, so the write to refuse
        // is an update, where for the two returns it is an insert.
        QTest::newRow("cancel, the entries") << "cancel"
                                             << "update:vault_transactions";
        QTest::newRow("cancel, the archive flag") << "cancel"
                                                  << "update:purchases";
        QTest::newRow("cancel, the balance") << "cancel"
                                             << "update:persons";
    }
    void failureHalfwayChangesNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, refusing);
        Shop shop;
        // Paid 800 of 900: every operation writes a refund or archives the
        // payment, and moves the balance (100 owed).
        const auto bought = shop.example(800);
        const qint64 purchaseId = *bought.purchase.id;
        // Taken before the failure is set up, with the purchase complete, so it is the state that
        // the rollback has to restore.
        const QStringList before = snapshot(shop.f);
        // The part after the colon is the table. Any kind other than insert is treated as an
        // update below.
        const QString table = refusing.section(QLatin1Char(':'), 1);
        if (refusing.startsWith(QLatin1String("insert")))
            datatest::failInsertsInto(shop.f, table);
        else
            failUpdatesOf(shop.f, table);

        WriteResult<dataops::PurchaseWritten> result;
        if (operation == QLatin1String("full"))
            result = await(shop.s.returnPurchase(purchaseId));
        else if (operation == QLatin1String("line"))
            result = await(shop.s.returnPurchaseLine(*bought.items.first().id, 4));
        else
            result = await(shop.s.cancelPurchase(purchaseId));
        // Failed is an outcome apart from refused: the operation was allowed and began, and the
        // database then stopped it. A refusal here would mean that the write under test was never
        // reached.
        QVERIFY2(result.isFailed(), qPrintable(testsupport::writeResultText(result)));
        // The text has to contain this word, so that an error from some other cause does not pass
        // for the one set up above.
        QVERIFY2(result.failedText().contains(QStringLiteral("refused")), qPrintable(result.failedText()));
        QCOMPARE(snapshot(shop.f), before);
    }
};

MERVATO_TEST_MAIN(TestDataPurchaseReturns)
#include "tst_data_purchase_returns.moc"
