#pragma once
// The one date filter of the lists that narrow by day, week, month, year or
// a range of days (the sales history, the purchases, the expenses) and of
// the vault's periods: what a quick chip sets, the days a filter keeps,
// the chip shown chosen and the line naming the filter in force.
//
// Days are local calendar days. "أمس" is the day before today whatever the
// clock did that night (a night that loses or gains an hour is still one
// day), "last 7 days" are today and the six days before it, and a week
// starts on Saturday.
#include "core/utils/clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace mervato::datefilter {

// Where a screen's filter reads the local time now: a controller keeps a
// WallClock (tests put a fixed moment in its place). clock() when set,
// else the system's local time now.
QDateTime now(const WallClock& clock);
// The local calendar day of now().
QDate today(const WallClock& clock);

inline const QString kAll = QStringLiteral("all");
inline const QString kDay = QStringLiteral("day");
inline const QString kWeek = QStringLiteral("week");
inline const QString kMonth = QStringLiteral("month");
inline const QString kYear = QStringLiteral("year");

// What differs between the lists: the name of a picked range's filter type
// and of its chip, and the words of the line naming the filter.
struct Wording {
    QString rangeType;
    QString rangeKey;
    QString day; // %1: d/m/yyyy
    QString week;
    QString month; // %1: the month's name, %2: the year
    QString year; // %1: the year
    QString range; // %1, %2: the first and the last day
    bool isoRangeDays = false; // the range's days as yyyy-MM-dd, else d/m/yyyy
};
extern const Wording kSalesHistory;
extern const Wording kPurchases;
extern const Wording kExpenses;

// A filter in force: its type ("all", "day", "week", "month", "year" or
// the list's range type), the day it refers to and a picked range.
struct Filter {
    QString type = kAll;
    std::optional<QDate> date;
    std::optional<QDate> first;
    std::optional<QDate> last;
};

// What a chip that opens no picker sets: "all", "today", "yesterday",
// "week", "month" (this month) and "year" (1 January of this year). None
// for a picker's chip and any other key.
std::optional<Filter> quickFilter(const QString& key, const QDate& today);

// The chip shown chosen: "all", "today", "yesterday", "week", "month",
// "year", the range chip, or "pick_month" / "pick_year" for a day, month
// or year other than the current ones.
QString activeKey(const Filter& filter, const QDate& today, const Wording& wording);

// The line naming the filter in force; empty for "all" and for a filter
// without its day or range.
QString activeLabel(const Filter& filter, const Wording& wording);

// The days a filter keeps: from `first` at 00:00 up to `end` at 00:00,
// `end` not included; an open side keeps everything that way.
struct Days {
    std::optional<QDate> first;
    std::optional<QDate> end;
    bool contains(const QDate& day) const;
    // The moment's local calendar day.
    bool contains(const QDateTime& moment) const;
};
Days daysOf(const Filter& filter, const QDate& today, const Wording& wording);

// The Saturday that begins the week holding `day`.
QDate weekStart(const QDate& day);

// The vault's period chips, each a first and a last day (both whole days):
// "today", "yesterday", "last7" (today and the six days before),
// "last30" (today and the 29 days before), "thisMonth" (its first to its
// last day). None for any other key.
std::optional<std::pair<QDate, QDate>> quickPeriod(const QString& key, const QDate& today);

} // namespace mervato::datefilter
