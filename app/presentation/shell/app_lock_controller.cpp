/*
 * Unlocks the app through AuthService, either by system verification or by password. Both ways
 * clear the old error, await the service inside a busy hold, and then emit unlocked() or set an
 * error text. The controller may be deleted during the wait, so both test a QPointer before they
 * report.
 */
#include "app_lock_controller.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "presentation/common/action_runner.h"
#include "services/auth/auth_service.h"

#include <QPointer>

namespace mervato {

AppLockController::AppLockController(QObject* parent)
    : QObject(parent)
{
}

// Busy is a count because a password attempt does not test busy() and may overlap a running
// verification. Going from 0 to 1 or from 1 to 0 emits; going from 1 to 2 does not. A surplus
// release stays at 0.
void AppLockController::adjustBusy(int delta)
{
    const bool before = busy();
    m_busy = std::max(0, m_busy + delta);
    if (before != busy())
        emit busyChanged();
}

void AppLockController::setErrorText(const QString& text)
{
    if (m_errorText == text)
        return;
    m_errorText = text;
    emit errorTextChanged();
}

void AppLockController::attemptBiometricAuth()
{
    runAction(attemptBiometricAuthTask(), lcAuth, QStringLiteral("attemptBiometricAuth"));
}

QCoro::Task<bool> AppLockController::attemptBiometricAuthTask()
{
    if (busy())
        co_return false;
    QPointer<AppLockController> self(this);
    QPointer<AuthService> service = ServiceRegistry::instance().findOrNull<AuthService>();
    bool verified = false;
    {
        // The inner block ends the hold before the result is reported.
        BusyHold<AppLockController> hold(this);
        // Clearing first also makes a repeated failure visible: setErrorText() ignores an equal
        // text, so the same message twice would otherwise emit nothing.
        setErrorText(QString());
        if (service) {
            try {
                const bool ok = co_await service->authenticateWithBiometrics();
                verified = ok;
            } catch (...) {
                // An exception, a missing service and a plain no all end in the same
                // kVerificationFailed text.
                verified = false;
            }
        }
    }
    if (!self)
        co_return false;
    if (verified) {
        emit unlocked();
        co_return true;
    }
    setErrorText(kVerificationFailed);
    co_return false;
}

void AppLockController::attemptPasswordAuth(const QString& typed)
{
    runAction(attemptPasswordAuthTask(typed), lcAuth, QStringLiteral("attemptPasswordAuth"));
}

QCoro::Task<bool> AppLockController::attemptPasswordAuthTask(QString typed)
{
    // Compared as typed: blanks at either end are part of what was typed.
    if (typed.isEmpty()) {
        setErrorText(kEnterPassword);
        co_return false;
    }
    QPointer<AppLockController> self(this);
    QPointer<AuthService> service = ServiceRegistry::instance().findOrNull<AuthService>();
    QString message;
    {
        BusyHold<AppLockController> hold(this);
        setErrorText(QString());
        if (!service) {
            message = AuthService::kLoadFailed;
        } else {
            try {
                const std::optional<QString> refused = co_await service->login(typed);
                message = refused.value_or(QString());
            } catch (...) {
                message = signInErrorText(std::current_exception());
            }
        }
    }
    if (!self)
        co_return false;
    if (message.isEmpty()) {
        emit unlocked();
        co_return true;
    }
    setErrorText(message);
    co_return false;
}

} // namespace mervato
