/*
 * Tests a database's row ids and sqlite_sequence counters against the range the program can hold,
 * and words the refusal. unusableId fetches one offending id and chooses the message from its type
 * and sign. idCounter and unusableCounter both read through counterOf and divide its results: a
 * counter is returned by the first or refused by the second, and both give none when no counter is
 * kept. idsOutsideTheRange answers yes or no from the lowest and highest rowid alone.
 */
#include "services/backup/judgement/ids_and_counters.h"

#include "data/database/row_ids.h"
#include "data/database/table_info.h"
#include "services/backup/judgement/refusal_words.h"
#include "services/backup/judgement/schema_rules.h"
#include "services/backup/sqlite_file.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace mervato::restore {

using backup::quoted;

std::optional<Refusal> unusableId(SQLite::Database& source, const TableInfo& table)
{
    // The typeof test is what catches a NULL id, for which both comparisons yield NULL and select
    // nothing. The table name is quoted into the text because SQL cannot bind identifiers.
    SQLite::Statement st(source,
                         QStringLiteral("SELECT id FROM %1 WHERE typeof(id) <> 'integer' OR id > ? OR id < ? LIMIT 1")
                             .arg(quoted(table.actualTableName()))
                             .toStdString());
    st.bind(1, static_cast<int64_t>(db::kHighestId));
    st.bind(2, static_cast<int64_t>(db::kLowestId));
    if (!st.executeStep())
        return std::nullopt;
    const SQLite::Column id = st.getColumn(0);
    // An integer that reaches this point is already out of range, so its sign tells which bound it
    // crossed, as long as the range spans zero.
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
    // SQLite creates this table only with the first AUTOINCREMENT table; preparing the query
    // without it would throw.
    if (!hasTable(source, "sqlite_sequence"))
        return std::nullopt;
    // SQLite sorts texts and blobs above numbers, so with entries 7 and 'x' the descending order
    // yields 'x', and the bad entry is not hidden by the good one.
    SQLite::Statement st(source, "SELECT seq FROM sqlite_sequence WHERE name = ? ORDER BY seq DESC LIMIT 1");
    st.bind(1, table.toStdString());
    if (!st.executeStep())
        return std::nullopt;
    const SQLite::Column seq = st.getColumn(0);
    // getInt64 converts whatever is stored, so `value` means something only once `type` is known
    // to be SQLITE_INTEGER.
    return Counter{seq.getType(), seq.getInt64(), valueText(seq)};
}

} // namespace

std::optional<qint64> idCounter(SQLite::Database& source, const QString& table)
{
    const std::optional<Counter> counter = counterOf(source, table);
    // These conditions must stay the same as those unusableCounter refuses, or a counter could be
    // both refused and returned.
    if (!counter || counter->type != SQLITE_INTEGER || counter->value > db::kHighestId)
        return std::nullopt;
    return counter->value;
}

std::optional<Refusal> unusableCounter(SQLite::Database& source, const QString& table)
{
    const std::optional<Counter> counter = counterOf(source, table);
    if (!counter)
        return std::nullopt;
    // Type comes before size: a text '12' converts to 12 and would pass the limit below.
    if (counter->type != SQLITE_INTEGER)
        return unsound(
            QStringLiteral("%1: عدّاد أرقام الصفوف ليس مخزناً عدداً صحيحاً (%2)").arg(inTable(table), counter->shown));
    if (counter->value > db::kHighestId)
        return unsound(QStringLiteral("%1: عدّاد أرقام الصفوف %2 أكبر مما يقرؤه البرنامج بدقة (الحد الأعلى %3)")
                           .arg(inTable(table), counter->shown, QString::number(db::kHighestId)));
    return std::nullopt;
}

bool idsOutsideTheRange(SQLite::Database& db, const TableInfo& table)
{
    const QString name = quoted(table.actualTableName());
    // min and max are asked separately because SQLite answers a lone min or max of the rowid with
    // one seek, but scans the table when both are in one query.
    const SQLite::Column lowest = db.execAndGet(QStringLiteral("SELECT min(rowid) FROM %1").arg(name).toStdString());
    // min over an empty table is NULL: no rows, so nothing out of range.
    if (lowest.isNull())
        return false;
    if (lowest.getInt64() < db::kLowestId)
        return true;
    return db.execAndGet(QStringLiteral("SELECT max(rowid) FROM %1").arg(name).toStdString()).getInt64()
        > db::kHighestId;
}

} // namespace mervato::restore
