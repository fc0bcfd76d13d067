// The security screen's reset of all data and recovery question, through its
// controller, against real services and a fake system verification.
#include "../views/screen_fixture.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "presentation/settings/security_privacy_controller.h"
#include "services/backup/backup_activity.h"

#include <QSignalSpy>

using namespace mervato;
using Outcome = SecurityPrivacyController::ResetOutcome;
using Verification = platform::UserVerification::Result;

namespace {

// A shop with a product, a customer and a cash-vault entry.
void stockTheShop(testsupport::ScreenFixture& f)
{
    // Each insert adds one row to a different table, so the stocked shop counts as 1 + 1 + 1 = 3
    // in businessRows. The tests that expect nothing to be deleted compare against that 3.
    f.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('شاي', 5, 10)"));
    f.exec(QStringLiteral("INSERT INTO persons(name, phone, type, opening_balance, balance, is_deleted) VALUES('أحمد', "
                          "'', 'customer', 0, 0, 0)"));
    f.exec(QStringLiteral("INSERT INTO vault_transactions(title, amount, date, type) VALUES('رأس مال', 100, ?, "
                          "'add_cash')"),
           {QDateTime(QDate(2025, 1, 1), QTime(10, 0))});
}

// Adds the three table counts in a single query. Counts are never negative, so a sum of 0 means
// all three tables are empty, and a partly cleared shop shows up as 1 or 2.
int businessRows(testsupport::ScreenFixture& f)
{
    return f
        .scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM products) + (SELECT COUNT(*) FROM persons) + "
                               "(SELECT COUNT(*) FROM vault_transactions)"))
        .toInt();
}

} // namespace

class TestSecurityPrivacyController : public QObject {
    Q_OBJECT

private slots:
    // The snackbar is a singleton shared by all tests, and QtTest runs init before every data row,
    // so a message from the previous row is dismissed before the next one starts.
    void init() { AppSnackbar::instance().dismiss(); }

