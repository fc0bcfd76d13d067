// The sign-in screen with its recovery dialog, the app-lock page and the
// change-password screen, loaded with the real services on a fresh database
// and driven as a person would: typing, pressing buttons, reading what shows.
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/design_system/app_theme.h"
#include "platform/key_value_store.h"
#include "presentation/settings/change_password_controller.h"
#include "presentation/shell/app_lock_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/login_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/auth/auth_service.h"
#include "services/database/database_service.h"
#include "services/settings/database_setting_rows.h"
#include "services/settings/settings_service.h"
#include "test_support.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace mervato;
using testsupport::breakSettingsTable;
using testsupport::restoreSettingsTable;
using testsupport::RootView;
using testsupport::settingRow;
using testsupport::snackbar;

namespace {

// Stands for the build's initial password in the tables of cases.
const QString kInitial = QStringLiteral("<initial>");

// The tables of cases are filled before a root view runs, so they hold the mark and the case swaps
// it for the real password here. The text is a copy of its own, so the caller's stays as it was; a
// text without the mark comes back unchanged. The mark with two blanks before it and a tab and a
// blank after it becomes the password with the same blanks around it.
QString withInitial(QString text, const QString& initial)
{
    return text.replace(kInitial, initial);
}

// Asked of the running service instead of being written down here, so a case can call it once its
// root view has started, and not in a table of cases.
QString initialPassword(const RootView& app)
{
    return app.service<AuthService>()->initialPassword();
}

// SQLite's own words for a query on a missing table. The cases look for them inside the notice or
// the error text, so other words may stand around them.
const QString kNoSettingsTable = QStringLiteral("no such table: system_settings");

// A signed-in user with the app lock on.
RootView::Options lockedApp(platform::UserVerification::Result verification)
{
    // The start screen is left at its default, so what opens is what the root view opens without
    // being told.
    RootView::Options options;
    // The hook runs after this function has returned, so it holds its own copy of the result. That
    // result is the fake's answer to the next prompt; a case that wants another answer later sets
    // it again on the fake.
    options.beforeFirstScreen = [verification](RootView& app) {
        app.service<SettingsService>()->toggleAppLock(true);
        app.verification->next = verification;
    };
    return options;
}

// Looked up anew at each call and not kept, because the page comes and goes within a case and a
// kept pointer could outlive it.
QObject* lockPage(const RootView& app)
{
    return app.find(QStringLiteral("appLockPage"));
}

// A page that does not exist and one that exists but is hidden both count as not showing. The null
// check lets the cases poll this while the page is still being made or has already gone.
bool lockShowing(const RootView& app)
{
    QObject* page = lockPage(app);
    return page && page->property("visible").toBool();
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the rows for the slot of the same name. A case gets its root view from fresh(), finds items by
// object name, acts on them and then waits for the outcome with the QTRY macros, as the services
// answer through the event loop. Pointers found in the root view are good within that case alone.
class TestAuthViews : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

private slots:
    // Qt Test calls this after each case and each row, also when a check failed and the case
    // returned early, so the next fresh() does not meet a root view that is still running.
    void cleanup() { m_root.stop(); }
    // Called once after the last case, while the QApplication made in main still exists.
    void cleanupTestCase() { m_root.end(); }

    // --- Sign-in screen -------------------------------------------------

    void loginViewLoads_data()
    {
        // The theme and the lock are switched together, so two rows cover both values of each.
        QTest::addColumn<bool>("appLock");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light, no app lock") << false << false;
        QTest::newRow("dark, app lock on") << true << true;
    }
    void loginViewLoads()
    {
        QFETCH(bool, appLock);
        QFETCH(bool, dark);
        RootView& app =
            m_root.fresh({.start = RootView::Start::Login, .dark = dark, .beforeFirstScreen = [appLock](RootView& app) {
                              // Both are set before the screen opens, because the prompt comes at
                              // its opening. The answer is a cancel so that the prompt ends
                              // without signing in and the screen stays for the checks below.
                              app.service<SettingsService>()->toggleAppLock(appLock);
                              app.verification->next = platform::UserVerification::Result::Cancelled;
                          }});
        QCOMPARE(AppTheme::instance().dark(), dark);
        // The initial password is always told, whatever is stored.
        auto* hint = app.find(QStringLiteral("initialPasswordLabel"));
        QVERIFY(hint->property("text").toString().contains(initialPassword(app)));
        // The fingerprint button and the prompt at opening only with the app lock on.
        QCOMPARE(app.shown("fingerprintButton"), appLock);
        // With the lock on this waits for the one prompt. With it off the expected 0 holds at once
        // and proves little, which is why the count is compared again after the prompt has stopped
        // running.
        QTRY_COMPARE(app.verification->calls, appLock ? 1 : 0);
        // Once the screen's one prompt has had its turn, no other comes.
        QObject* prompt = app.find(QStringLiteral("verificationPrompt"));
        // Checked first, since the wait below reads a property through this pointer.
        QVERIFY(prompt);
        QTRY_VERIFY(!prompt->property("running").toBool());
        QCOMPARE(app.verification->calls, appLock ? 1 : 0);
        // A cancelled prompt leaves the screen as it was: no notice, not signed in.
        QVERIFY(!snackbar().isShowing());
        QVERIFY(!app.service<AuthService>()->isLoggedIn());
        // The button is there with the lock on alone. The opening made the first call, so the
        // press makes the second.
        if (appLock) {
            app.click(QStringLiteral("fingerprintButton"));
            QTRY_COMPARE(app.verification->calls, 2);
        }
    }

    void verificationAtOpeningSignsIn()
    {
        // Nothing is typed or pressed in this case: the answer is set before the screen opens, so
        // the sign-in can come from the prompt at opening alone.
        RootView& app = m_root.fresh({.start = RootView::Start::Login, .beforeFirstScreen = [](RootView& app) {
                                          app.service<SettingsService>()->toggleAppLock(true);
                                          app.verification->next = platform::UserVerification::Result::Verified;
                                      }});
        QTRY_VERIFY(app.service<AuthService>()->isLoggedIn());
        QCOMPARE(app.verification->calls, 1);
        // The root view moves on to the main screen by itself.
        QTRY_VERIFY(app.shown("tabBar"));
    }

    void signIn_data()
    {
        // An empty notice marks a row that signs in, and the case takes its branch by it. The
        // initial password is entered as its mark, because this runs before the first row has a
        // root view to ask.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("signedIn");
        const QString initial = kInitial;
        QTest::newRow("wrong password") << "9999x" << AuthService::kWrongPassword << false;
        QTest::newRow("right password") << initial << QString() << true;
        // The screen trims what is typed before it asks the service. The lock page does not, see
        // its row with a blank in front.
        QTest::newRow("blanks around are trimmed") << "  " + initial + "\t " << QString() << true;
        // Three blanks trim to nothing, so this row has to end exactly like the empty one, with
        // the request to enter a password and not with the wrong-password notice.
        QTest::newRow("blanks only") << "   " << LoginController::kEnterPassword << false;
        QTest::newRow("empty") << "" << LoginController::kEnterPassword << false;
    }
    void signIn()
    {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QFETCH(bool, signedIn);
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        // From here on the text is what a person would type. Both the field and the later
        // comparison use it with its blanks still in place.
        typed = withInitial(typed, initialPassword(app));
        auto* field = app.find(QStringLiteral("passwordField"));
        // The screen goes once signed in: its controller with it.
        QPointer<LoginController> controller =
            qobject_cast<LoginController*>(app.find(QStringLiteral("loginController")));
        QVERIFY(controller);
        // Connected before the press, so that a short turn to busy and back would be counted as
        // well.
        QSignalSpy busy(controller.data(), &LoginController::busyChanged);
        // The text is put in directly; typing through the keyboard is the matter of the next case.
        field->setProperty("text", typed);
        app.click(QStringLiteral("signInButton"));

        // The same trim as the screen's decides which of the two behaviours to expect: three
        // blanks go the first way, "9999x" the second.
        if (typed.trimmed().isEmpty()) {
            // Refused at once, without turning busy or calling the service.
            QCOMPARE(busy.count(), 0);
        } else {
            // Looked at right after the press and before any wait, because busy is over once the
            // service has answered. The button has to be disabled for that time, so that a second
            // press cannot start a second sign-in.
            QVERIFY(controller->busy());
            QVERIFY(!app.item(QStringLiteral("signInButton"))->isEnabled());
        }
        // After a right password the screen may be gone before busy is seen off. The guarded
        // pointer turns null then and ends the wait too, where a plain one would be read after its
        // object was destroyed.
        QTRY_VERIFY(!controller || !controller->busy());
        QCOMPARE(app.service<AuthService>()->isLoggedIn(), signedIn);
        // A row that signs in ends inside this branch. What follows reads the field and the button
        // of the sign-in screen, which is being replaced by then.
        if (notice.isEmpty()) {
            QVERIFY(!snackbar().isShowing());
            // Signed in: the root view replaces the sign-in screen by the main screen.
            QTRY_VERIFY(app.shown("tabBar"));
            return;
        }
        // No wait here: the notice has to be up by the time busy goes off, or the user would have
        // a free button and no reason given.
        QVERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
        QCOMPARE(snackbar().message(), notice);
        // The typed text stays in the field.
        QCOMPARE(field->property("text").toString(), typed);
        QVERIFY(app.item(QStringLiteral("signInButton"))->isEnabled());
    }

    void enterInTheFieldSignsIn()
    {
        // Unlike the table of cases above, this one goes through the keyboard from end to end,
        // without a click on the field or on the button.
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        auto* field = app.item(QStringLiteral("passwordField"));
        // The field has the focus as the screen opens.
        QTRY_VERIFY(field->property("field").value<QQuickItem*>()->hasActiveFocus());
        // The keys go to whatever has the focus, so the wait above is needed; typed earlier, the
        // first characters could be lost.
        app.type(initialPassword(app));
        // Hidden as dots while typing.
        QCOMPARE(field->property("echoMode").toInt(), int(QQuickTextInputPasswordEcho()));
        // Return alone has to sign in, without the button.
        app.key(Qt::Key_Return);
        QTRY_VERIFY(app.service<AuthService>()->isLoggedIn());
    }

    void signInThatFailsWithAnErrorGivesTheButtonBack()
    {
        // GIVEN the database can no longer be read
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        // Broken after the screen has opened, so that the opening goes as usual and the failure
        // meets the press alone.
        breakSettingsTable(app);
        auto* controller = qobject_cast<LoginController*>(app.find(QStringLiteral("loginController")));
        // WHEN the user signs in
        app.find(QStringLiteral("passwordField"))->setProperty("text", initialPassword(app));
        // The press starts a check that needs the settings table, so the error comes while busy is
        // on. If it were not caught there, busy would stay on and the button would stay disabled.
        app.click(QStringLiteral("signInButton"));
        QVERIFY(controller->busy());
        // THEN the error's text shows and the button can be pressed again
        QTRY_VERIFY(!controller->busy());
        QVERIFY(snackbar().isShowing());
        QVERIFY2(snackbar().message().contains(kNoSettingsTable), qPrintable(snackbar().message()));
        QVERIFY(app.item(QStringLiteral("signInButton"))->isEnabled());
        QVERIFY(!app.service<AuthService>()->isLoggedIn());
        // AND once the database is back, the same press signs in
        restoreSettingsTable(app);
        // Nothing is typed again: the password put in before the failure has to be still in the
        // field for this press to work.
        app.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(app.service<AuthService>()->isLoggedIn());
    }

    // --- Recovery ---------------------------------------------------------

    void recoveryWithoutQuestionWarns()
    {
        // A fresh shop has no security question, so there is nothing the dialog could ask. The
        // press then gives a notice with the initial password in it.
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        app.click(QStringLiteral("forgotButton"));
        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), QStringLiteral("تنبيه"));
        QCOMPARE(snackbar().message(),
                 QStringLiteral("لم يتم ضبط سؤال أمان لهذا الحساب. يرجى التواصل مع الدعم الفني أو استخدام كلمة "
                                "المرور الافتراضية (%1) إذا لم تقم بتغييرها.")
                     .arg(initialPassword(app)));
        // Counted after the notice has come, so a dialog opened by the same press would be seen.
        QCOMPARE(app.openDialogs(), 0);
    }

    void recovery_data()
    {
        // The title tells who refused. A warning means the controller found a field empty or
        // blank, an error means the service turned the answer or the password down, and the last
        // row has the title of a finished change.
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
        // The answer is right here, so the length alone can be the reason. Three characters are
        // refused, while the four of the next row are enough.
        QTest::newRow("right answer, 3 characters") << "cairo"
                                                    << "567"
                                                    << "خطأ" << AuthService::kTooShort << false;
        // Stored is "cairo", so the answer matches once trimmed and without regard to capitals.
        // The new password loses its blanks too: the case signs in afterwards with "5678" given to
        // the service as it is, which would be refused if " 5678 " had been stored.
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
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        auto* auth = app.service<AuthService>();
        // Set before the press on the recovery button, because without a question that press gives
        // a warning and opens no dialog. The wait runs the event loop until the service has stored
        // it.
        QCoro::waitFor(auth->setSecurityQuestion(QStringLiteral("ما هي مدينة ميلادك؟"), QStringLiteral("cairo")));

        app.click(QStringLiteral("forgotButton"));
        QTRY_VERIFY(app.find(QStringLiteral("recoveryDialog")));
        // Waited for before the fields are filled and pressed, since a dialog that exists may
        // still be on its way in.
        QVERIFY(app.waitForDialog());
        QCOMPARE(app.topDialog()->objectName(), QStringLiteral("recoveryDialog"));
        QCOMPARE(app.find(QStringLiteral("questionLabel"))->property("text").toString(),
                 QStringLiteral("ما هي مدينة ميلادك؟"));
        app.find(QStringLiteral("answerField"))->setProperty("text", answer);
        app.find(QStringLiteral("newPasswordField"))->setProperty("text", next);
        app.click(QStringLiteral("resetButton"));

        // Each row ends in a notice, whether it is refused or done, so this one wait serves both
        // branches below.
        QTRY_VERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().title(), title);
        QCOMPARE(snackbar().message(), notice);
        if (reset) {
            QTRY_VERIFY(!app.find(QStringLiteral("recoveryDialog")));
            QVERIFY(!auth->isLoggedIn()); // not signed in by the reset
            // The result holds the refusal and is empty when the password is accepted. The service
            // is asked directly, without the trimming of the sign-in screen, so this shows exactly
            // which password was stored.
            const auto refused = QCoro::waitFor(auth->login(QStringLiteral("5678")));
            QVERIFY(!refused);
        } else {
            // The dialog stays open with its texts (a close would have
            // come before the notice); the password is unchanged.
            auto* dialog = app.find(QStringLiteral("recoveryDialog"));
            QVERIFY(dialog && dialog->property("visible").toBool());
            QVERIFY(dialog->property("opened").toBool());
            QCOMPARE(app.find(QStringLiteral("answerField"))->property("text").toString(), answer);
            // The initial password still signs in, so the refused reset has written no new one.
            const auto refused = QCoro::waitFor(auth->login(initialPassword(app)));
            QVERIFY(!refused);
        }
    }

    // No digest of a password is stored anywhere (a row that is none, a
    // mirror that is none): the sign-in says so and opens the recovery at
    // once, whose new password signs in.
    void noUsablePasswordOpensTheRecovery()
    {
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        auto* auth = app.service<AuthService>();
        // The question comes first, because the recovery that opens by itself below needs one to
        // ask.
        QCoro::waitFor(auth->setSecurityQuestion(QStringLiteral("ما هي مدينة ميلادك؟"), QStringLiteral("cairo")));
        // The row and its mirror in the key-value store have the same key and are both spoilt,
        // each after the root view has started, so that neither offers a digest to compare with.
        app.exec(QStringLiteral("UPDATE system_settings SET value = 'garbage' WHERE key = 'local_password_hash'"));
        KeyValueStore::instance().write(QStringLiteral("local_password_hash"), QJsonValue(QStringLiteral("garbage")));

        // This is the password that was right until a moment ago. It has to be answered with the
        // missing digest and not as a wrong password.
        app.find(QStringLiteral("passwordField"))->setProperty("text", initialPassword(app));
        app.click(QStringLiteral("signInButton"));
        // No press on the recovery button has been made: the failed sign-in itself opens the
        // dialog.
        QTRY_VERIFY(app.find(QStringLiteral("recoveryDialog")));
        QVERIFY(app.waitForDialog());
        QCOMPARE(app.topDialog()->objectName(), QStringLiteral("recoveryDialog"));
        QVERIFY(snackbar().isShowing());
        QCOMPARE(snackbar().message(), AuthService::kNoUsablePassword);
        // Long words stay long enough to read.
        QCOMPARE(snackbar().duration(), 10000);
        QVERIFY(!auth->isLoggedIn());

        // The capital does not matter, as in the recovery cases, so this matches the stored
        // "cairo".
        app.find(QStringLiteral("answerField"))->setProperty("text", QStringLiteral("Cairo"));
        app.find(QStringLiteral("newPasswordField"))->setProperty("text", QStringLiteral("5678"));
        app.click(QStringLiteral("resetButton"));
        QTRY_VERIFY(!app.find(QStringLiteral("recoveryDialog")));
        // Replaces the initial password that is still in the field. The dialog is gone by now, so
        // the press below reaches the sign-in button.
        app.find(QStringLiteral("passwordField"))->setProperty("text", QStringLiteral("5678"));
        app.click(QStringLiteral("signInButton"));
        QTRY_VERIFY(auth->isLoggedIn());
    }

    void recoveryDialogIgnoresTapsOutsideAndClosesOnItsCross()
    {
        RootView& app = m_root.fresh({.start = RootView::Start::Login});
        QCoro::waitFor(
            app.service<AuthService>()->setSecurityQuestion(QStringLiteral("اسم مدرستك؟"), QStringLiteral("x")));
        app.click(QStringLiteral("forgotButton"));
        // Without this wait the tap could come before the dialog is open and would prove nothing.
        QVERIFY(app.waitForDialog());
        // A point close to the window's corner, away from the dialog.
        app.clickAt(QPoint(10, 10));
        // A tap that closed it would have started its exit at once.
        QVERIFY(app.find(QStringLiteral("recoveryDialog")));
        QVERIFY(app.find(QStringLiteral("recoveryDialog"))->property("opened").toBool());
        app.click(QStringLiteral("closeRecoveryButton"));
        QTRY_VERIFY(!app.find(QStringLiteral("recoveryDialog")));
    }

    // --- App lock -------------------------------------------------------------

    void lockPage_data()
    {
        // The error is the text expected under the field; an empty one belongs to the row that
        // unlocks.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("unlocked");
        const QString initial = kInitial;
        QTest::newRow("empty") << "" << AppLockController::kEnterPassword << false;
        QTest::newRow("wrong") << "0000x" << AuthService::kWrongPassword << false;
        // The same blank in front of the right password signs in on the sign-in screen. Here the
        // text goes to the service as typed, so it is refused.
        QTest::newRow("blank kept, so wrong") << " " + initial << AuthService::kWrongPassword << false;
        QTest::newRow("right") << initial << QString() << true;
    }
    void lockPage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(bool, unlocked);
        // GIVEN a signed-in user with the app lock on, whose verification is cancelled
        RootView& app = m_root.fresh(lockedApp(platform::UserVerification::Result::Cancelled));
        auto* auth = app.service<AuthService>();
        typed = withInitial(typed, initialPassword(app));

        // WHEN the program comes back to the foreground
        auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QVERIFY(auth->isLockShowing());
        QTRY_VERIFY(lockShowing(app));
        // THEN the verification prompt comes at once, and its cancel shows under the field
        QTRY_COMPARE(app.verification->calls, 1);
        auto* controller = qobject_cast<AppLockController*>(app.find(QStringLiteral("appLockController")));
        QVERIFY(controller);
        // The cancel has to arrive before anything is typed, otherwise its text could come later
        // and cover the one the row expects.
        QTRY_COMPARE(controller->errorText(), AppLockController::kVerificationFailed);
        // A request to go back leaves the page in place, and asks nothing
        // of the main screen under it.
        // (The key is handled before keyClick returns; what it queued, by
        // the next layout.)
        app.key(Qt::Key_Escape);
        QVERIFY(app.waitForLayout());
        QVERIFY(lockShowing(app));
        QVERIFY(!app.find(QStringLiteral("exitDialog")));
        // A second foreground notice pushes no second page.
        QSignalSpy requests(auth, &AuthService::lockRequested);
        auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QCOMPARE(requests.count(), 0);

        // WHEN a password is typed (the field has the keyboard from the
        // start, so no click is needed) and "دخول" pressed
        app.type(typed);
        // Shows that the keys reached the lock's field and not the screen under it, before the
        // press is judged.
        QCOMPARE(app.find(QStringLiteral("lockPasswordField"))->property("text").toString(), typed);
        app.click(QStringLiteral("unlockButton"));
        if (unlocked) {
            QTRY_VERIFY(!lockShowing(app));
            QVERIFY(!auth->isLockShowing());
            QVERIFY(auth->lastUnlockTime().isValid());
        } else {
            // The text of the cancelled prompt was there before, so this waits for the answer to
            // the typed password to take its place.
            QTRY_COMPARE(controller->errorText(), error);
            QVERIFY(!controller->busy());
            QVERIFY(lockShowing(app));
            QVERIFY(auth->isLockShowing());
            QCOMPARE(app.find(QStringLiteral("lockPasswordField"))->property("text").toString(), typed);
        }
    }

    // A shop an earlier session left signed in with its app lock on: the
    // lock covers the main screen from its first frame, before anything of
    // the shop can be seen or used (the window's state plays no part: the
    // program's own test runs it with no window manager).
    void aLockedShopOpensOnTheLock()
    {
        RootView::Options options = lockedApp(platform::UserVerification::Result::Cancelled);
        // Writes what the earlier session would have left, into the file the program then opens:
        // same folder, same file name. The folder may not exist yet, so it is made first.
        options.registerFirst = [](RootView&) {
            const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            QDir().mkpath(documents);
            DatabaseService earlier(QDir(documents).filePath(QString::fromLatin1(AppDatabase::kFileName)));
            // The writes below need the database open and its tables there.
            earlier.ready().waitForFinished();
            DatabaseSettingRows rows(&earlier);
            // The settings are kept as text, so the flags are the words "true" and "false".
            // Together they describe a shop that is past its first run, has the lock on and is
            // signed in.
            for (const auto& [key, value] : {std::pair{"isFirstRun", "false"}, std::pair{"isAppLockEnabled", "true"},
                                             std::pair{"is_logged_in", "true"}})
                QCoro::waitFor(rows.saveSetting(QLatin1String(key), QLatin1String(value)));
            // Closed before the program opens the same file, so the two services do not have it
            // open together.
            earlier.onClose();
        };
        // Every frame that shows the main screen shows the lock over it,
        // whole (no fade lets the shop show through).
        QObject frames;
        QStringList seenThrough;
        int framesOfTheShop = 0;
        // The hook of lockedApp is copied into the new one before it is replaced, and is called
        // first, so the lock and the cancelled prompt stay in force. Calling it through options
        // instead would make the new hook call itself.
        options.beforeFirstScreen = [&, before = options.beforeFirstScreen](RootView& app) {
            before(app);
            QQuickWindow* window = app.window();
            // The signal comes on the GUI thread just before a frame is drawn, so the items can be
            // read as they are about to show. The frames object is the context: when it goes at
            // the end of the case the connection goes too, and no later frame writes to the locals
            // held by reference. The window is held by value, as its variable ends with the hook.
            connect(window, &QQuickWindow::afterAnimating, &frames, [&, window] {
                // Searched at each frame, since neither the area nor the page has to exist yet.
                // Frames before the main screen is shown are passed over without being counted.
                auto* area = window->contentItem()->findChild<QQuickItem*>(QStringLiteral("firstScreen"));
                if (!area || area->property("shown").toString() != QLatin1String("main"))
                    return;
                ++framesOfTheShop;
                QObject* page = window->contentItem()->findChild<QObject*>(QStringLiteral("appLockPage"));
                const bool shown = page && page->property("visible").toBool();
                // A missing page counts as opacity 0. A page fading in would be caught by its
                // opacity: at 0.4 in the second frame it adds "frame 2: lock shown, opacity 0.4".
                const qreal opacity = page ? page->property("opacity").toReal() : 0;
                if (!shown || opacity < 1.0)
                    seenThrough << QStringLiteral("frame %1: lock %2, opacity %3")
                                       .arg(framesOfTheShop)
                                       .arg(shown ? QStringLiteral("shown") : QStringLiteral("not shown"))
                                       .arg(opacity);
            });
        };
        RootView& app = m_root.fresh(options);
        QVERIFY(app.service<AuthService>()->isLockShowing());
        QTRY_VERIFY(lockShowing(app));
        QCOMPARE(AppShell::instance().firstScreen(), QStringLiteral("main"));
        // Without some frames of the main screen the list would be empty for want of looking, and
        // the check after this one would pass for nothing.
        QTRY_VERIFY(framesOfTheShop >= 3);
        QVERIFY2(seenThrough.isEmpty(), qPrintable(seenThrough.join(QStringLiteral("; "))));
        // The keyboard is the lock's, not the screen's under it: the
        // password typed unlocks.
        auto* field = app.item(QStringLiteral("lockPasswordField"));
        // The named item wraps the real input, which its "field" property gives; the focus is on
        // that inner one. On failure the message names the item that has the keyboard instead.
        QTRY_VERIFY2(
            field->property("field").value<QQuickItem*>()->hasActiveFocus(),
            qPrintable(QStringLiteral("the keyboard is on %1")
                           .arg(app.window()->activeFocusItem()
                                    ? QString::fromLatin1(app.window()->activeFocusItem()->metaObject()->className())
                                        + QLatin1Char(' ') + app.window()->activeFocusItem()->objectName()
                                    : QStringLiteral("nothing"))));
        // Typed without a click, so the focus found above is what brings the keys to the lock.
        app.type(initialPassword(app));
        app.key(Qt::Key_Return);
        QTRY_VERIFY(!lockShowing(app));
        QVERIFY(app.service<AuthService>()->isLoggedIn());
    }

    void lockPageUnlocksByVerificationAndComesBackFresh()
    {
        RootView& app = m_root.fresh(lockedApp(platform::UserVerification::Result::Verified));
        auto* auth = app.service<AuthService>();
        // The service gets a clock that stands still until the case moves it, so the 2 seconds are
        // measured exactly, however slowly the case runs. The function refers to this local, so
        // moving the local moves the service's time.
        QDateTime clock = QDateTime::currentDateTime();
        auth->setClock([&clock] { return clock; });

        auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        // Two waits in a row: first the page appears, then the verified prompt takes it away with
        // nothing typed or pressed. The second alone would hold before the page had come.
        QTRY_VERIFY(lockShowing(app));
        QTRY_VERIFY(!lockShowing(app));
        QVERIFY(!auth->isLockShowing());

        // Within 2 seconds of the unlock nothing comes back; after them a fresh page does.
        clock = clock.addMSecs(1900);
        auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        // Decided at once: no lock asked for, no page shown.
        QVERIFY(!auth->isLockShowing());
        QVERIFY(app.waitForLayout());
        QVERIFY(!lockShowing(app));
        clock = clock.addMSecs(200);
        // A failed prompt leaves the page standing, so it can be looked at.
        app.verification->next = platform::UserVerification::Result::Failed;
        auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        QTRY_VERIFY(lockShowing(app));
        // One prompt from the first page and one from this page; the notice at 1900 ms asked for
        // none.
        QTRY_COMPARE(app.verification->calls, 2);
        QCOMPARE(app.find(QStringLiteral("lockPasswordField"))->property("text").toString(), QString());
        // Given back while the local clock still exists, because the function set above refers to
        // it.
        auth->setClock({});
    }

    void lockPageCheckThatFailsWithAnErrorGivesTheButtonsBack()
    {
        RootView& app = m_root.fresh(lockedApp(platform::UserVerification::Result::Cancelled));
        auto* auth = app.service<AuthService>();
        auth->didChangeAppLifecycleState(Qt::ApplicationActive);
        // The prompt made at opening has to be over, and busy off, before the table is broken;
        // then the error below can come from the password check alone.
        QTRY_COMPARE(app.verification->calls, 1);
        auto* controller = qobject_cast<AppLockController*>(app.find(QStringLiteral("appLockController")));
        QTRY_VERIFY(!controller->busy());

        breakSettingsTable(app);
        app.find(QStringLiteral("lockPasswordField"))->setProperty("text", initialPassword(app));
        app.click(QStringLiteral("unlockButton"));
        // The controller shows a failed check in the same place as a refused password, under the
        // field. Both buttons have to work again, as either is a way out of the lock.
        QTRY_VERIFY(controller->errorText().contains(kNoSettingsTable));
        QVERIFY(!controller->busy());
        QVERIFY(app.item(QStringLiteral("unlockButton"))->isEnabled());
        QVERIFY(app.item(QStringLiteral("lockFingerprintButton"))->isEnabled());
        QVERIFY(lockShowing(app));

        restoreSettingsTable(app);
        // The text is still in the field, so with the table back the press alone unlocks.
        app.click(QStringLiteral("unlockButton"));
        QTRY_VERIFY(!lockShowing(app));
    }

    // --- Change of password -------------------------------------------------------

    void changeFormChecks_data()
    {
        // The current password is "1234" in the rows that have one, right or not: these checks
        // look at the form alone and stop before the service is asked.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("currentError");
        QTest::addColumn<QString>("newError");
        QTest::addColumn<QString>("confirmError");
        const QString required = ChangePasswordController::kRequired;
        const QString shortText = ChangePasswordController::kTooShort;
        const QString mismatch = ChangePasswordController::kMismatch;
        // The two new fields are equal here, both empty, so the confirmation has no error of its
        // own.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << required << required << "";
        // Five characters are refused and the six of "abcdef" in the rows below are not, which
        // puts the limit between them. The confirmation matches, so it gets no error.
        QTest::newRow("five characters") << "1234"
                                         << "12345"
                                         << "12345"
                                         << "" << shortText << "";
        QTest::newRow("one character") << "1234"
                                       << "a"
                                       << "a"
                                       << "" << shortText << "";
        // An empty confirmation is reported as a mismatch and not as a required field.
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
        // Six blanks are long enough and neither empty nor different, so the rule on blanks at the
        // edges is what has to stop them.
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
        RootView& app = m_root.fresh();
        // The stored digest is read before the form is touched and compared after the press, to
        // show that a refused form writes nothing.
        const QVariant before = settingRow(app, QStringLiteral("local_password_hash"));
        QVERIFY(app.openPage(QStringLiteral("ChangePasswordView")));
        auto* controller =
            qobject_cast<ChangePasswordController*>(app.find(QStringLiteral("changePasswordController")));
        // No checking while typing.
        app.find(QStringLiteral("currentField"))->setProperty("text", current);
        app.find(QStringLiteral("newField"))->setProperty("text", next);
        app.find(QStringLiteral("confirmField"))->setProperty("text", confirm);
        // The fields already hold the faulty texts, and still no error may show before the press.
        QCOMPARE(app.find(QStringLiteral("newField"))->property("errorText").toString(), QString());

        app.click(QStringLiteral("changeButton"));
        // Read without waiting: the form is checked during the press itself, with no call to the
        // service in between.
        QCOMPARE(app.find(QStringLiteral("currentField"))->property("errorText").toString(), currentError);
        QCOMPARE(app.find(QStringLiteral("newField"))->property("errorText").toString(), newError);
        QCOMPARE(app.find(QStringLiteral("confirmField"))->property("errorText").toString(), confirmError);
        QVERIFY(!controller->busy());
        QCOMPARE(settingRow(app, QStringLiteral("local_password_hash")), before);
        QVERIFY(!snackbar().isShowing());
        // The main screen and this page on it, so a refused form has not closed the page.
        QCOMPARE(app.pageDepth(), 2);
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
        RootView& app = m_root.fresh();
        QQuickItem* page = app.openPage(QStringLiteral("ChangePasswordView"));
        QVERIFY(page);
        // The signal is declared by the page in QML and unknown to QQuickItem, so it is named by
        // text. Connected before the press, because the page may close as soon as the change is
        // done.
        QSignalSpy closed(page, SIGNAL(closeRequested()));
        const QString current = rightCurrent ? initialPassword(app) : QStringLiteral("nope");
        app.find(QStringLiteral("currentField"))->setProperty("text", current);
        // Blanks inside a password are allowed, unlike those at its edges, and the login below
        // shows that this one is stored whole.
        app.find(QStringLiteral("newField"))->setProperty("text", QStringLiteral("new pass 9"));
        app.find(QStringLiteral("confirmField"))->setProperty("text", QStringLiteral("new pass 9"));
        app.click(QStringLiteral("changeButton"));

        QTRY_VERIFY(snackbar().isShowing());
        auto* controller =
            qobject_cast<ChangePasswordController*>(app.find(QStringLiteral("changePasswordController")));
        // After a change that worked, the page may have gone and the lookup finds nothing; that
        // counts as no longer busy.
        QTRY_VERIFY(!controller || !controller->busy());
        auto* auth = app.service<AuthService>();
        if (rightCurrent) {
            QCOMPARE(snackbar().title(), ChangePasswordController::kDoneTitle);
            QCOMPARE(snackbar().message(), ChangePasswordController::kDone);
            QCOMPARE(closed.count(), 1);
            // The page has gone back to the main screen.
            QTRY_COMPARE(app.pageDepth(), 1);
            // An empty result means accepted, so the new password is in force and not just
            // announced.
            QVERIFY(!QCoro::waitFor(auth->login(QStringLiteral("new pass 9"))));
        } else {
            QCOMPARE(snackbar().title(), QStringLiteral("خطأ"));
            QCOMPARE(snackbar().message(), AuthService::kWrongCurrentPassword);
            QCOMPARE(closed.count(), 0);
            // The fields keep their texts.
            QCOMPARE(app.find(QStringLiteral("currentField"))->property("text").toString(), current);
            QCOMPARE(app.find(QStringLiteral("newField"))->property("text").toString(), QStringLiteral("new pass 9"));
            // The old password is still accepted, so the refused change wrote nothing.
            QVERIFY(!QCoro::waitFor(auth->login(initialPassword(app))));
        }
    }

    void changeThatFailsWithAnErrorGivesTheButtonBack()
    {
        RootView& app = m_root.fresh();
        QQuickItem* page = app.openPage(QStringLiteral("ChangePasswordView"));
        QVERIFY(page);
        QSignalSpy closed(page, SIGNAL(closeRequested()));
        // Broken once the page is open, so the failure meets the change and not the opening.
        breakSettingsTable(app);
        app.find(QStringLiteral("currentField"))->setProperty("text", initialPassword(app));
        app.find(QStringLiteral("newField"))->setProperty("text", QStringLiteral("abcdef"));
        app.find(QStringLiteral("confirmField"))->setProperty("text", QStringLiteral("abcdef"));
        app.click(QStringLiteral("changeButton"));
        QTRY_VERIFY(snackbar().isShowing());
        QVERIFY2(snackbar().message().contains(kNoSettingsTable), qPrintable(snackbar().message()));
        auto* controller =
            qobject_cast<ChangePasswordController*>(app.find(QStringLiteral("changePasswordController")));
        // Checked without a wait, so busy has to be off by the time the notice shows. The page has
        // to stay open too, or the user could not try again.
        QVERIFY(!controller->busy());
        QVERIFY(app.item(QStringLiteral("changeButton"))->isEnabled());
        QCOMPARE(closed.count(), 0);
        restoreSettingsTable(app);
    }

    void eyeButtonsShowAndHideEachField()
    {
        RootView& app = m_root.fresh();
        QVERIFY(app.openPage(QStringLiteral("ChangePasswordView")));
        auto* newField = app.find(QStringLiteral("newField"));
        auto* currentField = app.find(QStringLiteral("currentField"));
        QCOMPARE(newField->property("hidden").toBool(), true);
        QQuickItem* eye = nullptr;
        // An item made in QML need not be a QObject child of the item it is drawn in, so the
        // object tree is searched first and the direct visual children after it. If neither has
        // the button, the check below fails before anything is pressed.
        for (auto* candidate : newField->findChildren<QQuickItem*>(QStringLiteral("eyeButton")))
            eye = candidate;
        if (!eye) {
            for (QQuickItem* child : qobject_cast<QQuickItem*>(newField)->childItems())
                if (child->objectName() == QLatin1String("eyeButton"))
                    eye = child;
        }
        QVERIFY(eye);
        app.click(eye);
        QCOMPARE(newField->property("hidden").toBool(), false);
        // Each field keeps its own state: showing the new password must not uncover the current
        // one.
        QCOMPARE(currentField->property("hidden").toBool(), true);
    }

