#include "settings_service.h"

#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "platform/key_value_store.h"
#include "services/settings/database_setting_rows.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>

namespace mervato {

namespace {
bool trueOnly(const std::optional<QString>& v, bool noRow)
{
    return v ? *v == QLatin1String("true") : noRow;
}
bool falseOnly(const std::optional<QString>& v, bool noRow)
{
    return v ? *v != QLatin1String("false") : noRow;
}
// The text of an older key-value entry; a null text when there is none.
QString keyValueText(const QJsonValue& v)
{
    if (v.isBool())
        return SettingsService::boolText(v.toBool());
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isString())
        return v.toString();
    return QString();
}
} // namespace

SettingsService::SettingsService(std::shared_ptr<SettingRows> rows, KeyValueStore* store, QObject* parent)
    : QObject(parent)
    , m_rows(rows ? std::move(rows) : DatabaseSettingRows::fromRegistry())
    , m_store(store ? store : &KeyValueStore::instance())
{
}

QCoro::Task<std::optional<QString>> SettingsService::getSetting(const QString& key)
{
    co_return co_await m_rows->getSetting(key);
}

void SettingsService::saveSettingLater(const QString& key, const QString& value)
{
    // Not awaited: a failed write leaves the old row, which the next start loads.
    saveSettingDetached(m_rows, key, value);
}

template <class T>
QCoro::Task<bool> SettingsService::change(T SettingsService::*field, void (SettingsService::*changed)(), QString key,
                                          T value, QString text)
{
    const auto show = [field, changed](SettingsService* self, const T& shown) {
        if (self->*field == shown)
            return;
        self->*field = shown;
        (self->*changed)();
    };
    Pending& pending = m_pending[key];
    if (pending.running == 0) {
        // Nothing of this setting is being written: what shows is stored.
        pending.putBack = [this, show, stored = this->*field] { show(this, stored); };
    }
    ++pending.running;
    const quint64 mine = ++pending.latest;
    show(this, value);

    QPointer<SettingsService> self(this);
    std::shared_ptr<SettingRows> rows = m_rows;
    std::exception_ptr failure;
    try {
        QCoro::Task<> saving = rows->saveSetting(key, text);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString why = errorText(failure);
        qCDebug(lcSettings).noquote() << QStringLiteral("saveSetting error: %1").arg(why);
        notices::error(why);
    }
    if (!self)
        co_return !failure;
    Pending& now = self->m_pending[key];
    --now.running;
    if (!failure)
        now.putBack = [target = self.data(), show, value] { show(target, value); };
    // The last choice made could not be kept: the one stored shows. (Taken
    // out first: what the change signal starts may change the settings.)
    std::function<void()> putBack = failure && mine == now.latest ? now.putBack : std::function<void()>();
    if (now.running == 0)
        self->m_pending.remove(key);
    if (putBack)
        putBack();
    co_return !failure;
}

QString SettingsService::fontSizeText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

QString SettingsService::backupTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QCoro::Task<> SettingsService::copyFromKeyValueStore()
{
    // Older installations kept these in the key-value store; rows win.
    const QStringList keys = {QStringLiteral("is24Hour"),
                              QStringLiteral("isPrivacyModeEnabled"),
                              QStringLiteral("isProtectedActionsEnabled"),
                              QStringLiteral("isAppLockEnabled"),
                              QStringLiteral("lowStockThreshold"),
                              QStringLiteral("summaryPeriod")};
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QString key = keys.at(i);
        const QString text = keyValueText(m_store->value(key));
        if (text.isNull())
            continue;
        const std::optional<QString> row = co_await m_rows->getSetting(key);
        if (!row)
            co_await m_rows->saveSetting(key, text);
    }
}

