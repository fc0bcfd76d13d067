// Purchases and their lines, the clean-up of a purchase's payment entries,
// and the recording of a whole purchase in one transaction, through the real
// data service on a fresh database file.
#include "invoice_test_helpers.h"
#include "services/data/ops_purchases.h"

using namespace mervato;
using namespace invoicetest;
using datatest::await;

namespace {

// Returns a header without an id, dated day(4). The payment type follows from paid alone: 0 or
// below gives credit, and anything above gives cash, so header(180, 100, 3) counts as cash
// although 80 is still owed.
PurchaseModel header(double total, double paid, std::optional<qint64> supplier)
{
    PurchaseModel p;
    p.date = day(4);
    p.total = total;
    p.amountPaid = paid;
    p.supplierId = supplier;
    p.paymentType = paid <= 0 ? codes::kPaymentCredit : codes::kPaymentCash;
    return p;
}

PurchaseItemModel boughtLine(const QString& name, double quantity, double cost, bool isSubUnit = false)
{
    PurchaseItemModel line;
    line.productName = name;
    line.quantity = quantity;
    line.costPrice = cost;
    line.salePrice = 9;
    line.salePriceWholesale = 8;
    line.salePriceHalfWholesale = 8.5;
    line.isSubUnit = isSubUnit;
    return line;
}

// A cart line for a stored product (its record, as the purchase sheet holds it).
dataops::PurchaseLine lineFor(testsupport::ServiceFixture& f, qint64 productId, double quantity, double cost,
                              bool isSubUnit = false)
{
    // The record is read when the helper is called, so the returned line holds a snapshot. Changes
    // made to the product afterwards, by SQL or by an earlier line of the same purchase, do not
    // show in it.
    const ProductModel stored = product(f, productId);
    return {boughtLine(stored.name, quantity, cost, isSubUnit), stored};
}

// Writes the row with plain SQL, which lets a test choose the id and keep blanks around the
// invoice number. A missing supplier is bound as an invalid QVariant and so becomes NULL. The
// total of 100 and the count of 1 are fixed filler.
void insertPurchaseWithId(testsupport::ServiceFixture& f, qint64 id, std::optional<qint64> supplier,
                          const std::optional<QString>& invoiceNumber, int onDay)
{
    f.exec(QStringLiteral("INSERT INTO purchases (id, date, total, items_count, supplier_id, invoice_number) "
                          "VALUES (?, ?, 100, 1, ?, ?)"),
           {id, datatest::dateSeconds(onDay), supplier ? QVariant::fromValue<qlonglong>(*supplier) : QVariant(),
            datatest::opt(invoiceNumber)});
}

} // namespace

// Qt Test runs each private slot as a test, and one with a partner named with _data once for each
// row of that partner. QFETCH finds a column by its name and type, so both must agree in the two
// functions. Every test body builds its own fixture, so no row depends on what an earlier one
// stored.
class TestDataPurchases : public QObject {
    Q_OBJECT

private slots:
    // ---- reads and plain writes ------------------------------------------------
    void listsFilterAndOrder_data()
    {
        QTest::addColumn<bool>("includeDeleted");
        QTest::addColumn<std::optional<qint64>>("supplier");
        QTest::addColumn<QStringList>("expected");
        // Newest day first, and on the same day the later insert first: p4 and p3 both lie on day
        // 3. The return from day 1 stays in the list and comes last.
        QTest::newRow("live, returns included") << false << std::optional<qint64>() << QStringList{"p4", "p3", "r"};
        // Supplier 1 also owns "gone", which must stay out because it is archived: the supplier
        // filter does not switch off the archive filter.
        QTest::newRow("one supplier") << false << std::optional<qint64>(1) << QStringList{"p3"};
        QTest::newRow("archived too") << true << std::optional<qint64>() << QStringList{"p4", "p3", "gone", "r"};
    }
    void listsFilterAndOrder()
    {
        QFETCH(bool, includeDeleted);
        QFETCH(std::optional<qint64>, supplier);
        QFETCH(QStringList, expected);
        testsupport::ServiceFixture f;
        using datatest::PurchaseRow;
        datatest::insertPurchase(
            f, PurchaseRow{.supplierId = 2, .isReturn = true, .invoiceNumber = QStringLiteral("r"), .day = 1});
        datatest::insertPurchase(
            f, PurchaseRow{.supplierId = 1, .isDeleted = true, .invoiceNumber = QStringLiteral("gone"), .day = 2});
        // Stored before p4 with the same day, so that only the order of insertion can put p4 ahead
        // of it.
        datatest::insertPurchase(f, PurchaseRow{.supplierId = 1, .invoiceNumber = QStringLiteral("p3"), .day = 3});
        datatest::insertPurchase(f, PurchaseRow{.supplierId = 2, .invoiceNumber = QStringLiteral("p4"), .day = 3});
        QStringList got;
        for (const PurchaseModel& p : await(f.database->getPurchases(includeDeleted, supplier)))
            got << p.invoiceNumber.value_or(QString());
        QCOMPARE(got, expected);
    }

