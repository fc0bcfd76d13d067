// The sign-in screen with its recovery dialog, the app-lock page and the
// change-password screen, loaded with the real services on a fresh database
// and driven as a person would: typing, pressing buttons, reading what shows.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "presentation/controllers/app_lock_controller.h"
#include "presentation/controllers/change_password_controller.h"
#include "presentation/controllers/login_controller.h"
#include "screen_fixture.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;
using namespace testsupport;

namespace {

const QString kLoginView = QStringLiteral("qrc:/Mervato/presentation/views/LoginView.qml");
const QString kChangeView = QStringLiteral("qrc:/Mervato/presentation/views/ChangePasswordView.qml");
const QString kLockOverlay = QStringLiteral("qrc:/Mervato/presentation/widgets/AppLockOverlay.qml");

// Stands for the build's initial password in the tables of cases.
const QString kInitial = QStringLiteral("<initial>");

QString withInitial(QString text, const QString& initial)
{
    return text.replace(kInitial, initial);
}

AppSnackbar& snackbar()
{
    return AppSnackbar::instance();
}

void resetNotices()
{
    snackbar().dismiss();
    while (AppDialogs::instance().topDialog())
        AppDialogs::instance().closeTopDialog(), QTest::qWait(50);
}

} // namespace

class TestAuthViews : public QObject {
    Q_OBJECT

private slots:
    void init() { resetNotices(); }
    void cleanup() { resetNotices(); }

    // --- Sign-in screen -------------------------------------------------

    void loginViewLoads_data()
    {
        QTest::addColumn<bool>("appLock");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light, no app lock") << false << false;
        QTest::newRow("dark, app lock on") << true << true;
    }
    void loginViewLoads()
    {
        QFETCH(bool, appLock);
        QFETCH(bool, dark);
        ScreenFixture f;
        f.settings->toggleAppLock(appLock);
        f.verification.next = platform::UserVerification::Result::Cancelled;
        AppTheme::instance().setDark(dark);
        auto view = loadView(kLoginView);
        AppTheme::instance().setDark(false);
        MERVATO_VERIFY_CLEAN_VIEW(view);

        // The initial password is always told, whatever is stored.
        auto* hint = find(view, QStringLiteral("initialPasswordLabel"));
        QVERIFY(hint->property("text").toString().contains(f.initialPassword()));
        // The fingerprint button and the prompt at opening only with the app lock on.
        QCOMPARE(shown(findItem(view, QStringLiteral("fingerprintButton"))), appLock);
        QTRY_COMPARE(f.verification.calls, appLock ? 1 : 0);
        QTest::qWait(50);
        QCOMPARE(f.verification.calls, appLock ? 1 : 0);
        // A cancelled prompt leaves the screen as it was: no notice, not signed in.
        QVERIFY(!snackbar().isShowing());
        QVERIFY(!f.auth->isLoggedIn());
        if (appLock) {
            press(view, findItem(view, QStringLiteral("fingerprintButton")));
            QTRY_COMPARE(f.verification.calls, 2);
        }
    }

