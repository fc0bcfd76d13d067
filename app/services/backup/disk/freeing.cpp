#include "services/backup/disk/freeing.h"

#include "core/utils/log_categories.h"
#include "services/backup/disk/database_files.h"
#include "services/backup/disk/disk_calls.h"
#include "services/backup/disk/disk_kind.h"
#include "services/backup/sqlite_file.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace mervato::backup {

int holdToFree(int folder, const QString& name)
{
    const int fd = ::openat(folder, encoded(name).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// The signal the system sends the holder of a lease when another opens the
// file: one no part of the program handles, whose default is to ignore it,
// sent to the freeing thread alone, which blocks it (the default lease
// break signal, SIGIO, would end the program).
constexpr int kLeaseBreak = SIGURG;

// Whether a lease on the file open as `fd` can tell of every other holder
// of it: on a file system of this computer's own disks, of a type the
// program knows, every program that opens the file opens it through this
// system, which breaks the lease. On a share (FUSE of any kind: sshfs,
// bindfs, a stick's driver; NFS, SMB, 9p) or a file system the program does
// not know, a program on the other side, or beneath the mount, reads the
// file without this system knowing it: the lease is granted all the same.
bool leaseSeesEveryHolder(int fd)
{
    return diskKindOf(fd).local;
}

// Whether the system grants a write lease on the file open as `fd`, its
// break told to the thread `owner`: it does only while no other open file
// of it exists, in any process.
bool leased(int fd, pid_t owner)
{
    if (::fcntl(fd, F_SETSIG, kLeaseBreak) != 0)
        return false;
    // Set before the lease, which keeps an owner already set.
    f_owner_ex thread{F_OWNER_TID, owner};
    if (::fcntl(fd, F_SETOWN_EX, &thread) != 0)
        return false;
    return ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
}

// A file handed to freeAfterward.
struct ToFree {
    int fd = -1;
    QString what;
    std::shared_ptr<const DiskCalls> disk;
    std::function<void()> afterFirstPiece;
};

// The thread that frees the files handed to it, one after another, and the
// list of those still to free. It ends with the program, after the piece
// under way.
class Freeing {
public:
    static Freeing& instance()
    {
        static Freeing freeing;
        return freeing;
    }
    ~Freeing()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
        for (const ToFree& file : m_files)
            ::close(file.fd);
    }
    // Takes the file when this program is provably its last holder: no name
    // leads to it, its disk is one where a lease tells of every holder, and
    // a lease on it is granted now (the caller has closed its other
    // descriptors of it); else closes it.
    void add(ToFree file)
    {
        struct stat st { };
        // A file a name still leads to is the user's, or another's.
        const bool nameless = ::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0;
        if (!nameless || st.st_size == 0) {
            ::close(file.fd);
            return;
        }
        if (!leaseSeesEveryHolder(file.fd)) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("Backup: the older file at %1 is on a share or a file system whose readers a lease "
                                  "cannot tell, left whole to the system")
                       .arg(file.what);
            ::close(file.fd);
            return;
        }
        if (!leased(file.fd, m_threadId)) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("Backup: the older file at %1 is open in another program (or its disk grants no "
                                  "lease), left whole to the system")
                       .arg(file.what);
            ::close(file.fd);
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_files.push_back(std::move(file));
        }
        m_changed.notify_all();
    }
    void waitUntilIdle()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_files.empty() && !m_busy; });
    }

private:
    Freeing()
    {
        // Its debug lines' category outlives it.
        (void)lcBackup();
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_threadId != 0; });
    }
    bool ending()
    {
        const std::lock_guard lock(m_mutex);
        return m_ending;
    }
    void run()
    {
        // The break of a lease is told to this thread alone, which never
        // takes it: the freeing looks at its lease before each piece.
        sigset_t leaseBreak;
        sigemptyset(&leaseBreak);
        sigaddset(&leaseBreak, kLeaseBreak);
        pthread_sigmask(SIG_BLOCK, &leaseBreak, nullptr);
        {
            const std::lock_guard lock(m_mutex);
            m_threadId = ::gettid();
        }
        m_changed.notify_all();
        for (;;) {
            ToFree file;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_ending || !m_files.empty(); });
                if (m_ending)
                    return;
                file = std::move(m_files.front());
                m_files.pop_front();
                m_busy = true;
            }
            free(file);
            {
                const std::lock_guard lock(m_mutex);
                m_busy = false;
            }
            m_changed.notify_all();
        }
    }
    void free(const ToFree& file);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ToFree> m_files;
    bool m_busy = false;
    bool m_ending = false;
    pid_t m_threadId = 0;
    std::thread m_thread;
};

void Freeing::free(const ToFree& file)
{
    const int fd = file.fd;
    struct stat st { };
    ::fstat(fd, &st);
    // A piece takes the disk a few milliseconds to let go of.
    constexpr off_t kPiece = 8 << 20;
    bool first = true;
    for (off_t size = (st.st_size - 1) / kPiece * kPiece; size >= 0; size -= kPiece) {
        // Another that opens it now (through this process's descriptors)
        // breaks the lease: it gets the file as it is.
        if (ending() || ::fcntl(fd, F_GETLEASE) != F_WRLCK)
            break;
        // Each piece goes to the disk in a commit of its own: no commit of
        // the file system's journal carries more than one (nor, on a disk
        // told of freed blocks, its discard of more than one).
        int error = ::ftruncate(fd, size) == 0 ? 0 : errno;
        if (error == 0)
            error = file.disk->sync(fd);
        if (error != 0) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("Backup: freeing the older file at %1 stopped at %2 bytes: %3; the system frees the "
                                  "rest")
                       .arg(file.what)
                       .arg(qint64(size))
                       .arg(systemWords(error));
            break;
        }
        if (first && file.afterFirstPiece)
            file.afterFirstPiece();
        first = false;
    }
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
}

} // namespace

void freeAfterward(int fd, const QString& what, std::shared_ptr<const DiskCalls> disk,
                   std::function<void()> afterFirstPiece)
{
    if (fd < 0)
        return;
    Freeing::instance().add(ToFree{fd, what, std::move(disk), std::move(afterFirstPiece)});
}

void waitUntilFreed()
{
    Freeing::instance().waitUntilIdle();
}

} // namespace mervato::backup
