#pragma once
// A folder on a disk mounted read-only, for tests of what a read-only disk
// does. The mount is made in a mount namespace of the test program's own,
// so that it goes with the program however the program ends and is never
// seen outside it. Making one needs the right to mount (root, as the tests
// run on the development machine); where the system refuses, reason() says
// why and the test skips with it.
//
// enterPrivateMounts() must run before the program starts the threads that
// will look at the folder (in initTestCase): a thread sees the mounts of the
// thread that made it.
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

namespace testsupport {

// Empty once this thread (and the threads it makes from now on) has mounts
// of its own; else why not.
inline QString enterPrivateMounts()
{
    static const QString reason = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return QStringLiteral("no mount namespace of its own (unshare: %1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        // Mounts made here stay here.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return QStringLiteral("the mounts could not be made private (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }();
    return reason;
}

class ReadOnlyMount {
public:
    // An empty file system mounted read-only on `folder` (made when missing).
    explicit ReadOnlyMount(const QString& folder)
        : m_folder(folder)
    {
        m_reason = enterPrivateMounts();
        if (!m_reason.isEmpty())
            return;
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder);
        if (::mount("mervato-test", path.constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") != 0) {
            m_reason = QStringLiteral("a read-only file system could not be mounted (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~ReadOnlyMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    ReadOnlyMount(const ReadOnlyMount&) = delete;
    ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};

} // namespace testsupport
