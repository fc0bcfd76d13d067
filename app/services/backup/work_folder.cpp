/*
 * Makes, locks, records and clears away the folders in which an export or a restore does its work.
 * A WorkFolder lives from make() to its destructor with its lock held, while settleFolders goes
 * through folders left on disk and clears those it can lock. Both empty a folder in the same
 * order: the files its kind owns, the lock let go, the lock file, then the folder itself, by an
 * rmdir that fails while something else is in it. A file made outside the folder is named in a
 * record, which settleRecordedFile reads back to decide whether the file at that path may be
 * removed. The restore half supplies the names and patterns that the shared half works with.
 */
#include "services/backup/work_folder.h"

#include "core/utils/log_categories.h"
#include "services/backup/sqlite_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace mervato::backup {

// ---- the lock -------------------------------------------------------------------------

WorkFolderLock::WorkFolderLock(const QString& folder)
{
    const QByteArray path = encoded(QDir(folder).filePath(kWorkFolderLock));
    // O_NOFOLLOW makes the open fail when a link stands at the lock's name. O_CLOEXEC matters to
    // the lock itself: flock belongs to the open file, so a program started meanwhile would
    // inherit the descriptor and keep the lock after this object is gone.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    // A failure of any kind counts as not held. Two objects in one process exclude each other too,
    // since each opens the file for itself.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    // Set only once both the open and the lock succeeded, so isHeld() needs to look at nothing
    // else.
    m_fd = fd;
}

WorkFolderLock::~WorkFolderLock()
{
    // Closing the descriptor lets the lock go; the lock file stays on disk until removeLockFile is
    // called.
    if (m_fd >= 0)
        ::close(m_fd);
}

// ---- the folder -----------------------------------------------------------------------

std::unique_ptr<WorkFolder> WorkFolder::make(const QString& pattern, OwnsFile ownsFile)
{
    QTemporaryDir made(pattern);
    if (!made.isValid())
        return nullptr;
    // The QTemporaryDir ends with this function and would take the new folder with it.
    made.setAutoRemove(false);
    std::unique_ptr<WorkFolder> folder(new WorkFolder());
    folder->m_path = made.path();
    folder->m_ownsFile = std::move(ownsFile);
    folder->m_lock = std::make_unique<WorkFolderLock>(folder->m_path);
    // The folder is taken down here, and the WorkFolder's destructor then runs on the way out as
    // well: it finds nothing at the path, and its failed rmdir is ignored.
    if (!folder->m_lock->isHeld()) {
        folder->m_lock.reset();
        removeLockFile(folder->m_path);
        QDir().rmdir(folder->m_path);
        return nullptr;
    }
    return folder;
}

WorkFolder::~WorkFolder()
{
    // The lock is still let go for a kept folder, as m_lock is destroyed with the members.
    if (m_kept)
        return;
    // The files go while the lock is held, so that a settleFolders running elsewhere sees the
    // folder as in use until they are gone.
    removeOwnFiles(m_path, m_ownsFile);
    m_lock.reset();
    removeLockFile(m_path);
    QDir().rmdir(m_path);
}

namespace {
void removeRegularFile(const QString& path)
{
    // lstat looks at the entry itself: a link, a folder or a device at this name is left, whatever
    // a link may point to.
    struct stat st { };
    if (::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        QFile::remove(path);
}
} // namespace

void removeOwnFiles(const QString& folder, const OwnsFile& ownsFile)
{
    const QDir work(folder);
    // Hidden is needed for names that begin with a dot, such as those partName gives; System adds
    // broken links and special files, which removeRegularFile then leaves.
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& entry : work.entryList(everything)) {
        // isExportFile and isRestoreFile both own the lock file's name, so it has to be excepted
        // here.
        if (entry != kWorkFolderLock && ownsFile(entry))
            removeRegularFile(work.filePath(entry));
    }
}

void removeLockFile(const QString& folder)
{
    removeRegularFile(QDir(folder).filePath(kWorkFolderLock));
}

// ---- the record -------------------------------------------------------------------------

namespace {

QByteArray idText(const std::optional<FileId>& id)
{
    // Device 2049 and inode 131 become "2049 131"; no id becomes an empty text, which idFromText
    // reads back as none.
    return id ? QByteArray::number(quint64(id->dev)) + ' ' + QByteArray::number(quint64(id->ino)) : QByteArray();
}

std::optional<FileId> idFromText(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(' ');
    bool devRead = false;
    bool inoRead = false;
    // Tested before parts[1] is read: an empty text splits into a single part.
    if (parts.size() != 2)
        return std::nullopt;
    const FileId id{dev_t(parts[0].toULongLong(&devRead)), ino_t(parts[1].toULongLong(&inoRead))};
    return devRead && inoRead ? std::optional(id) : std::nullopt;
}

} // namespace

