/*
 * Turns the bytes of an xlsx workbook into rows of cell texts, and writes rows of cells out as a
 * new workbook through libxlsxwriter. Reading follows the archive's directory to the workbook
 * part, then loads the shared strings and cell formats, and last the worksheets, whose cells are
 * resolved against those two tables. Limits and running counts go along, and damage or a limit
 * passed is thrown as a Failure, which read() turns into an error text and a kind. The kept cells
 * of a sheet lie in one flat list that its rows address by offset and count.
 */
#include "xlsx_workbook.h"

#include "core/utils/name_limit.h"

#include <QBuffer>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <xlsxwriter.h>
#include <zlib.h>

namespace mervato::xlsx {

namespace {

// The most characters a spreadsheet cell holds.
constexpr qsizetype kMaxCellText = 32767;

const QString kRelNs = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// Thrown by value from the helpers and caught in read(). The kind defaults to Malformed, so a
// throw that gives a text alone reports a damaged file; tooLarge() sets the other kind.
struct Failure {
    QString text;
    ReadFailure kind = ReadFailure::Malformed;
};

// A limit of the reader passed: the file is too large to be read.
Failure tooLarge(const QString& text)
{
    return Failure{text, ReadFailure::TooLarge};
}

// The archive of a workbook, read from memory with zlib: the central
// directory lists the parts, and each part is unpacked only when asked for,
// never beyond the size limits (so a small file cannot unpack into
// gigabytes) and checked against its CRC. Stored and deflated parts are
// read; encrypted, split and ZIP64 archives are refused.
class ZipArchive {
public:
    // Both arguments are kept by reference and must outlive the archive. The directory is read
    // here, so a broken one throws before any part is asked for.
    ZipArchive(const QByteArray& bytes, const ReadLimits& limits)
        : m_bytes(bytes)
        , m_limits(limits)
    {
        readDirectory();
    }

    // Names are compared in lower case here, in part() and in the directory, so a relationship
    // that spells a part with other capitals still finds it.
    bool has(const QString& name) const { return m_entries.contains(name.toLower()); }
    bool wasRead(const QString& name) const { return m_read.contains(name.toLower()); }
    const ReadStats& stats() const { return m_stats; }

    // Unpacks one part; a part is unpacked at most once.
    QByteArray part(const QString& name)
    {
        const auto it = m_entries.constFind(name.toLower());
        if (it == m_entries.cend())
            throw Failure{QStringLiteral("missing part %1").arg(name)};
        if (m_read.contains(it.key()))
            throw Failure{QStringLiteral("part %1 is named twice").arg(name)};
        // Marked before unpacking, so a part that turns out damaged counts as read too.
        m_read.insert(it.key());
        const Entry& e = *it;
        if (e.flags & 0x1)
            throw Failure{QStringLiteral("encrypted part %1").arg(name)};
        const qint64 local = e.localOffset;
        if (u32(local) != 0x04034b50)
            throw Failure{QStringLiteral("damaged part %1").arg(name)};
        // The local header is 30 fixed bytes, then a name and an extra field whose lengths stand
        // at 26 and 28. The extra field may differ in length from the directory's, so the lengths
        // are read here. A header at 0 with a name of 19 bytes and no extra field puts the data at
        // 49.
        const qint64 data = local + 30 + u16(local + 26) + u16(local + 28);
        if (data < 0 || data + e.compressedSize > m_bytes.size())
            throw Failure{QStringLiteral("damaged part %1").arg(name)};
        const char* in = m_bytes.constData() + data;
        QByteArray out;
        if (e.method == 0) {
            // A stored part unpacks to exactly its packed size, so the limit is tested before the
            // copy; a deflated one is measured while it unpacks.
            if (e.compressedSize > m_limits.maxEntryBytes)
                throw tooLarge(QStringLiteral("part %1 is too large").arg(name));
            out = QByteArray(in, qsizetype(e.compressedSize));
        } else if (e.method == 8) {
            out = inflate(in, e.compressedSize, name);
        } else {
            throw Failure{QStringLiteral("part %1 uses an unknown compression").arg(name)};
        }
        // The total runs over the parts read so far and is tested after this one is unpacked, so
        // the excess is bounded by the limit for a single part.
        m_total += out.size();
        ++m_stats.partsRead;
        m_stats.unpackedBytes = m_total;
        if (m_total > m_limits.maxTotalBytes)
            throw tooLarge(QStringLiteral("the workbook is too large"));
        const auto crc = ::crc32(0L, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size()));
        if (crc != e.crc)
            throw Failure{QStringLiteral("damaged part %1").arg(name)};
        return out;
    }

private:
    // What the directory says of a part. Size and offset are 32-bit in the file but held in 64
    // bits, so the sums in part() cannot wrap. The unpacked size the archive claims is not kept:
    // the limits work on the bytes really produced.
    struct Entry {
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        qint64 compressedSize = 0;
        qint64 localOffset = 0;
    };

