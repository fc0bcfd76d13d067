#pragma once
// The product sheet: the eleven columns the inventory exports and imports,
// how header texts are recognised, and how the rows of a workbook become
// products to write (new ones, and updates of products already stored).
#include "data/models.h"
#include "data/product_list.h"
#include "services/spreadsheets/xlsx_workbook.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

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

// One row of a sheet that becomes a product write: where it is, and the
// stored product it updates. What it writes is made from the row when it is
// written (ImportPlan::product), so that a plan of a million rows holds
// twelve bytes for each.
struct ImportRow {
    int sheet = 0; // the worksheet's place in the book
    int row = 0; // the row's place in the worksheet's rows
    int match = -1; // the product it updates (its place in the list loaded before the import), or none
    bool matched() const { return match >= 0; }
};

// Why a row with a name is not written: what the data service would refuse
// in it, found before any write. Each kind is counted on its own and named
// in the import's summary in its own words. A row that has several is
// refused for the first in this order.
enum class Refusal : quint8 {
    NameTooLong,
    NameNotWellFormed,
    CategoryTooLong,
    CategoryNotWellFormed,
    UnitTooLong,
    UnitNotWellFormed,
    SubUnitNameTooLong,
    SubUnitNameNotWellFormed,
    BarcodeTooLong,
    BarcodeNotWellFormed,
    NegativeCostPrice,
    NegativePrice,
    NegativeWholesale,
    NegativeHalfWholesale,
    CostPriceBeyondBound,
    PriceBeyondBound,
    WholesaleBeyondBound,
    HalfWholesaleBeyondBound,
    QuantityBeyondBound,
    ConversionFactorBeyondBound,
};
inline constexpr int kRefusalKinds = int(Refusal::ConversionFactorBeyondBound) + 1;

// The cause of a kind as the summary counts its rows ("تم تخطي 3 صف بسبب
// سعر شراء سالب.").
QString refusalCause(Refusal kind);
// Why one row of that kind was not written, as the summary names the row
// ("لم يُستورد الصف 4: سعر الشراء لا يمكن أن يكون سالباً.").
QString refusalReason(Refusal kind);

// A row with a name that is not written, and why.
struct RefusedRow {
    QString sheet; // the worksheet's name
    int rowIndex = 0; // from 0 within its sheet
    QString name; // its start, for the log
    Refusal kind = Refusal::NameTooLong;
};

// How many refused rows a plan keeps by name: the rest are counted.
inline constexpr qsizetype kRefusedRowsNamed = 5;

class ImportPlan {
public:
    QList<ImportRow> rows;
    // Rows that lack the data of a product: with values but no name (or a
    // name of blanks and marks that draw nothing).
    qsizetype incomplete = 0;
    // Rows with a name refused before any write (Refusal): how many of each
    // kind, how many in all, and the first kRefusedRowsNamed of them in the
    // file's order.
    std::array<qsizetype, kRefusalKinds> refusedByKind{};
    qsizetype refusedCount = 0;
    QList<RefusedRow> refused;
    // How many times a cell's text was judged as a name, a category or a
    // unit (or a number, or whether a row without a name holds anything),
    // and a shared string as a header: a shared string once, however many
    // rows show it and in whatever order.
    qsizetype textsJudged = 0;

    // The product that rows[i] writes: a matched product keeps its id,
    // supplier, sync id, image, expiry date, alert threshold and sub-unit
    // price, and every field for which the sheet has no column; a new
    // product takes the defaults for them.
    ProductModel product(qsizetype i) const;
    // The row's number in its sheet, from 0, and its name.
    int rowIndex(qsizetype i) const;
    QString name(qsizetype i) const;
    // The number of rows that update a stored product.
    qsizetype matchedCount() const;

private:
    friend ImportPlan planImport(std::shared_ptr<const xlsx::Workbook>, std::shared_ptr<const ProductList>);
    using Columns = std::array<int, FieldCount>;
    std::shared_ptr<const xlsx::Workbook> m_book;
    std::shared_ptr<const ProductList> m_existing;
    QList<Columns> m_columns; // by sheet
    // The amounts that shared texts too long to read again for each row
    // stand for, by their place in the table of shared strings.
    QHash<int, double> m_longAmounts;
};

// Reads every worksheet of the book against the products loaded before the
// import (none when null). A row the data service would refuse, or that
// could not be written as the file holds it, is refused here (Refusal),
// never mended: a name, a category, a unit, a larger unit or a barcode
// longer than a name may be is not shortened (another product would take
// its place), a text with half of a surrogate pair alone is not stored with
// "?" in its place, a price below zero is not turned to zero, an amount
// beyond the bound (a number too large for a double, "inf" and "Infinity"
// among them) is not taken as 0, nor a conversion factor beyond it as 1.
// The plan keeps the book and the list: the products to write are made
// from them one at a time.
ImportPlan planImport(std::shared_ptr<const xlsx::Workbook> book, std::shared_ptr<const ProductList> existing);

// Text -> number as a sheet's cell holds it: what NumberReader reads (the
// digits of every script, "." or "٫", blanks around), else a number in the
// file's own notation ("1.5E-3", "inf", "Infinity", either sign, in any
// letter case); the bound is not applied, and a number too large for a
// double is endless. Anything else (and nan) none.
std::optional<double> readDecimal(const QString& text);
// A whole number, read the same way; anything else none.
std::optional<qint64> readWhole(const QString& text);

} // namespace mervato::inventory_sheet
