/*
 * Runs the Google Drive sign-in service and the backup service against a fake drive on local HTTP
 * addresses. A test that needs a drive builds its own fixture, seeds files, records and failure
 * switches, gets the service from make() or linked(), and waits for the coroutine with
 * QCoro::waitFor. It then compares the returned message or listing with the requests the fake
 * recorded, the stored settings and the credential record. Seeding comes before make() or
 * onInit(), because that is where a stored sign-in is picked up. Further tests check the
 * credential record, the message texts, the backup names and the secret store directly.
 */
#include "drive_fixture.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <SQLiteCpp/SQLiteCpp.h>

using namespace drivetest;
using namespace Qt::StringLiterals;
using Key = QString;

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row. Fixtures are local variables,
// so no state passes from one row or test to the next.
class TestGoogleDriveService : public QObject {
    Q_OBJECT

    using Fixture = DriveFixture;

private slots:
    // ---- the stored sign-in ----------------------------------------------

    void restoresFromStoredRecord_data()
    {
        // Column names must match the QFETCH names below, and each row streams its values in this
        // order. The label is the address setting saved before the start; shownEmail is what the
        // service reports after it.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("shownEmail");

        // The complete, valid record. The variants below are copies of it that differ only in the
        // fields named, so a failing row points at those fields. Changing a copy leaves this
        // object as it is.
        const QJsonObject full = fullRecord(QStringLiteral("stored-token"), inOneHour());
        QJsonObject bare = full;
        bare.remove(QStringLiteral("tokenType"));
        bare.remove(QStringLiteral("scopes"));
        QJsonObject nulls = full;
        // A key holding null is a different case from a key that is absent, so both forms are
        // covered. Either way the account counts as linked.
        nulls.insert(QStringLiteral("tokenType"), QJsonValue::Null);
        nulls.insert(QStringLiteral("scopes"), QJsonValue::Null);
        nulls.insert(QStringLiteral("refreshToken"), QJsonValue::Null);
        QJsonObject noExpiry = full;
        noExpiry.remove(QStringLiteral("expiry"));
        QJsonObject localExpiry = full;
        // The text is a readable ISO time but names no zone, so it does not say which instant is
        // meant. The row expects such a record to be refused.
        localExpiry.insert(QStringLiteral("expiry"), QStringLiteral("2030-01-01T10:00:00.000"));
        QJsonObject otherType = full;
        otherType.insert(QStringLiteral("tokenType"), QStringLiteral("MAC"));
        QJsonObject badScopes = full;
        // The container is right and the elements are wrong: an array, but of numbers. Checking
        // only that the field is an array would let it through.
        badScopes.insert(QStringLiteral("scopes"), QJsonArray{1, 2});
        QJsonObject numberToken = full;
        numberToken.insert(QStringLiteral("data"), 42);

        const QString linkedLabel = GoogleDriveService::kConnectedLabel;
        // With a saved address the service shows that address; with an empty one, as in the next
        // rows, it shows the connected label instead.
        QTest::newRow("full record, address known") << record(full) << "me@example.com" << true << "me@example.com";
        QTest::newRow("full record, no address") << record(full) << "" << true << linkedLabel;
        QTest::newRow("no type, no scopes") << record(bare) << "" << true << linkedLabel;
        QTest::newRow("null type, scopes, refresh") << record(nulls) << "" << true << linkedLabel;
        // An address is saved here on purpose: a refused record must leave userEmail() empty even
        // though the setting could supply one.
        QTest::newRow("no expiry") << record(noExpiry) << "me@example.com" << false << "";
        QTest::newRow("expiry without Z") << record(localExpiry) << "" << false << "";
        QTest::newRow("other token type") << record(otherType) << "" << false << "";
        QTest::newRow("scopes not texts") << record(badScopes) << "" << false << "";
        QTest::newRow("token not text") << record(numberToken) << "" << false << "";
        // This one fails while being parsed, before there are fields to look at; the rows above
        // fail on a single field.
        QTest::newRow("not JSON") << QByteArray("{broken") << "" << false << "";
    }
    // Writes the record and the address setting first, then lets make() start the service, and
    // reads the outcome from its state and from the first request it sends.
    void restoresFromStoredRecord()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, label);
        QFETCH(bool, linked);
        QFETCH(QString, shownEmail);
        Fixture f;
        f.storeRecord(stored);
        f.settings->setGoogleDriveEmail(label);
        // Has to be registered before the service starts, since the message appears during the
        // restore. Qt Test fails a test whose expected message never arrives, so it is registered
        // for the refused rows only.
        if (!linked)
            QTest::ignoreMessage(
                QtDebugMsg, QRegularExpression(QStringLiteral("^Error restoring desktop Google Drive session: .+")));
        GoogleDriveService& s = f.make();
        QCOMPARE(s.isSignedIn(), linked);
        QCOMPARE(s.userEmail(), shownEmail);
        // A record that had been deleted would read as empty bytes, which no row stores, so this
        // also shows that a refused record stays in place.
        QCOMPARE(f.storedRecord().value_or(QByteArray()), stored); // never rewritten by a restore
        if (linked) {
            // The restored token is what the drive gets, as a bearer token.
            f.drive.acceptToken(QStringLiteral("stored-token"));
            const QList<DriveBackupFile> listed = QCoro::waitFor(s.listBackups()).files;
            // An empty list alone proves little, because a failed listing carries no files either.
            // The request count and its header below show what was really sent.
            QVERIFY(listed.isEmpty());
            QCOMPARE(f.drive.apiRequests.size(), 1);
            QCOMPARE(f.drive.apiRequests.last().header("Authorization"), QByteArray("Bearer stored-token"));
        }
    }

    // Works on the credential type alone, without a service: one record is read with fields
    // absent, written back, and read once more.
    void recordDefaultsAndFieldOrder()
    {
        QJsonObject bare = fullRecord(QStringLiteral("t"), inOneHour());
        bare.remove(QStringLiteral("tokenType"));
        bare.remove(QStringLiteral("scopes"));
        const drive::DriveCredentials c = drive::DriveCredentials::fromRecord(record(bare));
        QCOMPARE(c.tokenType, QStringLiteral("Bearer"));
        QCOMPARE(c.scopes, QStringList{drive::kAppDataScope});
        QCOMPARE(c.refreshToken, std::optional<QString>(QStringLiteral("refresh-1")));
        // An absent ID token is an empty optional, not an empty text; the written record below
        // shows the same difference as null.
        QVERIFY(!c.idToken);

        // Written back: six fields in their order, expiry as UTC text with "Z".
        const QByteArray text = c.toRecord();
        // The order is checked on the raw text because QJsonObject sorts its keys, so a parsed
        // record could not show it.
        const QStringList order = {"tokenType", "data", "expiry", "refreshToken", "scopes", "idToken"};
        // With -1 as the start, a first field at index 1 passes and the next must lie beyond 1. An
        // absent field makes indexOf return -1, which is not greater than any earlier position, so
        // it fails even as the first one.
        qsizetype previous = -1;
        for (const QString& field : order) {
            // The quotes and the colon belong to the search, so a field name that also occurs
            // inside some value is not taken for the key.
            const qsizetype at = text.indexOf('"' + field.toUtf8() + "\":");
            QVERIFY2(at > previous, qPrintable(field));
            previous = at;
        }
        const QJsonObject back = QJsonDocument::fromJson(text).object();
        // Six keys although the ID token is absent: it is written as null rather than left out.
        QCOMPARE(back.size(), 6);
        QVERIFY(back.value(QStringLiteral("expiry")).toString().endsWith(QLatin1Char('Z')));
        QVERIFY(back.value(QStringLiteral("idToken")).isNull());
        // Reading the written text again must give the same instant, so nothing of the expiry is
        // lost on the way through text.
        QCOMPARE(drive::DriveCredentials::fromRecord(text).expiry, c.expiry);
    }

    void legacyRecordMovesToProtectedStorage_data()
    {
        // The older key-value store may hold the record as a JSON object or as a string containing
        // JSON; asText picks the form. storeWritable says whether the protected store accepts the
        // move.
        QTest::addColumn<bool>("asText");
        QTest::addColumn<bool>("storeWritable");
        QTest::newRow("object") << false << true;
        QTest::newRow("JSON text") << true << true;
        QTest::newRow("protected storage not writable") << false << false;
    }
    // Puts a record into the key-value store only, starts the service, and looks in both places.
    // The old entry may go only once the protected store holds the record, or the sign-in would be
    // lost.
    void legacyRecordMovesToProtectedStorage()
    {
        QFETCH(bool, asText);
        QFETCH(bool, storeWritable);
        Fixture f;
        const QJsonObject legacy = fullRecord(QStringLiteral("legacy-token"), inOneHour());
        if (asText)
            f.base.store.write(GoogleDriveService::kCredentialsKey, QJsonValue(QString::fromUtf8(record(legacy))));
        else
            f.base.store.write(GoogleDriveService::kCredentialsKey, QJsonValue(legacy));
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->writable = storeWritable;
        // The raw pointer is taken before the move, which leaves secrets empty. It can be used as
        // long as the store's new owner keeps it alive.
        MemorySecretStore* memory = secrets.get();
        GoogleDriveService& s = f.make(true, std::move(secrets));

        QVERIFY(s.isSignedIn());
        // No address was saved along with this old record, so the label stands in for it.
        QCOMPARE(s.userEmail(), GoogleDriveService::kConnectedLabel);
        if (storeWritable) {
            QVERIFY(!f.base.store.contains(GoogleDriveService::kCredentialsKey));
            // Both sides are compared as parsed objects, so the check holds for the object row and
            // the text row alike, whatever the spacing of the stored text.
            QCOMPARE(QJsonDocument::fromJson(memory->secrets.value(GoogleDriveService::kCredentialsKey)).object(),
                     legacy);
            // And it stays moved: the key-value file on disk no longer has it.
            f.base.store.flush();
            // A second store opened on the same folder reads what flush() wrote, not what the
            // first one holds in memory.
            KeyValueStore reread;
            reread.open(f.base.dir);
            QVERIFY(!reread.contains(GoogleDriveService::kCredentialsKey));
        } else {
            // Nothing is lost when the protected storage refuses the record.
            QVERIFY(f.base.store.contains(GoogleDriveService::kCredentialsKey));
            QVERIFY(memory->secrets.isEmpty());
        }
    }

    // Both places hold a usable record with a different token. Being signed in would not tell
    // which one was used, so the token sent to the drive decides it.
    void protectedRecordWinsOverLegacy()
    {
        Fixture f;
        f.storeRecord(record(fullRecord(QStringLiteral("new-token"), inOneHour())));
        f.base.store.write(GoogleDriveService::kCredentialsKey,
                           QJsonValue(fullRecord(QStringLiteral("old"), inOneHour())));
        GoogleDriveService& s = f.make();
        QVERIFY(s.isSignedIn());
        f.drive.acceptToken(QStringLiteral("new-token"));
        QCoro::waitFor(s.listBackups());
        QCOMPARE(f.drive.apiRequests.last().header("Authorization"), QByteArray("Bearer new-token"));
    }

    // ---- sign-in -----------------------------------------------------------

    void signInLinksTheAccount()
    {
        // Follows one successful sign-in from the consent address through the code exchange to the
        // stored record, and ends with a second service that starts from that record.
        Fixture f;
        GoogleDriveService& s = f.make();
        QVERIFY(!s.isSignedIn());
        // Set up before the sign-in starts, since a spy counts only the signals sent after it
        // exists.
        QSignalSpy signedIn(&s, &GoogleDriveService::isSignedInChanged);
        // The lambda receives the query of the consent address, which carries the state and the
        // redirect, and returns the query the browser brings back.
        const SignInRun run = signIn(f, [](const QUrlQuery& p) { return goodAnswer(p); });

        // The result is an optional error message, so no value means success.
        QCOMPARE(run.result, std::nullopt);
        QCOMPARE(run.browserStatus, 200);
        QVERIFY(s.isSignedIn());
        // Linking and then looking up the address must show as a single change of the signed-in
        // state.
        QCOMPARE(signedIn.count(), 1);
        QCOMPARE(s.userEmail(), QStringLiteral("owner@example.com"));
        // The address is checked through the settings object and again in its stored row, so a
        // value held only in memory would fail.
        f.base.settle();
        QCOMPARE(f.settings->googleDriveEmail(), QStringLiteral("owner@example.com"));
        QCOMPARE(f.base.settingRow(QStringLiteral("googleDriveEmail")).toString(), QStringLiteral("owner@example.com"));

        // The consent address.
        const QUrlQuery p(run.address);
        QCOMPARE(run.address.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QCOMPARE(p.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded), kClientId);
        QCOMPARE(p.queryItemValue(QStringLiteral("response_type")), QStringLiteral("code"));
        // The scope and the redirect are addresses themselves. FullyDecoded makes sure no percent
        // escapes remain in them before they are compared.
        QCOMPARE(p.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), drive::kAppDataScope);
        QCOMPARE(p.queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        const QUrl redirect(p.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // The browser returns to a listener on this machine, so the redirect names the loopback
        // address and the actual port of the listener.
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(redirect.port() > 0);
        // The state ties the browser's answer to this one sign-in. signInFailures() shows that a
        // wrong or absent state ends the sign-in before the code is sent.
        QVERIFY(p.queryItemValue(QStringLiteral("state")).size() >= 32);

        // The code exchange proves the challenge and repeats the redirect.
        QCOMPARE(f.drive.tokenRequests.size(), 1);
        // A reference into the recorded list, good only while no further token request is added to
        // it.
        const testsupport::FakeHttpRequest& exchange = f.drive.tokenRequests.first();
        QCOMPARE(exchange.form(QStringLiteral("grant_type")), QStringLiteral("authorization_code"));
        QCOMPARE(exchange.form(QStringLiteral("code")), QStringLiteral("code-1"));
        QCOMPARE(exchange.form(QStringLiteral("client_id")), kClientId);
        QCOMPARE(exchange.form(QStringLiteral("client_secret")), kClientSecret);
        // OAuth wants the exchange to repeat the redirect of the consent address exactly, so the
        // whole text is compared, port included.
        QCOMPARE(exchange.form(QStringLiteral("redirect_uri")), redirect.toString());
        const QByteArray verifier = exchange.form(QStringLiteral("code_verifier")).toLatin1();
        // These are the length limits PKCE sets for a code verifier.
        QVERIFY(verifier.size() >= 43 && verifier.size() <= 128);
        QCOMPARE(drive::ConsentFlow::codeChallenge(verifier),
                 p.queryItemValue(QStringLiteral("code_challenge")).toLatin1());
        // The same challenge is worked out here without the service's own function, so a mistake
        // in codeChallenge() cannot confirm itself. SHA-256 gives 32 bytes, which are 44 base64
        // characters with one trailing "=", or 43 once that is dropped.
        QCOMPARE(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals),
                 p.queryItemValue(QStringLiteral("code_challenge")).toLatin1());

        // The stored record, and the account's address request with the new token.
        const QJsonObject stored = QJsonDocument::fromJson(f.storedRecord().value_or(QByteArray())).object();
        QCOMPARE(stored.value(QStringLiteral("tokenType")).toString(), QStringLiteral("Bearer"));
        QCOMPARE(stored.value(QStringLiteral("data")).toString(), QStringLiteral("access-1"));
        QCOMPARE(stored.value(QStringLiteral("refreshToken")).toString(), QStringLiteral("refresh-1"));
        QCOMPARE(stored.value(QStringLiteral("idToken")).toString(), QStringLiteral("id-token-1"));
        QCOMPARE(stored.value(QStringLiteral("scopes")).toArray(), QJsonArray{drive::kAppDataScope});
        const QDateTime expiry =
            QDateTime::fromString(stored.value(QStringLiteral("expiry")).toString(), Qt::ISODateWithMs);
        // A lower bound of 50 minutes instead of an exact time, since the exact expiry depends on
        // when the exchange took place.
        QVERIFY(expiry > QDateTime::currentDateTimeUtc().addSecs(3000));
        // The address lookup is the one drive request of a sign-in; no listing is made along with
        // it.
        QCOMPARE(f.drive.apiRequests.size(), 1);
        QCOMPARE(f.drive.apiRequests.first().path(), QStringLiteral("/drive/v3/about"));
        QCOMPARE(f.drive.apiRequests.first().query(QStringLiteral("fields")), QStringLiteral("user(emailAddress)"));
        QCOMPARE(f.drive.apiRequests.first().header("Authorization"), QByteArray("Bearer access-1"));

        // A new start restores the same sign-in.
        GoogleDriveService again;
        // Endpoints and secret store are set before onInit(), which reads the record. The store
        // points at the folder the first service wrote to, as it would after a restart.
        again.setEndpoints(f.drive.endpoints());
        again.setSecretStore(std::make_unique<platform::FileSecretStore>(f.secretsDir));
        again.onInit();
        QVERIFY(again.isSignedIn());
        QCOMPARE(again.userEmail(), QStringLiteral("owner@example.com"));
    }

    // A failed address lookup must not undo the link. The sign-in succeeds, and the label is saved
    // where the address would have been.
    void signInWithoutAddressKeepsTheLabel()
    {
        Fixture f;
        f.drive.aboutFails = true;
        GoogleDriveService& s = f.make();
        const SignInRun run = signIn(f, [](const QUrlQuery& p) { return goodAnswer(p); });
        QCOMPARE(run.result, std::nullopt);
        QVERIFY(s.isSignedIn());
        QCOMPARE(s.userEmail(), GoogleDriveService::kConnectedLabel);
        f.base.settle();
        QCOMPARE(f.base.settingRow(QStringLiteral("googleDriveEmail")).toString(), GoogleDriveService::kConnectedLabel);
    }

    void signInFailures_data()
    {
        QTest::addColumn<QString>("answer"); // "%s" is the right state
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("tokenSetup"); // 0 normal, 1 no scope, 2 endpoint unreachable
        QTest::addColumn<QString>("expected");
        // How many token requests the fake must have seen: 0 means the answer was refused before
        // the code was sent, 1 means the code went out. The unreachable row also has 0, because
        // its request goes to a closed port and not to the fake.
        QTest::addColumn<int>("tokenRequests");

        const QString prefix = GoogleDriveService::kSignInFailedPrefix;
        QTest::newRow("state mismatch") << "state=someone-else&code=code-1" << QByteArray("GET") << 0
                                        << prefix + drive::ConsentFlow::kStateMismatch << 0;
        QTest::newRow("no state") << "code=code-1" << QByteArray("GET") << 0
                                  << prefix + drive::ConsentFlow::kStateMismatch << 0;
        // A refusal by the user gets its own message without the failure prefix; other provider
        // errors, as in the next row, are passed on behind the prefix.
        QTest::newRow("cancelled in the browser")
            << "state=%s&error=access_denied" << QByteArray("GET") << 0 << GoogleDriveService::kSignInCancelled << 0;
        QTest::newRow("other provider error")
            << "state=%s&error=invalid_scope" << QByteArray("GET") << 0 << prefix + "invalid_scope" << 0;
        QTest::newRow("no code") << "state=%s" << QByteArray("GET") << 0 << prefix + drive::ConsentFlow::kNoCode << 0;
        // A code that is present but empty counts the same as no code at all.
        QTest::newRow("empty code") << "state=%s&code=" << QByteArray("GET") << 0
                                    << prefix + drive::ConsentFlow::kNoCode << 0;
        // State and code are both right here, so the request method alone is the reason for the
        // refusal.
        QTest::newRow("not a GET") << "state=%s&code=code-1" << QByteArray("POST") << 0
                                   << prefix + drive::ConsentFlow::kNotGet << 0;
        // The provider's answer becomes one text made of the HTTP status, the error code and the
        // description, joined by colons.
        QTest::newRow("code refused") << "state=%s&code=forged" << QByteArray("GET") << 0
                                      << prefix + "HTTP 400: invalid_grant: Malformed auth code." << 1;
        QTest::newRow("answer without scope") << "state=%s&code=code-1" << QByteArray("GET") << 1
                                              << prefix + "token endpoint answered without \"scope\" text" << 1;
        QTest::newRow("token endpoint unreachable")
            << "state=%s&code=code-1" << QByteArray("GET") << 2 << GoogleDriveService::kSignInNetwork << 0;
    }
    // Each row spoils one step of the sign-in. The checks after it are shared: the message, an
    // error page in the browser, no stored record, and a service that still refuses to list.
    void signInFailures()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, method);
        QFETCH(int, tokenSetup);
        QFETCH(QString, expected);
        QFETCH(int, tokenRequests);
        Fixture f;
        f.drive.tokenAnswerHasScope = tokenSetup != 1;
        GoogleDriveService& s = f.make();
        if (tokenSetup == 2) {
            drive::DriveEndpoints e = f.drive.endpoints();
            // Listening on port 0 lets the system choose a free port, and closing the server
            // leaves a port that refuses connections. The port number has to be read before
            // close(), which resets it.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            e.token = QUrl(QStringLiteral("http://127.0.0.1:%1/token").arg(closed.serverPort()));
            closed.close();
            s.setEndpoints(e);
        }
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Desktop Google Sign In error: .+")));
        const SignInRun run = signIn(
            f,
            [&](const QUrlQuery& p) {
                // The state goes in still encoded because the text is used as a query. With state
                // abc, "state=%s&code=" becomes "state=abc&code="; rows without "%s" are sent as
                // they stand. Replacing in a copy leaves the row's text untouched.
                return QString(answer).replace(QStringLiteral("%s"),
                                               p.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded));
            },
            method);
        QCOMPARE(run.result, std::optional<QString>(expected));
        // The browser gets status 500 even when the code exchange is what fails, so its page
        // cannot be answered until the exchange has ended.
        QCOMPARE(run.browserStatus, 500);
        QCOMPARE(f.drive.tokenRequests.size(), tokenRequests);
        QVERIFY(!s.isSignedIn());
        QVERIFY(s.userEmail().isEmpty());
        QVERIFY(!f.storedRecord());
        // The listing is refused with the request to link first, and the next line shows that the
        // drive was not asked.
        QCOMPARE(QCoro::waitFor(s.listBackups()).error, std::optional<QString>(GoogleDriveService::kLinkFirst));
        QVERIFY(f.drive.apiRequests.isEmpty());
    }

    // An empty OAuth client has to be noticed before the consent address is opened, which the
    // empty launcher list shows.
    void signInWithoutClientIdOpensNoBrowser()
    {
        Fixture f;
        GoogleDriveService& s = f.make();
        s.setOAuthClient({});
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Desktop Google Sign In error: ")));
        const std::optional<QString> result = QCoro::waitFor(s.signIn());
        QCOMPARE(result,
                 std::optional<QString>(GoogleDriveService::kSignInFailedPrefix + GoogleDriveService::kNoClientId));
        QVERIFY(f.launcher->launched.isEmpty());
        QVERIFY(!s.isSignedIn());
    }

    // Failing to open the browser does not end the sign-in by itself: it keeps waiting for an
    // answer, and the timeout is what ends it.
    void signInGivesUpWhenTheBrowserNeverAnswers()
    {
        Fixture f;
        f.launcher->result = false; // the address cannot be opened: nothing is shown
        GoogleDriveService& s = f.make();
        // Shortened so that the test takes a fraction of a second; it has to be set before
        // signIn() starts waiting.
        s.setConsentTimeout(std::chrono::milliseconds(300));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Desktop Google Sign In error: ")));
        const std::optional<QString> result = QCoro::waitFor(s.signIn());
        QCOMPARE(result,
                 std::optional<QString>(GoogleDriveService::kSignInFailedPrefix + drive::ConsentFlow::kTimedOut));
        QVERIFY(f.launcher->launched.isEmpty());
        QVERIFY(!s.isSignedIn());
    }

    // Starts two sign-ins on one service. The later one wins: the earlier ends as cancelled and
    // its listener is closed.
    void newSignInCancelsOneStillWaiting()
    {
        Fixture f;
        GoogleDriveService& s = f.make();
        // A QCoro task runs at once up to its first wait, so the consent address is already
        // launched here although nobody has awaited the task yet.
        QCoro::Task<std::optional<QString>> first = s.signIn();
        QCOMPARE(f.launcher->launched.size(), 1);
        // The address of the first listener is kept now, because its port is probed at the end.
        const QUrl firstRedirect(
            QUrlQuery(f.launcher->launched.first()).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Desktop Google Sign In error: cancelled")));
        const SignInRun second = signIn(f, [](const QUrlQuery& p) { return goodAnswer(p); });
        // Awaited only after the second sign-in is done. A task cannot be copied, so it is moved
        // into the wait.
        QCOMPARE(QCoro::waitFor(std::move(first)), std::optional<QString>(GoogleDriveService::kSignInCancelled));
        QCOMPARE(second.result, std::nullopt);
        QVERIFY(s.isSignedIn());
        // The first listener is closed.
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(firstRedirect.port()));
        // A refused connection ends this wait early; the second is only the upper limit.
        QVERIFY(!probe.waitForConnected(1000));
    }

    // ---- upload and retention ----------------------------------------------

    void uploadWhileUnlinked()
    {
        // No record is seeded, so the service starts unlinked and the upload has to stop before it
        // reaches the drive.
        Fixture f;
        f.make();
        BackupService& b = f.backups();
        QSignalSpy uploading(&b, &BackupService::isUploadingChanged);
        QCOMPARE(QCoro::waitFor(b.uploadToDrive()), std::optional<QString>(GoogleDriveService::kLinkFirst));
        // The refusal comes before the upload is marked as running, so anything bound to that flag
        // sees no flicker.
        QCOMPARE(uploading.count(), 0);
        QVERIFY(!b.isUploading());
        QVERIFY(f.drive.apiRequests.isEmpty());
    }

    void uploadNamesAndKeepsFiveBackups_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("deleted");
        // Five backups remain with the new one counted: 6 - 2 + 1 = 5, 5 - 1 + 1 = 5 and 4 - 0 + 1
        // = 5. On an empty drive the new one is alone.
        QTest::newRow("six before: two oldest go") << 6 << 2;
        QTest::newRow("five before: the oldest goes") << 5 << 1;
        QTest::newRow("four before: none goes") << 4 << 0;
        QTest::newRow("empty drive") << 0 << 0;
    }
    // Fills the drive with old backups and other files, uploads once, and checks what was deleted,
    // what was kept and what the uploaded file holds.
    void uploadNamesAndKeepsFiveBackups()
    {
        QFETCH(int, before);
        QFETCH(int, deleted);
        Fixture f;
        // Backups of the first days of 2024, oldest first, among files of other kinds.
        f.drive.addFile(QStringLiteral("notes.txt"), QDateTime(QDate(2023, 1, 1), QTime(9, 0), Qt::UTC));
        // This name contains the backup name but does not begin with it. Like the other two
        // foreign files it is older than every backup, so choosing by age alone would delete it
        // first.
        f.drive.addFile(QStringLiteral("old_mervato_backup_20230101_0900.db"),
                        QDateTime(QDate(2023, 1, 2), QTime(9, 0), Qt::UTC));
        f.drive.addFile(QString(), QDateTime(QDate(2023, 1, 3), QTime(9, 0), Qt::UTC));
        QStringList backupIds;
        for (int day = 1; day <= before; ++day) {
            // The day is padded to two digits, so day 1 gives mervato_backup_20240101_1200.db.
            const QString name = QStringLiteral("mervato_backup_202401%1_1200.db").arg(day, 2, 10, QLatin1Char('0'));
            backupIds << f.drive.addFile(name, QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC)).id;
        }
        // Written before the upload, so that the copy on the drive can be recognised by its
        // content at the end.
        f.base.setRow(QStringLiteral("marker"), QStringLiteral("uploaded from this shop"));
        GoogleDriveService& s = f.linked();
        BackupService& b = f.backups();
        QSignalSpy uploading(&b, &BackupService::isUploadingChanged);

        QCOMPARE(QCoro::waitFor(b.uploadToDrive()), std::nullopt);
        // One change when the upload starts and one when it ends.
        QCOMPARE(uploading.count(), 2);
        QVERIFY(!b.isUploading());

        // Deleted one after another in the list's order, newest first.
        QStringList expectedDeleted = backupIds.mid(0, deleted);
        // The ids were gathered oldest first, while deletion follows the list from newest to
        // oldest. With six before and two to go, days 1 and 2 become the order day 2, day 1.
        std::reverse(expectedDeleted.begin(), expectedDeleted.end());
        QCOMPARE(f.drive.deletedIds, expectedDeleted);
        const QList<DriveBackupFile> listed = QCoro::waitFor(s.listBackups()).files;
        QCOMPARE(listed.size(), before - deleted + 1);
        QVERIFY(f.drive.fileNamed(QStringLiteral("notes.txt")));
        QVERIFY(f.drive.fileNamed(QStringLiteral("old_mervato_backup_20230101_0900.db")));
        // The three foreign files are counted as well: for six backups, 3 + 6 - 2 + 1 = 8.
        QCOMPARE(f.drive.files.size(), 3 + before - deleted + 1);

        // The new backup: newest in the list, named by the backup time, in
        // the application-data folder, a copy of the shop's database.
        f.base.settle();
        const QDateTime backupTime = f.settings->lastGoogleDriveBackupTime();
        QVERIFY(backupTime.isValid());
        QVERIFY(qAbs(backupTime.secsTo(QDateTime::currentDateTime())) < 60);
        QVERIFY(!f.base.settingRow(QStringLiteral("lastGoogleDriveBackupTime")).toString().isEmpty());
        // The expected name comes from the saved backup time, not from the clock, so a minute
        // passing during the test does no harm.
        const QString name = BackupService::backupFileName(backupTime);
        QVERIFY(QRegularExpression(QStringLiteral("^mervato_backup_\\d{8}_\\d{4}\\.db$")).match(name).hasMatch());
        QCOMPARE(listed.first().name, name);
        // Points into the fake's file list, so it may be used only while no file is added or
        // deleted.
        const FakeDrive::File* uploaded = f.drive.fileNamed(name);
        QVERIFY(uploaded);
        QCOMPARE(uploaded->parents, QStringList{QStringLiteral("appDataFolder")});
        // SQLite opens files by path, so the uploaded bytes are first written out to a folder of
        // their own. Opening that copy also proves that it is a whole database and not just some
        // bytes.
        const QString copy = QDir(testsupport::freshDir(QStringLiteral("copy"))).filePath(QStringLiteral("copy.db"));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(uploaded->content);
        out.close();
        SQLite::Database opened(copy.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(QString::fromStdString(
                     opened.execAndGet("SELECT value FROM system_settings WHERE key = 'marker'").getString()),
                 QStringLiteral("uploaded from this shop"));
    }

    void uploadFailures_data()
    {
        QTest::addColumn<int>("setup"); // 1 upload refused, 2 upload host unreachable, 3 database missing, 4 list fails
        QTest::addColumn<QString>("expected");
        QTest::newRow("drive refuses the file")
            << 1
            << GoogleDriveService::kUploadFailedPrefix + "HTTP 403: The user's Drive storage quota has been exceeded.";
        QTest::newRow("no connection") << 2 << GoogleDriveService::kUploadNetwork;
        QTest::newRow("database file missing") << 3 << BackupService::kMissingDatabase;
        // An empty expected text stands for success: a failed listing skips the clean-up but does
        // not stop the backup.
        QTest::newRow("retention fails, upload goes on") << 4 << QString();
    }
    // Starts with six old backups on the drive, so that a clean-up would have something to delete,
    // then spoils one step according to setup.
    void uploadFailures()
    {
        QFETCH(int, setup);
        QFETCH(QString, expected);
        Fixture f;
        for (int day = 1; day <= 6; ++day)
            f.drive.addFile(QStringLiteral("mervato_backup_202401%1_1200.db").arg(day, 2, 10, QLatin1Char('0')),
                            QDateTime(QDate(2024, 1, day), QTime(12, 0), Qt::UTC));
        GoogleDriveService& s = f.linked();
        f.drive.uploadFailStatus = setup == 1 ? 403 : 0;
        f.drive.listFailStatus = setup == 4 ? 500 : 0;
        if (setup == 2) {
            drive::DriveEndpoints e = f.drive.endpoints();
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            e.upload = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
            closed.close();
            s.setEndpoints(e);
            // The endpoints reach the client of the next sign-in restore.
            QCoro::waitFor(s.signOut());
            // signOut() removes the stored record, so it is written again before onInit() restores
            // from it. That restore is what brings the new upload address into use.
            f.storeRecord(record(fullRecord(QStringLiteral("stored-token"), inOneHour())));
            s.onInit();
        }
        // The local file goes while six old backups lie on the drive. Its absence has to be
        // noticed before the clean-up, or old backups would be deleted with no new one to follow.
        if (setup == 3)
            QVERIFY(QFile::remove(f.base.dbPath));
        const std::optional<QString> result = QCoro::waitFor(f.backups().uploadToDrive());
        QCOMPARE(result.value_or(QString()), expected);
        QVERIFY(!f.backups().isUploading());
        QVERIFY(s.isSignedIn());
        f.base.settle();
        // The time of the last backup is set only when the upload succeeded, which here is the row
        // with the empty text.
        QCOMPARE(f.settings->lastGoogleDriveBackupTime().isValid(), expected.isEmpty());
        if (setup == 3)
            QVERIFY(f.drive.apiRequests.isEmpty()); // nothing deleted for nothing
        // Six old files plus the new one; nothing was deleted because the list could not be read.
        if (setup == 4)
            QCOMPARE(f.drive.files.size(), 7);
    }

    void refreshesAnExpiredToken()
    {
        Fixture f;
        // One hour ahead less 7200 seconds is one hour ago, so the token is already out of date
        // when the service starts.
        const QByteArray stored = record(fullRecord(QStringLiteral("stale-token"), inOneHour().addSecs(-7200)));
        f.storeRecord(stored);
        f.drive.addFile(QStringLiteral("mervato_backup_20240101_1200.db"),
                        QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
        GoogleDriveService& s = f.make();
        // An expired token still counts as signed in, since the refresh token can replace it.
        QVERIFY(s.isSignedIn());

        QCOMPARE(QCoro::waitFor(s.listBackups()).files.size(), 1);
        QCOMPARE(f.drive.tokenRequests.size(), 1);
        const testsupport::FakeHttpRequest& refresh = f.drive.tokenRequests.first();
        QCOMPARE(refresh.form(QStringLiteral("grant_type")), QStringLiteral("refresh_token"));
        QCOMPARE(refresh.form(QStringLiteral("refresh_token")), QStringLiteral("refresh-1"));
        QCOMPARE(refresh.form(QStringLiteral("client_id")), kClientId);
        QCOMPARE(refresh.form(QStringLiteral("client_secret")), kClientSecret);
        QCOMPARE(f.drive.apiRequests.last().header("Authorization"), QByteArray("Bearer access-1"));

        // The new token is kept for later requests, in memory only.
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::nullopt);
        // Still one token request: the upload uses the token that the listing had fetched.
        QCOMPARE(f.drive.tokenRequests.size(), 1);
        // The record keeps the stale token, so a later start begins with it again and has to
        // refresh once more.
        QCOMPARE(f.storedRecord().value_or(QByteArray()), stored);
    }

    // The drive refuses the refresh, so listing, upload and download all fail for the same reason,
    // each behind its own prefix.
    void revokedRefreshTokenSurfacesAsError()
    {
        Fixture f;
        f.storeRecord(record(fullRecord(QStringLiteral("stale-token"), inOneHour().addSecs(-7200))));
        f.drive.refreshRefused = true;
        GoogleDriveService& s = f.make();
        const QString refused = QStringLiteral("HTTP 400: invalid_grant: Token has been expired or revoked.");
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()),
                 std::optional<QString>(GoogleDriveService::kUploadFailedPrefix + refused));
        // The file id need not exist on the drive, because the token is refused before any file is
        // asked for.
        QCOMPARE(QCoro::waitFor(f.backups().downloadFromDrive(QStringLiteral("file-1"))).text(),
                 GoogleDriveService::kDownloadFailedPrefix + refused);
        const DriveBackupListing listing = QCoro::waitFor(s.listBackups());
        QVERIFY(listing.files.isEmpty());
        QCOMPARE(listing.error, std::optional<QString>(GoogleDriveService::kListFailedPrefix + refused));
        QVERIFY(s.isSignedIn()); // the user decides to link again
    }

    // ---- listing -------------------------------------------------------------

    void listKeepsBackupsNewestFirst()
    {
        // Five files go in and two come out. The backups are added oldest first, so the order in
        // which they were added cannot pass for newest first.
        Fixture f;
        f.drive.addFile(QStringLiteral("mervato_backup_20240102_1200.db"),
                        QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC));
        f.drive.addFile(QStringLiteral("readme.md"), QDateTime(QDate(2024, 1, 5), QTime(12, 0), Qt::UTC));
        f.drive.addFile(QString(), QDateTime(QDate(2024, 1, 6), QTime(12, 0), Qt::UTC));
        f.drive.addFile(QStringLiteral("mervato_backup_20240104_1200.db"),
                        QDateTime(QDate(2024, 1, 4), QTime(12, 0), Qt::UTC));
        // The name looks like a backup and the date is the latest of all, so if files outside the
        // application-data folder were listed, this one would come first.
        f.drive.addFile(QStringLiteral("mervato_backup_elsewhere.db"),
                        QDateTime(QDate(2024, 1, 7), QTime(12, 0), Qt::UTC), {}, {QStringLiteral("root")});
        GoogleDriveService& s = f.linked();
        const QList<DriveBackupFile> listed = QCoro::waitFor(s.listBackups()).files;
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed.at(0).name, QStringLiteral("mervato_backup_20240104_1200.db"));
        QCOMPARE(listed.at(1).name, QStringLiteral("mervato_backup_20240102_1200.db"));
        QCOMPARE(listed.at(0).createdTime,
                 std::optional<QDateTime>(QDateTime(QDate(2024, 1, 4), QTime(12, 0), Qt::UTC)));
        QCOMPARE(listed.at(0).id, f.drive.fileNamed(QStringLiteral("mervato_backup_20240104_1200.db"))->id);
        const testsupport::FakeHttpRequest& request = f.drive.apiRequests.last();
        QCOMPARE(request.query(QStringLiteral("fields")), QStringLiteral("files(id, name, createdTime)"));
    }

    // The drive's answer tells a list, even an empty one, from no list at all.
    void listTellsAnErrorFromNoBackups_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("listed"); // backups listed
        QTest::addColumn<QString>("error"); // empty: listed
        const QString prefix = GoogleDriveService::kListFailedPrefix;
        QTest::newRow("backups") << "backups" << 1 << QString();
        QTest::newRow("no backups") << "none" << 0 << QString();
        QTest::newRow("a server error") << "500" << 0 << prefix + u"HTTP 500: backend error"_s;
        // The redirect is reported with its own status instead of being followed to the other
        // address.
        QTest::newRow("a redirect") << "302" << 0 << prefix + u"HTTP 302: رفض البرنامج إعادة التوجيه إلى عنوان آخر"_s;
        // The answer is valid JSON with status 200 and only lacks the list. Taking that for an
        // empty drive would hide the error from the user.
        QTest::newRow("an answer without a list")
            << "no list" << 0 << prefix + u"file list: the answer holds no list of files"_s;
        QTest::newRow("an answer that is no JSON")
            << "not json" << 0 << prefix + u"file list: the answer is not a JSON object"_s;
        QTest::newRow("no connection") << "closed" << 0 << GoogleDriveService::kListNetwork;
    }
    void listTellsAnErrorFromNoBackups()
    {
        QFETCH(QString, answer);
        QFETCH(int, listed);
        QFETCH(QString, error);
        Fixture f;
        if (answer == u"backups"_s)
            f.drive.addFile(u"mervato_backup_20240102_1200.db"_s, QDateTime(QDate(2024, 1, 2), QTime(12, 0), Qt::UTC));
        // The hook sees each request before the fake answers it. Returning nothing leaves the
        // answer to the fake, and the text is captured by value because the hook outlives this
        // statement.
        f.drive.intercept =
            [answer](const testsupport::FakeHttpRequest& r) -> std::optional<testsupport::FakeHttpResponse> {
            if (r.method != "GET" || r.path() != u"/drive/v3/files"_s)
                return std::nullopt;
            testsupport::FakeHttpResponse response;
            if (answer == u"500"_s) {
                response = testsupport::FakeHttpResponse::json(
                    500, QJsonObject{{u"error"_s, QJsonObject{{u"code"_s, 500}, {u"message"_s, u"backend error"_s}}}});
            } else if (answer == u"302"_s) {
                response.status = 302;
                response.headers << qMakePair(QByteArray("Location"), QByteArray("http://localhost:1/elsewhere"));
            } else if (answer == u"no list"_s) {
                response = testsupport::FakeHttpResponse::json(200, QJsonObject{{u"kind"_s, u"drive#fileList"_s}});
            } else if (answer == u"not json"_s) {
                response.status = 200;
                response.body = "<html>sign in</html>";
            } else if (answer == u"closed"_s) {
                response.drop = true;
            } else {
                // The rows "backups" and "none" end up here and get the fake's real list, so they
                // differ only in the file added above.
                return std::nullopt;
            }
            return response;
        };
        GoogleDriveService& s = f.linked();
        const DriveBackupListing listing = QCoro::waitFor(s.listBackups());
        QCOMPARE(listing.files.size(), listed);
        // No error reads as an empty text. That is what separates the row without backups from the
        // failed ones, all of which list zero files too.
        QCOMPARE(listing.error.value_or(QString()), error);
    }

    // ---- download --------------------------------------------------------------

    void downloadStreamsIntoTheTemporaryFile()
    {
        Fixture f;
        // 3145745 bytes: the 17 beyond three megabytes leave a short last piece at any round
        // buffer size, so a lost tail would show.
        QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        // The pattern starts 0, 138, 25 and repeats after 251 bytes. As 251 is an odd prime,
        // blocks of a power of two never line up with it, and swapped or repeated blocks would
        // show.
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char((i * 7919) % 251);
        const QString id = f.drive
                               .addFile(QStringLiteral("mervato_backup_20240101_1200.db"),
                                        QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC), content)
                               .id;
        // A file of the user's under the download's name beside the
        // database (or left by an earlier release) is not written over.
        const QString usersFile = QFileInfo(f.base.dbPath).dir().filePath(restore::downloadName(f.base.dbPath));
        QFile leftover(usersFile);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        // Larger than the download and filled with one byte, so any write into it shows in the
        // comparison below.
        leftover.write(QByteArray(4 * 1024 * 1024, 'x'));
        leftover.close();

        f.linked();
        const WriteResult<QString> downloadedTo = QCoro::waitFor(f.backups().downloadFromDrive(id));
        QVERIFY2(downloadedTo.isDone(), qPrintable(downloadedTo.text()));
        const QString result = downloadedTo.value();
        // The copy lies in a new work folder of the restore's beside the database.
        const QFileInfo copy(result);
        QCOMPARE(copy.fileName(), QStringLiteral("mervato.db.sqlite.gdrive_temp"));
        QVERIFY2(restore::isWorkFolder(copy.absolutePath()), qPrintable(result));
        // The folder holding the copy is the work folder, and that folder's parent has to be the
        // database's own.
        QCOMPARE(QFileInfo(copy.absolutePath()).absolutePath(), QFileInfo(f.base.dbPath).absolutePath());
        QFile users(usersFile);
        QVERIFY(users.open(QIODevice::ReadOnly));
        QVERIFY(users.readAll() == QByteArray(4 * 1024 * 1024, 'x'));
        QFile downloaded(result);
        QVERIFY(downloaded.open(QIODevice::ReadOnly));
        QCOMPARE(downloaded.size(), content.size());
        QVERIFY(downloaded.readAll() == content);
        // In the Drive API, alt=media asks for the file's content instead of its description.
        QCOMPARE(f.drive.apiRequests.last().query(QStringLiteral("alt")), QStringLiteral("media"));
    }

    void downloadFailures_data()
    {
        QTest::addColumn<int>("setup"); // 0 unlinked, 1 unknown file, 2 no connection
        QTest::addColumn<QString>("expected");
        QTest::newRow("no sign-in") << 0 << GoogleDriveService::kDownloadNoApi;
        QTest::newRow("file gone") << 1
                                   << GoogleDriveService::kDownloadFailedPrefix + "HTTP 404: File not found: gone-id.";
        QTest::newRow("no connection") << 2 << GoogleDriveService::kDownloadNetwork;
    }
    // Asks for the same id in each row, so only the state of the link and the connection differs.
    // The id itself appears in the "file gone" message.
    void downloadFailures()
    {
        QFETCH(int, setup);
        QFETCH(QString, expected);
        Fixture f;
        GoogleDriveService& s = setup == 0 ? f.make() : f.linked();
        BackupService& b = f.backups();
        if (setup == 2) {
            drive::DriveEndpoints e = f.drive.endpoints();
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            e.api = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
            closed.close();
            QCoro::waitFor(s.signOut());
            // Set before onInit(), so that the restored sign-in works with the closed port.
            s.setEndpoints(e);
            f.storeRecord(record(fullRecord(QStringLiteral("stored-token"), inOneHour())));
            s.onInit();
        }
        const WriteResult<QString> outcome = QCoro::waitFor(b.downloadFromDrive(QStringLiteral("gone-id")));
        QVERIFY(!outcome.isDone());
        const QString result = outcome.text();
        QCOMPARE(result, expected);
        QVERIFY(result.startsWith(QStringLiteral("فشل")));
        // A failed download must leave nothing behind beside the database.
        QCOMPARE(f.downloadsLeftBeside(), QStringList());
    }

    // ---- sign-out ----------------------------------------------------------------

    void signOutClearsEverything_data()
    {
        QTest::addColumn<bool>("removable");
        QTest::newRow("record removed") << true;
        QTest::newRow("record cannot be removed") << false;
    }
    // Fills each place a sign-in leaves traces in, signs out, and checks them one by one, once
    // with a protected store that will not give up its record.
    void signOutClearsEverything()
    {
        QFETCH(bool, removable);
        Fixture f;
        f.settings->setGoogleDriveEmail(QStringLiteral("owner@example.com"));
        f.settings->setLastGoogleDriveBackupTime(QDateTime(QDate(2024, 5, 1), QTime(10, 30)));
        // An old entry is left beside the protected record. It is no usable record, but the
        // protected one is preferred, so the service still starts signed in.
        f.base.store.write(GoogleDriveService::kCredentialsKey, QJsonValue(QStringLiteral("left behind")));
        auto secrets = std::make_unique<MemorySecretStore>();
        secrets->secrets.insert(GoogleDriveService::kCredentialsKey,
                                record(fullRecord(QStringLiteral("t"), inOneHour())));
        secrets->removable = removable;
        MemorySecretStore* memory = secrets.get();
        GoogleDriveService& s = f.make(true, std::move(secrets));
        QVERIFY(s.isSignedIn());
        QCOMPARE(s.userEmail(), QStringLiteral("owner@example.com"));

        if (!removable)
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Google Drive sign out: ")));
        QCoro::waitFor(s.signOut());
        QVERIFY(!s.isSignedIn());
        QVERIFY(s.userEmail().isEmpty());
        f.base.settle();
        QVERIFY(f.settings->googleDriveEmail().isEmpty());
        QVERIFY(!f.settings->lastGoogleDriveBackupTime().isValid());
        QCOMPARE(f.base.settingRow(QStringLiteral("googleDriveEmail")).toString(), QString());
        QCOMPARE(f.base.settingRow(QStringLiteral("lastGoogleDriveBackupTime")).toString(), QString());
        // If the protected record cannot be removed, the old key-value entry stays as well. The
        // signed-in state, the address and the backup time are cleared in both rows.
        QCOMPARE(memory->secrets.contains(GoogleDriveService::kCredentialsKey), !removable);
        QCOMPARE(f.base.store.contains(GoogleDriveService::kCredentialsKey), !removable);
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::optional<QString>(GoogleDriveService::kLinkFirst));
    }

    // ---- one account from unlinked to signed out ---------------------------------

    // An upload refused while unlinked, the listing once linked, an upload
    // that adds to it, and the sign-out, one after another on one service.
    void uploadListAndSignOutInTurn()
    {
        Fixture f;
        f.drive.addFile(QStringLiteral("mervato_backup_20240101_1200.db"),
                        QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC));
        f.make();
        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::optional(GoogleDriveService::kLinkFirst));

        GoogleDriveService& s = f.linked();
        const DriveBackupListing listed = QCoro::waitFor(s.listBackups());
        QCOMPARE(listed.error, std::nullopt);
        QCOMPARE(listed.files.size(), 1);
        QCOMPARE(listed.files.first().name, QStringLiteral("mervato_backup_20240101_1200.db"));

        QCOMPARE(QCoro::waitFor(f.backups().uploadToDrive()), std::nullopt);
        // Two backups are below the limit of five, so the upload adds one and deletes none.
        QCOMPARE(f.drive.files.size(), 2);

        QCoro::waitFor(s.signOut());
        QVERIFY(!s.isSignedIn());
    }

    // ---- messages ------------------------------------------------------------------

    void messagesFollowTheErrorWords_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("signIn");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("download");
        const QString cancelled = GoogleDriveService::kSignInCancelled;
        // This word means a cancellation for the sign-in only; upload and download treat it like
        // any other error text.
        QTest::newRow("access_denied") << "access_denied" << cancelled
                                       << GoogleDriveService::kUploadFailedPrefix + "access_denied"
                                       << GoogleDriveService::kDownloadFailedPrefix + "access_denied";
        // The text holds both a network word and a cancel word, in capitals and with one L. The
        // sign-in looks for the cancellation first and ignores case, while upload and download
        // report the network.
        QTest::newRow("cancel beats network")
            << "network_error: Operation CANCELED" << cancelled << GoogleDriveService::kUploadNetwork
            << GoogleDriveService::kDownloadNetwork;
        QTest::newRow("connection") << "Connection refused" << GoogleDriveService::kSignInNetwork
                                    << GoogleDriveService::kUploadNetwork << GoogleDriveService::kDownloadNetwork;
        QTest::newRow("SocketException") << "SocketException: reset" << GoogleDriveService::kSignInNetwork
                                         << GoogleDriveService::kUploadNetwork << GoogleDriveService::kDownloadNetwork;
        // A text with none of the known words is shown unchanged behind the prefix of its
        // operation.
        QTest::newRow("other") << "HTTP 500" << GoogleDriveService::kSignInFailedPrefix + "HTTP 500"
                               << GoogleDriveService::kUploadFailedPrefix + "HTTP 500"
                               << GoogleDriveService::kDownloadFailedPrefix + "HTTP 500";
    }
    void messagesFollowTheErrorWords()
    {
        QFETCH(QString, error);
        QFETCH(QString, signIn);
        QFETCH(QString, upload);
        QFETCH(QString, download);
        QCOMPARE(GoogleDriveService::signInMessage(error), signIn);
        QCOMPARE(GoogleDriveService::uploadMessage(error), upload);
        QCOMPARE(GoogleDriveService::downloadMessage(error), download);
        QVERIFY(GoogleDriveService::downloadMessage(error).startsWith(QStringLiteral("فشل")));
    }

    void backupNameUsesTwoDigitFields()
    {
        // The seconds are cut off, not rounded: 07:04:59 gives 0704. Month, day, hour and minute
        // are padded, so names sort by time.
        QCOMPARE(BackupService::backupFileName(QDateTime(QDate(2024, 3, 5), QTime(7, 4, 59))),
                 QStringLiteral("mervato_backup_20240305_0704.db"));
        QCOMPARE(BackupService::backupFileName(QDateTime(QDate(2024, 12, 31), QTime(23, 59))),
                 QStringLiteral("mervato_backup_20241231_2359.db"));
    }

    // ---- the secret store ------------------------------------------------------------

    void secretFilesAreTheUsersAlone()
    {
        const QString root = testsupport::freshDir(QStringLiteral("store"));
        const QString dir = QDir(root).filePath(QStringLiteral("secrets"));
        // A folder and a file left with loose permissions are tightened.
        QVERIFY(QDir().mkpath(dir));
        // This is mode 0755, which lets every user of the machine list the folder; the file below
        // starts as 0644, readable by all.
        QVERIFY(QFile::setPermissions(dir,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther));
        platform::FileSecretStore store(dir);
        const QString path = store.filePath(QStringLiteral("token"));
        QFile loose(path);
        QVERIFY(loose.open(QIODevice::WriteOnly));
        loose.write("old");
        loose.close();
        QVERIFY(QFile::setPermissions(
            path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

        // The length is given because of the zero byte in the middle: 6 + 1 + 5 = 12. Without it
        // the text would end after "secret". Reading back the same 12 bytes shows that the store
        // handles binary data.
        QVERIFY(store.write(QStringLiteral("token"), QByteArray("secret\0bytes", 12)));
        QCOMPARE(modeOf(dir), 0700);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(store.read(QStringLiteral("token")), std::optional<QByteArray>(QByteArray("secret\0bytes", 12)));
        QVERIFY(QDir(dir).entryList(QDir::Files | QDir::Hidden).size() == 1); // no temporary left

        // A fresh store makes its folder.
        platform::FileSecretStore fresh(QDir(root).filePath(QStringLiteral("new/secrets")));
        // Neither "new" nor "secrets" exists yet, so this write has to create both levels.
        QVERIFY(fresh.write(QStringLiteral("a"), "1"));
        QCOMPARE(modeOf(fresh.directory()), 0700);
        QCOMPARE(modeOf(fresh.filePath(QStringLiteral("a"))), 0600);

        QVERIFY(store.remove(QStringLiteral("token")));
        QVERIFY(!store.read(QStringLiteral("token")));
        // Removing something that is not there counts as success, so a caller may repeat a
        // removal.
        QVERIFY(store.remove(QStringLiteral("token"))); // nothing left to remove
        // Names that could leave the folder are refused.
        QVERIFY(!store.write(QStringLiteral("../escape"), "x"));
        QVERIFY(!store.write(QStringLiteral(".hidden"), "x"));
        // Looks where "../escape" would have landed, in case the write was reported as refused but
        // had been made.
        QVERIFY(!QFileInfo::exists(QDir(root).filePath(QStringLiteral("escape"))));
    }

    // Builds a service without handing it a secret store and inspects the one it chose for itself.
    void defaultSecretStoreLivesInTheApplicationData()
    {
        Fixture f;
        GoogleDriveService s;
        // No session bus in the tests: the user-only files, no secret service.
        auto* store = dynamic_cast<platform::SystemSecretStore*>(s.secretStore());
        // The cast gives null if the default store is of another kind, so it is checked before the
        // pointer is used.
        QVERIFY(store);
        QVERIFY(!store->usesKeychain());
        // The files lie under the home folder set up for the tests, so a run does not touch the
        // secrets of the user's own installation.
        QVERIFY(store->files().directory().startsWith(testsupport::homeDir()));
        QVERIFY(store->files().directory().endsWith(QStringLiteral("/secrets")));
    }
};

// The class with Q_OBJECT is defined in a source file, not a header, so the code that moc
// generates for it is included here, after the full definition.
MERVATO_TEST_MAIN(TestGoogleDriveService)
#include "tst_google_drive_service.moc"
