#include "services/data/ledger_stamp.h"

#include <QRandomGenerator>
#include <SQLiteCpp/Statement.h>
#include <array>
#include <string>

namespace mervato::dataops {

namespace {

// The tables the sales ledger follows.
constexpr std::array kFollowed{"sales", "sale_items", "products"};
constexpr std::array kOperations{"insert", "update", "delete"};

const std::string kTableSql = "CREATE TABLE ledger_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), "
                              "generation INTEGER NOT NULL, token BLOB NOT NULL)";

std::string triggerName(const char* table, const char* operation)
{
    return std::string("ledger_stamp_") + table + "_" + operation;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

std::string triggerSql(const char* table, const char* operation)
{
    return "CREATE TRIGGER " + triggerName(table, operation) + " AFTER " + upper(operation) + " ON " + table
        + " BEGIN UPDATE ledger_stamp SET generation = generation + 1; END";
}

QByteArray newToken()
{
    QByteArray token(16, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), token.size() / 4);
    return token;
}

void writeToken(SQLite::Database& db, const QByteArray& token)
{
    SQLite::Statement update(db, "UPDATE ledger_stamp SET token = ?, generation = generation + 1 WHERE id = 1");
    update.bind(1, token.constData(), int(token.size()));
    update.exec();
}

bool hasEntry(SQLite::Database& db, const char* type, const std::string& name)
{
    SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?");
    st.bind(1, type);
    st.bind(2, name);
    return st.executeStep();
}

} // namespace

void ensureLedgerStamp(SQLite::Database& db)
{
    bool renew = false;
    if (!hasEntry(db, "table", kLedgerStampTable)) {
        db.exec(kTableSql);
        renew = true;
    }
    if (db.execAndGet("SELECT COUNT(*) FROM ledger_stamp").getInt() == 0) {
        SQLite::Statement insert(db, "INSERT INTO ledger_stamp (id, generation, token) VALUES (1, 0, ?)");
        const QByteArray token = newToken();
        insert.bind(1, token.constData(), int(token.size()));
        insert.exec();
    }
    for (const char* table : kFollowed) {
        for (const char* operation : kOperations) {
            if (hasEntry(db, "trigger", triggerName(table, operation)))
                continue;
            db.exec(triggerSql(table, operation));
            renew = true;
        }
    }
    // Rows may have been written while a trigger was missing.
    if (renew)
        writeToken(db, newToken());
}

void dropLedgerStampTriggers(SQLite::Database& db)
{
    for (const char* table : kFollowed) {
        for (const char* operation : kOperations)
            db.exec("DROP TRIGGER IF EXISTS " + triggerName(table, operation));
    }
}

LedgerStamp readLedgerStamp(SQLite::Database& db)
{
    LedgerStamp stamp;
    SQLite::Statement st(db, "SELECT generation, token FROM ledger_stamp WHERE id = 1");
    if (st.executeStep()) {
        stamp.generation = st.getColumn(0).getInt64();
        const SQLite::Column token = st.getColumn(1);
        stamp.token = QByteArray(static_cast<const char*>(token.getBlob()), token.getBytes());
    }
    stamp.schemaVersion = db.execAndGet("PRAGMA user_version").getInt();
    return stamp;
}

LedgerStamp renewLedgerToken(SQLite::Database& db)
{
    writeToken(db, newToken());
    return readLedgerStamp(db);
}

bool isLedgerStampEntry(const QString& type, const QString& name, const QString& sql)
{
    if (type == QLatin1String("table"))
        return name == QLatin1String(kLedgerStampTable) && sql.toStdString() == kTableSql;
    if (type != QLatin1String("trigger"))
        return false;
    for (const char* table : kFollowed) {
        for (const char* operation : kOperations) {
            if (name.toStdString() == triggerName(table, operation)
                && sql.toStdString() == triggerSql(table, operation))
                return true;
        }
    }
    return false;
}

} // namespace mervato::dataops
