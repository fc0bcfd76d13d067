#include "services/backup/rules.h"

#include "core/design_system/date_bounds.h"
#include "data/database/amount_rules.h"
#include "data/database/date_rules.h"
#include "data/database/migrations.h"
#include "data/database/row_ids.h"
#include "data/database/table_info.h"
#include "data/database/value_kinds.h"
#include "services/backup/sqlite_file.h"
#include "services/data/ledger_stamp.h"
#include "services/data/ops_common.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <SQLiteCpp/SQLiteCpp.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace mervato::restore {

namespace {

using backup::quoted;

QStringList tableColumns(SQLite::Database& db, const QString& table)
{
    QStringList names;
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

// The Arabic name of a column: an amount's own (amount_rules.h), else one
// of these, else its SQL name.
QString columnLabel(const QString& table, const QString& column)
{
    if (const std::optional<db::AmountRule> rule = db::amountRule(table, column))
        return rule->label;
    static const QHash<QString, QString> labels{
        {QStringLiteral("id"), QStringLiteral("رقم الصف")},
        {QStringLiteral("supplier_id"), QStringLiteral("رقم المورد")},
        {QStringLiteral("customer_id"), QStringLiteral("رقم العميل")},
        {QStringLiteral("person_id"), QStringLiteral("رقم العميل أو المورد")},
        {QStringLiteral("product_id"), QStringLiteral("رقم المنتج")},
        {QStringLiteral("sale_id"), QStringLiteral("رقم الفاتورة")},
        {QStringLiteral("purchase_id"), QStringLiteral("رقم فاتورة الشراء")},
        {QStringLiteral("reference_id"), QStringLiteral("رقم المستند")},
        {QStringLiteral("items_count"), QStringLiteral("عدد البنود")},
        {QStringLiteral("validity_days"), QStringLiteral("مدة الصلاحية")},
        {QStringLiteral("serial_number"), QStringLiteral("الرقم التسلسلي")},
        {QStringLiteral("conversion_factor"), QStringLiteral("معامل التحويل")},
        {QStringLiteral("date"), QStringLiteral("التاريخ")},
        {QStringLiteral("updated_at"), QStringLiteral("تاريخ التعديل")},
        {QStringLiteral("expiry_date"), QStringLiteral("تاريخ الانتهاء")},
        {QStringLiteral("name"), QStringLiteral("الاسم")},
        {QStringLiteral("type"), QStringLiteral("النوع")},
        {QStringLiteral("title"), QStringLiteral("البيان")},
        {QStringLiteral("category"), QStringLiteral("التصنيف")},
        {QStringLiteral("phone"), QStringLiteral("الهاتف")},
        {QStringLiteral("key"), QStringLiteral("المفتاح")},
        {QStringLiteral("value"), QStringLiteral("القيمة")},
        {QStringLiteral("sync_id"), QStringLiteral("معرّف المزامنة")},
    };
    return labels.value(column, column);
}

// "جدول المبيعات (sales)"
QString inTable(const QString& table)
{
    return tables::arabicTitle(table);
}

// "جدول المبيعات (sales)، الصف رقم 7"
QString inRow(const QString& table, const QString& rowId)
{
    return QStringLiteral("%1، الصف رقم %2").arg(inTable(table), rowId);
}

// A stored value as a refusal shows it.
QString valueText(const SQLite::Column& value)
{
    switch (value.getType()) {
    case SQLITE_NULL: return QStringLiteral("بلا قيمة");
    case SQLITE_INTEGER: return QString::number(value.getInt64());
    case SQLITE_FLOAT: return dbvalue::realText(value.getDouble());
    case SQLITE_BLOB: return QStringLiteral("بيانات ثنائية");
    default: return QStringLiteral("«%1»").arg(QString::fromUtf8(value.getText()).left(40));
    }
}

Refusal unsound(const QString& detail)
{
    return Refusal{Refusal::Kind::Unsound, detail + QLatin1Char('.')};
}

// The sets of columns the program's schema keeps unique in `table`, as its
// descriptor gives them (its UNIQUE keys, its primary key but an
// autoincrement id, which is the table's rowid, and every column declared
// UNIQUE): a key added to the schema later is judged with the others.
QList<QStringList> uniqueKeys(const TableInfo& table)
{
    QList<QStringList> keys = table.uniqueKeys();
    if (!table.hasAutoIncrementKey() && !table.primaryKey().isEmpty())
        keys << table.primaryKey();
    for (const ColumnInfo& column : table.columns()) {
        if (column.constraint.contains(QLatin1String("UNIQUE")))
            keys << QStringList{column.name};
    }
    return keys;
}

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
        int depth = 0;
        QChar quote;
        qsizetype at = open;
        for (; at < constraint.size(); ++at) {
            const QChar c = constraint.at(at);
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

// What a stored value of a column may not be, by the program's rules,
// looked at in C over each row's values (one call a row): the new file's
// NOT NULL (SQLite reads a REAL whose bits are no number as none, and its
// quick check, which looks at how a value is stored, lets it pass), and the
// program's own rules over numbers and dates.
struct ColumnRule {
    ColumnKind kind = ColumnKind::Text;
    bool required = false;
    // Reals: the bound of their absolute value, and the least they may be.
    double bound = 0;
    std::optional<double> least;
    // Dates: the first and the last second they may hold.
    qint64 earliest = 0;
    qint64 latest = 0;
};

// What is wrong with a value.
enum Problem : int {
    kNone = 0,
    kMissing = 1, // none where one is required
    kBrokenCheck = 2, // a CHECK of the schema that the row fails (a flag other than 0 or 1)
    kNotANumber = 3, // a text or bytes where a number belongs
    kNotWhole = 4, // a fraction where a whole number belongs
    kOutside = 5, // a date outside the years, an amount beyond its bound or sign
};

// A CHECK of the program's schema that keeps a column of numbers among
// whole numbers ("\"x\" IN (0, 1)"), looked at in C as SQLite compares
// them.
struct CheckRule {
    int column = 0; // among TableRules::columns
    QList<qint64> among;
};

// The CHECK `expression` of `column` as the pass reads it; none when it
// reads no such CHECK.
std::optional<CheckRule> checkRule(const ColumnInfo& column, int position, const QString& expression)
{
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

// Whether a value of a column of numbers fails a CHECK that keeps it among
// `values`, as SQLite compares them (no number is among them; none passes).
bool failsAmong(const QList<qint64>& values, sqlite3_value* value, int type)
{
    if (type == SQLITE_NULL)
        return false;
    if (type == SQLITE_INTEGER)
        return !values.contains(sqlite3_value_int64(value));
    if (type == SQLITE_FLOAT) {
        const double v = sqlite3_value_double(value);
        return std::none_of(values.cbegin(), values.cend(), [v](qint64 among) { return double(among) == v; });
    }
    return true;
}

// The constraints and rules of a table that one pass over its rows judges,
// all taken from its descriptor: the columns passed (every column but a
// text one that may be empty and is in no CHECK and no key), their rules,
// the CHECKs of the schema, and its unique keys (positions among the
// columns passed). A CHECK of another form than the pass reads leaves the
// table's rows to the restore's new file, which enforces it
// (liesAsTheNewFileWouldHoldIt).
struct TableRules {
    QStringList columns;
    QList<ColumnRule> rules;
    QList<CheckRule> checks;
    bool unreadCheck = false;
    QList<QStringList> keys;
    QList<QList<int>> keyColumns;
};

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
            rule.bound = amount ? amount->bound.limit : std::numeric_limits<double>::max();
            if (amount && amount->sign == amounts::Sign::NotNegative)
                rule.least = 0.0;
            else if (amount && amount->sign == amounts::Sign::NotNegativeSum)
                rule.least = -amounts::kRoundingNoise;
        }
        for (const QString& expression : checks) {
            if (const std::optional<CheckRule> check = checkRule(c, int(out.columns.size()), expression))
                out.checks << *check;
            else
                out.unreadCheck = true;
        }
        out.columns << c.name;
        out.rules << rule;
    }
    for (const QStringList& key : std::as_const(out.keys)) {
        QList<int> positions;
        for (const QString& column : key)
            positions << int(out.columns.indexOf(column));
        out.keyColumns << positions;
    }
    return out;
}

// What the program's own rules refuse of a value stored as `type`.
Problem valueProblem(const ColumnRule& rule, sqlite3_value* value, int type)
{
    if (type == SQLITE_NULL || rule.kind == ColumnKind::Text)
        return kNone;
    if (type == SQLITE_TEXT || type == SQLITE_BLOB)
        return kNotANumber;
    switch (rule.kind) {
    case ColumnKind::Integer: return type == SQLITE_FLOAT ? kNotWhole : kNone;
    case ColumnKind::DateTime:
        if (type == SQLITE_FLOAT)
            return kOutside;
        return sqlite3_value_int64(value) < rule.earliest || sqlite3_value_int64(value) > rule.latest ? kOutside
                                                                                                      : kNone;
    case ColumnKind::Real:
        if (type == SQLITE_FLOAT) {
            const double v = sqlite3_value_double(value);
            if (std::fabs(v) > rule.bound || (rule.least && v < *rule.least))
                return kOutside;
        }
        return kNone;
    default: return kNone;
    }
}

// ---- keys: a hash of the rows holding one, and their order -------------------------

quint64 mixed(quint64 x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// A value as a key holds it, hashed with `seed`: numbers by their value (1
// and 1.0 are one value to SQLite), texts and bytes by their bytes.
quint64 valueHash(sqlite3_value* value, quint64 seed)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_FLOAT) {
        const double v = sqlite3_value_double(value);
        if (v == std::trunc(v) && std::fabs(v) < 9.2e18)
            return mixed(seed ^ 1 ^ mixed(quint64(qint64(v))));
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return mixed(seed ^ 2 ^ mixed(bits));
    }
    if (type == SQLITE_INTEGER)
        return mixed(seed ^ 1 ^ mixed(quint64(sqlite3_value_int64(value))));
    const auto* bytes = static_cast<const unsigned char*>(
        type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value));
    const auto size = size_t(sqlite3_value_bytes(value));
    // Eight bytes at a time, each word mixed into the one before.
    quint64 h = mixed(seed ^ quint64(type) ^ (quint64(size) << 8));
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, bytes + at, 8);
        h = mixed(h ^ word);
    }
    if (at < size) {
        quint64 word = 0;
        std::memcpy(&word, bytes + at, size - at);
        h = mixed(h ^ word);
    }
    return h;
}

