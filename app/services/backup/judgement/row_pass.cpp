/*
 * Judges a table's rows by having SQLite call a C function once for each row inside a single
 * aggregate query. That function fills a state shared by the whole pass: the first constraint
 * broken, the first value refused by the program's own rules, and the key tallies. The pass keeps
 * only a rowid, a column and a problem, so the wording of a refusal reads the row again. A
 * separate query for each required column looks for missing values without the pass.
 */
#include "services/backup/judgement/row_pass.h"

#include "core/design_system/date_bounds.h"
#include "data/database/amount_rules.h"
#include "data/database/table_info.h"
#include "services/backup/judgement/own_function.h"
#include "services/backup/judgement/refusal_words.h"
#include "services/backup/judgement/schema_rules.h"
#include "services/backup/sqlite_file.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <sqlite3.h>

namespace mervato::restore {

namespace {

using backup::quoted;

// Whether a value of a column of numbers fails a CHECK that keeps it among
// `values`, as SQLite compares them (no number is among them; none passes).
bool failsAmong(const QList<qint64>& values, sqlite3_value* value, int type)
{
    // An SQL CHECK fails only when it comes out false; over NULL it comes out NULL, which passes.
    if (type == SQLITE_NULL)
        return false;
    if (type == SQLITE_INTEGER)
        return !values.contains(sqlite3_value_int64(value));
    if (type == SQLITE_FLOAT) {
        const double v = sqlite3_value_double(value);
        // A real equal to a listed number passes: with 0 and 1 listed, 1.0 passes and 0.5 fails.
        return std::none_of(values.cbegin(), values.cend(), [v](qint64 among) { return double(among) == v; });
    }
    return true;
}

// What the program's own rules refuse of a value stored as `type`.
Problem valueProblem(const ColumnRule& rule, sqlite3_value* value, int type)
{
    // NULL is left to the required test in noteValues, and a text column takes a value of whatever
    // type.
    if (type == SQLITE_NULL || rule.kind == ColumnKind::Text)
        return kNone;
    if (type == SQLITE_TEXT || type == SQLITE_BLOB)
        return kNotANumber;
    switch (rule.kind) {
    // The storage type decides, not the amount: a value stored as the real 2.0 is refused just as
    // 2.5 is.
    case ColumnKind::Integer: return type == SQLITE_FLOAT ? kNotWhole : kNone;
    case ColumnKind::DateTime:
        if (type == SQLITE_FLOAT)
            return kOutside;
        // Both ends are allowed: a value equal to earliest or latest passes.
        return sqlite3_value_int64(value) < rule.earliest || sqlite3_value_int64(value) > rule.latest ? kOutside
                                                                                                      : kNone;
    case ColumnKind::Real:
        if (type == SQLITE_FLOAT) {
            const double v = sqlite3_value_double(value);
            // The bound holds for both signs and is itself allowed: with a bound of 100, -100.0
            // passes and -100.5 does not. Where least is set it is allowed too, so with a least of
            // 0, 0.0 passes and -0.5 fails.
            if (std::fabs(v) > rule.bound || (rule.least && v < *rule.least))
                return kOutside;
        }
        return kNone;
    default: return kNone;
    }
}

// The most columns a table's pass looks at.
constexpr qsizetype kMostColumns = 128;

// Handed to SQLite as a bare pointer and read back on each row, so it and the rules it points to
// must outlive the query.
struct PassState {
    const TableRules* rules = nullptr;
    bool tallyKeys = false;
    quint64 seed = 0;
    RowsPass found;
};

// The row's values, each type read once into `types`: the first missing
// where its column requires one, and the first the program's own rules
// refuse, each kept while the pass has none yet.
void noteValues(PassState& state, qint64 rowid, sqlite3_value* const* row, std::array<int, kMostColumns>& types)
{
    const TableRules& table = *state.rules;
    RowsPass& found = state.found;
    for (qsizetype i = 0; i < table.rules.size(); ++i) {
        // Every column's type is stored even after a problem has been found, because the checks
        // and the key tally read types for the whole row.
        const int type = types[size_t(i)] = sqlite3_value_type(row[i]);
        const ColumnRule& rule = table.rules.at(i);
        if (type == SQLITE_NULL) {
            if (rule.required && !found.constraint)
                found.constraint = BrokenValue{rowid, table.columns.at(i), kMissing};
        } else if (!found.value) {
            // kNone is zero, so the condition holds only for a real problem.
            if (const Problem problem = valueProblem(rule, row[i], type))
                found.value = BrokenValue{rowid, table.columns.at(i), problem};
        }
    }
}

// The first CHECK of the schema the row fails, while the pass has found no
// constraint broken yet.
void noteBrokenCheck(PassState& state, qint64 rowid, sqlite3_value* const* row,
                     const std::array<int, kMostColumns>& types)
{
    const TableRules& table = *state.rules;
    if (state.found.constraint)
        return;
    for (const CheckRule& check : table.checks) {
        // A check's column is a position in the table's column list, the same one that indexes row
        // and types.
        if (failsAmong(check.among, row[check.column], types[size_t(check.column)])) {
            state.found.constraint = BrokenValue{rowid, table.columns.at(check.column), kBrokenCheck};
            return;
        }
    }
}

// The row into the tally of each unique key it holds whole.
void tallyKeys(PassState& state, qint64 rowid, sqlite3_value* const* row, const std::array<int, kMostColumns>& types)
{
    const TableRules& table = *state.rules;
    for (qsizetype k = 0; k < table.keyColumns.size(); ++k) {
        const QList<int>& positions = table.keyColumns.at(k);
        // UNIQUE treats NULLs as distinct, so a row with a NULL in the key cannot clash with
        // another and stays out of the tally. For a key over positions 1 and 3, a NULL at 3 alone
        // is enough.
        const bool whole = std::all_of(positions.cbegin(), positions.cend(),
                                       [&types](int at) { return types[size_t(at)] != SQLITE_NULL; });
        // k indexes both keyColumns and the tallies, which are sized from the rules' keys, so the
        // two lists must match in length and order.
        if (whole)
            state.found.keys[k].add(rowid, row, positions, state.seed);
    }
}

// mervato_row(rowid, value...): takes one row into the pass's state
// (PassState); returns 0. One call a row: each value's type read once.
void rowFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* state = static_cast<PassState*>(sqlite3_user_data(context));
    const qsizetype columns = state->rules->rules.size();
    // The types array has a fixed size and row is indexed by rule, so a mismatch must stop here
    // before either is touched. A table of 3 columns must arrive as 4 arguments, the rowid first.
    // The error fails the query, and executeStep throws.
    if (count != 1 + columns || columns > kMostColumns) {
        sqlite3_result_error(context, "mervato_row: wrong arguments", -1);
        return;
    }
    const qint64 rowid = sqlite3_value_int64(values[0]);
    sqlite3_value* const* row = values + 1;
    std::array<int, kMostColumns> types{};
    // This must run first, since it fills types for the two steps after it. It also means a
    // missing value wins over a failed CHECK in the same row.
    noteValues(*state, rowid, row, types);
    noteBrokenCheck(*state, rowid, row, types);
    if (state->tallyKeys)
        tallyKeys(*state, rowid, row, types);
    sqlite3_result_int(context, 0);
}

} // namespace

