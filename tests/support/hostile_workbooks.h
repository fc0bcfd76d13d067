#pragma once
// Small .xlsx files of the shapes that once cost a reader gigabytes or
// minutes: one cell far to the right in every row, many sheet entries
// naming one part whose only cell is in the last row, many cells showing one
// very long shared string (or a few taking turns), sheets of long inline
// texts, a row for every cell the reader takes. Built in memory (deflated ZIP parts), a few
// kilobytes each; used by the reader's tests and its memory benchmark.
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>
#include <zlib.h>

namespace hostile_workbooks {

using Part = std::pair<QString, QByteArray>;

inline void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Raw deflate, as ZIP stores it.
inline QByteArray deflateRaw(const QByteArray& data)
{
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&s, uLong(data.size()))), Qt::Uninitialized);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(qsizetype(s.total_out));
    deflateEnd(&s);
    return out;
}

inline QByteArray zip(const QList<Part>& parts)
{
    QByteArray out;
    QByteArray directory;
    for (const auto& [name, data] : parts) {
        const QByteArray n = name.toUtf8();
        const QByteArray packed = deflateRaw(data);
        const quint32 crc = quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 8);
        put32(out, 0);
        put32(out, crc);
        put32(out, quint32(packed.size()));
        put32(out, quint32(data.size()));
        put16(out, quint32(n.size()));
        put16(out, 0);
        out += n;
        out += packed;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 8);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, quint32(packed.size()));
        put32(directory, quint32(data.size()));
        put16(directory, quint32(n.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += n;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(parts.size()));
    put16(out, quint32(parts.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

inline const QByteArray kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// A workbook of `sheetEntries` sheet entries that all name the part
// xl/worksheets/sheet1.xml, with the given worksheet body (the inside of
// <sheetData>), shared strings (the inside of <sst>) and cell formats.
inline QByteArray workbook(const QByteArray& sheetData, int sheetEntries = 1, const QByteArray& sharedStrings = {},
                           const QByteArray& styles = {})
{
    QByteArray sheets;
    for (int i = 1; i <= sheetEntries; ++i)
        sheets +=
            "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"" + QByteArray::number(i) + "\" r:id=\"rId1\"/>";
    QByteArray rels = "<Relationship Id=\"rId1\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
    QList<Part> parts{
        {QStringLiteral("[Content_Types].xml"),
         "<?xml version=\"1.0\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {QStringLiteral("_rels/.rels"),
         "<?xml version=\"1.0\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\""
             + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>" + sheets
             + "</sheets></workbook>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\"?><worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheetData
             + "</sheetData></worksheet>"},
    };
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rId2\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<?xml version=\"1.0\"?><sst xmlns=\"" + kMain + "\">" + sharedStrings + "</sst>"});
    }
    if (!styles.isEmpty()) {
        rels += "<Relationship Id=\"rId3\" Type=\"" + kRel + "/styles\" Target=\"styles.xml\"/>";
        parts.append({QStringLiteral("xl/styles.xml"),
                      "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + kMain + "\">" + styles + "</styleSheet>"});
    }
    parts.append({QStringLiteral("xl/_rels/workbook.xml.rels"),
                  "<?xml version=\"1.0\"?><Relationships "
                  "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                      + rels + "</Relationships>"});
    return zip(parts);
}

// A workbook of one worksheet per entry of `sheetData` (the inside of each
// <sheetData>), each in a part of its own, with the given shared strings.
inline QByteArray sheetsWorkbook(const QList<QByteArray>& sheetData, const QByteArray& sharedStrings = {})
{
    QByteArray sheetEntries;
    QByteArray rels;
    QList<Part> parts;
    for (int s = 1; s <= sheetData.size(); ++s) {
        const QByteArray n = QByteArray::number(s);
        sheetEntries += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + kRel + "/worksheet\" Target=\"worksheets/sheet" + n
            + ".xml\"/>";
        parts.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(s),
                      "<?xml version=\"1.0\"?><worksheet xmlns=\"" + kMain + "\"><sheetData>" + sheetData.at(s - 1)
                          + "</sheetData></worksheet>"});
    }
    if (!sharedStrings.isEmpty()) {
        rels += "<Relationship Id=\"rIdS\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<?xml version=\"1.0\"?><sst xmlns=\"" + kMain + "\">" + sharedStrings + "</sst>"});
    }
    parts.prepend({QStringLiteral("xl/_rels/workbook.xml.rels"),
                   "<?xml version=\"1.0\"?><Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                       + rels + "</Relationships>"});
    parts.prepend({QStringLiteral("xl/workbook.xml"),
                   "<?xml version=\"1.0\"?><workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>"
                       + sheetEntries + "</sheets></workbook>"});
    parts.prepend({QStringLiteral("_rels/.rels"),
                   "<?xml version=\"1.0\"?><Relationships "
                   "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                   "Type=\""
                       + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    return zip(parts);
}

// `sheets` worksheets, each in a part of its own holding one column of
// `cells` inline texts of `length` characters: parts of cells x length
// bytes that the archive packs into a few hundred bytes each. Four sheets
// of 2,090 texts of 32,000 characters are four parts of 64 MB (within every
// limit of a part and of the archive) in a file of about 350 KB.
inline QByteArray longInlineTexts(int sheets, int cells, int length)
{
    const QByteArray text(length, 'x');
    QByteArray data;
    data.reserve(qsizetype(cells) * (length + 64));
    for (int r = 1; r <= cells; ++r) {
        const QByteArray row = QByteArray::number(r);
        data += "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c></row>";
    }
    return sheetsWorkbook(QList<QByteArray>(sheets, data));
}

// `sheets` worksheets of `rows` rows each, every row one cell in column A
// showing the same shared string of `length` characters: two sheets of
// 999,000 rows of a 32,767-character text are 1,998,000 cells (within the
// reader's limits) in a file of about 100 KB, every row a name too long.
inline QByteArray oneSharedTextInEveryRow(int sheets, int rows, int length)
{
    // Rows and cells without references: each is the next one.
    QByteArray data;
    data.reserve(qsizetype(rows) * 32);
    for (int r = 1; r <= rows; ++r)
        data += "<row><c t=\"s\"><v>0</v></c></row>";
    return sheetsWorkbook(QList<QByteArray>(sheets, data), "<si><t>" + QByteArray(length, 'x') + "</t></si>");
}

// `sheets` worksheets of `rows` rows each, every row one cell in column A
// showing the shared strings `texts` in turn (the first row the first text,
// the next row the next one, and so on): two texts of 32,767 characters
// taking turns over two sheets of 999,000 rows are a file of some 160 KB.
inline QByteArray sharedTextsInTurn(int sheets, int rows, const QList<QByteArray>& texts)
{
    QByteArray data;
    data.reserve(qsizetype(rows) * 32);
    for (int r = 0; r < rows; ++r)
        data += "<row><c t=\"s\"><v>" + QByteArray::number(r % texts.size()) + "</v></c></row>";
    QByteArray shared;
    for (const QByteArray& text : texts)
        shared += "<si><t xml:space=\"preserve\">" + text + "</t></si>";
    return sheetsWorkbook(QList<QByteArray>(sheets, data), shared);
}

// `sheets` worksheets of `rows` rows each, every row a name and a cost
// price in the sheet's fixed column order, both shared strings: the name
// "منتج", the price a number of `digits` digits (beyond the bound: every
// row is refused).
inline QByteArray longAmountInEveryRow(int sheets, int rows, int digits)
{
    QByteArray data;
    data.reserve(qsizetype(rows) * 64);
    for (int r = 0; r < rows; ++r)
        data += "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>";
    return sheetsWorkbook(QList<QByteArray>(sheets, data),
                          QStringLiteral("<si><t>منتج</t></si>").toUtf8() + "<si><t>" + QByteArray(digits, '1')
                              + "</t></si>");
}

// `rows` rows of `cells` cells each, every cell showing one text: `first`,
// `blanks` blanks and `last`, which names no column; a shared string, or
// with `inlineStrings` a text of each cell's own.
inline QByteArray headerRowsOfOneText(int rows, int cells, const QByteArray& first, int blanks, const QByteArray& last,
                                      bool inlineStrings = false)
{
    const QByteArray text = "<t xml:space=\"preserve\">" + first + QByteArray(blanks, ' ') + last + "</t>";
    const QByteArray cell = inlineStrings ? "<c t=\"inlineStr\"><is>" + text + "</is></c>" : "<c t=\"s\"><v>0</v></c>";
    QByteArray row = "<row>";
    for (int c = 0; c < cells; ++c)
        row += cell;
    row += "</row>";
    QByteArray data;
    for (int r = 0; r < rows; ++r)
        data += row;
    return sheetsWorkbook({data}, inlineStrings ? QByteArray() : "<si>" + text + "</si>");
}

// A header ("الاسم"), then `rows` rows of a short name each ("منتج 1",
// "منتج 2", ...), every name a shared string of its own.
inline QByteArray shortNames(int rows)
{
    QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    data.reserve(qsizetype(rows) * 48);
    QByteArray shared = QStringLiteral("<si><t>الاسم</t></si>").toUtf8();
    shared.reserve(qsizetype(rows) * 32);
    const QByteArray name = QStringLiteral("منتج ").toUtf8();
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r + 1);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(r) + "</v></c></row>";
        shared += "<si><t>" + name + QByteArray::number(r) + "</t></si>";
    }
    return sheetsWorkbook({data}, shared);
}

// `sheets` sheets of a header ("الاسم") and `rows` names each, every name
// its own inline text ("منتج 1", "منتج 2", ... across the sheets): as many
// new products as the reader takes cells.
inline QByteArray inlineNames(int sheets, int rows)
{
    const QByteArray name = QStringLiteral("منتج ").toUtf8();
    const QByteArray header = QStringLiteral("الاسم").toUtf8();
    QList<QByteArray> data;
    int next = 1;
    for (int s = 0; s < sheets; ++s) {
        QByteArray sheet = "<row><c t=\"inlineStr\"><is><t>" + header + "</t></is></c></row>";
        sheet.reserve(qsizetype(rows) * 64);
        for (int r = 0; r < rows; ++r)
            sheet += "<row><c t=\"inlineStr\"><is><t>" + name + QByteArray::number(next++) + "</t></is></c></row>";
        data.append(sheet);
    }
    return sheetsWorkbook(data);
}

// `rows` rows of `columns` small number cells each: at 180,000 rows of 11,
// about as many cells as the reader takes, in a file of about 1.3 MB.
inline QByteArray manySmallCells(int rows, int columns)
{
    QByteArray data;
    data.reserve(qsizetype(rows) * (columns * 16 + 24));
    for (int r = 1; r <= rows; ++r) {
        data += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < columns; ++c)
            data += "<c><v>" + QByteArray::number(r % 1000) + "</v></c>";
        data += "</row>";
    }
    return workbook(data);
}

