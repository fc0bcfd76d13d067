#pragma once
// The reports centre's documents: the A4 analytics summary of a period (the
// totals, profit and margin, cash-vault flow, payment split, top lists,
// stock alerts, expenses by category and the largest balances) and the A4
// report of sales and profit per supplier. Each function describes its
// document; the document service renders it.
#include "data/models.h"
#include "data/supplier_sales_report_models.h"
#include "document_options.h"
#include "pdf_layout.h"
#include "services/data/ops_analytics.h"

#include <QDate>
#include <QDateTime>
#include <QList>

namespace mervato {
class PdfService;
struct PdfResult;
} // namespace mervato

namespace mervato::pdf {

// What the analytics summary prints, as the reports centre computed it.
struct AnalyticsSummaryInput {
    QDateTime startDate;
    QDateTime endDate;
    QString periodLabel;
    double totalSales = 0.0;
    double cashSales = 0.0;
    double creditSales = 0.0;
    double totalProfit = 0.0;
    double totalPurchases = 0.0;
    double cashPurchases = 0.0;
    double creditPurchases = 0.0;
    double totalExpenses = 0.0;
    QList<dataops::NamedAmount> expensesByCategory;
    double vaultInflow = 0.0;
    double vaultOutflow = 0.0;
    QList<dataops::NamedAmount> topSellingProducts;
    QList<dataops::NamedAmount> topProfitableProducts;
    QList<dataops::CustomerAmount> topCustomers;
    QList<PersonModel> topDebtorCustomers;
    QList<PersonModel> topCreditorSuppliers;
    QList<dataops::AlertProduct> lowStockProducts;
    QList<dataops::AlertProduct> outOfStockProducts;
    QList<dataops::AlertProduct> expiringProducts;
    QList<dataops::AlertProduct> stagnantProducts;
};

Document analyticsSummaryDocument(const DocumentContext& ctx, const AnalyticsSummaryInput& in);

// `totalProfit`, `totalQuantity` and `totalSales` are printed as given (the
// totals of every block, also when `groups` is a searched part of them).
Document supplierSalesProfitDocument(const DocumentContext& ctx, const QString& periodLabel,
                                     const QList<SupplierSalesReportGroup>& groups, double totalProfit,
                                     double totalQuantity, double totalSales,
                                     const QDate& today = QDate::currentDate());

} // namespace mervato::pdf

namespace mervato {

// The analytics summary, opened in the preview titled
// "تقرير الإحصائيات - <period label>".
PdfResult generateAnalyticsSummaryReport(PdfService& service, const pdf::AnalyticsSummaryInput& in);

// The per-supplier report, opened in the preview titled
// "تقرير مبيعات وأرباح الموردين".
PdfResult generateSupplierSalesProfitReport(PdfService& service, const QString& periodLabel,
                                            const QList<SupplierSalesReportGroup>& groups, double totalProfit,
                                            double totalQuantity, double totalSales);

} // namespace mervato
