#pragma once
// The file an export makes carries a mark of its own inside it: a random
// number in its header's application id, which the work folder's record
// holds too. The next start knows that file by its hidden name and that
// mark, whatever device and inode numbers its disk comes back with (another
// port or loop device, btrfs, FAT and exFAT number their files anew at each
// mount). The mark is there from the file's first bytes on: the file begins
// as an empty database carrying it, and SQLite opens the file through
// vfsName(), which keeps the mark in every first page it writes there (the
// online backup copies the shop's own first page over it). The finished
// backup keeps it; the restore reads rows, never the application id.
//
// vfsName() also opens a file through a folder held open: a path under
// /proc/self/fd/N/ is taken as it is, so that SQLite's own files beside it
// (its journal, its log) are reached through that folder too, never through
// the folder's path, which SQLite's own VFS resolves the link into.
#include "services/backup/disk/database_files.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace mervato::backup {

using Mark = quint32;

// A new random mark (never 0, the application id of a file that has none).
Mark newMark();

// Writes into `fd`, a new empty file, an empty database whose header holds
// `mark`: 0, or the error number.
int writeMarkedStart(int fd, Mark mark);

// What the file `name` of the folder open as `folder` is, as an export's
// file: none when it cannot be looked at now (the error number says why),
// else whether it is empty, and the mark its header holds when it begins
// with SQLite's header.
struct MarkSeen {
    int error = 0;
    FileId id;
    bool regular = false;
    bool empty = false;
    std::optional<Mark> mark;
};
MarkSeen markOf(int folder, const QString& name);

// Whether a file seen as `seen` is the one an export marked `mark` made:
// a regular file holding that mark, or an empty one (its first bytes not
// written yet: nothing of anyone's is in it).
bool isMarkedBy(const MarkSeen& seen, Mark mark);

// The name of the SQLite VFS described above (registered at the first call).
const char* vfsName();

// While it lives, the file `id` keeps `mark` in its header through every
// write of its first page by a connection opened through vfsName().
class KeptMark {
public:
    KeptMark(FileId id, Mark mark);
    ~KeptMark();
    KeptMark(const KeptMark&) = delete;
    KeptMark& operator=(const KeptMark&) = delete;

private:
    FileId m_id;
};

// The path of `name` in the folder open as `folder`, through that
// descriptor ("/proc/self/fd/N/name"): the system's calls and vfsName()
// reach that folder by it, whatever its path leads to now.
QString throughFolder(int folder, const QString& name);

} // namespace mervato::backup
