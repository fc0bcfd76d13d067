// The backup screen in the program's root view: local export and restore
// through the file dialogs (a good copy, and a refused file that changes
// nothing), and the cloud card against the loopback fake drive: linking,
// a backup now, the schedule, the list with a restore, and unlinking.
#include "../services/drive_fixture.h"
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "presentation/settings/backup_settings_controller.h"
#include "presentation/shell/app_shell.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/backup/backup_activity.h"
#include "services/backup/backup_service.h"
#include "services/database/database_service.h"

#include <QStandardPaths>

using namespace drivetest;
using testsupport::grab;
using testsupport::notice;
using testsupport::reveal;
using testsupport::RootView;
using testsupport::tap;

using testsupport::snackbar;

namespace {

QString text(RootView& app, const QString& name)
{
    QObject* o = app.find(name);
    return o ? o->property("text").toString() : QStringLiteral("<none>");
}

int products(RootView& app)
{
    return app.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt();
}

// The program's cloud-drive service, pointed at the fake drive, with its
// secrets in a folder of the test; linked when a record is stored there.
struct CloudDrive {
    FakeDrive drive;
    QString secretsDir = testsupport::freshDir(QStringLiteral("secrets"));

    void link()
    {
        drive.acceptToken(QStringLiteral("stored-token"));
        platform::FileSecretStore files(secretsDir);
        QVERIFY(files.write(GoogleDriveService::kCredentialsKey,
                            record(fullRecord(QStringLiteral("stored-token"), inOneHour()))));
    }

    RootView::Options options(bool dark = false)
    {
        RootView::Options o;
        o.dark = dark;
        o.registerFirst = [this](RootView&) {
            // Made when the start-up registers the cloud services, as the
            // program's own would be.
            ServiceRegistry::instance().lazyPut<GoogleDriveService>(
                [this] {
                    auto service = std::make_unique<GoogleDriveService>();
                    service->setEndpoints(drive.endpoints());
                    service->setOAuthClient({kClientId, kClientSecret});
                    service->setSecretStore(std::make_unique<platform::FileSecretStore>(secretsDir));
                    service->setConsentTimeout(std::chrono::seconds(10));
                    return service;
                },
                {}, false, true);
        };
        return o;
    }
};

QQuickItem* openBackupScreen(RootView& app)
{
    if (auto* backup = app.service<BackupService>())
        backup->setPauseScale(0);
    return app.openPage(QStringLiteral("BackupSettingsView"));
}

} // namespace

class TestBackupViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

    // A case's fake drive, kept until the services that talk to it have
    // gone (cleanup()).
    std::unique_ptr<CloudDrive> m_cloud;
    CloudDrive& newCloud()
    {
        m_cloud = std::make_unique<CloudDrive>();
        return *m_cloud;
    }

