#include "company_settings_controller.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "services/auth/auth_service.h"
#include "services/auth/logo_file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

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

namespace {

const QString kNoDocuments = QStringLiteral("the Documents folder is not available");

// A chosen file taken as the logo, beside the screen thread: read and
// decoded (logo::readPicture), then its bytes written as the copy at
// `target` in the Documents folder, a name no file holds yet.
struct PickedLogo {
    std::optional<logo::Refusal> refusal;
    QString why; // of the refusal, for the log
    bool noDocuments = false; // the Documents folder could not be made
    bool copied = false;
    QString copyError; // why the copy could not be made
};

PickedLogo takeLogo(const QString& chosen, const QString& target)
{
    PickedLogo picked;
    logo::Refusal refusal = logo::Refusal::NotAFile;
    const std::optional<QByteArray> bytes = logo::readPicture(chosen, &picked.why, &refusal);
    if (!bytes) {
        picked.refusal = refusal;
        return picked;
    }
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
        picked.noDocuments = true;
        return picked;
    }
    QFile copy(target);
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        picked.copyError = copy.errorString();
        return picked;
    }
    if (copy.write(*bytes) != bytes->size() || !copy.flush()) {
        picked.copyError = copy.errorString();
        copy.close();
        copy.remove();
        return picked;
    }
    copy.close();
    picked.copied = true;
    return picked;
}

QString refusalText(logo::Refusal refusal)
{
    switch (refusal) {
    case logo::Refusal::TooLarge: return CompanySettingsController::kLogoTooLarge;
    case logo::Refusal::NoPermission: return CompanySettingsController::kLogoNoPermission;
    case logo::Refusal::ReadFailed: return CompanySettingsController::kLogoReadFailed;
    case logo::Refusal::NotAFile:
    case logo::Refusal::NotAnImage: break;
    }
    return CompanySettingsController::kLogoNotAFile;
}

} // namespace

void CompanySettingsController::pickLogoFile(const QString& chosen)
{
    runAction(pickLogoFileTask(chosen), lcAuth, QStringLiteral("pickLogo"));
}

QCoro::Task<> CompanySettingsController::pickLogoFileTask(QString chosen)
{
    // A pick while a save runs could drop the copy being saved.
    if (chosen.isEmpty() || m_closed || m_saving)
        co_return;
    QPointer<CompanySettingsController> self(this);
    QCoro::Task<Turns::Turn> waiting = m_picks.take();
    const Turns::Turn turn = co_await std::move(waiting);
    if (!self || self->m_closed)
        co_return;
    const auto noDocuments = [] {
        qCDebug(lcAuth).noquote() << QStringLiteral("File Picker Error: %1").arg(kNoDocuments);
        notices::error(kSystemErrorTitle, kPickerFailedPrefix + kNoDocuments);
    };
    const QString documents = documentsFolder();
    if (documents.isEmpty()) {
        noDocuments();
        co_return;
    }
    // There is no image crop dialog on this platform: the file is used as chosen.
    qCDebug(lcAuth).noquote() << QStringLiteral("Crop error or unsupported platform: no image crop dialog");

    const QString suffix = QFileInfo(chosen).suffix();
    const QString target =
        QDir(documents).filePath(kLogoPrefix + QString::number(nowBy(self->m_clock).toMSecsSinceEpoch())
                                 + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
    // Read, decoded and copied (the Documents folder made first when it is
    // missing) beside the screen thread: the logo may be 16 MB.
    QFuture<PickedLogo> taking = QtConcurrent::run(&takeLogo, chosen, target);
    const PickedLogo picked = co_await taking;
    if (!self || self->m_closed) {
        // The screen closed meanwhile: nothing will point at the copy.
        if (picked.copied)
            dropCopy(target);
        co_return;
    }
    if (picked.refusal) {
        // Every document leaves out a logo it would not read: said now,
        // while another can be chosen, and not copied into the shop's folder.
        qCDebug(lcAuth).noquote() << QStringLiteral("Logo refused: %1 (%2)").arg(chosen, picked.why);
        notices::error(refusalText(*picked.refusal));
        co_return;
    }
    if (picked.noDocuments) {
        noDocuments();
        co_return;
    }
    // The copy shown before this pick was never saved: it goes. The logo
    // the stored profile points at stays until a save replaces it.
    const QString previousCopy = self->m_unsavedCopy;
    if (picked.copied) {
        self->m_unsavedCopy = target;
        self->setLogoPath(target);
    } else {
        qCDebug(lcAuth).noquote() << QStringLiteral("Error copying logo file: %1").arg(picked.copyError);
        // The profile will point at the chosen file where it lies; that file
        // is the user's own and is never deleted.
        self->m_unsavedCopy.clear();
        self->setLogoPath(chosen);
    }
    if (previousCopy != self->m_unsavedCopy)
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
    setSaving(true);
    // Everything the outcome needs, in case the screen closes meanwhile.
    QVariantMap changes = profileChanges();
    const QString previousLogo = m_savedLogoPath;
    QString newLogo = m_logoPath;
    QString unsavedCopy = m_unsavedCopy;
    // A logo picked before the press is saved with the rest.
    if (m_picks.busy()) {
        QFuture<void> picks = m_picks.allEnded();
        co_await picks;
        if (self) {
            newLogo = self->m_logoPath;
            unsavedCopy = self->m_unsavedCopy;
            changes.insert(QStringLiteral("logo_path"), newLogo);
        }
    }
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
