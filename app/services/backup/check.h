#pragma once
// The check of a finished backup file before it takes the target's name:
// it reads back whole (SQLite's quick check), and for every backup the
// user keeps, the program's own restore would take it back (rules.h): a
// backup the restore would refuse is never reported done, and says why
// (the table, the row and the column).
#include "services/backup/backup.h"
#include "services/backup/result.h"

#include <QString>
#include <optional>

namespace mervato::backup {

// Checks the backup file at `path` (written and closed) as `check` says.
// `scratch` is a file of the work folder's own that the check may write
// (removed before it returns). Done, or why not.
Result checkFile(Check check, const QString& path, const QString& scratch);

// What the program's restore would say of the database file at `path`, a
// file of this program's: nothing when it takes it back. A file at the
// current version whose tables keep the program's own column types and
// constraints is judged where it lies, read-only, by the judgement the
// restore gives such a file (judgeRowsWhereTheyLie, rules.h); any other (an
// older version the restore would first upgrade, another text encoding,
// columns defined otherwise) as the restore judges a file, through its
// rebuild into `scratch`.
std::optional<restore::Refusal> restoreRefusal(const QString& path, const QString& scratch);

} // namespace mervato::backup
