#pragma once
// The sign-in screen's state and actions: signing in with the typed password
// (trimmed), the system user verification while the app lock is on, and the
// recovery of a forgotten password through the security question. Every
// outcome reaches the user as a floating notice.
#include "sign_in_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace mervato {

class AuthService;
class SettingsService;

class LoginController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // On while a sign-in waits; the sign-in button takes no press meanwhile.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // On while the recovery dialog's reset waits.
    Q_PROPERTY(bool recoveryBusy READ recoveryBusy NOTIFY recoveryBusyChanged)
    Q_PROPERTY(bool appLockEnabled READ appLockEnabled NOTIFY appLockEnabledChanged)
    Q_PROPERTY(QString initialPassword READ initialPassword CONSTANT)
public:
    static constexpr int kSignInPauseMs = 200;
    static inline const QString kEnterPassword = QStringLiteral("يرجى إدخال كلمة المرور");
    static inline const QString kFillAllFields = QStringLiteral("يرجى إكمال جميع الحقول");
    static inline const QString kResetTitle = QStringLiteral("تم التغيير");
    static inline const QString kResetDone = QStringLiteral("تم تعيين كلمة المرور الجديدة بنجاح");

    explicit LoginController(QObject* parent = nullptr);

    bool busy() const { return m_busy > 0; }
    bool recoveryBusy() const { return m_recoveryBusy > 0; }
    bool appLockEnabled() const;
    QString initialPassword() const;
    // The warning shown when no security question is stored.
    QString noQuestionNotice() const;

    // Sign-in button and Enter: trims the typed text; an empty one is refused
    // without calling the service.
    Q_INVOKABLE void signIn(const QString& typed);
    // System user verification, only while the app lock is on; its outcome
    // is not shown (a success signs the user in).
    Q_INVOKABLE void checkBiometricLogin();
    // "نسيت كلمة المرور؟": recoveryRequested(question), or a warning when no
    // question is stored.
    Q_INVOKABLE void forgotPassword();
    // The recovery dialog's button: recoveryCompleted() on success.
    Q_INVOKABLE void resetPassword(const QString& answer, const QString& next);

    // The same, awaitable (tests and C++ callers). signInTask gives the
    // message shown, "" when signed in.
    QCoro::Task<QString> signInTask(QString typed);
    QCoro::Task<bool> checkBiometricLoginTask();
    QCoro::Task<> forgotPasswordTask();
    QCoro::Task<bool> resetPasswordTask(QString answer, QString next);

    void adjustBusy(int delta);
    void adjustRecoveryBusy(int delta);

signals:
    void busyChanged();
    void recoveryBusyChanged();
    void appLockEnabledChanged();
    void recoveryRequested(const QString& question);
    void recoveryCompleted();

private:
    AuthService* auth() const;
    SettingsService* settings() const;

    int m_busy = 0;
    int m_recoveryBusy = 0;
    QPointer<SettingsService> m_watchedSettings;
};

// The recovery dialog's reset counts on its own flag.
class RecoveryHold {
public:
    explicit RecoveryHold(LoginController* owner)
        : m_owner(owner)
    {
        if (m_owner)
            m_owner->adjustRecoveryBusy(+1);
    }
    ~RecoveryHold()
    {
        if (m_owner)
            m_owner->adjustRecoveryBusy(-1);
    }
    RecoveryHold(const RecoveryHold&) = delete;
    RecoveryHold& operator=(const RecoveryHold&) = delete;

private:
    QPointer<LoginController> m_owner;
};

} // namespace mervato
