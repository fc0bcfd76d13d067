// What a killed export leaves and what the next start makes of it: a kill
// at each step, with the disk away and back or a stick plugged back anew,
// a backup that cannot be removed left only in its record, and the older
// backup freed whole however the export ends.
#include "backup_export_fixture.h"

using namespace exporttest;

namespace {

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

// What the user puts beside an unfinished backup a kill left: a file of
// their own at the name of its journal.
const QString kBesideAtItsJournal = u"a file of the user's at its journal's name"_s;

} // namespace

class TestBackupExportKills : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startExportTest(); }
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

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
        const QStringList settled = backup::settleExportLeftovers();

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
        DatabaseService::BackupHooks hooks;
        hooks.afterFileStep = [folder, &stuck](backup::FileStep step) {
            if (step == backup::FileStep::Synced)
                stuck = std::make_shared<testsupport::WriteProtected>(folder);
        };
        f.database->setBackupHooks(hooks);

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
        QCOMPARE(backup::settleExportLeftovers().size(), 1);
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
        QCOMPARE(backup::settleExportLeftovers(), QStringList());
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
        QCOMPARE(backup::settleExportLeftovers().size(), 1);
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
        QCOMPARE(backup::settleExportLeftovers().size(), 1);

        QCOMPARE(entriesOf(folder), userFiles);
        QCOMPARE(fileBytes(target), QByteArray("yesterday's backup"));
        QCOMPARE(fileBytes(QDir(folder).filePath(u".copy.db.Ab12Cd"_s)), QByteArray("a file of the user's"));
        QCOMPARE(entriesOf(backup::workRoot()), workBefore);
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
        backup::settleExportLeftovers();

        QCOMPARE(entriesOf(backup::workRoot()), workBefore);
        for (const QString& name : entriesOf(folder))
            QVERIFY2(name == u"backup.db"_s || name.startsWith(u"backup.db-"_s), qPrintable(name));
        const OpenedWhereItLies opened = openWhereItLies(target);
        QCOMPARE(opened.integrity, u"ok"_s);
        QCOMPARE(opened.products, step == u"renamed"_s || step == u"old cut down"_s ? newer : older);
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
        backup::settleExportLeftovers();

        QCOMPARE(productsOfFile(target), newer);
        const QStringList expected = secondName ? QStringList{u"backup.db"_s, u"kept"_s} : QStringList{u"backup.db"_s};
        QCOMPARE(entriesOf(folder), expected);
        if (secondName)
            QCOMPARE(fileBytes(second), older);
        const DiskUse use = diskUseOf(folder);
        QCOMPARE(use.used, use.named);
    }
};

MERVATO_TEST_MAIN(TestBackupExportKills)
#include "tst_backup_export_kills.moc"
