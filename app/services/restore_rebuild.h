#pragma once
// The file side of a restore: a chosen file is copied (with the journal or
// write-ahead log SQLite keeps beside it, so no committed row is left
// behind), checked and brought to the current version on that copy, and its
// rows are then copied, column by named column, into a new file whose
// schema the program makes itself. Nothing of the chosen file's own
// definitions (defaults, constraints, indexes, collations, triggers,
// generated columns, its id counters beyond its rows) reaches the file that
// is swapped in.
#include <QString>
#include <optional>

namespace mervato::restore {

enum class Refusal {
    NotABackup, // not a database of this program, or rows the program cannot keep
    Damaged, // a database of ours that does not read back whole
    Newer, // written by a newer release
};

// The highest row id a restored table may hold: ids reach the screens as
// numbers, which are exact up to 2^53, and a table must have room to grow.
inline constexpr qint64 kHighestId = qint64(1) << 53;

// Copies `chosen` to `copy` with the side files SQLite keeps beside a
// database ("-wal", "-journal") when they are there, each under the copy's
// name; an earlier copy and its side files are replaced. False when a file
// that is there could not be copied.
bool stageCopy(const QString& chosen, const QString& copy);

// Checks `copy` (a staged copy that may be changed): an SQLite file that
// opens read-only and passes its quick check, of schema version 1 to the
// current one, with no trigger, view or virtual table (but the sales ledger
// stamp's own, exactly as older builds made them, whose rows are not
// restored: see services/data/ledger_stamp.h); upgraded in place like
// the program's own file, it must then hold exactly the eleven tables with
// every column of the current schema. Its rows then go into a new file at
// `target`, made at the current version: every table by its named columns,
// ids that are whole numbers up to kHighestId, values that keep every
// constraint of the program's schema and read back as their columns' kinds;
// the id counters follow the copied ids. The new file passes its own quick
// check before it counts. Nothing when `target` holds the rebuilt file, else
// why not (and no file is left at `target`).
std::optional<Refusal> rebuild(const QString& copy, const QString& target);

// Removes the journal files SQLite may leave beside a database file; false
// when one of them stays.
bool removeSideFiles(const QString& path);
void removeWithSideFiles(const QString& path);

} // namespace mervato::restore
