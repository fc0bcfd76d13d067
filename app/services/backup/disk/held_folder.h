#pragma once
// A folder held by a descriptor, so that the steps an export takes beside
// its target (target.h) and the removal of a file a work folder's record
// names (work_folder.h) act on the folder they began in, never on whatever
// its path leads to later.
#include "services/backup/disk/database_files.h"
#include "services/backup/result.h"

#include <QDir>
#include <QString>
#include <optional>
#include <sys/stat.h>

namespace mervato::backup {

// A folder held open: every step taken through it (a file made, renamed or
// removed there) acts on that folder, whatever its path leads to later (a
// disk unmounted, another mounted over it, a link put in its place).
class HeldFolder {
public:
    // Opens the folder at `path` (through links, as the user named it);
    // error() says why when it could not.
    explicit HeldFolder(const QString& path);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int error() const { return m_error; }
    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    // The folder's device and inode, and its owner and mode.
    FileId id() const { return {m_info.st_dev, m_info.st_ino}; }
    const struct stat& info() const { return m_info; }
    // The path of `name` in it, as it was when the folder was opened.
    QString filePath(const QString& name) const { return QDir(m_path).filePath(name); }
    // Whether its path leads to it still; else the error number that says
    // why not (ESTALE: another folder is there now).
    int stillAtItsPath() const;
    // What became of it, as far as can be known, when its path does not
    // lead to it any more (Found::Nothing while it does): its disk
    // unmounted, another disk mounted over it, a link or another folder put
    // at its path, or nothing there now.
    Result::Found changeAtItsPath() const;

    // What `name` in it is, never through a link: 0, or the error number.
    int statOf(const QString& name, struct stat* info) const;
    // Removes `name` from it when it is the file `id` (or, with no id, any
    // regular file): 0 when it is gone or was never there, ESTALE when
    // another file has that name now, else the error number.
    int removeFile(const QString& name, std::optional<FileId> id) const;
    // Syncs its entries to disk: 0 once the disk holds them (a rename or a
    // removal made in it), else the error number the disk gave. A folder
    // held for its path alone (one this user may not read) gives no
    // descriptor to sync: its disk's file system is synced whole instead,
    // through its file `entry`.
    int sync(const QString& entry) const;

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
    struct stat m_info { };
    bool m_pathWasLink = false;
};

// Syncs the entries of the folder at `path` (a rename or a removal made
// there) as HeldFolder::sync does: 0 once the disk holds them, else the
// error number. `entry` is a file on the folder's disk (a name in it, or a
// path).
int syncFolder(const QString& path, const QString& entry);

} // namespace mervato::backup
