#pragma once
// Folders on mounts of their own, for tests of what the kind of folder
// does: a disk mounted read-only, another disk, and a bind mount (another
// folder of the same disk shown at a second place, as a sandboxed or
// containerised desktop gives a program its Documents folder). The mounts
// are made in a mount namespace of the test program's own, so that they go
// with the program however the program ends and are never seen outside it
// (a child process the test starts sees them too). Making one needs the
// right to mount (root, as the tests run on the development machine);
// where the system refuses, reason() says why and the test skips with it.
//
// enterPrivateMounts() must run before the program starts the threads that
// will look at the folders (in initTestCase): a thread sees the mounts of
// the thread that made it.
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace testsupport {

// Whether a disk is mounted at `folder`: it lies on another device than
// its parent.
inline bool isMountPoint(const QString& folder)
{
    struct stat at { };
    struct stat parent { };
    return ::stat(QFile::encodeName(folder).constData(), &at) == 0
        && ::stat(QFile::encodeName(folder + QStringLiteral("/..")).constData(), &parent) == 0
        && at.st_dev != parent.st_dev;
}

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

class PrivateMount {
public:
    enum class Kind {
        ReadOnlyDisk, // an empty file system, mounted read-only
        OtherDisk, // an empty file system of its own
        BindOf, // `source`, a folder of the same disk, shown at the folder
    };
    // The mount on `folder` (made when missing).
    PrivateMount(Kind kind, const QString& folder, const QString& source = QString())
        : m_folder(folder)
    {
        m_reason = enterPrivateMounts();
        if (!m_reason.isEmpty())
            return;
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder);
        int made = -1;
        switch (kind) {
        case Kind::ReadOnlyDisk:
            made = ::mount("mervato-test", path.constData(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k");
            break;
        case Kind::OtherDisk:
            made = ::mount("mervato-test", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m");
            break;
        case Kind::BindOf:
            made = ::mount(QFile::encodeName(source).constData(), path.constData(), nullptr, MS_BIND, nullptr);
            break;
        }
        if (made != 0) {
            m_reason = QStringLiteral("the folder could not be mounted (%1)")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~PrivateMount()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    PrivateMount(const PrivateMount&) = delete;
    PrivateMount& operator=(const PrivateMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString reason() const { return m_reason; }

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};

// An empty file system mounted read-only on `folder`.
class ReadOnlyMount : public PrivateMount {
public:
    explicit ReadOnlyMount(const QString& folder)
        : PrivateMount(Kind::ReadOnlyDisk, folder)
    {
    }
};

} // namespace testsupport
