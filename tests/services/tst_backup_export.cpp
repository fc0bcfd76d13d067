// The export of the shop to a file the user chose, and the copy it shares
// with the cloud upload: what it replaces and what it never replaces, what
// a failed or killed export leaves, how it waits for another program's
// lock, and that the data worker takes the point of sale's jobs while the
// pages are copied. Each backup made is opened where it lies, with plain
// SQLite and with the program's own restore, as the user would next.
#include "core/utils/write_causes.h"
#include "data/database/app_database.h"
#include "data/database/migrations.h"
#include "drive_fixture.h"
#include "failing_disk.h"
#include "fake_platform.h"
#include "full_disk.h"
#include "hostile_shops.h"
#include "older_releases.h"
#include "read_only_mount.h"
#include "removable_disk.h"
#include "service_fixture.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup.h"
#include "services/backup/backup_service.h"
#include "services/backup/database_files.h"
#include "services/backup/disk_calls.h"
#include "services/backup/leftovers.h"
#include "services/backup/work_folder.h"
#include "services/settings/settings_service.h"
#include "test_support.h"
#include "unreadable_file.h"
#include "write_protected.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <csignal>
#include <grp.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace mervato;
using namespace Qt::StringLiterals;
using Progress = backup::Backup::Progress;

namespace {

using testsupport::fileBytes;
using testsupport::writeFile;

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// `count` products with long names, in one statement, as another program
// might have written them.
void addProducts(testsupport::ServiceFixture& f, int count, const QString& prefix)
{
    f.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
           "INSERT INTO products(name, price, stock, sync_id) "
           "SELECT ? || ' رقم ' || i || ' باسم طويل يملأ الصفحات', 1, 1, ? || '-' || i FROM n"_s,
           {count, prefix, prefix});
}

QStringList productNames(SQLite::Database& db)
{
    QStringList names;
    SQLite::Statement st(db, "SELECT name FROM products ORDER BY id");
    while (st.executeStep())
        names << QString::fromUtf8(st.getColumn(0).getText());
    return names;
}

// A file as the user meets it next, opened where it lies by plain SQLite
// (which plays in any journal or log it finds beside it).
struct OpenedWhereItLies {
    QString integrity;
    QStringList products;
    qint64 sales = -1;
};

OpenedWhereItLies openWhereItLies(const QString& path)
{
    OpenedWhereItLies opened;
    try {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
        QStringList lines;
        SQLite::Statement check(db, "PRAGMA integrity_check");
        while (check.executeStep())
            lines << QString::fromUtf8(check.getColumn(0).getText());
        opened.integrity = lines.join(u"; "_s);
        opened.products = productNames(db);
        opened.sales = db.execAndGet("SELECT COUNT(*) FROM sales").getInt64();
    } catch (const std::exception& e) {
        opened.integrity = QString::fromUtf8(e.what());
    }
    return opened;
}

QStringList shopProducts(testsupport::ServiceFixture& f)
{
    return f.database->db().run([](SQLite::Database& c) { return productNames(c); }).result();
}

SaleModel aCashSale()
{
    SaleModel sale;
    sale.date = QDateTime::currentDateTime();
    sale.total = 10;
    sale.amountPaid = 10;
    sale.paymentType = codes::kPaymentCash;
    return sale;
}

// The system's disk as the export's file reaches it (backup::DiskCalls),
// with a test's answer to each writeback and each sync of a file in place
// of the system's own success, and a watch on the syncs. Handed to an
// export with DatabaseService::setBackupDisk.
enum class DiskCall { WriteBack, Sync };
class TestDisk final : public backup::SystemDisk {
public:
    // The answer to `call` on `file`: an error number, or 0 (the system's
    // own stands).
    using Fault = std::function<int(DiskCall call, const backup::FileId& file)>;
    // Told of each file synced, after its sync, on the thread that synced it.
    using Watch = std::function<void(const backup::FileId& file)>;

    static std::shared_ptr<TestDisk> failing(Fault fault)
    {
        auto disk = std::make_shared<TestDisk>();
        disk->m_fault = std::move(fault);
        return disk;
    }
    static std::shared_ptr<TestDisk> watching(Watch watch)
    {
        auto disk = std::make_shared<TestDisk>();
        disk->m_watch = std::move(watch);
        return disk;
    }

    int sync(int fd) const override
    {
        const int error = SystemDisk::sync(fd);
        const int injected = answer(DiskCall::Sync, fd);
        if (m_watch) {
            if (const std::optional<backup::FileId> file = idOfOpen(fd))
                m_watch(*file);
        }
        return error != 0 ? error : injected;
    }
    int writeBack(int fd, qint64 from) const override
    {
        if (const int error = SystemDisk::writeBack(fd, from))
            return error;
        return answer(DiskCall::WriteBack, fd);
    }

private:
    static std::optional<backup::FileId> idOfOpen(int fd)
    {
        struct stat st { };
        if (::fstat(fd, &st) != 0)
            return std::nullopt;
        return backup::FileId{st.st_dev, st.st_ino};
    }
    int answer(DiskCall call, int fd) const
    {
        if (!m_fault)
            return 0;
        const std::optional<backup::FileId> file = idOfOpen(fd);
        return file ? m_fault(call, *file) : 0;
    }

    Fault m_fault;
    Watch m_watch;
};

// The shop, its backup service and the save dialog's answer.
struct ExportFixture : testsupport::ServiceFixture {
    std::unique_ptr<BackupService> backup;
    testsupport::FakeFileSelector* selector = nullptr;

    ExportFixture()
        : ExportFixture(testsupport::freshDir(u"fixture"_s))
    {
    }
    // The shop's file in `folder`.
    explicit ExportFixture(const QString& folder)
        : ServiceFixture(folder)
    {
        ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &store));
        backup = std::make_unique<BackupService>();
        backup->setPauseScale(0);
        backup->setRestartHandler([]() -> QCoro::Task<bool> { co_return true; });
        auto fake = std::make_unique<testsupport::FakeFileSelector>();
        selector = fake.get();
        platform::Platform::setFileSelector(std::move(fake));
        addProducts(*this, 300, u"بضاعة"_s);
    }
    ~ExportFixture()
    {
        backup.reset();
        platform::Platform::setFileSelector(nullptr);
    }
    std::optional<QString> exportTo(const QString& target)
    {
        selector->nextSave = target;
        return QCoro::waitFor(backup->exportLocalBackup());
    }
    // The backup at `path` restored over the shop; the restored shop's products.
    QStringList restored(const QString& path)
    {
        const std::optional<QString> refused = QCoro::waitFor(backup->performRestoreOperation(path));
        if (refused)
            return {u"refused: "_s + *refused};
        return shopProducts(*this);
    }
};

// A shop's file as another program left it, opened by the program as it
// opens any shop (when it cannot, its data worker takes no job), with its
// backup service and the save dialog's answer; nothing written to it.
struct AnyShopFixture {
    QString dbPath;
    DatabaseService* database = nullptr;
    KeyValueStore store;
    std::unique_ptr<BackupService> backup;
    testsupport::FakeFileSelector* selector = nullptr;

    explicit AnyShopFixture(const QString& folder)
    {
        ServiceRegistry::instance().reset();
        dbPath = QDir(folder).filePath(u"mervato.db.sqlite"_s);
        store.open(folder);
        database = ServiceRegistry::instance().put(std::make_unique<DatabaseService>(dbPath));
        try {
            database->ready().waitForFinished();
            database->flush().waitForFinished();
        } catch (const std::exception&) {
            // The file did not open: the export reads it on its own connection.
        }
        ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &store));
        backup = std::make_unique<BackupService>();
        backup->setPauseScale(0);
        auto fake = std::make_unique<testsupport::FakeFileSelector>();
        selector = fake.get();
        platform::Platform::setFileSelector(std::move(fake));
    }
    ~AnyShopFixture()
    {
        backup.reset();
        platform::Platform::setFileSelector(nullptr);
        ServiceRegistry::instance().reset();
    }
    std::optional<QString> exportTo(const QString& target)
    {
        selector->nextSave = target;
        return QCoro::waitFor(backup->exportLocalBackup());
    }
};

// An export started now and followed to its end, whatever the test does
// meanwhile.
struct RunningExport {
    std::optional<std::optional<QString>> result;
};

QCoro::Task<> runExport(BackupService* backup, std::shared_ptr<RunningExport> running)
{
    QCoro::Task<std::optional<QString>> exporting = backup->exportLocalBackup();
    running->result = co_await exporting;
}

// Lets go of a gate when it goes out of scope, so that a failed check never
// leaves the worker waiting on it.
struct Opened {
    std::shared_ptr<QSemaphore> gate;
    ~Opened() { gate->release(1000); }
};

// The words of an export not written at `target`, for `cause`: the place
// read left to right inside the Arabic sentence.
QString notSavedAt(const QString& target, const QString& cause)
{
    return BackupService::kNotSavedAt.arg(causes::pathInText(target), cause);
}

// The restore's words for the date of product 6 written in milliseconds.
const QString kUpdatedInMilliseconds = u"جدول المنتجات (products)، الصف رقم 6: قيمة «تاريخ التعديل» (updated_at) ليست "
                                       "تاريخاً بين سنة 1 وسنة 9999 (1700000000000)."_s;

// The words of an export whose shop could not be read for it.
QString shopNotCopied(const QString& databasePath, int code)
{
    return BackupService::kShopNotCopied.arg(QChar(0x2066) + databasePath + QChar(0x2069),
                                             DatabaseError::sqliteCause(code, databasePath).value_or(u"?"_s));
}

// Overwrites, with noise, the first leaf page of `table` in the database at
// `path` (an interior root page's leftmost child): a page that opening the
// file and reading a table's highest id never read.
void damageFirstLeaf(const QString& path, const QString& table)
{
    QByteArray bytes = fileBytes(path);
    const int pageSize = (uchar(bytes.at(16)) << 8) | uchar(bytes.at(17));
    int root = 0;
    {
        SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement st(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
        st.bind(1, table.toStdString());
        QVERIFY(st.executeStep());
        root = st.getColumn(0).getInt();
    }
    const qsizetype rootAt = qsizetype(root - 1) * pageSize;
    QCOMPARE(int(uchar(bytes.at(rootAt))), 5); // an interior page of a table
    const quint16 firstCell = qFromBigEndian<quint16>(bytes.constData() + rootAt + 12);
    const quint32 leaf = qFromBigEndian<quint32>(bytes.constData() + rootAt + firstCell);
    QVERIFY(leaf > 1 && qsizetype(leaf) * pageSize <= bytes.size());
    for (qsizetype i = qsizetype(leaf - 1) * pageSize; i < qsizetype(leaf) * pageSize; ++i)
        bytes[i] = char(0xA5 ^ (i & 0xFF));
    writeFile(path, bytes);
}

// The kinds of folder a backup goes to, or the shop lies in: a plain
// folder of the home's disk, a folder on another disk, and a bind mount
// (a folder of the home's disk shown at a second place).
enum class Disk { Home, Other, Bind };

// A folder of the given kind, made for one test and gone with it (with
// its mount); empty (and reason() says why) when it cannot be had here.
class FolderOf {
public:
    explicit FolderOf(Disk disk)
    {
        m_path = testsupport::freshDir(u"folder"_s);
        if (disk == Disk::Home)
            return;
        m_mount = std::make_unique<testsupport::PrivateMount>(
            disk == Disk::Other ? testsupport::PrivateMount::Kind::OtherDisk : testsupport::PrivateMount::Kind::BindOf,
            m_path, testsupport::freshDir(u"bound"_s));
        if (m_mount->isMounted())
            return;
        m_path.clear();
        // Without the right to mount, the system's shared memory is another
        // disk too.
        if (disk == Disk::Other) {
            m_shared = std::make_unique<QTemporaryDir>(u"/dev/shm/mervato-export-XXXXXX"_s);
            struct stat home { };
            struct stat there { };
            if (m_shared->isValid() && ::stat(QFile::encodeName(testsupport::homeDir()).constData(), &home) == 0
                && ::stat(QFile::encodeName(m_shared->path()).constData(), &there) == 0 && home.st_dev != there.st_dev)
                m_path = m_shared->path();
        }
    }
    QString path() const { return m_path; }
    QString reason() const { return m_mount ? m_mount->reason() : QString(); }

private:
    QString m_path;
    std::unique_ptr<testsupport::PrivateMount> m_mount;
    std::unique_ptr<QTemporaryDir> m_shared;
};

// What an older backup at the target holds beside it, as another program
// can leave it.
enum class Old {
    Plain, // the file alone
    HotJournal, // the journal of a write cut short, its own
    LogWithFrames, // in write-ahead-log mode, commits still in its log
};

// Each state an older backup can be in, by name.
const QList<std::pair<QString, Old>> kOlderStates{{u"an older backup alone"_s, Old::Plain},
                                                  {u"an older backup with a hot journal"_s, Old::HotJournal},
                                                  {u"an older backup with commits in its log"_s, Old::LogWithFrames}};

// Puts at `target` an older backup of the shop at `shopPath`, then changed
// by another program that left it in `state`; the products it opens with,
// its own journal or log played in.
QStringList placeOldBackup(const QString& shopPath, const QString& target, Old state)
{
    const QString older = QDir(testsupport::freshDir(u"older"_s)).filePath(u"older.db"_s);
    if (!backup::writeFromFile(shopPath, older).isDone())
        return {u"no older backup"_s};
    QStringList sides;
    {
        SQLite::Database other(QFile::encodeName(older).toStdString(), SQLite::OPEN_READWRITE);
        if (state == Old::LogWithFrames) {
            other.exec("PRAGMA journal_mode = WAL");
            other.exec("PRAGMA wal_autocheckpoint = 0");
            other.exec("UPDATE products SET name = 'من البرنامج الآخر ' || id, price = 7");
            other.exec("DELETE FROM products WHERE id % 3 = 0");
            sides = QStringList{u"-wal"_s, u"-shm"_s};
        } else if (state == Old::HotJournal) {
            other.exec("PRAGMA cache_size = 2");
            other.exec("BEGIN IMMEDIATE");
            other.exec("UPDATE products SET name = 'من البرنامج الآخر ' || id, price = 7");
            other.exec("DELETE FROM products WHERE id % 3 = 0");
            sides = QStringList{u"-journal"_s};
        }
        // The files as they lie while the other program has them open: a
        // copy of them is what it leaves when it ends without closing.
        QFile::copy(older, target);
        for (const QString& side : std::as_const(sides))
            QFile::copy(older + side, target + side);
        if (state == Old::HotJournal)
            other.exec("ROLLBACK");
    }
    const QString opened = QDir(testsupport::freshDir(u"opened"_s)).filePath(u"older.db"_s);
    QFile::copy(target, opened);
    for (const QString& side : std::as_const(sides))
        QFile::copy(target + side, opened + side);
    return openWhereItLies(opened).products;
}

// The hot journal of a write cut short in another database than any the
// tests back up (a stranger's, with its own change count and size), as a
// file of that name left beside an older backup.
QByteArray strangersHotJournal()
{
    const QString path = QDir(testsupport::freshDir(u"stranger"_s)).filePath(u"stranger.db"_s);
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("PRAGMA synchronous = OFF");
    db.exec("CREATE TABLE t(x)");
    for (int i = 0; i < 150; ++i)
        db.exec("INSERT INTO t VALUES (randomblob(700))");
    db.exec("PRAGMA synchronous = FULL");
    db.exec("PRAGMA cache_size = 2");
    db.exec("BEGIN IMMEDIATE");
    db.exec("UPDATE t SET x = randomblob(700)");
    const QByteArray journal = fileBytes(path + u"-journal"_s);
    db.exec("ROLLBACK");
    return journal;
}

// The bytes of `target` and of each of SQLite's files beside it.
QMap<QString, QByteArray> filesAt(const QString& target)
{
    QMap<QString, QByteArray> files;
    for (const QString& suffix : {QString(), u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
        if (QFileInfo::exists(target + suffix))
            files.insert(suffix, fileBytes(target + suffix));
    }
    return files;
}

// The pages of the file at `path` the system holds to write to the disk,
// or is writing; -1 when it cannot be told here (no such file, or a system
// without cachestat).
qint64 pagesLeftToWrite(const QString& path)
{
    constexpr long kCachestat = 451; // the same number on every architecture
    struct {
        quint64 offset = 0;
        quint64 length = 0; // to the file's end
    } range;
    struct {
        quint64 cached, dirty, writeback, evicted, recentlyEvicted;
    } pages{};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const long done = ::syscall(kCachestat, fd, &range, &pages, 0);
    ::close(fd);
    return done == 0 ? qint64(pages.dirty + pages.writeback) : -1;
}

// Syncs the backup's file under its hidden name beside `target` in `folder`
// through a descriptor of its own, as another program might.
void syncBackupBeside(const QString& folder, const QString& target)
{
    for (const QString& name : entriesOf(folder)) {
        if (!backup::isPartName(name, target) || name.contains(u'-'))
            continue;
        const int fd = ::open(QFile::encodeName(QDir(folder).filePath(name)).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
}

// The file an export copies into in its work folder, while it runs.
QString backupFileInTheWorkFolder()
{
    QDirIterator files(backup::workRoot(), {backup::kBackupFileName}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

// The bytes the files on the disk of `folder` take, and the bytes the
// files its entries name (under it, counted once each) take.
struct DiskUse {
    qint64 used = 0;
    qint64 named = 0;
};
DiskUse diskUseOf(const QString& folder)
{
    DiskUse use;
    struct statvfs disk { };
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0)
        use.used = qint64(disk.f_blocks - disk.f_bfree) * qint64(disk.f_frsize);
    QSet<ino_t> counted;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        struct stat st { };
        if (::lstat(QFile::encodeName(entries.next()).constData(), &st) == 0 && !counted.contains(st.st_ino)) {
            counted.insert(st.st_ino);
            use.named += qint64(st.st_blocks) * 512;
        }
    }
    return use;
}

// The user the tests act as when they need another one than the program's.
constexpr uid_t kNobody = 65534;

// The steps at which whatAKillLeavesAtEachStep kills an export: while its
// pages are copied, then after each of its steps on the file system.
const QList<std::pair<QString, std::optional<backup::FileStep>>> kKillSteps{
    {u"copying"_s, std::nullopt},
    {u"made"_s, backup::FileStep::Made},
    {u"synced"_s, backup::FileStep::Synced},
    {u"checked"_s, backup::FileStep::Checked},
    {u"beside"_s, backup::FileStep::Beside},
    {u"judged"_s, backup::FileStep::Judged},
    {u"old settled"_s, backup::FileStep::OldSettled},
    {u"side files removed"_s, backup::FileStep::SideFilesRemoved},
    {u"renamed"_s, backup::FileStep::Renamed},
    {u"old cut down"_s, backup::FileStep::OldCutDown},
};

// Starts this test program as an exporting program that is killed at
// `step`: it exports the shop at `shop` to `target` (with this program's
// application folders) and stops at that step until the kill. False when
// it did not get there.
bool exportKilledAt(const QString& shop, const QString& target, const QString& step)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MERVATO_EXPORT_UNTIL_KILLED"_s,
               QStringList{shop, target, qEnvironmentVariable("XDG_DATA_HOME"), step}.join(u'\n'));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted())
        return false;
    QByteArray said;
    const QByteArray at = "at " + step.toUtf8() + '\n';
    QDeadlineTimer patience(60000);
    while (!said.contains(at) && !said.contains("done\n") && child.state() == QProcess::Running
           && !patience.hasExpired()) {
        child.waitForReadyRead(100);
        said += child.readAllStandardOutput();
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    said += child.readAllStandardOutput();
    // The child's own temporary home, which its kill left.
    const qsizetype home = said.indexOf("home ");
    if (home >= 0) {
        const QString childHome = QString::fromLocal8Bit(said.mid(home + 5, said.indexOf('\n', home) - home - 5));
        if (childHome.startsWith(QDir::tempPath() + u"/mervato-test-"_s))
            QDir(childHome).removeRecursively();
    }
    return said.contains(at);
}

// The step exportKilledAt's program is never killed at: it exports to the
// end and says what the export says.
const QString kToTheEnd = u"to the end"_s;
// The step at which a copy beside the target has pages of the shop on the
// disk beyond its first (SQLite's cache of them spilled), its first page
// still in the cache: a shop bigger than that cache.
const QString kWrittenInPart = u"written in part"_s;
// The step at which the finished backup lies copied beside the target, the
// rename from the work folder having failed as across two mounts (the work
// folder bound over itself once the backup is checked).
const QString kCopiedBeside = u"copied beside"_s;
// What the user puts beside an unfinished backup a kill left: a file of
// their own at the name of its journal.
const QString kBesideAtItsJournal = u"a file of the user's at its journal's name"_s;

// The step exportEndingWhileFreed's program ends itself at: once the first
// piece of the older file is freed, after "done", with the freeing under way.
const QString kEndsWhileFreed = u"ends while freed"_s;

// Starts this test program as an exporting program that exports the shop
// at `shop` to `target` and ends, as a program ends (exit), while the older
// file is freed: true when it got there and ended cleanly.
bool exportEndingWhileFreed(const QString& shop, const QString& target)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MERVATO_EXPORT_UNTIL_KILLED"_s,
               QStringList{shop, target, qEnvironmentVariable("XDG_DATA_HOME"), kEndsWhileFreed}.join(u'\n'));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted() || !child.waitForFinished(120000))
        return false;
    const QByteArray said = child.readAllStandardOutput();
    const qsizetype home = said.indexOf("home ");
    if (home >= 0) {
        const QString childHome = QString::fromLocal8Bit(said.mid(home + 5, said.indexOf('\n', home) - home - 5));
        if (childHome.startsWith(QDir::tempPath() + u"/mervato-test-"_s))
            QDir(childHome).removeRecursively();
    }
    return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && said.contains("at " + kEndsWhileFreed.toUtf8() + '\n');
}

