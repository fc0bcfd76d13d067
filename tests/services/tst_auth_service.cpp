/*
 * Drives AuthService through sign-in, password change, recovery, app lock and profile saving, and
 * checks what it leaves in two places: the rows of system_settings and the key-value store that
 * mirrors the password digest. A test usually seeds rows or store entries first and then calls
 * start(), because the service picks them up in init(). A second start() on the same fixture plays
 * a restart, where a new service meets what the previous one left. The service answers through
 * coroutines, so the tests block on them with QCoro::waitFor and read rows afterwards. Refusals
 * come back as message constants, and an empty optional means success.
 */
#include "fake_platform.h"
#include "service_fixture.h"
#include "services/auth/auth_service.h"
#include "services/settings/settings_service.h"
#include "unreadable_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {
// The build passes this value in, and the tests follow it. It has to differ from the passwords
// used here as wrong or as the shop's own, such as "9999", "0000", "hack", "5678" and "own-7391",
// or the refusals they expect would turn into sign-ins.
const QString kInitial = QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS);

// The order of the members matters: auth is declared last and is therefore destroyed first, while
// the verification object and the base's store, to which it was given raw pointers, still exist.
struct AuthFixture : testsupport::ServiceFixture {
    testsupport::FakeUserVerification verification;
    // Borrowed pointer: the registry took the unique_ptr in the constructor, so this must not be
    // deleted here.
    SettingsService* settings = nullptr;
    std::unique_ptr<AuthService> auth;

    AuthFixture()
    {
        // AuthService is not handed the settings service in its constructor, so the service is
        // registered, and its init() finished, before a test can call start(). The tests switch
        // the app lock on this same instance.
        settings = ServiceRegistry::instance().put(std::make_unique<SettingsService>(nullptr, &store));
        QCoro::waitFor(settings->init());
    }
    AuthService& start()
    {
        // The new service is built before the assignment deletes the old one, so for a moment both
        // exist. A reference returned by an earlier start() dangles from here on; after a restart
        // go through f.auth or the newly returned reference.
        auth = std::make_unique<AuthService>(nullptr, &store, &verification);
        QCoro::waitFor(auth->init());
        settle();
        return *auth;
    }
    QString login(const QString& pw)
    {
        // Turns the optional answer into plain text: no value (signed in) becomes an empty string,
        // and a refusal gives its message. That is why the tests write a successful sign-in as a
        // comparison with QString().
        const auto r = QCoro::waitFor(auth->login(pw));
        return r ? *r : QString();
    }
};
} // namespace

// Qt Test runs the private slots one by one; a slot whose name ends in _data only fills the table
// for the slot without that ending, which then runs once per row. The class has no fields, so what
// a test sets up lives in its own local fixture.
class TestAuthService : public QObject {
    Q_OBJECT

private slots:
    void digests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("legacy");
        // SHA-256 of the bare text: known values.
        QTest::newRow("empty") << ""
                               << "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
        // The expected text is a literal and not computed, so a change of algorithm or of text
        // encoding shows here: hashing "abc" as UTF-16 instead of three single bytes would give
        // another digest, and old rows would stop matching.
        QTest::newRow("abc") << "abc"
                             << "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    }
    void digests()
    {
        QFETCH(QString, text);
        QFETCH(QString, legacy);
        QCOMPARE(AuthService::legacyDigest(text), legacy);
        const QString salted = AuthService::saltedDigest(text);
        // 64 characters are 32 bytes written as two hex digits each. Legacy and salted digests
        // share this shape, so a stored row does not show which of the two it is; only comparing
        // it with both digests of a typed password does.
        QCOMPARE(salted.size(), 64);
        QVERIFY(salted != legacy);
        // Lower case is part of the format: a digest in capitals counts as no digest when the rows
        // are read at a start.
        QCOMPARE(salted, salted.toLower());
        // Salt, colon, text: the same text always gives the same digest.
        QCOMPARE(AuthService::saltedDigest(text), salted);
    }

    void firstStartStoresInitialPassword()
    {
        AuthFixture f;
        AuthService& a = f.start();
        // The first password is stored only as its salted digest, in the row and in the mirror,
        // and storing it does not sign anyone in.
        const QString digest = AuthService::saltedDigest(kInitial);
        QCOMPARE(f.settingRow(QStringLiteral("local_password_hash")).toString(), digest);
        QCOMPARE(f.store.readString(QStringLiteral("local_password_hash")), digest);
        QCOMPARE(a.isLoggedIn(), false);
        QCOMPARE(a.companyProfile().size(), 10);
        // The ten profile entries above are defaults held in memory. A start without a profile row
        // does not write them to the table, so the row stays missing until a profile is saved.
        QVERIFY(!f.settingRow(QStringLiteral("company_profile")).isValid());
        QCOMPARE(f.login(QStringLiteral("9999")), AuthService::kWrongPassword);
        QCOMPARE(f.login(kInitial), QString());
        QVERIFY(a.isLoggedIn());
        // The state is stored as the text "true", the same text other tests put into this row to
        // play a shop that was left signed in.
        QCOMPARE(f.settingRow(QStringLiteral("is_logged_in")).toString(), QStringLiteral("true"));
    }

