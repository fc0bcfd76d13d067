#pragma once
// The one error type of the database layer. what() is the text a caller shows
// or logs: SQLite's own message for engine errors, the family text for a
// change set that fails its check, an Arabic sentence for a file written by a
// newer release.
#include <QString>
#include <optional>
#include <stdexcept>

namespace mervato {

class DatabaseError : public std::runtime_error {
public:
    enum class Kind {
        // the engine refused a statement; sqliteCode() holds its result
        // code; the text says in Arabic why, when the system's state is the
        // cause (sqliteCause), else it is SQLite's own message
        Sqlite,
        Integrity, // a change set failed validateIntegrity; nothing was written
        SchemaTooNew, // the file's user_version is above ours; fileVersion() holds it
        Closed, // a request reached an AppDatabase after close()
        Path, // the Documents folder or the file's folder is not usable
        Read, // a stored value could not be read as its column's kind
        // money or a quantity that is no number, beyond its bound or below
        // zero where it may not be; the text is the Arabic refusal
        OutOfBounds,
        // the shop's file, or its folder, cannot be written; the text says
        // so in Arabic with the cause (cannotWriteText)
        ReadOnly,
    };

    DatabaseError(Kind kind, const QString& message, int sqliteCode = 0, int fileVersion = 0);

    Kind kind() const noexcept { return m_kind; }
    int sqliteCode() const noexcept { return m_sqliteCode; }
    int fileVersion() const noexcept { return m_fileVersion; }
    QString message() const { return QString::fromUtf8(what()); }

    // The text shown for a file whose schema version is above ours.
    static QString schemaTooNewText(int fileVersion, int ourVersion);

    // Why the database file at `databasePath` cannot be written, in Arabic,
    // when the system says so: the disk is mounted read-only, the file is
    // protected from writing, or its folder does not let the program make
    // the journal it keeps beside the file while it writes. None when
    // nothing of that is seen.
    static std::optional<QString> readOnlyCause(const QString& databasePath);
    // The text shown for a write the file refused: that nothing was saved,
    // which file, and the cause when one is seen.
    static QString cannotWriteText(const QString& databasePath);
    // The same with the cause given.
    static QString cannotWriteText(const QString& databasePath, const QString& cause);
    // Why SQLite could not do what was asked of the file at `databasePath`,
    // in Arabic, for the result codes the system's state gives (no space,
    // another program holding the file past the wait, a read-only or
    // protected file, a file or journal that could not be opened, a disk
    // error, no memory, a damaged file); none for the others, which are
    // the program's own faults and keep SQLite's words.
    static std::optional<QString> sqliteCause(int code, const QString& databasePath);

private:
    Kind m_kind;
    int m_sqliteCode;
    int m_fileVersion;
};

// The text of any exception a database job may throw (what(), or a generic
// line for foreign exceptions).
QString errorText(std::exception_ptr error);

} // namespace mervato
