#include "name_limit.h"

namespace mervato::names {

std::optional<QString> refusal(const QString& name, const QString& label)
{
    if (name.trimmed().size() <= kMaxLength)
        return std::nullopt;
    return QStringLiteral("%1 أطول من %2 حرف، اختصره").arg(label).arg(kMaxLength);
}

QString shortened(const QString& text, qsizetype max, const QString& ellipsis)
{
    if (text.size() <= max)
        return text;
    if (max <= ellipsis.size())
        return ellipsis.left(max);
    qsizetype keep = max - ellipsis.size();
    // The low half of a pair goes with its high half.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + ellipsis;
}

} // namespace mervato::names
