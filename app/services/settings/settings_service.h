#pragma once
// Every user setting as an observable value, loaded once from the settings
// table; a setter changes the value at once and writes its row without
// waiting. A write that fails says why in a notice and takes the value back
// to the one stored, which the next start loads.
#include "services/settings/setting_rows.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <functional>
#include <memory>

namespace mervato {

class KeyValueStore;

class SettingsService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(bool is24Hour READ is24Hour NOTIFY is24HourChanged)
    Q_PROPERTY(bool isPrivacyModeEnabled READ isPrivacyModeEnabled NOTIFY isPrivacyModeEnabledChanged)
    Q_PROPERTY(bool isProtectedActionsEnabled READ isProtectedActionsEnabled NOTIFY isProtectedActionsEnabledChanged)
    Q_PROPERTY(bool isAppLockEnabled READ isAppLockEnabled NOTIFY isAppLockEnabledChanged)
    Q_PROPERTY(int lowStockThreshold READ lowStockThreshold NOTIFY lowStockThresholdChanged)
    Q_PROPERTY(QString summaryPeriod READ summaryPeriod NOTIFY summaryPeriodChanged)
    Q_PROPERTY(bool isFirstRun READ isFirstRun NOTIFY isFirstRunChanged)
    Q_PROPERTY(QString googleDriveEmail READ googleDriveEmail NOTIFY googleDriveEmailChanged)
    Q_PROPERTY(
        QDateTime lastGoogleDriveBackupTime READ lastGoogleDriveBackupTime NOTIFY lastGoogleDriveBackupTimeChanged)
    Q_PROPERTY(bool isGoogleDriveAutoBackupEnabled READ isGoogleDriveAutoBackupEnabled NOTIFY
                   isGoogleDriveAutoBackupEnabledChanged)
    Q_PROPERTY(QString googleDriveAutoBackupFrequency READ googleDriveAutoBackupFrequency NOTIFY
                   googleDriveAutoBackupFrequencyChanged)
    Q_PROPERTY(QString posSortOption READ posSortOption NOTIFY posSortOptionChanged)
    Q_PROPERTY(double a4FontSize READ a4FontSize NOTIFY a4FontSizeChanged)
    Q_PROPERTY(bool allowNegativeStock READ allowNegativeStock NOTIFY allowNegativeStockChanged)
    Q_PROPERTY(bool pdfBoldFont READ pdfBoldFont NOTIFY pdfBoldFontChanged)
    Q_PROPERTY(bool showOutOfStockInPos READ showOutOfStockInPos NOTIFY showOutOfStockInPosChanged)
    Q_PROPERTY(bool showDeletedTransactions READ showDeletedTransactions NOTIFY showDeletedTransactionsChanged)
    Q_PROPERTY(
        bool isFloatingCalculatorEnabled READ isFloatingCalculatorEnabled NOTIFY isFloatingCalculatorEnabledChanged)
    Q_PROPERTY(bool showProductImages READ showProductImages NOTIFY showProductImagesChanged)
    Q_PROPERTY(QString posLayoutMode READ posLayoutMode NOTIFY posLayoutModeChanged)
public:
    // `rows` defaults to the settings table of the registered data service.
    explicit SettingsService(std::shared_ptr<SettingRows> rows = {}, KeyValueStore* store = nullptr,
                             QObject* parent = nullptr);

    // Copies older settings, loads every setting and decides the first run.
    // Throws when the rows cannot be read.
    QCoro::Task<SettingsService*> init();
    // Every setting loaded from its row, by its key (its property's name),
    // in the order they load; the first run is decided apart.
    static QStringList keys();
    // For a start that could not read the rows: every protection on (the
    // app lock, the protected actions, privacy mode) and no introduction.
    // Nothing is written; a change the person makes is stored as ever.
    void holdProtections();
    bool protectionsHeld() const { return m_protectionsHeld; }
    // The names of the protections whose rows `init` could not read (on
    // for this session, their rows left as they are).
    QStringList unreadProtections() const { return m_unreadProtections; }

    bool is24Hour() const { return m_is24Hour; }
    bool isPrivacyModeEnabled() const { return m_isPrivacyModeEnabled; }
    bool isProtectedActionsEnabled() const { return m_isProtectedActionsEnabled; }
    bool isAppLockEnabled() const { return m_isAppLockEnabled; }
    int lowStockThreshold() const { return m_lowStockThreshold; }
    QString summaryPeriod() const { return m_summaryPeriod; }
    bool isFirstRun() const { return m_isFirstRun; }
    QString googleDriveEmail() const { return m_googleDriveEmail; }
    QDateTime lastGoogleDriveBackupTime() const { return m_lastGoogleDriveBackupTime; }
    bool isGoogleDriveAutoBackupEnabled() const { return m_isGoogleDriveAutoBackupEnabled; }
    QString googleDriveAutoBackupFrequency() const { return m_googleDriveAutoBackupFrequency; }
    QString posSortOption() const { return m_posSortOption; }
    double a4FontSize() const { return m_a4FontSize; }
    bool allowNegativeStock() const { return m_allowNegativeStock; }
    bool pdfBoldFont() const { return m_pdfBoldFont; }
    bool showOutOfStockInPos() const { return m_showOutOfStockInPos; }
    bool showDeletedTransactions() const { return m_showDeletedTransactions; }
    bool isFloatingCalculatorEnabled() const { return m_isFloatingCalculatorEnabled; }
    bool showProductImages() const { return m_showProductImages; }
    QString posLayoutMode() const { return m_posLayoutMode; }

