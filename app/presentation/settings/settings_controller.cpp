/*
 * Supplies the settings tab with its values and passes its edits on to the services. Company and
 * footer values are read from the AuthService profile at each call, and the paper size from the
 * receipt service, so no copy can go stale here. The constructor relays those services' change
 * signals as this class's own, which makes bound properties read again. The threshold and font
 * size saves check the input first, then leave the storing and the later notice to
 * noticeOnceKept(). The footer save has its own flag and signals because its dialog waits for the
 * result.
 */
#include "settings_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/number_reader.h"
#include "presentation/common/action_runner.h"
#include "presentation/shell/app_shell.h"
#include "services/auth/auth_service.h"
#include "services/auth/logo_file.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/currency_service.h"
#include "services/settings/settings_service.h"

#include <QFileInfo>
#include <cmath>

namespace mervato {

namespace {

// Shows `title` / `text` once `storing` has kept a setting; when it could
// not be kept, the settings have said why instead.
QCoro::Task<> noticeOnceKept(QCoro::Task<bool> storing, QString title, QString text)
{
    // The task and both texts are taken by value, so they stay alive in this coroutine until the
    // storing ends.
    if (co_await std::move(storing))
        notices::info(title, text);
}

} // namespace

SettingsController::SettingsController(QObject* parent)
    : QObject(parent)
    , m_auth(ServiceRegistry::instance().findOrNull<AuthService>())
{
    // The service is looked up once, at construction. If it is missing then, nothing is connected
    // and the profile reads as empty for this controller's whole life.
    if (m_auth)
        connect(m_auth, &AuthService::companyProfileChanged, this, &SettingsController::profileChanged);
    connect(ThermalReceiptService::instance(), &ThermalReceiptService::paperSizeChanged, this,
            &SettingsController::paperSizeChanged);
}

QVariantMap SettingsController::profile() const
{
    // The empty map lets the readers do without null tests: companyName() falls back to its prompt
    // and the others to empty text.
    return m_auth ? m_auth->companyProfile() : QVariantMap();
}

QString SettingsController::companyName() const
{
    const QVariantMap p = profile();
    // Tests for the key, not for its text: a profile whose "shop_name" is empty shows an empty
    // name, not the prompt.
    if (!p.contains(QStringLiteral("shop_name")))
        return kCompleteProfile;
    return p.value(QStringLiteral("shop_name")).toString();
}

QString SettingsController::companyPhone() const
{
    return profile().value(QStringLiteral("phone")).toString();
}

QString SettingsController::companyLogo() const
{
    const QString path = profile().value(QStringLiteral("logo_path")).toString();
    // The file is tested at each read, and companyLogoUrl() goes through here, so the path and the
    // address follow one rule.
    return logo::isUsableFile(path) ? path : QString();
}

QUrl SettingsController::companyLogoUrl() const
{
    const QString path = companyLogo();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QVariantList SettingsController::currencyChoices()
{
    QVariantList rows;
    for (const CurrencyInfo& c : CurrencyService::builtInCurrencies())
        rows << QVariant::fromValue(c);
    return rows;
}

int SettingsController::paperSize() const
{
    return ThermalReceiptService::instance()->paperSize();
}

void SettingsController::setPaperSize(int width)
{
    if (width != 80 && width != 58)
        return;
    ThermalReceiptService::instance()->savePaperSize(width);
}

QString SettingsController::thermalFooter() const
{
    return profile().value(QStringLiteral("thermal_footer")).toString();
}

void SettingsController::setSavingFooter(bool saving)
{
    if (m_savingFooter == saving)
        return;
    m_savingFooter = saving;
    emit savingFooterChanged();
}

void SettingsController::saveThermalFooter(const QString& text)
{
    runAction(saveThermalFooterTask(text), lcSettings, QStringLiteral("saveThermalFooter"));
}

QCoro::Task<std::optional<QString>> SettingsController::saveThermalFooterTask(QString text)
{
    // A press during a running save returns nullopt like a success, but shows no notice and emits
    // no signal.
    if (m_savingFooter)
        co_return std::nullopt;
    QPointer<SettingsController> self(this);
    QPointer<AuthService> auth = m_auth;
    std::optional<QString> error;
    setSavingFooter(true);
    if (!auth) {
        error = AuthService::kLoadFailed;
    } else {
        QCoro::Task<std::optional<QString>> saving =
            auth->updateProfile({{QStringLiteral("thermal_footer"), text.trimmed()}});
        error = co_await std::move(saving);
    }
    // With the controller gone, the awaiting caller gets the bare error, without the prefix, and
    // no notice shows.
    if (!self)
        co_return error;
    // The flag goes off before footerSaved() or footerSaveFailed(), so their handlers see the save
    // as ended.
    self->setSavingFooter(false);
    if (error) {
        const QString message = kSaveFailedPrefix + *error;
        notices::error(message);
        emit self->footerSaveFailed(message);
        co_return message;
    }
    notices::success(kSavedTitle, kFooterSaved);
    emit self->footerSaved();
    co_return std::nullopt;
}

bool SettingsController::saveLowStockThreshold(const QString& text)
{
    // A text that is no number (or a number beyond the bound) gets the words
    // of every number field; a number that is not a whole one of 0 or more,
    // and an empty field, the dialog's own message.
    QString refusal;
    // Called only for the refusal it may write; the value itself comes from whole() below. "abc"
    // ends at this refusal, while "-3" passes it and is stopped by the range test.
    NumberReader::field(text, QStringLiteral("حد المخزون المنخفض"), &refusal);
    if (!refusal.isEmpty()) {
        notices::info(notices::kErrorTitle, refusal);
        return false;
    }
    const std::optional<qint64> value = NumberReader::whole(text);
    auto* settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    // The upper bound keeps the int() cast below exact: 2147483648 would not fit a 32-bit int.
    if (!value || *value < 0 || *value > std::numeric_limits<int>::max() || !settings) {
        notices::info(notices::kErrorTitle, kWholeNumberNeeded);
        return false;
    }
    // The limit shows at once; its notice once it is kept (when it cannot
    // be, the settings say why instead).
    runAction(noticeOnceKept(settings->storeLowStockThreshold(int(*value)), kUpdatedTitle,
                             QStringLiteral("تم تحديد حد التنبيه الجديد بـ %1 قطعة").arg(*value)),
              lcSettings, QStringLiteral("saveLowStockThreshold"));
    // True means the number was accepted, not that it is stored yet: the storing may still be
    // running.
    return true;
}

QString SettingsController::fontSizeText(double size)
{
    // QString::number ignores the system's locale, so the text has a point and Western digits
    // everywhere.
    return QString::number(size, 'f', 1);
}

// Doubling, rounding and halving gives steps of 0.5: 10.3 becomes 20.6, then 21, then 10.5. The
// clamp comes last, so 17 ends as 16. The notice names the stepped size, not the one passed in.
void SettingsController::saveA4FontSize(double size)
{
    auto* settings = ServiceRegistry::instance().findOrNull<SettingsService>();
    // NaN has to be stopped here because it would pass through both the rounding and the clamp
    // unchanged.
    if (!settings || !std::isfinite(size))
        return;
    // The slider's own steps: 8.0, 8.5, ... 16.0.
    const double stepped = std::clamp(std::round(size * 2) / 2, kMinA4FontSize, kMaxA4FontSize);
    runAction(noticeOnceKept(settings->storeA4FontSize(stepped), kSavedTitle,
                             QStringLiteral("تم تغيير حجم الخط إلى %1").arg(fontSizeText(stepped))),
              lcSettings, QStringLiteral("saveA4FontSize"));
}

void SettingsController::lockApp()
{
    // Signing out comes before the signal, so nobody is signed in any more when the pages close.
    // The pages are asked to close even without the service.
    if (m_auth)
        m_auth->logout();
    // With nobody signed in the first screen is the sign-in screen; every
    // page and dialog above it goes.
    emit AppShell::instance().closeAllRequested();
}

} // namespace mervato
