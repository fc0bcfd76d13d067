#pragma once
// An SQL function of the judgement's own on a connection while the object
// lives: the pass over a table's rows (row_pass.h) and the walk of an index
// (key_walk.h) each call one a row, reading its values in C.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace mervato::restore {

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

} // namespace mervato::restore
