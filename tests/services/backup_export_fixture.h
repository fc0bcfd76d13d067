#pragma once
// What the programs of the export's tests share (tst_backup_export*.cpp):
// the shop with its backup service and the save dialog's answer, a file
// opened where it lies as the user would next, older backups placed at the
// target in each state another program can leave them, folders on another
// disk or a bind mount, a disk that fails a chosen call or watches the
// syncs (TestDisk), another program holding a file (SqliteProgram), and the
// exporting program each test program runs as in a process of its own, to
// be killed or to end on its own (exportKilledAt, startExportTest).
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
#include "services/backup/disk/database_files.h"
#include "services/backup/disk/disk_calls.h"
#include "services/backup/disk/freeing.h"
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

namespace exporttest {

using testsupport::fileBytes;
using testsupport::writeFile;

inline QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// `count` products with long names, in one statement, as another program
// might have written them.
inline void addProducts(testsupport::ServiceFixture& f, int count, const QString& prefix)
{
    f.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
           "INSERT INTO products(name, price, stock, sync_id) "
           "SELECT ? || ' رقم ' || i || ' باسم طويل يملأ الصفحات', 1, 1, ? || '-' || i FROM n"_s,
           {count, prefix, prefix});
}

inline QStringList productNames(SQLite::Database& db)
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

inline OpenedWhereItLies openWhereItLies(const QString& path)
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

inline QStringList shopProducts(testsupport::ServiceFixture& f)
{
    return f.database->db().run([](SQLite::Database& c) { return productNames(c); }).result();
}

