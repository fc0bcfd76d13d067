#pragma once
// One local password kept as a salted digest, the signed-in state across
// restarts, recovery through a security question, system user verification
// for the app lock, the app lock itself, and the shop's company profile.
#include "core/utils/clock.h"
#include "core/utils/turns.h"
#include "services/settings/setting_rows.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace mervato {

class KeyValueStore;
namespace platform {
class UserVerification;
}

class AuthService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(bool isLoggedIn READ isLoggedIn NOTIFY isLoggedInChanged)
    Q_PROPERTY(QVariantMap companyProfile READ companyProfile NOTIFY companyProfileChanged)
    Q_PROPERTY(bool isLockShowing READ isLockShowing NOTIFY isLockShowingChanged)
    Q_PROPERTY(QString initialPassword READ initialPassword CONSTANT)
public:
    static inline const QString kLoadFailed = QStringLiteral("فشل تحميل البيانات الأمنية. يرجى إعادة تشغيل التطبيق.");
    // No digest of a password is stored anywhere (the shop's file holds
    // none, or one that is not a digest, and the older installation's
    // mirror none either): the security question sets a new one.
    static inline const QString kNoUsablePassword =
        QStringLiteral("لا توجد كلمة مرور صالحة محفوظة لهذا المحل (ما في ملف بياناته ليس كلمة مرور محفوظة)، فلا "
                       "تُقبل أي كلمة مرور. عيّن كلمة مرور جديدة بالإجابة عن سؤال الأمان («نسيت كلمة المرور؟»).");
    // The same with no security question to answer: the first password
    // (%1) signs in, and is stored.
    static inline const QString kNoUsablePasswordNoQuestion =
        QStringLiteral("لا توجد كلمة مرور صالحة محفوظة لهذا المحل (ما في ملف بياناته ليس كلمة مرور محفوظة) ولا "
                       "سؤال أمان لاستعادتها، فادخل بكلمة المرور الافتراضية (%1) ثم غيّرها من الإعدادات.");
    static inline const QString kWrongPassword = QStringLiteral("كلمة المرور غير صحيحة");
    static inline const QString kWrongCurrentPassword = QStringLiteral("كلمة المرور الحالية غير صحيحة");
    static inline const QString kTooShort = QStringLiteral("كلمة المرور يجب أن تكون 4 أحرف على الأقل");
    static inline const QString kNoQuestion = QStringLiteral("لم يتم ضبط سؤال أمان مسبقاً لهذا الحساب");
    static inline const QString kWrongAnswer = QStringLiteral("إجابة سؤال الأمان غير صحيحة");
    static inline const QString kBlankEdges = QStringLiteral("كلمة المرور يجب ألا تبدأ أو تنتهي بمسافة");
    static inline const QString kVerifyReason = QStringLiteral("قم بتأكيد هويتك لتسجيل الدخول");
    // The profile's logo file could not be read when it was saved.
    static inline const QString kLogoUnreadable = QStringLiteral("تعذرت قراءة ملف الشعار، اختر الشعار من جديد");
    // A save of the profile in a run that could not read it.
    static inline const QString kProfileUnread =
        QStringLiteral("تعذرت قراءة بيانات المحل عند بدء البرنامج، فلم تُحفظ التعديلات حتى لا تحل محل البيانات "
                       "المحفوظة. أعد تشغيل البرنامج ثم أعد المحاولة.");

    explicit AuthService(std::shared_ptr<SettingRows> rows = {}, KeyValueStore* store = nullptr,
                         platform::UserVerification* verification = nullptr, QObject* parent = nullptr);

    // Follows the window's coming back (the app lock), and reads the
    // signed-in state and the profile, storing the first password's digest
    // on a new shop. Throws when the rows cannot be read; a write the
    // shop's file refuses is only logged (signing in says why).
    QCoro::Task<AuthService*> init();
    // For a start that could not read the rows: signed out (the sign-in
    // asks the password), following the window's coming back, and the
    // profile, never read, is not saved over.
    void startUnread();

    bool isLoggedIn() const { return m_isLoggedIn; }
    QVariantMap companyProfile() const { return m_companyProfile; }
    bool isLockShowing() const { return m_isLockShowing; }
    QDateTime lastUnlockTime() const { return m_lastUnlockTime; }
    QString initialPassword() const;

    // Each returns no value on success, else the message to show.
    QCoro::Task<std::optional<QString>> login(QString password);
    QCoro::Task<> forceSetPassword(QString password);
    QCoro::Task<std::optional<QString>> changePassword(QString current, QString next);
    QCoro::Task<std::optional<QString>> getSecurityQuestion();
    QCoro::Task<> setSecurityQuestion(QString question, QString answer);
    QCoro::Task<std::optional<QString>> resetPasswordWithAnswer(QString answer, QString next);
    QCoro::Task<bool> authenticateWithBiometrics();
    // Merges `changes` into the profile and stores it. On failure the
    // observable profile is put back as it was and the error text returned.
    // A new logo is read and the row's text made beside the screen thread;
    // saves run one at a time, each over what the one before it stored.
    QCoro::Task<std::optional<QString>> updateProfile(QVariantMap changes);
    Q_INVOKABLE void logout();

    // Application returning to the foreground: the app lock, unless the
    // last unlock was under 2 seconds ago.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // The start of a signed-in shop: the app lock (when it is on) shows
    // before any screen of the shop, whatever the window's state.
    void lockAtStart();
    // The lock page has gone, for whatever reason.
    Q_INVOKABLE void lockPageClosed();

    // Digests: salted (the build's salt, ":", the text) and legacy (the text alone).
    static QString saltedDigest(const QString& text);
    static QString legacyDigest(const QString& text);
    // Whether a stored text has the shape of a digest (64 lower-case
    // hexadecimal digits, salted or legacy alike).
    static bool isDigest(const QString& text);
    static QVariantMap initialProfile();
    // A new password must not start or end with blanks (sign-in trims what is typed).
    static std::optional<QString> checkNewPassword(const QString& password);

    // The clock the unlock's moments are read from (tests).
    void setClock(WallClock clock) { m_clock = std::move(clock); }

