#pragma once
// The shop's logo is named by a path in the company profile, and a restored
// backup brings that path as it was: it may name a device that never ends
// (/dev/zero), a pipe that blocks whoever reads it, a folder or a file of
// any size. Only a regular file of at most kMaxBytes is read as the logo;
// anything else is left out, and whatever shows the logo goes on without it.
#include <QByteArray>
#include <QString>
#include <optional>

namespace mervato::logo {

// The largest logo file read, far above any logo image.
inline constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

// Why a file is not taken as the logo.
enum class Refusal {
    NotAFile, // nothing there, a folder, a device, a pipe
    TooLarge, // more than kMaxBytes
    NoPermission, // the system does not let the program read it
    ReadFailed, // its read failed (a disk error)
    NotAnImage, // its bytes decode as no picture
};

// Whether `path` names a regular file (after links) of at most kMaxBytes.
// Only a look: the file is read through readFile.
bool isUsableFile(const QString& path);

// The bytes of the logo file at `path`: opened without waiting (a pipe put
// in its place meanwhile cannot block), then read only when the opened file
// is a regular one of at most kMaxBytes. Nothing (and `why`, and the kind
// of `refusal`) otherwise.
std::optional<QByteArray> readFile(const QString& path, QString* why = nullptr, Refusal* refusal = nullptr);

// The bytes of a logo that draws: read as readFile reads them, then decoded
// whole as the documents and the screens decode it. Nothing (and why)
// otherwise. It takes as long as the decoding: call it beside the screen
// thread.
std::optional<QByteArray> readPicture(const QString& path, QString* why = nullptr, Refusal* refusal = nullptr);

} // namespace mervato::logo
