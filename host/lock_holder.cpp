#include "lock_holder.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace host {

namespace {

// A small file of /proc, read whole (none when it cannot be opened).
std::optional<QByteArray> readProcFile(const QByteArray& path, qsizetype limit = 4 << 20)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    QByteArray text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(chunk, got);
        if (text.size() >= limit)
            return text;
    }
}

// A whole number of a line (decimal, or hexadecimal with `base` 16), all of
// `text`.
std::optional<qulonglong> number(QByteArrayView text, int base = 10)
{
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, base);
    return ok && !text.isEmpty() && text.front() != '-' && text.front() != '+' ? std::optional(value) : std::nullopt;
}

// A flock that a line of /proc/locks (or a "lock:" line of a descriptor's
// fdinfo, without that word) says is held: its holder, device and inode.
// "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; a lock waited for has
// "->" after the number.
struct ListedLock {
    pid_t pid = 0;
    dev_t device = 0;
    ino_t inode = 0;
};
std::optional<ListedLock> heldFlockOn(QByteArrayView line)
{
    const QByteArrayList words = line.toByteArray().simplified().split(' ');
    if (words.size() < 6 || !words[0].endsWith(':') || words[1] != "FLOCK" || words[2] != "ADVISORY"
        || (words[3] != "WRITE" && words[3] != "READ"))
        return std::nullopt;
    const std::optional<qulonglong> pid = number(words[4]);
    const QByteArrayList file = words[5].split(':');
    if (!pid || *pid == 0 || *pid > qulonglong(std::numeric_limits<pid_t>::max()) || file.size() != 3)
        return std::nullopt;
    const std::optional<qulonglong> major = number(file[0], 16);
    const std::optional<qulonglong> minor = number(file[1], 16);
    const std::optional<qulonglong> inode = number(file[2]);
    if (!major || !minor || !inode || *major > 0xfffff || *minor > 0xfffff)
        return std::nullopt;
    return ListedLock{pid_t(*pid), ::makedev(unsigned(*major), unsigned(*minor)), ino_t(*inode)};
}

// The value of the line "`key`:\t<value>" of a descriptor's fdinfo.
std::optional<qulonglong> fdInfoValue(const QByteArray& info, QByteArrayView key)
{
    for (const QByteArray& line : info.split('\n')) {
        if (line.startsWith(key) && line.size() > key.size() && line[key.size()] == ':')
            return number(line.mid(key.size() + 1).trimmed());
    }
    return std::nullopt;
}

} // namespace

QList<pid_t> flockHoldersIn(QByteArrayView list, ino_t inode, const QList<dev_t>& devices)
{
    QList<pid_t> holders;
    for (const QByteArray& line : list.toByteArray().split('\n')) {
        const std::optional<ListedLock> lock = heldFlockOn(line);
        if (lock && lock->inode == inode && (devices.isEmpty() || devices.contains(lock->device))
            && !holders.contains(lock->pid))
            holders << lock->pid;
    }
    return holders;
}

std::optional<dev_t> fileSystemDeviceIn(QByteArrayView mountInfo, int mountId)
{
    // "68 47 0:41 / /mnt rw,relatime - btrfs /dev/loop1 rw,...": the mount's
    // id, its parent's, then the file system's device, in decimal.
    for (const QByteArray& line : mountInfo.toByteArray().split('\n')) {
        const QByteArrayList words = line.split(' ');
        if (words.size() < 3 || number(words[0]) != qulonglong(mountId))
            continue;
        const QByteArrayList device = words[2].split(':');
        const std::optional<qulonglong> major = device.size() == 2 ? number(device[0]) : std::nullopt;
        const std::optional<qulonglong> minor = device.size() == 2 ? number(device[1]) : std::nullopt;
        if (!major || !minor || *major > 0xfffff || *minor > 0xfffff)
            return std::nullopt;
        return ::makedev(unsigned(*major), unsigned(*minor));
    }
    return std::nullopt;
}

