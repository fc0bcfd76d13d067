#pragma once
// Reading generated PDFs back in tests: text through pdftotext (normalised
// with NFKC, bidi marks and spaces dropped), page sizes, embedded fonts and
// word boxes; and how far two pictures of one page are apart.
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QtTest>

// Fails the test, naming the first needle out of order, unless the needles
// (a braced list) are found in `text` one after the other.
#define PDF_VERIFY_IN_ORDER(text, ...)                                                                                 \
    do {                                                                                                               \
        QString why_;                                                                                                  \
        const bool inOrder_ = pdftest::inOrder((text), __VA_ARGS__, &why_);                                            \
        QVERIFY2(inOrder_, qPrintable(why_));                                                                          \
    } while (false)

namespace pdftest {

inline QString writeTemp(const QByteArray& bytes)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/pdftest-XXXXXX.pdf"));
    file.setAutoRemove(false);
    if (!file.open())
        return QString();
    file.write(bytes);
    file.close();
    return file.fileName();
}

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Drops the marks pdftotext adds around direction changes, and the ones we
// put around numbers.
inline QString stripBidi(QString s)
{
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
    return s.remove(marks);
}

// Without white space and the punctuation that text extraction moves around
// direction changes (":", "|", brackets), so that comparisons are about the
// letters and figures and their order.
inline QString squash(const QString& s)
{
    static const QRegularExpression noise(QStringLiteral("[\\s:|()\\x{0640}]"));
    QString out = stripBidi(s.normalized(QString::NormalizationForm_KC));
    return out.remove(noise);
}

// Whether every needle is found, each after the previous one. On failure
// `why` names the first needle not found in order.
inline bool inOrder(const QString& haystack, const QStringList& needles, QString* why = nullptr)
{
    const QString hay = squash(haystack);
    qsizetype from = 0;
    for (const QString& needle : needles) {
        const QString n = squash(needle);
        const qsizetype at = hay.indexOf(n, from);
        if (at < 0) {
            if (why)
                *why = QStringLiteral("not found in order: \"%1\" (anywhere: %2)\n--- text ---\n%3")
                           .arg(needle, hay.contains(n) ? QStringLiteral("yes") : QStringLiteral("no"), haystack);
            return false;
        }
        from = at + n.size();
    }
    return true;
}

inline bool has(const QString& haystack, const QString& needle)
{
    return squash(haystack).contains(squash(needle));
}

inline QList<QSizeF> pageSizes(const QByteArray& pdf)
{
    QByteArray data = pdf;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QList<QSizeF> sizes;
    for (int i = 0; i < doc.pageCount(); ++i)
        sizes << doc.pagePointSize(i);
    return sizes;
}

