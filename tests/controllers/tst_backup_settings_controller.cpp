// The backup screen through its controller: the cloud card against the
// loopback fake drive, the schedule, the list, and the local export and
// restore, with the notices each one shows.
#include "../services/drive_fixture.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "presentation/settings/backup_settings_controller.h"
#include "services/backup/backup_service.h"

#include <QSignalSpy>
#include <SQLiteCpp/Database.h>

using namespace drivetest;
using testsupport::FakeFileSelector;

namespace {

// An unopenable file gives an empty array, the same as an empty file, so the caller learns of no
// error. The restore test compares two of these reads to show that the database was left alone.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The screen's services on the fake drive: the cloud-drive and backup
// services registered as the program registers them, and the controller.
struct BackupScreen {
    // Declared first, so it is destroyed last: the settings, database and fake drive in it outlive
    // the controller.
    DriveFixture f;
    // A borrowed pointer to the fake handed to the platform; tests set its nextSave and nextOpen
    // to answer the file dialogs. It must not be used once the destructor has replaced the
    // selector.
    FakeFileSelector* selector = nullptr;
    // Borrowed, like drive below: the registry owns both services.
    BackupService* backup = nullptr;
    GoogleDriveService* drive = nullptr;
    // Counts calls of the restart handler, so a test can tell a completed restore (1) from a
    // refused one (0).
    int restarts = 0;
    std::unique_ptr<BackupSettingsController> controller;

    // Builds from the bottom up: the drive fixture, then the services in the registry, then the
    // file selector, and the controller only when all of these are in place.
    explicit BackupScreen(bool linked)
    {
        if (linked)
            f.linked();
        else
            f.make();
        auto& registry = ServiceRegistry::instance();
        // The service moves out of the fixture here, so tests reach it through drive; f.service is
        // empty from now on.
        drive = registry.put(std::move(f.service));
        backup = registry.put(std::make_unique<BackupService>());
        backup->setPauseScale(0);
        // Stands in for the program's restart: it counts and reports success, and the test process
        // goes on. It captures this, so the screen must stay where it was built.
        backup->setRestartHandler([this]() -> QCoro::Task<bool> {
            ++restarts;
            co_return true;
        });
        auto fake = std::make_unique<FakeFileSelector>();
        // The raw pointer is taken before the move, because the unique_ptr is null afterwards.
        selector = fake.get();
        platform::Platform::setFileSelector(std::move(fake));
        controller = std::make_unique<BackupSettingsController>();
        // The snackbar is one object for the whole process; a notice left by an earlier test would
        // otherwise be read as this one's.
        AppSnackbar::instance().dismiss();
    }
    ~BackupScreen()
    {
        // The controller goes before its selector is taken away and before the fixture's members
        // are destroyed.
        controller.reset();
        platform::Platform::setFileSelector(nullptr);
    }
    QString noticeTitle() const { return AppSnackbar::instance().title(); }
    QString noticeMessage() const { return AppSnackbar::instance().message(); }
};

} // namespace

