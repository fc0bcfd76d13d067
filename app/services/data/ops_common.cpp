#include "services/data/ops_common.h"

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