// What a key's rows come to: how many rows hold it whole (none of its
// columns empty) and the sum of their rows' hashes (rowid and key): a table
// and an index holding the same entries come to the same tally.
struct KeyTally {
    qint64 rows = 0;
    quint64 sum = 0;

    void add(qint64 rowid, sqlite3_value* const* values, const QList<int>& positions, quint64 seed)
    {
        quint64 h = mixed(seed + quint64(rowid));
        for (qsizetype i = 0; i < positions.size(); ++i)
            h = mixed(h ^ valueHash(values[positions.at(i)], seed + quint64(i) + 1));
        ++rows;
        sum += h;
    }
    bool operator==(const KeyTally&) const = default;
};

// The first row of a table (in rowid order) holding a value that breaks a
// rule: its rowid, the column and the problem.
struct BrokenValue {
    qint64 rowid = 0;
    QString column;
    Problem problem = kNone;
};

// What one pass over a table's rows found: the first row breaking what the
// new file's schema refuses (NOT NULL, CHECK), the first breaking the
// program's own rules, and the tally of each unique key.
struct RowsPass {
    std::optional<BrokenValue> constraint;
    std::optional<BrokenValue> value;
    QList<KeyTally> keys;
};

// The most columns a table's pass looks at.
constexpr qsizetype kMostColumns = 128;

