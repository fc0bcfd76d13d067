#pragma once
// What a file must be as a whole before its rows are judged: a database
// that reads back whole (SQLite's quick check), of a schema version from 1
// to the current one, running no code of its own (triggers, views, virtual
// tables), and holding the current tables with their columns.
#include "services/backup/result.h"

#include <optional>

namespace SQLite {
class Database;
}

namespace mervato::restore {

// SQLite's quick check of the file as it lies: none when it reads back
// whole, else damaged (or not a backup, when it is no database at all), or
// the disk's failure when the system failed a read of it (backup::quickCheck).
std::optional<Refusal> quickCheckRefusal(SQLite::Database& db);
// The file as it lies, on a read-only connection: SQLite's quick check
// (quickCheckRefusal, the only one it takes), then checkVersionAndObjects.
std::optional<Refusal> refusalAsItLies(SQLite::Database& db);
// A schema version from 1 to the current one (a newer one says so when the
// file holds the program's products and sales) and nothing that runs code
// of the file's own (hasForeignObjects).
std::optional<Refusal> checkVersionAndObjects(SQLite::Database& db);

// Triggers and views run code of the file's own on every write or read (a
// trigger that empties products after each sale, a view that swallows sale
// lines); virtual tables hand a table to a module. The program's files have
// none of them. A backup of an older build holds one kind of trigger: those
// that raised the sales ledger's stamp, taken only with exactly the
// definition those builds made (their table's rows are never copied).
bool hasForeignObjects(SQLite::Database& db);
// Exactly the eleven tables of the current schema, each with every one of
// its columns (and the sales ledger's stamp, as older builds made it).
bool hasCurrentSchema(SQLite::Database& db);

} // namespace mervato::restore
