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
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

WorkFolderLock::~WorkFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// ---- the folder -----------------------------------------------------------------------

std::unique_ptr<WorkFolder> WorkFolder::make(const QString& pattern, OwnsFile ownsFile)
{
    QTemporaryDir made(pattern);
    if (!made.isValid())
        return nullptr;
    made.setAutoRemove(false);
    std::unique_ptr<WorkFolder> folder(new WorkFolder());
    folder->m_path = made.path();
    folder->m_ownsFile = std::move(ownsFile);
    folder->m_lock = std::make_unique<WorkFolderLock>(folder->m_path);
    if (!folder->m_lock->isHeld()) {
        folder->m_lock.reset();
        QFile::remove(folder->filePath(kWorkFolderLock));
        QDir().rmdir(folder->m_path);
        return nullptr;
    }
    return folder;
}

WorkFolder::~WorkFolder()
{
    if (m_kept)
        return;
    removeOwnFiles(m_path, [this](const QString& name) { return name != kWorkFolderLock && m_ownsFile(name); });
    QFile::remove(filePath(kWorkFolderLock));
    m_lock.reset();
    QDir().rmdir(m_path);
}

void removeOwnFiles(const QString& folder, const OwnsFile& ownsFile)
{
    const QDir work(folder);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    QStringList entries = work.entryList(everything);
    // The lock last: while it is there the folder is still a work folder.
    if (entries.removeAll(kWorkFolderLock) > 0 && ownsFile(kWorkFolderLock))
        entries << kWorkFolderLock;
    for (const QString& entry : std::as_const(entries)) {
        const QString path = work.filePath(entry);
        struct stat st { };
        if (ownsFile(entry) && ::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
            QFile::remove(path);
    }
}

// ---- a folder held by a descriptor ---------------------------------------------------

HeldFolder::HeldFolder(const QString& path)
    : m_path(path)
{
    const QByteArray encodedPath = encoded(path);
    // Read access syncs its entries; a folder the user may only write to
    // and enter is held all the same.
    m_fd = ::open(encodedPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0 && errno == EACCES)
        m_fd = ::open(encodedPath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        return;
    }
    if (::fstat(m_fd, &m_info) != 0) {
        m_error = errno;
        ::close(m_fd);
        m_fd = -1;
    }
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int HeldFolder::stillAtItsPath() const
{
    struct stat now { };
    if (::stat(encoded(m_path).constData(), &now) != 0)
        return errno;
    return FileId{now.st_dev, now.st_ino} == id() ? 0 : ESTALE;
}

int HeldFolder::statOf(const QString& name, struct stat* info) const
{
    return ::fstatat(m_fd, encoded(name).constData(), info, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int HeldFolder::removeFile(const QString& name, std::optional<FileId> id) const
{
    struct stat st { };
    if (const int error = statOf(name, &st))
        return error == ENOENT ? 0 : error;
    if (id ? FileId{st.st_dev, st.st_ino} != *id : !S_ISREG(st.st_mode))
        return ESTALE;
    if (::unlinkat(m_fd, encoded(name).constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

void HeldFolder::sync() const
{
    if (::fsync(m_fd) != 0 && errno == EBADF)
        syncFolder(m_path); // held for its path alone (no right to read it)
}

// ---- the record -------------------------------------------------------------------------

namespace {

QByteArray idText(const std::optional<FileId>& id)
{
    return id ? QByteArray::number(quint64(id->dev)) + ' ' + QByteArray::number(quint64(id->ino)) : QByteArray();
}

std::optional<FileId> idFromText(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split(' ');
    bool devRead = false;
    bool inoRead = false;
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
    const QByteArray text = record.file.toUtf8() + '\n' + idText(record.id) + '\n' + idText(record.folder) + '\n';
    const int fd = ::open(next.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    qsizetype done = 0;
    int error = 0;
    while (error == 0 && done < text.size()) {
        const ssize_t written = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (written > 0)
            done += written;
        else if (written < 0 && errno != EINTR)
            error = errno;
        else if (written == 0)
            error = EIO;
    }
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(next.constData(), path.constData()) != 0)
        error = errno;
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
    record.file = QString::fromUtf8(lines.value(0));
    if (record.file.isEmpty() || !QFileInfo(record.file).isAbsolute())
        return std::nullopt;
    record.id = idFromText(lines.value(1));
    record.folder = idFromText(lines.value(2));
    return record;
}

bool settleRecordedFile(const QString& folder, const QString& what)
{
    const std::optional<Record> record = readRecord(folder);
    if (!record)
        return true;
    const QFileInfo named(record->file);
    const QString name = named.fileName();
    const HeldFolder there(named.absolutePath());
    if (!there.isOpen()) {
        // The folder is not there (a disk away whose mount point went with
        // it): the file may be on that disk still.
        qCDebug(lcBackup).noquote() << QStringLiteral(
                                           "%1: the folder of %2 cannot be opened now (%3), looked for again "
                                           "at the next start")
                                           .arg(what, record->file, systemWords(there.error()));
        return false;
    }
    if (record->folder && *record->folder != there.id()) {
        // Another folder stands at that path now (the mount point of a disk
        // that is away, or another disk mounted there).
        qCDebug(lcBackup).noquote()
            << QStringLiteral("%1: the folder of %2 is not the one it was made in now, looked for again at the next "
                              "start")
                   .arg(what, record->file);
        return false;
    }
    struct stat st { };
    bool ours = false;
    if (const int error = there.statOf(name, &st)) {
        if (error != ENOENT)
            return false;
    } else {
        ours = S_ISREG(st.st_mode) && (record->id ? *record->id == FileId{st.st_dev, st.st_ino} : st.st_size == 0);
        if (ours) {
            if (there.removeFile(name, FileId{st.st_dev, st.st_ino}) != 0)
                return false;
            qCDebug(lcBackup).noquote() << QStringLiteral("%1: removed %2").arg(what, record->file);
        } else {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("%1: %2 is not the file a backup made, left alone").arg(what, record->file);
        }
    }
    // SQLite's files the backup left beside it go, but a journal or log
    // that is the own of a file found there in its place.
    for (const char* suffix : kSideSuffixes) {
        const QString side = name + QLatin1String(suffix);
        struct stat sideInfo { };
        if (there.statOf(side, &sideInfo) != 0 || !S_ISREG(sideInfo.st_mode))
            continue;
        if (!ours && isOwnSideFile(there.filePath(side), suffix, record->file))
            continue;
        if (there.removeFile(side, FileId{sideInfo.st_dev, sideInfo.st_ino}) != 0)
            return false;
    }
    return true;
}

QString partName(const QString& targetName)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString random;
    for (int i = 0; i < 6; ++i)
        random += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]);
    return QLatin1Char('.') + targetName + QLatin1Char('.') + random;
}

bool isPartName(const QString& fileName, const QString& targetName)
{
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
    if (parent.isEmpty())
        return removed;
    const QDir parentDir(parent);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : parentDir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString folder = parentDir.filePath(name);
        if (!isFolderName(name) || QFileInfo(folder).isSymLink())
            continue;
        // A folder of the user's own that only looks like one: nothing in it
        // is touched.
        const QDir work(folder);
        bool ours = true;
        for (const QString& entry : work.entryList(everything)) {
            const QFileInfo info(work.filePath(entry));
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
        const WorkFolderLock lock(folder);
        if (!lock.isHeld())
            continue;
        if (!settle(folder))
            continue;
        removeOwnFiles(folder, ownsFile);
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
    return QDir(workRoot()).filePath(QStringLiteral("copy-XXXXXX"));
}

bool isExportFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^copy-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

bool isExportFile(const QString& name)
{
    return name == kWorkFolderLock || name == kRecordName || name == kRecordName + QStringLiteral(".new")
        || isFileOrSideOf(name, kBackupFileName) || isFileOrSideOf(name, kCheckCopyName)
        || isFileOrSideOf(name, kCheckName);
}

} // namespace mervato::backup

namespace mervato::restore {

namespace {
const QString kWorkFolderMark = QStringLiteral(".restore-");
} // namespace

QString downloadName(const QString& databasePath)
{
    return QFileInfo(databasePath).fileName() + QStringLiteral(".gdrive_temp");
}

QString workFolderTemplate(const QString& databasePath)
{
    const QFileInfo database(databasePath);
    return database.absoluteDir().filePath(QLatin1Char('.') + database.fileName() + kWorkFolderMark
                                           + QStringLiteral("XXXXXX"));
}

QString makeWorkFolder(const QString& databasePath)
{
    QTemporaryDir folder(workFolderTemplate(databasePath));
    if (!folder.isValid())
        return QString();
    folder.setAutoRemove(false);
    return folder.path();
}

std::unique_ptr<backup::WorkFolder> makeHeldWorkFolder(const QString& databasePath)
{
    const QString database = QFileInfo(databasePath).absoluteFilePath();
    return backup::WorkFolder::make(workFolderTemplate(databasePath),
                                    [database](const QString& name) { return isRestoreFile(name, database); });
}

bool isWorkFolder(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^\\..+\\.restore-[A-Za-z0-9]{6}$"));
    return name.match(QFileInfo(folder).fileName()).hasMatch();
}

bool isRestoreFile(const QString& name, const QString& databasePath)
{
    if (name == kWorkFolderLock || name == downloadName(databasePath))
        return true;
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
    if (isWorkFolder(folder))
        QDir().rmdir(folder);
}

} // namespace mervato::restore