RowsPass passOver(SQLite::Database& db, const TableInfo& table, const TableRules& rules, bool tallyKeys, quint64 seed)
{
    PassState state;
    state.rules = &rules;
    state.tallyKeys = tallyKeys;
    state.seed = seed;
    // Sized even when keys are not tallied, so a caller finds one tally for each key, left as
    // constructed.
    state.found.keys.resize(rules.keys.size());
    if (rules.columns.isEmpty())
        return state.found;
    QStringList args{QStringLiteral("rowid")};
    // The arguments follow the order of the rules' columns, which is how rowFunction matches a
    // value to its rule by position.
    for (const QString& column : rules.columns)
        args << quoted(column);
    // Declared before the statement so that it is destroyed after it: SQLite refuses to remove a
    // function while a statement is still running, and this one is never stepped to its end.
    const OwnFunction function(db, "mervato_row", &state, &rowFunction);
    // NOT INDEXED keeps SQLite from answering out of a covering index, whose entries could differ
    // from the table's rows. The scan then goes by rowid, which makes the first problem found the
    // one with the lowest rowid.
    SQLite::Statement pass(db,
                           QStringLiteral("SELECT count(mervato_row(%1)) FROM %2 NOT INDEXED")
                               .arg(args.join(QStringLiteral(", ")), quoted(table.actualTableName()))
                               .toStdString());
    // One step runs the whole scan, since count yields its single row only after the last row is
    // read.
    pass.executeStep();
    return state.found;
}

