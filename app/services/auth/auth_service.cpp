#include "auth_service.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/taken_result.h"
#include "core/utils/whole_file.h"
#include "data/database/database_error.h"
#include "platform/key_value_store.h"
#include "platform/platform.h"
#include "services/auth/logo_file.h"
#include "services/settings/database_setting_rows.h"
#include "services/settings/settings_service.h"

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
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#ifndef MERVATO_PASSWORD_SALT
#error "MERVATO_PASSWORD_SALT must be set by the build"
#endif
#ifndef MERVATO_INITIAL_PASSWORD
#error "MERVATO_INITIAL_PASSWORD must be set by the build"
#endif

namespace mervato {

namespace {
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

QString textOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

const QString kGone = QStringLiteral("The authentication service is gone");

// What a save of the profile stores, made beside the screen thread: the
// logo's copy is 22 MB of base64 for a logo of 16 MB, and the row's JSON
// text holds it.
struct ProfileRow {
    QVariantMap profile;
    QString json;
    std::optional<QString> error;
};

// The row for `profile`, with the base64 of the logo at `logoToRead`
// first (when that names a file).
ProfileRow profileRow(QVariantMap profile, const QString& logoToRead)
{
    if (!logoToRead.isEmpty() && QFileInfo::exists(logoToRead)) {
        QString why;
        const std::optional<QByteArray> bytes = logo::readFile(logoToRead, &why);
        if (!bytes) {
            qCDebug(lcAuth).noquote() << QStringLiteral("Could not read the logo %1: %2").arg(logoToRead, why);
            return {{}, {}, AuthService::kLogoUnreadable};
        }
        profile.insert(QStringLiteral("logo_base64"), QString::fromLatin1(bytes->toBase64()));
    }
    QString json = profileJson(profile);
    return {std::move(profile), std::move(json), std::nullopt};
}

// A stored profile row, read beside the screen thread: the profile, and
// its logo written again from the stored copy when its file is missing.
struct LoadedProfile {
    std::optional<QVariantMap> profile; // none: the row is no JSON object
    QString loadError; // "Error loading profile: ..."
    QString recoveryError; // "Logo recovery failed: ..."
    std::optional<QVariantMap> recovered; // the profile naming the rebuilt logo
    QString recoveredJson; // its row
};

// Lets go of `value` on a thread of the pool: a logo's copy is 44 MB in a
// QString, and giving that back to the system takes milliseconds.
template <class T>
void releaseBesideTheScreen(T&& value)
{
    QThreadPool::globalInstance()->start([held = std::forward<T>(value)]() mutable { auto gone = std::move(held); });
}

LoadedProfile loadProfileRow(const QString& row, const QString& documents, qint64 nowMs)
{
    LoadedProfile loaded;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(row.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        loaded.loadError =
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        return loaded;
    }
    QVariantMap profile = doc.object().toVariantMap();
    loaded.profile = profile;
    const QString logoPath = textOf(profile.value(QStringLiteral("logo_path")));
    const QString logoBase64 = textOf(profile.value(QStringLiteral("logo_base64")));
    if (logoPath.isEmpty() || QFileInfo::exists(logoPath) || logoBase64.isEmpty())
        return loaded;

    const auto decoded = QByteArray::fromBase64Encoding(logoBase64.toLatin1());
    if (!decoded) {
        loaded.recoveryError = QStringLiteral("the stored copy is not valid base64");
        return loaded;
    }
    QDir().mkpath(documents);
    const QString path = QDir(documents).filePath(QStringLiteral("recovered_logo_%1.png").arg(nowMs));
    QSaveFile file(path);
    if (!wholefile::openToReplace(file) || file.write(*decoded) != decoded.decoded.size() || !file.commit()) {
        loaded.recoveryError = file.errorString();
        return loaded;
    }
    profile.insert(QStringLiteral("logo_path"), path);
    loaded.recoveredJson = profileJson(profile);
    loaded.recovered = std::move(profile);
    return loaded;
}
} // namespace

AuthService::AuthService(std::shared_ptr<SettingRows> rows, KeyValueStore* store,
                         platform::UserVerification* verification, QObject* parent)
    : QObject(parent)
    , m_rows(rows ? std::move(rows) : DatabaseSettingRows::fromRegistry())
    , m_store(store ? store : &KeyValueStore::instance())
    , m_verification(verification)
{
}

QString AuthService::initialPassword() const
{
    return QStringLiteral(MERVATO_INITIAL_PASSWORD);
}

QString AuthService::saltedDigest(const QString& text)
{
    return sha256Hex(QByteArrayLiteral(MERVATO_PASSWORD_SALT) + ':' + text.toUtf8());
}

QString AuthService::legacyDigest(const QString& text)
{
    return sha256Hex(text.toUtf8());
}

bool AuthService::isDigest(const QString& text)
{
    return text.size() == 64 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                   || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
           });
}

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

