#include "data/database/app_database.h"

#include "core/utils/whole_file.h"
#include "core/utils/write_causes.h"
#include "data/database/row_ids.h"
#include "platform/free_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QWaitCondition>
#include <SQLiteCpp/Exception.h>
#include <atomic>
#include <deque>
#include <mutex>
#include <sqlite3.h>

namespace mervato {

namespace detail {

std::exception_ptr translateException(std::exception_ptr error, const QString& databasePath, DatabaseError::Act act)
{
    using Act = DatabaseError::Act;
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception& e) {
        const int code = e.getErrorCode();
        if (databasePath.isEmpty())
            return std::make_exception_ptr(
                DatabaseError(DatabaseError::Kind::Sqlite, QString::fromUtf8(e.what()), code));
        // Only a write is answered that the file is read-only.
        const Act said = act == Act::Read && code == SQLITE_READONLY ? Act::Write : act;
        // A file read-only when it was opened answers READONLY; a folder
        // that refuses the journal, CANTOPEN; a file made read-only while
        // open, an I/O error of its write.
        const std::optional<QString> readOnly = DatabaseError::readOnlyCause(databasePath);
        if (code == SQLITE_READONLY || ((code == SQLITE_CANTOPEN || code == SQLITE_IOERR) && readOnly)) {
            return std::make_exception_ptr(DatabaseError(DatabaseError::Kind::ReadOnly, said, databasePath,
                                                         readOnly.value_or(causes::kUnknown), code));
        }
        // SQLite calls a file damaged (or no database) when its disk gives
        // it no page, or pages of nothing: a file that does not read whole
        // is the disk's failure, and a backup mends nothing of it.
        const int primary = code & 0xff;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            if (const int error = wholefile::readError(databasePath)) {
                return std::make_exception_ptr(DatabaseError(DatabaseError::Kind::Sqlite, said, databasePath,
                                                             causes::ofSystemError(error).value_or(causes::kDiskFailed),
                                                             SQLITE_IOERR));
            }
        }
        // A cause the system gives (a full disk, a file another program
        // holds, a file that is no database) is said in Arabic; the
        // program's own faults keep SQLite's words.
        if (const std::optional<QString> cause = DatabaseError::sqliteCause(code, databasePath)) {
            return std::make_exception_ptr(
                DatabaseError(DatabaseError::Kind::Sqlite, said, databasePath, *cause, code));
        }
        return std::make_exception_ptr(DatabaseError(DatabaseError::Kind::Sqlite, QString::fromUtf8(e.what()), code));
    } catch (...) {
        return std::current_exception();
    }
}

namespace {

std::once_flag g_tempDirectoryOnce;
// How long the worker waits without a job before the free memory goes back.
std::atomic<qint64> g_idleBeforeRelease{3000};

// SQLite's folder for temporary files is one setting for the whole process;
// it is set before the first connection and never again.
void setSqliteTempDirectoryOnce()
{
    std::call_once(g_tempDirectoryOnce, [] {
        const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        if (temp.isEmpty())
            return;
        sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(temp).toUtf8().constData());
    });
}

// A job that only makes sure the connection is open.
class NoopJob final : public DatabaseJob {
public:
    NoopJob() { m_promise.start(); }
    QFuture<void> future() { return m_promise.future(); }
    void run(SQLite::Database&) override { m_promise.finish(); }
    void fail(std::exception_ptr error) override
    {
        m_promise.setException(error);
        m_promise.finish();
    }

private:
    QPromise<void> m_promise;
};

} // namespace

// A thread of its own rather than a SerialQueue (core/utils/serial_queue.h):
// it schedules as well as queues (transactions go ahead of the plain jobs
// waiting), keeps the one connection it opened and its opening's failure,
// fails every job once closed, gives the free memory back after a pause, and
// is the QThread the start-up repairs tell connections apart by.
class DatabaseWorker final : public QThread {
public:
    explicit DatabaseWorker(QString explicitPath)
        : m_explicitPath(std::move(explicitPath))
    {
        setObjectName(QStringLiteral("mervato-db"));
    }

    ~DatabaseWorker() override { wait(); }

    // false when the worker is closed; the job is then failed by the caller.
    bool enqueue(std::unique_ptr<DatabaseJob>& job, bool write)
    {
        QMutexLocker lock(&m_mutex);
        if (m_closing)
            return false;
        (write ? m_writes : m_queue).push_back(std::move(job));
        if (!isRunning() && !m_started) {
            m_started = true;
            start();
        }
        m_wake.wakeOne();
        return true;
    }

    QFuture<void> close()
    {
        QMutexLocker lock(&m_mutex);
        if (m_closing)
            return m_closeFuture;
        m_closing = true;
        m_closePromise.start();
        m_closeFuture = m_closePromise.future();
        if (!m_started) {
            m_closePromise.finish(); // never opened: nothing to end
            return m_closeFuture;
        }
        m_wake.wakeOne();
        return m_closeFuture;
    }

    bool isClosing() const
    {
        QMutexLocker lock(&m_mutex);
        return m_closing;
    }

    bool hasWaitingJobs() const
    {
        QMutexLocker lock(&m_mutex);
        return !m_queue.empty() || !m_writes.empty();
    }

