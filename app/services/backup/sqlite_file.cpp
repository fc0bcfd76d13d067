#include "services/backup/sqlite_file.h"

#include <QFile>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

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

bool hasSqliteHeader(const QString& path)
{
    static const QByteArray header("SQLite format 3\0", 16);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(header.size()) == header;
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

restore::Refusal refusalOfError(int sqliteCode)
{
    using Kind = restore::Refusal::Kind;
    return restore::Refusal{(sqliteCode & 0xff) == SQLITE_NOTADB ? Kind::NotABackup : Kind::Damaged, {}};
}

std::optional<restore::Refusal> refusalReading(const std::function<std::optional<restore::Refusal>()>& read)
{
    try {
        return read();
    } catch (const SQLite::Exception& e) {
        return refusalOfError(e.getErrorCode());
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
