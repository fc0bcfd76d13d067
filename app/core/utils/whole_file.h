#pragma once
// Replacing a file whole through QSaveFile.
//
// QSaveFile's commit looks at the writes it was handed, not at the flush
// that hands a buffered write to the disk: on a full disk a small buffered
// write "succeeds", its flush fails, and the commit still renames the empty
// or cut file over the old one. Opened unbuffered, every write reaches the
// disk as it is made, so a refused write fails there and the commit then
// keeps the old file.
#include <QSaveFile>

namespace mervato::wholefile {

inline bool openToReplace(QSaveFile& file)
{
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

} // namespace mervato::wholefile
