/*
 * Turns what SQLite and the system say of a database file into a refusal or none. An SQLite code
 * and the connection's system error go to diskRefusal first; only what it does not blame on the
 * disk is called damaged or not a backup. confirmedByReading then tests such a verdict against a
 * plain read of the file. Failures of SQLiteCpp calls come as exceptions, which refusalReading
 * catches, while firstValue and settleByReading work on a raw handle and return codes.
 */
#include "services/backup/sqlite_file.h"

#include "core/utils/whole_file.h"

#include <QFile>
#include <QRegularExpression>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace mervato::backup {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

std::string nativePath(const QString& path)
{
    return encoded(path).toStdString();
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

int readSqliteHeader(const QString& path, bool* isSqlite)
{
    // The length is given so that the closing nul counts as the 16th byte; without it the array
    // would end before the nul.
    static const QByteArray header("SQLite format 3\0", 16);
    *isSqlite = false;
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    QByteArray first(header.size(), Qt::Uninitialized);
    ssize_t got = 0;
    // A signal may interrupt the read, so it is tried again. A file shorter than 16 bytes is no
    // error: 0 is returned and `*isSqlite` stays false.
    while ((got = ::pread(fd, first.data(), size_t(first.size()), 0)) < 0 && errno == EINTR) { }
    // Kept before the close, which may set errno anew.
    const int error = got < 0 ? errno : 0;
    ::close(fd);
    *isSqlite = got == header.size() && first == header;
    return error;
}

bool hasSqliteHeader(const QString& path)
{
    bool isSqlite = false;
    return readSqliteHeader(path, &isSqlite) == 0 && isSqlite;
}

bool passesQuickCheck(SQLite::Database& db)
{
    SQLite::Statement check(db, "PRAGMA quick_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok";
}

std::optional<restore::Refusal> quickCheck(SQLite::Database& db)
{
    using Kind = restore::Refusal::Kind;
    SQLite::Statement check(db, "PRAGMA quick_check");
    if (!check.executeStep())
        return restore::Refusal{Kind::Damaged, {}};
    if (check.getColumn(0).getString() == "ok")
        return std::nullopt;
    // A page the check could not get is named with SQLite's error for it.
    static const QRegularExpression unreadPage(QStringLiteral("unable to get the page\\. error code=(\\d+)"));
    // The first row is already fetched, hence the test at the end. One row may hold several
    // messages, so each match is tried: code 266 has the primary code 266 & 0xff = 10,
    // SQLITE_IOERR, and ends the search as the disk's failure.
    do {
        const QString found = QString::fromUtf8(check.getColumn(0).getText());
        for (QRegularExpressionMatchIterator it = unreadPage.globalMatch(found); it.hasNext();) {
            if (std::optional<restore::Refusal> disk =
                    diskRefusal(it.next().captured(1).toInt(), systemErrorOf(db.getHandle())))
                return disk;
        }
    } while (check.executeStep());
    // SQLITE_CORRUPT is not a disk code itself, so only a system error kept by the connection
    // makes this DiskFailed.
    return diskRefusalOn(&db, SQLITE_CORRUPT).value_or(restore::Refusal{Kind::Damaged, {}});
}

bool meansUnreadable(int sqliteCode)
{
    // An extended code keeps its primary one in the low byte: 779 & 0xff = 11, SQLITE_CORRUPT.
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int codeOf(const SQLite::Exception& e)
{
    return e.getExtendedErrorCode() > 0 ? e.getExtendedErrorCode() : e.getErrorCode();
}

int systemErrorOf(sqlite3* db)
{
    return db ? sqlite3_system_errno(db) : 0;
}

std::optional<restore::Refusal> diskRefusal(int sqliteCode, int systemError)
{
    using Kind = restore::Refusal::Kind;
    const int primary = sqliteCode & 0xff;
    if (primary == SQLITE_FULL)
        return restore::Refusal{Kind::DiskFailed, {}, systemError != 0 ? systemError : ENOSPC};
    if (primary == SQLITE_IOERR) {
        // Tested before the system's error number is used: memory ran out, whatever call failed
        // earlier on the connection.
        if (sqliteCode == SQLITE_IOERR_NOMEM)
            return restore::Refusal{Kind::DiskFailed, {}, ENOMEM};
        return restore::Refusal{Kind::DiskFailed, {}, systemError != 0 ? systemError : EIO};
    }
    // What SQLite made of a call the system failed.
    if (systemError != 0)
        return restore::Refusal{Kind::DiskFailed, {}, systemError};
    return std::nullopt;
}

std::optional<restore::Refusal> diskRefusalOn(const SQLite::Database* db, int sqliteCode)
{
    return diskRefusal(sqliteCode, db ? systemErrorOf(db->getHandle()) : 0);
}

restore::Refusal refusalOfError(int sqliteCode, int systemError)
{
    using Kind = restore::Refusal::Kind;
    // The disk is asked first, so even SQLITE_NOTADB becomes DiskFailed when the system failed a
    // call.
    if (std::optional<restore::Refusal> disk = diskRefusal(sqliteCode, systemError))
        return *disk;
    return restore::Refusal{(sqliteCode & 0xff) == SQLITE_NOTADB ? Kind::NotABackup : Kind::Damaged, {}};
}

std::optional<restore::Refusal> refusalReading(
    const std::string& path, int flags, const std::function<std::optional<restore::Refusal>(SQLite::Database&)>& read)
{
    std::unique_ptr<SQLite::Database> db;
    try {
        db = std::make_unique<SQLite::Database>(path, flags);
    } catch (const SQLite::Exception& e) {
        // The constructor threw, so no connection is left to ask for a system error: the code
        // alone decides.
        return refusalOfError(codeOf(e));
    }
    // `db` outlives this call, so the handlers there can still ask its handle.
    return refusalReading(*db, [&] { return read(*db); });
}

std::optional<restore::Refusal> refusalReading(SQLite::Database& db,
                                               const std::function<std::optional<restore::Refusal>()>& read)
{
    try {
        return read();
    } catch (const SQLite::Exception& e) {
        return refusalOfError(codeOf(e), systemErrorOf(db.getHandle()));
    } catch (const std::exception&) {
        return diskRefusalOn(&db, SQLITE_CORRUPT).value_or(restore::Refusal{restore::Refusal::Kind::Damaged, {}});
    }
}

int readError(const QString& path)
{
    return wholefile::readError(path);
}

std::optional<restore::Refusal> confirmedByReading(std::optional<restore::Refusal> refusal, const QString& path)
{
    using Kind = restore::Refusal::Kind;
    // Only these two kinds blame the file; anything else returns without the cost of reading it
    // whole.
    if (!refusal || (refusal->kind != Kind::NotABackup && refusal->kind != Kind::Damaged))
        return refusal;
    if (const int error = readError(path))
        return restore::Refusal{Kind::DiskFailed, {}, error};
    return refusal;
}

FirstValue firstValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    FirstValue first;
    first.code = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (first.code == SQLITE_OK) {
        first.code = sqlite3_step(st);
        // The text is copied here because SQLite's pointer ends with the statement.
        if (first.code == SQLITE_ROW)
            first.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        // No row is a success too, so an empty text does not tell a missing row from an empty
        // value.
        if (first.code == SQLITE_ROW || first.code == SQLITE_DONE)
            first.code = SQLITE_OK;
    }
    // Also reached when the prepare failed: `st` is then null, which SQLite ignores.
    sqlite3_finalize(st);
    return first;
}

int settleByReading(sqlite3* db)
{
    // Opening alone does not read the file, so a statement must run.
    return firstValue(db, "SELECT count(*) FROM sqlite_master").code;
}

} // namespace mervato::backup
