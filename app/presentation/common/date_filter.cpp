/*
 * Turns a chip's key into a Filter, and reads that Filter back in three ways: as the chip to
 * highlight, as the line of text and as the half-open span of days to keep. The three readers test
 * the type in the same order, week and range before the single date, because those two do not
 * depend on `date`. They must be given the list's own Wording, since it decides which type string
 * counts as a range. Vault periods take a separate path through quickPeriod and use no Filter.
 */
#include "date_filter.h"

#include "core/utils/formatters.h"

namespace mervato::datefilter {

namespace {

// d/m/yyyy without leading zeros.
QString dayText(const QDate& d)
{
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

} // namespace

const Wording kSalesHistory{
    .rangeType = QStringLiteral("custom_range"),
    .rangeKey = QStringLiteral("custom_range"),
    .day = QStringLiteral("مبيعات يوم %1"),
    .week = QStringLiteral("مبيعات هذا الأسبوع"),
    .month = QStringLiteral("مبيعات شهر %1 %2"),
    .year = QStringLiteral("مبيعات سنة %1"),
    .range = QStringLiteral("المبيعات من %1 إلى %2"),
};

const Wording kPurchases{
    .rangeType = QStringLiteral("custom_range"),
    .rangeKey = QStringLiteral("custom_range"),
    .day = QStringLiteral("عرض مشتريات يوم %1"),
    .week = QStringLiteral("عرض مشتريات هذا الأسبوع"),
    .month = QStringLiteral("عرض مشتريات شهر %1 %2"),
    .year = QStringLiteral("عرض مشتريات سنة %1"),
    .range = QStringLiteral("المشتريات من %1 إلى %2"),
};

// Here the type and the chip's key differ: a filter of type "range" highlights the chip
// "pick_range". Read with another list's Wording, that type would match no branch and, having no
// date, count as "all".
const Wording kExpenses{
    .rangeType = QStringLiteral("range"),
    .rangeKey = QStringLiteral("pick_range"),
    .day = QStringLiteral("عرض مصروفات يوم %1"),
    .week = QStringLiteral("عرض مصروفات هذا الأسبوع"),
    .month = QStringLiteral("عرض مصروفات شهر %1 %2"),
    .year = QStringLiteral("عرض مصروفات سنة %1"),
    .range = QStringLiteral("عرض مصروفات من %1 إلى %2"),
    .isoRangeDays = true,
};

QDateTime now(const WallClock& clock)
{
    return clock ? clock() : QDateTime::currentDateTime();
}

QDate today(const WallClock& clock)
{
    // Converted before the date is taken, so a clock that returns UTC still gives the local day.
    return now(clock).toLocalTime().date();
}

std::optional<Filter> quickFilter(const QString& key, const QDate& today)
{
    if (key == kAll)
        return Filter{};
    if (key == QLatin1String("today"))
        return Filter{.type = kDay, .date = today};
    // Stored as a plain day, with nothing to say which chip set it. activeKey compares the date
    // with the current day, so a filter set by "today" shows as "yesterday" once midnight has
    // passed.
    if (key == QLatin1String("yesterday"))
        return Filter{.type = kDay, .date = today.addDays(-1)};
    if (key == kWeek)
        return Filter{.type = kWeek, .date = today};
    if (key == kMonth)
        return Filter{.type = kMonth, .date = today};
    if (key == kYear)
        return Filter{.type = kYear, .date = QDate(today.year(), 1, 1)};
    return std::nullopt;
}

QString activeKey(const Filter& filter, const QDate& today, const Wording& wording)
{
    const QString& type = filter.type;
    if (type == kWeek)
        return kWeek;
    if (type == wording.rangeType)
        return wording.rangeKey;
    // Must follow the week and range tests: a picked range carries `first` and `last`, and would
    // be taken for "all" here if it had no `date`.
    if (!filter.date)
        return kAll;
    const QDate& day = *filter.date;
    if (type == kDay) {
        if (day == today)
            return QStringLiteral("today");
        if (day == today.addDays(-1))
            return QStringLiteral("yesterday");
        return QStringLiteral("pick_month");
    }
    if (type == kMonth)
        return day.year() == today.year() && day.month() == today.month() ? kMonth : QStringLiteral("pick_month");
    if (type == kYear)
        return day.year() == today.year() ? kYear : QStringLiteral("pick_year");
    return kAll;
}

QString activeLabel(const Filter& filter, const Wording& wording)
{
    const QString& type = filter.type;
    if (type == kWeek)
        return wording.week;
    if (type == wording.rangeType) {
        if (!filter.first || !filter.last)
            return QString();
        const auto text = [&wording](const QDate& d) {
            return wording.isoRangeDays ? SmartFormatter::formatDate(d) : dayText(d);
        };
        // The two-argument arg fills both places in one pass; the first day's text is not searched
        // for place markers.
        return wording.range.arg(text(*filter.first), text(*filter.last));
    }
    if (!filter.date)
        return QString();
    const QDate& day = *filter.date;
    if (type == kDay)
        return wording.day.arg(dayText(day));
    if (type == kMonth)
        return wording.month.arg(SmartFormatter::monthName(day.month())).arg(day.year());
    if (type == kYear)
        return wording.year.arg(day.year());
    return QString();
}

bool Days::contains(const QDate& day) const
{
    // A missing bound passes its half of the test, so a default Days keeps every day.
    return (!first || day >= *first) && (!end || day < *end);
}

bool Days::contains(const QDateTime& moment) const
{
    // A moment stored as 22:30 UTC falls on the next day where local time is three hours ahead.
    return contains(moment.toLocalTime().date());
}

Days daysOf(const Filter& filter, const QDate& today, const Wording& wording)
{
    const QString& type = filter.type;
    // Counted from the current day, not from the filter's `date`, so a week filter left in force
    // moves on with the calendar. The end is open: entries dated after today are kept too.
    if (type == kWeek)
        return {weekStart(today), std::nullopt};
    if (type == wording.rangeType) {
        if (!filter.first || !filter.last)
            return {};
        // The picked last day is included, so the end is the day after: 3 to 5 May gives 3 May up
        // to 6 May. A range whose last day comes before its first keeps nothing.
        return {*filter.first, filter.last->addDays(1)};
    }
    if (!filter.date)
        return {};
    const QDate& day = *filter.date;
    if (type == kDay)
        return {day, day.addDays(1)};
    if (type == kMonth) {
        // Stepping from the 1st avoids the clipping addMonths does on short months: any day in
        // January gives 1 January up to 1 February.
        const QDate start(day.year(), day.month(), 1);
        return {start, start.addMonths(1)};
    }
    if (type == kYear) {
        const QDate start(day.year(), 1, 1);
        return {start, start.addYears(1)};
    }
    return {};
}

QDate weekStart(const QDate& day)
{
    // dayOfWeek: Monday 1 ... Sunday 7, so Saturday (6) goes back 0 days
    // and Friday (5) goes back 6.
    return day.addDays(-((day.dayOfWeek() + 1) % 7));
}

std::optional<std::pair<QDate, QDate>> quickPeriod(const QString& key, const QDate& today)
{
    if (key == QLatin1String("today"))
        return std::pair{today, today};
    if (key == QLatin1String("yesterday"))
        return std::pair{today.addDays(-1), today.addDays(-1)};
    if (key == QLatin1String("last7"))
        return std::pair{today.addDays(-6), today};
    if (key == QLatin1String("last30"))
        return std::pair{today.addDays(-29), today};
    if (key == QLatin1String("thisMonth")) {
        const QDate first(today.year(), today.month(), 1);
        // The last day is found by stepping back from the next month's 1st, so February 2024 ends
        // on the 29th. Unlike Days::end, this second date is part of the period, and it can lie
        // after today.
        return std::pair{first, first.addMonths(1).addDays(-1)};
    }
    return std::nullopt;
}

} // namespace mervato::datefilter
