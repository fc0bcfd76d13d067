#include "data/database/table_ops.h"

#include "data/database/app_database.h"

#include <cstring>
#include <memory>
#include <sqlite3.h>

namespace mervato::db {

namespace {

// The failure of a write's own statement, said as a failed save of the
// shop's file, whatever job it runs in (a job that is no transaction is
// otherwise said to read).
[[noreturn]] void rethrowAsWrite(SQLite::Database& db)
{
    std::rethrow_exception(detail::translateException(
        std::current_exception(), QString::fromStdString(db.getFilename()), DatabaseError::Act::Write));
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

const QString kNotNullMessage =
    QStringLiteral("This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.");
const QString kRequiredMessage = QStringLiteral("This value was required, but isn't present");

std::vector<const SlotView*> presentSlots(const std::vector<SlotView>& views)
{
    std::vector<const SlotView*> present;
    for (const SlotView& s : views) {
        if (s.state != SlotView::State::Absent)
            present.push_back(&s);
    }
    return present;
}

} // namespace

QString integrityProblems(const std::vector<SlotView>& views, bool isInserting)
{
    QString lines;
    for (const SlotView& s : views) {
        const ColumnInfo& c = *s.column;
        QString message;
        if (s.state == SlotView::State::Null && !c.nullable)
            message = kNotNullMessage;
        else if (isInserting && s.state == SlotView::State::Absent && c.isRequired())
            message = kRequiredMessage;
        if (!message.isEmpty())
            lines += QStringLiteral("• ") + c.field + QStringLiteral(": ") + message + QLatin1Char('\n');
    }
    return lines;
}

void throwIntegrityError(const QString& companionText, const QString& problems)
{
    throw DatabaseError(DatabaseError::Kind::Integrity,
                        QStringLiteral("Sorry, ") + companionText
                            + QStringLiteral(" cannot be used for that because: \n") + problems);
}

namespace {

QString insertSqlFor(const TableInfo& table, const std::vector<const SlotView*>& present)
{
    if (present.empty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(table.actualTableName()));
    QStringList names;
    QStringList marks;
    for (const SlotView* s : present) {
        names << quoted(s->column->name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(table.actualTableName()), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

void bindSlots(SQLite::Statement& statement, const std::vector<const SlotView*>& present)
{
    int index = 1;
    for (const SlotView* s : present)
        dbvalue::bind(statement, index++, s->value);
}

} // namespace

qint64 insertSlots(SQLite::Database& db, const TableInfo& table, const std::vector<SlotView>& views)
{
    const auto present = presentSlots(views);
    try {
        PreparedStatement statement(db, insertSqlFor(table, present));
        bindSlots(*statement, present);
        statement->exec();
        return db.getLastInsertRowid();
    } catch (const SQLite::Exception&) {
        rethrowAsWrite(db);
    }
}

qint64 insertOrUpdateSlots(SQLite::Database& db, const TableInfo& table, const std::vector<SlotView>& views)
{
    const auto present = presentSlots(views);
    QString sql = insertSqlFor(table, present);
    if (!present.empty()) {
        QStringList keys;
        for (const QString& k : table.primaryKey())
            keys << quoted(k);
        QStringList sets;
        for (const SlotView* s : present)
            sets << QStringLiteral("%1 = excluded.%1").arg(quoted(s->column->name));
        sql += QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                   .arg(keys.join(QStringLiteral(", ")), sets.join(QStringLiteral(", ")));
    }
    sql += QStringLiteral(" RETURNING rowid");
    try {
        PreparedStatement statement(db, sql);
        bindSlots(*statement, present);
        qint64 rowid = 0;
        while (statement->executeStep())
            rowid = statement->getColumn(0).getInt64();
        return rowid;
    } catch (const SQLite::Exception&) {
        rethrowAsWrite(db);
    }
}

int updateSlots(SQLite::Database& db, const TableInfo& table, const std::vector<SlotView>& views,
                const QString& whereSql, const Binds& binds)
{
    const auto present = presentSlots(views);
    if (present.empty())
        return 0;
    QStringList sets;
    for (const SlotView* s : present)
        sets << quoted(s->column->name) + QStringLiteral(" = ?");
    QString sql =
        QStringLiteral("UPDATE %1 SET %2").arg(quoted(table.actualTableName()), sets.join(QStringLiteral(", ")));
    if (!whereSql.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + whereSql;
    try {
        PreparedStatement statement(db, sql);
        bindSlots(*statement, present);
        dbvalue::bindAll(*statement, binds, static_cast<int>(present.size()) + 1);
        return statement->exec();
    } catch (const SQLite::Exception&) {
        rethrowAsWrite(db);
    }
}

int deleteWhere(SQLite::Database& db, const TableInfo& table, const QString& whereSql, const Binds& binds)
{
    QString sql = QStringLiteral("DELETE FROM ") + quoted(table.actualTableName());
    if (!whereSql.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + whereSql;
    return execute(db, sql, binds);
}

namespace {

using StatementHandle = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

// Whether SQLite runs `statement` only outside a transaction: its program
// holds a VACUUM (INTO another file too) or a change of the journal mode.
// Asked of SQLite itself, through the statement's EXPLAIN.
bool runsOnlyOutsideATransaction(sqlite3* db, sqlite3_stmt* statement)
{
    const QByteArray explain = QByteArrayLiteral("EXPLAIN ") + sqlite3_sql(statement);
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, explain.constData(), int(explain.size()), &raw, nullptr);
    const StatementHandle program(raw, &sqlite3_finalize);
    bool found = false;
    while (rc == SQLITE_OK && program && !found && sqlite3_step(program.get()) == SQLITE_ROW) {
        const auto* op = reinterpret_cast<const char*>(sqlite3_column_text(program.get(), 1));
        found = op && (std::strcmp(op, "Vacuum") == 0 || std::strcmp(op, "JournalMode") == 0);
    }
    return found;
}

// SQLite prepares the first statement of a text and leaves the rest, which
// would never run: a text that goes on past its first statement with more
// than blanks, comments and semicolons is refused before any of it runs.
void refuseWhatFollows(sqlite3* db, const char* rest, const char* end)
{
    while (rest && rest < end) {
        sqlite3_stmt* raw = nullptr;
        const char* after = nullptr;
        const int rc = sqlite3_prepare_v2(db, rest, int(end - rest), &raw, &after);
        const StatementHandle next(raw, &sqlite3_finalize);
        if (rc != SQLITE_OK || next) {
            throw DatabaseError(DatabaseError::Kind::Sqlite,
                                QStringLiteral("db::execute runs one statement, and more follows it: %1")
                                    .arg(QString::fromUtf8(rest, end - rest).trimmed()),
                                SQLITE_MISUSE);
        }
        if (!after || after <= rest)
            return;
        rest = after;
    }
}

// Whether the statement `sql` runs inside the savepoint that undoes what it
// wrote when a date it wrote is refused: SQLite says it may change the file
// (sqlite3_stmt_readonly), whatever comes first in its text (a comment, a
// WITH clause, REPLACE). A statement SQLite runs only outside a transaction
// (VACUUM) cannot have one, and writes no row of this file. Refuses a text
// of more than one statement (refuseWhatFollows).
bool writesRows(SQLite::Database& db, const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db.getHandle(), text.constData(), int(text.size()), &raw, &tail);
    const StatementHandle first(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK || !first)
        return false; // nothing to run: the statement's own preparation says why
    refuseWhatFollows(db.getHandle(), tail, text.constData() + text.size());
    if (sqlite3_stmt_readonly(first.get()))
        return false;
    if (!sqlite3_get_autocommit(db.getHandle()))
        return true;
    return !runsOnlyOutsideATransaction(db.getHandle(), first.get());
}

// A savepoint around one statement: released, it keeps what the statement
// wrote (and commits it outside a transaction); else what it wrote is
// undone.
class StatementSavepoint {
public:
    StatementSavepoint(SQLite::Database& db, bool active)
        : m_db(db)
        , m_open(active)
    {
        if (m_open)
            PreparedStatement(m_db, QStringLiteral("SAVEPOINT db_execute"))->exec();
    }
    ~StatementSavepoint()
    {
        if (!m_open)
            return;
        try {
            PreparedStatement(m_db, QStringLiteral("ROLLBACK TO db_execute"))->exec();
            PreparedStatement(m_db, QStringLiteral("RELEASE db_execute"))->exec();
        } catch (...) {
        }
    }
    StatementSavepoint(const StatementSavepoint&) = delete;
    StatementSavepoint& operator=(const StatementSavepoint&) = delete;

    void release()
    {
        if (!m_open)
            return;
        PreparedStatement(m_db, QStringLiteral("RELEASE db_execute"))->exec();
        m_open = false;
    }

private:
    SQLite::Database& m_db;
    bool m_open;
};

} // namespace

int execute(SQLite::Database& db, const QString& sql, const Binds& binds)
{
    for (const QVariant& value : binds) {
        if (value.metaType().id() == QMetaType::QDateTime)
            checkDate(value.toDateTime());
        else if (value.metaType().id() == QMetaType::QDate) {
            if (const std::optional<QString> refused = dateRefusal(value.toDate()))
                throw DatabaseError(DatabaseError::Kind::OutOfBounds, *refused);
        }
    }
    try {
        PreparedStatement statement(db, sql);
        dbvalue::bindAll(*statement, binds);
        // Whatever a value is bound as, what lands in a date column is
        // checked as the column holds it; a refused one is undone.
        StatementSavepoint savepoint(db, writesRows(db, sql));
        std::optional<QString> refused;
        int changed = 0;
        {
            WrittenDates written(db);
            try {
                changed = statement->exec();
            } catch (const SQLite::Exception& e) {
                const std::optional<QString> missing = missingDateRefusal(e);
                if (!missing)
                    throw;
                refused = missing;
            }
            if (!refused)
                refused = written.refusal();
        }
        if (refused)
            throw DatabaseError(DatabaseError::Kind::OutOfBounds, *refused);
        savepoint.release();
        return changed;
    } catch (const SQLite::Exception&) {
        rethrowAsWrite(db);
    }
}

QString selectSql(const TableInfo& table, const QString& whereSql, const QString& orderBySql, bool limited)
{
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(table.columnListSql(), quoted(table.actualTableName()));
    if (!whereSql.trimmed().isEmpty())
        sql += QStringLiteral(" WHERE ") + whereSql;
    if (!orderBySql.trimmed().isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBySql;
    if (limited)
        sql += QStringLiteral(" LIMIT ? OFFSET ?");
    return sql;
}

QVariant scalar(SQLite::Database& db, const QString& sql, const Binds& binds)
{
    PreparedStatement statement(db, sql);
    dbvalue::bindAll(*statement, binds);
    if (!statement->executeStep())
        return {};
    const SQLite::Column c = statement->getColumn(0);
    switch (c.getType()) {
    case SQLITE_INTEGER: return QVariant::fromValue<qlonglong>(c.getInt64());
    case SQLITE_FLOAT: return c.getDouble();
    case SQLITE_TEXT: return QString::fromUtf8(static_cast<const char*>(c.getBlob()), c.getBytes());
    case SQLITE_BLOB: return QByteArray(static_cast<const char*>(c.getBlob()), c.getBytes());
    default: return {};
    }
}

int userVersion(SQLite::Database& db)
{
    return db.execAndGet("PRAGMA user_version;").getInt();
}

} // namespace mervato::db
