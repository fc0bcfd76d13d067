#pragma once
// The shop currency whose symbol every amount carries.
#include "core/utils/formatters.h"

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

namespace mervato {

class KeyValueStore;

struct CurrencyInfo {
    Q_GADGET
    QML_VALUE_TYPE(currencyInfo)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString code MEMBER code CONSTANT)
public:
    QString name;
    QString symbol;
    QString code;
    friend bool operator==(const CurrencyInfo&, const CurrencyInfo&) = default;
};

class CurrencyService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(QString symbol READ symbol NOTIFY currencyChanged)
    Q_PROPERTY(QString code READ code NOTIFY currencyChanged)
    Q_PROPERTY(QVariantList currencies READ currencyList CONSTANT)
public:
    static constexpr auto kSymbolKey = "currencySymbol";
    static constexpr auto kCodeKey = "currencyCode";
    static inline const QString kDefaultSymbol = SmartFormatter::kDefaultCurrencySymbol;
    static inline const QString kDefaultCode = QStringLiteral("EGP");

    explicit CurrencyService(KeyValueStore* store = nullptr, QObject* parent = nullptr);

    void onInit();
    QString symbol() const { return m_symbol; }
    QString code() const { return m_code; }
    const QList<CurrencyInfo>& currencies() const { return m_currencies; }
    QVariantList currencyList() const;
    // Stores any pair as given; the pair need not be one of `currencies`.
    // Shown at once and kept for the next start (both texts in one write);
    // when it cannot be stored, a notice says so and why, and the stored
    // pair shows again.
    Q_INVOKABLE void updateCurrency(const QString& symbol, const QString& code);

    static QList<CurrencyInfo> builtInCurrencies();

signals:
    void currencyChanged();

private:
    void show(const QString& symbol, const QString& code);

    KeyValueStore* m_store;
    QString m_symbol = kDefaultSymbol;
    QString m_code = kDefaultCode;
    QList<CurrencyInfo> m_currencies;
};

} // namespace mervato
