#pragma once
// SQLite's reads of chosen files failing as a disk fails them: while a
// FailingReads lives, SQLite's default VFS is one that wraps the system's
// own and gives an I/O error (EIO, SQLITE_IOERR_READ) to reads of the
// database files whose path holds one of the given parts, from the n-th such read
// on (a disk that keeps failing) or at that read alone (a disk's bad
// moment). Every read of those files is counted, so that a test can fail
// them at points spread over all the reads an operation makes. The
// connections a test makes through another VFS by name (the export's own,
// backup::vfsName()) are not touched: that VFS must have been registered
// (its name asked for) before the first FailingReads, or it would wrap
// this one.
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sqlite3.h>

namespace testsupport {

class FailingReads {
public:
    enum class Kind {
        CountOnly, // no read fails
        FromThenOn, // the n-th read and every one after it fail
        ThatOneAlone, // only the n-th read fails
    };

    // Reads of main database files whose path holds one of `pathParts`,
    // failing as `kind` says from the `n`-th (counted from 1).
    FailingReads(const QStringList& pathParts, Kind kind, int n = 0)
    {
        State& s = state();
        {
            const QMutexLocker lock(&s.mutex);
            s.parts.clear();
            for (const QString& part : pathParts)
                s.parts << part.toUtf8();
        }
        s.kind = kind;
        s.failAt = n;
        s.reads = 0;
        s.failed = 0;
        sqlite3_vfs_register(vfs(), 1);
    }
    ~FailingReads()
    {
        State& s = state();
        s.kind = Kind::CountOnly;
        sqlite3_vfs_register(system(), 1);
    }
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    // The reads of those files so far, and how many of them failed.
    int reads() const { return state().reads; }
    int failed() const { return state().failed; }

private:
    struct State {
        QMutex mutex;
        QList<QByteArray> parts;
        std::atomic<Kind> kind{Kind::CountOnly};
        std::atomic<int> failAt{0};
        std::atomic<int> reads{0};
        std::atomic<int> failed{0};
    };
    static State& state()
    {
        static State s;
        return s;
    }

    // A file of the wrapping VFS: the system's own file lies right after it.
    struct File {
        sqlite3_file base;
        bool watched;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

    static sqlite3_vfs* system()
    {
        static sqlite3_vfs* unix = sqlite3_vfs_find("unix");
        return unix;
    }

    static int read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
    {
        auto* file = reinterpret_cast<File*>(f);
        if (file->watched) {
            State& s = state();
            const int n = ++s.reads;
            const Kind kind = s.kind;
            const bool fails =
                (kind == Kind::FromThenOn && n >= s.failAt) || (kind == Kind::ThatOneAlone && n == s.failAt);
            if (fails) {
                ++s.failed;
                errno = EIO;
                return SQLITE_IOERR_READ;
            }
        }
        sqlite3_file* real = file->real();
        return real->pMethods->xRead(real, buffer, amount, offset);
    }

    static const sqlite3_io_methods* methods(int version)
    {
        static sqlite3_io_methods wrapped = [] {
            sqlite3_io_methods m{};
            m.iVersion = 3;
            m.xClose = [](sqlite3_file* f) {
                sqlite3_file* real = realOf(f);
                return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
            };
            m.xRead = &read;
            m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
            };
            m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
                return realOf(f)->pMethods->xTruncate(realOf(f), size);
            };
            m.xSync = [](sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); };
            m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
                return realOf(f)->pMethods->xFileSize(realOf(f), size);
            };
            m.xLock = [](sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); };
            m.xUnlock = [](sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); };
            m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
                return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
            };
            m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
                return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
            };
            m.xSectorSize = [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); };
            m.xDeviceCharacteristics = [](sqlite3_file* f) {
                return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
            };
            m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return realOf(f)->pMethods->xShmMap(realOf(f), page, size, extend, out);
            };
            m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
                return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
            };
            m.xShmBarrier = [](sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); };
            m.xShmUnmap = [](sqlite3_file* f, int remove) { return realOf(f)->pMethods->xShmUnmap(realOf(f), remove); };
            // No memory map: every page is read through read().
            m.xFetch = [](sqlite3_file*, sqlite3_int64, int, void** out) {
                *out = nullptr;
                return SQLITE_OK;
            };
            m.xUnfetch = [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; };
            return m;
        }();
        static sqlite3_io_methods older = [] {
            sqlite3_io_methods m = wrapped;
            m.iVersion = 1;
            return m;
        }();
        return version >= 3 ? &wrapped : &older;
    }

    static sqlite3_vfs* vfs()
    {
        static sqlite3_vfs own = [] {
            sqlite3_vfs v = *system();
            v.zName = "mervato-test-failing-reads";
            v.szOsFile = int(sizeof(File)) + system()->szOsFile;
            v.pNext = nullptr;
            v.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
                auto* file = reinterpret_cast<File*>(f);
                std::memset(file, 0, sizeof(File));
                const int rc = system()->xOpen(system(), name, file->real(), flags, outFlags);
                if (rc != SQLITE_OK || !file->real()->pMethods) {
                    f->pMethods = nullptr;
                    return rc;
                }
                if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
                    State& s = state();
                    const QMutexLocker lock(&s.mutex);
                    const QByteArray path(name);
                    file->watched = std::any_of(s.parts.cbegin(), s.parts.cend(), [&path](const QByteArray& part) {
                        return !part.isEmpty() && path.contains(part);
                    });
                }
                f->pMethods = methods(file->real()->pMethods->iVersion);
                return rc;
            };
            return v;
        }();
        static const bool registered = (sqlite3_vfs_register(&own, 0), true);
        Q_UNUSED(registered);
        return &own;
    }
};

} // namespace testsupport
