#pragma once
// Edits of a saved sale or purchase as synchronous operations on one
// connection (see ops_common.h). An edit undoes the stored invoice's stock
// effect, removes its lines and payment entries, and writes the invoice again
// from the new header and lines. Run each edit inside one transaction job:
// any failure (a line, a movement, a payment entry, a balance) rolls all of
// it back.
#include "data/models.h"
#include "services/data/ops_sales.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <optional>
#include <stdexcept>

namespace mervato::dataops {

namespace edits {
inline const QString kSaleNotesPrefix = QStringLiteral("تعديل فاتورة مبيعات #");
inline const QString kPurchaseNotesPrefix = QStringLiteral("تعديل فاتورة شراء #");
// Appended to the notes of the movements that undo the old lines.
inline const QString kUndoSuffix = QStringLiteral(" (استرجاع)");
// Why a purchase edit is refused (nothing written).
inline const QString kPurchaseGone = QStringLiteral("فاتورة الشراء المراد تعديلها لم تعد موجودة");
inline const QString kPurchaseArchived = QStringLiteral("فاتورة الشراء المراد تعديلها ملغاة");
} // namespace edits

// Adds `change` to the stock of the first live product with this name and
// records the movement (nothing when the change is 0); no such product:
// nothing at all.
void adjustProductStock(SQLite::Database& db, const QString& productName, double change, const QString& type,
                        const QString& notes, std::optional<qint64> referenceId);

// Rewrites the sale oldHeader.id with newHeader and newLines. Each old line
// gives back its quantity still sold (quantity - returned quantity, times the
// product's factor on a larger-unit line; the other way round on a sale
// returned in full); each new line takes its own (its returned quantity is
// kept). The old payment entries go (those of the old customer, or without
// customer, titled for this sale and for no other sale of that customer), the
// new payment entry is written when the amount paid is above 0, and the
// balances of the new and the old customer are rebuilt. The stored header is
// read again here; `oldHeader` serves only when it is missing.
void performAtomicSaleUpdate(SQLite::Database& db, const QList<SaleItemModel>& newLines, SaleModel newHeader,
                             const SaleModel& oldHeader);

// A stored sale the point of sale may not rewrite: a refusal with the
// notice edits::kNotEditable.
class EditRefused : public WriteRefused {
public:
    using WriteRefused::WriteRefused;
};

namespace edits {
// Only a live sale with nothing taken back may be edited.
inline const QString kNotEditable = QStringLiteral("لا يمكن تعديل فاتورة ملغاة أو مرتجعة أو بها مرتجع جزئي");
} // namespace edits

// Whether the point of sale may edit this stored sale: live (not archived),
// not a quotation, not returned in full, and no line taken back in part.
bool isEditableSale(const SaleModel& sale, const QList<SaleItemModel>& lines);

struct EditedSale {
    SaleModel sale; // as stored
    // Products whose stock the edit changed, in the order first met.
    QList<qint64> changedProducts;
};

// The point of sale's edit of a saved sale: the header holds exactly what the
// checkout form holds (an empty customer, invoice number, notes or payment
// method clears the stored one), the lines are the cart's (a line with a
// product id takes its pieces from that product; a quick item none). Refuses
// (EditRefused) a sale that isEditableSale() rejects as stored now. The
// previous balance is the stored one while the customer stays the same, else
// the new customer's stored balance before this sale (none without a
// customer). With refuseShortStock the new lines are checked against the
// stock after the old lines were given back (StockShortage). Otherwise
// written as performAtomicSaleUpdate writes. Call inside one transaction.
EditedSale editSaleAtCheckout(SQLite::Database& db, SaleModel newHeader, const QList<SaleLine>& lines,
                              bool refuseShortStock);

// The same for a purchase: old lines are taken back out of stock with the
// factor they were stored with, new lines added (a line that carries a
// stored factor by it, else a larger-unit line by its product's), products
// without supplier linked to the new supplier; no cost or sale price
// changes. A purchase that is no longer stored, or that was archived, is
// not edited: the edit throws (kPurchaseGone, kPurchaseArchived).
void performAtomicPurchaseUpdate(SQLite::Database& db, const QList<PurchaseItemModel>& newLines,
                                 PurchaseModel newHeader, const PurchaseModel& oldHeader);

} // namespace mervato::dataops
