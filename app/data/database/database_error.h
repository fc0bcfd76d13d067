#pragma once
// The one error type of the database layer. what() is the text a caller shows
// or logs: an Arabic sentence saying what failed (opening, reading or
// saving the shop's file) and why, when the system's state is the cause;
// SQLite's own message for the program's own faults; the family text for a
// change set that fails its check; an Arabic sentence for a file written by
// a newer release.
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

    // What the program was doing with the shop's file when it failed.
    enum class Act { Open, Read, Write };

    DatabaseError(Kind kind, const QString& message, int sqliteCode = 0, int fileVersion = 0);
    // A failure of `act` on the shop's file at `databasePath` whose cause
    // the system gave (`cause`, in Arabic): its text is failedText's.
    DatabaseError(Kind kind, Act act, const QString& databasePath, const QString& cause, int sqliteCode = 0);

    Kind kind() const noexcept { return m_kind; }
    int sqliteCode() const noexcept { return m_sqliteCode; }
    int fileVersion() const noexcept { return m_fileVersion; }
    QString message() const { return QString::fromUtf8(what()); }
    // The Arabic cause alone, for a text that names the act and the file
    // itself; none when the text is not of that kind.
    const std::optional<QString>& cause() const noexcept { return m_cause; }

    // The text shown for a file whose schema version is above ours.
    static QString schemaTooNewText(int fileVersion, int ourVersion);

    // Why the database file at `databasePath` cannot be written, in Arabic,
    // when the system says so: the disk is mounted read-only, the file is
    // protected from writing, or its folder does not let the program make
    // the journal it keeps beside the file while it writes. None when
    // nothing of that is seen.
    static std::optional<QString> readOnlyCause(const QString& databasePath);
    // What failed, on which file and why, in one sentence: "تعذر فتح ملف
    // بيانات المحل <path>: <cause>." for the opening, "تعذر القراءة من ..."
    // for a read, "تعذر الحفظ في ...، ولم يتغير شيء." for a write.
    static QString failedText(Act act, const QString& databasePath, const QString& cause);
    // The text shown for a write the file refused: that nothing was saved,
    // which file, and the cause when one is seen.
    static QString cannotWriteText(const QString& databasePath);
    // The same with the cause given (failedText of a write).
    static QString cannotWriteText(const QString& databasePath, const QString& cause);
    // Why SQLite could not do what was asked of the file at `databasePath`,
    // in Arabic, for the result codes the system's state gives (no space,
    // another program holding the file past the wait, a read-only or
    // protected file, a file or journal that could not be opened, a disk
    // error, no memory, a damaged file, a file that is no database at all);
    // none for the others, which are the program's own faults and keep
    // SQLite's words.
    static std::optional<QString> sqliteCause(int code, const QString& databasePath);

private:
    Kind m_kind;
    int m_sqliteCode;
    int m_fileVersion;
    std::optional<QString> m_cause;
};

// The text of any exception a database job may throw (what(), or a generic
// line for foreign exceptions).
QString errorText(std::exception_ptr error);

} // namespace mervato
