#include "name_limit.h"

#include <algorithm>

namespace mervato::names {

std::optional<QString> refusal(const QString& name, const QString& label)
{
    if (name.trimmed().size() <= kMaxLength)
        return std::nullopt;
    return tooLongRefusal(label);
}

QString tooLongRefusal(const QString& label)
{
    return QStringLiteral("%1 أطول من %2 حرف، اختصره").arg(label).arg(kMaxLength);
}

bool isBlank(const QString& name)
{
    return std::all_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Format; });
}

QString blankRefusal(const QString& label)
{
    return QStringLiteral("يرجى إدخال ") + label;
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
