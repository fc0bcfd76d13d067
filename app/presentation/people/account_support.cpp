#include "account_support.h"

#include "core/utils/number_reader.h"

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
    const QDate day = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
    return day.isValid() ? std::optional(day) : std::nullopt;
}

std::optional<double> readAmount(const QString& text, const QString& label, QString* refusal)
{
    QString refused;
    const std::optional<double> amount = NumberReader::field(text, label, &refused);
    if (!refused.isEmpty()) {
        if (refusal)
            *refusal = refused;
        return std::nullopt;
    }
    return amount.value_or(0.0);
}

} // namespace mervato::accounts
