// Edits of saved sales and purchases in one transaction, through the real
// data service on a fresh database file.
#include "invoice_test_helpers.h"
#include "services/data/ops_edits.h"
#include "services/data/ops_purchases.h"
#include "services/data/ops_sales.h"

using namespace mervato;
using namespace invoicetest;
using datatest::await;
using testsupport::doneValue;

namespace {

// Stands in for a small shop that each test builds anew. Members initialise in the order declared,
// so f has to stay first: s is bound to its database, and the products and persons are inserted
// through it. Tests rely on the starting figures, tea at 100 pieces with a larger unit of 12,
// sugar at 50, and persons who owe nothing.
struct Shop {
    testsupport::ServiceFixture f;
    DatabaseService& s = *f.database;
    qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 100, .cost = 3, .price = 5, .factor = 12});
    qint64 sugar = addProduct(f, {.name = QStringLiteral("سكر"), .stock = 50, .cost = 8, .price = 10});
    qint64 customerA = datatest::insertPerson(f, QStringLiteral("أ"), codes::kCustomer, 0, 0);
    qint64 customerB = datatest::insertPerson(f, QStringLiteral("ب"), codes::kCustomer, 0, 0);
    qint64 supplier = datatest::insertPerson(f, QStringLiteral("مورد"), codes::kSupplier, 0, 0);
    qint64 supplier2 = datatest::insertPerson(f, QStringLiteral("مورد ٢"), codes::kSupplier, 0, 0);

    // Records a sale through the service, passing std::nullopt as the second part of each
    // SaleLine. The checkout tests further down put a product id there instead. Both the recorded
    // header and its items come back, so a test can reach the id of a single line.
    dataops::RecordedSale sell(SaleModel header, const QList<SaleItemModel>& lines)
    {
        QList<dataops::SaleLine> sold;
        for (const SaleItemModel& line : lines)
            sold.append({line, std::nullopt});
        return doneValue(await(s.recordSale(header, sold)));
    }
    // Only the id of the argument is used, so a header read before an edit still fetches the row
    // as it is now. The sale must have an id and still be stored, because both optionals are
    // dereferenced without a check.
    SaleModel stored(const SaleModel& sale) { return *await(s.getSale(*sale.id)); }
    QList<SaleItemModel> linesOf(const SaleModel& sale) { return await(s.getSaleItems(*sale.id)); }
    // The cast from qsizetype gives a plain int, which lets QCOMPARE set it against sums such as
    // teaMoves + 2; it wants the same type on both sides.
    int movementsOf(qint64 productId) { return int(movements(f, productId).size()); }
};

// Builds an unsaved header dated day(3). Without an invoice number, payment titles and movement
// notes name the sale by its id. The payment method matters too, since its text comes back in the
// notes of the payment entry.
SaleModel saleHeader(double total, double paid, std::optional<qint64> customer,
                     std::optional<QString> invoiceNumber = std::nullopt)
{
    SaleModel s;
    s.date = day(3);
    s.total = total;
    s.amountPaid = paid;
    s.customerId = customer;
    s.invoiceNumber = invoiceNumber;
    s.paymentMethod = QStringLiteral("نقداً");
    return s;
}

// The lines of a stored sale as the checkout hands them to an edit: fresh
// models without ids.
QList<SaleItemModel> asNewLines(QList<SaleItemModel> lines)
{
    // The list was taken by value, so clearing ids here leaves the caller's lines intact and
    // unchangedSaleEdit can still compare against the old ids. Name, quantity, unit and returned
    // quantity are kept, so goods already returned stay counted in the edit.
    for (SaleItemModel& line : lines) {
        line.id.reset();
        line.syncId.reset();
        line.saleId = 0;
    }
    return lines;
}

} // namespace

