#include "data/database/database_error.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace mervato {

DatabaseError::DatabaseError(Kind kind, const QString& message, int sqliteCode, int fileVersion)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
    , m_sqliteCode(sqliteCode)
    , m_fileVersion(fileVersion)
{
}

QString DatabaseError::schemaTooNewText(int fileVersion, int ourVersion)
{
    return QStringLiteral("ملف قاعدة البيانات من إصدار أحدث من هذا البرنامج (إصدار المخطط %1، والبرنامج يدعم حتى %2). "
                          "حدّث البرنامج لفتحه؛ لم يُعدَّل الملف.")
        .arg(fileVersion)
        .arg(ourVersion);
}

std::optional<QString> DatabaseError::readOnlyCause(const QString& databasePath)
{
    if (databasePath.isEmpty())
        return std::nullopt;
    const QFileInfo file(databasePath);
    const QFileInfo folder(file.absolutePath());
    const QStorageInfo storage(folder.absoluteFilePath());
    if (storage.isValid() && storage.isReadOnly())
        return QStringLiteral("القرص الذي عليه الملف مفتوح للقراءة فقط");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("الملف محمي من الكتابة (للقراءة فقط)");
    if (folder.exists() && !folder.isWritable())
        return QStringLiteral("المجلد الذي فيه الملف لا يسمح بالكتابة، والبرنامج يكتب بجوار الملف أثناء الحفظ");
    return std::nullopt;
}

QString DatabaseError::cannotWriteText(const QString& databasePath)
{
    // The path reads left to right inside the Arabic sentence.
    const QString where = QChar(0x2066) + QDir::toNativeSeparators(databasePath) + QChar(0x2069);
    const std::optional<QString> cause = readOnlyCause(databasePath);
    return QStringLiteral("تعذر الحفظ في ملف بيانات المحل %1: %2، ولم يتغير شيء.")
        .arg(where, cause.value_or(QStringLiteral("النظام لا يسمح بالكتابة فيه")));
}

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