struct PassState {
    const TableRules* rules = nullptr;
    bool tallyKeys = false;
    quint64 seed = 0;
    RowsPass found;
};

// mervato_row(rowid, value...): takes one row into the
// pass's state (PassState); returns 0. One call a row: each value's type
// read once.
void rowFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* state = static_cast<PassState*>(sqlite3_user_data(context));
    const TableRules& table = *state->rules;
    const qsizetype columns = table.rules.size();
    if (count != 1 + columns || columns > kMostColumns) {
        sqlite3_result_error(context, "mervato_row: wrong arguments", -1);
        return;
    }
    const qint64 rowid = sqlite3_value_int64(values[0]);
    sqlite3_value* const* row = values + 1;
    RowsPass& found = state->found;
    std::array<int, kMostColumns> types{};
    for (qsizetype i = 0; i < columns; ++i) {
        const int type = types[size_t(i)] = sqlite3_value_type(row[i]);
        const ColumnRule& rule = table.rules.at(i);
        if (type == SQLITE_NULL) {
            if (rule.required && !found.constraint)
                found.constraint = BrokenValue{rowid, table.columns.at(i), kMissing};
        } else if (!found.value) {
            if (const Problem problem = valueProblem(rule, row[i], type))
                found.value = BrokenValue{rowid, table.columns.at(i), problem};
        }
    }
    if (!found.constraint) {
        for (const CheckRule& check : table.checks) {
            if (failsAmong(check.among, row[check.column], types[size_t(check.column)])) {
                found.constraint = BrokenValue{rowid, table.columns.at(check.column), kBrokenCheck};
                break;
            }
        }
    }
    if (state->tallyKeys) {
        for (qsizetype k = 0; k < table.keyColumns.size(); ++k) {
            const QList<int>& positions = table.keyColumns.at(k);
            const bool whole = std::all_of(positions.cbegin(), positions.cend(),
                                           [&types](int at) { return types[size_t(at)] != SQLITE_NULL; });
            if (whole)
                found.keys[k].add(rowid, row, positions, state->seed);
        }
    }
    sqlite3_result_int(context, 0);
}

// A function of the judgement's own, named `name`, over `data`, on `db`
// while this lives (direct only: the file's own schema can never call it).
class OwnFunction {
public:
    using Body = void (*)(sqlite3_context*, int, sqlite3_value**);
    OwnFunction(SQLite::Database& db, const char* name, void* data, Body body)
        : m_db(db.getHandle())
        , m_name(name)
    {
        sqlite3_create_function_v2(m_db, m_name, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, data, body, nullptr, nullptr,
                                   nullptr);
    }
    ~OwnFunction()
    {
        sqlite3_create_function_v2(m_db, m_name, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    OwnFunction(const OwnFunction&) = delete;
    OwnFunction& operator=(const OwnFunction&) = delete;

private:
    sqlite3* m_db;
    const char* m_name;
};

// One pass over the rows of `table` as they lie in the table itself (no
// index read for them), in rowid order; the keys are tallied with `seed`
// when `tallyKeys`.
RowsPass passOver(SQLite::Database& db, const TableInfo& table, const TableRules& rules, bool tallyKeys, quint64 seed)
{
    PassState state;
    state.rules = &rules;
    state.tallyKeys = tallyKeys;
    state.seed = seed;
    state.found.keys.resize(rules.keys.size());
    if (rules.columns.isEmpty())
        return state.found;
    QStringList args{QStringLiteral("rowid")};
    for (const QString& column : rules.columns)
        args << quoted(column);
    const OwnFunction function(db, "mervato_row", &state, &rowFunction);
    SQLite::Statement pass(db,
                           QStringLiteral("SELECT count(mervato_row(%1)) FROM %2 NOT INDEXED")
                               .arg(args.join(QStringLiteral(", ")), quoted(table.actualTableName()))
                               .toStdString());
    pass.executeStep();
    return state.found;
}

// A value of a key kept from the row before, to be compared with the next.
struct HeldValue {
    int type = SQLITE_NULL;
    qint64 integer = 0;
    double real = 0;
    std::string bytes;

    void hold(sqlite3_value* value)
    {
        type = sqlite3_value_type(value);
        if (type == SQLITE_INTEGER) {
            integer = sqlite3_value_int64(value);
        } else if (type == SQLITE_FLOAT) {
            real = sqlite3_value_double(value);
        } else if (type == SQLITE_TEXT) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            bytes.assign(text ? text : "", size_t(sqlite3_value_bytes(value)));
        } else if (type == SQLITE_BLOB) {
            const auto* blob = static_cast<const char*>(sqlite3_value_blob(value));
            bytes.assign(blob ? blob : "", size_t(sqlite3_value_bytes(value)));
        }
    }
};

int typeClass(int type)
{
    switch (type) {
    case SQLITE_NULL: return 0;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return 1;
    case SQLITE_TEXT: return 2;
    default: return 3;
    }
}

// A held value against another, in SQLite's order with the BINARY collation
// (the new file's): empty values, then numbers by value, texts, bytes.
int compareValues(const HeldValue& held, sqlite3_value* value)
{
    const int type = sqlite3_value_type(value);
    if (typeClass(held.type) != typeClass(type))
        return typeClass(held.type) < typeClass(type) ? -1 : 1;
    switch (typeClass(type)) {
    case 0: return 0;
    case 1: {
        if (held.type == SQLITE_INTEGER && type == SQLITE_INTEGER) {
            const qint64 other = sqlite3_value_int64(value);
            return held.integer < other ? -1 : held.integer > other ? 1 : 0;
        }
        // long double holds every 64-bit integer exactly.
        const long double a = held.type == SQLITE_INTEGER ? (long double)held.integer : (long double)held.real;
        const long double b =
            type == SQLITE_INTEGER ? (long double)sqlite3_value_int64(value) : (long double)sqlite3_value_double(value);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    default: {
        const void* bytes =
            type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_value_text(value)) : sqlite3_value_blob(value);
        const auto size = size_t(sqlite3_value_bytes(value));
        const int c = std::memcmp(held.bytes.data(), bytes ? bytes : "", std::min(held.bytes.size(), size));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return held.bytes.size() < size ? -1 : held.bytes.size() > size ? 1 : 0;
    }
    }
}

// Two rows (by rowid) that hold one key, the first before the second.
struct SharedKey {
    qint64 first = 0;
    qint64 second = 0;
};

// A walk over a key's rows in key order, a row at a time (its rowid, then
// the key's columns in the key's order), each compared with the one before
// in the order of the key's columns `order` (positions in the key). An
// index's entries are walked `checking`, trusted for nothing: they must
// come in order, and are tallied as the pass over the table's rows tallies
// its rows.
class KeyWalker {
public:
    KeyWalker(QList<int> order, bool checking, quint64 seed)
        : m_order(std::move(order))
        , m_checking(checking)
        , m_seed(seed)
        , m_before(static_cast<size_t>(m_order.size()))
    {
        for (int i = 0; i < m_order.size(); ++i)
            m_keyOrder << i;
    }

