/*
 * Runs two password-guarded actions as coroutines: wiping all data and storing a recovery
 * question. The invokable methods hand a task to runAction, and the task does the work and reports
 * through notices and signals. A reset passes the password check, then the system verification,
 * then the database call, and a refusal at one stage ends it before the next. Both tasks share
 * m_busy, so neither starts while the other runs. The controller can be destroyed during a
 * co_await, so after one the tasks reach it only through a QPointer that is tested first.
 */
#include "security_privacy_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup_activity.h"
#include "services/database/database_service.h"
#include "services/settings/settings_service.h"

#include <QDebug>

namespace mervato {

// A null `verification` is kept as null and the platform's one is looked up at each reset. The
// pointer is not owned, so an object passed in has to outlive the controller.
SecurityPrivacyController::SecurityPrivacyController(platform::UserVerification* verification, QObject* parent)
    : QObject(parent)
    , m_verification(verification)
{
}

void SecurityPrivacyController::setWaiting(bool waiting)
{
    if (m_waiting == waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged();
}

void SecurityPrivacyController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// ---- the reset of all data ---------------------------------------------------------

bool SecurityPrivacyController::userVerified()
{
    platform::UserVerification* verification = m_verification ? m_verification : platform::Platform::userVerification();
    bool capable = false;
    try {
        // An exception here is not the same as "not available": false lets the password alone
        // decide, while an exception stops the reset.
        capable = verification && verification->isAvailable();
    } catch (const std::exception& e) {
        qCDebug(lcSettings).noquote() << QStringLiteral("Auth error: %1").arg(QString::fromUtf8(e.what()));
        // Stopped by the system rather than failed.
        notices::warning(kCancelledTitle, kNotVerified);
        return false;
    }
    // No verification on this system: the password alone decides.
    if (!capable)
        return true;
    platform::UserVerification::Result result = platform::UserVerification::Result::Failed;
    try {
        result = verification->verify(kVerifyReason);
    } catch (const std::exception& e) {
        qCDebug(lcSettings).noquote() << QStringLiteral("PlatformException Auth: %1").arg(QString::fromUtf8(e.what()));
        result = platform::UserVerification::Result::Failed;
    }
    // Anything but an explicit yes stops the reset.
    if (result != platform::UserVerification::Result::Verified) {
        notices::warning(kCancelledTitle, kNotVerified);
        return false;
    }
    return true;
}

void SecurityPrivacyController::resetAllData(const QString& password)
{
    runAction(resetAllDataTask(password), lcSettings, QStringLiteral("resetAllData"));
}

// The password is taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the first suspension.
QCoro::Task<SecurityPrivacyController::ResetOutcome> SecurityPrivacyController::resetAllDataTask(QString password)
{
    // A call while a reset or a question save runs ends here with no notice and no signal.
    if (m_busy)
        co_return ResetOutcome::Stopped;
    if (password.isEmpty()) {
        notices::error(kPasswordNeeded);
        co_return ResetOutcome::Stopped;
    }
    // These pointers turn null if their object is deleted while the task is suspended, which is
    // why they are tested again after the waits.
    QPointer<SecurityPrivacyController> self(this);
    auto& registry = ServiceRegistry::instance();
    QPointer<AuthService> auth = registry.findOrNull<AuthService>();
    QPointer<DatabaseService> database = registry.findOrNull<DatabaseService>();
    setBusy(true);

    // 1. The password, through the sign-in itself.
    setWaiting(true);
    // Starts as a refusal, so a missing AuthService ends like a failed check. Only a login() that
    // returns no value clears it; an exception's text counts as a refusal too.
    std::optional<QString> refused = AuthService::kLoadFailed;
    if (auth) {
        try {
            QCoro::Task<std::optional<QString>> checking = auth->login(password);
            refused = co_await std::move(checking);
        } catch (const std::exception& e) {
            refused = QString::fromUtf8(e.what());
        }
    }
    if (!self)
        co_return ResetOutcome::Stopped;
    // The wait dialog goes before the system asks for verification, but m_busy stays on, so a
    // second press still does nothing.
    self->setWaiting(false);
    if (refused) {
        notices::error(kCheckFailedTitle, kWrongPassword);
        self->setBusy(false);
        emit self->resetFinished(ResetOutcome::Stopped);
        co_return ResetOutcome::Stopped;
    }

    // 2. The system's verification, while protected actions are on.
    auto* settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    // The order of the tests matters: userVerified() may prompt the user, so it is reached only
    // while protected actions are on. It shows its own notice, so none is added here.
    if (settings && settings->isProtectedActionsEnabled() && !self->userVerified()) {
        self->setBusy(false);
        emit self->resetFinished(ResetOutcome::Stopped);
        co_return ResetOutcome::Stopped;
    }

    // 3. The reset, in one transaction; no automatic backup meanwhile.
    self->setWaiting(true);
    // Starts as a failure that only isDone() clears. A database that was missing at the start, or
    // went away during the password check, therefore ends as Failed with this text.
    std::optional<QString> failure = QStringLiteral("The database is not available");
    {
        // The ticket lives to the end of this block, so it covers the whole awaited reset and is
        // gone before the reload and the signals.
        const BackupActivity::Ticket ticket = BackupActivity::instance().begin(BackupActivity::Kind::Reset);
        if (database) {
            QCoro::Task<WriteResult<void>> resetting = database->resetAllData();
            const WriteResult<void> reset = co_await std::move(resetting);
            if (reset.isDone())
                failure.reset();
            else
                failure = reset.text();
        }
    }
    // Runs before the test of `self`, and reloadAfterReset() is static, so the rest of the program
    // is refreshed even when this controller went away during the reset.
    if (!failure)
        reloadAfterReset();
    if (!self)
        co_return failure ? ResetOutcome::Failed : ResetOutcome::Reset;
    // Both flags go off before the signal, so a handler of resetFinished() already finds the
    // controller free.
    self->setWaiting(false);
    self->setBusy(false);
    if (failure) {
        notices::error(kResetFailedTitle, *failure);
        emit self->resetFinished(ResetOutcome::Failed);
        co_return ResetOutcome::Failed;
    }
    notices::success(kResetTitle, kResetDone);
    emit self->resetFinished(ResetOutcome::Reset);
    co_return ResetOutcome::Reset;
}

void SecurityPrivacyController::reloadAfterReset()
{
    refresh::refreshAfter(refresh::Write::AllDataReset);
}

// ---- the recovery question ---------------------------------------------------------

void SecurityPrivacyController::loadSecurityQuestion()
{
    // The lambda captures nothing on purpose: the closure dies at the end of this statement, and a
    // captured pointer would dangle after the first suspension. A parameter is kept in the
    // coroutine itself.
    [](QPointer<SecurityPrivacyController> self) -> QCoro::Task<> {
        QPointer<AuthService> auth = ServiceRegistry::instance().findOrNull<AuthService>();
        std::optional<QString> question;
        if (auth) {
            try {
                QCoro::Task<std::optional<QString>> reading = auth->getSecurityQuestion();
                question = co_await std::move(reading);
            } catch (const std::exception& e) {
                qCDebug(lcSettings).noquote()
                    << QStringLiteral("Security question error: %1").arg(QString::fromUtf8(e.what()));
            }
        }
        // No stored question, a missing service and a failed read all arrive as the same empty
        // text.
        if (self)
            emit self->questionLoaded(question.value_or(QString()));
    }(this);
}

void SecurityPrivacyController::saveSecurityQuestion(const QString& question, const QString& answer,
                                                     const QString& password)
{
    runAction(saveSecurityQuestionTask(question, answer, password), lcSettings, QStringLiteral("saveSecurityQuestion"));
}

QCoro::Task<bool> SecurityPrivacyController::saveSecurityQuestionTask(QString question, QString answer,
                                                                      QString password)
{
    if (m_busy)
        co_return false;
    // Texts of blanks alone count as empty, in line with the trimming before they are stored. This
    // is tested first, so an incomplete form never reaches the sign-in.
    if (question.trimmed().isEmpty() || answer.trimmed().isEmpty()) {
        notices::warning(kFillEverything);
        co_return false;
    }
    QPointer<SecurityPrivacyController> self(this);
    QPointer<AuthService> auth = ServiceRegistry::instance().findOrNull<AuthService>();
    setBusy(true);
    // `refused` is login's own no and leads to the fixed wrong-password notice. `failure` holds a
    // missing service or an exception's text, which is shown as it is.
    std::optional<QString> refused;
    QString failure;
    if (!auth) {
        failure = AuthService::kLoadFailed;
    } else {
        try {
            QCoro::Task<std::optional<QString>> checking = auth->login(password);
            refused = co_await std::move(checking);
            if (!refused && auth) {
                QCoro::Task<> storing = auth->setSecurityQuestion(question.trimmed(), answer.trimmed());
                co_await std::move(storing);
            }
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    // Only the flag and the signal need the controller; the notices below show even when it is
    // gone.
    if (self)
        self->setBusy(false);
    if (refused) {
        notices::error(kWrongCurrentPassword);
        co_return false;
    }
    if (!failure.isEmpty()) {
        notices::error(failure);
        co_return false;
    }
    notices::success(kQuestionSaved);
    if (self)
        emit self->questionSaved();
    co_return true;
}

} // namespace mervato
