#pragma once
// Small helpers shared by the synchronous data operations (dataops): every
// function takes the open connection and runs on the calling thread, so a
// caller can compose several of them inside one AppDatabase::transaction job.
// They throw on failure (DatabaseError / SQLite::Exception); the async
// wrappers of DatabaseService decide how a failure reaches their caller.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace mervato::dataops {

// Equal texts of a column with few distinct values (categories, units, entry
// types) share one QString instead of each row allocating its own. Looked up
// by the stored UTF-8 bytes with the standard library's byte hash: Qt's
// seeded hash of a byte array costs several times more per row.
class TextPool {
public:
    QString get(const char* data, qsizetype size);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    // The last text handed out, checked first: most rows repeat it.
    std::string_view m_lastKey;
    QString m_lastText;
};

// A prepared statement read column by column through SQLite's own calls, for
// the lists long enough that the per-value cost of the generic row layer
// shows (every product, every sale line). Values are read by the same rules
// as the row layer: date-times as local times from whole seconds.
class FastQuery {
public:
    // Throws SQLite::Exception when the statement cannot be prepared.
    FastQuery(SQLite::Database& db, const char* sql);
    ~FastQuery();
    FastQuery(const FastQuery&) = delete;
    FastQuery& operator=(const FastQuery&) = delete;

    void bind(int index, qint64 value);
    // Binds a text (copied by SQLite).
    void bind(int index, const QByteArray& utf8);
    // Binds a pointer that only a function declared by this program reads
    // back (sqlite3_value_pointer with the same type name).
    void bindPointer(int index, void* pointer, const char* type);
    // Binds the value of `column` of the current row of `from` (a query of
    // this or another connection) as it is: its kind, and a text in
    // whatever encoding this connection keeps.
    void bindValueOf(int index, const FastQuery& from, int column);
    // Next row: true while there is one; throws on an error.
    bool step();
    // Back to before the first row, to be stepped again with new bindings.
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    double real(int column) const;
    bool boolean(int column) const { return integer(column) != 0; }
    QString text(int column) const;
    // A text column's UTF-8 bytes as the statement holds them (valid until
    // the next step); null for NULL.
    QByteArrayView bytes(int column) const;
    // A column's value as SQLite holds it (valid until the next step).
    sqlite3_value* value(int column) const;
    std::optional<qint64> optInteger(int column) const;
    std::optional<double> optReal(int column) const;
    std::optional<QString> optText(int column) const;
    std::optional<QDateTime> optDateTime(int column) const;
    // For columns with few distinct values (categories, units): equal texts
    // share one string instead of each row allocating its own.
    QString sharedText(int column, TextPool& pool) const;
    std::optional<QString> optSharedText(int column, TextPool& pool) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Creates, when missing, the indexes the data service's reads rely on (the
// schema itself declares none for them): sale lines by sale with the figures
// the statistics sum, a person's invoices and vault entries with what the
// balance rebuild reads, movements by product. Adds no table and leaves
// user_version as it is.
void ensureQueryIndexes(SQLite::Database& db);

// A new random version-4 UUID in its 36-character text form.
QString newSyncId();
// The given sync id when it is not empty, else a new one.
QString syncIdOrNew(const std::optional<QString>& syncId);
// The debug line of a failure that is logged: "<operation> error: <text>".
void logOperationError(const char* operation, std::exception_ptr error);
// The text of a failure (what() of the exception).
QString failureText(std::exception_ptr error);

// An optional text with surrounding white space removed; empty -> none.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text);

} // namespace mervato::dataops
