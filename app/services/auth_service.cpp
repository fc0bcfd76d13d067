/*
 * Keeps the sign-in state, the password digest, the security question and the company profile. The
 * settings rows decide, while the key-value store mirrors the digest and supplies values from
 * older installations. init() prepares the rest: it moves old values into the rows, makes sure a
 * digest exists, then restores the signed-in flag and the profile. Operations that can be refused
 * answer with an optional message, where nothing means success. When the application becomes
 * active again, the state handler may ask for a lock page, guided by the last unlock time and the
 * flag that a lock is showing.
 */
#include "auth_service.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "services/database_setting_rows.h"
#include "services/settings_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#ifndef MERVATO_PASSWORD_SALT
#error "MERVATO_PASSWORD_SALT must be set by the build"
#endif
#ifndef MERVATO_INITIAL_PASSWORD
#error "MERVATO_INITIAL_PASSWORD must be set by the build"
#endif

namespace mervato {

namespace {
// These names are stored data: renaming one would leave the values already saved under it unread.
// The digest and profile keys also name entries in the key-value store.
const QString kHashKey = QStringLiteral("local_password_hash");
const QString kLoggedInKey = QStringLiteral("is_logged_in");
const QString kQuestionKey = QStringLiteral("security_question");
const QString kAnswerKey = QStringLiteral("security_answer_hash");
const QString kProfileKey = QStringLiteral("company_profile");

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString profileJson(const QVariantMap& profile)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(profile)).toJson(QJsonDocument::Compact));
}

// A missing key, a JSON null and an empty text all come out empty, so callers need a single
// isEmpty() test.
QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}
} // namespace

// Rows and store fall back to the shared ones at once when null. A null verification is kept as
// null and the platform's is looked up at each biometric attempt.
AuthService::AuthService(std::shared_ptr<SettingRows> rows, KeyValueStore* store,
                         platform::UserVerification* verification, QObject* parent)
    : QObject(parent)
    , m_rows(rows ? std::move(rows) : DatabaseSettingRows::fromRegistry())
    , m_store(store ? store : &KeyValueStore::instance())
    , m_verification(verification)
{
}

// The macro must expand to a string literal, as QStringLiteral takes nothing else. init() stores
// the digest of this text when no digest exists yet.
QString AuthService::initialPassword() const
{
    return QStringLiteral(MERVATO_INITIAL_PASSWORD);
}

// Serves both passwords and security answers. The salt comes from the build, so a build with
// another salt matches no digest stored before.
QString AuthService::saltedDigest(const QString& text)
{
    return sha256Hex(QByteArrayLiteral(MERVATO_PASSWORD_SALT) + ':' + text.toUtf8());
}

// The unsalted form, which only login() still accepts, replacing it with the salted one.
QString AuthService::legacyDigest(const QString& text)
{
    return sha256Hex(text.toUtf8());
}

// Used only when no profile row exists. A stored profile is not merged with these defaults, so a
// key absent from the row stays absent in memory.
QVariantMap AuthService::initialProfile()
{
    return {
        {QStringLiteral("shop_name"), QString()},  {QStringLiteral("full_name"), QString()},
        {QStringLiteral("phone"), QString()},      {QStringLiteral("shop_address"), QString()},
        {QStringLiteral("tax_number"), QString()}, {QStringLiteral("cr_number"), QString()},
        {QStringLiteral("tax_enabled"), false},    {QStringLiteral("cr_enabled"), false},
        {QStringLiteral("logo_path"), QString()},  {QStringLiteral("logo_base64"), QString()},
    };
}

// Blank edges are reported before length: a blank followed by "ab" gives kBlankEdges although it
// is also too short. Empty text skips the edge test, because front() and back() need a character,
// and then fails on length.
std::optional<QString> AuthService::checkNewPassword(const QString& password)
{
    if (!password.isEmpty() && (password.front().isSpace() || password.back().isSpace()))
        return kBlankEdges;
    if (password.size() < 4)
        return kTooShort;
    return std::nullopt;
}

void AuthService::setLoggedIn(bool value)
{
    if (m_isLoggedIn == value)
        return;
    m_isLoggedIn = value;
    emit isLoggedInChanged();
}

// Changes memory only and signals each time, even for an equal map. Storing the profile is left to
// saveProfileRow().
void AuthService::setProfile(const QVariantMap& profile)
{
    m_companyProfile = profile;
    emit companyProfileChanged();
}