signals:
    void isLoggedInChanged();
    void companyProfileChanged();
    void isLockShowingChanged();
    // Show the app-lock page over everything; call lockPageClosed() when it has gone.
    void lockRequested();

private:
    WallClock m_clock;
    // The stored profile, decoded (and its logo written again from the
    // stored copy when its file is missing) beside the screen thread.
    QCoro::Task<> loadProfile();
    void setLoggedIn(bool value);
    void setProfile(const QVariantMap& profile);
    void saveSettingLater(const QString& key, const QString& value);
    void followTheForeground();
    // Shows the app lock when it is due (signed in, the lock on, none
    // showing, no unlock under 2 seconds ago); `why` goes to the log.
    void lockIfDue(const char* why);
    // The digest that decides a sign-in: the row's when it is a digest,
    // else the older installation's mirror when that is one; empty when
    // neither is. `rowToMend`: the mirror's, with a row that is no digest.
    struct UsableDigest {
        QString digest;
        bool rowToMend = false;
    };
    QCoro::Task<UsableDigest> usableDigest();
    // Writes a row the start wants; a refusal is logged. False when refused.
    QCoro::Task<bool> saveAtStart(QString key, QString value);

    std::shared_ptr<SettingRows> m_rows;
    KeyValueStore* m_store;
    platform::UserVerification* m_verification;
    bool m_isLoggedIn = false;
    QVariantMap m_companyProfile;
    bool m_isLockShowing = false;
    QDateTime m_lastUnlockTime;
    bool m_subscribed = false;
    bool m_profileUnread = false;
    Turns m_profileSaves;
};

} // namespace mervato
