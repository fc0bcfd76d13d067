/*
 * Turns stored sales and their lines into revenue and profit figures. The dashboard and the
 * customer totals share totalsOf, which loads the counted sales into a vector sorted by id, then
 * lets an SQL aggregate declared on the same connection add the line figures to that vector. The
 * per-sale breakdown runs two queries of its own and joins them in a hash by sale id. Both routes
 * put lines through addLine and discounts through effectiveDiscount, so a change to either
 * function moves all the figures together.
 */
#include "services/data/ops_stats.h"

#include "data/database/table_ops.h"
#include "data/models.h"
#include "services/data/ops_common.h"
#include "services/data/ops_sales.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace mervato::dataops {

namespace {
QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

// The two filters must keep the same conditions, or a customer's figures stop agreeing with the
// shop's. The customer one holds a placeholder that has to be bound wherever the text is embedded.
const char* const kCountedSales = "is_deleted = 0 AND is_return = 0 AND is_quotation = 0";
const char* const kCustomerCountedSales = "customer_id = ? AND is_deleted = 0 AND is_return = 0 AND is_quotation = 0";

// At price 10, cost 6, quantity 5 and 2 returned, net is 3: gross value grows by 50, net value by
// 30, profit by 12 and kept cost by 18. A line with nothing kept still enters lineCount and
// grossValue, which effectiveDiscount needs, but adds no profit or cost.
void addLine(SaleLineTotals& totals, double price, double cost, double quantity, double returned)
{
    const double net = quantity - returned;
    ++totals.lineCount;
    totals.grossValue += price * quantity;
    totals.netValue += price * net;
    if (net > 0) {
        totals.lineProfit += (price - cost) * net;
        totals.keptCost += cost * net;
    }
}

struct CountedSale {
    qint64 id = 0;
    double total = 0.0;
    double discount = 0.0;
    SaleLineTotals lines;
};

// The sales being summed, in id order, and where the last line landed.
struct LineSink {
    // Borrowed, and sorted by ascending id. It must not grow or be reordered while the statement
    // runs, because `at` is an index into it.
    std::vector<CountedSale>* sales = nullptr;
    size_t at = 0;
};
// SQLite hands a bound pointer back only when the type text asked for equals the one given at
// binding, so both sides use this constant.
const char* const kLineSinkType = "mervato-sale-line-sink";

// Step of the aggregate that hands every sale line to the LineSink bound as
// its first argument: the line's figures are read inside SQLite's own loop,
// with no result row built and no per-value call back into the connection.
// Lines come in sale order from the covering index; one that comes out of
// order is found by search instead.
void addSaleLine(sqlite3_context*, int, sqlite3_value** values)
{
    auto* sink = static_cast<LineSink*>(sqlite3_value_pointer(values[0], kLineSinkType));
    if (!sink)
        return;
    std::vector<CountedSale>& sales = *sink->sales;
    const qint64 saleId = sqlite3_value_int64(values[1]);
    size_t at = sink->at;
    if (at < sales.size() && sales[at].id > saleId) {
        at = size_t(std::lower_bound(sales.begin(), sales.end(), saleId,
                                     [](const CountedSale& sale, qint64 id) { return sale.id < id; })
                    - sales.begin());
    } else {
        // Sales without lines are stepped over here. With sales 3, 5 and 9 and the position at 3,
        // a line of sale 4 or 5 moves it to 5.
        while (at < sales.size() && sales[at].id < saleId)
            ++at;
    }
    sink->at = at;
    // The dashboard's query also passes the lines of returns, quotations and archived sales. Their
    // ids are not in the vector, so this test drops them.
    if (at < sales.size() && sales[at].id == saleId)
        addLine(sales[at].lines, sqlite3_value_double(values[2]), sqlite3_value_double(values[3]),
                sqlite3_value_double(values[4]), sqlite3_value_double(values[5]));
}

// SQLite accepts an aggregate only with a final function beside its step. The sums are already in
// the sink, so the SQL result is just NULL.
void noResult(sqlite3_context* context)
{
    sqlite3_result_null(context);
}

// Sums the counted sales (those `saleFilter` selects, optionally for one
// customer) and their profits. Sales are read in id order; their lines, from
// the covering index on sale_items, go to the aggregate above, so a pass over
// every line of the shop reads no table row and builds no result row.
QVariantMap totalsOf(SQLite::Database& db, const char* saleFilter, std::optional<qint64> customerId, qint64* count)
{
    sqlite3* handle = db.getHandle();
    // Declared on each use: the connection may have been opened again since
    // the last call.
    const int declared = sqlite3_create_function_v2(handle, "mervato_sale_lines", 6, SQLITE_UTF8, nullptr, nullptr,
                                                    addSaleLine, noResult, nullptr);
    // Declaring the name again replaces the earlier function, which SQLite refuses while a
    // statement is active on the connection, so a caller must not be halfway through reading rows
    // on it.
    if (declared != SQLITE_OK)
        throw SQLite::Exception(handle, declared);

    std::vector<CountedSale> sales;
    {
        // One customer's sales come through the customer index and are put in
        // id order here; the shop's come in id order from the index of
        // counted sales.
        FastQuery query(db,
                        QByteArray("SELECT id, total, discount FROM sales WHERE ") + saleFilter
                            + (customerId ? QByteArray() : QByteArray(" ORDER BY id")));
        if (customerId)
            query.bind(1, *customerId);
        while (query.step())
            sales.push_back(CountedSale{.id = query.integer(0), .total = query.real(1), .discount = query.real(2)});
        // addSaleLine relies on ascending ids, both for walking forward and for its binary search.
        if (customerId)
            std::sort(sales.begin(), sales.end(),
                      [](const CountedSale& a, const CountedSale& b) { return a.id < b.id; });
    }
    double totalSales = 0.0;
    double totalProfit = 0.0;
    // With no counted sale the scan of sale_items is skipped and both totals stay 0.0.
    if (!sales.empty()) {
        LineSink sink{.sales = &sales};
        FastQuery lines(db,
                        QByteArray("SELECT mervato_sale_lines(?, sale_id, price, cost_price, quantity, "
                                   "returned_quantity) FROM sale_items")
                            + (customerId ? QByteArray(" WHERE sale_id IN (SELECT id FROM sales WHERE ") + saleFilter
                                       + QByteArray(")")
                                          : QByteArray()));
        // The pointer's placeholder stands in the select list, ahead of the WHERE clause, so the
        // customer id is parameter 2 here although it was 1 in the query above.
        lines.bindPointer(1, &sink, kLineSinkType);
        if (customerId)
            lines.bind(2, *customerId);
        // An aggregate without GROUP BY gives one row, so the first step runs the whole scan. The
        // row itself carries nothing to read.
        while (lines.step()) { }
        for (const CountedSale& sale : sales) {
            // Revenue is the total stored on the sale, not a sum over its lines.
            totalSales += sale.total;
            totalProfit += saleProfit(sale.discount, sale.lines);
        }
    }
    if (count)
        *count = qint64(sales.size());
    return QVariantMap{{QStringLiteral("totalSales"), totalSales}, {QStringLiteral("totalProfit"), totalProfit}};
}

} // namespace

