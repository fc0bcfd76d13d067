#include "amount_limit.h"

#include <cmath>

namespace mervato::amounts {

bool withinLimit(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kLimit;
}

namespace {

QString notANumberProblem(const QString& label)
{
    return QStringLiteral("قيمة «%1» ليست رقماً صالحاً").arg(label);
}

QString beyondLimitProblem(const QString& label)
{
    return QStringLiteral("قيمة «%1» تتجاوز الحد المسموح به (%2)").arg(label, kLimitText);
}

QString negativeProblem(const QString& label)
{
    return QStringLiteral("قيمة «%1» لا يمكن أن تكون سالبة").arg(label);
}

} // namespace

QString refusalOf(const QString& problem)
{
    return problem + QStringLiteral("، ولم يُحفظ شيء.");
}

QString notANumberText(const QString& label)
{
    return refusalOf(notANumberProblem(label));
}

QString beyondLimitText(const QString& label)
{
    return refusalOf(beyondLimitProblem(label));
}

QString negativeText(const QString& label)
{
    return refusalOf(negativeProblem(label));
}

std::optional<QString> problem(double value, const QString& label, Sign sign)
{
    if (std::isnan(value))
        return notANumberProblem(label);
    if (!withinLimit(value))
        return beyondLimitProblem(label);
    if (sign == Sign::NotNegative && value < 0)
        return negativeProblem(label);
    return std::nullopt;
}

std::optional<QString> refusal(double value, const QString& label, Sign sign)
{
    const std::optional<QString> found = problem(value, label, sign);
    if (!found)
        return std::nullopt;
    return refusalOf(*found);
}

} // namespace mervato::amounts