// `rows` rows, each with a product name in column A and one number in the
// last column the format has (XFD).
inline QByteArray farRightCells(int rows)
{
    QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>الاسم</t></is></c></row>";
    for (int r = 2; r <= rows + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        data += "<row r=\"" + n + "\"><c r=\"XFD" + n + "\"><v>" + n + "</v></c></row>";
    }
    return workbook(data);
}

// `entries` sheet entries naming one part whose only cell is in the last
// row the format has.
inline QByteArray manyEntriesOneLastRow(int entries)
{
    return workbook("<row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t>x</t></is></c></row>", entries);
}

// A header row, then `cells` rows whose name and price cells show one shared
// string of `length` characters.
inline QByteArray longSharedString(int cells, int length)
{
    QByteArray data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
    for (int r = 2; r <= cells + 1; ++r) {
        const QByteArray n = QByteArray::number(r);
        data += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>2</v></c><c r=\"B" + n
            + "\" t=\"s\"><v>2</v></c></row>";
    }
    const QByteArray shared = QStringLiteral("<si><t>الاسم</t></si><si><t>سعر البيع</t></si>").toUtf8() + "<si><t>"
        + QByteArray(length, '9') + "</t></si>";
    return workbook(data, 1, shared);
}

// A product whose barcode is stored as the number 622300012345 in a cell
// formatted "0000000000000" (shown as 0622300012345), and a price of 7 in a
// cell of the same format.
inline QByteArray zeroPaddedBarcode()
{
    const QByteArray data = QStringLiteral("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>الاسم</t></is></c>"
                                           "<c r=\"B1\" t=\"inlineStr\"><is><t>الباركود</t></is></c>"
                                           "<c r=\"C1\" t=\"inlineStr\"><is><t>سعر البيع</t></is></c></row>"
                                           "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>جبن</t></is></c>"
                                           "<c r=\"B2\" s=\"1\"><v>622300012345</v></c>"
                                           "<c r=\"C2\" s=\"1\"><v>7</v></c></row>")
                                .toUtf8();
    const QByteArray styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0000000000000\"/></numFmts>"
                              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs>"
                              "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
                              "</cellXfs>";
    return workbook(data, 1, {}, styles);
}

} // namespace hostile_workbooks