Refusal valueRefusal(SQLite::Database& target, const TableInfo& table, const BrokenValue& broken)
{
    const QString tableName = table.actualTableName();
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
    SQLite::Statement row(
        target,
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
            .arg(quoted(broken.column), hasId ? QStringLiteral("id") : QStringLiteral("rowid"), quoted(tableName))
            .toStdString());
    // The cast picks the 64-bit overload exactly; qint64 is long long, which on some platforms is
    // a different type from int64_t.
    row.bind(1, static_cast<int64_t>(broken.rowid));
    if (!row.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    const SQLite::Column value = row.getColumn(0);
    const QString label = QStringLiteral("«%1» (%2)").arg(columnLabel(tableName, broken.column), broken.column);
    const ColumnInfo* column = table.column(broken.column);
    QString problem;
    // Asked before the column's kind, so a text in a date column is called not a number rather
    // than a date out of range.
    if (broken.problem == kNotANumber) {
        problem = QStringLiteral("قيمة %1 ليست رقماً").arg(label);
    } else if (broken.problem == kNotWhole) {
        problem = QStringLiteral("قيمة %1 ليست عدداً صحيحاً (%2)").arg(label, valueText(value));
    } else if (column && column->kind == ColumnKind::DateTime) {
        problem = QStringLiteral("قيمة %1 ليست تاريخاً بين سنة %2 وسنة %3 (%4)")
                      .arg(label, QString::number(DateBounds::kMinYear), QString::number(DateBounds::kMaxYear),
                           valueText(value));
    } else {
        // The amount rules word the problem from the value itself; the general wording serves when
        // they report none.
        problem = db::amountProblem(tableName, broken.column, value.getDouble())
                      .value_or(QStringLiteral("قيمة «%1» ليست رقماً صالحاً").arg(broken.column));
    }
    return unsound(QStringLiteral("%1: %2").arg(inRow(tableName, valueText(row.getColumn(1))), problem));
}

std::optional<Refusal> unsoundValue(SQLite::Database& target, const TableInfo& table)
{
    // Keys are not tallied, so the seed of 0 goes unused. A broken constraint in the result is
    // ignored here; only the program's own rules count.
    const RowsPass pass = passOver(target, table, tableRules(table), false, 0);
    if (!pass.value)
        return std::nullopt;
    return valueRefusal(target, table, *pass.value);
}

std::optional<Refusal> missingValue(SQLite::Database& source, const TableInfo& table)
{
    const QString name = quoted(table.actualTableName());
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
    // Columns are tried in the table's order, one query each, so the first refusal is by column,
    // not by lowest row as in passOver. If column 2 lacks a value in row 9 and column 3 in row 1,
    // row 9 is named.
    for (const ColumnInfo& c : table.columns()) {
        if (c.nullable)
            continue;
        // By typeof: SQLite takes "IS NULL" of a NOT NULL column for false
        // without reading it.
        SQLite::Statement st(source,
                             QStringLiteral("SELECT %1 FROM %2 WHERE typeof(%3) = 'null' LIMIT 1")
                                 .arg(hasId ? QStringLiteral("id") : QStringLiteral("rowid"), name, quoted(c.name))
                                 .toStdString());
        if (st.executeStep())
            return unsound(QStringLiteral("%1: قيمة «%2» (%3) مفقودة، وهي مطلوبة")
                               .arg(inRow(table.actualTableName(), valueText(st.getColumn(0))),
                                    columnLabel(table.actualTableName(), c.name), c.name));
    }
    return std::nullopt;
}

} // namespace mervato::restore
