/*
 * Decides where the month and year pickers open and which months and years they offer, with
 * everything held between kFirstDay and kLastDay.
 */
#include "sales_history_filters.h"

#include "core/design_system/date_bounds.h"

#include <algorithm>

namespace mervato::historyfilter {

namespace {

const DateBounds& pickerBounds()
{
    static const DateBounds bounds(kFirstDay, kLastDay);
    return bounds;
}

} // namespace

QDate monthPickerStart(const std::optional<QDate>& date, const QDate& today)
{
    const QDate from = date && date->isValid() ? *date : today;
    const QDate clamped = pickerBounds().clamp(QDate(from.year(), from.month(), 1));
    return QDate(clamped.year(), clamped.month(), 1);
}

int yearPickerStart(const std::optional<QDate>& date, const QDate& today)
{
    const int year = date && date->isValid() ? date->year() : today.year();
    // A year outside the bounds moves to the nearer end: 1995 opens at 2000 and 2150 at 2100. An
    // invalid date counts as none, so today's year is used.
    return std::clamp(year, kFirstDay.year(), kLastDay.year());
}

bool yearAllowed(int year)
{
    return pickerBounds().containsYear(year);
}

bool canLowerYear(int year)
{
    return yearAllowed(year - 1);
}

bool canRaiseYear(int year)
{
    return yearAllowed(year + 1);
}

bool monthAllowed(int year, int month)
{
    return month >= 1 && month <= 12 && pickerBounds().containsMonth(year, month);
}

} // namespace mervato::historyfilter
