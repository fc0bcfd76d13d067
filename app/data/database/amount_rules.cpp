/*
 * Decides whether a number may be stored in a given table's column. The label and the bound are
 * looked up by column name alone, the sign and any special wording by table and column together,
 * and amountRule joins them into one rule. belowZeroRefusal and amountProblem each test a value
 * against that rule, amountRefusal asks the first before the second, and checkAmount turns a
 * refusal into an exception. The lookup tables are built on first use and only read afterwards, so
 * the functions can be called in any order.
 */
#include "data/database/amount_rules.h"

#include "core/utils/amount_limit.h"
#include "data/database/database_error.h"

#include <QHash>
#include <cmath>

namespace mervato::db {

namespace {

using amounts::Sign;

// The part of a rule that does not depend on the table. An entry that gives only a label keeps sum
// false and so takes the bound of single amounts.
struct Rule {
    QString label;
    bool sum = false; // a sum of bounded amounts: the bound of sums
};

// By column name, the same in every table that has the column.
const QHash<QString, Rule>& rulesByColumn()
{
    // Built once and returned by reference, so iterators from separate calls belong to the same
    // hash and may be compared, as amountRule does.
    static const QHash<QString, Rule> rules{
        {QStringLiteral("price"), {QStringLiteral("السعر")}},
        {QStringLiteral("cost_price"), {QStringLiteral("سعر التكلفة")}},
        {QStringLiteral("sale_price"), {QStringLiteral("سعر البيع")}},
        {QStringLiteral("price_wholesale"), {QStringLiteral("سعر الجملة")}},
        {QStringLiteral("sale_price_wholesale"), {QStringLiteral("سعر الجملة")}},
        {QStringLiteral("price_half_wholesale"), {QStringLiteral("سعر نصف الجملة")}},
        {QStringLiteral("sale_price_half_wholesale"), {QStringLiteral("سعر نصف الجملة")}},
        {QStringLiteral("sub_unit_price"), {QStringLiteral("سعر الوحدة الكبرى")}},
        {QStringLiteral("stock"), {QStringLiteral("المخزون")}},
        {QStringLiteral("quantity"), {QStringLiteral("الكمية")}},
        {QStringLiteral("returned_quantity"), {QStringLiteral("الكمية المرتجعة")}},
        {QStringLiteral("custom_alert_threshold"), {QStringLiteral("حد التنبيه")}},
        {QStringLiteral("total"), {QStringLiteral("الإجمالي")}},
        {QStringLiteral("discount"), {QStringLiteral("الخصم")}},
        {QStringLiteral("amount_paid"), {QStringLiteral("المبلغ المدفوع")}},
        {QStringLiteral("amount"), {QStringLiteral("المبلغ")}},
        {QStringLiteral("opening_balance"), {QStringLiteral("الرصيد الافتتاحي")}},
        {QStringLiteral("balance"), {QStringLiteral("الرصيد"), true}},
        {QStringLiteral("previous_balance"), {QStringLiteral("الرصيد السابق"), true}},
    };
    return rules;
}

// What is bought and sold is never priced, nor counted on a line, below
// zero, and no expense is; a sale's money is not below zero beyond its
// rounding; stock, vault entries and balances are signed.
Sign signOf(const QString& table, const QString& column)
{
    // A pair missing here falls through to Sign::Any without any warning: products.stock has a
    // label above but no sign limit. Names are matched case-sensitively.
    static const QHash<QString, QStringList> notNegative{
        {QStringLiteral("products"),
         {QStringLiteral("price"), QStringLiteral("cost_price"), QStringLiteral("price_wholesale"),
          QStringLiteral("price_half_wholesale"), QStringLiteral("sub_unit_price")}},
        {QStringLiteral("sale_items"),
         {QStringLiteral("price"), QStringLiteral("cost_price"), QStringLiteral("quantity")}},
        {QStringLiteral("purchase_items"),
         {QStringLiteral("cost_price"), QStringLiteral("sale_price"), QStringLiteral("quantity"),
          QStringLiteral("sale_price_wholesale"), QStringLiteral("sale_price_half_wholesale")}},
        {QStringLiteral("expenses"), {QStringLiteral("amount")}},
    };
    if (table == QLatin1String("sales")
        && (column == QLatin1String("total") || column == QLatin1String("discount")
            || column == QLatin1String("amount_paid")))
        return Sign::NotNegativeSum;
    const auto it = notNegative.constFind(table);
    return it != notNegative.cend() && it->contains(column) ? Sign::NotNegative : Sign::Any;
}

// The key is table and column joined by a dot, so "expenses" and "amount" find "expenses.amount".
// No entry means belowZeroRefusal builds its text from the label.
std::optional<QString> belowZeroWordsOf(const QString& table, const QString& column)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("sales.amount_paid"), kSalePaidBelowZero},
        {QStringLiteral("sales.discount"), kSaleDiscountBelowZero},
        {QStringLiteral("sales.total"), kSaleTotalBelowZero},
        {QStringLiteral("expenses.amount"), kExpenseNotAnAmount},
    };
    const auto it = words.constFind(table + QLatin1Char('.') + column);
    if (it == words.cend())
        return std::nullopt;
    return *it;
}

} // namespace