private slots:
    void cleanup()
    {
        m_root.stop();
        m_cloud.reset();
    }
    void cleanupTestCase() { m_root.end(); }

    void init() { snackbar().dismiss(); }

    void screenFollowsTheLinkedAccount_data()
    {
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("dark");
        QTest::newRow("not linked, light") << false << false;
        QTest::newRow("not linked, dark") << false << true;
        QTest::newRow("linked, light") << true << false;
        QTest::newRow("linked, dark") << true << true;
    }
    void screenFollowsTheLinkedAccount()
    {
        QFETCH(bool, linked);
        QFETCH(bool, dark);
        CloudDrive& cloud = newCloud();
        if (linked)
            cloud.link();
        RootView& app = m_root.fresh(cloud.options(dark));
        QVERIFY(openBackupScreen(app));
        QCOMPARE(text(app, QStringLiteral("accountState")),
                 linked ? QStringLiteral("حساب مرتبط") : QStringLiteral("لا يوجد حساب مرتبط"));
        // Not linked: only the account row and the link button.
        QCOMPARE(app.shown("linkButton"), !linked);
        QCOMPARE(app.shown("linkedPart"), linked);
        QCOMPARE(app.shown("unlinkButton"), linked);
        if (linked) {
            QCOMPARE(text(app, QStringLiteral("lastBackupText")), QStringLiteral("لا يوجد بعد"));
            QVERIFY(!app.shown("frequencyOptions"));
        }
        const QString suffix = (linked ? QStringLiteral("-linked") : QStringLiteral("-unlinked"))
            + (dark ? QStringLiteral("-dark") : QStringLiteral("-light"));
        grab(app, QStringLiteral("backup") + suffix);
        reveal(app, app.item(QStringLiteral("restoreRow")));
        grab(app, QStringLiteral("backup-end") + suffix);
    }

    void exportThroughTheScreen()
    {
        RootView& app = m_root.fresh();
        app.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('شاي', 5, 10)"));
        QVERIFY(openBackupScreen(app));
        // The save dialog cancelled.
        tap(app, QStringLiteral("exportRow"));
        QTRY_COMPARE(notice(), QStringLiteral("خطأ / تم إلغاء العملية"));
        QCOMPARE(app.files->titles.last(), BackupService::kSaveDialogTitle);
        QVERIFY(app.files->lastSuggestedName.startsWith(QStringLiteral("mervato_backup_")));
        QVERIFY(app.files->lastSuggestedName.endsWith(QStringLiteral(".db")));
        // Saved: a copy of the shop that opens as its database.
        const QString target = QDir(testsupport::freshDir(QStringLiteral("usb"))).filePath(QStringLiteral("copy.db"));
        app.files->nextSave = target;
        snackbar().dismiss();
        tap(app, QStringLiteral("exportRow"));
        QTRY_COMPARE(notice(), QStringLiteral("نجاح / تم تصدير النسخة بنجاح"));
        SQLite::Database copy(target.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(copy.execAndGet("SELECT name FROM products").getString(), std::string("شاي"));
    }

    void aFileThatIsNotABackupIsRefused()
    {
        RootView& app = m_root.fresh();
        app.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('شاي', 5, 10)"));
        const QString notes = QDir(testsupport::freshDir(QStringLiteral("usb"))).filePath(QStringLiteral("notes.db"));
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a backup");
        file.close();
        QVERIFY(openBackupScreen(app));
        // The confirmation first; "إلغاء" runs nothing.
        tap(app, QStringLiteral("restoreRow"));
        QObject* dialog = app.waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("تأكيد الاستعادة"));
        QCOMPARE(dialog->property("confirmText").toString(), QStringLiteral("استعادة الآن"));
        grab(app, QStringLiteral("backup-restore-confirm"));
        app.click(QStringLiteral("cancelButton"));
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(app.files->titles.isEmpty());

        app.files->nextOpen = notes;
        tap(app, QStringLiteral("restoreRow"));
        QVERIFY(app.waitForDialog());
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(notice(), QStringLiteral("خطأ / ") + BackupService::kNotABackup);
        // Nothing changed and nothing restarted.
        QCOMPARE(products(app), 1);
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("main"));
        QVERIFY(QString::fromLatin1(app.currentPage()->metaObject()->className())
                    .startsWith(QLatin1String("BackupSettingsView")));
    }

    // A backup of the shop holding a value the program cannot keep: the
    // notice says which, on a second line, and nothing changes.
    void aValueTheProgramCannotKeepIsNamedInTheNotice()
    {
        RootView& app = m_root.fresh();
        app.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('شاي', 5, 10)"));
        const QString backup = QDir(testsupport::freshDir(QStringLiteral("usb"))).filePath(QStringLiteral("shop.db"));
        QVERIFY(QCoro::waitFor(app.service<DatabaseService>()->copyDatabaseFileTo(backup)).isDone());
        {
            SQLite::Database copy(QFile::encodeName(backup).toStdString(), SQLite::OPEN_READWRITE);
            copy.exec("UPDATE products SET stock = 2e12");
        }
        QVERIFY(openBackupScreen(app));
        app.files->nextOpen = backup;
        tap(app, QStringLiteral("restoreRow"));
        QVERIFY(app.waitForDialog());
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(notice(),
                     QStringLiteral("خطأ / ") + BackupService::kUnsoundBackup
                         + QStringLiteral("\nجدول المنتجات (products)، الصف رقم 1: قيمة «المخزون» تتجاوز "
                                          "الحد المسموح به (1,000,000,000,000)."));
        // Both lines drawn whole once the notice has faded in.
        auto* message = qobject_cast<QQuickItem*>(app.find(QStringLiteral("snackMessage")));
        QVERIFY(message);
        QTRY_VERIFY([message] {
            for (QQuickItem* item = message; item; item = item->parentItem()) {
                if (item->opacity() < 1.0)
                    return false;
            }
            return true;
        }());
        QVERIFY(message->property("lineCount").toInt() >= 2);
        grab(app, QStringLiteral("backup-restore-unsound"));
        QCOMPARE(app.scalar(QStringLiteral("SELECT stock FROM products")).toDouble(), 10.0);
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("main"));
    }

    // While a restore replaces the data, no key reaches the screens beneath
    // (Escape would leave the page or ask to close the program); afterwards
    // the keyboard is theirs again.
    void aRestoreTakesNoKeysWhileItRuns()
    {
        RootView& app = m_root.fresh();
        app.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('شاي', 5, 10)"));
        const QString backup = QDir(testsupport::freshDir(QStringLiteral("usb"))).filePath(QStringLiteral("shop.db"));
        app.files->nextSave = backup;
        QCOMPARE(QCoro::waitFor(app.service<BackupService>()->exportLocalBackup()), std::nullopt);
        QVERIFY(openBackupScreen(app));
        app.service<BackupService>()->setPauseScale(0.5);

        // A confirmation closed gives the keyboard back to the page.
        QQuickItem* page = app.currentPage();
        QVERIFY(page->hasActiveFocus());
        tap(app, QStringLiteral("restoreRow"));
        QVERIFY(app.waitForDialog());
        app.click(QStringLiteral("cancelButton"));
        QTRY_VERIFY(!app.topDialog());
        QTRY_VERIFY(page->hasActiveFocus());

        app.files->nextOpen = backup;
        tap(app, QStringLiteral("restoreRow"));
        QVERIFY(app.waitForDialog());
        app.click(QStringLiteral("confirmButton"));
        QQuickItem* overlay = app.item(QStringLiteral("restoreOverlay"));
        QVERIFY(overlay);
        QTRY_VERIFY(overlay->isVisible());
        QTRY_VERIFY(!app.topDialog());
        QVERIFY(overlay->hasActiveFocus());
        app.key(Qt::Key_Escape);
        app.key(Qt::Key_Escape);
        QVERIFY(app.waitForLayout());
        QCOMPARE(app.pageDepth(), 2);
        QVERIFY(!app.topDialog());

        QVERIFY(testsupport::restartedOnTheMainScreen(app));
        QTRY_VERIFY(!overlay->isVisible());
        // Over the restored shop, a notice says the restore worked.
        QTRY_COMPARE(notice(), BackupService::kRestoreDoneTitle + QStringLiteral(" / ") + BackupService::kRestoreDone);
        QCOMPARE(notice(), QStringLiteral("استعادة النسخة الاحتياطية / اكتملت العملية بنجاح!"));
        QVERIFY(app.waitForLayout());
        // The main screen hears Escape again: the notice goes first, then it
        // asks whether to close the program.
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(notice().isEmpty());
        app.key(Qt::Key_Escape);
        QTRY_VERIFY(app.find(QStringLiteral("exitDialog")));
        app.closeDialogs();
    }

    void linkingThroughTheScreen()
    {
        CloudDrive& cloud = newCloud();
        RootView& app = m_root.fresh(cloud.options());
        QVERIFY(openBackupScreen(app));
        tap(app, QStringLiteral("linkButton"));
        QTRY_VERIFY(!app.urls->launched.isEmpty());
        const QUrl consent = app.urls->launched.last();
        FakeBrowser browser;
        QVERIFY(
            browser.send(QUrl(QUrlQuery(consent).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)),
                         goodAnswer(QUrlQuery(consent))));
        QTRY_COMPARE(notice(), QStringLiteral("تم بنجاح / تم ربط الحساب: owner@example.com ✅"));
        QCOMPARE(browser.status(), 200);
        QTRY_COMPARE(text(app, QStringLiteral("accountState")), QStringLiteral("حساب مرتبط"));
        QCOMPARE(text(app, QStringLiteral("accountEmail")), QStringLiteral("owner@example.com"));
        QVERIFY(app.shown("linkedPart"));
        QVERIFY(!app.shown("linkButton"));
    }

    void uploadScheduleAndUnlink()
    {
        CloudDrive& cloud = newCloud();
        cloud.link();
        RootView& app = m_root.fresh(cloud.options());
        QVERIFY(openBackupScreen(app));
        auto* settings = app.service<SettingsService>();

        tap(app, QStringLiteral("uploadButton"));
        QTRY_COMPARE(notice(), QStringLiteral("نجاح / ") + BackupSettingsController::kUploaded);
        QCOMPARE(cloud.drive.files.size(), 1);
        QVERIFY(cloud.drive.files.first().name.startsWith(QStringLiteral("mervato_backup_")));
        QCOMPARE(text(app, QStringLiteral("lastBackupText")), QStringLiteral("الآن"));
        QCOMPARE(text(app, QStringLiteral("uploadButton")), QStringLiteral("نسخ احتياطي الآن"));

        // The schedule: on chooses "daily" when none was chosen.
        tap(app, QStringLiteral("autoBackupSwitch"));
        QVERIFY(settings->isGoogleDriveAutoBackupEnabled());
        QCOMPARE(settings->googleDriveAutoBackupFrequency(), QStringLiteral("daily"));
        QTRY_VERIFY(app.shown("frequencyOptions"));
        QVERIFY(app.find(QStringLiteral("frequency_daily"))->property("selected").toBool());
        grab(app, QStringLiteral("backup-schedule"));
        tap(app, QStringLiteral("frequency_weekly"));
        QCOMPARE(settings->googleDriveAutoBackupFrequency(), QStringLiteral("weekly"));
        QVERIFY(app.find(QStringLiteral("frequency_weekly"))->property("selected").toBool());
        QVERIFY(!app.find(QStringLiteral("frequency_daily"))->property("selected").toBool());
        app.flushWrites();
        QCOMPARE(app.scalar(QStringLiteral("SELECT value FROM system_settings WHERE \"key\" = "
                                           "'googleDriveAutoBackupFrequency'"))
                     .toString(),
                 QStringLiteral("weekly"));

        // Unlinking, after its confirmation: the schedule goes off, the
        // frequency stays.
        tap(app, QStringLiteral("unlinkButton"));
        QObject* dialog = app.waitForDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("قطع ربط الحساب"));
        app.click(QStringLiteral("confirmButton"));
        QTRY_COMPARE(text(app, QStringLiteral("accountState")), QStringLiteral("لا يوجد حساب مرتبط"));
        QVERIFY(!settings->isGoogleDriveAutoBackupEnabled());
        QCOMPARE(settings->googleDriveAutoBackupFrequency(), QStringLiteral("weekly"));
        QVERIFY(settings->lastGoogleDriveBackupTime().isNull());
        QVERIFY(app.shown("linkButton"));
        QVERIFY(!app.shown("linkedPart"));
    }

    void theUploadButtonWaitsForAnyUpload()
    {
        CloudDrive& cloud = newCloud();
        cloud.link();
        auto putHeld = std::make_shared<bool>(false);
        cloud.drive.intercept = [putHeld](const testsupport::FakeHttpRequest& r) {
            testsupport::FakeHttpResponse held;
            held.hold = true;
            if (r.method != "PUT")
                return std::optional<testsupport::FakeHttpResponse>();
            *putHeld = true;
            return std::optional<testsupport::FakeHttpResponse>(held);
        };
        RootView& app = m_root.fresh(cloud.options());
        QVERIFY(openBackupScreen(app));
        tap(app, QStringLiteral("uploadButton"));
        QTRY_COMPARE(text(app, QStringLiteral("uploadButton")), QStringLiteral("جاري الرفع..."));
        // The copy of the data is made and its upload is under way, held.
        QTRY_VERIFY(*putHeld);
        QVERIFY(!app.find(QStringLiteral("uploadButton"))->property("enabled").toBool());
        grab(app, QStringLiteral("backup-uploading"));
        // The upload ends (here by closing the service): the button is back.
        app.service<GoogleDriveService>()->onClose();
        QTRY_COMPARE(text(app, QStringLiteral("uploadButton")), QStringLiteral("نسخ احتياطي الآن"));
        QVERIFY(app.find(QStringLiteral("uploadButton"))->property("enabled").toBool());
        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
    }

    void cloudListAndRestore()
    {
        CloudDrive& cloud = newCloud();
        cloud.link();
        RootView& app = m_root.fresh(cloud.options());
        QVERIFY(openBackupScreen(app));

        // An empty drive.
        tap(app, QStringLiteral("driveRestoreButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("noBackups"));
        QCOMPARE(text(app, QStringLiteral("noBackups")), QStringLiteral("لا توجد نسخ احتياطية متاحة حالياً"));
        QVERIFY(!app.shown("listError"));
        app.click(QStringLiteral("closeBackupsButton"));
        QTRY_VERIFY(!app.topDialog());

        // A drive that gives no list says so: it is no empty drive.
        cloud.drive.listFailStatus = 500;
        tap(app, QStringLiteral("driveRestoreButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("listError"));
        QCOMPARE(text(app, QStringLiteral("listError")),
                 GoogleDriveService::kListFailedPrefix + QStringLiteral("HTTP 500: Backend Error"));
        QVERIFY(!app.shown("noBackups"));
        grab(app, QStringLiteral("backup-cloud-list-error"));
        app.click(QStringLiteral("closeBackupsButton"));
        QTRY_VERIFY(!app.topDialog());
        cloud.drive.listFailStatus = 0;

        // A backup of a shop with one product, then the product is gone.
        app.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('قهوة', 7, 3)"));
        app.flushWrites();
        QCOMPARE(QCoro::waitFor(app.service<BackupService>()->uploadToDrive()), std::nullopt);
        cloud.drive.addFile(QStringLiteral("mervato_backup_20240102_1200.db"),
                            QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC));
        app.exec(QStringLiteral("DELETE FROM products"));

        tap(app, QStringLiteral("driveRestoreButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("backupsList"));
        QTRY_COMPARE(app.find(QStringLiteral("backupsList"))->property("count").toInt(), 2);
        grab(app, QStringLiteral("backup-cloud-list"));
        // Newest first: the one just uploaded.
        QQuickItem* newest = app.item(QStringLiteral("backup_0"));
        QVERIFY(newest);
        app.click(newest);
        QObject* confirm = app.waitForDialog();
        QVERIFY(confirm);
        QCOMPARE(confirm->property("title").toString(), QStringLiteral("تأكيد الاستعادة"));
        QVERIFY(confirm->property("message").toString().contains(cloud.drive.files.first().name));
        QVERIFY(confirm->property("message").toString().contains(QStringLiteral("⚠️ تنبيه:")));
        // What the window shows over everything while the copy downloads and
        // then replaces the data.
        QQuickItem* overlay = app.item(QStringLiteral("restoreOverlay"));
        QQuickItem* status = app.item(QStringLiteral("restoreStatus"));
        QVERIFY(overlay && status);
        QVERIFY(!overlay->isVisible());
        QStringList shown;
        auto watching = std::make_unique<QObject>(); // the watch ends with this test, whatever happens
        connect(&RestoreProgress::instance(), &RestoreProgress::changed, watching.get(), [&] {
            const QString line = overlay->isVisible() ? status->property("text").toString() : QString();
            if (!line.isEmpty() && (shown.isEmpty() || shown.last() != line))
                shown << line;
        });
        app.click(QStringLiteral("confirmButton"));

        // The restore replaces the file and restarts the services; the
        // program comes back on its first screen with the earlier data.
        QVERIFY(testsupport::restartedOnTheMainScreen(app));
        watching.reset();
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("جاري تحميل الملف من جوجل درايف..."), QStringLiteral("جاري البدء..."),
                              QStringLiteral("تجهيز بيئة الصيانة..."), QStringLiteral("إغلاق الاتصالات الحالية..."),
                              QStringLiteral("استبدال ملف قاعدة البيانات..."),
                              QStringLiteral("فهرسة البيانات الجديدة..."), QStringLiteral("اكتملت العملية بنجاح!")}));
        // The restore has ended (it lets go of the downloaded copy last).
        QTRY_VERIFY(!BackupActivity::instance().busy());
        QCOMPARE(app.scalar(QStringLiteral("SELECT name FROM products")).toString(), QStringLiteral("قهوة"));
        const QString database = app.service<DatabaseService>()->db().getDatabasePath();
        QVERIFY(!QFileInfo::exists(QFileInfo(database).dir().filePath(restore::downloadName(database))));
    }

    // A backup's name comes from the drive: the list and the restore
    // confirmation show it as written, never as markup with a live link.
    void aBackupNameFromTheDriveIsShownAsWritten()
    {
        CloudDrive& cloud = newCloud();
        cloud.link();
        const QString name =
            QStringLiteral("mervato_backup_<a href=\"https://elsewhere.example/\">WWWWWWWWWWWWWWWWWWWWWWWW</a>.db");
        cloud.drive.addFile(name, QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC));
        RootView& app = m_root.fresh(cloud.options());
        QVERIFY(openBackupScreen(app));

        tap(app, QStringLiteral("driveRestoreButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("backupsList"));
        QTRY_COMPARE(app.find(QStringLiteral("backupsList"))->property("count").toInt(), 1);
        QQuickItem* row = app.item(QStringLiteral("backup_0"));
        QVERIFY(row);
        QVERIFY(noLinkIn(row, name));
        app.click(row);
        QObject* confirm = app.waitForDialog();
        QVERIFY(confirm);
        QVERIFY(confirm->property("message").toString().contains(name));
        auto* content = confirm->property("contentItem").value<QQuickItem*>();
        QVERIFY(content);
        QVERIFY(noLinkIn(content, name));
        app.click(QStringLiteral("cancelButton"));
        QTRY_VERIFY(!app.topDialog());
    }

private:
    // True when every text under `root` that quotes part of `name` is plain
    // text: no point of it answers with a link, and one shows the tags.
    static bool noLinkIn(QQuickItem* root, const QString& name)
    {
        bool shownAsWritten = false;
        const QList<QQuickItem*> items = root->findChildren<QQuickItem*>();
        for (QQuickItem* item : items) {
            if (!item->inherits("QQuickText") || !item->property("text").toString().contains(QStringLiteral("href")))
                continue;
            for (qreal y = 1; y < item->height(); y += 4) {
                for (qreal x = 1; x < item->width(); x += 4) {
                    QString link;
                    QMetaObject::invokeMethod(item, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                              Q_ARG(qreal, y));
                    if (!link.isEmpty()) {
                        qWarning() << "a link shows in" << item->property("text").toString();
                        return false;
                    }
                }
            }
            shownAsWritten = shownAsWritten || item->property("text").toString().contains(name.mid(15, 8));
        }
        return shownAsWritten;
    }
};

MERVATO_TEST_MAIN(TestBackupViews)
#include "tst_backup_views.moc"
