#include "company_settings_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "services/auth_service.h"
#include "services/logo_file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace mervato {

namespace {

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString textOf(const QVariantMap& profile, const char* key)
{
    return profile.value(QLatin1String(key)).toString();
}

} // namespace

CompanySettingsController::CompanySettingsController(QObject* parent)
    : QObject(parent)
    , m_auth(ServiceRegistry::instance().findOrNull<AuthService>())
{
    nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    loadInitialData();
}

CompanySettingsController::~CompanySettingsController()
{
    onClose();
}

void CompanySettingsController::loadInitialData()
{
    const QVariantMap p = m_auth ? m_auth->companyProfile() : QVariantMap();
    m_fullName = textOf(p, "full_name");
    m_phone = textOf(p, "phone");
    m_shopName = textOf(p, "shop_name");
    m_shopAddress = textOf(p, "shop_address");
    m_taxNumber = textOf(p, "tax_number");
    m_crNumber = textOf(p, "cr_number");
    m_thermalFooter = textOf(p, "thermal_footer");
    m_taxEnabled = p.value(QStringLiteral("tax_enabled")).toBool();
    m_crEnabled = p.value(QStringLiteral("cr_enabled")).toBool();
    m_logoPath = textOf(p, "logo_path");
    m_savedLogoPath = m_logoPath;
}

bool CompanySettingsController::logoShown() const
{
    return logo::isUsableFile(m_logoPath);
}

QUrl CompanySettingsController::logoUrl() const
{
    return logoShown() ? QUrl::fromLocalFile(m_logoPath) : QUrl();
}

#define MERVATO_FIELD_SETTER(Setter, member)                                                                           \
    void CompanySettingsController::Setter(const QString& value)                                                       \
    {                                                                                                                  \
        if (member == value)                                                                                           \
            return;                                                                                                    \
        member = value;                                                                                                \
        emit fieldsChanged();                                                                                          \
    }
MERVATO_FIELD_SETTER(setShopName, m_shopName)
MERVATO_FIELD_SETTER(setShopAddress, m_shopAddress)
MERVATO_FIELD_SETTER(setPhone, m_phone)
MERVATO_FIELD_SETTER(setThermalFooter, m_thermalFooter)
MERVATO_FIELD_SETTER(setTaxNumber, m_taxNumber)
MERVATO_FIELD_SETTER(setCrNumber, m_crNumber)
#undef MERVATO_FIELD_SETTER

void CompanySettingsController::setTaxEnabled(bool value)
{
    if (m_taxEnabled == value)
        return;
    m_taxEnabled = value;
    emit fieldsChanged();
}

void CompanySettingsController::setCrEnabled(bool value)
{
    if (m_crEnabled == value)
        return;
    m_crEnabled = value;
    emit fieldsChanged();
}

void CompanySettingsController::setLogoPath(const QString& path)
{
    if (m_logoPath == path)
        return;
    m_logoPath = path;
    emit logoPathChanged();
}

void CompanySettingsController::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    emit isSavingChanged();
}

bool CompanySettingsController::isOwnLogoFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo file(path);
    const QString documents = documentsFolder();
    if (documents.isEmpty() || QDir(file.absolutePath()) != QDir(documents))
        return false;
    const QString name = file.fileName();
    return name.startsWith(kLogoPrefix) || name.startsWith(QLatin1String("recovered_logo_"));
}

void CompanySettingsController::dropCopy(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.remove())
        qCDebug(lcAuth).noquote() << QStringLiteral("Could not delete unsaved logo copy: %1").arg(file.errorString());
}

// ---- the logo pick ------------------------------------------------------------

void CompanySettingsController::pickLogo()
{
    platform::FileSelector* selector = platform::Platform::fileSelector();
    if (!selector) {
        const QString error = QStringLiteral("no file dialog on this system");
        qCDebug(lcAuth).noquote() << QStringLiteral("File Picker Error: %1").arg(error);
        notices::error(kSystemErrorTitle, kPickerFailedPrefix + error);
        return;
    }
    // The dialog opens once the tap's handler has returned and runs no
    // event loop of its own: the tap's item may be gone by the answer.
    selector->openFileAsync(kPickTitle, {QStringLiteral("الصور (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")},
                            [self = QPointer<CompanySettingsController>(this)](const QString& chosen) {
                                if (self && !chosen.isEmpty())
                                    self->pickLogoFile(chosen);
                            });
}

