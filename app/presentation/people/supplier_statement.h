#pragma once
// A supplier's account statement from the account as loaded: one line per
// purchase, per return of a purchase, per account entry and per payment
// made at a purchase that no entry records; the balance before any moment;
// the purchases whose lines the items summary adds up. The sort rule, the
// period and the summary of items are the customer statement's
// (customer_statement.h). Archived purchases and entries never count.
//
// For a supplier a credit raises what the shop owes (a purchase, money the
// supplier paid back) and a debit lowers it (a return, a payment, a
// settlement discount).
#include "presentation/people/customer_statement.h"

namespace mervato::statement {

// Type labels of a supplier's statement lines.
inline const QString kCashRefundReceived = QStringLiteral("استرداد نقدي");
inline const QString kSettlementDiscount = QStringLiteral("خصم تسوية");

// The number a purchase is named by on the statement: its invoice number
// when it has one, else its id.
QString purchaseRef(const PurchaseModel& purchase);
// The moment a returned purchase was sent back: its update time, else its date.
QDateTime returnMoment(const PurchaseModel& purchase);

// The ids of the purchases some live "purchase" entry pays (by its title).
QSet<qint64> purchasesPaidByEntries(const QList<PurchaseModel>& purchases, const QList<VaultTransactionModel>& entries);

// Every line of the supplier's account, in the order the sources are read.
QList<StatementItemModel> supplierStatementLines(const QList<PurchaseModel>& purchases,
                                                 const QList<VaultTransactionModel>& entries);

// The supplier's balance strictly before `moment`, from the opening
// balance and the live purchases and entries dated before it.
double supplierBalanceBefore(double openingBalance, const QList<PurchaseModel>& purchases,
                             const QList<VaultTransactionModel>& entries, const QDateTime& moment);

// The statement the document prints (see customerStatement()).
CustomerStatement supplierStatement(double openingBalance, const QList<PurchaseModel>& purchases,
                                    const QList<VaultTransactionModel>& entries, const std::optional<QDate>& start,
                                    const std::optional<QDate>& end);

// The purchases whose lines the items summary adds up: neither archived
// nor returned and, with both days, dated inside the period (both ends
// counted).
QList<PurchaseModel> summaryPurchases(const QList<PurchaseModel>& purchases, const std::optional<QDate>& start,
                                      const std::optional<QDate>& end);

} // namespace mervato::statement
