// Sales, quotations and their lines, and the recording of a whole sale in one
// transaction, through the real data service on a fresh database file.
#include "invoice_test_helpers.h"
#include "services/data/ops_sales.h"

#include <QSignalSpy>

using namespace mervato;
using namespace invoicetest;
using datatest::await;
using testsupport::doneValue;

namespace {

// A stored sale cut down to the columns the serial number series could depend on. The data rows
// fill it by position, so the field order matters: {false, 4, false, true} is a sale numbered 4
// that is live and returned, and {false, 5, true} is a sale numbered 5 that is archived.
struct SerialRow {
    bool isQuotation = false;
    // Empty means the column is written as SQL NULL, which is not the same as a number 0.
    std::optional<qint64> serial;
    bool isDeleted = false;
    bool isReturn = false;
};

// Writes the row with plain SQL instead of addSale, because addSale picks the serial number itself
// and ignores the archived flag. Rows such as an archived 5 or a sale without a number could not
// be set up through it.
void insertSerialRow(testsupport::ServiceFixture& f, const SerialRow& r)
{
    // An invalid QVariant is bound as NULL, so an empty serial reaches the table as NULL. The rows
    // share one date, so nothing in the series tests can depend on which sale is newer.
    f.exec(QStringLiteral("INSERT INTO sales (date, total, items_count, is_quotation, serial_number, is_deleted, "
                          "is_return) VALUES (?, 0, 0, ?, ?, ?, ?)"),
           {datatest::dateSeconds(1), int(r.isQuotation),
            r.serial ? QVariant::fromValue<qlonglong>(*r.serial) : QVariant(), int(r.isDeleted), int(r.isReturn)});
}

// Builds the smallest header the tests need, dated day(3), with the payment type derived from the
// two amounts so that the two cannot contradict each other. Lines, serial number and id are left
// for the caller or the service to fill.
SaleModel header(double total, double paid, std::optional<qint64> customer = std::nullopt)
{
    SaleModel s;
    s.date = day(3);
    s.total = total;
    s.amountPaid = paid;
    s.customerId = customer;
    // The order of the tests matters: nothing paid is credit even when the total is 0 too, then
    // anything below the total is partial, and the rest is cash. With a total of 90, paying 0
    // gives credit, 50 gives partial, and both 90 and 150 give cash.
    s.paymentType = paid <= 0 ? codes::kPaymentCredit : (paid < total ? codes::kPaymentPartial : codes::kPaymentCash);
    return s;
}

// Without a product id the service has to look for the product by the name on the line. The mark
// for a quick item is not set here; quickItemsTouchNoStock builds its SaleLine by hand to set it.
dataops::SaleLine line(const SaleItemModel& item, std::optional<qint64> productId = std::nullopt)
{
    return dataops::SaleLine{item, productId};
}

} // namespace

using SerialRows = QList<SerialRow>;
// QTest keeps column values by meta type, so the list type has to be declared before addColumn and
// QFETCH can carry it. The macro belongs at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(SerialRows)

class TestDataSales : public QObject {
    Q_OBJECT

private slots:
    // ---- serial numbers ---------------------------------------------------
    void serialSeries_data()
    {
        QTest::addColumn<SerialRows>("existing");
        QTest::addColumn<bool>("quotation");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("first sale") << SerialRows{} << false << qint64(1);
        QTest::newRow("first quotation") << SerialRows{} << true << qint64(1);
        // Five sales numbered 1 to 5, with 4 returned and 5 archived, and two quotations numbered
        // 1 and 2. The next sale must be 6; a query that skipped archived rows would answer 5 and
        // hand out a number already in use. The next quotation is 3, from its own maximum of 2.
        const SerialRows fiveSales = {{false, 1},       {false, 2}, {false, 3}, {false, 4, false, true},
                                      {false, 5, true}, {true, 1},  {true, 2}};
        QTest::newRow("archived 5 and returned 4 still count") << fiveSales << false << qint64(6);
        QTest::newRow("quotations keep their own count") << fiveSales << true << qint64(3);
        QTest::newRow("NULL numbers do not count") << SerialRows{{false, 2}, {false, {}}} << false << qint64(3);
        // MAX over nothing but NULLs is itself NULL, the same as over no rows, so this case must
        // fall back to 1 just as an empty table does.
        QTest::newRow("all NULL starts again at 1") << SerialRows{{false, {}}, {false, {}}} << false << qint64(1);
    }
    // Runs one series through three callers in turn: getNextSerialNumber only looks, addSale takes
    // the number, and recordSale takes the one after it. They have to agree, or a number shown
    // before saving would differ from the number stored.
    void serialSeries()
    {
        QFETCH(SerialRows, existing);
        QFETCH(bool, quotation);
        QFETCH(qint64, expected);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        for (const SerialRow& r : existing)
            insertSerialRow(f, r);

        // Asking for the next number does not reserve it, which is why the addSale below is still
        // expected to get this same value.
        QCOMPARE(await(s.getNextSerialNumber(quotation)), expected);
        SaleModel sale = header(10, 10);
        sale.isQuotation = quotation;
        DATA_INSERT(sale, s.addSale(sale));
        QCOMPARE(sale.serialNumber, std::optional(expected));
        // The number is also read from the table, so a value that was only put into the returned
        // model would not pass.
        QCOMPARE(f.scalar(QStringLiteral("SELECT serial_number FROM sales WHERE id = ?"), {*sale.id}).toLongLong(),
                 expected);

        // recordSale takes the number after it in the same series.
        SaleModel next = header(5, 5);
        next.isQuotation = quotation;
        // A sale with no lines is accepted and still uses up a number. For the "archived 5" case
        // the chain is 6 for the sale added above and 7 here.
        const auto recorded = doneValue(await(s.recordSale(next, {})));
        QCOMPARE(recorded.sale.serialNumber, std::optional(expected + 1));
    }

    // The series maximum is read from an index, not by a pass over every sale.
    void nextSerialNumberUsesAnIndex()
    {
        testsupport::ServiceFixture f;
        auto job = f.database->db().run([](SQLite::Database& c) {
            QString plan;
            // EXPLAIN QUERY PLAN returns rows of four columns, and column 3 holds the readable
            // detail text that names an index. The rows are joined, so the search below does not
            // depend on which step of the plan uses the index.
            db::forEachRow(
                c, QStringLiteral("EXPLAIN QUERY PLAN SELECT MAX(serial_number) FROM sales WHERE is_quotation = ?"),
                {false}, [&](const SQLite::Statement& st) { plan += QString::fromUtf8(st.getColumn(3).getText()); });
            return plan;
        });
        const QString plan = job.result();
        QVERIFY2(plan.contains(QStringLiteral("idx_sales_serial")), qPrintable(plan));
    }

