// The export and the folder it writes into: a folder moved, replaced,
// mounted anew, unmounted or covered while the export runs, the folder held
// from the start to the last step, any mounts between the program's data
// folder, the shop's and the chosen one, another user's folder and one the
// user may not read.
#include "backup_export_fixture.h"

using namespace exporttest;

namespace {

// The user the tests act as when they need another one than the program's.
constexpr uid_t kNobody = 65534;

// What an export of the shop at `shop` to `target` says in a program run
// as another user (nobody), who owns the shop's file and folder; with
// `onceRenamed`, that is done once the backup has taken the target's name,
// before the folder's sync. Empty when no such program could be run.
QString exportAsAnotherUser(const QString& shop, const QString& target, const std::function<void()>& onceRenamed = {})
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MERVATO_EXPORT_UNTIL_KILLED"_s,
               QStringList{shop, target, QString(), onceRenamed ? kToTheEndHeldOnceRenamed : kToTheEnd}.join(u'\n'));
    child.setProcessEnvironment(env);
    child.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            std::_Exit(3);
    });
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForStarted())
        return QString();
    if (onceRenamed) {
        QByteArray said;
        QDeadlineTimer bound(60000);
        while (!said.contains("at renamed\n") && !bound.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(int(std::max<qint64>(1, bound.remainingTime())));
            said += child.readAllStandardOutput();
        }
        if (!said.contains("at renamed\n"))
            return QString();
        onceRenamed();
        child.write("\n");
    }
    if (!child.waitForFinished(60000))
        return QString();
    const QByteArray said = child.readAllStandardOutput();
    const qsizetype at = said.indexOf("result ");
    if (at < 0)
        return QString();
    return QString::fromUtf8(said.mid(at + 7, said.indexOf('\n', at) - at - 7)).replace(u"\\n"_s, u"\n"_s);
}

} // namespace

class TestBackupExportFolders : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startExportTest(); }
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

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

    // A folder the user may write to and enter but not read (a drop box)
    // gives no descriptor to sync its entries: the disk's file system is
    // synced whole through the new backup, and the export is done once the
    // disk holds it; a disk that stops answering once the backup has taken
    // its name (a stick pulled out) is never "done", but the disk's words,
    // and that the older backup may be replaced already.
    void aFolderTheUserMayNotReadTakesTheExport_data()
    {
        QTest::addColumn<bool>("stopping");
        QTest::newRow("the disk holding it") << false;
        QTest::newRow("the disk stopping once the backup has its name") << true;
    }
    void aFolderTheUserMayNotReadTakesTheExport()
    {
        QFETCH(bool, stopping);
        if (::geteuid() != 0)
            QSKIP("acting as another user needs an administrator (the tests run as one on the development machine)");
        if (const QString why = testsupport::whyOthersCannotRun(QCoreApplication::applicationFilePath());
            !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir shopDir(QDir(QDir::tempPath()).filePath(u"mervato-nobody-XXXXXX"_s));
        QVERIFY(shopDir.isValid());
        const QString shop = QDir(shopDir.path()).filePath(u"mervato.db.sqlite"_s);
        QVERIFY(QFile::copy(closedShop(), shop));
        QTemporaryDir dropBoxes(QDir(QDir::tempPath()).filePath(u"mervato-drop-XXXXXX"_s));
        QVERIFY(dropBoxes.isValid());
        QCOMPARE(::chmod(QFile::encodeName(dropBoxes.path()).constData(), 0755), 0);
        // On a disk of its own that can be made to stop.
        std::unique_ptr<testsupport::FailingDisk> disk;
        if (stopping) {
            disk = std::make_unique<testsupport::FailingDisk>(dropBoxes.path(), 48);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
        }
        const QString dropBox = QDir(dropBoxes.path()).filePath(u"drop"_s);
        QVERIFY(QDir().mkpath(dropBox));
        for (const QString& path : {shopDir.path(), shop, dropBox})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
        QCOMPARE(::chmod(QFile::encodeName(dropBox).constData(), 0300), 0);
        const QString target = QDir(dropBox).filePath(u"backup.db"_s);
        const testsupport::FailingDisk* failing = disk.get();
        auto stopped = std::make_shared<bool>(false);

        const QString said = exportAsAnotherUser(
            shop, target,
            stopping ? std::function<void()>([failing, stopped] { *stopped = failing->stopAnswering(); })
                     : std::function<void()>());

        if (!stopping) {
            QCOMPARE(said, u"done"_s);
            QCOMPARE(productsOfFile(target), productsOfFile(shop));
            QCOMPARE(entriesOf(dropBox), QStringList{u"backup.db"_s});
            return;
        }
        QVERIFY(*stopped);
        QVERIFY2(said == BackupService::kNotSureSavedAt.arg(causes::pathInText(target), causes::kDiskFailed),
                 qPrintable(said));
        // The disk back as it held things, and the next start: the export's
        // record settled, nothing of it left.
        QVERIFY2(disk->plugBack(), qPrintable(disk->reason()));
        backup::settleExportLeftovers();
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
    }
};

MERVATO_TEST_MAIN(TestBackupExportFolders)
#include "tst_backup_export_folders.moc"
