#pragma once
// The security and privacy screen's two dialogs, so the screen only binds:
// the recovery question (stored after a check of the current password) and
// the reset of all business data (after a check of the password and, while
// protected actions are on, of the system's user verification).
//
// The user verification fails closed: a refusal, a cancel or an error of the
// verification stops the reset with "تم الإلغاء" / "لم يتم التحقق من الهوية
// بنجاح" and deletes nothing. Only a system without any verification lets
// the password alone decide.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <optional>

namespace mervato {

namespace platform {
class UserVerification;
}

class SecurityPrivacyController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The modal wait dialog: shown while the password is checked and while
    // the data is reset (not while the system asks for verification).
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    // A reset or a question save is running: their buttons do nothing.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // How one press of "نعم، صفّر الآن" ended.
    enum class ResetOutcome {
        Stopped, // a notice; the reset dialog stays open with its text
        Reset, // all data reset; the dialog closes
        Failed, // the reset itself failed; the dialog closes, "فشل التصفير"
    };
    Q_ENUM(ResetOutcome)

    static inline const QString kPasswordNeeded = QStringLiteral("يرجى إدخال كلمة المرور");
    static inline const QString kCheckFailedTitle = QStringLiteral("خطأ في التحقق");
    static inline const QString kWrongPassword = QStringLiteral("كلمة المرور غير صحيحة");
    static inline const QString kCancelledTitle = QStringLiteral("تم الإلغاء");
    static inline const QString kNotVerified = QStringLiteral("لم يتم التحقق من الهوية بنجاح");
    static inline const QString kVerifyReason = QStringLiteral("يرجى تأكيد هويتك لتصفير التطبيق نهائياً");
    static inline const QString kResetTitle = QStringLiteral("تم التصفير");
    static inline const QString kResetDone = QStringLiteral("تم مسح كافة البيانات بنجاح من جهازك");
    static inline const QString kResetFailedTitle = QStringLiteral("فشل التصفير");
    static inline const QString kFillEverything = QStringLiteral("يرجى إكمال جميع الحقول");
    static inline const QString kWrongCurrentPassword = QStringLiteral("كلمة المرور الحالية غير صحيحة");
    static inline const QString kQuestionSaved = QStringLiteral("تم حفظ إعدادات الأمان بنجاح");

    // `verification` null: the platform's registered one.
    explicit SecurityPrivacyController(platform::UserVerification* verification = nullptr, QObject* parent = nullptr);

    bool waiting() const { return m_waiting; }
    bool busy() const { return m_busy; }

    // "نعم، صفّر الآن" with the password as typed; ends in resetFinished().
    Q_INVOKABLE void resetAllData(const QString& password);
    QCoro::Task<ResetOutcome> resetAllDataTask(QString password);

    // The recovery dialog opens with the stored question: questionLoaded()
    // gives it ("" when none).
    Q_INVOKABLE void loadSecurityQuestion();
    // "حفظ التغييرات": true (the dialog closes) once stored; false with a
    // notice (the dialog stays open with its fields).
    Q_INVOKABLE void saveSecurityQuestion(const QString& question, const QString& answer, const QString& password);
    QCoro::Task<bool> saveSecurityQuestionTask(QString question, QString answer, QString password);

signals:
    void waitingChanged();
    void busyChanged();
    void resetFinished(mervato::SecurityPrivacyController::ResetOutcome outcome);
    void questionLoaded(const QString& question);
    void questionSaved();

private:
    // True when the reset may go on; otherwise its notice was shown.
    bool userVerified();
    void setWaiting(bool waiting);
    void setBusy(bool busy);
    static void reloadAfterReset();

    platform::UserVerification* m_verification = nullptr;
    bool m_waiting = false;
    bool m_busy = false;
};

} // namespace mervato
