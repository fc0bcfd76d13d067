#pragma once
// What a shop does with a stored sale afterwards, and the saving of a
// quotation, as synchronous operations on one connection (see ops_common.h).
// Each is one business act: run it inside one transaction job, so that all
// of it is stored or none of it:
//
//   db().transaction([=](SQLite::Database& c) { return dataops::returnSale(c, saleId, source); });
//
// Each reads again, inside the transaction, the sale and the lines it
// changes, and refuses (WriteRefused) what their stored state does not allow:
// a second full return, a return or cancellation of an archived sale, a
// partial return of more than is left of a line. Every function throws on
// failure; nothing here catches.
#include "data/models.h"
#include "services/data/write_refused.h"

#include <QList>
#include <SQLiteCpp/Database.h>
#include <optional>
#include <stdexcept>

namespace mervato::dataops {

namespace returns {
// Full return from the point of sale: refund title and movement notes,
// prefix + sale id.
inline const QString kFullReturnPrefix = QStringLiteral("استرجاع مبيعات #");
// Full return from the customer's account: refund title prefix + sale id,
// movement notes prefix + sale id.
inline const QString kAccountRefundTitlePrefix = QStringLiteral("مرتجع مبيعات فاتورة ");
inline const QString kAccountMovementNotesPrefix = QStringLiteral("مرتجع مبيعات فاتورة #");
// Cancellation: movement notes prefix + invoice key.
inline const QString kCancelMovementNotesPrefix = QStringLiteral("حذف فاتورة مبيعات #");
// Partial return of a line: movement notes prefix + sale id; refund title
// prefix + invoice key; refund notes prefix + product name and quantity.
inline const QString kPartialMovementNotesPrefix = QStringLiteral("مرتجع جزئي مبيعات #");
inline const QString kPartialRefundTitlePrefix = QStringLiteral("مرتجع جزئي (نقد) - فاتورة #");
inline const QString kPartialRefundNotesPrefix = QStringLiteral("مرتجع صنف: ");
// The vault type of every refund of a sale.
inline const QString kRefundType = QStringLiteral("sale_return");
// A money amount at or below this is no movement of money.
inline constexpr double kMoneyEpsilon = 0.001;
// A quantity left of a line at or below this is nothing left.
inline constexpr double kQuantityEpsilon = 1e-9;

// The notices of a refusal.
inline const QString kAlreadyReturned = QStringLiteral("هذه الفاتورة مسترجعة بالفعل");
inline const QString kCannotReturn = QStringLiteral("لا يمكن إجراء مرتجع على هذه الفاتورة");
inline const QString kAlreadyCancelled = QStringLiteral("هذه الفاتورة ملغاة بالفعل");
inline const QString kCannotCancel = QStringLiteral("لا يمكن حذف هذه الفاتورة");
inline const QString kMoreThanLeft = QStringLiteral("الكمية المرتجعة أكبر من الكمية المتاحة");
// A quantity to take back that is not above zero, in the return dialogs' words.
inline const QString kNotAQuantity = QStringLiteral("يرجى إدخال كمية صحيحة");
inline const QString kNotAQuotation = QStringLiteral("هذا المستند ليس عرض سعر");
inline const QString kEmptyQuotation = QStringLiteral("لا توجد أصناف في عرض السعر");
} // namespace returns

// Which screen takes a sale back in full: the texts of its refund entry and
// of its stock movements differ.
enum class FullReturnSource {
    // The sales history: refund "استرجاع مبيعات #<id>", movements noted the same.
    PointOfSale,
    // The customer's account: refund "مرتجع مبيعات فاتورة <id>", movements
    // noted "مرتجع مبيعات فاتورة #<id>".
    CustomerAccount,
};

// A sale taken back in full or cancelled.
struct SaleUndone {
    SaleModel sale; // as stored afterwards
    // Products whose stock changed, in the order first met.
    QList<qint64> changedProducts;
    // Full return: the amount paid back from the cash vault (0: no entry).
    double refund = 0;
    // Cancellation: the vault entries archived with the sale.
    int archivedEntries = 0;
    // The customer's rebuilt balance, when the sale has a customer.
    std::optional<double> customerBalance;
};

// The full return of a sale: every line's part not yet returned goes back
// to the stock of the live product of its name (pieces: the remainder x the
// product's factor on a larger-unit line), a refund of the amount paid
// (when above 0.001) is paid out of the cash vault as a "sale_return" entry
// of the sale's customer, the sale is marked returned, and the customer's
// balance is rebuilt. Refused for a missing, archived or quotation row
// (kCannotReturn) and for a sale already returned (kAlreadyReturned). The
// one operation of both screens that return a whole sale.
SaleUndone returnSale(SQLite::Database& db, qint64 saleId, FullReturnSource source);

// The cancellation of a sale: unless it was returned in full, every line's
// part not yet returned goes back to stock ("sale_return" movements noted
// "حذف فاتورة مبيعات #<key>"); the sale's live vault entries are archived
// (saleEntriesToArchive); the sale is archived; the customer's balance is
// rebuilt. Refused for a missing row or a quotation (kCannotCancel) and for
// an archived sale (kAlreadyCancelled).
SaleUndone cancelSale(SQLite::Database& db, qint64 saleId);

// The live vault entries that belong to the sale and that a cancellation
// archives: entries of the sale's customer (of no person when the sale has
// none) of type "sale" or "sale_return" whose title is exactly one of the
// sale's payment and refund titles (saleEntryTitles), matched through bound
// parameters. An entry whose title names another live sale of the same
// customer as well is kept out, unless that other sale cannot own it (a
// partial refund of a sale without returned lines, a full refund of a sale
// not returned in full) or the entry's date or amount tells it is this
// sale's (a payment is dated like its sale; a full refund pays back the
// amount paid). In id order.
QList<VaultTransactionModel> saleEntriesToArchive(SQLite::Database& db, const SaleModel& sale);

// The titles under which the point of sale and the customer's account write
// a sale's payment and refunds, with I the id and N the invoice key
// (invoice number, else I): "عملية بيع <I>", "عملية بيع #<I>", "عملية بيع
// <N>", "عملية بيع #<N>", "فاتورة مبيعات #<N>", "فاتورة مبيعات #<I>",
// "مرتجع جزئي (نقد) - فاتورة #<N>", "مرتجع جزئي (نقد) - فاتورة #<I>",
// "استرجاع مبيعات #<I>", "استرجاع مبيعات #<N>", and the account's refund
// "مرتجع مبيعات فاتورة <I>". Without repeats.
QStringList saleEntryTitles(const std::optional<QString>& invoiceNumber, qint64 saleId);

// A partial return of one line.
struct LineReturnRequest {
    qint64 lineId = 0;
    // In the line's own unit, or (inPieces) in pieces.
    double quantity = 0;
    // Single pieces from a line sold by the larger unit: the line is
    // rewritten in pieces first. On a line that counts pieces already (it
    // was rewritten before) the quantity is taken in its unit.
    bool inPieces = false;
    // The pieces in one larger unit the caller counted with, used when the
    // line's product is no longer found (else the product's own factor).
    qint64 factor = 1;
    // The piece unit's name the caller showed, used when the product is not
    // found or has no unit.
    QString pieceUnit;
};

struct LineReturned {
    SaleModel sale; // as stored afterwards
    SaleItemModel line; // as stored afterwards
    // The quantity taken back and its unit as the notice names it.
    double quantity = 0;
    QString unitLabel;
    // The value returned (V), the part settled against the unpaid amount
    // (S) and the part paid back in cash (C, 0 when none).
    double value = 0;
    double settled = 0;
    double refund = 0;
    // The product whose stock rose; none when no live product has the name.
    std::optional<qint64> productId;
    std::optional<double> customerBalance;
};

// Takes back part of one line, reading the line and its sale again: refused
// for a sale that is missing, archived, a quotation or returned in full
// (kCannotReturn), for a quantity not above 0 (kNotAQuantity) and for one
// above what is left of the line (kMoreThanLeft, or for pieces "الكمية المرتجعة (<x> <U>) أكبر من
// المتاح (<A> <U>)"). The line records the return (rewritten in pieces for
// pieces of a larger-unit line), the product's stock rises by the pieces,
// the sale's total falls by the value returned V = price x quantity x T/(T+D)
// (1 when T+D is 0), which settles the unpaid part first and pays the rest
// back in cash (lowering the amount paid, with a "sale_return" entry of
// minus that part when above 0.001), and the customer's balance is rebuilt.
LineReturned returnSaleLine(SQLite::Database& db, const LineReturnRequest& request);

// A new quotation with its lines: the header (the quotation series' next
// number, flagged as a quotation, nothing paid) and each line in order. No
// stock, movement, vault entry or balance changes. Refused without lines.
struct SavedQuotation {
    SaleModel quotation; // with id and serial number
    QList<SaleItemModel> lines; // with their ids
};
SavedQuotation saveQuotation(SQLite::Database& db, SaleModel header, const QList<SaleItemModel>& lines);

// Archives a quotation; refused (kNotAQuotation) for a row that is not one,
// so that a sale is never archived without its stock and money undone.
// False when no row has this id.
bool deleteQuotation(SQLite::Database& db, qint64 quotationId);

} // namespace mervato::dataops
