#include "services/shop_snapshot.h"

#include "core/utils/log_categories.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mervato::shopbackup {

namespace {

using restore::removeWithSideFiles;

const char* const kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// In a work folder: the lock its backup holds while it runs, the picture
// when it is made there, the file the restore's check writes, and the
// record naming a picture made beside the target instead.
const QString kPictureName = QStringLiteral("backup.db");
const QString kCheckName = QStringLiteral("check.db");
const QString kRecordName = QStringLiteral("elsewhere");
const QString kWorkFolderPrefix = QStringLiteral("copy-");

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// The file `path` leads to (through links); none when nothing is there.
std::optional<FileId> idOf(const QString& path, struct stat* info = nullptr)
{
    struct stat st { };
    if (::stat(encoded(path).constData(), &st) != 0)
        return std::nullopt;
    if (info)
        *info = st;
    return FileId{st.st_dev, st.st_ino};
}

Result failure(Result::Kind kind, const QString& reason, int sqliteCode = 0, int systemError = 0)
{
    Result r;
    r.kind = kind;
    r.reason = reason;
    r.sqliteCode = sqliteCode;
    r.systemError = systemError;
    return r;
}

// Why a backup may not replace what stands at `target`: one of the files
// in `shop` (the shop's own, by any path or link), or anything that is not
// a regular file. None when nothing stands there, or a regular file of
// another's.
std::optional<Result> refusedTarget(const QString& target, const QList<FileId>& shop)
{
    struct stat st { };
    const std::optional<FileId> there = idOf(target, &st);
    if (!there)
        return std::nullopt;
    if (shop.contains(*there))
        return failure(Result::Kind::LiveShop, QStringLiteral("%1 is the shop's own file").arg(target));
    if (!S_ISREG(st.st_mode))
        return failure(Result::Kind::NotAFile, QStringLiteral("%1 is not a regular file").arg(target), 0,
                       S_ISDIR(st.st_mode) ? EISDIR : 0);
    return std::nullopt;
}

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString errorOf(sqlite3* db)
{
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

bool isUnreadable(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool isBusy(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// The first row of `sql` on `db` as text ("" when there is none).
QString firstText(sqlite3* db, const char* sql, int* code)
{
    sqlite3_stmt* st = nullptr;
    *code = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    QString text;
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(st);
        if (*code == SQLITE_ROW) {
            text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            *code = SQLITE_OK;
        } else if (*code == SQLITE_DONE) {
            *code = SQLITE_OK;
        }
    }
    sqlite3_finalize(st);
    return text;
}

QString randomLetters(int count)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString text;
    for (int i = 0; i < count; ++i)
        text += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof(letters) - 1))]);
    return text;
}

// A new empty file at `path`, made by this call alone; the error number
// when it could not be made.
int makeEmptyFile(const QString& path, FileId* id = nullptr)
{
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    struct stat st { };
    if (id && ::fstat(fd, &st) == 0)
        *id = FileId{st.st_dev, st.st_ino};
    ::close(fd);
    return 0;
}

bool writeRecord(const QString& path, const QString& part, const std::optional<FileId>& id)
{
    QFile record(path);
    if (!record.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray text = part.toUtf8() + '\n';
    if (id)
        text += QByteArray::number(quint64(id->dev)) + ' ' + QByteArray::number(quint64(id->ino)) + '\n';
    return record.write(text) == text.size() && record.flush();
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Whether `name`, in a work folder, is a file a backup makes there.
bool isWorkFile(const QString& name)
{
    if (name == restore::kWorkFolderLock || name == kRecordName)
        return true;
    for (const QString& own : {kPictureName, kCheckName}) {
        if (name == own)
            return true;
        for (const char* suffix : kSideSuffixes) {
            if (name == own + QLatin1String(suffix))
                return true;
        }
    }
    return false;
}

bool isWorkFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^copy-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// Why the disk under `folder` cannot take `needed` more bytes (an error
// number), or 0.
int roomError(const QString& folder, qint64 needed)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid())
        return 0;
    if (storage.isReadOnly())
        return EROFS;
    if (storage.bytesAvailable() < needed)
        return ENOSPC;
    return 0;
}

} // namespace

