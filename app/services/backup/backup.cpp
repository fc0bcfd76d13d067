#include "services/backup/backup.h"

#include "core/utils/log_categories.h"
#include "core/utils/whole_file.h"
#include "services/backup/check.h"
#include "services/backup/disk/database_files.h"
#include "services/backup/disk/disk_calls.h"
#include "services/backup/disk/marked_file.h"
#include "services/backup/sqlite_file.h"
#include "services/backup/target.h"

#include <QFileInfo>
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace mervato::backup {

namespace {

// What the backup file's connection may keep of its pages before it writes
// them to the file: twice SQLite's cache of 2,000 KiB.
constexpr qint64 kFileCacheBytes = 4 << 20;

QString errorOf(SQLite::Database& db)
{
    return QString::fromUtf8(sqlite3_errmsg(db.getHandle()));
}

// A backup that a write of its file to the disk failed.
QString diskFailed(int error)
{
    return QStringLiteral("the disk failed a write of the backup: %1").arg(systemWords(error));
}

bool isBusy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

Backup::Backup() = default;

std::shared_ptr<Backup> Backup::prepare(const QString& shopPath, const QString& target, const Options& options)
{
    std::shared_ptr<Backup> backup(new Backup());
    backup->m_options = options;
    if (!backup->m_options.disk)
        backup->m_options.disk = systemDisk();
    backup->m_gotThrough = options.askedAt;
    backup->m_shopPath = QFileInfo(shopPath).absoluteFilePath();
    backup->m_target = QFileInfo(target).absoluteFilePath();

    // What stands at the target's name: never the shop itself, never
    // anything but a regular file.
    if (Result refused = mayReplace(backup->m_shopPath, backup->m_target, options.shopFiles); !refused.isDone()) {
        backup->m_result = refused;
        return backup;
    }
    // Whether the file took the target's name: once it did, a failure may
    // have replaced the older file there.
    auto pending = std::make_unique<PendingTarget>(
        backup->m_target,
        [renamed = backup->m_renamed, hook = options.afterFileStep](FileStep step) {
            if (step == FileStep::Renamed)
                *renamed = true;
            if (hook)
                hook(step);
        },
        options.shopFiles);
    if (Result made = pending->make(); !made.isDone()) {
        backup->m_result = made;
        return backup;
    }
    backup->m_pendingTarget = std::move(pending);
    backup->m_pendingTarget->useDisk(backup->m_options.disk);
    try {
        // Through the VFS that keeps the file's mark in it (marked_file.h).
        backup->m_file = std::make_unique<SQLite::Database>(
            nativePath(backup->m_pendingTarget->file()), SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX, 0, vfsName());
        // The steps run on the worker: none of them waits for the disk.
        // What they write goes to the disk as the copy goes (writeBack(),
        // off the worker), and the whole file is synced once, off the
        // worker, before it takes any name the user sees
        // (PendingTarget::takeTargetName).
        backup->m_file->exec("PRAGMA synchronous = OFF");
        backup->m_fileFd = ::open(encoded(backup->m_pendingTarget->file()).constData(), O_RDONLY | O_CLOEXEC);
        if (backup->m_fileFd < 0) {
            const int error = errno;
            backup->fail(Result::Kind::NotWritten,
                         QStringLiteral("the backup's file could not be opened: %1").arg(systemWords(error)), 0, error);
            return backup;
        }
    } catch (const SQLite::Exception& e) {
        backup->fail(Result::Kind::NotWritten, QString::fromUtf8(e.what()), e.getErrorCode());
        return backup;
    }
    if (options.afterFileStep)
        options.afterFileStep(FileStep::Made);
    return backup;
}

Backup::~Backup()
{
    if (m_fileFd >= 0)
        ::close(m_fileFd);
    // SQLite's backup object still under way belongs to the source's
    // thread: it is left as it is rather than ended from here (finish() and
    // abandon() end it where it may be ended), and so is the backup file's
    // connection it writes through.
    if (m_copy) {
        (void)m_copy.release();
        (void)m_file.release();
    }
}

void Backup::fail(Result::Kind kind, const QString& reason, int sqliteCode, int systemError)
{
    if (!m_result.isDone())
        return; // the first cause stands
    const int restarts = m_result.restarts;
    m_result = Result::failed(kind, reason, sqliteCode, systemError);
    m_result.restarts = restarts;
}

Backup::Progress Backup::step(SQLite::Database& source)
{
    if (!m_result.isDone())
        return Progress::Failed;
    if (m_copied)
        return Progress::Copied;
    // A disk that failed a write of the backup: nothing more is copied onto it.
    if (const int error = m_diskError.load()) {
        if (m_copy && &source == m_source)
            m_copy.reset();
        fail(Result::Kind::NotWritten, diskFailed(error), 0, error);
        return Progress::Failed;
    }
    if (!m_started) {
        m_started = true;
        m_source = &source;
        try {
            m_pageSize = source.execAndGet("PRAGMA page_size").getInt();
        } catch (const SQLite::Exception&) {
            // Unknown: the writeback looks at the whole file each time.
        }
        try {
            m_copy = std::make_unique<SQLite::Backup>(*m_file, "main", source, "main");
        } catch (const SQLite::Exception& e) {
            fail(Result::Kind::NotWritten, QString::fromUtf8(e.what()), e.getErrorCode(),
                 sqlite3_system_errno(m_file->getHandle()));
            return Progress::Failed;
        }
    }
    if (&source != m_source) {
        // The connection the backup began on is gone: SQLite's backup object
        // cannot be ended safely any more, and is left.
        (void)m_copy.release();
        (void)m_file.release();
        fail(Result::Kind::NotWritten, QStringLiteral("the shop's connection changed during the backup"));
        return Progress::Failed;
    }

    // The step never waits for another program's lock: the caller tries
    // again, up to the wait, and the connection takes other jobs meanwhile.
    sqlite3_busy_timeout(source.getHandle(), 0);
    const int before = m_pagesDone;
    int rc = SQLITE_OK;
    try {
        rc = m_copy->executeStep(m_oneStep ? -1 : std::max(1, m_options.stepPages));
    } catch (const SQLite::Exception& e) {
        rc = e.getErrorCode();
    }
    const int remaining = m_copy->getRemainingPageCount();
    const int total = m_copy->getTotalPageCount();
    if (m_options.sourceBusyTimeoutMs > 0)
        sqlite3_busy_timeout(source.getHandle(), m_options.sourceBusyTimeoutMs);

    if (!isBusy(rc)) {
        m_gotThrough = m_options.now();
        if (m_heldSince)
            m_heldBefore += m_gotThrough - *m_heldSince;
        m_heldSince.reset();
    }
    if (rc == SQLITE_OK) {
        // Another program's commit makes SQLite copy from the first page
        // again (the source's own writes are carried into the backup).
        m_pagesDone = total - remaining;
        m_copiedTo = qint64(m_pagesDone) * m_pageSize;
        if (before > 0 && m_pagesDone <= before) {
            m_restarted = true;
            ++m_result.restarts;
            if (m_result.restarts >= kRestartsBeforeOneStep)
                m_oneStep = true;
        }
        return Progress::More;
    }
    if (rc == SQLITE_DONE) {
        m_copy.reset();
        const int code = sqlite3_errcode(m_file->getHandle());
        if (code != SQLITE_OK && code != SQLITE_DONE) {
            fail(Result::Kind::NotWritten, errorOf(*m_file), code, sqlite3_system_errno(m_file->getHandle()));
            return Progress::Failed;
        }
        m_copied = true;
        return Progress::Copied;
    }
    if (isBusy(rc)) {
        // Held since the backup last got through, as far as it can tell
        // (other jobs of the worker may have waited on the same lock before
        // this step ran), after the earlier holds: the wait is for them all.
        if (!m_heldSince)
            m_heldSince = m_gotThrough;
        if (m_heldBefore + (m_options.now() - *m_heldSince) < m_options.lockWait)
            return Progress::Locked;
    }
    return stepFailed(rc);
}

// Ends the copy on a step's answer `rc` that neither went on nor may wait
// longer, failing the backup with its cause.
Backup::Progress Backup::stepFailed(int rc)
{
    const int systemError = sqlite3_system_errno(m_file->getHandle());
    const QString why = QString::fromUtf8(sqlite3_errstr(rc));
    m_copy.reset();
    // SQLite tells a read of the shop that failed as the backup's error (or
    // the shop as damaged): a shop that does not read whole is its disk's
    // failure, the shop's.
    const bool shopsDisk =
        !isBusy(rc) && (meansUnreadable(rc) || (rc & 0xff) == SQLITE_IOERR) && wholefile::readError(m_shopPath) != 0;
    if (isBusy(rc))
        fail(Result::Kind::Busy, why, rc);
    else if (shopsDisk)
        fail(Result::Kind::Unreadable, why, SQLITE_IOERR);
    else if (meansUnreadable(rc))
        fail(Result::Kind::Unreadable, why, rc);
    else
        fail(Result::Kind::NotWritten, why, rc, systemError);
    return Progress::Failed;
}

void Backup::writeBack()
{
    if (m_fileFd < 0 || m_diskError.load() != 0)
        return;
    // A restart writes the file again from its first page; the steps
    // meanwhile write beyond where the copy had come when this last looked.
    const bool restarted = m_restarted.exchange(false);
    const qint64 reached = m_copiedTo.load();
    // The backup file's connection keeps the last pages a step wrote in its
    // cache until it spills them (or commits, at the last step): they are
    // looked at again.
    const qint64 from = restarted ? 0 : std::max<qint64>(0, m_lookedAt - kFileCacheBytes);
    if (const int error = m_options.disk->writeBack(m_fileFd, from)) {
        // The system counts it as seen now: no later sync would tell it.
        int none = 0;
        m_diskError.compare_exchange_strong(none, error);
        return;
    }
    m_lookedAt = reached;
}

int Backup::putOnTheDisk()
{
    if (const int error = m_diskError.load())
        return error;
    // Through the descriptor open since before the first write: its sync
    // tells every error of a write from the cache since then that the
    // writeback has not already told, whoever else saw it first. With the
    // errors the writeback kept, that is every write the disk did not take
    // (the check, which reads from the cache, cannot tell them). Reading
    // the file back from the disk instead would double the check's time
    // and hold a sale's commit behind its reads.
    return m_options.disk->sync(m_fileFd);
}

void Backup::abandon(SQLite::Database& source)
{
    // A backup whose steps have ended is finished elsewhere meanwhile.
    if (m_copied || !m_result.isDone())
        return;
    if (m_copy && &source == m_source)
        m_copy.reset();
    fail(Result::Kind::NotWritten, QStringLiteral("the shop's connection closed during the backup"));
}

Result Backup::finish()
{
    if (m_result.isDone() && !m_copied)
        fail(Result::Kind::NotWritten, QStringLiteral("the backup was not copied"));
    const int restarts = m_result.restarts;
    if (m_result.isDone()) {
        m_result = complete();
    } else if (m_result.kind == Result::Kind::NotWritten && m_pendingTarget) {
        // A copy that could not write where its file lies (a disk error) is
        // judged by what became of that place, when it changed meanwhile.
        if (Result lost = m_pendingTarget->stillInPlace(); !lost.isDone())
            m_result = lost;
    }
    m_result.restarts = restarts;
    if (!m_copy)
        m_file.reset();
    m_pendingTarget.reset();
    if (!m_result.isDone())
        qCDebug(lcBackup).noquote()
            << QStringLiteral("Backup of the shop to %1 failed: %2").arg(m_target, m_result.reason);
    else if (m_result.restarts > 0)
        qCDebug(lcBackup).noquote() << QStringLiteral("Backup of the shop to %1: started again %2 times by another "
                                                      "program's commits")
                                           .arg(m_target)
                                           .arg(m_result.restarts);
    return m_result;
}

Result Backup::complete()
{
    Result result = m_result;
    sqlite3* file = m_file->getHandle();

    // The backup of a file kept in write-ahead-log mode says so in its
    // header: it is brought back to a rollback journal, one file alone.
    const FirstValue mode = firstValue(file, "PRAGMA journal_mode = DELETE");
    if (mode.code != SQLITE_OK || mode.text.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        return Result::failed(Result::Kind::NotWritten,
                              mode.code != SQLITE_OK ? errorOf(*m_file)
                                                     : QStringLiteral("journal mode %1").arg(mode.text),
                              mode.code, sqlite3_system_errno(file));
    m_file.reset();
    if (const int error = putOnTheDisk())
        return Result::failed(Result::Kind::NotWritten, diskFailed(error), 0, error);
    if (m_options.afterFileStep)
        m_options.afterFileStep(FileStep::Synced);
    const Result checked =
        checkFile(m_options.check, m_pendingTarget->file(), m_pendingTarget->workFolder(), *m_options.disk);
    // A file read where it no longer lies (its folder unmounted or covered
    // meanwhile) is judged by that, not by what the check made of it.
    if (Result lost = m_pendingTarget->stillInPlace(); !lost.isDone())
        return lost;
    if (!checked.isDone())
        return checked;
    if (m_options.afterFileStep)
        m_options.afterFileStep(FileStep::Checked);

    if (Result failed = m_pendingTarget->takeTargetName(m_shopPath); !failed.isDone()) {
        if (*m_renamed && failed.found == Result::Found::Nothing)
            failed.found = Result::Found::RenamedNotSynced;
        return failed;
    }
    return result;
}

// ---- all at once ------------------------------------------------------------------

Result write(SQLite::Database& source, const QString& target, const Options& options)
{
    const std::shared_ptr<Backup> backup =
        Backup::prepare(QString::fromStdString(source.getFilename()), target, options);
    for (;;) {
        const Backup::Progress progress = backup->step(source);
        if (progress == Backup::Progress::Locked)
            sqlite3_sleep(5);
        else if (progress != Backup::Progress::More)
            break;
        backup->writeBack();
    }
    backup->writeBack();
    return backup->finish();
}

Result writeFromFile(const QString& databasePath, const QString& target, const Options& options)
{
    if (!QFileInfo(databasePath).isFile())
        return Result::failed(Result::Kind::Unreadable, QStringLiteral("%1 does not exist").arg(databasePath),
                              SQLITE_CANTOPEN);
    try {
        SQLite::Database source(nativePath(databasePath), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
        Options own = options;
        own.sourceBusyTimeoutMs = 0;
        return write(source, target, own);
    } catch (const SQLite::Exception& e) {
        const int rc = e.getErrorCode();
        return Result::failed(isBusy(rc) ? Result::Kind::Busy : Result::Kind::Unreadable, QString::fromUtf8(e.what()),
                              rc);
    }
}

} // namespace mervato::backup
