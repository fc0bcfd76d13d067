#pragma once
// Money and quantities as the files keep them: each stored amount column
// with its Arabic name, its sign rule and its bound: the bound of money and
// quantities (amounts::kLimit), or for balances, which are sums of bounded
// amounts, the bound of sums (amounts::kSumLimit). The data service's writes
// and the restore of a backup read these same rules, so a backup the
// program wrote always restores, and a backup holding what the program
// would not write is refused.
//
// Every write of the data layer keeps these rules: the typed writes
// (db::insert, db::update, db::insertOrUpdate) check each present slot, and
// a statement written by hand checks each amount with checkAmount before it
// binds it. A refused value throws DatabaseError (Kind::OutOfBounds) whose
// text is the Arabic refusal; the caller's transaction then writes nothing.
#include "core/utils/amount_limit.h"
#include "data/database/companions.h"
#include "data/database/table_info.h"

#include <QString>
#include <optional>
#include <vector>

namespace mervato::db {

// The words the screens use for a value below zero, where a column has
// its own: a sale's money in the checkout's words, an expense in the
// expense sheet's.
inline const QString kSalePaidBelowZero = QStringLiteral("المبلغ المدفوع لا يمكن أن يكون سالباً");
inline const QString kSaleDiscountBelowZero = QStringLiteral("قيمة الخصم لا يمكن أن تكون سالبة");
inline const QString kSaleTotalBelowZero = QStringLiteral("الإجمالي لا يمكن أن يكون سالباً");
inline const QString kExpenseNotAnAmount = QStringLiteral("الرجاء إدخال مبلغ صحيح");

// The rule of an amount column: its Arabic name, its bound, its sign rule
// and the screens' words for a value below zero (none: the label's
// refusal). None for a column that holds no amount.
struct AmountRule {
    QString label;
    amounts::Bound bound = amounts::amountBound();
    amounts::Sign sign = amounts::Sign::Any;
    std::optional<QString> belowZeroWords;
};
std::optional<AmountRule> amountRule(const QString& table, const QString& column);

// The Arabic refusal of `value` for table.column, or none when it may be
// stored: a value below zero where its rule says so in the screens' words
// when the column has them, else the label's refusal (amounts::refusal). A
// column that holds no amount takes any finite number.
std::optional<QString> amountRefusal(const QString& table, const QString& column, double value);
// Only the refusal of a value below zero, in the screens' words, for a
// write that checks the sign ahead of the rest (the checkout's money).
std::optional<QString> belowZeroRefusal(const QString& table, const QString& column, double value);
// The same without the refusal's closing words (amounts::problem).
std::optional<QString> amountProblem(const QString& table, const QString& column, double value);
// Throws DatabaseError (Kind::OutOfBounds) with amountRefusal's text.
void checkAmount(const QString& table, const QString& column, double value);
// checkAmount for every present real slot of a change set.
void checkAmounts(const TableInfo& table, const std::vector<SlotView>& views);

} // namespace mervato::db
