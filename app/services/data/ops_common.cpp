#include "services/data/ops_common.h"

#include "data/database/database_error.h"

#include <QDebug>
#include <QUuid>

namespace mervato::dataops {

QString newSyncId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString syncIdOrNew(const std::optional<QString>& syncId)
{
    return (syncId && !syncId->isEmpty()) ? *syncId : newSyncId();
}

void logOperationError(const char* operation, std::exception_ptr error)
{
    qDebug().noquote() << QStringLiteral("%1 error: %2").arg(QLatin1String(operation), failureText(error));
}

QString failureText(std::exception_ptr error)
{
    return errorText(error);
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace mervato::dataops