    // Reads two bytes, lowest first: 50 4B gives 0x4B50. The range test turns a wild offset from
    // the file into a Failure instead of a read outside the buffer. The bytes go through uchar
    // because a signed char would spread its sign into the high bits.
    quint16 u16(qint64 at) const
    {
        if (at < 0 || at + 2 > m_bytes.size())
            throw Failure{QStringLiteral("not an xlsx workbook")};
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
        return quint16(p[0] | (p[1] << 8));
    }
    quint32 u32(qint64 at) const
    {
        if (at < 0 || at + 4 > m_bytes.size())
            throw Failure{QStringLiteral("not an xlsx workbook")};
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
        // Each byte is widened before its shift: as an int, a top byte of 0x80 or more shifted by
        // 24 would not fit.
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    }

    void readDirectory()
    {
        // The end record is in the last 64 KiB + 22 bytes.
        const qint64 size = m_bytes.size();
        qint64 end = -1;
        // Searched from the back, since the record is 22 bytes long and may be followed by a
        // comment of up to 65535. A file under 22 bytes never enters the loop and is refused
        // below.
        for (qint64 at = size - 22; at >= 0 && at >= size - 22 - 65535; --at) {
            if (u32(at) == 0x06054b50) {
                end = at;
                break;
            }
        }
        if (end < 0)
            throw Failure{QStringLiteral("not an xlsx workbook")};
        if (u16(end + 4) != 0 || u16(end + 6) != 0)
            throw Failure{QStringLiteral("split archives are not supported")};
        const quint16 count = u16(end + 10);
        const quint32 directorySize = u32(end + 12);
        const quint32 directoryOffset = u32(end + 16);
        if (count == 0xFFFF || directoryOffset == 0xFFFFFFFFu)
            throw Failure{QStringLiteral("ZIP64 archives are not supported")};
        if (count > m_limits.maxEntries)
            throw tooLarge(QStringLiteral("too many parts"));
        // The directory has to end before the end record. The sum is made in 64 bits, because two
        // 32-bit values could wrap to a small one and pass.
        if (qint64(directoryOffset) + directorySize > end)
            throw Failure{QStringLiteral("not an xlsx workbook")};
        qint64 at = directoryOffset;
        for (int i = 0; i < count; ++i) {
            if (u32(at) != 0x02014b50)
                throw Failure{QStringLiteral("damaged archive directory")};
            Entry e;
            e.flags = u16(at + 8);
            e.method = u16(at + 10);
            e.crc = u32(at + 16);
            e.compressedSize = u32(at + 20);
            const quint16 nameLength = u16(at + 28);
            const quint16 extraLength = u16(at + 30);
            const quint16 commentLength = u16(at + 32);
            e.localOffset = u32(at + 42);
            if (e.compressedSize == 0xFFFFFFFFu || e.localOffset == 0xFFFFFFFFu)
                throw Failure{QStringLiteral("ZIP64 archives are not supported")};
            // The name is taken straight from the buffer below, without u16() or u32(), so its
            // range needs a test of its own.
            if (at + 46 + nameLength > size)
                throw Failure{QStringLiteral("damaged archive directory")};
            const QString name = QString::fromUtf8(m_bytes.constData() + at + 46, nameLength);
            m_entries.insert(name.toLower(), e);
            // An entry is 46 fixed bytes plus three variable fields: a name of 19 bytes with no
            // extra field or comment moves on by 65. If the lengths lead outside the file, the
            // signature read of the next round throws.
            at += 46 + nameLength + extraLength + commentLength;
        }
    }

    // Unpacks in chunks of 64 KiB and tests the size after each, so the result passes the limit by
    // one chunk at most. The stream's memory is released by hand: a throw added to the loop must
    // call inflateEnd first, as those here do.
    QByteArray inflate(const char* in, qint64 length, const QString& name) const
    {
        z_stream stream{};
        // The negative window size tells zlib that the data has no zlib header or trailer, which
        // is how a ZIP archive holds deflated parts.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            throw Failure{QStringLiteral("cannot unpack %1").arg(name)};
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream.avail_in = uInt(length);
        QByteArray out;
        char chunk[64 * 1024];
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            stream.next_out = reinterpret_cast<Bytef*>(chunk);
            stream.avail_out = sizeof chunk;
            status = ::inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END) {
                inflateEnd(&stream);
                throw Failure{QStringLiteral("damaged part %1").arg(name)};
            }
            out.append(chunk, qsizetype(sizeof chunk - stream.avail_out));
            if (out.size() > m_limits.maxEntryBytes) {
                inflateEnd(&stream);
                throw tooLarge(QStringLiteral("part %1 is too large").arg(name));
            }
            // All input consumed, no end marker seen and room left in the chunk: nothing more can
            // come, so the data is cut short. With a full chunk, output may still be waiting
            // inside zlib, and the loop goes round again.
            if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
                inflateEnd(&stream);
                throw Failure{QStringLiteral("damaged part %1").arg(name)};
            }
        }
        inflateEnd(&stream);
        return out;
    }

    const QByteArray& m_bytes;
    const ReadLimits& m_limits;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_read;
    qint64 m_total = 0;
    ReadStats m_stats;
};

