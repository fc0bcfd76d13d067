#include "services/backup/disk/file_holders.h"

#include "services/backup/sqlite_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace mervato::backup {

namespace {

// SQLite's lock bytes in a database file, and in the log's index.
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;
constexpr off_t kLockArea = 2 + kSharedSize; // pending, reserved, shared
constexpr off_t kIndexLocks = 120; // the log's write, checkpoint and recovery locks, then the readers'
constexpr off_t kIndexWriterLocks = 3;
constexpr off_t kIndexAllLocks = 9; // the readers' five and the one every connection holds

enum class Seen { Free, Held, Unknown };

// Whether a lock of `type` on `length` bytes at `start` of `fd` would meet
// another's: open file description locks see every other holder, this
// process's own connections too; the classic query (for a system without
// them) sees other processes only.
Seen wouldMeet(int fd, short type, off_t start, off_t length)
{
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) {
        if (errno != EINVAL)
            return Seen::Unknown;
        lock = {};
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        if (::fcntl(fd, F_GETLK, &lock) != 0)
            return Seen::Unknown;
    }
    return lock.l_type == F_UNLCK ? Seen::Free : Seen::Held;
}

int openIn(int folder, const QString& name, int mode)
{
    return ::openat(folder, encoded(name).constData(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

Holder holderOfOpen(int folder, const QString& name, int fd)
{
    // A write lock anywhere in the lock area (a write about to be committed,
    // or an exclusive hold), or the reserved lock: a writer.
    if (wouldMeet(fd, F_WRLCK, kReservedByte, 1) == Seen::Held
        || wouldMeet(fd, F_RDLCK, kPendingByte, kLockArea) == Seen::Held)
        return Holder::Writing;
    Holder who = wouldMeet(fd, F_WRLCK, kPendingByte, kLockArea) == Seen::Held ? Holder::Reading : Holder::None;
    // A connection in write-ahead-log mode: the locks of the log's index.
    const int index = openIn(folder, name + QStringLiteral("-shm"), O_RDONLY);
    if (index >= 0) {
        if (wouldMeet(index, F_WRLCK, kIndexLocks, kIndexWriterLocks) == Seen::Held)
            who = Holder::Writing;
        else if (who == Holder::None && wouldMeet(index, F_WRLCK, kIndexLocks, kIndexAllLocks) == Seen::Held)
            who = Holder::Reading;
        ::close(index);
    }
    return who;
}

} // namespace

Holder holderOf(int folder, const QString& name)
{
    const int fd = openIn(folder, name, O_RDONLY);
    if (fd < 0)
        return Holder::None;
    const Holder who = holderOfOpen(folder, name, fd);
    ::close(fd);
    return who;
}

OlderFileHold::OlderFileHold(int folder, const QString& name)
    : m_folder(folder)
    , m_name(name)
{
    take();
}

OlderFileHold::~OlderFileHold()
{
    letGo();
}

void OlderFileHold::letGo()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void OlderFileHold::take()
{
    letGo();
    m_who = Holder::None;
    // Written to when it may be: a write lock on the whole lock area keeps
    // every other connection out, as SQLite's exclusive lock does. A file
    // this process may only read is held by read locks on the pending and
    // reserved bytes, which keep every writer out.
    bool writable = true;
    int fd = openIn(m_folder, m_name, O_RDWR);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY)) {
        writable = false;
        fd = openIn(m_folder, m_name, O_RDONLY);
    }
    if (fd < 0)
        return; // nothing there, or nothing that can be looked at: no one holds it
    // Another holder is told apart as a reader or a writer; one that is
    // gone between the look and the lock is looked at again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_who = holderOfOpen(m_folder, m_name, fd);
        if (m_who != Holder::None)
            break;
        struct flock lock { };
        lock.l_type = writable ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kPendingByte;
        lock.l_len = writable ? kLockArea : 2;
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            // Held; with read locks alone a reader may still be there.
            if (!writable && wouldMeet(fd, F_WRLCK, kSharedFirst, kSharedSize) == Seen::Held) {
                m_who = Holder::Reading;
                break;
            }
            m_fd = fd;
            return;
        }
        if (errno != EAGAIN && errno != EACCES)
            break; // no such locks here: nothing more can be known
    }
    ::close(fd);
}

} // namespace mervato::backup