int writeRecord(const QString& folder, const Record& record)
{
    // Written under a name of its own, then renamed over the record: a kill
    // never leaves a record cut short.
    const QByteArray path = encoded(QDir(folder).filePath(kRecordName));
    const QByteArray next = path + ".new";
    // Four lines in a fixed order: file, its id, its folder's id, mark. A missing value still
    // takes its line, because readRecord finds each by position.
    const QByteArray text = record.file.toUtf8() + '\n' + idText(record.id) + '\n' + idText(record.folder) + '\n'
        + (record.mark ? QByteArray::number(*record.mark) : QByteArray()) + '\n';
    // O_TRUNC empties a ".new" that an earlier, interrupted write left behind.
    const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    qsizetype done = 0;
    int error = 0;
    while (error == 0 && done < text.size()) {
        // A write may take only part of the text, so the next one starts at done. After EINTR
        // neither done nor error changes, and the loop tries again.
        const ssize_t written = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (written > 0)
            done += written;
        else if (written < 0 && errno != EINTR)
            error = errno;
        else if (written == 0)
            error = EIO;
    }
    // close can report a write that failed late, so it is checked before the rename; an earlier
    // error is the one kept.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(next.constData(), path.constData()) != 0)
        error = errno;
    // The record that was there before is still whole, and only the new text is dropped.
    if (error != 0)
        ::unlink(next.constData());
    return error;
}

std::optional<Record> readRecord(const QString& folder)
{
    QFile file(QDir(folder).filePath(kRecordName));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    Record record;
    // value() gives an empty text for a line that is not there, so a short record reads as one
    // with missing values rather than failing.
    record.file = QString::fromUtf8(lines.value(0));
    if (record.file.isEmpty() || !QFileInfo(record.file).isAbsolute())
        return std::nullopt;
    record.id = idFromText(lines.value(1));
    record.folder = idFromText(lines.value(2));
    bool markRead = false;
    const Mark mark = lines.value(3).toUInt(&markRead);
    // 0 stands for no mark, so such a record is judged by its id instead.
    if (markRead && mark != 0)
        record.mark = mark;
    return record;
}

bool settleRecordedFile(const QString& folder, const QString& what)
{
    // With no readable record there is no file to look for, and the folder need not be kept for
    // one.
    const std::optional<Record> record = readRecord(folder);
    if (!record)
        return true;
    const QFileInfo named(record->file);
    const QString name = named.fileName();
    const HeldFolder there(named.absolutePath());
    const auto lookAgain = [&what, &record](const QString& why) {
        qCDebug(lcBackup).noquote()
            << QStringLiteral("%1: %2 %3, looked for again at the next start").arg(what, record->file, why);
        return false;
    };
    if (!there.isOpen()) {
        // The folder is not there (a disk away whose mount point went with
        // it): the file may be on that disk still.
        return lookAgain(QStringLiteral("cannot be looked for now (%1)").arg(systemWords(there.error())));
    }
    // The folder it was made in, by its numbers: a disk that came back
    // under others (another port or loop device, FAT, btrfs) is not known
    // by them, but its file is known by its mark.
    const bool madeHere = !record->folder || *record->folder == there.id();
    const MarkSeen seen = markOf(there.fd(), name);
    // ENOENT is an answer, that nothing is at the name; other errors leave it unknown whether the
    // file is there.
    if (seen.error != 0 && seen.error != ENOENT)
        return lookAgain(QStringLiteral("cannot be read now (%1)").arg(systemWords(seen.error)));
    const bool present = seen.error == 0;
    bool ours = false;
    if (present) {
        // The mark decides alone when the record has one. Without it the id must match, and with
        // neither only an empty regular file is taken as the backup's.
        if (record->mark)
            ours = isMarkedBy(seen, *record->mark);
        else
            ours = seen.regular && (record->id ? *record->id == seen.id : seen.empty);
    }
    if (ours) {
        // Passing the id just seen guards the time between the look and the removal: if another
        // file takes the name meanwhile, the result is ESTALE and the record is kept.
        if (removeMadeFile(there, name, seen.id, record->mark) != 0)
            return lookAgain(QStringLiteral("could not be removed"));
        qCDebug(lcBackup).noquote() << QStringLiteral("%1: removed %2").arg(what, record->file);
        return true;
    }
    // The backup's journal beside whatever is at its name now, or at none.
    if (removeMadeFile(there, name, std::nullopt, record->mark) != 0)
        return lookAgain(QStringLiteral("left a journal that could not be removed"));
    if (present) {
        // Another file at that name: the user's where the file was made,
        // maybe another disk's where the folder is not the one it was made in.
        if (!madeHere)
            return lookAgain(QStringLiteral("is not the file a backup made, in a folder that may be another"));
        qCDebug(lcBackup).noquote()
            << QStringLiteral("%1: %2 is not the file a backup made, left alone").arg(what, record->file);
    } else if (!madeHere) {
        // Gone from a folder that may be another: gone for good only when
        // it took the target's name there (the target holds its mark).
        const QString target = name.mid(1, name.size() - 8);
        // The target's name is the part name without its leading dot and its last seven
        // characters: ".shop.db.aB3xY9" has 15, and mid(1, 7) gives "shop.db".
        const MarkSeen atTarget = markOf(there.fd(), target);
        // The cut above is made blindly, so isPartName confirms that the name really had that
        // form. The mark is required, as a rename proves nothing without it.
        const bool tookItsName = record->mark && isPartName(name, target) && atTarget.error == 0 && atTarget.regular
            && atTarget.mark == record->mark;
        if (!tookItsName)
            return lookAgain(QStringLiteral("is not in a folder that may be another"));
    }
    return true;
}

