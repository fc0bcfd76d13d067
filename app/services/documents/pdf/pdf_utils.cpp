#include "pdf_utils.h"

#include "core/utils/log_categories.h"
#include "core/utils/name_limit.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <exception>

namespace mervato::pdf {

namespace {

constexpr char16_t kYeh = 0x064A;
constexpr char16_t kAlefMaksura = 0x0649;

bool isArabicBlock(char16_t c)
{
    return c >= 0x0600 && c <= 0x06FF;
}

bool isAllowed(QChar ch)
{
    const char16_t c = ch.unicode();
    if (isArabicBlock(c))
        return true;
    if (c >= 0xFB50 && c <= 0xFDFF) // presentation forms A
        return true;
    if (c >= 0xFE70 && c <= 0xFEFC) // presentation forms B
        return true;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    if (ch.isSpace())
        return true;
    static const QString punctuation = QStringLiteral(".,;:!?()[]{}<>-_+=*/\\%&#$~\"'@|^");
    if (c < 0x80)
        return punctuation.contains(ch);
    switch (c) {
    case 0x060C:
    case 0x061B:
    case 0x061F:
    case 0x066A: // Arabic comma, semicolon, question mark, percent
    case 0x00AB:
    case 0x00BB:
    case 0x00D7:
    case 0x00F7:
    case 0x20AC:
    case 0x00A3:
    case 0x00A5: return true;
    default: return false;
    }
}

// Used when the full cleaning fails: only control characters go.
QString lightClean(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F))
            continue;
        out.append(ch);
    }
    return out;
}

} // namespace

QString cleanArabicPdfText(const QString& text)
{
    if (text.isEmpty())
        return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i).unicode() != kYeh)
            continue;
        const bool last = i + 1 == out.size();
        if (last || !isArabicBlock(out.at(i + 1).unicode()))
            out[i] = QChar(kAlefMaksura);
    }
    return out;
}

QString fixSingleLineArabic(const QString& line)
{
    if (line.trimmed().isEmpty())
        return QString();

    QString work;
    work.reserve(line.size());
    bool inSpace = false;
    for (QChar ch : line) {
        char16_t c = ch.unicode();
        // Invisible joiners and the byte-order mark go first.
        if (c == 0x200B || c == 0x200C || c == 0x200D || c == 0xFEFF)
            continue;
        // Runs of white space (other than line breaks) become one space.
        if (ch.isSpace() && c != u'\r' && c != u'\n') {
            if (!inSpace)
                work.append(QLatin1Char(' '));
            inSpace = true;
            continue;
        }
        inSpace = false;
        if (c == 0x06CC) // Farsi yeh
            c = kYeh;
        else if (c == 0x06A9) // keheh
            c = 0x0643;
        else if (c >= 0x0660 && c <= 0x0669) // Arabic-Indic digits
            c = u'0' + (c - 0x0660);
        else if (c >= 0x06F0 && c <= 0x06F9) // Extended Arabic-Indic digits
            c = u'0' + (c - 0x06F0);
        if (c >= 0x064B && c <= 0x065F) // harakat, tanween, shadda, sukun...
            continue;
        work.append(QChar(c));
    }

    work = cleanArabicPdfText(work);

    QString kept;
    kept.reserve(work.size());
    for (QChar ch : work) {
        if (isAllowed(ch))
            kept.append(ch);
    }
    return kept.trimmed();
}

QString fixArabic(const QString& text)
{
    try {
        if (text.trimmed().isEmpty())
            return kBlank;
        QString unified = text;
        unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!unified.contains(QLatin1Char('\n')))
            return fixSingleLineArabic(unified);
        QStringList lines = unified.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = fixSingleLineArabic(line);
        return lines.join(QLatin1Char('\n'));
    } catch (const std::exception& e) {
        qCDebug(lcDocuments).noquote() << "Error fixing Arabic text:" << e.what();
        return lightClean(text);
    }
}

QString shortName(const QString& name)
{
    // A name the forms take (kMaxLength characters, some of them pairs of
    // UTF-16 units) is laid out whole.
    if (names::length(name) <= names::kMaxLength)
        return name;
    return names::shortened(name, names::kMaxLength, QStringLiteral("..."));
}

QString fixName(const QString& name)
{
    return fixArabic(shortName(name));
}

QString isolateNumbers(const QString& text)
{
    // A run starts with a letter or digit (or a sign right before a digit),
    // goes on over letters, digits, number punctuation and single spaces
    // between them, and ends with a letter, digit or percent sign.
    static const QRegularExpression run(
        QStringLiteral("(?:[-+](?=[0-9]))?[A-Za-z0-9](?:[A-Za-z0-9.,:/\\\\_+\\-%#]| (?=[A-Za-z0-9]))*"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (!text.contains(digit))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    qsizetype last = 0;
    auto it = run.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        QString piece = m.captured();
        // Sentence punctuation after a number stays outside the run.
        qsizetype end = piece.size();
        while (end > 0 && !piece.at(end - 1).isLetterOrNumber() && piece.at(end - 1) != QLatin1Char('%'))
            --end;
        piece.truncate(end);
        if (!piece.contains(digit))
            continue;
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += QChar(0x2066);
        // A leading sign is neutral to the bidi rules: a left-to-right mark
        // keeps it in front of its digits ("-3", never "3-") in every text.
        if (piece.startsWith(QLatin1Char('-')) || piece.startsWith(QLatin1Char('+')))
            out += QChar(0x200E);
        out += piece;
        out += QChar(0x2069);
        last = m.capturedStart() + piece.size();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString safeFileNamePart(const QString& text)
{
    if (text.isEmpty())
        return QString();
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|`$;&'");
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
        // Direction marks and isolates could make "fdp.exe" read as "exe.pdf".
        const bool bidi = c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
        if (control || bidi || forbidden.contains(ch) || ch.isSpace())
            out.append(ch.isSpace() && !control ? QLatin1Char(' ') : QLatin1Char('_'));
        else
            out.append(ch);
    }
    out = out.simplified();
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('-')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')))
        out.chop(1);
    out = out.trimmed();
    if (out.size() > 80) {
        // Never half a surrogate pair.
        qsizetype cut = 80;
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString fitFileNameBytes(const QString& fileName, int maxBytes)
{
    if (fileName.toUtf8().size() <= maxBytes)
        return fileName;
    // A short ending after the last dot is the extension and is kept whole.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0 && fileName.size() - dot <= 16;
    const QString extension = hasExtension ? fileName.mid(dot) : QString();
    const QString base = hasExtension ? fileName.left(dot) : fileName;
    const qsizetype room = maxBytes - extension.toUtf8().size();
    if (room <= 0)
        return fitFileNameBytes(base, maxBytes);
    // Whole characters (grapheme clusters) while they fit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, base);
    qsizetype end = 0;
    qsizetype bytes = 0;
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary()) {
        const qsizetype size = QStringView(base).mid(end, next - end).toUtf8().size();
        if (bytes + size > room)
            break;
        bytes += size;
        end = next;
    }
    return base.left(end) + extension;
}

} // namespace mervato::pdf
