#pragma once
// The program's own temporary folder (owner-only permissions), made on first
// use under the system temporary location and removed when the program ends.
// Documents, receipt images and spreadsheets to share are written here, never
// straight into the shared temporary folder.
#include <QString>

namespace mervato {

// The folder's path (made again when someone removed it); empty, with
// `error`, when it cannot be made.
QString privateTempFolder(QString* error = nullptr);

} // namespace mervato
