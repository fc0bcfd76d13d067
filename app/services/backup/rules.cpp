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

#include <QHash>
#include <QSet>
#include <QStringList>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cmath>
#include <limits>
#include <sqlite3.h>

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

// What a stored value of a column may not be, by the program's rules,
// looked at in C over each row's values (one call a row): the new file's
// NOT NULL (SQLite reads a REAL whose bits are no number as none, and its
// quick check, which looks at how a value is stored, lets it pass) and its
// CHECK of a flag, and the program's own rules over numbers and dates.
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

// What is wrong with a value, as the rules function gives it: the problem
// in its low bits, the column's position among those passed above them.
enum Problem : int {
    kNone = 0,
    kMissing = 1, // none where one is required
    kBrokenFlag = 2, // a flag other than 0 or 1
    kNotANumber = 3, // a text or bytes where a number belongs
    kNotWhole = 4, // a fraction where a whole number belongs
    kOutside = 5, // a date outside the years, an amount beyond its bound or sign
};
constexpr int kProblemBits = 3;

// Which rules the function applies.
enum Rules : int {
    kConstraints = 1, // what the new file's schema refuses: a missing value, a broken flag
    kValues = 2, // the program's rules over numbers and dates
    kAllRules = kConstraints | kValues,
};

// The columns a table's rules look at (every column but a text one that may
// be empty), with their rules, in the table's order.
struct TableRules {
    QStringList columns;
    QList<ColumnRule> rules;
};

TableRules tableRules(const TableInfo& table)
{
    const QString tableName = table.actualTableName();
    TableRules out;
    for (const ColumnInfo& c : table.columns()) {
        if (c.kind == ColumnKind::Text && c.nullable)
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
        out.columns << c.name;
        out.rules << rule;
    }
    return out;
}