// Each test of a screen action builds its own BackupScreen, starts a controller task and waits for
// it on the event loop. The outcome is then checked from several sides: the returned optional
// (nullopt means success, text is the error), the notice in the shared snackbar, and the state the
// controller reports.
class TestBackupSettingsController : public QObject {
    Q_OBJECT

private slots:
    // The rows sit on both sides of the points where the unit changes, and show that a begun unit
    // is not counted.
    void relativeTime_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("shown");
        QTest::newRow("30 seconds") << 30 << "الآن";
        QTest::newRow("59 minutes") << 59 * 60 << "قبل 59 دقيقة";
        QTest::newRow("5 hours") << 5 * 3600 << "قبل 5 ساعة";
        // 86340 seconds are 23.98 hours; the fraction is dropped, so it is 23 hours and not yet a
        // day.
        QTest::newRow("23 hours 59 minutes") << 23 * 3600 + 59 * 60 << "قبل 23 ساعة";
        QTest::newRow("24 hours") << 24 * 3600 << "قبل 1 يوم";
        // 50 hours are 2 days and 2 hours; the 2 hours are dropped.
        QTest::newRow("50 hours") << 50 * 3600 << "قبل 2 يوم";
        // Subtracting -3600 puts the time an hour after now, 10:05 against 09:05. It must read as
        // "now", not as a negative count.
        QTest::newRow("in the future") << -3600 << "الآن";
    }
    void relativeTime()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, shown);
        // The reference time is passed in, so the result doesn't depend on when the test runs.
        const QDateTime now(QDate(2025, 3, 7), QTime(9, 5));
        QCOMPARE(BackupSettingsController::relativeTime(now.addSecs(-secondsAgo), now), shown);
    }

    void listedDates()
    {
        QCOMPARE(BackupSettingsController::listedDateText(std::nullopt), QStringLiteral("التاريخ: تاريخ غير معروف"));
        // Given in UTC but shown in local time: in a zone nine hours ahead, 15:30 on 4 January is
        // 00:30 on the 5th. So the pattern below checks only the shape, and the expected date is
        // converted the same way.
        const QDateTime created(QDate(2024, 1, 4), QTime(15, 30), Qt::UTC);
        const QString shown = BackupSettingsController::listedDateText(created);
        QVERIFY2(QRegularExpression(QStringLiteral("^التاريخ: \\d{4}/\\d{2}/\\d{2} - \\d{2}:\\d{2} (AM|PM)$"))
                     .match(shown)
                     .hasMatch(),
                 qPrintable(shown));
        QVERIFY(shown.contains(created.toLocalTime().toString(QStringLiteral("yyyy/MM/dd"))));
    }

    void lastBackupLine()
    {
        BackupScreen screen(true);
        auto& c = *screen.controller;
        // The clock is pinned to 09:05, so the 04:05 stored below is exactly 5 hours ago.
        c.setClock([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5)); });
        QCOMPARE(c.lastBackupText(), QStringLiteral("لا يوجد بعد"));
        // The spy is connected before the setting changes. A view rereads the text only when told,
        // so the signal matters as much as the new text.
        QSignalSpy changed(&c, &BackupSettingsController::changed);
        screen.f.settings->setLastGoogleDriveBackupTime(QDateTime(QDate(2025, 3, 7), QTime(4, 5)));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(c.lastBackupText(), QStringLiteral("قبل 5 ساعة"));
    }

    void theScheduleSwitch_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("switchTo");
        QTest::addColumn<QString>("after");
        // Switching on needs a real frequency, so "off" is replaced by "daily"; one already chosen
        // is kept, as the next row shows.
        QTest::newRow("on while off: daily is chosen") << "off" << true << "daily";
        QTest::newRow("on while weekly: weekly stays") << "weekly" << true << "weekly";
        QTest::newRow("off: the frequency stays") << "weekly" << false << "weekly";
    }
    void theScheduleSwitch()
    {
        QFETCH(QString, before);
        QFETCH(bool, switchTo);
        QFETCH(QString, after);
        BackupScreen screen(true);
        auto& c = *screen.controller;
        screen.f.settings->setGoogleDriveAutoBackupFrequency(before);
        // The setting is first given the opposite value, so the controller's call is a real change
        // in each row.
        screen.f.settings->toggleGoogleDriveAutoBackup(!switchTo);
        c.setAutoBackupEnabled(switchTo);
        QCOMPARE(c.autoBackupEnabled(), switchTo);
        QCOMPARE(c.frequency(), after);
        // The backup service planned again from the switch.
        QCOMPARE(screen.backup->timerKind() != BackupService::TimerKind::None, switchTo);
        // A tap on an option chooses it, also when it is already chosen.
        c.setFrequency(QStringLiteral("weekly"));
        QCOMPARE(c.frequency(), QStringLiteral("weekly"));
        c.setFrequency(QStringLiteral("daily"));
        QCOMPARE(c.frequency(), QStringLiteral("daily"));
    }

    void linkingThroughTheScreen()
    {
        BackupScreen screen(false);
        auto& c = *screen.controller;
        QVERIFY(!c.isSignedIn());
        // The task runs up to its first suspension before this call returns, so the consent page
        // has already been launched when the next line reads it. Waiting for the task here would
        // block, since the browser hasn't answered yet.
        QCoro::Task<std::optional<QString>> signing = c.signInTask();
        const QUrl consent = screen.f.launcher->launched.last();
        FakeBrowser browser;
        // The redirect address is itself an encoded query value and must be fully decoded before
        // it can serve as a URL. The fake browser answers there from the consent query's own
        // parameters.
        QVERIFY(
            browser.send(QUrl(QUrlQuery(consent).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)),
                         goodAnswer(QUrlQuery(consent))));
        // Only now can the sign-in finish; nullopt means that it ended without an error.
        QCOMPARE(QCoro::waitFor(std::move(signing)), std::nullopt);
        QVERIFY(c.isSignedIn());
        QCOMPARE(c.userEmail(), QStringLiteral("owner@example.com"));
        QCOMPARE(screen.noticeTitle(), QStringLiteral("تم بنجاح"));
        QCOMPARE(screen.noticeMessage(), QStringLiteral("تم ربط الحساب: owner@example.com ✅"));
    }

    void uploadingThroughTheScreen()
    {
        BackupScreen screen(true);
        auto& c = *screen.controller;
        QCOMPARE(QCoro::waitFor(c.uploadNowTask()), std::nullopt);
        QCOMPARE(screen.noticeTitle(), QStringLiteral("نجاح"));
        QCOMPARE(screen.noticeMessage(), BackupSettingsController::kUploaded);
        QCOMPARE(AppSnackbar::instance().icon(), QStringLiteral("cloud_done"));
        // The upload has stored its time, so the line changes without a new listing or a reload.
        QCOMPARE(c.lastBackupText(), QStringLiteral("الآن"));
        QVERIFY(!c.isUploading());

        // From here the fake drive refuses uploads; the same task must now return an error and
        // replace the success notice.
        screen.f.drive.uploadFailStatus = 403;
        QVERIFY(QCoro::waitFor(c.uploadNowTask()).has_value());
        QCOMPARE(screen.noticeTitle(), QStringLiteral("خطأ"));
        // The notice joins the service's prefix, the HTTP status and the drive's own explanation,
        // so the user sees why it failed.
        QCOMPARE(screen.noticeMessage(),
                 GoogleDriveService::kUploadFailedPrefix
                     + QStringLiteral("HTTP 403: The user's Drive storage quota has been exceeded."));
        QCOMPARE(AppSnackbar::instance().backgroundColor(), AppTheme::instance().danger());
    }

    void theUploadButtonFollowsAnyUpload()
    {
        BackupScreen screen(true);
        auto& c = *screen.controller;
        // Holds the answer to each PUT, which keeps the upload in progress as long as the test
        // needs; for other requests nullopt is returned.
        screen.f.drive.intercept = [](const testsupport::FakeHttpRequest& r) {
            testsupport::FakeHttpResponse heldAnswer;
            heldAnswer.hold = true;
            return r.method == "PUT" ? std::optional<testsupport::FakeHttpResponse>(heldAnswer) : std::nullopt;
        };
        // An automatic upload, started by the schedule.
        QCoro::Task<> automatic = screen.backup->performAutoBackup();
        // The upload moves on only while events are processed, so the state is polled instead of
        // read once.
        QTRY_VERIFY(c.isUploading());
        QVERIFY(c.backupWorkRunning());
        // The button's press now is refused, and the button stays busy.
        QCOMPARE(QCoro::waitFor(c.uploadNowTask()), std::optional<QString>(BackupService::kBackupWorkRunning));
        QVERIFY(c.isUploading());
        // The held answer never arrives by itself, so closing the drive service is what ends the
        // upload; without this the wait below would not return.
        screen.drive->onClose();
        QCoro::waitFor(std::move(automatic));
        QVERIFY(!c.isUploading());
        QVERIFY(!c.backupWorkRunning());
    }

    void theCloudList()
    {
        BackupScreen screen(true);
        auto& c = *screen.controller;
        // The older file is added first and the newer one is expected first, so plain insertion
        // order would fail the check.
        screen.f.drive.addFile(QStringLiteral("mervato_backup_20240102_1200.db"),
                               QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC));
        screen.f.drive.addFile(QStringLiteral("mervato_backup_20240104_1200.db"),
                               QDateTime(QDate(2024, 1, 4), QTime(12, 0), Qt::UTC));
        QSignalSpy listed(&c, &BackupSettingsController::backupsListed);
        QSignalSpy listing(&c, &BackupSettingsController::listingChanged);
        const BackupSettingsController::Listed result = QCoro::waitFor(c.listBackupsTask());
        QCOMPARE(result.error, QString());
        const QVariantList& rows = result.rows;
        QCOMPARE(rows.size(), 2);
        // Each row is a QVariant holding a ListedBackup, the form in which a view receives it.
        const ListedBackup newest = rows.first().value<ListedBackup>();
        QCOMPARE(newest.name, QStringLiteral("mervato_backup_20240104_1200.db"));
        QVERIFY(newest.dateText.startsWith(QStringLiteral("التاريخ: ")));
        QVERIFY(!newest.id.isEmpty());
        // One signal for each finished listing; the failed one below brings the count to 2.
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listing.size(), 2); // on, then off
        QVERIFY(!c.listing());
        // A failed listing says so: it is no empty list.
        screen.f.drive.listFailStatus = 500;
        const BackupSettingsController::Listed failed = QCoro::waitFor(c.listBackupsTask());
        QVERIFY(failed.rows.isEmpty());
        QCOMPARE(failed.error, GoogleDriveService::kListFailedPrefix + QStringLiteral("HTTP 500: Backend Error"));
        QCOMPARE(listed.size(), 2);
        // The signal's second argument carries the same error as the task's result, so a listener
        // can tell a failure from an empty list.
        QCOMPARE(listed.last().at(1).toString(), failed.error);
    }

    void unlinkingTurnsTheScheduleOff()
    {
        BackupScreen screen(true);
        auto& c = *screen.controller;
        c.setAutoBackupEnabled(true);
        c.setFrequency(QStringLiteral("weekly"));
        // Signing out switches the schedule off and leaves no timer planned, but the chosen
        // "weekly" is kept for the next time it is switched on.
        QCoro::waitFor(c.signOutTask());
        QVERIFY(!c.isSignedIn());
        QVERIFY(!c.autoBackupEnabled());
        QCOMPARE(c.frequency(), QStringLiteral("weekly"));
        QCOMPARE(screen.backup->timerKind(), BackupService::TimerKind::None);
    }

    void exportAndRestoreThroughTheScreen()
    {
        BackupScreen screen(false);
        auto& c = *screen.controller;
        screen.f.base.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('شاي', 5, 10)"));
        const QString target = QDir(testsupport::freshDir(QStringLiteral("usb"))).filePath(QStringLiteral("copy.db"));

        // Cancelled, then saved.
        QCOMPARE(QCoro::waitFor(c.exportLocalTask()), std::optional<QString>(BackupService::kCancelled));
        QCOMPARE(screen.noticeTitle(), QStringLiteral("خطأ"));
        QCOMPARE(screen.noticeMessage(), QStringLiteral("تم إلغاء العملية"));
        screen.selector->nextSave = target;
        QCOMPARE(QCoro::waitFor(c.exportLocalTask()), std::nullopt);
        QCOMPARE(screen.noticeTitle(), QStringLiteral("نجاح"));
        QCOMPARE(screen.noticeMessage(), QStringLiteral("تم تصدير النسخة بنجاح"));
        // The copy is the shop as SQLite reads it: its rows, one file, and a
        // backup the restore takes.
        {
            // Opened read-only in its own block, so the connection is closed before the copy is
            // checked and restored.
            SQLite::Database copy(QFile::encodeName(target).toStdString(), SQLite::OPEN_READONLY);
            // The whole numbers 5 and 10 come back as 5.0 and 10.0 because the columns hold reals;
            // with one row, group_concat adds no comma.
            QCOMPARE(
                copy.execAndGet("SELECT group_concat(name || '/' || price || '/' || stock) FROM products").getString(),
                std::string("شاي/5.0/10.0"));
            // WAL mode is recorded in the database file itself, and such a file can depend on a
            // -wal file beside it. "delete" shows that the copy stands on its own.
            QCOMPARE(copy.execAndGet("PRAGMA journal_mode").getString(), std::string("delete"));
        }
        QCOMPARE(BackupService::checkBackupFile(target), std::optional<QString>());

        // A file that is not a backup is refused and changes nothing.
        screen.f.base.exec(QStringLiteral("DELETE FROM products"));
        // The bytes are read only after settling: the deletion reaching the file later would look
        // like a change made by the refused restore.
        screen.f.base.settle();
        const QByteArray before = bytesOf(screen.f.base.dbPath);
        const QString text = QDir(testsupport::freshDir(QStringLiteral("usb"))).filePath(QStringLiteral("notes.txt"));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a backup");
        // Closing writes out the buffered text before the restore opens the file.
        notes.close();
        screen.selector->nextOpen = text;
        QVERIFY(QCoro::waitFor(c.restoreLocalTask()).has_value());
        QCOMPARE(screen.noticeTitle(), QStringLiteral("خطأ"));
        QCOMPARE(screen.restarts, 0);
        QCOMPARE(bytesOf(screen.f.base.dbPath), before);

        // The exported copy restores: the earlier product is back, the
        // restart follows, and then the notice that it worked (not an error).
        AppSnackbar::instance().dismiss();
        screen.selector->nextOpen = target;
        QCOMPARE(QCoro::waitFor(c.restoreLocalTask()), std::nullopt);
        QCOMPARE(screen.restarts, 1);
        QTRY_COMPARE(screen.noticeTitle(), BackupService::kRestoreDoneTitle);
        // The live table was emptied above, so this row can only have come from the copy.
        QCOMPARE(screen.f.base.scalar(QStringLiteral("SELECT name FROM products")).toString(), QStringLiteral("شاي"));
    }

    void restoringFromTheCloudThroughTheScreen()
    {
        BackupScreen screen(true);
        auto& c = *screen.controller;
        // A backup of this shop with one product, uploaded earlier.
        screen.f.base.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('قهوة', 7, 3)"));
        QCOMPARE(QCoro::waitFor(screen.backup->uploadToDrive()), std::nullopt);
        // The fake drive gives each file its id; the last entry is the upload just made.
        const QString id = screen.f.drive.files.last().id;
        screen.f.base.exec(QStringLiteral("DELETE FROM products"));

        // An unknown id fails at the download, so the error carries the 404 and no restart is
        // asked for.
        QCOMPARE(QCoro::waitFor(c.restoreFromDriveTask(QStringLiteral("gone-id"))),
                 std::optional<QString>(GoogleDriveService::kDownloadFailedPrefix
                                        + QStringLiteral("HTTP 404: File not found: gone-id.")));
        QCOMPARE(screen.noticeTitle(), QStringLiteral("خطأ"));
        QCOMPARE(screen.restarts, 0);

        QCOMPARE(QCoro::waitFor(c.restoreFromDriveTask(id)), std::nullopt);
        QCOMPARE(screen.restarts, 1);
        QCOMPARE(screen.f.base.scalar(QStringLiteral("SELECT name FROM products")).toString(), QStringLiteral("قهوة"));
        // Checked after one failed and one successful restore: neither may leave its downloaded
        // file beside the database.
        QCOMPARE(screen.f.downloadsLeftBeside(), QStringList());
    }
};

// The class is declared in a .cpp file, so its generated .moc must be included after it.
MERVATO_TEST_MAIN(TestBackupSettingsController)
#include "tst_backup_settings_controller.moc"