    Q_INVOKABLE void toggleTimeFormat(bool value);
    Q_INVOKABLE void togglePrivacyMode(bool value);
    Q_INVOKABLE void toggleProtectedActions(bool value);
    Q_INVOKABLE void toggleAppLock(bool value);
    Q_INVOKABLE void setLowStockThreshold(int value);
    Q_INVOKABLE void setSummaryPeriod(const QString& value);
    Q_INVOKABLE void setGoogleDriveEmail(const QString& value);
    Q_INVOKABLE void setLastGoogleDriveBackupTime(const QDateTime& value);
    Q_INVOKABLE void toggleGoogleDriveAutoBackup(bool value);
    Q_INVOKABLE void setGoogleDriveAutoBackupFrequency(const QString& value);
    Q_INVOKABLE void setPosSortOption(const QString& value);
    Q_INVOKABLE void setA4FontSize(double value);
    Q_INVOKABLE void toggleAllowNegativeStock(bool value);
    Q_INVOKABLE void togglePdfBoldFont(bool value);
    Q_INVOKABLE void toggleShowOutOfStockInPos(bool value);
    Q_INVOKABLE void toggleShowDeletedTransactions(bool value);
    Q_INVOKABLE void toggleFloatingCalculator(bool value);
    Q_INVOKABLE void toggleShowProductImages(bool value);
    Q_INVOKABLE void setPosLayoutMode(const QString& value);
    // The onboarding's end. Not taken back when it cannot be stored (the
    // program would go back to the onboarding); the next start shows it
    // again then.
    Q_INVOKABLE void setFirstRunCompleted();

    // As the setters of the same names, for a caller that says something
    // once the choice is kept: true once the row is stored, false when it
    // was not (a notice has said why, and the value is back).
    QCoro::Task<bool> storeLowStockThreshold(int value);
    QCoro::Task<bool> storeA4FontSize(double value);

    // "yyyy/MM/dd"; "HH:mm" or "hh:mm AM"; both together, by the 24-hour setting.
    Q_INVOKABLE QString formatDateOnly(const QDateTime& value) const;
    Q_INVOKABLE QString formatTime(const QDateTime& value) const;
    Q_INVOKABLE QString formatDateTime(const QDateTime& value) const;

    // Stored forms.
    static QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    static QString fontSizeText(double value);
    static QString backupTimeText(const QDateTime& value);

signals:
    void is24HourChanged();
    void isPrivacyModeEnabledChanged();
    void isProtectedActionsEnabledChanged();
    void isAppLockEnabledChanged();
    void lowStockThresholdChanged();
    void summaryPeriodChanged();
    void isFirstRunChanged();
    void googleDriveEmailChanged();
    void lastGoogleDriveBackupTimeChanged();
    void isGoogleDriveAutoBackupEnabledChanged();
    void googleDriveAutoBackupFrequencyChanged();
    void posSortOptionChanged();
    void a4FontSizeChanged();
    void allowNegativeStockChanged();
    void pdfBoldFontChanged();
    void showOutOfStockInPosChanged();
    void showDeletedTransactionsChanged();
    void isFloatingCalculatorEnabledChanged();
    void showProductImagesChanged();
    void posLayoutModeChanged();

private:
    QCoro::Task<std::optional<QString>> getSetting(const QString& key);
    void saveSettingLater(const QString& key, const QString& value);
    // The one rule of every setter: `field` takes `value` at once (the
    // NOTIFY of its setting in the table), then its row is written. When the
    // write fails, a notice says why (the error's words: which file and
    // why) and, unless a later change of the same setting is still being
    // written, the setting goes back to the value last stored, which the
    // next start loads. True once the row is stored.
    template <class T>
    QCoro::Task<bool> change(T SettingsService::*field, T value);
    // The older settings copied into rows; those that could not be (with
    // their text) are shown all the same.
    QCoro::Task<QHash<QString, QString>> copyFromKeyValueStore();
    QCoro::Task<> decideFirstRun();

    // Every setting: its key, its default and where it goes (settings_service.cpp).
    struct Table;

    // The changes of one setting whose writes have not answered yet.
    struct Pending {
        int running = 0;
        quint64 latest = 0;
        // Puts the value last stored back on show.
        std::function<void()> putBack;
    };
    QHash<QString, Pending> m_pending;

    std::shared_ptr<SettingRows> m_rows;
    KeyValueStore* m_store;
    bool m_protectionsHeld = false;
    QStringList m_unreadProtections;
    // Shown until the rows are read.
    bool m_is24Hour = true;
    bool m_isPrivacyModeEnabled = false;
    bool m_isProtectedActionsEnabled = false;
    bool m_isAppLockEnabled = false;
    int m_lowStockThreshold = 10;
    QString m_summaryPeriod = QStringLiteral("today");
    bool m_isFirstRun = true;
    QString m_googleDriveEmail = QString();
    QDateTime m_lastGoogleDriveBackupTime = QDateTime();
    bool m_isGoogleDriveAutoBackupEnabled = false;
    QString m_googleDriveAutoBackupFrequency = QStringLiteral("off");
    QString m_posSortOption = QStringLiteral("name_asc");
    double m_a4FontSize = 10.5;
    bool m_allowNegativeStock = false;
    bool m_pdfBoldFont = false;
    bool m_showOutOfStockInPos = false;
    bool m_showDeletedTransactions = false;
    bool m_isFloatingCalculatorEnabled = true;
    bool m_showProductImages = true;
    QString m_posLayoutMode = QStringLiteral("grid3");
};

} // namespace mervato
