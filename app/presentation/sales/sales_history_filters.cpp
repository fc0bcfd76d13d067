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

// d/m/yyyy without leading zeros.
QString dayText(const QDate& d)
{
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

} // namespace

std::optional<Filter> quickFilter(const QString& key, const QDate& today)
{
    if (key == QLatin1String("all"))
        return Filter{QStringLiteral("all"), std::nullopt};
    if (key == QLatin1String("today"))
        return Filter{QStringLiteral("day"), today};
    if (key == QLatin1String("yesterday"))
        return Filter{QStringLiteral("day"), today.addDays(-1)};
    if (key == QLatin1String("week"))
        return Filter{QStringLiteral("week"), today};
    if (key == QLatin1String("month"))
        return Filter{QStringLiteral("month"), today};
    if (key == QLatin1String("year"))
        return Filter{QStringLiteral("year"), QDate(today.year(), 1, 1)};
    return std::nullopt;
}

QString activeKey(const QString& type, const std::optional<QDate>& date, const QDate& today)
{
    if (type == QLatin1String("all"))
        return QStringLiteral("all");
    if (type == QLatin1String("week"))
        return QStringLiteral("week");
    if (type == QLatin1String("custom_range"))
        return QStringLiteral("custom_range");
    if (!date)
        return QStringLiteral("all");
    if (type == QLatin1String("day")) {
        if (*date == today)
            return QStringLiteral("today");
        if (*date == today.addDays(-1))
            return QStringLiteral("yesterday");
        return QStringLiteral("pick_month");
    }
    if (type == QLatin1String("month"))
        return date->year() == today.year() && date->month() == today.month() ? QStringLiteral("month")
                                                                              : QStringLiteral("pick_month");
    if (type == QLatin1String("year"))
        return date->year() == today.year() ? QStringLiteral("year") : QStringLiteral("pick_year");
    return QStringLiteral("all");
}

QString activeLabel(const QString& type, const std::optional<QDate>& date, const std::optional<QDate>& rangeFirst,
                    const std::optional<QDate>& rangeLast)
{
    if (type == QLatin1String("week"))
        return QStringLiteral("مبيعات هذا الأسبوع");
    if (type == QLatin1String("custom_range")) {
        if (!rangeFirst || !rangeLast)
            return QString();
        return QStringLiteral("المبيعات من %1 إلى %2").arg(dayText(*rangeFirst), dayText(*rangeLast));
    }
    if (!date)
        return QString();
    if (type == QLatin1String("day"))
        return QStringLiteral("مبيعات يوم ") + dayText(*date);
    if (type == QLatin1String("month"))
        return QStringLiteral("مبيعات شهر %1 %2").arg(monthName(date->month())).arg(date->year());
    if (type == QLatin1String("year"))
        return QStringLiteral("مبيعات سنة %1").arg(date->year());
    return QString();
}

QString monthName(int month)
{
    static const QStringList names{QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),
                                   QStringLiteral("أبريل"),  QStringLiteral("مايو"),   QStringLiteral("يونيو"),
                                   QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),  QStringLiteral("سبتمبر"),
                                   QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر")};
    return month >= 1 && month <= 12 ? names.at(month - 1) : QString();
}

QDate monthPickerStart(const std::optional<QDate>& date, const QDate& today)
{
    const QDate from = date && date->isValid() ? *date : today;
    const QDate clamped = pickerBounds().clamp(QDate(from.year(), from.month(), 1));
    return QDate(clamped.year(), clamped.month(), 1);
}

int yearPickerStart(const std::optional<QDate>& date, const QDate& today)
{
    const int year = date && date->isValid() ? date->year() : today.year();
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
