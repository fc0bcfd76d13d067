/*
 * Writes a double in fixed notation, adding the fraction itself when the shortest digits have
 * none.
 */
#include "plain_decimal.h"

#include <QLocale>
#include <cmath>

namespace mervato {

QString formatPlainDecimal(double value)
{
    // Further down, infinity would become "inf.0".
    if (!std::isfinite(value))
        return QString::number(value);
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QLatin1String(".0");
    return text;
}

} // namespace mervato
