/*
 * Turns a table's descriptor into parallel lists that one pass over its rows can check, and reads
 * table and column names from a file's own schema. tableRules gathers the unique keys first, then
 * walks the columns, cutting the CHECK expressions out of each constraint text and parsing those
 * of a known form. Checks and keys refer to columns by position in the list of kept columns, so
 * that list and its rules must grow in step.
 */
#include "services/backup/judgement/schema_rules.h"

#include "data/database/amount_rules.h"
#include "data/database/date_rules.h"
#include "data/database/table_info.h"

#include <QRegularExpression>
#include <QSet>
#include <SQLiteCpp/SQLiteCpp.h>
#include <limits>

namespace mervato::restore {

QStringList tableColumns(SQLite::Database& db, const QString& table)
{
    QStringList names;
    // A table the file does not hold gives no rows here, hence an empty list and no exception.
    SQLite::Statement st(db, "SELECT name FROM pragma_table_info(?)");
    st.bind(1, table.toStdString());
    while (st.executeStep())
        names << QString::fromStdString(st.getColumn(0).getString());
    return names;
}

bool hasTable(SQLite::Database& db, const char* name)
{
    SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, name);
    return st.executeStep();
}

QList<QStringList> uniqueKeys(const TableInfo& table)
{
    QList<QStringList> keys = table.uniqueKeys();
    if (!table.hasAutoIncrementKey() && !table.primaryKey().isEmpty())
        keys << table.primaryKey();
    for (const ColumnInfo& column : table.columns()) {
        // Duplicates are not dropped: a column marked UNIQUE that the descriptor also lists as a
        // key of its own gives two entries.
        if (column.constraint.contains(QLatin1String("UNIQUE")))
            keys << QStringList{column.name};
    }
    return keys;
}

namespace {

// The expressions of the CHECK constraints in a column's constraint text,
// as the schema declares them ("CHECK (\"is_deleted\" IN (0, 1))" gives
// "\"is_deleted\" IN (0, 1)").
QStringList checkExpressions(const QString& constraint)
{
    static const QRegularExpression check(QStringLiteral("\\bCHECK\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    qsizetype from = 0;
    for (QRegularExpressionMatch m = check.match(constraint); m.hasMatch(); m = check.match(constraint, from)) {
        const qsizetype open = m.capturedEnd() - 1;
        // Depth finds the parenthesis that closes the CHECK itself: in CHECK ("is_deleted" IN (0,
        // 1)) it goes 1, 2, back to 1 after the list, and 0 at the last one, where the scan stops.
        int depth = 0;
        QChar quote;
        qsizetype at = open;
        for (; at < constraint.size(); ++at) {
            const QChar c = constraint.at(at);
            // Parentheses inside quotes do not count. A doubled quote closes and reopens at once,
            // so it needs no case of its own.
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quote = c;
            } else if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')') && --depth == 0) {
                break;
            }
        }
        found << constraint.mid(open + 1, at - open - 1);
        from = at + 1;
    }
    return found;
}

// The CHECK `expression` of `column` as the pass reads it; none when it
// reads no such CHECK.
std::optional<CheckRule> checkRule(const ColumnInfo& column, int position, const QString& expression)
{
    // Anchored at both ends, so a list joined to another condition, or a NOT IN, does not match
    // and is reported as unread rather than half applied.
    static const QRegularExpression among(
        QStringLiteral("^\\s*\"([^\"]+)\"\\s+IN\\s*\\(\\s*(-?\\d+(?:\\s*,\\s*-?\\d+)*)\\s*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = among.match(expression);
    if (m.hasMatch() && m.captured(1) == column.name && column.kind != ColumnKind::Text) {
        QList<qint64> values;
        for (const QString& value : m.captured(2).split(QLatin1Char(',')))
            values << value.trimmed().toLongLong();
        return CheckRule{position, values};
    }
    return std::nullopt;
}

} // namespace

TableRules tableRules(const TableInfo& table)
{
    const QString tableName = table.actualTableName();
    TableRules out;
    out.keys = uniqueKeys(table);
    QSet<QString> inKeys;
    for (const QStringList& key : std::as_const(out.keys))
        inKeys.unite(QSet<QString>(key.cbegin(), key.cend()));
    for (const ColumnInfo& c : table.columns()) {
        const QStringList checks = checkExpressions(c.constraint);
        // No rule could refuse a value of such a column, so the pass need not read it. This test
        // needs the keys gathered above.
        if (c.kind == ColumnKind::Text && c.nullable && checks.isEmpty() && !inKeys.contains(c.name))
            continue;
        ColumnRule rule;
        rule.kind = c.kind;
        rule.required = !c.nullable;
        if (c.kind == ColumnKind::DateTime) {
            rule.earliest = db::earliestDate();
            rule.latest = db::latestDate();
        } else if (c.kind == ColumnKind::Real) {
            // Endless reals are refused in every real column; amounts also
            // beyond their bound, and below zero where their rule says so
            // (the rules the data service's writes keep: amount_rules.h).
            const std::optional<db::AmountRule> amount = db::amountRule(tableName, c.name);
            // With the largest finite double as the bound, only an infinite value exceeds it.
            rule.bound = amount ? amount->bound.limit : std::numeric_limits<double>::max();
            if (amount && amount->sign == amounts::Sign::NotNegative)
                rule.least = 0.0;
            else if (amount && amount->sign == amounts::Sign::NotNegativeSum)
                rule.least = -amounts::kRoundingNoise;
        }
        for (const QString& expression : checks) {
            // The column is appended only after this loop, so the current size is the position it
            // will take: 0 for the first one kept.
            if (const std::optional<CheckRule> check = checkRule(c, int(out.columns.size()), expression))
                out.checks << *check;
            else
                out.unreadCheck = true;
        }
        out.columns << c.name;
        out.rules << rule;
    }
    // Key columns are exempt from the skip above, so they can be found here. Key order is kept:
    // with a, b, c passed, the key (c, a) becomes 2, 0.
    for (const QStringList& key : std::as_const(out.keys)) {
        QList<int> positions;
        for (const QString& column : key)
            positions << int(out.columns.indexOf(column));
        out.keyColumns << positions;
    }
    return out;
}

} // namespace mervato::restore