Problem problemOf(const ColumnRule& rule, sqlite3_value* value, int rules)
{
    const int type = sqlite3_value_type(value);
    if (type == SQLITE_NULL)
        return (rules & kConstraints) && rule.required ? kMissing : kNone;
    if (rule.kind == ColumnKind::Text)
        return kNone;
    if (rule.kind == ColumnKind::Boolean && (rules & kConstraints)) {
        // As SQLite's CHECK ("x" IN (0, 1)) compares them.
        if (type == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_value_int64(value);
            if (v != 0 && v != 1)
                return kBrokenFlag;
        } else if (type == SQLITE_FLOAT) {
            const double v = sqlite3_value_double(value);
            if (v != 0.0 && v != 1.0)
                return kBrokenFlag;
        } else {
            return kBrokenFlag;
        }
    }
    if (!(rules & kValues))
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

// mervato_broken(rules, value...): 0 when the row's values keep the rules
// (kConstraints, kValues) of the table whose TableRules the function was
// made with, else the first broken one: (position << kProblemBits) | problem.
void brokenFunction(sqlite3_context* context, int count, sqlite3_value** values)
{
    const auto* table = static_cast<const TableRules*>(sqlite3_user_data(context));
    if (count - 1 != table->rules.size()) {
        sqlite3_result_error(context, "mervato_broken: wrong arguments", -1);
        return;
    }
    const int rules = sqlite3_value_int(values[0]);
    for (int i = 0; i < table->rules.size(); ++i) {
        if (const Problem problem = problemOf(table->rules.at(i), values[i + 1], rules)) {
            sqlite3_result_int(context, (i << kProblemBits) | problem);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

// The function over one table's rules, on `db` while this lives (direct
// only: the file's own schema can never call it).
class BrokenFunction {
public:
    BrokenFunction(SQLite::Database& db, const TableRules& rules)
        : m_db(db.getHandle())
    {
        sqlite3_create_function_v2(m_db, "mervato_broken", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                   const_cast<TableRules*>(&rules), &brokenFunction, nullptr, nullptr, nullptr);
    }
    ~BrokenFunction()
    {
        sqlite3_create_function_v2(m_db, "mervato_broken", -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
    }
    BrokenFunction(const BrokenFunction&) = delete;
    BrokenFunction& operator=(const BrokenFunction&) = delete;

private:
    sqlite3* m_db;
};

// The first row of `table` (in rowid order) holding a value that breaks
// `rules`: its rowid, the broken value's column and the problem. None when
// every row keeps them.
struct BrokenValue {
    qint64 rowid = 0;
    QString column;
    Problem problem = kNone;
};

std::optional<BrokenValue> firstBroken(SQLite::Database& db, const TableInfo& table, int rules)
{
    const TableRules columns = tableRules(table);
    if (columns.columns.isEmpty())
        return std::nullopt;
    QStringList args;
    for (const QString& column : columns.columns)
        args << quoted(column);
    const BrokenFunction function(db, columns);
    SQLite::Statement first(
        db,
        QStringLiteral("SELECT rowid, mervato_broken(%1, %2) AS broken FROM %3 WHERE broken <> 0 "
                       "LIMIT 1")
            .arg(QString::number(rules), args.join(QStringLiteral(", ")), quoted(table.actualTableName()))
            .toStdString());
    if (!first.executeStep())
        return std::nullopt;
    const int broken = first.getColumn(1).getInt();
    return BrokenValue{first.getColumn(0).getInt64(), columns.columns.value(broken >> kProblemBits),
                       Problem(broken & ((1 << kProblemBits) - 1))};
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

std::optional<Refusal> unsoundValue(SQLite::Database& target, const TableInfo& table)
{
    const std::optional<BrokenValue> broken = firstBroken(target, table, kValues);
    if (!broken)
        return std::nullopt;
    const QString tableName = table.actualTableName();
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
    SQLite::Statement row(
        target,
        QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ?")
            .arg(quoted(broken->column), hasId ? QStringLiteral("id") : QStringLiteral("rowid"), quoted(tableName))
            .toStdString());
    row.bind(1, static_cast<int64_t>(broken->rowid));
    if (!row.executeStep())
        return Refusal{Refusal::Kind::NotABackup, {}};
    const SQLite::Column value = row.getColumn(0);
    const QString label = QStringLiteral("«%1» (%2)").arg(columnLabel(tableName, broken->column), broken->column);
    const ColumnInfo* column = table.column(broken->column);
    QString problem;
    if (broken->problem == kNotANumber) {
        problem = QStringLiteral("قيمة %1 ليست رقماً").arg(label);
    } else if (broken->problem == kNotWhole) {
        problem = QStringLiteral("قيمة %1 ليست عدداً صحيحاً (%2)").arg(label, valueText(value));
    } else if (column && column->kind == ColumnKind::DateTime) {
        problem = QStringLiteral("قيمة %1 ليست تاريخاً بين سنة %2 وسنة %3 (%4)")
                      .arg(label, QString::number(DateBounds::kMinYear), QString::number(DateBounds::kMaxYear),
                           valueText(value));
    } else {
        problem = db::amountProblem(tableName, broken->column, value.getDouble())
                      .value_or(QStringLiteral("قيمة «%1» ليست رقماً صالحاً").arg(broken->column));
    }
    return unsound(QStringLiteral("%1: %2").arg(inRow(tableName, valueText(row.getColumn(1))), problem));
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

// The sets of columns the program's schema keeps unique in `table`, but an
// autoincrement id (its INTEGER PRIMARY KEY).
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

// Whether `db` keeps `key` of `table` unique by an index of its own over
// every row (SQLite keeps such an index's rows unique at every write; a
// partial one leaves the rows it does not cover free).
bool hasUniqueIndex(SQLite::Database& db, const QString& table, const QStringList& key)
{
    SQLite::Statement indexes(db, "SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1 AND partial = 0");
    indexes.bind(1, table.toStdString());
    const QSet<QString> wanted(key.cbegin(), key.cend());
    while (indexes.executeStep()) {
        SQLite::Statement columns(db, "SELECT name FROM pragma_index_info(?)");
        columns.bind(1, indexes.getColumn(0).getString());
        QSet<QString> indexed;
        int count = 0;
        while (columns.executeStep()) {
            indexed.insert(QString::fromUtf8(columns.getColumn(0).getText()));
            ++count;
        }
        if (count == key.size() && indexed == wanted)
            return true;
    }
    return false;
}

// A key of `table` that two rows share: the new file's UNIQUE refuses the
// second, and the restore takes the file for one the program did not write.
std::optional<Refusal> repeatedKey(SQLite::Database& db, const TableInfo& table)
{
    for (const QStringList& key : uniqueKeys(table)) {
        if (hasUniqueIndex(db, table.actualTableName(), key))
            continue;
        QStringList columns;
        QStringList present;
        for (const QString& column : key) {
            columns << quoted(column);
            present << quoted(column) + QStringLiteral(" IS NOT NULL");
        }
        SQLite::Statement repeated(db,
                                   QStringLiteral("SELECT 1 FROM %1 WHERE %2 GROUP BY %3 HAVING count(*) > 1 LIMIT 1")
                                       .arg(quoted(table.actualTableName()), present.join(QStringLiteral(" AND ")),
                                            columns.join(QStringLiteral(", ")))
                                       .toStdString());
        if (repeated.executeStep())
            return Refusal{Refusal::Kind::NotABackup, {}};
    }
    return std::nullopt;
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
    }
    return true;
}

std::optional<Refusal> refusalOfRows(SQLite::Database& db)
{
    if (hasForeignObjects(db) || !hasCurrentSchema(db))
        return Refusal{Refusal::Kind::NotABackup, {}};
    for (const TableInfo* table : tables::all()) {
        if (table->hasAutoIncrementKey() && idsOutsideTheRange(db, *table))
            return unusableId(db, *table).value_or(Refusal{Refusal::Kind::NotABackup, {}});
        // One pass over the table's rows; the cause, when there is one, is
        // then looked for as the restore names it.
        const bool broken = firstBroken(db, *table, kAllRules).has_value();
        if (broken) {
            if (const std::optional<BrokenValue> refused = firstBroken(db, *table, kConstraints)) {
                if (refused->problem == kMissing) {
                    if (std::optional<Refusal> missing = missingValue(db, *table))
                        return missing;
                }
                return Refusal{Refusal::Kind::NotABackup, {}};
            }
        }
        if (std::optional<Refusal> refused = repeatedKey(db, *table))
            return refused;
        if (broken)
            return unsoundValue(db, *table).value_or(Refusal{Refusal::Kind::NotABackup, {}});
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