    void addPurchaseWritesTheHeader()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        PurchaseModel p = header(180, 100, 3);
        p.discount = 20;
        p.itemsCount = 2;
        // The blanks are there to be trimmed: the number is read back below as "INV-1".
        p.invoiceNumber = QStringLiteral(" INV-1 ");
        p.notes = QStringLiteral("ملاحظة");
        p.paymentMethod = QStringLiteral("تحويل");
        p.syncId = QStringLiteral("purchase-sync");
        p.isDeleted = true; // ignored
        const PurchaseModel stored = testsupport::doneValue(await(s.addPurchase(p)));
        QVERIFY(stored.id);
        // The row is read again instead of checking the returned model, so the comparisons show
        // what reached the database. The id was checked just before, as it is dereferenced here.
        const PurchaseModel back = *await(s.getPurchase(*stored.id));
        QCOMPARE(back.total, 180.0);
        QCOMPARE(back.discount, 20.0);
        QCOMPARE(back.amountPaid, 100.0);
        QCOMPARE(back.itemsCount, qint64(2));
        QCOMPARE(back.supplierId, std::optional<qint64>(3));
        QCOMPARE(back.invoiceNumber, std::optional<QString>(QStringLiteral("INV-1")));
        QCOMPARE(back.notes, p.notes);
        QCOMPARE(back.paymentMethod, p.paymentMethod);
        QCOMPARE(back.syncId, p.syncId);
        QVERIFY(!back.isDeleted);