    QThread* connectionThread() const
    {
        QMutexLocker lock(&m_mutex);
        return m_connectionThread;
    }

protected:
    void run() override
    {
        for (;;) {
            std::unique_ptr<DatabaseJob> job;
            bool release = false;
            {
                QMutexLocker lock(&m_mutex);
                // Once the jobs have stopped coming for a while, what their
                // results left behind (read on this thread, freed by their
                // readers) goes back to the system, once per run of work.
                const auto idle = [this] { return m_queue.empty() && m_writes.empty(); };
                while (idle() && !m_closing && m_workedSinceRelease) {
                    if (!m_wake.wait(&m_mutex, QDeadlineTimer(g_idleBeforeRelease.load()))) {
                        release = idle() && !m_closing;
                        break;
                    }
                }
                if (!release) {
                    while (idle() && !m_closing)
                        m_wake.wait(&m_mutex);
                    if (idle())
                        break; // closing, every job handed in before close() has run
                    std::deque<std::unique_ptr<DatabaseJob>>& next = m_writes.empty() ? m_queue : m_writes;
                    job = std::move(next.front());
                    next.pop_front();
                }
            }
            if (release) {
                m_workedSinceRelease = false;
                platform::releaseFreeMemory();
                continue;
            }
            ensureOpen();
            if (m_openError)
                job->fail(m_openError);
            else
                job->run(*m_db);
            m_workedSinceRelease = true;
        }
        m_db.reset();
        QMutexLocker lock(&m_mutex);
        m_closePromise.finish();
    }

private:
    QString resolvePath() const
    {
        if (!m_explicitPath.isEmpty())
            return m_explicitPath;
        const QString path = AppDatabase::defaultDatabasePath();
        if (path.isEmpty()) {
            throw DatabaseError(DatabaseError::Kind::Path, DatabaseError::Act::Open,
                                QString::fromLatin1(AppDatabase::kFileName),
                                QStringLiteral("لم يُعرف مجلد المستندات الذي يُحفظ فيه الملف"));
        }
        return path;
    }

    void ensureOpen()
    {
        if (m_db || m_openError)
            return;
        QString path;
        try {
            setSqliteTempDirectoryOnce();
            path = QFileInfo(resolvePath()).absoluteFilePath();
            const QString folder = QFileInfo(path).absolutePath();
            if (!QDir().mkpath(folder)) {
                throw DatabaseError(
                    DatabaseError::Kind::Path, DatabaseError::Act::Open, path,
                    QStringLiteral("تعذر إنشاء المجلد %1 الذي يُحفظ فيه الملف").arg(causes::pathInText(folder)));
            }
            // Only this worker thread ever uses the connection, so SQLite's
            // own per-call locking (taken and released by every step and
            // every column read) is left out.
            auto db = std::make_unique<SQLite::Database>(
                path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
            // A reader on a connection of its own (the sales ledger's first
            // read) holds the file for a short read at a time: a commit
            // waits for it to end instead of failing.
            db->setBusyTimeout(AppDatabase::kBusyTimeoutMs);
            {
                QMutexLocker lock(&m_mutex);
                m_connectionThread = QThread::currentThread();
            }
            migration::migrate(*db);
            db::guardRowIds(*db);
            m_db = std::move(db);
        } catch (...) {
            m_openError = translateException(std::current_exception(), path, DatabaseError::Act::Open);
        }
    }

    const QString m_explicitPath;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    // The plain jobs and the transactions waiting, each in the order handed in.
    std::deque<std::unique_ptr<DatabaseJob>> m_queue;
    std::deque<std::unique_ptr<DatabaseJob>> m_writes;
    bool m_started = false;
    bool m_closing = false;
    QPromise<void> m_closePromise;
    QFuture<void> m_closeFuture;
    QThread* m_connectionThread = nullptr;
    // Touched only on the worker thread.
    std::unique_ptr<SQLite::Database> m_db;
    std::exception_ptr m_openError;
    // Jobs have run since the free memory was last given back (worker only).
    bool m_workedSinceRelease = false;
};

} // namespace detail

AppDatabase::AppDatabase()
    : m_worker(std::make_unique<detail::DatabaseWorker>(QString()))
{
}

AppDatabase::AppDatabase(const QString& filePath)
    : m_explicitPath(filePath)
    , m_worker(std::make_unique<detail::DatabaseWorker>(filePath))
{
}

AppDatabase::~AppDatabase()
{
    close();
    m_worker->wait();
}

QString AppDatabase::defaultDatabasePath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return QDir::cleanPath(documents + QLatin1Char('/') + QLatin1String(kFileName));
}

QString AppDatabase::productImagesFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return {};
    return QDir::cleanPath(documents + QLatin1Char('/') + QLatin1String(kImagesFolderName));
}

QString AppDatabase::getDatabasePath() const
{
    return m_explicitPath.isEmpty() ? defaultDatabasePath() : QFileInfo(m_explicitPath).absoluteFilePath();
}

void AppDatabase::submit(std::unique_ptr<detail::DatabaseJob> job, Order order)
{
    if (!m_worker->enqueue(job, order == Order::Write)) {
        job->fail(std::make_exception_ptr(
            DatabaseError(DatabaseError::Kind::Closed, QStringLiteral("The database connection is closed"))));
    }
}

QFuture<void> AppDatabase::open()
{
    auto job = std::make_unique<detail::NoopJob>();
    QFuture<void> future = job->future();
    submit(std::move(job), Order::Plain);
    return future;
}

QFuture<void> AppDatabase::close()
{
    return m_worker->close();
}

bool AppDatabase::isClosed() const
{
    return m_worker->isClosing();
}

bool AppDatabase::hasWaitingJobs() const
{
    return m_worker->hasWaitingJobs();
}

QThread* AppDatabase::workerThread() const
{
    return m_worker.get();
}

QThread* AppDatabase::connectionThread() const
{
    return m_worker->connectionThread();
}

QString AppDatabase::sqliteTempDirectory()
{
    return sqlite3_temp_directory ? QString::fromUtf8(sqlite3_temp_directory) : QString();
}

void AppDatabase::setIdleBeforeFreeMemoryRelease(std::chrono::milliseconds wait)
{
    detail::g_idleBeforeRelease = wait.count();
}

} // namespace mervato
