#pragma once
// The rules of the sales history's date filter bar, on plain values: what a
// quick chip sets, which chip shows as chosen, the line naming the filter in
// force, and what the month and year pickers may offer. Days are counted on
// the calendar (yesterday is the day before today, whatever the clock does
// that night), and the pickers keep to the years of the range picker.
#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace mervato::historyfilter {

// The range picker's first and last selectable days; the month and year
// pickers keep to their years.
inline const QDate kFirstDay{2000, 1, 1};
inline const QDate kLastDay{2100, 1, 1};

// The nine chips, in order.
inline const QStringList kChipKeys{
    QStringLiteral("all"),        QStringLiteral("today"),     QStringLiteral("yesterday"),
    QStringLiteral("week"),       QStringLiteral("month"),     QStringLiteral("year"),
    QStringLiteral("pick_month"), QStringLiteral("pick_year"), QStringLiteral("custom_range"),
};

// The filter a quick chip sets, from today's date.
struct Filter {
    QString type; // "all", "day", "week", "month", "year"
    std::optional<QDate> date;
};
// None for a picker's chip (the screen opens the picker) and for an unknown key.
std::optional<Filter> quickFilter(const QString& key, const QDate& today);

// The chip to show as chosen for the filter in force.
QString activeKey(const QString& type, const std::optional<QDate>& date, const QDate& today);

// The line naming the filter in force ("" for none).
QString activeLabel(const QString& type, const std::optional<QDate>& date, const std::optional<QDate>& rangeFirst,
                    const std::optional<QDate>& rangeLast);

// "يناير" ... "ديسمبر" (1 to 12).
QString monthName(int month);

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