int removeMadeFile(const HeldFolder& folder, const QString& name, std::optional<FileId> id, std::optional<Mark> mark)
{
    // Each side file is known first, then they go, then the file: the
    // file's own journal or log is told by the file itself while it is
    // there; the backup's journal is also told by the mark its first page
    // held when the copy began, whatever is at the file's name now.
    QList<std::pair<QString, FileId>> made;
    for (const char* suffix : kSideSuffixes) {
        const QString side = name + QLatin1String(suffix);
        struct stat info { };
        if (folder.statOf(side, &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Without an id the file at the name is not the backup's, so it cannot vouch for a side
        // file.
        const bool own = id && isOwnSideFile(folder.fd(), side, suffix, name);
        // The mark is tested for first, so that a journal is not compared with a missing one.
        const bool marked =
            mark && qstrcmp(suffix, "-journal") == 0 && journalledApplicationId(folder.fd(), side) == mark;
        if (own || marked)
            made.append({side, FileId{info.st_dev, info.st_ino}});
    }
    for (const auto& [side, sideId] : std::as_const(made)) {
        // ESTALE means another file has taken the side file's name, and that one stays. Another
        // error stops before the main file goes, which leaves it there to identify its side files
        // at the next try.
        if (const int error = folder.removeFile(side, sideId); error != 0 && error != ESTALE)
            return error;
    }
    return id ? folder.removeFile(name, *id) : 0;
}

QString partName(const QString& targetName)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random;
    // The size less one leaves out the closing NUL: 62 letters and digits, picked by an index from
    // 0 to 61.
    for (int i = 0; i < 6; ++i)
        random += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]);
    // The name is eight characters longer than the target's. settleRecordedFile counts on that to
    // get the target back, and isPartName on the six characters, so the three change together.
    return QLatin1Char('.') + targetName + QLatin1Char('.') + random;
}

bool isPartName(const QString& fileName, const QString& targetName)
{
    // The target's name is escaped so that its dots match only dots. For "shop.db",
    // ".shop.db.aB3xY9-wal" matches and "shop.db.aB3xY9" does not.
    const QRegularExpression part(
        QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}(-journal|-wal|-shm)?$").arg(QRegularExpression::escape(targetName)));
    return part.match(fileName).hasMatch();
}

// ---- settling ----------------------------------------------------------------------------

