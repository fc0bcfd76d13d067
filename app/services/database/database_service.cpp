#include "database_service.h"

#include "core/utils/log_categories.h"
#include "core/utils/serial_queue.h"
#include "core/utils/whole_file.h"
#include "services/backup/backup_for_services.h"
#include "services/data/ledger_stamp.h"
#include "services/data/ops_common.h"
#include "services/data/sales_ledger.h"
#include "services/database/logged_read.h"
#include "services/database/write_job.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <SQLiteCpp/Database.h>
#include <atomic>
#include <sqlite3.h>

namespace mervato {

DatabaseService::DatabaseService(QString databasePath, QObject* parent)
    : QObject(parent)
    , m_path(std::move(databasePath))
    , m_sideReads(std::make_unique<SerialQueue>("mervato-side", lcData))
{
    m_backups = new backup::WorkerBackups(this);
    // What a restore ended by a kill left beside the file, settled before
    // the file is opened, so that the shop that opens is the right one.
    const QString path = m_path.isEmpty() ? AppDatabase::defaultDatabasePath() : m_path;
    if (!path.isEmpty())
        restore::settleRestoreLeftovers(path);
    // What exports ended by a kill left.
    backup::settleExportLeftovers();
    openDatabase();
}

namespace {
// The rows of each short read of the ledger on its own connection: some
// milliseconds of reading, the most a write on the worker waits behind it.
constexpr int kLedgerReadChunkRows = 8192;
// About how long the side connection waits for the worker's commit to end.
constexpr int kLockWaitMs = 10000;
} // namespace

// One whole read of the sales ledger on a read-only connection of its own.
// Its thread is made (and started) on the worker once the ledger notes
// writes; stop() ends it, after which none is started. Used on the service's
// thread but for start(), called by the worker.
struct DatabaseService::LedgerRead {
    QMutex mutex;
    bool stopped = false;
    // Looked at by the reading thread between its short reads.
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::unique_ptr<QThread> thread;
    QFuture<void> done;
    // Set when the service has taken the read's end (ledgerReadEnded).
    bool ended = false;
    // Whether the read could not be made or taken in (the figures then read
    // the ledger on the worker). Set by the reading thread and the worker,
    // which hold these two flags and never the read itself.
    std::shared_ptr<std::atomic<bool>> failed = std::make_shared<std::atomic<bool>>(false);

    LedgerRead() = default;
    LedgerRead(const LedgerRead&) = delete;
    LedgerRead& operator=(const LedgerRead&) = delete;
    ~LedgerRead() { stop(); }