// ---- where a picture is made --------------------------------------------------

struct Copy::Place {
    QString folder; // the work folder
    QString picture; // the picture's file
    bool beside = false; // the picture is beside the target (named in the record)
    std::unique_ptr<restore::WorkFolderLock> lock;
    std::unique_ptr<QTemporaryDir> temporary; // when the work root cannot be used

    QString check() const { return QDir(folder).filePath(kCheckName); }
    QString record() const { return QDir(folder).filePath(kRecordName); }

    // A new work folder and the picture's empty file; 0, or the error number
    // of what could not be made.
    int make(const QString& targetFolder, const QString& targetName)
    {
        const QString root = workRoot();
        if (!root.isEmpty() && QDir().mkpath(root)) {
            QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QTemporaryDir made(QDir(root).filePath(kWorkFolderPrefix + QStringLiteral("XXXXXX")));
            if (made.isValid()) {
                made.setAutoRemove(false);
                folder = made.path();
                lock = std::make_unique<restore::WorkFolderLock>(folder);
                if (!lock->isHeld()) {
                    lock.reset();
                    QDir().rmdir(folder);
                    folder.clear();
                }
            }
        }
        if (folder.isEmpty()) {
            // The application's folder cannot be used: the system's
            // temporary folder, which nothing settles at the next start.
            temporary = std::make_unique<QTemporaryDir>();
            if (!temporary->isValid())
                return EACCES;
            folder = temporary->path();
        }
        struct stat work { };
        struct stat there { };
        if (::stat(encoded(folder).constData(), &work) != 0)
            return errno;
        if (::stat(encoded(targetFolder).constData(), &there) != 0)
            return errno;
        if (work.st_dev == there.st_dev) {
            // On the target's file system: one rename gives it the target's
            // name, and nothing is made where the user keeps files.
            picture = QDir(folder).filePath(kPictureName);
            return makeEmptyFile(picture);
        }
        // Another file system: the picture is made beside the target, under
        // a name of its own, named in the record first so that the next
        // start finds it whenever this one is cut short.
        beside = true;
        for (int attempt = 0; attempt < 16; ++attempt) {
            picture = QDir(targetFolder).filePath(QLatin1Char('.') + targetName + QLatin1Char('.') + randomLetters(6));
            if (!temporary && !writeRecord(record(), picture, std::nullopt))
                return EIO;
            FileId id;
            const int error = makeEmptyFile(picture, &id);
            if (error == EEXIST)
                continue;
            if (error != 0) {
                QFile::remove(record());
                picture.clear();
                return error;
            }
            if (!temporary)
                writeRecord(record(), picture, id);
            return 0;
        }
        QFile::remove(record());
        picture.clear();
        return EEXIST;
    }

    // Every file the backup made, and its work folder.
    void remove()
    {
        if (!picture.isEmpty())
            removeWithSideFiles(picture);
        if (folder.isEmpty())
            return;
        removeWithSideFiles(check());
        QFile::remove(record());
        if (temporary) {
            temporary.reset();
            return;
        }
        QFile::remove(QDir(folder).filePath(restore::kWorkFolderLock));
        lock.reset();
        QDir().rmdir(folder);
    }
};

// ---- one backup ------------------------------------------------------------------

