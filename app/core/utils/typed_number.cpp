/*
 * Maps Arabic digits and the decimal sign to ASCII, then parses in the C locale, so the user's
 * locale has no say. Both readers share that mapping, and QML gets the decimal one with NaN in
 * place of an empty optional.
 */
#include "core/utils/typed_number.h"

#include <QLocale>
#include <cmath>

namespace mervato::typed {

QString asciiDigits(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // By offset in the block: U+0663 is 3 past U+0660, giving "3".
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u == 0x066B)
            c = QLatin1Char('.');
    }
    return out;
}

std::optional<qint64> readWhole(const QString& text)
{
    bool ok = false;
    const qint64 value = QLocale::c().toLongLong(asciiDigits(text).trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> readDecimal(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(asciiDigits(text).trimmed(), &ok);
    // Qt also parses "inf" and "nan" successfully, so ok alone would let them through.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace mervato::typed

namespace mervato {

double TypedNumberQml::decimal(const QString& text) const
{
    return typed::readDecimal(text).value_or(std::nan(""));
}

} // namespace mervato