QList<dev_t> lockListDevicesOf(int fd)
{
    QList<dev_t> devices;
    struct stat file { };
    if (::fstat(fd, &file) == 0)
        devices << file.st_dev;
    const std::optional<QByteArray> info = readProcFile("/proc/self/fdinfo/" + QByteArray::number(fd));
    const std::optional<qulonglong> mount = info ? fdInfoValue(*info, "mnt_id") : std::nullopt;
    const std::optional<QByteArray> mounts = mount ? readProcFile("/proc/self/mountinfo") : std::nullopt;
    if (const std::optional<dev_t> device = mounts ? fileSystemDeviceIn(*mounts, int(*mount)) : std::nullopt;
        device && !devices.contains(*device))
        devices << *device;
    return devices;
}

std::optional<bool> holdsFlockOn(pid_t pid, const struct stat& file)
{
    if (pid <= 0)
        return false;
    const QByteArray process = "/proc/" + QByteArray::number(qint64(pid));
    DIR* fds = ::opendir(QByteArray(process + "/fd").constData());
    if (!fds)
        return errno == ENOENT ? std::optional(false) : std::nullopt;
    const auto closeFds = qScopeGuard([fds] { ::closedir(fds); });
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        // The lock's own line first (reading it touches no file system): a
        // flock on a file of this inode number through this descriptor.
        const std::optional<QByteArray> info = readProcFile(process + "/fdinfo/" + entry->d_name);
        if (!info)
            continue;
        bool locked = false;
        for (const QByteArray& line : info->split('\n')) {
            const std::optional<ListedLock> lock =
                line.startsWith("lock:") ? heldFlockOn(line.mid(5)) : std::optional<ListedLock>();
            locked = locked || (lock && lock->inode == file.st_ino);
        }
        // Then the descriptor's file itself: this very file.
        struct stat open { };
        if (locked && ::stat(QByteArray(process + "/fd/" + entry->d_name).constData(), &open) == 0
            && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
            return true;
    }
    return false;
}

std::optional<uid_t> userOfProcess(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    const std::optional<QByteArray> status = readProcFile("/proc/" + QByteArray::number(qint64(pid)) + "/status");
    if (!status)
        return std::nullopt;
    for (const QByteArray& line : status->split('\n')) {
        unsigned long real = 0;
        unsigned long effective = 0;
        if (std::sscanf(line.constData(), "Uid: %lu %lu", &real, &effective) == 2)
            return uid_t(effective);
    }
    return std::nullopt;
}

LockHolder lockHolderOf(int fd, const QList<pid_t>& candidates)
{
    struct stat file { };
    if (::fstat(fd, &file) != 0)
        return {};
    // A start that waits looks here many times a second.
    const QByteArray list = readProcFile("/proc/locks").value_or(QByteArray());
    const QList<pid_t> listed = flockHoldersIn(list, file.st_ino, lockListDevicesOf(fd));
    // Named on this inode number on another device: most likely another
    // file, but asked all the same (its descriptors tell).
    QList<pid_t> asked = candidates;
    for (const pid_t pid : listed + flockHoldersIn(list, file.st_ino, {})) {
        if (!asked.contains(pid))
            asked << pid;
    }
    const uid_t me = ::geteuid();
    std::optional<pid_t> listedOfMine;
    bool stranger = false;
    for (const pid_t pid : std::as_const(asked)) {
        const std::optional<uid_t> user = userOfProcess(pid);
        if (!user)
            continue;
        const std::optional<bool> holds = holdsFlockOn(pid, file);
        if (holds == true && *user == me)
            return {LockHolder::ThisUser, pid};
        // A process whose descriptors are hidden counts as the list names it.
        if (holds == true || (!holds && listed.contains(pid))) {
            if (*user != me)
                stranger = true;
            else if (!listedOfMine)
                listedOfMine = pid;
        }
    }
    if (listedOfMine)
        return {LockHolder::ThisUser, *listedOfMine};
    if (stranger)
        return {LockHolder::Stranger, 0};
    return {};
}

} // namespace host
