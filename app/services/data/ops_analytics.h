#pragma once
// The figures of the dashboard and of the reports, computed on the worker
// from the sales ledger (see sales_ledger.h) and small reads of the other
// tables, so that a screen gets its figures without loading every sale,
// line, product and money movement. Synchronous operations on one
// connection (see ops_common.h); every function throws on failure.
//
// A period is a span of stored seconds [start, end): a record lies in it
// when its date is not before start and before end. Periods shown to people
// end at 23:59:59 of their last day; reportPeriod() turns such an end into
// the start of the next day, so a sale written at 23:59:59.500 counts.
#include "data/models.h"
#include "data/supplier_sales_report_models.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <SQLiteCpp/Database.h>
#include <limits>
#include <optional>

namespace mervato::dataops {

class SalesLedger;

struct ReportPeriod {
    qint64 start = 0; // first second in the period
    qint64 end = 0; // first second after the period
};
// The period from `first` to `last`, both included: a `last` at the final
// second of its day ends at the start of the next day; any other `last`
// ends one second after its whole second.
ReportPeriod reportPeriod(const QDateTime& first, const QDateTime& last);
// The calendar day of `day`, and its calendar month, in local time.
ReportPeriod dayPeriod(const QDate& day);
ReportPeriod monthPeriod(const QDate& day);

// A name with its amount, as the top lists and the per-category sums hold
// them (largest first).
struct NamedAmount {
    QString name;
    double amount = 0.0;
};
struct CustomerAmount {
    PersonModel customer;
    double amount = 0.0;
};

// ---- dashboard ----------------------------------------------------------------------------------
// "totalSales" and "totalProfit" over every sale that counts (live, not a
// return, not a quotation), from the ledger.
QVariantMap dashboardStats(SalesLedger& ledger);
struct DashboardOverview {
    double totalSales = 0.0;
    double totalProfit = 0.0;
    // Over live products: (price - cost) x stock.
    double expectedProfit = 0.0;
    // Over live suppliers: the balances above 0.
    double supplierDebt = 0.0;
};
DashboardOverview dashboardOverview(SQLite::Database& db, SalesLedger& ledger);
// The summary strip of one period: sales of the period (full returns
// included) less the returns made in it, the period's expenses, and the
// profit of its invoices less the expenses and the whole profit of the
// returns of sales made before it.
struct SummaryFigures {
    double netSales = 0.0;
    double expenses = 0.0;
    double netProfit = 0.0;
};
SummaryFigures summaryFigures(SQLite::Database& db, SalesLedger& ledger, const ReportPeriod& period);

// ---- reports ------------------------------------------------------------------------------------
// Sales and profit of the period's invoices (live, not returns, not
// quotations; partly returned quantities left out), split by payment, with
// the ten best-selling and most profitable product names; with `previous`
// also the sales and profit of that period.
struct SalesFigures {
    double totalSales = 0.0;
    double cashSales = 0.0;
    double creditSales = 0.0;
    double totalProfit = 0.0;
    QList<NamedAmount> topSellingProducts;
    QList<NamedAmount> topProfitableProducts;
    double previousSales = 0.0;
    double previousProfit = 0.0;
};
SalesFigures salesFigures(SalesLedger& ledger, const ReportPeriod& period, const std::optional<ReportPeriod>& previous);

struct PurchaseFigures {
    double totalPurchases = 0.0;
    double cashPurchases = 0.0;
    double creditPurchases = 0.0;
    qint64 purchasesCount = 0;
    double previousPurchases = 0.0;
};
PurchaseFigures purchaseFigures(SQLite::Database& db, const ReportPeriod& period,
                                const std::optional<ReportPeriod>& previous);

struct FinancialFigures {
    double totalExpenses = 0.0;
    QList<NamedAmount> expensesByCategory;
    double vaultInflow = 0.0;
    double vaultOutflow = 0.0;
};
FinancialFigures financialFigures(SQLite::Database& db, const ReportPeriod& period);

struct AccountFigures {
    QList<PersonModel> topDebtorCustomers;
    QList<PersonModel> topCreditorSuppliers;
    QList<CustomerAmount> topCustomers;
};
AccountFigures accountFigures(SQLite::Database& db, SalesLedger& ledger, const ReportPeriod& period);

// A product of the stock alerts: what their lists and the printed report
// show of it. On a big shop most products are stagnant, so a row holds no
// more than this; the name is the ledger's own text, shared.
struct AlertProduct {
    qint64 id = 0;
    QString name;
    double stock = 0.0;
    std::optional<QDateTime> expiryDate;
};
struct InventoryFigures {
    QList<AlertProduct> lowStockProducts;
    QList<AlertProduct> outOfStockProducts;
    QList<AlertProduct> expiringProducts;
    QList<NamedAmount> categoryDistribution;
    // The first of the stagnant products (see inventoryFigures), and how
    // many there are in all.
    QList<AlertProduct> stagnantProducts;
    qsizetype stagnantCount = 0;
};
// `now` fixes the 30-day windows of expiry and of recent sales;
// `lowStockThreshold` is the shop's limit for products without their own.
// Of the stagnant products (on a big shop nearly all of them) only the
// first `stagnantRowsKept` are listed.
InventoryFigures inventoryFigures(SQLite::Database& db, SalesLedger& ledger, const QDateTime& now,
                                  double lowStockThreshold,
                                  qsizetype stagnantRowsKept = std::numeric_limits<qsizetype>::max());

// Sales and profit of the period per supplier of the products sold (the
// product found by the line's trimmed name), one block per supplier.
QList<SupplierSalesReportGroup> supplierSalesReport(SQLite::Database& db, SalesLedger& ledger,
                                                    const ReportPeriod& period);
// The report's total profit alone (its blocks' profits added up in the
// report's order, the same to the last bit), without making its rows.
double supplierReportProfit(const SalesLedger& ledger, const ReportPeriod& period);

} // namespace mervato::dataops