std::shared_ptr<Copy> Copy::prepare(const QString& shopPath, const QString& target, const Options& options)
{
    std::shared_ptr<Copy> copy(new Copy());
    copy->m_options = options;
    copy->m_shopPath = QFileInfo(shopPath).absoluteFilePath();
    copy->m_target = QFileInfo(target).absoluteFilePath();

    const QFileInfo targetInfo(copy->m_target);
    const QString targetFolder = targetInfo.absolutePath();
    // What stands at the target's name: never the shop itself, never
    // anything but a regular file.
    {
        QList<FileId> shop;
        if (const std::optional<FileId> own = idOf(copy->m_shopPath))
            shop << *own;
        for (const char* suffix : kSideSuffixes) {
            if (const std::optional<FileId> side = idOf(copy->m_shopPath + QLatin1String(suffix)))
                shop << *side;
        }
        if (const std::optional<Result> refused = refusedTarget(copy->m_target, shop)) {
            copy->fail(refused->kind, refused->reason, 0, refused->systemError);
            return copy;
        }
        // The journal or log the shop will have beside it, by name.
        const QFileInfo shopInfo(copy->m_shopPath);
        const std::optional<FileId> shopFolder = idOf(shopInfo.absolutePath());
        if (shopFolder && idOf(targetFolder) == shopFolder) {
            for (const char* suffix : kSideSuffixes) {
                if (targetInfo.fileName() == shopInfo.fileName() + QLatin1String(suffix)) {
                    copy->fail(Result::Kind::LiveShop,
                               QStringLiteral("%1 is a file SQLite keeps beside the shop's").arg(copy->m_target));
                    return copy;
                }
            }
        }
    }
    // A folder that is not there, or that cannot take the new name, fails
    // now rather than after the copy.
    if (::access(encoded(targetFolder).constData(), W_OK | X_OK) != 0) {
        const int error = errno;
        copy->fail(Result::Kind::NotWritten, QStringLiteral("%1: %2").arg(targetFolder, systemWords(error)), 0, error);
        return copy;
    }

    copy->m_place = std::make_unique<Place>();
    if (const int error = copy->m_place->make(targetFolder, targetInfo.fileName())) {
        copy->fail(Result::Kind::NotWritten,
                   QStringLiteral("the picture's file could not be made: %1").arg(systemWords(error)), 0, error);
        return copy;
    }
    const QByteArray picture = encoded(copy->m_place->picture);
    const int rc =
        sqlite3_open_v2(picture.constData(), &copy->m_dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const int error = copy->m_dest ? sqlite3_system_errno(copy->m_dest) : 0;
        copy->fail(Result::Kind::NotWritten, errorOf(copy->m_dest), rc, error);
        copy->closeDestination();
    }
    return copy;
}

Copy::~Copy()
{
    // A backup object still under way belongs to the source's thread: it is
    // left as it is rather than ended from here (finish() and abandon() end
    // it where it may be ended).
    if (!m_backup)
        closeDestination();
    if (m_place)
        m_place->remove();
}

void Copy::fail(Result::Kind kind, const QString& reason, int sqliteCode, int systemError)
{
    if (!m_result.isDone())
        return; // the first cause stands
    m_result.kind = kind;
    m_result.reason = reason;
    m_result.sqliteCode = sqliteCode;
    m_result.systemError = systemError;
}

bool Copy::endBackup()
{
    if (!m_backup)
        return true;
    const int rc = sqlite3_backup_finish(m_backup);
    m_backup = nullptr;
    return rc == SQLITE_OK;
}

void Copy::closeDestination()
{
    if (!m_dest)
        return;
    if (sqlite3_close(m_dest) != SQLITE_OK)
        sqlite3_close_v2(m_dest);
    m_dest = nullptr;
}

