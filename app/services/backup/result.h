#pragma once
// What became of one backup: done, or why not.
#include "services/backup/rules.h"

#include <QString>
#include <optional>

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
};

} // namespace mervato::backup
