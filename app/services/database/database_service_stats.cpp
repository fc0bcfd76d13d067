// Statistics: thin jobs over dataops.
#include "database_service.h"

#include "services/data/ops_common.h"
#include "services/data/ops_stats.h"

namespace mervato {

// The error is logged and not passed on, so the caller gets figures in either case and cannot tell
// a failed read from a customer whose figures are all zero.
QCoro::Task<QVariantMap> DatabaseService::getCustomerProfitStats(qint64 customerId)
{
    std::exception_ptr failure;
    try {
        auto job =
            db().run([customerId](SQLite::Database& c) { return dataops::getCustomerProfitStats(c, customerId); });
        const QVariantMap stats = co_await job;
        co_return stats;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getCustomerProfitStats", failure);
    // The fallback holds these four keys as doubles, the invoice count included, so a reader
    // looking them up finds a number and not an invalid QVariant.
    co_return QVariantMap{{QStringLiteral("totalSales"), 0.0},
                          {QStringLiteral("totalProfit"), 0.0},
                          {QStringLiteral("profitMargin"), 0.0},
                          {QStringLiteral("invoicesCount"), 0.0}};
}

// A failed read gives an empty list here, with no zero row in place of the missing figures.
QCoro::Task<QVariantList> DatabaseService::getCustomerSalesProfitBreakdown(qint64 customerId)
{
    std::exception_ptr failure;
    try {
        auto job = db().run(
            [customerId](SQLite::Database& c) { return dataops::getCustomerSalesProfitBreakdown(c, customerId); });
        const QVariantList breakdown = co_await job;
        co_return breakdown;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getCustomerSalesProfitBreakdown", failure);
    co_return QVariantList{};
}

} // namespace mervato
