#pragma once
// The one bound on money and quantities, kept wherever a number enters the
// shop: when it is typed (NumberReader) and again when the data service
// writes it. A value must be a finite number no further from zero than
// kLimit, and keep its own sign rule (a price is never below zero).
//
// Why 1e12: no shop reaches a thousand thousand million of anything in any
// currency it keeps, and within it a double still holds an amount to better
// than a thousandth (its step at 1e12 is about 0.0001), and an amount in
// millionths (the balance units) still fits a 64-bit integer (1e18); sums of
// such amounts are taken in 128 bits, so no sum of bounded amounts
// overflows.
#include <QString>
#include <optional>

namespace mervato::amounts {

inline constexpr double kLimit = 1e12;
// The bound as the refusals write it.
inline const QString kLimitText = QStringLiteral("1,000,000,000,000");

// The bound of a sum of bounded amounts (a balance): further from zero than
// any sum a shop can hold. A table gives out at most 2^52 ids (about 4.5e15
// rows, db::kHighestId), and a balance sums the rows of three tables, each
// within kLimit: below 1.4e28. A double still holds it exactly enough for
// the balance units (balanceUnits reaches 8.5e31).
inline constexpr double kSumLimit = 1e30;
inline const QString kSumLimitText = QStringLiteral("1,000,000,000,000,000,000,000,000,000,000");

// A bound and its text, as a refusal names it.
struct Bound {
    double limit;
    QString text;
};
Bound amountBound();
Bound sumBound();

enum class Sign {
    Any, // a signed amount: a vault entry, a balance, a stock
    NotNegative, // a price, a line's quantity, an expense
    // A sale's money, which the program also works out (a total less the
    // lines taken back, a paid amount less its refunds): not below zero by
    // more than the rounding of that sum (kRoundingNoise).
    NotNegativeSum,
};

// How far below zero the rounding of a worked-out amount may take it: a
// thousandth of the currency, above the step of a double at the bound
// (about 0.0001 at 1e12).
inline constexpr double kRoundingNoise = 0.001;

// Whether `value` is below zero where `sign` does not allow it.
bool belowZero(double value, Sign sign);

// A finite number no further from zero than kLimit (or `bound`).
bool withinLimit(double value);
bool withinLimit(double value, const Bound& bound);

// The Arabic refusal of `value` as the value of `label` ("السعر"), or none
// when it may be kept: not a number (NaN or endless), beyond the bound
// either way (kLimit unless `bound` says otherwise), or below zero where
// `sign` does not allow it.
std::optional<QString> refusal(double value, const QString& label, Sign sign = Sign::Any);
// What is wrong with `value` in the same words, without the closing words
// of a refusal ("، ولم يُحفظ شيء."), for a caller that says itself what
// became of it; none when it may be kept.
std::optional<QString> problem(double value, const QString& label, Sign sign = Sign::Any);
std::optional<QString> problem(double value, const QString& label, Sign sign, const Bound& bound);
// A problem's text as a refusal: the problem and the closing words.
QString refusalOf(const QString& problem);

// The refusals' texts, for a value named `label`.
QString notANumberText(const QString& label);
QString beyondLimitText(const QString& label);
QString beyondLimitText(const QString& label, const Bound& bound);
QString negativeText(const QString& label);

} // namespace mervato::amounts
