/*
 * Turns a failed write into one of the cause texts, from an errno, from what the path shows now,
 * or from Qt's file error. The errno overload that takes a path first tries the cases a path can
 * sharpen, then falls back to the plain table. The path is examined after the failure, so the
 * answer describes the disk as it is at that moment.
 */
#include "write_causes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervato::causes {

namespace {

// Whether `path` (`info`, in the folder `folderInfo`) is where a disk or a
// file is mounted.
bool isMountPoint(const QByteArray& path, const struct stat& info, const struct stat& folderInfo)
{
    // The mask says whether the kernel reports this attribute at all; without it a clear bit would
    // prove nothing. The device comparison that stands in cannot see a bind mount from the same
    // file system, where both numbers are equal.
    struct statx entry { };
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &entry) == 0
        && (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT))
        return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    return info.st_dev != folderInfo.st_dev;
}

} // namespace

std::optional<QString> ofSystemError(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return kNoSpace;
    case EROFS: return kReadOnlyDisk;
    case EACCES:
    case EPERM: return kNoPermission;
    case ENOENT:
    case ENOTDIR: return kNoFolder;
    case EISDIR: return kIsAFolder;
    case EIO: return kDiskFailed;
    case EFBIG: return kTooBig;
    case ENAMETOOLONG: return kNameTooLong;
    case ENOMEM: return kNoMemory;
    case EXDEV: return kAcrossMounts;
    case ELOOP: return kLinkNotFollowed;
    case EBUSY: return kInUse;
    case ETXTBSY: return kRunningProgram;
    case ESTALE: return kPlaceChanged;
    default: return std::nullopt;
    }
}

std::optional<QString> ofSystemError(int error, const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat fileInfo { };
    struct stat folderInfo { };
    switch (error) {
    case ENOENT:
        // The folder is there: what is gone is the file.
        if (!path.isEmpty() && QFileInfo(QFileInfo(path).absolutePath()).isDir())
            return kFileGone;
        break;
    // stat() follows links, so it fails with ELOOP again only if the chain itself cannot be
    // resolved. A single link refused by the open resolves here and gets the other text.
    case ELOOP:
        // A loop the system followed link after link, or one link where the
        // program follows none.
        if (::stat(file.constData(), &fileInfo) != 0 && errno == ELOOP)
            return kLinkLoop;
        return kLinkNotFollowed;
    case EPERM:
        // A shared folder (sticky): each user removes or replaces only their
        // own files there.
        if (::lstat(file.constData(), &fileInfo) == 0 && ::stat(folder.constData(), &folderInfo) == 0
            && (folderInfo.st_mode & S_ISVTX) && fileInfo.st_uid != ::geteuid() && folderInfo.st_uid != ::geteuid())
            return kOthersFileInSharedFolder;
        break;
    case EBUSY:
        // lstat() looks at the entry itself, as isMountPoint() does, so a link's target is not
        // judged in its place.
        if (::lstat(file.constData(), &fileInfo) == 0 && ::stat(folder.constData(), &folderInfo) == 0
            && isMountPoint(file, fileInfo, folderInfo))
            return kMountedThere;
        break;
    default: break;
    }
    return ofSystemError(error);
}

// The order decides which cause is named when several hold: a missing folder would also fail the
// permission test, and a read-only disk may too, so both are asked about earlier.
std::optional<QString> ofPath(const QString& path, qint64 needed)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo file(path);
    if (file.isDir())
        return kIsAFolder;
    const QFileInfo folder(file.absolutePath());
    if (!folder.isDir())
        return kNoFolder;
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReadOnly())
        return kReadOnlyDisk;
    if ((file.exists() && !file.isWritable()) || !folder.isWritable())
        return kNoPermission;
    // With the default `needed` of 0 only a completely full disk counts; with 5000 needed, 4096
    // free bytes are too few.
    if (storage.isValid() && (storage.bytesAvailable() == 0 || storage.bytesAvailable() < needed))
        return kNoSpace;
    return std::nullopt;
}

QString ofFileWrite(const QString& path, QFileDevice::FileError error)
{
    if (error == QFileDevice::ResourceError)
        return kNoSpace;
    return ofPath(path).value_or(kUnknown);
}

// U+2066 opens a left-to-right isolate and U+2069 closes it, so both must stay in the text.
QString pathInText(const QString& path)
{
    return QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069);
}

} // namespace mervato::causes
