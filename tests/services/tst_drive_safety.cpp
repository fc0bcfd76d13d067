// The cloud drive's guard rails, against the loopback fake drive: where the
// token, the client secret and the database may travel, what a closed
// service leaves behind, what a failed upload may delete, which file ids
// reach a request, how a sign-in ends when it is cut short or raced, one
// upload at a time, and no secret in the log.
#include "drive_fixture.h"
#include "services/backup/backup_activity.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QSemaphore>

using namespace drivetest;
using testsupport::FakeHttpRequest;
using testsupport::FakeHttpResponse;

namespace {

// Drives the cloud drive service and the backup service against a local fake HTTP server, then
// checks which requests reached it, which files remain and how each call ended. Tests that send
// requests build a DriveFixture, may set f.drive.intercept to replace the fake's answer to chosen
// requests (nullopt keeps its usual answer), and obtain a service from linked() or make(). Uploads
// and downloads start on the backup service; listing and sign-in start on the drive service.
// BackupActivity and ServiceRegistry are shared by the whole process, so a test must leave no work
// marked as running for the next one.
FakeHttpResponse redirectTo(const QString& location, int status = 307)
{
    FakeHttpResponse r;
    r.status = status;
    r.headers << qMakePair(QByteArray("Location"), location.toUtf8());
    return r;
}

// Gives an answer that the fake holds back, so the request stays open. That keeps the calling
// coroutine suspended at a known point while the test closes or replaces something under it.
FakeHttpResponse held()
{
    FakeHttpResponse r;
    r.hold = true;
    return r;
}

// Every file under `dir` whose name is a backup's.
QStringList backupCopiesUnder(const QString& dir)
{
    QStringList found;
    // Subfolders are searched too, so a copy counts even when it lies in a folder made for it
    // below dir.
    QDirIterator it(dir, {QStringLiteral("mervato_backup_*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Reads from the consent address where the browser is to be sent back, which is where the waiting
// sign-in listens. The value is itself an address, percent-encoded inside the query, so it must be
// fully decoded before QUrl can parse it.
QUrl redirectOf(const QUrl& consentAddress)
{
    return QUrl(QUrlQuery(consentAddress).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
}

} // namespace

class TestDriveSafety : public QObject {
    Q_OBJECT

private slots:
    // ---- where requests may go ---------------------------------------------------

    void authorisedRequestsFollowNoRedirect_data()
    {
        // This text picks the branch twice, in the interceptor and in the checks of the test, so a
        // new kind of request needs an entry in both.
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("sameHost");
        QTest::newRow("file list, to another host") << "list" << false;
        QTest::newRow("download, to another host") << "download" << false;
        QTest::newRow("upload session, to another host") << "upload" << false;
        QTest::newRow("token refresh (client secret), to another host") << "refresh" << false;
        // The same host is refused as well: the rule is to follow no redirect, not to compare
        // hosts.
        QTest::newRow("file list, to the same host") << "list" << true;
    }
    void authorisedRequestsFollowNoRedirect()
    {
        QFETCH(QString, request);
        QFETCH(bool, sameHost);
        DriveFixture f;
        // Another server on this machine, under another host name.
        testsupport::FakeHttpServer elsewhere;
        elsewhere.setHandler([](const FakeHttpRequest&) {
            return FakeHttpResponse::json(200, QJsonObject{{QStringLiteral("files"), QJsonArray()}});
        });
        // The target differs from the fake drive in host name or only in path. Status 307 asks the
        // client to repeat the same method and body, so a followed redirect would carry the token
        // request's form, client secret included, to the new address.
        const QString target = sameHost ? f.drive.server.baseUrl().toString() + QStringLiteral("elsewhere")
                                        : QStringLiteral("http://localhost:%1/stolen").arg(elsewhere.port());
        // Only the request under test is redirected. The others get the fake's usual answer, so an
        // upload, for instance, can get as far as opening its session.
        f.drive.intercept = [&](const FakeHttpRequest& r) -> std::optional<FakeHttpResponse> {
            const bool match =
                (request == QLatin1String("list") && r.method == "GET" && r.path() == QLatin1String("/drive/v3/files"))
                || (request == QLatin1String("download") && r.query(QStringLiteral("alt")) == QLatin1String("media"))
                || (request == QLatin1String("upload") && r.method == "POST"
                    && r.path() == QLatin1String("/upload/drive/v3/files"))
                || (request == QLatin1String("refresh") && r.path() == QLatin1String("/token"));
            return match ? std::optional<FakeHttpResponse>(redirectTo(target)) : std::nullopt;
        };
        const QString fileId = f.drive
                                   .addFile(QStringLiteral("mervato_backup_20240101_1200.db"),
                                            QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC), "content")
                                   .id;
        GoogleDriveService* s = nullptr;
        if (request == QLatin1String("refresh")) {
            // One hour ahead less 7200 seconds is one hour ago, so the stored token has expired
            // and the listing has to refresh it first, which is the request that is redirected.
            f.storeRecord(record(fullRecord(QStringLiteral("stale-token"), inOneHour().addSecs(-7200))));
            s = &f.make();
        } else {
            s = &f.linked();
        }

        const QString refused = QStringLiteral("HTTP 307: رفض البرنامج إعادة التوجيه إلى عنوان آخر");
        // A refused refresh shows up as a failed listing, so both rows expect the same prefix and
        // the same text.
        if (request == QLatin1String("list") || request == QLatin1String("refresh")) {
            const DriveBackupListing listing = QCoro::waitFor(s->listBackups());
            QVERIFY(listing.files.isEmpty());
            QCOMPARE(listing.error, std::optional<QString>(GoogleDriveService::kListFailedPrefix + refused));
        } else if (request == QLatin1String("download")) {
            QCOMPARE(QCoro::waitFor(f.backups().downloadFromDrive(fileId)).text(),
                     GoogleDriveService::kDownloadFailedPrefix + refused);
            // A failed download must leave no partly written file beside its destination.
            QCOMPARE(f.downloadsLeftBeside(), QStringList());
        } else {
            QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()),
                     std::optional<QString>(GoogleDriveService::kUploadFailedPrefix + refused));
            // Only the file added above is there, so the upload stored nothing.
            QCOMPARE(f.drive.files.size(), 1);
            // Settling first gives a late write of the backup time the chance to show up, so that
            // the check after it means something.
            f.base.settle();
            QVERIFY(!f.settings->lastGoogleDriveBackupTime().isValid());
        }
        // Nothing, and above all no token or secret, went where the
        // redirect pointed.
        QVERIFY(elsewhere.requests.isEmpty());
        // In the same-host row the other server could not have been asked in any case, so this
        // search of the fake's own requests is what proves the redirect was not followed.
        for (const FakeHttpRequest& r : f.drive.server.requests)
            QVERIFY2(r.path() != QLatin1String("/elsewhere"), r.target.constData());
    }

    void onlyHttpsLeavesTheMachine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("loopbackHttpAllowed");
        QTest::addColumn<bool>("permitted");
        QTest::newRow("https") << "https://www.googleapis.com/upload/drive/v3/files" << false << true;
        QTest::newRow("http to the provider") << "http://www.googleapis.com/upload" << false << false;
        // Allowing plain http for a test drive opens it for loopback hosts only; the provider's
        // own address over http stays refused.
        QTest::newRow("http to the provider, test drive allowed")
            << "http://www.googleapis.com/upload" << true << false;
        QTest::newRow("http to another machine, test drive allowed") << "http://10.0.0.7:8080/" << true << false;
        QTest::newRow("http loopback in the program") << "http://127.0.0.1:8080/" << false << false;
        QTest::newRow("http loopback for a test drive") << "http://127.0.0.1:8080/" << true << true;
        QTest::newRow("http localhost for a test drive") << "http://localhost:9/" << true << true;
        QTest::newRow("http IPv6 loopback for a test drive") << "http://[::1]:9/" << true << true;
        // The loopback allowance covers http alone, so another scheme is refused even on
        // 127.0.0.1.
        QTest::newRow("another scheme") << "ftp://127.0.0.1/" << true << false;
        QTest::newRow("a local file") << "file:///etc/passwd" << true << false;
        // The right scheme is not enough: with three slashes the address has no host, and it is
        // refused.
        QTest::newRow("no host") << "https:///upload" << false << false;
    }
    void onlyHttpsLeavesTheMachine()
    {
        QFETCH(QString, url);
        QFETCH(bool, loopbackHttpAllowed);
        QFETCH(bool, permitted);
        drive::DriveEndpoints endpoints;
        endpoints.allowLoopbackHttp = loopbackHttpAllowed;
        // permits() is asked directly and judges the address alone, so the addresses in the table
        // are never contacted.
        QCOMPARE(endpoints.permits(QUrl(url)), permitted);
    }

    void anUploadAddressOverHttpIsRefused()
    {
        DriveFixture f;
        f.drive.intercept = [](const FakeHttpRequest& r) -> std::optional<FakeHttpResponse> {
            if (r.method != "POST" || r.path() != QLatin1String("/upload/drive/v3/files"))
                return std::nullopt;
            FakeHttpResponse session;
            // The drive names the address for the file's content in the Location header of its
            // answer to the POST. That address comes from outside the program, so it has to pass
            // the same rule as the configured ones before any byte of the database goes there.
            session.headers << qMakePair(QByteArray("Location"),
                                         QByteArray("http://uploads.example.com/upload/drive/v3/files?upload_id=s1"));
            return session;
        };
        f.linked();
        // The message names only scheme and host: the path and the upload_id of the session stay
        // out of what the user sees.
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()),
                 std::optional<QString>(
                     GoogleDriveService::kUploadFailedPrefix
                     + QStringLiteral("رفض البرنامج الاتصال بعنوان غير آمن (http://uploads.example.com)")));
        QVERIFY(f.drive.files.isEmpty());
        f.base.settle();
        QVERIFY(!f.settings->lastGoogleDriveBackupTime().isValid());
        // The refusal must also clear the uploading state, or the next upload could not start.
        QVERIFY(!f.backups().isUploading());
    }

    void theProgramSendsNothingOverPlainHttp()
    {
        // The program's own rule (no test drive allowed): the fake, on http,
        // never sees a token, a code or the client secret.
        DriveFixture f;
        drive::DriveEndpoints endpoints = f.drive.endpoints();
        endpoints.allowLoopbackHttp = false;
        f.storeRecord(record(fullRecord(QStringLiteral("stored-token"), inOneHour())));
        // The order matters: the record is stored first, the endpoints are replaced next, and only
        // then does onInit() run and find the record. The service is therefore signed in, and the
        // calls below fail because of the address and not for want of a token.
        GoogleDriveService& s = f.make(false);
        s.setEndpoints(endpoints);
        s.onInit();
        QVERIFY(s.isSignedIn());
        QVERIFY(QCoro::waitFor(s.listBackups()).error.has_value());
        QVERIFY(QCoro::waitFor(f.backups().uploadToDrive()).has_value());
        // The id is a well-formed one, so the failure cannot come from the check on file ids.
        const WriteResult<QString> download = QCoro::waitFor(f.backups().downloadFromDrive(QStringLiteral("file-1")));
        QVERIFY(!download.isDone());
        QVERIFY(download.text().startsWith(QStringLiteral("فشل")));
        QVERIFY(f.drive.server.requests.isEmpty());

        // A sign-in does not exchange its code over http either.
        QCoro::waitFor(s.signOut());
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Desktop Google Sign In error: ")));
        const SignInRun run = signIn(f, [](const QUrlQuery& p) { return goodAnswer(p); });
        QVERIFY(run.result.has_value());
        QVERIFY(run.result->contains(QStringLiteral("رفض البرنامج الاتصال بعنوان غير آمن")));
        // The browser has already handed over its code when the exchange is refused, so its page
        // has to end with an error status and not with the success page.
        QCOMPARE(run.browserStatus, 500);
        QVERIFY(f.drive.server.requests.isEmpty());
        QVERIFY(!f.storedRecord());
    }

    // ---- closing the service -------------------------------------------------------

    // However the cloud drive goes while an upload runs (closed and
    // disposed of later, closed and disposed of at once as the registry does
    // at a restart and at the program's exit, or while the copy of the
    // database is still being made), or the backup service that owns the
    // upload goes first (as at the program's exit, or while the copy is
    // made), the upload ends with its notice, its copy goes, and the next
    // upload starts.
    void closingDuringAnUploadEndsIt_data()
    {
        // The text chooses how the upload is cut off, and its ending "while copying" also decides
        // that the worker is held, so new rows must keep that ending where it applies.
        QTest::addColumn<QString>("how");
        QTest::newRow("closed, disposed of after a turn of the event loop") << "close, wait, dispose";
        QTest::newRow("closed and disposed of at once") << "close, dispose";
        QTest::newRow("the program's exit") << "registry reset";
        QTest::newRow("while the copy is being made") << "close, dispose while copying";
        QTest::newRow("the backup service goes while the copy is being made") << "backup goes while copying";
    }
    void closingDuringAnUploadEndsIt()
    {
        QFETCH(QString, how);
        // The copy of the database goes to a temporary folder of its own.
        const QString tmp = testsupport::freshDir(QStringLiteral("tmp"));
        // The variable belongs to the whole process, and a failing check returns early, so a scope
        // guard puts it back. The guard is declared before the fixture and therefore runs after
        // the fixture is gone. An empty former value is treated as unset.
        const QByteArray previousTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.toUtf8());
        const auto restoreTmp = qScopeGuard([previousTmp] {
            if (previousTmp.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", previousTmp);
        });
        DriveFixture f;
        // With five backups stored, an upload that went through would push the oldest one out, so
        // an interrupted upload that pruned all the same would show in the counts below.
        for (int day = 1; day <= 5; ++day)
            f.drive.addFile(QStringLiteral("mervato_backup_202401%1_1200.db").arg(day, 2, 10, QLatin1Char('0')),
                            QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC));
        // The drive takes the whole file and never answers.
        f.drive.intercept = [](const FakeHttpRequest& r) {
            // Only the PUT is held. The session is opened as usual, and the upload then waits with
            // its database copy still on disk.
            return r.method == "PUT" ? std::optional<FakeHttpResponse>(held()) : std::nullopt;
        };
        GoogleDriveService& s = f.linked();
        const bool whileCopying = how.endsWith(QLatin1String("while copying"));
        std::shared_ptr<QSemaphore> worker;
        // Holding the data service's worker stops the upload one step earlier, before the copy
        // exists and before the file is sent to the drive.
        if (whileCopying)
            worker = f.base.holdWorker();
        // A check that fails while the worker is held must not leave the
        // data service waiting on it for ever.
        const auto letGo = qScopeGuard([&worker] {
            // The worker is null in the rows that hold none, and it is set to null when the test
            // lets it go further down, so the semaphore is not released twice.
            if (worker)
                worker->release();
        });
        // The coroutine runs at once up to its first wait, so in the copying rows isUploading() is
        // already true below without a turn of the event loop.
        QCoro::Task<std::optional<QString>> upload = f.backups().uploadToDrive();
        if (!whileCopying) {
            // Waiting for the PUT fixes the moment of the interruption: the file is on its way,
            // and exactly one copy lies in the temporary folder.
            QTRY_VERIFY(std::any_of(f.drive.apiRequests.cbegin(), f.drive.apiRequests.cend(),
                                    [](const FakeHttpRequest& r) { return r.method == "PUT"; }));
            QCOMPARE(backupCopiesUnder(tmp).size(), 1);
        }
        QVERIFY(f.backups().isUploading());
        QVERIFY(BackupActivity::instance().isRunning(BackupActivity::Kind::Upload));

        // The outer optional says whether the upload has been awaited yet, the inner one is its
        // result: an error text, or nullopt for success.
        std::optional<std::optional<QString>> result;
        if (how == QLatin1String("close, wait, dispose")) {
            // Closing alone must end the upload. Waiting for the result turns the event loop while
            // the closed service still exists, which is what sets this row apart from the next
            // one.
            s.onClose();
            result = QCoro::waitFor(std::move(upload));
            f.service.reset();
        } else if (how == QLatin1String("registry reset")) {
            // What the program does last: the registry closes and disposes of
            // every service, the backup service (registered after the drive)
            // first, and no event loop runs after it.
            ServiceRegistry::instance().put(std::move(f.service));
            ServiceRegistry::instance().put(std::move(f.backup));
            ServiceRegistry::instance().reset();
        } else if (how == QLatin1String("backup goes while copying")) {
            // Here the drive service stays open, and the backup service, which owns the upload, is
            // the one that goes.
            f.backup->onClose();
            f.backup.reset();
        } else {
            s.onClose();
            f.service.reset();
        }
        // Before any turn of the event loop: nothing left, nothing held.
        QVERIFY(!BackupActivity::instance().busy());
        if (whileCopying) {
            // The copy the data service was making goes once it is made.
            std::exchange(worker, nullptr)->release();
            // Once the worker is free, the copy may still be made after its upload has ended.
            // Waiting for the flush keeps the folder checks below from looking too early.
            f.base.database->flush().waitForFinished();
        }
        QCOMPARE(backupCopiesUnder(tmp), QStringList());
        // Wider than the check before it, this also catches files whose names do not match the
        // backup pattern.
        QVERIFY(QDir(tmp).isEmpty());
        // The notice the upload ends with.
        if (!result)
            result = QCoro::waitFor(std::move(upload));
        // In every row but the first the task is awaited only after the closed service has been
        // destroyed, so the result must not depend on that service still being there.
        QCOMPARE(*result, std::optional<QString>(GoogleDriveService::kUploadInterrupted));
        QCOMPARE(f.drive.files.size(), 5);
        QVERIFY(f.drive.deletedIds.isEmpty());
        // This row stands for the program's exit, where both services were handed to the registry
        // and disposed of, so no later upload follows.
        if (how == QLatin1String("registry reset"))
            return;
        f.base.settle();
        QVERIFY(!f.settings->lastGoogleDriveBackupTime().isValid());

        // A later upload starts, and goes through.
        f.drive.intercept = nullptr;
        f.linked();
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::nullopt);
        // Five old backups and the new one make six, and the pruning takes one away, so the count
        // is five again.
        QCOMPARE(f.drive.files.size(), 5);
        QVERIFY(!BackupActivity::instance().busy());
        QCOMPARE(backupCopiesUnder(tmp), QStringList());
    }

    // The service object still exists here, but onClose() has run. Each call has to end at once
    // with its own text, without opening the browser or sending a request, although the service
    // was linked just before.
    void aClosedServiceStartsNothing()
    {
        DriveFixture f;
        GoogleDriveService& s = f.linked();
        s.onClose();
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()),
                 std::optional<QString>(GoogleDriveService::kUploadInterrupted));
        // Listing and downloading report the same text after a close, while an upload reports an
        // interruption and a sign-in reports a cancel.
        QCOMPARE(QCoro::waitFor(s.listBackups()).error, std::optional<QString>(GoogleDriveService::kDownloadNoApi));
        QCOMPARE(QCoro::waitFor(f.backups().downloadFromDrive(QStringLiteral("file-1"))).text(),
                 GoogleDriveService::kDownloadNoApi);
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Desktop Google Sign In error: cancelled")));
        QCOMPARE(QCoro::waitFor(s.signIn()), std::optional<QString>(GoogleDriveService::kSignInCancelled));
        QVERIFY(f.launcher->launched.isEmpty());
        QVERIFY(f.drive.server.requests.isEmpty());
    }

    // ---- retention after the upload ------------------------------------------------------

    void aFailedUploadWithFiveStoredLosesNothing_data()
    {
        // The value selects the way the upload fails: 1 sets a refusing status in the fake, 2
        // drops the connection when the PUT arrives.
        QTest::addColumn<int>("failure"); // 1 the drive refuses, 2 the upload breaks off
        QTest::newRow("the drive refuses the file") << 1;
        QTest::newRow("the connection breaks during the upload") << 2;
    }
    void aFailedUploadWithFiveStoredLosesNothing()
    {
        QFETCH(int, failure);
        DriveFixture f;
        // Five is the number kept after an upload, so a service that made room before sending
        // would delete one here and then fail to replace it.
        for (int day = 1; day <= 5; ++day)
            f.drive.addFile(QStringLiteral("mervato_backup_202401%1_1200.db").arg(day, 2, 10, QLatin1Char('0')),
                            QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC));
        if (failure == 1)
            f.drive.uploadFailStatus = 403;
        else
            f.drive.intercept = [](const FakeHttpRequest& r) -> std::optional<FakeHttpResponse> {
                if (r.method != "PUT")
                    return std::nullopt;
                FakeHttpResponse dropped;
                dropped.drop = true;
                return dropped;
            };
        f.linked();
        const std::optional<QString> result = QCoro::waitFor(f.backups().uploadToDrive());
        QVERIFY(result.has_value());
        QVERIFY(f.drive.deletedIds.isEmpty());
        QCOMPARE(f.drive.files.size(), 5);
        // The requests are searched as well as deletedIds, because a delete that was asked for and
        // refused would not appear among the deleted ids.
        for (const FakeHttpRequest& r : f.drive.apiRequests)
            QVERIFY(r.method != "DELETE");
    }

    void olderBackupsGoOnlyAfterTheNewOneIsIn()
    {
        DriveFixture f;
        // Six stored backups and the new one make seven; keeping five means that two deletes are
        // due.
        for (int day = 1; day <= 6; ++day)
            f.drive.addFile(QStringLiteral("mervato_backup_202401%1_1200.db").arg(day, 2, 10, QLatin1Char('0')),
                            QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC));
        GoogleDriveService& s = f.linked();
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::nullopt);
        // At most five remain: the new one and the four newest before it.
        QCOMPARE(QCoro::waitFor(s.listBackups()).files.size(), 5);
        QCOMPARE(f.drive.deletedIds.size(), 2);
        // Both positions start at -1, meaning not seen, and take the index of the first PUT and of
        // the first DELETE. The comparison at the end then proves the order in which the requests
        // arrived, which the final file count could not show.
        qsizetype put = -1;
        qsizetype firstDelete = -1;
        for (qsizetype i = 0; i < f.drive.apiRequests.size(); ++i) {
            if (f.drive.apiRequests.at(i).method == "PUT" && put < 0)
                put = i;
            if (f.drive.apiRequests.at(i).method == "DELETE" && firstDelete < 0)
                firstDelete = i;
        }
        QVERIFY(put >= 0);
        QVERIFY(firstDelete > put);
    }

    // A delete the drive refuses ends the pruning: no older backup is
    // deleted after it (the next upload prunes again), and the upload is
    // done all the same.
    void aRefusedDeleteEndsThePruning()
    {
        DriveFixture f;
        for (int day = 1; day <= 8; ++day)
            f.drive.addFile(QStringLiteral("mervato_backup_202401%1_1200.db").arg(day, 2, 10, QLatin1Char('0')),
                            QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC));
        bool refusedOne = false;
        // std::exchange returns the former value, so the first DELETE finds false and is refused,
        // while a later one finds true and would get the fake's usual answer. Other methods stop
        // at the first condition and leave the flag alone. A pruning that carried on would
        // therefore leave ids in deletedIds.
        f.drive.intercept = [&refusedOne](const FakeHttpRequest& r) -> std::optional<FakeHttpResponse> {
            if (r.method != "DELETE" || std::exchange(refusedOne, true))
                return std::nullopt;
            FakeHttpResponse refused;
            refused.status = 403;
            return refused;
        };
        f.linked();
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::nullopt);
        QVERIFY(refusedOne);
        qsizetype deletes = 0;
        for (const FakeHttpRequest& r : std::as_const(f.drive.apiRequests))
            deletes += r.method == "DELETE" ? 1 : 0;
        // Eight backups and the new one make nine, so four deletes were due; one request means the
        // pruning stopped at the first refusal.
        QCOMPARE(deletes, 1);
        QVERIFY(f.drive.deletedIds.isEmpty());
        // All nine remain, more than the usual five, and the upload still counts as done.
        QCOMPARE(f.drive.files.size(), 9);
    }

    // A shop holding a value the program's restore refuses is never sent:
    // the upload's copy is judged as the restore takes it, and the upload
    // says where the value is, in the restore's words, before the drive is
    // asked to take anything.
    void aShopTheRestoreWouldRefuseIsNeverSent()
    {
        DriveFixture f;
        {
            // The row is written through a separate connection, past the data service and its own
            // checks. The inner block closes that connection before the file is copied and judged.
            SQLite::Database other(QFile::encodeName(f.base.dbPath).toStdString(), SQLite::OPEN_READWRITE);
            other.exec("INSERT INTO products(id, name, price, sync_id, updated_at) VALUES (6, 'بضاعة', 1, 'p6', "
                       "1700000000000)");
        }
        // The restore's own words for it.
        const QString copy = QDir(testsupport::freshDir(QStringLiteral("copy"))).filePath(QStringLiteral("shop.db"));
        QVERIFY(QFile::copy(f.base.dbPath, copy));
        // The expected text is taken from the restore's own check on a copy of the same file, so
        // the test follows any change in that wording.
        const std::optional<QString> verdict = BackupService::checkBackupFile(copy);
        QVERIFY2(verdict && verdict->startsWith(BackupService::kUnsoundBackup + u'\n'),
                 qPrintable(verdict.value_or(QString())));
        // The verdict is the fixed sentence, a newline and then the detail. Adding 1 skips the
        // newline, and the check above has made sure that the verdict is there and begins this
        // way.
        const QString detail = verdict->mid(BackupService::kUnsoundBackup.size() + 1);
        f.linked();

        const std::optional<QString> result = QCoro::waitFor(f.backups().uploadToDrive());

        QCOMPARE(result,
                 std::optional(
                     GoogleDriveService::kUploadFailedPrefix
                     + BackupService::kCopyForUploadFailed.arg(BackupService::kRestoreWouldRefuse + u'\n' + detail)));
        // Opening an upload session takes a POST, so finding only GET requests shows that the
        // drive was not even told of a coming file.
        for (const FakeHttpRequest& r : std::as_const(f.drive.apiRequests))
            QVERIFY2(r.method == "GET", r.method + ' ' + r.target);
        QVERIFY(f.drive.files.isEmpty());
    }

    // ---- file ids ------------------------------------------------------------------

    void fileIdsThatAreNotOnePlainStepAreRefused_data()
    {
        QTest::addColumn<QString>("badId");
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("climbing") << "../../about";
        QTest::newRow("backslash") << "..\\x";
    }
    void fileIdsThatAreNotOnePlainStepAreRefused()
    {
        QFETCH(QString, badId);
        DriveFixture f;
        // The oldest backup carries the bad id; five good ones are newer.
        f.drive
            .addFile(QStringLiteral("mervato_backup_20240101_1200.db"),
                     QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC))
            .id = badId;
        QStringList goodIds;
        for (int day = 2; day <= 6; ++day)
            goodIds << f.drive
                           .addFile(QStringLiteral("mervato_backup_202401%1_1200.db").arg(day, 2, 10, QLatin1Char('0')),
                                    QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC))
                           .id;
        GoogleDriveService& s = f.linked();

        const QList<DriveBackupFile> listed = QCoro::waitFor(s.listBackups()).files;
        // Six files are stored and five are listed: the entry with the bad id is left out of the
        // listing without making the whole listing fail.
        QCOMPARE(listed.size(), 5);
        for (const DriveBackupFile& file : listed)
            QVERIFY(file.id != badId);

        // After the upload six good ones are listed: the oldest good one
        // goes, the one with the bad id is never named in a request.
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::nullopt);
        QCOMPARE(f.drive.deletedIds, QStringList{goodIds.first()});
        // The count is taken before the download so that equality afterwards proves the bad id was
        // refused before a request was made.
        const qsizetype before = f.drive.server.requests.size();
        QCOMPARE(QCoro::waitFor(f.backups().downloadFromDrive(badId)).text(),
                 GoogleDriveService::kDownloadFailedPrefix
                     + QStringLiteral("رفض البرنامج معرّف ملف غير صالح من جوجل درايف"));
        QCOMPARE(f.drive.server.requests.size(), before);
        QCOMPARE(f.downloadsLeftBeside(), QStringList());
        for (const FakeHttpRequest& r : f.drive.server.requests) {
            // An id placed in a path may arrive resolved or as written: "files/.." can turn into
            // "/drive/v3/", which is another resource altogether. The check therefore looks for
            // the shortened paths as well as for steps that still hold dots.
            const QString path = r.path();
            QVERIFY2(path != QLatin1String("/drive/v3/") && path != QLatin1String("/drive/v3")
                         && !path.contains(QLatin1String("/..")) && !path.endsWith(QLatin1String("/.")),
                     r.target.constData());
        }
    }

    // ---- sign-in cut short or raced --------------------------------------------------------

    void signInReportsTheCancelWhenClosed_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("waiting for the browser") << "browser";
        QTest::newRow("exchanging the code") << "exchange";
        QTest::newRow("asking for the account's address") << "address";
    }
    void signInReportsTheCancelWhenClosed()
    {
        QFETCH(QString, stage);
        DriveFixture f;
        // The chosen stage decides which request stays open: the token exchange or the question
        // for the account's address. In the browser stage nothing is held, because no redirect is
        // ever sent.
        f.drive.intercept = [stage](const FakeHttpRequest& r) -> std::optional<FakeHttpResponse> {
            if (stage == QLatin1String("exchange") && r.path() == QLatin1String("/token"))
                return held();
            if (stage == QLatin1String("address") && r.path() == QLatin1String("/drive/v3/about"))
                return held();
            return std::nullopt;
        };
        GoogleDriveService& s = f.make();
        QCoro::Task<std::optional<QString>> signingIn = s.signIn();
        // signIn() runs as far as opening the browser before it first waits, so the consent
        // address is there as soon as the call returns.
        QCOMPARE(f.launcher->launched.size(), 1);
        const QUrl consent = f.launcher->launched.first();
        FakeBrowser browser;
        if (stage != QLatin1String("browser")) {
            // The browser delivers a good answer, and the test then waits until the held request
            // has reached the fake. Closing earlier would only repeat the browser stage.
            QVERIFY(browser.send(redirectOf(consent), goodAnswer(QUrlQuery(consent))));
            if (stage == QLatin1String("exchange"))
                QTRY_COMPARE(f.drive.tokenRequests.size(), 1);
            else
                QTRY_VERIFY(!f.drive.apiRequests.isEmpty());
        }
        // The sign-in must still be waiting here, or the cancel checked below could not be put
        // down to the close.
        QVERIFY(!signingIn.isReady());

        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Desktop Google Sign In error: cancelled")));
        s.onClose();
        QTRY_VERIFY(signingIn.isReady());
        QCOMPARE(QCoro::waitFor(std::move(signingIn)), std::optional(GoogleDriveService::kSignInCancelled));
        QVERIFY(!s.isSignedIn());
        QVERIFY(s.userEmail().isEmpty());
        // In the address stage the token exchange has already succeeded, yet the cancelled sign-in
        // must leave neither a record nor an address in the settings.
        QVERIFY(!f.storedRecord());
        f.base.settle();
        QVERIFY(f.settings->googleDriveEmail().isEmpty());
        // In this stage the browser is still waiting for its page while the code is exchanged, so
        // the close has to answer it with an error.
        if (stage == QLatin1String("exchange"))
            QCOMPARE(browser.status(), 500);
        f.service.reset();
    }

    void aSecondBrowserRequestChangesNothing()
    {
        DriveFixture f;
        // The delay leaves a stretch in which the first code is being exchanged, and the second
        // request has to arrive within it.
        f.drive.tokenDelayMs = 300; // the first request is still being handled
        GoogleDriveService& s = f.make();
        QCoro::Task<std::optional<QString>> task = s.signIn();
        const QUrl consent = f.launcher->launched.last();
        const QUrl redirect = redirectOf(consent);
        FakeBrowser early; // a second tab, connected before the first one asked
        QVERIFY(early.connectTo(redirect));
        FakeBrowser browser;
        QVERIFY(browser.send(redirect, goodAnswer(QUrlQuery(consent))));
        QTRY_COMPARE(f.drive.tokenRequests.size(), 1);

        // Its own request, even with the right state, is answered and closed.
        QVERIFY(early.request(redirect, goodAnswer(QUrlQuery(consent), QStringLiteral("code-from-elsewhere"))));
        // The second request carries the right state, so 409 comes from its being second and not
        // from a failed state check.
        QCOMPARE(early.status(), 409);

        QCOMPARE(QCoro::waitFor(std::move(task)), std::nullopt);
        QCOMPARE(browser.status(), 200);
        QCOMPARE(f.drive.tokenRequests.size(), 1);
        // One exchange took place, and it used the first browser's code: the code sent by the
        // second tab never reached the drive.
        QCOMPARE(f.drive.tokenRequests.first().form(QStringLiteral("code")), QStringLiteral("code-1"));
        QVERIFY(s.isSignedIn());
    }

    void aNewerSignInReplacesOneExchangingItsCode()
    {
        DriveFixture f;
        int tokenRequests = 0;
        f.drive.intercept = [&tokenRequests](const FakeHttpRequest& r) -> std::optional<FakeHttpResponse> {
            // The path is tested before the counter is raised, so only token requests count. The
            // first is held and the second, from the newer sign-in, gets the usual answer.
            if (r.path() == QLatin1String("/token") && ++tokenRequests == 1)
                return held();
            return std::nullopt;
        };
        GoogleDriveService& s = f.make();
        QCoro::Task<std::optional<QString>> first = s.signIn();
        const QUrl consent = f.launcher->launched.last();
        FakeBrowser firstBrowser;
        QVERIFY(firstBrowser.send(redirectOf(consent), goodAnswer(QUrlQuery(consent))));
        QTRY_COMPARE(tokenRequests, 1);

        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Desktop Google Sign In error: cancelled")));
        // Starting a second sign-in is what cancels the first, so the expected cancel message has
        // to be registered before this call.
        const SignInRun second = signIn(f, [](const QUrlQuery& p) { return goodAnswer(p); });
        QCOMPARE(QCoro::waitFor(std::move(first)), std::optional<QString>(GoogleDriveService::kSignInCancelled));
        QCOMPARE(firstBrowser.status(), 500);
        QCOMPARE(second.result, std::nullopt);
        QCOMPARE(second.browserStatus, 200);
        QVERIFY(s.isSignedIn());
        // The first sign-in ends cancelled around the time the second one succeeds, and its
        // clean-up must not remove the record the second has stored.
        QVERIFY(f.storedRecord().has_value());
    }

    // ---- one upload at a time ------------------------------------------------------------

    void uploadsNeverOverlapOtherBackupWork_data()
    {
        QTest::addColumn<QString>("other");
        QTest::newRow("another upload") << "upload";
        QTest::newRow("a restore") << "restore";
        QTest::newRow("the reset of all data") << "reset";
    }
    void uploadsNeverOverlapOtherBackupWork()
    {
        QFETCH(QString, other);
        DriveFixture f;
        f.drive.intercept = [](const FakeHttpRequest& r) {
            return r.method == "PUT" ? std::optional<FakeHttpResponse>(held()) : std::nullopt;
        };
        GoogleDriveService& s = f.linked();
        BackupService& b = f.backups();
        std::optional<QCoro::Task<std::optional<QString>>> running;
        // For a restore or a reset, holding a ticket is enough to mark that work as running, so no
        // real restore or reset is needed. In the upload row the ticket stays empty, because the
        // upload itself marks the activity.
        BackupActivity::Ticket ticket;
        if (other == QLatin1String("upload")) {
            running.emplace(b.uploadToDrive());
            QTRY_VERIFY(std::any_of(f.drive.apiRequests.cbegin(), f.drive.apiRequests.cend(),
                                    [](const FakeHttpRequest& r) { return r.method == "PUT"; }));
        } else {
            ticket = BackupActivity::instance().begin(other == QLatin1String("restore") ? BackupActivity::Kind::Restore
                                                                                        : BackupActivity::Kind::Reset);
        }
        // The spy is created after the first upload has started, so it records only changes caused
        // by the second, refused call.
        QSignalSpy uploading(&b, &BackupService::isUploadingChanged);
        const qsizetype requests = f.drive.server.requests.size();
        QCOMPARE(QCoro::waitFor(b.uploadToDrive()), std::optional<QString>(BackupService::kBackupWorkRunning));
        QCOMPARE(f.drive.server.requests.size(), requests);
        // The button's state does not come back while the first one runs.
        QVERIFY(uploading.isEmpty());
        // isUploading() speaks of uploads alone: during a restore or a reset it is false, although
        // an upload is refused.
        QCOMPARE(b.isUploading(), other == QLatin1String("upload"));
        if (running) {
            // The first upload waits on an answer that never comes, so only closing the drive
            // service lets the task finish.
            s.onClose();
            QCOMPARE(QCoro::waitFor(std::move(*running)),
                     std::optional<QString>(GoogleDriveService::kUploadInterrupted));
            QVERIFY(!b.isUploading());
        }
        // Without this the activity would stay marked as busy in the restore and reset rows, and
        // since it is shared by the process, later uploads would be refused too.
        ticket.release();
        QVERIFY(!BackupActivity::instance().busy());
    }

    // ---- the log ---------------------------------------------------------------------------

    void noSecretReachesTheLog()
    {
        // The capture starts before the fixture is built, and the inner block ends before the
        // lines are read, so messages from setting up and taking down the services are searched as
        // well.
        testsupport::LogCapture log;
        {
            DriveFixture f;
            f.drive.addFile(QStringLiteral("mervato_backup_20240101_1200.db"),
                            QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC), "content");
            GoogleDriveService& s = f.make();
            // A refused code, then a sign-in that works.
            signIn(f, [](const QUrlQuery& p) { return goodAnswer(p, QStringLiteral("forged-code")); });
            QCOMPARE(signIn(f, [](const QUrlQuery& p) { return goodAnswer(p); }).result, std::nullopt);
            QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::nullopt);
            // The file added at the start and the one just uploaded.
            QCOMPARE(QCoro::waitFor(s.listBackups()).files.size(), 2);
            // A stored record that does not restore, a refresh that is refused,
            // an upload the drive refuses, a download of a missing file.
            QCoro::waitFor(s.signOut());
            // Replacing the token type makes this otherwise complete record one that does not
            // restore, so onInit() goes through its failure path with token values at hand.
            f.storeRecord(record(fullRecord(QStringLiteral("stale-token"), inOneHour().addSecs(-7200)))
                              .replace("\"Bearer\"", "\"MAC\""));
            s.onInit();
            f.storeRecord(record(fullRecord(QStringLiteral("stale-token"), inOneHour().addSecs(-7200))));
            // The stored token has expired, so the upload needs a refresh, and the refusal makes
            // it fail before the database is sent.
            f.drive.refreshRefused = true;
            s.onInit();
            QVERIFY(QCoro::waitFor(f.backups().uploadToDrive()).has_value());
            f.drive.refreshRefused = false;
            f.drive.uploadFailStatus = 403;
            QVERIFY(QCoro::waitFor(f.backups().uploadToDrive()).has_value());
            const WriteResult<QString> download =
                QCoro::waitFor(f.backups().downloadFromDrive(QStringLiteral("missing")));
            QVERIFY(!download.isDone());
            QVERIFY(download.text().startsWith(QStringLiteral("فشل")));
            s.onClose();
        }
        // An empty log would pass the search below without proving anything.
        QVERIFY(!log.lines().isEmpty()); // the failures above were logged
        // These are the values the fixture and this test put in as codes, tokens and client
        // secret. A new one used above has to be added here, or its appearance in the log would go
        // unnoticed.
        const QStringList secrets{
            QStringLiteral("access-1"),   QStringLiteral("access-2"),    QStringLiteral("refresh-1"),
            QStringLiteral("id-token-1"), QStringLiteral("stale-token"), QStringLiteral("stored-token"),
            QStringLiteral("code-1"),     QStringLiteral("forged-code"), kClientSecret};
        for (const QString& line : log.lines()) {
            for (const QString& secret : secrets)
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }
};

MERVATO_TEST_MAIN(TestDriveSafety)
#include "tst_drive_safety.moc"
