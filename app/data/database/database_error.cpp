/*
 * Builds the database layer's exceptions and the Arabic sentences they carry. sqliteCause turns a
 * result code into a cause, readOnlyCause looks for one in the file system, and failedText joins
 * the cause with the act and the path. errorText goes the other way and gets a text back out of a
 * caught exception.
 */
#include "data/database/database_error.h"

#include "core/utils/write_causes.h"

#include <QFileInfo>
#include <QStorageInfo>
#include <sqlite3.h>

namespace mervato {

// toStdString encodes as UTF-8, which message() and errorText rely on when they decode what().
// m_cause stays empty on this path.
DatabaseError::DatabaseError(Kind kind, const QString& message, int sqliteCode, int fileVersion)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_sqliteCode(sqliteCode)
    , m_fileVersion(fileVersion)
{
}

DatabaseError::DatabaseError(Kind kind, Act act, const QString& databasePath, const QString& cause, int sqliteCode)
    : DatabaseError(kind, failedText(act, databasePath, cause), sqliteCode)
{
    // Set in the body because a delegating constructor cannot also initialize members.
    m_cause = cause;
}

QString DatabaseError::schemaTooNewText(int fileVersion, int ourVersion)
{
    return QStringLiteral("ملف قاعدة البيانات من إصدار أحدث من هذا البرنامج (إصدار المخطط %1، والبرنامج يدعم حتى %2). "
                          "حدّث البرنامج لفتحه؛ لم يُعدَّل الملف.")
        .arg(fileVersion)
        .arg(ourVersion);
}

// Goes from the widest obstacle to the narrowest, and the first one found wins: a read-only disk
// can make the file and folder look unwritable too.
std::optional<QString> DatabaseError::readOnlyCause(const QString& databasePath)
{
    if (databasePath.isEmpty())
        return std::nullopt;
    const QFileInfo file(databasePath);
    const QFileInfo folder(file.absolutePath());
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReadOnly())
        return QStringLiteral("القرص الذي عليه الملف مفتوح للقراءة فقط");
    // A file that does not exist yet is not called protected; its folder decides.
    if (file.exists() && !file.isWritable())
        return QStringLiteral("الملف محمي من الكتابة (للقراءة فقط)");
    if (folder.exists() && !folder.isWritable())
        return QStringLiteral("المجلد الذي فيه الملف لا يسمح بالكتابة، والبرنامج يكتب بجوار الملف أثناء الحفظ");
    return std::nullopt;
}

QString DatabaseError::cannotWriteText(const QString& databasePath)
{
    return cannotWriteText(databasePath, readOnlyCause(databasePath).value_or(causes::kUnknown));
}

QString DatabaseError::cannotWriteText(const QString& databasePath, const QString& cause)
{
    return failedText(Act::Write, databasePath, cause);
}

// Both values go into one arg call, so a path that itself contains "%2" is not filled in again.
// Write leaves the switch for the last sentence.
QString DatabaseError::failedText(Act act, const QString& databasePath, const QString& cause)
{
    const QString where = causes::pathInText(databasePath);
    switch (act) {
    case Act::Open: return QStringLiteral("تعذر فتح ملف بيانات المحل %1: %2.").arg(where, cause);
    case Act::Read: return QStringLiteral("تعذر القراءة من ملف بيانات المحل %1: %2.").arg(where, cause);
    case Act::Write: break;
    }
    return QStringLiteral("تعذر الحفظ في ملف بيانات المحل %1: %2، ولم يتغير شيء.").arg(where, cause);
}

std::optional<QString> DatabaseError::sqliteCause(int code, const QString& databasePath)
{
    // What the file's place tells is the likelier cause of a failed open or
    // write than the code alone.
    const auto seen = [&databasePath]() -> std::optional<QString> {
        // Runs only for the codes that call seen(), so the others cost no look at the disk.
        if (const std::optional<QString> readOnly = readOnlyCause(databasePath))
            return readOnly;
        return causes::ofPath(databasePath);
    };
    // The low byte is the primary code: SQLITE_IOERR_WRITE, 778, becomes 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL: return causes::kNoSpace;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("برنامج آخر يستعمل الملف ولم يتركه خلال مهلة الانتظار، فأعد المحاولة بعد قليل");
    case SQLITE_READONLY: return readOnlyCause(databasePath).value_or(causes::kUnknown);
    case SQLITE_PERM: return causes::kNoPermission;
    case SQLITE_CANTOPEN:
        return seen().value_or(QStringLiteral("تعذر فتح الملف أو الملف المؤقت الذي يكتبه البرنامج بجواره"));
    case SQLITE_IOERR: return seen().value_or(causes::kDiskFailed);
    case SQLITE_NOMEM: return causes::kNoMemory;
    case SQLITE_CORRUPT: return QStringLiteral("الملف تالف، واستعادة نسخة احتياطية تصلحه");
    // Its first bytes are not those of a database: whatever it is, it holds
    // no shop that a backup of one could mend.
    case SQLITE_NOTADB: return QStringLiteral("الملف ليس ملف بيانات محل، فمحتواه ليس قاعدة بيانات");
    default: return std::nullopt;
    }
}

// Rethrowing is how the type behind an exception_ptr is reached. A null pointer must return early,
// as rethrowing it is undefined.
QString errorText(std::exception_ptr error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace mervato
