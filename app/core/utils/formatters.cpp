/*
 * Turns numbers, dates and money into display text, with digits, separators and signs that do not
 * depend on the system locale. Money passes through format(), then leftToRight(), then gets its
 * symbol. Two things come from services reached by name through the registry: the 24-hour setting,
 * asked for at each formatDateTime() call that is not told which to use, and the currency symbol,
 * whose service SmartFormatterQml follows through the registry's signals.
 */
#include "formatters.h"

#include "core/registry/service_registry.h"

#include <QVariant>
#include <algorithm>
#include <cmath>

namespace mervato {

namespace {

// Returned by reference so that setClockSource() can replace the one shared source; the default is
// built on first use.
SmartFormatter::ClockSource& clockSource()
{
    static SmartFormatter::ClockSource source = []() -> std::optional<bool> {
        auto& registry = ServiceRegistry::instance();
        for (const QString& name : {QStringLiteral("mervato::SettingsService"), QStringLiteral("SettingsService")}) {
            if (!registry.isRegisteredName(name))
                continue;
            // A time must still be formatted when the setting cannot be read: an exception ends as
            // no answer, which twentyFourHour() turns into true.
            try {
                QObject* settings = registry.findByName(name);
                const QVariant flag = settings ? settings->property("is24Hour") : QVariant();
                if (flag.isValid())
                    return flag.toBool();
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    };
    return source;
}

// The registry's name of the currency service (a higher layer: reached by
// name and through its `symbol` property and `currencyChanged` signal).
const QString kCurrencyServiceName = QStringLiteral("CurrencyService");

QString pad(int value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

} // namespace

// Takes bare digits. A sign would be counted as one, making "-123" into "-,123", so format() adds
// the sign after grouping.
QString SmartFormatter::groupDigits(const QString& digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Counts from the right: in "1234567" commas go before positions 1 and 4, giving
        // "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(digits.at(i));
    }
    return out;
}

QString SmartFormatter::format(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);
    double whole = std::trunc(magnitude);
    long long hundredths = 0;
    if (magnitude != whole) {
        // The fraction as stored, in hundredths, halves away from zero.
        hundredths = std::llround((magnitude - whole) * 100.0);
        // 1.999 rounds to 100 hundredths, which must carry into the whole part to show "2";
        // without the carry it would show "1.10".
        if (hundredths >= 100) {
            whole += 1.0;
            hundredths = 0;
        }
    }
    QString text = groupDigits(QString::number(whole, 'f', 0));
    if (hundredths > 0) {
        // Padding keeps 1.05 from reading as 1.5: 5 becomes "05". One closing zero is then
        // dropped, so 1.50 shows as "1.5".
        QString decimals = pad(int(hundredths), 2);
        if (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    // A value that shows as zero carries no sign.
    if (negative && (whole != 0.0 || hundredths != 0))
        text.prepend(QLatin1Char('-'));
    return text;
}

// Keeps closing zeros and groups nothing, unlike format(). With two decimals -0.004 becomes
// "0.00", while -0.006 stays "-0.01".
QString SmartFormatter::formatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0.0;
    QString text = QString::number(value, 'f', std::clamp(decimals, 0, 10));
    // "-0.00" reads as a loss of nothing.
    if (text.startsWith(QLatin1Char('-'))
        && std::all_of(text.cbegin() + 1, text.cend(), [](QChar c) { return c == u'0' || c == u'.'; }))
        text.remove(0, 1);
    return text;
}

const QStringList& SmartFormatter::monthNames()
{
    static const QStringList names{
        QStringLiteral("يناير"),  QStringLiteral("فبراير"), QStringLiteral("مارس"),   QStringLiteral("أبريل"),
        QStringLiteral("مايو"),   QStringLiteral("يونيو"),  QStringLiteral("يوليو"),  QStringLiteral("أغسطس"),
        QStringLiteral("سبتمبر"), QStringLiteral("أكتوبر"), QStringLiteral("نوفمبر"), QStringLiteral("ديسمبر"),
    };
    return names;
}

QString SmartFormatter::monthName(int month)
{
    return month >= 1 && month <= 12 ? monthNames().at(month - 1) : QString();
}

QString SmartFormatter::formatDate(const QDate& date)
{
    if (!date.isValid())
        return {};
    return pad(date.year(), 4) + QLatin1Char('-') + pad(date.month(), 2) + QLatin1Char('-') + pad(date.day(), 2);
}

QString SmartFormatter::formatDate(const QDateTime& dateTime)
{
    // The date is the local one: 23:30 UTC falls on the next day in a zone two hours ahead.
    return dateTime.isValid() ? formatDate(dateTime.toLocalTime().date()) : QString();
}

QString SmartFormatter::formatDateTime(const QDateTime& dateTime, bool twentyFourHour)
{
    if (!dateTime.isValid())
        return {};
    const QDateTime local = dateTime.toLocalTime();
    const QTime time = local.time();
    const QString date = formatDate(local.date());
    if (twentyFourHour)
        return date + QLatin1Char(' ') + pad(time.hour(), 2) + QLatin1Char(':') + pad(time.minute(), 2);
    // Hour 0 shows as 12 AM, 12 as 12 PM and 13 as 01 PM.
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    return date + QLatin1Char(' ') + pad(hour12, 2) + QLatin1Char(':') + pad(time.minute(), 2)
        + (time.hour() < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

QString SmartFormatter::formatDateTime(const QDateTime& dateTime)
{
    return formatDateTime(dateTime, twentyFourHour());
}

QString SmartFormatter::formatEdit(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == std::trunc(value)) {
        const QString whole = QString::number(value, 'f', 0);
        return whole == QLatin1String("-0") ? QStringLiteral("0") : whole;
    }
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

void SmartFormatter::setClockSource(ClockSource source)
{
    clockSource() = std::move(source);
}

bool SmartFormatter::twentyFourHour()
{
    // The source is asked each time and nothing is cached, so a changed setting shows in the next
    // text made. An empty source means 24 hours.
    const auto& source = clockSource();
    if (!source)
        return true;
    return source().value_or(true);
}

double SmartFormatterQml::number(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0.0;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : 0.0;
}

QDateTime SmartFormatterQml::dateTime(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    // A bare date becomes the start of its local day, so the later toLocalTime() cannot move it to
    // another date.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}

QString SmartFormatter::leftToRight(const QString& number)
{
    if (number.isEmpty())
        return number;
    QString out;
    out.reserve(number.size() + 3);
    out += QChar(0x2066); // left-to-right isolate
    // The sign is neutral to the bidi rules: a left-to-right mark holds it
    // in front of the digits.
    if (number.startsWith(QLatin1Char('-')) || number.startsWith(QLatin1Char('+')))
        out += QChar(0x200E);
    out += number;
    // Closes the isolate; left open, it would also take in the currency symbol that follows.
    out += QChar(0x2069);
    return out;
}

QString SmartFormatter::money(double value, const QString& symbol)
{
    const QString amount = leftToRight(format(value));
    return symbol.isEmpty() ? amount : amount + QLatin1Char(' ') + symbol;
}

QString SmartFormatter::signedMoney(double value, const QString& symbol)
{
    // The sign comes from the rounded text, not from the value: -0.001 formats as "0" and so shows
    // as "+0".
    const QString text = format(value);
    const QString amount = leftToRight(text.startsWith(QLatin1Char('-')) ? text : QLatin1Char('+') + text);
    return symbol.isEmpty() ? amount : amount + QLatin1Char(' ') + symbol;
}

SmartFormatterQml::SmartFormatterQml(QObject* parent)
    : QObject(parent)
{
    auto& registry = ServiceRegistry::instance();
    connect(&registry, &ServiceRegistry::instanceCreated, this, [this](const QString& key) {
        if (key != kCurrencyServiceName)
            return;
        // The service is followed before the signal goes out, so whoever reads the symbol in
        // answer gets the new one.
        follow(ServiceRegistry::instance().findByName(kCurrencyServiceName));
        emit currencySymbolChanged();
    });
    connect(&registry, &ServiceRegistry::instanceDisposed, this, [this](const QString& key) {
        if (key != kCurrencyServiceName)
            return;
        follow(nullptr);
        emit currencySymbolChanged();
    });
    // Asks for an existing instance, not a mere registration, so that building this formatter does
    // not create the currency service.
    if (registry.hasInstanceName(kCurrencyServiceName))
        follow(registry.findByName(kCurrencyServiceName));
}

void SmartFormatterQml::follow(QObject* currency)
{
    // Without this a service left behind would go on announcing symbol changes, and following the
    // same one twice would announce each change twice.
    if (m_currency)
        disconnect(m_currency, nullptr, this, nullptr);
    m_currency = currency;
    // Connected by signal name because only a QObject is known here; a misspelt name shows up only
    // at run time.
    if (currency)
        connect(currency, SIGNAL(currencyChanged()), this, SIGNAL(currencySymbolChanged()));
}

QString SmartFormatterQml::currencySymbol() const
{
    return m_currency ? m_currency->property("symbol").toString() : SmartFormatter::kDefaultCurrencySymbol;
}

} // namespace mervato
