#pragma once
// The check of a finished backup file before it takes the target's name:
// it reads back whole (SQLite's quick check), and for every backup the
// user keeps, the program's own restore would take it back
// (rows_verdict.h): a backup the restore would refuse is never reported
// done, and says why (the table, the row and the column). The file checked
// is only ever read: what the restore would write to judge it is written
// to a copy of it.
#include "services/backup/disk/disk_calls.h"
#include "services/backup/result.h"
#include "services/backup/steps.h"

#include <QString>
#include <optional>

namespace mervato::backup {

// Checks the backup file at `path` (written and closed) as `check` says.
// `folder` is the work folder's own, where the check may write its files
// (kCheckCopyName and kCheckName, work_folder.h; removed before it
// returns); its copies reach the disk through `disk`. Done, or why not.
Result checkFile(Check check, const QString& path, const QString& folder, const DiskCalls& disk);

// What the program's restore would say of the database file at `path`, a
// file of this program's: nothing when it takes it back. A file at the
// current version whose tables keep the program's own column types and
// constraints is judged where it lies, read-only, by the judgement the
// restore gives such a file (judgeRowsWhereTheyLie, rows_verdict.h); any
// other (an older version the restore would first upgrade, another text
// encoding, columns defined otherwise) as the restore judges a file: a
// copy of it is made in `folder` as the restore makes one
// (restore::stageCopy), and the restore's rebuild reads, upgrades and
// rebuilds that copy there. The copy reaches the disk through `disk`.
std::optional<restore::Refusal> restoreRefusal(const QString& path, const QString& folder, const DiskCalls& disk);

} // namespace mervato::backup
