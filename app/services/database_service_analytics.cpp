// Dashboard and report figures: one job each over the sales ledger.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/sales_ledger.h"

namespace mervato {

namespace {
// Runs `read(connection)` inside one read transaction: the file's shared
// lock is taken once for all the statements of a report, not again by
// each of them (and they all see the same state of the file).
template <class F>
auto inOneRead(SQLite::Database& c, F&& read)
{
    SQLite::Transaction tx(c, SQLite::TransactionBehavior::DEFERRED);
    auto result = read();
    tx.commit();
    return result;
}

// Runs `compute(connection, ledger)` on the worker once the ledger has taken
// in every write so far; a failure is logged as "<operation> error: <text>"
// and gives an empty result.
template <class R, class F>
QCoro::Task<R> ledgerRead(AppDatabase& database, std::shared_ptr<dataops::SalesLedger> ledger, const char* operation,
                          F compute)
{
    std::exception_ptr failure;
    try {
        auto job = database.run([ledger, compute = std::move(compute)](SQLite::Database& c) {
            return inOneRead(c, [&] {
                ledger->bringUpToDate(c);
                return compute(c, *ledger);
            });
        });
        R result = co_await job;
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError(operation, failure);
    co_return R{};
}
} // namespace

QCoro::Task<QVariantMap> DatabaseService::getDashboardStats()
{
    // An empty map (no entries) on failure, unlike the zero figures of a
    // shop without sales.
    return ledgerRead<QVariantMap>(db(), m_ledger, "getDashboardStats", [](SQLite::Database&, dataops::SalesLedger& l) {
        return dataops::dashboardStats(l);
    });
}

QCoro::Task<dataops::DashboardOverview> DatabaseService::getDashboardOverview()
{
    return ledgerRead<dataops::DashboardOverview>(
        db(), m_ledger, "getDashboardOverview",
        [](SQLite::Database& c, dataops::SalesLedger& l) { return dataops::dashboardOverview(c, l); });
}

QCoro::Task<dataops::SummaryFigures> DatabaseService::getSummaryFigures(dataops::ReportPeriod period)
{
    // Failures are passed on: the dashboard then keeps its last figures.
    auto job = db().run([ledger = m_ledger, period](SQLite::Database& c) {
        return inOneRead(c, [&] {
            ledger->bringUpToDate(c);
            return dataops::summaryFigures(c, *ledger, period);
        });
    });
    const dataops::SummaryFigures figures = co_await job;
    co_return figures;
}

QCoro::Task<dataops::SalesFigures> DatabaseService::getSalesFigures(dataops::ReportPeriod period,
                                                                    std::optional<dataops::ReportPeriod> previous)
{
    return ledgerRead<dataops::SalesFigures>(db(), m_ledger, "getSalesFigures",
                                             [period, previous](SQLite::Database&, dataops::SalesLedger& l) {
                                                 return dataops::salesFigures(l, period, previous);
                                             });
}

QCoro::Task<dataops::PurchaseFigures> DatabaseService::getPurchaseFigures(dataops::ReportPeriod period,
                                                                          std::optional<dataops::ReportPeriod> previous)
{
    return ledgerRead<dataops::PurchaseFigures>(db(), m_ledger, "getPurchaseFigures",
                                                [period, previous](SQLite::Database& c, dataops::SalesLedger&) {
                                                    return dataops::purchaseFigures(c, period, previous);
                                                });
}

QCoro::Task<dataops::FinancialFigures> DatabaseService::getFinancialFigures(dataops::ReportPeriod period)
{
    return ledgerRead<dataops::FinancialFigures>(
        db(), m_ledger, "getFinancialFigures",
        [period](SQLite::Database& c, dataops::SalesLedger&) { return dataops::financialFigures(c, period); });
}

QCoro::Task<dataops::AccountFigures> DatabaseService::getAccountFigures(dataops::ReportPeriod period)
{
    return ledgerRead<dataops::AccountFigures>(
        db(), m_ledger, "getAccountFigures",
        [period](SQLite::Database& c, dataops::SalesLedger& l) { return dataops::accountFigures(c, l, period); });
}

QCoro::Task<dataops::InventoryFigures> DatabaseService::getInventoryFigures(QDateTime now, double lowStockThreshold)
{
    return ledgerRead<dataops::InventoryFigures>(
        db(), m_ledger, "getInventoryFigures", [now, lowStockThreshold](SQLite::Database& c, dataops::SalesLedger& l) {
            return dataops::inventoryFigures(c, l, now, lowStockThreshold);
        });
}

QCoro::Task<QList<SupplierSalesReportGroup>> DatabaseService::getSupplierSalesReport(dataops::ReportPeriod period)
{
    return ledgerRead<QList<SupplierSalesReportGroup>>(
        db(), m_ledger, "getSupplierSalesReport",
        [period](SQLite::Database& c, dataops::SalesLedger& l) { return dataops::supplierSalesReport(c, l, period); });
}

} // namespace mervato