// A discount of 5 on lines worth 50, of which 30 were kept, counts as 5 * 30 / 50 = 3. When
// everything came back the net value is 0 and so is the share.
double effectiveDiscount(double discount, const SaleLineTotals& lines)
{
    if (lines.grossValue > 0)
        return discount * lines.netValue / lines.grossValue;
    // Reached when the gross value is not above zero, so there is no ratio to divide by.
    if (lines.netValue <= 0 && lines.lineCount > 0)
        return 0.0;
    // A sale without lines ends here: its whole discount stands and shows up as a loss in
    // saleProfit.
    return discount;
}

// A line profit of 12 less a discount share of 3 gives 9. The result goes below zero when the
// discount outweighs the margin.
double saleProfit(double discount, const SaleLineTotals& lines)
{
    return lines.lineProfit - effectiveDiscount(discount, lines);
}

// kCountedSales has no placeholder, so it must go with an empty customer id; totalsOf binds a
// value whenever it is given one.
QVariantMap getDashboardStats(SQLite::Database& db)
{
    return totalsOf(db, kCountedSales, std::nullopt, nullptr);
}

QVariantMap getCustomerProfitStats(SQLite::Database& db, qint64 customerId)
{
    qint64 count = 0;
    QVariantMap result = totalsOf(db, kCustomerCountedSales, customerId, &count);
    const double totalSales = result.value(QStringLiteral("totalSales")).toDouble();
    const double totalProfit = result.value(QStringLiteral("totalProfit")).toDouble();
    // A profit of 50 on sales of 200 gives 25.0. A total of zero or less gives 0.0 instead of a
    // division.
    result.insert(QStringLiteral("profitMargin"), totalSales > 0 ? totalProfit / totalSales * 100.0 : 0.0);
    // Stored as a double like the other values of the map.
    result.insert(QStringLiteral("invoicesCount"), static_cast<double>(count));
    return result;
}

