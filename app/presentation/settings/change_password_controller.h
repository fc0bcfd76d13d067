#pragma once
// The change-password screen's form checks (shown under each field when the
// button is pressed) and the change itself through the authentication service.
#include "presentation/shell/sign_in_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>

namespace mervato {

class ChangePasswordController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString currentError READ currentError NOTIFY errorsChanged)
    Q_PROPERTY(QString newError READ newError NOTIFY errorsChanged)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY errorsChanged)
public:
    static constexpr int kMinimumLength = 6;
    static inline const QString kRequired = QStringLiteral("مطلوب");
    static inline const QString kTooShort = QStringLiteral("يجب أن تكون 6 أحرف على الأقل");
    static inline const QString kMismatch = QStringLiteral("كلمات المرور غير متطابقة");
    static inline const QString kDoneTitle = QStringLiteral("تم بنجاح");
    static inline const QString kDone = QStringLiteral("تمت عملية تغيير كلمة المرور بنجاح");
    // Returned (never shown) when a change is asked for while one runs.
    static inline const QString kAlreadyRunning = QStringLiteral("busy");

    explicit ChangePasswordController(QObject* parent = nullptr);

    bool busy() const { return m_busy > 0; }
    QString currentError() const { return m_currentError; }
    QString newError() const { return m_newError; }
    QString confirmError() const { return m_confirmError; }

    // Runs the field checks and shows their messages; true when all pass.
    Q_INVOKABLE bool validate(const QString& current, const QString& next, const QString& confirm);
    // The button: checks, then the change with the texts as typed.
    // changed() on success.
    Q_INVOKABLE void changePassword(const QString& current, const QString& next, const QString& confirm);
    // The same, awaitable: the message shown, "" on success.
    QCoro::Task<QString> changePasswordTask(QString current, QString next, QString confirm);

    void adjustBusy(int delta);

signals:
    void busyChanged();
    void errorsChanged();
    void changed();

private:
    int m_busy = 0;
    QString m_currentError;
    QString m_newError;
    QString m_confirmError;
};

} // namespace mervato