Copy::Progress Copy::step(sqlite3* source)
{
    if (!m_result.isDone())
        return Progress::Failed;
    if (m_copied)
        return Progress::Copied;
    if (!m_started) {
        m_started = true;
        m_source = source;
        m_backup = sqlite3_backup_init(m_dest, "main", source, "main");
        if (!m_backup) {
            fail(Result::Kind::NotWritten, errorOf(m_dest), sqlite3_errcode(m_dest), sqlite3_system_errno(m_dest));
            return Progress::Failed;
        }
    }
    if (source != m_source) {
        // The connection the copy began on is gone: its backup object cannot
        // be ended safely any more, and is left.
        m_backup = nullptr;
        fail(Result::Kind::NotWritten, QStringLiteral("the shop's connection changed during the backup"));
        return Progress::Failed;
    }

    // The step never waits for another program's lock: the caller tries
    // again, up to the wait, and the connection takes other jobs meanwhile.
    sqlite3_busy_timeout(source, 0);
    const int before = m_pagesDone;
    const int rc = sqlite3_backup_step(m_backup, m_oneStep ? -1 : std::max(1, m_options.stepPages));
    const int remaining = sqlite3_backup_remaining(m_backup);
    const int total = sqlite3_backup_pagecount(m_backup);
    if (m_options.sourceBusyTimeoutMs > 0)
        sqlite3_busy_timeout(source, m_options.sourceBusyTimeoutMs);

    if (rc == SQLITE_OK) {
        // Another program's commit makes SQLite copy from the first page
        // again (the source's own writes are carried into the picture).
        m_pagesDone = total - remaining;
        if (before > 0 && m_pagesDone <= before) {
            ++m_result.restarts;
            if (m_result.restarts >= kRestartsBeforeOneStep)
                m_oneStep = true;
        }
        return Progress::More;
    }
    if (rc == SQLITE_DONE) {
        if (!endBackup()) {
            const int code = sqlite3_errcode(m_dest);
            fail(Result::Kind::NotWritten, errorOf(m_dest), code, sqlite3_system_errno(m_dest));
            return Progress::Failed;
        }
        m_copied = true;
        return Progress::Copied;
    }
    if (isBusy(rc)) {
        // The wait is counted from the first lock the copy meets.
        if (!m_lockedSince)
            m_lockedSince = QDeadlineTimer(m_options.lockWait);
        if (!m_lockedSince->hasExpired())
            return Progress::Locked;
    }
    const int systemError = sqlite3_system_errno(m_dest);
    const QString why = QString::fromUtf8(sqlite3_errstr(rc));
    endBackup();
    if (isBusy(rc))
        fail(Result::Kind::Busy, why, rc);
    else if (isUnreadable(rc))
        fail(Result::Kind::Unreadable, why, rc);
    else
        fail(Result::Kind::NotWritten, why, rc, systemError);
    return Progress::Failed;
}

void Copy::abandon(sqlite3* source)
{
    // A copy whose steps have ended is finished elsewhere meanwhile.
    if (m_copied || !m_result.isDone())
        return;
    if (m_backup && source == m_source)
        endBackup();
    fail(Result::Kind::NotWritten, QStringLiteral("the shop's connection closed during the backup"));
}

Result Copy::finish()
{
    if (m_result.isDone() && !m_copied)
        fail(Result::Kind::NotWritten, QStringLiteral("the backup was not copied"));
    if (m_result.isDone()) {
        const int restarts = m_result.restarts;
        m_result = complete();
        m_result.restarts = restarts;
    }
    if (!m_backup)
        closeDestination();
    if (m_place) {
        m_place->remove();
        m_place.reset();
    }
    if (!m_result.isDone())
        qCDebug(lcBackup).noquote()
            << QStringLiteral("Backup of the shop to %1 failed: %2").arg(m_target, m_result.reason);
    else if (m_result.restarts > 0)
        qCDebug(lcBackup).noquote() << QStringLiteral("Backup of the shop to %1: started again %2 times by another "
                                                      "program's commits")
                                           .arg(m_target)
                                           .arg(m_result.restarts);
    return m_result;
}

