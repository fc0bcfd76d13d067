#include "own_folder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {
// Whether no other user may remove or rename what is made in the folder
// `base`: one of this user's that others may not write in, or a sticky one
// (/tmp) of this user's or the system's.
bool closedToOthers(const struct stat& base)
{
    if (!S_ISDIR(base.st_mode))
        return false;
    if (base.st_uid == geteuid() && (base.st_mode & (S_IWGRP | S_IWOTH)) == 0)
        return true;
    return (base.st_mode & S_ISVTX) != 0 && (base.st_uid == 0 || base.st_uid == geteuid());
}

// The names in the folder open as `folder` (none for "." and "..").
std::optional<QList<QByteArray>> entriesOf(int folder)
{
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return std::nullopt;
    }
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    QList<QByteArray> names;
    for (;;) {
        // Only readdir's own failure counts (what runs between may set errno).
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            return errno == 0 ? std::optional(names) : std::nullopt;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    }
}

// Removes `name` from the folder open as `folder`, and all it holds when it
// is a folder, never following a link: whether it is gone.
bool removeEntry(int folder, const QByteArray& name, int depth = 0)
{
    struct stat entry { };
    if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(entry.st_mode))
        return ::unlinkat(folder, name.constData(), 0) == 0 || errno == ENOENT;
    constexpr int kDeepest = 8;
    if (depth >= kDeepest)
        return false;
    const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0)
        return false;
    const auto closeInner = qScopeGuard([inner] { ::close(inner); });
    const std::optional<QList<QByteArray>> names = entriesOf(inner);
    if (!names)
        return false;
    for (const QByteArray& each : *names) {
        if (!removeEntry(inner, each, depth + 1))
            return false;
    }
    return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Leaves in this user's folder open as `folder` only what this user made
// there: whatever another user put in it (while it was open to others) goes,
// and so does a second name of a file (a hard link someone made). Whether
// nothing of that kind stays.
bool keepOnlyOwnEntries(int folder)
{
    const std::optional<QList<QByteArray>> names = entriesOf(folder);
    if (!names)
        return false;
    for (const QByteArray& name : *names) {
        struct stat entry { };
        if (::fstatat(folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return false;
        }
        const bool own = entry.st_uid == geteuid() && (S_ISDIR(entry.st_mode) || entry.st_nlink == 1);
        if (!own && !removeEntry(folder, name))
            return false;
    }
    return true;
}
} // namespace

QList<FolderPlace> ownFolderPlaces()
{
    return {
        {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("mervato")},
        {QStringLiteral("/tmp"), QStringLiteral("mervato-%1").arg(geteuid())},
        {QDir::homePath() + QStringLiteral("/.cache"), QStringLiteral("mervato-run")},
    };
}

QString ownFolderAt(const QString& base, const QString& name, bool make)
{
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    struct stat parent { };
    if (::stat(QFile::encodeName(base).constData(), &parent) != 0 || !closedToOthers(parent))
        return {};
    const QString path = QDir::cleanPath(base) + QLatin1Char('/') + name;
    const QByteArray raw = QFile::encodeName(path);
    if (make && ::mkdir(raw.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Opened without following a link: what is checked is what is used.
    const int fd = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    const auto closeFolder = qScopeGuard([fd] { ::close(fd); });
    struct stat own { };
    // Ours and a folder: closed to everyone else, if it was not yet (first,
    // so that nothing more comes in), and nothing in it but what this user
    // made: a folder found open to others may hold their locks and names.
    const bool ok = ::fstat(fd, &own) == 0 && S_ISDIR(own.st_mode) && own.st_uid == geteuid()
        && ((own.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0) && keepOnlyOwnEntries(fd);
    return ok ? path : QString();
}

} // namespace host