QCoro::Task<> SettingsService::decideFirstRun()
{
    const std::optional<QString> row = co_await getSetting(QStringLiteral("isFirstRun"));
    bool firstRun = true;
    if (row) {
        firstRun = *row != QLatin1String("false");
    } else if (m_store->value(QStringLiteral("isFirstRun")).isBool()) {
        firstRun = m_store->readBool(QStringLiteral("isFirstRun"));
    } else if (m_store->contains(QStringLiteral("is24Hour"))) {
        // An older installation that never recorded the onboarding.
        firstRun = false;
        saveSettingLater(QStringLiteral("isFirstRun"), QStringLiteral("false"));
        m_store->write(QStringLiteral("isFirstRun"), QJsonValue(false));
    }
    if (m_isFirstRun != firstRun) {
        m_isFirstRun = firstRun;
        emit isFirstRunChanged();
    }
}

QCoro::Task<SettingsService*> SettingsService::init()
{
    co_await copyFromKeyValueStore();
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("is24Hour"));
        const bool v = trueOnly(row, false);
        if (v != m_is24Hour) {
            m_is24Hour = v;
            emit is24HourChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("isPrivacyModeEnabled"));
        const bool v = trueOnly(row, false);
        if (v != m_isPrivacyModeEnabled) {
            m_isPrivacyModeEnabled = v;
            emit isPrivacyModeEnabledChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("isProtectedActionsEnabled"));
        const bool v = trueOnly(row, false);
        if (v != m_isProtectedActionsEnabled) {
            m_isProtectedActionsEnabled = v;
            emit isProtectedActionsEnabledChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("isAppLockEnabled"));
        const bool v = trueOnly(row, false);
        if (v != m_isAppLockEnabled) {
            m_isAppLockEnabled = v;
            emit isAppLockEnabledChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("lowStockThreshold"));
        bool ok = false;
        const int parsed = row ? row->toInt(&ok) : 0;
        const int v = ok ? parsed : 10;
        if (v != m_lowStockThreshold) {
            m_lowStockThreshold = v;
            emit lowStockThresholdChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("summaryPeriod"));
        const QString v = row ? *row : QStringLiteral("today");
        if (v != m_summaryPeriod) {
            m_summaryPeriod = v;
            emit summaryPeriodChanged();
        }
    }
    co_await decideFirstRun();
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("googleDriveEmail"));
        const QString v = row ? *row : QString();
        if (v != m_googleDriveEmail) {
            m_googleDriveEmail = v;
            emit googleDriveEmailChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("isGoogleDriveAutoBackupEnabled"));
        const bool v = trueOnly(row, false);
        if (v != m_isGoogleDriveAutoBackupEnabled) {
            m_isGoogleDriveAutoBackupEnabled = v;
            emit isGoogleDriveAutoBackupEnabledChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("googleDriveAutoBackupFrequency"));
        const QString v = row ? *row : QStringLiteral("off");
        if (v != m_googleDriveAutoBackupFrequency) {
            m_googleDriveAutoBackupFrequency = v;
            emit googleDriveAutoBackupFrequencyChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("lastGoogleDriveBackupTime"));
        QDateTime v;
        if (row && !row->isEmpty()) {
            v = QDateTime::fromString(*row, Qt::ISODateWithMs);
            if (v.isValid())
                v = v.toLocalTime();
        }
        if (v != m_lastGoogleDriveBackupTime) {
            m_lastGoogleDriveBackupTime = v;
            emit lastGoogleDriveBackupTimeChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("posSortOption"));
        const QString v = row ? *row : QStringLiteral("name_asc");
        if (v != m_posSortOption) {
            m_posSortOption = v;
            emit posSortOptionChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("a4FontSize"));
        bool ok = false;
        const double parsed = row ? row->trimmed().toDouble(&ok) : 0;
        const double v = ok ? parsed : 10.5;
        if (v != m_a4FontSize) {
            m_a4FontSize = v;
            emit a4FontSizeChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("allowNegativeStock"));
        const bool v = trueOnly(row, false);
        if (v != m_allowNegativeStock) {
            m_allowNegativeStock = v;
            emit allowNegativeStockChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("pdfBoldFont"));
        const bool v = trueOnly(row, false);
        if (v != m_pdfBoldFont) {
            m_pdfBoldFont = v;
            emit pdfBoldFontChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("showOutOfStockInPos"));
        const bool v = trueOnly(row, false);
        if (v != m_showOutOfStockInPos) {
            m_showOutOfStockInPos = v;
            emit showOutOfStockInPosChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("showDeletedTransactions"));
        const bool v = trueOnly(row, false);
        if (v != m_showDeletedTransactions) {
            m_showDeletedTransactions = v;
            emit showDeletedTransactionsChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("isFloatingCalculatorEnabled"));
        const bool v = falseOnly(row, true);
        if (v != m_isFloatingCalculatorEnabled) {
            m_isFloatingCalculatorEnabled = v;
            emit isFloatingCalculatorEnabledChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("showProductImages"));
        const bool v = falseOnly(row, true);
        if (v != m_showProductImages) {
            m_showProductImages = v;
            emit showProductImagesChanged();
        }
    }
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("posLayoutMode"));
        const QString v = row ? *row : QStringLiteral("grid3");
        if (v != m_posLayoutMode) {
            m_posLayoutMode = v;
            emit posLayoutModeChanged();
        }
    }
    co_return this;
}

