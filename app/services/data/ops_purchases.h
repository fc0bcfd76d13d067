#pragma once
// Purchases and their lines as synchronous operations on one connection (see
// ops_common.h), and recordPurchase: a whole new purchase (header, lines,
// stock with averaged cost and new sale prices, movements, payment entry,
// supplier balance) written in one go. Run recordPurchase inside one
// transaction job, as recordSale (ops_sales.h).
//
// Every function throws on failure; nothing here catches.
#include "data/database/rows.h"
#include "data/models.h"
#include "services/data/ops_sale_returns.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

namespace purchases {
// Notes of the item movement a bought line leaves: prefix + invoice key.
inline const QString kMovementNotesPrefix = QStringLiteral("فاتورة شراء #");
// Notes of the payment entry: prefix + payment method.
inline const QString kPaymentNotesPrefix = QStringLiteral("طريقة السداد: ");
// A paid amount at or below this writes no payment entry.
inline constexpr double kPaidEpsilon = 0.001;
// Titles of the refunds of partial and full returns of a purchase: prefix + key.
inline const QString kPartialRefundTitlePrefix = QStringLiteral("مرتجع جزئي (نقد) - فاتورة شراء #");
inline const QString kFullRefundTitlePrefix = QStringLiteral("إرجاع فاتورة شراء #");
// Type of the stock movements and of the refund entries of returns.
inline const QString kReturnEntryType = QStringLiteral("purchase_return");
// Notes of the stock movements: full return + id, line return + key,
// cancellation + key.
inline const QString kFullReturnNotesPrefix = QStringLiteral("إرجاع فاتورة شراء #");
inline const QString kLineReturnNotesPrefix = QStringLiteral("مرتجع جزئي شراء #");
inline const QString kCancelNotesPrefix = QStringLiteral("حذف فاتورة شراء #");
// Notes of a line return's refund: product name, quantity ("2.0").
inline const QString kLineRefundNotes = QStringLiteral("مرتجع صنف: %1 (كمية: %2)");
// A quantity to return may exceed what is left by this much (rounding).
inline constexpr double kQuantityEpsilon = 1e-9;
// The notices of the refusals of the returns and the cancellation (below),
// one for each refusal, shown by every screen that offers the act.
inline const QString kMissing = QStringLiteral("الفاتورة غير موجودة");
inline const QString kAlreadyReturned = QStringLiteral("هذه الفاتورة مُرتجَعة بالفعل");
inline const QString kAlreadyCancelled = QStringLiteral("هذه الفاتورة ملغاة بالفعل");
inline const QString kCannotReturn = QStringLiteral("لا يمكن إجراء مرتجع على هذه الفاتورة");
inline const QString& kNothingToReturn = returns::kNotAQuantity;
inline const QString kMoreThanLeft = QStringLiteral("الكمية المرتجعة أكبر من الكمية المتاحة");
} // namespace purchases

// Row -> model. Lines keep their larger-unit flag; the barcode is not read back.
PurchaseModel purchaseFromRow(const Purchase& row);
PurchaseItemModel purchaseItemFromRow(const PurchaseItem& row);

struct PurchasesFilter {
    bool includeDeleted = false;
    std::optional<qint64> supplierId;
};
// Newest date first, then highest id first; full returns included.
QList<PurchaseModel> getPurchases(SQLite::Database& db, const PurchasesFilter& filter = {});
// The row with this id whatever its flags.
std::optional<PurchaseModel> getPurchase(SQLite::Database& db, qint64 purchaseId);
// Lines of one purchase in the order they were added (live only unless asked).
QList<PurchaseItemModel> getPurchaseItems(SQLite::Database& db, qint64 purchaseId, bool includeDeleted = false);
// The same lines as stored rows (with their conversion factor).
QList<PurchaseItem> getPurchaseItemRows(SQLite::Database& db, qint64 purchaseId, bool includeDeleted = false);

// Base units in one unit of a stored line: its conversion factor (at least 1)
// on a larger-unit line, else 1.
double storedLineFactor(const PurchaseItem& row);

// Inserts the header; sets model.id (and its sync id). The model's id,
// updated_at and deleted flag are not written.
void insertPurchase(SQLite::Database& db, PurchaseModel& model);
// Inserts one line under model.purchaseId with its larger-unit flag and the
// factor of its unit: `conversionFactor` when given, else (on a larger-unit
// line) that of the product with the line's name, else 1. Sets model.id.
void insertPurchaseItem(SQLite::Database& db, PurchaseItemModel& model,
                        std::optional<qint64> conversionFactor = std::nullopt);
// Rewrites the editable header columns of the purchase with the model's id;
// nothing when the model has no id.
void updatePurchase(SQLite::Database& db, const PurchaseModel& model);
// Archives the purchase with this id (whatever its flags); false when none.
bool deletePurchase(SQLite::Database& db, qint64 purchaseId);
void markPurchaseAsReturn(SQLite::Database& db, qint64 purchaseId);
void updatePurchaseItemReturnQuantity(SQLite::Database& db, qint64 lineId, double returnedQuantity);

