#pragma once
// The rules a file must keep for the program's restore to take it back,
// written once: the restore (restore_rebuild.h) and the check of a backup
// before it is reported done (check.h) judge by them. A refusal of a value
// names the table, the row and the column in Arabic.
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

// SQLite's quick check of the file as it lies: none when it reads back
// whole, else damaged (or not a backup, when it is no database at all).
std::optional<Refusal> notWhole(SQLite::Database& db);
// The file as it lies, on a read-only connection: SQLite's quick check
// (notWhole, the only one it takes), then checkVersionAndCode.
std::optional<Refusal> checkWhole(SQLite::Database& db);
// A schema version from 1 to the current one (a newer one says so when the
// file holds the program's products and sales) and nothing that runs code
// of the file's own (hasForeignObjects).
std::optional<Refusal> checkVersionAndCode(SQLite::Database& db);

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
// The first value of `table` that breaks one of the program's own rules,
// over the values as a file of the program's schema holds them (a whole
// number where an integer belongs, a date the data service's writes keep,
// as data/database/date_rules.h gives them, amounts within their bound and
// sign, as data/database/amount_rules.h gives them), named by table, row
// and column.
std::optional<Refusal> unsoundValue(SQLite::Database& db, const TableInfo& table);
// The first value of `table` that is missing where the program's schema
// requires one (SQLite reads a REAL whose bits are no number as none),
// named by table, row and column.
std::optional<Refusal> missingValue(SQLite::Database& db, const TableInfo& table);
// A unique key of the program's schema (table_info.h: its UNIQUE keys and
// columns, a primary key other than the rowid) that two rows of `table`
// share, as the new file's UNIQUE refuses the second: named by table, row
// and column, with the row holding it first. Found in the table's own rows,
// sorted, whatever its indexes say; a key whose columns the file's table
// lacks (an older version's, before its upgrade) is passed over.
std::optional<Refusal> repeatedKey(SQLite::Database& db, const TableInfo& table);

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
// them: no code of the file's own and the current tables; then, table by
// table, its ids (read off the ends of its tree), one pass over its rows
// for what the new file's schema refuses (a value missing where one is
// required, a CHECK the row fails: a flag other than 0 or 1) and for the
// program's own rules over numbers and dates (unsoundValue), and each of
// its unique keys (as repeatedKey names them); then the id counters. Every
// constraint is taken from the schema's descriptors (table_info.h), so
// that one added to the schema is judged too. No index of the file is
// trusted for a key: the file's index over it is walked in its order (one
// pass and no sort, on a connection of its own beside the passes over the
// rows when the file has a name), and its word is taken only when its
// entries are the table's own rows (in order, as many, the same rowids and
// keys by a hash with a seed of the judgement's own that the pass over the
// rows takes too); else the rows are sorted by the key. Nothing when the
// restore takes every row; else why not, in the words the restore gives.
std::optional<Refusal> refusalOfRows(SQLite::Database& db);
// The one judgement of a file's rows the export, the upload and the
// restore share: when they lie as the new file would hold them, `judged`,
// with refusalOfRows' verdict (rows it cannot read are refused); else not
// judged, and the restore's rebuild judges the file.
struct RowsVerdict {
    bool judged = false;
    std::optional<Refusal> refusal;
};
RowsVerdict judgeRowsWhereTheyLie(SQLite::Database& db);

} // namespace mervato::restore