// Lets logout() and the state handler, which are not coroutines, write a row without waiting for
// the outcome.
void AuthService::saveSettingLater(const QString& key, const QString& value)
{
    // Not awaited: a failed write leaves the old row, which the next start loads.
    saveSettingDetached(m_rows, key, value);
}

QCoro::Task<AuthService*> AuthService::init()
{
    // A repeated init() must not connect again, or one state change would run the handler twice.
    // Without a GUI application the flag stays false, so a later call can still connect.
    if (!m_subscribed && qGuiApp) {
        m_subscribed = true;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AuthService::didChangeAppLifecycleState);
    }

    // Older installations kept the digest and the profile in the key-value store.
    const QString mirrored = m_store->readString(kHashKey);
    const std::optional<QString> storedRow = co_await m_rows->getSetting(kHashKey);
    // An existing row wins over the mirror, even when they differ. The old profile moves only
    // together with the digest, so it cannot overwrite a newer profile on a later start.
    if (!mirrored.isEmpty() && !storedRow) {
        co_await m_rows->saveSetting(kHashKey, mirrored);
        if (m_store->contains(kProfileKey)) {
            const QJsonValue old = m_store->value(kProfileKey);
            // An object becomes compact JSON and a string is taken as it stands. Other values are
            // wrapped in an array, because QJsonDocument holds only an object or an array, and the
            // brackets are then cut off: true becomes [true], then true again.
            const QString json = old.isObject()
                ? QString::fromUtf8(QJsonDocument(old.toObject()).toJson(QJsonDocument::Compact))
                : old.isString()
                ? old.toString()
                : QString::fromUtf8(QJsonDocument(QJsonArray{old}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
            co_await m_rows->saveSetting(kProfileKey, json);
        }
    }

    // Read again because the move above may just have created the row. If it is still missing, the
    // initial password becomes the valid one.
    std::optional<QString> digest = co_await m_rows->getSetting(kHashKey);
    if (!digest) {
        digest = saltedDigest(initialPassword());
        co_await m_rows->saveSetting(kHashKey, *digest);
    }
    m_store->write(kHashKey, QJsonValue(*digest));

    const std::optional<QString> loggedIn = co_await m_rows->getSetting(kLoggedInKey);
    // Only the exact text "true" counts as signed in; a missing row or any other value means
    // signed out.
    setLoggedIn(loggedIn && *loggedIn == QLatin1String("true"));

    co_await loadProfile();
    co_return this;
}

QCoro::Task<> AuthService::loadProfile()
{
    const std::optional<QString> row = co_await m_rows->getSetting(kProfileKey);
    if (!row) {
        setProfile(initialProfile());
        co_return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(row->toUtf8(), &error);
    // An unreadable row is logged and left as it is. The profile in memory does not change and no
    // signal goes out.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Error loading profile: %1")
                                         .arg(error.error != QJsonParseError::NoError
                                                  ? error.errorString()
                                                  : QStringLiteral("not a JSON object"));
        co_return;
    }
    const QVariantMap profile = doc.object().toVariantMap();
    // Published before the logo is looked at, so the rest of the profile is available however the
    // recovery ends.
    setProfile(profile);
    const QString logoPath = textOf(profile.value(QStringLiteral("logo_path")));
    const QString logoBase64 = textOf(profile.value(QStringLiteral("logo_base64")));
    // Recovery needs a named path, no file there and a stored copy. With an empty path there is no
    // logo to bring back, whatever the copy holds.
    if (!logoPath.isEmpty() && !QFileInfo::exists(logoPath) && !logoBase64.isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(logoBase64.toLatin1());
        if (!decoded) {
            qCDebug(lcAuth).noquote() << "Logo recovery failed: the stored copy is not valid base64";
            co_return;
        }
        co_await recoverLogo(profile, *decoded);
    }
}

QCoro::Task<> AuthService::recoverLogo(QVariantMap profile, QByteArray bytes)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(dir);
    const QString path =
        QDir(dir).filePath(QStringLiteral("recovered_logo_%1.png").arg(QDateTime::currentMSecsSinceEpoch()));
    // QSaveFile puts the file under its name only at commit(), so a failed or short write leaves
    // no partial logo at `path`.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Logo recovery failed: %1").arg(file.errorString());
        co_return;
    }
    profile.insert(QStringLiteral("logo_path"), path);
    // Set before saving and kept if saving fails: this run uses the recovered file, while the row
    // still names the missing one and the next load would recover it again.
    setProfile(profile);
    try {
        co_await saveProfileRow(profile);
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Logo recovery failed: %1").arg(QString::fromUtf8(e.what()));
    }
}

