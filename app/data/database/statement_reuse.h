#pragma once
// Statements kept prepared across the writes of one long job.
//
// Preparing a statement parses its text and plans it: for a write of a
// product that is a good part of its cost, and an import writes the same
// few statements for every row. While a StatementReuse lives for a
// connection, on the thread that uses the connection, every statement the
// typed reads and writes (table_ops.h) prepare on it is kept and handed out
// again, reset, for the same text. When it goes, they are finalized.
//
// It lives inside one job on the database's thread, around the writes; the
// connection outlives it.
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace mervato::db {

class StatementReuse {
public:
    explicit StatementReuse(SQLite::Database& db);
    ~StatementReuse();
    StatementReuse(const StatementReuse&) = delete;
    StatementReuse& operator=(const StatementReuse&) = delete;

private:
    friend class PreparedStatement;
    struct Kept {
        std::unique_ptr<SQLite::Statement> statement;
        bool inUse = false;
    };
    SQLite::Database& m_db;
    StatementReuse* m_outer;
    std::unordered_map<std::string, Kept> m_kept;
};

// The statement of `sql` on `db` for one use: the kept one when a
// StatementReuse for `db` lives on this thread and no other use holds it,
// else one of its own. A kept statement is reset, its values cleared, when
// the use ends (by any road, a throw included).
class PreparedStatement {
public:
    PreparedStatement(SQLite::Database& db, const QString& sql);
    ~PreparedStatement();
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;

    SQLite::Statement& operator*() { return *m_statement; }
    SQLite::Statement* operator->() { return m_statement; }

private:
    std::optional<SQLite::Statement> m_own;
    StatementReuse::Kept* m_kept = nullptr;
    SQLite::Statement* m_statement = nullptr;
};

} // namespace mervato::db
