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

// Whether `path` names a regular file (after links) of at most kMaxBytes.
// Only a look: the file is read through readFile.
bool isUsableFile(const QString& path);

// The bytes of the logo file at `path`: opened without waiting (a pipe put
// in its place meanwhile cannot block), then read only when the opened file
// is a regular one of at most kMaxBytes. Nothing (and `why`) otherwise.
std::optional<QByteArray> readFile(const QString& path, QString* why = nullptr);

} // namespace mervato::logo
