#include "services/data/ops_stats.h"

#include "data/database/table_ops.h"
#include "data/models.h"
#include "services/data/ops_common.h"
#include "services/data/ops_sales.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <vector>

namespace mervato::dataops {

namespace {
QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

const char* const kCountedSales = "is_deleted = 0 AND is_return = 0 AND is_quotation = 0";
const char* const kCustomerCountedSales = "customer_id = ? AND is_deleted = 0 AND is_return = 0 AND is_quotation = 0";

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

// Sums the counted sales (those `saleFilter` selects, optionally for one
// customer) and their profits. Sales and lines are both read in sale-id
// order and merged; the lines come from the covering index on sale_items,
// so a pass over every line of the shop reads no table row.
QVariantMap totalsOf(SQLite::Database& db, const char* saleFilter, std::optional<qint64> customerId, qint64* count)
{
    std::vector<CountedSale> sales;
    {
        // One customer's sales come through the customer index and are put in
        // id order here; the shop's come in id order from the index of
        // counted sales.
        FastQuery query(db, QByteArray("SELECT id, total, discount FROM sales WHERE ") + saleFilter
                                + (customerId ? QByteArray() : QByteArray(" ORDER BY id")));
        if (customerId)
            query.bind(1, *customerId);
        while (query.step())
            sales.push_back(CountedSale{.id = query.integer(0), .total = query.real(1), .discount = query.real(2)});
        if (customerId)
            std::sort(sales.begin(), sales.end(), [](const CountedSale& a, const CountedSale& b) { return a.id < b.id; });
    }
    double totalSales = 0.0;
    double totalProfit = 0.0;
    if (!sales.empty()) {
        FastQuery lines(db, QByteArray("SELECT sale_id, price, cost_price, quantity, returned_quantity FROM sale_items ")
                                + (customerId ? QByteArray("WHERE sale_id IN (SELECT id FROM sales WHERE ") + saleFilter
                                                    + QByteArray(") ")
                                              : QByteArray())
                                + QByteArray("ORDER BY sale_id"));
        if (customerId)
            lines.bind(1, *customerId);
        size_t at = 0;
        while (lines.step()) {
            const qint64 saleId = lines.integer(0);
            while (at < sales.size() && sales[at].id < saleId)
                ++at;
            if (at == sales.size())
                break;
            if (sales[at].id == saleId)
                addLine(sales[at].lines, lines.real(1), lines.real(2), lines.real(3), lines.real(4));
        }
        for (const CountedSale& sale : sales) {
            totalSales += sale.total;
            totalProfit += saleProfit(sale.discount, sale.lines);
        }
    }
    if (count)
        *count = qint64(sales.size());
    return QVariantMap{{QStringLiteral("totalSales"), totalSales}, {QStringLiteral("totalProfit"), totalProfit}};
}

} // namespace

double effectiveDiscount(double discount, const SaleLineTotals& lines)
{
    if (lines.grossValue > 0)
        return discount * lines.netValue / lines.grossValue;
    if (lines.netValue <= 0 && lines.lineCount > 0)
        return 0.0;
    return discount;
}

double saleProfit(double discount, const SaleLineTotals& lines)
{
    return lines.lineProfit - effectiveDiscount(discount, lines);
}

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
    result.insert(QStringLiteral("profitMargin"), totalSales > 0 ? totalProfit / totalSales * 100.0 : 0.0);
    result.insert(QStringLiteral("invoicesCount"), static_cast<double>(count));
    return result;
}

QVariantList getCustomerSalesProfitBreakdown(SQLite::Database& db, qint64 customerId)
{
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
    db::forEachRow(
        db,
        QStringLiteral("SELECT sale_id, product_name, unit, quantity, returned_quantity, price, cost_price "
                       "FROM sale_items WHERE sale_id IN (SELECT id FROM sales WHERE ")
            + filter + QStringLiteral(") ORDER BY id"),
        {idValue(customerId)}, [&](const SQLite::Statement& st) {
            Lines& lines = bySale[st.getColumn(0).getInt64()];
            const double quantity = st.getColumn(3).getDouble();
            const double returned = st.getColumn(4).getDouble();
            const double price = st.getColumn(5).getDouble();
            const double cost = st.getColumn(6).getDouble();
            const double net = quantity - returned;
            addLine(lines.totals, price, cost, quantity, returned);
            if (returned > 0)
                lines.hasPartialReturn = true;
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
        const Lines lines = bySale.value(row.id());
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
