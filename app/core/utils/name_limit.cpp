#include "name_limit.h"

#include <QChar>

namespace mervato::names {

qsizetype length(const QString& text)
{
    qsizetype characters = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && text.at(i + 1).isLowSurrogate()) {
            --characters;
            ++i;
        }
    }
    return characters;
}

std::optional<QString> refusal(const QString& name, const QString& label)
{
    if (!isValidText(name))
        return invalidRefusal(label);
    if (length(name.trimmed()) <= kMaxLength)
        return std::nullopt;
    return tooLongRefusal(label);
}

QString tooLongRefusal(const QString& label)
{
    return QStringLiteral("%1 أطول من %2 حرف، اختصره").arg(label).arg(kMaxLength);
}

namespace {

// Unicode's Default_Ignorable_Code_Point: what a renderer shows nothing for.
// Letters among them (the Hangul fillers) are letters only by name.
bool isDefaultIgnorable(char32_t c)
{
    return c == 0x00AD || c == 0x034F || c == 0x061C || (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5)
        || (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
        || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0
        || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A)
        || (c >= 0xE0000 && c <= 0xE0FFF);
}

// Symbols that are drawn as an empty cell.
bool isBlankSymbol(char32_t c)
{
    return c == 0x2800 // BRAILLE PATTERN BLANK
        || c == 0x1D159; // MUSICAL SYMBOL NULL NOTEHEAD
}

// Format characters that are drawn: the signs set before a number or an
// ayah's number (U+0600..U+0605, U+06DD, ...), drawn alone too.
bool isPrependedMark(char32_t c)
{
    return (c >= 0x0600 && c <= 0x0605) || c == 0x06DD || c == 0x070F || (c >= 0x0890 && c <= 0x0891) || c == 0x08E2
        || c == 0x110BD || c == 0x110CD;
}

// Whether the character draws something of its own: not a blank, a
// control, a format character, a combining mark (drawn only on a letter
// before it) or anything else that shows nothing.
bool drawsByItself(char32_t c)
{
    if (isPrependedMark(c))
        return true;
    if (QChar::isSpace(c) || isDefaultIgnorable(c) || isBlankSymbol(c) || QChar::isNonCharacter(c))
        return false;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return false;
    default: return true;
    }
}

} // namespace

bool isBlank(const QString& name)
{
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = name.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            ++i;
        }
        if (drawsByItself(c))
            return false;
    }
    return true;
}

QString blankRefusal(const QString& label)
{
    return QStringLiteral("يرجى إدخال ") + label;
}

bool isValidText(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

QString invalidRefusal(const QString& label)
{
    return QStringLiteral("%1 فيه رموز غير صالحة، اكتبه من جديد").arg(label);
}

std::optional<QString> unusableRefusal(const QString& name, const QString& label)
{
    if (!isValidText(name))
        return invalidRefusal(label);
    if (isBlank(name))
        return blankRefusal(label);
    return std::nullopt;
}

QString shortened(const QString& text, qsizetype max, const QString& ellipsis)
{
    if (text.size() <= max)
        return text;
    if (max <= ellipsis.size())
        return ellipsis.left(max);
    qsizetype keep = max - ellipsis.size();
    // The low half of a pair goes with its high half.
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + ellipsis;
}

} // namespace mervato::names
