// The export on a disk that fails: writes failed while the pages are
// copied or at the check, the last steps before the folder's sync, a copy
// beside the target on a full disk, the backup synced before it takes its
// name with nothing left for that sync, a restore that names the failing
// disk, and a stick that folds letter case.
#include "backup_export_fixture.h"
#include "core/design_system/app_snackbar.h"

using namespace exporttest;

namespace {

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

} // namespace

class TestBackupExportDisks : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startExportTest(); }
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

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
        // Nothing written back as the copy goes: the error is the sync's
        // alone to tell, through the descriptor open since the first write
        // (one opened after the other program heard it hears nothing).
        QTest::newRow("an export copied in one step, the disk failing as it ends, another program syncing first, "
                      "no writeback")
            << false << u"synced by another, no writeback"_s;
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
        const bool syncedByAnother = failing.startsWith(u"synced by another"_s);
        if (failing == u"synced by another, no writeback"_s)
            f.database->setBackupDisk(TestDisk::withoutWriteBack());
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
        const QString cause = causes::ofSystemError(diskError).value_or(causes::kUnknown);
        const QString expected = safetyCopy ? BackupService::kSafetyCopyFailed.arg(cause) : notSavedAt(target, cause);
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
    // that disk. Neither says "done": each says what the disk said (the
    // export, that the older backup may be replaced already: the system
    // makes the rename while the disk is away), and its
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
        // The rename made (the system takes it while the disk is away), the
        // older backup may be replaced already: said so.
        const QString expected = restore
            ? BackupService::kSwapFailed.arg(causes::kDiskFailed)
            : BackupService::kNotSureSavedAt.arg(causes::pathInText(target), causes::kDiskFailed);
        QVERIFY2(result == expected, qPrintable(result.value_or(u"(done)"_s)));
        if (!restore)
            QCOMPARE(entriesOf(backup::workRoot()).size(), 1);
        f.reset();

        // The disk back as it held things when it stopped, and the next start.
        QVERIFY2(disk.plugBack(), qPrintable(disk.reason()));
        if (restore) {
            restore::settleRestoreLeftovers(QDir(shopFolder).filePath(u"mervato.db.sqlite"_s));
            QCOMPARE(entriesOf(shopFolder), entriesBefore);
            QCOMPARE(productsOfFile(QDir(shopFolder).filePath(u"mervato.db.sqlite"_s)), products);
            return;
        }
        QCOMPARE(backup::settleExportLeftovers().size(), 1);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        QCOMPARE(entriesOf(base), entriesBefore);
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        if (afterTheRename)
            QVERIFY(opened.products == older || opened.products == products);
        else
            QCOMPARE(opened.products, older);
    }

    // The safety copy put back (after a swap that failed, or a restored
    // shop that did not open), the disk stopping once it is renamed back,
    // before the folders' sync tells that the disk holds it: the words say
    // that the previous data went back but the disk was not seen to hold
    // it, never that it is back, nor that it could not be put back; the
    // restore's folder stays, and once the disk is back the next start
    // finds the shop as it was, nothing of the restore left beside it.
    void aSafetyCopyPutBackIsBackOnlyOnceTheDiskHoldsIt_data()
    {
        QTest::addColumn<bool>("swapFails");
        QTest::newRow("the swap failing") << true;
        QTest::newRow("the restored shop not opening") << false;
    }
    void aSafetyCopyPutBackIsBackOnlyOnceTheDiskHoldsIt()
    {
        QFETCH(bool, swapFails);
        const QString base = testsupport::freshDir(u"stopping"_s);
        testsupport::FailingDisk disk(base, 48);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        const QString shopFolder = QDir(base).filePath(u"shop"_s);
        auto f = std::make_unique<ExportFixture>(shopFolder);
        const QString shop = f->dbPath;
        const QString chosen = QDir(testsupport::freshDir(u"chosen"_s)).filePath(u"chosen.db"_s);
        QCOMPARE(f->exportTo(chosen), std::nullopt);
        addProducts(*f, 20, u"بعد النسخة"_s);
        f->settle();
        const QStringList products = shopProducts(*f);
        QVERIFY(disk.settle());
        const QStringList entriesBefore = entriesOf(shopFolder);
        if (swapFails)
            f->backup->setSwapFile([](const QString&, const QString&) { return EIO; });
        else
            f->backup->setRestartHandler([]() -> QCoro::Task<bool> { co_return false; });
        auto stopped = std::make_shared<std::atomic<bool>>(false);
        const testsupport::FailingDisk* failing = &disk;
        f->backup->setAfterPutBack([failing, stopped] { *stopped = failing->stopAnswering(); });
        AppSnackbar::instance().dismiss();

        const std::optional<QString> result = QCoro::waitFor(f->backup->performRestoreOperation(chosen));

        QVERIFY(*stopped);
        const QString backNotSynced = BackupService::kRestoreBackNotSynced.arg(causes::kDiskFailed);
        if (swapFails) {
            const QString expected = backNotSynced + u'\n' + BackupService::kSwapFailed.arg(causes::kDiskFailed);
            QVERIFY2(result == expected, qPrintable(result.value_or(u"(restored)"_s)));
        } else {
            QCOMPARE(result, std::nullopt);
            QVERIFY(AppSnackbar::instance().isShowing());
            QVERIFY2(AppSnackbar::instance().message() == backNotSynced, qPrintable(AppSnackbar::instance().message()));
            AppSnackbar::instance().dismiss();
        }
        // The restore's folder stays for the next start.
        const QStringList left = entriesOf(shopFolder);
        QCOMPARE(left.size(), entriesBefore.size() + 1);
        QVERIFY(restore::isWorkFolder(
            QDir(shopFolder).filePath(*std::find_if(left.cbegin(), left.cend(), [&](const QString& e) {
                return !entriesBefore.contains(e);
            }))));
        f.reset();

        // The disk back as it held things when it stopped, and the next start.
        QVERIFY2(disk.plugBack(), qPrintable(disk.reason()));
        restore::settleRestoreLeftovers(shop);
        QCOMPARE(entriesOf(shopFolder), entriesBefore);
        QCOMPARE(productsOfFile(shop), products);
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
        // The copy made and on the disk, then its header unreadable.
        QTest::newRow("the disk failing reads of the copy once it is made") << u"copied"_s;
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
        auto failed = std::make_shared<std::atomic<bool>>(false);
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
        } else if (failing == u"copied"_s) {
            // Once the copy is synced, the system drops what it holds of it
            // and the disk fails: the copy's first read goes to the disk.
            const testsupport::FailingDisk* failingDisk = disk.get();
            f.backup->setDisk(TestDisk::watching([failingDisk, shopFolder, failed](const backup::FileId&) {
                if (failed->exchange(true))
                    return;
                QDirIterator copies(shopFolder, {restore::kCopyName}, QDir::Files | QDir::Hidden,
                                    QDirIterator::Subdirectories);
                while (copies.hasNext())
                    failingDisk->forget(copies.next());
                failingDisk->fail();
            }));
            expected = BackupService::kChosenNotChecked.arg(causes::pathInText(shopFolder), causes::kDiskFailed);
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
        if (failing == u"copied"_s)
            QVERIFY(*failed);
    }

    // The shop's own disk failing its reads while the export copies it: the
    // export says the disk's words about the shop's file, never that the
    // file is damaged and that restoring a backup mends it.
    void aShopWhoseDiskFailsItsReadsIsNamedAsTheDisk()
    {
        const QString base = testsupport::freshDir(u"failing"_s);
        testsupport::FailingDisk disk(base, 48);
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.reason()));
        ExportFixture f(QDir(base).filePath(u"shop"_s));
        addProducts(f, 20000, u"كثير"_s);
        f.settle();
        const QString target = QDir(testsupport::freshDir(u"exports"_s)).filePath(u"backup.db"_s);
        f.database->setBackupPace(16, backup::kLockWait);
        const testsupport::FailingDisk* failing = &disk;
        const QString shop = f.dbPath;
        auto failed = std::make_shared<std::atomic<bool>>(false);
        f.database->setBackupHooks({[failing, shop, failed](Progress p) {
                                        if (p == Progress::More && !failed->exchange(true))
                                            *failed = failing->forget(shop) && failing->fail();
                                    },
                                    {},
                                    {},
                                    {},
                                    {}});

        const std::optional<QString> result = f.exportTo(target);

        QVERIFY(*failed);
        QVERIFY2(result == shopNotCopied(shop, SQLITE_IOERR), qPrintable(result.value_or(u"(done)"_s)));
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

    // A stick that folds letter case (exFAT and FAT, through their FUSE
    // drivers here; the kernel's own fold it too) takes a name in other
    // letters' case for the file of that name: a target that is one of the
    // shop's files spelled otherwise (the shop kept on the stick with its
    // settings, logo and pictures, as in the Documents folder) is refused
    // as that file is, and everything stays as it was: the shop itself, its
    // journal, its log and the log's index (by name, none of them there
    // now), the settings' file and its backup copy, the logo, a product
    // picture (its folder spelled otherwise too). The shop takes the next
    // sale. On a disk that keeps letter case such a name is one of its own,
    // and the export is done beside the shop's files.
    void aStickThatFoldsLetterCaseTakesNoneOfTheShopsFiles_data()
    {
        using Kind = testsupport::RemovableDisk::Kind;
        QTest::addColumn<Kind>("disk");
        QTest::addColumn<QString>("name"); // in the Documents folder, on the disk
        QTest::addColumn<QString>("cause"); // empty: done
        const QList<std::pair<QString, QString>> spellings{
            {u"MERVATO.DB.SQLITE"_s, BackupService::kTargetIsTheShop},
            {u"Mervato.db.sqlite-JOURNAL"_s, BackupService::kTargetBesideTheShop},
            {u"MERVATO.DB.SQLITE-wal"_s, BackupService::kTargetBesideTheShop},
            {u"mervato.DB.sqlite-Shm"_s, BackupService::kTargetBesideTheShop},
            {u"MERVATO_STORE.JSON"_s, BackupService::kTargetIsTheSettings},
            {u"Mervato_store.json.BAK"_s, BackupService::kTargetIsTheSettings},
            {u"LOGO.PNG"_s, BackupService::kTargetIsTheLogo},
            {u"PRODUCT_IMAGES/Product_1700000000000.PNG"_s, BackupService::kTargetIsAProductPicture},
        };
        for (const auto& [disk, kind] : {std::pair{u"exFAT"_s, Kind::ExFat}, std::pair{u"FAT"_s, Kind::Fat}}) {
            for (const auto& [name, cause] : spellings)
                QTest::newRow(qPrintable(disk + u": "_s + name)) << kind << name << cause;
        }
        for (const QString& name : {u"MERVATO.DB.SQLITE"_s, u"Mervato.db.sqlite-JOURNAL"_s, u"MERVATO_STORE.JSON"_s})
            QTest::newRow(qPrintable(u"ext4, which keeps letter case: "_s + name)) << Kind::Ext4 << name << QString();
    }
    void aStickThatFoldsLetterCaseTakesNoneOfTheShopsFiles()
    {
        QFETCH(testsupport::RemovableDisk::Kind, disk);
        QFETCH(QString, name);
        QFETCH(QString, cause);
        const QDir documents(testsupport::documentsDir());
        testsupport::RemovableDisk stick(disk, documents.path());
        if (!stick.isMounted())
            QSKIP(qPrintable(stick.reason()));
        // The shop, its settings, logo and pictures where the program keeps
        // them, on the stick.
        ExportFixture f(documents.path());
        KeyValueStore& store = KeyValueStore::instance();
        QVERIFY(store.open(documents.path()));
        const auto storeBack = qScopeGuard([&store] { store.open(testsupport::freshDir(u"store"_s)); });
        store.write(u"isDarkMode"_s, QJsonValue(true));
        store.flush();
        QVERIFY(QFileInfo(store.filePath()).isFile() && QFileInfo(store.backupPath()).isFile());
        const QString logo = documents.filePath(u"logo.png"_s);
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(logo));
        auto* auth = ServiceRegistry::instance().put(std::make_unique<AuthService>(nullptr, &store));
        QCoro::waitFor(auth->init());
        QCOMPARE(QCoro::waitFor(auth->updateProfile({{u"logo_path"_s, logo}})), std::nullopt);
        store.flush();
        const QString pictures = AppDatabase::productImagesFolder();
        QVERIFY(pictures.startsWith(documents.path()));
        QVERIFY(QDir().mkpath(pictures));
        const QString aPicture = QDir(pictures).filePath(u"product_1700000000000.png"_s);
        QVERIFY(picture.save(aPicture));
        f.settle();
        const QString target = documents.filePath(name);
        const QStringList files{f.dbPath, store.filePath(), store.backupPath(), logo, aPicture};
        QMap<QString, QByteArray> before;
        for (const QString& file : files)
            before.insert(file, fileBytes(file));
        const QStringList documentsBefore = entriesOf(documents.path());
        const QStringList picturesBefore = entriesOf(pictures);

        const std::optional<QString> result = f.exportTo(target);

        if (cause.isEmpty()) {
            QVERIFY2(!result, qPrintable(result.value_or(QString())));
            QVERIFY(fileBytes(target).startsWith("SQLite format 3"));
            QStringList expected = documentsBefore;
            expected << name;
            expected.sort();
            QStringList now = entriesOf(documents.path());
            now.sort();
            QCOMPARE(now, expected);
        } else {
            QVERIFY2(result == notSavedAt(QFileInfo(target).absoluteFilePath(), cause),
                     qPrintable(result.value_or(u"(done)"_s)));
            QCOMPARE(entriesOf(documents.path()), documentsBefore);
        }
        QCOMPARE(entriesOf(pictures), picturesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        f.settle();
        for (const QString& file : files)
            QVERIFY2(fileBytes(file) == before.value(file), qPrintable(file));
        // The shop is the same file, and takes the next sale.
        VERIFY_DONE(QCoro::waitFor(f.database->recordSale(aCashSale(), {})));
        QCOMPARE(f.scalar(u"SELECT COUNT(*) FROM sales"_s).toInt(), 1);
    }
};

MERVATO_TEST_MAIN(TestBackupExportDisks)
#include "tst_backup_export_disks.moc"