void CompanySettingsController::pickLogoFile(const QString& chosen)
{
    // A pick while a save runs could drop the copy being saved.
    if (chosen.isEmpty() || m_closed || m_saving)
        return;
    const QString documents = documentsFolder();
    if (documents.isEmpty() || !QDir().mkpath(documents)) {
        const QString error = QStringLiteral("the Documents folder is not available");
        qCDebug(lcAuth).noquote() << QStringLiteral("File Picker Error: %1").arg(error);
        notices::error(kSystemErrorTitle, kPickerFailedPrefix + error);
        return;
    }
    // There is no image crop dialog on this platform: the file is used as chosen.
    qCDebug(lcAuth).noquote() << QStringLiteral("Crop error or unsupported platform: no image crop dialog");

    // Every document leaves out a logo it would not read: said now, while
    // another can be chosen, and not copied into the shop's folder.
    if (!logo::isUsableFile(chosen)) {
        const QFileInfo file(chosen);
        const bool tooLarge = file.isFile() && file.size() > logo::kMaxBytes;
        qCDebug(lcAuth).noquote() << QStringLiteral("Logo refused: %1 (%2)")
                                         .arg(chosen,
                                              tooLarge ? QStringLiteral("larger than %1 bytes").arg(logo::kMaxBytes)
                                                       : QStringLiteral("not a readable regular file"));
        notices::error(tooLarge ? kLogoTooLarge : kLogoNotAFile);
        return;
    }

    const QString suffix = QFileInfo(chosen).suffix();
    const QString target = QDir(documents).filePath(kLogoPrefix + QString::number(nowMs())
                                                    + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    // The copy shown before this pick was never saved: it goes. The logo
    // the stored profile points at stays until a save replaces it.
    const QString previousCopy = m_unsavedCopy;
    QFile source(chosen);
    if (source.copy(target)) {
        m_unsavedCopy = target;
        setLogoPath(target);
    } else {
        qCDebug(lcAuth).noquote() << QStringLiteral("Error copying logo file: %1").arg(source.errorString());
        // The profile will point at the chosen file where it lies; that file
        // is the user's own and is never deleted.
        m_unsavedCopy.clear();
        setLogoPath(chosen);
    }
    if (previousCopy != m_unsavedCopy)
        dropCopy(previousCopy);
}

// ---- the save -------------------------------------------------------------------

QVariantMap CompanySettingsController::profileChanges() const
{
    return {
        {QStringLiteral("full_name"), m_fullName.trimmed()},
        {QStringLiteral("phone"), m_phone.trimmed()},
        {QStringLiteral("shop_name"), m_shopName.trimmed()},
        {QStringLiteral("shop_address"), m_shopAddress.trimmed()},
        {QStringLiteral("tax_number"), m_taxEnabled ? m_taxNumber.trimmed() : QString()},
        {QStringLiteral("cr_number"), m_crEnabled ? m_crNumber.trimmed() : QString()},
        {QStringLiteral("tax_enabled"), m_taxEnabled},
        {QStringLiteral("cr_enabled"), m_crEnabled},
        {QStringLiteral("logo_path"), m_logoPath},
        {QStringLiteral("thermal_footer"), m_thermalFooter.trimmed()},
    };
}

void CompanySettingsController::saveSettings()
{
    runAction(saveSettingsTask(), lcAuth, QStringLiteral("saveSettings"));
}

QCoro::Task<std::optional<QString>> CompanySettingsController::saveSettingsTask()
{
    if (m_saving)
        co_return std::nullopt;
    QPointer<CompanySettingsController> self(this);
    QPointer<AuthService> auth = m_auth;
    // Everything the outcome needs, in case the screen closes meanwhile.
    const QVariantMap changes = profileChanges();
    const QString previousLogo = m_savedLogoPath;
    const QString newLogo = m_logoPath;
    const QString unsavedCopy = m_unsavedCopy;
    setSaving(true);
    std::optional<QString> error;
    if (!auth) {
        error = AuthService::kLoadFailed;
    } else {
        QCoro::Task<std::optional<QString>> saving = auth->updateProfile(changes);
        error = co_await std::move(saving);
    }

    if (!error) {
        // The stored profile no longer points at the old logo: it may go now.
        if (previousLogo != newLogo && isOwnLogoFile(previousLogo) && QFileInfo::exists(previousLogo)) {
            QFile old(previousLogo);
            if (!old.remove())
                qCDebug(lcAuth).noquote() << QStringLiteral("Could not delete old logo: %1").arg(old.errorString());
        }
        notices::success(kSaved);
    } else {
        notices::error(kSaveFailedPrefix + *error);
        // Left while saving: nothing will ever point at the unsaved copy.
        if (!self || self->m_closed)
            dropCopy(unsavedCopy);
    }
    if (!self)
        co_return error ? std::optional<QString>(kSaveFailedPrefix + *error) : std::nullopt;
    self->setSaving(false);
    if (!error) {
        self->m_savedLogoPath = newLogo;
        if (self->m_unsavedCopy == newLogo)
            self->m_unsavedCopy.clear();
        co_return std::nullopt;
    }
    if (self->m_closed)
        self->m_unsavedCopy.clear();
    co_return kSaveFailedPrefix + *error;
}

void CompanySettingsController::onClose()
{
    if (m_closed)
        return;
    m_closed = true;
    // A running save decides about the copy when it ends.
    if (m_saving)
        return;
    dropCopy(m_unsavedCopy);
    m_unsavedCopy.clear();
}

} // namespace mervato
