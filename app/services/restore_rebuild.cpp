#include "services/restore_rebuild.h"

#include "core/design_system/date_bounds.h"
#include "core/utils/log_categories.h"
#include "data/database/amount_rules.h"
#include "data/database/date_rules.h"
#include "data/database/migrations.h"
#include "data/database/row_ids.h"
#include "data/database/table_info.h"
#include "data/database/value_kinds.h"
#include "services/data/ledger_stamp.h"
#include "services/data/ops_common.h"
#include "services/shop_snapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace mervato::restore {

namespace {

using dataops::FastQuery;

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};
// What SQLite reads beside a database file when it opens it: a hot journal
// is rolled back, a write-ahead log holds committed rows.
const char* const kReadSideSuffixes[] = {"-journal", "-wal"};

const QString kWorkFolderMark = QStringLiteral(".restore-");

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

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

// Triggers and views run code of the file's own on every write or read (a
// trigger that empties products after each sale, a view that swallows sale
// lines); virtual tables hand a table to a module. The program's files have
// none of them, and the upgrade below writes to the copy.
// A backup of an older build holds one kind of trigger: those that raised
// the sales ledger's stamp, taken only with exactly the definition those
// builds made (their table's rows are never copied).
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

bool hasTable(SQLite::Database& db, const char* name)
{
    SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    st.bind(1, name);
    return st.executeStep();
}

// Exactly the eleven tables of the current schema, each with every one of
// its columns (and the sales ledger's stamp, as older builds made it).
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

// ---- what a refusal of a value names ------------------------------------------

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

// ---- ids and id counters ----------------------------------------------------------

// The first id of a table of the copy that the program cannot hold: not a
// whole number (a text id, none at all), or outside db::kLowestId to
// db::kHighestId.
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

// The copy's own id counter of a table; none when the copy keeps none.
// A counter above db::kHighestId, or not a whole number, is refused: the
// program's next rows would take ids past those it gives out.
std::optional<qint64> sourceCounter(SQLite::Database& source, const QString& table, std::optional<Refusal>& refusal)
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

// Each table's next id follows the copied ids: inserting them with their
// ids already set the counters to the highest one. The copy's own counter
// is kept where it is higher, so the ids of rows the shop removed earlier
// are not given out again.
std::optional<Refusal> setCounters(SQLite::Database& source, SQLite::Database& target)
{
    for (const TableInfo* table : tables::all()) {
        if (!table->hasAutoIncrementKey())
            continue;
        const QString name = table->actualTableName();
        std::optional<Refusal> refusal;
        const std::optional<qint64> kept = sourceCounter(source, name, refusal);
        if (refusal)
            return refusal;
        if (!kept)
            continue;
        SQLite::Statement insert(target,
                                 "INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
                                 "(SELECT 1 FROM sqlite_sequence WHERE name = ?)");
        insert.bind(1, name.toStdString());
        insert.bind(2, name.toStdString());
        insert.exec();
        SQLite::Statement raise(target, "UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?");
        raise.bind(1, static_cast<int64_t>(*kept));
        raise.bind(2, name.toStdString());
        raise.bind(3, static_cast<int64_t>(*kept));
        raise.exec();
    }
    return std::nullopt;
}

// ---- values ------------------------------------------------------------------------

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

// The first value of a table of the new file that breaks a rule of
// valueChecks, named by table, row and column.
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

// ---- rows --------------------------------------------------------------------------

