#include "services/shop_snapshot.h"

#include "core/utils/log_categories.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>

namespace mervato::snapshot {

namespace {

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

QString errorOf(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

bool isUnreadable(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    for (const char* suffix : kSideSuffixes)
        QFile::remove(path + QLatin1String(suffix));
}

// The first row of `sql` on `db` as text ("" when there is none).
QString firstText(sqlite3* db, const char* sql, int* code)
{
    sqlite3_stmt* st = nullptr;
    *code = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QString text;
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(st);
        if (*code == SQLITE_ROW) {
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            *code = SQLITE_OK;
        } else if (*code == SQLITE_DONE) {
            *code = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return text;
}

// The picture of `source` into the empty file at `part`: copied whole under
// one read transaction of `source`, left in rollback-journal mode, checked.
Result fill(sqlite3* source, const QString& part, std::chrono::milliseconds lockWait)
{
    sqlite3* dest = nullptr;
    const QByteArray path = QFile::encodeName(part);
    int rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto close = [&dest] {
        if (dest && sqlite3_close(dest) != SQLITE_OK)
            sqlite3_close_v2(dest);
        dest = nullptr;
    };
    if (rc != SQLITE_OK) {
        const QString why = errorOf(dest);
        close();
        return {Result::Kind::NotWritten, why};
    }

    // One step copies every page under one read transaction of the source:
    // the picture holds every commit made before it, and none half. While
    // another connection holds the file (a commit in a rollback journal),
    // the source's busy handler waits, then the step is tried again.
    const QDeadlineTimer deadline(lockWait);
    Result result;
    for (;;) {
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source, "main");
        if (!backup) {
            rc = sqlite3_errcode(dest);
            result = {Result::Kind::NotWritten, errorOf(dest)};
            break;
        }
        rc = sqlite3_backup_step(backup, -1);
        const int finished = sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE && finished == SQLITE_OK) {
            result = {};
            break;
        }
        const int code = rc == SQLITE_DONE ? finished : rc;
        if (isBusy(code) && !deadline.hasExpired()) {
            sqlite3_sleep(5);
            continue;
        }
        const QString why = QString::fromUtf8(sqlite3_errstr(code));
        result = {isBusy(code) ? Result::Kind::Busy
                               : (isUnreadable(code) ? Result::Kind::Unreadable : Result::Kind::NotWritten),
                  why};
        break;
    }
    if (!result.isDone()) {
        close();
        return result;
    }

    // The picture of a file kept in write-ahead-log mode says so in its
    // header: it is brought back to a rollback journal, one file alone.
    const QString mode = firstText(dest, "PRAGMA journal_mode = DELETE", &rc);
    if (rc != SQLITE_OK || mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
        const QString why = rc != SQLITE_OK ? errorOf(dest) : QStringLiteral("journal mode %1").arg(mode);
        close();
        return {Result::Kind::NotWritten, why};
    }
    // The copy reads back whole before it counts.
    const QString check = firstText(dest, "PRAGMA quick_check", &rc);
    if (rc != SQLITE_OK || check != QLatin1String("ok")) {
        const QString why = rc != SQLITE_OK ? errorOf(dest) : check;
        close();
        return {isUnreadable(rc) || rc == SQLITE_OK ? Result::Kind::Unreadable : Result::Kind::NotWritten, why};
    }
    if (sqlite3_close(dest) != SQLITE_OK) {
        const QString why = errorOf(dest);
        sqlite3_close_v2(dest);
        dest = nullptr;
        return {Result::Kind::NotWritten, why};
    }
    dest = nullptr;
    return {};
}

} // namespace

Result write(sqlite3* source, const QString& target, std::chrono::milliseconds lockWait)
{
    const QFileInfo info(target);
    // An empty file of the picture's own beside the target, so that the
    // finished picture replaces the target with one rename.
    QTemporaryFile placeholder(
        info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    placeholder.setAutoRemove(false);
    if (!placeholder.open())
        return {Result::Kind::NotWritten, placeholder.errorString()};
    const QString part = placeholder.fileName();
    placeholder.close();

    Result result = fill(source, part, lockWait);
    if (result.isDone()) {
        if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(info.absoluteFilePath()).constData())
            != 0)
            result = {Result::Kind::NotWritten, QString::fromLocal8Bit(std::strerror(errno))};
    }
    removeWithSideFiles(part);
    if (!result.isDone())
        qCDebug(lcBackup).noquote() << QStringLiteral("Backup of the shop to %1 failed: %2").arg(target, result.reason);
    return result;
}

Result writeFromFile(const QString& databasePath, const QString& target, std::chrono::milliseconds lockWait)
{
    if (!QFileInfo(databasePath).isFile())
        return {Result::Kind::Unreadable, QStringLiteral("%1 does not exist").arg(databasePath)};
    sqlite3* source = nullptr;
    const QByteArray path = QFile::encodeName(databasePath);
    const int rc = sqlite3_open_v2(path.constData(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Result result;
    if (rc != SQLITE_OK) {
        result = {isBusy(rc) ? Result::Kind::Busy : Result::Kind::Unreadable, errorOf(source)};
    } else {
        sqlite3_busy_timeout(source, 10000);
        result = write(source, target, lockWait);
    }
    sqlite3_close_v2(source);
    return result;
}

bool isPartName(const QString& fileName, const QString& targetName)
{
    const QRegularExpression part(
        QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}(-journal|-wal|-shm)?$").arg(QRegularExpression::escape(targetName)));
    return part.match(fileName).hasMatch();
}

} // namespace mervato::snapshot
