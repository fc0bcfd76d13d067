/*
 * Carries out sign-in, user verification and password recovery as coroutines on the services found
 * in the registry, and turns refusals and thrown errors into text for notices, except in the
 * verification, which stays silent. The invokable actions start their tasks through runAction(),
 * and C++ callers can await the same tasks. The controller may be destroyed while a task is
 * suspended, so code that needs it after a co_await goes through a QPointer and checks it first.
 * Two counters, held for the length of a scope, stand behind the two busy flags. A sign-in that
 * finds no usable password continues into the recovery.
 */
#include "login_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "presentation/common/action_runner.h"
#include "services/auth/auth_service.h"
#include "services/settings/settings_service.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace mervato {

namespace {

// How long a notice too long to read in the usual 3 s shows.
constexpr int kLongNoticeMs = 10000;

// Red text on a pale red background at the top, as sign-in errors show.
void showSignInError(const QString& message, bool withIcon, int durationMs = 0)
{
    QVariantMap options;
    if (withIcon)
        options.insert(QStringLiteral("iconData"), QStringLiteral("error"));
    // With 0 the option is left out and the notice keeps its usual time.
    if (durationMs > 0)
        options.insert(QStringLiteral("duration"), durationMs);
    notices::errorTint(notices::kErrorTitle, message, options);
}

// Brings the three outcomes down to one string: empty when signed in, otherwise the refusal or the
// text of the thrown error. The parameters are taken by value so that the coroutine owns them
// while it is suspended.
QCoro::Task<QString> loginMessage(QPointer<AuthService> auth, QString password)
{
    if (!auth)
        co_return AuthService::kLoadFailed;
    try {
        const std::optional<QString> refused = co_await auth->login(password);
        co_return refused.value_or(QString());
    } catch (...) {
        co_return signInErrorText(std::current_exception());
    }
}

} // namespace

LoginController::LoginController(QObject* parent)
    : QObject(parent)
{
    // Looked up once, so the connection and appLockEnabled() use the same object. When that object
    // is destroyed the pointer turns null and the lock reads as off.
    m_watchedSettings = settings();
    if (m_watchedSettings)
        connect(m_watchedSettings, &SettingsService::isAppLockEnabledChanged, this,
                &LoginController::appLockEnabledChanged);
}

AuthService* LoginController::auth() const
{
    // Looked up at each use rather than kept, so that a service made anew by a restart is found.
    // Callers have to test for null.
    return ServiceRegistry::instance().findOrNull<AuthService>();
}

SettingsService* LoginController::settings() const
{
    return ServiceRegistry::instance().findOrNull<SettingsService>();
}

bool LoginController::appLockEnabled() const
{
    return m_watchedSettings && m_watchedSettings->isAppLockEnabled();
}

QString LoginController::initialPassword() const
{
    const AuthService* service = auth();
    return service ? service->initialPassword() : QString();
}

QString LoginController::noQuestionNotice() const
{
    return QStringLiteral("لم يتم ضبط سؤال أمان لهذا الحساب. يرجى التواصل مع الدعم الفني أو استخدام كلمة المرور "
                          "الافتراضية (%1) إذا لم تقم بتغييرها.")
        .arg(initialPassword());
}

void LoginController::adjustBusy(int delta)
{
    const bool before = busy();
    // A count, not a flag, so overlapping holds work: 0 to 1 signals, 1 to 2 and back do not, 1 to
    // 0 signals again. The floor at 0 keeps a surplus release from cancelling out the next hold.
    m_busy = std::max(0, m_busy + delta);
    if (before != busy())
        emit busyChanged();
}

void LoginController::adjustRecoveryBusy(int delta)
{
    const bool before = recoveryBusy();
    // Counted apart from the sign-in, so a waiting reset does not make the sign-in button busy.
    m_recoveryBusy = std::max(0, m_recoveryBusy + delta);
    if (before != recoveryBusy())
        emit recoveryBusyChanged();
}

void LoginController::signIn(const QString& typed)
{
    runAction(signInTask(typed), lcAuth, QStringLiteral("signIn"));
}

