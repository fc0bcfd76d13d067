/*
 * Rewrites digits of other scripts as ASCII in place, one QChar for one, so a code's length never
 * changes.
 */
#include "barcode_code.h"

#include "number_reader.h"

namespace mervato::barcodes {

namespace {
bool isOtherDigit(QChar c)
{
    return c.unicode() > 0x7F && NumberReader::digitOf(c) >= 0;
}
} // namespace

void canonicalize(QChar* begin, QChar* end)
{
    for (QChar* c = begin; c != end; ++c) {
        // For '٣' digitOf() gives 3, and u'0' + 3 is '3'.
        if (isOtherDigit(*c))
            *c = QChar(u'0' + NumberReader::digitOf(*c));
    }
}

bool hasOtherDigits(QStringView text)
{
    for (const QChar c : text) {
        if (isOtherDigit(c))
            return true;
    }
    return false;
}

QString canonical(QString code)
{
    // A code already in ASCII digits is handed back without a copy.
    if (!hasOtherDigits(code))
        return code;
    // data() detaches a shared string, so the caller's own copy keeps its digits.
    canonicalize(code.data(), code.data() + code.size());
    return code;
}

std::optional<QString> canonical(std::optional<QString> code)
{
    if (code)
        code = canonical(std::move(*code));
    return code;
}

} // namespace mervato::barcodes
