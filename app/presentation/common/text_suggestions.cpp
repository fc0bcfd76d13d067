/*
 * Filters options in one pass, keeping their order.
 */
#include "text_suggestions.h"

namespace mervato {

QStringList suggestionsFor(const QStringList& options, const QString& text, int limit)
{
    if (text.isEmpty())
        return limit < 0 ? options : options.mid(0, limit);
    const QString needle = text.toLower();
    QStringList out;
    for (const QString& option : options) {
        // Tested before the option is matched, so a limit of 0 gives an empty list.
        if (limit >= 0 && out.size() >= limit)
            break;
        if (option.toLower().contains(needle))
            out.append(option);
    }
    return out;
}

} // namespace mervato
