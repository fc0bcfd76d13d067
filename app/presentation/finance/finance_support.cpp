/*
 * Converts between the loosely typed dates of the screens and the controller's optional ones, with
 * empty, null and invalid values all becoming "no date".
 */
#include "finance_support.h"

namespace mervato::finance {

std::optional<QDateTime> optionalDate(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A bare day stands for its first moment.
    if (value.metaType() == QMetaType::fromType<QDate>()) {
        const QDate day = value.toDate();
        return day.isValid() ? std::optional<QDateTime>(day.startOfDay()) : std::nullopt;
    }
    const QDateTime when = value.toDateTime();
    return when.isValid() ? std::optional<QDateTime>(when) : std::nullopt;
}

QVariant dateVariant(const std::optional<QDateTime>& date)
{
    // No date becomes an explicit null, not an undefined value.
    return date ? QVariant(*date) : QVariant::fromValue(nullptr);
}

} // namespace mervato::finance
