/*
 * Turns typed text into an amount above zero or a refusal text; read() decides and take() also
 * shows the text.
 */
#include "amount_field.h"

#include "core/design_system/notices.h"
#include "core/utils/number_reader.h"

namespace mervato {

std::optional<double> AmountField::read(const QString& typed, QString* refusal) const
{
    const std::optional<double> amount = NumberReader::decimal(typed);
    if (amount && *amount > 0)
        return amount;
    if (refusal)
        *refusal = NumberReader::isBeyondLimit(typed) ? NumberReader::kBeyondLimit : noAmount;
    return std::nullopt;
}

std::optional<double> AmountField::take(const QString& typed) const
{
    QString refusal;
    const std::optional<double> amount = read(typed, &refusal);
    // An empty refusal shows no notice, and the caller still gets nullopt.
    if (!amount && !refusal.isEmpty())
        notices::show(kind, title, refusal);
    return amount;
}

} // namespace mervato
