#include "services/backup/rules.h"

#include "core/design_system/date_bounds.h"
#include "data/database/amount_rules.h"
#include "data/database/date_rules.h"
#include "data/database/migrations.h"
#include "data/database/row_ids.h"
#include "data/database/table_info.h"
#include "data/database/value_kinds.h"
#include "services/data/ledger_stamp.h"

#include <QHash>
#include <QStringList>
#include <SQLiteCpp/SQLiteCpp.h>
#include <functional>
#include <sqlite3.h>

namespace mervato::restore {

namespace {

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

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

// One rule of the program's over the values of a column: `condition` (SQL
// over the column as the new file holds it) finds the values that break it,
// `problem` says what is wrong with one of them.
struct ValueCheck {
    QString column;
    QString condition;
    std::function<QString(const SQLite::Column&)> problem;
};

// The rules of one table's number and date columns. The new file's columns
// have already converted what reads back exactly as their kind (a whole
// real 3.0 in an integer column, the text "5" in a real one); what is left
// of another kind is refused, as are dates the program cannot show and
// amounts beyond their bound or below zero where none may be.
QList<ValueCheck> valueChecks(const TableInfo& table)
{
    const QString tableName = table.actualTableName();
    QList<ValueCheck> checks;
    for (const ColumnInfo& c : table.columns()) {
        if (c.kind == ColumnKind::Text)
            continue;
        const QString q = quoted(c.name);
        const QString label = QStringLiteral("«%1» (%2)").arg(columnLabel(tableName, c.name), c.name);
        // A boolean keeps its CHECK: only 0 and 1 come in.
        checks.append(
            ValueCheck{c.name, QStringLiteral("typeof(%1) IN ('text', 'blob')").arg(q),
                       [label](const SQLite::Column&) { return QStringLiteral("قيمة %1 ليست رقماً").arg(label); }});
        if (c.kind == ColumnKind::Integer) {
            checks.append(
                ValueCheck{c.name, QStringLiteral("typeof(%1) = 'real'").arg(q), [label](const SQLite::Column& v) {
                               return QStringLiteral("قيمة %1 ليست عدداً صحيحاً (%2)").arg(label, valueText(v));
                           }});
        } else if (c.kind == ColumnKind::DateTime) {
            const QString outside = QStringLiteral("typeof(%1) = 'real' OR %1 < %2 OR %1 > %3")
                                        .arg(q, QString::number(db::earliestDate()), QString::number(db::latestDate()));
            checks.append(ValueCheck{c.name, outside, [label](const SQLite::Column& v) {
                                         return QStringLiteral("قيمة %1 ليست تاريخاً بين سنة %2 وسنة %3 (%4)")
                                             .arg(label, QString::number(DateBounds::kMinYear),
                                                  QString::number(DateBounds::kMaxYear), valueText(v));
                                     }});
        } else if (c.kind == ColumnKind::Real) {
            const std::optional<db::AmountRule> rule = db::amountRule(tableName, c.name);
            // Endless reals are refused in every real column; amounts also
            // beyond their bound, and below zero where their rule says so
            // (the rules the data service's writes keep: amount_rules.h).
            const QString bound =
                rule ? QString::number(rule->bound.limit, 'g', 17) : QStringLiteral("1.7976931348623157e308");
            QString condition = QStringLiteral("typeof(%1) = 'real' AND (abs(%1) > %2").arg(q, bound);
            if (rule && rule->sign == amounts::Sign::NotNegative)
                condition += QStringLiteral(" OR %1 < 0").arg(q);
            else if (rule && rule->sign == amounts::Sign::NotNegativeSum)
                condition += QStringLiteral(" OR %1 < %2").arg(q, QString::number(-amounts::kRoundingNoise, 'g', 17));
            condition += QLatin1Char(')');
            checks.append(ValueCheck{c.name, condition, [tableName, column = c.name](const SQLite::Column& v) {
                                         return db::amountProblem(tableName, column, v.getDouble())
                                             .value_or(QStringLiteral("قيمة «%1» ليست رقماً صالحاً").arg(column));
                                     }});
        }
    }
    return checks;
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

bool passesQuickCheck(SQLite::Database& db)
{
    SQLite::Statement check(db, "PRAGMA quick_check");
    return check.executeStep() && check.getColumn(0).getString() == "ok";
}

std::optional<Refusal> checkWhole(SQLite::Database& db)
{
    try {
        if (!passesQuickCheck(db))
            return Refusal{Refusal::Kind::Damaged, {}};
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        if (version > migration::kSchemaVersion)
            return Refusal{hasTable(db, "products") && hasTable(db, "sales") ? Refusal::Kind::Newer
                                                                             : Refusal::Kind::NotABackup,
                           {}};
        if (version < 1)
            return Refusal{Refusal::Kind::NotABackup, {}};
        if (hasForeignObjects(db))
            return Refusal{Refusal::Kind::NotABackup, {}};
    } catch (const SQLite::Exception& e) {
        return Refusal{e.getErrorCode() == SQLITE_NOTADB ? Refusal::Kind::NotABackup : Refusal::Kind::Damaged, {}};
    } catch (const std::exception&) {
        return Refusal{Refusal::Kind::Damaged, {}};
    }
    return std::nullopt;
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

std::optional<qint64> idCounter(SQLite::Database& source, const QString& table, std::optional<Refusal>& refusal)
{
    if (!hasTable(source, "sqlite_sequence"))
        return std::nullopt;
    SQLite::Statement st(source, "SELECT seq FROM sqlite_sequence WHERE name = ? ORDER BY seq DESC LIMIT 1");
    st.bind(1, table.toStdString());
    if (!st.executeStep())
        return std::nullopt;
    const SQLite::Column seq = st.getColumn(0);
    if (seq.getType() != SQLITE_INTEGER) {
        refusal = unsound(
            QStringLiteral("%1: عدّاد أرقام الصفوف ليس مخزناً عدداً صحيحاً (%2)").arg(inTable(table), valueText(seq)));
        return std::nullopt;
    }
    if (seq.getInt64() > db::kHighestId) {
        refusal = unsound(QStringLiteral("%1: عدّاد أرقام الصفوف %2 أكبر مما يقرؤه البرنامج بدقة (الحد الأعلى %3)")
                              .arg(inTable(table), valueText(seq), QString::number(db::kHighestId)));
        return std::nullopt;
    }
    return seq.getInt64();
}

std::optional<Refusal> unsoundValue(SQLite::Database& target, const TableInfo& table)
{
    const QList<ValueCheck> checks = valueChecks(table);
    if (checks.isEmpty())
        return std::nullopt;
    QStringList any;
    for (const ValueCheck& check : checks)
        any << QLatin1Char('(') + check.condition + QLatin1Char(')');
    const QString name = quoted(table.actualTableName());
    const bool hasId = table.column(QStringLiteral("id")) != nullptr;
    SQLite::Statement first(target,
                            QStringLiteral("SELECT rowid FROM %1 WHERE %2 LIMIT 1")
                                .arg(name, any.join(QStringLiteral(" OR ")))
                                .toStdString());
    if (!first.executeStep())
        return std::nullopt;
    const qint64 rowid = first.getColumn(0).getInt64();
    for (const ValueCheck& check : checks) {
        SQLite::Statement value(target,
                                QStringLiteral("SELECT %1, %2 FROM %3 WHERE rowid = ? AND (%4)")
                                    .arg(quoted(check.column), hasId ? QStringLiteral("id") : QStringLiteral("rowid"),
                                         name, check.condition)
                                    .toStdString());
        value.bind(1, static_cast<int64_t>(rowid));
        if (value.executeStep())
            return unsound(QStringLiteral("%1: %2").arg(inRow(table.actualTableName(), valueText(value.getColumn(1))),
                                                        check.problem(value.getColumn(0))));
    }
    return std::nullopt;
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

} // namespace mervato::restore
