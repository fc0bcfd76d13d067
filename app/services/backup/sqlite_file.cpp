#include "services/backup/sqlite_file.h"

#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <fcntl.h>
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
    static const QByteArray header("SQLite format 3\0", 16);
    *isSqlite = false;
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    QByteArray first(header.size(), Qt::Uninitialized);
    ssize_t got = 0;
    while ((got = ::pread(fd, first.data(), size_t(first.size()), 0)) < 0 && errno == EINTR) { }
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

bool meansUnreadable(int sqliteCode)
{
    const int primary = sqliteCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int codeOf(const SQLite::Exception& e)
{
    return e.getExtendedErrorCode() > 0 ? e.getExtendedErrorCode() : e.getErrorCode();
}

std::optional<restore::Refusal> diskRefusal(int sqliteCode)
{
    using Kind = restore::Refusal::Kind;
    const int primary = sqliteCode & 0xff;
    if (primary == SQLITE_FULL)
        return restore::Refusal{Kind::DiskFailed, {}, ENOSPC};
    if (primary != SQLITE_IOERR)
        return std::nullopt;
    return restore::Refusal{Kind::DiskFailed, {}, sqliteCode == SQLITE_IOERR_NOMEM ? ENOMEM : EIO};
}

restore::Refusal refusalOfError(int sqliteCode)
{
    using Kind = restore::Refusal::Kind;
    if (std::optional<restore::Refusal> disk = diskRefusal(sqliteCode))
        return *disk;
    return restore::Refusal{(sqliteCode & 0xff) == SQLITE_NOTADB ? Kind::NotABackup : Kind::Damaged, {}};
}

std::optional<restore::Refusal> refusalReading(const std::function<std::optional<restore::Refusal>()>& read)
{
    try {
        return read();
    } catch (const SQLite::Exception& e) {
        return refusalOfError(codeOf(e));
    } catch (const std::exception&) {
        return restore::Refusal{restore::Refusal::Kind::Damaged, {}};
    }
}

FirstValue firstValue(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    FirstValue first;
    first.code = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (first.code == SQLITE_OK) {
        first.code = sqlite3_step(st);
        if (first.code == SQLITE_ROW)
            first.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        if (first.code == SQLITE_ROW || first.code == SQLITE_DONE)
            first.code = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return first;
}

int settleByReading(sqlite3* db)
{
    return firstValue(db, "SELECT count(*) FROM sqlite_master").code;
}

} // namespace mervato::backup
