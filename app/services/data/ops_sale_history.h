#pragma once
// The sales history's rows read straight from the sales table, without the
// full sale of each (see SaleHistoryRow). Throws on failure.
#include "data/sale_history_row.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <utility>

namespace mervato::dataops {

// Stored sales and returns, no quotations; archived ones only with
// includeDeleted; newest date first, then highest id.
QList<SaleHistoryRow> getSaleHistory(SQLite::Database& db, bool includeDeleted);
// The same sales as a SaleHistory: the keys of every one, the details of
// the first `detailedRows` and of the sales with the ids `alsoDetailed`.
SaleHistory getSaleHistoryKeys(SQLite::Database& db, bool includeDeleted, qsizetype detailedRows,
                               const QList<qint64>& alsoDetailed = {});
// The details of the sales with these ids (in no set order; ids without a
// sale are left out). The ids travel as one bound value.
QList<std::pair<qint64, SaleHistory::Details>> getSaleHistoryDetails(SQLite::Database& db, const QList<qint64>& ids);

} // namespace mervato::dataops
