#include "settings_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervato::settingsfile {

namespace {

bool isNoFileMode(mode_t mode)
{
    return !S_ISREG(mode) && !S_ISDIR(mode);
}

// Whether anything (a link to nowhere too) is at `path`.
bool taken(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QString asidePath(const QString& path, int incident)
{
    QString aside = path + QLatin1String(kAsideSuffix);
    if (incident > 1)
        aside += QLatin1Char('-') + QString::number(incident);
    return aside;
}

Read read(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat looked { };
    if (::stat(native.constData(), &looked) != 0)
        return errno == ENOENT ? Read{Read::Kind::Missing, {}, 0} : Read{Read::Kind::Failed, {}, errno};
    if (S_ISDIR(looked.st_mode))
        return {Read::Kind::Folder, {}, EISDIR};
    if (!S_ISREG(looked.st_mode))
        return {Read::Kind::NotAFile, {}, 0};
    // Opened without waiting all the same, and read only when it is still
    // the file looked at: what is put at the name between the look and the
    // open (a pipe) never holds the thread.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? Read::Kind::Missing : Read::Kind::Failed, {}, errno};
    struct stat opened { };
    if (::fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino
        || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return {Read::Kind::Failed, {}, EAGAIN};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {Read::Kind::Failed, {}, EIO};
    }
    Read read{Read::Kind::Read, file.readAll(), 0};
    if (file.error() != QFileDevice::NoError)
        return {Read::Kind::Failed, {}, EIO};
    return read;
}

bool isNoFile(const QString& path)
{
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && isNoFileMode(st.st_mode);
}

std::optional<QString> moveAside(const QString& path, int* error)
{
    int incident = 1;
    while (taken(asidePath(path, incident)))
        ++incident;
    const QString aside = asidePath(path, incident);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    return aside;
}

} // namespace mervato::settingsfile
