#pragma once
// The rules of a backup's target: what a backup may replace (never the
// shop's own file, by any path or link, nor a file SQLite keeps beside it,
// nor anything but a regular file), where the backup file is made so that
// one rename gives it the target's name, and that last step itself.
#include "services/backup/backup.h"
#include "services/backup/result.h"
#include "services/backup/work_folder.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mervato::backup {

// Why a backup may not replace what stands at `target` (the shop's file
// being at `shopPath`): one of the shop's files (its own, by any path or
// link, or one of SQLite's beside it, by its name too), or anything that is
// not a regular file. None when nothing stands there, or a regular file of
// another's.
std::optional<Result> refusedTarget(const QString& shopPath, const QString& target);

// Where one backup file is made, and its way to the target's name. The
// backup file is made in a work folder of the program's own (workRoot())
// when a rename can take it from there to the target's folder, as one
// tried there tells; else beside the target under a hidden name
// (partName), which the work folder's record names first. Whatever it
// made that did not take the target's name goes when this object goes.
class Place {
public:
    // The work folder and the backup's empty file for `target` (an absolute
    // path); a failure says why.
    static std::unique_ptr<Place> make(const QString& target, Result* failure,
                                       std::function<void(FileStep)> afterStep = {});
    ~Place();
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;

    // The backup file.
    const QString& file() const { return m_file; }
    // A file of the work folder's own that a check may write.
    QString checkFile() const { return m_folder->filePath(kCheckName); }
    const QString& folder() const { return m_folder->path(); }

    // Gives the finished backup file the target's name, unless the target
    // has become something a backup may not replace (refusedTarget): the
    // file is synced to disk and brought beside the target (by a rename, or
    // where none goes, by a copy), the target's own journal or log is
    // played into it by SQLite, the side files there go, and one rename
    // within the folder gives the new file its name. At every moment the
    // file at the target's name opens as the old one whole (with what its
    // own journal or log held) or as the new one; until that rename is sure
    // to go (a failure before), the target and its side files are as they
    // were.
    std::optional<Result> takeTargetName(const QString& shopPath);

private:
    Place() = default;
    int makeFile(const QString& targetFolder, const QString& targetName);
    int moveBesideTarget();
    int copyBesideTarget(const QString& beside);
    enum class OwnOnes { Keep, Remove };
    std::optional<Result> removeSideFilesOf(const QString& file, OwnOnes own);
    std::optional<Result> settleOldTarget();
    void stepDone(FileStep step) const;

    QString m_target;
    std::unique_ptr<WorkFolder> m_folder;
    QString m_file;
    bool m_beside = false; // the file is beside the target (named in the record)
    std::function<void(FileStep)> m_afterStep;
};

} // namespace mervato::backup
