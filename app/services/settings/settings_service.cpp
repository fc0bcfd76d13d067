/*
 * Mirrors each setting in a typed member and a text row, with one table tying the row's key to the
 * member, its signal and its default. At start, init first copies older key-value entries into
 * missing rows, then loads the rows, then decides the first run. Later choices go through change,
 * which shows the value at once, writes it, and returns to the last stored value if the newest
 * write fails. The first-run flag stays outside the table and is kept in both the row and the
 * key-value store.
 */
#include "settings_service.h"

#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "data/database/database_error.h"
#include "platform/key_value_store.h"
#include "services/settings/database_setting_rows.h"

#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <variant>
#include <vector>

using namespace Qt::StringLiterals;

namespace mervato {

namespace {
// A setting as its row holds it. A yes-or-no setting whose default is off
// is on only for "true"; one whose default is on is off only for "false".
// A number that does not read, and a time that does not read, give the
// default.
bool fromRow(const QString& row, const bool& noRow)
{
    // The default chooses the test. A row holding "yes" gives false where the default is false,
    // and true where the default is true.
    return noRow ? row != QLatin1String("false") : row == QLatin1String("true");
}
int fromRow(const QString& row, const int& noRow)
{
    bool ok = false;
    // A text such as "7.5" is no integer, so a threshold row holding it gives the default 10.
    const int parsed = row.toInt(&ok);
    return ok ? parsed : noRow;
}
double fromRow(const QString& row, const double& noRow)
{
    bool ok = false;
    const double parsed = row.trimmed().toDouble(&ok);
    return ok ? parsed : noRow;
}
QString fromRow(const QString& row, const QString&)
{
    // An empty row is a value of its own here and does not fall back to the default.
    return row;
}
QDateTime fromRow(const QString& row, const QDateTime& noRow)
{
    // backupTimeText writes an invalid time as an empty text, so an empty row reads back as no
    // time.
    if (row.isEmpty())
        return noRow;
    const QDateTime parsed = QDateTime::fromString(row, Qt::ISODateWithMs);
    // A text with an offset is converted to local time; one without an offset is already read as
    // local.
    return parsed.isValid() ? parsed.toLocalTime() : noRow;
}

// The row's text of a setting.
QString toRow(bool value)
{
    return SettingsService::boolText(value);
}
QString toRow(int value)
{
    return QString::number(value);
}
// Serves every double setting, not just a font size; the table now has one, a4FontSize.
QString toRow(double value)
{
    return SettingsService::fontSizeText(value);
}
QString toRow(const QString& value)
{
    return value;
}
QString toRow(const QDateTime& value)
{
    return SettingsService::backupTimeText(value);
}

// The text of an older key-value entry; a null text when there is none.
QString keyValueText(const QJsonValue& v)
{
    if (v.isBool())
        return SettingsService::boolText(v.toBool());
    // A whole number comes out without a decimal part, so a stored 10 becomes "10", which the
    // integer reader accepts.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (v.isString())
        return v.toString();
    // Null, arrays, objects and missing entries end here, and copyFromKeyValueStore skips them by
    // the null text.
    return QString();
}

// One setting: its row's key (the name of its property too), the member
// that shows it and the signal of a change, the value shown when there is
// no row (or one that does not read), and whether older installations kept
// it in the key-value store.
template <class T>
struct Setting {
    QString key;
    T SettingsService::*field;
    void (SettingsService::*changed)();
    T noRow;
    bool inOlderStore = false;
};
using AnySetting = std::variant<Setting<bool>, Setting<int>, Setting<double>, Setting<QString>, Setting<QDateTime>>;
} // namespace

// Every setting loaded from its row, in the order the start loads them.
// (The first run is decided apart: decideFirstRun.)
struct SettingsService::Table {
    static const std::vector<AnySetting>& all()
    {
        using S = SettingsService;
        // Built on the first call and never changed afterwards, so the references that of returns
        // stay valid across suspensions.
        static const std::vector<AnySetting> table{
            Setting<bool>{u"is24Hour"_s, &S::m_is24Hour, &S::is24HourChanged, false, true},
            Setting<bool>{u"isPrivacyModeEnabled"_s, &S::m_isPrivacyModeEnabled, &S::isPrivacyModeEnabledChanged, false,
                          true},
            Setting<bool>{u"isProtectedActionsEnabled"_s, &S::m_isProtectedActionsEnabled,
                          &S::isProtectedActionsEnabledChanged, false, true},
            Setting<bool>{u"isAppLockEnabled"_s, &S::m_isAppLockEnabled, &S::isAppLockEnabledChanged, false, true},
            Setting<int>{u"lowStockThreshold"_s, &S::m_lowStockThreshold, &S::lowStockThresholdChanged, 10, true},
            Setting<QString>{u"summaryPeriod"_s, &S::m_summaryPeriod, &S::summaryPeriodChanged, u"today"_s, true},
            Setting<QString>{u"googleDriveEmail"_s, &S::m_googleDriveEmail, &S::googleDriveEmailChanged, QString()},
            Setting<bool>{u"isGoogleDriveAutoBackupEnabled"_s, &S::m_isGoogleDriveAutoBackupEnabled,
                          &S::isGoogleDriveAutoBackupEnabledChanged, false},
            Setting<QString>{u"googleDriveAutoBackupFrequency"_s, &S::m_googleDriveAutoBackupFrequency,
                             &S::googleDriveAutoBackupFrequencyChanged, u"off"_s},
            Setting<QDateTime>{u"lastGoogleDriveBackupTime"_s, &S::m_lastGoogleDriveBackupTime,
                               &S::lastGoogleDriveBackupTimeChanged, QDateTime()},
            Setting<QString>{u"posSortOption"_s, &S::m_posSortOption, &S::posSortOptionChanged, u"name_asc"_s},
            Setting<double>{u"a4FontSize"_s, &S::m_a4FontSize, &S::a4FontSizeChanged, 10.5},
            Setting<bool>{u"allowNegativeStock"_s, &S::m_allowNegativeStock, &S::allowNegativeStockChanged, false},
            Setting<bool>{u"pdfBoldFont"_s, &S::m_pdfBoldFont, &S::pdfBoldFontChanged, false},
            Setting<bool>{u"showOutOfStockInPos"_s, &S::m_showOutOfStockInPos, &S::showOutOfStockInPosChanged, false},
            Setting<bool>{u"showDeletedTransactions"_s, &S::m_showDeletedTransactions,
                          &S::showDeletedTransactionsChanged, false},
            Setting<bool>{u"isFloatingCalculatorEnabled"_s, &S::m_isFloatingCalculatorEnabled,
                          &S::isFloatingCalculatorEnabledChanged, true},
            Setting<bool>{u"showProductImages"_s, &S::m_showProductImages, &S::showProductImagesChanged, true},
            Setting<QString>{u"posLayoutMode"_s, &S::m_posLayoutMode, &S::posLayoutModeChanged, u"grid3"_s},
        };
        return table;
    }

