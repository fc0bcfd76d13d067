#pragma once
// Sales, quotations and their lines as synchronous operations on one
// connection (see ops_common.h), and recordSale: a whole new sale (header,
// serial number, lines, stock with its movements, payment entry, customer
// balance) written in one go. Run recordSale inside one transaction job so
// that all of it is stored or none of it:
//
//   db().transaction([=](SQLite::Database& c) mutable {
//       return dataops::recordSale(c, header, lines);
//   });
//
// Every function throws on failure; nothing here catches.
#include "data/database/amount_rules.h"
#include "data/database/rows.h"
#include "data/models.h"
#include "services/data/write_refused.h"

#include <QHash>
#include <QList>
#include <SQLiteCpp/Database.h>
#include <optional>
#include <stdexcept>

namespace mervato::dataops {

namespace sales {
// Notes of the item movement a sold line leaves: prefix + invoice key.
inline const QString kMovementNotesPrefix = QStringLiteral("فاتورة مبيعات #");
// Notes of the payment entry: prefix + payment method.
inline const QString kPaymentNotesPrefix = QStringLiteral("طريقة التحصيل: ");
// A paid amount at or below this writes no payment entry.
inline constexpr double kPaidEpsilon = 0.001;
// The refusals of a sale's money below zero, in the checkout's words (the
// rule of each column is amount_rules.h's, which the restore reads too).
inline const QString& kNegativePaid = db::kSalePaidBelowZero;
inline const QString& kNegativeDiscount = db::kSaleDiscountBelowZero;
inline const QString& kNegativeTotal = db::kSaleTotalBelowZero;
// Whether `notice` is one of them.
bool isNegativeMoneyRefusal(const QString& notice);
} // namespace sales

// Row -> model. saleItemFromRow keeps every field but the barcode;
// multiSaleItemFromRow is the lighter form of getMultiSaleItems (no sync id,
// not deleted, "retail", not a larger-unit line).
SaleModel saleFromRow(const Sale& row);
SaleItemModel saleItemFromRow(const SaleItem& row);
SaleItemModel multiSaleItemFromRow(const SaleItem& row);

struct SalesFilter {
    std::optional<qint64> customerId;
    bool includeDeleted = false;
    // none: sales only (returns included); true: quotations only; false: sales only.
    std::optional<bool> isQuotation;
};
// Newest date first, then highest id first.
QList<SaleModel> getSales(SQLite::Database& db, const SalesFilter& filter = {});
// The row with this id whatever its flags.
std::optional<SaleModel> getSale(SQLite::Database& db, qint64 saleId);
// Lines of one sale in the order they were added (live only unless asked).
QList<SaleItemModel> getSaleItems(SQLite::Database& db, qint64 saleId, bool includeDeleted = false);
// Live lines of the given sales, grouped by sale id, each group in the order
// the lines were added. The ids travel as one bound value, whatever their number.
QHash<qint64, QList<SaleItemModel>> getMultiSaleItems(SQLite::Database& db, const QList<qint64>& saleIds);

// 1 + the highest serial number of the series (archived rows and returns
// count; NULL numbers do not); 1 for an empty series.
qint64 getNextSerialNumber(SQLite::Database& db, bool isQuotation);
// A sale's money as the checkout takes it: an amount paid, discount or total
// below zero (beyond its rounding: amounts::Sign::NotNegativeSum) is refused
// (WriteRefused, in the words of sales::kNegative*). A
// value that is no number or beyond the bound is left to the write's own
// check of the bound.
void refuseNegativeSaleMoney(const SaleModel& model);
// Inserts the header with the next serial number of its series, taken on the
// same connection; sets model.id and model.serialNumber. The model's id,
// serial number, updated_at and deleted flag are not written. Money below
// zero is refused first (refuseNegativeSaleMoney), as it is by updateSale.
void insertSale(SQLite::Database& db, SaleModel& model);
// Inserts one line under model.saleId; sets model.id. returned_quantity and
// barcode are not written (0 and NULL).
void insertSaleItem(SQLite::Database& db, SaleItemModel& model);
// Rewrites the editable header columns of the sale with the model's id;
// nothing when the model has no id.
void updateSale(SQLite::Database& db, const SaleModel& model);
// Archives the sale with this id (whatever its flags); false when none.
bool deleteSale(SQLite::Database& db, qint64 saleId);
void markSaleAsReturn(SQLite::Database& db, qint64 saleId);
void updateSaleItemReturnQuantity(SQLite::Database& db, qint64 lineId, double returnedQuantity);
void convertSaleItemToPieceUnit(SQLite::Database& db, qint64 lineId, const QString& unitName, double costPrice,
                                double price, double quantity, double returnedQuantity);

// One line of a new sale and the product whose stock it lowers: the product
// with productId when given, else the first live product with exactly the
// line's name; a line without such a product changes no stock. A quick item
// (an article sold without a product record) never touches stock, even when
// a product happens to carry its name.
struct SaleLine {
    SaleItemModel item;
    std::optional<qint64> productId;
    bool quickItem = false;
};

// More pieces asked of a product than it holds: a refusal whose notice is
// the text the cashier is shown: "المنتج <name> غير متوفر بالكمية المطلوبة
// (المتوفر: <stock> <unit>)", with the stored stock and unit ("قطعة" when it
// has none).
class StockShortage : public WriteRefused {
public:
    StockShortage(qint64 productId, const QString& text);
    qint64 productId() const { return m_productId; }

private:
    qint64 m_productId;
};
QString stockShortageText(const QString& productName, double stock, const std::optional<QString>& unit);

struct SaleRecordOptions {
    // Refuse (StockShortage) when the pieces the lines ask of a product, its
    // piece and larger-unit lines added up, pass its stored stock.
    bool refuseShortStock = false;
};

struct RecordedSale {
    SaleModel sale; // with id and serial number
    QList<SaleItemModel> items; // with their ids and the sale id
    // Products whose stock the sale changed, in the order first met.
    QList<qint64> changedProducts;
};

// Writes a new sale as the checkout describes it: the header (serial number
// of its series; a blank invoice number stored as none), each line, the
// stock of each line's product lowered by its pieces (quantity x the
// product's factor on a larger-unit line) with a "sale" movement noted
// "فاتورة مبيعات #<key>", a "sale" payment entry "عملية بيع #<key>" when the
// amount paid is above 0.001, and the customer's stored balance moved by
// the total less that entry, as its rebuild would move it (a paid sale
// without its entry, or a person who is no customer, rebuilt instead). The
// header's previous balance is the customer's stored balance read in the same
// transaction. A quotation stores its header and lines only. With
// refuseShortStock the stock is checked before anything is written. Call
// inside one transaction.
RecordedSale recordSale(SQLite::Database& db, SaleModel header, const QList<SaleLine>& lines,
                        const SaleRecordOptions& options = {});

// Products a list of sale lines takes stock from, with the pieces asked of
// each (piece and larger-unit lines of one product added up), in the order
// first met. Quick items and lines without a product are left out.
struct PiecesOfProduct {
    qint64 productId = 0;
    double pieces = 0;
};
QList<PiecesOfProduct> piecesPerProduct(SQLite::Database& db, const QList<SaleLine>& lines);
// Throws StockShortage for the first product whose stored stock is below the
// pieces asked of it.
void checkStock(SQLite::Database& db, const QList<PiecesOfProduct>& asked);

} // namespace mervato::dataops
