#pragma once
// The small files the program keeps its settings in (the key-value store
// and its backup, the device preferences): read only when what stands at
// the name is a regular file, and moved aside, never opened, when it is
// not.
//
// What stands at the name is looked at before anything opens it: a named
// pipe, a device or a socket is never opened. Opening a pipe's reading end
// lets a program that waits to write into it go on (and kills it with
// SIGPIPE once the pipe is closed again); opened the ordinary way, it holds
// the thread until someone writes, for good when no one does.
#include <QByteArray>
#include <QString>
#include <optional>

namespace mervato::settingsfile {

// Where the `incident`-th unreadable `path` is kept aside: its name and
// ".corrupt", a later incident's with "-2", "-3"...
inline constexpr auto kAsideSuffix = ".corrupt";
QString asidePath(const QString& path, int incident);

struct Read {
    enum class Kind {
        Read, // `bytes` holds the whole file
        Missing, // nothing at the name (a link to nowhere included)
        Folder, // a folder stands at the name
        NotAFile, // a pipe, a device or a socket: never opened
        Failed, // a regular file that could not be read: `error`
    };
    Kind kind = Kind::Missing;
    QByteArray bytes;
    // The error number of a failed open or read.
    int error = 0;
};

// Reads the file at `path` (a link followed) when it is a regular file,
// looked at before it is opened.
Read read(const QString& path);

// Whether what stands at `path` (a link followed) is something no
// settings file is: a pipe, a device or a socket.
bool isNoFile(const QString& path);

// Moves what stands at `path` aside by one rename (never opened, nor
// copied), under the first asidePath no earlier incident's copy holds:
// the name it took, or none when the rename failed (`error`: why).
std::optional<QString> moveAside(const QString& path, int* error = nullptr);

} // namespace mervato::settingsfile
