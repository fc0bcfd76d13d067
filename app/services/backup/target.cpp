#include "services/backup/target.h"

#include "services/backup/disk/disk_kind.h"
#include "services/backup/sqlite_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mervato::backup {

namespace {

// `name` with the case of its ASCII letters turned: another spelling of
// it, or the same bytes when it has no such letter.
QByteArray otherCase(QByteArray name)
{
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return name;
}

// Whether the file system of the folder open as `folder` is one of this
// computer's the program knows to keep letter case (the folder not set to
// fold it, as ext4, f2fs, tmpfs and bcachefs allow).
bool knownToKeepCase(int folder)
{
    if (!diskKindOf(folder).keepsCase)
        return false;
    int flags = 0;
    return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_CASEFOLD_FL) == 0;
}

// Whether the folder held as `folder` takes a name in other letters' case
// for the same entry, as exFAT and FAT do (through the kernel's drivers or
// through FUSE) and a folder of ext4 set to fold case: an entry listed
// there is looked up by another spelling, which leads somewhere only where
// the folder folds (or where both spellings are listed, each an entry of
// its own). Inode numbers cannot tell: a FUSE driver numbers each spelling
// of one file on its own. A folder that lists no name with such letters,
// or cannot be listed, is judged by its file system: one the program knows
// to keep case keeps it; any other is taken to fold.
bool foldsLetterCase(const HeldFolder& folder)
{
    QList<QByteArray> names;
    QSet<QByteArray> listed;
    if (const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                names << name;
                listed.insert(name);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
    }
    for (const QByteArray& name : std::as_const(names)) {
        const QByteArray other = otherCase(name);
        if (other == name)
            continue;
        if (listed.contains(other))
            return false;
        struct stat st { };
        if (::fstatat(folder.fd(), other.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return true;
        if (errno == ENOENT)
            return false;
    }
    return !knownToKeepCase(folder.fd());
}

} // namespace

Result mayReplace(const QString& shopPath, const QString& target, const ShopFiles& others)
{
    const QFileInfo targetInfo(target);
    const HeldFolder folder(targetInfo.absolutePath());
    // A folder that cannot be opened fails where the backup's file is made,
    // with its own words.
    if (!folder.isOpen())
        return Result{};
    return mayReplaceIn(shopPath, folder, targetInfo.fileName(), others);
}

Result mayReplaceIn(const QString& shopPath, const HeldFolder& folder, const QString& name, const ShopFiles& others)
{
    const QString target = folder.filePath(name);
    const QFileInfo shopInfo(shopPath);
    const std::optional<FileId> shop = idOf(shopInfo.absoluteFilePath());
    QList<FileId> sides;
    for (const char* suffix : kSideSuffixes) {
        if (const std::optional<FileId> side = idOf(shopInfo.absoluteFilePath() + QLatin1String(suffix)))
            sides << *side;
    }
    // The shop's other files, each with what refuses it: by the file a path
    // leads to, and by its name in its folder where nothing is there yet.
    QList<std::pair<QString, Result::Kind>> kept;
    for (const QString& settings : others.settings)
        kept.append({settings, Result::Kind::ShopSettings});
    if (!others.logo.isEmpty())
        kept.append({others.logo, Result::Kind::ShopLogo});
    const auto keptFile = [&](Result::Kind kind) {
        return Result::failed(kind, QStringLiteral("%1 is one of the shop's files").arg(target));
    };
    const auto shopsOwn = [&](const FileId& id) -> std::optional<Result> {
        if (shop == id)
            return Result::failed(Result::Kind::LiveShop, QStringLiteral("%1 is the shop's own file").arg(target));
        if (sides.contains(id))
            return Result::failed(Result::Kind::ShopSideFile,
                                  QStringLiteral("%1 is a file SQLite keeps beside the shop's").arg(target));
        for (const auto& [path, kind] : std::as_const(kept)) {
            if (idOf(path) == id)
                return keptFile(kind);
        }
        return std::nullopt;
    };
    // Names and folders as the target's disk takes them: on a disk that
    // folds letter case, another spelling of a name is that name, and of a
    // folder's path that folder (its inode number may differ by spelling).
    // Asked of the disk only for a name spelled otherwise.
    std::optional<bool> folds;
    const auto foldsHere = [&] {
        if (!folds)
            folds = foldsLetterCase(folder);
        return *folds;
    };
    const auto sameName = [&](const QString& one, const QString& other) {
        return one == other || (one.compare(other, Qt::CaseInsensitive) == 0 && foldsHere());
    };
    const auto isTheFolder = [&](const QString& path) {
        const std::optional<FileId> id = idOf(path);
        if (!id)
            return false;
        if (*id == folder.id())
            return true;
        return id->dev == folder.id().dev
            && QDir::cleanPath(QFileInfo(path).absoluteFilePath())
                   .compare(QDir::cleanPath(folder.path()), Qt::CaseInsensitive)
            == 0
            && foldsHere();
    };
    struct stat st { };
    const bool there = folder.statOf(name, &st) == 0;
    if (there) {
        if (S_ISLNK(st.st_mode)) {
            // A link is never replaced; one to the shop's files is named as
            // them.
            struct stat to { };
            if (::fstatat(folder.fd(), encoded(name).constData(), &to, 0) == 0) {
                if (std::optional<Result> own = shopsOwn(FileId{to.st_dev, to.st_ino}))
                    return *own;
            } else if (errno == ELOOP) {
                return Result::foundAt(Result::Kind::NotAFile, Result::Found::LinkLoop, target, ELOOP);
            }
            return Result::foundAt(Result::Kind::NotAFile, Result::Found::Link, target, ELOOP);
        }
        if (std::optional<Result> own = shopsOwn(FileId{st.st_dev, st.st_ino}))
            return *own;
        if (!S_ISREG(st.st_mode))
            return Result::failed(Result::Kind::NotAFile, QStringLiteral("%1 is not a regular file").arg(target), 0,
                                  S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    // The shop's file and the journal or log it will have beside it, by
    // name.
    if (name.startsWith(shopInfo.fileName(), Qt::CaseInsensitive) && isTheFolder(shopInfo.absolutePath())) {
        if (sameName(name, shopInfo.fileName()))
            return Result::failed(Result::Kind::LiveShop, QStringLiteral("%1 is the shop's own file").arg(target));
        for (const char* suffix : kSideSuffixes) {
            if (sameName(name, shopInfo.fileName() + QLatin1String(suffix)))
                return Result::failed(Result::Kind::ShopSideFile,
                                      QStringLiteral("%1 is a file SQLite keeps beside the shop's").arg(target));
        }
    }
    // The shop's other files by their names, there or not yet; a product
    // picture, whatever its name, in their folder.
    for (const auto& [path, kind] : std::as_const(kept)) {
        const QFileInfo file(path);
        if (sameName(name, file.fileName()) && isTheFolder(file.absolutePath()))
            return keptFile(kind);
    }
    if (there && !others.pictures.isEmpty() && isTheFolder(others.pictures))
        return keptFile(Result::Kind::ProductPicture);
    return Result{};
}

// ---- where the backup file is made ----------------------------------------------

namespace {

Result notWritten(int error, const QString& what = QString())
{
    const QString words = systemWords(error);
    return Result::failed(Result::Kind::NotWritten, what.isEmpty() ? words : QStringLiteral("%1: %2").arg(what, words),
                          0, error);
}

// A failure met at the file `at` (the target, or a file beside it).
Result notWrittenAt(int error, const QString& at)
{
    Result failed = notWritten(error, at);
    failed.at = at;
    return failed;
}

// Renames without replacing what has that name meanwhile (where the file
// system cannot tell, after a look that it had none).
int renameNew(int fromFolder, const QByteArray& from, int toFolder, const QByteArray& to)
{
    if (::renameat2(fromFolder, from.constData(), toFolder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    return ::renameat(fromFolder, from.constData(), toFolder, to.constData()) == 0 ? 0 : errno;
}

// Whether this process may remove another user's file from a shared
// folder (one where each removes only their own), as an administrator may.
bool mayRemoveOthersFiles()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Whether the entry (of the folder `folder`) is where a disk or another
// file is mounted: no rename replaces it, nor removes it.
bool isMountPoint(const struct statx& entry, const struct statx& folder)
{
    if (entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if ((entry.stx_mask & STATX_MNT_ID) && (folder.stx_mask & STATX_MNT_ID))
        return entry.stx_mnt_id != folder.stx_mnt_id;
    return entry.stx_dev_major != folder.stx_dev_major || entry.stx_dev_minor != folder.stx_dev_minor;
}

bool isUnchangeable(const struct statx& entry)
{
    return (entry.stx_attributes_mask & entry.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

// Whether the first pages of `name` in `folder` read back: 0, or the error
// number (the disk failing).
int readsBack(int folder, const QString& name)
{
    const int fd = ::openat(folder, encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? 0 : errno; // read by SQLite, which says so
    QByteArray pages(64 * 1024, Qt::Uninitialized);
    ssize_t got = 0;
    while ((got = ::pread(fd, pages.data(), size_t(pages.size()), 0)) < 0 && errno == EINTR) { }
    const int error = got < 0 ? errno : 0;
    ::close(fd);
    return error;
}

// What another program holding the older file at `at` says.
Result heldBy(Holder who, const QString& at)
{
    if (who == Holder::None)
        return Result{};
    return Result::foundAt(Result::Kind::NotWritten,
                           who == Holder::Writing ? Result::Found::OpenWriting : Result::Found::OpenReading, at, EBUSY);
}

// The older file's own journal or log (and the log's index) beside the
// target `name` in `folder` that this user may not open to play in: named,
// another user's as such. Done when there is none.
Result ownSideFileClosed(const HeldFolder& folder, const QString& name)
{
    for (const char* suffix : kSideSuffixes) {
        const QString side = name + QLatin1String(suffix);
        struct stat st { };
        if (folder.statOf(side, &st) != 0 || !S_ISREG(st.st_mode) || !isOwnSideFile(folder.fd(), side, suffix, name))
            continue;
        if (::faccessat(folder.fd(), encoded(side).constData(), R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        const int error = errno;
        const QString at = folder.filePath(side);
        if (st.st_uid != ::geteuid() && (error == EACCES || error == EPERM))
            return Result::foundAt(Result::Kind::NotWritten, Result::Found::OthersFileClosed, at, error);
        return notWrittenAt(error, at);
    }
    return Result{};
}

// Copies the file at `from` into `fd` as a backup's file is written
// (copyFile, through `disk`): 0, or the error number.
int copyInto(const QString& from, int fd, const DiskCalls& disk)
{
    const int in = ::open(encoded(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    const int error = copyFile(in, fd, disk);
    ::close(in);
    return error;
}

} // namespace

PendingTarget::PendingTarget(const QString& target, std::function<void(FileStep)> afterStep, ShopFiles shopFiles)
    : m_target(target)
    , m_targetName(QFileInfo(target).fileName())
    , m_mark(newMark())
    , m_afterStep(std::move(afterStep))
    , m_shopFiles(std::move(shopFiles))
{
}

Result PendingTarget::make()
{
    const QString targetFolder = QFileInfo(m_target).absolutePath();
    // A folder that is not there, or that cannot take the new name, fails
    // now rather than after the copy.
    m_targetFolder = std::make_unique<HeldFolder>(targetFolder);
    if (!m_targetFolder->isOpen())
        return notWritten(m_targetFolder->error(), targetFolder);
    if (::faccessat(m_targetFolder->fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return notWritten(errno, targetFolder);
    const QString root = workRoot();
    if (!root.isEmpty() && QDir().mkpath(root)) {
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_folder = WorkFolder::make(exportFolderPattern(), isExportFile);
    }
    // The application's folder cannot be used: the system's temporary
    // folder, which nothing settles at the next start.
    if (!m_folder)
        m_folder =
            WorkFolder::make(QDir(QDir::tempPath()).filePath(QStringLiteral("mervato-copy-XXXXXX")), isExportFile);
    if (!m_folder)
        return Result::failed(Result::Kind::NotWritten, QStringLiteral("no work folder could be made"), 0, EACCES);
    if (const int error = makeFile())
        return notWritten(error, QStringLiteral("the backup's file could not be made"));
    return Result{};
}

int PendingTarget::recordBeside(const QString& name, std::optional<FileId> id) const
{
    return writeRecord(m_folder->path(), Record{m_targetFolder->filePath(name), id, m_targetFolder->id(), m_mark});
}

int PendingTarget::makeFile()
{
    // The backup's file is made beside the target under a name of its own,
    // named in the record first so that the next start finds it however
    // this one is cut short. When one rename then takes it into the work
    // folder, the pages are copied into it there (nothing lies where the
    // user keeps files meanwhile), and a rename brings it back. Where no
    // rename goes (another disk, or two mounts of one disk: a bind mount,
    // which the device number does not tell), it stays beside the target.
    const int folder = m_targetFolder->fd();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = partName(m_targetName);
        if (const int error = recordBeside(name, std::nullopt))
            return error;
        const int fd =
            ::openat(folder, encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            const int error = errno;
            QFile::remove(m_folder->filePath(kRecordName));
            return error;
        }
        // From here on, whatever fails, the file goes with this object.
        m_file = m_targetFolder->filePath(name);
        m_besideName = name;
        // Its mark first: from its first bytes on it is known as this
        // export's, wherever its disk comes back.
        struct stat st { };
        int unknown = writeMarkedStart(fd, m_mark);
        if (unknown == 0 && ::fstat(fd, &st) != 0)
            unknown = errno;
        ::close(fd);
        if (unknown != 0)
            return unknown;
        m_id = FileId{st.st_dev, st.st_ino};
        m_keptMark = std::make_unique<KeptMark>(*m_id, m_mark);
        if (const int error = recordBeside(name, m_id))
            return error;
        const QString inFolder = m_folder->filePath(kBackupFileName);
        if (::renameat(folder, encoded(name).constData(), AT_FDCWD, encoded(inFolder).constData()) == 0) {
            m_file = inFolder;
            m_besideName.clear();
            QFile::remove(m_folder->filePath(kRecordName));
        }
        return 0;
    }
    QFile::remove(m_folder->filePath(kRecordName));
    return EEXIST;
}

bool PendingTarget::removeBeside(const QString& name) const
{
    // Another file at that name now (not this export's mark) is not the
    // backup's, and stays; so does anything beside it. The backup's own
    // journal, made while it was copied there, goes with it.
    const MarkSeen seen = markOf(m_targetFolder->fd(), name);
    if (seen.error != 0 && seen.error != ENOENT)
        return false;
    const bool made = seen.error == 0 && isMarkedBy(seen, m_mark);
    return removeMadeFile(*m_targetFolder, name, made ? std::optional(seen.id) : std::nullopt, m_mark) == 0;
}

PendingTarget::~PendingTarget()
{
    if (!m_besideName.isEmpty()) {
        // Through the folder it was made in; while it cannot be known gone,
        // the record stays for the next start.
        if (m_targetFolder && removeBeside(m_besideName))
            QFile::remove(m_folder->filePath(kRecordName));
        else if (m_folder)
            m_folder->keep();
    } else if (!m_file.isEmpty()) {
        removeWithSideFiles(m_file);
    }
    if (m_folder) {
        removeWithSideFiles(m_folder->filePath(kCheckCopyName));
        removeWithSideFiles(m_folder->filePath(kCheckName));
    }
}

void PendingTarget::stepDone(FileStep step) const
{
    if (m_afterStep)
        m_afterStep(step);
}

int PendingTarget::moveBesideTarget()
{
    if (!m_besideName.isEmpty())
        return 0;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = partName(m_targetName);
        struct stat st { };
        if (const int error = m_targetFolder->statOf(name, &st); error != ENOENT) {
            if (error == 0)
                continue;
            return error;
        }
        if (const int error = recordBeside(name, m_id))
            return error;
        const int error = renameNew(AT_FDCWD, encoded(m_file), m_targetFolder->fd(), encoded(name));
        if (error == 0) {
            m_file = m_targetFolder->filePath(name);
            m_besideName = name;
            return 0;
        }
        if (error == EEXIST)
            continue;
        // No rename goes there after all: the file is copied beside the
        // target, as for another disk.
        if (error == EXDEV)
            return copyBesideTarget();
        return error;
    }
    return EEXIST;
}

int PendingTarget::copyBesideTarget()
{
    const int folder = m_targetFolder->fd();
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = partName(m_targetName);
        if (const int error = recordBeside(name, std::nullopt))
            return error;
        const int out =
            ::openat(folder, encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0 && errno == EEXIST)
            continue;
        if (out < 0)
            return errno;
        struct stat st { };
        std::optional<FileId> id;
        int error = ::fstat(out, &st) == 0 ? 0 : errno;
        if (error == 0) {
            id = FileId{st.st_dev, st.st_ino};
            error = recordBeside(name, id);
        }
        if (error == 0)
            error = copyInto(m_file, out, *m_disk);
        ::close(out);
        if (error != 0) {
            // Gone with the record, or named in it for the next start.
            if (!removeBeside(name))
                m_folder->keep();
            return error;
        }
        removeWithSideFiles(m_file);
        m_file = m_targetFolder->filePath(name);
        m_besideName = name;
        m_id = id;
        if (m_id)
            m_keptMark = std::make_unique<KeptMark>(*m_id, m_mark);
        return 0;
    }
    return EEXIST;
}

Result PendingTarget::replaceRefused()
{
    const int folder = m_targetFolder->fd();
    struct statvfs disk { };
    if (::fstatvfs(folder, &disk) == 0 && (disk.f_flag & ST_RDONLY))
        return notWritten(EROFS, m_target);
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return notWritten(errno, m_target);
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_MNT_ID;
    struct statx folderInfo { };
    if (::statx(folder, "", AT_EMPTY_PATH, kWanted, &folderInfo) != 0)
        return notWritten(errno, m_target);
    if (isUnchangeable(folderInfo))
        return notWritten(EPERM, m_target);
    const bool shared = (folderInfo.stx_mode & S_ISVTX) != 0 && folderInfo.stx_uid != ::geteuid();
    QStringList names{m_targetName};
    for (const char* suffix : kSideSuffixes)
        names << m_targetName + QLatin1String(suffix);
    for (const QString& name : std::as_const(names)) {
        // What refuses is named: the target, or the file beside it.
        const QString at = m_targetFolder->filePath(name);
        struct statx entry { };
        if (::statx(folder, encoded(name).constData(), AT_SYMLINK_NOFOLLOW, kWanted, &entry) != 0) {
            if (errno == ENOENT)
                continue;
            return notWrittenAt(errno, at);
        }
        if (isMountPoint(entry, folderInfo))
            return Result::foundAt(Result::Kind::NotWritten, Result::Found::MountedThere, at, EBUSY);
        if (isUnchangeable(entry))
            return notWrittenAt(EPERM, at);
        if (shared && entry.stx_uid != ::geteuid() && !mayRemoveOthersFiles())
            return Result::foundAt(Result::Kind::NotWritten, Result::Found::OthersFile, at, EPERM);
        // Whether a journal or log is the older file's own is read from
        // their first pages: a disk that fails to give them fails here.
        if (S_ISREG(entry.stx_mode)) {
            if (const int error = readsBack(folder, name))
                return notWrittenAt(error, at);
        }
    }
    // Another program that has the older file open keeps it, and all
    // beside it, as it is; once no one does, it is held against them until
    // the backup has its name.
    m_olderHold = std::make_unique<OlderFileHold>(folder, m_targetName);
    if (const Result held = heldBy(m_olderHold->who(), m_target); !held.isDone())
        return held;
    stepDone(FileStep::Judged);
    return Result{};
}

Result PendingTarget::stillInPlace() const
{
    // The folder the user named is still the one held; else what is known
    // of what became of it.
    if (const int error = m_targetFolder->stillAtItsPath()) {
        Result moved = notWritten(error, m_targetFolder->path());
        moved.found = m_targetFolder->changeAtItsPath();
        return moved;
    }
    if (m_besideName.isEmpty())
        return Result{};
    struct stat own { };
    if (const int error = m_targetFolder->statOf(m_besideName, &own))
        return notWritten(error, m_file);
    if (m_id && FileId{own.st_dev, own.st_ino} != *m_id)
        return notWritten(ESTALE, m_file);
    return Result{};
}

Result PendingTarget::takeTargetName(const QString& shopPath)
{
    if (Result refused = mayReplaceIn(shopPath, *m_targetFolder, m_targetName, m_shopFiles); !refused.isDone())
        return refused;
    if (Result gone = stillInPlace(); !gone.isDone())
        return gone;
    // Beside the target first: from there a rename within one folder gives
    // it the target's name.
    if (const int error = moveBesideTarget())
        return notWritten(error);
    stepDone(FileStep::Beside);
    // What can be known of that rename is known before the older file is
    // touched.
    if (Result gone = stillInPlace(); !gone.isDone())
        return gone;
    if (Result refused = replaceRefused(); !refused.isDone())
        return refused;
    if (Result failed = clearTheWay(); !failed.isDone())
        return failed;
    stepDone(FileStep::SideFilesRemoved);
    const int folder = m_targetFolder->fd();
    // The older file is held open through the rename, which then frees
    // none of it (a file of hundreds of megabytes freed at once holds every
    // commit on the disk, a sale's too); it is freed a piece at a time
    // afterwards, or by the system whenever this process ends.
    const int older = holdToFree(folder, m_targetName);
    if (::renameat(folder, encoded(m_besideName).constData(), folder, encoded(m_targetName).constData()) != 0) {
        const int error = errno;
        if (older >= 0)
            ::close(older);
        return notWritten(error);
    }
    // It is the target now, once the disk holds the rename. Until then the
    // record stays: the next start settles whatever the disk holds (the
    // backup under its hidden name beside the older file, or at the target's
    // name, holding its mark).
    m_file.clear();
    m_besideName.clear();
    stepDone(FileStep::Renamed);
    if (const int error = m_targetFolder->sync(m_targetName)) {
        m_folder->keep();
        // Not cut down: its pieces could reach the disk before the rename.
        if (older >= 0)
            ::close(older);
        return notWrittenAt(error, m_target);
    }
    QFile::remove(m_folder->filePath(kRecordName));
    // This program's own hold on the older file goes first: the freeing
    // cuts only a file no one else has open, this program's other
    // descriptors of it included.
    m_olderHold.reset();
    freeAfterward(older, m_target, m_disk, [afterStep = m_afterStep] {
        if (afterStep)
            afterStep(FileStep::OldCutDown);
    });
    return Result{};
}

Result PendingTarget::clearTheWay()
{
    // Side files beside the target that are no database's there would be
    // played into whatever opens under its name: they go now, just before
    // the rename. The target's own journal or log is played into it by
    // SQLite first, so that the old file stands whole alone at every moment
    // until the new one takes its name. All of it through the held folder,
    // the older file held against other programs.
    const int folder = m_targetFolder->fd();
    bool ownSideFiles = false;
    for (const char* suffix : kReadSideSuffixes) {
        const QString side = m_targetName + QLatin1String(suffix);
        struct stat st { };
        if (m_targetFolder->statOf(side, &st) == 0 && S_ISREG(st.st_mode)
            && isOwnSideFile(folder, side, suffix, m_targetName))
            ownSideFiles = true;
    }
    // One this user may not open (another user's log) is not played in:
    // it is named, before anything beside the target is touched.
    if (Result closed = ownSideFileClosed(*m_targetFolder, m_targetName); !closed.isDone())
        return closed;
    if (Result failed = removeSideFiles(ownSideFiles ? OwnOnes::Keep : OwnOnes::Remove); !failed.isDone())
        return failed;
    if (!ownSideFiles)
        return Result{};
    // SQLite's own connection locks the file meanwhile.
    m_olderHold->letGo();
    Result settled = settleOldTarget();
    m_olderHold->take();
    if (!settled.isDone())
        return settled;
    if (Result held = heldBy(m_olderHold->who(), m_target); !held.isDone())
        return held;
    stepDone(FileStep::OldSettled);
    return removeSideFiles(OwnOnes::Remove);
}

Result PendingTarget::removeSideFiles(OwnOnes own)
{
    const int folder = m_targetFolder->fd();
    for (const char* suffix : kSideSuffixes) {
        const QString name = m_targetName + QLatin1String(suffix);
        struct stat st { };
        if (m_targetFolder->statOf(name, &st) != 0)
            continue;
        if (own == OwnOnes::Keep && S_ISREG(st.st_mode) && isOwnSideFile(folder, name, suffix, m_targetName))
            continue;
        if (::unlinkat(folder, encoded(name).constData(), 0) != 0 && errno != ENOENT)
            return notWrittenAt(errno, m_targetFolder->filePath(name));
    }
    return Result{};
}

Result PendingTarget::settleOldTarget()
{
    // A hot journal is rolled back when the file is first read; a log is
    // checkpointed into the file and removed, with its index, when the file
    // leaves write-ahead-log mode. SQLite keeps the file whole through both,
    // however they are cut short. Another program that has the file open
    // (SQLITE_BUSY) is not waited for: the older file stays as it was.
    // SQLite reaches the file and its journal or log through the held
    // folder (marked_file.h), never through the folder's path.
    const int folder = m_targetFolder->fd();
    sqlite3* old = nullptr;
    int rc = sqlite3_open_v2(encoded(throughFolder(folder, m_targetName)).constData(), &old, SQLITE_OPEN_READWRITE,
                             vfsName());
    if (rc == SQLITE_OK)
        rc = settleByReading(old);
    QString mode;
    if (rc == SQLITE_OK) {
        const FirstValue kept = firstValue(old, "PRAGMA journal_mode = DELETE");
        rc = kept.code;
        mode = kept.text;
    }
    Result failed;
    if (rc != SQLITE_OK || mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0) {
        const int code = rc != SQLITE_OK ? sqlite3_extended_errcode(old) : 0;
        failed = Result::failed(Result::Kind::NotWritten,
                                QStringLiteral("the file at the target could not take in its own journal or log: %1")
                                    .arg(rc != SQLITE_OK ? QString::fromUtf8(sqlite3_errmsg(old))
                                                         : QStringLiteral("journal mode %1").arg(mode)),
                                code, old ? sqlite3_system_errno(old) : 0);
    }
    sqlite3_close_v2(old);
    // Another program that got in meanwhile is named as such.
    if ((failed.sqliteCode & 0xff) == SQLITE_BUSY || (failed.sqliteCode & 0xff) == SQLITE_LOCKED) {
        const Holder who = holderOf(folder, m_targetName);
        if (who != Holder::None)
            return heldBy(who, m_target);
    }
    return failed;
}

} // namespace mervato::backup