void SettingsService::toggleTimeFormat(bool value)
{
    change<bool>(&SettingsService::m_is24Hour, &SettingsService::is24HourChanged, QStringLiteral("is24Hour"), value,
                 boolText(value));
}

void SettingsService::togglePrivacyMode(bool value)
{
    change<bool>(&SettingsService::m_isPrivacyModeEnabled, &SettingsService::isPrivacyModeEnabledChanged,
                 QStringLiteral("isPrivacyModeEnabled"), value, boolText(value));
}

void SettingsService::toggleProtectedActions(bool value)
{
    change<bool>(&SettingsService::m_isProtectedActionsEnabled, &SettingsService::isProtectedActionsEnabledChanged,
                 QStringLiteral("isProtectedActionsEnabled"), value, boolText(value));
}

void SettingsService::toggleAppLock(bool value)
{
    change<bool>(&SettingsService::m_isAppLockEnabled, &SettingsService::isAppLockEnabledChanged,
                 QStringLiteral("isAppLockEnabled"), value, boolText(value));
}

void SettingsService::setLowStockThreshold(int value)
{
    storeLowStockThreshold(value);
}

QCoro::Task<bool> SettingsService::storeLowStockThreshold(int value)
{
    return change<int>(&SettingsService::m_lowStockThreshold, &SettingsService::lowStockThresholdChanged,
                       QStringLiteral("lowStockThreshold"), value, QString::number(value));
}

void SettingsService::setSummaryPeriod(const QString& value)
{
    change<QString>(&SettingsService::m_summaryPeriod, &SettingsService::summaryPeriodChanged,
                    QStringLiteral("summaryPeriod"), value, value);
}

void SettingsService::setGoogleDriveEmail(const QString& value)
{
    change<QString>(&SettingsService::m_googleDriveEmail, &SettingsService::googleDriveEmailChanged,
                    QStringLiteral("googleDriveEmail"), value, value);
}

void SettingsService::setLastGoogleDriveBackupTime(const QDateTime& value)
{
    change<QDateTime>(&SettingsService::m_lastGoogleDriveBackupTime, &SettingsService::lastGoogleDriveBackupTimeChanged,
                      QStringLiteral("lastGoogleDriveBackupTime"), value, backupTimeText(value));
}

void SettingsService::toggleGoogleDriveAutoBackup(bool value)
{
    change<bool>(&SettingsService::m_isGoogleDriveAutoBackupEnabled,
                 &SettingsService::isGoogleDriveAutoBackupEnabledChanged,
                 QStringLiteral("isGoogleDriveAutoBackupEnabled"), value, boolText(value));
}

