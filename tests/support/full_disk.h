#pragma once
// A folder on a small disk that a test fills up, for tests of what a full
// disk does. The disk is a small file system mounted in the test program's
// own mount namespace (read_only_mount.h says why and when to enter it);
// where the system refuses, reason() says why and the test skips with it.
#include "read_only_mount.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace testsupport {

class FullDisk {
public:
    // An empty file system of `kilobytes` mounted on `folder` (made when
    // missing), over whatever the folder held.
    explicit FullDisk(const QString& folder, int kilobytes = 1024)
        : m_folder(folder)
    {
        m_reason = enterPrivateMounts();
        if (!m_reason.isEmpty())
            return;
        QDir().mkpath(folder);
        const QByteArray options = QStringLiteral("size=%1k").arg(kilobytes).toLatin1();
        if (::mount("mervato-test", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            m_reason = QStringLiteral("a small file system could not be mounted (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~FullDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

    // Takes every byte left on the disk (a file of its own in the folder),
    // so that no file there can grow or be made with content.
    bool fill()
    {
        QFile filler(QDir(m_folder).filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) { }
        // The last partial block, byte by byte.
        while (filler.write("x", 1) == 1) { }
        return true;
    }
    // Gives the space back.
    void empty() { QFile::remove(QDir(m_folder).filePath(QStringLiteral(".filler"))); }

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace testsupport
