#include "data/database/statement_reuse.h"

namespace mervato::db {

namespace {
// The innermost reuse of this thread; each names the one it covers.
thread_local StatementReuse* t_innermost = nullptr;
} // namespace

StatementReuse::StatementReuse(SQLite::Database& db)
    : m_db(db)
    , m_outer(t_innermost)
{
    t_innermost = this;
}

StatementReuse::~StatementReuse()
{
    t_innermost = m_outer;
}

PreparedStatement::PreparedStatement(SQLite::Database& db, const QString& sql)
{
    std::string text = sql.toStdString();
    StatementReuse* reuse = t_innermost;
    while (reuse && &reuse->m_db != &db)
        reuse = reuse->m_outer;
    if (reuse) {
        StatementReuse::Kept& kept = reuse->m_kept[text];
        if (!kept.inUse) {
            if (!kept.statement)
                kept.statement = std::make_unique<SQLite::Statement>(db, text);
            kept.inUse = true;
            m_kept = &kept;
            m_statement = kept.statement.get();
            return;
        }
    }
    m_own.emplace(db, text);
    m_statement = &*m_own;
}

PreparedStatement::~PreparedStatement()
{
    if (!m_kept)
        return;
    // The result of its last step was already reported (or thrown) to its
    // user: only its state is cleared here.
    m_statement->tryReset();
    try {
        m_statement->clearBindings();
    } catch (...) {
        // Every value is bound again before its next run anyway.
    }
    m_kept->inUse = false;
}

} // namespace mervato::db
