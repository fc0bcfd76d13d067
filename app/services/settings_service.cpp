/*
 * Holds the user's settings in members that QML observes, and in text rows read and written
 * through SettingRows. init first fills missing rows from older key-value entries, then reads the
 * rows one after another and signals the values that differ from those on show. A setter goes the
 * other way: member, signal, then a row write it does not wait for. The text a setter writes is
 * the text init parses, so the two forms have to change together. The first run also keeps an
 * entry in the key-value store, as a second source for its decision.
 */
#include "settings_service.h"

#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "platform/key_value_store.h"
#include "services/database_setting_rows.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>

namespace mervato {

namespace {
// For settings that are off unless the row says exactly "true": "TRUE", "1" or an empty text all
// read as false. `noRow` is the answer when the row does not exist.
bool trueOnly(const std::optional<QString>& v, bool noRow)
{
    return v ? *v == QLatin1String("true") : noRow;
}
// The mirror of trueOnly, for settings that are on unless the row says exactly "false"; a damaged
// text such as "flase" leaves the setting on.
bool falseOnly(const std::optional<QString>& v, bool noRow)
{
    return v ? *v != QLatin1String("false") : noRow;
}
// The text of an older key-value entry; a null text when there is none.
QString keyValueText(const QJsonValue& v)
{
    if (v.isBool())
        return SettingsService::boolText(v.toBool());
    // The shortest digits that read back as the same number, so an older threshold of 10 becomes
    // "10" and not "10.0", which toInt in init would refuse.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isString())
        return v.toString();
    // Missing, null, array and object entries end here; copyFromKeyValueStore tests isNull and
    // skips them.
    return QString();
}
} // namespace

// Without `rows` the registered database rows are used, and without `store` the shared instance.
// The store is held as a plain pointer, so one passed in has to outlive the service; the rows are
// shared and may outlive it during a write.
SettingsService::SettingsService(std::shared_ptr<SettingRows> rows, KeyValueStore* store, QObject* parent)
    : QObject(parent)
    , m_rows(rows ? std::move(rows) : DatabaseSettingRows::fromRegistry())
    , m_store(store ? store : &KeyValueStore::instance())
{
}

// `key` stays a reference while the read is suspended, so a caller has to await the task in the
// same expression that builds the key, as init does. An empty optional means there is no row,
// which is not the same as a row with an empty text.
QCoro::Task<std::optional<QString>> SettingsService::getSetting(const QString& key)
{
    co_return co_await m_rows->getSetting(key);
}

// Hands over only the rows, the key and the text, with no way back to the value on show. Setters
// that must undo a refused write go through saveSettingOrUndo.
void SettingsService::saveSettingLater(const QString& key, const QString& value)
{
    // Not awaited: a failed write leaves the old row, which the next start loads.
    saveSettingDetached(m_rows, key, value);
}

// Starts the write and returns at once. `undo` runs only after a failure and only while this
// service still exists, so it may capture `this`; it has to check for itself that the value it
// would replace is still its own.
void SettingsService::saveSettingOrUndo(const QString& key, const QString& value, std::function<void()> undo)
{
    // Everything the coroutine needs comes in as a parameter by value, because parameters are
    // copied into its frame. Captures would live in the lambda object, which is gone at the end of
    // this statement while the write may still be suspended.
    [](QPointer<SettingsService> self, std::shared_ptr<SettingRows> rows, QString key, QString value,
       std::function<void()> undo) -> QCoro::Task<> {
        std::exception_ptr failure;
        // The returned task is dropped, so no caller could receive an exception; every kind is
        // caught here and turned into a notice.
        try {
            co_await rows->saveSetting(key, value);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure)
            co_return;
        const QString why = errorText(failure);
        qCDebug(lcSettings).noquote() << QStringLiteral("saveSetting error: %1").arg(why);
        notices::error(why);
        // The service may have been destroyed during the write. The notice above needs no service,
        // but `undo` does.
        if (self)
            undo();
    }(QPointer<SettingsService>(this), m_rows, key, value, std::move(undo));
}

// The shortest text that reads back as the same double, with at least one decimal: 12 becomes
// "12.0", and 10.5 stays "10.5".
QString SettingsService::fontSizeText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Exponent forms contain an 'e', and "inf" and "nan" an 'n'; ".0" after any of these would
    // make a text that no longer parses as a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

// An invalid time gives an empty text, which init reads as no backup yet. A valid one is written
// to the millisecond, as in "2024-03-05T14:07:09.250".
QString SettingsService::backupTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    // The text carries no offset, and ISO parsing takes such a text as local time, so the
    // conversion has to come before formatting. A UTC value written as it stands would be read
    // back shifted by the local offset.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Can run at each start: an existing row is never overwritten, so a setting changed since the
// first copy keeps its newer value. The old entries stay in the store, where decideFirstRun still
// looks for is24Hour.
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

// Takes the first source that answers: the row, then a boolean entry in the key-value store, then
// the trace of an older installation. With none of them it is a first run. A row "true" therefore
// wins over a store entry false.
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
        // Recorded in both places, so the next start is settled by the row, or by the store entry
        // when there is no row.
        saveSettingLater(QStringLiteral("isFirstRun"), QStringLiteral("false"));
        m_store->write(QStringLiteral("isFirstRun"), QJsonValue(false));
    }
    if (m_isFirstRun != firstRun) {
        m_isFirstRun = firstRun;
        emit isFirstRunChanged();
    }
}