// Every row of one table of the copy into the new file, by the table's
// named columns. A row that breaks a constraint of the program's schema (a
// NULL where none belongs, a flag other than 0 or 1, a repeated sync id)
// throws. When the copy keeps its text as the new file does (UTF-8), the
// new file reads it itself, attached as "source", in one statement; else
// (UTF-16, which cannot be attached to it) each value is read from the
// copy and bound as it is into the new file's statement, SQLite converting
// the text.
void copyTable(SQLite::Database& source, SQLite::Database& target, const TableInfo& table, bool attached)
{
    const QString columns = table.columnListSql();
    const QString name = quoted(table.actualTableName());
    if (attached) {
        target.exec(
            QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM source.%1").arg(name, columns).toStdString());
        return;
    }
    const int count = int(table.columns().size());
    FastQuery read(source, QStringLiteral("SELECT %1 FROM %2").arg(columns, name).toUtf8().constData());
    FastQuery write(target,
                    QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                        .arg(name, columns, QStringList(count, QStringLiteral("?")).join(u','))
                        .toUtf8()
                        .constData());
    while (read.step()) {
        for (int i = 0; i < count; ++i)
            write.bindValueOf(i + 1, read, i);
        write.step();
        write.reset();
    }
}

// The first value of a table of the copy that is missing where the
// program's schema requires one (SQLite reads a REAL whose bits are no
// number as none), named by table, row and column.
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

// The copy's rows into the new file's tables; why not when a row cannot be
// kept as it is. Runs in the new file's transaction.
std::optional<Refusal> copyRows(SQLite::Database& source, SQLite::Database& target, bool attached)
{
    for (const TableInfo* table : tables::all()) {
        if (table->hasAutoIncrementKey()) {
            if (std::optional<Refusal> refused = unusableId(source, *table))
                return refused;
        }
        try {
            copyTable(source, target, *table, attached);
        } catch (const SQLite::Exception& e) {
            // A missing value is named; any other broken constraint makes
            // the file one the program did not write.
            if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_NOTNULL) {
                if (std::optional<Refusal> refused = missingValue(source, *table))
                    return refused;
            }
            throw;
        }
        if (std::optional<Refusal> refused = unsoundValue(target, *table))
            return refused;
    }
    return setCounters(source, target);
}

// Step 1: the copy as SQLite reads the chosen file. A journal left by a
// write that did not finish (a hot journal) holds the committed content of
// the pages it wrote: SQLite rolls it back when it opens the file, which a
// connection that may not write cannot do. The copy is opened once to be
// written, and read, so that this happens on it.
std::optional<Refusal> settleJournal(const std::string& path)
{
    try {
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        db.execAndGet("SELECT count(*) FROM sqlite_master");
    } catch (const SQLite::Exception& e) {
        return Refusal{e.getErrorCode() == SQLITE_NOTADB ? Refusal::Kind::NotABackup : Refusal::Kind::Damaged, {}};
    } catch (const std::exception&) {
        return Refusal{Refusal::Kind::Damaged, {}};
    }
    return std::nullopt;
}

