#pragma once
// The file side of a restore: a chosen file is copied (with the journal or
// write-ahead log SQLite keeps beside it, so no committed row is left
// behind), checked and brought to the current version on that copy, and its
// rows are then copied, column by named column, into a new file whose
// schema the program makes itself. Nothing of the chosen file's own
// definitions (defaults, constraints, indexes, collations, triggers,
// generated columns, text encoding) reaches the file that is swapped in;
// its id counters do, where they leave the program room to grow.
//
// Every file a restore makes lives in a work folder of its own
// (backup/work_folder.h): the chosen file is only ever read, whatever its
// name.
#include "services/backup/rules.h"

#include <QString>
#include <optional>

namespace mervato::restore {

// Copies `chosen` to `copy` with the side files SQLite reads beside a
// database ("-wal", "-journal") when they are there and are the chosen
// file's own, each under the copy's name: a write-ahead log when the file's
// header says it keeps one, a hot journal whose record of the first page
// holds the file's change counter (or the one before it), or without such a
// record, whose header gives the size the file's first page gives. A side
// file left by another file of that name is not copied: played into this
// file it would damage it. An earlier copy and its side files are replaced.
// The copies may be written whatever the chosen file's permissions. False
// when a file that is there could not be copied.
bool stageCopy(const QString& chosen, const QString& copy);

// Checks `copy` (a staged copy that may be changed): a journal SQLite left
// beside it is played back as SQLite does when it opens a file; then an
// SQLite file that opens read-only and passes its quick check, of schema
// version 1 to the current one, with no trigger, view or virtual table (but
// the sales ledger stamp's own, exactly as older builds made them, whose
// rows are not restored: see services/data/ledger_stamp.h); upgraded in
// place like the program's own file, it must then hold exactly the eleven
// tables with every column of the current schema. Its rows then go into a
// new file at `target`, made at the current version: every table by its
// named columns, ids that are whole numbers from db::kLowestId to
// db::kHighestId and id counters up to db::kHighestId (data/database/
// row_ids.h), values that keep every constraint of the program's schema
// (a value in every column that requires one: a REAL whose bits are no
// number reads as none) and the program's own rules (a whole number where
// an integer belongs, a date the data service's writes keep, as
// data/database/date_rules.h gives them, amounts within their bound and
// sign, as data/database/amount_rules.h gives them);
// the id counters follow the copied ids, or the copy's own where higher.
// Rows that lie in the upgraded copy as the new file would hold them are
// judged there first, by the judgement the export and the upload give a
// backup (judgeRowsWhereTheyLie): a backup reported done is one this
// restore takes.
// The new file passes its own quick check before it counts. Nothing when
// `target` holds the rebuilt file, else why not (and no file is left at
// `target`).
std::optional<Refusal> rebuild(const QString& copy, const QString& target);

} // namespace mervato::restore
