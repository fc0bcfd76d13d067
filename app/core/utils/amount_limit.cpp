/*
 * Judges a number against a bound and a sign rule and words what is wrong with it in Arabic. The
 * problem() overload that takes a bound makes the decision, and refusal() adds the closing words
 * to what it finds. The ...Text() functions build the same sentences for a caller that has already
 * decided.
 */
#include "amount_limit.h"

#include <cmath>

namespace mervato::amounts {

bool belowZero(double value, Sign sign)
{
    switch (sign) {
    case Sign::Any: return false;
    case Sign::NotNegative: return value < 0;
    // The comparison is strict: -0.001 still passes, -0.002 does not.
    case Sign::NotNegativeSum: return value < -kRoundingNoise;
    }
    return false;
}

Bound amountBound()
{
    return Bound{kLimit, kLimitText};
}

Bound sumBound()
{
    return Bound{kSumLimit, kSumLimitText};
}

bool withinLimit(double value, const Bound& bound)
{
    return std::isfinite(value) && std::fabs(value) <= bound.limit;
}

bool withinLimit(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kLimit;
}

namespace {

QString notANumberProblem(const QString& label)
{
    return QStringLiteral("قيمة «%1» ليست رقماً صالحاً").arg(label);
}

QString beyondLimitProblem(const QString& label, const QString& limitText)
{
    // Both values go into one arg() call, so a "%2" inside the label is not taken for the limit's
    // place.
    return QStringLiteral("قيمة «%1» تتجاوز الحد المسموح به (%2)").arg(label, limitText);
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
    return beyondLimitText(label, amountBound());
}

QString beyondLimitText(const QString& label, const Bound& bound)
{
    return refusalOf(beyondLimitProblem(label, bound.text));
}

QString negativeText(const QString& label)
{
    return refusalOf(negativeProblem(label));
}

std::optional<QString> problem(double value, const QString& label, Sign sign, const Bound& bound)
{
    // NaN is tested first because withinLimit() is false for it too and would word it as beyond
    // the limit. An infinity gets the limit's words.
    if (std::isnan(value))
        return notANumberProblem(label);
    if (!withinLimit(value, bound))
        return beyondLimitProblem(label, bound.text);
    // Reached only within the bound, so -2e12 under kLimit is called too large, not negative.
    if (belowZero(value, sign))
        return negativeProblem(label);
    return std::nullopt;
}

std::optional<QString> problem(double value, const QString& label, Sign sign)
{
    return problem(value, label, sign, amountBound());
}

std::optional<QString> refusal(double value, const QString& label, Sign sign)
{
    const std::optional<QString> found = problem(value, label, sign);
    if (!found)
        return std::nullopt;
    return refusalOf(*found);
}

} // namespace mervato::amounts
