#pragma once
// A database file and the files SQLite keeps beside it: which file a path
// leads to (its device and inode together), the journal and log beside it
// and whether they are that file's own, and the few file-system steps every
// part of a backup or a restore takes (a new empty file no one else made, a
// file written and synced so that the disk's every error is seen, syncing a
// folder; freeing a replaced file is freeing.h's).
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace mervato::backup {

class DiskCalls;

// SQLite's files beside a database: its rollback journal, its write-ahead
// log and the log's shared-memory index.
inline constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};
// What SQLite reads beside a database file when it opens it: a hot journal
// is rolled back, a write-ahead log holds committed rows.
inline constexpr const char* kReadSideSuffixes[] = {"-journal", "-wal"};

// A file as the system knows it: the same device and inode are the same
// file, whatever path or link leads to it. An inode number alone names a
// file only on its own disk.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// The file `path` leads to (through links); none when nothing is there.
std::optional<FileId> idOf(const QString& path, struct stat* info = nullptr);

// Whether `name` is `base` or one of SQLite's files beside it.
bool isFileOrSideOf(const QString& name, const QString& base);

// Removes the journal files SQLite may leave beside a database file; false
// when one of them stays.
bool removeSideFiles(const QString& path);
void removeWithSideFiles(const QString& path);

// Whether the side file SQLite would read beside the database at `file`
// (`suffix`: "-journal", "-wal", or "-shm", which goes with its log) is
// that database's own, and not one left by another file that had its name
// before. A write-ahead log belongs only
// to a file whose header says it keeps one: SQLite folds the log in and
// removes it before it marks a file as keeping a rollback journal. A hot
// journal belongs to the file
// - when it holds page 1 as it was before the write (every write journals
//   page 1 before it puts it in the file, and counts one more change in
//   it): if the file's change counter is that one, or the next;
// - else page 1 of the file is still as it was when the write began, and
//   gives the file's size then, which the journal's header keeps too: if
//   the two are the same.
// A journal of another file holds another count, or another size.
bool isOwnSideFile(const QString& side, const char* suffix, const QString& file);
// The same for the side file `side` beside the database `file`, both named
// in the folder open as `folder` and read through it (never through a link).
bool isOwnSideFile(int folder, const QString& side, const char* suffix, const QString& file);

// The application id page 1 of its database held when a write began, as
// the hot rollback journal `journal` of the folder open as `folder` keeps
// page 1 (read as isOwnSideFile reads a journal, never through a link);
// none when it is no hot journal, or holds no page 1.
std::optional<quint32> journalledApplicationId(int folder, const QString& journal);

// A new empty file at `path`, made by this call alone (never through a
// link); 0, or the error number when it could not be made.
int makeEmptyFile(const QString& path, FileId* id = nullptr);

// Copies what is left to read of the file open as `from` into the file
// open as `to`, as a backup's file is written: `to` opened before its first
// write (its sync then sees every error of a write since), each write
// written back as it goes (DiskCalls::writeBack on `disk`, whose first
// error the system tells once) and the whole synced (DiskCalls::sync). 0
// once the disk holds the copy whole, else the first error: of a read of
// `from` (`*reading` set), or of a write, a writeback or the sync of `to`.
int copyFile(int from, int to, const DiskCalls& disk, bool* reading = nullptr);

// The system's own words for an error number, for debug lines.
QString systemWords(int error);

} // namespace mervato::backup