// Names of the fonts embedded in the PDF.
inline QStringList fonts(const QByteArray& pdf)
{
    const QString path = writeTemp(pdf);
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'));
    QFile::remove(path);
    QStringList names;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const QString name = lines.at(i).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

struct Word {
    QString text;
    QRectF box;
};

// Each run of text with its box in points and the name of the font it is
// set in (pdftohtml -xml); the font's subset prefix ("ABCDEF+") is dropped.
// Runs can be as small as one glyph: find them by box (fontsIn()).
struct FontRun {
    QString text;
    QRectF box;
    QString font;
};
inline QList<FontRun> fontRuns(const QByteArray& pdf)
{
    const QString path = writeTemp(pdf);
    const QString xml =
        run(QStringLiteral("pdftohtml"),
            {QStringLiteral("-xml"), QStringLiteral("-i"), QStringLiteral("-stdout"), QStringLiteral("-zoom"),
             QStringLiteral("1"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path});
    QFile::remove(path);
    QHash<QString, QString> families;
    static const QRegularExpression fontTag(QStringLiteral("<fontspec id=\"(\\d+)\"[^>]*family=\"([^\"]*)\""));
    for (auto it = fontTag.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        families.insert(m.captured(1), m.captured(2).section(QLatin1Char('+'), -1));
    }
    static const QRegularExpression textRe(
        QStringLiteral("<text top=\"([\\d.-]+)\" left=\"([\\d.-]+)\" width=\"([\\d.-]+)\" height=\"([\\d.-]+)\" "
                       "font=\"(\\d+)\"[^>]*>(.*?)</text>"));
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QList<FontRun> out;
    for (auto it = textRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        QString t = m.captured(6);
        t.remove(tags);
        const QRectF box(m.captured(2).toDouble(), m.captured(1).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble());
        out << FontRun{stripBidi(t.normalized(QString::NormalizationForm_KC)), box, families.value(m.captured(5))};
    }
    return out;
}

// The box around the words of the first line (first page) whose text, read
// from the right, holds `needle`; null when there is none.
inline QRectF lineBox(const QList<Word>& pageWords, const QString& needle)
{
    QList<Word> ws = pageWords;
    std::stable_sort(ws.begin(), ws.end(),
                     [](const Word& a, const Word& b) { return a.box.center().y() < b.box.center().y(); });
    QList<QList<Word>> lines;
    qreal bottom = -1;
    for (const Word& w : ws) {
        if (lines.isEmpty() || w.box.center().y() > bottom) {
            lines.append(QList<Word>());
            bottom = w.box.bottom();
        }
        lines.last().append(w);
    }
    for (QList<Word>& l : lines) {
        std::stable_sort(l.begin(), l.end(),
                         [](const Word& a, const Word& b) { return a.box.right() > b.box.right(); });
        QString joined;
        QRectF box;
        for (const Word& w : l) {
            joined += w.text;
            box = box.isNull() ? w.box : box.united(w.box);
        }
        if (squash(joined).contains(squash(needle)))
            return box;
    }
    return QRectF();
}

// The fonts of the text whose middle lies inside `box` (first page).
inline QStringList fontsIn(const QList<FontRun>& runs, const QRectF& box)
{
    QStringList fonts;
    for (const FontRun& r : runs)
        if (!r.text.trimmed().isEmpty() && box.contains(r.box.center()) && !fonts.contains(r.font))
            fonts << r.font;
    return fonts;
}

// The words of pdftotext's -bbox output with their boxes in points:
// entities decoded, NFKC-normalised, bidi marks dropped.
inline QList<Word> parseWords(const QString& html)
{
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> out;
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const qreal x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const qreal x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        QString t = m.captured(5);
        t.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        out << Word{stripBidi(t.normalized(QString::NormalizationForm_KC)), QRectF(x0, y0, x1 - x0, y1 - y0)};
    }
    return out;
}

// Every word with its box in points (pdftotext -bbox).
inline QList<Word> words(const QByteArray& pdf)
{
    const QString path = writeTemp(pdf);
    const QString html =
        run(QStringLiteral("pdftotext"),
            {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QFile::remove(path);
    return parseWords(html);
}

// How text() separates what pdftotext gives as words. It gives each
// shaped Arabic letter as a word of its own, touching the next one.
enum class Spacing {
    // A space between any two of them.
    EveryWord,
    // A space only where a gap shows one (wider than a twentieth of the
    // line's height): words come out as they are read.
    Gaps,
};

// The text of pages [first, last] (all when 0) as a reader of Arabic takes
// it: words grouped into lines from the top, each line read from the right.
// NFKC-normalised, bidi marks removed; pages end with a form feed.
inline QString text(const QByteArray& pdf, int first = 0, int last = 0, Spacing spacing = Spacing::EveryWord)
{
    const QString path = writeTemp(pdf);
    QStringList args{QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    if (first > 0)
        args << QStringLiteral("-f") << QString::number(first);
    if (last > 0)
        args << QStringLiteral("-l") << QString::number(last);
    args << path << QStringLiteral("-");
    const QString html = run(QStringLiteral("pdftotext"), args);
    QFile::remove(path);
    QString out;
    for (const QString& page : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        QList<Word> ws = parseWords(page);
        std::stable_sort(ws.begin(), ws.end(),
                         [](const Word& a, const Word& b) { return a.box.center().y() < b.box.center().y(); });
        QList<QList<Word>> lines;
        qreal top = -1, bottom = -1;
        for (const Word& w : ws) {
            const qreal mid = w.box.center().y();
            if (lines.isEmpty() || mid > bottom) {
                lines.append(QList<Word>());
                top = w.box.top();
                bottom = w.box.bottom();
            }
            lines.last().append(w);
            Q_UNUSED(top);
        }
        for (QList<Word>& l : lines) {
            std::stable_sort(l.begin(), l.end(),
                             [](const Word& a, const Word& b) { return a.box.right() > b.box.right(); });
            QString lineText;
            for (qsizetype i = 0; i < l.size(); ++i) {
                if (i > 0) {
                    const Word& before = l.at(i - 1);
                    const qreal gap = before.box.left() - l.at(i).box.right();
                    if (spacing == Spacing::EveryWord || gap > before.box.height() / 20)
                        lineText += QLatin1Char(' ');
                }
                lineText += l.at(i).text;
            }
            out += lineText + QLatin1Char('\n');
        }
        out += QLatin1Char('\f');
    }
    return out;
}

// The first word that equals `needle` (after normalisation).
inline std::optional<Word> findWord(const QList<Word>& all, const QString& needle)
{
    const QString n = squash(needle);
    for (const Word& w : all)
        if (squash(w.text) == n)
            return w;
    return std::nullopt;
}

// The first word matching `pattern` in full.
inline std::optional<Word> findWordMatching(const QList<Word>& all, const QString& pattern)
{
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern));
    for (const Word& w : all)
        if (re.match(w.text).hasMatch())
            return w;
    return std::nullopt;
}

// How far two pictures of the same page are apart: the page cut into 8 by
// 8 pixel blocks, the ink of each block (0 white .. 1 black) compared. At
// a printer's resolution (203 dpi) two renderers of one page differ only
// in how they smooth edges (a mean near 0.003, no block beyond 0.17); the
// page moved by two pixels (a mean beyond 0.01, blocks beyond 0.3),
// mirrored or drawn at another scale is far from alike.
struct InkDifference {
    bool sameSize = false;
    double mean = 1; // over all blocks
    double max = 1; // the worst block
    bool alike() const { return sameSize && mean < 0.006 && max < 0.25; }
};

inline InkDifference inkDifference(const QImage& a, const QImage& b)
{
    InkDifference d;
    d.sameSize = a.size() == b.size() && !a.isNull();
    if (!d.sameSize)
        return d;
    constexpr int kBlock = 8;
    const QImage ga = a.convertToFormat(QImage::Format_Grayscale8);
    const QImage gb = b.convertToFormat(QImage::Format_Grayscale8);
    const int cols = (a.width() + kBlock - 1) / kBlock;
    const int rows = (a.height() + kBlock - 1) / kBlock;
    QList<double> ink(qsizetype(cols) * rows, 0);
    for (int y = 0; y < a.height(); ++y) {
        const uchar* la = ga.constScanLine(y);
        const uchar* lb = gb.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            ink[(y / kBlock) * cols + x / kBlock] += (int(lb[x]) - int(la[x])) / 255.0;
    }
    d.mean = 0;
    d.max = 0;
    for (double v : ink) {
        const double block = std::abs(v) / (kBlock * kBlock);
        d.mean += block;
        d.max = std::max(d.max, block);
    }
    d.mean /= ink.size();
    return d;
}

} // namespace pdftest