// What an export of the shop at `shop` to `target` says in a program run
// as another user (nobody), who owns the shop's file and folder. Empty
// when no such program could be run.
QString exportAsAnotherUser(const QString& shop, const QString& target)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MERVATO_EXPORT_UNTIL_KILLED"_s, QStringList{shop, target, QString(), kToTheEnd}.join(u'\n'));
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            std::_Exit(3);
    });
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted() || !child.waitForFinished(60000))
        return QString();
    const QByteArray said = child.readAllStandardOutput();
    const qsizetype at = said.indexOf("result ");
    if (at < 0)
        return QString();
    return QString::fromUtf8(said.mid(at + 7, said.indexOf('\n', at) - at - 7)).replace(u"\\n"_s, u"\n"_s);
}

// A closed copy of a shop of `products` products, for a program of its own.
QString closedShop(int products = 300)
{
    testsupport::ServiceFixture f;
    addProducts(f, products, u"بضاعة"_s);
    f.database->onClose();
    const QString shop = QDir(testsupport::freshDir(u"killed"_s)).filePath(u"mervato.db.sqlite"_s);
    QFile::copy(f.dbPath, shop);
    return shop;
}

QStringList productsOfFile(const QString& path)
{
    SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
    return productNames(db);
}

// The sqlite3 program run on a file, as another program holding it: each
// run() sends statements and waits until the program has run them.
class SqliteProgram {
public:
    explicit SqliteProgram(const QString& file) { m_program.start(u"sqlite3"_s, {file}); }
    ~SqliteProgram()
    {
        m_program.closeWriteChannel();
        if (!m_program.waitForFinished(10000))
            m_program.kill();
    }
    bool started() { return m_program.waitForStarted(); }
    // Runs `statements`; false when the program did not get through them.
    bool run(const QString& statements)
    {
        const QByteArray marker = "ran-" + QByteArray::number(++m_runs);
        m_program.write(statements.toUtf8() + "\nSELECT '" + marker + "';\n");
        QDeadlineTimer patience(30000);
        while (!m_said.contains(marker) && m_program.state() == QProcess::Running && !patience.hasExpired()) {
            m_program.waitForReadyRead(100);
            m_said += m_program.readAllStandardOutput();
        }
        m_errors += m_program.readAllStandardError();
        return m_said.contains(marker);
    }
    // What it printed, so far.
    QString said() const { return QString::fromUtf8(m_said); }
    // What it said went wrong (SQLite's errors), so far.
    QString errors()
    {
        m_errors += m_program.readAllStandardError();
        return QString::fromUtf8(m_errors);
    }

private:
    QProcess m_program;
    QByteArray m_said;
    QByteArray m_errors;
    int m_runs = 0;
};

} // namespace

Q_DECLARE_METATYPE(Disk)
Q_DECLARE_METATYPE(std::optional<Disk>)
Q_DECLARE_METATYPE(Old)
Q_DECLARE_METATYPE(backup::FileStep)
Q_DECLARE_METATYPE(std::optional<Old>)
Q_DECLARE_METATYPE(testsupport::RemovableDisk::Kind)

// How another program holds the shop during an export.
enum class Held {
    FromTheAsk, // from before the user asks, past the whole wait
    TwoBriefLocks, // two brief locks, a minute of copy apart
    TwoLongHolds, // two locks of 20 seconds each
};
Q_DECLARE_METATYPE(Held)

class TestBackupExport : public QObject {
    Q_OBJECT

private slots:
    // Started by whatAKilledExportLeaves as the program it kills, this
    // program only exports, until it is killed.
    void initTestCase()
    {
        const QStringList job = qEnvironmentVariable("MERVATO_EXPORT_UNTIL_KILLED").split(u'\n');
        if (job.size() == 4)
            exportUntilKilled(job);
        testsupport::enterPrivateMounts();
    }
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

