#pragma once
// Sales and profit figures as synchronous operations on one connection (see
// ops_common.h). A sale counts when it is live, not a return and not a
// quotation; all of its lines count, whatever their own deleted flag. Profit
// counts what was sold less what came back, at each line's stored cost, and
// shares the invoice discount out over what was kept. Every function throws
// on failure.
#include <QVariantList>
#include <QVariantMap>
#include <SQLiteCpp/Database.h>

namespace mervato::dataops {

// What one sale's lines add up to.
struct SaleLineTotals {
    qint64 lineCount = 0;
    double grossValue = 0.0; // sum of price x quantity
    double netValue = 0.0; // sum of price x (quantity - returned)
    double lineProfit = 0.0; // sum of (price - cost) x net quantity where net quantity > 0
    double keptCost = 0.0; // sum of cost x net quantity where net quantity > 0
};
// The share of the discount that falls on what was kept.
double effectiveDiscount(double discount, const SaleLineTotals& lines);
// Line profit less the effective discount.
double saleProfit(double discount, const SaleLineTotals& lines);

// "totalSales" and "totalProfit" over every sale that counts (0.0 each when
// there is none).
QVariantMap getDashboardStats(SQLite::Database& db);
// "totalSales", "totalProfit", "profitMargin" (percent, 0 without sales) and
// "invoicesCount" over one customer's sales that count.
QVariantMap getCustomerProfitStats(SQLite::Database& db, qint64 customerId);
// One map per sale that counts of the customer, newest date first: "sale"
// (SaleModel), "total", "cost", "profit", "effectiveDiscount", "marginPct",
// "hasPartialReturn", "items" (one map per line with a net quantity above 0:
// "productName", "unit", "quantity", "returnedQuantity", "netQuantity",
// "price", "costPrice", "profit").
QVariantList getCustomerSalesProfitBreakdown(SQLite::Database& db, qint64 customerId);

} // namespace mervato::dataops
