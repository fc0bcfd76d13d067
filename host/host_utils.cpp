/*
 * Converts text and command-line arguments to UTF-8 and works out window rectangles. The functions
 * keep no state, and the QString and argument conversions both end in the UTF-16 routine.
 */
#include "host_utils.h"

#include <cmath>

namespace host {

// Null, empty and ill-formed text all give an empty result: one unpaired surrogate discards the
// whole text, not just that character.
QByteArray toUtf8(std::optional<std::u16string_view> text)
{
    if (!text || text->empty())
        return {};
    const std::u16string_view s = *text;
    QByteArray out;
    // Three bytes per unit is the upper bound, as a surrogate pair takes two units but only four
    // bytes.
    out.reserve(qsizetype(s.size()) * 3);
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= s.size())
                return {};
            const char32_t low = s[i + 1];
            if (low < 0xDC00 || low > 0xDFFF)
                return {};
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written below as F0
            // 9F 98 80. The extra step of `i` passes over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return {};
        }
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

QByteArray toUtf8(const QString& text)
{
    if (text.isNull())
        return {};
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
}

// Starts at 1 to leave out the program's name. An argument that cannot be converted stays as an
// empty entry, so the others keep their positions.
QList<QByteArray> entryArguments(const QStringList& commandLine)
{
    QList<QByteArray> args;
    for (qsizetype i = 1; i < commandLine.size(); ++i)
        args.append(toUtf8(commandLine.at(i)));
    return args;
}

WindowRect scaledWindowRect(QPoint origin, QSize size, double dpi)
{
    const double scale = dpi / 96.0;
    // Truncates toward zero: at 120 dpi the scale is 1.25, so 15 becomes 18 and -15 becomes -18.
    auto scaled = [scale](int v) { return int(std::trunc(v * scale)); };
    return {scaled(origin.x()), scaled(origin.y()), scaled(size.width()), scaled(size.height())};
}

FirstWindow firstWindowPlacement(const QRect& available, QSize preferred)
{
    // Room the window manager's frame takes around the drawn area: a title
    // bar above, thin borders around.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 48;
    // Without a usable screen area or size there is nothing to centre in.
    if (!available.isValid() || preferred.isEmpty())
        return {QRect(QPoint(0, 0), preferred), false};
    if (preferred.width() + kFrameWidth <= available.width()
        && preferred.height() + kFrameHeight <= available.height()) {
        // Centres the drawn area without the frame: 1280x720 in 1920x1040 at the origin lands at
        // (320, 160).
        const QPoint origin(available.x() + (available.width() - preferred.width()) / 2,
                            available.y() + (available.height() - preferred.height()) / 2);
        return {QRect(origin, preferred), false};
    }
    // Too large in either direction, so the window takes the whole available area and the flag is
    // set.
    return {available, true};
}

} // namespace host