void SettingsService::setGoogleDriveAutoBackupFrequency(const QString& value)
{
    change<QString>(&SettingsService::m_googleDriveAutoBackupFrequency,
                    &SettingsService::googleDriveAutoBackupFrequencyChanged,
                    QStringLiteral("googleDriveAutoBackupFrequency"), value, value);
}

void SettingsService::setPosSortOption(const QString& value)
{
    change<QString>(&SettingsService::m_posSortOption, &SettingsService::posSortOptionChanged,
                    QStringLiteral("posSortOption"), value, value);
}

void SettingsService::setA4FontSize(double value)
{
    storeA4FontSize(value);
}

QCoro::Task<bool> SettingsService::storeA4FontSize(double value)
{
    return change<double>(&SettingsService::m_a4FontSize, &SettingsService::a4FontSizeChanged,
                          QStringLiteral("a4FontSize"), value, fontSizeText(value));
}

void SettingsService::toggleAllowNegativeStock(bool value)
{
    change<bool>(&SettingsService::m_allowNegativeStock, &SettingsService::allowNegativeStockChanged,
                 QStringLiteral("allowNegativeStock"), value, boolText(value));
}

void SettingsService::togglePdfBoldFont(bool value)
{
    change<bool>(&SettingsService::m_pdfBoldFont, &SettingsService::pdfBoldFontChanged, QStringLiteral("pdfBoldFont"),
                 value, boolText(value));
}

void SettingsService::toggleShowOutOfStockInPos(bool value)
{
    change<bool>(&SettingsService::m_showOutOfStockInPos, &SettingsService::showOutOfStockInPosChanged,
                 QStringLiteral("showOutOfStockInPos"), value, boolText(value));
}

void SettingsService::toggleShowDeletedTransactions(bool value)
{
    change<bool>(&SettingsService::m_showDeletedTransactions, &SettingsService::showDeletedTransactionsChanged,
                 QStringLiteral("showDeletedTransactions"), value, boolText(value));
}

void SettingsService::toggleFloatingCalculator(bool value)
{
    change<bool>(&SettingsService::m_isFloatingCalculatorEnabled, &SettingsService::isFloatingCalculatorEnabledChanged,
                 QStringLiteral("isFloatingCalculatorEnabled"), value, boolText(value));
}

void SettingsService::toggleShowProductImages(bool value)
{
    change<bool>(&SettingsService::m_showProductImages, &SettingsService::showProductImagesChanged,
                 QStringLiteral("showProductImages"), value, boolText(value));
}

void SettingsService::setPosLayoutMode(const QString& value)
{
    change<QString>(&SettingsService::m_posLayoutMode, &SettingsService::posLayoutModeChanged,
                    QStringLiteral("posLayoutMode"), value, value);
}

void SettingsService::setFirstRunCompleted()
{
    if (m_isFirstRun) {
        m_isFirstRun = false;
        emit isFirstRunChanged();
    }
    saveSettingLater(QStringLiteral("isFirstRun"), QStringLiteral("false"));
    m_store->write(QStringLiteral("isFirstRun"), QJsonValue(false));
}

QString SettingsService::formatDateOnly(const QDateTime& value) const
{
    return QLocale::c().toString(value, QStringLiteral("yyyy/MM/dd"));
}

QString SettingsService::formatTime(const QDateTime& value) const
{
    return QLocale::c().toString(value, m_is24Hour ? QStringLiteral("HH:mm") : QStringLiteral("hh:mm AP"));
}

QString SettingsService::formatDateTime(const QDateTime& value) const
{
    return QLocale::c().toString(
        value, m_is24Hour ? QStringLiteral("yyyy/MM/dd HH:mm") : QStringLiteral("yyyy/MM/dd hh:mm AP"));
}

} // namespace mervato
