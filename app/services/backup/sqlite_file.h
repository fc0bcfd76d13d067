#pragma once
// The small steps every part of a backup or a restore takes with an SQLite
// file, written once: its path as the system and SQLite take it, a name
// quoted for SQL, whether the file begins with SQLite's header, SQLite's
// quick check, what an SQLite error met reading a file says of it, the
// first value a statement gives, and a journal settled by reading the file.
#include "services/backup/result.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <string>

struct sqlite3;

namespace SQLite {
class Database;
class Exception;
} // namespace SQLite

namespace mervato::backup {

// `path` as the system's calls take it.
QByteArray encoded(const QString& path);
// `path` as SQLite takes it (SQLite::Database).
std::string nativePath(const QString& path);

// A table's or a column's name quoted for SQL: "name".
QString quoted(const QString& name);

// Whether the file at `path` begins with SQLite's header ("SQLite format 3"
// and a nul); false when it cannot be read.
bool hasSqliteHeader(const QString& path);
// The same, telling a file that cannot be read apart: 0 once its first
// bytes were read (`*isSqlite` then says), else the error number.
int readSqliteHeader(const QString& path, bool* isSqlite);

// Whether SQLite's quick check of `db` (which reads every page) says "ok".
bool passesQuickCheck(SQLite::Database& db);
// SQLite's quick check of `db` as a verdict: none when it says "ok"; the
// disk's failure when a page could not be read because the system failed
// the read (the check lists such a page as a row of its own, "unable to get
// the page. error code=...", with SQLite's I/O error, and goes on), which
// says nothing of the file; else damaged.
std::optional<restore::Refusal> quickCheck(SQLite::Database& db);

// Whether an SQLite result code (primary or extended) says the file does
// not read: a damaged page, or no database at all.
bool meansUnreadable(int sqliteCode);

// The most exact SQLite result an exception of SQLiteCpp carries: its
// extended code when it has one.
int codeOf(const SQLite::Exception& e);

// The error number of the last call the system failed for the connection
// `db` (a read, a write, an open: sqlite3_system_errno), 0 when none did.
// SQLite keeps it once told: on a connection opened for one step, any
// failure the system gave that step.
int systemErrorOf(sqlite3* db);

// Whether an SQLite error (primary or extended) is the disk's: a read or a
// write the system failed (SQLITE_IOERR), or no room left (SQLITE_FULL);
// or, whatever SQLite made of it, the system failed one of the calls of the
// connection that met it (`systemError`, systemErrorOf): SQLite reports a
// read that failed in some places as a damaged file (SQLITE_CORRUPT) or as
// one it cannot open (SQLITE_CANTOPEN). Then the refusal that says so
// (DiskFailed, with the system's error number, or the one SQLite stands
// for), which says nothing of the file.
std::optional<restore::Refusal> diskRefusal(int sqliteCode, int systemError = 0);
// The same for an SQLite error met on the connection `db` (none: one that
// did not open), with what the system told it.
std::optional<restore::Refusal> diskRefusalOn(const SQLite::Database* db, int sqliteCode);
// What an SQLite error met reading a file says of the file: the disk's
// failure (diskRefusal), no database at all (SQLITE_NOTADB), else one that
// does not read back whole.
restore::Refusal refusalOfError(int sqliteCode, int systemError = 0);
// Reads the file at `path` on a connection of its own opened with `flags`
// (SQLiteCpp's), with `read` (its refusal, or none): an SQLite error it
// throws is the file's refusal as refusalOfError gives it, what the system
// told the connection included; any other failure makes the file damaged.
std::optional<restore::Refusal> refusalReading(
    const std::string& path, int flags, const std::function<std::optional<restore::Refusal>(SQLite::Database&)>& read);
// Reads a file with `read` on a connection already open, `db`: as above.
std::optional<restore::Refusal> refusalReading(SQLite::Database& db,
                                               const std::function<std::optional<restore::Refusal>()>& read);

// Reads the whole file at `path` from the disk's cache or the disk: 0 once
// every byte was read, else the error number of the read that failed (or
// of its open). A file is called damaged or not a backup only once it
// reads whole: SQLite does not always tell a read the disk failed apart.
int readError(const QString& path);
// `refusal` as it stands for the file at `path`: a file called damaged or
// not a backup that does not read whole is the disk's failure.
std::optional<restore::Refusal> confirmedByReading(std::optional<restore::Refusal> refusal, const QString& path);

// The first value of `sql`'s first row on `db`, as text (empty when there
// is no row), and SQLite's result: SQLITE_OK once read.
struct FirstValue {
    int code = 0;
    QString text;
};
FirstValue firstValue(sqlite3* db, const char* sql);

// Reads the schema of the file open as `db`, to be written: a hot journal
// SQLite finds beside it (left by a write that did not finish) is rolled
// back into the file then, as at any connection's first read. SQLite's
// result: SQLITE_OK once read.
int settleByReading(sqlite3* db);

} // namespace mervato::backup