// A reader over outside XML: a document type declaration (the only way to
// declare entities) ends the read. The bytes are read through a buffer, so
// that the reader turns them into text a few kilobytes at a time rather
// than the whole part at once.
class Xml {
public:
    // The reader does not own the buffer, so the buffer is a member declared before it and is
    // destroyed after it.
    explicit Xml(const QByteArray& bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
    }

    bool next()
    {
        if (m_reader.atEnd())
            return false;
        m_reader.readNext();
        if (m_reader.tokenType() == QXmlStreamReader::DTD)
            throw Failure{QStringLiteral("document type declarations are not accepted")};
        if (m_reader.tokenType() == QXmlStreamReader::EntityReference)
            throw Failure{QStringLiteral("entity references are not accepted")};
        // Tested before the return below, because atEnd() is also true after an error: without
        // this, damaged XML would look like the normal end of the document.
        if (m_reader.hasError())
            throw Failure{m_reader.errorString()};
        return !m_reader.atEnd();
    }
    bool isStart(QLatin1StringView name) const { return m_reader.isStartElement() && m_reader.name() == name; }
    bool isEnd(QLatin1StringView name) const { return m_reader.isEndElement() && m_reader.name() == name; }
    // An absent attribute comes back as an empty text, so a caller that turns it into a number
    // sees the conversion fail.
    QString attr(QLatin1StringView name) const { return m_reader.attributes().value(name).toString(); }
    // The relationship id of a <sheet>, whatever prefix the file gives its namespace.
    QString relationshipId() const
    {
        for (const QXmlStreamAttribute& a : m_reader.attributes()) {
            // The prefix r is accepted as well, for files that bind it to another namespace URI.
            // An id attribute with neither mark is passed over.
            if (a.name() == QLatin1StringView("id")
                && (a.namespaceUri() == kRelNs || a.prefix() == QLatin1StringView("r")))
                return a.value().toString();
        }
        return {};
    }
    QString text() const { return m_reader.text().toString(); }
    bool isCharacters() const { return m_reader.isCharacters(); }

private:
    QBuffer m_buffer;
    QXmlStreamReader m_reader;
};

// "xl/" + "worksheets/sheet1.xml", or an absolute "/xl/..." target.
QString resolveTarget(const QString& base, const QString& target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // The base's own file name is dropped: "xl/workbook.xml" leaves "xl/", and a base without a
    // slash leaves nothing. With that base, "../xl/./styles.xml" resolves to "xl/styles.xml"; a
    // ".." above the root is ignored.
    QString dir = base.left(base.lastIndexOf(QLatin1Char('/')) + 1);
    QStringList parts = (dir + target).split(QLatin1Char('/'));
    QStringList out;
    for (const QString& p : parts) {
        if (p == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
        } else if (!p.isEmpty() && p != QLatin1String(".")) {
            out.append(p);
        }
    }
    return out.join(QLatin1Char('/'));
}

struct Relationship {
    QString type;
    QString target;
};

// Maps the Id of a relationship to its type and target. An Id given twice keeps the later one.
QHash<QString, Relationship> readRelationships(const QByteArray& bytes)
{
    QHash<QString, Relationship> out;
    Xml xml(bytes);
    while (xml.next()) {
        if (xml.isStart(QLatin1StringView("Relationship")))
            out.insert(xml.attr(QLatin1StringView("Id")),
                       {xml.attr(QLatin1StringView("Type")), xml.attr(QLatin1StringView("Target"))});
    }
    return out;
}

// An escape ("_x000D_") stands for one character.
constexpr qsizetype kLongestEscape = 7;

// The character of the escape that starts at `at`, or none.
std::optional<QChar> escapeAt(const QString& text, qsizetype at)
{
    // The length is tested first, so the reads at fixed places stay inside the text. In "_x000D_"
    // the digits stand at 2 to 5 and the closing underscore at 6.
    if (at + kLongestEscape > text.size() || text.at(at) != QLatin1Char('_') || text.at(at + 1) != QLatin1Char('x')
        || text.at(at + kLongestEscape - 1) != QLatin1Char('_'))
        return std::nullopt;
    char16_t code = 0;
    for (qsizetype k = at + 2; k < at + kLongestEscape - 1; ++k) {
        const char16_t c = text.at(k).unicode();
        const int digit = c >= u'0' && c <= u'9' ? c - u'0'
            : c >= u'a' && c <= u'f'             ? c - u'a' + 10
            : c >= u'A' && c <= u'F'             ? c - u'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        // Four hexadecimal digits fill the 16 bits exactly: 0041 becomes 0x41, the letter A.
        code = char16_t(code * 16 + digit);
    }
    return QChar(code);
}