    void signedInStateSurvivesRestart()
    {
        AuthFixture f;
        f.start();
        QCOMPARE(f.login(kInitial), QString());
        f.start();
        QVERIFY(f.auth->isLoggedIn());
        f.auth->logout();
        // The sign-out has to reach the row before the next service reads it, so settle() stands
        // between logout() and the restart.
        f.settle();
        QVERIFY(!f.auth->isLoggedIn());
        f.start();
        QVERIFY(!f.auth->isLoggedIn());
    }

    void legacyDigestIsRehashed()
    {
        AuthFixture f;
        // An unsalted digest cannot be turned into a salted one without the plain password, so the
        // start leaves it as it is and the sign-in, which has the typed text, replaces it. Here
        // "old-pass" matches the legacy digest and the salted digest of the same text is then
        // stored.
        f.setRow(QStringLiteral("local_password_hash"), AuthService::legacyDigest(QStringLiteral("old-pass")));
        f.start();
        // Before the first sign-in, a change does not accept the legacy digest.
        const auto refused =
            QCoro::waitFor(f.auth->changePassword(QStringLiteral("old-pass"), QStringLiteral("newpass")));
        // value_or makes an accepted change an empty string, so a change that wrongly went through
        // fails this comparison.
        QCOMPARE(refused.value_or(QString()), AuthService::kWrongCurrentPassword);
        QCOMPARE(f.login(QStringLiteral("old-pass")), QString());
        const QString salted = AuthService::saltedDigest(QStringLiteral("old-pass"));
        QCOMPARE(f.settingRow(QStringLiteral("local_password_hash")).toString(), salted);
        QCOMPARE(f.store.readString(QStringLiteral("local_password_hash")), salted);
    }

    void rowDecidesOverEditedMirror()
    {
        AuthFixture f;
        // The start comes before the edit on purpose: a start with a usable row copies its digest
        // to the mirror and would wipe out the edit before the sign-in could meet it.
        f.start();
        // Someone writes their own digest into the key-value file.
        f.store.write(QStringLiteral("local_password_hash"),
                      QJsonValue(AuthService::saltedDigest(QStringLiteral("hack"))));
        QCOMPARE(f.login(QStringLiteral("hack")), AuthService::kWrongPassword);
        QCOMPARE(f.login(kInitial), QString());
        // After the right password has signed in, the mirror holds the row's digest again and the
        // edited one is gone.
        QCOMPARE(f.store.readString(QStringLiteral("local_password_hash")), AuthService::saltedDigest(kInitial));
    }