// Step 2: the copy as it was chosen, read-only.
std::optional<Refusal> checkReadOnly(const std::string& path)
{
    try {
        SQLite::Database db(path, SQLite::OPEN_READONLY);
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

// Step 3: the program's own upgrade, on the copy; a file that does not take
// it is not one of ours. A write-ahead log is folded into the file first.
std::optional<Refusal> upgradeCopy(const std::string& path)
{
    try {
        SQLite::Database db(path, SQLite::OPEN_READWRITE);
        db.exec("PRAGMA journal_mode = DELETE");
        migration::migrate(db);
        if (hasForeignObjects(db) || !hasCurrentSchema(db))
            return Refusal{Refusal::Kind::NotABackup, {}};
    } catch (const std::exception&) {
        return Refusal{Refusal::Kind::NotABackup, {}};
    }
    return std::nullopt;
}

// Step 4: a new file of the program's own schema and text encoding (UTF-8),
// with the copy's rows.
std::optional<Refusal> fillNewFile(const QString& copy, const QString& target)
{
    removeWithSideFiles(target);
    std::optional<Refusal> refusal;
    try {
        SQLite::Database source(nativePath(copy), SQLite::OPEN_READONLY);
        SQLite::Database db(nativePath(target), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_URI);
        migration::createSchema(db);
        const bool attached = source.execAndGet("PRAGMA encoding").getString() == "UTF-8";
        if (attached) {
            SQLite::Statement attach(db, "ATTACH DATABASE ? AS source");
            QUrl address = QUrl::fromLocalFile(QFileInfo(copy).absoluteFilePath());
            address.setQuery(QStringLiteral("mode=ro"));
            attach.bind(1, address.toEncoded().toStdString());
            attach.exec();
        }
        {
            SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
            refusal = copyRows(source, db, attached);
            if (!refusal)
                transaction.commit();
        }
        if (attached)
            db.exec("DETACH DATABASE source");
        if (!refusal) {
            // The usual checks of a file about to be opened by the program.
            migration::migrate(db);
            if (!passesQuickCheck(db) || !hasCurrentSchema(db))
                refusal = Refusal{Refusal::Kind::Damaged, {}};
        }
    } catch (const std::exception&) {
        refusal = Refusal{Refusal::Kind::NotABackup, {}};
    }
    if (refusal)
        removeWithSideFiles(target);
    else if (!removeSideFiles(target))
        refusal = Refusal{Refusal::Kind::Damaged, {}};
    return refusal;
}

} // namespace

bool removeSideFiles(const QString& path)
{
    bool removed = true;
    for (const char* suffix : kSideSuffixes) {
        const QString side = path + QLatin1String(suffix);
        if (QFileInfo::exists(side) && !QFile::remove(side))
            removed = false;
    }
    return removed;
}

void removeWithSideFiles(const QString& path)
{
    QFile::remove(path);
    removeSideFiles(path);
}

QString workFolderTemplate(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    return database.absoluteDir().filePath(QLatin1Char('.') + database.fileName() + kWorkFolderMark
                                           + QStringLiteral("XXXXXX"));
}

QString makeWorkFolder(const QString& databasePath)
{
    QTemporaryDir folder(workFolderTemplate(databasePath));
    if (!folder.isValid())
        return QString();
    folder.setAutoRemove(false);
    return folder.path();
}

bool isWorkFolder(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^\\..+\\.restore-[A-Za-z0-9]{6}$"));
    return name.match(QFileInfo(folder).fileName()).hasMatch();
}

namespace {

// Whether the file at `path` opens as a database of this program: SQLite's
// header, a quick check that passes, a version it reads.
bool opensAsShop(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16))
        return false;
    file.close();
    try {
        SQLite::Database db(nativePath(path), SQLite::OPEN_READONLY);
        const int version = db.execAndGet("PRAGMA user_version").getInt();
        return version >= 1 && version <= migration::kSchemaVersion && passesQuickCheck(db);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QString downloadName(const QString& databasePath)
{
    return QFileInfo(databasePath).fileName() + QStringLiteral(".gdrive_temp");
}

WorkFolderLock::WorkFolderLock(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(kWorkFolderLock));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

WorkFolderLock::~WorkFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// Whether `name`, in a work folder of `databasePath`, is a file a restore
// makes there.
bool isRestoreFile(const QString& name, const QString& databasePath)
{
    if (name == kWorkFolderLock || name == downloadName(databasePath))
        return true;
    for (const QString& own : {kCopyName, kStagedName, kSafetyName}) {
        if (name == own || shopbackup::isPartName(name, own))
            return true;
        for (const char* suffix : kSideSuffixes) {
            if (name == own + QLatin1String(suffix))
                return true;
        }
    }
    return false;
}

} // namespace

QStringList settleLeftovers(const QString& databasePath)
{
    QStringList removed;
    const QFileInfo database(databasePath);
    const QDir beside = database.absoluteDir();
    const QString prefix = QLatin1Char('.') + database.fileName() + kWorkFolderMark;
    const QStringList folders =
        beside.entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : folders) {
        const QString folder = beside.filePath(name);
        if (!isWorkFolder(folder) || QFileInfo(folder).isSymLink())
            continue;
        const QDir work(folder);
        const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        const QStringList entries = work.entryList(everything);
        // A folder of the user's own that only looks like ours: nothing in
        // it is touched.
        bool ours = true;
        for (const QString& entry : entries) {
            if (!isRestoreFile(entry, database.absoluteFilePath()) || !QFileInfo(work.filePath(entry)).isFile()
                || QFileInfo(work.filePath(entry)).isSymLink())
                ours = false;
        }
        if (!ours) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("Restore leftovers: %1 holds files no restore makes, left alone").arg(folder);
            continue;
        }
        // A restore of a program still running (a second start on the same
        // shop) holds its folder: it is not ours to settle.
        const WorkFolderLock lock(folder);
        if (!lock.isHeld())
            continue;
        const QString safety = work.filePath(kSafetyName);
        const bool swapped = QFileInfo(safety).isFile() && !QFileInfo::exists(work.filePath(kStagedName));
        if (swapped && !opensAsShop(database.absoluteFilePath())) {
            // The restored file is not a shop that opens: the previous data
            // goes back in its place.
            removeSideFiles(database.absoluteFilePath());
            if (std::rename(QFile::encodeName(safety).constData(),
                            QFile::encodeName(database.absoluteFilePath()).constData())
                != 0) {
                // Kept where it is: the only copy of the shop's data.
                qCDebug(lcBackup).noquote()
                    << QStringLiteral("Restore leftovers: the previous data could not be put back, kept in %1")
                           .arg(folder);
                continue;
            }
            qCDebug(lcBackup).noquote() << QStringLiteral(
                "Restore leftovers: the restored file did not open, the previous data is back");
        }
        // Only the files a restore makes, each by its name; the lock last.
        for (const QString& entry : work.entryList(everything)) {
            if (entry != kWorkFolderLock && isRestoreFile(entry, database.absoluteFilePath()))
                QFile::remove(work.filePath(entry));
        }
        QFile::remove(work.filePath(kWorkFolderLock));
        if (beside.rmdir(name))
            removed << folder;
        else
            qCDebug(lcBackup).noquote() << QStringLiteral("Restore leftovers: %1 could not be removed").arg(folder);
    }
    return removed;
}

