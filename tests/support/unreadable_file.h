#pragma once
// Files the program cannot read, as a shop owner meets them: one whose
// permissions refuse the program (which root's own reads pass by, so the
// test runs its read as an ordinary user), and one whose read fails.
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace testsupport {

// A regular file whose read fails with an input/output error: the test's
// own memory read from its start, where nothing is mapped.
inline QString fileWhoseReadFails()
{
    return QStringLiteral("/proc/self/mem");
}

// While it lives, a process that runs as root runs as the ordinary user
// "nobody" (every thread of it: the pool's readers too), so that a file's
// permissions refuse it as they refuse a shop owner; a process of an
// ordinary user stays as it is. made() is false when the switch could not
// be made.
class AsAnOrdinaryUser {
public:
    AsAnOrdinaryUser()
        : m_before(::geteuid())
    {
        if (m_before != 0)
            return;
        m_made = ::seteuid(kNobody) == 0;
    }
    ~AsAnOrdinaryUser()
    {
        if (::geteuid() != m_before && ::seteuid(m_before) != 0)
            qFatal("could not become the test's own user again");
    }
    AsAnOrdinaryUser(const AsAnOrdinaryUser&) = delete;
    AsAnOrdinaryUser& operator=(const AsAnOrdinaryUser&) = delete;

    bool made() const { return m_made; }

private:
    static constexpr uid_t kNobody = 65534;
    uid_t m_before;
    bool m_made = true;
};

// Why a process of another user could not start `program` (a folder on its
// way that others may not enter, as a build tree in a private temporary
// folder is), or empty when it can.
inline QString whyOthersCannotRun(const QString& program)
{
    for (QString at = QFileInfo(program).absoluteFilePath();; at = QFileInfo(at).absolutePath()) {
        struct stat info { };
        if (::stat(QFile::encodeName(at).constData(), &info) != 0 || !(info.st_mode & S_IXOTH))
            return QStringLiteral("another user cannot reach %1, so cannot run the test's programs").arg(at);
        if (at == QLatin1String("/"))
            return QString();
    }
}

// Makes the file at `path` one that no one but root may read or write.
inline bool refuseEveryone(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::Permissions());
}

} // namespace testsupport