// The column name alone decides whether a rule exists: "price" in a table signOf does not know
// still gets its label and bound, with Sign::Any. For sales.discount the result is the amount
// bound, NotNegativeSum and the discount's own words.
std::optional<AmountRule> amountRule(const QString& table, const QString& column)
{
    const auto it = rulesByColumn().constFind(column);
    if (it == rulesByColumn().cend())
        return std::nullopt;
    return AmountRule{it->label, it->sum ? amounts::sumBound() : amounts::amountBound(), signOf(table, column),
                      belowZeroWordsOf(table, column)};
}

std::optional<QString> amountProblem(const QString& table, const QString& column, double value)
{
    const std::optional<AmountRule> rule = amountRule(table, column);
    if (!rule) {
        // Without a rule only infinities and NaN are reported, under the raw column name because
        // there is no label.
        if (std::isfinite(value))
            return std::nullopt;
        return amounts::problem(value, column);
    }
    return amounts::problem(value, rule->label, rule->sign, rule->bound);
}

std::optional<QString> belowZeroRefusal(const QString& table, const QString& column, double value)
{
    const std::optional<AmountRule> rule = amountRule(table, column);
    // A value outside the bound gives none here even when it is negative, so amountRefusal goes on
    // to amountProblem for its text.
    if (!rule || !amounts::withinLimit(value, rule->bound) || !amounts::belowZero(value, rule->sign))
        return std::nullopt;
    return rule->belowZeroWords.value_or(amounts::negativeText(rule->label));
}

std::optional<QString> amountRefusal(const QString& table, const QString& column, double value)
{
    // Asked first so that a column's own words win over the label's text; they are returned as
    // they stand, without passing through refusalOf.
    if (std::optional<QString> words = belowZeroRefusal(table, column, value))
        return words;
    const std::optional<QString> problem = amountProblem(table, column, value);
    if (!problem)
        return std::nullopt;
    return amounts::refusalOf(*problem);
}

void checkAmount(const QString& table, const QString& column, double value)
{
    if (const std::optional<QString> refused = amountRefusal(table, column, value))
        throw DatabaseError(DatabaseError::Kind::OutOfBounds, *refused);
}

void checkAmounts(const TableInfo& table, const std::vector<SlotView>& views)
{
    // The first refused slot throws, so later slots are not examined. Real columns without a rule
    // are still checked for being finite.
    for (const SlotView& slot : views) {
        if (slot.state == SlotView::State::Present && slot.column->kind == ColumnKind::Real)
            checkAmount(table.actualTableName(), slot.column->name, slot.value.toDouble());
    }
}

} // namespace mervato::db
