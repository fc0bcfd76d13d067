#pragma once
// What exports and restores ended by a kill left, settled at the next
// start before the shop's file is opened (DatabaseService does it). Each
// kind's work folders are settled through settleFolders (work_folder.h):
// only a folder named as that kind names them, holding nothing but the
// files it makes, and whose lock no live process holds.
#include <QString>
#include <QStringList>

namespace mervato::backup {

// The export's work folders under workRoot(), each with the file its
// record names beside a target (every backup file is made there first, and
// stays there where no rename takes it into the work folder): removed,
// through the folder it was made in, when it is still the file the export
// made. A folder
// whose record names a file that cannot be known gone now (that folder not
// at its path: its disk away) stays for a later start. Returns the folders
// removed.
QStringList settleExportLeftovers();

} // namespace mervato::backup

namespace mervato::restore {

// The restore's work folders beside the database file at `databasePath`,
// each settled by what it holds:
// - the safety copy of the shop's previous data (kSafetyName) and the
//   rebuilt file (kStagedName) that was never swapped in: the restore
//   stopped before its swap, and the database file is the shop as it was;
// - the safety copy alone: the swap was made, and the database file is the
//   restored shop. It stays when it opens as a database of this program
//   (the restore had done its part); else the safety copy goes back in its
//   place, so that the shop opens on its previous data;
// - anything else (the copy of a chosen file, a download, a rebuild cut
//   short): nothing the shop needs.
// Its files are then removed, and the folder. Returns the folders removed.
QStringList settleRestoreLeftovers(const QString& databasePath);

} // namespace mervato::restore
