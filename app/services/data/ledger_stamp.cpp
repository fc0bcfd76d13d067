#include "services/data/ledger_stamp.h"

#include <SQLiteCpp/Statement.h>
#include <array>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace mervato::dataops {

namespace {

// The two bytes of the head that name the journal (one for writing, one
// for reading): 1 for a rollback journal, 2 for a write-ahead log.
constexpr int kWriteVersionAt = 18;
constexpr int kReadVersionAt = 19;

// The tables older builds' triggers followed, and what the triggers did.
constexpr std::array kFollowed{"sales", "sale_items", "products"};
constexpr std::array kOperations{"insert", "update", "delete"};
constexpr const char* kRetiredTable = "ledger_stamp";
const std::string kRetiredTableSql = "CREATE TABLE ledger_stamp (id INTEGER PRIMARY KEY CHECK (id = 1), "
                                     "generation INTEGER NOT NULL, token BLOB NOT NULL)";

std::string triggerName(const char* table, const char* operation)
{
    return std::string(kRetiredTable) + "_" + table + "_" + operation;
}

std::string upper(std::string text)
{
    for (char& c : text)
        c = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return text;
}

std::string retiredTriggerSql(const char* table, const char* operation)
{
    return "CREATE TRIGGER " + triggerName(table, operation) + " AFTER " + upper(operation) + " ON " + table
        + " BEGIN UPDATE ledger_stamp SET generation = generation + 1; END";
}

bool hasEntry(SQLite::Database& db, const char* type, const std::string& name)
{
    SQLite::Statement st(db, "SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?");
    st.bind(1, type);
    st.bind(2, name);
    return st.executeStep();
}

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_nsec);
}

// The stamp, read while the caller holds a shared lock on the file.
std::optional<LedgerStamp> readUnderLock(sqlite3* handle)
{
    const char* path = sqlite3_db_filename(handle, "main");
    if (!path || !*path)
        return std::nullopt;
    // The path still names the file the connection has open.
    int moved = 1;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0)
        return std::nullopt;
    // The head, through the connection's own handle: opening and closing the
    // file apart would drop the locks SQLite holds on it.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    LedgerStamp stamp;
    stamp.header.resize(kLedgerStampHeaderBytes);
    if (file->pMethods->xRead(file, stamp.header.data(), kLedgerStampHeaderBytes, 0) != SQLITE_OK)
        return std::nullopt;
    if (stamp.header.at(kWriteVersionAt) != 1 || stamp.header.at(kReadVersionAt) != 1)
        return std::nullopt;
    struct stat info { };
    if (::stat(path, &info) != 0)
        return std::nullopt;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedNs = nanoseconds(info.st_mtim);
    stamp.changedNs = nanoseconds(info.st_ctim);
    return stamp;
}

} // namespace

std::optional<LedgerStamp> readLedgerStamp(SQLite::Database& db)
{
    sqlite3* handle = db.getHandle();
    const bool own = sqlite3_get_autocommit(handle) != 0;
    if (own)
        db.exec("BEGIN DEFERRED");
    std::optional<LedgerStamp> stamp;
    try {
        // A read takes the shared lock (and rolls back a journal a crash
        // left behind) before the head is read.
        db.execAndGet("SELECT COUNT(*) FROM sqlite_master");
        stamp = readUnderLock(handle);
    } catch (...) {
        if (own)
            db.exec("ROLLBACK");
        throw;
    }
    if (own)
        db.exec("COMMIT");
    return stamp;
}

void dropRetiredLedgerStamp(SQLite::Database& db)
{
    std::vector<std::string> triggers;
    for (const char* table : kFollowed) {
        for (const char* operation : kOperations) {
            if (hasEntry(db, "trigger", triggerName(table, operation)))
                triggers.push_back(triggerName(table, operation));
        }
    }
    for (const std::string& name : triggers)
        db.exec("DROP TRIGGER \"" + name + "\"");
    if (hasEntry(db, "table", kRetiredTable))
        db.exec(std::string("DROP TABLE \"") + kRetiredTable + "\"");
}

bool isRetiredLedgerStampEntry(const QString& type, const QString& name, const QString& sql)
{
    if (type == QLatin1String("table"))
        return name == QLatin1String(kRetiredTable) && sql.toStdString() == kRetiredTableSql;
    if (type != QLatin1String("trigger"))
        return false;
    for (const char* table : kFollowed) {
        for (const char* operation : kOperations) {
            if (name.toStdString() == triggerName(table, operation)
                && sql.toStdString() == retiredTriggerSql(table, operation))
                return true;
        }
    }
    return false;
}

} // namespace mervato::dataops
