/*
 * Runs each read of the sale history as one worker job inside one read transaction, so its
 * statements see the same state of the file, and a failure is logged and comes back as an empty
 * value.
 */
#include "services/database/database_service.h"

#include "services/database/logged_read.h"

namespace mervato {

QCoro::Task<QList<SaleHistoryRow>> DatabaseService::getSaleHistory(bool includeDeleted)
{
    return plainRead<QList<SaleHistoryRow>>(db(), "getSaleHistory", [includeDeleted](SQLite::Database& c) {
        return dataops::getSaleHistory(c, includeDeleted);
    });
}

QCoro::Task<SaleHistory> DatabaseService::getSaleHistoryKeys(bool includeDeleted, qsizetype detailedRows,
                                                             QList<qint64> alsoDetailed)
{
    return plainRead<SaleHistory>(db(), "getSaleHistory",
                                  [includeDeleted, detailedRows, alsoDetailed](SQLite::Database& c) {
                                      return dataops::getSaleHistoryKeys(c, includeDeleted, detailedRows, alsoDetailed);
                                  });
}

// Logged under the same name as the two reads above, so the name in a log line does not tell which
// read failed.
QCoro::Task<QList<std::pair<qint64, SaleHistory::Details>>> DatabaseService::getSaleHistoryDetails(QList<qint64> ids)
{
    return plainRead<QList<std::pair<qint64, SaleHistory::Details>>>(
        db(), "getSaleHistory", [ids](SQLite::Database& c) { return dataops::getSaleHistoryDetails(c, ids); });
}

} // namespace mervato