void removeWorkFile(const QString& path)
{
    QFile::remove(path);
    const QString folder = QFileInfo(path).absolutePath();
    if (isWorkFolder(folder))
        QDir().rmdir(folder);
}

namespace {

quint32 bigEndian32(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData() + at);
    return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
}

// The first 100 bytes of a database file (its header); empty when shorter.
QByteArray headerOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    return header.size() == 100 ? header : QByteArray();
}

// What a hot rollback journal tells of the file it was written for: the
// file's size in pages when the write began, and the change counter of its
// page 1 then, when the journal holds page 1. Read as SQLite plays a hot
// journal back: segment by segment, as far as the segments it has synced,
// each record checked against its checksum. None when the journal is not a
// hot one.
struct HotJournal {
    quint32 originalPages = 0;
    std::optional<quint32> pageOneCounter;
};

std::optional<HotJournal> readHotJournal(const QString& journal)
{
    QFile file(journal);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    const qint64 size = file.size();
    std::optional<HotJournal> hot;
    qint64 headerAt = 0;
    qint64 sectorSize = 0;
    while (headerAt + 28 <= size) {
        if (!file.seek(headerAt))
            break;
        const QByteArray header = file.read(28);
        // A segment not synced yet has no magic: SQLite stops there.
        if (header.left(8) != magic)
            break;
        quint32 records = bigEndian32(header, 8);
        const quint32 nonce = bigEndian32(header, 12);
        const quint32 sector = bigEndian32(header, 20);
        const quint32 pageSize = bigEndian32(header, 24);
        if (!hot) {
            if (sector < 32 || sector > 65536 || (sector & (sector - 1)) != 0)
                return std::nullopt;
            sectorSize = sector;
            hot = HotJournal{bigEndian32(header, 16), std::nullopt};
        }
        if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
            break;
        const qint64 recordSize = qint64(pageSize) + 8;
        qint64 at = headerAt + sectorSize;
        if (records == 0xffffffffu)
            records = quint32((size - at) / recordSize);
        for (quint32 i = 0; i < records; ++i, at += recordSize) {
            if (at + recordSize > size || !file.seek(at))
                return hot;
            const QByteArray record = file.read(recordSize);
            const quint32 page = bigEndian32(record, 0);
            if (page == 0)
                return hot;
            quint32 sum = nonce;
            for (qint64 k = qint64(pageSize) - 200; k > 0; k -= 200)
                sum += uchar(record.at(4 + k));
            if (sum != bigEndian32(record, 4 + pageSize))
                return hot;
            if (page == 1) {
                hot->pageOneCounter = bigEndian32(record, 4 + 24);
                return hot;
            }
        }
        if (records == 0)
            break;
        headerAt = ((at - 1) / sectorSize + 1) * sectorSize;
    }
    return hot;
}

