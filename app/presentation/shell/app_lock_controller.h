#pragma once
// The app-lock page's state and actions: unlocking through the system user
// verification or with the program's password (compared as typed). Errors
// show under the password field; the busy flag always comes back off.
#include "sign_in_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>

namespace mervato {

class AuthService;

class AppLockController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
public:
    static inline const QString kVerificationFailed = QStringLiteral("فشل التحقق من الهوية");
    static inline const QString kEnterPassword = QStringLiteral("الرجاء إدخال كلمة المرور");

    explicit AppLockController(QObject* parent = nullptr);

    bool busy() const { return m_busy > 0; }
    QString errorText() const { return m_errorText; }

    // System user verification; does nothing while busy.
    Q_INVOKABLE void attemptBiometricAuth();
    // Password check with the text exactly as typed.
    Q_INVOKABLE void attemptPasswordAuth(const QString& typed);

    // The same, awaitable: whether the page was unlocked.
    QCoro::Task<bool> attemptBiometricAuthTask();
    QCoro::Task<bool> attemptPasswordAuthTask(QString typed);

    void adjustBusy(int delta);

signals:
    void busyChanged();
    void errorTextChanged();
    // The user is through: the page goes.
    void unlocked();

private:
    void setErrorText(const QString& text);

    int m_busy = 0;
    QString m_errorText;
};

} // namespace mervato