// Each block reads one row, falls back to a default when the text is missing or does not parse,
// and signals only a real change, so bindings made before loading are not woken for nothing.
// Control can return to the event loop at each await, so observers may see some settings loaded
// and others still at their initial values. An exception from a row call leaves the remaining
// settings unread.
QCoro::Task<SettingsService*> SettingsService::init()
{
    // Has to come before the reads below, which then find the copied rows like any others.
    co_await copyFromKeyValueStore();
    {
        const std::optional<QString> row = co_await getSetting(QStringLiteral("is24Hour"));
        // Without a row this gives the 12-hour form, although the member starts at true.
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
        // Stays false when there is no row, so a missing row and a text such as "abc" or "12.5"
        // both give 10. "0" and negative numbers parse and are kept.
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
        // The text is taken as it stands, even when empty or unknown; only a missing row gives the
        // default. The other text settings load the same way.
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
        // A missing row, an empty text and a text that does not parse all leave `v` invalid, the
        // state for no known backup.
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
        // Parsed with a point as the decimal sign whatever the system's locale, which matches
        // fontSizeText: "12.0" gives 12.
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
        // Read with falseOnly, as showProductImages is below: these two are on until a row says
        // "false".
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

// The pattern of the setters: the member changes before the signal, so that a slot reading the
// getter sees the new value, and an unchanged value is not signalled.
void SettingsService::toggleTimeFormat(bool value)
{
    if (m_is24Hour != value) {
        m_is24Hour = value;
        emit is24HourChanged();
    }
    // Outside the test on purpose of effect: a value equal to the one shown is written too, since
    // that one may be a default that has no row yet.
    saveSettingLater(QStringLiteral("is24Hour"), boolText(value));
}

void SettingsService::togglePrivacyMode(bool value)
{
    if (m_isPrivacyModeEnabled != value) {
        m_isPrivacyModeEnabled = value;
        emit isPrivacyModeEnabledChanged();
    }
    saveSettingLater(QStringLiteral("isPrivacyModeEnabled"), boolText(value));
}

void SettingsService::toggleProtectedActions(bool value)
{
    if (m_isProtectedActionsEnabled != value) {
        m_isProtectedActionsEnabled = value;
        emit isProtectedActionsEnabledChanged();
    }
    saveSettingLater(QStringLiteral("isProtectedActionsEnabled"), boolText(value));
}

void SettingsService::toggleAppLock(bool value)
{
    if (m_isAppLockEnabled != value) {
        m_isAppLockEnabled = value;
        emit isAppLockEnabledChanged();
    }
    saveSettingLater(QStringLiteral("isAppLockEnabled"), boolText(value));
}

// No range is enforced here; any int is shown, stored in decimal and accepted again by init.
void SettingsService::setLowStockThreshold(int value)
{
    if (m_lowStockThreshold != value) {
        m_lowStockThreshold = value;
        emit lowStockThresholdChanged();
    }
    saveSettingLater(QStringLiteral("lowStockThreshold"), QString::number(value));
}

void SettingsService::setSummaryPeriod(const QString& value)
{
    if (m_summaryPeriod != value) {
        m_summaryPeriod = value;
        emit summaryPeriodChanged();
    }
    saveSettingLater(QStringLiteral("summaryPeriod"), value);
}

void SettingsService::setGoogleDriveEmail(const QString& value)
{
    if (m_googleDriveEmail != value) {
        m_googleDriveEmail = value;
        emit googleDriveEmailChanged();
    }
    saveSettingLater(QStringLiteral("googleDriveEmail"), value);
}

// The member keeps the time as given, while the row holds it in local time. An invalid time clears
// the setting, since its row text is empty.
void SettingsService::setLastGoogleDriveBackupTime(const QDateTime& value)
{
    if (m_lastGoogleDriveBackupTime != value) {
        m_lastGoogleDriveBackupTime = value;
        emit lastGoogleDriveBackupTimeChanged();
    }
    saveSettingLater(QStringLiteral("lastGoogleDriveBackupTime"), backupTimeText(value));
}

void SettingsService::toggleGoogleDriveAutoBackup(bool value)
{
    if (m_isGoogleDriveAutoBackupEnabled != value) {
        m_isGoogleDriveAutoBackupEnabled = value;
        emit isGoogleDriveAutoBackupEnabledChanged();
    }
    saveSettingLater(QStringLiteral("isGoogleDriveAutoBackupEnabled"), boolText(value));
}

void SettingsService::setGoogleDriveAutoBackupFrequency(const QString& value)
{
    if (m_googleDriveAutoBackupFrequency != value) {
        m_googleDriveAutoBackupFrequency = value;
        emit googleDriveAutoBackupFrequencyChanged();
    }
    saveSettingLater(QStringLiteral("googleDriveAutoBackupFrequency"), value);
}

// With "name_asc" on show and another order chosen, a failed write brings "name_asc" back. If a
// third order was chosen before the failure arrives, that one stays.
void SettingsService::setPosSortOption(const QString& value)
{
    const QString before = m_posSortOption;
    if (m_posSortOption != value) {
        m_posSortOption = value;
        emit posSortOptionChanged();
    }
    // `before` and `value` are copied, because the reference parameter may be gone when the write
    // answers.
    saveSettingOrUndo(QStringLiteral("posSortOption"), value, [this, before, value] {
        // Unless another choice came meanwhile.
        if (m_posSortOption != value)
            return;
        m_posSortOption = before;
        emit posSortOptionChanged();
    });
}

void SettingsService::setA4FontSize(double value)
{
    if (m_a4FontSize != value) {
        m_a4FontSize = value;
        emit a4FontSizeChanged();
    }
    saveSettingLater(QStringLiteral("a4FontSize"), fontSizeText(value));
}

void SettingsService::toggleAllowNegativeStock(bool value)
{
    if (m_allowNegativeStock != value) {
        m_allowNegativeStock = value;
        emit allowNegativeStockChanged();
    }
    saveSettingLater(QStringLiteral("allowNegativeStock"), boolText(value));
}

void SettingsService::togglePdfBoldFont(bool value)
{
    if (m_pdfBoldFont != value) {
        m_pdfBoldFont = value;
        emit pdfBoldFontChanged();
    }
    saveSettingLater(QStringLiteral("pdfBoldFont"), boolText(value));
}

void SettingsService::toggleShowOutOfStockInPos(bool value)
{
    if (m_showOutOfStockInPos != value) {
        m_showOutOfStockInPos = value;
        emit showOutOfStockInPosChanged();
    }
    saveSettingLater(QStringLiteral("showOutOfStockInPos"), boolText(value));
}

void SettingsService::toggleShowDeletedTransactions(bool value)
{
    if (m_showDeletedTransactions != value) {
        m_showDeletedTransactions = value;
        emit showDeletedTransactionsChanged();
    }
    saveSettingLater(QStringLiteral("showDeletedTransactions"), boolText(value));
}

void SettingsService::toggleFloatingCalculator(bool value)
{
    if (m_isFloatingCalculatorEnabled != value) {
        m_isFloatingCalculatorEnabled = value;
        emit isFloatingCalculatorEnabledChanged();
    }
    saveSettingLater(QStringLiteral("isFloatingCalculatorEnabled"), boolText(value));
}

void SettingsService::toggleShowProductImages(bool value)
{
    if (m_showProductImages != value) {
        m_showProductImages = value;
        emit showProductImagesChanged();
    }
    saveSettingLater(QStringLiteral("showProductImages"), boolText(value));
}

void SettingsService::setPosLayoutMode(const QString& value)
{
    if (m_posLayoutMode != value) {
        m_posLayoutMode = value;
        emit posLayoutModeChanged();
    }
    saveSettingLater(QStringLiteral("posLayoutMode"), value);
}

// Signals once at most, but writes on each call, so a repeated call can still store what an
// earlier one could not.
void SettingsService::setFirstRunCompleted()
{
    if (m_isFirstRun) {
        m_isFirstRun = false;
        emit isFirstRunChanged();
    }
    saveSettingLater(QStringLiteral("isFirstRun"), QStringLiteral("false"));
    // The second record, which decideFirstRun consults when there is no row.
    m_store->write(QStringLiteral("isFirstRun"), QJsonValue(false));
}

// The C locale keeps the digits 0 to 9 and this fixed order whatever the interface language:
// "2024/03/05". The value is formatted in its own time zone, without conversion to local time.
QString SettingsService::formatDateOnly(const QDateTime& value) const
{
    return QLocale::c().toString(value, QStringLiteral("yyyy/MM/dd"));
}

// "AP" also switches "hh" to the 12-hour clock: 14:07 gives "14:07" or "02:07 PM", and 00:05 gives
// "00:05" or "12:05 AM". A QML binding does not see that this call reads the setting, so it has to
// depend on is24Hour itself to be refreshed after a change.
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
