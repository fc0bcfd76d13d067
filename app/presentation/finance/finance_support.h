#pragma once
// What the finance controller's source files share: the reading of typed
// amounts and of dates given by the screens.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace mervato::finance {

inline const QString kNoDataService = QStringLiteral("خدمة البيانات غير متاحة");

// The amount field of a sheet, by the rule of every number field
// (NumberReader::field): an empty field is 0; a text that is no number (a
// thousands separator, letters) or a number beyond the bound gives none,
// with `refusal` set to the words naming the field "المبلغ".
std::optional<double> readAmount(const QString& text, QString* refusal);

// A date given by a screen: a date-time, a date (its midnight), or none.
std::optional<QDateTime> optionalDate(const QVariant& value);
// Null in QML for none.
QVariant dateVariant(const std::optional<QDateTime>& date);

} // namespace mervato::finance