Failure textTooLong(const ReadLimits& limits)
{
    return Failure{QStringLiteral("a cell text is longer than %1 characters").arg(limits.maxTextLength)};
}

// The text of one <t> or <v> as the file stores it, read to its end
// element `end`: its escapes decoded. A text longer than a cell can hold
// ends the read.
QString readStoredText(Xml& xml, QLatin1StringView end, const ReadLimits& limits)
{
    QString stored;
    while (xml.next() && !xml.isEnd(end)) {
        if (!xml.isCharacters())
            continue;
        // One text can arrive as several character tokens. They are joined before decoding, since
        // an escape split between two of them would otherwise be missed.
        stored += xml.text();
        // Not even escapes alone could make it short enough.
        if (stored.size() > limits.maxTextLength * kLongestEscape)
            throw textTooLong(limits);
    }
    // Decoding can shorten the text, so the exact limit is applied afterwards: with a limit of 10,
    // up to 70 stored characters get this far, as ten escapes of seven characters make ten.
    QString text = decodeEscapes(stored);
    if (text.size() > limits.maxTextLength)
        throw textTooLong(limits);
    return text;
}

// The text of a string item (<si> or <is>): its <t> runs, phonetic runs
// left out. A text longer than a cell can hold ends the read.
QString readStringItem(Xml& xml, QLatin1StringView end, const ReadLimits& limits)
{
    QString out;
    int phonetic = 0;
    while (xml.next()) {
        if (xml.isEnd(end))
            break;
        if (xml.isStart(QLatin1StringView("rPh"))) {
            ++phonetic;
        } else if (xml.isEnd(QLatin1StringView("rPh"))) {
            --phonetic;
        } else if (xml.isStart(QLatin1StringView("t"))) {
            // A run inside phonetic text is still read, to move past its end element, and then
            // dropped. Other runs are joined: "Red " and "shirt" make "Red shirt".
            const QString run = readStoredText(xml, QLatin1StringView("t"), limits);
            if (phonetic == 0)
                out += run;
            if (out.size() > limits.maxTextLength)
                throw textTooLong(limits);
        }
    }
    return out;
}

// Counts a text the workbook keeps; past the limit of kept text, the file
// is too large.
void keepText(ReadStats& stats, qsizetype characters, const ReadLimits& limits)
{
    // The counter runs on across the shared strings and the worksheets, because read() hands the
    // same stats to both.
    stats.keptCharacters += characters;
    if (stats.keptCharacters > limits.maxTextCharacters)
        throw tooLarge(
            QStringLiteral("the workbook holds more than %1 characters of text").arg(limits.maxTextCharacters));
}

// Builds the table that cells point into by position. An empty item is appended like any other:
// leaving it out would shift the entries after it.
QStringList readSharedStrings(const QByteArray& bytes, const ReadLimits& limits, ReadStats& stats)
{
    QStringList out;
    Xml xml(bytes);
    while (xml.next()) {
        if (!xml.isStart(QLatin1StringView("si")))
            continue;
        if (out.size() >= limits.maxCells)
            throw tooLarge(QStringLiteral("too many shared strings"));
        out.append(readStringItem(xml, QLatin1StringView("si"), limits));
        keepText(stats, out.constLast().size(), limits);
        stats.keptBytes += qint64(sizeof(QString)) + out.constLast().size() * qint64(sizeof(QChar));
    }
    return out;
}

// The number formats that pad a whole number with zeros ("00000"), by the
// index of the cell format (the s attribute of a cell): the pad width, or 0.
QList<int> readZeroPadWidths(const QByteArray& bytes)
{
    // Pad width by number format id. The numFmt elements come before cellXfs in a styles part, so
    // the map is filled when the cell formats look into it.
    QHash<int, int> widthOfFormat;
    QList<int> widths;
    Xml xml(bytes);
    // The xf elements also occur under cellStyleXfs; taking those in would shift the positions
    // that the s attribute of a cell refers to.
    bool inCellFormats = false;
    while (xml.next()) {
        if (xml.isStart(QLatin1StringView("numFmt"))) {
            bool ok = false;
            const int id = xml.attr(QLatin1StringView("numFmtId")).toInt(&ok);
            // The first section is the one for positive numbers.
            const QString code = xml.attr(QLatin1StringView("formatCode")).section(QLatin1Char(';'), 0, 0);
            // At least two zeros, since a single one pads nothing. "00000;-00000" gives the
            // section "00000" and the width 5; "0.00" does not match.
            static const QRegularExpression zeros(QStringLiteral("^0{2,255}$"));
            if (ok && zeros.match(code).hasMatch())
                widthOfFormat.insert(id, int(code.size()));
        } else if (xml.isStart(QLatin1StringView("cellXfs"))) {
            inCellFormats = true;
        } else if (xml.isEnd(QLatin1StringView("cellXfs"))) {
            inCellFormats = false;
        } else if (inCellFormats && xml.isStart(QLatin1StringView("xf"))) {
            if (widths.size() >= 65536)
                throw tooLarge(QStringLiteral("too many cell formats"));
            widths.append(widthOfFormat.value(xml.attr(QLatin1StringView("numFmtId")).toInt(), 0));
        }
    }
    return widths;
}