    // Every way the password's row, the older installation's mirror and
    // the profile's row can be found at a start (a row of 64 characters
    // that are not all lower-case hex digits, a digest in capitals or 64 ×
    // "X", is no digest, however long). The shop's own password signs in
    // wherever a digest of it is stored (at this start and the next); a
    // row that is no digest never replaces a good mirror; a row already in
    // the file is never written over from the store; with no digest
    // anywhere (and no security question) the sign-in says so and the
    // first password is the way in.
    void passwordRowsAtStart_data()
    {
        QTest::addColumn<QString>("row"); // missing, empty, garbage, capitals, 64 X, legacy, salted
        QTest::addColumn<QString>("mirror"); // none, good, garbage
        QTest::addColumn<bool>("profileRow");
        // 7 row states × 3 mirror states × 2 profile states give 42 cases, each with its own
        // fixture.
        for (const char* row : {"missing", "empty", "garbage", "capitals", "64 X", "legacy", "salted"})
            for (const char* mirror : {"none", "good", "garbage"})
                for (const bool profile : {false, true})
                    QTest::addRow("row %s, mirror %s, profile row %s", row, mirror, profile ? "present" : "missing")
                        << QString::fromLatin1(row) << QString::fromLatin1(mirror) << profile;
    }
    void passwordRowsAtStart()
    {
        QFETCH(QString, row);
        QFETCH(QString, mirror);
        QFETCH(bool, profileRow);
        // Must differ from kInitial, so that a successful sign-in tells which of the two digests
        // the service used.
        const QString own = QStringLiteral("own-7391");
        const QString hashKey = QStringLiteral("local_password_hash");
        const QString profileKey = QStringLiteral("company_profile");
        const QString garbage = QStringLiteral("not a digest: كلمة");
        const QString ownProfile = QStringLiteral(R"({"shop_name":"محل الملف"})");
        AuthFixture f;

        // No value means that no row is written at all, while "empty" writes a row without text.
        // The two lead to different starts: a missing row may be filled from a good mirror, an
        // empty one is kept.
        std::optional<QString> rowText;
        if (row == QLatin1String("empty"))
            rowText = QString();
        else if (row == QLatin1String("garbage"))
            rowText = garbage;
        else if (row == QLatin1String("capitals"))
            rowText = AuthService::saltedDigest(own).toUpper();
        else if (row == QLatin1String("64 X"))
            rowText = QString(64, QLatin1Char('X'));
        else if (row == QLatin1String("legacy"))
            rowText = AuthService::legacyDigest(own);
        else if (row == QLatin1String("salted"))
            rowText = AuthService::saltedDigest(own);
        if (rowText)
            f.setRow(hashKey, *rowText);
        // For "none" this is an empty string, which is also what the store is expected to read
        // back for a key that was not written, so the mirror check further down needs no extra
        // case.
        const QString mirrorText = mirror == QLatin1String("good") ? AuthService::saltedDigest(own)
            : mirror == QLatin1String("garbage")                   ? garbage
                                                                   : QString();
        if (mirror != QLatin1String("none")) {
            f.store.write(hashKey, QJsonValue(mirrorText));
            // The older installation kept its profile beside its digest.
            f.store.write(profileKey, QJsonValue(QJsonObject{{QStringLiteral("shop_name"), QStringLiteral("قديم")}}));
        }
        if (profileRow)
            f.setRow(profileKey, ownProfile);
        // The stored state claims a signed-in shop in all cases, so where the start comes up
        // signed out, it is because no password could be checked.
        f.setRow(QStringLiteral("is_logged_in"), QStringLiteral("true"));

        // The flags sort the cases. Row "garbage" with mirror "good" is usable but not copied: the
        // password signs in, yet the start leaves the row alone. Row "missing" with mirror
        // "garbage" is neither usable nor a new shop, so no first password is stored. Row
        // "missing" with mirror "none" is the new shop.
        const bool rowUsable = row == QLatin1String("legacy") || row == QLatin1String("salted");
        const bool usable = rowUsable || mirror == QLatin1String("good");
        const bool newShop = row == QLatin1String("missing") && mirror == QLatin1String("none");
        const bool copied = row == QLatin1String("missing") && mirror == QLatin1String("good");

        AuthService& a = f.start();
        // Nothing of the file is lost at the start.
        const QVariant hashRow = f.settingRow(hashKey);
        // The last branch is a missing row beside a garbage mirror: the start leaves the row
        // missing and does not store the first password's digest there.
        if (rowText)
            QCOMPARE(hashRow.toString(), *rowText);
        else if (copied)
            QCOMPARE(hashRow.toString(), mirrorText);
        else if (newShop)
            QCOMPARE(hashRow.toString(), AuthService::saltedDigest(kInitial));
        else
            QVERIFY(hashRow.isNull());
        // The older profile comes over only together with its digest. With row "garbage" and
        // mirror "good" the store holds a profile too, but the profile row stays missing.
        if (profileRow)
            QCOMPARE(f.settingRow(profileKey).toString(), ownProfile);
        else if (copied)
            QCOMPARE(a.companyProfile().value(QStringLiteral("shop_name")).toString(), QStringLiteral("قديم"));
        else
            QVERIFY(f.settingRow(profileKey).isNull());
        // The mirror holds the row's digest, or is left as it was.
        const QString mirrored = f.store.readString(hashKey);
        // A legacy row is mirrored just as it is, unsalted; it becomes salted at the sign-in and
        // not at the start.
        if (rowUsable)
            QCOMPARE(mirrored, *rowText);
        else if (newShop)
            QCOMPARE(mirrored, AuthService::saltedDigest(kInitial));
        else
            QCOMPARE(mirrored, mirrorText);
        // Signed in only where a password can be checked.
        QCOMPARE(a.isLoggedIn(), usable || newShop);

        // This start.
        if (usable) {
            // The wrong password goes first: had it been accepted, it would show before the
            // sign-in with the shop's own password rewrites the row and the mirror.
            QCOMPARE(f.login(kInitial), AuthService::kWrongPassword);
            QCOMPARE(f.login(own), QString());
        } else if (newShop) {
            QCOMPARE(f.login(kInitial), QString());
        } else {
            // No digest anywhere: said so, and the first password is the way in.
            QCOMPARE(f.login(own), AuthService::kNoUsablePasswordNoQuestion.arg(kInitial));
            QVERIFY(!a.isLoggedIn());
            // Compares the whole QVariant and not its text, so a refused sign-in must leave a
            // missing row missing and not turn it into an empty one.
            QCOMPARE(f.settingRow(hashKey), hashRow);
            QCOMPARE(f.login(kInitial), QString());
        }
        QVERIFY(a.isLoggedIn());
        // The row and the mirror hold the password that signed in, salted.
        const QString password = usable ? own : kInitial;
        // A sign-in repairs whatever was stored. Row "capitals" with mirror "good" signs in
        // through the mirror, and the row then holds the lower-case salted digest; with no digest
        // anywhere it holds that of the first password.
        QCOMPARE(f.settingRow(hashKey).toString(), AuthService::saltedDigest(password));
        QCOMPARE(f.store.readString(hashKey), AuthService::saltedDigest(password));
        if (profileRow)
            QCOMPARE(f.settingRow(profileKey).toString(), ownProfile);

        // The next start: signed in, the same password.
        f.start();
        // The reference a belongs to the service this restart destroyed, so the rest of the test
        // uses f.auth.
        QVERIFY(f.auth->isLoggedIn());
        // The password that did not sign in before is still refused: the first one where the shop
        // had its own, and "own-7391" where the first one was the way in.
        QCOMPARE(f.login(usable ? kInitial : own), AuthService::kWrongPassword);
        QCOMPARE(f.login(password), QString());
        if (profileRow)
            QCOMPARE(f.settingRow(profileKey).toString(), ownProfile);
    }