    void verificationAtOpeningSignsIn()
    {
        ScreenFixture f;
        f.settings->toggleAppLock(true);
        f.verification.next = platform::UserVerification::Result::Verified;
        auto view = loadView(kLoginView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QTRY_VERIFY(f.auth->isLoggedIn());
        QCOMPARE(f.verification.calls, 1);
    }

    void signIn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("signedIn");
        const QString initial = kInitial;
        QTest::newRow("wrong password") << "9999x" << AuthService::kWrongPassword << false;
        QTest::newRow("right password") << initial << QString() << true;
        QTest::newRow("blanks around are trimmed") << "  " + initial + "\t " << QString() << true;
        QTest::newRow("blanks only") << "   " << LoginController::kEnterPassword << false;
        QTest::newRow("empty") << "" << LoginController::kEnterPassword << false;
    }
    void signIn()
    {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QFETCH(bool, signedIn);
        ScreenFixture f;
        typed = withInitial(typed, f.initialPassword());
        auto view = loadView(kLoginView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        WarningCatcher catcher;
        auto* field = find(view, QStringLiteral("passwordField"));
        auto* controller = qobject_cast<LoginController*>(find(view, QStringLiteral("loginController")));
        QVERIFY(controller);
        QSignalSpy busy(controller, &LoginController::busyChanged);
        field->setProperty("text", typed);
        press(view, findItem(view, QStringLiteral("signInButton")));

        if (typed.trimmed().isEmpty()) {
            // Refused at once, without turning busy or calling the service.
            QCOMPARE(busy.count(), 0);
        } else {
            QVERIFY(controller->busy());
            QVERIFY(!findItem(view, QStringLiteral("signInButton"))->isEnabled());
        }
        QTRY_VERIFY(!controller->busy());
        QCOMPARE(f.auth->isLoggedIn(), signedIn);
        if (notice.isEmpty()) {
            QVERIFY(!snackbar().isShowing());
        } else {
            QVERIFY(snackbar().isShowing());
            QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
            QCOMPARE(snackbar().message(), notice);
        }
        // The typed text stays in the field.
        QCOMPARE(field->property("text").toString(), typed);
        QVERIFY(findItem(view, QStringLiteral("signInButton"))->isEnabled());
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void enterInTheFieldSignsIn()
    {
        ScreenFixture f;
        auto view = loadView(kLoginView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        auto* field = findItem(view, QStringLiteral("passwordField"));
        field->forceActiveFocus();
        type(view, f.initialPassword());
        // Hidden as dots while typing.
        QCOMPARE(field->property("echoMode").toInt(), int(QQuickTextInputPasswordEcho()));
        QTest::keyClick(view.window.get(), Qt::Key_Return);
        QTRY_VERIFY(f.auth->isLoggedIn());
    }

    void signInThatFailsWithAnErrorGivesTheButtonBack()
    {
        // GIVEN the database can no longer be read
        ScreenFixture f;
        auto view = loadView(kLoginView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        f.rows->failing = true;
        auto* controller = qobject_cast<LoginController*>(find(view, QStringLiteral("loginController")));
        // WHEN the user signs in
        find(view, QStringLiteral("passwordField"))->setProperty("text", f.initialPassword());
        press(view, findItem(view, QStringLiteral("signInButton")));
        QVERIFY(controller->busy());
        // THEN the error's text shows and the button can be pressed again
        QTRY_VERIFY(!controller->busy());
        QVERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(), QStringLiteral("database disk image is malformed"));
        QVERIFY(findItem(view, QStringLiteral("signInButton"))->isEnabled());
        // AND once the database is back, the same press signs in
        f.rows->failing = false;
        press(view, findItem(view, QStringLiteral("signInButton")));
        QTRY_VERIFY(f.auth->isLoggedIn());
    }

    // --- Recovery ---------------------------------------------------------

    void recoveryWithoutQuestionWarns()
    {
        ScreenFixture f;
        auto view = loadView(kLoginView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        press(view, findItem(view, QStringLiteral("forgotButton")));
        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), QStringLiteral("تنبيه"));
        QCOMPARE(snackbar().message(),
                 QStringLiteral("لم يتم ضبط سؤال أمان لهذا الحساب. يرجى التواصل مع الدعم الفني أو استخدام كلمة "
                                "المرور الافتراضية (%1) إذا لم تقم بتغييرها.")
                     .arg(f.initialPassword()));
        QCOMPARE(AppDialogs::instance().openCount(), 0);
    }

    void recovery_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("reset");
        QTest::newRow("empty answer") << ""
                                      << "5678"
                                      << "تنبيه" << LoginController::kFillAllFields << false;
        QTest::newRow("blank new password") << "Cairo"
                                            << "   "
                                            << "تنبيه" << LoginController::kFillAllFields << false;
        QTest::newRow("wrong answer") << "Giza"
                                      << "5678"
                                      << "خطأ" << AuthService::kWrongAnswer << false;
        QTest::newRow("right answer, 3 characters") << "cairo"
                                                    << "567"
                                                    << "خطأ" << AuthService::kTooShort << false;
        QTest::newRow("capitals and blanks do not matter") << "  CAIRO "
                                                           << " 5678 "
                                                           << "تم التغيير" << LoginController::kResetDone << true;
    }
    void recovery()
    {
        QFETCH(QString, answer);
        QFETCH(QString, next);
        QFETCH(QString, title);
        QFETCH(QString, notice);
        QFETCH(bool, reset);
        ScreenFixture f;
        QCoro::waitFor(f.auth->setSecurityQuestion(QStringLiteral("ما هي مدينة ميلادك؟"), QStringLiteral("cairo")));
        auto view = loadView(kLoginView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        WarningCatcher catcher;

        press(view, findItem(view, QStringLiteral("forgotButton")));
        QTRY_VERIFY(find(view, QStringLiteral("recoveryDialog")));
        QTRY_VERIFY(find(view, QStringLiteral("recoveryDialog"))->property("opened").toBool());
        QCOMPARE(find(view, QStringLiteral("questionLabel"))->property("text").toString(),
                 QStringLiteral("ما هي مدينة ميلادك؟"));
        find(view, QStringLiteral("answerField"))->setProperty("text", answer);
        find(view, QStringLiteral("newPasswordField"))->setProperty("text", next);
        press(view, findItem(view, QStringLiteral("resetButton")));

        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), title);
        QCOMPARE(snackbar().message(), notice);
        if (reset) {
            QTRY_VERIFY(!find(view, QStringLiteral("recoveryDialog")));
            QVERIFY(!f.auth->isLoggedIn()); // not signed in by the reset
            const auto refused = QCoro::waitFor(f.auth->login(QStringLiteral("5678")));
            QVERIFY(!refused);
        } else {
            // The dialog stays open with its texts; the password is unchanged.
            QTest::qWait(100);
            auto* dialog = find(view, QStringLiteral("recoveryDialog"));
            QVERIFY(dialog && dialog->property("visible").toBool());
            QCOMPARE(find(view, QStringLiteral("answerField"))->property("text").toString(), answer);
            const auto refused = QCoro::waitFor(f.auth->login(f.initialPassword()));
            QVERIFY(!refused);
        }
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void recoveryDialogIgnoresTapsOutsideAndClosesOnItsCross()
    {
        ScreenFixture f;
        QCoro::waitFor(f.auth->setSecurityQuestion(QStringLiteral("اسم مدرستك؟"), QStringLiteral("x")));
        auto view = loadView(kLoginView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        press(view, findItem(view, QStringLiteral("forgotButton")));
        QTRY_VERIFY(find(view, QStringLiteral("recoveryDialog")));
        QTest::qWait(300);
        QTest::mouseClick(view.window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTest::qWait(200);
        QVERIFY(find(view, QStringLiteral("recoveryDialog")));
        press(view, findItem(view, QStringLiteral("closeRecoveryButton")));
        QTRY_VERIFY(!find(view, QStringLiteral("recoveryDialog")));
    }

    // --- App lock -------------------------------------------------------------

    void lockPage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("unlocked");
        const QString initial = kInitial;
        QTest::newRow("empty") << "" << AppLockController::kEnterPassword << false;
        QTest::newRow("wrong") << "0000x" << AuthService::kWrongPassword << false;
        QTest::newRow("blank kept, so wrong") << " " + initial << AuthService::kWrongPassword << false;
        QTest::newRow("right") << initial << QString() << true;
    }
    void lockPage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(bool, unlocked);
        // GIVEN a signed-in user with the app lock on, whose verification is cancelled
        ScreenFixture f;
        typed = withInitial(typed, f.initialPassword());
        f.settings->toggleAppLock(true);
        QVERIFY(!QCoro::waitFor(f.auth->login(f.initialPassword())));
        f.verification.next = platform::UserVerification::Result::Cancelled;
        auto view = loadView(kLockOverlay);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        WarningCatcher catcher;

        // WHEN the program comes back to the foreground
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QVERIFY(f.auth->isLockShowing());
        QTRY_VERIFY(view.item->property("showing").toBool());
        // THEN the verification prompt comes at once, and its cancel shows under the field
        QTRY_COMPARE(f.verification.calls, 1);
        auto* controller = qobject_cast<AppLockController*>(find(view, QStringLiteral("appLockController")));
        QVERIFY(controller);
        QTRY_COMPARE(controller->errorText(), AppLockController::kVerificationFailed);
        // A request to go back leaves the page in place.
        QTest::keyClick(view.window.get(), Qt::Key_Escape);
        QTest::qWait(50);
        QVERIFY(view.item->property("showing").toBool());
        // A second foreground notice pushes no second page.
        QSignalSpy requests(f.auth, &AuthService::lockRequested);
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(requests.count(), 0);

        // WHEN a password is typed and "دخول" pressed
        find(view, QStringLiteral("lockPasswordField"))->setProperty("text", typed);
        press(view, findItem(view, QStringLiteral("unlockButton")));
        if (unlocked) {
            QTRY_VERIFY(!view.item->property("showing").toBool());
            QVERIFY(!f.auth->isLockShowing());
            QVERIFY(f.auth->lastUnlockTime().isValid());
        } else {
            QTRY_COMPARE(controller->errorText(), error);
            QVERIFY(!controller->busy());
            QVERIFY(view.item->property("showing").toBool());
            QVERIFY(f.auth->isLockShowing());
            QCOMPARE(find(view, QStringLiteral("lockPasswordField"))->property("text").toString(), typed);
        }
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void lockPageUnlocksByVerificationAndComesBackFresh()
    {
        ScreenFixture f;
        f.settings->toggleAppLock(true);
        QVERIFY(!QCoro::waitFor(f.auth->login(f.initialPassword())));
        QDateTime clock = QDateTime::currentDateTime();
        f.auth->now = [&clock] { return clock; };
        f.verification.next = platform::UserVerification::Result::Verified;
        auto view = loadView(kLockOverlay);
        MERVATO_VERIFY_CLEAN_VIEW(view);

        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_VERIFY(view.item->property("showing").toBool());
        QTRY_VERIFY(!view.item->property("showing").toBool());
        QVERIFY(!f.auth->isLockShowing());

        // Within 2 seconds of the unlock nothing comes back; after them a fresh page does.
        clock = clock.addMSecs(1900);
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QTest::qWait(50);
        QVERIFY(!view.item->property("showing").toBool());
        clock = clock.addMSecs(200);
        f.verification.next = platform::UserVerification::Result::Failed;
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_VERIFY(view.item->property("showing").toBool());
        QTRY_COMPARE(f.verification.calls, 2);
        QCOMPARE(find(view, QStringLiteral("lockPasswordField"))->property("text").toString(), QString());
        f.auth->now = [] { return QDateTime::currentDateTime(); };
    }

    void lockPageCheckThatFailsWithAnErrorGivesTheButtonsBack()
    {
        ScreenFixture f;
        f.settings->toggleAppLock(true);
        QVERIFY(!QCoro::waitFor(f.auth->login(f.initialPassword())));
        f.verification.next = platform::UserVerification::Result::Cancelled;
        auto view = loadView(kLockOverlay);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        f.auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_COMPARE(f.verification.calls, 1);
        auto* controller = qobject_cast<AppLockController*>(find(view, QStringLiteral("appLockController")));
        QTRY_VERIFY(!controller->busy());

        f.rows->failing = true;
        find(view, QStringLiteral("lockPasswordField"))->setProperty("text", f.initialPassword());
        press(view, findItem(view, QStringLiteral("unlockButton")));
        QTRY_COMPARE(controller->errorText(), QStringLiteral("database disk image is malformed"));
        QVERIFY(!controller->busy());
        QVERIFY(findItem(view, QStringLiteral("unlockButton"))->isEnabled());
        QVERIFY(findItem(view, QStringLiteral("lockFingerprintButton"))->isEnabled());
        QVERIFY(view.item->property("showing").toBool());

        f.rows->failing = false;
        press(view, findItem(view, QStringLiteral("unlockButton")));
        QTRY_VERIFY(!view.item->property("showing").toBool());
    }

    // --- Change of password -------------------------------------------------------

    void changeFormChecks_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("currentError");
        QTest::addColumn<QString>("newError");
        QTest::addColumn<QString>("confirmError");
        const QString required = ChangePasswordController::kRequired;
        const QString shortText = ChangePasswordController::kTooShort;
        const QString mismatch = ChangePasswordController::kMismatch;
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << required << required << "";
        QTest::newRow("five characters") << "1234"
                                         << "12345"
                                         << "12345"
                                         << "" << shortText << "";
        QTest::newRow("one character") << "1234"
                                       << "a"
                                       << "a"
                                       << "" << shortText << "";
        QTest::newRow("empty confirmation") << "1234"
                                            << "abcdef"
                                            << ""
                                            << ""
                                            << "" << mismatch;
        QTest::newRow("different confirmation") << "1234"
                                                << "abcdef"
                                                << "abcdeg"
                                                << ""
                                                << "" << mismatch;
        QTest::newRow("leading blank") << "1234"
                                       << " abcdef"
                                       << " abcdef"
                                       << "" << AuthService::kBlankEdges << "";
        QTest::newRow("trailing blank") << "1234"
                                        << "abcdef "
                                        << "abcdef "
                                        << "" << AuthService::kBlankEdges << "";
        QTest::newRow("blanks only") << "1234"
                                     << "      "
                                     << "      "
                                     << "" << AuthService::kBlankEdges << "";
    }
    void changeFormChecks()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QString, currentError);
        QFETCH(QString, newError);
        QFETCH(QString, confirmError);
        ScreenFixture f;
        const QVariant before = f.settingRow(QStringLiteral("local_password_hash"));
        auto view = loadView(kChangeView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        auto* controller =
            qobject_cast<ChangePasswordController*>(find(view, QStringLiteral("changePasswordController")));
        // No checking while typing.
        find(view, QStringLiteral("currentField"))->setProperty("text", current);
        find(view, QStringLiteral("newField"))->setProperty("text", next);
        find(view, QStringLiteral("confirmField"))->setProperty("text", confirm);
        QCOMPARE(find(view, QStringLiteral("newField"))->property("errorText").toString(), QString());

        press(view, findItem(view, QStringLiteral("changeButton")));
        QCOMPARE(find(view, QStringLiteral("currentField"))->property("errorText").toString(), currentError);
        QCOMPARE(find(view, QStringLiteral("newField"))->property("errorText").toString(), newError);
        QCOMPARE(find(view, QStringLiteral("confirmField"))->property("errorText").toString(), confirmError);
        QVERIFY(!controller->busy());
        QTest::qWait(50);
        f.settle();
        QCOMPARE(f.settingRow(QStringLiteral("local_password_hash")), before);
        QVERIFY(!snackbar().isShowing());
    }

