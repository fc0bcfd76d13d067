#include "services/backup/target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace mervato::backup {

std::optional<Result> refusedTarget(const QString& shopPath, const QString& target)
{
    const QFileInfo shopInfo(shopPath);
    const QFileInfo targetInfo(target);
    QList<FileId> sides;
    for (const char* suffix : kSideSuffixes) {
        if (const std::optional<FileId> side = idOf(shopInfo.absoluteFilePath() + QLatin1String(suffix)))
            sides << *side;
    }
    struct stat st { };
    if (const std::optional<FileId> there = idOf(target, &st)) {
        if (idOf(shopInfo.absoluteFilePath()) == there)
            return Result::failed(Result::Kind::LiveShop, QStringLiteral("%1 is the shop's own file").arg(target));
        if (sides.contains(*there))
            return Result::failed(Result::Kind::ShopSideFile,
                                  QStringLiteral("%1 is a file SQLite keeps beside the shop's").arg(target));
        if (!S_ISREG(st.st_mode))
            return Result::failed(Result::Kind::NotAFile, QStringLiteral("%1 is not a regular file").arg(target), 0,
                                  S_ISDIR(st.st_mode) ? EISDIR : 0);
    }
    // The journal or log the shop will have beside it, by name.
    const std::optional<FileId> shopFolder = idOf(shopInfo.absolutePath());
    if (shopFolder && idOf(targetInfo.absolutePath()) == shopFolder) {
        for (const char* suffix : kSideSuffixes) {
            if (targetInfo.fileName() == shopInfo.fileName() + QLatin1String(suffix))
                return Result::failed(Result::Kind::ShopSideFile,
                                      QStringLiteral("%1 is a file SQLite keeps beside the shop's").arg(target));
        }
    }
    return std::nullopt;
}

// ---- where the backup file is made ----------------------------------------------

std::unique_ptr<Place> Place::make(const QString& target, Result* failure, std::function<void(FileStep)> afterStep)
{
    std::unique_ptr<Place> place(new Place());
    place->m_target = target;
    place->m_afterStep = std::move(afterStep);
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
    // The backup's file is made beside the target under a name of its own,
    // named in the record first so that the next start finds it however
    // this one is cut short. When one rename then takes it into the work
    // folder, the pages are copied into it there (nothing lies where the
    // user keeps files meanwhile), and a rename brings it back. Where no
    // rename goes (another disk, or two mounts of one disk: a bind mount,
    // which the device number does not tell), it stays beside the target.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString beside = QDir(targetFolder).filePath(partName(targetName));
        if (!writeRecord(m_folder->path(), Record{beside, std::nullopt}))
            return EIO;
        FileId id;
        const int error = makeEmptyFile(beside, &id);
        if (error == EEXIST)
            continue;
        if (error != 0) {
            QFile::remove(m_folder->filePath(kRecordName));
            return error;
        }
        m_file = beside;
        m_beside = true;
        writeRecord(m_folder->path(), Record{beside, id});
        const QString inFolder = m_folder->filePath(kBackupFileName);
        if (std::rename(encoded(beside).constData(), encoded(inFolder).constData()) == 0) {
            m_file = inFolder;
            m_beside = false;
            QFile::remove(m_folder->filePath(kRecordName));
        }
        return 0;
    }
    QFile::remove(m_folder->filePath(kRecordName));
    return EEXIST;
}

Place::~Place()
{
    if (!m_file.isEmpty())
        removeWithSideFiles(m_file);
    if (m_folder)
        removeWithSideFiles(checkFile());
}

void Place::stepDone(FileStep step) const
{
    if (m_afterStep)
        m_afterStep(step);
}

int Place::moveBesideTarget()
{
    if (m_beside)
        return 0;
    const QFileInfo target(m_target);
    FileId id;
    if (const std::optional<FileId> own = idOf(m_file))
        id = *own;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString beside = target.absoluteDir().filePath(partName(target.fileName()));
        if (QFileInfo::exists(beside) || QFileInfo(beside).isSymLink())
            continue;
        if (!writeRecord(m_folder->path(), Record{beside, id}))
            return EIO;
        if (std::rename(encoded(m_file).constData(), encoded(beside).constData()) == 0) {
            m_file = beside;
            m_beside = true;
            return 0;
        }
        if (errno != EXDEV)
            return errno;
        // No rename goes there after all: the file is copied beside the
        // target, as for another disk.
        return copyBesideTarget(beside);
    }
    return EEXIST;
}