Result Copy::complete()
{
    Result result = m_result;

    // The picture of a file kept in write-ahead-log mode says so in its
    // header: it is brought back to a rollback journal, one file alone.
    int rc = SQLITE_OK;
    const QString mode = firstText(m_dest, "PRAGMA journal_mode = DELETE", &rc);
    if (rc != SQLITE_OK || mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        return failure(Result::Kind::NotWritten,
                       rc != SQLITE_OK ? errorOf(m_dest) : QStringLiteral("journal mode %1").arg(mode), rc,
                       sqlite3_system_errno(m_dest));
    if (m_options.check == Check::Whole) {
        const QString check = firstText(m_dest, "PRAGMA quick_check", &rc);
        if (rc != SQLITE_OK || check != QLatin1String("ok")) {
            const int code = rc == SQLITE_OK ? SQLITE_CORRUPT : rc;
            return failure(isUnreadable(code) ? Result::Kind::Unreadable : Result::Kind::NotWritten,
                           rc != SQLITE_OK ? errorOf(m_dest) : check, code, sqlite3_system_errno(m_dest));
        }
    }
    if (sqlite3_close(m_dest) != SQLITE_OK) {
        const QString why = errorOf(m_dest);
        sqlite3_close_v2(m_dest);
        m_dest = nullptr;
        return failure(Result::Kind::NotWritten, why);
    }
    m_dest = nullptr;

    if (m_options.check == Check::AsARestoreTakesIt) {
        // The restore's own check, on the picture as it will lie at the
        // target: it reads back whole and every row is one the restore takes.
        const std::optional<restore::Refusal> refusal = restore::rebuild(m_place->picture, m_place->check());
        removeWithSideFiles(m_place->check());
        if (refusal) {
            if (refusal->kind == restore::Refusal::Kind::Damaged)
                return failure(Result::Kind::Unreadable, QStringLiteral("the copy does not read back whole"),
                               SQLITE_CORRUPT);
            // The check's own file may have found no room.
            if (refusal->kind == restore::Refusal::Kind::NotABackup) {
                if (const int error = roomError(m_place->folder, QFileInfo(m_place->picture).size()))
                    return failure(Result::Kind::NotWritten, systemWords(error), 0, error);
            }
            Result refused = failure(Result::Kind::Refused,
                                     QStringLiteral("the restore refuses the copy: %1")
                                         .arg(refusal->detail.isEmpty() ? QStringLiteral("-") : refusal->detail));
            refused.refusal = refusal;
            return refused;
        }
    }

    // The target again, as it is now.
    QList<FileId> shop;
    if (const std::optional<FileId> own = idOf(m_shopPath))
        shop << *own;
    if (const std::optional<Result> refused = refusedTarget(m_target, shop))
        return *refused;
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
            return failure(Result::Kind::NotWritten,
                           QStringLiteral("%1%2: %3").arg(m_target, QLatin1String(suffix), systemWords(error)), 0,
                           error);
        }
    }
    if (std::rename(encoded(m_place->picture).constData(), encoded(m_target).constData()) != 0) {
        const int error = errno;
        return failure(Result::Kind::NotWritten, systemWords(error), 0, error);
    }
    m_place->picture.clear(); // it is the target now
    syncFolder(QFileInfo(m_target).absolutePath());
    return result;
}

// ---- all at once ------------------------------------------------------------------

Result write(sqlite3* source, const QString& target, const Options& options)
{
    const char* name = sqlite3_db_filename(source, "main");
    const std::shared_ptr<Copy> copy = Copy::prepare(QString::fromUtf8(name ? name : ""), target, options);
    for (;;) {
        const Copy::Progress progress = copy->step(source);
        if (progress == Copy::Progress::Locked)
            sqlite3_sleep(5);
        else if (progress != Copy::Progress::More)
            break;
    }
    return copy->finish();
}

Result writeFromFile(const QString& databasePath, const QString& target, const Options& options)
{
    if (!QFileInfo(databasePath).isFile())
        return failure(Result::Kind::Unreadable, QStringLiteral("%1 does not exist").arg(databasePath),
                       SQLITE_CANTOPEN);
    sqlite3* source = nullptr;
    const QByteArray path = encoded(databasePath);
    const int rc = sqlite3_open_v2(path.constData(), &source, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Result result;
    if (rc != SQLITE_OK) {
        result = failure(isBusy(rc) ? Result::Kind::Busy : Result::Kind::Unreadable, errorOf(source), rc);
    } else {
        Options own = options;
        own.sourceBusyTimeoutMs = 0;
        result = write(source, target, own);
    }
    sqlite3_close_v2(source);
    return result;
}

// ---- what a kill left ----------------------------------------------------------------

QString workRoot()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("backup-work"));
}

