#pragma once
// A backup of the shop's file taken through SQLite: one consistent picture
// of every committed row, whatever the file's journal mode (a write-ahead
// log's commits included) and whoever else writes to it meanwhile. Never a
// byte copy of the live file, which another program's commit can tear.
//
// A backup goes in three parts:
// - prepare(): the target is looked at (never the shop's own file or a
//   SQLite file beside it, never over anything but a regular file) and the
//   picture's file is made in a work folder of the program's own
//   (workRoot()), on the target's file system when that folder is, else
//   beside the target under a hidden name (isPartName) that the work folder's
//   record names;
// - step(), on the thread that owns the shop's connection: SQLite's online
//   backup copies the pages, a few at a time, so that the connection takes
//   other jobs between the steps (its own writes meanwhile are carried into
//   the picture by SQLite). Another program's commit makes SQLite start the
//   copy again; after a few such restarts the rest is copied in one step. A
//   step never waits for a lock: while another program holds the file it
//   says so, and the caller tries again, up to the wait;
// - finish(), away from that thread: the picture is left in rollback-journal
//   mode (a single file), checked (it reads back whole, and the program's
//   own restore takes it: restore::rebuild), the target's old side files
//   are removed and only then does the picture take the target's name, in
//   one rename. The target is replaced whole or left as it was, and at no
//   moment does the new file stand beside a journal or log of the old one.
//
// A backup cut short by a kill leaves its work folder, which the next start
// removes with what it names (settleLeftovers).
#include "services/restore_rebuild.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_backup;

namespace mervato::shopbackup {

struct Result {
    enum class Kind {
        Done,
        // The source is not a sound database (not SQLite, damaged pages):
        // SQLite cannot read a whole picture of it.
        Unreadable,
        // Another connection kept the file locked for longer than the wait.
        Busy,
        // The picture could not be written where asked.
        NotWritten,
        // The target is the shop's own file (by any path or link) or one of
        // the files SQLite keeps beside it.
        LiveShop,
        // Something that is not a regular file (a folder, a device, a pipe,
        // a socket) stands at the target's name.
        NotAFile,
        // The program's own restore would not take the picture back
        // (refusal says why).
        Refused,
    };
    Kind kind = Kind::Done;
    QString reason; // SQLite's or the system's words, for the debug line; empty when done
    int sqliteCode = 0; // the SQLite result behind Unreadable and Busy
    int systemError = 0; // the system's error number behind NotWritten, when known
    std::optional<restore::Refusal> refusal; // for Refused
    // How often another program's commit made the copy start again.
    int restarts = 0;

    bool isDone() const { return kind == Kind::Done; }
};

// How a picture is checked before it takes the target's name.
enum class Check {
    // It reads back whole (SQLite's quick check): the safety copy a
    // restore keeps of the shop it replaces, whose only use is to be put
    // back as it was.
    Whole,
    // The program's own restore takes it back (which reads it whole too):
    // every backup the user keeps.
    AsARestoreTakesIt,
};

// How long a backup waits, in all, for other connections' locks to let it
// read the file, from the first lock it meets.
inline constexpr std::chrono::milliseconds kLockWait{30000};
// The pages one step copies: a few milliseconds of the connection's time.
inline constexpr int kStepPages = 1000;
// The restarts after which the rest is copied in one step.
inline constexpr int kRestartsBeforeOneStep = 3;

struct Options {
    Check check = Check::AsARestoreTakesIt;
    std::chrono::milliseconds lockWait = kLockWait;
    int stepPages = kStepPages;
    // The source connection's own busy timeout, set back after each step
    // (a step itself never waits).
    int sourceBusyTimeoutMs = 0;
};

// One backup under way. Made by prepare(), copied by step() on the thread
// that owns the source, ended by finish() anywhere else once step() said
// Copied or Failed (or abandon() ended it).
class Copy {
public:
    // Looks at `target` against the shop's file at `shopPath` and makes the
    // picture's empty file. Any thread. A copy that cannot begin is failed
    // already (step() says Failed).
    static std::shared_ptr<Copy> prepare(const QString& shopPath, const QString& target, const Options& options);
    ~Copy();
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    enum class Progress {
        More, // pages are left: call again
        Locked, // another program holds the file: call again a little later
        Copied, // every page is in the picture: finish()
        Failed, // finish() says why
    };
    // Copies the next pages of `source`'s main database. On the thread that
    // owns `source`, between two of its jobs; the same `source` each time.
    Progress step(sqlite3* source);
    // Ends a copy still under way, on the thread that owns `source` (before
    // its connection closes); finish() then says it failed.
    void abandon(sqlite3* source);
    // Checks the picture and gives it the target's name, or removes what the
    // copy made. Off the source's thread; once.
    Result finish();

    // The target as asked.
    const QString& target() const { return m_target; }

private:
    Copy() = default;
    void fail(Result::Kind kind, const QString& reason, int sqliteCode = 0, int systemError = 0);
    bool endBackup();
    void closeDestination();
    void removeFiles();
    Result complete();

    struct Place;
    QString m_target;
    QString m_shopPath;
    Options m_options;
    std::unique_ptr<Place> m_place;
    sqlite3* m_source = nullptr;
    sqlite3* m_dest = nullptr;
    sqlite3_backup* m_backup = nullptr;
    bool m_started = false;
    bool m_copied = false;
    bool m_oneStep = false;
    int m_pagesDone = 0;
    // The end of the wait for other programs' locks, from the first one met.
    std::optional<QDeadlineTimer> m_lockedSince;
    Result m_result;
};

// Writes a picture of the main database of `source` (on the thread that
// owns it, between two of its transactions) to `target`, all at once.
Result write(sqlite3* source, const QString& target, const Options& options = {});
// The same from the database file at `databasePath`, on a read-only
// connection of its own (when no open connection is at hand).
Result writeFromFile(const QString& databasePath, const QString& target, const Options& options = {});

// The folder under which the program makes the work folders of its backups
// (in the application's data folder).
QString workRoot();
// What backups cut short by a kill left: their work folders under
// workRoot(), and the pictures one of them made beside its target, each
// removed when it is still the file the work folder's record names (the
// same file, or an empty one of that name if the record holds no more).
// Folders whose backup still runs (a program on another shop) are left,
// and so is a folder holding anything a backup does not make. Returns the
// folders removed.
QStringList settleLeftovers();

// Whether `fileName` is a name a backup gives the unfinished picture of a
// target named `targetName` beside it (or one of SQLite's files beside it).
bool isPartName(const QString& fileName, const QString& targetName);

} // namespace mervato::shopbackup
