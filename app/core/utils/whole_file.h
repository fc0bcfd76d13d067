#pragma once
// Replacing a file whole through QSaveFile.
//
// QSaveFile's commit looks at the writes it was handed, not at the flush
// that hands a buffered write to the disk: on a full disk a small buffered
// write "succeeds", its flush fails, and the commit still renames the empty
// or cut file over the old one. Opened unbuffered, every write reaches the
// disk as it is made, so a refused write fails there and the commit then
// keeps the old file.
#include <QFile>
#include <QSaveFile>
#include <optional>

namespace mervato::wholefile {

inline bool openToReplace(QSaveFile& file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

// Copies `source` over `target` byte for byte, which is replaced whole or
// left as it was: nothing, or why it failed.
inline std::optional<QString> copyReplacing(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.exists())
        return QStringLiteral("%1 does not exist").arg(source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    QSaveFile out(target);
    if (!openToReplace(out))
        return out.errorString();
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (out.write(chunk) != chunk.size())
            return out.errorString();
    }
    if (in.error() != QFileDevice::NoError)
        return in.errorString();
    if (!out.commit())
        return out.errorString();
    return std::nullopt;
}

} // namespace mervato::wholefile