// Whether the side file SQLite would read beside the database at `file`
// (`suffix`: "-journal" or "-wal") is that database's own, and not one left
// by another file that had its name before. A write-ahead log belongs only
// to a file whose header says it keeps one: SQLite folds the log in and
// removes it before it marks a file as keeping a rollback journal. A hot
// journal belongs to the file
// - when it holds page 1 as it was before the write (every write journals
//   page 1 before it puts it in the file, and counts one more change in
//   it): if the file's change counter is that one, or the next;
// - else page 1 of the file is still as it was when the write began, and
//   gives the file's size then, which the journal's header keeps too: if
//   the two are the same.
// A journal of another file holds another count, or another size.
bool belongsTo(const QString& side, const char* suffix, const QString& file)
{
    const QByteArray header = headerOf(file);
    if (header.isEmpty())
        return false;
    if (qstrcmp(suffix, "-wal") == 0)
        return header.at(18) == 2 && header.at(19) == 2;
    const std::optional<HotJournal> hot = readHotJournal(side);
    if (!hot)
        return false;
    const quint32 counter = bigEndian32(header, 24);
    if (hot->pageOneCounter)
        return counter == *hot->pageOneCounter || counter == *hot->pageOneCounter + 1;
    // The size in the header counts when it was written with this count.
    return bigEndian32(header, 92) == counter && bigEndian32(header, 28) == hot->originalPages;
}

} // namespace

bool stageCopy(const QString& chosen, const QString& copy)
{
    removeWithSideFiles(copy);
    if (!QFile::copy(chosen, copy))
        return false;
    // The copy takes the chosen file's permissions: one marked read-only
    // could then not take the journal's rollback or the upgrade.
    const QFile::Permissions writable = QFile::ReadOwner | QFile::WriteOwner;
    QFile::setPermissions(copy, writable);
    for (const char* suffix : kReadSideSuffixes) {
        const QString side = chosen + QLatin1String(suffix);
        if (!QFileInfo(side).isFile())
            continue;
        // A journal or log another file left under this name would be
        // played into this one: the file is taken as it is.
        if (!belongsTo(side, suffix, copy)) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("Restore: %1 is not the chosen file's own, left out").arg(side);
            continue;
        }
        if (!QFile::copy(side, copy + QLatin1String(suffix)))
            return false;
        QFile::setPermissions(copy + QLatin1String(suffix), writable);
    }
    return true;
}

std::optional<Refusal> rebuild(const QString& copy, const QString& target)
{
    {
        QFile file(copy);
        if (!file.open(QIODevice::ReadOnly))
            return Refusal{Refusal::Kind::NotABackup, {}};
        static const QByteArray header("SQLite format 3\0", 16);
        if (file.read(16) != header)
            return Refusal{Refusal::Kind::NotABackup, {}};
    }
    const std::string path = nativePath(copy);
    if (std::optional<Refusal> refused = settleJournal(path))
        return refused;
    if (std::optional<Refusal> refused = checkReadOnly(path))
        return refused;
    if (std::optional<Refusal> refused = upgradeCopy(path))
        return refused;
    return fillNewFile(copy, target);
}

} // namespace mervato::restore
