#include "services/backup/disk/marked_file.h"

#include "services/backup/sqlite_file.h"

#include <QMutex>
#include <QRandomGenerator>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervato::backup {

namespace {

// Where the mark lies in an SQLite file's header: its application id.
constexpr int kMarkAt = 68;
constexpr int kHeaderSize = 100;
const QByteArray kSqliteHeader("SQLite format 3\0", 16);
// The path prefix of a file reached through a folder's descriptor.
constexpr char kThroughFolder[] = "/proc/self/fd/";

} // namespace

Mark newMark()
{
    Mark mark = 0;
    while (mark == 0)
        mark = QRandomGenerator::system()->generate();
    return mark;
}

int writeMarkedStart(int fd, Mark mark)
{
    // One page of 4,096 bytes: the header, then the empty table of the
    // schema (a leaf page with no cell). SQLite opens it as a database with
    // nothing in it; the online backup then gives it the shop's pages.
    constexpr int kPage = 4096;
    QByteArray page(kPage, '\0');
    auto put16 = [&page](int at, quint16 v) { qToBigEndian(v, page.data() + at); };
    auto put32 = [&page](int at, quint32 v) { qToBigEndian(v, page.data() + at); };
    std::memcpy(page.data(), kSqliteHeader.constData(), size_t(kSqliteHeader.size()));
    put16(16, kPage);
    page[18] = 1; // written and read with a rollback journal
    page[19] = 1;
    page[21] = 64; // the payload fractions SQLite requires
    page[22] = 32;
    page[23] = 32;
    put32(24, 1); // change counter
    put32(28, 1); // one page
    put32(44, 4); // schema format
    put32(56, 1); // UTF-8
    put32(kMarkAt, mark);
    put32(92, 1); // the page count above is valid for change 1
    put32(96, SQLITE_VERSION_NUMBER);
    page[kHeaderSize] = 0x0d; // a leaf page of a table
    put16(kHeaderSize + 5, quint16(kPage)); // its cells would begin at the page's end
    qint64 done = 0;
    while (done < kPage) {
        const ssize_t written = ::pwrite(fd, page.constData() + done, size_t(kPage - done), done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += written;
    }
    return 0;
}

MarkSeen markOf(int folder, const QString& name)
{
    MarkSeen seen;
    const int fd = ::openat(folder, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        seen.error = errno;
        return seen;
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        seen.error = errno;
    } else if (S_ISREG(st.st_mode)) {
        seen.id = FileId{st.st_dev, st.st_ino};
        seen.regular = true;
        seen.empty = st.st_size == 0;
        QByteArray header(kHeaderSize, '\0');
        ssize_t got = 0;
        while ((got = ::pread(fd, header.data(), kHeaderSize, 0)) < 0 && errno == EINTR) { }
        if (got < 0)
            seen.error = errno;
        else if (got == kHeaderSize && header.startsWith(kSqliteHeader))
            seen.mark = qFromBigEndian<quint32>(header.constData() + kMarkAt);
    }
    ::close(fd);
    return seen;
}

bool isMarkedBy(const MarkSeen& seen, Mark mark)
{
    return seen.error == 0 && seen.regular && (seen.empty || seen.mark == mark);
}

QString throughFolder(int folder, const QString& name)
{
    return QLatin1String(kThroughFolder) + QString::number(folder) + QLatin1Char('/') + name;
}

// ---- the VFS ------------------------------------------------------------------------

namespace {

QMutex keptMutex;
std::map<std::pair<dev_t, ino_t>, Mark>& keptMarks()
{
    static std::map<std::pair<dev_t, ino_t>, Mark> marks;
    return marks;
}

sqlite3_vfs* systemVfs()
{
    static sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs;
}

// A file opened through the VFS: the system VFS's own file object follows
// it in the same allocation.
struct File {
    sqlite3_file base;
    std::optional<Mark> mark; // kept in the header of every first page written
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* fileOf(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

int fileClose(sqlite3_file* f)
{
    File* file = fileOf(f);
    const int rc = file->real()->pMethods ? file->real()->pMethods->xClose(file->real()) : SQLITE_OK;
    file->mark.reset();
    return rc;
}

// Hands a call on to the same method of the system's own file.
template <auto M>
struct Forward;
template <class R, class... A, R (*sqlite3_io_methods::*M)(sqlite3_file*, A...)>
struct Forward<M> {
    static R call(sqlite3_file* f, A... a)
    {
        sqlite3_file* real = fileOf(f)->real();
        return (real->pMethods->*M)(real, a...);
    }
};

int fileWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    File* file = fileOf(f);
    if (file->mark && offset <= kMarkAt && offset + amount >= kMarkAt + 4) {
        QByteArray bytes(static_cast<const char*>(buffer), amount);
        qToBigEndian(*file->mark, bytes.data() + (kMarkAt - offset));
        return file->real()->pMethods->xWrite(file->real(), bytes.constData(), amount, offset);
    }
    return file->real()->pMethods->xWrite(file->real(), buffer, amount, offset);
}

// Pages are never read through memory mapping here: every read goes
// through xRead (SQLite takes a null page as "read it").
int fileFetch(sqlite3_file*, sqlite3_int64, int, void** out)
{
    *out = nullptr;
    return SQLITE_OK;
}

int fileUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

const sqlite3_io_methods kFileMethods = {
    3,
    fileClose,
    Forward<&sqlite3_io_methods::xRead>::call,
    fileWrite,
    Forward<&sqlite3_io_methods::xTruncate>::call,
    Forward<&sqlite3_io_methods::xSync>::call,
    Forward<&sqlite3_io_methods::xFileSize>::call,
    Forward<&sqlite3_io_methods::xLock>::call,
    Forward<&sqlite3_io_methods::xUnlock>::call,
    Forward<&sqlite3_io_methods::xCheckReservedLock>::call,
    Forward<&sqlite3_io_methods::xFileControl>::call,
    Forward<&sqlite3_io_methods::xSectorSize>::call,
    Forward<&sqlite3_io_methods::xDeviceCharacteristics>::call,
    Forward<&sqlite3_io_methods::xShmMap>::call,
    Forward<&sqlite3_io_methods::xShmLock>::call,
    Forward<&sqlite3_io_methods::xShmBarrier>::call,
    Forward<&sqlite3_io_methods::xShmUnmap>::call,
    fileFetch,
    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = new (f) File{};
    sqlite3_vfs* real = systemVfs();
    const int rc = real->xOpen(real, name, file->real(), flags, outFlags);
    if (rc != SQLITE_OK || !file->real()->pMethods) {
        file->base.pMethods = nullptr;
        return rc;
    }
    file->base.pMethods = &kFileMethods;
    struct stat st { };
    if ((flags & SQLITE_OPEN_MAIN_DB) && name && ::stat(name, &st) == 0) {
        const QMutexLocker lock(&keptMutex);
        const auto kept = keptMarks().find({st.st_dev, st.st_ino});
        if (kept != keptMarks().end())
            file->mark = kept->second;
    }
    return SQLITE_OK;
}

int vfsFullPathname(sqlite3_vfs*, const char* path, int size, char* out)
{
    // A path through a held folder's descriptor stays one: SQLite's own VFS
    // would follow /proc/self/fd/N into the folder's path.
    if (std::strncmp(path, kThroughFolder, sizeof(kThroughFolder) - 1) == 0) {
        if (int(std::strlen(path)) >= size)
            return SQLITE_CANTOPEN;
        sqlite3_snprintf(size, out, "%s", path);
        return SQLITE_OK;
    }
    sqlite3_vfs* real = systemVfs();
    return real->xFullPathname(real, path, size, out);
}

sqlite3_vfs* registeredVfs()
{
    static sqlite3_vfs* vfs = [] {
        static sqlite3_vfs own = *systemVfs();
        own.pNext = nullptr;
        own.zName = "mervato-marked";
        own.szOsFile = int(sizeof(File)) + systemVfs()->szOsFile;
        own.xOpen = vfsOpen;
        own.xFullPathname = vfsFullPathname;
        sqlite3_vfs_register(&own, 0);
        return &own;
    }();
    return vfs;
}

} // namespace

const char* vfsName()
{
    return registeredVfs()->zName;
}

KeptMark::KeptMark(FileId id, Mark mark)
    : m_id(id)
{
    const QMutexLocker lock(&keptMutex);
    keptMarks()[{id.dev, id.ino}] = mark;
}

KeptMark::~KeptMark()
{
    const QMutexLocker lock(&keptMutex);
    keptMarks().erase({m_id.dev, m_id.ino});
}

} // namespace mervato::backup
