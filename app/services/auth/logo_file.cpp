/*
 * Loads the bytes of a file named by a path, refusing whatever is not a regular file within a size
 * bound, and can also prove that they decode as an image. The same type and size test runs on the
 * path before opening and on the descriptor after, since the path may name something else by then.
 * System errors become a text and a coarse kind, handed back through optional out-parameters.
 * readPicture builds on readFile and returns the file's own bytes, not the decoded image.
 */
#include "services/auth/logo_file.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervato::logo {

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why a file of this kind and size is not read as the logo ("" when it is).
QString refusal(const struct stat& st)
{
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    // The bound itself passes: 16 * 1024 * 1024 = 16777216 bytes are accepted, 16777217 are
    // refused.
    if (st.st_size > kMaxBytes)
        return QStringLiteral("larger than %1 bytes").arg(kMaxBytes);
    return QString();
}

// Meant for a file that refusal() turned down: a regular one can only have failed on its size.
Refusal kindOf(const struct stat& st)
{
    return S_ISREG(st.st_mode) ? Refusal::TooLarge : Refusal::NotAFile;
}

// The kind of a failed open or read.
Refusal kindOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM: return Refusal::NoPermission;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EISDIR: return Refusal::NotAFile;
    default: return Refusal::ReadFailed;
    }
}

} // namespace

bool isUsableFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st { };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && refusal(st).isEmpty();
}

std::optional<QByteArray> readFile(const QString& path, QString* why, Refusal* refusalKind)
{
    // The out-parameters are written only on failure; on success they keep what the caller had in
    // them.
    auto fail = [why, refusalKind](const QString& reason, Refusal kind) -> std::optional<QByteArray> {
        if (why)
            *why = reason;
        if (refusalKind)
            *refusalKind = kind;
        return std::nullopt;
    };
    auto failWith = [&fail](int error) { return fail(errnoText(error), kindOf(error)); };
    if (path.isEmpty())
        return fail(QStringLiteral("no path"), Refusal::NotAFile);
    // A look first, so that nothing but a regular file is ever opened (a
    // device's open may do anything); the opened file is looked at again.
    if (!isUsableFile(path)) {
        struct stat st { };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return failWith(errno);
        return fail(refusal(st), kindOf(st));
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failWith(errno);
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        // close() may overwrite errno, so the cause is kept first.
        const int error = errno;
        ::close(fd);
        return failWith(error);
    }
    if (const QString refused = refusal(st); !refused.isEmpty()) {
        ::close(fd);
        return fail(refused, kindOf(st));
    }
    // Read to its end, and never past the bound, should the file grow.
    QByteArray bytes;
    // The spare byte lets an unchanged file reach its end without growing the buffer: 1000 bytes
    // get room for 1001, the first full read leaves one free and the next returns 0.
    bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxBytes) {
                ::close(fd);
                return fail(QStringLiteral("larger than %1 bytes").arg(kMaxBytes), Refusal::TooLarge);
            }
            // Doubles up to one byte past the bound, which is enough to tell that the file is too
            // large.
            bytes.resize(qMin<qsizetype>(bytes.size() * 2, kMaxBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failWith(error);
        }
        if (n == 0)
            break;
        filled += n;
    }
    ::close(fd);
    bytes.resize(filled);
    return bytes;
}

std::optional<QByteArray> readPicture(const QString& path, QString* why, Refusal* refusal)
{
    std::optional<QByteArray> bytes = readFile(path, why, refusal);
    if (!bytes)
        return std::nullopt;
    // The buffer reads from the array inside `bytes` without copying it, so `bytes` must stay
    // unchanged while the reader is in use.
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (reader.read().isNull()) {
        if (why)
            *why = QStringLiteral("not a picture (%1)").arg(reader.errorString());
        if (refusal)
            *refusal = Refusal::NotAnImage;
        return std::nullopt;
    }
    return bytes;
}

} // namespace mervato::logo
