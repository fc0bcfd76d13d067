#include "amount_limit.h"

#include <cmath>

namespace mervato::amounts {

bool withinLimit(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kLimit;
}

QString notANumberText(const QString& label)
{
    return QStringLiteral("قيمة «%1» ليست رقماً صالحاً، ولم يُحفظ شيء.").arg(label);
}

QString beyondLimitText(const QString& label)
{
    return QStringLiteral("قيمة «%1» تتجاوز الحد المسموح به (%2)، ولم يُحفظ شيء.").arg(label, kLimitText);
}

QString negativeText(const QString& label)
{
    return QStringLiteral("قيمة «%1» لا يمكن أن تكون سالبة، ولم يُحفظ شيء.").arg(label);
}

std::optional<QString> refusal(double value, const QString& label, Sign sign)
{
    if (std::isnan(value))
        return notANumberText(label);
    if (!withinLimit(value))
        return beyondLimitText(label);
    if (sign == Sign::NotNegative && value < 0)
        return negativeText(label);
    return std::nullopt;
}

} // namespace mervato::amounts
