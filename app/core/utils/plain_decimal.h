#pragma once
// A raw quantity as screens, messages and documents write it where it is
// not an amount: the shortest decimal that reads back as the same number,
// always with a fractional part, no grouping ("5.0", "2.5", "-3.0").
#include <QString>

namespace mervato {

QString formatPlainDecimal(double value);

} // namespace mervato
