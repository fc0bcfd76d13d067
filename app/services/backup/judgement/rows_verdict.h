#pragma once
// The one judgement of a file's rows that the export, the upload and the
// restore share, made where the rows lie when they lie as the restore's new
// file would hold them. In the order the restore meets them: no code of
// the file's own and the current tables (version_and_objects.h); then, table
// by table, its ids (ids_and_counters.h), one pass over its rows
// (row_pass.h) and each of its unique keys (key_walk.h); then the id
// counters. Every constraint comes from the schema's descriptors
// (schema_rules.h), so that one added to the schema is judged too.
#include "services/backup/result.h"

#include <optional>

namespace SQLite {
class Database;
}

namespace mervato::restore {

// Whether the rows of `db` lie as the restore's new file would hold them,
// so that the restore's rules can be judged on them where they are: the
// current version, text in UTF-8, every table kept by rowid and every column
// of the program's tables declared with the program's own type (each value
// is then stored as the new file would store it), NOT NULL where the
// program's is, and an autoincrement id that is the table's rowid; and
// every CHECK of the program's schema one the judgement reads (a column of
// numbers kept among whole numbers): rows under another are judged by the
// new file, which enforces it.
bool liesAsTheNewFileWouldHoldIt(SQLite::Database& db);

// The restore's rules over the rows of such a file, as the restore judges
// them:
// - no code of the file's own, and the current tables;
// - table by table: its ids (read off the ends of its tree); one pass over
//   its rows for what the new file's schema refuses (a value missing where
//   one is required, a CHECK the row fails: a flag other than 0 or 1) and
//   for the program's own rules over numbers and dates (unsoundValue); each
//   of its unique keys (as repeatedKey names them);
// - then the id counters.
// No index of the file is trusted for a key: the file's index over it is
// walked in its order (on a connection of its own beside the passes over
// the rows, when the file has a name), and its word taken only when its
// entries are the table's own rows (in order, as many, the same rowids and
// keys by a hash with a seed of the judgement's own that the pass over the
// rows takes too); else the rows are sorted by the key. Nothing when the
// restore takes every row; else why not, in the words the restore gives.
std::optional<Refusal> refusalOfRows(SQLite::Database& db);

// The one judgement of a file's rows the export, the upload and the
// restore share: when they lie as the new file would hold them, `judged`,
// with refusalOfRows' verdict (rows it cannot read are refused); else not
// judged, and the restore's rebuild judges the file. A read the system
// failed (the disk's error, whatever SQLite made of it) judges nothing of
// the file: `judged`, refused with the disk's failure (DiskFailed).
struct RowsVerdict {
    bool judged = false;
    std::optional<Refusal> refusal;
};
RowsVerdict judgeRowsWhereTheyLie(SQLite::Database& db);

} // namespace mervato::restore