// The coroutine holds only a reference; both callers keep the map in their own frame and await the
// call. A failed write reaches them as an exception.
QCoro::Task<> AuthService::saveProfileRow(const QVariantMap& profile)
{
    co_await m_rows->saveSetting(kProfileKey, profileJson(profile));
}

QCoro::Task<std::optional<QString>> AuthService::login(QString password)
{
    // The settings row decides; the key-value mirror only stands in when the
    // row is missing, so editing that file cannot choose the password.
    QString stored;
    const std::optional<QString> row = co_await m_rows->getSetting(kHashKey);
    // An empty row is not the same as a missing one: it leaves `stored` empty and ends in the
    // failure below, without asking the mirror.
    if (row && !row->isEmpty()) {
        stored = *row;
        if (m_store->readString(kHashKey) != stored)
            m_store->write(kHashKey, QJsonValue(stored));
    } else if (!row) {
        stored = m_store->readString(kHashKey);
    }
    if (stored.isEmpty()) {
        // No password was ever stored because the shop's file cannot be
        // written: a restart would not mend that, the words say why.
        co_return m_rows->cannotWriteText().value_or(kLoadFailed);
    }

    // A match with the unsalted digest also proves the password. It is then stored salted before
    // the sign-in goes on, so the next login matches at the first comparison.
    if (stored != saltedDigest(password)) {
        if (stored != legacyDigest(password))
            co_return kWrongPassword;
        co_await forceSetPassword(password);
    }
    setLoggedIn(true);
    co_await m_rows->saveSetting(kLoggedInKey, QStringLiteral("true"));
    co_return std::nullopt;
}

// Checks neither the old password nor the length of the new one; callers must have done what they
// need before.
QCoro::Task<> AuthService::forceSetPassword(QString password)
{
    const QString digest = saltedDigest(password);
    // The row comes first: if this write throws, the mirror is not touched and keeps the old
    // digest.
    co_await m_rows->saveSetting(kHashKey, digest);
    m_store->write(kHashKey, QJsonValue(digest));
}

