/*
 * Filters options by a case-insensitive substring, keeping their order and any duplicates.
 */
#include "text_suggestions.h"

namespace mervato {

QStringList suggestionsFor(const QStringList& options, const QString& text)
{
    if (text.isEmpty())
        return options;
    // Lowered once, then matched anywhere: "AN" finds "Banana".
    const QString needle = text.toLower();
    QStringList out;
    for (const QString& option : options) {
        if (option.toLower().contains(needle))
            out.append(option);
    }
    return out;
}

} // namespace mervato
