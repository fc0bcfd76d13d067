#include "data_generator.h"

#include <cmath>

namespace benchdata {

std::uint64_t Generator::next()
{
    // xorshift64*: fast and repeatable.
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 2685821657736338717ULL;
}

int Generator::between(int lo, int hi)
{
    return lo + int(next() % std::uint64_t(hi - lo + 1));
}

double Generator::price(double lo, double hi)
{
    const double unit = double(next() % 1000000) / 1000000.0;
    return std::round((lo + (hi - lo) * unit) * 100.0) / 100.0;
}

QString Generator::productName(int index)
{
    static const QStringList words = {
        QStringLiteral("أرز"), QStringLiteral("سكر"), QStringLiteral("زيت"), QStringLiteral("شاي"),
        QStringLiteral("قهوة"), QStringLiteral("صابون"), QStringLiteral("حليب"), QStringLiteral("عدس"),
        QStringLiteral("مكرونة"), QStringLiteral("جبن"), QStringLiteral("بسكويت"), QStringLiteral("عصير"),
    };
    return words.at(index % words.size()) + QLatin1Char(' ') + words.at((index / words.size()) % words.size())
        + QLatin1Char(' ') + QString::number(index);
}

QString Generator::barcode(int index)
{
    return QStringLiteral("62%1").arg(index, 11, 10, QLatin1Char('0'));
}

} // namespace benchdata
