#pragma once
// The product sheet: the eleven columns the inventory exports and imports,
// how header texts are recognised, and how the rows of a workbook become
// products to write (new ones, and updates of products already stored).
#include "data/models.h"
#include "services/xlsx_workbook.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mervato::inventory_sheet {

inline const QString kSheetName = QStringLiteral("المخزون");
inline const QString kDefaultCategory = QStringLiteral("عام");
inline const QString kDefaultUnit = QStringLiteral("قطعة");

// The fields of the sheet, in the export's column order.
enum Field {
    Name,
    CostPrice,
    Price,
    Category,
    Unit,
    PriceWholesale,
    PriceHalfWholesale,
    SubUnitName,
    ConversionFactor,
    Quantity,
    Barcode,
    FieldCount
};

// The header row the export writes.
QStringList headers();

// Trimmed, runs of white space as one blank, "ة" as "ه", "أ" "إ" "آ" as "ا".
QString normalizeColName(const QString& text);

// The field a header text names (after normalisation), or -1.
int fieldOfHeader(const QString& text);

// The export's rows: the header, then one row per product in list order.
QList<QList<xlsx::Cell>> exportRows(const QList<ProductModel>& products);

// One row of a sheet that becomes a product write.
struct ImportRow {
    int sheet = 0;
    int rowIndex = 0; // from 0 within its sheet
    QString name;
    bool matched = false; // updates a stored product
    ProductModel product;
};

// A row with a name that is not written, and why.
struct RefusedRow {
    QString sheet; // the worksheet's name
    int rowIndex = 0; // from 0 within its sheet
    QString name; // its start, for the log
    QString reason;
};

struct ImportPlan {
    QList<ImportRow> rows;
    int skipped = 0; // rows with values but no name
    // Rows whose name is longer than a product name may be
    // (names::kMaxLength), in the file's order.
    QList<RefusedRow> refused;
};

// Reads every worksheet of the book against the products loaded before the
// import. A row whose name is longer than a product's name may be is
// refused, never shortened: another product would take its place. A matched product keeps its id, supplier, sync id,
// image, expiry date, alert threshold and sub-unit price, and every field for which the sheet has no column; a new
// product takes the defaults for them.
ImportPlan planImport(const xlsx::Workbook& book, const QList<ProductModel>& existing);

// Text -> number as a sheet's cell holds it: what NumberReader reads (the
// digits of every script, "." or "٫", blanks around), else a number in the
// file's own notation ("1.5E-3"); anything else (and inf, nan) none.
std::optional<double> readDecimal(const QString& text);
// A whole number, read the same way; anything else none.
std::optional<qint64> readWhole(const QString& text);

} // namespace mervato::inventory_sheet
