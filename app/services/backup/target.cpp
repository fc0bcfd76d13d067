#include "services/backup/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace mervato::backup {

std::optional<Result> refusedTarget(const QString& shopPath, const QString& target)
{
    const QFileInfo shopInfo(shopPath);
    const QFileInfo targetInfo(target);
    QList<FileId> shop;
    if (const std::optional<FileId> own = idOf(shopInfo.absoluteFilePath()))
        shop << *own;
    for (const char* suffix : kSideSuffixes) {
        if (const std::optional<FileId> side = idOf(shopInfo.absoluteFilePath() + QLatin1String(suffix)))
            shop << *side;
    }
    struct stat st { };
    if (const std::optional<FileId> there = idOf(target, &st)) {
        if (shop.contains(*there))
            return Result::failed(Result::Kind::LiveShop, QStringLiteral("%1 is the shop's own file").arg(target));
        if (!S_ISREG(st.st_mode))
            return Result::failed(Result::Kind::NotAFile, QStringLiteral("%1 is not a regular file").arg(target), 0,
                                  S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    // The journal or log the shop will have beside it, by name.
    const std::optional<FileId> shopFolder = idOf(shopInfo.absolutePath());
    if (shopFolder && idOf(targetInfo.absolutePath()) == shopFolder) {
        for (const char* suffix : kSideSuffixes) {
            if (targetInfo.fileName() == shopInfo.fileName() + QLatin1String(suffix))
                return Result::failed(Result::Kind::LiveShop,
                                      QStringLiteral("%1 is a file SQLite keeps beside the shop's").arg(target));
        }
    }
    return std::nullopt;
}

// ---- where the backup file is made ----------------------------------------------

std::unique_ptr<Place> Place::make(const QString& target, Result* failure)
{
    std::unique_ptr<Place> place(new Place());
    place->m_target = target;
    const QFileInfo targetInfo(target);
    const QString targetFolder = targetInfo.absolutePath();
    // A folder that is not there, or that cannot take the new name, fails
    // now rather than after the copy.
    if (::access(encoded(targetFolder).constData(), W_OK | X_OK) != 0) {
        const int error = errno;
        *failure = Result::failed(Result::Kind::NotWritten,
                                  QStringLiteral("%1: %2").arg(targetFolder, systemWords(error)), 0, error);
        return nullptr;
    }
    const QString root = workRoot();
    if (!root.isEmpty() && QDir().mkpath(root)) {
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        place->m_folder = WorkFolder::make(exportFolderPattern(), isExportFile);
    }
    // The application's folder cannot be used: the system's temporary
    // folder, which nothing settles at the next start.
    if (!place->m_folder)
        place->m_folder =
            WorkFolder::make(QDir(QDir::tempPath()).filePath(QStringLiteral("mervato-copy-XXXXXX")), isExportFile);
    if (!place->m_folder) {
        *failure = Result::failed(Result::Kind::NotWritten, QStringLiteral("no work folder could be made"), 0, EACCES);
        return nullptr;
    }
    if (const int error = place->makeFile(targetFolder, targetInfo.fileName())) {
        *failure =
            Result::failed(Result::Kind::NotWritten,
                           QStringLiteral("the backup's file could not be made: %1").arg(systemWords(error)), 0, error);
        return nullptr;
    }
    return place;
}

int Place::makeFile(const QString& targetFolder, const QString& targetName)
{
    struct stat work { };
    struct stat there { };
    if (::stat(encoded(m_folder->path()).constData(), &work) != 0)
        return errno;
    if (::stat(encoded(targetFolder).constData(), &there) != 0)
        return errno;
    if (work.st_dev == there.st_dev) {
        // On the target's file system: one rename gives it the target's
        // name, and nothing is made where the user keeps files.
        m_file = m_folder->filePath(kBackupFileName);
        return makeEmptyFile(m_file);
    }
    // Another file system: the backup file is made beside the target, under
    // a name of its own, named in the record first so that the next start
    // finds it whenever this one is cut short.
    m_beside = true;
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_file = QDir(targetFolder).filePath(partName(targetName));
        if (!writeRecord(m_folder->path(), Record{m_file, std::nullopt}))
            return EIO;
        FileId id;
        const int error = makeEmptyFile(m_file, &id);
        if (error == EEXIST)
            continue;
        if (error != 0) {
            QFile::remove(m_folder->filePath(kRecordName));
            m_file.clear();
            return error;
        }
        writeRecord(m_folder->path(), Record{m_file, id});
        return 0;
    }
    QFile::remove(m_folder->filePath(kRecordName));
    m_file.clear();
    return EEXIST;
}

Place::~Place()
{
    if (!m_file.isEmpty())
        removeWithSideFiles(m_file);
    if (m_folder)
        removeWithSideFiles(checkFile());
}

std::optional<Result> Place::takeTargetName(const QString& shopPath)
{
    if (const std::optional<Result> refused = refusedTarget(shopPath, m_target))
        return refused;
    // A journal or log of the file the target was would be played into the
    // new one when it opens: they go first, so that the new file never
    // stands beside them (a kill between the two leaves the old file alone).
    for (const char* suffix : kSideSuffixes) {
        const QByteArray side = encoded(m_target + QLatin1String(suffix));
        struct stat sideInfo { };
        if (::lstat(side.constData(), &sideInfo) != 0)
            continue;
        if (::unlink(side.constData()) != 0) {
            const int error = errno;
            return Result::failed(Result::Kind::NotWritten,
                                  QStringLiteral("%1%2: %3").arg(m_target, QLatin1String(suffix), systemWords(error)),
                                  0, error);
        }
    }
    if (std::rename(encoded(m_file).constData(), encoded(m_target).constData()) != 0) {
        const int error = errno;
        return Result::failed(Result::Kind::NotWritten, systemWords(error), 0, error);
    }
    m_file.clear(); // it is the target now
    syncFolder(QFileInfo(m_target).absolutePath());
    return std::nullopt;
}

} // namespace mervato::backup
