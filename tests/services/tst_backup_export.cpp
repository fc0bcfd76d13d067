// The export of the shop to a file the user chose, and the copy it shares
// with the cloud upload: what it replaces and what it never replaces, the
// target judged again before the rename, a backup judged as the restore
// judges it, the steps on the file system in their order, and what a
// failure leaves of the older backup. Each backup made is opened where it
// lies, with plain SQLite and with the program's own restore, as the user
// would next. The other programs of the export's tests:
// tst_backup_export_folders, _holders, _kills and _disks.
#include "backup_export_fixture.h"

using namespace exporttest;

namespace {

// The restore's words for the date of product 6 written in milliseconds.
const QString kUpdatedInMilliseconds = u"جدول المنتجات (products)، الصف رقم 6: قيمة «تاريخ التعديل» (updated_at) ليست "
                                       "تاريخاً بين سنة 1 وسنة 9999 (1700000000000)."_s;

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

} // namespace

class TestBackupExport : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { startExportTest(); }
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
        QCOMPARE(backup::settleExportLeftovers(), QStringList{left});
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
            QCOMPARE(backup::settleExportLeftovers().size(), 1);
        }
        QCOMPARE(entriesOf(folder), entriesBefore);
        QCOMPARE(entriesOf(backup::workRoot()), QStringList());
        mounted.reset();
        QCOMPARE(openWhereItLies(target).products, older);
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
};

MERVATO_TEST_MAIN(TestBackupExport)
#include "tst_backup_export.moc"
