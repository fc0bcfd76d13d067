#pragma once
// Reading and writing .xlsx workbooks as plain cell texts.
//
// Reading treats the file as outside input: the archive's entries are read
// only up to fixed sizes (so a small file cannot unpack into gigabytes),
// each part at most once, XML with a document type declaration is refused
// (no entity expansion), only cells that hold a value are kept, and a
// workbook past the limits (rows, columns, cells, a text longer than a cell
// can hold, more text in all than the reader keeps) is refused. Any of
// these, or a file that is not an .xlsx workbook at all (a legacy .xls, a
// text file), gives no workbook and an error text.
//
// Texts are read as the format writes them: "_xHHHH_" stands for the
// character of code HHHH (a carriage return "_x000D_", a control character
// "_x0001_"), and "_x005F_" for an underscore that would otherwise start
// such an escape.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <utility>
#include <variant>

namespace mervato::xlsx {

// A cell as read: its column (from 0), its text, and where that text is in
// the workbook's table of shared strings. A shared string is one text that
// many cells show: a reader of the cells can judge it once, by its place in
// the table, however many cells show it and in whatever order.
struct CellText {
    int column = 0;
    int shared = -1; // its entry in the shared strings (below Workbook::sharedCount), or -1: a text of its own
    QString text;
};

// One row as read: where its cells are among its sheet's cells. Only the
// cells that hold a value are kept, by ascending column, so a row with one
// cell far to the right costs one cell.
struct Row {
    int index = 0; // row number from 0
    int first = 0; // its first cell in Sheet::cells
    int count = 0; // its cells

    bool isEmpty() const { return count == 0; }
};

struct Sheet {
    QString name;
    // Only the rows that hold a value, by ascending row number: a sheet whose
    // one cell is in its last row holds one row.
    QList<Row> rows;
    // The cells of every row, row after row: one list for the whole sheet,
    // so that a row costs no allocation of its own.
    QList<CellText> cells;

    // The cells of `row` (one of `rows`).
    std::span<const CellText> cellsOf(const Row& row) const;
    // The cell of `row` in `column`; null when the row has no value there.
    const CellText* cell(const Row& row, int column) const;
    // Its text; none when the row has no value there.
    std::optional<QString> at(const Row& row, int column) const;
};

// What a read kept and unpacked: the tests and benchmarks bound memory with it.
struct ReadStats {
    qint64 partsRead = 0; // archive parts unpacked
    qint64 unpackedBytes = 0; // their bytes, added up
    qint64 cellsRead = 0; // <c> elements met
    qint64 cellsKept = 0; // cells with a value kept in the rows
    // Bytes the workbook holds: rows, cells and their texts (a shared string
    // counted once however many cells show it).
    qint64 keptBytes = 0;
    // Characters of text it holds, counted the same way.
    qint64 keptCharacters = 0;
};

struct Workbook {
    QList<Sheet> sheets; // in the workbook's order; a part named by several entries is read for the first only
    // The entries of the shared strings: every cell's CellText::shared is
    // below it.
    int sharedCount = 0;
    ReadStats stats;
};

struct ReadLimits {
    qint64 maxEntryBytes = 64LL * 1024 * 1024; // one unpacked part
    qint64 maxTotalBytes = 256LL * 1024 * 1024; // all parts read
    int maxEntries = 10000; // parts in the archive
    int maxRows = 1048576; // the format's own limits
    int maxColumns = 16384;
    // Cells (and shared strings) in the whole workbook: a product list of
    // 180,000 rows of eleven columns fits.
    qint64 maxCells = 2000000;
    // The longest text a spreadsheet cell can hold.
    int maxTextLength = 32767;
    // Characters of text kept over the whole workbook (held as UTF-16, two
    // bytes each): a product list of 180,000 rows with names of a hundred
    // characters fits, and a file of a few hundred kilobytes whose parts
    // unpack into long texts cannot make the reader hold more than 64 MiB of
    // them.
    qint64 maxTextCharacters = 32LL * 1024 * 1024;
};

// Why a read gave no workbook: a file that is not a workbook, or one that
// is damaged (Malformed); one past the limits above (TooLarge).
enum class ReadFailure { Malformed, TooLarge };

// The text form of a number cell's stored value: whole numbers without a
// fraction ("12", "6291041500213"), others in their shortest form ("2.5").
// A whole number whose cell format pads it with zeros to `zeroPadWidth`
// digits ("0000000000000") is padded as the spreadsheet shows it.
QString numberText(const QString& stored, int zeroPadWidth = 0);

// The text of a string as the file stores it, its "_xHHHH_" escapes
// decoded.
QString decodeEscapes(const QString& stored);

// Decodes the bytes of an .xlsx file. Without a workbook, `error` says why
// (for the log) and `failure` what kind of refusal it is.
std::optional<Workbook> read(const QByteArray& bytes, QString* error, const ReadLimits& limits = {},
                             ReadFailure* failure = nullptr);

// A cell to write: text, a decimal number or a whole number.
using Cell = std::variant<QString, double, qint64>;

// Writes one worksheet named `sheetName` (right to left when `rightToLeft`)
// to `path`; a text longer than a cell holds (32,767 characters) is cut to
// fit, with "…" at its end. False with `error` when the file could not be
// written.
bool write(const QString& path, const QString& sheetName, const QList<QList<Cell>>& rows, bool rightToLeft,
           QString* error);

} // namespace mervato::xlsx
