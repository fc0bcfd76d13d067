#pragma once
// A backup of the shop's file through SQLite's online backup: one
// consistent copy of every committed row, whatever the journal mode and
// whoever else writes meanwhile; never a byte copy of the live file.
// prepare() looks at the target (target.h) and makes the backup's empty
// file; step(), on the thread that owns the source connection, copies the
// next pages and never waits for a lock; finish(), off that thread, leaves
// the backup a single file in rollback-journal mode, checks it (check.h)
// and gives it the target's name. The target is replaced whole or left as
// it was. The steps in order, and what a kill leaves: docs/backups.md.
#include "core/utils/clock.h"
#include "services/backup/disk/shop_files.h"
#include "services/backup/result.h"
#include "services/backup/steps.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace SQLite {
class Backup;
class Database;
} // namespace SQLite

namespace mervato::backup {

class PendingTarget;

// How long a backup waits for another connection that holds the file
// locked: the time the file stays held, in all, counted from the moment the
// user asks. Each hold counts from the last moment the backup got through
// (the moment the user asked, for its first step) and the holds add up, so
// that a brief lock is waited out whenever it comes, and two long ones end
// the backup once they have held it this long together.
inline constexpr std::chrono::milliseconds kLockWait{30000};
// The pages one step copies: a few milliseconds of the connection's time.
inline constexpr int kStepPages = 1000;
// The restarts after which the rest is copied in one step.
inline constexpr int kRestartsBeforeOneStep = 3;

class DiskCalls;

struct Options {
    Check check = Check::AsARestoreTakesIt;
    // What the backup never writes over besides the shop's database.
    ShopFiles shopFiles;
    std::chrono::milliseconds lockWait = kLockWait;
    int stepPages = kStepPages;
    // The source connection's own busy timeout, set back after each step
    // (a step itself never waits).
    int sourceBusyTimeoutMs = 0;
    // When the user asked for the backup, and the clock the wait is counted
    // on (tests set their own).
    std::chrono::milliseconds askedAt = steadyElapsed();
    ElapsedClock now = steadyElapsed;
    // Tests: told after each step of FileStep, on the thread that takes it.
    std::function<void(FileStep)> afterFileStep;
    // The calls through which the backup's file reaches the disk (its
    // writeback, its sync, the older file's freeing: disk_calls.h); none:
    // the system's own (systemDisk()). Tests and benchmarks hand in theirs.
    std::shared_ptr<const DiskCalls> disk;
};

// One backup under way. Made by prepare(), copied by step() on the thread
// that owns the source, ended by finish() anywhere else once step() said
// Copied or Failed (or abandon() ended it).
class Backup {
public:
    // Looks at `target` against the shop's file at `shopPath` and makes the
    // backup's empty file. Any thread. A backup that cannot begin is failed
    // already (step() says Failed).
    static std::shared_ptr<Backup> prepare(const QString& shopPath, const QString& target, const Options& options);
    ~Backup();
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    enum class Progress {
        More, // pages are left: call again
        Locked, // another program holds the file: call again a little later
        Copied, // every page is in the backup: finish()
        Failed, // finish() says why
    };
    // Copies the next pages of `source`'s main database. On the thread that
    // owns `source`, between two of its jobs; the same `source` each time.
    Progress step(SQLite::Database& source);
    // Ends a backup still under way, on the thread that owns `source`
    // (before its connection closes); finish() then says it failed.
    void abandon(SQLite::Database& source);
    // Writes to disk the pages the steps so far have written and the disk
    // does not have yet (writeBack, database_files.h): between the steps,
    // or beside one, off the source's thread; never two calls at once. The
    // first error the disk gives fails the backup (the next step stops).
    void writeBack();
    // Checks the backup and gives it the target's name, or removes what it
    // made. Off the source's thread; once.
    Result finish();

    // The target as asked.
    const QString& target() const { return m_target; }

private:
    Backup();
    void fail(Result::Kind kind, const QString& reason, int sqliteCode = 0, int systemError = 0);
    Progress stepFailed(int rc);
    Result complete();
    int putOnTheDisk();

    QString m_target;
    QString m_shopPath;
    Options m_options;
    std::unique_ptr<PendingTarget> m_pendingTarget;
    std::unique_ptr<SQLite::Database> m_file; // the backup file's connection
    // The backup file, opened before its first write: its writeback and
    // its sync, which see every error of a write the system made from its
    // cache since (database_files.h).
    int m_fileFd = -1;
    // The first error the disk gave a writeback of the file (0: none), kept
    // for good: the system tells it only once.
    std::atomic<int> m_diskError = 0;
    // How far the copy's pass has come, in bytes of the file (set by the
    // steps; a restart begins a new pass at the first page), how far it had
    // come when writeBack() last looked (what the steps wrote since lies
    // beyond, but for the pages the file's connection held in its cache),
    // and whether a restart has written the first pages again since then.
    std::atomic<qint64> m_copiedTo = 0;
    qint64 m_lookedAt = 0;
    std::atomic<bool> m_restarted = false;
    int m_pageSize = 0; // 0 while unknown
    // SQLite's backup object, made and ended on the source's thread.
    std::unique_ptr<SQLite::Backup> m_copy;
    SQLite::Database* m_source = nullptr;
    bool m_started = false;
    bool m_copied = false;
    bool m_oneStep = false;
    // Set once the file has the target's name (FileStep::Renamed).
    std::shared_ptr<std::atomic<bool>> m_renamed = std::make_shared<std::atomic<bool>>(false);
    int m_pagesDone = 0;
    // The last moment the file let the backup through (or the user asked),
    // since when another program holds it (none while it does not), and how
    // long it held it before that, in all.
    std::chrono::milliseconds m_gotThrough{};
    std::optional<std::chrono::milliseconds> m_heldSince;
    std::chrono::milliseconds m_heldBefore{};
    Result m_result;
};

// Writes a backup of the main database of `source` (on the thread that
// owns it, between two of its transactions) to `target`, all at once.
Result write(SQLite::Database& source, const QString& target, const Options& options = {});
// The same from the database file at `databasePath`, on a read-only
// connection of its own (when no open connection is at hand).
Result writeFromFile(const QString& databasePath, const QString& target, const Options& options = {});

} // namespace mervato::backup