// "BC12" -> column 54 (from 0) and row 11 (from 0); -1 where absent.
void parseReference(const QString& ref, int* column, int* row)
{
    // Base 26 without a zero digit: B is 2 and C is 3, so "BC" is 2 * 26 + 3 = 55, less one when
    // counted from 0.
    int col = 0;
    int i = 0;
    bool letters = false;
    for (; i < ref.size() && ref.at(i).isLetter(); ++i) {
        const char16_t c = ref.at(i).toUpper().unicode();
        if (c < u'A' || c > u'Z') {
            *column = -1;
            *row = -1;
            return;
        }
        col = col * 26 + (c - u'A' + 1);
        letters = true;
        // Stops long before a run of letters could overflow the int.
        if (col > 1 << 20)
            break;
    }
    *column = letters ? col - 1 : -1;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    *row = ok ? r - 1 : -1;
}

// What the worksheets of one book have in common. The two tables must be complete before the first
// sheet is read, and the counts are shared so that the limits hold for the whole book. The members
// are references, so what they refer to must outlive the context.
struct SheetContext {
    const QStringList& shared;
    const QList<int>& zeroPadWidths;
    const ReadLimits& limits;
    ReadStats& stats;
};

// The rows of one worksheet: only cells that hold a value are kept; rows and
// cells named twice keep the later value.
Sheet readSheet(const QByteArray& bytes, const SheetContext& context)
{
    const ReadLimits& limits = context.limits;
    ReadStats& stats = context.stats;
    Sheet sheet;
    Xml xml(bytes);
    int rowIndex = -1;
    bool ordered = true;
    while (xml.next()) {
        if (!xml.isStart(QLatin1StringView("row")))
            continue;
        bool ok = false;
        const int r = xml.attr(QLatin1StringView("r")).toInt(&ok);
        // A row without a usable number follows the one before it: after row 5 comes row 6.
        rowIndex = ok && r >= 1 ? r - 1 : rowIndex + 1;
        if (rowIndex >= limits.maxRows)
            throw tooLarge(QStringLiteral("too many rows"));
        Row row;
        row.index = rowIndex;
        row.first = int(sheet.cells.size());
        bool cellsOrdered = true;
        int column = -1;
        // The reader reports an end element for a self-closing row or cell too, so this loop and
        // the one over a cell's content stop at once on an empty element.
        while (xml.next() && !xml.isEnd(QLatin1StringView("row"))) {
            if (!xml.isStart(QLatin1StringView("c")))
                continue;
            int refColumn = -1;
            int refRow = -1;
            parseReference(xml.attr(QLatin1StringView("r")), &refColumn, &refRow);
            // The row number in the reference is ignored in favour of the enclosing row. A cell
            // without a usable reference takes the column after the previous cell, whether that
            // one was kept or not.
            column = refColumn >= 0 ? refColumn : column + 1;
            if (column >= limits.maxColumns)
                throw tooLarge(QStringLiteral("too many columns"));
            // Cells without a value count as well, so a file full of empty cells still meets the
            // limit.
            if (++stats.cellsRead > limits.maxCells)
                throw tooLarge(QStringLiteral("too many cells"));
            const QString type = xml.attr(QLatin1StringView("t"));
            bool okStyle = false;
            const int style = xml.attr(QLatin1StringView("s")).toInt(&okStyle);
            std::optional<QString> stored;
            std::optional<QString> inlineText;
            while (xml.next() && !xml.isEnd(QLatin1StringView("c"))) {
                if (xml.isStart(QLatin1StringView("v"))) {
                    stored = readStoredText(xml, QLatin1StringView("v"), limits);
                } else if (xml.isStart(QLatin1StringView("is"))) {
                    inlineText = readStringItem(xml, QLatin1StringView("is"), limits);
                }
            }
            // Stays empty where the cell gives nothing to keep, such as a shared string index
            // outside the table; the cell is then left out.
            std::optional<QString> value;
            int shared = -1; // a shared string's entry, counted once with the table
            if (type == QLatin1String("inlineStr")) {
                value = inlineText;
            } else if (type == QLatin1String("s")) {
                if (stored) {
                    bool okIndex = false;
                    const int index = stored->trimmed().toInt(&okIndex);
                    if (okIndex && index >= 0 && index < context.shared.size()) {
                        value = context.shared.at(index);
                        shared = index;
                    }
                }
            } else if (type == QLatin1String("b")) {
                if (stored)
                    value = stored->trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d")) {
                value = stored;
            } else if (stored) {
                const int pad =
                    okStyle && style >= 0 && style < context.zeroPadWidths.size() ? context.zeroPadWidths.at(style) : 0;
                // A type not named above, or none, means a number. The style index picks the pad
                // width: 42 in a cell formatted "00000" becomes "00042", so zeros that exist only
                // in the format are not lost.
                value = numberText(*stored, pad);
            }
            if (!value)
                continue;
            // Compares with the previous kept cell of this row alone. An equal column counts as
            // disorder, so that the duplicate is resolved below.
            if (sheet.cells.size() > row.first && sheet.cells.constLast().column >= column)
                cellsOrdered = false;
            ++stats.cellsKept;
            const bool ownText = shared < 0;
            if (ownText)
                keepText(stats, value->size(), limits);
            // Must come before the append, which moves the text out of value. The characters of a
            // shared string were counted with the table, so such a cell adds its own record alone.
            stats.keptBytes += qint64(sizeof(CellText)) + (ownText ? value->size() * qint64(sizeof(QChar)) : 0);
            sheet.cells.append({column, shared, std::move(*value)});
        }
        row.count = int(sheet.cells.size()) - row.first;
        // A row without kept cells is not recorded, but its number still counts for a following
        // row that has none.
        if (row.count == 0)
            continue;
        if (!cellsOrdered) {
            // Cells out of order or named twice: ascending, the later one
            // kept. They are the last cells of the sheet so far.
            const auto begin = sheet.cells.begin() + row.first;
            const auto end = sheet.cells.end();
            // The sort must be stable, because file order among equal columns tells which cell is
            // the later one. Columns 3, 1, 3 become 1, 3, 3; the loop then overwrites the first 3
            // with the second and leaves two cells.
            std::stable_sort(begin, end, [](const CellText& a, const CellText& b) { return a.column < b.column; });
            auto out = begin;
            for (auto it = begin; it != end; ++it) {
                if (out != begin && (out - 1)->column == it->column) {
                    *(out - 1) = std::move(*it);
                } else {
                    if (out != it)
                        *out = std::move(*it);
                    ++out;
                }
            }
            sheet.cells.resize(out - sheet.cells.begin());
            row.count = int(sheet.cells.size()) - row.first;
        }
        if (!sheet.rows.isEmpty() && sheet.rows.constLast().index >= row.index)
            ordered = false;
        stats.keptBytes += qint64(sizeof(Row));
        sheet.rows.append(row);
    }
    if (!ordered) {
        // Rows out of order or named twice: ascending, cells of a row named
        // again replace the earlier ones in the same column.
        std::stable_sort(sheet.rows.begin(), sheet.rows.end(),
                         [](const Row& a, const Row& b) { return a.index < b.index; });
        // Sorting moved the row records only; their offsets still point into the old cell list, so
        // the cells are rebuilt in the new order. Row 5 with A and B, row 2, then row 5 again with
        // B and C become row 2 and one row 5: A from its first copy, B and C from its second.
        QList<CellText> cells;
        cells.reserve(sheet.cells.size());
        QList<Row> merged;
        for (const Row& row : std::as_const(sheet.rows)) {
            const auto from = sheet.cells.begin() + row.first;
            if (merged.isEmpty() || merged.constLast().index != row.index) {
                merged.append(Row{row.index, int(cells.size()), row.count});
                for (auto it = from; it != from + row.count; ++it)
                    cells.append(std::move(*it));
                continue;
            }
            // The row merged into is the last one: its cells end the list.
            Row& into = merged.last();
            for (auto it = from; it != from + row.count; ++it) {
                // Searched anew for each cell, because an insert into the list invalidates its
                // iterators.
                const auto at = std::lower_bound(cells.begin() + into.first, cells.end(), it->column,
                                                 [](const CellText& c, int column) { return c.column < column; });
                if (at != cells.end() && at->column == it->column) {
                    *at = std::move(*it);
                } else {
                    cells.insert(at, std::move(*it));
                    ++into.count;
                }
            }
        }
        sheet.rows = std::move(merged);
        sheet.cells = std::move(cells);
    }
    return sheet;
}

} // namespace