    // On the worker: runs `read` on a thread of its own, unless stopped.
    template <class F>
    bool start(F&& read)
    {
        QMutexLocker lock(&mutex);
        if (stopped)
            return false;
        thread.reset(QThread::create(std::forward<F>(read)));
        thread->setObjectName(QStringLiteral("mervato-ledger-read"));
        thread->start(QThread::LowPriority);
        return true;
    }
    void stop()
    {
        {
            QMutexLocker lock(&mutex);
            stopped = true;
            *cancel = true;
        }
        // No thread is made once stopped is set.
        if (thread)
            thread->wait();
    }
};

DatabaseService::~DatabaseService()
{
    onClose();
}

void DatabaseService::stopLedgerRead()
{
    if (m_ledgerRead)
        m_ledgerRead->stop();
    m_ledgerRead.reset();
    m_readAgainFor = 0;
}

void DatabaseService::openDatabase()
{
    // A read of the old file's ledger ends before its connection closes.
    stopLedgerRead();
    // The old connection (after a restore) is closed before its ledger goes.
    m_db = m_path.isEmpty() ? std::make_unique<AppDatabase>() : std::make_unique<AppDatabase>(m_path);
    m_backups->useConnection(m_db.get());
    m_ledger = std::make_shared<dataops::SalesLedger>();
    m_ledger->setAfterWholeRead(m_afterLedgerRead);
    // The first job after the file opens: the indexes the reads (and the
    // start-up repairs, writes that go ahead of plain jobs) rely on.
    m_db->transaction([](SQLite::Database& c) { dataops::ensureQueryIndexes(c); });
    // A file of an older build loses the stamp it kept in its tables.
    m_db->transaction([](SQLite::Database& c) { dataops::dropRetiredLedgerStamp(c); });
    // Before any write of this session (transactions run in the order they
    // are handed in, ahead of plain jobs): the sales ledger notes every
    // write from here on, and keeps the file's stamp of this moment, under
    // which the copy the last close wrote still gives its content. It reads
    // the shop on readLedgerAhead() or on the first figures asked for.
    // Other programs' commits are looked for from the same moment on.
    m_otherCommits = std::make_shared<OtherCommits>();
    m_db->transaction([ledger = m_ledger, commits = m_otherCommits](SQLite::Database& c) {
        ledger->awaitContent(c);
        commits->seen = dataops::SalesLedger::dataVersion(c.getHandle());
    });
    watchShopFile();
}

// ---- commits of other programs ----------------------------------------------------------------

void DatabaseService::watchShopFile()
{
    delete m_fileWatch;
    m_fileWatch = new QFileSystemWatcher(this);
    connect(m_fileWatch, &QFileSystemWatcher::fileChanged, this, &DatabaseService::shopFileTouched);
    connect(m_fileWatch, &QFileSystemWatcher::directoryChanged, this, &DatabaseService::shopFileTouched);
    // Once the worker has opened (or made) the file.
    QPointer<QFileSystemWatcher> watch(m_fileWatch);
    const QString path = m_db->getDatabasePath();
    m_db->run([](SQLite::Database&) {}).then(this, [watch, path] {
        if (watch)
            watchPaths(*watch, path);
    });
}

void DatabaseService::watchPaths(QFileSystemWatcher& watch, const QString& path)
{
    // Every commit touches one of them, whatever the journal's kind: the
    // file itself, its rollback journal (made and deleted in the folder, or
    // truncated), or its write-ahead log. Those come and go: the folder
    // tells when, and they are watched again from there.
    QStringList wanted{QFileInfo(path).absolutePath()};
    for (const QString& file : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal")}) {
        if (QFileInfo::exists(file))
            wanted << file;
    }
    const QStringList watched = watch.files() + watch.directories();
    QStringList added;
    for (const QString& p : std::as_const(wanted)) {
        if (!watched.contains(p))
            added << p;
    }
    if (!added.isEmpty())
        watch.addPaths(added);
}

void DatabaseService::shopFileTouched()
{
    if (m_fileWatch)
        watchPaths(*m_fileWatch, m_db->getDatabasePath());
    if (m_db->isClosed())
        return;
    // One look at a time; whatever comes meanwhile gives one more after it.
    if (m_checkingCommits) {
        m_checkCommitsAgain = true;
        return;
    }
    checkOtherCommits();
}

QCoro::Task<> DatabaseService::checkOtherCommits()
{
    QPointer<DatabaseService> self(this);
    m_checkingCommits = true;
    m_checkCommitsAgain = false;
    struct Look {
        bool other = false; // another connection has committed since the last look
        bool readAgain = false; // and the ledger's content does not hold it
        quint64 ticket = 0; // the first read that holds it
    };
    Look look;
    try {
        // One PRAGMA on the worker: the program's own commits leave it as
        // it was, and cost nothing more.
        QFuture<Look> job =
            m_db->run([commits = m_otherCommits, ledger = m_ledger, after = m_afterCommitLook](SQLite::Database& c) {
                const std::optional<qint64> now = dataops::SalesLedger::dataVersion(c.getHandle());
                if (after)
                    after();
                if (!now || now == commits->seen)
                    return Look{};
                commits->seen = now;
                return Look{true, ledger->missedOtherCommits(c), ledger->readTicket(c)};
            });
        look = co_await job;
    } catch (...) {
        dataops::logOperationError("checkOtherCommits", std::current_exception());
    }
    if (!self)
        co_return;
    self->m_checkingCommits = false;
    if (look.other) {
        qCDebug(lcData) << "The shop's file was written by another program: its figures are read again";
        // Read again beside the worker before the figures ask for it.
        if (look.readAgain)
            self->readLedgerAgain(look.ticket);
        emit self->changedElsewhere();
    }
    if (self && self->m_checkCommitsAgain)
        self->checkOtherCommits();
}

void DatabaseService::readLedgerAhead()
{
    ledgerReady();
}

void DatabaseService::readLedgerAgain(quint64 ticket)
{
    // Not read yet: the first figures asked for read it.
    if (!m_ledgerRead)
        return;
    // One read at a time: what is asked for meanwhile is read by the next,
    // begun when this one ends, unless this one is the read asked for.
    if (!m_ledgerRead->ended) {
        m_readAgainFor = std::max(m_readAgainFor, ticket);
        return;
    }
    startLedgerRead();
}

void DatabaseService::setAfterLedgerRead(std::function<void()> hook)
{
    m_afterLedgerRead = hook;
    m_db->run([ledger = m_ledger, hook](SQLite::Database&) { ledger->setAfterWholeRead(hook); }).waitForFinished();
}

QFuture<void> DatabaseService::ledgerReady()
{
    if (!m_ledgerRead)
        startLedgerRead();
    return m_ledgerRead->done;
}

void DatabaseService::ledgerReadEnded(const std::shared_ptr<LedgerRead>& read, bool missedOtherCommits, quint64 number)
{
    // A read of a file closed since (a restore) ends with nothing to follow.
    if (read != m_ledgerRead)
        return;
    read->ended = true;
    const bool wanted = m_readAgainFor > number;
    m_readAgainFor = 0;
    // Another program committed while it read, or a read begun later was
    // asked for meanwhile: one more read takes in all of it.
    if ((missedOtherCommits || wanted) && !*read->failed)
        startLedgerRead();
}

bool DatabaseService::ledgerReadFailed(const LedgerRead& read)
{
    return *read.failed;
}

void DatabaseService::startLedgerRead()
{
    auto read = std::make_shared<LedgerRead>();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    read->done = promise->future();
    m_ledgerRead = read;
    m_readAgainFor = 0;
    AppDatabase* database = m_db.get();
    // The file the worker opened; this side connection opens the same.
    const std::string path = QFileInfo(m_db->getDatabasePath()).absoluteFilePath().toStdString();
    const QString copyPath = ledgerCopyPath();
    // However the read ends (a closed worker, a service gone included), on
    // whichever thread lets go of it last: the service is told (on its own
    // thread, first) and then the waiters are settled, so that the next
    // read, if one is wanted, has begun before they look again.
    struct Settle {
        Settle(QPointer<DatabaseService> s, std::weak_ptr<LedgerRead> r, std::shared_ptr<QPromise<void>> p)
            : service(std::move(s))
            , read(std::move(r))
            , promise(std::move(p))
        {
        }
        Settle(const Settle&) = delete;
        Settle& operator=(const Settle&) = delete;
        ~Settle()
        {
            if (QObject* context = service.data()) {
                QMetaObject::invokeMethod(
                    context,
                    [service = service, read = read, missed = bool(missedOtherCommits), number = quint64(number)] {
                        const std::shared_ptr<LedgerRead> ended = read.lock();
                        if (service && ended)
                            service->ledgerReadEnded(ended, missed, number);
                    },
                    Qt::QueuedConnection);
            }
            promise->finish();
        }
        QPointer<DatabaseService> service;
        std::weak_ptr<LedgerRead> read;
        std::shared_ptr<QPromise<void>> promise;
        // Set on the worker.
        std::atomic<bool> missedOtherCommits{false};
        // The number of the read (SalesLedger::readTicket), or of the
        // content held when none was needed.
        std::atomic<quint64> number{0};
    };
    auto settle = std::make_shared<Settle>(QPointer<DatabaseService>(this), read, promise);
    std::function<void()> after = m_afterLedgerRead;
    // The worker's ledger notes writes (since the opening, or from now on),
    // so that none made while the other connection reads is missed; the
    // read is started from there, from the ledger's copy when it carries the
    // file's stamp of the moment the noting began, else from the tables. Its
    // content goes back to the worker as a job, which applies the writes
    // noted since. A content held meanwhile goes on serving the figures
    // that do not wait for this read.
    m_db->run([ledger = m_ledger, weak = std::weak_ptr<LedgerRead>(read), cancel = read->cancel, failed = read->failed,
               settle, database, path, copyPath, after](SQLite::Database& c) mutable {
        const bool needed = ledger->awaitContent(c);
        settle->number = needed ? ledger->awaitedRead() : ledger->heldRead();
        if (!needed)
            return; // in step with the file already
        std::optional<dataops::LedgerStamp> stamp;
        try {
            stamp = ledger->copyStampToTake(c);
        } catch (...) {
            dataops::logOperationError("readLedgerAhead", std::current_exception());
        }
        const std::shared_ptr<LedgerRead> read = weak.lock();
        if (!read)
            return;
        read->start(
            [ledger, cancel, failed, held = std::move(settle), database, path, copyPath, stamp, after]() mutable {
                // Let go when this ends, not when the thread object goes.
                auto settle = std::move(held);
                auto content = std::make_shared<dataops::SalesLedger>();
                content->setAfterWholeRead(after);
                bool complete = stamp && !*cancel && content->loadCopy(copyPath, *stamp);
                if (!complete && !*cancel) {
                    try {
                        const std::unique_ptr<SQLite::Database> side = openReadOnly(path);
                        complete = content->readAllFrom(*side, kLedgerReadChunkRows, *cancel);
                    } catch (...) {
                        // The worker reads it itself when the ledger is next used.
                        dataops::logOperationError("readLedgerAhead", std::current_exception());
                        *failed = true;
                    }
                }
                if (!complete)
                    return;
                database->run([ledger, content, settle, failed](SQLite::Database& worker) mutable {
                    try {
                        ledger->adopt(*content, worker);
                        settle->missedOtherCommits = ledger->missedOtherCommits(worker);
                    } catch (...) {
                        dataops::logOperationError("readLedgerAhead", std::current_exception());
                        *failed = true;
                    }
                    // The content left behind (the one held before) is let go
                    // off the worker.
                    QThreadPool::globalInstance()->start([dropped = std::move(content)]() mutable { dropped.reset(); });
                    settle.reset();
                });
            });
    });
}

std::unique_ptr<SQLite::Database> DatabaseService::openReadOnly(const std::string& path)
{
    auto side = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
    // While the worker commits, a read tries again every half millisecond
    // (SQLite's own wait grows to 100 ms a try, and sales written one after
    // another would keep it out for long).
    sqlite3_busy_handler(
        side->getHandle(), [](void*, int tries) { return tries < kLockWaitMs * 2 ? (QThread::usleep(500), 1) : 0; },
        nullptr);
    return side;
}

void DatabaseService::onInit()
{
    m_db->open();
    autoLinkProductsToSuppliers();
    fixSupplierBalancesAndDuplicatePurchaseTxs();
}

QString DatabaseService::ledgerCopyPath() const
{
    return m_db->getDatabasePath() + QStringLiteral(".ledger");
}

QFuture<DatabaseService::LedgerReads> DatabaseService::ledgerReads()
{
    return m_db->run([ledger = m_ledger](SQLite::Database&) {
        return LedgerReads{ledger->fullReads(), ledger->copyLoads()};
    });
}

QFuture<bool> DatabaseService::saveLedgerCopy()
{
    return m_db->run([ledger = m_ledger, copyPath = ledgerCopyPath()](SQLite::Database& c) {
        try {
            // Only a ledger read (or taken from a copy) and followed on this
            // connection since, with nothing written by another one: checked
            // in the same read as the file's stamp, so that no commit of
            // another connection falls between them.
            const std::optional<dataops::LedgerStamp> stamp =
                inOneRead(c, [&]() -> std::optional<dataops::LedgerStamp> {
                    if (!ledger->inStepForCopy(c))
                        return std::nullopt;
                    ledger->bringUpToDate(c);
                    if (!ledger->inStepForCopy(c))
                        return std::nullopt;
                    return dataops::readLedgerStamp(c);
                });
            if (!stamp)
                return false; // a copy left from before is checked at the next opening
            if (ledger->takenFromCopy() && *ledger->takenFromCopy() == *stamp)
                return true; // the copy describes the file still
            if (ledger->saveCopy(copyPath, *stamp))
                return true;
            QFile::remove(copyPath);
        } catch (...) {
            dataops::logOperationError("saveLedgerCopy", std::current_exception());
        }
        return false;
    });
}

void DatabaseService::onClose()
{
    // Closing writes beside the file: nothing more is looked for.
    delete m_fileWatch;
    m_fileWatch = nullptr;
    stopLedgerRead();
    m_sideReads->waitForIdle();
    if (m_db && !m_db->isClosed()) {
        m_backups->endAll();
        // The ledger's copy, so that the next opening need not read every line.
        try {
            saveLedgerCopy().waitForFinished();
        } catch (const std::exception&) {
            // The worker could not take the job (the file never opened).
        }
        m_db->close().waitForFinished();
    }
}

QFuture<void> DatabaseService::ready()
{
    return m_db->open();
}

QFuture<void> DatabaseService::flush()
{
    return m_db->run([](SQLite::Database&) {});
}

QFuture<void> DatabaseService::closeConnection()
{
    m_backups->endAll();
    return m_db->close();
}

QCoro::Task<backup::Result> DatabaseService::takeBackup(QString target, backup::Check check, backup::ShopFiles others)
{
    backup::Options options;
    options.check = check;
    options.shopFiles = std::move(others);
    options.sourceBusyTimeoutMs = AppDatabase::kBusyTimeoutMs;
    return m_backups->take(m_db->getDatabasePath(), std::move(target), options);
}

QCoro::Task<WriteResult<void>> DatabaseService::copyDatabaseFileTo(QString target, UnreadableShop unreadable,
                                                                   backup::Check check)
{
    const QString source = m_db->getDatabasePath();
    QCoro::Task<backup::Result> taking = takeBackup(target, check);
    const backup::Result taken = co_await taking;
    if (taken.isDone())
        co_return WriteResult<void>::done();
    if (taken.kind == backup::Result::Kind::Unreadable && unreadable == UnreadableShop::CopyAsItIs) {
        qCDebug(lcBackup).noquote()
            << QStringLiteral("The shop does not read whole (%1): copied as it is").arg(taken.reason);
        // Only for a file SQLite cannot read whole, which no connection writes to.
        QFuture<std::optional<QString>> copying = QtConcurrent::run(&wholefile::copyReplacing, source, target);
        const std::optional<QString> failed = co_await copying;
        co_return failed ? WriteResult<void>::failed(*failed) : WriteResult<void>::done();
    }
    co_return WriteResult<void>::failed(taken.reason);
}

QCoro::Task<QString> DatabaseService::getDatabasePath()
{
    co_return m_db->getDatabasePath();
}

std::optional<QString> DatabaseService::cannotWriteText() const
{
    const QString path = m_db->getDatabasePath();
    if (!DatabaseError::readOnlyCause(path))
        return std::nullopt;
    return DatabaseError::cannotWriteText(path);
}

QCoro::Task<> DatabaseService::reInitDatabase()
{
    try {
        co_await closeConnection();
    } catch (const std::exception& e) {
        qCDebug(lcData).noquote()
            << QStringLiteral("Note during db.close in reInitDatabase: %1").arg(QString::fromUtf8(e.what()));
    }
    openDatabase();
    co_await m_db->open();
    co_await fixSupplierBalancesAndDuplicatePurchaseTxs();
}

QCoro::Task<WriteResult<void>> DatabaseService::resetAllData()
{
    return writeResultOf(m_db->transaction([ledger = m_ledger](SQLite::Database& c) {
        c.exec("PRAGMA foreign_keys = OFF");
        for (const TableInfo* table : AppDatabase::allSchemaEntities()) {
            if (table->actualTableName() != QLatin1String("system_settings"))
                db::deleteWhere(c, *table);
        }
        c.exec("DELETE FROM sqlite_sequence");
        c.exec("PRAGMA foreign_keys = ON");
        // Tables emptied in one statement bypass the ledger's change hook.
        ledger->invalidate();
    }));
}

} // namespace mervato
