#pragma once
// A folder shared through FUSE, as a share from another computer (sshfs)
// or a folder shown elsewhere by a FUSE program (bindfs) is: the folder
// `source` shown at `folder` by bindfs, in the test program's own mount
// namespace (read_only_mount.h). A program that opens a file beneath the
// mount (at `source`) holds it as a program on the share's other side
// does: this computer's system does not see it through the mount. Making
// one needs the right to mount FUSE and the bindfs program; where either
// is missing, reason() says why and the test skips with it.
#include "read_only_mount.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <sys/mount.h>
#include <sys/stat.h>

namespace testsupport {

class FuseShare {
public:
    FuseShare(const QString& source, const QString& folder)
        : m_folder(folder)
    {
        m_reason = enterPrivateMounts();
        if (!m_reason.isEmpty())
            return;
        const QString bindfs = QStandardPaths::findExecutable(QStringLiteral("bindfs"));
        if (bindfs.isEmpty()) {
            m_reason = QStringLiteral("no bindfs here (scripts/install-deps.sh installs it)");
            return;
        }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            m_reason = QStringLiteral("no FUSE here (/dev/fuse)");
            return;
        }
        QDir().mkpath(source);
        QDir().mkpath(folder);
        // The program goes on as a process of its own until unmounted.
        QProcess mount;
        mount.start(bindfs, {source, folder});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
            m_reason = QStringLiteral("bindfs could not mount the folder: %1")
                           .arg(QString::fromLocal8Bit(mount.readAllStandardError()).trimmed());
            return;
        }
        m_mounted = isMountPoint();
        if (!m_mounted)
            m_reason = QStringLiteral("bindfs said nothing, and mounted nothing");
    }
    ~FuseShare()
    {
        if (!m_mounted)
            return;
        // The program ends with its mount; once it is gone nothing of the
        // share is left.
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
        QDeadlineTimer patience(20000);
        while (isMountPoint() && !patience.hasExpired())
            QThread::msleep(10);
    }
    FuseShare(const FuseShare&) = delete;
    FuseShare& operator=(const FuseShare&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

private:
    bool isMountPoint() const { return testsupport::isMountPoint(m_folder); }

    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace testsupport
