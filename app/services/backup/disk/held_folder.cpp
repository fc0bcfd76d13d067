/*
 * Holds a folder open by descriptor and looks up, removes and syncs its entries relative to it, so
 * a path that later leads elsewhere cannot redirect them. The constructor records the folder's
 * device and inode; stillAtItsPath compares these with what the path reaches now, and
 * changeAtItsPath names the reason for a difference. Failures come back as error numbers, and
 * callers test isOpen first, as syncFolder does, since the other methods don't check the
 * descriptor.
 */
#include "services/backup/disk/held_folder.h"

#include "services/backup/sqlite_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervato::backup {

HeldFolder::HeldFolder(const QString& path)
    : m_path(path)
{
    const QByteArray encodedPath = encoded(path);
    // Read access syncs its entries; a folder the user may only write to
    // and enter is held all the same.
    m_fd = ::open(encodedPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only a refused read gets the second try, as O_PATH needs no read permission on the folder
    // itself; a missing path or a plain file fails at once.
    if (m_fd < 0 && errno == EACCES)
        m_fd = ::open(encodedPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    if (::fstat(m_fd, &m_info) != 0) {
        m_error = errno;
        ::close(m_fd);
        // Keeps isOpen() false and stops the destructor from closing the number twice.
        m_fd = -1;
    }
    struct stat link { };
    m_pathWasLink = ::lstat(encodedPath.constData(), &link) == 0 && S_ISLNK(link.st_mode);
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int HeldFolder::stillAtItsPath() const
{
    struct stat now { };
    if (::stat(encoded(m_path).constData(), &now) != 0)
        return errno;
    // Inode numbers repeat between file systems, so the device must match too. stat follows links:
    // a link that still leads here gives 0.
    return FileId{now.st_dev, now.st_ino} == id() ? 0 : ESTALE;
}

namespace {

// The mount `fd` lies on, by its id; none when the system does not say.
std::optional<quint64> mountOf(int fd, const char* name, int flags)
{
    struct statx info { };
    // statx can succeed without filling in the mount id, hence the mask test.
    if (::statx(fd, name, flags, STATX_MNT_ID, &info) != 0 || !(info.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    return info.stx_mnt_id;
}

// Whether the mount `id` is still among this process's mounts (a disk
// unmounted while a folder on it is held open is not).
std::optional<bool> isMounted(quint64 id)
{
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Each line begins with its mount id; the space keeps 36 from matching a line that begins with
    // 361.
    const QByteArray wanted = QByteArray::number(id) + ' ';
    for (const QByteArray& line : table.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return true;
    }
    return false;
}

} // namespace

Result::Found HeldFolder::changeAtItsPath() const
{
    using Found = Result::Found;
    if (stillAtItsPath() == 0)
        return Found::Nothing;
    const std::optional<quint64> heldMount = mountOf(m_fd, "", AT_EMPTY_PATH);
    // Tested before the path, where an unmounted disk would otherwise pass for a replaced folder.
    // An unreadable mount table gives no value, which is not equal to false, so the checks go on.
    if (heldMount && isMounted(*heldMount) == false)
        return Found::FolderUnmounted;
    const QByteArray path = encoded(m_path);
    struct stat entry { };
    if (::lstat(path.constData(), &entry) != 0)
        return Found::FolderMoved;
    if (S_ISLNK(entry.st_mode) && !m_pathWasLink)
        return Found::FolderLinked;
    struct stat now { };
    if (::stat(path.constData(), &now) != 0)
        return m_pathWasLink ? Found::FolderLinked : Found::FolderMoved;
    const std::optional<quint64> pathMount = mountOf(AT_FDCWD, path.constData(), 0);
    if (heldMount && pathMount && *heldMount != *pathMount)
        return Found::FolderCovered;
    return Found::FolderReplaced;
}

int HeldFolder::statOf(const QString& name, struct stat* info) const
{
    return ::fstatat(m_fd, encoded(name).constData(), info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int HeldFolder::removeFile(const QString& name, std::optional<FileId> id) const
{
    struct stat st { };
    if (const int error = statOf(name, &st))
        return error == ENOENT ? 0 : error;
    if (id ? FileId{st.st_dev, st.st_ino} != *id : !S_ISREG(st.st_mode))
        return ESTALE;
    // ENOENT here means the file went after the check above, which is the result wanted.
    if (::unlinkat(m_fd, encoded(name).constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

int HeldFolder::sync(const QString& entry) const
{
    if (::fsync(m_fd) == 0)
        return 0;
    // fsync refuses an O_PATH descriptor with EBADF, the sign that the folder was opened without
    // read access.
    if (errno != EBADF)
        return errno;
    // O_NONBLOCK keeps a FIFO of that name from blocking the open. An absolute `entry` is resolved
    // without m_fd.
    const int fd = ::openat(m_fd, encoded(entry).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is saved before close can change it.
    const int error = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

int syncFolder(const QString& path, const QString& entry)
{
    const HeldFolder folder(path);
    return folder.isOpen() ? folder.sync(entry) : folder.error();
}

} // namespace mervato::backup
