#pragma once
// The sales history's rows read straight from the sales table, without the
// full sale of each (see SaleHistoryRow). Throws on failure.
#include "data/sale_history_row.h"

#include <QList>
#include <SQLiteCpp/Database.h>

namespace mervato::dataops {

// Stored sales and returns, no quotations; archived ones only with
// includeDeleted; newest date first, then highest id.
QList<SaleHistoryRow> getSaleHistory(SQLite::Database& db, bool includeDeleted);

} // namespace mervato::dataops
