#pragma once
// What the sales history's month and year pickers may offer: they keep to
// the years of its range picker. The chips, the days a filter keeps and the
// line naming it are the one date filter's (presentation/common/date_filter.h).
#include <QDate>
#include <optional>

namespace mervato::historyfilter {

// The range picker's first and last selectable days; the month and year
// pickers keep to their years.
inline const QDate kFirstDay{2000, 1, 1};
inline const QDate kLastDay{2100, 1, 1};

// Where the month picker opens: the chosen date's month, else today's, held
// within the picker's years.
QDate monthPickerStart(const std::optional<QDate>& date, const QDate& today);
// Where the year picker opens, likewise.
int yearPickerStart(const std::optional<QDate>& date, const QDate& today);
// Whether the pickers may show `year`, and go one year down or up from it.
bool yearAllowed(int year);
bool canLowerYear(int year);
bool canRaiseYear(int year);
// Whether the month picker may offer `month` of `year`.
bool monthAllowed(int year, int month);

} // namespace mervato::historyfilter