// Compares with the salted digest in the row alone; the mirror and the unsalted form do not count
// here. The current password is checked first, so a wrong one is reported even when the new one is
// too short.
QCoro::Task<std::optional<QString>> AuthService::changePassword(QString current, QString next)
{
    const std::optional<QString> row = co_await m_rows->getSetting(kHashKey);
    if (!row || *row != saltedDigest(current))
        co_return kWrongCurrentPassword;
    if (next.size() < 4)
        co_return kTooShort;
    const QString digest = saltedDigest(next);
    co_await m_rows->saveSetting(kHashKey, digest);
    m_store->write(kHashKey, QJsonValue(digest));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::getSecurityQuestion()
{
    co_return co_await m_rows->getSetting(kQuestionKey);
}

QCoro::Task<> AuthService::setSecurityQuestion(QString question, QString answer)
{
    co_await m_rows->saveSetting(kQuestionKey, question);
    // Trimmed and lowercased so that " Blue " and "blue" give the same digest.
    // resetPasswordWithAnswer() must normalise in the same way, or no stored answer would match.
    co_await m_rows->saveSetting(kAnswerKey, saltedDigest(answer.trimmed().toLower()));
}

// The new password's length is judged only after the answer has matched. A reset stores the
// password but does not sign the user in.
QCoro::Task<std::optional<QString>> AuthService::resetPasswordWithAnswer(QString answer, QString next)
{
    const std::optional<QString> stored = co_await m_rows->getSetting(kAnswerKey);
    if (!stored)
        co_return kNoQuestion;
    if (*stored != saltedDigest(answer.trimmed().toLower()))
        co_return kWrongAnswer;
    if (next.size() < 4)
        co_return kTooShort;
    co_await forceSetPassword(next);
    co_return std::nullopt;
}

// Every refusal is a plain false, including an app lock that is switched off, since this sign-in
// belongs to the lock setting.
QCoro::Task<bool> AuthService::authenticateWithBiometrics()
{
    auto* settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    if (!settings || !settings->isAppLockEnabled())
        co_return false;
    platform::UserVerification* verification = m_verification ? m_verification : platform::Platform::userVerification();
    // Fails closed: no facility, or anything but an explicit success, is a no.
    if (!verification || !verification->isAvailable())
        co_return false;
    platform::UserVerification::Result result = platform::UserVerification::Result::Failed;
    try {
        result = verification->verify(kVerifyReason);
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Biometric General Error: %1").arg(QString::fromUtf8(e.what()));
        co_return false;
    }
    if (result != platform::UserVerification::Result::Verified)
        co_return false;
    setLoggedIn(true);
    co_await m_rows->saveSetting(kLoggedInKey, QStringLiteral("true"));
    // Starts the two seconds in which didChangeAppLifecycleState() does not ask for a lock again.
    m_lastUnlockTime = now();
    co_return true;
}

// The state in memory changes at once and the row follows unawaited. The password digest stays, so
// the same password signs in again.
void AuthService::logout()
{
    setLoggedIn(false);
    saveSettingLater(kLoggedInKey, QStringLiteral("false"));
}

// Lays `changes` over the current profile, so keys not named keep their values. Standard
// exceptions come back as the returned message.
QCoro::Task<std::optional<QString>> AuthService::updateProfile(QVariantMap changes)
{
    try {
        QVariantMap copy = m_companyProfile;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            copy.insert(it.key(), it.value());
        const QVariant pathValue = copy.value(QStringLiteral("logo_path"));
        // textOf() would quietly turn a number into text, so a path of another type is refused
        // here. A missing or null path passes and counts as no logo.
        if (pathValue.isValid() && !pathValue.isNull() && pathValue.typeId() != QMetaType::QString)
            co_return QStringLiteral("logo_path is not a text");
        const QString newPath = textOf(pathValue);
        const QString heldPath = textOf(m_companyProfile.value(QStringLiteral("logo_path")));
        if (newPath.isEmpty()) {
            copy.insert(QStringLiteral("logo_base64"), QString());
        } else if (QFileInfo::exists(newPath) && newPath != heldPath) {
            QFile file(newPath);
            if (!file.open(QIODevice::ReadOnly))
                co_return file.errorString();
            copy.insert(QStringLiteral("logo_base64"), QString::fromLatin1(file.readAll().toBase64()));
        }
        const QVariantMap previous = m_companyProfile;
        setProfile(copy);
        try {
            co_await saveProfileRow(copy);
        } catch (...) {
            // What documents print stays what is stored: the unsaved
            // values go back out of the observable profile.
            setProfile(previous);
            // Passed on so that the outer handler turns a standard exception into the returned
            // message; any other kind leaves the coroutine.
            throw;
        }
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

void AuthService::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive)
        return;
    auto* settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    if (!settings)
        return;
    // Whole seconds are compared: 1999 ms gives 1 and skips the lock, 2000 ms gives 2 and goes on.
    // Before any unlock the time is invalid and nothing is skipped.
    if (m_lastUnlockTime.isValid() && m_lastUnlockTime.msecsTo(now()) / 1000 < 2)
        return;
    if (!m_isLoggedIn)
        return;
    if (!settings->isAppLockEnabled() || m_isLockShowing)
        return;
    // Set before the signals, so an activation that arrives while they are handled returns at the
    // test above instead of asking for a second lock.
    m_isLockShowing = true;
    // Stored as signed out until an unlock (login, the user verification)
    // stores it signed in again; the screens under the lock stay. A program
    // that ends while the lock shows (killed, its session ended) starts on
    // the sign-in, never on the shop.
    saveSettingLater(kLoggedInKey, QStringLiteral("false"));
    emit isLockShowingChanged();
    emit lockRequested();
}

// Must be called when the lock page goes away: until then the flag blocks every further lock
// request. It leaves the sign-in state and its row alone, and restarts the two seconds even if no
// lock was showing.
void AuthService::lockPageClosed()
{
    if (m_isLockShowing) {
        m_isLockShowing = false;
        emit isLockShowingChanged();
    }
    m_lastUnlockTime = now();
}

} // namespace mervato