void AuthService::setProfile(const QVariantMap& profile)
{
    m_companyProfile = profile;
    emit companyProfileChanged();
}

void AuthService::saveSettingLater(const QString& key, const QString& value)
{
    // Not awaited: a failed write leaves the old row, which the next start loads.
    saveSettingDetached(m_rows, key, value);
}

void AuthService::followTheForeground()
{
    if (!m_subscribed && qGuiApp) {
        m_subscribed = true;
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &AuthService::didChangeAppLifecycleState);
    }
}

void AuthService::startUnread()
{
    followTheForeground();
    m_profileUnread = true;
    setLoggedIn(false);
}

QCoro::Task<bool> AuthService::saveAtStart(QString key, QString value)
{
    try {
        co_await m_rows->saveSetting(key, value);
    } catch (...) {
        qCDebug(lcAuth).noquote()
            << QStringLiteral("Not stored at start: %1 (%2)").arg(key, errorText(std::current_exception()));
        co_return false;
    }
    co_return true;
}

QCoro::Task<AuthService*> AuthService::init()
{
    followTheForeground();

    // Older installations kept the digest and the profile in the key-value
    // store. What the store holds is copied only into rows the shop's file
    // does not have, and only a digest: a row already there, whatever it
    // holds, is never written over from the store.
    const QString mirrored = m_store->readString(kHashKey);
    const std::optional<QString> storedRow = co_await m_rows->getSetting(kHashKey);
    if (!storedRow && isDigest(mirrored)) {
        bool profileCopied = true;
        const std::optional<QString> profileRow = co_await m_rows->getSetting(kProfileKey);
        if (m_store->contains(kProfileKey) && !profileRow) {
            const QJsonValue old = m_store->value(kProfileKey);
            const QString json = old.isObject()
                ? QString::fromUtf8(QJsonDocument(old.toObject()).toJson(QJsonDocument::Compact))
                : old.isString()
                ? old.toString()
                : QString::fromUtf8(QJsonDocument(QJsonArray{old}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
            profileCopied = co_await saveAtStart(kProfileKey, json);
        }
        // The digest's row marks the copy as made, so it comes last: a
        // profile the file refused is copied again at the next start.
        if (profileCopied)
            co_await saveAtStart(kHashKey, mirrored);
    }

    std::optional<QString> digest = co_await m_rows->getSetting(kHashKey);
    // A new shop (no row, no older installation's digest) gets the first
    // password. Without a row the older installation's digest still signs
    // in (login falls back on it): a first password never replaces it. A
    // first password the shop's file does not take is not mirrored either:
    // signing in then says why it cannot be stored.
    if (!digest && mirrored.isEmpty()) {
        const QString first = saltedDigest(initialPassword());
        if (co_await saveAtStart(kHashKey, first))
            digest = first;
    }
    // Only a digest is mirrored: a row that is none never replaces the
    // older installation's good one.
    if (digest && isDigest(*digest) && mirrored != *digest)
        m_store->write(kHashKey, QJsonValue(*digest));

    const std::optional<QString> loggedIn = co_await m_rows->getSetting(kLoggedInKey);
    bool signedIn = loggedIn && *loggedIn == QLatin1String("true");
    const bool somethingStored = digest || !mirrored.isEmpty();
    if (signedIn && somethingStored && !isDigest(digest.value_or(QString())) && !isDigest(mirrored)) {
        // A password is stored, but no digest of it: none can be checked.
        // The sign-in, which says so and offers the recovery, comes before
        // anything of the shop (the app lock has no recovery).
        qCDebug(lcAuth).noquote() << "No usable password digest is stored: signed out";
        signedIn = false;
        saveSettingLater(kLoggedInKey, QStringLiteral("false"));
    }
    setLoggedIn(signedIn);

    co_await loadProfile();
    co_return this;
}

QCoro::Task<> AuthService::loadProfile()
{
    QPointer<AuthService> self(this);
    std::shared_ptr<SettingRows> rows = m_rows;
    QCoro::Task<std::optional<QString>> reading = rows->getSetting(kProfileKey);
    std::optional<QString> row = co_await std::move(reading);
    if (!self)
        co_return;
    if (!row) {
        setProfile(initialProfile());
        co_return;
    }
    // The row holds the logo's copy (22 MB of base64 for a logo of 16 MB):
    // it is decoded, and the logo written again, beside the screen thread,
    // which lets go of the row there too.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QFuture<LoadedProfile> decoding =
        QtConcurrent::run(&loadProfileRow, std::move(*row), documents, QDateTime::currentMSecsSinceEpoch());
    row.reset();
    LoadedProfile loaded = co_await takenResult(std::move(decoding));
    if (!self)
        co_return;
    if (!loaded.profile) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Error loading profile: %1").arg(loaded.loadError);
        co_return;
    }
    setProfile(*loaded.profile);
    if (!loaded.recoveryError.isEmpty()) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Logo recovery failed: %1").arg(loaded.recoveryError);
        co_return;
    }
    if (!loaded.recovered)
        co_return;
    setProfile(*loaded.recovered);
    try {
        QCoro::Task<Turns::Turn> waiting = m_profileSaves.take();
        const Turns::Turn turn = co_await std::move(waiting);
        QCoro::Task<> saving = rows->saveSetting(kProfileKey, loaded.recoveredJson);
        co_await std::move(saving);
    } catch (const std::exception& e) {
        qCDebug(lcAuth).noquote() << QStringLiteral("Logo recovery failed: %1").arg(QString::fromUtf8(e.what()));
    }
    releaseBesideTheScreen(std::move(loaded.recoveredJson));
}