QVariantList getCustomerSalesProfitBreakdown(SQLite::Database& db, qint64 customerId)
{
    // Both queries below embed this same text, so the lines fetched belong to the sales listed.
    const QString filter = QString::fromLatin1(kCustomerCountedSales);
    const QList<Sale> sales = db::select<Sale>(db, filter, {idValue(customerId)}, QStringLiteral("date DESC"));
    if (sales.isEmpty())
        return {};

    struct Lines {
        SaleLineTotals totals;
        bool hasPartialReturn = false;
        QVariantList items;
    };
    QHash<qint64, Lines> bySale;
    db::forEachRow(db,
                   QStringLiteral("SELECT sale_id, product_name, unit, quantity, returned_quantity, price, cost_price "
                                  "FROM sale_items WHERE sale_id IN (SELECT id FROM sales WHERE ")
                       + filter + QStringLiteral(") ORDER BY id"),
                   {idValue(customerId)}, [&](const SQLite::Statement& st) {
                       // The first line of a sale creates its entry, with zero totals and an empty
                       // item list.
                       Lines& lines = bySale[st.getColumn(0).getInt64()];
                       const double quantity = st.getColumn(3).getDouble();
                       const double returned = st.getColumn(4).getDouble();
                       const double price = st.getColumn(5).getDouble();
                       const double cost = st.getColumn(6).getDouble();
                       const double net = quantity - returned;
                       addLine(lines.totals, price, cost, quantity, returned);
                       if (returned > 0)
                           lines.hasPartialReturn = true;
                       // A line returned in full is left out of the items but has already been
                       // counted in the totals, where it lowers the discount share.
                       if (net > 0) {
                           lines.items.append(QVariantMap{
                               {QStringLiteral("productName"), QString::fromUtf8(st.getColumn(1).getText())},
                               {QStringLiteral("unit"),
                                st.getColumn(2).isNull() ? QString() : QString::fromUtf8(st.getColumn(2).getText())},
                               {QStringLiteral("quantity"), quantity},
                               {QStringLiteral("returnedQuantity"), returned},
                               {QStringLiteral("netQuantity"), net},
                               {QStringLiteral("price"), price},
                               {QStringLiteral("costPrice"), cost},
                               {QStringLiteral("profit"), (price - cost) * net},
                           });
                       }
                   });

    QVariantList breakdown;
    breakdown.reserve(sales.size());
    for (const Sale& row : sales) {
        // A sale without lines has no entry and gets a default one: zero cost, no items, and a
        // profit of minus its discount.
        const Lines lines = bySale.value(row.id());
        // Worked out here rather than through saleProfit because the map also reports the share
        // itself. The subtraction below must stay the same as saleProfit's.
        const double discountShare = effectiveDiscount(row.discount(), lines.totals);
        const double profit = lines.totals.lineProfit - discountShare;
        breakdown.append(QVariantMap{
            {QStringLiteral("sale"), QVariant::fromValue(saleFromRow(row))},
            {QStringLiteral("total"), row.total()},
            {QStringLiteral("cost"), lines.totals.keptCost},
            {QStringLiteral("profit"), profit},
            {QStringLiteral("effectiveDiscount"), discountShare},
            {QStringLiteral("marginPct"), row.total() > 0 ? profit / row.total() * 100.0 : 0.0},
            {QStringLiteral("hasPartialReturn"), lines.hasPartialReturn},
            {QStringLiteral("items"), lines.items},
        });
    }
    return breakdown;
}

} // namespace mervato::dataops