    // No digest anywhere, a security question set: the sign-in says so and
    // the recovery sets a new password, which signs in.
    void noUsablePasswordLeadsToTheRecovery()
    {
        AuthFixture f;
        f.setRow(QStringLiteral("local_password_hash"), QString());
        f.store.write(QStringLiteral("local_password_hash"), QJsonValue(QStringLiteral("garbage")));
        f.start();
        // The question has to be set before the sign-in below, because whether there is one
        // decides the answer: with a question, the first password is refused and the message leads
        // to recovery; without one, the first password is let in.
        QCoro::waitFor(f.auth->setSecurityQuestion(QStringLiteral("المدينة؟"), QStringLiteral("cairo")));
        QCOMPARE(f.login(kInitial), AuthService::kNoUsablePassword);
        QVERIFY(!f.auth->isLoggedIn());
        // An optional without a value is success, hence the negation. The answer was set as
        // "cairo" and given as "Cairo", so letter case does not count.
        QVERIFY(!QCoro::waitFor(f.auth->resetPasswordWithAnswer(QStringLiteral("Cairo"), QStringLiteral("new-pass"))));
        QCOMPARE(f.login(QStringLiteral("new-pass")), QString());
    }

    void changePasswordCases_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong current") << "0000"
                                       << "abcd" << AuthService::kWrongCurrentPassword;
        // Together with the "ok" row this fixes the shortest length: "abc" with 3 characters is
        // refused and "abcd" with 4 is taken. The current password is right in both, so length
        // alone decides.
        QTest::newRow("too short") << kInitial << "abc" << AuthService::kTooShort;
        QTest::newRow("ok") << kInitial << "abcd" << QString();
    }
    void changePasswordCases()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, message);
        AuthFixture f;
        f.start();
        const auto r = QCoro::waitFor(f.auth->changePassword(current, next));
        QCOMPARE(r.value_or(QString()), message);
        // A refused change must leave the first password's digest in the row; an empty message
        // means the new one has replaced it.
        const QString expected = AuthService::saltedDigest(message.isEmpty() ? next : kInitial);
        QCOMPARE(f.settingRow(QStringLiteral("local_password_hash")).toString(), expected);
    }

    void newPasswordBlankEdges_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Five characters, and four without the blank, so length cannot be the reason for the
        // refusal. A blank inside, as in "ab cd", is allowed.
        QTest::newRow("leading blank") << " abcd" << AuthService::kBlankEdges;
        QTest::newRow("trailing blank") << "abcd " << AuthService::kBlankEdges;
        QTest::newRow("inner blank ok") << "ab cd" << QString();
        QTest::newRow("short") << "abc" << AuthService::kTooShort;
    }
    void newPasswordBlankEdges()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        QCOMPARE(AuthService::checkNewPassword(password).value_or(QString()), message);
    }

    void recovery()
    {
        AuthFixture f;
        f.start();
        auto reset = [&](const QString& answer, const QString& next) {
            return QCoro::waitFor(f.auth->resetPasswordWithAnswer(answer, next)).value_or(QString());
        };
        // Without a stored question no answer can be right, and the message says that no question
        // is set, not that the answer was wrong.
        QCOMPARE(reset(QStringLiteral("anything"), QStringLiteral("abcd")), AuthService::kNoQuestion);
        QCoro::waitFor(f.auth->setSecurityQuestion(QStringLiteral("مدينة الميلاد؟"), QStringLiteral("cairo")));
        QCOMPARE(QCoro::waitFor(f.auth->getSecurityQuestion()).value_or(QString()), QStringLiteral("مدينة الميلاد؟"));
        QCOMPARE(reset(QStringLiteral("giza"), QStringLiteral("abcd")), AuthService::kWrongAnswer);
        // Blanks around the answer and its letter case are ignored, so "  CAIRO " matches "cairo".
        // The refusal is now about the new password's length, and the row still holds the old
        // digest.
        QCOMPARE(reset(QStringLiteral("  CAIRO "), QStringLiteral("abc")), AuthService::kTooShort);
        QCOMPARE(f.settingRow(QStringLiteral("local_password_hash")).toString(), AuthService::saltedDigest(kInitial));
        QCOMPARE(reset(QStringLiteral("  CAIRO "), QStringLiteral("abcd")), QString());
        QVERIFY(!f.auth->isLoggedIn()); // recovery does not sign in
        QCOMPARE(f.login(QStringLiteral("abcd")), QString());
    }

    void userVerificationFailsClosed_data()
    {
        QTest::addColumn<bool>("lockOn");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("signedIn");
        using R = platform::UserVerification::Result;
        // Each refused row has one reason. In the first two the prompt would answer Verified, so
        // if the service asked in spite of the lock being off or the prompt not being available,
        // it would sign in and the test would fail.
        QTest::newRow("lock off: no prompt") << false << true << int(R::Verified) << false;
        QTest::newRow("not available") << true << false << int(R::Verified) << false;
        QTest::newRow("failed") << true << true << int(R::Failed) << false;
        QTest::newRow("cancelled") << true << true << int(R::Cancelled) << false;
        QTest::newRow("verified") << true << true << int(R::Verified) << true;
    }
    void userVerificationFailsClosed()
    {
        QFETCH(bool, lockOn);
        QFETCH(bool, available);
        QFETCH(int, result);
        QFETCH(bool, signedIn);
        AuthFixture f;
        f.start();
        f.settings->toggleAppLock(lockOn);
        f.verification.available = available;
        f.verification.next = platform::UserVerification::Result(result);
        QCOMPARE(QCoro::waitFor(f.auth->authenticateWithBiometrics()), signedIn);
        QCOMPARE(f.auth->isLoggedIn(), signedIn);
        // With the lock off or no verification available the prompt must not even be shown; a
        // false result alone would not prove that.
        if (!lockOn || !available)
            QCOMPARE(f.verification.calls, 0);
        f.settle();
    }

    void appLockTwoSecondRule_data()
    {
        QTest::addColumn<int>("msSinceUnlock");
        QTest::addColumn<bool>("locks");
        // The limit belongs to the locking side: 1900 ms after an unlock does not lock, exactly
        // 2000 ms does. The value -1 means that no unlock is recorded in the test.
        QTest::newRow("1.9 s") << 1900 << false;
        QTest::newRow("2.0 s") << 2000 << true;
        QTest::newRow("never unlocked") << -1 << true;
    }
    void appLockTwoSecondRule()
    {
        QFETCH(int, msSinceUnlock);
        QFETCH(bool, locks);
        AuthFixture f;
        f.start();
        f.settings->toggleAppLock(true);
        // The lock needs someone signed in. Signing in does not count as an unlock: in the "never
        // unlocked" row the lock is requested right after this call.
        QCOMPARE(f.login(kInitial), QString());
        QDateTime clock = QDateTime::currentDateTime();
        // The lambda holds clock by reference, so moving the local variable moves the service's
        // time and the test does not have to wait two real seconds.
        f.auth->setClock([&clock] { return clock; });
        if (msSinceUnlock >= 0) {
            f.auth->lockPageClosed(); // an unlock now
            clock = clock.addMSecs(msSinceUnlock);
        }
        QSignalSpy spy(f.auth.get(), &AuthService::lockRequested);
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(spy.count(), locks ? 1 : 0);
        // While the page shows, no second one.
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(spy.count(), locks ? 1 : 0);
        f.settle();
    }

    void noLockWhenSignedOutOrLockOff()
    {
        AuthFixture f;
        f.start();
        QSignalSpy spy(f.auth.get(), &AuthService::lockRequested);
        f.settings->toggleAppLock(true);
        // Each step takes away a condition for locking: first nobody is signed in, then the app
        // lock is off, and last the application becomes inactive instead of active. One count at
        // the end covers all three.
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive); // signed out
        QCOMPARE(f.login(kInitial), QString());
        f.settings->toggleAppLock(false);
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive); // lock off
        f.auth->didChangeAppLifecycleState(Qt::ApplicationInactive);
        QCOMPARE(spy.count(), 0);
        f.settle();
    }

    void logoIsRecoveredFromStoredCopy()
    {
        AuthFixture f;
        const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");
        QVariantMap profile = AuthService::initialProfile();
        profile.insert(QStringLiteral("shop_name"), QStringLiteral("متجر النور"));
        // The stored path leads to no file while the profile still carries the logo's bytes as
        // base64, which is the case where the start writes them to a new file.
        profile.insert(QStringLiteral("logo_path"), QStringLiteral("/nonexistent/logo.png"));
        profile.insert(QStringLiteral("logo_base64"), QString::fromLatin1(png.toBase64()));
        f.setRow(QStringLiteral("company_profile"),
                 QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(profile)).toJson(QJsonDocument::Compact)));
        f.start();
        const QString path = f.auth->companyProfile().value(QStringLiteral("logo_path")).toString();
        QVERIFY2(QFileInfo(path).fileName().startsWith(QLatin1String("recovered_logo_")), qPrintable(path));
        QVERIFY(path.endsWith(QLatin1String(".png")));
        // The recovered file lies directly in the documents folder, not in a folder below it.
        QCOMPARE(QFileInfo(path).absolutePath(),
                 QFileInfo(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absoluteFilePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), png);
        // The new path is saved to the row too, not just held in memory, so a later start finds
        // the recovered file.
        QVERIFY(f.settingRow(QStringLiteral("company_profile")).toString().contains(QFileInfo(path).fileName()));
    }

    void brokenProfileRowIsLoggedAndKept()
    {
        AuthFixture f;
        f.setRow(QStringLiteral("company_profile"), QStringLiteral("{not json"));
        // Must come before start(). Qt Test also fails the test if the announced message does not
        // arrive, so this line checks the logging and does not only silence it.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error loading profile: ")));
        f.start();
        // An unreadable row gives an empty profile, unlike a missing row, which gives the ten
        // initial entries.
        QVERIFY(f.auth->companyProfile().isEmpty());
    }

    void updateProfileLogoRules()
    {
        AuthFixture f;
        f.start();
        const QString logo = QDir(f.dir).filePath(QStringLiteral("logo.png"));
        QFile file(logo);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("first");
        file.close();
        auto update = [&](QVariantMap changes) {
            return QCoro::waitFor(f.auth->updateProfile(changes)).value_or(QString());
        };
        // A new logo path makes the service read the file and keep its bytes as base64 beside the
        // path, which is what a later start can recover the logo from.
        QCOMPARE(update({{QStringLiteral("logo_path"), logo}, {QStringLiteral("shop_name"), QStringLiteral("المتجر")}}),
                 QString());
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("logo_base64")).toString(),
                 QString::fromLatin1(QByteArray("first").toBase64()));
        // Same path again: the stored copy is left as it was.
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file now holds other bytes under the same path. The service reads a logo when the
        // path changes, so the copy must still be that of "first".
        file.write("second");
        file.close();
        QCOMPARE(update({{QStringLiteral("logo_path"), logo}}), QString());
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("logo_base64")).toString(),
                 QString::fromLatin1(QByteArray("first").toBase64()));
        // An empty path removes the logo, and the stored copy goes with it.
        QCOMPARE(update({{QStringLiteral("logo_path"), QString()}}), QString());
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("logo_base64")).toString(), QString());
        // A path that is a number and not text is refused with a message.
        QCOMPARE(update({{QStringLiteral("logo_path"), 42}}).isEmpty(), false);
        const QJsonObject stored =
            QJsonDocument::fromJson(f.settingRow(QStringLiteral("company_profile")).toString().toUtf8()).object();
        // The name was given only in the first update. It is still there because the later updates
        // merged their own keys into the profile instead of replacing it.
        QCOMPARE(stored.value(QStringLiteral("shop_name")).toString(), QStringLiteral("المتجر"));
        // The row is the profile as compact JSON, characters outside ASCII as they are.
        QCOMPARE(
            f.settingRow(QStringLiteral("company_profile")).toString(),
            QString::fromUtf8(
                QJsonDocument(QJsonObject::fromVariantMap(f.auth->companyProfile())).toJson(QJsonDocument::Compact)));
    }

    // A new logo that cannot be read when the profile is saved (its read
    // fails, or the program may not read it) is said in Arabic; the profile
    // and its row stay as they were.
    void aLogoThatCannotBeReadIsNotSaved_data()
    {
        QTest::addColumn<bool>("readFails"); // else: the program may not read it
        QTest::newRow("a file whose read fails") << true;
        QTest::newRow("a file the program may not read") << false;
    }
    void aLogoThatCannotBeReadIsNotSaved()
    {
        QFETCH(bool, readFails);
        AuthFixture f;
        f.start();
        const QString first = QDir(f.dir).filePath(QStringLiteral("first.png"));
        QVERIFY(QImage(4, 4, QImage::Format_RGB32).save(first, "PNG"));
        // A readable logo is saved first, so there is a path and a stored copy that the refused
        // save could damage.
        QVERIFY(!QCoro::waitFor(f.auth->updateProfile({{QStringLiteral("logo_path"), first}})));
        const QVariantMap profile = f.auth->companyProfile();
        const QString row = f.settingRow(QStringLiteral("company_profile")).toString();

        QString logo = testsupport::fileWhoseReadFails();
        QTemporaryDir open; // a folder anyone may look into: only the file refuses
        std::optional<testsupport::AsAnOrdinaryUser> owner;
        if (!readFails) {
            // QTemporaryDir makes a folder that only its owner may enter. Other users get read and
            // enter rights here; otherwise the folder would refuse them before the file could.
            QVERIFY(QFile::setPermissions(open.path(),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                              | QFile::ExeOther));
            logo = open.filePath(QStringLiteral("logo.png"));
            QVERIFY(QFile::copy(first, logo));
            QVERIFY(testsupport::refuseEveryone(logo));
            // File permissions do not hold back a superuser, so the save runs as an ordinary user.
            // The object is declared after f and open, so if QSKIP leaves the test it ends before
            // they are torn down.
            owner.emplace();
            if (!owner->made())
                QSKIP("this machine cannot run the save as an ordinary user");
        }
        // The name travels with the unreadable logo to show that the save is refused as a whole:
        // the new name must not reach the profile either.
        const std::optional<QString> said = QCoro::waitFor(
            f.auth->updateProfile({{QStringLiteral("logo_path"), logo}, {QStringLiteral("shop_name"), u"جديد"_s}}));
        // Ends the ordinary user's part before the results are read, so the checks run under the
        // test's own rights again.
        owner.reset();

        QCOMPARE(said, std::optional<QString>(AuthService::kLogoUnreadable));
        QCOMPARE(f.auth->companyProfile(), profile);
        QCOMPARE(f.settingRow(QStringLiteral("company_profile")).toString(), row);
    }

    // Saves of the profile take turns: one started while another still
    // reads its new logo merges into what that one stored, and both
    // changes reach the row.
    void profileSavesTakeTurns()
    {
        AuthFixture f;
        f.start();
        const QString logo = QDir(f.dir).filePath(QStringLiteral("large.png"));
        {
            // A logo of 4 MB, so that its read is still going when the next save starts.
            QImage image(16, 16, QImage::Format_RGB32);
            image.fill(Qt::green);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
            // A real PNG of 16 × 16 pixels comes first and zero bytes fill it up to 4,194,304
            // bytes, so the file still begins as an image but takes longer to read.
            bytes.resize(4 * 1024 * 1024, '\0');
            QFile file(logo);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
        // A QCoro task starts running when it is called and not when it is waited for. Keeping
        // both tasks and waiting only afterwards lets the second save begin while the first is
        // under way.
        QCoro::Task<std::optional<QString>> withLogo = f.auth->updateProfile(
            {{QStringLiteral("logo_path"), logo}, {QStringLiteral("shop_name"), QStringLiteral("بقالة النور")}});
        // Had this save merged into the profile as it was before the first one finished, the later
        // write would drop either the footer or the name and logo.
        QCoro::Task<std::optional<QString>> footer =
            f.auth->updateProfile({{QStringLiteral("thermal_footer"), QStringLiteral("شكراً لزيارتكم")}});
        QCOMPARE(QCoro::waitFor(std::move(withLogo)), std::nullopt);
        QCOMPARE(QCoro::waitFor(std::move(footer)), std::nullopt);

        const QVariantMap stored =
            QJsonDocument::fromJson(f.settingRow(QStringLiteral("company_profile")).toString().toUtf8())
                .object()
                .toVariantMap();
        // The row and the profile in memory must agree, so the same four checks run on both.
        for (const QVariantMap& profile : {stored, f.auth->companyProfile()}) {
            QCOMPARE(profile.value(QStringLiteral("shop_name")).toString(), QStringLiteral("بقالة النور"));
            QCOMPARE(profile.value(QStringLiteral("thermal_footer")).toString(), QStringLiteral("شكراً لزيارتكم"));
            QCOMPARE(profile.value(QStringLiteral("logo_path")).toString(), logo);
            QCOMPARE(profile.value(QStringLiteral("logo_base64")).toString(),
                     QString::fromLatin1(testsupport::fileBytes(logo).toBase64()));
        }
    }

    // What stands in when the start could not read the rows: signed out
    // (the sign-in asks), following the window's coming back as a started
    // service does (the app lock once signed in), and never saving the
    // profile it did not read over the stored one.
    void aStartThatCouldNotReadStaysSafe()
    {
        AuthFixture f;
        const QString stored = R"({"shop_name":"محلي","logo_base64":"AAAA"})";
        f.setRow(QStringLiteral("local_password_hash"), AuthService::saltedDigest(kInitial));
        f.setRow(QStringLiteral("company_profile"), stored);
        f.setRow(QStringLiteral("is_logged_in"), QStringLiteral("true"));
        // Built by hand because f.start() would call init(), which reads the rows; startUnread()
        // takes its place here. The rows are good, so what the service does not know comes from
        // not having read them.
        f.auth = std::make_unique<AuthService>(nullptr, &f.store, &f.verification);
        f.auth->startUnread();
        QVERIFY(!f.auth->isLoggedIn());
        // Refused altogether: merging the new name into an unread profile would write a row
        // without the stored logo.
        QCOMPARE(QCoro::waitFor(f.auth->updateProfile({{QStringLiteral("shop_name"), QStringLiteral("جديد")}})),
                 std::optional<QString>(AuthService::kProfileUnread));
        QCOMPARE(f.settingRow(QStringLiteral("company_profile")).toString(), stored);

        // The password can still be checked against its stored digest, so a start that read
        // nothing does not shut the owner out.
        QCOMPARE(f.login(kInitial), QString());
        f.settings->toggleAppLock(true);
        QSignalSpy locks(f.auth.get(), &AuthService::lockRequested);
        // Sends the application's own signal instead of calling didChangeAppLifecycleState(), so
        // the test also proves that the service is connected to it after startUnread().
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(locks.count(), 1);
        f.settle();
    }

    // A shop's file that takes no writes (read-only): the start still reads
    // the signed-in state and the profile, and stores nothing.
    void aStartOnAFileThatTakesNoWrites()
    {
        AuthFixture f;
        f.setRow(QStringLiteral("is_logged_in"), QStringLiteral("true"));
        f.setRow(QStringLiteral("company_profile"), QStringLiteral(R"({"shop_name":"محلي"})"));
        // The rows are written before the triggers exist, since afterwards inserts and updates on
        // the table are aborted. Reading is not affected, which makes the table behave like a
        // read-only one.
        for (const char* change : {"INSERT", "UPDATE"})
            f.exec(QStringLiteral("CREATE TRIGGER no_%1 BEFORE %1 ON system_settings "
                                  "BEGIN SELECT RAISE(ABORT, 'the file takes no writes'); END")
                       .arg(QLatin1String(change)));
        AuthService& a = f.start();
        QVERIFY(a.isLoggedIn());
        QCOMPARE(a.companyProfile().value(QStringLiteral("shop_name")).toString(), QStringLiteral("محلي"));
        // With no row and an empty mirror this would be a new shop that gets the first password's
        // digest, but the insert fails and the row stays missing.
        QVERIFY(f.settingRow(QStringLiteral("local_password_hash")).isNull());
        // No first password was stored: none is mirrored either.
        QCOMPARE(f.store.readString(QStringLiteral("local_password_hash")), QString());
    }

    void olderInstallationIsCopied()
    {
        AuthFixture f;
        const QString digest = AuthService::saltedDigest(QStringLiteral("5678"));
        // Only the store is filled and the table has no rows, which is how an older installation
        // looks at its first start.
        f.store.write(QStringLiteral("local_password_hash"), QJsonValue(digest));
        f.store.write(QStringLiteral("company_profile"),
                      QJsonValue(QJsonObject{{QStringLiteral("shop_name"), QStringLiteral("قديم")}}));
        f.start();
        QCOMPARE(f.settingRow(QStringLiteral("local_password_hash")).toString(), digest);
        QCOMPARE(f.auth->companyProfile().value(QStringLiteral("shop_name")).toString(), QStringLiteral("قديم"));
        QCOMPARE(f.login(QStringLiteral("5678")), QString());
    }

    // The shop's file refuses one of the older installation's rows for a
    // while: its password keeps signing in (never the first one) and the
    // copy is made whole at a start after the file takes writes again.
    void olderInstallationCopiedWhenTheFileTakesIt_data()
    {
        QTest::addColumn<QString>("refusedKey");
        QTest::newRow("profile refused") << u"company_profile"_s;
        QTest::newRow("digest refused") << u"local_password_hash"_s;
    }
    void olderInstallationCopiedWhenTheFileTakesIt()
    {
        QFETCH(QString, refusedKey);
        AuthFixture f;
        const QString digest = AuthService::saltedDigest(QStringLiteral("5678"));
        f.store.write(QStringLiteral("local_password_hash"), QJsonValue(digest));
        f.store.write(QStringLiteral("company_profile"),
                      QJsonValue(QJsonObject{{QStringLiteral("shop_name"), QStringLiteral("قديم")}}));
        // A first password would still be taken: only the older rows are refused.
        f.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON system_settings "
                              "WHEN NEW.key = '%1' AND NEW.value <> '%2' "
                              "BEGIN SELECT RAISE(ABORT, 'not now'); END")
                   .arg(refusedKey, AuthService::saltedDigest(kInitial)));
        f.start();
        // The mirror must keep the older digest while the copy is incomplete: it is what the
        // sign-in checks and what the later start copies from.
        QCOMPARE(f.store.readString(QStringLiteral("local_password_hash")), digest);
        QCOMPARE(f.login(kInitial), AuthService::kWrongPassword);
        QCOMPARE(f.login(QStringLiteral("5678")), QString());

        f.exec(QStringLiteral("DROP TRIGGER refuse"));
        // Nothing is refused any more, so this start makes up for what was missing. The checks
        // read the rows and not the service's memory, because only the rows show that the copy was
        // stored.
        f.start();
        QCOMPARE(f.settingRow(QStringLiteral("local_password_hash")).toString(), digest);
        QCOMPARE(QJsonDocument::fromJson(f.settingRow(QStringLiteral("company_profile")).toString().toUtf8())
                     .object()
                     .value(QStringLiteral("shop_name"))
                     .toString(),
                 QStringLiteral("قديم"));
        QCOMPARE(f.login(QStringLiteral("5678")), QString());
    }
};

// The test class is declared in this source file, so the moc code for its Q_OBJECT is included
// right below; without it the program would not link.
MERVATO_TEST_MAIN(TestAuthService)
#include "tst_auth_service.moc"