// The row must come from this same sheet, as its offset means nothing in another list. The span
// points into the sheet and is no longer valid once the cells change.
std::span<const CellText> Sheet::cellsOf(const Row& row) const
{
    return std::span<const CellText>(cells.constData() + row.first, size_t(row.count));
}

// A binary search, which relies on the ascending columns without duplicates that readSheet()
// leaves in each row. The result points into the sheet, or is null where the row has no cell in
// that column.
const CellText* Sheet::cell(const Row& row, int column) const
{
    const std::span<const CellText> range = cellsOf(row);
    auto it =
        std::lower_bound(range.begin(), range.end(), column, [](const CellText& c, int col) { return c.column < col; });
    if (it == range.end() || it->column != column)
        return nullptr;
    return &*it;
}

// Tells an absent cell (none) from one that holds an empty text (a value of no characters).
std::optional<QString> Sheet::at(const Row& row, int column) const
{
    if (const CellText* found = cell(row, column))
        return found->text;
    return std::nullopt;
}

// Rewrites a stored number in a plain form; text that is not a finite number comes back trimmed
// and otherwise as it was.
QString numberText(const QString& stored, int zeroPadWidth)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(stored.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return stored.trimmed();
    // Whole numbers within the exact range of a double keep every digit.
    if (v == std::floor(v) && std::fabs(v) < 9007199254740992.0) {
        // Going through qint64 avoids an exponent: "1E+3" gives "1000". Negative numbers are not
        // padded below, since the zeros would land before the minus sign.
        QString whole = QString::number(static_cast<qint64>(v));
        if (v >= 0 && whole.size() < zeroPadWidth)
            whole.prepend(QString(zeroPadWidth - whole.size(), QLatin1Char('0')));
        return whole;
    }
    // The shortest text that reads back as the same double: a stored "0.10000000000000001" becomes
    // "0.1".
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString decodeEscapes(const QString& stored)
{
    if (!stored.contains(QLatin1String("_x")))
        return stored;
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size();) {
        // A decoded character is not looked at again: "_x005F_x0041_" gives "_" and then the plain
        // text "x0041_", so "_x0041_" comes out.
        if (const std::optional<QChar> c = escapeAt(stored, i)) {
            out += *c;
            i += kLongestEscape;
        } else {
            out += stored.at(i++);
        }
    }
    return out;
}