int Place::copyBesideTarget(const QString& beside)
{
    if (!writeRecord(m_folder->path(), Record{beside, std::nullopt}))
        return EIO;
    FileId id;
    if (const int error = makeEmptyFile(beside, &id))
        return error;
    writeRecord(m_folder->path(), Record{beside, id});
    QFile in(m_file);
    QFile out(beside);
    int error = 0;
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = errno ? errno : EIO;
    } else {
        QByteArray chunk;
        while (error == 0 && !(chunk = in.read(1 << 20)).isEmpty()) {
            if (out.write(chunk) != chunk.size())
                error = errno ? errno : EIO;
        }
        if (error == 0 && (in.error() != QFileDevice::NoError || !out.flush()))
            error = errno ? errno : EIO;
        if (error == 0)
            error = syncFile(out.handle());
    }
    out.close();
    if (error != 0) {
        QFile::remove(beside);
        return error;
    }
    removeWithSideFiles(m_file);
    m_file = beside;
    m_beside = true;
    return 0;
}

std::optional<Result> Place::takeTargetName(const QString& shopPath)
{
    if (const std::optional<Result> refused = refusedTarget(shopPath, m_target))
        return refused;
    // The backup's pages were written without waiting for the disk: they
    // are on it before the file takes any name the user sees.
    if (const int error = syncFile(m_file))
        return Result::failed(Result::Kind::NotWritten, systemWords(error), 0, error);
    // Beside the target first: from there a rename within one folder gives
    // it the target's name, and nothing of the old target is touched until
    // that rename is sure to go.
    if (const int error = moveBesideTarget())
        return Result::failed(Result::Kind::NotWritten, systemWords(error), 0, error);
    stepDone(FileStep::Beside);
    // Side files beside the target that are no database's there would be
    // played into whatever opens under its name: they go now, just before
    // that rename. The target's own journal or log is played into it by
    // SQLite first, so that the old file stands whole alone at every moment
    // until the new one takes its name.
    bool ownSideFiles = false;
    for (const char* suffix : kReadSideSuffixes) {
        const QString side = m_target + QLatin1String(suffix);
        if (QFileInfo(side).isFile() && isOwnSideFile(side, suffix, m_target))
            ownSideFiles = true;
    }
    if (const std::optional<Result> failed =
            removeSideFilesOf(m_target, ownSideFiles ? OwnOnes::Keep : OwnOnes::Remove))
        return failed;
    if (ownSideFiles) {
        if (const std::optional<Result> failed = settleOldTarget())
            return failed;
        stepDone(FileStep::OldSettled);
        if (const std::optional<Result> failed = removeSideFilesOf(m_target, OwnOnes::Remove))
            return failed;
    }
    stepDone(FileStep::SideFilesRemoved);
    if (std::rename(encoded(m_file).constData(), encoded(m_target).constData()) != 0) {
        const int error = errno;
        return Result::failed(Result::Kind::NotWritten, systemWords(error), 0, error);
    }
    m_file.clear(); // it is the target now
    QFile::remove(m_folder->filePath(kRecordName));
    stepDone(FileStep::Renamed);
    syncFolder(QFileInfo(m_target).absolutePath());
    return std::nullopt;
}

std::optional<Result> Place::removeSideFilesOf(const QString& file, OwnOnes own)
{
    for (const char* suffix : kSideSuffixes) {
        const QString side = file + QLatin1String(suffix);
        const QByteArray sidePath = encoded(side);
        struct stat sideInfo { };
        if (::lstat(sidePath.constData(), &sideInfo) != 0)
            continue;
        if (own == OwnOnes::Keep && S_ISREG(sideInfo.st_mode) && isOwnSideFile(side, suffix, file))
            continue;
        if (::unlink(sidePath.constData()) != 0) {
            const int error = errno;
            return Result::failed(Result::Kind::NotWritten, QStringLiteral("%1: %2").arg(side, systemWords(error)), 0,
                                  error);
        }
    }
    return std::nullopt;
}

std::optional<Result> Place::settleOldTarget()
{
    // A hot journal is rolled back when the file is first read; a log is
    // checkpointed into the file and removed, with its index, when the file
    // leaves write-ahead-log mode. SQLite keeps the file whole through both,
    // however they are cut short.
    try {
        SQLite::Database old(encoded(m_target).toStdString(), SQLite::OPEN_READWRITE);
        old.execAndGet("SELECT count(*) FROM sqlite_master");
        old.exec("PRAGMA journal_mode = DELETE");
    } catch (const SQLite::Exception& e) {
        return Result::failed(Result::Kind::NotWritten,
                              QStringLiteral("the file at the target could not take in its own journal or log: %1")
                                  .arg(QString::fromUtf8(e.what())),
                              e.getErrorCode());
    }
    return std::nullopt;
}

} // namespace mervato::backup
