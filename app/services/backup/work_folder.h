#pragma once
// The work folder of one export or one restore: a new folder of its own,
// which no file of the user's was ever in, holding every file the work
// makes and the lock it holds while it runs. The export makes its folder
// under the program's data folder (workRoot()); the restore beside the
// shop's file, so that a file made there replaces the shop with one rename.
// One implementation for both: the folder (WorkFolder), its lock
// (WorkFolderLock), the record of a file made outside it, and the settling
// of the folders a kill left (settleFolders, used by leftovers.h). Only a
// folder named as its kind names them and holding nothing but the files
// its kind makes counts as a work folder: any other is the user's own.
#include "services/backup/disk/database_files.h"
#include "services/backup/disk/held_folder.h"
#include "services/backup/disk/marked_file.h"
#include "services/backup/result.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace mervato::backup {

// In every work folder: the lock file its work holds while it runs.
inline const QString kWorkFolderLock = QStringLiteral("in-use.lock");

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

// Whether a name is one of the files a kind of work folder holds.
using OwnsFile = std::function<bool(const QString& name)>;

// One work folder, made new with its lock held, and removed with the files
// its kind makes when this object goes (unless keep() was called).
class WorkFolder {
public:
    // A new folder at `pattern` (a path ending in "XXXXXX"), readable by
    // its owner alone, its lock held; none when either could not be had.
    static std::unique_ptr<WorkFolder> make(const QString& pattern, OwnsFile ownsFile);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const QString& path() const { return m_path; }
    QString filePath(const QString& name) const { return QDir(m_path).filePath(name); }
    // The folder stays as it is when this object goes (it holds what must
    // not be lost); its lock still goes.
    void keep() { m_kept = true; }

private:
    WorkFolder() = default;
    QString m_path;
    OwnsFile m_ownsFile;
    std::unique_ptr<WorkFolderLock> m_lock;
    bool m_kept = false;
};

// Removes from `folder` the regular files `ownsFile` names (never through
// a link), never its lock file: while that is there the folder is still a
// work folder.
void removeOwnFiles(const QString& folder, const OwnsFile& ownsFile);

// Removes the lock file of `folder` (a regular file only), once its lock
// is let go: a FUSE file system keeps a file removed while open under a
// hidden name, and the folder with it.
void removeLockFile(const QString& folder);

// ---- the record of a file made outside the folder ---------------------------

// A work folder's record names a file its work made elsewhere (beside a
// target, where every backup file is made first) under a hidden name of its
// own, with the mark
// inside it (marked_file.h), the device and inode it was given and those of
// the folder it was made in, so that the next start removes that file and
// never another, and keeps looking for it while that folder is not at its
// path (its disk away).
inline const QString kRecordName = QStringLiteral("elsewhere");
struct Record {
    QString file;
    std::optional<FileId> id;
    std::optional<FileId> folder;
    std::optional<Mark> mark;
};
// Writes the record whole (a kill leaves the one before or this one): 0,
// or the error number.
int writeRecord(const QString& folder, const Record& record);
std::optional<Record> readRecord(const QString& folder);
// Removes the file `folder`'s record names when it is still the one the
// work made, with SQLite's files beside it, through the folder at the path
// the record gives. That file is known by its hidden name and the mark
// inside it (or is empty: nothing was written to it yet), whatever device
// and inode numbers its disk gives it now; a record of an older build
// without a mark, by the device and inode it gives. True when the record
// may go: that file is removed, or found gone (the folder is the one it was
// made in, or the target beside it holds the file, which took its name), or
// the file at its name is not the one made in the folder it was made in.
// False when it must be looked for again later: the folder at that path
// cannot be opened, or is another than the one it was made in and holds
// no file of that mark (its disk away, its mount point left empty, another
// disk there), or the file could not be looked at or removed.
bool settleRecordedFile(const QString& folder, const QString& what);
// Removes from `folder` the file `name` a backup made there, known as the
// file `id` (none: it is not, or no longer, at that name), and the side
// files beside it that are the backup's: the journal or log that is that
// file's own (isOwnSideFile, read from the file before anything goes), and
// a journal whose page 1 held the backup's `mark` when the copy began
// (journalledApplicationId). Any other file at a side file's name stays.
// 0 once they are gone (or were), ESTALE when another file has the file's
// name now, else the error number.
int removeMadeFile(const HeldFolder& folder, const QString& name, std::optional<FileId> id, std::optional<Mark> mark);

