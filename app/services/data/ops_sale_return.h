#pragma once
// The full return of a sale taken back on its customer's account, as one
// synchronous operation on one connection (see ops_common.h): it reads the
// sale and its lines as stored inside the caller's transaction and either
// refuses (writing nothing) or writes the whole act. Run it inside one
// transaction job.
//
// Throws on failure; nothing here catches.
#include "data/models.h"

#include <SQLiteCpp/Database.h>
#include <optional>

namespace mervato::dataops {

namespace accountreturn {
// Notes of the stock movements: prefix + the sale's id.
inline const QString kMovementNotesPrefix = QStringLiteral("مرتجع مبيعات فاتورة #");
// Title of the refund entry: prefix + the sale's id.
inline const QString kRefundTitlePrefix = QStringLiteral("مرتجع مبيعات فاتورة ");
inline const QString kRefundType = QStringLiteral("sale_return");
} // namespace accountreturn

enum class SaleReturnRefusal {
    None,
    Missing, // no sale with that id
    Quotation, // a quotation is no sale
    AlreadyReturned, // returned before
    Archived, // cancelled before
};

struct AccountSaleReturn {
    SaleReturnRefusal refusal = SaleReturnRefusal::None;
    SaleModel sale; // as stored after the return (as read, on a refusal)
    double refund = 0; // the amount paid, given back (0 when nothing was paid)
    std::optional<double> balance; // the customer's balance rebuilt
    QList<qint64> changedProducts; // products whose stock came back
    bool done() const { return refusal == SaleReturnRefusal::None; }
};

// What is left of every live line (its quantity less what was taken back,
// times the product's factor on a larger-unit line) goes back into the stock
// of the first live product of the line's name ("sale_return", noted
// "مرتجع مبيعات فاتورة #<id>"); a line whose product is gone is skipped.
// The amount paid comes back as a "sale_return" entry of minus that amount
// titled "مرتجع مبيعات فاتورة <id>" (when above 0.001), the sale is marked
// returned and the customer's balance is rebuilt. Refused when the sale is
// missing, a quotation, already returned or archived.
AccountSaleReturn returnSaleFromAccount(SQLite::Database& db, qint64 saleId);

} // namespace mervato::dataops
