#include "services/backup/disk/database_files.h"

#include "core/utils/log_categories.h"
#include "services/backup/disk/disk_calls.h"
#include "services/backup/disk/disk_kind.h"
#include "services/backup/sqlite_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace mervato::backup {

std::optional<FileId> idOf(const QString& path, struct stat* info)
{
    struct stat st { };
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    if (info)
        *info = st;
    return FileId{st.st_dev, st.st_ino};
}

bool isFileOrSideOf(const QString& name, const QString& base)
{
    if (name == base)
        return true;
    for (const char* suffix : kSideSuffixes) {
        if (name == base + QLatin1String(suffix))
            return true;
    }
    return false;
}

bool removeSideFiles(const QString& path)
{
    bool removed = true;
    for (const char* suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::remove(side))
            removed = false;
    }
    return removed;
}

void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    removeSideFiles(path);
}

namespace {

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// The first 100 bytes of a database file (its header); empty when shorter.
QByteArray headerOf(QFile& file)
{
    if (!file.isOpen() || !file.seek(0))
        return {};
    const QByteArray header = file.read(100);
    return header.size() == 100 ? header : QByteArray();
}

// What a hot rollback journal tells of the file it was written for: the
// file's size in pages when the write began, and the change counter of its
// page 1 then, when the journal holds page 1. Read as SQLite plays a hot
// journal back: segment by segment, as far as the segments it has synced,
// each record checked against its checksum. None when the journal is not a
// hot one.
struct HotJournal {
    quint32 originalPages = 0;
    std::optional<quint32> pageOneCounter;
    // The application id page 1 held then.
    std::optional<quint32> pageOneApplicationId;
};

std::optional<HotJournal> readHotJournal(QFile& file)
{
    if (!file.isOpen())
        return std::nullopt;
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    const qint64 size = file.size();
    std::optional<HotJournal> hot;
    qint64 headerAt = 0;
    qint64 sectorSize = 0;
    while (headerAt + 28 <= size) {
        if (!file.seek(headerAt))
            break;
        const QByteArray header = file.read(28);
        // A segment not synced yet has no magic: SQLite stops there.
        if (header.left(8) != magic)
            break;
        quint32 records = bigEndian32(header, 8);
        const quint32 nonce = bigEndian32(header, 12);
        const quint32 sector = bigEndian32(header, 20);
        const quint32 pageSize = bigEndian32(header, 24);
        if (!hot) {
            if (sector < 32 || sector > 65536 || (sector & (sector - 1)) != 0)
                return std::nullopt;
            sectorSize = sector;
            hot = HotJournal{bigEndian32(header, 16), std::nullopt};
        }
        if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
            break;
        const qint64 recordSize = qint64(pageSize) + 8;
        qint64 at = headerAt + sectorSize;
        if (records == 0xffffffffu)
            records = quint32((size - at) / recordSize);
        for (quint32 i = 0; i < records; ++i, at += recordSize) {
            if (at + recordSize > size || !file.seek(at))
                return hot;
            const QByteArray record = file.read(recordSize);
            const quint32 page = bigEndian32(record, 0);
            if (page == 0)
                return hot;
            quint32 sum = nonce;
            for (qint64 k = qint64(pageSize) - 200; k > 0; k -= 200)
                sum += uchar(record.at(4 + k));
            if (sum != bigEndian32(record, 4 + pageSize))
                return hot;
            if (page == 1) {
                hot->pageOneCounter = bigEndian32(record, 4 + 24);
                hot->pageOneApplicationId = bigEndian32(record, 4 + 68);
                return hot;
            }
        }
        if (records == 0)
            break;
        headerAt = ((at - 1) / sectorSize + 1) * sectorSize;
    }
    return hot;
}

} // namespace

namespace {

// Whether the side file open as `side` ("-journal" or "-wal") is the own
// of the database open as `file`.
bool isOwnOpenSideFile(QFile& side, const char* suffix, QFile& file)
{
    const QByteArray header = headerOf(file);
    if (header.isEmpty())
        return false;
    if (qstrcmp(suffix, "-wal") == 0)
        return header.at(18) == 2 && header.at(19) == 2;
    const std::optional<HotJournal> hot = readHotJournal(side);
    if (!hot)
        return false;
    const quint32 counter = bigEndian32(header, 24);
    if (hot->pageOneCounter)
        return counter == *hot->pageOneCounter || counter == *hot->pageOneCounter + 1;
    // The size in the header counts when it was written with this count.
    return bigEndian32(header, 92) == counter && bigEndian32(header, 28) == hot->originalPages;
}

// Opens the regular file `name` of the folder open as `folder` (never
// through a link) into `file`: false when it is not one.
bool openIn(int folder, const QString& name, QFile& file)
{
    const int fd = ::openat(folder, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

bool isOwnSideFile(const QString& side, const char* suffix, const QString& file)
{
    // The log's index goes with its log.
    if (qstrcmp(suffix, "-shm") == 0) {
        const QString log = file + QStringLiteral("-wal");
        return QFileInfo(log).isFile() && isOwnSideFile(log, "-wal", file);
    }
    QFile sideFile(side);
    QFile database(file);
    if (!database.open(QIODevice::ReadOnly))
        return false;
    if (qstrcmp(suffix, "-wal") != 0 && !sideFile.open(QIODevice::ReadOnly))
        return false;
    return isOwnOpenSideFile(sideFile, suffix, database);
}

bool isOwnSideFile(int folder, const QString& side, const char* suffix, const QString& file)
{
    // As the path's form: a log is the database's when the database is in
    // log mode, whoever may read the log, so a log this user cannot read is
    // still played in (or refused) before anything goes, never removed.
    if (qstrcmp(suffix, "-shm") == 0) {
        const QString log = file + QStringLiteral("-wal");
        struct stat st { };
        return ::fstatat(folder, encoded(log).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && isOwnSideFile(folder, log, "-wal", file);
    }
    QFile sideFile;
    QFile database;
    if (!openIn(folder, file, database))
        return false;
    if (qstrcmp(suffix, "-wal") != 0 && !openIn(folder, side, sideFile))
        return false;
    return isOwnOpenSideFile(sideFile, suffix, database);
}

std::optional<quint32> journalledApplicationId(int folder, const QString& journal)
{
    QFile file;
    if (!openIn(folder, journal, file))
        return std::nullopt;
    const std::optional<HotJournal> hot = readHotJournal(file);
    return hot ? hot->pageOneApplicationId : std::nullopt;
}

int makeEmptyFile(const QString& path, FileId* id)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    struct stat st { };
    if (id && ::fstat(fd, &st) == 0)
        *id = FileId{st.st_dev, st.st_ino};
    ::close(fd);
    return 0;
}

namespace {

// Writes all of `bytes` to `fd`: 0, or the error number.
int writeAll(int fd, const char* bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return EIO;
        bytes += written;
        size -= written;
    }
    return 0;
}

} // namespace

int copyFile(int from, int to, const DiskCalls& disk, bool* reading)
{
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), size_t(chunk.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            if (reading)
                *reading = true;
            return errno;
        }
        if (got == 0)
            break;
        if (const int error = writeAll(to, chunk.constData(), got))
            return error;
        if (const int error = disk.writeBack(to, copied))
            return error;
        copied += got;
    }
    return disk.sync(to);
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace mervato::backup
