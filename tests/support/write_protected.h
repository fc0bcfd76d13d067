#pragma once
// A file or a folder the program may not write while it lives, made so as
// the system would: by its permissions for an ordinary user, and for root
// (who writes past permissions) by the file system's immutable flag. `made`
// is false when neither can be had here.
#include <QFile>
#include <QString>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testsupport {

class WriteProtected {
public:
    explicit WriteProtected(QString path)
        : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(m_path);
            made = QFile::setPermissions(
                m_path,
                m_permissions & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
            m_byPermissions = made;
            return;
        }
        made = setImmutable(true);
    }
    ~WriteProtected()
    {
        if (!made)
            return;
        if (m_byPermissions)
            QFile::setPermissions(m_path, m_permissions);
        else
            setImmutable(false);
    }
    WriteProtected(const WriteProtected&) = delete;
    WriteProtected& operator=(const WriteProtected&) = delete;

    bool made = false;

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    QFile::Permissions m_permissions;
    bool m_byPermissions = false;
};

} // namespace testsupport
