#pragma once
// A folder on a disk that starts failing when the test says so, for tests
// of what an I/O error does: an ext4 file system in a file of its own,
// seen through a loop device and mounted in the test program's own mount
// namespace (read_only_mount.h says why and when to enter it). fail() cuts
// the file short under the device: from then on every read of a block the
// system does not hold in memory, and every write that reaches the disk,
// fails with an I/O error. forget() makes the system drop what it holds
// of a file. The device lets go of the file once the mount is gone. Making
// one needs the right to mount and to set up a loop device, and mkfs.ext4;
// where either is missing, reason() says why and the test skips with it.
#include "loop_disk.h"
#include "read_only_mount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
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
        m_image = m_images.filePath(QStringLiteral("disk.img"));
        m_reason = makeDiskImage(m_image, megabytes, mkfs, {QStringLiteral("-q"), QStringLiteral("-F")});
        if (!m_reason.isEmpty())
            return;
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

private:
    QString m_folder;
    QTemporaryDir m_images;
    QString m_image;
    QByteArray m_device;
    int m_deviceFd = -1; // held until the mount holds the device
    QString m_reason;
    bool m_mounted = false;
};

} // namespace testsupport