    // Takes the next row; false once the walk has its answer (two rows
    // holding one key, or rows out of order).
    bool take(qint64 rowid, sqlite3_value* const* values)
    {
        if (m_rows > 0) {
            int c = 0;
            for (const int at : std::as_const(m_order)) {
                if ((c = compareValues(m_before[size_t(at)], values[at])) != 0)
                    break;
            }
            if (c == 0) {
                m_shared = SharedKey{std::min(m_rowidBefore, rowid), std::max(m_rowidBefore, rowid)};
                return false;
            }
            if (c > 0 && m_checking) {
                m_outOfOrder = true;
                return false;
            }
        }
        for (qsizetype i = 0; i < m_order.size(); ++i)
            m_before[size_t(i)].hold(values[i]);
        m_rowidBefore = rowid;
        ++m_rows;
        if (m_checking)
            m_seen.add(rowid, values, m_keyOrder, m_seed);
        return true;
    }
    bool finished() const { return m_outOfOrder || m_shared; }
    bool outOfOrder() const { return m_outOfOrder; }
    const std::optional<SharedKey>& shared() const { return m_shared; }
    const KeyTally& seen() const { return m_seen; }
    qsizetype size() const { return m_order.size(); }

private:
    QList<int> m_order;
    QList<int> m_keyOrder;
    bool m_checking;
    quint64 m_seed;
    std::vector<HeldValue> m_before;
    qint64 m_rowidBefore = 0;
    qint64 m_rows = 0;
    bool m_outOfOrder = false;
    std::optional<SharedKey> m_shared;
    KeyTally m_seen;
};

// mervato_walk(rowid, key value...): takes one entry into the walk
// (KeyWalker) while it has no answer; returns 0.
void walkFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* walker = static_cast<KeyWalker*>(sqlite3_user_data(context));
    if (count != 1 + walker->size()) {
        sqlite3_result_error(context, "mervato_walk: wrong arguments", -1);
        return;
    }
    if (!walker->finished())
        walker->take(sqlite3_value_int64(values[0]), values + 1);
    sqlite3_result_int(context, 0);
}

// The file's index over exactly the columns of `key` (each a column of the
// table, ascending, compared as the new file compares them: BINARY): its
// name and its columns in its own order.
struct KeyIndex {
    QString name;
    QStringList columns;
};

std::optional<KeyIndex> indexOver(SQLite::Database& db, const QString& table, const QStringList& key)
{
    SQLite::Statement indexes(db, "SELECT name FROM pragma_index_list(?)");
    indexes.bind(1, table.toStdString());
    const QSet<QString> wanted(key.cbegin(), key.cend());
    while (indexes.executeStep()) {
        const std::string name = indexes.getColumn(0).getString();
        SQLite::Statement columns(db,
                                  "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1 "
                                  "ORDER BY seqno");
        columns.bind(1, name);
        KeyIndex index{QString::fromStdString(name), {}};
        bool usable = true;
        while (columns.executeStep()) {
            usable = usable && columns.getColumn(0).getInt() >= 0 && columns.getColumn(2).getInt() == 0
                && QString::fromUtf8(columns.getColumn(3).getText()).compare(u"BINARY", Qt::CaseInsensitive) == 0;
            index.columns << QString::fromUtf8(columns.getColumn(1).getText());
        }
        if (usable && index.columns.size() == key.size()
            && QSet<QString>(index.columns.cbegin(), index.columns.cend()) == wanted)
            return index;
    }
    return std::nullopt;
}

