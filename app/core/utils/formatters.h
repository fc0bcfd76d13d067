#pragma once
// Text forms of amounts, quantities and dates, alike on every screen and
// document: English digits and separators whatever the interface language,
// and never a currency symbol (a screen appends its own).
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace mervato {

class SmartFormatter {
public:
    // The currency symbol of a shop that has chosen none.
    static inline const QString kDefaultCurrencySymbol = QStringLiteral("ج.م");

    // Grouped number: "#,###" for whole values, else "#,###.##" with the
    // hundredths rounded half away from zero and trailing zeros dropped.
    // A value that is not a finite number gives "0".
    static QString format(double value);
    // Exactly `decimals` decimals, a point, no grouping ("120.00").
    static QString formatFixed(double value, int decimals = 2);
    // "yyyy-MM-dd"; empty for an invalid date.
    static QString formatDate(const QDate& date);
    static QString formatDate(const QDateTime& dateTime);
    // "yyyy-MM-dd HH:mm" or "yyyy-MM-dd hh:mm AM/PM".
    static QString formatDateTime(const QDateTime& dateTime, bool twentyFourHour);
    // The same, by the settings' 24-hour choice (24 hours when unknown).
    static QString formatDateTime(const QDateTime& dateTime);
    // For edit fields: whole values without a fraction, else the shortest
    // decimal text that reads back as the same number, no grouping.
    static QString formatEdit(double value);
    // The Arabic month names, January first: the one list every screen,
    // picker and document that names a month reads.
    static const QStringList& monthNames();
    // "يناير" ... "ديسمبر" for 1 to 12; empty for any other number.
    static QString monthName(int month);

    // Where formatDateTime() reads the 24-hour choice. The default asks the
    // registered settings service for its `is24Hour` property; no answer
    // means 24 hours.
    using ClockSource = std::function<std::optional<bool>()>;
    static void setClockSource(ClockSource source);
    static bool twentyFourHour();

    // Digits grouped by three with commas, for a whole non-negative magnitude.
    static QString groupDigits(const QString& digits);

    // A number (or date) isolated left to right for right-to-left text, the
    // sign kept in front of the digits: "-3" never shows as "3-". Screens
    // and documents follow this one rule for signed amounts.
    static QString leftToRight(const QString& number);
    // An amount as screens show it: leftToRight(format(value)), a blank and
    // the currency symbol (none when the symbol is empty).
    static QString money(double value, const QString& symbol);
    // The same with its sign always written: "+1,200 ج.م", "+0 ج.م", "-500 ج.م".
    static QString signedMoney(double value, const QString& symbol);
};

// SmartFormatter for QML.
class SmartFormatterQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SmartFormatter)
    QML_SINGLETON
    // The shop's currency symbol, the one every amount on a screen carries:
    // the registered currency service's, kDefaultCurrencySymbol while there
    // is none. Changes with the shop's currency.
    Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY currencySymbolChanged)
public:
    explicit SmartFormatterQml(QObject* parent = nullptr);
    QString currencySymbol() const;
    // Null, undefined and text that is no number read as 0 (shown as "0").
    Q_INVOKABLE QString format(const QVariant& value) const { return SmartFormatter::format(number(value)); }
    Q_INVOKABLE QString formatFixed(const QVariant& value, int decimals = 2) const
    {
        return SmartFormatter::formatFixed(number(value), decimals);
    }
    // Null, undefined and invalid dates give "".
    Q_INVOKABLE QString formatDate(const QVariant& date) const { return SmartFormatter::formatDate(dateTime(date)); }
    Q_INVOKABLE QString formatDateTime(const QVariant& date) const
    {
        return SmartFormatter::formatDateTime(dateTime(date));
    }
    Q_INVOKABLE QString formatEdit(const QVariant& value) const { return SmartFormatter::formatEdit(number(value)); }
    // Every amount a screen shows: "-1,500 ج.م" with the sign in front.
    Q_INVOKABLE QString money(const QVariant& value, const QString& symbol = {}) const
    {
        return SmartFormatter::money(number(value), symbol);
    }
    Q_INVOKABLE QString signedMoney(const QVariant& value, const QString& symbol = {}) const
    {
        return SmartFormatter::signedMoney(number(value), symbol);
    }
    // A number text (a quantity, "-2.0", "+ 124") for right-to-left text.
    Q_INVOKABLE QString ltr(const QString& number) const { return SmartFormatter::leftToRight(number); }

signals:
    void currencySymbolChanged();

private:
    void follow(QObject* currency);
    QPointer<QObject> m_currency;
    static double number(const QVariant& value);
    static QDateTime dateTime(const QVariant& value);
};

} // namespace mervato