QStringList settleFolders(const QString& parent, const std::function<bool(const QString&)>& isFolderName,
                          const OwnsFile& ownsFile, const std::function<bool(const QString& folder)>& settle,
                          const QString& what)
{
    QStringList removed;
    // An empty path would make QDir stand for the current directory, whose folders would then be
    // gone through.
    if (parent.isEmpty())
        return removed;
    const QDir parentDir(parent);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : parentDir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString folder = parentDir.filePath(name);
        // The listing also gives links that lead to folders, so these are sorted out here.
        if (!isFolderName(name) || QFileInfo(folder).isSymLink())
            continue;
        // A folder of the user's own that only looks like one: nothing in it
        // is touched.
        const QDir work(folder);
        bool ours = true;
        for (const QString& entry : work.entryList(everything)) {
            const QFileInfo info(work.filePath(entry));
            // isFile() follows a link to its target, hence the separate test for links. ownsFile
            // has to accept the lock file's name, or a folder holding one would count as the
            // user's.
            if (!ownsFile(entry) || !info.isFile() || info.isSymLink())
                ours = false;
        }
        if (!ours) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("%1: %2 holds files this program does not make there, left alone").arg(what, folder);
            continue;
        }
        // Work still running (a program on another shop, a second start on
        // this one) holds its folder: it is not ours to settle.
        {
            // Taking the lock creates the lock file where there was none; when settle says no, it
            // stays behind in the folder.
            const WorkFolderLock lock(folder);
            if (!lock.isHeld() || !settle(folder))
                continue;
            // Comes after settle, which may still need a file in the folder, such as the record.
            removeOwnFiles(folder, ownsFile);
        }
        removeLockFile(folder);
        if (parentDir.rmdir(name))
            removed << folder;
        else
            qCDebug(lcBackup).noquote() << QStringLiteral("%1: %2 could not be removed").arg(what, folder);
    }
    return removed;
}

// ---- the export's work folders --------------------------------------------------------------

QString workRoot()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("backup-work"));
}

QString exportFolderPattern()
{
    // QTemporaryDir fills in the X's but makes only this last folder, so the work root must exist
    // before the pattern is used.
    return QDir(workRoot()).filePath(QStringLiteral("copy-XXXXXX"));
}

bool isExportFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^copy-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

bool isCopyUnderWay(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^qt_temp\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

bool isExportFile(const QString& name)
{
    // settleFolders leaves a folder alone for one name not accepted here, so a new kind of file in
    // the export's folder must be added. The ".new" is what a killed writeRecord leaves.
    return name == kWorkFolderLock || isCopyUnderWay(name) || name == kRecordName
        || name == kRecordName + QStringLiteral(".new") || isFileOrSideOf(name, kBackupFileName)
        || isFileOrSideOf(name, kCheckCopyName) || isFileOrSideOf(name, kCheckName);
}

} // namespace mervato::backup

namespace mervato::restore {

namespace {
// isWorkFolder spells this text out in its own expression, so the two must change together.
const QString kWorkFolderMark = QStringLiteral(".restore-");
} // namespace

QString downloadName(const QString& databasePath)
{
    return QFileInfo(databasePath).fileName() + QStringLiteral(".gdrive_temp");
}

QString workFolderTemplate(const QString& databasePath)
{
    // "/data/shop.db" gives "/data/.shop.db.restore-XXXXXX".
    const QFileInfo database(databasePath);
    return database.absoluteDir().filePath(QLatin1Char('.') + database.fileName() + kWorkFolderMark
                                           + QStringLiteral("XXXXXX"));
}

QString makeWorkFolder(const QString& databasePath)
{
    QTemporaryDir folder(workFolderTemplate(databasePath));
    if (!folder.isValid())
        return QString();
    // The folder outlives this call with no lock on it, and its removal falls to the caller.
    folder.setAutoRemove(false);
    return folder.path();
}

std::unique_ptr<backup::WorkFolder> makeHeldWorkFolder(const QString& databasePath)
{
    // Held by value in the function below, which the WorkFolder keeps and calls from its
    // destructor, long after this call has returned.
    const QString database = QFileInfo(databasePath).absoluteFilePath();
    return backup::WorkFolder::make(workFolderTemplate(databasePath),
                                    [database](const QString& name) { return isRestoreFile(name, database); });
}

bool isWorkFolder(const QString& folder)
{
    // Accepts the folder of whatever database, as only the form of the name is tested.
    static const QRegularExpression name(QStringLiteral("^\\..+\\.restore-[A-Za-z0-9]{6}$"));
    return name.match(QFileInfo(folder).fileName()).hasMatch();
}

bool isRestoreFile(const QString& name, const QString& databasePath)
{
    if (name == kWorkFolderLock || name == downloadName(databasePath) || backup::isCopyUnderWay(name))
        return true;
    // Each of the three may have SQLite's files beside it, or be there under the hidden name it
    // has until it is finished.
    for (const QString& own : {kCopyName, kStagedName, kSafetyName}) {
        if (backup::isFileOrSideOf(name, own) || backup::isPartName(name, own))
            return true;
    }
    return false;
}

void removeWorkFile(const QString& path)
{
    QFile::remove(path);
    const QString folder = QFileInfo(path).absolutePath();
    // The name is tested first, so that a file lying elsewhere, such as beside the database, does
    // not cost its folder when it was the last one there.
    if (isWorkFolder(folder))
        QDir().rmdir(folder);
}

} // namespace mervato::restore