    // The setting shown by `field`.
    template <class T>
    static const Setting<T>& of(T SettingsService::*field)
    {
        // get_if gives null for entries of another type, so only member pointers of the same type
        // are compared. A member passed to change must therefore have an entry here, or the
        // program stops at qFatal.
        for (const AnySetting& any : all()) {
            const auto* setting = std::get_if<Setting<T>>(&any);
            if (setting && setting->field == field)
                return *setting;
        }
        qFatal("A setting that is not in the settings table");
        Q_UNREACHABLE();
    }
};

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

// Used for the first-run row alone; the table's settings go through change, which reports a
// failure to the user.
void SettingsService::saveSettingLater(const QString& key, const QString& value)
{
    // Not awaited: a failed write leaves the old row, which the next start loads.
    saveSettingDetached(m_rows, key, value);
}

// Runs up to the first suspension inside the caller, so the new value shows before the call
// returns. The table entry's parts and the row text are copied into locals first, and the work
// after the await finds its pending record again by key.
template <class T>
QCoro::Task<bool> SettingsService::change(T SettingsService::*field, T value)
{
    const Setting<T>& setting = Table::of(field);
    const auto changed = setting.changed;
    const QString key = setting.key;
    const QString text = toRow(value);
    // The service is passed in, not captured, and an equal value emits nothing.
    const auto show = [field, changed](SettingsService* self, const T& shown) {
        if (self->*field == shown)
            return;
        self->*field = shown;
        (self->*changed)();
    };
    Pending& pending = m_pending[key];
    // The member still holds the old value here, so it is captured before show replaces it. While
    // another write is running the member may hold an unsaved choice, and the record already has
    // the right value to return to.
    if (pending.running == 0) {
        // Nothing of this setting is being written: what shows is stored.
        pending.putBack = [this, show, stored = this->*field] { show(this, stored); };
    }
    ++pending.running;
    // Numbers this change among those in flight. The reference into the hash is not used past this
    // line, because the signal from show may start another change and move the entries.
    const quint64 mine = ++pending.latest;
    show(this, value);

    // The service may be destroyed while the write runs. The shared rows keep the write possible,
    // and the guarded pointer tells afterwards whether the members may be touched.
    QPointer<SettingsService> self(this);
    std::shared_ptr<SettingRows> rows = m_rows;
    std::exception_ptr failure;
    try {
        // The key and text are passed by reference and live in this coroutine's frame until the
        // write is done.
        QCoro::Task<> saving = rows->saveSetting(key, text);
        co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // The notice is given even if the service has gone meanwhile; only the steps below need it.
    if (failure) {
        const QString why = errorText(failure);
        qCDebug(lcSettings).noquote() << QStringLiteral("saveSetting error: %1").arg(why);
        notices::error(why);
    }
    if (!self)
        co_return !failure;
    // Looked up again, since other changes may have altered the hash during the wait. Example:
    // "today" is stored, then "week" and "month" are chosen quickly, so running and latest are
    // both 2. If "week" is stored, putBack now shows "week"; if "month" then fails, its number
    // equals latest and "week" returns to the screen. Had "week" failed while "month" was still
    // running, 1 would differ from 2 and the screen would keep "month".
    Pending& now = self->m_pending[key];
    --now.running;
    if (!failure)
        now.putBack = [target = self.data(), show, value] { show(target, value); };
    // The last choice made could not be kept: the one stored shows. (Taken
    // out first: what the change signal starts may change the settings.)
    std::function<void()> putBack = failure && mine == now.latest ? now.putBack : std::function<void()>();
    // With no write running, no coroutine holds an old number, so the count can begin again from
    // zero with the next change.
    if (now.running == 0)
        self->m_pending.remove(key);
    if (putBack)
        putBack();
    co_return !failure;
}

QString SettingsService::fontSizeText(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // Keeps a decimal part on whole numbers: 12 becomes "12.0" while 10.5 stays "10.5". The test
    // for 'e' leaves exponents alone, and the one for 'n' leaves "nan" and "inf" alone.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

QString SettingsService::backupTimeText(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    // Written as local time with no offset, which is how fromRow reads it back.
    return value.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QCoro::Task<QHash<QString, QString>> SettingsService::copyFromKeyValueStore()
{
    // Older installations kept some settings in the key-value store; rows
    // win. One that cannot be copied (a shop's file that cannot be written)
    // is still shown in this run.
    QHash<QString, QString> notCopied;
    for (const AnySetting& any : Table::all()) {
        const auto [key, older] = std::visit([](const auto& s) { return std::pair(s.key, s.inOlderStore); }, any);
        if (!older)
            continue;
        // The store's entry is only read and is not removed after the copy; decideFirstRun still
        // looks for one of them.
        const QString text = keyValueText(m_store->value(key));
        if (text.isNull())
            continue;
        // Outside the try, so a failed read ends the whole load and reaches the caller of init;
        // only a failed write is tolerated.
        const std::optional<QString> row = co_await m_rows->getSetting(key);
        if (row)
            continue;
        try {
            co_await m_rows->saveSetting(key, text);
        } catch (...) {
            qCDebug(lcSettings).noquote()
                << QStringLiteral("Older setting %1 not copied: %2").arg(key, errorText(std::current_exception()));
            notCopied.insert(key, text);
        }
    }
    co_return notCopied;
}

QCoro::Task<> SettingsService::decideFirstRun()
{
    // The sources are tried in order: the row, a yes-or-no entry in the store, then the traces of
    // an older installation. With none of them, it is a first run.
    const std::optional<QString> row = co_await getSetting(QStringLiteral("isFirstRun"));
    bool firstRun = true;
    if (row) {
        // Any text but "false" counts as a first run, so an unreadable row shows the onboarding
        // again.
        firstRun = *row != QLatin1String("false");
    } else if (m_store->value(QStringLiteral("isFirstRun")).isBool()) {
        firstRun = m_store->readBool(QStringLiteral("isFirstRun"));
    } else if (m_store->contains(QStringLiteral("is24Hour"))) {
        // An older installation that never recorded the onboarding.
        firstRun = false;
        // Recorded in both places, so that the next start is settled by one of the earlier
        // branches.
        saveSettingLater(QStringLiteral("isFirstRun"), QStringLiteral("false"));
        m_store->write(QStringLiteral("isFirstRun"), QJsonValue(false));
    }
    if (m_isFirstRun != firstRun) {
        m_isFirstRun = firstRun;
        emit isFirstRunChanged();
    }
}

namespace {
// The protections, by their row's key, and the name the security screen
// gives each. Their rows are believed only as "true" or "false".
std::optional<QString> protectionName(const QString& key)
{
    if (key == u"isAppLockEnabled"_s)
        return u"قفل التطبيق"_s;
    if (key == u"isProtectedActionsEnabled"_s)
        return u"حماية العمليات"_s;
    if (key == u"isPrivacyModeEnabled"_s)
        return u"وضع الخصوصية"_s;
    return std::nullopt;
}
} // namespace

QCoro::Task<SettingsService*> SettingsService::init()
{
    // Must come before the loop, which then finds the copied values as ordinary rows.
    const QHash<QString, QString> notCopied = co_await copyFromKeyValueStore();
    // Emptied so that a second init does not list a protection twice.
    m_unreadProtections.clear();
    for (const AnySetting& any : Table::all()) {
        const QString key = std::visit([](const auto& s) { return s.key; }, any);
        std::optional<QString> row = co_await getSetting(key);
        // The older value stands in for the missing row in this run only.
        if (!row && notCopied.contains(key))
            row = notCopied.value(key);
        const std::optional<QString> protection = protectionName(key);
        bool unread = protection && row && *row != u"true"_s && *row != u"false"_s;
        // The type is asked only when the text itself is acceptable, because a value of another
        // type may read as the same text. A value from notCopied has no row whose type could be
        // asked.
        if (protection && row && !unread && !notCopied.contains(key)) {
            const bool text = co_await m_rows->holdsText(key);
            unread = !text;
        }
        if (unread) {
            // A protection whose row cannot be read (a blob, a text that is
            // no yes or no) stays on, as when no setting can be read; the
            // row is left as it is.
            qCDebug(lcSettings).noquote() << QStringLiteral("Unreadable %1 row: the protection stays on").arg(key);
            m_unreadProtections << *protection;
            // Replacing the text here lets the common step below turn the protection on and emit
            // its signal.
            row = u"true"_s;
        }
        std::visit(
            [this, &row](const auto& s) {
                // The type of the default picks the fromRow overload, so one lambda serves every
                // kind of setting.
                const auto value = row ? fromRow(*row, s.noRow) : s.noRow;
                if (this->*s.field == value)
                    return;
                this->*s.field = value;
                (this->*s.changed)();
            },
            any);
    }
    co_await decideFirstRun();
    co_return this;
}

// Turns the three protections on in memory without writing a row, so the stored choices stay as
// they were. Each signal is emitted only for a protection that was off.
void SettingsService::holdProtections()
{
    m_protectionsHeld = true;
    for (bool SettingsService::*field :
         {&SettingsService::m_isAppLockEnabled, &SettingsService::m_isProtectedActionsEnabled,
          &SettingsService::m_isPrivacyModeEnabled}) {
        if (!(this->*field)) {
            this->*field = true;
            (this->*Table::of(field).changed)();
        }
    }
    // The onboarding is closed in memory too, and neither of its stored copies is touched.
    if (m_isFirstRun) {
        m_isFirstRun = false;
        emit isFirstRunChanged();
    }
}

// Follows the table's order and leaves out isFirstRun, which has no entry there.
QStringList SettingsService::keys()
{
    QStringList keys;
    for (const AnySetting& any : Table::all())
        keys << std::visit([](const auto& s) { return s.key; }, any);
    return keys;
}

void SettingsService::toggleTimeFormat(bool value)
{
    // The result is dropped here and in the setters like it: change has already shown the value,
    // and reports a failed write itself.
    change<bool>(&SettingsService::m_is24Hour, value);
}

void SettingsService::togglePrivacyMode(bool value)
{
    change<bool>(&SettingsService::m_isPrivacyModeEnabled, value);
}

void SettingsService::toggleProtectedActions(bool value)
{
    change<bool>(&SettingsService::m_isProtectedActionsEnabled, value);
}

void SettingsService::toggleAppLock(bool value)
{
    change<bool>(&SettingsService::m_isAppLockEnabled, value);
}

void SettingsService::setLowStockThreshold(int value)
{
    storeLowStockThreshold(value);
}

QCoro::Task<bool> SettingsService::storeLowStockThreshold(int value)
{
    // Hands the task on, for a caller that must know whether the row was written.
    return change<int>(&SettingsService::m_lowStockThreshold, value);
}

void SettingsService::setSummaryPeriod(const QString& value)
{
    // The text is stored as given, with no check against a set of known periods.
    change<QString>(&SettingsService::m_summaryPeriod, value);
}

void SettingsService::setGoogleDriveEmail(const QString& value)
{
    change<QString>(&SettingsService::m_googleDriveEmail, value);
}

void SettingsService::setLastGoogleDriveBackupTime(const QDateTime& value)
{
    // An invalid time is stored as an empty text and loads again as no time.
    change<QDateTime>(&SettingsService::m_lastGoogleDriveBackupTime, value);
}

void SettingsService::toggleGoogleDriveAutoBackup(bool value)
{
    change<bool>(&SettingsService::m_isGoogleDriveAutoBackupEnabled, value);
}

void SettingsService::setGoogleDriveAutoBackupFrequency(const QString& value)
{
    change<QString>(&SettingsService::m_googleDriveAutoBackupFrequency, value);
}

void SettingsService::setPosSortOption(const QString& value)
{
    change<QString>(&SettingsService::m_posSortOption, value);
}

void SettingsService::setA4FontSize(double value)
{
    storeA4FontSize(value);
}

QCoro::Task<bool> SettingsService::storeA4FontSize(double value)
{
    // True only once the write has succeeded; the member shows the new size before that.
    return change<double>(&SettingsService::m_a4FontSize, value);
}

void SettingsService::toggleAllowNegativeStock(bool value)
{
    change<bool>(&SettingsService::m_allowNegativeStock, value);
}

void SettingsService::togglePdfBoldFont(bool value)
{
    change<bool>(&SettingsService::m_pdfBoldFont, value);
}

void SettingsService::toggleShowOutOfStockInPos(bool value)
{
    change<bool>(&SettingsService::m_showOutOfStockInPos, value);
}

void SettingsService::toggleShowDeletedTransactions(bool value)
{
    change<bool>(&SettingsService::m_showDeletedTransactions, value);
}

void SettingsService::toggleFloatingCalculator(bool value)
{
    change<bool>(&SettingsService::m_isFloatingCalculatorEnabled, value);
}

void SettingsService::toggleShowProductImages(bool value)
{
    change<bool>(&SettingsService::m_showProductImages, value);
}

void SettingsService::setPosLayoutMode(const QString& value)
{
    change<QString>(&SettingsService::m_posLayoutMode, value);
}

void SettingsService::setFirstRunCompleted()
{
    if (m_isFirstRun) {
        m_isFirstRun = false;
        emit isFirstRunChanged();
    }
    // Written even when the flag was already off, which records it for an installation that has no
    // row yet. The store's copy is the fallback: if the row write fails, decideFirstRun finds
    // false there.
    saveSettingLater(QStringLiteral("isFirstRun"), QStringLiteral("false"));
    m_store->write(QStringLiteral("isFirstRun"), QJsonValue(false));
}

QString SettingsService::formatDateOnly(const QDateTime& value) const
{
    // The C locale keeps Latin digits whatever the system language, as in "2024/03/05".
    return QLocale::c().toString(value, QStringLiteral("yyyy/MM/dd"));
}

QString SettingsService::formatTime(const QDateTime& value) const
{
    // A quarter past three in the afternoon gives "15:15" in one form and "03:15 PM" in the other;
    // the AP part is what makes hh count to twelve.
    return QLocale::c().toString(value, m_is24Hour ? QStringLiteral("HH:mm") : QStringLiteral("hh:mm AP"));
}

QString SettingsService::formatDateTime(const QDateTime& value) const
{
    return QLocale::c().toString(
        value, m_is24Hour ? QStringLiteral("yyyy/MM/dd HH:mm") : QStringLiteral("yyyy/MM/dd hh:mm AP"));
}

} // namespace mervato
