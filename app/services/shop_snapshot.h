#pragma once
// A backup of the shop's file taken through SQLite: one consistent picture
// of every committed row, whatever the file's journal mode (a write-ahead
// log's commits included) and whoever else writes to it meanwhile. Never a
// byte copy of the live file, which another program's commit can tear.
//
// The picture is written by SQLite's online backup into a new file beside
// the target, under a hidden name of its own (partName), left in rollback-
// journal mode (a single file, as a restore takes it), checked whole, and
// only then renamed over the target: the target is replaced whole or left
// as it was.
#include <QString>
#include <chrono>

struct sqlite3;

namespace mervato::snapshot {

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
    };
    Kind kind = Kind::Done;
    QString reason; // empty when done

    bool isDone() const { return kind == Kind::Done; }
};

// How long a backup waits, in all, for other connections' locks to let it
// read the file.
inline constexpr std::chrono::milliseconds kLockWait{30000};

// Writes a picture of `source`'s main database to `target`. Runs on the
// thread that owns `source`, between two of its transactions.
Result write(sqlite3* source, const QString& target, std::chrono::milliseconds lockWait = kLockWait);
// The same from the database file at `databasePath`, on a read-only
// connection of its own (when no open connection is at hand).
Result writeFromFile(const QString& databasePath, const QString& target,
                     std::chrono::milliseconds lockWait = kLockWait);

// Whether `fileName` is a name write() gives the unfinished picture of a
// target named `targetName` (or one of SQLite's files beside it).
bool isPartName(const QString& fileName, const QString& targetName);

} // namespace mervato::snapshot
