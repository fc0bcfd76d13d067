#pragma once
// A folder on a disk that starts failing when the test says so, for tests
// of what an I/O error does: an ext4 file system in a file of its own on a
// small memory disk (tmpfs) of its own, seen through a loop device and
// mounted in the test program's own mount namespace (read_only_mount.h
// says why and when to enter it). fail() cuts the file short under the
// device: from then on every read of a block the system does not hold in
// memory, and every write that reaches the disk, fails with an I/O error,
// for good. failWrites() fails only the writes of blocks that held nothing
// (what a stick's bad moment or a volume short of space does to a new
// file), until recover(): the file system's own records and every file
// already on the disk stay readable and writable, and so does what is
// written after. stopAnswering() makes every read and write of the device
// fail from then on, keeping what reached it (a stick pulled out, a cable
// loose), and plugBack() mounts that again through another loop device, as
// the disk comes back: its journal played in, what the system held for it
// and had not written gone. forget() makes the system drop what it holds of
// a file.
// The device lets go of the file once the mount is gone. Making one needs
// the right to mount and to set up a loop device, and mkfs.ext4; where
// either is missing, reason() says why and the test skips with it.
#include "loop_disk.h"
#include "read_only_mount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace testsupport {

class FailingDisk {
public:
    // A new file system of `megabytes` mounted on `folder` (made when missing).
    explicit FailingDisk(const QString& folder, int megabytes = 16)
        : m_folder(folder)
    {
        m_reason = enterPrivateMounts();
        if (!m_reason.isEmpty())
            return;
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.ext4"),
                                                            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (mkfs.isEmpty()) {
            m_reason = QStringLiteral("no mkfs.ext4 here to make the failing disk");
            return;
        }
        if (!m_images.isValid()) {
            m_reason = QStringLiteral("no folder for the disk's file");
            return;
        }
        // The memory disk holds the disk's file and a little more, which
        // failWrites() takes.
        const QByteArray memorySize = QByteArray::number(megabytes + 4) + "m";
        m_memoryDisk = ::mount("mervato-test", QFile::encodeName(m_images.path()).constData(), "tmpfs",
                               MS_NOSUID | MS_NODEV, ("size=" + memorySize).constData())
            == 0;
        if (!m_memoryDisk) {
            m_reason = QStringLiteral("no memory disk for the disk's file (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_image = m_images.filePath(QStringLiteral("disk.img"));
        m_reason = makeDiskImage(m_image, megabytes, mkfs, {QStringLiteral("-q"), QStringLiteral("-F")});
        if (!m_reason.isEmpty())
            return;
        // Every block of the disk takes memory now (mkfs leaves holes): a
        // write fails only where failWrites() gives a block back.
        {
            const int image = ::open(QFile::encodeName(m_image).constData(), O_RDWR | O_CLOEXEC);
            const bool allocated = image >= 0 && ::posix_fallocate(image, 0, off_t(megabytes) << 20) == 0;
            if (image >= 0)
                ::close(image);
            if (!allocated) {
                m_reason = QStringLiteral("the disk's file could not be given its room");
                return;
            }
        }
        m_deviceFd = attachFreeLoop(m_image, m_device, m_reason);
        if (m_deviceFd < 0)
            return;
        QDir().mkpath(folder);
        m_mounted = ::mount(m_device.constData(), QFile::encodeName(folder).constData(), "ext4", MS_NOSUID | MS_NODEV,
                            "errors=continue")
            == 0;
        if (!m_mounted)
            m_reason =
                QStringLiteral("the disk could not be mounted (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // The mount holds the device now (or nothing does, and it is let go).
        ::close(m_deviceFd);
    }
    ~FailingDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        if (m_memoryDisk)
            ::umount2(QFile::encodeName(m_images.path()).constData(), MNT_DETACH);
    }
    FailingDisk(const FailingDisk&) = delete;
    FailingDisk& operator=(const FailingDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

    // Writes what the system holds of the file at `path` to the disk, then
    // drops it from memory: its next read goes to the disk.
    bool forget(const QString& path) const
    {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool done = ::fsync(fd) == 0 && ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
        ::close(fd);
        return done;
    }
    // From now on the disk fails.
    bool fail() const
    {
        if (::truncate(QFile::encodeName(m_image).constData(), 0) != 0)
            return false;
        const int device = ::open(m_device.constData(), O_RDWR | O_CLOEXEC);
        if (device < 0)
            return false;
        const bool done = ::ioctl(device, LOOP_SET_CAPACITY, 0) == 0;
        ::close(device);
        return done;
    }

    // From now on (until recover()) every write of a block of the disk
    // that holds nothing fails: the free blocks are given back to the
    // memory disk under the file (a trim), and that memory disk is filled.
    // What the system still holds to write fails too where it goes to such
    // a block (a new file's pages): settle() first what must stay whole.
    bool failWrites() const
    {
        // Blocks freed since the file system's journal last committed are
        // not free yet, and no trim gives them back: a commit (the sync of
        // a new empty file) makes them free, and writes nothing that other
        // files hold to write.
        const QByteArray commit = QFile::encodeName(QDir(m_folder).filePath(QStringLiteral(".commit")));
        const int empty = ::open(commit.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (empty < 0)
            return false;
        const bool committed = ::fsync(empty) == 0;
        ::close(empty);
        ::unlink(commit.constData());
        const QByteArray folder = QFile::encodeName(m_folder);
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (!committed || fd < 0)
            return false;
        fstrim_range range{0, ULLONG_MAX, 0};
        const bool trimmed = ::ioctl(fd, FITRIM, &range) == 0;
        ::close(fd);
        if (!trimmed)
            return false;
        // All the room the trim gave back, taken at once (a write meanwhile
        // would find it), then what is left, a page at a time.
        const QByteArray images = QFile::encodeName(m_images.path());
        const int filler =
            ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (filler < 0)
            return false;
        for (int round = 0; round < 64; ++round) {
            struct statvfs room { };
            if (::statvfs(images.constData(), &room) != 0 || room.f_bavail == 0)
                break;
            struct stat st { };
            ::fstat(filler, &st);
            if (::fallocate(filler, 0, st.st_size, off_t(room.f_bavail * room.f_frsize)) != 0) {
                const char page[4096] = {};
                while (::write(filler, page, sizeof page) > 0) { }
            }
        }
        struct statvfs room { };
        const bool full = ::statvfs(images.constData(), &room) == 0 && room.f_bavail == 0;
        ::close(filler);
        return full;
    }
    // The disk takes every write again.
    void recover() const { QFile::remove(fillerPath()); }

    // From now on the device answers no read and no write: it is made as
    // small as a sector, and its file keeps what reached it.
    bool stopAnswering() const
    {
        const int device = ::open(m_device.constData(), O_RDWR | O_CLOEXEC);
        if (device < 0)
            return false;
        loop_info64 info{};
        bool done = ::ioctl(device, LOOP_GET_STATUS64, &info) == 0;
        info.lo_sizelimit = 512;
        done = done && ::ioctl(device, LOOP_SET_STATUS64, &info) == 0;
        ::close(device);
        return done;
    }
    // The disk that stopped answering comes back as it was then: the file
    // system that lost it is taken away, and its file mounted again at the
    // same folder through a loop device of its own.
    bool plugBack()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        m_mounted = false;
        m_deviceFd = attachFreeLoop(m_image, m_device, m_reason);
        if (m_deviceFd < 0)
            return false;
        m_mounted = ::mount(m_device.constData(), QFile::encodeName(m_folder).constData(), "ext4", MS_NOSUID | MS_NODEV,
                            "errors=continue")
            == 0;
        ::close(m_deviceFd);
        m_deviceFd = -1;
        return m_mounted;
    }
    // Writes to the disk whatever the system holds to write there.
    bool settle() const
    {
        const int fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::syncfs(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }
    // The error number a write the disk cannot take gives (to the sync of
    // its file): the disk's own words for it; 0 when none could be seen.
    int errorOfAFailedWrite() const
    {
        if (!settle() || !failWrites())
            return 0;
        const QByteArray probe = QFile::encodeName(QDir(m_folder).filePath(QStringLiteral(".probe")));
        int error = 0;
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const QByteArray bytes(64 * 1024, 'p');
            if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
                error = errno;
            ::close(fd);
            ::unlink(probe.constData());
        }
        recover();
        return error;
    }

private:
    QString fillerPath() const { return m_images.filePath(QStringLiteral("filler")); }

    QString m_folder;
    QTemporaryDir m_images;
    QString m_image;
    QByteArray m_device;
    int m_deviceFd = -1; // held until the mount holds the device
    QString m_reason;
    bool m_memoryDisk = false;
    bool m_mounted = false;
};

} // namespace testsupport
