#pragma once
// What the finance controller's source files share: the reading of typed
// amounts and of dates given by the screens.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace mervato::finance {

inline const QString kNoDataService = QStringLiteral("خدمة البيانات غير متاحة");

// An amount as typed: ASCII, Arabic-Indic or Eastern Arabic-Indic digits,
// "." or "٫" as the decimal point, an optional sign, blanks around it.
// Nothing for anything else: letters, a comma, a thousands separator, an
// exponent, an empty text.
std::optional<double> readAmount(const QString& text);

// A date given by a screen: a date-time, a date (its midnight), or none.
std::optional<QDateTime> optionalDate(const QVariant& value);
// Null in QML for none.
QVariant dateVariant(const std::optional<QDateTime>& date);

} // namespace mervato::finance