// Gives the whole book or none: a Failure in one part ends the read, with its reason in error and
// failure, either of which may be null.
std::optional<Workbook> read(const QByteArray& bytes, QString* error, const ReadLimits& limits, ReadFailure* failure)
{
    auto fail = [error, failure](const QString& why, ReadFailure kind) -> std::optional<Workbook> {
        if (error)
            *error = why;
        if (failure)
            *failure = kind;
        return std::nullopt;
    };
    if (bytes.isEmpty())
        return fail(QStringLiteral("empty file"), ReadFailure::Malformed);
    try {
        ZipArchive parts(bytes, limits);

        // Kept when the root relationships are absent or name no office document.
        QString workbookPath = QStringLiteral("xl/workbook.xml");
        if (parts.has(QStringLiteral("_rels/.rels"))) {
            const auto rels = readRelationships(parts.part(QStringLiteral("_rels/.rels")));
            for (const Relationship& r : rels) {
                if (r.type.endsWith(QLatin1String("/officeDocument"))) {
                    workbookPath = resolveTarget(QString(), r.target);
                    break;
                }
            }
        }
        const QByteArray workbookXml = parts.part(workbookPath);
        const qsizetype slash = workbookPath.lastIndexOf(QLatin1Char('/'));
        // For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels".
        const QString relsPath = workbookPath.left(slash + 1) + QStringLiteral("_rels/") + workbookPath.mid(slash + 1)
            + QStringLiteral(".rels");
        const QHash<QString, Relationship> rels =
            parts.has(relsPath) ? readRelationships(parts.part(relsPath)) : QHash<QString, Relationship>{};

        ReadStats stats;
        QStringList shared;
        QList<int> zeroPadWidths;
        bool sharedRead = false;
        bool stylesRead = false;
        // Takes one part of each kind, and asks wasRead() first because part() throws on a second
        // request. Without shared strings, cells that point into the table are dropped; without
        // styles, no number is padded.
        for (const Relationship& r : rels) {
            if (!sharedRead && r.type.endsWith(QLatin1String("/sharedStrings"))) {
                const QString path = resolveTarget(workbookPath, r.target);
                if (parts.has(path) && !parts.wasRead(path)) {
                    shared = readSharedStrings(parts.part(path), limits, stats);
                    sharedRead = true;
                }
            } else if (!stylesRead && r.type.endsWith(QLatin1String("/styles"))) {
                const QString path = resolveTarget(workbookPath, r.target);
                if (parts.has(path) && !parts.wasRead(path)) {
                    zeroPadWidths = readZeroPadWidths(parts.part(path));
                    stylesRead = true;
                }
            }
        }

        struct SheetEntry {
            QString name;
            QString path;
        };
        QList<SheetEntry> entries;
        {
            Xml xml(workbookXml);
            int position = 0;
            while (xml.next()) {
                if (!xml.isStart(QLatin1StringView("sheet")))
                    continue;
                if (++position > limits.maxEntries)
                    throw tooLarge(QStringLiteral("too many worksheets"));
                const QString id = xml.relationshipId();
                QString path;
                // A sheet whose id has no relationship falls back to a name made from its
                // position: the third becomes "xl/worksheets/sheet3.xml".
                if (rels.contains(id))
                    path = resolveTarget(workbookPath, rels.value(id).target);
                else
                    path = QStringLiteral("xl/worksheets/sheet%1.xml").arg(position);
                entries.append({xml.attr(QLatin1StringView("name")), path});
            }
        }
        if (entries.isEmpty())
            throw Failure{QStringLiteral("the workbook has no worksheets")};

        Workbook book;
        // The shared index kept with a cell is -1 or below this count.
        book.sharedCount = int(shared.size());
        const SheetContext context{shared, zeroPadWidths, limits, stats};
        for (const SheetEntry& e : entries) {
            // A part that an earlier entry (or the workbook itself) already
            // used is not a sheet of its own: it would only repeat those rows.
            if (parts.wasRead(e.path))
                continue;
            // A listed sheet whose part is absent becomes an empty sheet that keeps its name,
            // instead of failing the book.
            Sheet sheet = parts.has(e.path) ? readSheet(parts.part(e.path), context) : Sheet{};
            sheet.name = e.name;
            book.sheets.append(std::move(sheet));
        }
        const ReadStats& archive = parts.stats();
        // The archive counts parts and unpacked bytes in its own ReadStats, so these two figures
        // are brought over; the others were gathered in stats.
        stats.partsRead = archive.partsRead;
        stats.unpackedBytes = archive.unpackedBytes;
        book.stats = stats;
        return book;
    } catch (const Failure& f) {
        return fail(f.text, f.kind);
    }
}

