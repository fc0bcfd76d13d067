#pragma once
// AppDatabase: the one SQLite connection of the program, living on its own
// worker thread.
//
//   AppDatabase db;                               // Documents/mervato.db.sqlite
//   QFuture<QList<Product>> f = db.run([](SQLite::Database& c) {
//       return db::select<Product>(c, u"is_deleted = 0"_s, {}, u"name"_s);
//   });
//   QFuture<qint64> g = db.transaction([=](SQLite::Database& c) {
//       const qint64 saleId = db::insert(c, sale);
//       for (auto line : lines) { line.saleId = saleId; db::insert(c, line); }
//       return saleId;                             // BEGIN IMMEDIATE ... COMMIT
//   });
//
// Jobs run one at a time on workerThread(): transactions (the writes) in
// the order they were handed in, ahead of any plain job still waiting (a
// sale never waits behind the reads that refresh the screens), and plain
// jobs in the order they were handed in.
// The file is opened (and created or upgraded) before the first job runs. A
// job's result comes back through the QFuture; whatever it throws comes back
// as the future's exception (SQLite errors as DatabaseError, worded by
// translateException as a failed opening, read or write), which
// QCoro::waitFor / co_await / QFuture::result() rethrow.
// If the file cannot be opened, created or upgraded, that error fails the
// first job and every later one. close() ends the connection and the thread;
// a closed AppDatabase is never opened again.
#include "data/database/companions.h"
#include "data/database/database_error.h"
#include "data/database/migrations.h"
#include "data/database/rows.h"
#include "data/database/table_info.h"
#include "data/database/table_ops.h"

#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <chrono>
#include <exception>
#include <memory>
#include <type_traits>

namespace mervato {

namespace detail {

// One unit of work for the worker: run with the open connection, or be told
// why there is none.
class DatabaseJob {
public:
    virtual ~DatabaseJob() = default;
    virtual void run(SQLite::Database& db) = 0;
    virtual void fail(std::exception_ptr error) = 0;
};

// SQLite::Exception becomes DatabaseError, said as a failure of `act` (the
// opening of the file at `databasePath`, a read of it or a write to it):
// when the file could not be written (SQLite says it is read-only, or could
// not open the journal beside it or write to it while the system refuses
// writes there), Kind::ReadOnly with the Arabic words of
// DatabaseError::failedText and the cause readOnlyCause sees (a read that
// SQLite answers read-only was a write); else Kind::Sqlite with SQLite's
// code, and as its text the same Arabic sentence with the cause when the
// system gave one (DatabaseError::sqliteCause: a full disk, another program
// holding the file past the wait, ...), or SQLite's own message for the
// program's own faults. Any other exception is passed on unchanged.
std::exception_ptr translateException(std::exception_ptr error, const QString& databasePath, DatabaseError::Act act);

template <class R, class F>
class PromiseJob final : public DatabaseJob {
public:
    // A job that writes is a transaction; any other job is said to read
    // (the typed writes say of their own failures that they were writes).
    PromiseJob(F&& job, DatabaseError::Act act)
        : m_job(std::move(job))
        , m_act(act)
    {
        m_promise.start();
    }
    QFuture<R> future() { return m_promise.future(); }

    void run(SQLite::Database& db) override
    {
        try {
            if constexpr (std::is_void_v<R>)
                m_job(db);
            else
                m_promise.addResult(m_job(db));
        } catch (...) {
            m_promise.setException(
                translateException(std::current_exception(), QString::fromStdString(db.getFilename()), m_act));
        }
        m_promise.finish();
    }
    void fail(std::exception_ptr error) override
    {
        m_promise.setException(error);
        m_promise.finish();
    }

private:
    F m_job;
    DatabaseError::Act m_act;
    QPromise<R> m_promise;
};

class DatabaseWorker;

} // namespace detail

class AppDatabase {
public:
    static constexpr int kSchemaVersion = migration::kSchemaVersion;
    static constexpr const char* kFileName = "mervato.db.sqlite";
    // How long the connection waits for another connection's lock before a
    // statement fails as busy.
    static constexpr int kBusyTimeoutMs = 10000;

