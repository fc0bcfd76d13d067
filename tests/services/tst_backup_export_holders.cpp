// The export and the other programs that hold its files: the shop held
// (the wait for its lock, counted from the ask), the older backup held or
// open elsewhere (held by the export from its look to the rename, cut
// down only when no one else has it, never beneath a share), another
// program's commits starting the copy again, and the point of sale's sales
// going on meanwhile.
#include "backup_export_fixture.h"
#include "fuse_share.h"

#include <thread>

using namespace exporttest;

namespace {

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

// The descriptor of this process through which the file `id` is open; -1
// when none is.
int descriptorOf(const backup::FileId& id)
{
    for (const QString& fd :
         QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        struct stat st { };
        if (::stat(QFile::encodeName(u"/proc/self/fd/"_s + fd).constData(), &st) == 0
            && backup::FileId{st.st_dev, st.st_ino} == id)
            return fd.toInt();
    }
    return -1;
}

} // namespace

// How another program holds the shop during an export.
enum class Held {
    FromTheAsk, // from before the user asks, past the whole wait
    TwoBriefLocks, // two brief locks, a minute of copy apart
    TwoLongHolds, // two locks of 20 seconds each
};
Q_DECLARE_METATYPE(Held)

class TestBackupExportHolders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startExportTest(); }
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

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
        auto now = [clock] { return std::chrono::milliseconds(std::chrono::seconds(clock->load())); };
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

    // The older backup is cut down only when the program is provably its
    // last holder; else it goes whole, as a plain rename lets it go, and
    // whoever has it open keeps reading all of it: a program that opened it
    // before the export (and reads it afterwards), an idle sqlite3 viewer
    // (no lock held: it still counts its rows afterwards), each of them
    // also beneath a FUSE share of the folder (as on a share's other side,
    // where no lease of this computer's sees them). Where no one else has
    // it, it is freed after "done", a piece at a time from its end, each
    // piece synced on its own; one that opens it meanwhile (through the
    // freeing's own descriptor, at the first piece) stops the cutting and
    // reads the rest whole; a piece the disk fails ends the freeing with a
    // debug line, the export done all the same, and the system frees the
    // rest.
    void theOlderBackupIsCutOnlyWhenNoOneElseHasIt_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("beneathAShare");
        QTest::newRow("nothing else has it") << u"none"_s << false;
        QTest::newRow("a program that opened it before, reading it afterwards") << u"reader"_s << false;
        QTest::newRow("an idle sqlite3 viewer") << u"viewer"_s << false;
        QTest::newRow("a program beneath a FUSE share of the folder, reading it afterwards") << u"reader"_s << true;
        QTest::newRow("an idle sqlite3 viewer beneath a FUSE share of the folder") << u"viewer"_s << true;
        QTest::newRow("a program that opens it at the first piece") << u"opened at the first piece"_s << false;
        QTest::newRow("nothing else has it, the disk fails a piece's sync") << u"failing piece"_s << false;
    }
    void theOlderBackupIsCutOnlyWhenNoOneElseHasIt()
    {
        QFETCH(QString, other);
        QFETCH(bool, beneathAShare);
        ExportFixture f;
        const QString folder = testsupport::freshDir(u"exports"_s);
        // The folder as the others see it: beneath the share, or itself.
        const QString beneath = beneathAShare ? testsupport::freshDir(u"beneath"_s) : folder;
        std::unique_ptr<testsupport::FuseShare> share;
        if (beneathAShare) {
            share = std::make_unique<testsupport::FuseShare>(beneath, folder);
            if (!share->isMounted())
                QSKIP(qPrintable(share->reason()));
        }
        const QString target = QDir(folder).filePath(u"backup.db"_s);
        const QString theirs = QDir(beneath).filePath(u"backup.db"_s);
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
                           theirs, readBack});
            QVERIFY(reader->waitForStarted());
            while (!reader->readAllStandardOutput().contains("opened"))
                QVERIFY(reader->waitForReadyRead(30000));
        } else if (other == u"viewer"_s) {
            viewer = std::make_unique<SqliteProgram>(theirs);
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
        // One that opens it at the first piece, through the freeing's own
        // descriptor (as any program may reach an open file), and reads all
        // it finds once the freeing lets it in.
        struct Opener {
            std::thread thread;
            std::atomic<bool> breaking = false;
            QByteArray read;
            qint64 sizeAtTheFirstPiece = -1;
            ~Opener()
            {
                if (thread.joinable())
                    thread.join();
            }
        };
        auto opener = std::make_shared<Opener>();
        if (other == u"opened at the first piece"_s) {
            f.database->setBackupHooks({{},
                                        {},
                                        [opener, id = *olderId](backup::FileStep step) {
                                            if (step != backup::FileStep::OldCutDown)
                                                return;
                                            const int held = descriptorOf(id);
                                            if (held < 0)
                                                return;
                                            struct stat st { };
                                            ::fstat(held, &st);
                                            opener->sizeAtTheFirstPiece = qint64(st.st_size);
                                            opener->thread = std::thread([opener, held] {
                                                const QByteArray path = "/proc/self/fd/" + QByteArray::number(held);
                                                const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
                                                if (fd < 0)
                                                    return;
                                                QFile file;
                                                if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
                                                    opener->read = file.readAll();
                                                else
                                                    ::close(fd);
                                            });
                                            // Until its open has broken the lease.
                                            QDeadlineTimer patience(30000);
                                            while (::fcntl(held, F_GETLEASE) == F_WRLCK && !patience.hasExpired())
                                                QThread::msleep(1);
                                            opener->breaking = ::fcntl(held, F_GETLEASE) != F_WRLCK;
                                        },
                                        {},
                                        {}});
        }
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
        } else if (other == u"opened at the first piece"_s) {
            // The rest of it, whole, and nothing cut after the first piece.
            QVERIFY(opener->thread.joinable());
            opener->thread.join();
            QVERIFY(opener->breaking);
            const qint64 rest = (size - 1) / kPiece * kPiece;
            QCOMPARE(opener->sizeAtTheFirstPiece, rest);
            QCOMPARE(opener->read.size(), rest);
            QVERIFY(opener->read == older.left(rest));
            QCOMPARE(pieces->sizes, QList<qint64>{rest});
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
};

MERVATO_TEST_MAIN(TestBackupExportHolders)
#include "tst_backup_export_holders.moc"
