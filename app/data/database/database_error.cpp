#include "data/database/database_error.h"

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
