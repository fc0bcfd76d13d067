#pragma once
// The ids a file's tables hold and the id counters it keeps, as the
// program can hold them: whole numbers from db::kLowestId to
// db::kHighestId (row_ids.h), so that the program's next rows never take
// ids past those it gives out.
#include "services/backup/result.h"

#include <QString>
#include <optional>

namespace SQLite {
class Database;
}

namespace mervato {
class TableInfo;
}

namespace mervato::restore {

// The first id of `table` that the program cannot hold: not a whole number
// (a text id, none at all), or outside db::kLowestId to db::kHighestId.
std::optional<Refusal> unusableId(SQLite::Database& db, const TableInfo& table);
// The id counter `db` keeps for `table` when the program can keep it;
// none when it keeps none (or one unusableCounter refuses).
std::optional<qint64> idCounter(SQLite::Database& db, const QString& table);
// Why the id counter `db` keeps for `table` is refused: above
// db::kHighestId, or not a whole number (the program's next rows would take
// ids past those it gives out). None when it keeps none, or one it can keep.
std::optional<Refusal> unusableCounter(SQLite::Database& db, const QString& table);
// Whether an id of `table` (its rowid) lies outside those the program
// gives out, read off the ends of the table's tree.
bool idsOutsideTheRange(SQLite::Database& db, const TableInfo& table);

} // namespace mervato::restore
