#pragma once
// The file side of a restore: a chosen file's copy is checked, brought to
// the current version and its rows copied into a new file whose schema the
// program makes itself. The chosen file is only ever read. Nothing of its
// own definitions (defaults, constraints, indexes, collations, triggers,
// generated columns, text encoding) reaches the file that is swapped in;
// its id counters do, where they leave the program room to grow.
#include "services/backup/disk/disk_calls.h"
#include "services/backup/result.h"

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
// Each copy is written as a backup's file is (backup::copyFile): done only
// once the disk holds it whole, every error of a read, a write, a writeback
// or the sync kept. The copies are this user's to write, whatever the chosen
// file's permissions. Done, or the system's error (NotWritten) with the
// file it came from (`at`): the chosen file or a side file of it (a read),
// or the copy (a write). The copies reach the disk through `disk`.
backup::Result stageCopy(const QString& chosen, const QString& copy, const backup::DiskCalls& disk);

// Checks `copy` (a staged copy that may be changed) and makes `target`
// from its rows, in these steps:
//  1. The copy must be an SQLite file: its journal is played back, then it
//     opens read-only and passes its quick check.
//  2. Its version is 1 to the current one, with no trigger, view or
//     virtual table (but the sales ledger stamp's own, exactly as older
//     builds made them, whose rows are not restored:
//     services/data/ledger_stamp.h); it is upgraded in place and then holds
//     exactly the eleven tables with every column of the current schema.
//  3. Rows that lie in the upgraded copy as the new file would hold them
//     are judged there (judgeRowsWhereTheyLie, the export's judgement too).
//  4. `target` is made at the current version with every table's rows by
//     their named columns, each keeping the restore's rules (rows_verdict.h:
//     ids and id counters within data/database/row_ids.h's bounds, every
//     constraint of the program's schema, numbers and dates as the data
//     service's writes keep them); the id counters follow the copied ids,
//     or the copy's own where higher. `target` passes its own quick check
//     before it counts.
// A missing value and a key two rows share are named by table, row and
// column wherever they stop the restore (step 3, step 4, or the upgrade of
// step 2). A read or a write the disk fails (the copy's, or the new
// file's) is the disk's failure (DiskFailed), never the file's: a file is
// called "not a backup" only once it was read whole. Nothing when `target`
// holds the rebuilt file, else why not (and no file is left at `target`).
std::optional<Refusal> rebuild(const QString& copy, const QString& target);

} // namespace mervato::restore
