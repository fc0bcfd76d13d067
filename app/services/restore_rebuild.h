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
// Every file a restore makes lives in a work folder of its own (see
// makeWorkFolder): the chosen file is only ever read, whatever its name.
#include <QString>
#include <optional>

namespace mervato::restore {

struct Refusal {
    enum class Kind {
        NotABackup, // not a database of this program, or rows that break its schema
        Damaged, // a database of ours that does not read back whole
        Newer, // written by a newer release
        Unsound, // a database of ours holding a value the program cannot keep
    };
    Kind kind = Kind::NotABackup;
    // For Unsound: where the value is and what is wrong with it, in Arabic
    // ("جدول المبيعات (sales)، الصف رقم 7: ...").
    QString detail;

    bool operator==(const Refusal&) const = default;
};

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
// The new file passes its own quick check before it counts. Nothing when
// `target` holds the rebuilt file, else why not (and no file is left at
// `target`).
std::optional<Refusal> rebuild(const QString& copy, const QString& target);

// A new, empty folder for the files of one restore (the copy of the chosen
// file, the rebuilt file, the safety copy of the live one, a download),
// beside the database file so that a file made there replaces the database
// with one rename. Its name is ".<database file name>.restore-" and six
// random letters or digits, and it did not exist before: no file of the
// user's is ever in it. Empty when it could not be made.
QString workFolderTemplate(const QString& databasePath);
QString makeWorkFolder(const QString& databasePath);
// Whether `folder` is named as makeWorkFolder names its folders.
bool isWorkFolder(const QString& folder);

// In the work folder of a restore: the copy of the chosen file, the new
// file made from its rows (the one swapped in), the safety copy of the live
// database, a download from the cloud drive (downloadName), and the lock
// file the running restore holds (WorkFolderLock): a folder whose lock a
// live process holds is in use.
inline const QString kCopyName = QStringLiteral("chosen.db");
inline const QString kStagedName = QStringLiteral("rebuilt.db");
inline const QString kSafetyName = QStringLiteral("before_restore.db");
inline const QString kWorkFolderLock = QStringLiteral("in-use.lock");
// The name of a download of a backup, in a work folder of `databasePath`.
QString downloadName(const QString& databasePath);

// The lock of a work folder: an advisory lock (flock) on its kWorkFolderLock,
// taken without waiting and held while this object lives. The system lets
// it go however the process ends, so a lock file no live process holds,
// empty or not, is free.
class WorkFolderLock {
public:
    // Takes the lock of `folder`, making its lock file if need be.
    explicit WorkFolderLock(const QString& folder);
    ~WorkFolderLock();
    WorkFolderLock(const WorkFolderLock&) = delete;
    WorkFolderLock& operator=(const WorkFolderLock&) = delete;
    // Whether this object holds the lock (false when another holds it or
    // the file could not be opened).
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// What restores ended by a kill (or a failure that kept the shop's previous
// data) left beside the database file at `databasePath`, settled before the
// file is opened: run once at start, before the data service opens it.
// Only a folder named as makeWorkFolder names them and holding nothing but
// the files a restore makes (the names above, SQLite's files beside them, a
// backup's unfinished picture of the safety copy) is a work folder: any
// other is the user's own and is left alone, whatever its name. Each work
// folder of that file whose lock no live process holds is settled by what
// it holds:
// - the safety copy of the shop's previous data (kSafetyName) and the
//   rebuilt file (kStagedName) that was never swapped in: the restore
//   stopped before its swap, and the database file is the shop as it was;
// - the safety copy alone: the swap was made, and the database file is the
//   restored shop. It stays when it opens as a database of this program
//   (the restore had done its part); else the safety copy goes back in its
//   place, so that the shop opens on its previous data;
// - anything else (the copy of a chosen file, a download, a rebuild cut
//   short): nothing the shop needs.
// Its files are then removed, and the folder. Returns the folders removed.
QStringList settleLeftovers(const QString& databasePath);
// Removes `path`, a file the program made, and the work folder it lay in
// when nothing else is left there.
void removeWorkFile(const QString& path);

// Removes the journal files SQLite may leave beside a database file; false
// when one of them stays.
bool removeSideFiles(const QString& path);
void removeWithSideFiles(const QString& path);

} // namespace mervato::restore
