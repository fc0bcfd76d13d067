#include "number_reader.h"

#include <QLocale>
#include <cmath>

namespace mervato {

namespace {

// The ASCII digit a character stands for, or -1.
int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= 0x0660 && u <= 0x0669) // Arabic-Indic
        return u - 0x0660;
    if (u >= 0x06F0 && u <= 0x06F9) // Eastern Arabic-Indic
        return u - 0x06F0;
    return -1;
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c.unicode() == 0x066B; // "٫"
}

// Direction marks an Arabic keyboard or a paste may leave around digits.
bool isInvisibleMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isSign(QChar c)
{
    return c == QLatin1Char('-') || c == QLatin1Char('+') || c.unicode() == 0x2212;
}

// The text as plain C-locale digits ("-12.5"), or empty when it is not a
// number of the accepted form. `allowFraction` false refuses any separator.
QString canonical(const QString& text, bool allowFraction)
{
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        if (!isInvisibleMark(c))
            t += c;
    }
    t = t.trimmed();
    QString out;
    out.reserve(t.size());
    qsizetype i = 0;
    if (i < t.size() && isSign(t.at(i))) {
        if (t.at(i) != QLatin1Char('+'))
            out += QLatin1Char('-');
        ++i;
    }
    int digits = 0;
    bool separator = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        const int d = digitValue(c);
        if (d >= 0) {
            out += QChar(u'0' + d);
            ++digits;
        } else if (isSeparator(c) && allowFraction && !separator) {
            separator = true;
            out += QLatin1Char('.');
        } else {
            return QString();
        }
    }
    if (digits == 0)
        return QString();
    // "5." and ".5" read as 5 and 0.5.
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    if (out.startsWith(QLatin1Char('.')))
        out.prepend(QLatin1Char('0'));
    else if (out.startsWith(QLatin1String("-.")))
        out.insert(1, QLatin1Char('0'));
    return out;
}

} // namespace

std::optional<double> NumberReader::decimal(const QString& text)
{
    const QString plain = canonical(text, true);
    if (plain.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<qint64> NumberReader::whole(const QString& text)
{
    const QString plain = canonical(text, false);
    if (plain.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = QLocale::c().toLongLong(plain, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString NumberReader::toAsciiDigits(const QString& text)
{
    QString out = text.trimmed();
    for (QChar& c : out) {
        const int d = digitValue(c);
        if (d >= 0)
            c = QChar(u'0' + d);
        else if (c.unicode() == 0x066B)
            c = QLatin1Char('.');
    }
    return out;
}

QVariant NumberReader::read(const QString& text) const
{
    const std::optional<double> value = decimal(text);
    return value ? QVariant(*value) : QVariant();
}

QVariant NumberReader::readWhole(const QString& text) const
{
    const std::optional<qint64> value = whole(text);
    return value ? QVariant(*value) : QVariant();
}

} // namespace mervato