namespace {

// The picture a work folder's record names, removed when it is still the
// file the backup made. False when it must be looked for again later (the
// disk it is on is not there now).
bool settlePicture(const QString& recordPath)
{
    QFile record(recordPath);
    if (!record.open(QIODevice::ReadOnly))
        return true;
    const QList<QByteArray> lines = record.readAll().split('\n');
    const QString picture = QString::fromUtf8(lines.value(0));
    if (picture.isEmpty() || !QFileInfo(picture).isAbsolute())
        return true;
    std::optional<FileId> recorded;
    const QList<QByteArray> id = lines.value(1).split(' ');
    if (id.size() == 2)
        recorded = FileId{dev_t(id[0].toULongLong()), ino_t(id[1].toULongLong())};

    struct stat st { };
    if (::lstat(encoded(picture).constData(), &st) != 0)
        return errno != ENOENT || QFileInfo::exists(QFileInfo(picture).absolutePath());
    const bool ours = S_ISREG(st.st_mode) && (recorded ? *recorded == FileId{st.st_dev, st.st_ino} : st.st_size == 0);
    if (!ours) {
        qCDebug(lcBackup).noquote()
            << QStringLiteral("Backup leftovers: %1 is not the file a backup made, left alone").arg(picture);
        return true;
    }
    ::unlink(encoded(picture).constData());
    for (const char* suffix : kSideSuffixes) {
        const QByteArray side = encoded(picture + QLatin1String(suffix));
        struct stat sideInfo { };
        if (::lstat(side.constData(), &sideInfo) == 0 && S_ISREG(sideInfo.st_mode))
            ::unlink(side.constData());
    }
    qCDebug(lcBackup).noquote() << QStringLiteral("Backup leftovers: removed %1").arg(picture);
    return true;
}

} // namespace

QStringList settleLeftovers()
{
    QStringList removed;
    const QString root = workRoot();
    if (root.isEmpty())
        return removed;
    const QDir rootDir(root);
    const QDir::Filters everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : rootDir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString folder = rootDir.filePath(name);
        if (!isWorkFolderName(name) || QFileInfo(folder).isSymLink())
            continue;
        const QDir work(folder);
        bool ours = true;
        for (const QString& entry : work.entryList(everything)) {
            const QFileInfo info(work.filePath(entry));
            if (!isWorkFile(entry) || !info.isFile() || info.isSymLink())
                ours = false;
        }
        if (!ours) {
            qCDebug(lcBackup).noquote()
                << QStringLiteral("Backup leftovers: %1 holds files no backup makes, left alone").arg(folder);
            continue;
        }
        // A backup still running (a program on another shop) holds its folder.
        const restore::WorkFolderLock lock(folder);
        if (!lock.isHeld())
            continue;
        if (!settlePicture(work.filePath(kRecordName)))
            continue;
        for (const QString& entry : work.entryList(everything)) {
            if (entry != restore::kWorkFolderLock && isWorkFile(entry))
                QFile::remove(work.filePath(entry));
        }
        QFile::remove(work.filePath(restore::kWorkFolderLock));
        if (rootDir.rmdir(name))
            removed << folder;
    }
    return removed;
}

bool isPartName(const QString& fileName, const QString& targetName)
{
    const QRegularExpression part(
        QStringLiteral("^\\.%1\\.[A-Za-z0-9]{6}(-journal|-wal|-shm)?$").arg(QRegularExpression::escape(targetName)));
    return part.match(fileName).hasMatch();
}

} // namespace mervato::shopbackup
