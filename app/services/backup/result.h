#pragma once
// What the backup folder's steps say when they cannot do what they were
// asked, in one shape: a step returns its verdict by value, nothing wrong
// being a state of the verdict, never an out-parameter beside it. A backup,
// and each step of one, returns a Result: done, or why not. The restore's
// judgement of a file returns a std::optional<Refusal>: none when the
// restore takes the file back, else why not. The system's error numbers stay
// inside the few functions that stand for system calls (database_files.h,
// work_folder.h) and reach a verdict once, as a Result's systemError.
#include <QString>
#include <optional>

namespace mervato::restore {

// Why a file is not taken back.
struct Refusal {
    enum class Kind {
        NotABackup, // not a database of this program, or rows that break its schema
        Damaged, // a database of ours that does not read back whole
        Newer, // written by a newer release
        Unsound, // a database of ours holding a value the program cannot keep
        // The disk failed a read of the file, or a write of what is made
        // from it: nothing is known of the file itself.
        DiskFailed,
    };
    Kind kind = Kind::NotABackup;
    // For Unsound: where the value is and what is wrong with it, in Arabic
    // ("جدول المبيعات (sales)، الصف رقم 7: ...").
    QString detail;
    // For DiskFailed: the system's error number.
    int systemError = 0;

    bool operator==(const Refusal&) const = default;
};

} // namespace mervato::restore

namespace mervato::backup {

struct Result {
    enum class Kind {
        Done,
        // The source is not a sound database (not SQLite, damaged pages):
        // SQLite cannot read a whole backup of it.
        Unreadable,
        // Another connection kept the file locked for longer than the wait.
        Busy,
        // The backup could not be written where asked.
        NotWritten,
        // The target is the shop's own file (by any path or link).
        LiveShop,
        // The target is one of the files SQLite keeps beside the shop's (its
        // journal, its log, the log's index), by any path or link or by the
        // name it will have.
        ShopSideFile,
        // The target is one of the shop's other files (ShopFiles, backup.h):
        // its settings or their backup copy, its logo, a product picture.
        ShopSettings,
        ShopLogo,
        ProductPicture,
        // Something that is not a regular file (a folder, a device, a pipe,
        // a socket) stands at the target's name.
        NotAFile,
        // The program's own restore would not take the backup back
        // (refusal says why).
        Refused,
    };
    Kind kind = Kind::Done;
    QString reason; // SQLite's or the system's words, for the debug line; empty when done
    int sqliteCode = 0; // the SQLite result behind Unreadable and Busy
    int systemError = 0; // the system's error number behind NotWritten, when known
    std::optional<restore::Refusal> refusal; // for Refused
    // How often another program's commit made the copy start again.
    int restarts = 0;

    // What a step at the target found there, when it knows more than an
    // error number tells (the export's words say it, and nothing more).
    enum class Found {
        Nothing,
        OpenReading, // another program has the file at `at` open, reading it
        OpenWriting, // another program is writing to the file at `at`
        MountedThere, // a disk or a file is mounted at `at`
        OthersFile, // another user's file at `at`, in a shared folder
        OthersFileClosed, // another user's file at `at` that this user may not open
        Link, // a symbolic link at `at`
        LinkLoop, // a loop of symbolic links at `at`
        FolderUnmounted, // the target's folder: its disk unmounted
        FolderCovered, // another disk mounted over it
        FolderLinked, // a symbolic link put at its path
        FolderMoved, // nothing at its path any more: moved, renamed or removed
        FolderReplaced, // another folder at its path
        // The backup took the target's name, but the disk was not seen to
        // hold the rename (the folder's sync failed): the older file at
        // that name may be replaced already.
        RenamedNotSynced,
    };
    Found found = Found::Nothing;
    QString at; // the file it was found at: the target, or one of SQLite's files beside it

    bool isDone() const { return kind == Kind::Done; }

    static Result failed(Kind kind, const QString& reason, int sqliteCode = 0, int systemError = 0)
    {
        Result r;
        r.kind = kind;
        r.reason = reason;
        r.sqliteCode = sqliteCode;
        r.systemError = systemError;
        return r;
    }
    // A failure of `kind` for what was found at `at`.
    static Result foundAt(Kind kind, Found found, const QString& at, int systemError = 0)
    {
        Result r = failed(kind, QStringLiteral("%1: found %2").arg(at).arg(int(found)), 0, systemError);
        r.found = found;
        r.at = at;
        return r;
    }
};

} // namespace mervato::backup
