#pragma once
// Replacing a file whole through QSaveFile, and reading one whole.
//
// QSaveFile's commit looks at the writes it was handed, not at the flush
// that hands a buffered write to the disk: on a full disk a small buffered
// write "succeeds", its flush fails, and the commit still renames the empty
// or cut file over the old one. Opened unbuffered, every write reaches the
// disk as it is made, so a refused write fails there and the commit then
// keeps the old file.
#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace mervato::wholefile {

inline bool openToReplace(QSaveFile& file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Copies `source` over `target` byte for byte, which is replaced whole or
// left as it was: nothing, or why it failed.
inline std::optional<QString> copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.exists())
        return QStringLiteral("%1 does not exist").arg(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(target);
    if (!openToReplace(out))
        return out.errorString();
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            return out.errorString();
    }
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    if (!out.commit())
        return out.errorString();
    return std::nullopt;
}

// Reads the whole file at `path` (from the system's cache or the disk): 0
// once every byte was read, else the error number of the read that failed
// (or of its opening). What SQLite calls a damaged file may be one whose
// disk failed a read of it: SQLite does not always tell the two apart.
inline int readError(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    int error = 0;
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, chunk.data(), size_t(chunk.size()), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        at += got;
    }
    ::close(fd);
    return error;
}

} // namespace mervato::wholefile