    // Sales started one right after the other, without waiting, never share
    // a serial number: each number is read and used in one job.
    void quickSalesGetDistinctNumbers()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // QCoro tasks start running when they are called, not when they are awaited, so the six
        // adds and two recordings are under way before the first result is collected. Awaiting
        // inside the first loop would run them one by one and prove nothing about overlap.
        std::vector<QCoro::Task<WriteResult<SaleModel>>> adds;
        for (int i = 0; i < 6; ++i)
            adds.push_back(s.addSale(header(10, 10)));
        auto r1 = s.recordSale(header(1, 1), {});
        auto r2 = s.recordSale(header(2, 2), {});
        // A set drops repeats, so two sales that shared a number would leave fewer than 8 entries.
        QSet<qint64> numbers;
        for (auto& add : adds) {
            // A task can only be moved, and it is spent once awaited, so each is moved out of the
            // vector and used once.
            const WriteResult<SaleModel> added = await(std::move(add));
            QVERIFY2(added.isDone(), qPrintable(added.text()));
            numbers.insert(*added.value().serialNumber);
        }
        numbers.insert(*doneValue(await(std::move(r1))).sale.serialNumber);
        numbers.insert(*doneValue(await(std::move(r2))).sale.serialNumber);
        QCOMPARE(numbers.size(), 8);
        // COUNT(DISTINCT) skips NULL and counts repeats once, so 8 means that eight rows really
        // hold eight different numbers in the table.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(DISTINCT serial_number) FROM sales")).toInt(), 8);
    }

    // ---- header and line writes --------------------------------------------
    void addSaleWritesTheHeader()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // Paying 50 of 90 makes this a partial payment. Customer 7 is not added by this test, and
        // the sale is stored with that id all the same.
        SaleModel sale = header(90, 50, 7);
        sale.discount = 10;
        sale.itemsCount = 2;
        // The spaces around the number are trimmed before storing, so "  A-7 " comes back as
        // "A-7".
        sale.invoiceNumber = QStringLiteral("  A-7 ");
        sale.previousBalance = 120;
        sale.notes = QStringLiteral("ملاحظة");
        sale.paymentMethod = QStringLiteral("نقداً");
        sale.syncId = QStringLiteral("kept-sync-id");
        sale.isDeleted = true; // ignored: a new sale is live
        sale.serialNumber = 99; // ignored: the series decides
        DATA_INSERT(sale, s.addSale(sale));
        QVERIFY(sale.id);
        const std::optional<SaleModel> stored = await(s.getSale(*sale.id));
        QVERIFY(stored);
        QCOMPARE(stored->date, day(3));
        QCOMPARE(stored->total, 90.0);
        QCOMPARE(stored->discount, 10.0);
        QCOMPARE(stored->itemsCount, qint64(2));
        QCOMPARE(stored->customerId, std::optional<qint64>(7));
        QCOMPARE(stored->paymentType, codes::kPaymentPartial);
        QCOMPARE(stored->amountPaid, 50.0);
        QCOMPARE(stored->invoiceNumber, std::optional<QString>(QStringLiteral("A-7")));
        QCOMPARE(stored->previousBalance, std::optional(120.0));
        QCOMPARE(stored->notes, sale.notes);
        QCOMPARE(stored->paymentMethod, sale.paymentMethod);
        QCOMPARE(stored->syncId, std::optional<QString>(QStringLiteral("kept-sync-id")));
        // The caller asked for 99, but this is the first sale of a fresh file, so it gets 1.
        // Taking the caller's number would make the series jump to 100 for the next sale.
        QCOMPARE(stored->serialNumber, std::optional<qint64>(1));
        QVERIFY(!stored->isDeleted);
        QVERIFY(stored->updatedAt);

        SaleModel fresh = header(1, 1);
        DATA_INSERT(fresh, s.addSale(fresh));
        // A sync id given by the caller is kept as it is; only a sale that arrives without one
        // gets a new one, 36 characters long.
        QCOMPARE(await(s.getSale(*fresh.id))->syncId->size(), 36);
    }

    // A blank invoice number is no invoice number.
    void blankInvoiceNumberIsNone()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        SaleModel sale = header(10, 10);
        sale.invoiceNumber = QStringLiteral("   ");
        DATA_INSERT(sale, s.addSale(sale));
        // The column is read directly to show that a real NULL is stored and not an empty text.
        // This matters later, because the notes and titles made by recordSale use the sale's id
        // when there is no invoice number.
        QVERIFY(f.scalar(QStringLiteral("SELECT invoice_number FROM sales")).isNull());
    }

    // A write the database turns down must come back as a failed result carrying the database's
    // text, not as an exception and not as a done result. The two single-row writes, addSale and
    // addSaleItem, are each tried with a table that refuses inserts.
    void failedInsertsReturnTheirTextAndStoreNothing()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        datatest::failInsertsInto(f, QStringLiteral("sales"));
        const auto added = await(s.addSale(header(10, 10)));
        QVERIFY(added.isFailed() && added.failedText().contains(QStringLiteral("refused")));
        QVERIFY(!added.isDone());

        datatest::failInsertsInto(f, QStringLiteral("sale_items"));
        SaleItemModel item = saleLine(QStringLiteral("شاي"), 1, 5);
        // No sale with id 1 exists, since the insert above was refused. Lines are not checked
        // against their sale, so the refusal on sale_items is what makes this write fail.
        item.saleId = 1;
        const auto addedItem = await(s.addSaleItem(item));
        QVERIFY(addedItem.isFailed() && addedItem.failedText().contains(QStringLiteral("refused")));
        QVERIFY(!addedItem.isDone());
    }

    // Separates the line fields that addSaleItem stores from those it leaves at their starting
    // values. A barcode, a returned quantity of 1 and the archived flag are set on purpose so that
    // writing them by accident would show.
    void addSaleItemWritesTheLine()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // The arguments run name, quantity, price, cost, larger unit: 2 units at 120 that cost 90
        // each. Quantity comes before price, which is easy to swap since both are numbers.
        SaleItemModel item = saleLine(QStringLiteral("شاي"), 2, 120, 90, true);
        item.saleId = 5; // no such sale: not checked
        item.category = QStringLiteral("مشروبات");
        item.unit = QStringLiteral("كرتونة");
        item.priceType = QStringLiteral("wholesale");
        item.barcode = QStringLiteral("123"); // never written
        item.returnedQuantity = 1; // never written
        item.isDeleted = true; // never written
        DATA_INSERT(item, s.addSaleItem(item));
        QVERIFY(item.id);
        // The table row is read and not getSaleItems, because that reader leaves the barcode empty
        // even when one is stored. It could not show that addSaleItem kept the barcode out of the
        // table.
        const QList<SaleItem> stored = rows<SaleItem>(f);
        QCOMPARE(stored.size(), 1);
        const SaleItem& r = stored.first();
        QCOMPARE(r.saleId(), qint64(5));
        QCOMPARE(r.price(), 120.0);
        QCOMPARE(r.costPrice(), 90.0);
        QCOMPARE(r.quantity(), 2.0);
        QCOMPARE(r.category(), item.category);
        QCOMPARE(r.unit(), item.unit);
        QCOMPARE(r.priceType(), QStringLiteral("wholesale"));
        QVERIFY(r.isSubUnit());
        QVERIFY(!r.barcode());
        QCOMPARE(r.returnedQuantity(), 0.0);
        QVERIFY(!r.isDeleted());
        QCOMPARE(r.syncId()->size(), 36);
    }

    // ---- reads ----------------------------------------------------------------
    void listsFilterAndOrder_data()
    {
        QTest::addColumn<std::optional<qint64>>("customer");
        QTest::addColumn<bool>("includeDeleted");
        QTest::addColumn<std::optional<bool>>("quotation");
        QTest::addColumn<QStringList>("expected"); // invoice numbers, in order
        // QTest checks that a value has exactly its column's type, so these typed empty optionals
        // stand in for std::nullopt, whose type would not match. For the same reason the customer
        // below is std::optional<qint64>(1), since std::optional(1) would hold an int.
        const std::optional<qint64> anyone;
        const std::optional<bool> unset;
        QTest::newRow("sales and returns of everyone")
            << anyone << false << unset << QStringList{"s4", "s3", "r", "s1"};
        QTest::newRow("one customer") << std::optional<qint64>(1) << false << unset << QStringList{"s3", "s1"};
        QTest::newRow("quotations only") << anyone << false << std::optional(true) << QStringList{"q1"};
        // Asking for archived rows adds them to the live ones and does not replace them: "gone"
        // from day 3 takes its place between "s3" of day 4 and "r" of day 2.
        QTest::newRow("archived too") << anyone << true << unset << QStringList{"s4", "s3", "gone", "r", "s1"};
        QTest::newRow("archived quotations too") << anyone << true << std::optional(true) << QStringList{"q2", "q1"};
    }
    void listsFilterAndOrder()
    {
        QFETCH(std::optional<qint64>, customer);
        QFETCH(bool, includeDeleted);
        QFETCH(std::optional<bool>, quotation);
        QFETCH(QStringList, expected);
        testsupport::ServiceFixture f;
        using datatest::SaleRow;
        datatest::insertSale(f, SaleRow{.customerId = 1, .invoiceNumber = QStringLiteral("s1"), .day = 1});
        datatest::insertSale(
            f, SaleRow{.customerId = 2, .isReturn = true, .invoiceNumber = QStringLiteral("r"), .day = 2});
        datatest::insertSale(
            f, SaleRow{.customerId = 2, .isDeleted = true, .invoiceNumber = QStringLiteral("gone"), .day = 3});
        datatest::insertSale(f, SaleRow{.customerId = 1, .invoiceNumber = QStringLiteral("s3"), .day = 4});
        // Same date as s3, higher id: listed first.
        datatest::insertSale(f, SaleRow{.customerId = 3, .invoiceNumber = QStringLiteral("s4"), .day = 4});
        datatest::insertSale(
            f, SaleRow{.customerId = 1, .isQuotation = true, .invoiceNumber = QStringLiteral("q1"), .day = 2});
        datatest::insertSale(
            f, SaleRow{.isQuotation = true, .isDeleted = true, .invoiceNumber = QStringLiteral("q2"), .day = 5});

        QStringList got;
        for (const SaleModel& sale : await(f.database->getSales(customer, includeDeleted, quotation)))
            got << sale.invoiceNumber.value_or(QString());
        // Comparing the whole list checks three things at once: which sales are present, that none
        // is repeated, and their order.
        QCOMPARE(got, expected);
    }

    // The history's compact rows hold what the full sales hold in the
    // fields they keep, in the same order, whatever is NULL or unusual.
    void historyRowsMatchTheFullSales_data()
    {
        QTest::addColumn<bool>("includeDeleted");
        QTest::newRow("live") << false;
        QTest::newRow("archived too") << true;
    }
    // Compares two readers of the same table row by row, at the same index, so a difference in
    // order fails as surely as a difference in a value. The sales cover a missing customer, a
    // missing serial number, a return, an archived row and payment types of several kinds.
    void historyRowsMatchTheFullSales()
    {
        QFETCH(bool, includeDeleted);
        testsupport::ServiceFixture f;
        using datatest::SaleRow;
        datatest::insertSale(f, SaleRow{.customerId = 1, .total = 12.5, .amountPaid = 2.25, .day = 1});
        datatest::insertSale(f,
                             SaleRow{.total = 7, .isReturn = true, .invoiceNumber = QStringLiteral("R-1"), .day = 2});
        datatest::insertSale(f, SaleRow{.total = 9, .isDeleted = true, .day = 3});
        datatest::insertSale(f, SaleRow{.isQuotation = true, .day = 4});
        const qint64 odd = datatest::insertSale(f, SaleRow{.customerId = 2, .total = 1, .day = 3});
        // A serial number, a line count and a payment kind the program does
        // not write itself.
        f.exec(QStringLiteral("UPDATE sales SET serial_number = 41, items_count = 3, payment_type = 'bank' "
                              "WHERE id = ?"),
               {odd});
        // Id 1 is the first sale inserted into the fresh file, the one with 2.25 paid of 12.5.
        f.exec(QStringLiteral("UPDATE sales SET payment_type = 'partial' WHERE id = 1"));

        // The quotation filter is given as false because the history holds no quotations; the one
        // inserted on day 4 must appear in neither list.
        const QList<SaleModel> full = await(f.database->getSales(std::nullopt, includeDeleted, false));
        const QList<SaleHistoryRow> rows = await(f.database->getSaleHistory(includeDeleted));
        QCOMPARE(rows.size(), full.size());
        // Five rows were inserted. The quotation drops out in both cases and the archived sale
        // only in the live one, which leaves 4 or 3. The fixed count also keeps the loop from
        // passing on two empty lists.
        QCOMPARE(rows.size(), includeDeleted ? 4 : 3);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const SaleModel& sale = full.at(i);
            const SaleHistoryRow& row = rows.at(i);
            QCOMPARE(row.id, *sale.id);
            QCOMPARE(row.hasSerialNumber, sale.serialNumber.has_value());
            // The compact row has a flag and a plain number where the full sale has an optional. A
            // number of 0 therefore means "none" only together with a false flag, and code that
            // reads the number must look at the flag first.
            QCOMPARE(row.serialNumber, sale.serialNumber.value_or(0));
            QCOMPARE(row.hasCustomer, sale.customerId.has_value());
            QCOMPARE(row.customerId, sale.customerId.value_or(0));
            QCOMPARE(row.dateTime(), sale.date);
            QCOMPARE(row.total, sale.total);
            QCOMPARE(row.amountPaid, sale.amountPaid);
            QCOMPARE(row.invoiceNumber, sale.invoiceNumber.value_or(QString()));
            QCOMPARE(qint64(row.itemsCount), sale.itemsCount);
            // The compact row keeps the payment type as a code and turns it back into text here.
            // An unusual value such as 'bank' has to survive that round trip and must not fall
            // back to a known type.
            QCOMPARE(row.paymentType(), sale.paymentType);
            QCOMPARE(row.isReturn, sale.isReturn);
            QCOMPARE(row.isDeleted, sale.isDeleted);
            // The row made from the full sale is the row read.
            const SaleHistoryRow made = SaleHistoryRow::of(sale);
            QCOMPARE(made.documentNumber(), row.documentNumber());
            QCOMPARE(made.paymentTypeCode, row.paymentTypeCode);
            QCOMPARE(made.date, row.date);
        }
        // The altered sale comes first in both cases: day 3 is the newest date left without the
        // quotation, and its id is higher than that of the archived sale on the same day. It has
        // no invoice number, so its document number is its serial number, 41.
        QCOMPARE(rows.at(0).documentNumber(), QStringLiteral("41"));
        QCOMPARE(rows.at(0).paymentType(), QStringLiteral("bank"));
    }

    // The history read as keys with the details of its first rows, then
    // the rest of the details a page at a time, gives every row of the
    // whole read; the rows not read yet hold their keys only.
    void historyReadAPageAtATimeIsTheWholeRead_data()
    {
        QTest::addColumn<bool>("includeDeleted");
        QTest::addColumn<int>("detailedRows");
        QTest::newRow("no details first") << false << 0;
        QTest::newRow("a few first, archived too") << true << 5;
        // Asking for more detailed rows than there are is allowed and simply gives details to
        // every row.
        QTest::newRow("every one first") << true << 1000;
    }
    // Loads the history in the two steps of a list that fills as it is scrolled.
    // getSaleHistoryKeys gives the rows in order, getSaleHistoryDetails gives the rest by id, and
    // setDetails joins them. The result is compared with one full read both before and after the
    // details arrive.
    void historyReadAPageAtATimeIsTheWholeRead()
    {
        QFETCH(bool, includeDeleted);
        QFETCH(int, detailedRows);
        testsupport::ServiceFixture f;
        // The customers must exist before the sales, because the sales below take their customer
        // ids from min(id) of this table.
        f.exec(QStringLiteral("INSERT INTO persons (name, phone, type) VALUES ('أ', '1', 'customer'), "
                              "('ب', '2', 'customer')"));
        // Sixty sales, some on the same second, with every kind of detail.
        f.exec(QStringLiteral(
            "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 60) "
            "INSERT INTO sales (date, total, discount, items_count, customer_id, amount_paid, payment_type, "
            "is_return, is_quotation, is_deleted, invoice_number, serial_number) "
            "SELECT 1700000000 + (i / 3) * 60, i * 1.5, 0, i % 7, CASE i % 3 WHEN 0 THEN NULL ELSE "
            "(SELECT min(id) FROM persons) + i % 2 END, i % 4 * 0.75, "
            "CASE i % 4 WHEN 0 THEN 'credit' WHEN 1 THEN 'cash' WHEN 2 THEN 'partial' ELSE 'bank' END, "
            "i % 5 = 0, i % 11 = 0, i % 7 = 0, CASE WHEN i % 6 = 0 THEN 'F-' || i END, "
            "CASE WHEN i % 8 = 0 THEN NULL ELSE 500 + i END FROM k"));
        const QList<SaleHistoryRow> whole = await(f.database->getSaleHistory(includeDeleted));
        // Of the 60 sales, 5 are quotations (multiples of 11) and 8 others are archived (multiples
        // of 7), which leaves 47 live rows, or 55 with the archived ones. Whole-number division
        // puts sales 3, 4 and 5 on the same second, so their order rests on the id alone.
        QVERIFY(whole.size() > 40);
        SaleHistory paged = await(f.database->getSaleHistoryKeys(includeDeleted, detailedRows));
        QCOMPARE(paged.size(), whole.size());
        for (qsizetype i = 0; i < whole.size(); ++i) {
            QCOMPARE(paged.hasDetails(i), i < detailedRows);
            // Starts from the complete row and blanks only the fields that belong to the details.
            // What is not blanked here must already be right in the first read, so a field moved
            // between keys and details has to be moved here as well.
            SaleHistoryRow keysOnly = whole.at(i);
            if (i >= detailedRows) {
                // What a row shows before its details are read.
                keysOnly.invoiceNumber = QString();
                keysOnly.customerId = 0;
                keysOnly.hasCustomer = false;
                keysOnly.itemsCount = 0;
                keysOnly.paymentTypeCode = 0;
            }
            QVERIFY2(paged.at(i) == keysOnly, qPrintable(QStringLiteral("row %1").arg(i)));
        }
        // Pages of seven, the newest first.
        for (qsizetype from = 0; from < paged.size(); from += 7) {
            QList<qint64> ids;
            for (qsizetype i = from; i < std::min(from + 7, paged.size()); ++i)
                ids << paged.id(i);
            const auto details = await(f.database->getSaleHistoryDetails(ids));
            QCOMPARE(details.size(), ids.size());
            // Details are matched to their row by id, so the order in which they come back has no
            // effect.
            for (const auto& [id, sale] : details)
                paged.setDetails(id, sale);
        }
        for (qsizetype i = 0; i < whole.size(); ++i)
            QVERIFY2(paged.at(i) == whole.at(i), qPrintable(QStringLiteral("row %1").arg(i)));
        // An id no sale has gives nothing.
        QVERIFY(await(f.database->getSaleHistoryDetails({999999})).isEmpty());
    }

    // Reading one sale by id has no filter for archived rows, unlike getSales, so an archived sale
    // can still be opened. An id without a sale gives an empty optional and not a default sale.
    void getSaleReadsArchivedRows()
    {
        testsupport::ServiceFixture f;
        const qint64 id = datatest::insertSale(f, datatest::SaleRow{.total = 30, .isDeleted = true});
        const auto sale = await(f.database->getSale(id));
        QVERIFY(sale && sale->isDeleted);
        QCOMPARE(sale->total, 30.0);
        QVERIFY(!await(f.database->getSale(id + 1)));
    }

    // The two readers of lines fill different fields.
    void linesReadBackByBothReaders()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 saleId = datatest::insertSale(f, datatest::SaleRow{});
        // The line is written with SQL because addSaleItem never stores a barcode or a returned
        // quantity, and both are needed to see what each reader does with them.
        f.exec(QStringLiteral(
                   "INSERT INTO sale_items (sale_id, product_name, price, quantity, price_type, is_sub_unit, "
                   "barcode, sync_id, returned_quantity) VALUES (?, 'شاي', 10, 3, 'wholesale', 1, '999', 'sid', 1)"),
               {saleId});
        datatest::insertSaleItem(f, saleId, QStringLiteral("سكر"), 5, 4, 1);
        datatest::insertSaleItem(f, saleId, QStringLiteral("محذوف"), 5, 4, 1, 0, true);

        const QList<SaleItemModel> one = await(s.getSaleItems(saleId));
        QCOMPARE(one.size(), 2);
        QCOMPARE(one.at(0).productName, QStringLiteral("شاي"));
        QCOMPARE(one.at(0).priceType, QStringLiteral("wholesale"));
        QVERIFY(one.at(0).isSubUnit);
        QCOMPARE(one.at(0).syncId, std::optional<QString>(QStringLiteral("sid")));
        QCOMPARE(one.at(0).returnedQuantity, 1.0);
        QVERIFY(!one.at(0).barcode);
        // Archived lines are left out unless asked for; the third line was inserted as archived.
        QCOMPARE(await(s.getSaleItems(saleId, true)).size(), 3);

        const auto many = await(s.getMultiSaleItems({saleId, saleId + 100}));
        // A sale without lines gets no entry at all, not an empty list, so callers have to allow
        // for a missing key.
        QCOMPARE(many.size(), 1);
        const QList<SaleItemModel>& group = many.value(saleId);
        QCOMPARE(group.size(), 2);
        // The stored line is 'wholesale' and in the larger unit, yet this reader reports retail
        // and a false flag, because it leaves those fields at their defaults. Code that needs the
        // price type, the larger-unit flag or the sync id must use getSaleItems.
        QCOMPARE(group.at(0).priceType, codes::kPriceRetail);
        QVERIFY(!group.at(0).isSubUnit);
        QVERIFY(!group.at(0).syncId);
        QVERIFY(!group.at(0).barcode);
        QCOMPARE(group.at(0).returnedQuantity, 1.0);
        QCOMPARE(group.at(1).productName, QStringLiteral("سكر"));
        QVERIFY(await(s.getMultiSaleItems({})).isEmpty());
    }

    // More ids than SQLite allows bound values in one statement (32766):
    // the ids travel as one value, so a busy shop still gets its lines.
    void multiSaleItemsOfManySales()
    {
        testsupport::ServiceFixture f;
        // One transaction holds the 40000 inserts; a commit for each row would make the test very
        // slow. The sales get explicit ids, so the list of ids below is known in advance.
        auto job = f.database->db().transaction([](SQLite::Database& c) {
            for (int i = 1; i <= 40000; ++i)
                db::execute(c, QStringLiteral("INSERT INTO sales (id, date, total, items_count) VALUES (?, 0, 1, 1)"),
                            {i});
            db::execute(c,
                        QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price) VALUES (1, 'a', 1), "
                                       "(39999, 'b', 1), (40000, 'c', 1), (40001, 'd', 1)"));
        });
        // The rows must be committed before they are read, so the test waits here and does not
        // rely on the order in which jobs run.
        job.waitForFinished();
        QList<qint64> ids;
        for (int i = 1; i <= 40000; ++i)
            ids << i;
        const auto many = await(f.database->getMultiSaleItems(ids));
        // Sale 40001 has a line but was not asked for, so only 1, 39999 and 40000 come back. The
        // last two lie beyond the limit on bound values, so a list cut off at that limit would
        // lose them.
        QCOMPARE(many.size(), 3);
        QCOMPARE(many.value(40000).first().productName, QStringLiteral("c"));
    }

    // ---- header updates --------------------------------------------------------
    void updateSaleKeepsIdentityAndKind()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        SaleModel quotation = header(10, 0);
        quotation.isQuotation = true;
        quotation.validityDays = 7;
        DATA_INSERT(quotation, s.addSale(quotation));
        // The sync id is read from the table because the quotation was added without one and the
        // service made it.
        const std::optional<QString> syncId = await(s.getSale(*quotation.id))->syncId;

        SaleModel changed = quotation;
        changed.total = 55;
        changed.isQuotation = false;
        changed.serialNumber = 40;
        changed.validityDays = 1;
        changed.isDeleted = true;
        changed.syncId = QStringLiteral("other");
        changed.isReturn = true;
        VERIFY_DONE(await(s.updateSale(changed)));
        const SaleModel stored = *await(s.getSale(*quotation.id));
        QCOMPARE(stored.total, 55.0);
        QVERIFY(stored.isReturn);
        // Turning a quotation into a sale here would put its number 1 into the other series, where
        // a sale may already hold it.
        QVERIFY(stored.isQuotation);
        QCOMPARE(stored.serialNumber, std::optional<qint64>(1));
        QCOMPARE(stored.validityDays, std::optional<qint64>(7));
        QVERIFY(!stored.isDeleted);
        QCOMPARE(stored.syncId, syncId);

        SaleModel noId = changed;
        noId.id.reset();
        VERIFY_DONE(await(s.updateSale(noId))); // nothing, and no failure
        // A model without an id is not treated as a new sale, so the table still holds one row.
        QCOMPARE(count(f, QStringLiteral("sales")), 1);
    }

    // Follows one sale through archiving, marking as a return, rewriting its line in pieces and
    // setting its returned quantity. Calls for an id that does not exist are reported as done, so
    // callers cannot use the result to learn whether a row was found.
    void archiveReturnAndLineChanges()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 saleId = datatest::insertSale(f, datatest::SaleRow{.total = 240});
        VERIFY_DONE(await(s.deleteSale(saleId)));
        VERIFY_DONE(await(s.deleteSale(saleId + 7))); // no row: nothing
        VERIFY_DONE(await(s.markSaleAsReturn(saleId)));
        VERIFY_DONE(await(s.markSaleAsReturn(saleId + 7)));
        // Both flags are set on the same row: an archived sale can still be marked as a return,
        // and archiving keeps the row, as the count of 1 below confirms.
        const SaleModel sale = *await(s.getSale(saleId));
        QVERIFY(sale.isDeleted);
        QVERIFY(sale.isReturn);
        QVERIFY(sale.updatedAt);
        QCOMPARE(count(f, QStringLiteral("sales")), 1);

        // A line of 2 larger units (price 120, cost 90, 1 returned before)
        // with a factor of 12 and 3 pieces returned now, as its caller
        // rewrites it in pieces.
        f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity, "
                              "returned_quantity, is_sub_unit, unit) VALUES (?, 'شاي', 120, 90, 2, 1, 1, 'كرتونة')"),
               {saleId});
        const qint64 lineId = rows<SaleItem>(f).first().id();
        // The method stores the figures it is given and leaves the arithmetic to its caller. Cost
        // is 90 / 12 = 7.5, price 120 / 12 = 10, quantity 2 x 12 = 24 and returned 1 x 12 + 3 =
        // 15. The line's worth stays the same, since 2 x 120 and 24 x 10 are both 240.
        VERIFY_DONE(await(
            s.convertSaleItemToPieceUnit(lineId, QStringLiteral("قطعة"), 90.0 / 12, 120.0 / 12, 2 * 12, 1 * 12 + 3)));
        SaleItem line = rows<SaleItem>(f).first();
        QCOMPARE(line.unit(), std::optional<QString>(QStringLiteral("قطعة")));
        QCOMPARE(line.costPrice(), 7.5);
        QCOMPARE(line.price(), 10.0);
        QCOMPARE(line.quantity(), 24.0);
        QCOMPARE(line.returnedQuantity(), 15.0);
        QVERIFY(!line.isSubUnit());

        // The value replaces the stored quantity and is not added to it: 20 is stored, not 15 +
        // 20. A caller has to pass the new sum.
        VERIFY_DONE(await(s.updateSaleItemReturnQuantity(lineId, 20)));
        QCOMPARE(rows<SaleItem>(f).first().returnedQuantity(), 20.0);
    }

    // ---- recording a whole sale ------------------------------------------------
    void recordSaleWritesEveryRow_data()
    {
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("withCustomer");
        QTest::addColumn<QString>("invoiceNumber"); // "" = none
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("keyIsInvoiceNumber");
        QTest::newRow("cash, no customer") << 90.0 << false << ""
                                           << "نقداً" << 1 << false;
        QTest::newRow("cash with invoice number") << 90.0 << true << "F-12"
                                                  << "بطاقة" << 1 << true;
        QTest::newRow("blank invoice number uses the id") << 90.0 << true << "   "
                                                          << "" << 1 << false;
        QTest::newRow("credit: no entry") << 0.0 << true << ""
                                          << "" << 0 << false;
        // An amount above zero but this small counts as nothing paid and must not leave an entry
        // in the vault, although the header built for it says partial.
        QTest::newRow("partial of 0.0005: no entry") << 0.0005 << false << ""
                                                     << "نقداً" << 0 << false;
        // Paying 150 on a total of 90 is allowed, and the entry holds the full 150. The customer's
        // balance becomes 100 + 90 - 150 = 40.
        QTest::newRow("partial above the total") << 150.0 << true << ""
                                                 << "نقداً" << 1 << false;
    }
    // Records a sale of four lines and then checks each place it must reach: header, lines, stock,
    // movements, vault entry and customer balance. The line totals add up to 30 + 60 + 20 + 15 =
    // 125 while the header says 90, and the balance follows the header, so the total is not
    // rebuilt from the lines.
    void recordSaleWritesEveryRow()
    {
        QFETCH(double, paid);
        QFETCH(bool, withCustomer);
        QFETCH(QString, invoiceNumber);
        QFETCH(QString, method);
        QFETCH(int, entries);
        QFETCH(bool, keyIsInvoiceNumber);

        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // The factor of 12 is what turns one larger unit into pieces when the stock is lowered.
        const qint64 tea =
            addProduct(f, {.name = QStringLiteral("شاي"), .stock = 100, .cost = 3, .price = 5, .factor = 12});
        const qint64 sugar = addProduct(f, {.name = QStringLiteral("سكر"), .stock = 10, .cost = 8, .price = 10});
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("أحمد"), codes::kCustomer, 100, 100);

        SaleModel sale = header(90, paid, withCustomer ? std::optional(customer) : std::nullopt);
        sale.itemsCount = 4;
        if (withCustomer)
            sale.previousBalance = 55; // a stale copy
        if (!invoiceNumber.isEmpty())
            sale.invoiceNumber = invoiceNumber;
        if (!method.isEmpty())
            sale.paymentMethod = method;
        const QList<dataops::SaleLine> lines = {
            line(saleLine(QStringLiteral("شاي"), 6, 5, 3), tea), // 6 pieces
            line(saleLine(QStringLiteral("شاي"), 1, 60, 36, true)), // 1 larger unit of 12, found by name
            line(saleLine(QStringLiteral("سكر"), 2, 10, 8)),
            line(saleLine(QStringLiteral("صنف سريع"), 1, 15)), // a quick item: no product
        };
        const dataops::RecordedSale recorded = doneValue(await(s.recordSale(sale, lines)));
        const qint64 saleId = *recorded.sale.id;
        // The text that ties movements and the vault entry to the sale: its invoice number if it
        // has a real one, otherwise its id. A number made of spaces counts as none.
        const QString key = keyIsInvoiceNumber ? invoiceNumber : QString::number(saleId);

        QCOMPARE(recorded.sale.serialNumber, std::optional<qint64>(1));
        QCOMPARE(recorded.items.size(), 4);
        for (const SaleItemModel& item : recorded.items) {
            // The lines were handed over without a sale id, which is not known until the header is
            // stored, so the header has to be written first and its id copied into each line.
            QCOMPARE(item.saleId, saleId);
            QVERIFY(item.id);
        }
        QCOMPARE(count(f, QStringLiteral("sale_items"), QStringLiteral("sale_id = ?"), {saleId}), 4);

        // Stock: the two tea lines lower it by 6 + 12, each with its movement.
        QCOMPARE(stock(f, tea), 100.0 - 18);
        QCOMPARE(stock(f, sugar), 8.0);
        const QList<ItemMovement> teaMoves = movements(f, tea);
        // There is one movement for each line, not one for each product, so the two tea lines give
        // -6 and -12 and not a single -18.
        QCOMPARE(teaMoves.size(), 3); // opening + two sale lines
        QCOMPARE(teaMoves.at(1).quantity(), -6.0);
        QCOMPARE(teaMoves.at(2).quantity(), -12.0);
        for (const ItemMovement& m : teaMoves.mid(1)) {
            QCOMPARE(m.type(), QStringLiteral("sale"));
            QCOMPARE(m.notes(), std::optional<QString>(QStringLiteral("فاتورة مبيعات #") + key));
            QCOMPARE(m.referenceId(), std::optional(saleId));
            // The movement's price is the cost of one piece. Both lines give 3: the first costs 3
            // a piece, and the larger unit costs 36 for 12 pieces.
            QCOMPARE(m.price(), std::optional(3.0));
        }
        QVERIFY(stockOutOfStep(f).isEmpty());

        const QList<VaultTransaction> vault = rows<VaultTransaction>(f);
        QCOMPARE(vault.size(), entries);
        if (entries == 1) {
            const VaultTransaction& e = vault.first();
            QCOMPARE(e.title(), QStringLiteral("عملية بيع #") + key);
            QCOMPARE(e.amount(), paid);
            QCOMPARE(e.type(), QStringLiteral("sale"));
            QCOMPARE(e.date(), day(3));
            QCOMPARE(e.personId(), withCustomer ? std::optional(customer) : std::nullopt);
            QCOMPARE(e.notes(),
                     method.isEmpty() ? std::nullopt
                                      : std::optional<QString>(QStringLiteral("طريقة التحصيل: ") + method));
        }
        // The previous balance is the stored one, whatever the screen held.
        const SaleModel stored = *await(s.getSale(saleId));
        // The balance before this sale is read from the stored customer, so the 55 in the model is
        // replaced by 100. A sale without a customer stores no previous balance.
        QCOMPARE(stored.previousBalance, withCustomer ? std::optional(100.0) : std::nullopt);
        // The customer's balance is rebuilt: opening 100 + 90 - paid.
        QCOMPARE(storedBalance(f, customer), withCustomer ? 100 + 90 - (entries ? paid : 0.0) : 100.0);
        QVERIFY(balancesOutOfStep(f).isEmpty());
    }

    // A quotation keeps its own series and touches no stock, money or balance.
    void recordQuotation()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 10, .cost = 3});
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("أحمد"), codes::kCustomer, 0, 0);
        // This ordinary sale takes number 1 among sales first. The quotation below must still get
        // 1, which shows that the two series do not affect each other.
        VERIFY_DONE(await(s.recordSale(header(20, 20), {})));
        SaleModel quotation = header(20, 20, customer);
        quotation.isQuotation = true;
        quotation.validityDays = 15;
        const auto recorded =
            doneValue(await(s.recordSale(quotation, {line(saleLine(QStringLiteral("شاي"), 4, 5), tea)})));
        QCOMPARE(recorded.sale.serialNumber, std::optional<qint64>(1));
        QCOMPARE(count(f, QStringLiteral("sale_items")), 1);
        QCOMPARE(stock(f, tea), 10.0);
        // The cash sale above has its own vault entry, but without a person. Counting only entries
        // with a person looks at what the quotation would have left behind, since it does have a
        // customer.
        QCOMPARE(count(f, QStringLiteral("vault_transactions"), QStringLiteral("person_id IS NOT NULL")), 0);
        QCOMPARE(storedBalance(f, customer), 0.0);
        QCOMPARE(await(s.getSale(*recorded.sale.id))->validityDays, std::optional<qint64>(15));
    }

    // The product is found by its id when the caller gives one, so a product
    // renamed since it was put in the cart still loses its stock.
    void stockFollowsTheProductId()
    {
        testsupport::ServiceFixture f;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي أخضر"), .stock = 10});
        // The line still carries the old name, which no product has, so a search by name would
        // find nothing and the stock would stay at 10. The id leads to the right product, and 10 -
        // 4 leaves 6.
        VERIFY_DONE(await(f.database->recordSale(header(5, 5), {line(saleLine(QStringLiteral("شاي"), 4, 5), tea)})));
        QCOMPARE(stock(f, tea), 6.0);
    }

    // Any failing write leaves nothing behind: no header without lines, no
    // stock without its sale, no payment without its invoice.
    void recordSaleIsAllOrNothing_data()
    {
        QTest::addColumn<QString>("refusingTable");
        QTest::newRow("a line") << "sale_items";
        QTest::newRow("a movement") << "item_movements";
        QTest::newRow("the payment entry") << "vault_transactions";
    }
    // Records one good sale as a baseline, makes one table refuse inserts, and records a second
    // sale. Whichever table refuses, the counts, stock and balance must be those of the baseline,
    // so writes made earlier in the same transaction have to be undone too.
    void recordSaleIsAllOrNothing()
    {
        QFETCH(QString, refusingTable);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 10, .cost = 3});
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("أحمد"), codes::kCustomer, 50, 50);
        // The baseline leaves 1 sale, 1 line, 1 vault entry, a stock of 10 - 1 = 9 and a balance
        // of 50, since the 10 was paid in full. It has to come before the refusing trigger is set.
        VERIFY_DONE(await(s.recordSale(header(10, 10, customer), {line(saleLine(QStringLiteral("شاي"), 1, 10), tea)})));
        const int movementsBefore = count(f, QStringLiteral("item_movements"));

        datatest::failInsertsInto(f, refusingTable);
        const QString failure =
            await(s.recordSale(header(30, 30, customer), {line(saleLine(QStringLiteral("شاي"), 3, 10), tea)}))
                .failedText();
        QVERIFY2(failure.contains(QStringLiteral("refused")), qPrintable(failure));
        QCOMPARE(count(f, QStringLiteral("sales")), 1);
        QCOMPARE(count(f, QStringLiteral("sale_items")), 1);
        QCOMPARE(count(f, QStringLiteral("item_movements")), movementsBefore);
        QCOMPARE(count(f, QStringLiteral("vault_transactions")), 1);
        QCOMPARE(stock(f, tea), 9.0);
        QCOMPARE(storedBalance(f, customer), 50.0);
        // The failed sale's serial number is given to the next sale.
        f.exec(QStringLiteral("DROP TRIGGER fail_%1").arg(refusingTable));
        // Number 2 shows that the failed sale did not use one up, so the series has no gap. The
        // trigger is dropped first because this paid sale writes to the vault and would be refused
        // in that case.
        QCOMPARE(doneValue(await(s.recordSale(header(1, 1), {}))).sale.serialNumber, std::optional<qint64>(2));
    }

    // The stock check of a new sale reads the stored stock inside the
    // transaction and adds up every line of one product (pieces and larger
    // units); the first short product stops it before anything is written.
    void stockCheckAddsUpTheLinesOfAProduct_data()
    {
        QTest::addColumn<double>("pieces");
        QTest::addColumn<double>("cartons");
        QTest::addColumn<double>("stored");
        QTest::addColumn<bool>("refused");
        // Needing exactly what is in stock is allowed: 10 + 12 = 22 leaves 0. The next row has one
        // piece less and is refused, although each of its two lines would fit in 21 by itself.
        QTest::newRow("10 pieces and 1 carton of 12 from 22") << 10.0 << 1.0 << 22.0 << false;
        QTest::newRow("10 pieces and 1 carton of 12 from 21") << 10.0 << 1.0 << 21.0 << true;
        // Quantities may be fractions and must not be rounded before the comparison. 2.08 x 12 =
        // 24.96 fits in 25, while 2.1 x 12 = 25.2 does not; rounding to whole pieces would let
        // both through.
        QTest::newRow("2.08 cartons (24.96) from 25") << 0.0 << 2.08 << 25.0 << false;
        QTest::newRow("2.1 cartons (25.2) from 25") << 0.0 << 2.1 << 25.0 << true;
        QTest::newRow("5 pieces from 4") << 5.0 << 0.0 << 4.0 << true;
    }
    void stockCheckAddsUpTheLinesOfAProduct()
    {
        QFETCH(double, pieces);
        QFETCH(double, cartons);
        QFETCH(double, stored);
        QFETCH(bool, refused);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 100, .cost = 3, .factor = 12});
        // The stored stock is what counts, whatever a screen loaded before.
        f.exec(QStringLiteral("UPDATE products SET stock = ?, unit = 'علبة' WHERE id = ?"), {stored, tea});
        QList<dataops::SaleLine> lines;
        // A quantity of 0 in the data means the line is left out, so some cases have a single
        // line.
        if (pieces > 0)
            lines << line(saleLine(QStringLiteral("شاي"), pieces, 5), tea);
        if (cartons > 0)
            lines << line(saleLine(QStringLiteral("شاي"), cartons, 60, 0, true), tea);
        // The check is an option of each call and is asked for here by name.
        const dataops::SaleRecordOptions check{.refuseShortStock = true};
        if (!refused) {
            VERIFY_DONE(await(s.recordSale(header(10, 10), lines, check)));
            QCOMPARE(stock(f, tea), stored - pieces - cartons * 12);
            return;
        }
        // A shortage is a refusal and not a failure: it is read with refusedText, while a write
        // the database rejects is read with failedText.
        const QString shortage = await(s.recordSale(header(10, 10), lines, check)).refusedText();
        // The shortage names its product to the caller of the operation.
        auto named = f.database->db().run([lines](SQLite::Database& c) -> std::optional<qint64> {
            // The exception is caught inside the job, so that what comes back is the product id
            // and not an error.
            try {
                // Runs the two steps of the check directly: piecesPerProduct adds up the lines for
                // each product in pieces, and checkStock compares the sums with the stored stock.
                // The refused sale wrote nothing, so the same shortage is found again.
                dataops::checkStock(c, dataops::piecesPerProduct(c, lines));
            } catch (const dataops::StockShortage& e) {
                return e.productId();
            }
            return std::nullopt;
        });
        QCOMPARE(named.result(), std::optional(tea));
        // The text gives the amount in stock, such as 21, and not the amount that is missing,
        // followed by the unit stored with the product.
        QCOMPARE(
            shortage,
            QStringLiteral("المنتج شاي غير متوفر بالكمية المطلوبة (المتوفر: %1 علبة)").arg(dbvalue::realText(stored)));
        QCOMPARE(count(f, QStringLiteral("sales")), 0);
        QCOMPARE(count(f, QStringLiteral("sale_items")), 0);
        QCOMPARE(stock(f, tea), stored);
    }

    // Quick items are stored as lines and never touch stock, not even of a
    // product that has their name; lines without a product id are not
    // checked against stock either.
    void quickItemsTouchNoStock()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 2});
        // The last member, set to true, marks the line as a quick item. It asks for 5 of a name
        // whose product has only 2, with the check switched on, and still goes through. Without
        // the mark, the name alone would lead to the tea product, as it does for other lines
        // without an id.
        const auto recorded = doneValue(await(
            s.recordSale(header(10, 10), {dataops::SaleLine{saleLine(QStringLiteral("شاي"), 5, 2), std::nullopt, true}},
                         dataops::SaleRecordOptions{.refuseShortStock = true})));
        QCOMPARE(recorded.items.size(), 1);
        QVERIFY(recorded.changedProducts.isEmpty());
        QCOMPARE(stock(f, tea), 2.0);
        QCOMPARE(movements(f, tea).size(), 1); // the opening one
    }

    // A sale announces the products whose stock it changed, once stored;
    // a reader that noted the mark before learns exactly those.
    void recordedSaleAnnouncesItsProducts()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 20});
        const qint64 sugar = addProduct(f, {.name = QStringLiteral("سكر"), .stock = 20});
        // This product is in no line, so it must not appear in any of the lists below.
        addProduct(f, {.name = QStringLiteral("أرز"), .stock = 20});
        // The mark is taken after the products are added, so that only changes made by the sale
        // lie behind it.
        const quint64 mark = s.productChangeMark();
        QSignalSpy announced(&s, &DatabaseService::productsChanged);
        const auto recorded = doneValue(await(
            s.recordSale(header(10, 10),
                         {line(saleLine(QStringLiteral("شاي"), 1, 5), tea), line(saleLine(QStringLiteral("سكر"), 1, 5)),
                          line(saleLine(QStringLiteral("شاي"), 2, 5), tea)})));
        // Tea is on two lines but is listed once. Sugar was found by name and is listed by its id
        // like the other.
        QCOMPARE(recorded.changedProducts, (QList<qint64>{tea, sugar}));
        QCOMPARE(announced.size(), 1);
        QCOMPARE(s.productsChangedSince(mark), std::optional(QList<qint64>{tea, sugar}));
        // An empty list means that nothing has changed since the mark. That differs from an empty
        // optional, which means the record cannot tell.
        QCOMPARE(s.productsChangedSince(s.productChangeMark()), std::optional(QList<qint64>{}));
        // A failed sale announces nothing.
        const quint64 before = s.productChangeMark();
        // The sale above left 17 of the 20, so asking for 50 is refused by the stock check.
        QVERIFY(!await(s.recordSale(header(10, 10), {line(saleLine(QStringLiteral("شاي"), 50, 5), tea)},
                                    dataops::SaleRecordOptions{.refuseShortStock = true}))
                     .text()
                     .isEmpty());
        QCOMPARE(s.productChangeMark(), before);
        // The products read back by id, archived ones too.
        VERIFY_DONE(await(s.deleteProduct(sugar)));
        const QList<ProductModel> read = await(s.getProductsByIds({sugar, tea, 999}));
        // The id 999 belongs to no product and is left out without an error, so the result can be
        // shorter than the list asked for.
        QCOMPARE(read.size(), 2);
        // Sugar was asked for first, yet tea comes first, so results must be matched by their id
        // and not by position. The tea stock is 20 - 1 - 2 = 17.
        QCOMPARE(read.at(0).id, std::optional(tea));
        QCOMPARE(read.at(0).stock, 17.0);
        QVERIFY(read.at(1).isDeleted);
    }

    // A stored factor below 1 counts as 1: a larger-unit line of such a
    // product takes its quantity in pieces, never 0 or a negative number.
    void factorBelowOneCountsAsOne_data()
    {
        QTest::addColumn<qint64>("factor");
        QTest::newRow("0") << qint64(0);
        QTest::newRow("-3") << qint64(-3);
    }
    void factorBelowOneCountsAsOne()
    {
        QFETCH(qint64, factor);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 tea = addProduct(f, {.name = QStringLiteral("شاي"), .stock = 10});
        // The factor is set with SQL after the product is added, so the sale meets the value
        // exactly as it is stored.
        f.exec(QStringLiteral("UPDATE products SET conversion_factor = ? WHERE id = ?"), {factor, tea});
        VERIFY_DONE(await(s.recordSale(header(10, 10), {line(saleLine(QStringLiteral("شاي"), 3, 5, 0, true), tea)},
                                       dataops::SaleRecordOptions{.refuseShortStock = true})));
        // Three larger units count as 3 x 1 = 3 pieces, which leaves 7. With a factor of 0 used as
        // it is, nothing would leave the stock, and with -3 the sale would raise it by 9.
        QCOMPARE(stock(f, tea), 7.0);
        // The stock check has to use the same rule as the lowering of stock. 8 pieces are more
        // than the 7 left and are refused, while 8 x 0 or 8 x -3 would have passed.
        QVERIFY(!await(s.recordSale(header(10, 10), {line(saleLine(QStringLiteral("شاي"), 8, 5, 0, true), tea)},
                                    dataops::SaleRecordOptions{.refuseShortStock = true}))
                     .text()
                     .isEmpty());
        QCOMPARE(stock(f, tea), 7.0);
    }

    // A record that no longer reaches back far enough says so.
    void announcedChangesForgetTheOldest()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const quint64 start = s.productChangeMark();
        QList<qint64> many;
        for (int i = 0; i < 5000; ++i)
            many << i;
        // The ids need not belong to real products: they are only recorded and announced. 5000 is
        // more than the record keeps, which forces the oldest to be dropped.
        s.announceProductChanges(many);
        // An empty optional tells the reader that its mark is too old and that it must load the
        // products again. A shortened list would hide the dropped changes.
        QCOMPARE(s.productsChangedSince(start), std::nullopt);
        // The mark moves forward by one for each id announced, so going back 2 gives exactly the
        // last two ids, oldest first.
        QCOMPARE(s.productsChangedSince(s.productChangeMark() - 2), std::optional(QList<qint64>{4998, 4999}));
        // A mark ahead of the current one cannot be answered either, and gives the same empty
        // optional as one that is too old.
        QCOMPARE(s.productsChangedSince(s.productChangeMark() + 1), std::nullopt);
    }
};

// The class has Q_OBJECT and is defined in a .cpp file, so its generated moc code must be included
// here, after the class definition. Without it the program would not link.
MERVATO_TEST_MAIN(TestDataSales)
#include "tst_data_sales.moc"
