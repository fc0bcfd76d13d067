/*
 * Decides which days, months and years a date picker may offer, and turns those answers into
 * values QML can use. DateBounds holds the rules on plain calendar days: its constructor settles
 * both ends, and the queries compare against them. DatePickerLogic keeps no state of its own; its
 * bounded calls convert their arguments with dayOf, build a fresh DateBounds, and return days as
 * local midnights. The ends may lie in the wrong order, which means empty, so code that needs a
 * real range checks isEmpty first.
 */
#include "date_bounds.h"

#include "core/utils/formatters.h"

#include <algorithm>

namespace mervato {

namespace {

// An invalid date reports year 0 and would become 1 January of year 1, so the constructor swaps in
// its defaults before calling this.
QDate inYears(QDate date)
{
    if (date.year() < DateBounds::kMinYear)
        return QDate(DateBounds::kMinYear, 1, 1);
    if (date.year() > DateBounds::kMaxYear)
        return QDate(DateBounds::kMaxYear, 12, 31);
    return date;
}

QDate firstOfMonth(int year, int month)
{
    return QDate(year, month, 1);
}

QDate lastOfMonth(int year, int month)
{
    const QDate first = firstOfMonth(year, month);
    // The length comes from the month itself, so February ends on the 28th or 29th. A month such
    // as 13 gives an invalid date.
    return first.isValid() ? QDate(year, month, first.daysInMonth()) : QDate();
}

} // namespace

DateBounds::DateBounds(QDate first, QDate last)
    : m_first(inYears(first.isValid() ? first : defaultFirst()))
    , m_last(inYears(last.isValid() ? last : defaultLast()))
{
}

DateBounds DateBounds::forPicker(QDate first, QDate last, QDate initial, bool afterInitial)
{
    DateBounds bounds(first, last);
    if (afterInitial && initial.isValid()) {
        // With a first day of 1 March and an initial day of 10 March, the range starts on 11
        // March. An initial day before the first one never widens the range.
        const QDate next = initial.addDays(1);
        if (next > bounds.m_first)
            bounds.m_first = next; // may pass m_last: nothing left to offer
    }
    return bounds;
}

bool DateBounds::contains(QDate date) const
{
    return date.isValid() && !isEmpty() && date >= m_first && date <= m_last;
}

QDate DateBounds::clamp(QDate date) const
{
    // std::clamp is undefined when the low end exceeds the high end, so empty bounds must leave
    // before it.
    if (isEmpty())
        return {};
    if (!date.isValid())
        date = QDate::currentDate();
    return std::clamp(date, m_first, m_last);
}

bool DateBounds::containsMonth(int year, int month) const
{
    // The month and year are checked first because the comparison below would otherwise work on
    // invalid dates.
    if (isEmpty() || month < 1 || month > 12 || year < kMinYear || year > kMaxYear)
        return false;
    // An overlap test: one allowed day is enough. With bounds from 15 March to 10 May, March and
    // May both count although each is only partly allowed.
    return lastOfMonth(year, month) >= m_first && firstOfMonth(year, month) <= m_last;
}

bool DateBounds::containsYear(int year) const
{
    return !isEmpty() && year >= m_first.year() && year <= m_last.year();
}

bool DateBounds::hasPreviousMonth(int year, int month) const
{
    // Going back from January of year 1 lands before year 1, which containsMonth rejects. An
    // invalid month stays invalid through addMonths and gives false.
    const QDate previous = firstOfMonth(year, month).addMonths(-1);
    return previous.isValid() && containsMonth(previous.year(), previous.month());
}

bool DateBounds::hasNextMonth(int year, int month) const
{
    const QDate next = firstOfMonth(year, month).addMonths(1);
    return next.isValid() && containsMonth(next.year(), next.month());
}

QList<DayCell> DateBounds::monthGrid(int year, int month, Qt::DayOfWeek firstDayOfWeek) const
{
    QList<DayCell> cells;
    const QDate first = firstOfMonth(year, month);
    if (!first.isValid() || year < kMinYear || year > kMaxYear)
        return cells;
    // Counts the neighbour's days shown before the 1st. For a month starting on Wednesday (3) in a
    // week starting on Saturday (6), (3 - 6 + 7) % 7 = 4: Saturday to Tuesday. Adding 7 keeps the
    // remainder from going negative.
    const int lead = (first.dayOfWeek() - int(firstDayOfWeek) + 7) % 7;
    const QDate start = first.addDays(-lead);
    // Up to 6 leading days plus 31 make 37, more than five weeks hold, so six full weeks fit any
    // month and the grid keeps one height.
    cells.reserve(42);
    for (int i = 0; i < 42; ++i) {
        DayCell cell;
        cell.date = start.addDays(i);
        cell.inMonth = cell.date.isValid() && cell.date.month() == month && cell.date.year() == year;
        // A neighbouring month's day stays disabled even when it lies within the bounds.
        cell.enabled = cell.inMonth && contains(cell.date);
        cells.append(cell);
    }
    return cells;
}

QList<bool> DateBounds::allowedMonths(int year) const
{
    QList<bool> flags;
    for (int month = 1; month <= 12; ++month)
        flags.append(containsMonth(year, month));
    return flags;
}

QList<int> DateBounds::years() const
{
    QList<int> list;
    if (isEmpty())
        return list;
    // Both end years are included, even if only partly allowed; the default bounds give 201
    // entries, 1900 to 2100.
    for (int year = m_first.year(); year <= m_last.year(); ++year)
        list.append(year);
    return list;
}

std::pair<QDate, QDate> DateBounds::nextRange(QDate start, QDate end, QDate tapped)
{
    if (!tapped.isValid())
        return {start, end};
    // With a start on the 5th and no end, a tap on the 3rd restarts at the 3rd, while a tap on the
    // 5th itself closes a one-day range.
    if (!start.isValid() || end.isValid() || tapped < start)
        return {tapped, QDate()};
    return {start, tapped};
}

// ---- QML side ----

QStringList DatePickerLogic::monthNames()
{
    return SmartFormatter::monthNames();
}

QStringList DatePickerLogic::weekdayNames(int firstDayOfWeek)
{
    // Monday first, as Qt numbers the days.
    static const QStringList names = {QStringLiteral("إثنين"), QStringLiteral("ثلاثاء"), QStringLiteral("أربعاء"),
                                      QStringLiteral("خميس"),  QStringLiteral("جمعة"),   QStringLiteral("سبت"),
                                      QStringLiteral("أحد")};
    // Turns Qt's 1..7 into an index and pulls stray values in. Saturday (6) gives index 5, and the
    // modulo below wraps round to Friday as the last name.
    const int start = std::clamp(firstDayOfWeek, 1, 7) - 1;
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out.append(names.at((start + i) % 7));
    return out;
}

QString DatePickerLogic::monthTitle(int year, int month)
{
    // A month outside 1..12 has no name to look up, so the title falls back to the year alone.
    if (month < 1 || month > 12)
        return QString::number(year);
    return SmartFormatter::monthName(month) + QLatin1Char(' ') + QString::number(year);
}

QDate DatePickerLogic::dayOf(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // A plain date has no time zone, so it is returned before the conversion below can touch it.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    const QDateTime dateTime = value.toDateTime();
    // The day is taken after converting to local time. At UTC+3, 22:00 UTC on the 4th is already
    // the 5th; reading the date first would give the wrong day.
    return dateTime.isValid() ? dateTime.toLocalTime().date() : QDate();
}

QDateTime DatePickerLogic::midnight(QDate date)
{
    // Where a clock change skips midnight, startOfDay gives the first moment that exists on that
    // day.
    return date.isValid() ? date.startOfDay(Qt::LocalTime) : QDateTime();
}

QDateTime DatePickerLogic::dateOf(int year, int month, int day)
{
    if (year < DateBounds::kMinYear || year > DateBounds::kMaxYear)
        return {};
    return midnight(QDate(year, month, day));
}

bool DatePickerLogic::sameDay(const QVariant& a, const QVariant& b)
{
    const QDate da = dayOf(a);
    // Two missing dates are not the same day; without the validity check, two invalid dates would
    // compare equal.
    return da.isValid() && da == dayOf(b);
}

QVariantMap DatePickerLogic::bounds(const QVariant& first, const QVariant& last, const QVariant& initial,
                                    bool afterInitial) const
{
    const DateBounds b = DateBounds::forPicker(dayOf(first), dayOf(last), dayOf(initial), afterInitial);
    return {{QStringLiteral("first"), midnight(b.first())},
            {QStringLiteral("last"), midnight(b.last())},
            {QStringLiteral("empty"), b.isEmpty()}};
}

QDateTime DatePickerLogic::clamp(const QVariant& date, const QVariant& first, const QVariant& last) const
{
    return midnight(DateBounds(dayOf(first), dayOf(last)).clamp(dayOf(date)));
}

bool DatePickerLogic::contains(const QVariant& date, const QVariant& first, const QVariant& last) const
{
    return DateBounds(dayOf(first), dayOf(last)).contains(dayOf(date));
}

QVariantList DatePickerLogic::monthGrid(int year, int month, const QVariant& first, const QVariant& last,
                                        int firstDayOfWeek) const
{
    const DateBounds b(dayOf(first), dayOf(last));
    // Read once, so a grid built across midnight cannot mark two days as today.
    const QDate today = QDate::currentDate();
    QVariantList out;
    // The weekday is pulled into 1..7 before the cast, since the lead calculation relies on a real
    // day of the week.
    for (const DayCell& cell : b.monthGrid(year, month, Qt::DayOfWeek(std::clamp(firstDayOfWeek, 1, 7)))) {
        out.append(QVariant::fromValue(
            CalendarDay{midnight(cell.date), cell.date.day(), cell.inMonth, cell.enabled, cell.date == today}));
    }
    return out;
}

bool DatePickerLogic::hasPreviousMonth(int year, int month, const QVariant& first, const QVariant& last) const
{
    return DateBounds(dayOf(first), dayOf(last)).hasPreviousMonth(year, month);
}

bool DatePickerLogic::hasNextMonth(int year, int month, const QVariant& first, const QVariant& last) const
{
    return DateBounds(dayOf(first), dayOf(last)).hasNextMonth(year, month);
}

QVariantList DatePickerLogic::allowedMonths(int year, const QVariant& first, const QVariant& last) const
{
    QVariantList out;
    for (bool allowed : DateBounds(dayOf(first), dayOf(last)).allowedMonths(year))
        out.append(allowed);
    return out;
}

bool DatePickerLogic::containsYear(int year, const QVariant& first, const QVariant& last) const
{
    return DateBounds(dayOf(first), dayOf(last)).containsYear(year);
}

QVariantList DatePickerLogic::years(const QVariant& first, const QVariant& last) const
{
    QVariantList out;
    for (int year : DateBounds(dayOf(first), dayOf(last)).years())
        out.append(year);
    return out;
}

QVariantMap DatePickerLogic::nextRange(const QVariant& start, const QVariant& end, const QVariant& tapped) const
{
    const auto [s, e] = DateBounds::nextRange(dayOf(start), dayOf(end), dayOf(tapped));
    return {{QStringLiteral("start"), midnight(s)}, {QStringLiteral("end"), midnight(e)}};
}

} // namespace mervato
