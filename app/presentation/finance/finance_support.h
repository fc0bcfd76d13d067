#pragma once
// What the finance controller's source files share: the reading of dates
// given by the screens.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace mervato::finance {

inline const QString kNoDataService = QStringLiteral("خدمة البيانات غير متاحة");

// A date given by a screen: a date-time, a date (its midnight), or none.
std::optional<QDateTime> optionalDate(const QVariant& value);
// Null in QML for none.
QVariant dateVariant(const std::optional<QDateTime>& date);

} // namespace mervato::finance
