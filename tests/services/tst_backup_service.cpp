#include "core/design_system/app_snackbar.h"
#include "core/registry/app_state.h"
#include "fake_platform.h"
#include "presentation/controllers/app_shell.h"
#include "service_fixture.h"
#include "services/backup_service.h"
#include "services/google_drive_service.h"
#include "services/settings_service.h"
#include "startup.h"

#include <QSignalSpy>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace mervato;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A database of ours on its own file holding one product named `name`.
QString makeBackupWithProduct(const QString& dir, const QString& name)
{
    const QString path = QDir(dir).filePath(QStringLiteral("chosen_%1.db").arg(name));
    QFile::remove(path);
    DatabaseService other(path);
    other.ready().waitForFinished();
    ProductModel product;
    product.name = name;
    product.price = 5;
    product.stock = 3;
    const auto error = QCoro::waitFor(other.upsertProduct(product));
    if (error)
        qWarning() << *error;
    other.onClose();
    return path;
}

QStringList productNames(DatabaseService* database)
{
    QStringList names;
    for (const ProductModel& p : QCoro::waitFor(database->getProducts()))
        names << p.name;
    return names;
}

// The program's services registered and started afresh, with no splash wait.
void startProgramServices()
{
    ServiceRegistry::instance().reset();
    registerStartupServices();
    QCoro::waitFor(startup::initBackgroundServices([] {
        auto steps = startup::programSteps();
        steps.minimumSplash = std::chrono::milliseconds(0);
        return steps;
    }()));
}

// A backup service on the fixture, with a recording drive and restart.
struct BackupFixture : testsupport::ServiceFixture {
    SettingsService* settings = nullptr;
    std::unique_ptr<BackupService> owned;
    BackupService* backup = nullptr;
    QDateTime clock = QDateTime(QDate(2025, 3, 7), QTime(9, 5));
    int uploads = 0;
    int restarts = 0;
    bool signedIn = true;
    std::optional<QString> uploadResult;
    QString downloadResult;
    QStringList downloads;

    BackupFixture()
    {
        settings = mervato::ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &store));
        // Kept out of the registry so its start hook runs only when a test
        // calls it.
        owned = std::make_unique<BackupService>();
        backup = owned.get();
        backup->setClock([this] { return clock; });
        backup->setPauseScale(0);
        backup->setRestartHandler([this] { ++restarts; });
        BackupService::Drive drive;
        drive.isSignedIn = [this] { return signedIn; };
        drive.uploadBackup = [this]() -> QCoro::Task<std::optional<QString>> {
            ++uploads;
            co_return uploadResult;
        };
        drive.downloadBackup = [this](QString id) -> QCoro::Task<QString> {
            downloads << id;
            co_return downloadResult;
        };
        backup->setDrive(std::move(drive));
    }
    ~BackupFixture() { owned.reset(); }
};

} // namespace

