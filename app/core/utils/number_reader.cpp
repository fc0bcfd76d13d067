/*
 * Turns typed text into numbers, accepting Arabic-Indic and Eastern Arabic-Indic digits beside the
 * ASCII ones. canonical() first rewrites the text as plain C-locale digits or refuses it, then
 * QLocale::c() converts the result, so the interface language plays no part. decimal() and whole()
 * add the bound of amounts::withinLimit(), while unboundedDecimal() leaves it out so that
 * isBeyondLimit() can tell a number too large from text that is no number. field() builds on these
 * to choose the words of a refusal, and read() and readWhole() hand the results on as QVariant.
 */
#include "number_reader.h"

#include "amount_limit.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace mervato {

namespace {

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
    // U+2212 is the typographic minus sign; canonical() writes it as an ASCII "-".
    return c == QLatin1Char('-') || c == QLatin1Char('+') || c.unicode() == 0x2212;
}

bool isBlankOrMark(QChar c)
{
    return c.isSpace() || isInvisibleMark(c);
}

// The text as plain C-locale digits ("-12.5"), or empty when it is not a
// number of the accepted form. `allowFraction` false refuses any separator.
QString canonical(const QString& text, bool allowFraction)
{
    // Blanks and direction marks around the number go; one left inside it
    // is no digit, and refuses the text below.
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isBlankOrMark(text.at(first)))
        ++first;
    while (end > first && isBlankOrMark(text.at(end - 1)))
        --end;
    const QStringView t = QStringView(text).mid(first, end - first);
    QString out;
    out.reserve(t.size());
    qsizetype i = 0;
    // A sign counts only here, ahead of the digits: "5-" and "--5" reach the loop below with a
    // sign left over and are refused.
    if (i < t.size() && isSign(t.at(i))) {
        if (t.at(i) != QLatin1Char('+'))
            out += QLatin1Char('-');
        ++i;
    }
    int digits = 0;
    bool separator = false;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        const int d = NumberReader::digitOf(c);
        if (d >= 0) {
            out += QChar(u'0' + d);
            ++digits;
        } else if (isSeparator(c) && allowFraction && !separator) {
            separator = true;
            out += QLatin1Char('.');
        } else {
            // A second separator ends here too, as does a grouping comma: "1,200" is refused, not
            // read as 1200 or 1.2.
            return QString();
        }
    }
    // Counting digits, not the length of the output, refuses a lone "-", "." or "-.", and the
    // empty text.
    if (digits == 0)
        return QString();
    // "5." and ".5" read as 5 and 0.5.
    if (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    // "-.٥" has become "-.5" by now, and the zero goes in after the sign: "-0.5".
    if (out.startsWith(QLatin1Char('.')))
        out.prepend(QLatin1Char('0'));
    else if (out.startsWith(QLatin1String("-.")))
        out.insert(1, QLatin1Char('0'));
    return out;
}

} // namespace

std::optional<double> NumberReader::unboundedDecimal(const QString& text)
{
    const QString plain = canonical(text, true);
    if (plain.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = QLocale::c().toDouble(plain, &ok);
    // Qt reports a number too large for a double as not converted, with
    // the endless value.
    if (!ok && !std::isinf(value))
        return std::nullopt;
    // An infinite value is returned as it is, so none means only that the text is no number.
    return value;
}

int NumberReader::digitOf(QChar c)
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

std::optional<double> NumberReader::decimal(const QString& text)
{
    const std::optional<double> value = unboundedDecimal(text);
    if (!value || !amounts::withinLimit(*value))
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
    // Digits that overflow qint64 fail the conversion and give none, just as a value outside the
    // limit does.
    if (!ok || !amounts::withinLimit(double(value)))
        return std::nullopt;
    return value;
}

bool NumberReader::isBeyondLimit(const QString& text)
{
    const std::optional<double> value = unboundedDecimal(text);
    return value && !amounts::withinLimit(*value);
}

QString NumberReader::notANumberText(const QString& label)
{
    return QStringLiteral("القيمة في خانة «%1» ليست رقماً، اكتب رقماً مثل 15 أو 2.5").arg(label);
}

// None has two meanings: an empty field, with `refusal` left untouched, or a refused text, with
// `refusal` filled in when it is given. A caller that must tell them apart passes a `refusal` that
// starts empty, as refusalOf() does.
std::optional<double> NumberReader::field(const QString& typed, const QString& label, QString* refusal)
{
    // Blanks and direction marks alone leave the field empty.
    if (std::all_of(typed.cbegin(), typed.cend(), isBlankOrMark))
        return std::nullopt;
    const std::optional<double> value = decimal(typed);
    if (!value && refusal)
        *refusal = isBeyondLimit(typed) ? kBeyondLimit : notANumberText(label);
    return value;
}

QString NumberReader::refusalOf(const QString& typed, const QString& label)
{
    QString refusal;
    field(typed, label, &refusal);
    return refusal;
}

QString NumberReader::toAsciiDigits(const QString& text)
{
    // Only digits and the Arabic decimal separator change; other characters stay and nothing is
    // refused, so "٢٫٥ kg" gives "2.5 kg".
    QString out = text.trimmed();
    for (QChar& c : out) {
        const int d = NumberReader::digitOf(c);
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
    // An invalid QVariant stands for refused text, which keeps it distinct from a typed 0.
    return value ? QVariant(*value) : QVariant();
}

QVariant NumberReader::readWhole(const QString& text) const
{
    const std::optional<qint64> value = whole(text);
    return value ? QVariant(*value) : QVariant();
}

} // namespace mervato