    // A backup chosen to replace one that another program left with a
    // journal or a log beside it: the new file opens whole where it lies,
    // and the program's own restore takes it, whatever lay beside it.
    void exportOverStaleSideFiles_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("a hot journal of a write cut short") << u"-journal"_s;
        QTest::newRow("a write-ahead log never checkpointed") << u"-wal"_s;
    }
    void exportOverStaleSideFiles()
    {
        QFETCH(QString, left);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"mervato_backup.db"_s);
        // GIVEN yesterday's backup at the target, then written to by another
        // program that left its journal or log beside it
        const QString older = QDir(testsupport::freshDir(u"older"_s)).filePath(u"older.db"_s);
        QCOMPARE(f.exportTo(older), std::nullopt);
        {
            SQLite::Database other(QFile::encodeName(older).toStdString(), SQLite::OPEN_READWRITE);
            if (left == u"-wal"_s) {
                other.exec("PRAGMA journal_mode = WAL");
                other.exec("PRAGMA wal_autocheckpoint = 0");
                other.exec("UPDATE products SET name = 'من البرنامج الآخر ' || id, price = 7");
                other.exec("DELETE FROM products WHERE id % 3 = 0");
            } else {
                other.exec("PRAGMA cache_size = 2");
                other.exec("BEGIN IMMEDIATE");
                other.exec("UPDATE products SET name = 'من البرنامج الآخر ' || id, price = 7");
                other.exec("DELETE FROM products WHERE id % 3 = 0");
                QVERIFY(QFileInfo(older + left).size() > 0);
            }
            QVERIFY(QFile::copy(older, target));
            QVERIFY(QFile::copy(older + left, target + left));
            if (QFileInfo::exists(older + u"-shm"_s))
                QVERIFY(QFile::copy(older + u"-shm"_s, target + u"-shm"_s));
            if (left == u"-journal"_s)
                other.exec("ROLLBACK");
        }
        // and a shop that has grown since
        addProducts(f, 600, u"جديد"_s);
        const QStringList shop = shopProducts(f);

        // WHEN the shop is exported over it
        QCOMPARE(f.exportTo(target), std::nullopt);

        // THEN the file stands alone, opens whole where it lies with the
        // shop's rows, and the program's restore takes it back
        QCOMPARE(entriesOf(folder), QStringList{u"mervato_backup.db"_s});
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.products, shop);
        QCOMPARE(f.restored(target), shop);
    }

    // What the export never replaces: the shop's own file, whatever path or
    // link leads to it (or a name SQLite gives a file beside it), and
    // anything but a regular file. Refused in Arabic, the target left as it
    // was and the shop untouched.
    void exportRefusesWhatItMustNotReplace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        const QString shop = BackupService::kTargetIsTheShop;
        const QString beside = BackupService::kTargetBesideTheShop;
        const QString special = BackupService::kTargetNotAFile;
        QTest::newRow("the shop's file by its own path") << u"shop"_s << shop;
        QTest::newRow("a symbolic link to the shop's file") << u"symbolic link"_s << shop;
        QTest::newRow("a hard link to the shop's file") << u"hard link"_s << shop;
        QTest::newRow("the name of the shop's journal") << u"name-journal"_s << beside;
        QTest::newRow("the name of the shop's write-ahead log") << u"name-wal"_s << beside;
        QTest::newRow("the name of the log's index") << u"name-shm"_s << beside;
        // From another folder, to the journal of a write under way and to
        // the log of a shop kept in write-ahead-log mode.
        QTest::newRow("a symbolic link to the shop's journal") << u"symbolic link-journal"_s << beside;
        QTest::newRow("a hard link to the shop's journal") << u"hard link-journal"_s << beside;
        QTest::newRow("a symbolic link to the shop's write-ahead log") << u"symbolic link-wal"_s << beside;
        QTest::newRow("a hard link to the shop's write-ahead log") << u"hard link-wal"_s << beside;
        QTest::newRow("a symbolic link to a file of the user's") << u"link elsewhere"_s << causes::kLinkNotFollowed;
        QTest::newRow("a loop of symbolic links") << u"link loop"_s << causes::kLinkLoop;
        QTest::newRow("a folder") << u"folder"_s << causes::kIsAFolder;
        QTest::newRow("a named pipe") << u"pipe"_s << special;
        QTest::newRow("a socket") << u"socket"_s << special;
        QTest::newRow("a device") << u"device"_s << special;
    }
    void exportRefusesWhatItMustNotReplace()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"targets"_s);
        QString target = QDir(folder).filePath(u"target"_s);
        int listening = -1;
        auto closeSocket = qScopeGuard([&listening] {
            if (listening >= 0)
                ::close(listening);
        });
        // The shop's journal is there while another program's write is under
        // way; its log while it is kept in write-ahead-log mode.
        std::unique_ptr<SQLite::Database> writer;
        const QString side = kind.endsWith(u"-journal"_s) ? u"-journal"_s
            : kind.endsWith(u"-wal"_s)                    ? u"-wal"_s
                                                          : QString();
        if (!side.isEmpty() && !kind.startsWith(u"name-"_s)) {
            writer =
                std::make_unique<SQLite::Database>(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            if (side == u"-wal"_s) {
                QCOMPARE(QString::fromStdString(writer->execAndGet("PRAGMA journal_mode = WAL").getString()), u"wal"_s);
                writer->exec("UPDATE products SET price = 2 WHERE id = 1");
                f.settle();
            } else {
                writer->exec("BEGIN IMMEDIATE");
                writer->exec("UPDATE products SET price = 2 WHERE id = 1");
            }
            QVERIFY(QFileInfo(f.dbPath + side).isFile());
        }
        const auto endWrite = [&writer, &side] {
            if (writer && side == u"-journal"_s)
                writer->exec("ROLLBACK");
            writer.reset();
        };
        auto endWriteAnyway = qScopeGuard(endWrite);
        if (kind == u"shop"_s) {
            target = f.dbPath;
        } else if (kind == u"symbolic link-journal"_s || kind == u"symbolic link-wal"_s) {
            QVERIFY(QFile::link(f.dbPath + side, target));
        } else if (kind == u"hard link-journal"_s || kind == u"hard link-wal"_s) {
            QCOMPARE(::link(QFile::encodeName(f.dbPath + side).constData(), QFile::encodeName(target).constData()), 0);
        } else if (kind == u"symbolic link"_s) {
            QVERIFY(QFile::link(f.dbPath, target));
        } else if (kind == u"hard link"_s) {
            QCOMPARE(::link(QFile::encodeName(f.dbPath).constData(), QFile::encodeName(target).constData()), 0);
        } else if (kind.startsWith(u"name-"_s)) {
            target = f.dbPath + kind.mid(4);
        } else if (kind == u"link elsewhere"_s) {
            const QString mine = QDir(testsupport::freshDir(u"mine"_s)).filePath(u"mine.db"_s);
            writeFile(mine, "a file of the user's");
            QVERIFY(QFile::link(mine, target));
        } else if (kind == u"link loop"_s) {
            QVERIFY(QFile::link(QDir(folder).filePath(u"other"_s), target));
            QVERIFY(QFile::link(target, QDir(folder).filePath(u"other"_s)));
        } else if (kind == u"folder"_s) {
            QVERIFY(QDir().mkpath(target));
        } else if (kind == u"pipe"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (kind == u"socket"_s) {
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(target);
            QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
            std::memcpy(address.sun_path, path.constData(), path.size());
            QCOMPARE(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        } else if (kind == u"device"_s) {
            // The same device as /dev/null, made here: a fault replaces this one.
            if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("no right to make a device here (the tests run as an administrator on the development machine)");
        }
        struct stat before { };
        QCOMPARE(::lstat(QFile::encodeName(target).constData(), &before) == 0, !kind.startsWith(u"name-"_s));
        const QByteArray shopBefore = fileBytes(f.dbPath);
        const QStringList folderBefore = entriesOf(folder);
        const QStringList besideShopBefore = entriesOf(f.dir);

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY2(result == notSavedAt(QFileInfo(target).absoluteFilePath(), cause),
                 qPrintable(result.value_or(u"(done)"_s)));
        struct stat after { };
        const bool there = ::lstat(QFile::encodeName(target).constData(), &after) == 0;
        QCOMPARE(there, !kind.startsWith(u"name-"_s));
        if (there) {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
        }
        QCOMPARE(entriesOf(folder), folderBefore);
        QCOMPARE(entriesOf(f.dir), besideShopBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        // The shop is the same file, and takes the next sale.
        f.settle();
        QCOMPARE(fileBytes(f.dbPath), shopBefore);
        endWrite();
        VERIFY_DONE(QCoro::waitFor(f.database->recordSale(aCashSale(), {})));
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM sales"_s).toInt(), 1);
    }

    // Nor the shop's other files, kept beside it in the Documents folder:
    // its settings (the key-value store's file and its backup copy, also
    // before that is made), its logo, a product picture; by their names,
    // by a hard link from another folder, or by a symbolic link (named as
    // them). Refused in Arabic, each left as it was. A file of the user's
    // in the same folder is replaced as any other.
    void exportNeverWritesOverTheShopsOtherFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause"); // empty: done
        const QString settings = BackupService::kTargetIsTheSettings;
        QTest::newRow("the settings' file") << u"settings"_s << settings;
        QTest::newRow("the settings' backup copy") << u"settings backup"_s << settings;
        QTest::newRow("the settings' backup copy, not made yet") << u"settings backup not made"_s << settings;
        QTest::newRow("a hard link to the settings' file") << u"hard link settings"_s << settings;
        QTest::newRow("a symbolic link to the settings' file") << u"symbolic link settings"_s << settings;
        QTest::newRow("the shop's logo") << u"logo"_s << BackupService::kTargetIsTheLogo;
        QTest::newRow("a hard link to the shop's logo") << u"hard link logo"_s << BackupService::kTargetIsTheLogo;
        QTest::newRow("a product picture") << u"picture"_s << BackupService::kTargetIsAProductPicture;
        QTest::newRow("a file of the user's beside the settings") << u"user's"_s << QString();
    }
    void exportNeverWritesOverTheShopsOtherFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        ExportFixture f;
        // The program's settings, logo and pictures, where it keeps them.
        const QDir documents(testsupport::documentsDir());
        KeyValueStore& store = KeyValueStore::instance();
        QVERIFY(store.open(documents.path()));
        store.write(u"isDarkMode"_s, QJsonValue(true));
        store.flush();
        QVERIFY(QFileInfo(store.filePath()).isFile() && QFileInfo(store.backupPath()).isFile());
        const QString logo = documents.filePath(u"logo.png"_s);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(logo));
        auto* auth = ServiceRegistry::instance().put(std::make_unique<AuthService>(nullptr, &f.store));
        QCoro::waitFor(auth->init());
        QCOMPARE(QCoro::waitFor(auth->updateProfile({{u"logo_path"_s, logo}})), std::nullopt);
        const QString pictures = AppDatabase::productImagesFolder();
        QVERIFY(QDir().mkpath(pictures));
        const QString aPicture = QDir(pictures).filePath(u"product_1700000000000.png"_s);
        QVERIFY(picture.save(aPicture));
        const QString elsewhere = testsupport::freshDir(u"elsewhere"_s);

        QString target;
        if (kind == u"settings"_s) {
            target = store.filePath();
        } else if (kind == u"settings backup"_s) {
            target = store.backupPath();
        } else if (kind == u"settings backup not made"_s) {
            QVERIFY(QFile::remove(store.backupPath()));
            target = store.backupPath();
        } else if (kind == u"hard link settings"_s || kind == u"hard link logo"_s) {
            target = QDir(elsewhere).filePath(u"backup.db"_s);
            const QString of = kind.endsWith(u"logo"_s) ? logo : store.filePath();
            QCOMPARE(::link(QFile::encodeName(of).constData(), QFile::encodeName(target).constData()), 0);
        } else if (kind == u"symbolic link settings"_s) {
            target = QDir(elsewhere).filePath(u"backup.db"_s);
            QVERIFY(QFile::link(store.filePath(), target));
        } else if (kind == u"logo"_s) {
            target = logo;
        } else if (kind == u"picture"_s) {
            target = aPicture;
        } else {
            target = documents.filePath(u"notes.db"_s);
            writeFile(target, "a file of the user's");
        }
        struct stat before { };
        const bool wasThere = ::lstat(QFile::encodeName(target).constData(), &before) == 0;
        const QByteArray bytesBefore = wasThere ? fileBytes(target) : QByteArray();
        const QList<std::pair<QString, QByteArray>> kept{
            {store.filePath(), fileBytes(store.filePath())}, {logo, fileBytes(logo)}, {aPicture, fileBytes(aPicture)}};

        const std::optional<QString> result = f.exportTo(target);

        if (cause.isEmpty()) {
            QVERIFY2(!result, qPrintable(result.value_or(QString())));
            QVERIFY(fileBytes(target).startsWith("SQLite format 3"));
        } else {
            QVERIFY2(result == notSavedAt(QFileInfo(target).absoluteFilePath(), cause),
                     qPrintable(result.value_or(u"(done)"_s)));
            struct stat after { };
            QCOMPARE(::lstat(QFile::encodeName(target).constData(), &after) == 0, wasThere);
            if (wasThere) {
                QCOMPARE(after.st_ino, before.st_ino);
                QCOMPARE(fileBytes(target), bytesBefore);
            }
        }
        for (const auto& [path, bytes] : kept)
            QCOMPARE(fileBytes(path), bytes);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // The chosen folder changed once the backup is checked: moved away,
    // another folder put at its path, or a link to the shop's folder (with
    // the target named as the shop's file, so that its path names the live
    // shop). The export is made through the folder held from the start,
    // and says what became of the folder, no more than is known; the shop
    // keeps its rows and its folder what it held, whatever is at the path
    // now is untouched, and nothing is left in the folder first chosen.
    void aFolderChangedAfterTheCheck_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("cause");
        QTest::newRow("moved away") << u"moved"_s << causes::kFolderMoved;
        QTest::newRow("another folder at its path") << u"another folder"_s << causes::kFolderReplaced;
        QTest::newRow("a link to the shop's folder at its path") << u"link"_s << causes::kFolderLinked;
    }
    void aFolderChangedAfterTheCheck()
    {
        QFETCH(QString, change);
        QFETCH(QString, cause);
        ExportFixture f;
        const QString chosen = QDir(testsupport::freshDir(u"chosen"_s)).filePath(u"backups"_s);
        QVERIFY(QDir().mkpath(chosen));
        const QString target = QDir(chosen).filePath(QFileInfo(f.dbPath).fileName());
        const QString moved = chosen + u".moved"_s;
        const QString shopFolder = QFileInfo(f.dbPath).absolutePath();
        auto swapped = std::make_shared<std::atomic<bool>>(false);
        f.database->setBackupHooks({{},
                                    {},
                                    [chosen, moved, shopFolder, swapped, change](backup::FileStep step) {
                                        if (step != backup::FileStep::Checked)
                                            return;
                                        bool done = std::rename(QFile::encodeName(chosen).constData(),
                                                                QFile::encodeName(moved).constData())
                                            == 0;
                                        if (change == u"link"_s)
                                            done = done && QFile::link(shopFolder, chosen);
                                        else if (change == u"another folder"_s)
                                            done = done && QDir().mkpath(chosen)
                                                && QFile::copy(QDir(shopFolder).filePath(u"mervato.db.sqlite"_s),
                                                               QDir(chosen).filePath(u"mervato.db.sqlite"_s));
                                        *swapped = done;
                                    },
                                    {},
                                    {}});
        const QStringList shop = shopProducts(f);
        f.settle();
        const QStringList besideShop = entriesOf(shopFolder);

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY(*swapped);
        QVERIFY2(result == notSavedAt(target, cause), qPrintable(result.value_or(u"(done)"_s)));
        QCOMPARE(shopProducts(f), shop);
        QCOMPARE(entriesOf(shopFolder), besideShop);
        QCOMPARE(entriesOf(moved), QStringList());
        if (change == u"another folder"_s)
            QCOMPARE(entriesOf(chosen), QStringList{u"mervato.db.sqlite"_s});
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // The folder held from the start is the one acted on to the last step:
    // the chosen folder moved away once all that the rename would meet is
    // known (or once the older backup's own journal is played in), and
    // another folder put at its path, holding files of the user's under the
    // names the export acts on (a database with a hot journal of its own at
    // the target's name, a file at the backup's hidden name). Nothing at
    // the path now is touched; in the folder moved away, the file at the
    // target's name opens whole at each step, as the older backup or as the
    // new one.
    void theHeldFolderToTheLastStep_data()
    {
        QTest::addColumn<Old>("state");
        QTest::addColumn<bool>("strangersJournal"); // a stale journal of another database beside the older backup
        QTest::addColumn<backup::FileStep>("moment");
        QTest::addColumn<bool>("covered"); // another disk mounted over it, rather than moved away
        QTest::newRow("an older backup with another's stale journal, moved once judged")
            << Old::Plain << true << backup::FileStep::Judged << false;
        QTest::newRow("an older backup with its own hot journal, moved once judged")
            << Old::HotJournal << false << backup::FileStep::Judged << false;
        QTest::newRow("an older backup with commits in its log, moved once judged")
            << Old::LogWithFrames << false << backup::FileStep::Judged << false;
        QTest::newRow("an older backup with its own hot journal, moved once it is played in")
            << Old::HotJournal << false << backup::FileStep::OldSettled << false;
        QTest::newRow("an older backup with its own hot journal, covered once judged")
            << Old::HotJournal << false << backup::FileStep::Judged << true;
    }
    void theHeldFolderToTheLastStep()
    {
        QFETCH(Old, state);
        QFETCH(bool, strangersJournal);
        QFETCH(backup::FileStep, moment);
        QFETCH(bool, covered);
        ExportFixture f;
        const QString chosen = QDir(testsupport::freshDir(u"chosen"_s)).filePath(u"backups"_s);
        QVERIFY(QDir().mkpath(chosen));
        const QString target = QDir(chosen).filePath(u"backup.db"_s);
        const QStringList older = placeOldBackup(f.dbPath, target, state);
        if (strangersJournal)
            writeFile(target + u"-journal"_s, strangersHotJournal());
        // Where the folder held is seen once it is not at its path: moved
        // there, or seen there through a bind mount of its own.
        const QString moved = chosen + u".moved"_s;
        std::unique_ptr<testsupport::PrivateMount> view;
        if (covered) {
            view = std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::BindOf, moved, chosen);
            if (!view->isMounted())
                QSKIP(qPrintable(view->reason()));
        }
        auto cover = std::make_shared<std::unique_ptr<testsupport::PrivateMount>>();
        const QString movedTarget = QDir(moved).filePath(u"backup.db"_s);
        // The folder put in its place.
        const QString decoy = QDir(testsupport::freshDir(u"decoy"_s)).filePath(u"backups"_s);
        QVERIFY(QDir().mkpath(decoy));
        placeOldBackup(f.dbPath, QDir(decoy).filePath(u"backup.db"_s), Old::HotJournal);
        addProducts(f, 100, u"اليوم"_s);
        const QStringList shop = shopProducts(f);
        struct Seen {
            QMutex mutex;
            QString hidden;
            bool swapped = false;
            QStringList wrong;
        };
        auto seen = std::make_shared<Seen>();
        f.database->setBackupHooks(
            {{},
             {},
             [=](backup::FileStep step) {
                 const QMutexLocker lock(&seen->mutex);
                 if (step == backup::FileStep::Beside) {
                     for (const QString& name : entriesOf(chosen)) {
                         if (backup::isPartName(name, u"backup.db"_s) && !name.endsWith(u"-journal"_s))
                             seen->hidden = name;
                     }
                 }
                 if (step == moment && !seen->swapped) {
                     writeFile(QDir(decoy).filePath(seen->hidden), "a file of the user's at the hidden name");
                     if (covered) {
                         *cover = std::make_unique<testsupport::PrivateMount>(
                             testsupport::PrivateMount::Kind::OtherDisk, chosen);
                         seen->swapped = (*cover)->isMounted();
                         for (const QString& name : entriesOf(decoy))
                             seen->swapped =
                                 seen->swapped && QFile::copy(QDir(decoy).filePath(name), QDir(chosen).filePath(name));
                     } else {
                         seen->swapped =
                             std::rename(QFile::encodeName(chosen).constData(), QFile::encodeName(moved).constData())
                                 == 0
                             && std::rename(QFile::encodeName(decoy).constData(), QFile::encodeName(chosen).constData())
                                 == 0;
                     }
                 }
                 if (!seen->swapped || step == moment)
                     return;
                 // The file at the target's name in the folder moved away, as it
                 // would open now (a copy, so that nothing here touches it).
                 const QString look = QDir(testsupport::freshDir(u"look"_s)).filePath(u"backup.db"_s);
                 for (const QString& suffix : {QString(), u"-journal"_s, u"-wal"_s})
                     QFile::copy(movedTarget + suffix, look + suffix);
                 const QStringList products = openWhereItLies(look).products;
                 if (products != older && products != shop)
                     seen->wrong << u"at step %1: %2 products"_s.arg(int(step)).arg(products.size());
             },
             {},
             {}});
        const QMap<QString, QByteArray> decoyFiles = [&decoy] {
            QMap<QString, QByteArray> files;
            for (const QString& name : entriesOf(decoy))
                files.insert(name, fileBytes(QDir(decoy).filePath(name)));
            return files;
        }();

        const std::optional<QString> result = f.exportTo(target);

        const QMutexLocker lock(&seen->mutex);
        QVERIFY(seen->swapped);
        QVERIFY2(seen->wrong.isEmpty(), qPrintable(seen->wrong.join(u"; "_s)));
        // Done in the folder held, or refused as a folder that changed.
        QVERIFY2(!result || result->contains(causes::kPlaceChanged), qPrintable(result.value_or(u"(done)"_s)));
        QStringList atThePath = decoyFiles.keys();
        atThePath << seen->hidden;
        atThePath.sort();
        QCOMPARE(entriesOf(chosen), atThePath);
        for (auto it = decoyFiles.cbegin(); it != decoyFiles.cend(); ++it)
            QCOMPARE(fileBytes(QDir(chosen).filePath(it.key())), it.value());
        QCOMPARE(fileBytes(QDir(chosen).filePath(seen->hidden)), QByteArray("a file of the user's at the hidden name"));
        QCOMPARE(entriesOf(moved), QStringList{u"backup.db"_s});
        const OpenedWhereItLies opened = openWhereItLies(movedTarget);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.products, result ? older : shop);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        cover->reset();
    }

    // What stands at the target's name is judged again just before the
    // rename, through the folder held: a symbolic link put there once the
    // backup is checked (to a file of the user's, or to the shop's file),
    // or a second name of the shop's file, is never replaced. The export
    // says why in the words it would have said at the start; the link and
    // the shop stay as they were, and nothing of the export is left.
    void theTargetIsJudgedAgainBeforeTheRename_data()
    {
        QTest::addColumn<QString>("put");
        QTest::addColumn<QString>("cause");
        QTest::newRow("a symbolic link to a file of the user's") << u"link to a file"_s << causes::kLinkNotFollowed;
        QTest::newRow("a symbolic link to the shop's file") << u"link to the shop"_s << BackupService::kTargetIsTheShop;
        QTest::newRow("a hard link to the shop's file")
            << u"second name of the shop"_s << BackupService::kTargetIsTheShop;
    }
    void theTargetIsJudgedAgainBeforeTheRename()
    {
        QFETCH(QString, put);
        QFETCH(QString, cause);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        placeOldBackup(f.dbPath, target, Old::Plain);
        const QString usersFile = QDir(testsupport::freshDir(u"users"_s)).filePath(u"notes.db"_s);
        writeFile(usersFile, "a file of the user's");
        const QStringList products = shopProducts(f);
        auto done = std::make_shared<std::atomic<bool>>(false);
        f.database->setBackupHooks({{},
                                    {},
                                    [done, put, target, usersFile, shop = f.dbPath](backup::FileStep step) {
                                        if (step != backup::FileStep::Checked)
                                            return;
                                        const QByteArray at = QFile::encodeName(target);
                                        bool made = ::unlink(at.constData()) == 0;
                                        if (put == u"link to a file"_s)
                                            made = made && QFile::link(usersFile, target);
                                        else if (put == u"link to the shop"_s)
                                            made = made && QFile::link(shop, target);
                                        else
                                            made = made
                                                && ::link(QFile::encodeName(shop).constData(), at.constData()) == 0;
                                        *done = made;
                                    },
                                    {},
                                    {}});
        const std::optional<QString> result = f.exportTo(target);

        QVERIFY(*done);
        QVERIFY2(result == notSavedAt(target, cause), qPrintable(result.value_or(u"(done)"_s)));
        const QFileInfo now(target);
        if (put == u"second name of the shop"_s) {
            QVERIFY(!now.isSymLink());
            QCOMPARE(backup::idOf(target), backup::idOf(f.dbPath));
        } else {
            QVERIFY(now.isSymLink());
            QCOMPARE(now.symLinkTarget(), put == u"link to a file"_s ? usersFile : f.dbPath);
        }
        QCOMPARE(fileBytes(usersFile), QByteArray("a file of the user's"));
        QCOMPARE(shopProducts(f), products);
        QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // A shop holding a value the program's restore refuses (a date written
    // in milliseconds by another program) is never exported as a backup
    // that will not restore: the export says where the value is, in the
    // restore's own words, and yesterday's backup stays as it was.
    void exportThatTheRestoreWouldRefuse()
    {
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        QCOMPARE(f.exportTo(target), std::nullopt);
        const QByteArray yesterday = fileBytes(target);
        {
            SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other.exec("UPDATE products SET updated_at = 1700000000000 WHERE id = 6");
        }
        const QString line = kUpdatedInMilliseconds;
        // The restore's own words for it.
        const QString copy = QDir(testsupport::freshDir(u"copy"_s)).filePath(u"shop.db"_s);
        QVERIFY(QFile::copy(f.dbPath, copy));
        QCOMPARE(BackupService::checkBackupFile(copy), std::optional(BackupService::kUnsoundBackup + u'\n' + line));

        const std::optional<QString> result = f.exportTo(target);

        const QString expected = notSavedAt(target, BackupService::kRestoreWouldRefuse + u'\n' + line);
        QVERIFY2(result == expected, qPrintable(result.value_or(u"(done)"_s)));
        QCOMPARE(fileBytes(target), yesterday);
        QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // The check before an export is reported done judges the backup as the
    // restore would judge it: for a shop of the program's own schema and one
    // an older release made (the program upgraded it at its opening), with a
    // value or an object the restore refuses written by another program, the
    // export fails with the restore's own verdict (and line), and is done
    // where the restore takes the file back.
    void theExportJudgesAsTheRestoreDoes_data()
    {
        QTest::addColumn<int>("release"); // 0: the shop made by this one
        QTest::addColumn<QString>("written"); // by another program, on the shop
        const QList<std::pair<QString, QString>> faults{
            {u"nothing"_s, QString()},
            {u"a date in milliseconds"_s, u"UPDATE products SET updated_at = 1700000000000 WHERE id = 6"_s},
            {u"a fraction in a whole-number column"_s, u"UPDATE products SET supplier_id = 2.5 WHERE id = 7"_s},
            {u"a word for a price"_s, u"UPDATE products SET price = 'غالي' WHERE id = 3"_s},
            {u"a negative price"_s, u"UPDATE products SET price = -4 WHERE id = 5"_s},
            {u"an id past what the program reads exactly"_s,
             u"INSERT INTO products(id, name, price, sync_id) VALUES (9007199254740993, 'كبير', 1, 'big')"_s},
            {u"an id counter past it"_s,
             u"UPDATE sqlite_sequence SET seq = 9007199254740993 WHERE name = 'products'"_s},
            {u"a flag of 2 past its check"_s,
             u"PRAGMA ignore_check_constraints = ON; UPDATE products SET is_deleted = 2 WHERE id = 4"_s},
            {u"a trigger"_s, u"CREATE TRIGGER emptied AFTER INSERT ON sales BEGIN DELETE FROM products; END"_s},
            {u"a newer version"_s, u"PRAGMA user_version = 99"_s},
            // Judged as the restore judges a file whose columns are not the
            // program's: its new file reads the text '12' as a price.
            {u"a price column of no type, holding a number as text"_s,
             u"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '\"price\" REAL', "
             "'\"price\" BLOB') WHERE name = 'products'; PRAGMA writable_schema = OFF; PRAGMA schema_version = 1000\n"
             "UPDATE products SET price = '12' WHERE id = 3"_s},
        };
        for (const auto& [name, sql] : faults)
            QTest::newRow(qPrintable(u"this release's shop, "_s + name)) << 0 << sql;
        QTest::newRow("an older release's shop, nothing") << 1 << QString();
        QTest::newRow("an older release's shop, a date in milliseconds")
            << 1 << u"UPDATE products SET updated_at = 1700000000000 WHERE id = 2"_s;
        QTest::newRow("an older release's shop, a flag of 2")
            << 1 << u"PRAGMA ignore_check_constraints = ON; UPDATE products SET is_deleted = 2 WHERE id = 1"_s;
        // The sales' sync ids kept unique by a partial index of the
        // program's (an older release's shop keeps it), swapped by another
        // program for a narrower one that leaves archived sales out.
        QTest::newRow("an older release's shop, a sync id two sales share")
            << 1
            << u"DROP INDEX idx_sales_sync_id; CREATE UNIQUE INDEX idx_sales_sync_id ON sales (sync_id) WHERE "
               "is_deleted = 0; INSERT INTO sales(date, total, items_count, sync_id, is_deleted) VALUES "
               "(1700000000, 5, 1, 'twice', 1), (1700000000, 5, 1, 'twice', 0)"_s;
    }
    void theExportJudgesAsTheRestoreDoes()
    {
        QFETCH(int, release);
        QFETCH(QString, written);
        const QString shopFolder = testsupport::freshDir(u"shop"_s);
        if (release > 0)
            older_releases::buildFile(QDir(shopFolder).filePath(u"mervato.db.sqlite"_s), release);
        ExportFixture f(shopFolder);
        f.settle();
        // Each line on a connection of its own (one that reads the schema as
        // the line before left it).
        for (const QString& line : written.split(u'\n', Qt::SkipEmptyParts)) {
            SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other.exec(line.toStdString());
        }
        // The restore's verdict on the shop's file as it is.
        const QString copy = QDir(testsupport::freshDir(u"copy"_s)).filePath(u"shop.db"_s);
        QVERIFY(QFile::copy(f.dbPath, copy));
        const std::optional<QString> verdict = BackupService::checkBackupFile(copy);
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);
        QString expected = u"(done)"_s;
        if (verdict && verdict->startsWith(BackupService::kUnsoundBackup))
            expected = notSavedAt(
                target, BackupService::kRestoreWouldRefuse + verdict->mid(BackupService::kUnsoundBackup.size()));
        else if (verdict == BackupService::kDamagedBackup)
            expected = shopNotCopied(f.dbPath, SQLITE_CORRUPT);
        else if (verdict == BackupService::kNewerBackup)
            expected = notSavedAt(target, BackupService::kShopTooNewToRestore);
        else if (verdict)
            expected = notSavedAt(target, BackupService::kShopNotRestorable);

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY2(result.value_or(u"(done)"_s) == expected,
                 qPrintable(result.value_or(u"(done)"_s) + u"\n  expected: "_s + expected));
        QCOMPARE(QFileInfo::exists(target), !verdict.has_value());
        if (!verdict)
            QCOMPARE(BackupService::checkBackupFile(target), std::nullopt);
    }

    // Every file the restore tests hand the restore, made the shop's own
    // file (with what lies beside it) and opened by the program as it opens
    // any shop, or not when it cannot: its export is reported done exactly
    // when the program's restore takes it. A backup reported done restores;
    // an export refused is of a shop the restore refuses too.
    void exportIsDoneExactlyWhenTheRestoreTakesIt_data()
    {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : hostile_shops::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void exportIsDoneExactlyWhenTheRestoreTakesIt()
    {
        QFETCH(QString, kind);
        const QString made = hostile_shops::makeCandidate(testsupport::freshDir(u"candidates"_s), kind);
        const QString shopFolder = testsupport::freshDir(u"shop"_s);
        const QString shop = QDir(shopFolder).filePath(u"mervato.db.sqlite"_s);
        for (const QString& suffix : {QString(), u"-journal"_s, u"-wal"_s}) {
            if (QFileInfo::exists(made + suffix))
                QVERIFY(QFile::copy(made + suffix, shop + suffix));
        }
        AnyShopFixture f(shopFolder);
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);

        const std::optional<QString> exported = f.exportTo(target);

        if (!exported) {
            const std::optional<QString> restored = BackupService::checkBackupFile(target);
            QVERIFY2(!restored,
                     qPrintable(u"done, and the restore refuses the backup: "_s + restored.value_or(QString())));
        } else {
            QVERIFY(!QFileInfo::exists(target));
            // The shop as the export read it: the restore refuses it too.
            QVERIFY2(BackupService::checkBackupFile(shop).has_value(),
                     qPrintable(u"refused, and the restore takes the shop: "_s + *exported));
        }
    }

    // Another program holding the shop's file (a write of its own under way)
    // is waited for, up to the copy's bound, looking at the lock again and
    // again rather than leaning on the connection's own wait of ten seconds
    // (which would let it look once or twice in all): let go in time, the export is made; held past the bound, the
    // export fails saying that another program uses the shop's file, and
    // yesterday's backup stays byte for byte with nothing beside it.
    void anotherProgramHoldsTheShop_data()
    {
        QTest::addColumn<bool>("letGo");
        QTest::newRow("let go before the wait ends") << true;
        QTest::newRow("held past the wait") << false;
    }
    void anotherProgramHoldsTheShop()
    {
        QFETCH(bool, letGo);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        QCOMPARE(f.exportTo(target), std::nullopt);
        const QByteArray yesterday = fileBytes(target);
        addProducts(f, 50, u"اليوم"_s);
        const QStringList shop = shopProducts(f);
        f.settle();
        f.database->setBackupPace(backup::kStepPages, letGo ? std::chrono::minutes(10) : std::chrono::seconds(1));
        auto metLock = std::make_shared<std::atomic<int>>(0);
        f.database->setBackupHooks({[metLock](Progress p) {
                                        if (p == Progress::Locked)
                                            ++*metLock;
                                    },
                                    {},
                                    {},
                                    {},
                                    {}});
        auto other =
            std::make_unique<SQLite::Database>(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
        other->exec("BEGIN EXCLUSIVE");

        f.selector->nextSave = target;
        auto running = std::make_shared<RunningExport>();
        QCoro::Task<> exporting = runExport(f.backup.get(), running);
        QTRY_VERIFY_WITH_TIMEOUT(*metLock >= 2, 30000);
        if (letGo) {
            QVERIFY(!running->result);
            other->exec("COMMIT");
        }
        QTRY_VERIFY_WITH_TIMEOUT(running->result.has_value(), 60000);
        other.reset();

        if (letGo) {
            QCOMPARE(*running->result, std::nullopt);
            QCOMPARE(openWhereItLies(target).products, shop);
        } else {
            QVERIFY2(*running->result == shopNotCopied(f.dbPath, SQLITE_BUSY),
                     qPrintable(running->result->value_or(u"(done)"_s)));
            QCOMPARE(fileBytes(target), yesterday);
        }
        QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // An older backup at the target that another program (the sqlite3
    // program) has open: reading it, or writing to it, with a rollback
    // journal or a write-ahead log. The export says so, a writer apart from
    // a reader, and leaves every file there byte for byte: that program's
    // write then commits, and the older backup holds it. Once that program
    // has committed (and is still open), the export goes through.
    void anotherProgramHoldsTheOlderBackup_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("cause"); // empty: the export goes through
        const QString write = u"UPDATE products SET price = 9 WHERE id = 1;"_s;
        QTest::newRow("a read under way")
            << u"BEGIN; SELECT COUNT(*) FROM products;"_s << u"END;"_s << causes::kOpenElsewhereReading;
        QTest::newRow("a write under way (immediate)")
            << u"BEGIN IMMEDIATE; "_s + write << u"COMMIT;"_s << causes::kOpenElsewhere;
        QTest::newRow("a write under way (exclusive)")
            << u"BEGIN EXCLUSIVE; "_s + write << u"COMMIT;"_s << causes::kOpenElsewhere;
        QTest::newRow("a write under way, spilled into the file (a small cache)")
            << u"PRAGMA cache_size = 2; BEGIN IMMEDIATE; UPDATE products SET price = 9, name = name || ' ' || id;"_s
            << u"COMMIT;"_s << causes::kOpenElsewhere;
        QTest::newRow("kept with a log, open after a read")
            << u"PRAGMA journal_mode = WAL; SELECT COUNT(*) FROM products;"_s << QString()
            << causes::kOpenElsewhereReading;
        QTest::newRow("kept with a log, a write under way")
            << u"PRAGMA journal_mode = WAL; BEGIN IMMEDIATE; "_s + write << u"COMMIT;"_s << causes::kOpenElsewhere;
        QTest::newRow("a write committed, the program still open")
            << u"BEGIN IMMEDIATE; "_s + write + u" COMMIT;"_s << QString() << QString();
    }
    void anotherProgramHoldsTheOlderBackup()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, cause);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        QCOMPARE(f.exportTo(target), std::nullopt);
        addProducts(f, 100, u"اليوم"_s);
        const QStringList shop = shopProducts(f);
        SqliteProgram other(target);
        QVERIFY(other.started());
        QVERIFY2(other.run(begin), qPrintable(other.errors()));
        const QMap<QString, QByteArray> before = filesAt(target);
        const QStringList entriesBefore = entriesOf(folder);

        const std::optional<QString> result = f.exportTo(target);

        if (cause.isEmpty()) {
            QCOMPARE(result, std::nullopt);
            QCOMPARE(openWhereItLies(target).products, shop);
            QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});
            return;
        }
        QVERIFY2(result == notSavedAt(target, cause), qPrintable(result.value_or(u"(done)"_s)));
        QCOMPARE(filesAt(target), before);
        QCOMPARE(entriesOf(folder), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        // That program goes on as if nothing happened.
        QVERIFY2(other.run(end), qPrintable(other.errors()));
        QCOMPARE(other.errors(), QString());
        if (begin.contains(u"UPDATE"_s)) {
            SQLite::Database db(QFile::encodeName(target).toStdString(), SQLite::OPEN_READONLY);
            QCOMPARE(db.execAndGet("SELECT price FROM products WHERE id = 1").getInt(), 9);
        }
    }

    // From the moment the export has looked at who holds the older backup
    // (and once it has played the older backup's own journal or log in, and
    // removed what lay beside it) until the backup has its name, the older
    // backup is held against every other program: one that opens it then
    // to write is refused ("database is locked"), and every file there
    // stays byte for byte; the export then goes through.
    void theOlderBackupIsHeldFromTheLookToTheRename_data()
    {
        QTest::addColumn<Old>("state");
        QTest::addColumn<backup::FileStep>("step");
        const QList<std::pair<QString, backup::FileStep>> steps{
            {u"once looked at"_s, backup::FileStep::Judged},
            {u"once its journal or log is played in"_s, backup::FileStep::OldSettled},
            {u"once nothing is left beside it"_s, backup::FileStep::SideFilesRemoved}};
        for (const auto& [name, state] : kOlderStates) {
            for (const auto& [when, step] : steps) {
                if (state == Old::Plain && step == backup::FileStep::OldSettled)
                    continue;
                QTest::newRow(qPrintable(name + u", a writer starting "_s + when)) << state << step;
            }
        }
    }
    void theOlderBackupIsHeldFromTheLookToTheRename()
    {
        QFETCH(Old, state);
        QFETCH(backup::FileStep, step);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        placeOldBackup(f.dbPath, target, state);
        addProducts(f, 100, u"اليوم"_s);
        const QStringList shop = shopProducts(f);
        struct Writer {
            QMutex mutex;
            bool ran = false;
            QString said;
            bool filesKept = false;
        };
        auto writer = std::make_shared<Writer>();
        f.database->setBackupHooks({{},
                                    {},
                                    [writer, step, target](backup::FileStep at) {
                                        if (at != step)
                                            return;
                                        const QMap<QString, QByteArray> before = filesAt(target);
                                        QProcess sqlite;
                                        sqlite.start(u"sqlite3"_s,
                                                     {target,
                                                      u"BEGIN IMMEDIATE; UPDATE products SET "
                                                      u"price = 9 WHERE id = 1; COMMIT;"_s});
                                        const bool ran = sqlite.waitForFinished(60000);
                                        const QMutexLocker lock(&writer->mutex);
                                        writer->ran = ran;
                                        writer->said = QString::fromUtf8(sqlite.readAllStandardError());
                                        writer->filesKept = filesAt(target) == before;
                                    },
                                    {},
                                    {}});

        QCOMPARE(f.exportTo(target), std::nullopt);

        const QMutexLocker lock(&writer->mutex);
        QVERIFY(writer->ran);
        QVERIFY2(writer->said.contains(u"database is locked"_s), qPrintable(writer->said));
        QVERIFY(writer->filesKept);
        QCOMPARE(openWhereItLies(target).products, shop);
        QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});
    }

    // The wait for another program's lock is the time the shop stays held,
    // 30 seconds in all, counted from the moment the user asks: a lock met
    // before the first step (other jobs of the worker waiting on it first)
    // counts from the ask, a brief lock late in a long copy is waited out
    // however long ago an earlier one was let go, and two holds of 20
    // seconds each end the export in the second one. On a clock of the
    // test's own, moved on by the test alone.
    void theWaitCountsTheTimeTheShopIsHeld_data()
    {
        QTest::addColumn<Held>("held");
        QTest::newRow("held from the ask, the first step late") << Held::FromTheAsk;
        QTest::newRow("two brief locks a minute apart") << Held::TwoBriefLocks;
        QTest::newRow("two holds of 20 seconds") << Held::TwoLongHolds;
    }
    void theWaitCountsTheTimeTheShopIsHeld()
    {
        QFETCH(Held, held);
        ExportFixture f;
        addProducts(f, 600, u"كثير"_s);
        const QStringList shop = shopProducts(f);
        f.settle();
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);
        const std::string path = QFile::encodeName(f.dbPath).toStdString();
        auto clock = std::make_shared<std::atomic<int>>(0); // seconds
        struct Other {
            std::unique_ptr<SQLite::Database> db;
            int steps = 0;
            int lockedSteps = 0;
            QList<Progress> said;
        };
        auto other = std::make_shared<Other>();
        auto asked = std::make_shared<std::atomic<bool>>(false);
        other->db = std::make_unique<SQLite::Database>(path, SQLite::OPEN_READWRITE);
        auto now = [clock] { return backup::Options::Clock::time_point(std::chrono::seconds(clock->load())); };
        f.database->setBackupPace(4, std::chrono::seconds(30));
        f.database->setBackupHooks({[other, clock, held](Progress p) {
                                        // On the worker, between two steps of the copy.
                                        other->said << p;
                                        if (p == Progress::Locked) {
                                            // Each lock lasts two steps; a long one 10 s a step.
                                            if (held == Held::TwoLongHolds)
                                                *clock += 10;
                                            if (++other->lockedSteps % 2 == 0)
                                                other->db->exec("COMMIT");
                                        }
                                        if (p != Progress::More || held == Held::FromTheAsk)
                                            return;
                                        // A lock, the copy going on for a minute, another lock.
                                        ++other->steps;
                                        if (other->steps == 2 || other->steps == 6)
                                            other->db->exec("BEGIN EXCLUSIVE");
                                        if (other->steps == 4)
                                            *clock += 60;
                                    },
                                    {},
                                    [asked](backup::FileStep step) {
                                        if (step == backup::FileStep::Made)
                                            *asked = true;
                                    },
                                    now,
                                    {}});
        std::shared_ptr<QSemaphore> worker;
        if (held == Held::FromTheAsk) {
            // Another program holds the shop when the user asks, and the
            // worker's jobs ahead of the backup's first step wait on it past
            // the whole wait.
            other->db->exec("BEGIN EXCLUSIVE");
            other->lockedSteps = 1;
            worker = f.holdWorker();
        }
        const Opened letGo{worker ? worker : std::make_shared<QSemaphore>()};
        f.selector->nextSave = target;
        auto running = std::make_shared<RunningExport>();
        QCoro::Task<> exporting = runExport(f.backup.get(), running);
        if (held == Held::FromTheAsk) {
            // The backup is under way, its first step behind the worker's
            // other jobs; they wait on the lock past the whole wait.
            QTRY_VERIFY(*asked);
            *clock += 31;
            worker->release();
        }
        QTRY_VERIFY_WITH_TIMEOUT(running->result.has_value(), 20000);

        switch (held) {
        case Held::FromTheAsk:
            QVERIFY2(*running->result == shopNotCopied(f.dbPath, SQLITE_BUSY),
                     qPrintable(running->result->value_or(u"(done)"_s)));
            // At its first step, with no wait of its own.
            QCOMPARE(other->said, QList<Progress>{Progress::Failed});
            QVERIFY(!QFileInfo::exists(target));
            break;
        case Held::TwoBriefLocks:
            QCOMPARE(*running->result, std::nullopt);
            QCOMPARE(other->lockedSteps, 4);
            QCOMPARE(openWhereItLies(target).products, shop);
            break;
        case Held::TwoLongHolds:
            // 20 seconds held, then 10 more in the second hold: 30 in all.
            QVERIFY2(*running->result == shopNotCopied(f.dbPath, SQLITE_BUSY),
                     qPrintable(running->result->value_or(u"(done)"_s)));
            QCOMPARE(other->lockedSteps, 3);
            QCOMPARE(clock->load(), 90);
            QVERIFY(!QFileInfo::exists(target));
            break;
        }
        other->db.reset();
    }

    // The safety copy a restore takes of the shop it replaces is checked
    // whole: a shop with a damaged page is refused as unreadable, leaving
    // nothing at the target; taken as it is (as the restore does, whose
    // only use for it is to put back what was there), it is the shop's file
    // byte for byte.
    void theSafetyCopyOfADamagedShop_data()
    {
        QTest::addColumn<bool>("asItIs");
        QTest::newRow("checked whole") << false;
        QTest::newRow("taken as it is") << true;
    }
    void theSafetyCopyOfADamagedShop()
    {
        QFETCH(bool, asItIs);
        testsupport::ServiceFixture f;
        addProducts(f, 600, u"بضاعة"_s);
        f.database->closeConnection().waitForFinished();
        damageFirstLeaf(f.dbPath, u"products"_s);
        QCoro::waitFor(f.database->reInitDatabase());
        const QByteArray shop = fileBytes(f.dbPath);
        const QString folder = testsupport::freshDir(u"safety"_s);
        const QString target = QDir(folder).filePath(u"before_restore.db"_s);

        const WriteResult<void> copied = QCoro::waitFor(f.database->copyDatabaseFileTo(
            target, asItIs ? DatabaseService::UnreadableShop::CopyAsItIs : DatabaseService::UnreadableShop::Fail));

        if (asItIs) {
            VERIFY_DONE(copied);
            QCOMPARE(fileBytes(target), shop);
        } else {
            QVERIFY(copied.isFailed());
            QCOMPARE(entriesOf(folder), QStringList());
        }
        QCOMPARE(fileBytes(f.dbPath), shop);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // A file is the shop's only by its device and inode together: on two
    // disks of their own, a target on the other one that has the inode
    // number of the shop's file is replaced by the backup, and a record a
    // killed export left that names that file with the shop's disk leaves
    // it alone.
    void aFileIsTheShopsByDeviceAndInodeTogether()
    {
        const QString shopFolder = testsupport::freshDir(u"shop-disk"_s);
        const QString otherFolder = testsupport::freshDir(u"other-disk"_s);
        testsupport::PrivateMount shopDisk(testsupport::PrivateMount::Kind::OtherDisk, shopFolder);
        testsupport::PrivateMount otherDisk(testsupport::PrivateMount::Kind::OtherDisk, otherFolder);
        if (!shopDisk.isMounted() || !otherDisk.isMounted())
            QSKIP(qPrintable(shopDisk.reason() + otherDisk.reason()));
        ExportFixture f(shopFolder);
        const std::optional<backup::FileId> shop = backup::idOf(f.dbPath);
        QVERIFY(shop);
        // Files on the other disk until one has the shop's inode number.
        QString twin;
        for (int i = 0; i < 10000 && twin.isEmpty(); ++i) {
            const QString made = QDir(otherFolder).filePath(u"file-%1.db"_s.arg(i));
            writeFile(made, "a file of the user's");
            const std::optional<backup::FileId> id = backup::idOf(made);
            QVERIFY(id && id->dev != shop->dev);
            if (id->ino == shop->ino)
                twin = made;
            else if (id->ino > shop->ino)
                break;
        }
        if (twin.isEmpty())
            QSKIP("this file system does not give the shop's inode number on another disk");

        // A record left by a killed export, naming that file with the shop's disk.
        const QString left = QDir(backup::workRoot()).filePath(u"copy-Ab12Cd"_s);
        QVERIFY(QDir().mkpath(left));
        QCOMPARE(backup::writeRecord(left, backup::Record{twin, shop, std::nullopt, backup::newMark()}), 0);
        QCOMPARE(backup::settleLeftovers(), QStringList{left});
        QCOMPARE(fileBytes(twin), QByteArray("a file of the user's"));

        QCOMPARE(f.exportTo(twin), std::nullopt);
        QCOMPARE(openWhereItLies(twin).products, shopProducts(f));
    }

    // A shop with bytes overwritten in the middle of its file: neither the
    // export nor the cloud upload reports a backup done, and both say why in
    // the same words; yesterday's backup stays byte for byte, and nothing
    // reaches the drive.
    void aDamagedShopIsNeverBackedUp()
    {
        drivetest::DriveFixture f;
        addProducts(f.base, 600, u"بضاعة"_s);
        auto owned = std::make_unique<BackupService>();
        BackupService* backup = owned.get();
        auto fake = std::make_unique<testsupport::FakeFileSelector>();
        auto* selector = fake.get();
        platform::Platform::setFileSelector(std::move(fake));
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        selector->nextSave = target;
        QCOMPARE(QCoro::waitFor(backup->exportLocalBackup()), std::nullopt);
        const QByteArray yesterday = fileBytes(target);

        // The file damaged while the program was closed, then opened again.
        f.base.database->closeConnection().waitForFinished();
        damageFirstLeaf(f.base.dbPath, u"products"_s);
        QCoro::waitFor(f.base.database->reInitDatabase());

        const std::optional<QString> exported = QCoro::waitFor(backup->exportLocalBackup());
        QVERIFY2(exported == shopNotCopied(f.base.dbPath, SQLITE_CORRUPT), qPrintable(exported.value_or(u"(done)"_s)));
        QCOMPARE(fileBytes(target), yesterday);
        QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});

        f.linked();
        const std::optional<QString> uploaded = QCoro::waitFor(f.backups().uploadToDrive());
        QCOMPARE(uploaded, std::optional(GoogleDriveService::kUploadFailedPrefix + exported.value_or(QString())));
        QVERIFY(f.drive.files.isEmpty());
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // The backup's own file is on the disk before it takes the target's name:
    // it is synced (on the target's disk, or as the copy brought there from
    // another disk) before the rename step, whatever lay at the target.
    void theBackupIsSyncedBeforeItTakesItsName_data()
    {
        QTest::addColumn<Disk>("disk");
        QTest::newRow("the target on the home's disk") << Disk::Home;
        QTest::newRow("the target on another disk") << Disk::Other;
    }
    void theBackupIsSyncedBeforeItTakesItsName()
    {
        QFETCH(Disk, disk);
        const FolderOf folder(disk);
        if (folder.path().isEmpty())
            QSKIP(qPrintable(folder.reason()));
        ExportFixture f;
        const QString target = QDir(folder.path()).filePath(u"backup.db"_s);
        QCOMPARE(f.exportTo(target), std::nullopt);
        struct Synced {
            QMutex mutex;
            QList<backup::FileId> files;
            QList<backup::FileId> beforeTheRename;
        };
        auto synced = std::make_shared<Synced>();
        f.database->setBackupDisk(TestDisk::watching([synced](const backup::FileId& file) {
            const QMutexLocker lock(&synced->mutex);
            synced->files << file;
        }));
        f.database->setBackupHooks({{},
                                    {},
                                    [synced](backup::FileStep step) {
                                        const QMutexLocker lock(&synced->mutex);
                                        if (step == backup::FileStep::SideFilesRemoved)
                                            synced->beforeTheRename = synced->files;
                                    },
                                    {},
                                    {}});
        addProducts(f, 200, u"جديد"_s);

        QCOMPARE(f.exportTo(target), std::nullopt);

        const std::optional<backup::FileId> backupFile = backup::idOf(target);
        QVERIFY(backupFile);
        const QMutexLocker lock(&synced->mutex);
        QVERIFY2(synced->beforeTheRename.contains(*backupFile),
                 qPrintable(u"%1 files synced before the rename, none of them the backup's"_s.arg(
                     synced->beforeTheRename.size())));
        QCOMPARE(openWhereItLies(target).products, shopProducts(f));
    }

    // A backup asked for when no step can run on the data worker (its
    // connection closed, or the shop's file never opened: a newer release's
    // shop) is read on a connection of its own: it holds every row.
    void aBackupWhenNoStepCanRun_data()
    {
        QTest::addColumn<bool>("neverOpened");
        QTest::newRow("the worker's connection closed") << false;
        QTest::newRow("the shop's file never opened") << true;
    }
    void aBackupWhenNoStepCanRun()
    {
        QFETCH(bool, neverOpened);
        const QString shop = closedShop();
        if (neverOpened) {
            SQLite::Database other(QFile::encodeName(shop).toStdString(), SQLite::OPEN_READWRITE);
            other.exec(u"PRAGMA user_version = %1"_s.arg(migration::kSchemaVersion + 1).toStdString());
        }
        const QStringList products = productsOfFile(shop);
        QCOMPARE(products.size(), 300);
        AnyShopFixture f(QFileInfo(shop).absolutePath());
        if (!neverOpened) {
            QCOMPARE(f.database->db().run([](SQLite::Database& c) { return productNames(c); }).result(), products);
            f.database->closeConnection().waitForFinished();
        }
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);

        const backup::Result taken = QCoro::waitFor(f.database->takeBackup(target, backup::Check::Whole));

        QVERIFY2(taken.isDone(), qPrintable(taken.reason));
        QCOMPARE(productsOfFile(target), products);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // The data worker is held only while pages are copied: a sale confirmed
    // during an export runs between two steps of the copy, and the backup
    // takes it in; the backup is checked and renamed beside the worker.
    void aSaleGoesOnWhileTheShopIsCopied()
    {
        ExportFixture f;
        addProducts(f, 1500, u"كثير"_s);
        f.database->setBackupPace(4, backup::kLockWait);
        auto steps = std::make_shared<std::atomic<int>>(0);
        auto holdFirst = std::make_shared<QSemaphore>();
        auto holdFinish = std::make_shared<QSemaphore>();
        auto finishing = std::make_shared<std::atomic<bool>>(false);
        const Opened firstGate{holdFirst};
        const Opened finishGate{holdFinish};
        f.database->setBackupHooks({[steps, holdFirst](Progress) {
                                        if (++*steps == 1)
                                            holdFirst->acquire();
                                    },
                                    [finishing, holdFinish] {
                                        *finishing = true;
                                        holdFinish->acquire();
                                    },
                                    {},
                                    {},
                                    {}});
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);
        f.selector->nextSave = target;
        auto running = std::make_shared<RunningExport>();
        QCoro::Task<> exporting = runExport(f.backup.get(), running);

        // WHEN a sale is confirmed while the first step is on the worker
        QTRY_COMPARE(steps->load(), 1);
        QCoro::Task<WriteResult<dataops::RecordedSale>> selling = f.database->recordSale(aCashSale(), {});
        holdFirst->release();
        VERIFY_DONE(QCoro::waitFor(selling));
        const int stepsWhenSold = steps->load();

        // THEN it ran before the copy's next steps, and the check of the
        // backup leaves the worker free
        QTRY_VERIFY(*finishing);
        QVERIFY2(steps->load() > stepsWhenSold + 1, qPrintable(u"%1 of %2"_s.arg(stepsWhenSold).arg(steps->load())));
        auto flushed = std::make_shared<std::atomic<bool>>(false);
        f.database->flush().then([flushed] { *flushed = true; });
        QTRY_VERIFY(*flushed);
        holdFinish->release();
        QTRY_VERIFY_WITH_TIMEOUT(running->result.has_value(), 60000);
        QCOMPARE(*running->result, std::nullopt);
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.sales, 1);
        QCOMPARE(opened.products, shopProducts(f));
    }

    // Another program's commits start the copy again; after a few, the rest
    // is copied in one step, and the backup holds every commit made before it.
    void anotherProgramsCommitsStartTheCopyAgain()
    {
        ExportFixture f;
        f.database->setBackupPace(2, backup::kLockWait);
        auto commits = std::make_shared<std::atomic<int>>(0);
        const std::string path = QFile::encodeName(f.dbPath).toStdString();
        f.database->setBackupHooks({[commits, path](Progress p) {
                                        // At most ten: a copy that never stops starting again
                                        // shows as ten restarts, not as a test that never ends.
                                        if (p != Progress::More || *commits >= 10)
                                            return;
                                        SQLite::Database other(path, SQLite::OPEN_READWRITE);
                                        SQLite::Statement add(other,
                                                              "INSERT INTO products(name, price, sync_id) "
                                                              "VALUES (?, 1, ?)");
                                        const int n = ++*commits;
                                        add.bind(1, "من البرنامج الآخر " + std::to_string(n));
                                        add.bind(2, "other-" + std::to_string(n));
                                        add.exec();
                                    },
                                    {},
                                    {},
                                    {},
                                    {}});
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);

        const backup::Result taken = QCoro::waitFor(f.database->takeBackup(target));

        QVERIFY2(taken.isDone(), qPrintable(taken.reason));
        QCOMPARE(taken.restarts, backup::kRestartsBeforeOneStep);
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.products.filter(u"من البرنامج الآخر"_s).size(), commits->load());
        QCOMPARE(opened.products, shopProducts(f));
    }

    // An export and a restore whatever mounts lie between the program's
    // data folder, the shop's folder and the chosen one: a bind mount (a
    // folder of the home's disk shown at a second place, where a rename
    // from the program's data folder fails as across two disks) or another
    // disk. The export replaces an older backup (with commits still in its
    // log) whole, with nothing left beside it; the restore of that backup,
    // which keeps a safety copy of the shop beside it first, brings its
    // rows back.
    void exportAndRestoreWhateverTheFolder_data()
    {
        QTest::addColumn<Disk>("shopFolder");
        QTest::addColumn<std::optional<Disk>>("targetFolder"); // none: the shop's own
        QTest::newRow("plain folders") << Disk::Home << std::optional(Disk::Home);
        QTest::newRow("the shop's folder a bind mount, the backup in it") << Disk::Bind << std::optional<Disk>();
        QTest::newRow("the shop's folder a bind mount, the backup in a plain folder")
            << Disk::Bind << std::optional(Disk::Home);
        QTest::newRow("the backup in a bind-mounted folder") << Disk::Home << std::optional(Disk::Bind);
        QTest::newRow("the backup on another disk") << Disk::Home << std::optional(Disk::Other);
        QTest::newRow("the shop's folder on another disk, the backup in it") << Disk::Other << std::optional<Disk>();
    }
    void exportAndRestoreWhateverTheFolder()
    {
        QFETCH(Disk, shopFolder);
        QFETCH(std::optional<Disk>, targetFolder);
        const FolderOf shopAt(shopFolder);
        if (shopAt.path().isEmpty())
            QSKIP(qPrintable(shopAt.reason()));
        std::optional<FolderOf> targetAt;
        if (targetFolder)
            targetAt.emplace(*targetFolder);
        const QString folder = targetAt ? targetAt->path() : shopAt.path();
        if (folder.isEmpty())
            QSKIP(qPrintable(targetAt->reason()));
        ExportFixture f(shopAt.path());
        const QString target = QDir(folder).filePath(u"mervato_backup.db"_s);
        placeOldBackup(f.dbPath, target, Old::LogWithFrames);
        addProducts(f, 200, u"اليوم"_s);
        const QStringList shop = shopProducts(f);

        QCOMPARE(f.exportTo(target), std::nullopt);

        QCOMPARE(entriesOf(folder).filter(u"mervato_backup"_s), QStringList{u"mervato_backup.db"_s});
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.products, shop);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());

        // The shop sells on, then the backup is restored over it.
        addProducts(f, 50, u"بعدها"_s);
        QCOMPARE(f.restored(target), shop);
        QCOMPARE(entriesOf(shopAt.path()).filter(u".restore-"_s), QStringList());
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // A folder that becomes a mount of its own while the backup is copied
    // (here, bound over itself): the rename the backup was made for no
    // longer goes, and the backup is copied beside the target instead, as
    // for another disk; the older backup there is replaced whole.
    void aFolderMountedAnewDuringTheExport()
    {
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        placeOldBackup(f.dbPath, target, Old::HotJournal);
        addProducts(f, 200, u"اليوم"_s);
        auto mount = std::make_shared<std::unique_ptr<testsupport::PrivateMount>>();
        f.database->setBackupHooks({{},
                                    {},
                                    [mount, folder](backup::FileStep step) {
                                        if (step == backup::FileStep::Checked)
                                            *mount = std::make_unique<testsupport::PrivateMount>(
                                                testsupport::PrivateMount::Kind::BindOf, folder, folder);
                                    },
                                    {},
                                    {}});

        const backup::Result taken = QCoro::waitFor(f.database->takeBackup(target));

        QVERIFY(*mount);
        if (!(*mount)->isMounted())
            QSKIP(qPrintable((*mount)->reason()));
        QVERIFY2(taken.isDone(), qPrintable(taken.reason));
        QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.products, shopProducts(f));
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // A bind-mounted folder (where the backup is made beside the target
    // from the start) unmounted, or covered by another disk, while the
    // export runs: the export says that the folder changed, and nothing of
    // the shop is left hidden on that disk, under the mount or where the
    // folder's path leads now; the older backup there stays byte for byte,
    // and the work folder goes with its record (the file it names is gone).
    void aFolderUnmountedOrCoveredDuringTheExport_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("moment");
        for (const QString& change : {u"unmounted"_s, u"covered by another disk"_s}) {
            for (const QString& moment : {u"copying"_s, u"checked"_s, u"beside"_s})
                QTest::newRow(qPrintable(change + u", while "_s + moment)) << change << moment;
        }
    }
    void aFolderUnmountedOrCoveredDuringTheExport()
    {
        QFETCH(QString, change);
        QFETCH(QString, moment);
        ExportFixture f;
        const QString disk = testsupport::freshDir(u"disk"_s);
        const QString folder = testsupport::freshDir(u"exports"_s);
        auto bound = std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::BindOf, folder, disk);
        if (!bound->isMounted())
            QSKIP(qPrintable(bound->reason()));
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        placeOldBackup(f.dbPath, target, Old::HotJournal);
        const QMap<QString, QByteArray> older = filesAt(QDir(disk).filePath(u"backup.db"_s));
        const QStringList onTheDisk = entriesOf(disk);
        f.database->setBackupPace(2, backup::kLockWait);
        auto cover = std::make_shared<std::unique_ptr<testsupport::PrivateMount>>();
        auto changed = std::make_shared<std::atomic<bool>>(false);
        const auto changeNow = [change, folder, cover, changed] {
            if (changed->exchange(true))
                return;
            if (change == u"unmounted"_s)
                ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
            else
                *cover =
                    std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::OtherDisk, folder);
        };
        const std::optional<backup::FileStep> at = moment == u"checked"_s ? std::optional(backup::FileStep::Checked)
            : moment == u"beside"_s                                       ? std::optional(backup::FileStep::Beside)
                                                                          : std::nullopt;
        f.database->setBackupHooks({[changeNow, at](Progress p) {
                                        if (!at && p == Progress::More)
                                            changeNow();
                                    },
                                    {},
                                    [changeNow, at](backup::FileStep step) {
                                        if (step == at)
                                            changeNow();
                                    },
                                    {},
                                    {}});

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY(*changed);
        if (*cover && !(*cover)->isMounted())
            QSKIP(qPrintable((*cover)->reason()));
        const QString cause = change == u"unmounted"_s ? causes::kFolderUnmounted : causes::kFolderCovered;
        QVERIFY2(result == notSavedAt(target, cause), qPrintable(result.value_or(u"(done)"_s)));
        QCOMPARE(entriesOf(disk), onTheDisk);
        QCOMPARE(filesAt(QDir(disk).filePath(u"backup.db"_s)), older);
        QCOMPARE(entriesOf(folder), QStringList());
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        cover->reset();
    }

    // A folder of another user's, as a program run by one user meets it: a
    // folder of theirs, and a shared folder (open to all, each removing
    // only their own) where they keep a backup, one that anyone may write
    // to with a hot journal of its own, or have put a link at the chosen
    // name; and an older backup of the user's own in their own folder,
    // whose log another user left closed to them. The export says that the
    // system does not let it write there, that the file is another user's
    // in a shared folder, or that the log beside it is another user's that
    // it may not open, and leaves what is theirs byte for byte, with
    // nothing beside it: the rename that would be refused is known to be
    // before their file is touched.
    void aFolderOfAnotherUser_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        const QString shared = causes::kOthersFileInSharedFolder;
        QTest::newRow("a folder of theirs") << u"theirs"_s << causes::kNoPermission;
        QTest::newRow("a shared folder, their backup at the name") << u"their backup"_s << shared;
        QTest::newRow("a shared folder, their backup with a hot journal at the name") << u"their journal"_s << shared;
        QTest::newRow("a shared folder, their backup open to all, with a hot journal")
            << u"their open journal"_s << shared;
        QTest::newRow("a shared folder, their link at the name") << u"their link"_s << causes::kLinkNotFollowed;
        QTest::newRow("a shared folder, my older backup with their journal beside it")
            << u"their journal beside mine"_s << causes::kAtFileBeside.arg(shared, u"%1"_s);
        // Its log holds commits of my older backup: never removed unread,
        // and named as another user's file, in my folder where I may write.
        QTest::newRow("my folder, my older backup with its log closed to me")
            << u"my log closed to me"_s << causes::kAtFileBeside.arg(causes::kOthersFileClosed, u"%1"_s);
    }
    void aFolderOfAnotherUser()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        if (::geteuid() != 0)
            QSKIP("acting as another user needs an administrator (the tests run as one on the development machine)");
        if (const QString why = testsupport::whyOthersCannotRun(QCoreApplication::applicationFilePath());
            !why.isEmpty())
            QSKIP(qPrintable(why));
        const QString shopFolder = QDir(QDir::tempPath()).filePath(u"mervato-nobody-XXXXXX"_s);
        QTemporaryDir shopDir(shopFolder);
        QVERIFY(shopDir.isValid());
        const QString shop = QDir(shopDir.path()).filePath(u"mervato.db.sqlite"_s);
        QVERIFY(QFile::copy(closedShop(), shop));
        for (const QString& path : {shopDir.path(), shop})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        // Theirs: the test's own (an administrator's), in a folder every
        // user may read.
        QTemporaryDir theirs(QDir(QDir::tempPath()).filePath(u"mervato-theirs-XXXXXX"_s));
        QVERIFY(theirs.isValid());
        const QString folder = theirs.path();
        QVERIFY(QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                          | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        if (kind == u"my log closed to me"_s) {
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
            QVERIFY(QFile::exists(target) || !placeOldBackup(shop, target, Old::LogWithFrames).isEmpty());
            QVERIFY(QFile::exists(target + u"-wal"_s));
            QCOMPARE(::chown(QFile::encodeName(target).constData(), kNobody, kNobody), 0);
            for (const QString& side : {target + u"-wal"_s, target + u"-shm"_s})
                QCOMPARE(::chmod(QFile::encodeName(side).constData(), 0600), 0);
            cause = cause.arg(causes::pathInText(target + u"-wal"_s));
        } else if (kind != u"theirs"_s)
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        if (kind == u"their backup"_s)
            writeFile(target, "their backup");
        if (kind == u"their journal"_s || kind == u"their open journal"_s)
            placeOldBackup(shop, target, Old::HotJournal);
        if (kind == u"their open journal"_s) {
            for (const QString& file : {target, target + u"-journal"_s})
                QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        }
        if (kind == u"their link"_s)
            QVERIFY(QFile::link(QDir(folder).filePath(u"elsewhere.db"_s), target));
        if (kind == u"their journal beside mine"_s) {
            // An older backup of the exporting user's own; a stale journal of
            // another database beside it, theirs.
            QVERIFY(QFile::copy(shop, target));
            QCOMPARE(::chown(QFile::encodeName(target).constData(), kNobody, kNobody), 0);
            writeFile(target + u"-journal"_s, strangersHotJournal());
            cause = cause.arg(causes::pathInText(target + u"-journal"_s));
        }
        const QStringList before = entriesOf(folder);
        const QMap<QString, QByteArray> theirFiles = filesAt(target);

        const QString said = exportAsAnotherUser(shop, target);

        QVERIFY2(said == notSavedAt(target, cause), qPrintable(said));
        QCOMPARE(entriesOf(folder), before);
        QCOMPARE(filesAt(target), theirFiles);
        if (kind == u"their link"_s)
            QCOMPARE(QFileInfo(target).symLinkTarget(), QDir(folder).filePath(u"elsewhere.db"_s));
    }

    // An export killed while it copies leaves nothing where the user keeps
    // files when its work folder can reach the target's folder with one
    // rename, and the next start removes what it left, there and beside a
    // target on another disk or in a bind-mounted folder (where no rename
    // from the work folder goes, or no longer goes once the backup is
    // checked): the unfinished backup and its journal, or the finished one
    // copied there, known by its hidden name and the mark inside it, as its
    // record gives them. A file of the user's
    // named like it, or put at the very name its record gives (a file, or a
    // database with a hot journal of its own), is left alone byte for byte.
    void whatAKilledExportLeaves_data()
    {
        QTest::addColumn<Disk>("disk");
        QTest::addColumn<QString>("step"); // where the export is killed
        QTest::addColumn<QString>("atTheName"); // what the user puts at the unfinished backup's name
        const QString asLeft = u"as the kill left it"_s;
        QTest::newRow("a folder on the home's disk") << Disk::Home << u"copying"_s << asLeft;
        QTest::newRow("a folder on the home's disk, the backup copied beside the target")
            << Disk::Home << kCopiedBeside << asLeft;
        for (const auto& [name, disk] : {std::pair{u"a folder on another disk"_s, Disk::Other},
                                         std::pair{u"a bind-mounted folder"_s, Disk::Bind}}) {
            // Killed while copying, its file is empty yet (its pages wait in
            // SQLite's cache); once checked, it is the whole copy.
            for (const QString& step : {u"copying"_s, u"checked"_s})
                QTest::newRow(qPrintable(name + u", killed at "_s + step + u", "_s + asLeft)) << disk << step << asLeft;
            for (const QString& at :
                 {u"a file of the user's"_s, u"a database of the user's with its own hot journal"_s})
                QTest::newRow(qPrintable(name + u", "_s + at)) << disk << u"copying"_s << at;
            // Beside the backup's own file, at its journal's name: in place
            // of the journal the kill left, or where it left none.
            for (const QString& step : {u"copying"_s, u"checked"_s})
                QTest::newRow(qPrintable(name + u", killed at "_s + step + u", "_s + kBesideAtItsJournal))
                    << disk << step << kBesideAtItsJournal;
        }
    }
    void whatAKilledExportLeaves()
    {
        QFETCH(Disk, disk);
        QFETCH(QString, step);
        QFETCH(QString, atTheName);
        const QString shop = closedShop();
        const FolderOf exports(disk);
        if (exports.path().isEmpty())
            QSKIP(qPrintable(exports.reason()));
        const QString folder = exports.path();
        const QString target = QDir(folder).filePath(u"copy.db"_s);
        // The user's own files, one of them named as a backup names its unfinished file.
        writeFile(QDir(folder).filePath(u"notes.txt"_s), "notes");
        writeFile(QDir(folder).filePath(u".copy.db.Ab12Cd"_s), "a file of the user's");
        writeFile(target, "yesterday's backup");
        QStringList userFiles = entriesOf(folder);
        const QStringList workBefore = entriesOf(backup::workRoot());

        QVERIFY(exportKilledAt(shop, target, step));

        QCOMPARE(fileBytes(target), QByteArray("yesterday's backup"));
        QCOMPARE(entriesOf(backup::workRoot()).size(), workBefore.size() + 1);
        QStringList made = entriesOf(folder);
        for (const QString& name : std::as_const(userFiles))
            made.removeOne(name);
        QMap<QString, QByteArray> users;
        if (disk == Disk::Home && step != kCopiedBeside) {
            QCOMPARE(made, QStringList());
        } else {
            // The unfinished backup beside the target (with its journal while
            // it is copied).
            QVERIFY2(!made.isEmpty() && backup::isPartName(made[0], u"copy.db"_s), qPrintable(made.join(u", "_s)));
            if (step == u"copying"_s)
                QCOMPARE(made, QStringList({made[0], made[0] + u"-journal"_s}));
            else
                QVERIFY2(made == QStringList{made[0]} && QFileInfo(folder, made[0]).size() > 0,
                         qPrintable(made.join(u", "_s)));
            // The user puts a file of their own at its name (a new file, not
            // the one the export made) before the next start.
            const QString at = QDir(folder).filePath(made[0]);
            const QString mine = QDir(folder).filePath(u"mine.tmp"_s);
            QStringList moved;
            if (atTheName == u"a file of the user's"_s) {
                writeFile(mine, "the user's own file, at the name the record gives");
                moved = {QString()};
            } else if (atTheName.startsWith(u"a database"_s)) {
                placeOldBackup(shop, mine, Old::HotJournal);
                moved = {QString(), u"-journal"_s};
                QVERIFY(backup::isOwnSideFile(mine + u"-journal"_s, "-journal", mine));
            } else if (atTheName == kBesideAtItsJournal) {
                writeFile(at + u"-journal"_s, "the user's own file, at the name of the backup's journal");
                users.insert(made[0] + u"-journal"_s, fileBytes(at + u"-journal"_s));
                userFiles << made[0] + u"-journal"_s;
            }
            for (const QString& suffix : std::as_const(moved)) {
                QCOMPARE(std::rename(QFile::encodeName(mine + suffix).constData(),
                                     QFile::encodeName(at + suffix).constData()),
                         0);
                users.insert(made[0] + suffix, fileBytes(at + suffix));
                userFiles << made[0] + suffix;
            }
            userFiles.sort();
        }

        // The next start.
        const QStringList settled = backup::settleLeftovers();

        QCOMPARE(settled.size(), 1);
        QCOMPARE(entriesOf(folder), userFiles);
        QCOMPARE(fileBytes(QDir(folder).filePath(u".copy.db.Ab12Cd"_s)), QByteArray("a file of the user's"));
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            QCOMPARE(fileBytes(QDir(folder).filePath(it.key())), it.value());
        QCOMPARE(fileBytes(target), QByteArray("yesterday's backup"));
        QCOMPARE(entriesOf(backup::workRoot()), workBefore);
    }

    // An export that fails once its backup is checked, the backup lying
    // beside a target on another disk or in a bind-mounted folder, where it
    // cannot be removed (its folder made unchangeable after the copy): the
    // work folder keeps the record that names it for the next start, and
    // nothing else of the export's (the copies the check made of the
    // backup, whose columns are not the program's own, go at once). The
    // next start, the folder changeable again, removes the backup and the
    // work folder.
    void aBackupThatCannotGoLeavesOnlyItsRecord_data()
    {
        QTest::addColumn<Disk>("disk");
        QTest::newRow("a folder on another disk") << Disk::Other;
        QTest::newRow("a bind-mounted folder") << Disk::Bind;
    }
    void aBackupThatCannotGoLeavesOnlyItsRecord()
    {
        QFETCH(Disk, disk);
        const FolderOf exports(disk);
        if (exports.path().isEmpty())
            QSKIP(qPrintable(exports.reason()));
        const QString folder = exports.path();
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        ExportFixture f;
        f.settle();
        // A price column of no type (judged through the restore's rebuild,
        // on copies in the work folder), and a date the restore refuses.
        for (const char* line :
             {"PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(sql, '\"price\" REAL', "
              "'\"price\" BLOB') WHERE name = 'products'; PRAGMA writable_schema = OFF; PRAGMA schema_version = 1000",
              "UPDATE products SET updated_at = 1700000000000 WHERE id = 6"}) {
            SQLite::Database other(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other.exec(line);
        }
        std::shared_ptr<testsupport::WriteProtected> stuck;
        f.database->setBackupHooks({{}, {}, [folder, &stuck](backup::FileStep step) {
                                        if (step == backup::FileStep::Synced)
                                            stuck = std::make_shared<testsupport::WriteProtected>(folder);
                                    }});

        const std::optional<QString> result = f.exportTo(target);

        f.database->setBackupHooks({});
        QVERIFY(stuck);
        if (!stuck->made)
            QSKIP("this machine cannot make a folder unchangeable for the program");
        QVERIFY2(result && result->startsWith(notSavedAt(target, BackupService::kRestoreWouldRefuse)),
                 qPrintable(result.value_or(u"(done)"_s)));
        const QStringList left = entriesOf(folder);
        QCOMPARE(left.size(), 1);
        QVERIFY2(backup::isPartName(left.first(), u"backup.db"_s), qPrintable(left.first()));
        const QStringList work = entriesOf(backup::workRoot());
        QCOMPARE(work.size(), 1);
        QCOMPARE(entriesOf(QDir(backup::workRoot()).filePath(work.first())),
                 (QStringList{backup::kRecordName, backup::kWorkFolderLock}));

        // The next start.
        stuck.reset();
        QCOMPARE(backup::settleLeftovers().size(), 1);
        QCOMPARE(entriesOf(folder), QStringList());
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }

    // An export killed once its whole copy lies beside the target in a
    // bind-mounted folder; the next start comes while that disk is away
    // (its mount point left empty, as a line in fstab leaves it, or gone,
    // or another disk mounted there holding a file of the user's at the
    // very name): the record stays, and nothing there is touched. A start
    // with the disk back removes the copy, then the record.
    void aKillThenStartsWithTheDiskAwayThenBack_data()
    {
        QTest::addColumn<QString>("away");
        QTest::newRow("its mount point left empty") << u"empty"_s;
        QTest::newRow("its mount point gone") << u"gone"_s;
        QTest::newRow("another disk mounted there") << u"another disk"_s;
    }
    void aKillThenStartsWithTheDiskAwayThenBack()
    {
        QFETCH(QString, away);
        const QString shop = closedShop();
        const QString disk = testsupport::freshDir(u"disk"_s);
        const QString folder = testsupport::freshDir(u"exports"_s);
        auto bound = std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::BindOf, folder, disk);
        if (!bound->isMounted())
            QSKIP(qPrintable(bound->reason()));
        const QString target = QDir(folder).filePath(u"copy.db"_s);
        writeFile(target, "yesterday's backup");
        const QStringList workBefore = entriesOf(backup::workRoot());
        QVERIFY(exportKilledAt(shop, target, u"checked"_s));
        const QStringList left = entriesOf(disk);
        QCOMPARE(left.size(), 2);
        const QString hidden = left.filter(u".copy.db."_s).value(0);
        QVERIFY2(backup::isPartName(hidden, u"copy.db"_s), qPrintable(left.join(u", "_s)));
        const QByteArray copy = fileBytes(QDir(disk).filePath(hidden));

        // The disk away.
        bound.reset();
        std::unique_ptr<testsupport::PrivateMount> other;
        if (away == u"gone"_s) {
            QVERIFY(QDir().rmdir(folder));
        } else if (away == u"another disk"_s) {
            other = std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::OtherDisk, folder);
            QVERIFY2(other->isMounted(), qPrintable(other->reason()));
            writeFile(QDir(folder).filePath(hidden), "a file of the user's on another disk");
        }
        const QStringList there = QFileInfo::exists(folder) ? entriesOf(folder) : QStringList();
        QCOMPARE(backup::settleLeftovers(), QStringList());
        QCOMPARE(entriesOf(backup::workRoot()).size(), workBefore.size() + 1);
        QCOMPARE(entriesOf(disk), left);
        QCOMPARE(fileBytes(QDir(disk).filePath(hidden)), copy);
        if (QFileInfo::exists(folder))
            QCOMPARE(entriesOf(folder), there);
        if (other)
            QCOMPARE(fileBytes(QDir(folder).filePath(hidden)), QByteArray("a file of the user's on another disk"));

        // The disk back.
        other.reset();
        bound = std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::BindOf, folder, disk);
        QVERIFY2(bound->isMounted(), qPrintable(bound->reason()));
        QCOMPARE(backup::settleLeftovers().size(), 1);
        QCOMPARE(entriesOf(disk), QStringList{u"copy.db"_s});
        QCOMPARE(fileBytes(target), QByteArray("yesterday's backup"));
        QCOMPARE(entriesOf(backup::workRoot()), workBefore);
    }

    // An export killed while its file lies beside a target on a stick, the
    // stick then plugged back in another port before the next start (its
    // files under other device numbers, and for FAT and exFAT under other
    // inode numbers too): the next start knows the file by its hidden name
    // and the mark inside it, and removes it, whatever the kill left in it
    // (its first page, part of the copy, the whole copy). The user's own
    // files there, one of them named as the export names its files, stay
    // byte for byte, and the work folder goes with its record.
    void aKilledExportOnAStickPluggedBackAnew_data()
    {
        QTest::addColumn<testsupport::RemovableDisk::Kind>("kind");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("dataOnTheStick"); // the program's data folder there too
        using Kind = testsupport::RemovableDisk::Kind;
        for (const auto& [name, kind] :
             {std::pair{u"ext4"_s, Kind::Ext4}, std::pair{u"exFAT"_s, Kind::ExFat}, std::pair{u"FAT"_s, Kind::Fat}}) {
            for (const QString& step : {u"made"_s, u"copying"_s, kWrittenInPart, u"checked"_s, u"judged"_s})
                QTest::newRow(qPrintable(name + u", killed at "_s + step)) << kind << step << false;
            // Copied in the work folder, then brought beside the target by a
            // rename (and named anew in the record).
            QTest::newRow(qPrintable(name + u", the program's data folder on it too, killed beside the target"_s))
                << kind << u"beside"_s << true;
        }
    }
    void aKilledExportOnAStickPluggedBackAnew()
    {
        QFETCH(testsupport::RemovableDisk::Kind, kind);
        QFETCH(QString, step);
        QFETCH(bool, dataOnTheStick);
        const QString shop = closedShop(step == kWrittenInPart ? 30000 : 300);
        const QString stickFolder = testsupport::freshDir(u"stick"_s);
        testsupport::RemovableDisk stick(kind, stickFolder);
        if (!stick.isMounted())
            QSKIP(qPrintable(stick.reason()));
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        auto dataHomeBack = qScopeGuard([dataHome] { qputenv("XDG_DATA_HOME", dataHome); });
        if (dataOnTheStick) {
            qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(stickFolder).filePath(u"data"_s)));
            QVERIFY(QDir().mkpath(backup::workRoot()));
        }
        const QString folder = QDir(stickFolder).filePath(u"backups"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(u"copy.db"_s);
        writeFile(target, "yesterday's backup");
        writeFile(QDir(folder).filePath(u".copy.db.Ab12Cd"_s), "a file of the user's");
        const QStringList userFiles = entriesOf(folder);
        const QStringList workBefore = entriesOf(backup::workRoot());

        QVERIFY(exportKilledAt(shop, target, step));
        QStringList made = entriesOf(folder);
        for (const QString& name : userFiles)
            made.removeOne(name);
        QVERIFY2(!made.isEmpty() && backup::isPartName(made[0], u"copy.db"_s), qPrintable(made.join(u", "_s)));
        const std::optional<backup::FileId> folderBefore = backup::idOf(folder);
        const std::optional<backup::FileId> fileBefore = backup::idOf(QDir(folder).filePath(made[0]));
        QVERIFY2(stick.plugBack(), qPrintable(stick.reason()));
        // The stick's numbers are others now (else this row shows nothing).
        QVERIFY(backup::idOf(folder) != folderBefore);
        QVERIFY(backup::idOf(QDir(folder).filePath(made[0])) != fileBefore);

        // The next start.
        QCOMPARE(backup::settleLeftovers().size(), 1);

        QCOMPARE(entriesOf(folder), userFiles);
        QCOMPARE(fileBytes(target), QByteArray("yesterday's backup"));
        QCOMPARE(fileBytes(QDir(folder).filePath(u".copy.db.Ab12Cd"_s)), QByteArray("a file of the user's"));
        QCOMPARE(entriesOf(backup::workRoot()), workBefore);
    }

    // The steps of an export on the file system come in their order, over
    // an older backup in any state or none: the backup synced before it is
    // checked, checked before it is brought beside the target, what the
    // rename would meet known (and the older file's own journal or log
    // played in) before anything beside the target goes, the rename last;
    // the older file freed after it, on a thread of its own (not the
    // export's, the data worker's or the screen's) and after "done": its
    // first piece is held until the export has said it.
    void theStepsComeInTheirOrder_data()
    {
        using Step = backup::FileStep;
        QTest::addColumn<std::optional<Old>>("older");
        QTest::addColumn<QList<backup::FileStep>>("expected");
        const QList<Step> first{Step::Made, Step::Synced, Step::Checked, Step::Beside, Step::Judged};
        QTest::newRow("no older backup") << std::optional<Old>()
                                         << (first + QList<Step>{Step::SideFilesRemoved, Step::Renamed});
        QTest::newRow("an older backup alone")
            << std::optional(Old::Plain)
            << (first + QList<Step>{Step::SideFilesRemoved, Step::Renamed, Step::OldCutDown});
        QTest::newRow("an older backup with a hot journal")
            << std::optional(Old::HotJournal)
            << (first + QList<Step>{Step::OldSettled, Step::SideFilesRemoved, Step::Renamed, Step::OldCutDown});
        QTest::newRow("an older backup with commits in its log")
            << std::optional(Old::LogWithFrames)
            << (first + QList<Step>{Step::OldSettled, Step::SideFilesRemoved, Step::Renamed, Step::OldCutDown});
    }
    void theStepsComeInTheirOrder()
    {
        QFETCH(std::optional<Old>, older);
        QFETCH(QList<backup::FileStep>, expected);
        ExportFixture f;
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);
        if (older)
            placeOldBackup(f.dbPath, target, *older);
        struct Seen {
            QMutex mutex;
            QList<backup::FileStep> steps;
            QThread* worker = nullptr;
            QThread* renamedOn = nullptr;
            QThread* freedOn = nullptr;
            bool heldUntilDone = false;
        };
        auto seen = std::make_shared<Seen>();
        // Held at the first piece until the export has said "done", when it
        // is freed on a thread of its own.
        auto said = std::make_shared<QSemaphore>();
        const Opened open{said};
        f.database->setBackupHooks({[seen](Progress) {
                                        const QMutexLocker lock(&seen->mutex);
                                        seen->worker = QThread::currentThread();
                                    },
                                    {},
                                    [seen, said](backup::FileStep step) {
                                        QThread* here = QThread::currentThread();
                                        bool hold = false;
                                        {
                                            const QMutexLocker lock(&seen->mutex);
                                            seen->steps << step;
                                            if (step == backup::FileStep::Renamed)
                                                seen->renamedOn = here;
                                            if (step == backup::FileStep::OldCutDown) {
                                                seen->freedOn = here;
                                                hold = here != seen->renamedOn && here != seen->worker
                                                    && here != qApp->thread();
                                            }
                                        }
                                        // Bounded, so that an export waiting for its
                                        // freeing fails here rather than hangs.
                                        const bool held = hold && said->tryAcquire(1, 60000);
                                        const QMutexLocker lock(&seen->mutex);
                                        seen->heldUntilDone = seen->heldUntilDone || held;
                                    },
                                    {},
                                    {}});

        QCOMPARE(f.exportTo(target), std::nullopt);
        said->release();
        backup::waitUntilFreed();

        const QMutexLocker lock(&seen->mutex);
        QCOMPARE(seen->steps, expected);
        if (expected.contains(backup::FileStep::OldCutDown)) {
            QVERIFY(seen->freedOn);
            QVERIFY(seen->freedOn != seen->renamedOn);
            QVERIFY(seen->freedOn != seen->worker);
            QVERIFY(seen->freedOn != qApp->thread());
            QVERIFY(seen->heldUntilDone);
        }
        QCOMPARE(openWhereItLies(target).products, shopProducts(f));
    }

    // A folder the user may write to and enter but not read (a drop box)
    // gives no descriptor to sync its entries: the disk's file system is
    // synced whole through the new backup, and the export is done once the
    // disk holds it.
    void aFolderTheUserMayNotReadTakesTheExport()
    {
        if (::geteuid() != 0)
            QSKIP("acting as another user needs an administrator (the tests run as one on the development machine)");
        if (const QString why = testsupport::whyOthersCannotRun(QCoreApplication::applicationFilePath());
            !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir shopDir(QDir(QDir::tempPath()).filePath(u"mervato-nobody-XXXXXX"_s));
        QVERIFY(shopDir.isValid());
        const QString shop = QDir(shopDir.path()).filePath(u"mervato.db.sqlite"_s);
        QVERIFY(QFile::copy(closedShop(), shop));
        QTemporaryDir dropBox(QDir(QDir::tempPath()).filePath(u"mervato-drop-XXXXXX"_s));
        QVERIFY(dropBox.isValid());
        for (const QString& path : {shopDir.path(), shop, dropBox.path()})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(dropBox.path()).constData(), 0300), 0);
        const QString target = QDir(dropBox.path()).filePath(u"backup.db"_s);

        QCOMPARE(exportAsAnotherUser(shop, target), u"done"_s);

        QCOMPARE(productsOfFile(target), productsOfFile(shop));
        QCOMPARE(entriesOf(dropBox.path()), QStringList{u"backup.db"_s});
    }

    // An export killed at any step, over an older backup in any state (alone,
    // with a hot journal of its own, with commits still in its log): the
    // file at the target's name then opens whole, as the older backup with
    // what its journal or log held until the new one has taken its name,
    // then as the new one; the next start leaves nothing else there.
    void whatAKillLeavesAtEachStep_data()
    {
        QTest::addColumn<Old>("state");
        QTest::addColumn<QString>("step");
        for (const auto& [name, state] : kOlderStates) {
            for (const auto& [step, fileStep] : kKillSteps) {
                // Only an older backup with a journal or log of its own is settled.
                if (state == Old::Plain && fileStep == backup::FileStep::OldSettled)
                    continue;
                QTest::newRow(qPrintable(name + u", killed at "_s + step)) << state << step;
            }
        }
    }
    void whatAKillLeavesAtEachStep()
    {
        QFETCH(Old, state);
        QFETCH(QString, step);
        const QString shop = closedShop();
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        const QStringList older = placeOldBackup(shop, target, state);
        {
            // The shop has grown since.
            SQLite::Database db(QFile::encodeName(shop).toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO products(name, price, stock, sync_id) SELECT 'جديد ' || id, 1, 1, 'new-' || id "
                    "FROM products WHERE id <= 100");
        }
        const QStringList newer = productsOfFile(shop);
        QVERIFY(older != newer);
        const QStringList workBefore = entriesOf(backup::workRoot());

        QVERIFY(exportKilledAt(shop, target, step));
        // The next start.
        backup::settleLeftovers();

        QCOMPARE(entriesOf(backup::workRoot()), workBefore);
        for (const QString& name : entriesOf(folder))
            QVERIFY2(name == u"backup.db"_s || name.startsWith(u"backup.db-"_s), qPrintable(name));
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.products, step == u"renamed"_s || step == u"old cut down"_s ? newer : older);
    }

    // An export that fails (refused as the restore would refuse it, or the
    // shop held by another program past the wait) over an older backup
    // with a journal or a log of its own: the older backup and its journal
    // or log stay byte for byte, and it opens with every row they hold.
    void aFailedExportLeavesTheOldBackupAsItWas_data()
    {
        QTest::addColumn<Old>("state");
        QTest::addColumn<bool>("refused");
        QTest::newRow("a hot journal, refused as the restore would") << Old::HotJournal << true;
        QTest::newRow("a hot journal, the shop held past the wait") << Old::HotJournal << false;
        QTest::newRow("commits in its log, refused as the restore would") << Old::LogWithFrames << true;
        QTest::newRow("commits in its log, the shop held past the wait") << Old::LogWithFrames << false;
    }
    void aFailedExportLeavesTheOldBackupAsItWas()
    {
        QFETCH(Old, state);
        QFETCH(bool, refused);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        const QStringList older = placeOldBackup(f.dbPath, target, state);
        const QMap<QString, QByteArray> before = filesAt(target);
        QCOMPARE(before.size(), state == Old::HotJournal ? 2 : 3);
        const QStringList entriesBefore = entriesOf(folder);
        std::unique_ptr<SQLite::Database> other;
        if (refused) {
            // Another program writes a date in milliseconds.
            SQLite::Database writer(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            writer.exec("UPDATE products SET updated_at = 1700000000000 WHERE id = 6");
        } else {
            // The first lock the backup meets is held past the whole wait.
            f.database->setBackupPace(backup::kStepPages, std::chrono::milliseconds(0));
            f.settle();
            other =
                std::make_unique<SQLite::Database>(QFile::encodeName(f.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other->exec("BEGIN EXCLUSIVE");
        }

        const std::optional<QString> result = f.exportTo(target);

        other.reset();
        QVERIFY(result.has_value());
        const QString expected = refused
            ? notSavedAt(target, BackupService::kRestoreWouldRefuse + u'\n' + kUpdatedInMilliseconds)
            : shopNotCopied(f.dbPath, SQLITE_BUSY);
        QVERIFY2(*result == expected, qPrintable(*result));
        QCOMPARE(filesAt(target), before);
        QCOMPARE(entriesOf(folder), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        QCOMPARE(openWhereItLies(target).products, older);
    }

    // What stops the last rename and can be known before it is tried (the
    // target a mount point, the folder's disk made read-only after the
    // check, the target made unchangeable) is known before the older backup
    // is touched: its own journal or log is not played into it, and the
    // export says why, each cause in its own words. The older backup and
    // its side files stay byte for byte; the backup's own file goes (at
    // the next start, from a disk that was read-only meanwhile).
    void whatStopsTheRenameIsKnownFirst_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<Old>("state");
        QTest::addColumn<QString>("cause");
        const QList<std::tuple<QString, QString, QString>> obstacles{
            {u"the target a mount point"_s, u"mount point"_s, causes::kMountedThere},
            {u"the folder's disk made read-only"_s, u"read-only"_s, causes::kReadOnlyDisk},
            {u"the target made unchangeable"_s, u"unchangeable"_s, causes::kNoPermission},
        };
        for (const auto& [name, obstacle, cause] : obstacles) {
            QTest::newRow(qPrintable(name + u", an older backup with a hot journal"_s))
                << obstacle << Old::HotJournal << cause;
            QTest::newRow(qPrintable(name + u", an older backup with commits in its log"_s))
                << obstacle << Old::LogWithFrames << cause;
        }
        // What refused is named: the journal beside the older backup.
        QTest::newRow("the older backup's journal a mount point")
            << u"journal mount point"_s << Old::HotJournal << causes::kAtFileBeside.arg(causes::kMountedThere, u"%1"_s);
    }
    void whatStopsTheRenameIsKnownFirst()
    {
        QFETCH(QString, obstacle);
        QFETCH(Old, state);
        QFETCH(QString, cause);
        ExportFixture f;
        const QString disk = testsupport::freshDir(u"disk"_s);
        const QString folder = testsupport::freshDir(u"exports"_s);
        testsupport::PrivateMount bound(testsupport::PrivateMount::Kind::BindOf, folder, disk);
        if (!bound.isMounted())
            QSKIP(qPrintable(bound.reason()));
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        const QStringList older = placeOldBackup(f.dbPath, target, state);
        addProducts(f, 100, u"اليوم"_s);
        std::unique_ptr<testsupport::PrivateMount> mounted;
        std::unique_ptr<testsupport::WriteProtected> protectedTarget;
        auto readOnly = std::make_shared<std::atomic<int>>(-1);
        if (obstacle == u"mount point"_s || obstacle == u"journal mount point"_s) {
            // The older backup (or its journal) bound over its own name.
            const QString at = obstacle == u"mount point"_s ? target : target + u"-journal"_s;
            mounted = std::make_unique<testsupport::PrivateMount>(testsupport::PrivateMount::Kind::BindOf, at, at);
            QVERIFY2(mounted->isMounted(), qPrintable(mounted->reason()));
            if (at != target)
                cause = cause.arg(causes::pathInText(at));
        } else if (obstacle == u"unchangeable"_s) {
            if (::geteuid() != 0)
                QSKIP("a file no rename may replace needs an administrator to make it so");
            protectedTarget = std::make_unique<testsupport::WriteProtected>(target);
            if (!protectedTarget->made)
                QSKIP("this file system cannot make a file unchangeable");
        } else {
            const QByteArray path = QFile::encodeName(folder);
            f.database->setBackupHooks({{},
                                        {},
                                        [path, readOnly](backup::FileStep step) {
                                            if (step == backup::FileStep::Checked)
                                                *readOnly = ::mount(nullptr, path.constData(), nullptr,
                                                                    MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr);
                                        },
                                        {},
                                        {}});
        }
        const QMap<QString, QByteArray> before = filesAt(target);
        const QStringList entriesBefore = entriesOf(folder);

        const std::optional<QString> result = f.exportTo(target);

        if (obstacle == u"read-only"_s)
            QCOMPARE(readOnly->load(), 0);
        QVERIFY2(result == notSavedAt(target, cause), qPrintable(result.value_or(u"(done)"_s)));
        QCOMPARE(filesAt(target), before);
        protectedTarget.reset();
        if (obstacle == u"read-only"_s) {
            // The backup's file waits on the read-only disk for the next start.
            QCOMPARE(entriesOf(backup::workRoot()).size(), 1);
            QCOMPARE(::mount(nullptr, QFile::encodeName(folder).constData(), nullptr, MS_REMOUNT | MS_BIND, nullptr),
                     0);
            QCOMPARE(backup::settleLeftovers().size(), 1);
        }
        QCOMPARE(entriesOf(folder), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        mounted.reset();
        QCOMPARE(openWhereItLies(target).products, older);
    }

    // Nothing of the older backup is touched before the rename is sure: an
    // export that fails while it copies its file beside the target (the
    // folder on a disk that has no room left, the rename from the work
    // folder refused there as across two mounts) leaves every file there
    // byte for byte, a stale journal of another database beside the older
    // backup included, and nothing of its own.
    void aCopyBesideTheTargetThatFailsTouchesNothing()
    {
        ExportFixture f;
        const QString diskPath = testsupport::freshDir(u"small-disk"_s);
        testsupport::FullDisk disk(diskPath, 4096);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        // The program's data folder and the chosen folder on that one disk:
        // a rename takes the backup from the work folder to the target's.
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        auto dataHomeBack = qScopeGuard([dataHome] { qputenv("XDG_DATA_HOME", dataHome); });
        qputenv("XDG_DATA_HOME", QFile::encodeName(QDir(diskPath).filePath(u"data"_s)));
        QVERIFY(backup::workRoot().startsWith(diskPath));
        const QString folder = QDir(diskPath).filePath(u"exports"_s);
        QVERIFY(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        placeOldBackup(f.dbPath, target, Old::Plain);
        writeFile(target + u"-journal"_s, strangersHotJournal());
        QVERIFY(!backup::isOwnSideFile(target + u"-journal"_s, "-journal", target));
        // A shop bigger than the room the disk will have left, which is
        // enough for the work folder's record.
        addProducts(f, 1500, u"اليوم"_s);
        const QString reserve = QDir(diskPath).filePath(u"reserve"_s);
        writeFile(reserve, QByteArray(128 * 1024, 'r'));
        f.settle();
        QVERIFY(QFileInfo(f.dbPath).size() > 4 * 128 * 1024);
        const QMap<QString, QByteArray> before = filesAt(target);
        QCOMPARE(before.size(), 2);
        const QStringList entriesBefore = entriesOf(folder);
        // Once the backup is checked: the work folder a mount of its own
        // (bound over itself), and no room left on the disk.
        const QString work = backup::workRoot();
        auto bound = std::make_shared<std::unique_ptr<testsupport::PrivateMount>>();
        f.database->setBackupHooks({{},
                                    {},
                                    [work, bound, &disk, reserve](backup::FileStep step) {
                                        if (step != backup::FileStep::Checked)
                                            return;
                                        *bound = std::make_unique<testsupport::PrivateMount>(
                                            testsupport::PrivateMount::Kind::BindOf, work, work);
                                        disk.fill();
                                        QFile::remove(reserve);
                                    },
                                    {},
                                    {}});

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY(*bound);
        QVERIFY2((*bound)->isMounted(), qPrintable((*bound)->reason()));
        QVERIFY2(result == notSavedAt(target, causes::kNoSpace), qPrintable(result.value_or(u"(done)"_s)));
        QCOMPARE(filesAt(target), before);
        QCOMPARE(entriesOf(folder), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        bound->reset();
        disk.empty();
    }

    // A disk that fails writes for a while (a stick's bad moment, a volume
    // short of space) while a backup is taken, then takes them again: the
    // backup is never done, whatever the system's cache still shows of it.
    // The export says what the disk said, and the older backup stays as
    // the disk holds it, byte for byte; a restore whose safety copy the disk
    // failed stops before it touches the shop. The disk fails while the
    // pages are copied (the writeback beside the steps meets it), or from
    // the last step on through the check (the last writeback and the sync
    // meet it). So does a disk failing the pages of a copy made in one step
    // where another program syncs the backup's file first (Linux tells each
    // error once to each open file, and to one opened later only while no
    // one has heard it: the export's descriptor, open since before its first
    // write, still hears it). An error the disk gives
    // the writeback or the sync, injected where no disk can be made to fail,
    // does the same; so does an error of the first writeback alone, later
    // ones and the sync going through.
    void aDiskThatFailsWritesNeverGetsADone_data()
    {
        QTest::addColumn<bool>("safetyCopy"); // a restore's safety copy, else an export
        QTest::addColumn<QString>("failing");
        for (const bool safetyCopy : {false, true}) {
            const QString what = safetyCopy ? u"a restore's safety copy"_s : u"an export"_s;
            QTest::newRow(qPrintable(what + u", the disk failing while the pages are copied"_s))
                << safetyCopy << u"copy"_s;
            QTest::newRow(qPrintable(what + u", the disk failing from the last step through the check"_s))
                << safetyCopy << u"check"_s;
        }
        QTest::newRow("an export copied in one step, the disk failing as it ends, another program syncing first")
            << false << u"synced by another"_s;
        QTest::newRow("an export, the writeback's error injected") << false << u"writeback"_s;
        QTest::newRow("an export, the sync's error injected") << false << u"sync"_s;
        QTest::newRow("an export copied in one step, the first writeback's error injected, none after")
            << false << u"first writeback"_s;
    }
    void aDiskThatFailsWritesNeverGetsADone()
    {
        QFETCH(bool, safetyCopy);
        QFETCH(QString, failing);
        const bool injected = failing == u"writeback"_s || failing == u"sync"_s || failing == u"first writeback"_s;
        const bool copying = failing.startsWith(u"copy"_s);
        const QString base = testsupport::freshDir(u"failing"_s);
        std::unique_ptr<testsupport::FailingDisk> disk;
        if (!injected) {
            disk = std::make_unique<testsupport::FailingDisk>(base, 48);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
        }
        // The shop on that disk for its safety copy; the backup there for an export.
        const QString shopFolder = QDir(base).filePath(u"shop"_s);
        ExportFixture f(safetyCopy ? shopFolder : testsupport::freshDir(u"fixture"_s));
        // Bigger than the backup connection's cache: pages reach the file
        // while the copy goes.
        addProducts(f, 20000, u"كثير"_s);
        f.settle();
        QVERIFY(QFileInfo(f.dbPath).size() > 2 * (2 << 20));
        const QString target = QDir(base).filePath(u"backup.db"_s);
        const QString chosen = QDir(testsupport::freshDir(u"chosen"_s)).filePath(u"chosen.db"_s);
        if (safetyCopy) {
            QCOMPARE(f.exportTo(chosen), std::nullopt);
            addProducts(f, 20, u"بعد النسخة"_s);
            f.settle();
        } else {
            placeOldBackup(f.dbPath, target, Old::Plain);
        }
        const QString kept = safetyCopy ? f.dbPath : target;
        int diskError = EIO;
        if (disk) {
            diskError = disk->errorOfAFailedWrite();
            QVERIFY2(diskError != 0, "the disk could not be made to fail");
        }
        const QMap<QString, QByteArray> before = filesAt(kept);
        const QStringList products = shopProducts(f);
        const QStringList entriesBefore = entriesOf(safetyCopy ? shopFolder : base);

        // The steps a copy of the shop takes, counted on one taken first:
        // the disk fails as the last one begins (the writeback beside it
        // may otherwise have written its pages by then).
        f.database->setBackupPace(16, backup::kLockWait);
        auto steps = std::make_shared<std::atomic<int>>(0);
        f.database->setBackupHooks({{}, {}, {}, {}, [steps] { ++*steps; }});
        const QString scratch = QDir(testsupport::freshDir(u"scratch"_s)).filePath(u"copy.db"_s);
        QVERIFY(QCoro::waitFor(f.database->takeBackup(scratch, backup::Check::Whole)).isDone());
        const int lastStep = steps->exchange(0);
        QVERIFY(lastStep > 2);
        const testsupport::FailingDisk* failingDisk = disk.get();
        auto failed = std::make_shared<std::atomic<bool>>(false);
        const bool syncedByAnother = failing == u"synced by another"_s;
        if (syncedByAnother)
            f.database->setBackupPace(std::numeric_limits<int>::max(), backup::kLockWait);
        f.database->setBackupHooks({[failingDisk, copying, failed, steps, syncedByAnother, base](Progress p) {
                                        if (failingDisk && copying && p == Progress::More && *steps == 1)
                                            *failed = failingDisk->failWrites();
                                        else if (failingDisk && copying && p == Progress::Copied)
                                            failingDisk->recover();
                                        // All of its pages written, none on the disk yet.
                                        if (syncedByAnother && p == Progress::Copied) {
                                            *failed = failingDisk->failWrites();
                                            syncBackupBeside(base, u"backup.db"_s);
                                            failingDisk->recover();
                                        }
                                    },
                                    {},
                                    [failingDisk](backup::FileStep step) {
                                        if (failingDisk && step == backup::FileStep::Checked)
                                            failingDisk->recover();
                                    },
                                    {},
                                    [failingDisk, failing, failed, steps, lastStep] {
                                        if (++*steps == lastStep && failingDisk && failing == u"check"_s)
                                            *failed = failingDisk->failWrites();
                                    }});
        if (injected) {
            const DiskCall call = failing == u"sync"_s ? DiskCall::Sync : DiskCall::WriteBack;
            const bool firstOnly = failing == u"first writeback"_s;
            // All of the shop in one step: no step after the writeback's
            // error looks at it, the writebacks after it and the sync do.
            if (firstOnly)
                f.database->setBackupPace(std::numeric_limits<int>::max(), backup::kLockWait);
            auto calls = std::make_shared<std::atomic<int>>(0);
            f.database->setBackupDisk(
                TestDisk::failing([call, failed, firstOnly, calls](DiskCall at, const backup::FileId&) {
                    if (at != call || (firstOnly && ++*calls > 1))
                        return 0;
                    *failed = true;
                    return EIO;
                }));
        }

        const std::optional<QString> result =
            safetyCopy ? QCoro::waitFor(f.backup->performRestoreOperation(chosen)) : f.exportTo(target);

        if (disk)
            disk->recover();
        QVERIFY(*failed);
        const QString expected = safetyCopy
            ? BackupService::kSafetyCopyFailed
            : notSavedAt(target, causes::ofSystemError(diskError).value_or(causes::kUnknown));
        QVERIFY2(result == expected, qPrintable(result.value_or(u"(done)"_s)));
        if (disk)
            QVERIFY(disk->forget(kept));
        QCOMPARE(filesAt(kept), before);
        QCOMPARE(entriesOf(safetyCopy ? shopFolder : base), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        QCOMPARE(shopProducts(f), products);
    }

    // A disk that stops answering at the last steps (a stick pulled out, a
    // cable loose), just before the rename that gives the backup its name
    // or once it is made, before the folder's sync tells that the disk holds
    // it; the same for a restore's swap of the rebuilt file over a shop on
    // that disk. Neither says "done": each says what the disk said, and its
    // record (the export's work folder, the restore's) stays, so that the
    // next start, once the disk is back as it held them, settles whatever
    // is left: nothing of the export's or the restore's is left there, and
    // the file at the name opens whole (the older backup, or the new one
    // where the disk took the rename; the shop as it was).
    void aDiskThatStopsAtTheLastStepsNeverGetsADone_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<bool>("afterTheRename");
        QTest::newRow("an export, the disk stopping as the rename begins") << false << false;
        QTest::newRow("an export, the disk stopping once renamed, before the folder's sync") << false << true;
        QTest::newRow("a restore, the disk stopping as the swap begins") << true << false;
        QTest::newRow("a restore, the disk stopping once swapped, before the folder's sync") << true << true;
    }
    void aDiskThatStopsAtTheLastStepsNeverGetsADone()
    {
        QFETCH(bool, restore);
        QFETCH(bool, afterTheRename);
        const QString base = testsupport::freshDir(u"stopping"_s);
        testsupport::FailingDisk disk(base, 48);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        // The shop on that disk for a restore; the backup there for an export.
        const QString shopFolder = QDir(base).filePath(u"shop"_s);
        auto f = std::make_unique<ExportFixture>(restore ? shopFolder : testsupport::freshDir(u"fixture"_s));
        const QString target = QDir(base).filePath(u"backup.db"_s);
        const QString chosen = QDir(testsupport::freshDir(u"chosen"_s)).filePath(u"chosen.db"_s);
        QStringList older;
        if (restore) {
            QCOMPARE(f->exportTo(chosen), std::nullopt);
            addProducts(*f, 20, u"بعد النسخة"_s);
        } else {
            older = placeOldBackup(f->dbPath, target, Old::Plain);
            addProducts(*f, 20, u"اليوم"_s);
        }
        f->settle();
        const QStringList products = shopProducts(*f);
        QVERIFY(disk.settle());
        const QStringList entriesBefore = entriesOf(restore ? shopFolder : base);
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        const testsupport::FailingDisk* failing = &disk;
        if (restore) {
            f->backup->setSwapFile([failing, stopped, afterTheRename](const QString& staged, const QString& database) {
                if (!afterTheRename)
                    *stopped = failing->stopAnswering();
                const int error =
                    std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(database).constData()) == 0
                    ? 0
                    : errno;
                if (afterTheRename)
                    *stopped = failing->stopAnswering();
                return error;
            });
        } else {
            const backup::FileStep at = afterTheRename ? backup::FileStep::Renamed : backup::FileStep::SideFilesRemoved;
            f->database->setBackupHooks({{},
                                         {},
                                         [failing, stopped, at](backup::FileStep step) {
                                             if (step == at)
                                                 *stopped = failing->stopAnswering();
                                         },
                                         {},
                                         {}});
        }

        const std::optional<QString> result =
            restore ? QCoro::waitFor(f->backup->performRestoreOperation(chosen)) : f->exportTo(target);

        QVERIFY(*stopped);
        const QString expected =
            restore ? BackupService::kSwapFailed.arg(causes::kDiskFailed) : notSavedAt(target, causes::kDiskFailed);
        QVERIFY2(result == expected, qPrintable(result.value_or(u"(done)"_s)));
        if (!restore)
            QCOMPARE(entriesOf(backup::workRoot()).size(), 1);
        f.reset();

        // The disk back as it held things when it stopped, and the next start.
        QVERIFY2(disk.plugBack(), qPrintable(disk.reason()));
        if (restore) {
            restore::settleLeftovers(QDir(shopFolder).filePath(u"mervato.db.sqlite"_s));
            QCOMPARE(entriesOf(shopFolder), entriesBefore);
            QCOMPARE(productsOfFile(QDir(shopFolder).filePath(u"mervato.db.sqlite"_s)), products);
            return;
        }
        QCOMPARE(backup::settleLeftovers().size(), 1);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        QCOMPARE(entriesOf(base), entriesBefore);
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        if (afterTheRename)
            QVERIFY(opened.products == older || opened.products == products);
        else
            QCOMPARE(opened.products, older);
    }

    // A restore whose disk fails it names the disk, never the backup: a
    // good backup is called "not a backup" only when it was read whole and
    // is not one. The copy of the chosen file beside the shop is written as
    // an export writes its file, every error of a write, a writeback or the
    // sync kept (the disk failing writes of new blocks, as a stick's bad
    // moment does); the chosen file's own disk failing its reads; the new
    // file made from the copy finding no room left. Each says the disk's
    // cause, and the shop stays as it was, nothing left beside it.
    void aRestoreOnAFailingDiskNamesTheDisk_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("the disk failing the copy's writes") << u"copy"_s;
        QTest::newRow("the chosen file's disk failing its reads") << u"chosen"_s;
        QTest::newRow("no room left for the file made from the copy") << u"room"_s;
    }
    void aRestoreOnAFailingDiskNamesTheDisk()
    {
        QFETCH(QString, failing);
        const QString base = testsupport::freshDir(u"disk"_s);
        std::unique_ptr<testsupport::FailingDisk> disk;
        std::unique_ptr<testsupport::FullDisk> small;
        if (failing == u"room"_s) {
            small = std::make_unique<testsupport::FullDisk>(base, 16 * 1024);
            if (!small->isMounted())
                QSKIP(qPrintable(small->reason()));
        } else {
            disk = std::make_unique<testsupport::FailingDisk>(base, 48);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
        }
        // The shop on that disk, but for the chosen file's own disk.
        const QString shopFolder =
            failing == u"chosen"_s ? testsupport::freshDir(u"shop"_s) : QDir(base).filePath(u"shop"_s);
        ExportFixture f(shopFolder);
        addProducts(f, 2000, u"كثير"_s);
        f.settle();
        const QString chosen =
            QDir(failing == u"chosen"_s ? base : testsupport::freshDir(u"chosen"_s)).filePath(u"chosen.db"_s);
        QCOMPARE(f.exportTo(chosen), std::nullopt);
        addProducts(f, 20, u"بعد النسخة"_s);
        f.settle();
        const QStringList products = shopProducts(f);
        const QStringList besideShop = entriesOf(shopFolder);
        QString expected;
        if (failing == u"copy"_s) {
            const int diskError = disk->errorOfAFailedWrite();
            QVERIFY2(diskError != 0, "the disk could not be made to fail");
            QVERIFY(disk->failWrites());
            expected = BackupService::kChosenNotCopied.arg(causes::pathInText(shopFolder),
                                                           causes::ofSystemError(diskError).value_or(u"?"_s));
        } else if (failing == u"chosen"_s) {
            QVERIFY(disk->forget(chosen));
            QVERIFY(disk->fail());
            expected = BackupService::kChosenNotRead.arg(causes::pathInText(chosen), causes::kDiskFailed);
        } else {
            // Room for the copy of the chosen file, and half as much again.
            struct statvfs room { };
            QCOMPARE(::statvfs(QFile::encodeName(base).constData(), &room), 0);
            const qint64 left = qint64(room.f_bavail) * qint64(room.f_frsize);
            const qint64 size = QFileInfo(chosen).size();
            QVERIFY(left > 2 * size);
            writeFile(QDir(base).filePath(u"taken"_s), QByteArray(left - size - size / 2, 't'));
            expected = BackupService::kChosenNotChecked.arg(causes::pathInText(shopFolder), causes::kNoSpace);
        }

        const std::optional<QString> result = QCoro::waitFor(f.backup->performRestoreOperation(chosen));

        if (disk)
            disk->recover();
        QVERIFY2(result == expected, qPrintable(result.value_or(u"(done)"_s)));
        QCOMPARE(shopProducts(f), products);
        QCOMPARE(entriesOf(shopFolder), besideShop);
    }

    // What the steps write goes to the disk as the copy goes: when the
    // backup is synced, nothing of its file is left for the disk to take (a
    // sale's commit at that moment would queue behind all of it), the pages
    // a copy started again by another program's commits wrote once more
    // over the first ones included.
    void nothingIsLeftForTheSync_data()
    {
        QTest::addColumn<bool>("startedAgain");
        QTest::newRow("copied step by step") << false;
        QTest::newRow("started again by another program's commits") << true;
    }
    void nothingIsLeftForTheSync()
    {
        QFETCH(bool, startedAgain);
        ExportFixture f;
        addProducts(f, 60000, u"كثير"_s);
        f.settle();
        QVERIFY(QFileInfo(f.dbPath).size() > 3 * backup::kStepPages * 4096);
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);
        auto steps = std::make_shared<std::atomic<int>>(0);
        auto commits = std::make_shared<std::atomic<int>>(0);
        const std::string path = QFile::encodeName(f.dbPath).toStdString();
        auto left = std::make_shared<std::atomic<qint64>>(-2);
        // The other program commits once most of the shop is copied.
        f.database->setBackupHooks({[startedAgain, steps, commits, path](Progress p) {
                                        if (!startedAgain || p != Progress::More || ++*steps < 3 || *commits >= 10)
                                            return;
                                        SQLite::Database other(path, SQLite::OPEN_READWRITE);
                                        other.exec("UPDATE products SET price = price + 1 WHERE id = 1");
                                        ++*commits;
                                    },
                                    [left] { *left = pagesLeftToWrite(backupFileInTheWorkFolder()); },
                                    {},
                                    {},
                                    {}});

        const backup::Result taken = QCoro::waitFor(f.database->takeBackup(target));

        QVERIFY2(taken.isDone(), qPrintable(taken.reason));
        QCOMPARE(taken.restarts, startedAgain ? backup::kRestartsBeforeOneStep : 0);
        if (*left == -1)
            QSKIP("this system cannot tell the pages of a file left to write (cachestat)");
        // The first page, which the last commit of the copy writes again.
        QVERIFY2(*left >= 0 && *left <= 1, qPrintable(u"%1 pages left for the sync"_s.arg(left->load())));
        QCOMPARE(openWhereItLies(target).products, shopProducts(f));
    }

    // The older backup a new one replaces is freed whole (a piece at a time
    // after the rename): nothing of it stays hidden on its disk, however the
    // export ends, done or killed after the rename or while the older file
    // is freed, or the program ending (as programs end) while it is freed,
    // which it does cleanly; the next start finds nothing to settle there. A second name
    // the user gave the older backup keeps it byte for byte: a file another
    // name leads to is never cut down.
    void theOlderBackupLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("step"); // where the export is killed
        QTest::addColumn<bool>("secondName");
        QTest::newRow("done") << kToTheEnd << false;
        QTest::newRow("done, the older backup with a second name") << kToTheEnd << true;
        QTest::newRow("killed once renamed") << u"renamed"_s << false;
        QTest::newRow("killed as the older backup is freed") << u"old cut down"_s << false;
        QTest::newRow("killed once renamed, the older backup with a second name") << u"renamed"_s << true;
        QTest::newRow("the program ending as the older backup is freed") << kEndsWhileFreed << false;
    }
    void theOlderBackupLeavesNothingBehind()
    {
        QFETCH(QString, step);
        QFETCH(bool, secondName);
        const QString folder = testsupport::freshDir(u"disk"_s);
        const testsupport::PrivateMount disk(testsupport::PrivateMount::Kind::OtherDisk, folder);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QString shop = closedShop();
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        // An older backup of some pieces (a table of the user's added to
        // it), and the shop grown since.
        placeOldBackup(shop, target, Old::Plain);
        {
            SQLite::Database old(QFile::encodeName(target).toStdString(), SQLite::OPEN_READWRITE);
            old.exec("CREATE TABLE padding(x)");
            old.exec("INSERT INTO padding VALUES (zeroblob(20 * 1024 * 1024))");
        }
        QVERIFY(QFileInfo(target).size() > 2 * (8 << 20));
        const QByteArray older = fileBytes(target);
        const QString second = QDir(folder).filePath(u"kept/older.db"_s);
        if (secondName) {
            QVERIFY(QDir().mkpath(QFileInfo(second).absolutePath()));
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData()), 0);
        }
        {
            SQLite::Database db(QFile::encodeName(shop).toStdString(), SQLite::OPEN_READWRITE);
            db.exec("INSERT INTO products(name, price, stock, sync_id) SELECT 'جديد ' || id, 1, 1, 'new-' || id "
                    "FROM products WHERE id <= 100");
        }
        const QStringList newer = productsOfFile(shop);

        if (step == kToTheEnd) {
            AnyShopFixture f(QFileInfo(shop).absolutePath());
            QCOMPARE(f.exportTo(target), std::nullopt);
            // Freed after "done".
            backup::waitUntilFreed();
        } else if (step == kEndsWhileFreed) {
            QVERIFY(exportEndingWhileFreed(shop, target));
        } else {
            QVERIFY(exportKilledAt(shop, target, step));
        }
        // The next start.
        backup::settleLeftovers();

        QCOMPARE(productsOfFile(target), newer);
        const QStringList expected = secondName ? QStringList{u"backup.db"_s, u"kept"_s} : QStringList{u"backup.db"_s};
        QCOMPARE(entriesOf(folder), expected);
        if (secondName)
            QCOMPARE(fileBytes(second), older);
        const DiskUse use = diskUseOf(folder);
        QCOMPARE(use.used, use.named);
    }

    // The older backup is cut down only when the program is provably its
    // last holder; else it goes whole, as a plain rename lets it go, and
    // whoever has it open keeps reading all of it: a program that opened it
    // before the export (and reads it afterwards), an idle sqlite3 viewer
    // (no lock held: it still counts its rows afterwards). Where no one
    // else has it, it is freed after "done", a piece at a time from its
    // end, each piece synced on its own; a piece the disk fails ends the
    // freeing with a debug line, the export done all the same, and the
    // system frees the rest.
    void theOlderBackupIsCutOnlyWhenNoOneElseHasIt_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("nothing else has it") << u"none"_s;
        QTest::newRow("a program that opened it before, reading it afterwards") << u"reader"_s;
        QTest::newRow("an idle sqlite3 viewer") << u"viewer"_s;
        QTest::newRow("nothing else has it, the disk fails a piece's sync") << u"failing piece"_s;
    }
    void theOlderBackupIsCutOnlyWhenNoOneElseHasIt()
    {
        QFETCH(QString, other);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        // An older backup of some pieces (a table of the user's added to it).
        QCOMPARE(f.exportTo(target), std::nullopt);
        {
            SQLite::Database old(QFile::encodeName(target).toStdString(), SQLite::OPEN_READWRITE);
            old.exec("CREATE TABLE padding(x)");
            old.exec("INSERT INTO padding VALUES (zeroblob(20 * 1024 * 1024))");
        }
        constexpr qint64 kPiece = 8 << 20;
        const qint64 size = QFileInfo(target).size();
        QVERIFY(size > 2 * kPiece);
        const QByteArray older = fileBytes(target);
        const std::optional<backup::FileId> olderId = backup::idOf(target);
        QVERIFY(olderId);
        addProducts(f, 100, u"اليوم"_s);
        const QStringList shop = shopProducts(f);

        // Who has it open, from before the export.
        std::unique_ptr<QProcess> reader;
        std::unique_ptr<SqliteProgram> viewer;
        const QString readBack = QDir(testsupport::freshDir(u"read"_s)).filePath(u"older.db"_s);
        if (other == u"reader"_s) {
            reader = std::make_unique<QProcess>();
            reader->start(u"sh"_s,
                          {u"-c"_s, u"exec 3<\"$1\"; echo opened; read go; cat <&3 >\"$2\"; echo read"_s, u"sh"_s,
                           target, readBack});
            QVERIFY(reader->waitForStarted());
            while (!reader->readAllStandardOutput().contains("opened"))
                QVERIFY(reader->waitForReadyRead(30000));
        } else if (other == u"viewer"_s) {
            viewer = std::make_unique<SqliteProgram>(target);
            QVERIFY(viewer->started());
            QVERIFY2(viewer->run(u"SELECT 'before ' || COUNT(*) FROM products;"_s), qPrintable(viewer->errors()));
        }
        // Each piece's sync as the disk answers it, and the file's size
        // then (seen through the descriptor that frees it).
        struct Pieces {
            QMutex mutex;
            QList<qint64> sizes;
        };
        auto pieces = std::make_shared<Pieces>();
        const bool failing = other == u"failing piece"_s;
        f.database->setBackupDisk(
            TestDisk::failing([pieces, id = *olderId, failing](DiskCall call, const backup::FileId& file) {
                if (call != DiskCall::Sync || file != id)
                    return 0;
                qint64 now = -1;
                for (const QString& fd :
                     QDir(u"/proc/self/fd"_s)
                         .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
                    struct stat st { };
                    if (::stat(QFile::encodeName(u"/proc/self/fd/"_s + fd).constData(), &st) == 0
                        && backup::FileId{st.st_dev, st.st_ino} == id)
                        now = qint64(st.st_size);
                }
                const QMutexLocker lock(&pieces->mutex);
                pieces->sizes << now;
                return failing && pieces->sizes.size() == 2 ? EIO : 0;
            }));
        testsupport::LogCapture log;

        QCOMPARE(f.exportTo(target), std::nullopt);
        backup::waitUntilFreed();

        QCOMPARE(productsOfFile(target), shop);
        QCOMPARE(entriesOf(folder), QStringList{u"backup.db"_s});
        const QMutexLocker lock(&pieces->mutex);
        if (reader) {
            reader->write("go\n");
            while (!reader->readAllStandardOutput().contains("read"))
                QVERIFY(reader->waitForReadyRead(30000));
            QVERIFY(fileBytes(readBack) == older);
            QCOMPARE(pieces->sizes, QList<qint64>());
        } else if (viewer) {
            QVERIFY2(viewer->run(u"SELECT 'after ' || COUNT(*) FROM products;"_s), qPrintable(viewer->errors()));
            QCOMPARE(viewer->errors(), QString());
            const QString counted = viewer->said();
            QVERIFY2(counted.contains(u"before 300"_s) && counted.contains(u"after 300"_s), qPrintable(counted));
            QCOMPARE(pieces->sizes, QList<qint64>());
        } else {
            // Cut from its end, a piece at a time, each synced.
            QList<qint64> expected;
            for (qint64 left = (size - 1) / kPiece * kPiece; left >= 0; left -= kPiece)
                expected << left;
            if (failing) {
                expected = expected.mid(0, 2);
                QVERIFY2(log.lines().join(u'\n').contains(u"freeing the older file at %1 stopped"_s.arg(target)),
                         qPrintable(log.lines().join(u'\n')));
            }
            QCOMPARE(pieces->sizes, expected);
        }
    }

    // An export stopped by what it meets at the target says that cause,
    // each in its own words: an older backup another program has open and
    // writes to (its locks say so), the backup's file taken from
    // beside the target before it took its name (the folder is there, the
    // file is not), a loop of links in the folder's path. The older backup
    // stays as it was, and nothing of the export is left.
    void theWordsSayTheCause_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("cause");
        QTest::newRow("an older backup another program has open") << u"open"_s << causes::kOpenElsewhere;
        QTest::newRow("the backup's file taken away") << u"taken"_s << causes::kFileGone;
        QTest::newRow("a loop of links in the folder's path") << u"loop"_s << causes::kLinkLoop;
        // What failed to read is named: the journal beside the older backup.
        QTest::newRow("the disk failing before the rename")
            << u"failing"_s << causes::kAtFileBeside.arg(causes::kDiskFailed, u"%1"_s);
    }
    void theWordsSayTheCause()
    {
        QFETCH(QString, what);
        QFETCH(QString, cause);
        ExportFixture f;
        const QString base = testsupport::freshDir(u"exports"_s);
        QString folder = base;
        std::unique_ptr<testsupport::FailingDisk> disk;
        if (what == u"failing"_s) {
            disk = std::make_unique<testsupport::FailingDisk>(base);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
        }
        if (what == u"loop"_s) {
            QVERIFY(QFile::link(QDir(base).filePath(u"b"_s), QDir(base).filePath(u"a"_s)));
            QVERIFY(QFile::link(QDir(base).filePath(u"a"_s), QDir(base).filePath(u"b"_s)));
            folder = QDir(base).filePath(u"a"_s);
        }
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        if (what == u"failing"_s)
            cause = cause.arg(causes::pathInText(target + u"-journal"_s));
        QStringList older;
        std::unique_ptr<SqliteProgram> other;
        if (what == u"open"_s) {
            // The sqlite3 program holds the file in write-ahead-log mode, writing.
            older = placeOldBackup(f.dbPath, target, Old::LogWithFrames);
            other = std::make_unique<SqliteProgram>(target);
            QVERIFY(other->started());
            QVERIFY2(other->run(u"BEGIN IMMEDIATE; SELECT COUNT(*) FROM products;"_s), qPrintable(other->errors()));
        } else if (what == u"failing"_s) {
            // The older backup's journal read from the disk once it fails.
            older = placeOldBackup(f.dbPath, target, Old::HotJournal);
            const testsupport::FailingDisk* failing = disk.get();
            f.database->setBackupHooks({{},
                                        {},
                                        [failing, target](backup::FileStep step) {
                                            if (step == backup::FileStep::Beside
                                                && failing->forget(target + u"-journal"_s))
                                                failing->fail();
                                        },
                                        {},
                                        {}});
        } else if (what == u"taken"_s) {
            writeFile(target, "yesterday's backup");
            f.database->setBackupHooks({{},
                                        {},
                                        [folder](backup::FileStep step) {
                                            if (step != backup::FileStep::Beside)
                                                return;
                                            for (const QString& name : entriesOf(folder)) {
                                                if (backup::isPartName(name, u"backup.db"_s))
                                                    QFile::remove(QDir(folder).filePath(name));
                                            }
                                        },
                                        {},
                                        {}});
        }
        const QByteArray fileBefore = fileBytes(target);
        const QByteArray logBefore = fileBytes(target + u"-wal"_s);
        const QStringList entriesBefore = entriesOf(base);

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY2(result == notSavedAt(target, cause), qPrintable(result.value_or(u"(done)"_s)));
        if (disk) {
            // What the failing disk still shows: the older backup (and
            // nothing of the export's, which the system removed in memory).
            QCOMPARE(entriesOf(base), entriesBefore);
            QCOMPARE(entriesOf(backup::workRoot()), QStringList());
            return;
        }
        QCOMPARE(fileBytes(target), fileBefore);
        QCOMPARE(fileBytes(target + u"-wal"_s), logBefore);
        QCOMPARE(entriesOf(base), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        other.reset();
        if (what == u"open"_s)
            QCOMPARE(openWhereItLies(target).products, older);
    }

private:
    // The exporting program of exportKilledAt, run in a process of its own
    // (with the parent's application folders) until it is killed at the
    // step it is given.
    void exportUntilKilled(const QStringList& job)
    {
        // The parent's application folder, where the next start looks.
        if (!job[2].isEmpty())
            qputenv("XDG_DATA_HOME", job[2].toLocal8Bit());
        std::printf("home %s\n", qPrintable(testsupport::homeDir()));
        std::fflush(stdout);
        const QString step = job[3];
        if (step == kToTheEnd) {
            // Not killed: what the export says, as the user reads it.
            DatabaseService database(job[0]);
            database.ready().waitForFinished();
            const backup::Result taken = QCoro::waitFor(database.takeBackup(job[1]));
            const QString said = taken.isDone() ? u"done"_s : BackupService::exportFailureText(taken, job[1], job[0]);
            std::printf("result %s\n", said.toUtf8().replace('\n', "\\n").constData());
            std::fflush(stdout);
            database.onClose();
            std::_Exit(0);
        }
        if (step == kEndsWhileFreed) {
            // The program ends once the first piece is freed, as a program
            // ends: its freeing stops after the piece under way.
            auto firstPiece = std::make_shared<QSemaphore>();
            DatabaseService database(job[0]);
            database.ready().waitForFinished();
            database.setBackupHooks({{},
                                     {},
                                     [firstPiece](backup::FileStep at) {
                                         if (at == backup::FileStep::OldCutDown)
                                             firstPiece->release();
                                     },
                                     {},
                                     {}});
            const backup::Result taken = QCoro::waitFor(database.takeBackup(job[1]));
            if (!taken.isDone())
                std::_Exit(2);
            firstPiece->acquire();
            database.onClose();
            std::printf("at %s\n", qPrintable(step));
            std::fflush(stdout);
            std::exit(0);
        }
        std::optional<backup::FileStep> fileStep;
        for (const auto& [name, at] : kKillSteps) {
            if (name == step)
                fileStep = at;
        }
        auto stop = std::make_shared<QSemaphore>();
        auto stopHere = [stop, step] {
            std::printf("at %s\n", qPrintable(step));
            std::fflush(stdout);
            stop->acquire(); // until killed
        };
        DatabaseService database(job[0]);
        database.ready().waitForFinished();
        database.setBackupPace(1, backup::kLockWait);
        const QFileInfo target(job[1]);
        database.setBackupHooks(
            {[stopHere, fileStep, step, target](Progress p) {
                 if (fileStep || p != Progress::More || step == kCopiedBeside)
                     return;
                 if (step != kWrittenInPart)
                     stopHere();
                 for (const QFileInfo& file : target.dir().entryInfoList(QDir::Files | QDir::Hidden)) {
                     if (backup::isPartName(file.fileName(), target.fileName()) && file.size() > 4096)
                         stopHere();
                 }
             },
             {},
             [stopHere, fileStep, step](backup::FileStep at) {
                 if (step == kCopiedBeside && at == backup::FileStep::Checked) {
                     // Seen by this thread alone, which takes the next steps.
                     static testsupport::PrivateMount bound(testsupport::PrivateMount::Kind::BindOf, backup::workRoot(),
                                                            backup::workRoot());
                 }
                 if (fileStep == at || (step == kCopiedBeside && at == backup::FileStep::Beside))
                     stopHere();
             },
             {},
             {}});
        QCoro::waitFor(database.takeBackup(job[1]));
        // The older file is freed after "done".
        backup::waitUntilFreed();
        std::printf("done\n");
        std::fflush(stdout);
        std::_Exit(0);
    }
};

MERVATO_TEST_MAIN(TestBackupExport)
#include "tst_backup_export.moc"