class TestBackupService : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { platform::Platform::setFileSelector(nullptr); }

    void backupName()
    {
        QCOMPARE(BackupService::backupFileName(QDateTime(QDate(2025, 3, 7), QTime(9, 5))),
                 QStringLiteral("mervato_backup_20250307_0905.db"));
        QCOMPARE(BackupService::backupFileName(QDateTime(QDate(2026, 12, 31), QTime(23, 59))),
                 QStringLiteral("mervato_backup_20261231_2359.db"));
    }

    void exportWritesAByteCopyWhereTheUserChose()
    {
        BackupFixture f;
        f.exec(QStringLiteral("INSERT INTO categories(name, type) VALUES('مشروبات', 'product')"));
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        auto* fake = selector.get();
        platform::Platform::setFileSelector(std::move(selector));
        const QString target = QDir(f.dir).filePath(QStringLiteral("out/copy.db"));
        QDir().mkpath(QFileInfo(target).path());
        writeFile(target, "older content that must be replaced");
        fake->nextSave = target;

        QCOMPARE(QCoro::waitFor(f.backup->exportLocalBackup()), std::optional<QString>());
        QCOMPARE(fake->titles.value(0), QStringLiteral("حفظ النسخة الاحتياطية"));
        QCOMPARE(fake->lastSuggestedName, QStringLiteral("mervato_backup_20250307_0905.db"));
        QCOMPARE(fileBytes(target), fileBytes(f.dbPath));
        QCOMPARE(BackupService::checkBackupFile(target), std::optional<QString>());
        // The connection stayed open.
        QCOMPARE(f.scalar(QStringLiteral("SELECT COUNT(*) FROM categories")).toInt(), 1);

        fake->nextSave.clear();
        QCOMPARE(QCoro::waitFor(f.backup->exportLocalBackup()),
                 std::optional<QString>(QStringLiteral("تم إلغاء العملية")));
    }

    void exportOfAMissingFile()
    {
        BackupFixture f;
        platform::Platform::setFileSelector(std::make_unique<testsupport::FakeFileSelector>());
        f.database->onClose();
        QVERIFY(QFile::remove(f.dbPath));
        QCOMPARE(QCoro::waitFor(f.backup->exportLocalBackup()),
                 std::optional<QString>(QStringLiteral("قاعدة البيانات غير موجودة")));
    }

    void checkBackupFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a database of ours") << "ours" << QString();
        QTest::newRow("a text file") << "text" << BackupService::kNotABackup;
        QTest::newRow("an empty file") << "empty" << BackupService::kNotABackup;
        QTest::newRow("a missing file") << "missing" << BackupService::kNotABackup;
        QTest::newRow("another program's database") << "foreign" << BackupService::kNotABackup;
        QTest::newRow("a newer version of ours") << "newer" << BackupService::kNewerBackup;
        QTest::newRow("a cut-off copy") << "truncated" << BackupService::kDamagedBackup;
    }

    void checkBackupFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        const QString dir = testsupport::freshDir(QStringLiteral("check"));
        const QString path = QDir(dir).filePath(QStringLiteral("candidate.db"));
        if (kind == QLatin1String("ours") || kind == QLatin1String("newer") || kind == QLatin1String("truncated")) {
            const QString made = makeBackupWithProduct(dir, QStringLiteral("x"));
            QVERIFY(QFile::rename(made, path));
            if (kind == QLatin1String("newer")) {
                SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE);
                db.exec("PRAGMA user_version = 99");
            }
            if (kind == QLatin1String("truncated")) {
                const QByteArray bytes = fileBytes(path);
                writeFile(path, bytes.left(bytes.size() / 2));
            }
        } else if (kind == QLatin1String("text")) {
            writeFile(path, "اسم,سعر\nشاي,5\n");
        } else if (kind == QLatin1String("empty")) {
            writeFile(path, QByteArray());
        } else if (kind == QLatin1String("foreign")) {
            SQLite::Database db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            db.exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
        }
        QCOMPARE(BackupService::checkBackupFile(path).value_or(QString()), expected);
    }

    void restoreReplacesTheFileAndRestarts()
    {
        BackupFixture f;
        QCoro::waitFor(f.database->upsertProduct([] {
            ProductModel p;
            p.name = QStringLiteral("قبل الاستعادة");
            return p;
        }()));
        const QString source = makeBackupWithProduct(f.dir, QStringLiteral("من النسخة"));
        QList<double> fractions;
        QStringList statuses;
        auto& progress = RestoreProgress::instance();
        QMetaObject::Connection c = connect(&progress, &RestoreProgress::changed, [&] {
            if (progress.isOpen()) {
                fractions << progress.fraction();
                statuses << progress.status();
            }
        });

        QCOMPARE(QCoro::waitFor(f.backup->performRestoreOperation(source)), std::optional<QString>());
        disconnect(c);
        QCOMPARE(f.restarts, 1);
        QVERIFY(!progress.isOpen());
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("من النسخة")});
        QVERIFY(QFileInfo::exists(source)); // the chosen file is copied, not moved
        QVERIFY(!QFileInfo::exists(f.dbPath + QStringLiteral(".restore_tmp")));
        QCOMPARE(fractions.mid(1), (QList<double>{0.1, 0.3, 0.5, 0.7, 1.0}));
        QCOMPARE(statuses.mid(1),
                 (QStringList{QStringLiteral("تجهيز بيئة الصيانة..."), QStringLiteral("إغلاق الاتصالات الحالية..."),
                              QStringLiteral("استبدال ملف قاعدة البيانات..."),
                              QStringLiteral("فهرسة البيانات الجديدة..."), QStringLiteral("اكتملت العملية بنجاح!")}));
    }

    void restoreThenRestartOpensTheRestoredShop()
    {
        using namespace std::chrono_literals;
        auto& registry = ServiceRegistry::instance();
        startProgramServices();
        auto* database = registry.find<DatabaseService>();
        QCoro::waitFor(database->upsertProduct([] {
            ProductModel p;
            p.name = QStringLiteral("قبل");
            return p;
        }()));
        const QString source =
            makeBackupWithProduct(testsupport::freshDir(QStringLiteral("restart")), QStringLiteral("بعد"));
        auto* backup = registry.find<BackupService>();
        QPointer<QObject> oldBackup = backup;
        backup->setPauseScale(0);
        auto restarted = std::make_shared<bool>(false);
        backup->setRestartHandler([restarted] {
            [](std::shared_ptr<bool> done) -> QCoro::Task<> {
                QCoro::Task<> restart = AppShell::instance().restartApp(0ms);
                co_await restart;
                *done = true;
            }(restarted);
        });

        QCOMPARE(QCoro::waitFor(backup->performRestoreOperation(source)), std::optional<QString>());
        QTRY_VERIFY(*restarted);
        QVERIFY(AppState::instance().servicesReady());
        QVERIFY(oldBackup.isNull()); // the restart disposed it
        QVERIFY(registry.isRegistered<BackupService>());
        QVERIFY(!registry.hasInstance<BackupService>());
        QCOMPARE(productNames(registry.find<DatabaseService>()), QStringList{QStringLiteral("بعد")});
        registry.find<DatabaseService>()->flush().waitForFinished();
        registry.reset();
    }

    void restoreWithoutHandlerRestartsThroughTheShell()
    {
        // [GIVEN] the program's wiring: the shell watches the backup service.
        auto& registry = ServiceRegistry::instance();
        AppShell::instance();
        startProgramServices();
        const QString source =
            makeBackupWithProduct(testsupport::freshDir(QStringLiteral("shell-restart")), QStringLiteral("بعد"));
        auto* backup = registry.find<BackupService>();
        QPointer<QObject> oldBackup = backup;
        backup->setPauseScale(0);
        QSignalSpy restarting(&AppShell::instance(), &AppShell::restartingChanged);

        // [WHEN] a restore succeeds and no restart handler is set.
        QCOMPARE(QCoro::waitFor(backup->performRestoreOperation(source)), std::optional<QString>());

        // [THEN] the shell rebuilds every service on the restored file.
        QTRY_VERIFY_WITH_TIMEOUT(restarting.count() == 2 && !AppShell::instance().restarting(), 15000);
        QVERIFY(AppState::instance().servicesReady());
        QVERIFY(oldBackup.isNull());
        QCOMPARE(productNames(registry.find<DatabaseService>()), QStringList{QStringLiteral("بعد")});
        registry.find<DatabaseService>()->flush().waitForFinished();
        registry.reset();
    }

    void refusedRestoreChangesNothing()
    {
        BackupFixture f;
        QCoro::waitFor(f.database->upsertProduct([] {
            ProductModel p;
            p.name = QStringLiteral("بضاعة المحل");
            return p;
        }()));
        f.settle();
        const QByteArray before = fileBytes(f.dbPath);
        const QString notADatabase = QDir(f.dir).filePath(QStringLiteral("prices.xlsx"));
        writeFile(notADatabase, "PK\x03\x04 not a database at all");
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        selector->nextOpen = notADatabase;
        platform::Platform::setFileSelector(std::move(selector));

        QCOMPARE(QCoro::waitFor(f.backup->restoreFromBackup()), std::optional<QString>(BackupService::kNotABackup));
        QCOMPARE(f.restarts, 0);
        QCOMPARE(fileBytes(f.dbPath), before);
        QCOMPARE(productNames(f.database), QStringList{QStringLiteral("بضاعة المحل")});
        QVERIFY(!RestoreProgress::instance().isOpen());
    }

    void cancelledRestore()
    {
        BackupFixture f;
        platform::Platform::setFileSelector(std::make_unique<testsupport::FakeFileSelector>());
        QCOMPARE(QCoro::waitFor(f.backup->restoreFromBackup()),
                 std::optional<QString>(QStringLiteral("تم إلغاء العملية")));
        QCOMPARE(f.restarts, 0);
    }

    void cloudRestore_data()
    {
        QTest::addColumn<QString>("download"); // "file" = a good downloaded copy
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("restarts");
        QTest::newRow("downloaded") << "file" << QString() << 1;
        QTest::newRow("no result") << "" << QStringLiteral("فشل تحميل الملف من جوجل درايف") << 0;
        QTest::newRow("network failure") << "فشل التنزيل. يرجى التحقق من اتصال الإنترنت."
                                         << "فشل التنزيل. يرجى التحقق من اتصال الإنترنت." << 0;
    }

    void cloudRestore()
    {
        QFETCH(QString, download);
        QFETCH(QString, expected);
        QFETCH(int, restarts);
        BackupFixture f;
        const QString temp = f.dbPath + QStringLiteral(".gdrive_temp");
        if (download == QLatin1String("file")) {
            QVERIFY(QFile::rename(makeBackupWithProduct(f.dir, QStringLiteral("سحابي")), temp));
            f.downloadResult = temp;
        } else {
            f.downloadResult = download;
        }
        const QByteArray before = fileBytes(f.dbPath);

        QCOMPARE(QCoro::waitFor(f.backup->restoreFromGoogleDrive(QStringLiteral("file-1"))).value_or(QString()),
                 expected);
        QCOMPARE(f.downloads, QStringList{QStringLiteral("file-1")});
        QCOMPARE(f.restarts, restarts);
        QVERIFY(!QFileInfo::exists(temp));
        QVERIFY(!RestoreProgress::instance().isOpen());
        if (restarts)
            QCOMPARE(productNames(f.database), QStringList{QStringLiteral("سحابي")});
        else
            QCOMPARE(fileBytes(f.dbPath), before);
    }

    void autoBackupPlan_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<int>("minutesSinceLast"); // -1: never backed up
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<int>("timerKind");
        QTest::addColumn<qint64>("intervalMs");
        const auto none = int(BackupService::TimerKind::None);
        const auto once = int(BackupService::TimerKind::OneShot);
        const auto periodic = int(BackupService::TimerKind::Periodic);
        const qint64 day = 1440LL * 60 * 1000;
        const qint64 week = 10080LL * 60 * 1000;
        QTest::newRow("daily, never") << true << "daily" << -1 << true << 1 << periodic << day;
        QTest::newRow("daily, 23 h ago") << true << "daily" << 23 * 60 << true << 0 << once << 60LL * 60 * 1000;
        QTest::newRow("daily, exactly due") << true << "daily" << 1440 << true << 0 << once << 0LL;
        QTest::newRow("weekly, 8 days ago") << true << "weekly" << 8 * 1440 << true << 1 << periodic << week;
        QTest::newRow("weekly, 2 days ago") << true << "weekly" << 2 * 1440 << true << 0 << once << 5LL * day;
        QTest::newRow("unknown frequency is weekly") << true << "monthly" << -1 << true << 1 << periodic << week;
        QTest::newRow("frequency off") << true << "off" << -1 << true << 0 << none << -1LL;
        QTest::newRow("switch off") << false << "daily" << -1 << true << 0 << none << -1LL;
        QTest::newRow("no account linked") << true << "daily" << -1 << false << 0 << periodic << day;
    }

    void autoBackupPlan()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, frequency);
        QFETCH(int, minutesSinceLast);
        QFETCH(bool, signedIn);
        QFETCH(int, uploads);
        QFETCH(int, timerKind);
        QFETCH(qint64, intervalMs);
        BackupFixture f;
        f.signedIn = signedIn;
        f.settings->setGoogleDriveAutoBackupFrequency(frequency);
        f.settings->toggleGoogleDriveAutoBackup(enabled);
        if (minutesSinceLast >= 0)
            f.settings->setLastGoogleDriveBackupTime(f.clock.addSecs(-qint64(minutesSinceLast) * 60));

        f.backup->setupAutoBackup();
        QCOMPARE(f.uploads, uploads);
        QCOMPARE(int(f.backup->timerKind()), timerKind);
        QCOMPARE(f.backup->timerIntervalMs(), intervalMs);
        f.backup->onClose();
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::None));
    }

    void switchAndFrequencyReplan()
    {
        BackupFixture f;
        f.backup->onInit();
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::None));
        f.settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("daily"));
        f.settings->toggleGoogleDriveAutoBackup(true);
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::Periodic));
        QCOMPARE(f.backup->timerIntervalMs(), 1440LL * 60 * 1000);
        f.settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("weekly"));
        QCOMPARE(f.backup->timerIntervalMs(), 10080LL * 60 * 1000);
        f.settings->toggleGoogleDriveAutoBackup(false);
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::None));
    }

    void oneShotBecomesPeriodic()
    {
        BackupFixture f;
        f.settings->setGoogleDriveAutoBackupFrequency(QStringLiteral("daily"));
        f.settings->toggleGoogleDriveAutoBackup(true);
        // Due 30 ms from the (fixed) clock's now.
        f.settings->setLastGoogleDriveBackupTime(f.clock.addSecs(-1440LL * 60).addMSecs(30));
        f.backup->setupAutoBackup();
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::OneShot));
        QTRY_COMPARE(f.uploads, 1);
        QCOMPARE(int(f.backup->timerKind()), int(BackupService::TimerKind::Periodic));
        QCOMPARE(f.backup->timerIntervalMs(), 1440LL * 60 * 1000);
    }

    void autoBackupNotice()
    {
        BackupFixture f;
        auto& snackbar = AppSnackbar::instance();
        snackbar.dismiss();
        f.uploadResult = QStringLiteral("خطأ أثناء الرفع: quota");
        QCoro::waitFor(f.backup->performAutoBackup());
        QCOMPARE(f.uploads, 1);
        QVERIFY(!snackbar.isShowing());

        f.uploadResult.reset();
        QCoro::waitFor(f.backup->performAutoBackup());
        QVERIFY(snackbar.isShowing());
        QCOMPARE(snackbar.title(), QStringLiteral("نسخ احتياطي تلقائي"));
        QCOMPARE(snackbar.message(), QStringLiteral("تم رفع نسخة احتياطية إلى جوجل درايف ✅\nبتاريخ: 2025/03/07 09:05"));
        QCOMPARE(snackbar.duration(), 4000);
        QVERIFY(!snackbar.atBottom());
        snackbar.dismiss();

        f.signedIn = false;
        QCoro::waitFor(f.backup->performAutoBackup());
        QCOMPARE(f.uploads, 2);
    }
};

MERVATO_TEST_MAIN(TestBackupService)
#include "tst_backup_service.moc"
