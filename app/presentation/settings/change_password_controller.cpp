/*
 * Checks the three typed texts, then awaits the authentication service and reports the outcome.
 * The button's entry point starts the same coroutine that callers can await, so both go through
 * identical checks. A failed field check ends with field messages alone, while a failure after
 * that goes to an error notice. The busy count spans the service call and turns away a second
 * change.
 */
#include "change_password_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "presentation/common/action_runner.h"
#include "services/auth/auth_service.h"

#include <QPointer>

namespace mervato {

ChangePasswordController::ChangePasswordController(QObject* parent)
    : QObject(parent)
{
}

// Signals only when the count leaves or reaches zero: 0 to 1 emits, 1 to 2 does not. The clamp
// keeps an extra release from going negative.
void ChangePasswordController::adjustBusy(int delta)
{
    const bool before = busy();
    m_busy = std::max(0, m_busy + delta);
    if (before != busy())
        emit busyChanged();
}

bool ChangePasswordController::validate(const QString& current, const QString& next, const QString& confirm)
{
    m_currentError = current.isEmpty() ? kRequired : QString();
    if (next.isEmpty())
        m_newError = kRequired;
    else if (next.size() < kMinimumLength)
        m_newError = kTooShort;
    else if (next.front().isSpace() || next.back().isSpace())
        // Sign-in trims what is typed, so such a password could never be
        // typed at the sign-in screen again.
        m_newError = AuthService::kBlankEdges;
    else
        m_newError.clear();
    // Compared even when both are empty: they match, so only the new field reports an error.
    m_confirmError = confirm != next ? kMismatch : QString();
    emit errorsChanged();
    return m_currentError.isEmpty() && m_newError.isEmpty() && m_confirmError.isEmpty();
}

void ChangePasswordController::changePassword(const QString& current, const QString& next, const QString& confirm)
{
    runAction(changePasswordTask(current, next, confirm), lcAuth, QStringLiteral("changePassword"));
}

// The texts are taken by value because the coroutine outlives the caller's references once it
// suspends.
QCoro::Task<QString> ChangePasswordController::changePasswordTask(QString current, QString next, QString confirm)
{
    if (!validate(current, next, confirm)) {
        for (const QString& error : {m_currentError, m_newError, m_confirmError}) {
            if (!error.isEmpty())
                co_return error;
        }
    }
    // A second press while a change runs does nothing.
    if (busy())
        co_return kAlreadyRunning;
    // The controller can be destroyed during the await, so members are touched afterwards only if
    // this pointer still holds.
    QPointer<ChangePasswordController> self(this);
    QPointer<AuthService> service = ServiceRegistry::instance().findOrNull<AuthService>();
    QString message;
    {
        // The inner scope ends the hold before the outcome is announced.
        BusyHold<ChangePasswordController> hold(this);
        if (!service) {
            message = AuthService::kLoadFailed;
        } else {
            try {
                const std::optional<QString> blanks = AuthService::checkNewPassword(next);
                if (blanks) {
                    message = *blanks;
                } else {
                    const std::optional<QString> refused = co_await service->changePassword(current, next);
                    message = refused.value_or(QString());
                }
            } catch (...) {
                message = signInErrorText(std::current_exception());
            }
        }
    }
    if (!self)
        co_return message;
    if (message.isEmpty()) {
        emit changed();
        notices::success(kDoneTitle, kDone);
    } else {
        notices::error(message);
    }
    co_return message;
}

} // namespace mervato
