// Sales and profit statistics, and the reset of all data, through the real
// data service on a fresh database file.
#include "data_test_helpers.h"
#include "write_result_checks.h"

using namespace mervato;
using datatest::await;

namespace {
// Rows fill these fields by position: {50, 30, 1, 1} is a line sold at 50, costing 30, quantity 1,
// returned 1. Reordering the fields would silently change what the rows below mean, since four of
// them are doubles.
struct Line {
    double price = 0;
    double cost = 0;
    double quantity = 0;
    double returned = 0;
    bool isDeleted = false;
};
// Also filled by position. The total is stored as given and is not worked out from the lines, so a
// case may hold a total of 100 beside lines that add up to 110 before a discount of 10. The three
// flags come last so that ordinary sales can leave them out.
struct SaleCase {
    double total = 0;
    double discount = 0;
    QList<Line> lines;
    bool isReturn = false;
    bool isQuotation = false;
    bool isDeleted = false;
};
using Sales = QList<SaleCase>;

// Writes the sales in list order for one customer, each followed by its own lines, because a line
// needs the id of its sale.
void arrange(testsupport::ServiceFixture& f, qint64 customer, const Sales& sales)
{
    // Counts up once per sale, so no two sales of a call share a day; a second call starts again
    // at day 1.
    int day = 1;
    for (const SaleCase& s : sales) {
        const qint64 id = datatest::insertSale(f,
                                               {.customerId = customer,
                                                .total = s.total,
                                                .discount = s.discount,
                                                .isReturn = s.isReturn,
                                                .isQuotation = s.isQuotation,
                                                .isDeleted = s.isDeleted,
                                                .day = day++});
        for (const Line& l : s.lines)
            datatest::insertSaleItem(f, id, QStringLiteral("صنف"), l.price, l.cost, l.quantity, l.returned,
                                     l.isDeleted);
    }
}

// Absolute tolerance, for shares such as 10 * 60 / 110 that have no exact binary form. It suits
// the small figures of the hand-worked cases; the large generated sums use a relative one instead.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}
} // namespace

class TestDataStats : public QObject {
    Q_OBJECT

private slots:
    // The expected profits follow one rule: (price - cost) times the quantity kept, summed over
    // the lines, less the part of the discount that falls on what was kept. That part is discount
    // * net / gross, where gross values the lines as sold and net values them after returns.
    void profitOfSales_data()
    {
        QTest::addColumn<Sales>("sales");
        QTest::addColumn<double>("totalSales");
        QTest::addColumn<double>("totalProfit");
        // Each of these two lines earns 20 when nothing is returned; together their gross is 110.
        const Line a{60, 40, 1};
        const Line b{50, 30, 1};
        QTest::newRow("no sales") << Sales{} << 0.0 << 0.0;
        // Nothing is returned, so the whole discount counts: 20 + 20 - 10 = 30.
        QTest::newRow("discount over two lines") << Sales{{100, 10, {a, b}}} << 100.0 << 30.0;
        // Only the first line is kept: gross 110, net 60, so about 5.45 of the discount of 10
        // remains and the profit is about 14.55. The sales figure stays at the stored 100, as
        // returns do not lower it.
        QTest::newRow("second line returned in full")
            << Sales{{100, 10, {a, {50, 30, 1, 1}}}} << 100.0 << 20.0 - 10.0 * 60.0 / 110.0;
        // Net is 0, so no discount is left to carry and the profit is 0 rather than -10. The total
        // still counts as sales.
        QTest::newRow("every line returned") << Sales{{100, 10, {{60, 40, 1, 1}, {50, 30, 1, 1}}}} << 100.0 << 0.0;
        // With no lines there is no gross to divide by, and the discount is taken whole, giving a
        // loss of 5.
        QTest::newRow("no lines") << Sales{{20, 5, {}}} << 20.0 << -5.0;
        // Two of three are kept: 2 * 30 = 60 of line profit, less 30 * 200 / 300 = 20 of discount,
        // leaves 40.
        QTest::newRow("partial return of one line")
            << Sales{{300, 30, {{100, 70, 3, 1}}}} << 300.0 << 2 * 30.0 - 30.0 * 200.0 / 300.0;
        // The deleted flag of a line is ignored, unlike that of a sale: 20 + 20 = 40.
        QTest::newRow("deleted line still counts") << Sales{{110, 0, {a, {50, 30, 1, 0, true}}}} << 110.0 << 40.0;
        // The four sales differ in their totals, so a wrongly counted one would show in the sum.
        // Only the first, with no flag set, may count.
        QTest::newRow("returns, quotations, deleted never count")
            << Sales{{100, 0, {a}}, {500, 0, {a}, true}, {700, 0, {a}, false, true}, {900, 0, {a}, false, false, true}}
            << 100.0 << 20.0;
        // Sold 1 and returned 2 keeps -1, which must add 0 and not -20. The profit is therefore
        // the 20 of the second line alone.
        QTest::newRow("over-returned line adds no profit")
            << Sales{{60, 0, {{60, 40, 1, 2}, {60, 40, 1}}}} << 60.0 << 20.0 - 0.0;
    }
    // Checks three reads against the same rows: the dashboard over the whole shop, the totals of
    // one customer, and the breakdown per sale, whose entries must add up to those totals.
    void profitOfSales()
    {
        QFETCH(Sales, sales);
        QFETCH(double, totalSales);
        QFETCH(double, totalProfit);
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("ع"), QStringLiteral("customer"));
        const qint64 other = datatest::insertPerson(f, QStringLiteral("غ"), QStringLiteral("customer"));
        arrange(f, customer, sales);
        // Adds 1000 of sales and 999 of profit. The dashboard must include them and the customer's
        // own figures must not, which shows that the customer filter works.
        arrange(f, other, {{1000, 0, {{1000, 1, 1}}}}); // another customer's sale

