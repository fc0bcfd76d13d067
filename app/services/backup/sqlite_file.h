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

// Whether an SQLite result code (primary or extended) says the file does
// not read: a damaged page, or no database at all.
bool meansUnreadable(int sqliteCode);

// The most exact SQLite result an exception of SQLiteCpp carries: its
// extended code when it has one.
int codeOf(const SQLite::Exception& e);

// Whether an SQLite error (primary or extended) is the disk's: a read or a
// write the system failed (SQLITE_IOERR), or no room left (SQLITE_FULL).
// Then the refusal that says so (DiskFailed, with the error number SQLite
// stands for), which says nothing of the file.
std::optional<restore::Refusal> diskRefusal(int sqliteCode);
// What an SQLite error met reading a file says of the file: the disk's
// failure (diskRefusal), no database at all (SQLITE_NOTADB), else one that
// does not read back whole.
restore::Refusal refusalOfError(int sqliteCode);
// Reads a file with `read` (its refusal, or none): an SQLite error it
// throws is the file's refusal as refusalOfError gives it, any other
// failure makes the file damaged.
std::optional<restore::Refusal> refusalReading(const std::function<std::optional<restore::Refusal>()>& read);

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