// Whether the rows `shared` names hold the same key in the table itself.
bool sameKeyInTable(SQLite::Database& db, const QString& table, const QStringList& key, SharedKey shared)
{
    QStringList columns;
    for (const QString& column : key)
        columns << quoted(column);
    const QByteArray sql = QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE rowid = ?")
                               .arg(columns.join(QStringLiteral(", ")), quoted(table))
                               .toUtf8();
    dataops::FastQuery row(db, sql.constData());
    row.bind(1, shared.first);
    if (!row.step())
        return false;
    std::vector<HeldValue> first(size_t(key.size()));
    for (qsizetype i = 0; i < key.size(); ++i)
        first[size_t(i)].hold(row.value(int(i)));
    row.reset();
    row.bind(1, shared.second);
    if (!row.step())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (compareValues(first[size_t(i)], row.value(int(i))) != 0)
            return false;
    }
    return true;
}

// What a walk over the file's index of a key found, in the index's order
// (that index not yet trusted for anything): whether an index was walked,
// its entries out of order, the first two sharing a key, their tally.
struct IndexWalk {
    bool walked = false;
    bool outOfOrder = false;
    std::optional<SharedKey> shared;
    KeyTally seen;
};

// Walks the file's index over `key` (indexOver), one pass and no sort.
IndexWalk walkIndex(SQLite::Database& db, const QString& table, const QStringList& key, quint64 seed)
{
    const std::optional<KeyIndex> index = indexOver(db, table, key);
    if (!index)
        return {};
    QStringList columns;
    QStringList present;
    for (const QString& column : key) {
        columns << quoted(column);
        present << quoted(column) + QStringLiteral(" IS NOT NULL");
    }
    QList<int> order;
    for (const QString& column : index->columns)
        order << int(key.indexOf(column));
    KeyWalker walker(order, true, seed);
    const OwnFunction function(db, "mervato_walk", &walker, &walkFunction);
    std::optional<SQLite::Statement> entries;
    try {
        entries.emplace(db,
                        QStringLiteral("SELECT count(mervato_walk(rowid, %1)) FROM %2 INDEXED BY %3 WHERE %4")
                            .arg(columns.join(QStringLiteral(", ")), quoted(table), quoted(index->name),
                                 present.join(QStringLiteral(" AND ")))
                            .toStdString());
    } catch (const SQLite::Exception&) {
        // A partial index over other rows than those holding the key.
        return {};
    }
    entries->executeStep();
    return IndexWalk{true, walker.outOfOrder(), walker.shared(), walker.seen()};
}

// The walks of every unique key of every table of the program's schema
// (tables::all(), uniqueKeys), on `db`; a walk that fails to read is none.
QList<QList<IndexWalk>> walkIndexes(SQLite::Database& db, quint64 seed)
{
    QList<QList<IndexWalk>> walks;
    for (const TableInfo* table : tables::all()) {
        QList<IndexWalk> keys;
        for (const QStringList& key : uniqueKeys(*table)) {
            try {
                keys << walkIndex(db, table->actualTableName(), key, seed);
            } catch (const std::exception&) {
                keys << IndexWalk{};
            }
        }
        walks << keys;
    }
    return walks;
}

// Two rows of `table` holding `key` whole and alike, which the new file's
// UNIQUE refuses. The word of the file's index over the key (`walk`) is
// taken when its entries are the table's rows: in order, coming to the
// table's own rows' `tally`, a key two share read again from the table.
// Else, and without `walk`, the table's own rows are walked sorted by the
// key. None when every row's key is its own.
std::optional<SharedKey> sharedKey(SQLite::Database& db, const QString& table, const QStringList& key,
                                   const IndexWalk& walk, const KeyTally& tally)
{
    if (walk.walked && !walk.outOfOrder) {
        if (walk.shared) {
            if (sameKeyInTable(db, table, key, *walk.shared))
                return walk.shared;
        } else if (walk.seen == tally) {
            return std::nullopt;
        }
    }
    QStringList columns;
    QStringList present;
    QStringList sorted;
    QList<int> order;
    for (qsizetype i = 0; i < key.size(); ++i) {
        columns << quoted(key.at(i));
        present << quoted(key.at(i)) + QStringLiteral(" IS NOT NULL");
        sorted << quoted(key.at(i)) + QStringLiteral(" COLLATE BINARY");
        order << int(i);
    }
    const QByteArray sql = QStringLiteral("SELECT rowid, %1 FROM %2 NOT INDEXED WHERE %3 ORDER BY %4, rowid")
                               .arg(columns.join(QStringLiteral(", ")), quoted(table),
                                    present.join(QStringLiteral(" AND ")), sorted.join(QStringLiteral(", ")))
                               .toUtf8();
    dataops::FastQuery rows(db, sql.constData());
    KeyWalker walker(order, false, 0);
    std::vector<sqlite3_value*> values(static_cast<size_t>(key.size()));
    while (rows.step()) {
        for (qsizetype i = 0; i < key.size(); ++i)
            values[size_t(i)] = rows.value(int(i) + 1);
        if (!walker.take(sqlite3_value_int64(rows.value(0)), values.data()))
            break;
    }
    return walker.shared();
}