// Qt Test runs the private slots one after another; a slot ending in _data fills the table whose
// rows its namesake then reads with QFETCH. Each test builds its own Shop, so none depends on what
// another left behind. The sale and purchase edits take the new lines, the new header and the old
// header, and the last group goes through editSaleAtCheckout.
class TestDataEdits : public QObject {
    Q_OBJECT

private slots:
    // Saving an edited sale without any change: same stock, equal lines and
    // payment under new ids, two movements per line.
    void unchangedSaleEdit()
    {
        Shop shop;
        // The total is 2 x 5 + 3 x 9 = 37 and it is paid in full, so customerA owes nothing before
        // or after the edit.
        const auto sale =
            shop.sell(saleHeader(37, 37, shop.customerA),
                      {saleLine(QStringLiteral("شاي"), 2, 5, 3), saleLine(QStringLiteral("سكر"), 3, 9, 8)});
        const SaleModel old = shop.stored(sale.sale);
        const QList<SaleItemModel> oldLines = shop.linesOf(old);
        // Taken before the edit, when the sale's payment is the only vault entry, so that its id
        // can be told from the one written afterwards.
        const qint64 oldEntry = rows<VaultTransaction>(shop.f).first().id();
        const int teaMoves = shop.movementsOf(shop.tea);

        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate(asNewLines(oldLines), old, old)));

        // The sale left 100 - 2 = 98 tea and 50 - 3 = 47 sugar. The edit puts the old quantities
        // back and takes the same ones again, so both figures must come out unchanged.
        QCOMPARE(stock(shop.f, shop.tea), 98.0);
        QCOMPARE(stock(shop.f, shop.sugar), 47.0);
        const QList<SaleItemModel> newLines = shop.linesOf(old);
        QCOMPARE(newLines.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // A different id shows that the line was written anew and not updated in place, so
            // nothing may hold on to a sale item's id across an edit.
            QVERIFY(newLines.at(i).id != oldLines.at(i).id);
            QCOMPARE(newLines.at(i).productName, oldLines.at(i).productName);
            QCOMPARE(newLines.at(i).quantity, oldLines.at(i).quantity);
        }
        const QList<VaultTransaction> vault = rows<VaultTransaction>(shop.f);
        QCOMPARE(vault.size(), 1);
        // The payment is replaced in the same way as the lines: still one entry of 37, but under
        // another id.
        QVERIFY(vault.first().id() != oldEntry);
        QCOMPARE(vault.first().amount(), 37.0);
        QCOMPARE(vault.first().notes(), std::optional<QString>(QStringLiteral("طريقة التحصيل: نقداً")));
        // The +2 and -2 cancel out in stock but are both logged, so the movement history shows the
        // edit even when nothing changed.
        QCOMPARE(shop.movementsOf(shop.tea), teaMoves + 2);
        const QList<ItemMovement> moves = movements(shop.f, shop.tea);
        // This sale has no invoice number, so the notes name it by id; titlesOfANumberedSale
        // covers the other case.
        const QString label = QString::number(*old.id);
        QCOMPARE(
            moves.at(moves.size() - 2).notes(),
            std::optional<QString>(QStringLiteral("تعديل فاتورة مبيعات #") + label + QStringLiteral(" (استرجاع)")));
        // Order matters here: the old line's goods come back first (+2) and the new line takes its
        // goods after that (-2), so the return is next to last and the taking is last.
        QCOMPARE(moves.at(moves.size() - 2).quantity(), 2.0);
        QCOMPARE(moves.last().notes(), std::optional<QString>(QStringLiteral("تعديل فاتورة مبيعات #") + label));
        QCOMPARE(moves.last().quantity(), -2.0);
        QCOMPARE(moves.last().referenceId(), old.id);
        // The edit keeps the serial number and the quotation flag.
        QCOMPARE(shop.stored(old).serialNumber, old.serialNumber);
        QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // How much each old line gives back and each new line takes.
    void stockOfAnEditedSale_data()
    {
        // givenBack and taken are in pieces. Each follows from (quantity - returned) x unit
        // factor, with the sign turned round when the whole sale was returned. Stock should then
        // end at 100 + givenBack - taken.
        QTest::addColumn<double>("oldQuantity");
        QTest::addColumn<double>("oldReturned");
        QTest::addColumn<bool>("bigUnit");
        QTest::addColumn<bool>("returnedInFull");
        QTest::addColumn<double>("newQuantity");
        QTest::addColumn<double>("newReturned");
        QTest::addColumn<double>("givenBack");
        QTest::addColumn<double>("taken");
        QTest::newRow("pieces") << 5.0 << 0.0 << false << false << 7.0 << 0.0 << 5.0 << 7.0;
        // The factor is tea's 12: the old 2 units give back 2 x 12 = 24 pieces and the new 3 take
        // 3 x 12 = 36, so stock goes from 100 to 88.
        QTest::newRow("larger unit of 12: 2 give 24, 3 take 36")
            << 2.0 << 0.0 << true << false << 3.0 << 0.0 << 24.0 << 36.0;
        QTest::newRow("5 with 2 returned give back 3") << 5.0 << 2.0 << false << false << 5.0 << 2.0 << 3.0 << 3.0;
        // The old line gives back 5 - 2 = 3 and the new one takes 6 - 2 = 4, which leaves 99. The
        // 2 returned pieces are counted on neither side.
        QTest::newRow("returned part kept when quantity grows")
            << 5.0 << 2.0 << false << false << 6.0 << 2.0 << 3.0 << 4.0;
        // Undoing a returned sale takes its 4 pieces out again, and the new line, returned as
        // well, brings them back. The movements are therefore -4 and then +4, and stock stays at
        // 100.
        QTest::newRow("sale returned in full: the other way round")
            << 4.0 << 0.0 << false << true << 4.0 << 0.0 << -4.0 << -4.0;
        // A line of 0 pieces is still stored with the sale, but it logs no movement, so only the
        // opening one is left to count.
        QTest::newRow("quantity 0: no movement") << 0.0 << 0.0 << false << false << 0.0 << 0.0 << 0.0 << 0.0;
    }
    void stockOfAnEditedSale()
    {
        QFETCH(double, oldQuantity);
        QFETCH(double, oldReturned);
        QFETCH(bool, bigUnit);
        QFETCH(bool, returnedInFull);
        QFETCH(double, newQuantity);
        QFETCH(double, newReturned);
        QFETCH(double, givenBack);
        QFETCH(double, taken);
        Shop shop;
        // The header's total stays 10 whatever the quantity is. This test looks at stock,
        // movements and lines, not at money.
        const auto sale =
            shop.sell(saleHeader(10, 0, std::nullopt), {saleLine(QStringLiteral("شاي"), oldQuantity, 5, 3, bigUnit)});
        const qint64 saleId = *sale.sale.id;
        // Returns are entered before stock and movements are reset below, so whatever these calls
        // do to either of them cannot disturb the expected figures.
        if (oldReturned > 0)
            VERIFY_DONE(await(shop.s.updateSaleItemReturnQuantity(*sale.items.first().id, oldReturned)));
        if (returnedInFull)
            VERIFY_DONE(await(shop.s.markSaleAsReturn(saleId)));
        // Arrange a known stock, in step with the movements.
        const double before = 100;
        shop.f.exec(QStringLiteral("UPDATE products SET stock = ?"), {before});
        // With one opening movement per product, entry 0 is known and the edit's own movements
        // start at index 1.
        shop.f.exec(QStringLiteral("DELETE FROM item_movements"));
        shop.f.exec(QStringLiteral("INSERT INTO item_movements (product_id, date, type, quantity) "
                                   "SELECT id, 0, 'opening', stock FROM products"));

        // Read after the return was entered, so that this header, which also serves as the edited
        // one, carries the sale's returned state into the edit.
        const SaleModel old = shop.stored(sale.sale);
        SaleItemModel line = saleLine(QStringLiteral("شاي"), newQuantity, 5, 3, bigUnit);
        // The returned quantity travels on the new line itself. The edit is handed fresh lines and
        // has to store what they say.
        line.returnedQuantity = newReturned;
        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate({line}, old, old)));

        QCOMPARE(stock(shop.f, shop.tea), before + givenBack - taken);
        const QList<ItemMovement> moves = movements(shop.f, shop.tea);
        // Each comparison adds 0 or 1: a normal row expects 1 + 1 + 1 = 3 movements, the row with
        // quantity 0 just the opening one.
        QCOMPARE(moves.size(), 1 + (givenBack != 0) + (taken != 0));
        if (givenBack != 0)
            QCOMPARE(moves.at(1).quantity(), givenBack);
        if (taken != 0)
            QCOMPARE(moves.last().quantity(), -taken);
        const QList<SaleItemModel> lines = shop.linesOf(old);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().returnedQuantity, newReturned);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    // Old payments go with the old customer; both balances are rebuilt.
    void customerChanges_data()
    {
        // When toB is false the old customer stays, so the last row has no customer before or
        // after. The sale is 50 with 30 paid at first, and newPaid replaces the 30.
        QTest::addColumn<bool>("fromA");
        QTest::addColumn<bool>("toB");
        QTest::addColumn<double>("newPaid");
        QTest::newRow("A to B") << true << true << 20.0;
        QTest::newRow("A kept, paid drops to 0") << true << false << 0.0;
        QTest::newRow("no customer, kept") << false << false << 15.0;
    }
    void customerChanges()
    {
        QFETCH(bool, fromA);
        QFETCH(bool, toB);
        QFETCH(double, newPaid);
        Shop shop;
        const std::optional<qint64> oldCustomer = fromA ? std::optional(shop.customerA) : std::nullopt;
        const std::optional<qint64> newCustomer = toB ? std::optional(shop.customerB) : oldCustomer;
        const auto sale = shop.sell(saleHeader(50, 30, oldCustomer), {saleLine(QStringLiteral("سكر"), 5, 10, 8)});
        const SaleModel old = shop.stored(sale.sale);
        // Must match the title the service gives the sale's own payment, so that the foreign entry
        // below differs from it by person and not by title.
        const QString title = QStringLiteral("عملية بيع #") + QString::number(*old.id);
        // Same title under another person (or none): never touched.
        const qint64 foreign = datatest::insertEntry(shop.f,
                                                     {.personId = fromA ? std::nullopt : std::optional(shop.customerB),
                                                      .title = title,
                                                      .amount = 1,
                                                      .type = "sale"});
        // In the row without a customer the foreign entry belongs to customerB. That balance is
        // rebuilt first, so that the check at the end reports only what the edit itself did.
        if (!fromA)
            VERIFY_DONE(await(shop.s.recalculatePersonBalance(shop.customerB)));

        SaleModel edited = old;
        edited.customerId = newCustomer;
        edited.amountPaid = newPaid;
        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate(asNewLines(shop.linesOf(old)), edited, old)));

        QCOMPARE(count(shop.f, QStringLiteral("vault_transactions"), QStringLiteral("id = ?"), {foreign}), 1);
        // Leaves the foreign entry out, so what remains is the sale's own payment. A paid amount
        // of 0 must leave no entry at all, not an entry of 0.
        const QList<VaultTransaction> payments = rows<VaultTransaction>(shop.f, QStringLiteral("id <> ?"), {foreign});
        QCOMPARE(payments.size(), newPaid > 0 ? 1 : 0);
        if (newPaid > 0) {
            QCOMPARE(payments.first().personId(), newCustomer);
            QCOMPARE(payments.first().title(), title);
            QCOMPARE(payments.first().amount(), newPaid);
        }
        // Moved to B, the sale leaves A owing 0. Kept with A and paid 0, it leaves the full 50
        // owed, the earlier payment of 30 being gone.
        if (fromA)
            QCOMPARE(storedBalance(shop.f, shop.customerA), toB ? 0.0 : 50 - newPaid);
        // B takes over the sale together with its new payment: 50 - 20 = 30.
        if (toB)
            QCOMPARE(storedBalance(shop.f, shop.customerB), 50 - newPaid);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // Sale 31 with invoice number A-7: the five titles it may have been paid
    // under are removed; its new payment and movements name A-7.
    void titlesOfANumberedSale()
    {
        Shop shop;
        // SQLite continues an AUTOINCREMENT table from the number in sqlite_sequence, so 30 makes
        // the next sale 31. This has to run before the first sale; the check below confirms the
        // id, because the titles are written out with 31 in them.
        shop.f.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('sales', 30)"));
        const auto sale = shop.sell(saleHeader(50, 0, shop.customerA, QStringLiteral("A-7")),
                                    {saleLine(QStringLiteral("سكر"), 5, 10, 8)});
        const SaleModel old = shop.stored(sale.sale);
        QCOMPARE(*old.id, qint64(31));
        // These combine the sale title, with and without the # sign, with either the id or the
        // invoice number. The invoice title appears with the number only.
        const QStringList removed = {QStringLiteral("عملية بيع #31"), QStringLiteral("عملية بيع #A-7"),
                                     QStringLiteral("عملية بيع 31"), QStringLiteral("عملية بيع A-7"),
                                     QStringLiteral("فاتورة مبيعات #A-7")};
        // Near misses that must survive: the invoice title with the id, a title with a suffix, and
        // a longer number that starts with A-7. They show that whole titles are compared, not
        // beginnings.
        const QStringList kept = {QStringLiteral("فاتورة مبيعات #31"), QStringLiteral("عملية بيع #A-7 - دفعة"),
                                  QStringLiteral("عملية بيع #A-77")};
        // Same person, type and day as the sale, so that the title alone decides which entries go.
        for (const QString& title : removed + kept)
            datatest::insertEntry(shop.f,
                                  {.personId = shop.customerA, .title = title, .amount = 1, .type = "sale", .day = 3});
        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate(asNewLines(shop.linesOf(old)), old, old)));

        QStringList left;
        for (const VaultTransaction& e : rows<VaultTransaction>(shop.f))
            left << e.title();
        // The sale has nothing paid, so the edit adds no entry of its own, and the list must equal
        // the kept titles exactly and in the order they were inserted.
        QCOMPARE(left, kept);
        QCOMPARE(movements(shop.f, shop.sugar).last().notes(),
                 std::optional<QString>(QStringLiteral("تعديل فاتورة مبيعات #A-7")));

        // Paid again under a blank number: the title falls back to the id.
        SaleModel edited = shop.stored(old);
        // Two spaces count as no number. The edit stores it as empty, and both the payment title
        // and the movement note go back to the id, 31.
        edited.invoiceNumber = QStringLiteral("  ");
        edited.amountPaid = 10;
        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate(asNewLines(shop.linesOf(old)), edited, shop.stored(old))));
        QCOMPARE(rows<VaultTransaction>(shop.f).last().title(), QStringLiteral("عملية بيع #31"));
        QVERIFY(!shop.stored(old).invoiceNumber);
        QCOMPARE(movements(shop.f, shop.sugar).last().notes(),
                 std::optional<QString>(QStringLiteral("تعديل فاتورة مبيعات #31")));
    }

    // Sale 12 and another sale of the same customer numbered "12": editing
    // sale 12 removes its own payment only.
    void paymentOfAnotherSaleIsKept()
    {
        Shop shop;
        // Makes the next sale number 12, so that the invoice number given to the second sale can
        // clash with the id of the first.
        shop.f.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('sales', 11)"));
        SaleModel first = saleHeader(40, 40, shop.customerA);
        first.date = day(2);
        const auto own = shop.sell(first, {saleLine(QStringLiteral("سكر"), 4, 10, 8)});
        QCOMPARE(*own.sale.id, qint64(12));
        SaleModel second = saleHeader(70, 70, shop.customerA, QStringLiteral("12"));
        second.date = day(5);
        shop.sell(second, {saleLine(QStringLiteral("سكر"), 7, 10, 8)});
        // Confirms the clash: one title is built from the id 12, the other from the invoice number
        // "12", and both belong to customerA. Title and person cannot tell the two payments apart;
        // their dates and amounts differ.
        QCOMPARE(count(shop.f, QStringLiteral("vault_transactions"), QStringLiteral("title = ?"),
                       {QStringLiteral("عملية بيع #12")}),
                 2);

        const SaleModel old = shop.stored(own.sale);
        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate(asNewLines(shop.linesOf(old)), old, old)));
        const QList<VaultTransaction> vault = rows<VaultTransaction>(shop.f);
        QCOMPARE(vault.size(), 2);
        QCOMPARE(vault.first().amount(), 70.0); // the other sale's payment is still there
        QCOMPARE(vault.last().amount(), 40.0);
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // A product renamed after the sale: its old line changes no stock, its
    // new line (under the new name) does.
    void renamedProduct()
    {
        Shop shop;
        const auto sale = shop.sell(saleHeader(10, 0, std::nullopt), {saleLine(QStringLiteral("سكر"), 2, 5, 3)});
        shop.f.exec(QStringLiteral("UPDATE products SET name = 'سكر أبيض' WHERE id = ?"), {shop.sugar});
        // Read after the sale, so this is 50 - 2 = 48. The edit must end at 48 - 3 = 45; had the
        // old line still found the renamed product, its 2 pieces would have come back and made 47.
        const double before = stock(shop.f, shop.sugar);
        const SaleModel old = shop.stored(sale.sale);
        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate({saleLine(QStringLiteral("سكر أبيض"), 3, 5, 3)}, old, old)));
        QCOMPARE(stock(shop.f, shop.sugar), before - 3);
    }

    // Any failure inside the edit leaves the invoice, stock, cash vault and
    // balances exactly as they were.
    void failedSaleEditChangesNothing_data()
    {
        // Each row blocks a write to a different table, so the edit breaks off at a different
        // point. The edited sale below changes its customer, payment and line so that every one of
        // these writes is needed.
        QTest::addColumn<QString>("trigger");
        QTest::newRow("a line") << "BEFORE INSERT ON sale_items";
        QTest::newRow("a movement") << "BEFORE INSERT ON item_movements";
        QTest::newRow("the payment") << "BEFORE INSERT ON vault_transactions";
        QTest::newRow("the balance") << "BEFORE UPDATE OF balance ON persons";
    }
    void failedSaleEditChangesNothing()
    {
        QFETCH(QString, trigger);
        Shop shop;
        const auto sale = shop.sell(saleHeader(50, 20, shop.customerA), {saleLine(QStringLiteral("سكر"), 5, 10, 8)});
        const SaleModel old = shop.stored(sale.sale);
        // Whole rows are kept, ids included, so a line or payment deleted and written again with
        // the same figures would still show up as a change.
        const QList<SaleItem> linesBefore = rows<SaleItem>(shop.f);
        const QList<VaultTransaction> vaultBefore = rows<VaultTransaction>(shop.f);
        const QList<ItemMovement> movesBefore = rows<ItemMovement>(shop.f);
        const double balanceBefore = storedBalance(shop.f, shop.customerA);
        // Created after the sale, which needs the same writes to succeed. RAISE(ABORT) undoes only
        // the statement that fired the trigger, so everything the edit wrote before it has to be
        // undone by rolling back the transaction.
        shop.f.exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'refused'); END").arg(trigger));

        SaleModel edited = old;
        edited.customerId = shop.customerB;
        edited.total = 80;
        edited.amountPaid = 80;
        const QString failure =
            await(shop.s.performAtomicSaleUpdate({saleLine(QStringLiteral("سكر"), 8, 10, 8)}, edited, old))
                .failedText();
        QVERIFY2(failure.contains(QStringLiteral("refused")), qPrintable(failure));
        QCOMPARE(shop.stored(old).total, 50.0);
        QCOMPARE(shop.stored(old).customerId, std::optional(shop.customerA));
        QCOMPARE(rows<SaleItem>(shop.f), linesBefore);
        QCOMPARE(rows<VaultTransaction>(shop.f), vaultBefore);
        QCOMPARE(rows<ItemMovement>(shop.f), movesBefore);
        // The 5 pieces sold at first are still out, 50 - 5 = 45. Neither the old line's return nor
        // the 8 pieces of the edit may remain.
        QCOMPARE(stock(shop.f, shop.sugar), 45.0);
        QCOMPARE(storedBalance(shop.f, shop.customerA), balanceBefore);
    }

    // The edited header and the old one must carry the same id. Here they differ by one, and the
    // empty line list would wipe the stored sale's single line if the edit went ahead.
    void editOfAnotherInvoiceIsRefused()
    {
        Shop shop;
        const auto sale = shop.sell(saleHeader(50, 0, std::nullopt), {saleLine(QStringLiteral("سكر"), 5, 10, 8)});
        SaleModel other = shop.stored(sale.sale);
        other.id = *other.id + 1;
        QVERIFY(!await(shop.s.performAtomicSaleUpdate({}, other, shop.stored(sale.sale))).failedText().isEmpty());
        QCOMPARE(count(shop.f, QStringLiteral("sale_items")), 1);
    }

    // The edit works from the sale as stored, not from the header it is
    // handed as the old one, which may be older: the sale was moved to
    // another customer (with its payment) or taken back in full since.
    // Each row's figures are those of the same edit handed the stored
    // header.
    void editFromAnOlderHeaderWorksFromTheStoredSale_data()
    {
        // Moved: the 5 pieces come back and 8 are taken, 50 - 8 = 42, with one payment. Returned:
        // the old and the new line cancel out, as in the matching row of stockOfAnEditedSale, so
        // the 45 left by the sale stands.
        QTest::addColumn<QString>("since");
        QTest::addColumn<double>("sugarAfter");
        QTest::addColumn<int>("payments");
        QTest::newRow("moved to another customer, paid by them") << QStringLiteral("moved") << 42.0 << 1;
        QTest::newRow("returned in full") << QStringLiteral("returned") << 45.0 << 0;
    }
    void editFromAnOlderHeaderWorksFromTheStoredSale()
    {
        QFETCH(QString, since);
        QFETCH(double, sugarAfter);
        QFETCH(int, payments);
        Shop shop;
        const bool moved = since == QStringLiteral("moved");
        const auto sale =
            shop.sell(saleHeader(50, moved ? 20 : 0, shop.customerA), {saleLine(QStringLiteral("سكر"), 5, 10, 8)});
        // Kept out of date on purpose: after the change below, this header no longer matches the
        // stored sale.
        const SaleModel older = shop.stored(sale.sale);
        if (moved) {
            SaleModel toB = older;
            // Only the customer changes in this first edit, so the payment of 20 is written again
            // under customerB.
            toB.customerId = shop.customerB;
            VERIFY_DONE(await(shop.s.performAtomicSaleUpdate(asNewLines(shop.linesOf(older)), toB, older)));
        } else {
            VERIFY_DONE(await(shop.s.markSaleAsReturn(*older.id)));
        }
        const SaleModel now = shop.stored(older);
        QCOMPARE(now.customerId, std::optional(moved ? shop.customerB : shop.customerA));

        // The screen's edit, made from what it read before.
        SaleModel edited = now;
        QList<SaleItemModel> lines = asNewLines(shop.linesOf(now));
        if (moved) {
            edited.total = 80;
            edited.amountPaid = 30;
            lines = {saleLine(QStringLiteral("سكر"), 8, 10, 8)};
        }
        // The third argument is the outdated header. Were it believed in the moved row, the old
        // payment would be looked for under customerA, and customerB's 20 would remain beside the
        // new 30, giving two entries where one is expected.
        VERIFY_DONE(await(shop.s.performAtomicSaleUpdate(lines, edited, older)));

        QCOMPARE(stock(shop.f, shop.sugar), sugarAfter);
        const QList<VaultTransaction> vault = rows<VaultTransaction>(shop.f);
        QCOMPARE(vault.size(), qsizetype(payments));
        if (moved) {
            QCOMPARE(vault.first().amount(), 30.0);
            QCOMPARE(vault.first().personId(), std::optional(shop.customerB));
            // The new total less the new payment, 80 - 30 = 50. The earlier 20 must not be taken
            // off as well.
            QCOMPARE(storedBalance(shop.f, shop.customerB), 50.0);
            QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
        }
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // ---- purchases ---------------------------------------------------------------
    void purchaseEdit()
    {
        Shop shop;
        // Coffee already has supplier2, unlike tea and sugar, so the test can show that buying it
        // from another supplier does not replace the link.
        const qint64 linked =
            addProduct(shop.f, {.name = QStringLiteral("بن"), .stock = 0, .cost = 30, .supplierId = shop.supplier2});
        PurchaseModel header;
        header.date = day(4);
        header.total = 300;
        header.amountPaid = 100;
        header.supplierId = shop.supplier;
        header.paymentMethod = QStringLiteral("نقداً");
        PurchaseItemModel cartons;
        cartons.productName = QStringLiteral("شاي");
        cartons.quantity = 2;
        cartons.costPrice = 36;
        // Marks the quantity as cartons and the cost as the price of one: 2 x 12 = 24 pieces bring
        // tea from 100 to 124, at 36 / 12 = 3 a piece, the cost tea already had.
        cartons.isSubUnit = true;
        PurchaseItemModel coffee;
        coffee.productName = QStringLiteral("بن");
        coffee.quantity = 3;
        coffee.costPrice = 30;
        const auto recorded = testsupport::doneValue(await(
            shop.s.recordPurchase(header, {{cartons, product(shop.f, shop.tea)}, {coffee, product(shop.f, linked)}})));
        QCOMPARE(stock(shop.f, shop.tea), 124.0);
        // Written again after recording, so the edit is sure to start from a product linked to
        // supplier2, whatever recording did to the link.
        shop.f.exec(QStringLiteral("UPDATE products SET supplier_id = ? WHERE id = ?"), {shop.supplier2, linked});
        const PurchaseModel old = *await(shop.s.getPurchase(*recorded.purchase.id));
        // A refund of a partial return stays through the edit.
        datatest::insertEntry(shop.f,
                              {.personId = shop.supplier,
                               .title = QStringLiteral("مرتجع جزئي (نقد) - فاتورة شراء #") + QString::number(*old.id),
                               .amount = 5,
                               .type = "purchase_return"});
        const double teaCost = product(shop.f, shop.tea).costPrice;

        // Lines read back from storage, edited: 1 carton of tea, the coffee
        // as it was, and 3 sugar added.
        QList<PurchaseItemModel> lines = await(shop.s.getPurchaseItems(*old.id));
        // Read back from storage, the lines still carry the factor they were bought with, where
        // the sale tests hand over lines stripped of their ids.
        lines[0].quantity = 1;
        PurchaseItemModel sugar;
        sugar.productName = QStringLiteral("سكر");
        sugar.quantity = 3;
        sugar.costPrice = 9;
        lines.append(sugar);
        PurchaseModel edited = old;
        edited.amountPaid = 50;
        // The purchase had no number until now, so what concerns the old version goes by the id
        // and what the edit writes goes by P-2.
        edited.invoiceNumber = QStringLiteral("P-2");
        VERIFY_DONE(await(shop.s.performAtomicPurchaseUpdate(lines, edited, old)));

        // The old 2 cartons leave with their stored factor (24), 1 carton comes in.
        QCOMPARE(stock(shop.f, shop.tea), 112.0);
        // Bought 3, given back 3, taken in 3 again. Sugar was on no line before, so it simply
        // gains 3 and goes from 50 to 53.
        QCOMPARE(stock(shop.f, linked), 3.0);
        QCOMPARE(stock(shop.f, shop.sugar), 53.0);
        QCOMPARE(product(shop.f, shop.tea).costPrice, teaCost); // no averaging in an edit
        // Products without supplier get this one; a linked product keeps its own.
        QCOMPARE(product(shop.f, shop.sugar).supplierId, std::optional(shop.supplier));
        QCOMPARE(product(shop.f, linked).supplierId, std::optional(shop.supplier2));
        QCOMPARE(movements(shop.f, shop.sugar).last().notes(),
                 std::optional<QString>(QStringLiteral("تعديل فاتورة شراء #P-2")));
        // The movement that undoes the old line is named after the old header, which had only its
        // id, while the sugar movement above already says P-2.
        QCOMPARE(movements(shop.f, shop.tea).at(movements(shop.f, shop.tea).size() - 2).notes(),
                 std::optional<QString>(QStringLiteral("تعديل فاتورة شراء #") + QString::number(*old.id)
                                        + QStringLiteral(" (استرجاع)")));

        const QList<VaultTransaction> vault = rows<VaultTransaction>(shop.f);
        // The refund and the new payment. The original payment of 100 must be gone, and the refund
        // comes first because it was there before the edit wrote its own entry.
        QCOMPARE(vault.size(), 2);
        QCOMPARE(vault.first().type(), QStringLiteral("purchase_return"));
        QCOMPARE(vault.last().title(), QStringLiteral("فاتورة شراء #P-2"));
        // Money paid to a supplier is stored as a negative amount, where the payment of a sale is
        // positive.
        QCOMPARE(vault.last().amount(), -50.0);
        QCOMPARE(vault.last().notes(), std::optional<QString>(QStringLiteral("طريقة السداد: نقداً")));
        const QList<PurchaseItem> stored = rows<PurchaseItem>(shop.f);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.first().conversionFactor(), qint64(12));
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // Moving a purchase to another supplier rebuilds both balances; a
    // purchase line with returned goods takes back only what was kept.
    void purchaseSupplierChangeAndReturns()
    {
        Shop shop;
        PurchaseModel header;
        header.date = day(4);
        header.total = 100;
        header.supplierId = shop.supplier;
        PurchaseItemModel line;
        line.productName = QStringLiteral("سكر");
        line.quantity = 10;
        line.costPrice = 10;
        const auto recorded =
            testsupport::doneValue(await(shop.s.recordPurchase(header, {{line, product(shop.f, shop.sugar)}})));
        VERIFY_DONE(await(shop.s.updatePurchaseItemReturnQuantity(*recorded.items.first().id, 4)));
        // Takes 4 from every product and logs -4 for every product, so stock and movements stay in
        // step for the check at the end.
        shop.f.exec(QStringLiteral("UPDATE products SET stock = stock - 4"));
        shop.f.exec(QStringLiteral("INSERT INTO item_movements (product_id, date, type, quantity) "
                                   "SELECT id, 0, 'purchase_return', -4 FROM products"));
        // Noting returned goods on the line does not lower the debt; the purchase is unpaid and
        // its whole 100 is still owed.
        QCOMPARE(storedBalance(shop.f, shop.supplier), 100.0);
        const double before = stock(shop.f, shop.sugar);

        const PurchaseModel old = *await(shop.s.getPurchase(*recorded.purchase.id));
        PurchaseModel edited = old;
        edited.supplierId = shop.supplier2;
        QList<PurchaseItemModel> lines = await(shop.s.getPurchaseItems(*old.id));
        VERIFY_DONE(await(shop.s.performAtomicPurchaseUpdate(lines, edited, old)));

        QCOMPARE(stock(shop.f, shop.sugar), before); // 6 out, 6 in (4 of 10 were returned)
        // The debt follows the purchase: the first supplier must be recalculated as well as the
        // new one, or the 100 would be counted twice.
        QCOMPARE(storedBalance(shop.f, shop.supplier), 0.0);
        QCOMPARE(storedBalance(shop.f, shop.supplier2), 100.0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    // An edit moves stock only: whatever cost and sale prices its lines carry,
    // by the carton or by the piece, on a line kept or one the edit adds, no
    // product's cost is averaged and no price is taken from the lines.
    void purchaseEditChangesNoProductPrice_data()
    {
        // With cartons set, the product under test is tea and lineCost is the price of a carton,
        // 60 / 12 = 5 a piece. Costs both above and below the product's own are tried, since
        // averaging could move it either way.
        QTest::addColumn<bool>("cartons");
        QTest::addColumn<bool>("addedByTheEdit");
        QTest::addColumn<double>("lineCost");
        QTest::newRow("cartons of 12 at 60 (5 a piece against 3)") << true << false << 60.0;
        QTest::newRow("pieces at 12 (against 8)") << false << false << 12.0;
        QTest::newRow("pieces at 2 (below 8)") << false << false << 2.0;
        QTest::newRow("a carton line the edit adds") << true << true << 60.0;
        QTest::newRow("a piece line the edit adds") << false << true << 12.0;
    }
    void purchaseEditChangesNoProductPrice()
    {
        QFETCH(bool, cartons);
        QFETCH(bool, addedByTheEdit);
        QFETCH(double, lineCost);
        Shop shop;
        // The product whose figures the edit could disturb. The other one is what the recorded
        // purchase holds when the tested line is added only by the edit.
        const qint64 edited = cartons ? shop.tea : shop.sugar;
        const qint64 other = cartons ? shop.sugar : shop.tea;

        // Builds a purchase line for either product. The sale prices 99, 88 and 77 match none of
        // the prices set below, so one of them reaching a product would be noticed. Tea always
        // goes by the carton here, so its cost must be given per carton.
        auto lineOf = [&](qint64 productId, double quantity, double cost) {
            PurchaseItemModel line;
            line.productName = product(shop.f, productId).name;
            line.quantity = quantity;
            line.costPrice = cost;
            line.salePrice = 99;
            line.salePriceWholesale = 88;
            line.salePriceHalfWholesale = 77;
            line.isSubUnit = productId == shop.tea;
            return line;
        };
        // Bought at the products' own costs, so that recording it averages
        // nothing and every price below is the one the product had.
        PurchaseModel header;
        header.date = day(4);
        header.total = 100;
        header.supplierId = shop.supplier;
        const PurchaseItemModel first = addedByTheEdit ? lineOf(other, 2, other == shop.tea ? 36 : 8)
                                                       : lineOf(edited, 2, edited == shop.tea ? 36 : 8);
        const qint64 firstProduct = addedByTheEdit ? other : edited;
        const auto recorded =
            testsupport::doneValue(await(shop.s.recordPurchase(header, {{first, product(shop.f, firstProduct)}})));
        // Written after recording, so whatever that did with the sale prices of the line is
        // replaced by known values. Within one product they all differ, which also shows up a
        // price stored in the wrong column.
        shop.f.exec(QStringLiteral("UPDATE products SET cost_price = 3, price = 5, price_wholesale = 4.5, "
                                   "price_half_wholesale = 4.75, sub_unit_price = 55 WHERE id = ?"),
                    {shop.tea});
        shop.f.exec(QStringLiteral("UPDATE products SET cost_price = 8, price = 10, price_wholesale = 9, "
                                   "price_half_wholesale = 9.5 WHERE id = ?"),
                    {shop.sugar});
        const ProductModel before = product(shop.f, edited);
        const ProductModel otherBefore = product(shop.f, other);
        const double stockBefore = stock(shop.f, edited);

        const PurchaseModel old = *await(shop.s.getPurchase(*recorded.purchase.id));
        QList<PurchaseItemModel> lines = await(shop.s.getPurchaseItems(*old.id));
        if (addedByTheEdit) {
            lines.append(lineOf(edited, 3, lineCost));
        } else {
            lines[0].quantity = 3;
            lines[0].costPrice = lineCost;
            lines[0].salePrice = 99;
            lines[0].salePriceWholesale = 88;
            lines[0].salePriceHalfWholesale = 77;
        }
        VERIFY_DONE(await(shop.s.performAtomicPurchaseUpdate(lines, old, old)));

        const double pieces = cartons ? 12 : 1;
        // A kept line goes from 2 to 3 units, a gain of 1; an added line brings all 3. For tea
        // that is 12 or 36 pieces, for sugar 1 or 3.
        QCOMPARE(stock(shop.f, edited), stockBefore + (addedByTheEdit ? 3 : 1) * pieces);
        // Both products are compared, because in the rows with an added line the other product is
        // on the purchase too and passes through the edit.
        for (const auto& [id, was] : {std::pair{edited, before}, std::pair{other, otherBefore}}) {
            const ProductModel now = product(shop.f, id);
            QCOMPARE(now.costPrice, was.costPrice);
            QCOMPARE(now.price, was.price);
            QCOMPARE(now.priceWholesale, was.priceWholesale);
            QCOMPARE(now.priceHalfWholesale, was.priceHalfWholesale);
            QCOMPARE(now.subUnitPrice, was.subUnitPrice);
        }
        QCOMPARE(rows<PurchaseItem>(shop.f).last().costPrice(), lineCost); // the line itself keeps its cost
    }

    // Lines read back from a stored purchase keep the factor they were
    // bought by: re-saving them unchanged leaves the stock as it was, even
    // after the product's factor changed; a new carton line takes the
    // product's factor of now.
    void unchangedPurchaseResaveKeepsStock()
    {
        Shop shop;
        PurchaseModel header;
        header.date = day(4);
        header.total = 72;
        header.supplierId = shop.supplier;
        PurchaseItemModel cartons;
        cartons.productName = QStringLiteral("شاي");
        cartons.quantity = 2;
        cartons.costPrice = 36;
        cartons.isSubUnit = true;
        const auto recorded =
            testsupport::doneValue(await(shop.s.recordPurchase(header, {{cartons, product(shop.f, shop.tea)}})));
        QCOMPARE(stock(shop.f, shop.tea), 124.0);
        // Changes only the product. The stored line must go on counting by the 12 it was bought
        // with.
        shop.f.exec(QStringLiteral("UPDATE products SET conversion_factor = 6 WHERE id = ?"), {shop.tea});

        const PurchaseModel old = *await(shop.s.getPurchase(*recorded.purchase.id));
        QList<PurchaseItemModel> lines = await(shop.s.getPurchaseItems(*old.id));
        QCOMPARE(lines.first().conversionFactor, std::optional<qint64>(12));
        QCOMPARE(lines.first().unitFactor(), qint64(12));
        VERIFY_DONE(await(shop.s.performAtomicPurchaseUpdate(lines, old, old)));
        // 2 x 12 = 24 pieces leave and 24 come in. Had the new factor been used for the incoming
        // side, only 2 x 6 = 12 would return and stock would drop to 112.
        QCOMPARE(stock(shop.f, shop.tea), 124.0);
        QCOMPARE(rows<PurchaseItem>(shop.f).first().conversionFactor(), qint64(12));

        // Copied from the model built by hand above, on which no factor was ever set, unlike the
        // lines read from storage.
        PurchaseItemModel fresh = cartons; // a new carton line: today's factor
        lines.append(fresh);
        VERIFY_DONE(await(shop.s.performAtomicPurchaseUpdate(lines, old, old)));
        // The stored line goes out and in at 24 pieces once more, and the new one adds 2 x 6 = 12,
        // so 124 becomes 136.
        QCOMPARE(stock(shop.f, shop.tea), 136.0);
        QCOMPARE(rows<PurchaseItem>(shop.f).last().conversionFactor(), qint64(6));
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    // An edit of a purchase that is no longer stored, or was archived,
    // fails and writes nothing.
    void editOfAGoneOrArchivedPurchaseIsRefused_data()
    {
        QTest::addColumn<bool>("archived");
        QTest::addColumn<QString>("message");
        QTest::newRow("gone") << false << QStringLiteral("فاتورة الشراء المراد تعديلها لم تعد موجودة");
        QTest::newRow("archived") << true << QStringLiteral("فاتورة الشراء المراد تعديلها ملغاة");
    }
    void editOfAGoneOrArchivedPurchaseIsRefused()
    {
        QFETCH(bool, archived);
        QFETCH(QString, message);
        Shop shop;
        PurchaseModel header;
        header.date = day(4);
        header.total = 100;
        header.amountPaid = 100;
        header.supplierId = shop.supplier;
        PurchaseItemModel line;
        line.productName = QStringLiteral("سكر");
        line.quantity = 10;
        line.costPrice = 10;
        const auto recorded =
            testsupport::doneValue(await(shop.s.recordPurchase(header, {{line, product(shop.f, shop.sugar)}})));
        // Header and lines are read while the purchase is still live, as a screen left open would
        // hold them. After the next step they describe something that can no longer be edited.
        const PurchaseModel old = *await(shop.s.getPurchase(*recorded.purchase.id));
        const QList<PurchaseItemModel> lines = await(shop.s.getPurchaseItems(*old.id));
        if (archived)
            VERIFY_DONE(await(shop.s.cancelPurchase(*old.id)));
        else
            shop.f.exec(QStringLiteral("DELETE FROM purchases WHERE id = ?"), {*old.id});
        // Taken after the purchase was cancelled or deleted, because that step changes the data
        // itself. Only the refused edit lies between the two snapshots.
        const QStringList before = snapshot(shop.f);
        QCOMPARE(await(shop.s.performAtomicPurchaseUpdate(lines, old, old)).failedText(), message);
        QCOMPARE(snapshot(shop.f), before);
    }

    // The purchase counterpart of failedSaleEditChangesNothing, with one point of failure: the
    // edit cannot log its movements, so its lines, payment, stock and header must all stay as
    // recorded.
    void failedPurchaseEditChangesNothing()
    {
        Shop shop;
        PurchaseModel header;
        header.date = day(4);
        header.total = 100;
        header.amountPaid = 100;
        header.supplierId = shop.supplier;
        PurchaseItemModel line;
        line.productName = QStringLiteral("سكر");
        line.quantity = 10;
        line.costPrice = 10;
        const auto recorded =
            testsupport::doneValue(await(shop.s.recordPurchase(header, {{line, product(shop.f, shop.sugar)}})));
        const QList<VaultTransaction> vaultBefore = rows<VaultTransaction>(shop.f);
        const QList<PurchaseItem> linesBefore = rows<PurchaseItem>(shop.f);
        // Has to come after recordPurchase, which brings goods into stock and logs movements too.
        // Reading the purchase and its lines still works, as only inserts are blocked.
        datatest::failInsertsInto(shop.f, QStringLiteral("item_movements"));
        const PurchaseModel old = *await(shop.s.getPurchase(*recorded.purchase.id));
        PurchaseModel edited = old;
        edited.amountPaid = 30;
        QVERIFY(!await(shop.s.performAtomicPurchaseUpdate(await(shop.s.getPurchaseItems(*old.id)), edited, old))
                     .failedText()
                     .isEmpty());
        QCOMPARE(rows<VaultTransaction>(shop.f), vaultBefore);
        QCOMPARE(rows<PurchaseItem>(shop.f), linesBefore);
        // The recorded purchase stands, 50 + 10 = 60, and the header below still says 100 paid
        // instead of the 30 asked for.
        QCOMPARE(stock(shop.f, shop.sugar), 60.0);
        QCOMPARE(await(shop.s.getPurchase(*old.id))->amountPaid, 100.0);
    }

    // ---- the point of sale's edit ------------------------------------------------
    // The header stores exactly what the form holds: an emptied customer,
    // invoice number, notes or payment method empties the stored one.
    void checkoutEditStoresExactlyTheForm()
    {
        Shop shop;
        // Every field that the edit will empty has a value first; otherwise an edit that ignored
        // empty fields would pass unnoticed.
        SaleModel first = saleHeader(10, 10, shop.customerA, QStringLiteral("F-7"));
        first.notes = QStringLiteral("شامل الضمان");
        const auto sale = shop.sell(first, {saleLine(QStringLiteral("سكر"), 1, 10, 8)});
        SaleModel edited = shop.stored(sale.sale);
        edited.customerId.reset();
        edited.invoiceNumber.reset();
        edited.notes.reset();
        edited.paymentMethod.reset();
        edited.paymentType = codes::kPaymentCash;
        // Unlike performAtomicSaleUpdate, this call takes no old header, and each line brings its
        // product id. The last argument turns the stock check on;
        // checkoutEditCreditsItsOwnQuantities shows both settings.
        const auto result = doneValue(await(shop.s.editSaleAtCheckout(
            edited, {dataops::SaleLine{saleLine(QStringLiteral("سكر"), 2, 10, 8), shop.sugar}}, true)));
        const SaleModel stored = shop.stored(sale.sale);
        QCOMPARE(stored.customerId, std::nullopt);
        QCOMPARE(stored.invoiceNumber, std::nullopt);
        QCOMPARE(stored.notes, std::nullopt);
        QCOMPARE(stored.paymentMethod, std::nullopt);
        // A sale without a customer has no balance to show, so this is empty and not 0.
        QCOMPARE(stored.previousBalance, std::nullopt);
        QCOMPARE(stored.serialNumber, sale.sale.serialNumber);
        QCOMPARE(result.sale.id, sale.sale.id);
        // Sugar is given back and taken again, yet it must be listed once.
        QCOMPARE(result.changedProducts, QList<qint64>{shop.sugar});
        // The first sale left 49. One piece comes back and two are taken: 49 + 1 - 2 = 48.
        QCOMPARE(stock(shop.f, shop.sugar), 48.0);
        // The old customer's debt and payment are gone with the customer.
        QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
        QCOMPARE(count(shop.f, QStringLiteral("vault_transactions"), QStringLiteral("person_id IS NOT NULL")), 0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
        QVERIFY(balancesOutOfStep(shop.f).isEmpty());
    }

    // The previous balance is read in the transaction: the stored one while
    // the customer stays, the new customer's stored balance when it changes.
    void checkoutEditPreviousBalance()
    {
        Shop shop;
        // Opening balance and balance are set together, so the 40 is part of what customerB owes
        // from the start and survives a recalculation.
        shop.f.exec(QStringLiteral("UPDATE persons SET opening_balance = 40, balance = 40 WHERE id = ?"),
                    {shop.customerB});
        const auto sale = shop.sell(saleHeader(30, 0, shop.customerA), {saleLine(QStringLiteral("سكر"), 3, 10)});
        QCOMPARE(shop.stored(sale.sale).previousBalance, std::optional(0.0));
        SaleModel same = shop.stored(sale.sale);
        same.previousBalance = 999; // a stale copy on the screen
        VERIFY_DONE(await(shop.s.editSaleAtCheckout(
            same, {dataops::SaleLine{saleLine(QStringLiteral("سكر"), 3, 10), shop.sugar}}, true)));
        // customerA's stored balance is 30 by now, owed for this very sale. Reading it again would
        // count the sale in its own previous balance, so the stored 0 has to stay, and the 999
        // from the form must be ignored as well.
        QCOMPARE(shop.stored(sale.sale).previousBalance, std::optional(0.0));

        SaleModel moved = shop.stored(sale.sale);
        moved.customerId = shop.customerB;
        moved.previousBalance = 999;
        VERIFY_DONE(await(shop.s.editSaleAtCheckout(
            moved, {dataops::SaleLine{saleLine(QStringLiteral("سكر"), 3, 10), shop.sugar}}, true)));
        // What customerB owed before this sale arrived. The balance after it, checked next, is 40
        // + 30 = 70.
        QCOMPARE(shop.stored(sale.sale).previousBalance, std::optional(40.0));
        QCOMPARE(storedBalance(shop.f, shop.customerB), 70.0);
        QCOMPARE(storedBalance(shop.f, shop.customerA), 0.0);
    }

    // The edit's stock check counts what the sale itself holds: a sale of
    // the whole stock can be saved again, one piece more cannot.
    void checkoutEditCreditsItsOwnQuantities()
    {
        Shop shop;
        // Product and opening movement both go to 5, so stock and movements still agree and the
        // sale below can take everything there is.
        shop.f.exec(QStringLiteral("UPDATE products SET stock = 5 WHERE id = ?"), {shop.sugar});
        shop.f.exec(QStringLiteral("UPDATE item_movements SET quantity = 5 WHERE product_id = ?"), {shop.sugar});
        const auto sale = shop.sell(saleHeader(50, 50, std::nullopt), {saleLine(QStringLiteral("سكر"), 5, 10)});
        QCOMPARE(stock(shop.f, shop.sugar), 0.0);
        const SaleModel stored = shop.stored(sale.sale);
        // Nothing is left in stock, but the 5 pieces of this sale count as available: 0 + 5 covers
        // the 5 asked for.
        VERIFY_DONE(await(shop.s.editSaleAtCheckout(
            stored, {dataops::SaleLine{saleLine(QStringLiteral("سكر"), 5, 10), shop.sugar}}, true)));
        QCOMPARE(stock(shop.f, shop.sugar), 0.0);

        const int movesBefore = shop.movementsOf(shop.sugar);
        // Asking for 6 against those same 5 is turned down with refusedText, the result for a rule
        // that was not met, where the broken edits above report failedText.
        const QString shortage =
            await(shop.s.editSaleAtCheckout(
                      stored, {dataops::SaleLine{saleLine(QStringLiteral("سكر"), 6, 10), shop.sugar}}, true))
                .refusedText();
        // The text has to name 5 as available, the sale's own pieces included, and not the 0 in
        // stock.
        QCOMPARE(shortage, QStringLiteral("المنتج سكر غير متوفر بالكمية المطلوبة (المتوفر: 5.0 قطعة)"));
        QCOMPARE(stock(shop.f, shop.sugar), 0.0);
        QCOMPARE(shop.movementsOf(shop.sugar), movesBefore);
        QCOMPARE(shop.linesOf(stored).first().quantity, 5.0);
        // With negative stock allowed the same edit goes through.
        VERIFY_DONE(await(shop.s.editSaleAtCheckout(
            stored, {dataops::SaleLine{saleLine(QStringLiteral("سكر"), 6, 10), shop.sugar}}, false)));
        // The 5 pieces come back and 6 are taken, 0 + 5 - 6 = -1.
        QCOMPARE(stock(shop.f, shop.sugar), -1.0);
        QVERIFY(stockOutOfStep(shop.f).isEmpty());
    }

    // Only a live sale with nothing taken back is edited; the refusal
    // changes nothing.
    void checkoutEditRefusesSalesNoLongerLive_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("archived") << "archived";
        QTest::newRow("returned in full") << "returned";
        QTest::newRow("partly returned") << "partly";
        QTest::newRow("a quotation") << "quotation";
    }
    void checkoutEditRefusesSalesNoLongerLive()
    {
        QFETCH(QString, state);
        Shop shop;
        SaleModel header = saleHeader(20, 20, std::nullopt);
        // A quotation is one from the moment it is recorded, so the flag goes on the header; the
        // other three states are reached by a call after the sale.
        header.isQuotation = state == QLatin1String("quotation");
        const auto sale = shop.sell(header, {saleLine(QStringLiteral("سكر"), 2, 10)});
        if (state == QLatin1String("archived"))
            VERIFY_DONE(await(shop.s.deleteSale(*sale.sale.id)));
        else if (state == QLatin1String("returned"))
            VERIFY_DONE(await(shop.s.markSaleAsReturn(*sale.sale.id)));
        else if (state == QLatin1String("partly"))
            VERIFY_DONE(await(shop.s.updateSaleItemReturnQuantity(*sale.items.first().id, 1)));
        // Read after the sale was brought into its state, since those calls may move stock
        // themselves. Only the refused edit may not.
        const double before = stock(shop.f, shop.sugar);
        const SaleModel stored = shop.stored(sale.sale);
        const QString refusal =
            await(shop.s.editSaleAtCheckout(
                      stored, {dataops::SaleLine{saleLine(QStringLiteral("سكر"), 1, 10), shop.sugar}}, true))
                .refusedText();
        // All four states give the same refusal text, so the caller cannot tell from it which one
        // applied.
        QCOMPARE(refusal, dataops::edits::kNotEditable);
        QCOMPARE(stock(shop.f, shop.sugar), before);
        // The edit asked for 1 piece; the stored line must still say 2.
        QCOMPARE(shop.linesOf(stored).first().quantity, 2.0);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the code moc generates for it has to be included
// here, below the class definition it refers to.
MERVATO_TEST_MAIN(TestDataEdits)
#include "tst_data_edits.moc"
