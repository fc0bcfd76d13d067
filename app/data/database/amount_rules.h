#pragma once
// Money and quantities as the files keep them: each stored amount column
// with its Arabic name, its sign rule and whether the bound of money and
// quantities (amounts::kLimit) holds for it. Balances, which are sums of
// bounded amounts, need only be finite.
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

// The rule of an amount column: its Arabic name, whether the bound of
// money and quantities holds for it (else it need only be finite), and its
// sign rule. None for a column that holds no amount.
struct AmountRule {
    QString label;
    bool bounded = true;
    amounts::Sign sign = amounts::Sign::Any;
};
std::optional<AmountRule> amountRule(const QString& table, const QString& column);

// The Arabic refusal of `value` for table.column, or none when it may be
// stored. A column that holds no amount takes any finite number.
std::optional<QString> amountRefusal(const QString& table, const QString& column, double value);
// The same without the refusal's closing words (amounts::problem).
std::optional<QString> amountProblem(const QString& table, const QString& column, double value);
// Throws DatabaseError (Kind::OutOfBounds) with amountRefusal's text.
void checkAmount(const QString& table, const QString& column, double value);
// checkAmount for every present real slot of a change set.
void checkAmounts(const TableInfo& table, const std::vector<SlotView>& views);

} // namespace mervato::db