    // Values in a row are matched to columns by position, so their order must follow the addColumn
    // calls. Enums travel as int and are cast back in the test. The last column is how many times
    // the system verification must have been asked.
    void resetFollowsThePasswordAndTheVerification_data()
    {
        QTest::addColumn<QString>("password"); // "right" for the real one
        QTest::addColumn<bool>("protectedActions");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("verifyError");
        QTest::addColumn<QString>("availabilityError");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("verifications");

        // Rows that expect 0 verifications still carry this yes. An unwanted question would then
        // not change the outcome, and only the call count would reveal it.
        const int ok = int(Verification::Verified);
        const int reset = int(Outcome::Reset);
        const int stopped = int(Outcome::Stopped);
        const QString done = SecurityPrivacyController::kResetDone;
        const QString notVerified = SecurityPrivacyController::kNotVerified;
        QTest::newRow("protected actions off: the password alone") << "right" << false << true << ok << ""
                                                                   << "" << reset << "تم التصفير" << done << 0;
        QTest::newRow("no password typed") << "" << false << true << ok << ""
                                           << "" << stopped << "خطأ"
                                           << "يرجى إدخال كلمة المرور" << 0;
        QTest::newRow("a wrong password") << "0000" << true << true << ok << ""
                                          << "" << stopped << "خطأ في التحقق"
                                          << "كلمة المرور غير صحيحة" << 0;
        QTest::newRow("verification says yes") << "right" << true << true << ok << ""
                                               << "" << reset << "تم التصفير" << done << 1;
        QTest::newRow("verification says no") << "right" << true << true << int(Verification::Failed) << ""
                                              << "" << stopped << "تم الإلغاء" << notVerified << 1;
        QTest::newRow("verification cancelled") << "right" << true << true << int(Verification::Cancelled) << ""
                                                << "" << stopped << "تم الإلغاء" << notVerified << 1;
        // The answer is still a yes here, so the stop has to come from the error: an error must
        // never count as verified.
        QTest::newRow("verification fails with an error") << "right" << true << true << ok << "sensor unplugged"
                                                          << "" << stopped << "تم الإلغاء" << notVerified << 1;
        // The failure happens while asking whether verification exists, so verify itself is never
        // called. It stops the reset, unlike the next row, where a clear "not available" lets the
        // password alone decide.
        QTest::newRow("asking for the capability fails")
            << "right" << true << true << ok << ""
            << "service crashed" << stopped << "تم الإلغاء" << notVerified << 0;
        QTest::newRow("no verification on this system: the password alone") << "right" << true << false << ok << ""
                                                                            << "" << reset << "تم التصفير" << done << 0;
    }
    void resetFollowsThePasswordAndTheVerification()
    {
        QFETCH(QString, password);
        QFETCH(bool, protectedActions);
        QFETCH(bool, available);
        QFETCH(int, answer);
        QFETCH(QString, verifyError);
        QFETCH(QString, availabilityError);
        QFETCH(int, outcome);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, verifications);
        testsupport::ScreenFixture f;
        stockTheShop(f);
        f.settings->toggleProtectedActions(protectedActions);
        f.verification.available = available;
        f.verification.next = Verification(answer);
        f.verification.verifyError = verifyError;
        f.verification.availabilityError = availabilityError;
        SecurityPrivacyController c(&f.verification);
        // Both spies must be attached before the task starts, since a QSignalSpy records only what
        // is emitted after its creation.
        QSignalSpy finished(&c, &SecurityPrivacyController::resetFinished);
        QSignalSpy waiting(&c, &SecurityPrivacyController::waitingChanged);
        QStringList backupWork;
        // Notes the name of the current work at every busy change, because by the time the task
        // returns the reset is over. The sender is a singleton that outlives this function while
        // the list is local, so the connection is kept in order to cut it after the task.
        const QMetaObject::Connection watch = connect(&BackupActivity::instance(), &BackupActivity::busyChanged,
                                                      [&] { backupWork << BackupActivity::instance().current(); });
        // ignoreMessage has to be registered before the message is logged. QtTest also fails the
        // test if the message never comes, so this checks that the error is logged, for example as
        // "PlatformException Auth: sensor unplugged".
        if (!verifyError.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("PlatformException Auth: ") + verifyError));
        if (!availabilityError.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Auth error: ") + availabilityError));

        // The real password is known only once the fixture exists, so the table holds the word
        // "right" as a marker. Any other text, the empty one included, is passed on as typed.
        const QString typed = password == QLatin1String("right") ? f.initialPassword() : password;
        // waitFor runs an event loop until the coroutine finishes, so everything checked below is
        // the state after the whole reset.
        QCOMPARE(int(QCoro::waitFor(c.resetAllDataTask(typed))), outcome);
        disconnect(watch);

        auto& snackbar = AppSnackbar::instance();
        QCOMPARE(snackbar.title(), title);
        QCOMPARE(snackbar.message(), message);
        QCOMPARE(snackbar.textColor(), QColor(Qt::white));
        QVERIFY(!snackbar.atBottom());
        QCOMPARE(f.verification.calls, verifications);
        if (verifications)
            QCOMPARE(f.verification.lastReason, SecurityPrivacyController::kVerifyReason);
        // Both flags must be down again on every path, whether the reset went through, was refused
        // or met an error.
        QVERIFY(!c.waiting());
        QVERIFY(!c.busy());
        if (outcome == int(Outcome::Reset)) {
            QCOMPARE(businessRows(f), 0);
            QCOMPARE(snackbar.backgroundColor(), AppTheme::instance().success());
            // No automatic backup could start meanwhile.
            QVERIFY(backupWork.contains(QStringLiteral("reset")));
            // Settings, password and profile stay; new rows count from 1 again.
            QVERIFY(!QCoro::waitFor(f.auth->login(f.initialPassword())));
            // Rows exist with the setting on and off, so a reset that forced it to either value
            // would fail in one of them.
            QCOMPARE(f.settings->isProtectedActionsEnabled(), protectedActions);
            // Inserted only after the count was checked as 0, so the query below finds this row
            // alone. The stocked product was inserted earlier, and in an AUTOINCREMENT table
            // deleting it would not restart the numbering by itself.
            f.exec(QStringLiteral("INSERT INTO products(name, price, stock) VALUES('جديد', 1, 1)"));
            QCOMPARE(f.scalar(QStringLiteral("SELECT id FROM products")).toInt(), 1);
        } else {
            // No busy change at all may be seen on a stop: the backup activity is claimed only
            // once the password and the verification have passed.
            QCOMPARE(businessRows(f), 3);
            QVERIFY(backupWork.isEmpty());
            // Orange marks a reset called off at the verification step, and the danger colour a
            // missing or wrong password.
            if (title == QStringLiteral("تم الإلغاء"))
                QCOMPARE(snackbar.backgroundColor(), AppTheme::instance().orange());
            else
                QCOMPARE(snackbar.backgroundColor(), AppTheme::instance().danger());
        }
        // The dialog stays open after a stop (the signal says so), and the
        // wait dialog showed only while something was awaited.
        if (password.isEmpty()) {
            // An empty password is refused before anything is awaited, so neither signal is sent.
            QVERIFY(finished.isEmpty());
            QVERIFY(waiting.isEmpty());
        } else {
            // The outer first() is the first emission and the inner one its first argument, which
            // must agree with the outcome the task returned.
            QCOMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().value<Outcome>(), Outcome(outcome));
            // One wait gives at least two changes, on and off. The bound is open because a row may
            // wait more than once, for the password and then for the verification.
            QVERIFY(waiting.size() >= 2);
        }
    }

    // The trigger makes any delete from persons fail with a known text. Rows already deleted from
    // other tables must then come back, and the error text must reach the user.
    void aResetThatFailsKeepsEverything()
    {
        testsupport::ScreenFixture f;
        stockTheShop(f);
        f.exec(QStringLiteral("CREATE TRIGGER keep_persons BEFORE DELETE ON persons BEGIN SELECT RAISE(ABORT, 'disk "
                              "I/O error'); END"));
        SecurityPrivacyController c(&f.verification);
        QCOMPARE(QCoro::waitFor(c.resetAllDataTask(f.initialPassword())), Outcome::Failed);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("فشل التصفير"));
        QVERIFY(AppSnackbar::instance().message().contains(QStringLiteral("disk I/O error")));
        QCOMPARE(businessRows(f), 3); // one transaction: nothing went
        // The backup activity must be released after a failure too. It is a singleton, so a claim
        // left behind would outlast this controller and reach later tests.
        QVERIFY(!BackupActivity::instance().busy());
    }

    // The title doubles as the expected result: the test takes "نجاح" to mean the question was
    // stored and any other title to mean it was refused.
    void recoveryQuestion_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("password"); // "right" for the real one
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        // The blanks around the question and the answer are deliberate: the test expects the
        // question to be kept without them.
        QTest::newRow("stored") << "  ما اسم مدرستك الأولى؟ "
                                << "  النور "
                                << "right"
                                << "نجاح"
                                << "تم حفظ إعدادات الأمان بنجاح";
        // Blanks only, not an empty string, so a plain isEmpty check without trimming would let it
        // through. The password is right, leaving the blank field as the only reason to refuse.
        QTest::newRow("a blank question") << "   "
                                          << "النور"
                                          << "right"
                                          << "تنبيه"
                                          << "يرجى إكمال جميع الحقول";
        QTest::newRow("a blank answer") << "سؤال"
                                        << "  "
                                        << "right"
                                        << "تنبيه"
                                        << "يرجى إكمال جميع الحقول";
        QTest::newRow("a wrong password") << "سؤال"
                                          << "جواب"
                                          << "9999"
                                          << "خطأ"
                                          << "كلمة المرور الحالية غير صحيحة";
    }
    void recoveryQuestion()
    {
        QFETCH(QString, question);
        QFETCH(QString, answer);
        QFETCH(QString, password);
        QFETCH(QString, title);
        QFETCH(QString, message);
        testsupport::ScreenFixture f;
        SecurityPrivacyController c(&f.verification);
        QSignalSpy loaded(&c, &SecurityPrivacyController::questionLoaded);
        c.loadSecurityQuestion();
        // Loading is asynchronous, so QTRY_COMPARE keeps the event loop running until the signal
        // arrives or the time runs out.
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(loaded.first().first().toString(), QString()); // none stored yet
        QSignalSpy saved(&c, &SecurityPrivacyController::questionSaved);

        const QString typed = password == QLatin1String("right") ? f.initialPassword() : password;
        const bool stored = QCoro::waitFor(c.saveSecurityQuestionTask(question, answer, typed));
        QCOMPARE(stored, title == QStringLiteral("نجاح"));
        QCOMPARE(saved.size(), stored ? 1 : 0);
        QCOMPARE(AppSnackbar::instance().title(), title);
        QCOMPARE(AppSnackbar::instance().message(), message);
        // Read from the auth service rather than the controller, to see what was really stored.
        // The optional tells "no question" apart from an empty one.
        const std::optional<QString> kept = QCoro::waitFor(f.auth->getSecurityQuestion());
        if (stored) {
            QCOMPARE(kept, std::optional<QString>(question.trimmed()));
            // At recovery the answer matches in another case and with blanks.
            QVERIFY(
                !QCoro::waitFor(f.auth->resetPasswordWithAnswer(QStringLiteral(" النور  "), QStringLiteral("5678"))));
            // Loads again through the controller after the password was changed by the answer: the
            // question must still be there, and this time the signal carries its text instead of
            // an empty string.
            c.loadSecurityQuestion();
            QTRY_COMPARE(loaded.size(), 2);
            QCOMPARE(loaded.last().first().toString(), question.trimmed());
        } else {
            QVERIFY(!kept);
        }
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included below, after
// the full class definition.
MERVATO_TEST_MAIN(TestSecurityPrivacyController)
#include "tst_security_privacy_controller.moc"
