/*
 * Converts loosely typed values into an optional moment or day, so callers test for one empty
 * state.
 */
#include "account_support.h"

namespace mervato::accounts {

std::optional<QDateTime> dateOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    const QDateTime date = value.toDateTime();
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QDate> dayOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A value that cannot be converted yields an invalid day, which becomes nullopt below.
    const QDate day = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
    return day.isValid() ? std::optional(day) : std::nullopt;
}

} // namespace mervato::accounts