inline SaleModel aCashSale()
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
    // A disk whose writeback writes nothing and tells nothing: only a sync
    // puts the file on the disk, and only a sync can tell its errors.
    static std::shared_ptr<TestDisk> withoutWriteBack()
    {
        auto disk = std::make_shared<TestDisk>();
        disk->m_noWriteBack = true;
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
        if (m_noWriteBack)
            return 0;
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
    bool m_noWriteBack = false;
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

// Lets go of a gate when it goes out of scope, so that a failed check never
// leaves the worker waiting on it.
struct Opened {
    std::shared_ptr<QSemaphore> gate;
    ~Opened() { gate->release(1000); }
};

// The words of an export not written at `target`, for `cause`: the place
// read left to right inside the Arabic sentence.
inline QString notSavedAt(const QString& target, const QString& cause)
{
    return BackupService::kNotSavedAt.arg(causes::pathInText(target), cause);
}

// The words of an export whose shop could not be read for it.
inline QString shopNotCopied(const QString& databasePath, int code)
{
    return BackupService::kShopNotCopied.arg(QChar(0x2066) + databasePath + QChar(0x2069),
                                             DatabaseError::sqliteCause(code, databasePath).value_or(u"?"_s));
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
inline const QList<std::pair<QString, Old>> kOlderStates{
    {u"an older backup alone"_s, Old::Plain},
    {u"an older backup with a hot journal"_s, Old::HotJournal},
    {u"an older backup with commits in its log"_s, Old::LogWithFrames}};

// Puts at `target` an older backup of the shop at `shopPath`, then changed
// by another program that left it in `state`; the products it opens with,
// its own journal or log played in.
inline QStringList placeOldBackup(const QString& shopPath, const QString& target, Old state)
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
inline QByteArray strangersHotJournal()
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
inline QMap<QString, QByteArray> filesAt(const QString& target)
{
    QMap<QString, QByteArray> files;
    for (const QString& suffix : {QString(), u"-journal"_s, u"-wal"_s, u"-shm"_s}) {
        if (QFileInfo::exists(target + suffix))
            files.insert(suffix, fileBytes(target + suffix));
    }
    return files;
}

// The steps at which whatAKillLeavesAtEachStep kills an export: while its
// pages are copied, then after each of its steps on the file system.
inline const QList<std::pair<QString, std::optional<backup::FileStep>>> kKillSteps{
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
inline bool exportKilledAt(const QString& shop, const QString& target, const QString& step)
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
inline const QString kToTheEnd = u"to the end"_s;
// The same, the program waiting once the backup has taken the target's
// name (before the folder's sync) until a line comes on its input: it says
// "at renamed" first.
inline const QString kToTheEndHeldOnceRenamed = u"to the end, held once renamed"_s;

// The step at which a copy beside the target has pages of the shop on the
// disk beyond its first (SQLite's cache of them spilled), its first page
// still in the cache: a shop bigger than that cache.
inline const QString kWrittenInPart = u"written in part"_s;

// The step at which the finished backup lies copied beside the target, the
// rename from the work folder having failed as across two mounts (the work
// folder bound over itself once the backup is checked).
inline const QString kCopiedBeside = u"copied beside"_s;

// The step exportEndingWhileFreed's program ends itself at: once the first
// piece of the older file is freed, after "done", with the freeing under way.
inline const QString kEndsWhileFreed = u"ends while freed"_s;

// Starts this test program as an exporting program that exports the shop
// at `shop` to `target` and ends, as a program ends (exit), while the older
// file is freed: true when it got there and ended cleanly.
inline bool exportEndingWhileFreed(const QString& shop, const QString& target)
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

// A closed copy of a shop of `products` products, for a program of its own.
inline QString closedShop(int products = 300)
{
    testsupport::ServiceFixture f;
    addProducts(f, products, u"بضاعة"_s);
    f.database->onClose();
    const QString shop = QDir(testsupport::freshDir(u"killed"_s)).filePath(u"mervato.db.sqlite"_s);
    QFile::copy(f.dbPath, shop);
    return shop;
}

inline QStringList productsOfFile(const QString& path)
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

// The exporting program of exportKilledAt, run in a process of its own
// (with the parent's application folders) until it is killed at the
// step it is given.
inline void exportUntilKilled(const QStringList& job)
{
    // The parent's application folder, where the next start looks.
    if (!job[2].isEmpty())
        qputenv("XDG_DATA_HOME", job[2].toLocal8Bit());
    std::printf("home %s\n", qPrintable(testsupport::homeDir()));
    std::fflush(stdout);
    const QString step = job[3];
    if (step == kToTheEnd || step == kToTheEndHeldOnceRenamed) {
        // Not killed: what the export says, as the user reads it.
        DatabaseService database(job[0]);
        database.ready().waitForFinished();
        if (step == kToTheEndHeldOnceRenamed) {
            database.setBackupHooks({{},
                                     {},
                                     [](backup::FileStep at) {
                                         if (at != backup::FileStep::Renamed)
                                             return;
                                         std::printf("at renamed\n");
                                         std::fflush(stdout);
                                         char line[8];
                                         if (!std::fgets(line, sizeof line, stdin))
                                             std::_Exit(4);
                                     },
                                     {},
                                     {}});
        }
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
    database.setBackupHooks({[stopHere, fileStep, step, target](Progress p) {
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
                                     static testsupport::PrivateMount bound(testsupport::PrivateMount::Kind::BindOf,
                                                                            backup::workRoot(), backup::workRoot());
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

// Each test program of the export starts here (its initTestCase): run as
// the exporting program of exportKilledAt, exportEndingWhileFreed or
// exportAsAnotherUser, it only exports, until it is killed or ends; else
// its tests get mounts of their own.
inline void startExportTest()
{
    const QStringList job = qEnvironmentVariable("MERVATO_EXPORT_UNTIL_KILLED").split(u'\n');
    if (job.size() == 4)
        exportUntilKilled(job);
    testsupport::enterPrivateMounts();
}

} // namespace exporttest

Q_DECLARE_METATYPE(exporttest::Disk)
Q_DECLARE_METATYPE(std::optional<exporttest::Disk>)
Q_DECLARE_METATYPE(exporttest::Old)
Q_DECLARE_METATYPE(backup::FileStep)
Q_DECLARE_METATYPE(std::optional<exporttest::Old>)
Q_DECLARE_METATYPE(testsupport::RemovableDisk::Kind)