// A hidden name beside a target for a file that is to take the target's
// name: ".<target name>." and six random letters or digits.
QString partName(const QString& targetName);
// Whether `fileName` is a name partName gives for `targetName` (or one of
// SQLite's files beside it).
bool isPartName(const QString& fileName, const QString& targetName);

// ---- settling what a kill left ----------------------------------------------

// Settles the work folders a kill left among the folders of `parent` named
// as `isFolderName` says: a folder that is a link, or holds anything but
// regular files `ownsFile` names, is the user's and is left (a debug line
// says so, starting with `what`); a folder whose lock a live process holds
// is in use and is left. `settle` then does what its kind needs (false:
// leave the folder as it is for now); the files its kind makes go, then
// its lock, then the folder. Returns the folders removed.
QStringList settleFolders(const QString& parent, const std::function<bool(const QString&)>& isFolderName,
                          const OwnsFile& ownsFile, const std::function<bool(const QString& folder)>& settle,
                          const QString& what);

// ---- the export's work folders ----------------------------------------------

// The folder under which the export makes its work folders (in the
// application's data folder); empty when there is none.
QString workRoot();
// In an export's work folder: the backup file when it is made there, and
// the files a check may write (check.h): a copy of the backup, and the new
// file the restore's rebuild makes from that copy.
inline const QString kBackupFileName = QStringLiteral("backup.db");
inline const QString kCheckCopyName = QStringLiteral("check-copy.db");
inline const QString kCheckName = QStringLiteral("check.db");
// The pattern of a new export work folder under workRoot().
QString exportFolderPattern();
// Whether `name` is the name under which a copy of a file is written into
// a work folder before it takes its own (QFile::copy's "qt_temp.XXXXXX").
bool isCopyUnderWay(const QString& name);
bool isExportFolderName(const QString& name);
bool isExportFile(const QString& name);

} // namespace mervato::backup

namespace mervato::restore {

// ---- the restore's work folders ---------------------------------------------

// In the work folder of a restore: the copy of the chosen file, the new
// file made from its rows (the one swapped in), the safety copy of the live
// database, a download from the cloud drive (downloadName), and the lock
// file the running restore holds.
inline const QString kCopyName = QStringLiteral("chosen.db");
inline const QString kStagedName = QStringLiteral("rebuilt.db");
inline const QString kSafetyName = QStringLiteral("before_restore.db");
using backup::kWorkFolderLock;
using backup::WorkFolderLock;
// The name of a download of a backup, in a work folder of `databasePath`.
QString downloadName(const QString& databasePath);

// A new, empty folder for the files of one restore, beside the database
// file so that a file made there replaces the database with one rename.
// Its name is ".<database file name>.restore-" and six random letters or
// digits, and it did not exist before: no file of the user's is ever in it.
// Empty when it could not be made.
QString workFolderTemplate(const QString& databasePath);
QString makeWorkFolder(const QString& databasePath);
// The same, held by its lock while the object lives.
std::unique_ptr<backup::WorkFolder> makeHeldWorkFolder(const QString& databasePath);
// Whether `folder` is named as makeWorkFolder names its folders.
bool isWorkFolder(const QString& folder);
// Whether `name`, in a work folder of `databasePath`, is a file a restore
// makes there (a backup's unfinished file of the safety copy included).
bool isRestoreFile(const QString& name, const QString& databasePath);
// Removes `path`, a file the program made, and the work folder it lay in
// when nothing else is left there.
void removeWorkFile(const QString& path);

} // namespace mervato::restore