// The refusal of a key two rows of `table` share: the second row, the
// key's columns and values, and the first row holding them.
Refusal sharedKeyRefusal(SQLite::Database& db, const TableInfo& table, const QStringList& key, SharedKey shared)
{
    const QString tableName = table.actualTableName();
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
    QStringList columns;
    QStringList labels;
    for (const QString& column : key) {
        columns << quoted(column);
        labels << QStringLiteral("«%1» (%2)").arg(columnLabel(tableName, column), column);
    }
    SQLite::Statement row(db,
                          QStringLiteral("SELECT %1, %2 FROM %3 NOT INDEXED WHERE rowid = ?")
                              .arg(hasId ? QStringLiteral("id") : QStringLiteral("rowid"),
                                   columns.join(QStringLiteral(", ")), quoted(tableName))
                              .toStdString());
    row.bind(1, static_cast<int64_t>(shared.first));
    if (!row.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    const QString firstRow = valueText(row.getColumn(0));
    row.reset();
    row.bind(1, static_cast<int64_t>(shared.second));
    if (!row.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    QStringList values;
    for (int i = 0; i < key.size(); ++i)
        values << valueText(row.getColumn(i + 1));
    const QString what = key.size() == 1
        ? QStringLiteral("قيمة %1 %2 هي قيمة الصف رقم %3 نفسها").arg(labels.first(), values.first(), firstRow)
        : QStringLiteral("قيم %1 (%2) هي قيم الصف رقم %3 نفسها")
              .arg(labels.join(QStringLiteral(" و")), values.join(QStringLiteral("، ")), firstRow);
    return unsound(
        QStringLiteral("%1: %2، ولا يقبل البرنامج تكرارها").arg(inRow(tableName, valueText(row.getColumn(0))), what));
}

} // namespace

bool hasForeignObjects(SQLite::Database& db)
{
    SQLite::Statement st(db,
                         "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'view') "
                         "OR (type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%')");
    while (st.executeStep()) {
        if (!dataops::isRetiredLedgerStampEntry(QString::fromUtf8(st.getColumn(0).getText()),
                                                QString::fromUtf8(st.getColumn(1).getText()),
                                                QString::fromUtf8(st.getColumn(2).getText())))
            return true;
    }
    return false;
}

bool hasCurrentSchema(SQLite::Database& db)
{
    QStringList present;
    SQLite::Statement st(db,
                         "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                         "ESCAPE '\\'");
    while (st.executeStep()) {
        const QString name = QString::fromStdString(st.getColumn(0).getString());
        if (!dataops::isRetiredLedgerStampEntry(QStringLiteral("table"), name,
                                                QString::fromUtf8(st.getColumn(1).getText())))
            present << name;
    }
    QStringList expected;
    for (const TableInfo* table : tables::all())
        expected << table->actualTableName();
    present.sort();
    expected.sort();
    if (present != expected)
        return false;
    for (const TableInfo* table : tables::all()) {
        const QStringList columns = tableColumns(db, table->actualTableName());
        for (const ColumnInfo& column : table->columns()) {
            if (!columns.contains(column.name))
                return false;
        }
    }
    return true;
}

std::optional<Refusal> notWhole(SQLite::Database& db)
{
    return backup::refusalReading([&db]() -> std::optional<Refusal> {
        if (!backup::passesQuickCheck(db))
            return Refusal{Refusal::Kind::Damaged, {}};
        return std::nullopt;
    });
}

std::optional<Refusal> checkWhole(SQLite::Database& db)
{
    if (std::optional<Refusal> refused = notWhole(db))
        return refused;
    return checkVersionAndCode(db);
}

std::optional<Refusal> checkVersionAndCode(SQLite::Database& db)
{
    return backup::refusalReading([&db]() -> std::optional<Refusal> {
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        if (version > migration::kSchemaVersion)
            return Refusal{hasTable(db, "products") && hasTable(db, "sales") ? Refusal::Kind::Newer
                                                                             : Refusal::Kind::NotABackup,
                           {}};
        if (version < 1 || hasForeignObjects(db))
            return Refusal{Refusal::Kind::NotABackup, {}};
        return std::nullopt;
    });
}

std::optional<Refusal> unusableId(SQLite::Database& source, const TableInfo& table)
{
    SQLite::Statement st(source,
                         QStringLiteral("SELECT id FROM %1 WHERE typeof(id) <> 'integer' OR id > ? OR id < ? LIMIT 1")
                             .arg(quoted(table.actualTableName()))
                             .toStdString());
    st.bind(1, static_cast<int64_t>(db::kHighestId));
    st.bind(2, static_cast<int64_t>(db::kLowestId));
    if (!st.executeStep())
        return std::nullopt;
    const SQLite::Column id = st.getColumn(0);
    if (id.getType() == SQLITE_INTEGER && id.getInt64() < 0)
        return unsound(QStringLiteral("%1: رقم الصف %2 أصغر مما يقرؤه البرنامج بدقة (الحد الأدنى %3)")
                           .arg(inTable(table.actualTableName()), valueText(id), QString::number(db::kLowestId)));
    if (id.getType() == SQLITE_INTEGER)
        return unsound(QStringLiteral("%1: رقم الصف %2 أكبر مما يقرؤه البرنامج بدقة (الحد الأعلى %3)")
                           .arg(inTable(table.actualTableName()), valueText(id), QString::number(db::kHighestId)));
    return unsound(
        QStringLiteral("%1: رقم صف ليس مخزناً عدداً صحيحاً (%2)").arg(inTable(table.actualTableName()), valueText(id)));
}

namespace {

// The id counter sqlite_sequence keeps for a table (the highest, when
// another program wrote more than one): how it is stored, its value, and
// the value as a refusal shows it.
struct Counter {
    int type = SQLITE_NULL;
    qint64 value = 0;
    QString shown;
};

std::optional<Counter> counterOf(SQLite::Database& source, const QString& table)
{
    if (!hasTable(source, "sqlite_sequence"))
        return std::nullopt;
    SQLite::Statement st(source, "SELECT seq FROM sqlite_sequence WHERE name = ? ORDER BY seq DESC LIMIT 1");
    st.bind(1, table.toStdString());
    if (!st.executeStep())
        return std::nullopt;
    const SQLite::Column seq = st.getColumn(0);
    return Counter{seq.getType(), seq.getInt64(), valueText(seq)};
}

} // namespace

std::optional<qint64> idCounter(SQLite::Database& source, const QString& table)
{
    const std::optional<Counter> counter = counterOf(source, table);
    if (!counter || counter->type != SQLITE_INTEGER || counter->value > db::kHighestId)
        return std::nullopt;
    return counter->value;
}

std::optional<Refusal> unusableCounter(SQLite::Database& source, const QString& table)
{
    const std::optional<Counter> counter = counterOf(source, table);
    if (!counter)
        return std::nullopt;
    if (counter->type != SQLITE_INTEGER)
        return unsound(
            QStringLiteral("%1: عدّاد أرقام الصفوف ليس مخزناً عدداً صحيحاً (%2)").arg(inTable(table), counter->shown));
    if (counter->value > db::kHighestId)
        return unsound(QStringLiteral("%1: عدّاد أرقام الصفوف %2 أكبر مما يقرؤه البرنامج بدقة (الحد الأعلى %3)")
                           .arg(inTable(table), counter->shown, QString::number(db::kHighestId)));
    return std::nullopt;
}

namespace {

// The refusal of the value `broken` names, in the restore's words.
Refusal valueRefusal(SQLite::Database& target, const TableInfo& table, const BrokenValue& broken)
{
    const QString tableName = table.actualTableName();
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
    SQLite::Statement row(
        target,
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
            .arg(quoted(broken.column), hasId ? QStringLiteral("id") : QStringLiteral("rowid"), quoted(tableName))
            .toStdString());
    row.bind(1, static_cast<int64_t>(broken.rowid));
    if (!row.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    const SQLite::Column value = row.getColumn(0);
    const QString label = QStringLiteral("«%1» (%2)").arg(columnLabel(tableName, broken.column), broken.column);
    const ColumnInfo* column = table.column(broken.column);
    QString problem;
    if (broken.problem == kNotANumber) {
        problem = QStringLiteral("قيمة %1 ليست رقماً").arg(label);
    } else if (broken.problem == kNotWhole) {
        problem = QStringLiteral("قيمة %1 ليست عدداً صحيحاً (%2)").arg(label, valueText(value));
    } else if (column && column->kind == ColumnKind::DateTime) {
        problem = QStringLiteral("قيمة %1 ليست تاريخاً بين سنة %2 وسنة %3 (%4)")
                      .arg(label, QString::number(DateBounds::kMinYear), QString::number(DateBounds::kMaxYear),
                           valueText(value));
    } else {
        problem = db::amountProblem(tableName, broken.column, value.getDouble())
                      .value_or(QStringLiteral("قيمة «%1» ليست رقماً صالحاً").arg(broken.column));
    }
    return unsound(QStringLiteral("%1: %2").arg(inRow(tableName, valueText(row.getColumn(1))), problem));
}

} // namespace

std::optional<Refusal> unsoundValue(SQLite::Database& target, const TableInfo& table)
{
    const RowsPass pass = passOver(target, table, tableRules(table), false, 0);
    if (!pass.value)
        return std::nullopt;
    return valueRefusal(target, table, *pass.value);
}

std::optional<Refusal> missingValue(SQLite::Database& source, const TableInfo& table)
{
    const QString name = quoted(table.actualTableName());
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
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

std::optional<Refusal> repeatedKey(SQLite::Database& db, const TableInfo& table)
{
    const QStringList present = tableColumns(db, table.actualTableName());
    for (const QStringList& key : uniqueKeys(table)) {
        const bool whole = std::all_of(key.cbegin(), key.cend(), [&](const QString& c) { return present.contains(c); });
        if (!whole)
            continue;
        if (const std::optional<SharedKey> shared = sharedKey(db, table.actualTableName(), key, IndexWalk{}, {}))
            return sharedKeyRefusal(db, table, key, *shared);
    }
    return std::nullopt;
}

// ---- the rules over a file's rows where they lie ------------------------------------

namespace {

// A column of the file as SQLite declares it.
struct Declared {
    QString type;
    bool notNull = false;
    int primaryKey = 0;
};

QHash<QString, Declared> declaredColumns(SQLite::Database& db, const QString& table)
{
    QHash<QString, Declared> columns;
    SQLite::Statement st(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?)");
    st.bind(1, table.toStdString());
    while (st.executeStep())
        columns.insert(QString::fromUtf8(st.getColumn(0).getText()),
                       Declared{QString::fromUtf8(st.getColumn(1).getText()).toUpper(), st.getColumn(2).getInt() != 0,
                                st.getColumn(3).getInt()});
    return columns;
}

// Whether `table` keeps its rows by rowid (not WITHOUT ROWID), and, when
// `idIsRowid`, whether its INTEGER PRIMARY KEY is that rowid (SQLite makes
// an index of its own for any other primary key).
bool keptByRowid(SQLite::Database& db, const QString& table, bool idIsRowid)
{
    SQLite::Statement list(db, "SELECT wr FROM pragma_table_list(?) WHERE schema = 'main'");
    list.bind(1, table.toStdString());
    if (!list.executeStep() || list.getColumn(0).getInt() != 0)
        return false;
    if (!idIsRowid)
        return true;
    SQLite::Statement primary(db, "SELECT 1 FROM pragma_index_list(?) WHERE origin = 'pk'");
    primary.bind(1, table.toStdString());
    return !primary.executeStep();
}

// An id of `table` (its rowid) outside those the program gives out, read
// off the ends of the table's tree.
bool idsOutsideTheRange(SQLite::Database& db, const TableInfo& table)
{
    const QString name = quoted(table.actualTableName());
    const SQLite::Column lowest = db.execAndGet(QStringLiteral("SELECT min(rowid) FROM %1").arg(name).toStdString());
    if (lowest.isNull())
        return false;
    if (lowest.getInt64() < db::kLowestId)
        return true;
    return db.execAndGet(QStringLiteral("SELECT max(rowid) FROM %1").arg(name).toStdString()).getInt64()
        > db::kHighestId;
}

} // namespace

bool liesAsTheNewFileWouldHoldIt(SQLite::Database& db)
{
    if (db.execAndGet("PRAGMA user_version").getInt() != migration::kSchemaVersion)
        return false;
    if (db.execAndGet("PRAGMA encoding").getString() != "UTF-8")
        return false;
    for (const TableInfo* table : tables::all()) {
        const QHash<QString, Declared> declared = declaredColumns(db, table->actualTableName());
        for (const ColumnInfo& column : table->columns()) {
            const auto it = declared.constFind(column.name);
            if (it == declared.cend() || it->type != column.sqlType())
                return false;
            if (!column.nullable && !it->notNull)
                return false;
            if (column.isAutoIncrement() && it->primaryKey != 1)
                return false;
        }
        if (!keptByRowid(db, table->actualTableName(), table->hasAutoIncrementKey()))
            return false;
        if (tableRules(*table).unreadCheck)
            return false;
    }
    return true;
}

std::optional<Refusal> refusalOfRows(SQLite::Database& db)
{
    if (hasForeignObjects(db) || !hasCurrentSchema(db))
        return Refusal{Refusal::Kind::NotABackup, {}};
    // The hashes of the keys' rows, with a seed no file can know.
    const quint64 seed = QRandomGenerator::system()->generate64();
    // The file's indexes over the keys are walked on a connection of their
    // own, beside the passes over the tables' rows (a file without a name
    // has them walked after).
    const char* file = sqlite3_db_filename(db.getHandle(), "main");
    std::future<QList<QList<IndexWalk>>> indexWalks;
    if (file && *file) {
        indexWalks = std::async(std::launch::async, [path = std::string(file), seed] {
            try {
                SQLite::Database other(path, SQLite::OPEN_READONLY);
                return walkIndexes(other, seed);
            } catch (const std::exception&) {
                return QList<QList<IndexWalk>>{};
            }
        });
    }
    const QList<const TableInfo*>& tables = tables::all();
    QList<TableRules> rules;
    QList<RowsPass> passes;
    for (const TableInfo* table : tables) {
        rules << tableRules(*table);
        passes << passOver(db, *table, rules.last(), true, seed);
    }
    const QList<QList<IndexWalk>> walks = indexWalks.valid() ? indexWalks.get() : walkIndexes(db, seed);
    for (qsizetype t = 0; t < tables.size(); ++t) {
        const TableInfo& table = *tables.at(t);
        if (table.hasAutoIncrementKey() && idsOutsideTheRange(db, table))
            return unusableId(db, table).value_or(Refusal{Refusal::Kind::NotABackup, {}});
        // The cause, when there is one, is looked for as the restore names
        // it.
        const RowsPass& pass = passes.at(t);
        if (pass.constraint) {
            if (pass.constraint->problem == kMissing) {
                if (std::optional<Refusal> missing = missingValue(db, table))
                    return missing;
            }
            return Refusal{Refusal::Kind::NotABackup, {}};
        }
        // Each unique key, no index trusted for it.
        for (qsizetype k = 0; k < rules.at(t).keys.size(); ++k) {
            const QStringList& key = rules.at(t).keys.at(k);
            const IndexWalk walk = walks.value(t).value(k);
            if (const std::optional<SharedKey> shared =
                    sharedKey(db, table.actualTableName(), key, walk, pass.keys.at(k)))
                return sharedKeyRefusal(db, table, key, *shared);
        }
        if (pass.value)
            return valueRefusal(db, table, *pass.value);
    }
    for (const TableInfo* table : tables::all()) {
        if (!table->hasAutoIncrementKey())
            continue;
        if (std::optional<Refusal> refused = unusableCounter(db, table->actualTableName()))
            return refused;
    }
    return std::nullopt;
}

RowsVerdict judgeRowsWhereTheyLie(SQLite::Database& db)
{
    try {
        if (!liesAsTheNewFileWouldHoldIt(db))
            return {};
    } catch (const std::exception&) {
        // Judged as the restore judges any file: through its new file.
        return {};
    }
    try {
        return RowsVerdict{true, refusalOfRows(db)};
    } catch (const std::exception&) {
        // Rows the restore's copy would not take either.
        return RowsVerdict{true, Refusal{Refusal::Kind::NotABackup, {}}};
    }
}

} // namespace mervato::restore