private:
    // Written as a number because the enum belongs to a class in Qt's private headers.
    static int QQuickTextInputPasswordEcho() { return 2; } // TextInput.Password
};

// With MERVATO_SCREEN_SHOW set to a screen ("login", "recovery", "wrong",
// "lock", "change", "change-errors"), the program's root view shows it in a
// window until it is closed, for screenshots; MERVATO_SCREEN_DARK=1 starts
// it dark.
int showScreen(const QString& which)
{
    RootView::Options options;
    // The value has to be exactly "1"; anything else, or no variable at all, leaves it light.
    options.dark = qgetenv("MERVATO_SCREEN_DARK") == "1";
    options.size = QSize(1366, 768);
    // These three are states of the sign-in screen. The others begin from the default start, and
    // so does a name that is not known here, which then shows that first screen as it is.
    if (which == QLatin1String("login") || which == QLatin1String("recovery") || which == QLatin1String("wrong"))
        options.start = RootView::Start::Login;
    if (which == QLatin1String("lock"))
        options = lockedApp(platform::UserVerification::Result::Cancelled);
    RootView app(options);
    if (which == QLatin1String("recovery")) {
        // The question has to be stored before the press, or a warning would show in place of the
        // dialog. The answer does not matter, since nobody gives it here.
        QCoro::waitFor(app.service<AuthService>()->setSecurityQuestion(
            QStringLiteral("ما هو اسم أول مدرسة التحقت بها؟"), QStringLiteral("x")));
        app.click(QStringLiteral("forgotButton"));
    } else if (which == QLatin1String("wrong")) {
        app.find(QStringLiteral("passwordField"))->setProperty("text", QStringLiteral("00000"));
        app.click(QStringLiteral("signInButton"));
    } else if (which == QLatin1String("lock")) {
        app.service<AuthService>()->didChangeAppLifecycleState(Qt::ApplicationActive);
    } else if (which.startsWith(QLatin1String("change"))) {
        // Both names beginning with "change" open the page; the longer one goes on to fill it with
        // faults.
        app.openPage(QStringLiteral("ChangePasswordView"));
        if (which == QLatin1String("change-errors")) {
            // A leading blank in the new password, a confirmation that differs from it and a
            // current password left empty give the press something to refuse in each field.
            app.find(QStringLiteral("newField"))->setProperty("text", QStringLiteral(" abcdef"));
            app.find(QStringLiteral("confirmField"))->setProperty("text", QStringLiteral("x"));
            app.click(QStringLiteral("changeButton"));
        }
    }
    // Runs until the window is closed. The root view is a local of this function, so it lives for
    // just that long.
    return QApplication::exec();
}

int main(int argc, char** argv)
{
    // Comes before the QApplication and before any service asks for a folder, so that the files
    // written by the cases do not land among the user's own.
    testsupport::isolateUserFolders();
    QApplication app(argc, argv);
    // Font sizes are worked out for 96 dots per inch whatever the screen says, so that layouts and
    // screenshots do not change from one machine to the next.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    // With the variable set no case is run: the program is then a viewer and its exit code is that
    // of the event loop.
    if (qEnvironmentVariableIsSet("MERVATO_SCREEN_SHOW"))
        return showScreen(QString::fromUtf8(qgetenv("MERVATO_SCREEN_SHOW")));
    TestAuthViews tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_auth_views.moc"