    // The file "mervato.db.sqlite" in the user's Documents folder, resolved
    // when the connection opens (the folder is created when missing).
    AppDatabase();
    // An explicit file (tests, checks of a file to restore); its folder is
    // created when missing.
    explicit AppDatabase(const QString& filePath);
    // Closes and waits for the worker to end.
    ~AppDatabase();
    AppDatabase(const AppDatabase&) = delete;
    AppDatabase& operator=(const AppDatabase&) = delete;

    int schemaVersion() const { return kSchemaVersion; }
    // The full path of the database file, worked out again on every call.
    QString getDatabasePath() const;
    // Documents/mervato.db.sqlite ("" when the Documents folder is unknown).
    static QString defaultDatabasePath();
    // The folder of the Documents folder the product pictures are copied
    // into, which the products' rows name them in ("" when the Documents
    // folder is unknown).
    static constexpr const char* kImagesFolderName = "product_images";
    static QString productImagesFolder();

    // The eleven table descriptors in creation order.
    static const QList<const TableInfo*>& allTables() { return tables::all(); }
    static const QList<const TableInfo*>& allSchemaEntities() { return tables::all(); }

    // Runs job(SQLite::Database&) on the worker; the future carries its result.
    template <class F>
    auto run(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>&, SQLite::Database&>>
    {
        return submitJob(std::forward<F>(job), Order::Plain);
    }

    // As run(), inside BEGIN IMMEDIATE ... COMMIT, ahead of the plain jobs
    // still waiting; any exception rolls the whole job back and comes back
    // through the future.
    template <class F>
    auto transaction(F&& job) -> QFuture<std::invoke_result_t<std::decay_t<F>&, SQLite::Database&>>
    {
        using R = std::invoke_result_t<std::decay_t<F>&, SQLite::Database&>;
        return submitJob(
            [job = std::forward<F>(job)](SQLite::Database& db) mutable -> R {
                SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
                if constexpr (std::is_void_v<R>) {
                    job(db);
                    tx.commit();
                } else {
                    R result = job(db);
                    tx.commit();
                    return result;
                }
            },
            Order::Write);
    }

    // Opens the file now (creation or upgrade included); fails like any job
    // when the file cannot be opened.
    QFuture<void> open();
    // Ends the connection after the jobs already handed in, and the worker.
    // Later requests fail with DatabaseError (Kind::Closed).
    QFuture<void> close();
    bool isClosed() const;
    // Whether a job handed in waits for its turn (from any thread; a job
    // that runs long looks, to make way).
    bool hasWaitingJobs() const;

    // The thread every job runs on (exists from construction, started at the
    // first request).
    QThread* workerThread() const;
    // The thread on which the SQLite connection was opened; nullptr before.
    QThread* connectionThread() const;

    // SQLite's process-wide folder for temporary files, as set before the
    // first connection of the process ("" before).
    static QString sqliteTempDirectory();

    // How long every worker waits without a job, after some work, before it
    // gives the allocator's free memory back to the system (3 s).
    static void setIdleBeforeFreeMemoryRelease(std::chrono::milliseconds wait);

private:
    // Writes go ahead of the plain jobs waiting.
    enum class Order { Plain, Write };
    template <class F>
    auto submitJob(F&& job, Order order) -> QFuture<std::invoke_result_t<std::decay_t<F>&, SQLite::Database&>>
    {
        using R = std::invoke_result_t<std::decay_t<F>&, SQLite::Database&>;
        auto work = std::make_unique<detail::PromiseJob<R, std::decay_t<F>>>(
            std::forward<F>(job), order == Order::Write ? DatabaseError::Act::Write : DatabaseError::Act::Read);
        QFuture<R> future = work->future();
        submit(std::move(work), order);
        return future;
    }
    void submit(std::unique_ptr<detail::DatabaseJob> job, Order order = Order::Plain);

    QString m_explicitPath;
    std::unique_ptr<detail::DatabaseWorker> m_worker;
};

} // namespace mervato