QCoro::Task<QString> LoginController::signInTask(QString typed)
{
    const QString password = typed.trimmed();
    // Refused before the hold is taken, so busy never changes for an empty password.
    if (password.isEmpty()) {
        showSignInError(kEnterPassword, false);
        co_return kEnterPassword;
    }
    QPointer<LoginController> self(this);
    QString message;
    {
        // Given back however the sign-in ends, thrown errors included.
        BusyHold<LoginController> hold(this);
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(kSignInPauseMs);
        // The event loop runs during this pause with busy already on, so the button can show it
        // before the service is asked.
        co_await pause;
        // The service is looked up after the pause, when the controller may be gone; a null one
        // makes loginMessage() answer with the load failure.
        QPointer<AuthService> service = self ? self->auth() : nullptr;
        const QString answer = co_await loginMessage(service, password);
        message = answer;
    }
    // The hold's block has ended, so busy is off again before the notice appears and while the
    // recovery below runs.
    if (self && !message.isEmpty()) {
        // No password can be checked: the long words stay long enough to read.
        const bool noPassword = message == AuthService::kNoUsablePassword
            || message == AuthService::kNoUsablePasswordNoQuestion.arg(self->initialPassword());
        showSignInError(message, true, noPassword ? kLongNoticeMs : 0);
    }
    // No password can be checked: the recovery is offered at once.
    if (self && message == AuthService::kNoUsablePassword) {
        // Only the message without the initial password leads here; the variant that names it gets
        // the long notice and no recovery.
        QCoro::Task<> recovering = self->forgotPasswordTask();
        co_await std::move(recovering);
    }
    co_return message;
}

void LoginController::checkBiometricLogin()
{
    runAction(checkBiometricLoginTask(), lcAuth, QStringLiteral("checkBiometricLogin"));
}

QCoro::Task<bool> LoginController::checkBiometricLoginTask()
{
    // False covers every case but a confirmed user: lock off, no service, refusal or a thrown
    // error. Callers cannot tell these apart.
    if (!appLockEnabled())
        co_return false;
    QPointer<AuthService> service = auth();
    if (!service)
        co_return false;
    try {
        const bool verified = co_await service->authenticateWithBiometrics();
        co_return verified;
    } catch (...) {
        co_return false;
    }
}

void LoginController::forgotPassword()
{
    runAction(forgotPasswordTask(), lcAuth, QStringLiteral("forgotPassword"));
}

QCoro::Task<> LoginController::forgotPasswordTask()
{
    QPointer<LoginController> self(this);
    QPointer<AuthService> service = auth();
    std::optional<QString> question;
    // Kept apart from the question, because an error while reading it must not be shown as "no
    // question stored".
    QString failure;
    if (service) {
        try {
            const std::optional<QString> stored = co_await service->getSecurityQuestion();
            question = stored;
        } catch (...) {
            // Only stored here: the notice waits until the check below has shown that the
            // controller still exists.
            failure = signInErrorText(std::current_exception());
        }
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        notices::error(failure);
        co_return;
    }
    // A blank question counts as none. Without an auth service the question is empty as well, so
    // that case ends in the same warning.
    if (!question || question->trimmed().isEmpty()) {
        notices::warningTint(notices::kWarningTitle, noQuestionNotice(),
                             {{QStringLiteral("iconData"), QStringLiteral("warning_amber")}});
        co_return;
    }
    emit recoveryRequested(*question);
}

void LoginController::resetPassword(const QString& answer, const QString& next)
{
    runAction(resetPasswordTask(answer, next), lcAuth, QStringLiteral("resetPassword"));
}

QCoro::Task<bool> LoginController::resetPasswordTask(QString answer, QString next)
{
    const QString trimmedAnswer = answer.trimmed();
    const QString trimmedNext = next.trimmed();
    if (trimmedAnswer.isEmpty() || trimmedNext.isEmpty()) {
        notices::warning(kFillAllFields);
        co_return false;
    }
    // A second press during a waiting reset is dropped without a notice; the service is not called
    // twice.
    if (recoveryBusy())
        co_return false;
    QPointer<LoginController> self(this);
    QPointer<AuthService> service = auth();
    QString message;
    {
        // Ends with this block, so recoveryBusy is off before the outcome is told. The hold has
        // its own QPointer and so copes with a controller destroyed during the wait.
        RecoveryHold hold(this);
        if (!service) {
            message = AuthService::kLoadFailed;
        } else {
            try {
                const std::optional<QString> refused =
                    co_await service->resetPasswordWithAnswer(trimmedAnswer, trimmedNext);
                // No value means the service accepted the new password; the empty message then
                // leads to the success path.
                message = refused.value_or(QString());
            } catch (...) {
                message = signInErrorText(std::current_exception());
            }
        }
    }
    // The result is false here even if the reset itself went through, since no one is left to be
    // told.
    if (!self)
        co_return false;
    if (!message.isEmpty()) {
        notices::error(message);
        co_return false;
    }
    // Sent before the notice, so a directly connected dialog has reacted by the time the success
    // text shows.
    emit recoveryCompleted();
    notices::success(kResetTitle, kResetDone);
    co_return true;
}

} // namespace mervato