struct PurchasePaymentsQuery {
    bool includeReturnRefunds = false;
    std::optional<QString> invoiceNumber;
    qint64 purchaseId = 0;
    bool softDelete = true;
    std::optional<qint64> supplierId;
};
// Archives (softDelete) or removes the cash-vault entries of one purchase:
// entries of the supplier (or without person when none) whose title names
// the purchase, and with includeReturnRefunds its refund entries too. An
// entry whose title can also name another purchase of the same supplier is
// left alone (see ops_invoice_payments.h). Returns how many were touched.
int deletePurchaseVaultTransactions(SQLite::Database& db, const PurchasePaymentsQuery& query);

// One line of a new purchase and the product record it stocks: the product
// is the stored row with product.id when there is one, else the first live
// product whose name matches the line's (blanks around and letter case
// ignored); when neither exists, `product` is stored as a new product.
struct PurchaseLine {
    PurchaseItemModel item;
    ProductModel product;
};

struct RecordedPurchase {
    PurchaseModel purchase; // with its id
    QList<PurchaseItemModel> items; // with their ids and the purchase id
};

// Writes a new purchase as the supplier account's save describes it: the
// header, each line, each product's stock raised by the line's pieces with a
// "purchase" movement noted "فاتورة شراء #<key>", its cost averaged over the
// old stock (the line's cost when the old stock is 0 or below), its three sale
// prices and its supplier taken from the line; a new product created with the
// pieces bought; a "purchase" payment entry of minus the amount paid titled
// "فاتورة شراء #<key>" when it is above 0.001; and the supplier's balance
// rebuilt. Call inside one transaction.
RecordedPurchase recordPurchase(SQLite::Database& db, PurchaseModel header, const QList<PurchaseLine>& lines);

// The purchase sheet's new-product form: inserts the product, or rewrites
// the stored one of the same id from the model while keeping the stock it
// has now (read here, so a sale made meanwhile is not undone; no movement),
// then makes its category live. Returns the product's id.
qint64 saveProductKeepingStock(SQLite::Database& db, ProductModel product);

// ---- returns and cancellation ------------------------------------------------------
// Each reads the purchase and its lines as stored, inside the caller's
// transaction, and either refuses (writing nothing) or writes the whole act.
// A line's product is the first live product of the line's name; a line
// whose product is gone changes no stock. Stock never falls below 0 and a
// stock already at or below 0 is not raised; the movement records what
// really left. Lines count in base units by the factor they were stored with.

// What a return or a cancellation did: the data service's answer when it
// was done.
struct PurchaseWritten {
    PurchaseModel purchase; // as stored after the write
    double refund = 0; // money the supplier paid back (a vault entry), 0 when none
    double value = 0; // a line return: the value of the goods returned
};

// A return or a cancellation as run on the connection: refused with one of
// the notices of purchases:: (nothing was written), or done.
struct PurchaseWrite {
    QString refusal; // empty when done
    PurchaseWritten written;
    bool done() const { return refusal.isEmpty(); }
};

// The money of returning `quantity` at `costPrice` from `purchase` as stored:
// value = cost x quantity x total / (total + discount) (1 when that sum is
// 0); what is still unpaid absorbs as much of it as it can, the rest is
// refunded.
struct PurchaseMoney {
    double value = 0;
    double absorbed = 0;
    double refund = 0;
};
PurchaseMoney lineReturnMoney(const PurchaseModel& purchase, double costPrice, double quantity);

// Full return: what is left of every live line leaves the stock ("purchase_return",
// noted "إرجاع فاتورة شراء #<id>"), the amount paid comes back as a
// "purchase_return" entry titled "إرجاع فاتورة شراء #<key>" (when above
// 0.001), the purchase is marked returned (nothing else of its header
// changes) and the supplier's balance is rebuilt. Refused when the purchase
// is missing (kMissing), already returned (kAlreadyReturned) or archived
// (kCannotReturn).
PurchaseWrite returnPurchase(SQLite::Database& db, qint64 purchaseId);

// Return of `quantity` of one line: its returned quantity grows, the goods
// leave the stock (noted "مرتجع جزئي شراء #<key>"), the purchase's total
// falls by their value and, for the part the unpaid amount cannot absorb,
// its amount paid falls and a "purchase_return" entry "مرتجع جزئي (نقد) -
// فاتورة شراء #<key>" brings the money back; the supplier's balance is
// rebuilt. Refused when the line or its purchase is gone, archived or
// returned (kCannotReturn), when the quantity is 0 or less
// (kNothingToReturn), or more than the line holds (kMoreThanLeft).
PurchaseWrite returnPurchaseLine(SQLite::Database& db, qint64 lineId, double quantity);

// Cancel and archive: unless the purchase was returned in full, what is left
// of every live line leaves the stock (noted "حذف فاتورة شراء #<key>"); its
// payment entries and the refunds of its returns are archived, then the
// purchase, and the supplier's balance is rebuilt. Refused when missing
// (kMissing) or already archived (kAlreadyCancelled).
PurchaseWrite cancelPurchase(SQLite::Database& db, qint64 purchaseId);

} // namespace mervato::dataops