        // A failed insert reaches the caller as a failure.
        datatest::failInsertsInto(f, QStringLiteral("purchases"));
        // Looking for the word "refused" ties the failure to the blocked insert; a failure for
        // some other cause would not pass.
        QVERIFY(await(s.addPurchase(header(1, 0, 3))).failedText().contains(QStringLiteral("refused")));
    }

    // A line bought by the larger unit keeps its flag and its factor, so that
    // an edit later takes back the right number of pieces.
    void linesKeepTheirUnit()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // The factor is given on the product only; none of the lines below carries one, so what is
        // stored with a line must be looked up through its product.
        addProduct(f, {.name = QStringLiteral("زيت"), .factor = 12});
        PurchaseItemModel big = boughtLine(QStringLiteral("زيت"), 2, 120, true);
        big.purchaseId = 1;
        big.barcode = QStringLiteral("6221");
        DATA_INSERT(big, s.addPurchaseItem(big));
        PurchaseItemModel small = boughtLine(QStringLiteral("زيت"), 5, 10);
        small.purchaseId = 1;
        DATA_INSERT(small, s.addPurchaseItem(small));
        // No product of this name exists. The larger-unit flag is set on purpose, to show which
        // factor is used when there is nothing to look up.
        PurchaseItemModel unknown = boughtLine(QStringLiteral("غير مخزن"), 1, 10, true);
        unknown.purchaseId = 1;
        DATA_INSERT(unknown, s.addPurchaseItem(unknown));

        const QList<PurchaseItem> stored = rows<PurchaseItem>(f);
        QCOMPARE(stored.size(), 3);
        QVERIFY(stored.at(0).isSubUnit());
        QCOMPARE(stored.at(0).conversionFactor(), qint64(12));
        QCOMPARE(stored.at(0).barcode(), std::optional<QString>(QStringLiteral("6221")));
        QVERIFY(!stored.at(1).isSubUnit());
        QCOMPARE(stored.at(1).conversionFactor(), qint64(1));
        // Without a stored product the factor falls back to 1, even though the line was flagged as
        // the larger unit.
        QCOMPARE(stored.at(2).conversionFactor(), qint64(1));

        const QList<PurchaseItemModel> back = await(s.getPurchaseItems(1));
        QCOMPARE(back.size(), 3);
        QVERIFY(back.at(0).isSubUnit);
        // The barcode is in the table, as checked above, but getPurchaseItems does not return it.
        QVERIFY(!back.at(0).barcode);
        QCOMPARE(back.at(0).salePriceHalfWholesale, 8.5);
        QVERIFY(!back.at(1).isSubUnit);

        // Inserts are blocked only now, after the three lines have been stored and read.
        datatest::failInsertsInto(f, QStringLiteral("purchase_items"));
        PurchaseItemModel refused = boughtLine(QStringLiteral("زيت"), 1, 1);
        const auto added = await(s.addPurchaseItem(refused));
        QVERIFY(added.isFailed() && added.failedText().contains(QStringLiteral("refused")));
        QVERIFY(!added.isDone());
    }

    void headerUpdatesArchiveAndReturns()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        PurchaseModel p = testsupport::doneValue(await(s.addPurchase(header(100, 0, 1))));
        // Remembered from the row before p.syncId is overwritten, as the value to compare with
        // after the update.
        const std::optional<QString> syncId = await(s.getPurchase(*p.id))->syncId;
        p.total = 70;
        p.supplierId = 2;
        // An invoice number of blanks only is stored as none, which the check on
        // back.invoiceNumber shows.
        p.invoiceNumber = QStringLiteral("  ");
        // The sync id and the archive flag are changed to show that updatePurchase writes neither:
        // the old sync id and a live purchase are expected back. Archiving goes through
        // deletePurchase.
        p.syncId = QStringLiteral("changed");
        p.isDeleted = true;
        VERIFY_DONE(await(s.updatePurchase(p)));
        PurchaseModel back = *await(s.getPurchase(*p.id));
        QCOMPARE(back.total, 70.0);
        QCOMPARE(back.supplierId, std::optional<qint64>(2));
        QVERIFY(!back.invoiceNumber);
        QCOMPARE(back.syncId, syncId);
        QVERIFY(!back.isDeleted);

        PurchaseModel noId = p;
        noId.id.reset();
        noId.total = 1;
        // An update without an id reports success but changes nothing: the total stays at 70 and
        // does not become 1.
        VERIFY_DONE(await(s.updatePurchase(noId)));
        QCOMPARE(await(s.getPurchase(*p.id))->total, 70.0);

        // Deleting a purchase only archives it. The row can still be marked as a return
        // afterwards, and getPurchase still finds it with both flags set.
        VERIFY_DONE(await(s.deletePurchase(*p.id)));
        VERIFY_DONE(await(s.markPurchaseAsReturn(*p.id)));
        // An id that does not exist is no error either; the call still reports done.
        VERIFY_DONE(await(s.deletePurchase(999)));
        back = *await(s.getPurchase(*p.id));
        QVERIFY(back.isDeleted && back.isReturn);

        PurchaseItemModel item = boughtLine(QStringLiteral("زيت"), 5, 10);
        item.purchaseId = *p.id;
        // The next call dereferences item.id, which boughtLine leaves unset, so the line has to be
        // inserted first.
        DATA_INSERT(item, s.addPurchaseItem(item));
        VERIFY_DONE(await(s.updatePurchaseItemReturnQuantity(*item.id, 3)));
        QCOMPARE(await(s.getPurchaseItems(*p.id)).first().returnedQuantity, 3.0);
    }

    // ---- payment entries of one purchase -----------------------------------------
    void paymentEntriesOfAPurchase_data()
    {
        QTest::addColumn<bool>("includeRefunds");
        QTest::addColumn<bool>("softDelete");
        QTest::addColumn<bool>("withSupplier");
        QTest::addColumn<QString>("touched"); // letters of the entries archived or removed
        // Entry e is a partial return and stays even when refunds are included. Entries f and g
        // stay because they belong to another person or to nobody.
        QTest::newRow("archive payments and refunds") << true << true << true << "abcdh";
        // Without refunds, c and d drop out of the set; the payments a and b and the already
        // archived h remain.
        QTest::newRow("archive payments only") << false << true << true << "abh";
        QTest::newRow("remove payments for good") << false << false << true << "abh";
        // A purchase without supplier matches only entries without a person. Refunds are included
        // here too, but c and d carry person 1 and so stay.
        QTest::newRow("no supplier: only entries without person") << true << false << false << "g";
    }
    void paymentEntriesOfAPurchase()
    {
        QFETCH(bool, includeRefunds);
        QFETCH(bool, softDelete);
        QFETCH(bool, withSupplier);
        QFETCH(QString, touched);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // The number is stored with blanks around it while the titles hold "#INV-9", so the match
        // has to work on the trimmed number.
        insertPurchaseWithId(f, 12, withSupplier ? std::optional<qint64>(1) : std::nullopt, QStringLiteral(" INV-9 "),
                             1);
        using datatest::EntryRow;
        const std::optional<qint64> one = 1;
        // Entries a and c name the purchase by its invoice number, b and d by its id, and both
        // forms must match. b also has text after the id, and c has blanks around its title. e is
        // a partial return, f belongs to person 2, g to nobody, and h is archived from the start.
        const QList<std::pair<QChar, EntryRow>> entries = {
            {'a',
             EntryRow{
                 .personId = one, .title = QStringLiteral("فاتورة شراء #INV-9"), .amount = -50, .type = "purchase"}},
            {'b',
             EntryRow{
                 .personId = one, .title = QStringLiteral("فاتورة شراء #12 - دفعة"), .amount = -10, .type = "payment"}},
            {'c', EntryRow{.personId = one, .title = QStringLiteral("  إرجاع فاتورة شراء #INV-9 "), .amount = 40}},
            {'d', EntryRow{.personId = one, .title = QStringLiteral("إرجاع فاتورة شراء #12"), .amount = 5}},
            {'e',
             EntryRow{.personId = one,
                      .title = QStringLiteral("مرتجع جزئي (نقد) - فاتورة شراء #INV-9 - ملاحظة"),
                      .amount = 5}},
            {'f',
             EntryRow{.personId = 2, .title = QStringLiteral("فاتورة شراء #INV-9"), .amount = -50, .type = "purchase"}},
            {'g', EntryRow{.title = QStringLiteral("فاتورة شراء #12"), .amount = -50, .type = "purchase"}},
            {'h',
             EntryRow{.personId = one,
                      .title = QStringLiteral("فاتورة شراء #12"),
                      .amount = -5,
                      .type = "purchase",
                      .isDeleted = true}},
        };
        QHash<QChar, qint64> ids;
        for (const auto& [letter, row] : entries)
            ids.insert(letter, datatest::insertEntry(f, row));

        // The supplier passed in is the one on the purchase row, or none for both. The id 12 is
        // passed next to the number because titles may use either.
        VERIFY_DONE(await(s.deletePurchaseVaultTransactions(includeRefunds, QStringLiteral(" INV-9 "), 12, softDelete,
                                                            withSupplier ? std::optional<qint64>(1) : std::nullopt)));
        for (const auto& [letter, row] : entries) {
            const QList<VaultTransaction> found =
                rows<VaultTransaction>(f, QStringLiteral("id = ?"), {ids.value(letter)});
            const bool hit = touched.contains(letter);
            // When entries are removed for good the row must be gone, and that includes h, which
            // was archived before the call.
            if (hit && !softDelete) {
                QVERIFY2(found.isEmpty(), qPrintable(QString(letter)));
                continue;
            }
            QVERIFY2(found.size() == 1, qPrintable(QString(letter)));
            // An entry that was not touched keeps the flag it had. In the row without supplier, h
            // is no hit and is still archived.
            QCOMPARE(found.first().isDeleted(), hit || row.isDeleted);
            // An archived entry that matches is written again.
            QCOMPARE(bool(found.first().updatedAt()), hit);
        }
    }

    // Two purchases of one supplier named alike ("#12" is purchase 12 and
    // the purchase whose invoice number is 12): a payment is only removed
    // when it cannot be the other purchase's, told apart by its date.
    void paymentOfAnotherPurchaseIsKept_data()
    {
        QTest::addColumn<int>("ownDay");
        QTest::addColumn<int>("otherDay");
        QTest::addColumn<bool>("otherSameSupplier");
        QTest::addColumn<int>("removed");
        // Both entries bear the same title and person. The one from day 2 fits purchase 12, the
        // one from day 5 fits purchase 13, so only the first is removed.
        QTest::newRow("dates tell them apart") << 2 << 5 << true << 1;
        // With equal dates nothing shows which entry belongs to which purchase, so neither is
        // removed, not even the one that is really purchase 12's.
        QTest::newRow("same date: both kept") << 2 << 2 << true << 0;
        // Here the other purchase and its entry belong to supplier 2, so the person separates them
        // and the equal date does no harm.
        QTest::newRow("the other is another supplier's") << 2 << 2 << false << 1;
    }
    void paymentOfAnotherPurchaseIsKept()
    {
        QFETCH(int, ownDay);
        QFETCH(int, otherDay);
        QFETCH(bool, otherSameSupplier);
        QFETCH(int, removed);
        testsupport::ServiceFixture f;
        // Purchase 12 has no invoice number, so its id stands in the title. Purchase 13 has the
        // invoice number "12", which leads to the very same title.
        insertPurchaseWithId(f, 12, 1, std::nullopt, ownDay);
        insertPurchaseWithId(f, 13, otherSameSupplier ? 1 : 2, QStringLiteral("12"), otherDay);
        const qint64 own = datatest::insertEntry(f,
                                                 {.personId = 1,
                                                  .title = QStringLiteral("فاتورة شراء #12"),
                                                  .amount = -40,
                                                  .type = "purchase",
                                                  .day = ownDay});
        const qint64 other = datatest::insertEntry(f,
                                                   {.personId = otherSameSupplier ? 1 : 2,
                                                    .title = QStringLiteral("فاتورة شراء #12"),
                                                    .amount = -70,
                                                    .type = "purchase",
                                                    .day = otherDay});
        // No invoice number is passed, so the id alone names the purchase, and entries are removed
        // for good, which lets the checks simply count rows.
        VERIFY_DONE(await(f.database->deletePurchaseVaultTransactions(false, std::nullopt, 12, false, 1)));
        QCOMPARE(count(f, QStringLiteral("vault_transactions")), 2 - removed);
        // The other purchase's entry must survive in all three rows; only the purchase's own entry
        // may go.
        QCOMPARE(count(f, QStringLiteral("vault_transactions"), QStringLiteral("id = ?"), {other}), 1);
        QCOMPARE(count(f, QStringLiteral("vault_transactions"), QStringLiteral("id = ?"), {own}), 1 - removed);
    }

    // ---- recording a whole purchase ------------------------------------------------
    // A stored product is stocked and its cost averaged; a product the shop
    // did not have yet ("new") is created holding what was bought, in pieces.
    void recordPurchaseStocksEachProduct_data()
    {
        // Old and new stock are in pieces and both product costs are per piece, while quantity and
        // cost are in the unit bought. With bigUnit the quantity is multiplied by the factor and
        // the cost divided by it.
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<double>("oldStock");
        QTest::addColumn<double>("oldCost");
        QTest::addColumn<qint64>("factor");
        QTest::addColumn<bool>("bigUnit");
        QTest::addColumn<double>("quantity");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("newStock");
        QTest::addColumn<double>("newCost");
        // The average is weighted by stock: (10 * 5 + 10 * 8) / 20 = 6.5.
        QTest::newRow("averaged over the old stock")
            << false << 10.0 << 5.0 << qint64(1) << false << 10.0 << 8.0 << 20.0 << 6.5;
        QTest::newRow("no old stock: the new cost")
            << false << 0.0 << 5.0 << qint64(1) << false << 4.0 << 8.0 << 4.0 << 8.0;
        // Stock becomes -3 + 4 = 1. Weighing in the negative stock would give (-15 + 32) / 1 = 17,
        // so the old stock is left out of the average and the cost is simply 8.
        QTest::newRow("negative old stock: the new cost")
            << false << -3.0 << 5.0 << qint64(1) << false << 4.0 << 8.0 << 1.0 << 8.0;
        // 2 cartons are 2 * 12 = 24 pieces, and 120 a carton is 10 a piece.
        QTest::newRow("two cartons of 12") << false << 0.0 << 5.0 << qint64(12) << true << 2.0 << 120.0 << 24.0 << 10.0;
        // The carton cost is converted before averaging: 144 / 12 = 12 a piece, then (12 * 8 + 12
        // * 12) / 24 = 10.
        QTest::newRow("a carton on 12 pieces")
            << false << 12.0 << 8.0 << qint64(12) << true << 1.0 << 144.0 << 24.0 << 10.0;
        QTest::newRow("new: two cartons of 12")
            << true << 0.0 << 0.0 << qint64(12) << true << 2.0 << 120.0 << 24.0 << 10.0;
        // The product has a factor of 12, but the line was bought in pieces, so neither the 5 nor
        // the cost of 3 is converted.
        QTest::newRow("new: pieces of a carton product")
            << true << 0.0 << 0.0 << qint64(12) << false << 5.0 << 3.0 << 5.0 << 3.0;
        QTest::newRow("new: larger unit with a factor of 1")
            << true << 0.0 << 0.0 << qint64(1) << true << 3.0 << 4.0 << 3.0 << 4.0;
    }
    void recordPurchaseStocksEachProduct()
    {
        QFETCH(bool, isNew);
        QFETCH(double, oldStock);
        QFETCH(double, oldCost);
        QFETCH(qint64, factor);
        QFETCH(bool, bigUnit);
        QFETCH(double, quantity);
        QFETCH(double, cost);
        QFETCH(double, newStock);
        QFETCH(double, newCost);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("المورد"), codes::kSupplier);
        const QString name = QStringLiteral("زيت");
        dataops::PurchaseLine bought;
        if (isNew) {
            // The purchase sheet's record of a product typed in there.
            ProductModel fresh;
            fresh.name = name;
            fresh.conversionFactor = factor;
            fresh.subUnitName = factor > 1 ? std::optional<QString>(QStringLiteral("كرتونة")) : std::nullopt;
            bought = {boughtLine(name, quantity, cost, bigUnit), fresh};
        } else {
            // The old sale price of 7 differs from the 9 on the line, so the price check below
            // shows that the purchase replaced it.
            const qint64 stored =
                addProduct(f, {.name = name, .stock = oldStock, .cost = oldCost, .price = 7, .factor = factor});
            bought = lineFor(f, stored, quantity, cost, bigUnit);
        }

        const auto recorded =
            testsupport::doneValue(await(s.recordPurchase(header(quantity * cost, 0, supplier), {bought})));
        const qint64 purchaseId = *recorded.purchase.id;
        const QList<Product> named = rows<Product>(f, QStringLiteral("name = ?"), {name});
        // Exactly one product may bear the name: a stored one is reused and a new one is created
        // once.
        QCOMPARE(named.size(), 1);
        const qint64 oil = named.first().id();
        const ProductModel after = product(f, oil);
        QCOMPARE(after.stock, newStock);
        QCOMPARE(after.costPrice, newCost);
        QCOMPARE(after.conversionFactor, factor);
        QCOMPARE(after.price, 9.0);
        QCOMPARE(after.priceWholesale, 8.0);
        QCOMPARE(after.priceHalfWholesale, 8.5);
        QCOMPARE(after.supplierId, std::optional(supplier));
        const QList<ItemMovement> moves = movements(f, oil);
        // A stored product already has one movement before the purchase, even with an old stock of
        // 0. A new product starts with the purchase movement alone, so its stock is not recorded a
        // second time as opening stock.
        QCOMPARE(moves.size(), isNew ? 1 : 2);
        const ItemMovement m = moves.last();
        QCOMPARE(m.type(), QStringLiteral("purchase"));
        // Movements count pieces: a carton on 12 pieces gives 24 - 12 = 12, not 1.
        QCOMPARE(m.quantity(), newStock - oldStock);
        QCOMPARE(m.notes(), std::optional<QString>(QStringLiteral("فاتورة شراء #") + QString::number(purchaseId)));
        QCOMPARE(m.referenceId(), std::optional(purchaseId));
        // The movement carries the product's cost after averaging, not the price paid: 6.5 in the
        // first row, where the line cost 8.
        QCOMPARE(m.price(), std::optional(newCost));
        const PurchaseItem line = rows<PurchaseItem>(f).first();
        QCOMPARE(line.isSubUnit(), bigUnit);
        // The line stores the factor that applied to it, so pieces of a product with factor 12 are
        // stored with 1.
        QCOMPARE(line.conversionFactor(), bigUnit ? factor : qint64(1));
        QCOMPARE(line.purchaseId(), purchaseId);
        QVERIFY(stockOutOfStep(f).isEmpty());
    }

    // Each line builds on the product as the lines before it left it.
    void twoLinesOfOneProduct()
    {
        testsupport::ServiceFixture f;
        const qint64 oil = addProduct(f, {.name = QStringLiteral("زيت"), .stock = 10, .cost = 5});
        // Both lines are built before the purchase is recorded, so both snapshots show a stock of
        // 10 and a cost of 5. The second line must not be worked out from its own.
        VERIFY_DONE(await(f.database->recordPurchase(header(135, 0, std::nullopt),
                                                     {lineFor(f, oil, 10, 8), lineFor(f, oil, 5, 11)})));
        QCOMPARE(stock(f, oil), 25.0);
        // The first line gives (50 + 80) / 20 = 6.5, the second (6.5 * 20 + 11 * 5) / 25 = 7.4.
        // Using the second line's snapshot would give (50 + 55) / 15 = 7.
        QCOMPARE(product(f, oil).costPrice, (6.5 * 20 + 11 * 5) / 25);
        QCOMPARE(movements(f, oil).size(), 3);
    }

    // Lines are matched to stored products by name, blanks and letter case
    // aside; an unknown name becomes a new product holding what was bought.
    void productsFoundByNameOrCreated()
    {
        testsupport::ServiceFixture f;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("المورد"), codes::kSupplier);
        const qint64 tea = addProduct(f, {.name = QStringLiteral("Green Tea"), .stock = 2, .cost = 4});
        ProductModel fresh;
        fresh.name = QStringLiteral("بن يمني");
        fresh.category = QStringLiteral("مشروبات");
        fresh.unit = QStringLiteral("كيس");
        fresh.barcode = QStringLiteral("777");
        // The first line comes with an empty product record, so the stored tea can only be found
        // through the name on the line itself.
        const QList<dataops::PurchaseLine> lines = {
            {boughtLine(QStringLiteral("  green tea "), 3, 4), ProductModel{}},
            {boughtLine(QStringLiteral("بن يمني"), 6, 30), fresh},
        };
        const auto recorded =
            testsupport::doneValue(await(f.database->recordPurchase(header(192, 0, supplier), lines)));
        QCOMPARE(stock(f, tea), 5.0);
        // Only the unknown name adds a product; the tea line adds its 3 to the stored 2.
        QCOMPARE(count(f, QStringLiteral("products")), 2);
        const Product coffee = rows<Product>(f, QStringLiteral("name = ?"), {QStringLiteral("بن يمني")}).first();
        QCOMPARE(coffee.stock(), 6.0);
        QCOMPARE(coffee.costPrice(), 30.0);
        QCOMPARE(coffee.price(), 9.0);
        QCOMPARE(coffee.supplierId(), std::optional(supplier));
        QCOMPARE(coffee.barcode(), std::optional<QString>(QStringLiteral("777")));
        QCOMPARE(count(f, QStringLiteral("categories"), QStringLiteral("name = ? AND type = 'product'"),
                       {QStringLiteral("مشروبات")}),
                 1);
        const QList<ItemMovement> moves = movements(f, coffee.id());
        QCOMPARE(moves.size(), 1);
        QCOMPARE(moves.first().type(), QStringLiteral("purchase"));
        QCOMPARE(moves.first().quantity(), 6.0);
        QCOMPARE(moves.first().referenceId(), recorded.purchase.id);
        QVERIFY(stockOutOfStep(f).isEmpty());
    }

    // A line whose product was archived meanwhile stocks a new product of
    // that name instead of the archived row; a factor of 0 or below counts
    // as 1 and is stored as 1 on a new product.
    void archivedProductOrBadFactor()
    {
        testsupport::ServiceFixture f;
        const qint64 old = addProduct(f, {.name = QStringLiteral("زيت"), .stock = 5, .cost = 10, .factor = 6});
        // Taken before the product is archived, so the line still holds the record of a live
        // product, as a sheet left open would.
        const dataops::PurchaseLine stale = lineFor(f, old, 2, 12);
        f.exec(QStringLiteral("UPDATE products SET is_deleted = 1 WHERE id = ?"), {old});
        const qint64 zero = addProduct(f, {.name = QStringLiteral("سمن"), .stock = 4, .cost = 10});
        // Set by SQL once the product exists; lineFor reads the 0 further down, when the lines are
        // put together.
        f.exec(QStringLiteral("UPDATE products SET conversion_factor = 0 WHERE id = ?"), {zero});
        ProductModel fresh;
        fresh.name = QStringLiteral("خل");
        fresh.conversionFactor = -2;
        VERIFY_DONE(await(f.database->recordPurchase(
            header(100, 0, std::nullopt),
            {stale, lineFor(f, zero, 3, 10, true), {boughtLine(QStringLiteral("خل"), 2, 5, true), fresh}})));
        QCOMPARE(stock(f, old), 5.0);
        // The archived row has the same name, so the filter on is_deleted is needed to find the
        // new one.
        const QList<Product> oils =
            rows<Product>(f, QStringLiteral("name = ? AND is_deleted = 0"), {QStringLiteral("زيت")});
        QCOMPARE(oils.size(), 1);
        QCOMPARE(oils.first().stock(), 2.0);
        QVERIFY(oils.first().id() != old);
        // 4 + 3 * 1 = 7. Multiplying by the stored factor of 0 would have left the stock at 4.
        QCOMPARE(stock(f, zero), 7.0);
        const Product vinegar = rows<Product>(f, QStringLiteral("name = ?"), {QStringLiteral("خل")}).first();
        // With the factor taken as 1 the 2 units are 2 pieces; the raw -2 would have made the
        // stock -4.
        QCOMPARE(vinegar.stock(), 2.0);
        QCOMPARE(vinegar.conversionFactor(), qint64(1));
        QVERIFY(stockOutOfStep(f).isEmpty());
    }

    void recordPurchasePaysAndRebuildsTheBalance_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("invoiceNumber");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("entries");
        // Empty text in the number or method column means that the field is left unset on the
        // purchase.
        QTest::newRow("cash with invoice number") << 180.0 << "B-3"
                                                  << "نقداً" << 1;
        QTest::newRow("partial without number") << 100.0 << ""
                                                << "" << 1;
        // A payment method is given here too, but with nothing paid no entry may be written.
        QTest::newRow("credit") << 0.0 << ""
                                << "نقداً" << 0;
    }
    void recordPurchasePaysAndRebuildsTheBalance()
    {
        QFETCH(double, paid);
        QFETCH(QString, invoiceNumber);
        QFETCH(QString, method);
        QFETCH(int, entries);
        testsupport::ServiceFixture f;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("المورد"), codes::kSupplier, 50, 50);
        const qint64 oil = addProduct(f, {.name = QStringLiteral("زيت")});
        PurchaseModel p = header(180, paid, supplier);
        if (!invoiceNumber.isEmpty())
            p.invoiceNumber = invoiceNumber;
        if (!method.isEmpty())
            p.paymentMethod = method;
        const auto recorded = testsupport::doneValue(await(f.database->recordPurchase(p, {lineFor(f, oil, 18, 10)})));
        // Without an invoice number the purchase's new id takes its place, so the expected text
        // can only be put together after recording.
        const QString key = invoiceNumber.isEmpty() ? QString::number(*recorded.purchase.id) : invoiceNumber;
        const QList<VaultTransaction> vault = rows<VaultTransaction>(f);
        QCOMPARE(vault.size(), entries);
        if (entries) {
            QCOMPARE(vault.first().title(), QStringLiteral("فاتورة شراء #") + key);
            // Money paid to the supplier leaves the vault, so the entry is negative, and it holds
            // the amount paid, not the total: -100 for the partial payment.
            QCOMPARE(vault.first().amount(), -paid);
            QCOMPARE(vault.first().type(), QStringLiteral("purchase"));
            QCOMPARE(vault.first().personId(), std::optional(supplier));
            QCOMPARE(vault.first().date(), day(4));
            // The notes name the payment method and stay empty when there is none.
            QCOMPARE(vault.first().notes(),
                     method.isEmpty() ? std::nullopt
                                      : std::optional<QString>(QStringLiteral("طريقة السداد: ") + method));
        }
        QCOMPARE(movements(f, oil).last().notes(), std::optional<QString>(QStringLiteral("فاتورة شراء #") + key));
        // The unpaid part is added to the starting 50: paying 180 leaves 50, paying 100 gives 130,
        // and paying nothing gives 230.
        QCOMPARE(storedBalance(f, supplier), 50 + 180 - paid);
        QVERIFY(balancesOutOfStep(f).isEmpty());
    }

    void recordPurchaseIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("refusingTable");
        // Each row blocks inserts into one table that this purchase has to write to, so the
        // recording breaks off at a different step each time.
        QTest::newRow("a line") << "purchase_items";
        QTest::newRow("a movement") << "item_movements";
        QTest::newRow("a new product") << "products";
        QTest::newRow("the payment entry") << "vault_transactions";
    }
    void recordPurchaseIsAllOrNothing()
    {
        QFETCH(QString, refusingTable);
        testsupport::ServiceFixture f;
        const qint64 supplier = datatest::insertPerson(f, QStringLiteral("المورد"), codes::kSupplier, 0, 0);
        const qint64 oil = addProduct(f, {.name = QStringLiteral("زيت"), .stock = 10, .cost = 5, .price = 7});
        // Adding the product has already left a movement, so the check compares with this count
        // and not with 0.
        const int movementsBefore = count(f, QStringLiteral("item_movements"));
        // Must come after the supplier and the product are stored; in the "products" row the setup
        // itself would otherwise be refused.
        datatest::failInsertsInto(f, refusingTable);
        ProductModel fresh;
        fresh.name = QStringLiteral("جديد");
        // The purchase needs all four tables: a stored and a new product give lines, movements and
        // a product insert, and the payment of 100 calls for a vault entry.
        const QString failure = await(f.database->recordPurchase(
                                          header(100, 100, supplier),
                                          {lineFor(f, oil, 10, 8), {boughtLine(QStringLiteral("جديد"), 1, 20), fresh}}))
                                    .failedText();
        QVERIFY2(failure.contains(QStringLiteral("refused")), qPrintable(failure));
        QCOMPARE(count(f, QStringLiteral("purchases")), 0);
        QCOMPARE(count(f, QStringLiteral("purchase_items")), 0);
        QCOMPARE(count(f, QStringLiteral("products")), 1);
        QCOMPARE(count(f, QStringLiteral("item_movements")), movementsBefore);
        QCOMPARE(count(f, QStringLiteral("vault_transactions")), 0);
        // Updates must be undone as well as inserts. Had the first line been kept, the stock would
        // be 20, the cost 6.5 and the price 9.
        const ProductModel after = product(f, oil);
        QCOMPARE(after.stock, 10.0);
        QCOMPARE(after.costPrice, 5.0);
        QCOMPARE(after.price, 7.0);
        QCOMPARE(storedBalance(f, supplier), 0.0);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file:
// its meta-object code has to be compiled where the class is visible.
MERVATO_TEST_MAIN(TestDataPurchases)
#include "tst_data_purchases.moc"
