#pragma once
// The rules of a backup's target: what a backup may replace (never the
// shop's own file, by any path or link, nor a file SQLite keeps beside it,
// nor anything but a regular file), where the backup file is made so that
// one rename gives it the target's name, and that last step itself.
#include "services/backup/disk/disk_calls.h"
#include "services/backup/disk/file_holders.h"
#include "services/backup/disk/freeing.h"
#include "services/backup/disk/marked_file.h"
#include "services/backup/disk/shop_files.h"
#include "services/backup/result.h"
#include "services/backup/steps.h"
#include "services/backup/work_folder.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mervato::backup {

// Whether a backup may replace what stands at `target` (the shop's file
// being at `shopPath`, its other files `others`): done when nothing stands
// there, or a regular file of another's; else why not: one of the shop's
// files (its own, by any path or link, or one of SQLite's beside it, by its
// name too; one of `others`, by any path or link or by its name, or what
// stands in the product pictures' folder), or anything that is not a
// regular file. On a disk that folds letter case (exFAT, FAT, a folder of
// ext4 set to fold it; through FUSE too) a name, or a folder's path, in
// other letters' case is the one it folds to; where the disk keeps letter
// case it is a name of its own.
Result mayReplace(const QString& shopPath, const QString& target, const ShopFiles& others = {});
// The same for the name `name` in the folder held as `folder`, judged
// through it: a symbolic link at the name is refused too, whatever it leads
// to (the shop's files by their words, any other as a link, or a loop).
Result mayReplaceIn(const QString& shopPath, const HeldFolder& folder, const QString& name,
                    const ShopFiles& others = {});

// A backup's file until it takes the target's name: where it is made (a
// work folder of the program's own when a rename can take it from there to
// the target's folder, else beside the target under a hidden name the work
// folder's record names first), and its way to the target's name. The
// target's folder is held open (HeldFolder) from the start: every step
// beside the target acts on that folder, never on whatever its path leads
// to later. Whatever this object made that did not take the target's name
// goes when it goes; the record goes only once that file is known gone.
class PendingTarget {
public:
    // The file of a backup to `target` (an absolute path), which never
    // writes over `shopFiles` either; make() makes it. `afterStep` is told
    // of each step on the file system.
    explicit PendingTarget(const QString& target, std::function<void(FileStep)> afterStep = {},
                           ShopFiles shopFiles = {});
    ~PendingTarget();
    PendingTarget(const PendingTarget&) = delete;
    PendingTarget& operator=(const PendingTarget&) = delete;

    // Makes the work folder and the backup's empty file: done, or why not.
    // Once, before anything else.
    Result make();

    // The backup file.
    const QString& file() const { return m_file; }
    // The work folder, where a check writes files of its own (check.h).
    const QString& workFolder() const { return m_folder->path(); }

    // Gives the finished backup file, already on the disk (synced through
    // a descriptor open since before its first write), the target's name:
    //  1. Looks, before the older file is touched, whether the target has
    //     become something a backup may not replace (mayReplace), whether
    //     its folder is still the one held, and whether what can be known
    //     of the rename refuses it (another program holding the older file
    //     among it: file_holders.h). Any of these: refused, nothing touched.
    //  2. Renames the file over the target, through the held folder. At
    //     every moment the file at the target's name opens as the old one
    //     whole (with what its own journal or log held) or as the new one.
    //     A failure before that journal or log is played in leaves the
    //     target and its side files byte for byte; one after it (the disk
    //     failing, or gone, at that very moment) leaves the old file
    //     holding the same rows, alone.
    //  3. Syncs the folder: done only once the disk holds the rename; else
    //     the disk's error, the record kept for the next start to settle
    //     whatever the disk holds then.
    //  4. Frees the old file afterwards, off this thread, a piece at a
    //     time, when no one else has it open (freeAfterward).
    // The same steps, for the owner: docs/backups.md.
    Result takeTargetName(const QString& shopPath);

    // Done while the file can take the target's name from where it lies;
    // else why not: the target's folder is not at its path any more (a disk
    // unmounted, another mounted there, a link put in its place: ESTALE,
    // or the error that says why), or the file was taken from beside the
    // target (ENOENT) or another put in its place (ESTALE).
    Result stillInPlace() const;

    // The calls through which the file, and the older one it replaces,
    // reach the disk (copyFile, freeAfterward); the system's own unless set.
    void useDisk(std::shared_ptr<const DiskCalls> disk) { m_disk = std::move(disk); }

private:
    int makeFile();
    int moveBesideTarget();
    int copyBesideTarget();
    Result replaceRefused();
    Result clearTheWay();
    enum class OwnOnes { Keep, Remove };
    Result removeSideFiles(OwnOnes own);
    Result settleOldTarget();
    int recordBeside(const QString& name, std::optional<FileId> id) const;
    bool removeBeside(const QString& name) const;
    void stepDone(FileStep step) const;

    QString m_target;
    QString m_targetName;
    std::unique_ptr<HeldFolder> m_targetFolder;
    std::unique_ptr<WorkFolder> m_folder;
    QString m_file;
    // The file's name in the target's folder while it lies there (named in
    // the record), and its device and inode.
    QString m_besideName;
    std::optional<FileId> m_id;
    // The mark inside the file (marked_file.h), kept there through SQLite's
    // writes while the file is this object's.
    Mark m_mark;
    std::unique_ptr<KeptMark> m_keptMark;
    // The older file at the target, held against other programs from the
    // moment it is known that the rename may go until this object goes.
    std::unique_ptr<OlderFileHold> m_olderHold;
    std::function<void(FileStep)> m_afterStep;
    ShopFiles m_shopFiles;
    std::shared_ptr<const DiskCalls> m_disk = systemDisk();
};

} // namespace mervato::backup
