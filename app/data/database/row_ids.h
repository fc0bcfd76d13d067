#pragma once
// The ids a shop's rows may take. Ids reach the screens as double-precision
// numbers, exact up to 2^53; the program keeps them within ±2^52. A restore
// refuses a backup holding an id (or an id counter) outside that range, and
// the data service never gives a new row an id past it: every backup the
// program writes restores, and a restored shop holding ids near the top is
// told so when it runs out of them instead of taking ids a backup of it
// could not hold. 2^52 rows is more than a shop adding a million rows a
// second fills in a hundred years.
#include <QString>
#include <QtGlobal>

namespace SQLite {
class Database;
}

namespace mervato::db {

inline constexpr qint64 kHighestId = qint64(1) << 52;
inline constexpr qint64 kLowestId = -kHighestId;

// The refusal of a new row in `table` once its ids have reached kHighestId.
QString idsExhaustedText(const QString& table);

// Makes the connection refuse (abort the statement with idsExhaustedText)
// any new row of a table with an id counter whose id would pass
// kHighestId. The guards are the connection's own (temporary triggers):
// nothing is written to the file, whose schema stays the program's.
void guardRowIds(SQLite::Database& db);

} // namespace mervato::db
