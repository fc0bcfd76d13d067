#pragma once
// Who holds a flock(2) lock on a file that this process could not take.
//
// The lock says it itself: a process that holds a flock has a descriptor
// open on the file whose /proc/<pid>/fdinfo lists it ("lock: 1: FLOCK
// ADVISORY WRITE ..."), and that descriptor is known for the file's by
// stat(2) through /proc/<pid>/fd, which gives the device and inode the
// file's own fstat gives, on every file system. A process of this user can
// be asked so (another user's descriptors are hidden from it, not from
// root's). fcntl(F_GETLK) cannot tell: it sees POSIX and open file
// description locks only, never a flock (and names no process for the
// latter).
//
// Which processes to ask: those the caller names (a copy of the program
// writes its process id in its lock files), and those /proc/locks lists on
// the file's inode. That list names each lock's file by the device of its
// file system (the superblock's), which is not always the st_dev stat gives:
// on btrfs (each subvolume has a device of its own) and overlay file systems
// the two differ, and the list's is the one /proc/self/mountinfo gives the
// mount the file is on. The list is also the only word on another user's
// lock, and counts for it only with its device and inode both matching.
#include <QByteArrayView>
#include <QList>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace host {

struct LockHolder {
    enum Kind {
        ThisUser, // a process of this user: `pid`
        Stranger, // only processes of other users
        NotFound, // no holder found (the lock may have been freed meanwhile)
    } kind = NotFound;
    pid_t pid = 0;
};

// Who holds the flock on the file open as `fd` (this process's own
// descriptor holds none), asking first the processes in `candidates`.
LockHolder lockHolderOf(int fd, const QList<pid_t>& candidates = {});

// The processes that the text of /proc/locks, `list`, names as holding a
// flock (shared or exclusive; not waiting for one) on inode `inode` of one
// of `devices` (of any device when `devices` is empty). Lines it cannot
// read are passed over.
QList<pid_t> flockHoldersIn(QByteArrayView list, ino_t inode, const QList<dev_t>& devices);

// The device of the file system the mount `mountId` shows, as the text of
// /proc/self/mountinfo, `mountInfo`, gives it; none when it lists no such
// mount (or not readably).
std::optional<dev_t> fileSystemDeviceIn(QByteArrayView mountInfo, int mountId);

// The devices /proc/locks may name the file open as `fd` by: its st_dev and
// the device of the file system of the mount it is reached through.
QList<dev_t> lockListDevicesOf(int fd);

// Whether process `pid` holds a flock on `file` through a descriptor of its
// own; none when its descriptors cannot be read (another user's, or gone).
std::optional<bool> holdsFlockOn(pid_t pid, const struct stat& file);

// The effective user of a running process (none when it is gone or hidden).
std::optional<uid_t> userOfProcess(pid_t pid);

} // namespace host
