#pragma once
// The two steps every test disk on a loop device takes: an image file
// formatted as a file system, and a free loop device over it.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

// An image file of `megabytes` at `image`, formatted by the program `mkfs`
// (given `options` before the image's path): empty, or why not.
inline QString makeDiskImage(const QString& image, int megabytes, const QString& mkfs, const QStringList& options)
{
    {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(megabytes) << 20))
            return QStringLiteral("the disk's file could not be made");
    }
    QProcess format;
    format.start(mkfs, options + QStringList{image});
    if (!format.waitForFinished(60000) || format.exitStatus() != QProcess::NormalExit || format.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(mkfs, QString::fromLocal8Bit(format.readAllStandardError()));
    return QString();
}

// Attaches `image` to `device` (an open loop device), to be let go once
// nothing holds it any more.
inline bool attachLoop(int device, const QString& image)
{
    const int file = ::open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
    if (file < 0)
        return false;
    loop_config config{};
    config.fd = unsigned(file);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    const bool attached = ::ioctl(device, LOOP_CONFIGURE, &config) == 0;
    ::close(file);
    return attached;
}

// A free loop device over `image`: its descriptor (held until the caller
// closes it) and its path in `device`; -1, and why in `reason`, when none
// could be set up.
inline int attachFreeLoop(const QString& image, QByteArray& device, QString& reason)
{
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) {
        reason = QStringLiteral("no loop devices here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    int fd = -1;
    // Another program may take the free device first.
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
        if (number < 0)
            break;
        device = QByteArray("/dev/loop") + QByteArray::number(number);
        fd = ::open(device.constData(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && !attachLoop(fd, image)) {
            ::close(fd);
            fd = -1;
        }
    }
    ::close(control);
    if (fd < 0)
        reason =
            QStringLiteral("no loop device could be set up (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return fd;
}

} // namespace testsupport