namespace {

// The text with every "_" that would start an escape written "_x005F_",
// so that a name holding "_x0041_" is read back as it is. The writer
// escapes control characters itself.
QString escapedUnderscores(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The underscore alone is replaced, so "_x0041_" is written "_x005F_x0041_". The scan goes
        // on at the very next character, which also catches an escape that begins with the closing
        // underscore of the one before.
        if (escapeAt(text, i))
            out += QLatin1String("_x005F_");
        else
            out += text.at(i);
    }
    return out;
}

// A text as a cell is written: escaped, and cut with "…" when it would be
// longer than a cell holds (a name stored before names were bounded), so
// that one long text never refuses the whole file.
QString cellText(const QString& text)
{
    QString kept = names::shortened(text, kMaxCellText);
    QString written = escapedUnderscores(kept);
    while (written.size() > kMaxCellText) {
        // Each escaped underscore adds six characters. A text of 32767 with two of them is written
        // as 32779, so it is shortened by 12 before escaping and measured again. Cutting the
        // escaped form instead could split an escape.
        kept = names::shortened(kept, kept.size() - (written.size() - kMaxCellText));
        written = escapedUnderscores(kept);
    }
    return written;
}

} // namespace

// Places in the lists become rows and columns of a single worksheet. On false, error (if given)
// holds the reason.
bool write(const QString& path, const QString& sheetName, const QList<QList<Cell>>& rows, bool rightToLeft,
           QString* error)
{
    const QByteArray file = path.toUtf8();
    lxw_workbook* book = workbook_new(file.constData());
    if (!book) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    const QByteArray name = sheetName.toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
    if (!sheet) {
        // workbook_close also frees the book, so this way out needs it too.
        workbook_close(book);
        if (error)
            *error = QStringLiteral("cannot add the worksheet");
        return false;
    }
    if (rightToLeft)
        worksheet_right_to_left(sheet);
    lxw_error status = LXW_NO_ERROR;
    for (qsizetype r = 0; r < rows.size() && status == LXW_NO_ERROR; ++r) {
        const QList<Cell>& row = rows.at(r);
        for (qsizetype c = 0; c < row.size() && status == LXW_NO_ERROR; ++c) {
            const auto rr = static_cast<lxw_row_t>(r);
            const auto cc = static_cast<lxw_col_t>(c);
            const Cell& cell = row.at(c);
            if (const QString* s = std::get_if<QString>(&cell)) {
                // An empty text writes no cell; the cells after it keep their columns.
                if (s->isEmpty())
                    continue;
                const QByteArray utf8 = cellText(*s).toUtf8();
                status = worksheet_write_string(sheet, rr, cc, utf8.constData(), nullptr);
            } else if (const double* d = std::get_if<double>(&cell)) {
                // A worksheet number cannot be infinite or nan, so such a value is written as 0.
                status = worksheet_write_number(sheet, rr, cc, std::isfinite(*d) ? *d : 0.0, nullptr);
            } else {
                status = worksheet_write_number(sheet, rr, cc, static_cast<double>(std::get<qint64>(cell)), nullptr);
            }
        }
    }
    // The file is assembled here, and the book freed, so this runs after a failed write too. The
    // first write error takes precedence over one from closing.
    const lxw_error closed = workbook_close(book);
    if (status == LXW_NO_ERROR)
        status = closed;
    if (status != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(status));
        return false;
    }
    return true;
}

} // namespace mervato::xlsx
