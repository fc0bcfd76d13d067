#pragma once
// Reading and writing .xlsx workbooks as plain cell texts.
//
// Reading treats the file as outside input: the archive's entries are read
// only up to fixed sizes (so a small file cannot unpack into gigabytes),
// XML with a document type declaration is refused (no entity expansion),
// and sheets larger than the limits are refused. Any of these, or a file
// that is not an .xlsx workbook at all (a legacy .xls, a text file), gives
// no workbook and an error text.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace mervato::xlsx {

// One row as read: cell texts by column index; a column without a cell (or
// with a cell that has no value) is none. Trailing absent cells are dropped.
using Row = QList<std::optional<QString>>;

struct Sheet {
    QString name;
    // Indexed by row number from 0; a row missing from the file is empty.
    QList<Row> rows;
};

struct Workbook {
    QList<Sheet> sheets; // in the workbook's order
};

struct ReadLimits {
    qint64 maxEntryBytes = 64LL * 1024 * 1024; // one unpacked part
    qint64 maxTotalBytes = 256LL * 1024 * 1024; // all parts read
    int maxEntries = 10000; // parts in the archive
    int maxRows = 1048576; // the format's own limits
    int maxColumns = 16384;
    qint64 maxCells = 20LL * 1000 * 1000;
};

// The text form of a number cell's stored value: whole numbers without a
// fraction ("12", "6291041500213"), others in their shortest form ("2.5").
QString numberText(const QString& stored);

// Decodes the bytes of an .xlsx file.
std::optional<Workbook> read(const QByteArray& bytes, QString* error, const ReadLimits& limits = {});

// A cell to write: text, a decimal number or a whole number.
using Cell = std::variant<QString, double, qint64>;

// Writes one worksheet named `sheetName` (right to left when `rightToLeft`)
// to `path`. False with `error` when the file could not be written.
bool write(const QString& path, const QString& sheetName, const QList<QList<Cell>>& rows, bool rightToLeft,
           QString* error);

} // namespace mervato::xlsx
