#include "services/database_service.h"

#include "services/data/ops_common.h"

namespace mervato {

QCoro::Task<QList<SaleHistoryRow>> DatabaseService::getSaleHistory(bool includeDeleted)
{
    std::exception_ptr failure;
    try {
        auto job =
            db().run([includeDeleted](SQLite::Database& c) { return dataops::getSaleHistory(c, includeDeleted); });
        const QList<SaleHistoryRow> rows = co_await job;
        co_return rows;
    } catch (...) {
        failure = std::current_exception();
    }
    dataops::logOperationError("getSaleHistory", failure);
    co_return QList<SaleHistoryRow>{};
}

} // namespace mervato