QCoro::Task<AuthService::UsableDigest> AuthService::usableDigest()
{
    // The settings row decides; the key-value mirror only stands in when
    // the row holds no digest, so editing that file cannot choose the
    // password of a shop that has one.
    const std::optional<QString> row = co_await m_rows->getSetting(kHashKey);
    const QString mirrored = m_store->readString(kHashKey);
    if (row && isDigest(*row)) {
        if (mirrored != *row)
            m_store->write(kHashKey, QJsonValue(*row));
        co_return UsableDigest{*row, false};
    }
    if (isDigest(mirrored))
        co_return UsableDigest{mirrored, row.has_value()};
    co_return UsableDigest{};
}

QCoro::Task<std::optional<QString>> AuthService::login(QString password)
{
    const UsableDigest usable = co_await usableDigest();
    const QString& stored = usable.digest;
    if (stored.isEmpty()) {
        // No password was ever stored because the shop's file cannot be
        // written: a restart would not mend that, the words say why.
        if (const std::optional<QString> cannotWrite = m_rows->cannotWriteText())
            co_return *cannotWrite;
        // No digest anywhere: the security question sets a new password;
        // without one, the first password is the way in (and is stored).
        const std::optional<QString> answer = co_await m_rows->getSetting(kAnswerKey);
        if (answer)
            co_return kNoUsablePassword;
        if (password != initialPassword())
            co_return kNoUsablePasswordNoQuestion.arg(initialPassword());
        qCDebug(lcAuth).noquote() << "No usable password digest: the first password is stored";
        co_await forceSetPassword(password);
    } else if (stored != saltedDigest(password)) {
        if (stored != legacyDigest(password))
            co_return kWrongPassword;
        co_await forceSetPassword(password);
    } else if (usable.rowToMend) {
        // Signed in through the older installation's digest while the
        // shop's row holds none: the row takes the password just proved.
        // (A missing row is the start's to copy, after the profile.)
        try {
            co_await forceSetPassword(password);
        } catch (...) {
            qCDebug(lcAuth).noquote()
                << QStringLiteral("Password row not mended: %1").arg(errorText(std::current_exception()));
        }
    }
    setLoggedIn(true);
    co_await m_rows->saveSetting(kLoggedInKey, QStringLiteral("true"));
    co_return std::nullopt;
}

