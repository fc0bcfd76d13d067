#pragma once
// A disk the test takes away and plugs back, as a USB stick comes back on
// another port: a file system in an image file of its own, seen through a
// loop device and mounted in the test program's own mount namespace
// (read_only_mount.h says why and when to enter it). plugBack() mounts it
// again at the same folder through another loop device, so that the
// system gives its files other device numbers; FAT and exFAT (through their
// FUSE drivers, where the kernel has none) number their files anew at each
// mount as well. Making one needs the right to mount and to set up a loop
// device, and the file system's tools; where any is missing, reason() says
// why and the test skips with it.
#include "loop_disk.h"
#include "read_only_mount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class RemovableDisk {
public:
    enum class Kind { Ext4, ExFat, Fat };

    // A new disk of `kind` (32 MiB) mounted on `folder` (made when missing).
    RemovableDisk(Kind kind, const QString& folder)
        : m_kind(kind)
        , m_folder(folder)
    {
        m_reason = enterPrivateMounts();
        if (!m_reason.isEmpty())
            return;
        const QString mkfs = tool(kind == Kind::Ext4 ? "mkfs.ext4" : kind == Kind::ExFat ? "mkfs.exfat" : "mkfs.vfat");
        if (mkfs.isEmpty())
            return;
        if (kind != Kind::Ext4 && tool(kind == Kind::ExFat ? "mount.exfat-fuse" : "fusefat").isEmpty())
            return;
        if (!m_images.isValid()) {
            m_reason = QStringLiteral("no folder for the disk's file");
            return;
        }
        m_image = m_images.filePath(QStringLiteral("disk.img"));
        m_reason =
            makeDiskImage(m_image, 32, mkfs,
                          kind == Kind::Ext4 ? QStringList{QStringLiteral("-q"), QStringLiteral("-F")} : QStringList());
        if (!m_reason.isEmpty())
            return;
        QDir().mkpath(folder);
        plug();
    }
    ~RemovableDisk() { unplug(); }
    RemovableDisk(const RemovableDisk&) = delete;
    RemovableDisk& operator=(const RemovableDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

    // Takes the disk away: unmounted, its loop device let go.
    void unplug()
    {
        if (!m_mounted)
            return;
        ::umount2(QFile::encodeName(m_folder).constData(), 0);
        m_mounted = false;
        // A FUSE driver lets go of the device as it ends.
        QDeadlineTimer patience(20000);
        while (isAttached(m_device) && !patience.hasExpired())
            QThread::msleep(10);
    }
    // Plugs it back, through another loop device than the last one.
    bool plugBack()
    {
        unplug();
        // The last device held meanwhile, so that the disk gets another.
        const int last = ::open(m_device.constData(), O_RDWR | O_CLOEXEC);
        const QString dummy = m_images.filePath(QStringLiteral("placeholder.img"));
        {
            QFile placeholder(dummy);
            if (placeholder.open(QIODevice::WriteOnly))
                placeholder.resize(1 << 20);
        }
        int holder = -1;
        if (last >= 0 && !isAttached(m_device)) {
            holder = last;
            attachLoop(holder, dummy);
        } else if (last >= 0) {
            ::close(last);
        }
        const QByteArray before = m_device;
        plug();
        if (holder >= 0)
            ::close(holder);
        return m_mounted && m_device != before;
    }

private:
    QString tool(const char* program)
    {
        const QString name = QString::fromLatin1(program);
        const QString found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin")});
        if (found.isEmpty())
            m_reason = QStringLiteral("no %1 here").arg(name);
        return found;
    }

    static bool isAttached(const QByteArray& device)
    {
        const int fd = ::open(device.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        loop_info64 info{};
        const bool attached = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
        ::close(fd);
        return attached;
    }

    void plug()
    {
        const int device = attachFreeLoop(m_image, m_device, m_reason);
        if (device < 0)
            return;
        const QByteArray folder = QFile::encodeName(m_folder);
        if (m_kind == Kind::Ext4) {
            m_mounted = ::mount(m_device.constData(), folder.constData(), "ext4", MS_NOSUID | MS_NODEV, nullptr) == 0;
        } else {
            // The FUSE driver runs as a program of its own, until unmounted.
            const QString driver = m_kind == Kind::ExFat ? tool("mount.exfat-fuse") : tool("fusefat");
            QStringList args;
            if (m_kind == Kind::Fat)
                args << QStringLiteral("-o") << QStringLiteral("rw+");
            args << QString::fromLatin1(m_device) << m_folder;
            QProcess mount;
            mount.start(driver, args);
            m_mounted = mount.waitForFinished(30000) && mount.exitCode() == 0 && isMountPoint();
            if (m_mounted) {
                // Its files are numbered as they are first looked up: one
                // more file of its own first at each mount, so that each
                // mount numbers the others anew.
                ++m_plugs;
                for (int i = 1; i <= m_plugs; ++i) {
                    QFile first(QDir(m_folder).filePath(QStringLiteral("plugged-%1").arg(i)));
                    first.open(QIODevice::WriteOnly | QIODevice::Append);
                }
            }
        }
        if (!m_mounted)
            m_reason =
                QStringLiteral("the disk could not be mounted (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        // The mount holds the device now (or nothing does, and it is let go).
        ::close(device);
    }

    bool isMountPoint() const { return testsupport::isMountPoint(m_folder); }

    Kind m_kind;
    QString m_folder;
    QTemporaryDir m_images;
    QString m_image;
    QByteArray m_device;
    QString m_reason;
    bool m_mounted = false;
    int m_plugs = 0;
};

} // namespace testsupport
