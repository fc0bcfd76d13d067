#include "write_causes.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cerrno>

namespace mervato::causes {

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
    default: return std::nullopt;
    }
}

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

QString pathInText(const QString& path)
{
    return QChar(0x2066) + QDir::toNativeSeparators(path) + QChar(0x2069);
}

} // namespace mervato::causes