        const QVariantMap dashboard = await(s.getDashboardStats());
        // The size is checked too, so a key added to the result has to be added here.
        QCOMPARE(dashboard.size(), 2);
        QVERIFY(near(dashboard.value(QStringLiteral("totalSales")).toDouble(), totalSales + 1000));
        QVERIFY2(near(dashboard.value(QStringLiteral("totalProfit")).toDouble(), totalProfit + 999),
                 qPrintable(dashboard.value(QStringLiteral("totalProfit")).toString()));

        const QVariantMap mine = await(s.getCustomerProfitStats(customer));
        QCOMPARE(mine.size(), 4);
        QVERIFY(near(mine.value(QStringLiteral("totalSales")).toDouble(), totalSales));
        QVERIFY(near(mine.value(QStringLiteral("totalProfit")).toDouble(), totalProfit));
        // The margin is a percentage of the sales and can be negative: the case without lines
        // gives -5 / 20 * 100 = -25. With no sales it must be 0, not the result of dividing by
        // zero.
        QVERIFY(near(mine.value(QStringLiteral("profitMargin")).toDouble(),
                     totalSales > 0 ? totalProfit / totalSales * 100 : 0));
        const QVariantList breakdown = await(s.getCustomerSalesProfitBreakdown(customer));
        // One entry is expected per counted sale, so returns, quotations and deleted sales are
        // absent from the breakdown as well as from the count.
        QCOMPARE(mine.value(QStringLiteral("invoicesCount")).toDouble(), double(breakdown.size()));
        double profits = 0;
        for (const QVariant& entry : breakdown)
            profits += entry.toMap().value(QStringLiteral("profit")).toDouble();
        QVERIFY(near(profits, totalProfit));
    }

    void breakdownOfOneSale()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("ع"), QStringLiteral("customer"));
        // A sale with neither total nor lines, dated before the other one, covers the zero margin
        // and the empty item list at the end.
        const qint64 older = datatest::insertSale(f, {.customerId = customer, .total = 0, .day = 1});
        const qint64 sale = datatest::insertSale(
            f,
            {.customerId = customer, .total = 100, .discount = 10, .invoiceNumber = QStringLiteral("S-5"), .day = 3});
        datatest::insertSaleItem(f, sale, QStringLiteral("شاي"), 60, 40, 1);
        datatest::insertSaleItem(f, sale, QStringLiteral("بن"), 50, 30, 1, 1);
        // The unit is set by hand because the insert calls above pass none; it must be in place
        // before the breakdown is read.
        f.exec(QStringLiteral("UPDATE sale_items SET unit = 'علبة' WHERE product_name = 'شاي'"));

        const QVariantList breakdown = await(s.getCustomerSalesProfitBreakdown(customer));
        QCOMPARE(breakdown.size(), 2);
        const QVariantMap first = breakdown.at(0).toMap(); // newest first
        const SaleModel model = first.value(QStringLiteral("sale")).value<SaleModel>();
        QCOMPARE(model.id, std::optional(sale));
        QCOMPARE(model.invoiceNumber, std::optional<QString>(QStringLiteral("S-5")));
        // Gross is 110 and net 60 once the second line is returned, so about 5.45 of the discount
        // of 10 stays with the sale.
        const double share = 10.0 * 60.0 / 110.0;
        QCOMPARE(first.value(QStringLiteral("total")).toDouble(), 100.0);
        // Cost covers only what was kept: 40, not 40 + 30.
        QCOMPARE(first.value(QStringLiteral("cost")).toDouble(), 40.0);
        QVERIFY(near(first.value(QStringLiteral("effectiveDiscount")).toDouble(), share));
        QVERIFY(near(first.value(QStringLiteral("profit")).toDouble(), 20 - share));
        // The divisor is the stored total of 100, not the net of 60 that was kept, so the margin
        // is about 14.55 percent.
        QVERIFY(near(first.value(QStringLiteral("marginPct")).toDouble(), (20 - share) / 100 * 100));
        QCOMPARE(first.value(QStringLiteral("hasPartialReturn")).toBool(), true);
        const QVariantList items = first.value(QStringLiteral("items")).toList();
        QCOMPARE(items.size(), 1); // the returned line is left out
        const QVariantMap item = items.first().toMap();
        QCOMPARE(item.value(QStringLiteral("productName")).toString(), QStringLiteral("شاي"));
        QCOMPARE(item.value(QStringLiteral("unit")).toString(), QStringLiteral("علبة"));
        QCOMPARE(item.value(QStringLiteral("quantity")).toDouble(), 1.0);
        QCOMPARE(item.value(QStringLiteral("returnedQuantity")).toDouble(), 0.0);
        QCOMPARE(item.value(QStringLiteral("netQuantity")).toDouble(), 1.0);
        QCOMPARE(item.value(QStringLiteral("price")).toDouble(), 60.0);
        QCOMPARE(item.value(QStringLiteral("costPrice")).toDouble(), 40.0);
        // The profit of an item is before discount, 60 - 40 = 20; the discount share is taken off
        // only at the level of the sale.
        QCOMPARE(item.value(QStringLiteral("profit")).toDouble(), 20.0);

        const QVariantMap second = breakdown.at(1).toMap();
        QCOMPARE(second.value(QStringLiteral("sale")).value<SaleModel>().id, std::optional(older));
        QCOMPARE(second.value(QStringLiteral("marginPct")).toDouble(), 0.0); // total 0
        QCOMPARE(second.value(QStringLiteral("hasPartialReturn")).toBool(), false);
        QVERIFY(second.value(QStringLiteral("items")).toList().isEmpty());
    }

    // The figures agree with a plain computation over every row of a varied
    // generated shop: returns, quotations, deleted sales and lines, sales
    // without lines, discounts, partial, full and excess returns, fractional
    // sub-unit quantities, sales without a customer, lines written out of
    // sale order.
    void figuresMatchPlainComputation()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        QList<qint64> customers;
        for (int i = 0; i < 3; ++i)
            customers << datatest::insertPerson(f, QStringLiteral("ع %1").arg(i), QStringLiteral("customer"));
        // One transaction holds all the generated rows. The customer ids are captured by value, so
        // the job does not depend on the local list.
        auto fill = s.db().transaction([customers](SQLite::Database& c) {
            // A fixed seed makes each run generate the same shop, so a mismatch can be reproduced.
            // Adding, removing or reordering a call of next changes all the values drawn after it.
            quint64 state = 7;
            const auto next = [&state](int n) {
                // Unsigned overflow wraps by definition, which this generator relies on. The low
                // bits of such a sequence repeat quickly, so the top 31 bits are used; the result
                // lies between 0 and n - 1, and n must be above 0.
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                return int((state >> 33) % quint64(n));
            };
            QList<std::pair<qint64, int>> lineSlots; // sale, lines still to write
            for (int i = 0; i < 300; ++i) {
                // 0 to 2 pick a customer, 3 stands for a sale without one and is stored as NULL.
                const int customer = next(4);
                const double discount = next(3) == 0 ? next(5000) / 100.0 : 0.0;
                // The values inside the braces are evaluated from left to right, so the draws keep
                // a fixed order. The total is drawn independently of the lines written later.
                db::execute(c,
                            QStringLiteral("INSERT INTO sales (date, total, discount, items_count, customer_id, "
                                           "is_return, is_quotation, is_deleted) VALUES (?, ?, ?, 0, ?, ?, ?, ?)"),
                            {i, next(100000) / 100.0, discount,
                             customer == 3 ? QVariant() : QVariant::fromValue(customers[customer]), int(next(10) == 0),
                             int(next(12) == 0), int(next(12) == 0)});
                // The row id has to be read before the next insert replaces it. A sale gets 0 to 6
                // lines, and 0 leaves it without any.
                lineSlots.append({c.getLastInsertRowid(), next(7)});
            }
            // Lines are written round-robin over the sales, so line ids do
            // not follow sale ids.
            bool any = true;
            // Each pass writes at most one line per sale, and the loop ends after a pass that
            // wrote none: at most six writing passes and one idle one.
            while (any) {
                any = false;
                // Bound by reference so that the countdown is kept from one pass to the next.
                for (auto& [sale, left] : lineSlots) {
                    if (left == 0)
                        continue;
                    --left;
                    any = true;
                    // About a quarter of the lines get a fractional quantity from 0.25 to 2 in
                    // steps of 0.25, the others a whole one from 1 to 6.
                    const double quantity = next(4) == 0 ? (1 + next(8)) * 0.25 : 1 + next(6);
                    const int kind = next(10);
                    // Of ten kinds, one is returned in full, one by half and one by 1 more than
                    // was sold; the other seven have no return.
                    const double returned = kind == 0 ? quantity
                        : kind == 1                   ? quantity / 2
                        : kind == 2                   ? quantity + 1
                                                      : 0.0;
                    // Half the prices are 0, so some sales have lines but no gross, and with the
                    // cost drawn separately some lines sell at a loss.
                    const double price = next(2) == 0 ? 0.0 : (1 + next(50000)) / 100.0;
                    db::execute(
                        c,
                        QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, "
                                       "quantity, returned_quantity, is_deleted) VALUES (?, 'x', ?, ?, ?, ?, ?)"),
                        {QVariant::fromValue(sale), price, next(40000) / 100.0, quantity, returned,
                         int(next(15) == 0)});
                }
            }
            return 0;
        });
        // The rows must be written before either side reads them.
        fill.waitForFinished();

        // Plain: every sale that counts and every one of its lines, by id.
        const auto plainFigures = [&s](std::optional<qint64> customer) {
            // Recomputes the figures with one query per sale and plain loops, sharing no figure
            // with the service. An empty customer means the whole shop, including sales without a
            // customer.
            auto job = s.db().run([customer](SQLite::Database& c) {
                double totalSales = 0;
                double totalProfit = 0;
                int count = 0;
                for (const Sale& sale : db::select<Sale>(c, QStringLiteral("1"), {}, QStringLiteral("id"))) {
                    // Both ids are optional here: a sale without a customer compares unequal to a
                    // given id and is skipped.
                    if (sale.isDeleted() || sale.isReturn() || sale.isQuotation()
                        || (customer && sale.customerId() != customer))
                        continue;
                    ++count;
                    double gross = 0, net = 0, lineProfit = 0;
                    int lines = 0;
                    // No filter on the deleted flag of lines, because they count towards the
                    // figures of a sale that counts.
                    for (const SaleItem& line :
                         db::select<SaleItem>(c, QStringLiteral("sale_id = ?"), {QVariant::fromValue(sale.id())},
                                              QStringLiteral("id"))) {
                        const double kept = line.quantity() - line.returnedQuantity();
                        ++lines;
                        gross += line.price() * line.quantity();
                        net += line.price() * kept;
                        // An excess return makes kept negative. That lowers net above, but must
                        // not turn into negative profit.
                        if (kept > 0)
                            lineProfit += (line.price() - line.costPrice()) * kept;
                    }
                    // Three cases: with a gross, the discount is shared by net / gross; with lines
                    // all priced 0, gross and net are 0 and no discount is taken; without lines,
                    // the discount is taken whole.
                    const double share =
                        gross > 0 ? sale.discount() * net / gross : (net <= 0 && lines > 0 ? 0.0 : sale.discount());
                    totalSales += sale.total();
                    totalProfit += lineProfit - share;
                }
                return std::make_tuple(totalSales, totalProfit, count);
            });
            return job.result();
        };
        // Relative to the plain figure b, and never tighter than 1e-9. Sums over hundreds of sales
        // collect rounding errors that depend on the order of adding, so a sum of 100000 may
        // differ by 0.0001.
        const auto close = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); };

        const auto [allSales, allProfit, allCount] = plainFigures(std::nullopt);
        // Guards the comparison itself: if the generator left few countable sales, agreement would
        // prove little. The same holds for the bound of 30 per customer below.
        QVERIFY(allCount > 150);
        const QVariantMap dashboard = await(s.getDashboardStats());
        QVERIFY2(close(dashboard.value(QStringLiteral("totalSales")).toDouble(), allSales),
                 qPrintable(dashboard.value(QStringLiteral("totalSales")).toString()));
        QVERIFY2(close(dashboard.value(QStringLiteral("totalProfit")).toDouble(), allProfit),
                 qPrintable(QStringLiteral("%1 vs %2")
                                .arg(dashboard.value(QStringLiteral("totalProfit")).toDouble(), 0, 'g', 17)
                                .arg(allProfit, 0, 'g', 17)));
        for (const qint64 customer : customers) {
            const auto [sales, profit, count] = plainFigures(customer);
            const QVariantMap mine = await(s.getCustomerProfitStats(customer));
            QVERIFY(count > 30);
            QCOMPARE(mine.value(QStringLiteral("invoicesCount")).toDouble(), double(count));
            QVERIFY(close(mine.value(QStringLiteral("totalSales")).toDouble(), sales));
            QVERIFY2(close(mine.value(QStringLiteral("totalProfit")).toDouble(), profit),
                     qPrintable(QStringLiteral("%1 vs %2")
                                    .arg(mine.value(QStringLiteral("totalProfit")).toDouble(), 0, 'g', 17)
                                    .arg(profit, 0, 'g', 17)));
        }
    }

    // More sales than SQLite takes bound values in one statement.
    void manySales()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        const qint64 customer = datatest::insertPerson(f, QStringLiteral("ع"), QStringLiteral("customer"));
        // 40000 sales of 2 each, above SQLite's usual default limit of 32766 bound values. A read
        // that bound one value per sale id would fail here.
        f.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40000) "
                              "INSERT INTO sales (date, total, items_count, customer_id) SELECT i, 2, 1, ? FROM n"),
               {customer});
        // One line per sale, sold at 2 and costing 1, gives a profit of 1 per sale. These whole
        // numbers add up exactly in a double, so the checks need no tolerance.
        f.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_name, price, cost_price, quantity) "
                              "SELECT id, 'x', 2, 1, 1 FROM sales"));
        const QVariantMap dashboard = await(s.getDashboardStats());
        QCOMPARE(dashboard.value(QStringLiteral("totalSales")).toDouble(), 80000.0);
        QCOMPARE(dashboard.value(QStringLiteral("totalProfit")).toDouble(), 40000.0);
        const QVariantMap mine = await(s.getCustomerProfitStats(customer));
        QCOMPARE(mine.value(QStringLiteral("invoicesCount")).toDouble(), 40000.0);
        QCOMPARE(await(s.getCustomerSalesProfitBreakdown(customer)).size(), 40000);
    }

    void failureConventions()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // With the database closed each read below fails, and the failure must arrive as a logged
        // message and a fallback value.
        s.db().close().waitForFinished();
        // Has to be registered before the call that logs. Qt Test also fails the test if the
        // message never comes, so this checks the logging as well.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getDashboardStats error: .+")));
        QVERIFY(await(s.getDashboardStats()).isEmpty()); // no keys at all
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^getCustomerProfitStats error: .+")));
        // Unlike the dashboard, a failed read gives all four keys at 0, the same answer as for a
        // customer without sales. Callers can tell a failure from an empty shop only on the
        // dashboard.
        const QVariantMap zeros = await(s.getCustomerProfitStats(1));
        QCOMPARE(zeros.size(), 4);
        for (const QVariant& v : zeros)
            QCOMPARE(v.toDouble(), 0.0);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^getCustomerSalesProfitBreakdown error: .+")));
        QVERIFY(await(s.getCustomerSalesProfitBreakdown(1)).isEmpty());
    }

    // The indexes the reads rely on exist once the service has opened the
    // file; the schema version stays as it is.
    void queryIndexesAtOpen()
    {
        testsupport::ServiceFixture f;
        f.settle();
        for (const char* index :
             {"idx_sale_items_sale_figures", "idx_sales_customer_figures", "idx_sales_counted_figures",
              "idx_purchases_supplier_balance", "idx_vault_transactions_person_balance", "idx_item_movements_product",
              "idx_vault_transactions_period", "idx_vault_transactions_ledger"})
            QVERIFY2(f.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"),
                              {QString::fromLatin1(index)})
                             .toInt()
                         == 1,
                     index);
        QCOMPARE(f.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 31);
        // The statistics pass over every line reads the index alone.
        await(f.database->getCustomerProfitStats(1)); // declares the line aggregate on the connection
        // Explaining the plan still prepares the query, so the aggregate must already be known to
        // this connection; the statistics call above has to come first.
        auto job = f.database->db().run([](SQLite::Database& c) {
            QString detail;
            // The fourth column holds the readable text of each plan step; the steps are joined so
            // that one search covers them all.
            db::forEachRow(
                c,
                QStringLiteral("EXPLAIN QUERY PLAN SELECT mervato_sale_lines(NULL, sale_id, price, "
                               "cost_price, quantity, returned_quantity) FROM sale_items"),
                {}, [&](const SQLite::Statement& st) { detail += QString::fromUtf8(st.getColumn(3).getText()); });
            return detail;
        });
        const QString plan = job.result();
        // COVERING means the table itself is not read. A column added to this query but not to the
        // index would lose that.
        QVERIFY2(plan.contains(QStringLiteral("COVERING INDEX idx_sale_items_sale_figures")), qPrintable(plan));
    }

    // Every table but the settings is emptied and ids start again at 1.
    void resetAllDataRestartsIds()
    {
        testsupport::ServiceFixture f;
        DatabaseService& s = *f.database;
        // A setting to find again after the reset, which must leave the settings alone.
        f.setRow(QStringLiteral("currency"), QStringLiteral("EGP"));
        ProductModel p;
        p.name = QStringLiteral("شاي");
        p.stock = 3;
        p.category = QStringLiteral("مشروبات");
        VERIFY_DONE(await(s.upsertProduct(p)));
        VERIFY_DONE(await(s.upsertProduct(p)));
        VERIFY_DONE(
            await(s.upsertPerson(PersonModel{.name = QStringLiteral("ع"), .type = QStringLiteral("customer")})));
        // Relies on the fresh file having given the person above the id 1.
        const qint64 sale = datatest::insertSale(f, {.customerId = 1, .total = 5, .amountPaid = 5});
        datatest::insertSaleItem(f, sale, QStringLiteral("شاي"), 5, 1, 1);
        datatest::insertPurchase(f, {.supplierId = 1, .total = 5});
        VaultTransactionModel entry;
        entry.title = QStringLiteral("x");
        VERIFY_DONE(await(s.addTransaction(entry)));
        ExpenseModel expense;
        expense.title = QStringLiteral("y");
        VERIFY_DONE(await(s.addExpense(expense)));

        VERIFY_DONE(await(s.resetAllData()));
        for (const char* table : {"persons", "products", "sales", "sale_items", "purchases", "purchase_items",
                                  "expenses", "vault_transactions", "categories", "item_movements"})
            QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
        QCOMPARE(f.settingRow(QStringLiteral("currency")).toString(), QStringLiteral("EGP"));

        // New rows in four tables show that counting restarts: the product, the movement written
        // for its stock, the expense and the sale must each get id 1. Emptying a table while
        // keeping its id counter would give higher ids.
        VERIFY_DONE(await(s.upsertProduct(p)));
        QCOMPARE(await(s.getProducts()).first().id, std::optional<qint64>(1));
        QCOMPARE(await(s.getProductMovements(1)).first().id, std::optional<qint64>(1));
        QCOMPARE(testsupport::doneValue(await(s.addExpense(expense))).id, std::optional<qint64>(1));
        QCOMPARE(datatest::insertSale(f, {.total = 1}), 1);
    }
};

// The include after this line brings in the generated code for Q_OBJECT. It must stay below the
// class, whose full definition it needs.
MERVATO_TEST_MAIN(TestDataStats)
#include "tst_data_stats.moc"
