#pragma once
// The countries of the phone-number pickers: Arabic name, dialling prefix and
// flag. Two entries are the same country when name and prefix agree; the flag
// does not count.
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace mervato {

struct Country {
    Q_GADGET
    QML_VALUE_TYPE(country)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString dialCode MEMBER dialCode CONSTANT)
    Q_PROPERTY(QString flag MEMBER flag CONSTANT)
public:
    QString name;
    QString dialCode;
    QString flag;

    friend bool operator==(const Country& a, const Country& b) { return a.name == b.name && a.dialCode == b.dialCode; }
    friend bool operator!=(const Country& a, const Country& b) { return !(a == b); }
};

inline size_t qHash(const Country& country, size_t seed = 0)
{
    return qHash(country.name, seed) ^ qHash(country.dialCode, seed);
}

// The 22 built-in countries, Egypt first.
const QList<Country>& countries();
// The entry a picker starts on: Egypt, "+20".
const Country& defaultCountry();
// Position of `country` in countries() by equality, or -1.
qsizetype indexOfCountry(const Country& country);

// A phone number from the phone book split for the phone fields: the first
// country (in list order) whose dial code the number begins with, and the
// rest of the number; no country (-1) and the whole number when none fits.
struct DialSplit {
    qsizetype country = -1;
    QString rest;
};
DialSplit splitDialCode(const QString& phone);

// The country list for QML: each entry a `country`.
class CountriesQml : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Countries)
    QML_SINGLETON
    Q_PROPERTY(QVariantList all READ all CONSTANT)
    Q_PROPERTY(mervato::Country defaultCountry READ defaultEntry CONSTANT)
public:
    explicit CountriesQml(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    QVariantList all() const;
    Country defaultEntry() const { return defaultCountry(); }
    Q_INVOKABLE int indexOf(const QString& name, const QString& dialCode) const;
    // splitDialCode for QML: {country: position or -1, rest}.
    Q_INVOKABLE QVariantMap splitDialCode(const QString& phone) const;
};

} // namespace mervato
