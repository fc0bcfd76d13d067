#pragma once
// Typed reads and writes over one SQLite connection. Every function runs on
// the calling thread: call them inside an AppDatabase::run / transaction job.
// SQL text is never built from values: conditions take "?" placeholders and
// their values in `binds` (bool -> 1/0, QDateTime and QDate -> whole seconds, an invalid
// QVariant -> NULL; see dbvalue::bind).
// Around a long run of the same writes, a StatementReuse keeps the
// statements they prepare (statement_reuse.h).
#include "data/database/amount_rules.h"
#include "data/database/companions.h"
#include "data/database/database_error.h"
#include "data/database/date_rules.h"
#include "data/database/rows.h"
#include "data/database/statement_reuse.h"
#include "data/database/table_info.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <optional>

namespace mervato::db {

using Binds = QVariantList;

// The failing-field lines of a change set ("" when it may be written).
QString integrityProblems(const std::vector<SlotView>& views, bool isInserting);
[[noreturn]] void throwIntegrityError(const QString& companionText, const QString& problems);
// The family check before a write. Throws DatabaseError (Kind::Integrity)
// whose text is "Sorry, <change set> cannot be used for that because: \n"
// followed by one "• <field>: <message>\n" line per failing field.
template <class C>
void validateIntegrity(const C& companion, const std::vector<SlotView>& views, bool isInserting)
{
    const QString problems = integrityProblems(views, isInserting);
    if (!problems.isEmpty())
        throwIntegrityError(companion.toString(), problems);
}
template <class C>
void validateIntegrity(const C& companion, bool isInserting)
{
    validateIntegrity(companion, companion.slotViews(), isInserting);
}

qint64 insertSlots(SQLite::Database& db, const TableInfo& table, const std::vector<SlotView>& views);
qint64 insertOrUpdateSlots(SQLite::Database& db, const TableInfo& table, const std::vector<SlotView>& views);
int updateSlots(SQLite::Database& db, const TableInfo& table, const std::vector<SlotView>& views,
                const QString& whereSql, const Binds& binds);

// The three writes below first check the change set (validateIntegrity),
// then its amounts (checkAmounts, amount_rules.h) and its dates
// (checkDates, date_rules.h).

// Inserts the present slots (absent columns take their DEFAULT, NULL or the
// next id) and returns the new row id.
template <class C>
qint64 insert(SQLite::Database& db, const C& companion)
{
    const std::vector<SlotView> views = companion.slotViews();
    validateIntegrity(companion, views, true);
    checkAmounts(C::table(), views);
    checkDates(views);
    return insertSlots(db, C::table(), views);
}

// Writes the present slots to the rows `whereSql` selects ("" = every row);
// returns the number of rows changed (0 when no slot is present).
template <class C>
int update(SQLite::Database& db, const C& companion, const QString& whereSql = {}, const Binds& binds = {})
{
    const std::vector<SlotView> views = companion.slotViews();
    validateIntegrity(companion, views, false);
    checkAmounts(C::table(), views);
    checkDates(views);
    return updateSlots(db, C::table(), views, whereSql, binds);
}

// Inserts; when a row with the same primary key exists, sets that row's
// columns to the present slots instead. A clash on another unique column is
// an error. Returns the row id of the inserted or updated row.
template <class C>
qint64 insertOrUpdate(SQLite::Database& db, const C& companion)
{
    const std::vector<SlotView> views = companion.slotViews();
    validateIntegrity(companion, views, true);
    checkAmounts(C::table(), views);
    checkDates(views);
    return insertOrUpdateSlots(db, C::table(), views);
}

// DELETE FROM table [WHERE whereSql]; returns the rows removed.
int deleteWhere(SQLite::Database& db, const TableInfo& table, const QString& whereSql = {}, const Binds& binds = {});

// Runs one statement with bound values; returns the rows it changed. A
// date among the values is checked first (checkDate, date_rules.h): one
// that is no date, or one the file does not keep, is refused. What the
// statement wrote into a date column, whatever it was bound as, is checked
// too (WrittenDates, a required date left empty included): a refused one
// undoes the statement and throws as the typed writes do.
int execute(SQLite::Database& db, const QString& sql, const Binds& binds = {});

// Calls onRow(statement) for each result row of a query.
template <class F>
void forEachRow(SQLite::Database& db, const QString& sql, const Binds& binds, F&& onRow)
{
    PreparedStatement statement(db, sql);
    dbvalue::bindAll(*statement, binds);
    while (statement->executeStep())
        onRow(static_cast<const SQLite::Statement&>(*statement));
}

// Rows of any query whose result names the row type's columns (plainly, or
// as "<prefix>.<column>" when prefix is given).
template <class Row>
QList<Row> query(SQLite::Database& db, const QString& sql, const Binds& binds = {}, const QString& prefix = {})
{
    QList<Row> rows;
    forEachRow(db, sql, binds, [&](const SQLite::Statement& st) { rows.append(Row::fromRow(st, prefix)); });
    return rows;
}

// SELECT <all columns> FROM <table> [WHERE ...] [ORDER BY ...] [LIMIT ? OFFSET ?]
QString selectSql(const TableInfo& table, const QString& whereSql, const QString& orderBySql, bool limited);

template <class Row>
QList<Row> select(SQLite::Database& db, const QString& whereSql = {}, const Binds& binds = {},
                  const QString& orderBySql = {}, qint64 limit = -1, qint64 offset = 0)
{
    Binds all = binds;
    if (limit >= 0)
        all << QVariant::fromValue<qlonglong>(limit) << QVariant::fromValue<qlonglong>(offset);
    return query<Row>(db, selectSql(Row::table(), whereSql, orderBySql, limit >= 0), all);
}

// The first row the condition selects, or nothing.
template <class Row>
std::optional<Row> selectOne(SQLite::Database& db, const QString& whereSql = {}, const Binds& binds = {},
                             const QString& orderBySql = {})
{
    const QList<Row> rows = select<Row>(db, whereSql, binds, orderBySql, 1);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// The first column of the first result row as stored (qlonglong, double,
// QString or QByteArray; an invalid QVariant for NULL or no row).
QVariant scalar(SQLite::Database& db, const QString& sql, const Binds& binds = {});

// The schema version in the file header.
int userVersion(SQLite::Database& db);

} // namespace mervato::db