QCoro::Task<> AuthService::forceSetPassword(QString password)
{
    const QString digest = saltedDigest(password);
    co_await m_rows->saveSetting(kHashKey, digest);
    m_store->write(kHashKey, QJsonValue(digest));
}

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
    co_await m_rows->saveSetting(kAnswerKey, saltedDigest(answer.trimmed().toLower()));
}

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
    m_lastUnlockTime = nowBy(m_clock);
    co_return true;
}

void AuthService::logout()
{
    setLoggedIn(false);
    saveSettingLater(kLoggedInKey, QStringLiteral("false"));
}

QCoro::Task<std::optional<QString>> AuthService::updateProfile(QVariantMap changes)
{
    QPointer<AuthService> self(this);
    std::shared_ptr<SettingRows> rows = m_rows;
    // One save at a time: each merges into what the one before it left,
    // and the rows reach the file in the order the saves were asked.
    QCoro::Task<Turns::Turn> waiting = m_profileSaves.take();
    const Turns::Turn turn = co_await std::move(waiting);
    if (!self)
        co_return kGone;
    if (m_profileUnread)
        co_return kProfileUnread;
    try {
        QVariantMap copy = m_companyProfile;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            copy.insert(it.key(), it.value());
        const QVariant pathValue = copy.value(QStringLiteral("logo_path"));
        if (pathValue.isValid() && !pathValue.isNull() && pathValue.typeId() != QMetaType::QString)
            co_return QStringLiteral("logo_path is not a text");
        const QString newPath = textOf(pathValue);
        const QString heldPath = textOf(m_companyProfile.value(QStringLiteral("logo_path")));
        QString logoToRead;
        if (newPath.isEmpty())
            copy.insert(QStringLiteral("logo_base64"), QString());
        else if (newPath != heldPath)
            logoToRead = newPath;
        // The logo read and encoded, and the row's text made, beside the
        // screen thread: a logo of 16 MB is a row of 22 MB.
        QFuture<ProfileRow> making = QtConcurrent::run(&profileRow, std::move(copy), logoToRead);
        ProfileRow row = co_await takenResult(std::move(making));
        if (!self)
            co_return kGone;
        if (row.error)
            co_return *row.error;
        QVariantMap previous = m_companyProfile;
        setProfile(row.profile);
        std::exception_ptr failed;
        try {
            QCoro::Task<> saving = rows->saveSetting(kProfileKey, row.json);
            co_await std::move(saving);
        } catch (...) {
            failed = std::current_exception();
        }
        // What documents print stays what is stored: after a failure the
        // unsaved values go back out of the observable profile.
        if (failed && self)
            self->setProfile(previous);
        // The profile that went, or the one that was not stored, and the
        // row's text are let go of beside the screen thread.
        releaseBesideTheScreen(std::move(previous));
        releaseBesideTheScreen(std::move(row));
        if (failed)
            std::rethrow_exception(failed);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

void AuthService::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        lockIfDue("back in the foreground");
}

void AuthService::lockAtStart()
{
    lockIfDue("at start");
}

void AuthService::lockIfDue(const char* why)
{
    auto* settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    if (!settings)
        return;
    if (m_lastUnlockTime.isValid() && m_lastUnlockTime.msecsTo(nowBy(m_clock)) / 1000 < 2)
        return;
    if (!m_isLoggedIn)
        return;
    if (!settings->isAppLockEnabled() || m_isLockShowing)
        return;
    m_isLockShowing = true;
    qCDebug(lcAuth).noquote() << QStringLiteral("The app lock is asked for (%1)").arg(QLatin1String(why));
    // Stored as signed out until an unlock (login, the user verification)
    // stores it signed in again; the screens under the lock stay. A program
    // that ends while the lock shows (killed, its session ended) starts on
    // the sign-in, never on the shop.
    saveSettingLater(kLoggedInKey, QStringLiteral("false"));
    emit isLockShowingChanged();
    emit lockRequested();
}

void AuthService::lockPageClosed()
{
    if (m_isLockShowing) {
        m_isLockShowing = false;
        emit isLockShowingChanged();
    }
    m_lastUnlockTime = nowBy(m_clock);
}

} // namespace mervato