    void changePassword_data()
    {
        QTest::addColumn<bool>("rightCurrent");
        QTest::newRow("wrong current password") << false;
        QTest::newRow("right current password") << true;
    }
    void changePassword()
    {
        QFETCH(bool, rightCurrent);
        ScreenFixture f;
        auto view = loadView(kChangeView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        WarningCatcher catcher;
        QSignalSpy closed(view.item, SIGNAL(closeRequested()));
        const QString current = rightCurrent ? f.initialPassword() : QStringLiteral("nope");
        find(view, QStringLiteral("currentField"))->setProperty("text", current);
        find(view, QStringLiteral("newField"))->setProperty("text", QStringLiteral("new pass 9"));
        find(view, QStringLiteral("confirmField"))->setProperty("text", QStringLiteral("new pass 9"));
        press(view, findItem(view, QStringLiteral("changeButton")));

        QTRY_VERIFY(snackbar().isShowing());
        auto* controller =
            qobject_cast<ChangePasswordController*>(find(view, QStringLiteral("changePasswordController")));
        QTRY_VERIFY(!controller->busy());
        if (rightCurrent) {
            QCOMPARE(snackbar().title(), ChangePasswordController::kDoneTitle);
            QCOMPARE(snackbar().message(), ChangePasswordController::kDone);
            QCOMPARE(closed.count(), 1);
            QVERIFY(!QCoro::waitFor(f.auth->login(QStringLiteral("new pass 9"))));
        } else {
            QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
            QCOMPARE(snackbar().message(), AuthService::kWrongCurrentPassword);
            QCOMPARE(closed.count(), 0);
            // The fields keep their texts.
            QCOMPARE(find(view, QStringLiteral("currentField"))->property("text").toString(), current);
            QCOMPARE(find(view, QStringLiteral("newField"))->property("text").toString(), QStringLiteral("new pass 9"));
            QVERIFY(!QCoro::waitFor(f.auth->login(f.initialPassword())));
        }
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
    }

    void changeThatFailsWithAnErrorGivesTheButtonBack()
    {
        ScreenFixture f;
        auto view = loadView(kChangeView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        QSignalSpy closed(view.item, SIGNAL(closeRequested()));
        f.rows->failing = true;
        find(view, QStringLiteral("currentField"))->setProperty("text", f.initialPassword());
        find(view, QStringLiteral("newField"))->setProperty("text", QStringLiteral("abcdef"));
        find(view, QStringLiteral("confirmField"))->setProperty("text", QStringLiteral("abcdef"));
        press(view, findItem(view, QStringLiteral("changeButton")));
        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(), QStringLiteral("database disk image is malformed"));
        auto* controller =
            qobject_cast<ChangePasswordController*>(find(view, QStringLiteral("changePasswordController")));
        QVERIFY(!controller->busy());
        QVERIFY(findItem(view, QStringLiteral("changeButton"))->isEnabled());
        QCOMPARE(closed.count(), 0);
    }

    void eyeButtonsShowAndHideEachField()
    {
        ScreenFixture f;
        auto view = loadView(kChangeView);
        MERVATO_VERIFY_CLEAN_VIEW(view);
        auto* newField = find(view, QStringLiteral("newField"));
        auto* currentField = find(view, QStringLiteral("currentField"));
        QCOMPARE(newField->property("hidden").toBool(), true);
        auto* eye = findIn(newField, QStringLiteral("eyeButton"));
        press(view, qobject_cast<QQuickItem*>(eye));
        QCOMPARE(newField->property("hidden").toBool(), false);
        QCOMPARE(currentField->property("hidden").toBool(), true);
    }

private:
    static int QQuickTextInputPasswordEcho() { return 2; } // TextInput.Password
};

MERVATO_TEST_MAIN(TestAuthViews)
#include "tst_auth_views.moc"
