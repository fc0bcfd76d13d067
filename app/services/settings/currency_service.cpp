/*
 * Holds the currency pair on screen in two members and moves it to and from the key-value store.
 * onInit loads the stored pair once, and updateCurrency then shows a new pair before it is
 * written, leaving the write to keepChoice. If that write fails, the callback reads the store
 * again and shows what it holds. Changes after the load pass through show, so currencyChanged is
 * emitted only when the pair really differs. The built-in list is copied at construction and is
 * not used to check a pair.
 */
#include "currency_service.h"

#include "platform/key_value_store.h"
#include "services/settings/keep_choice.h"

namespace mervato {

QList<CurrencyInfo> CurrencyService::builtInCurrencies()
{
    return {
        {QStringLiteral("جنيه مصري"), QStringLiteral("ج.م"), QStringLiteral("EGP")},
        {QStringLiteral("ريال سعودي"), QStringLiteral("ر.س"), QStringLiteral("SAR")},
        {QStringLiteral("درهم إماراتي"), QStringLiteral("د.إ"), QStringLiteral("AED")},
        {QStringLiteral("دينار كويتي"), QStringLiteral("د.ك"), QStringLiteral("KWD")},
        {QStringLiteral("ريال قطري"), QStringLiteral("ر.ق"), QStringLiteral("QAR")},
        {QStringLiteral("دينار بحريني"), QStringLiteral("د.ب"), QStringLiteral("BHD")},
        {QStringLiteral("ريال عماني"), QStringLiteral("ر.ع"), QStringLiteral("OMR")},
        {QStringLiteral("دينار أردني"), QStringLiteral("د.أ"), QStringLiteral("JOD")},
        {QStringLiteral("درهم مغربي"), QStringLiteral("د.م"), QStringLiteral("MAD")},
        {QStringLiteral("دينار ليبي"), QStringLiteral("د.ل"), QStringLiteral("LYD")},
        {QStringLiteral("دينار عراقي"), QStringLiteral("د.ع"), QStringLiteral("IQD")},
        {QStringLiteral("ليرة لبنانية"), QStringLiteral("ل.ل"), QStringLiteral("LBP")},
        {QStringLiteral("ليرة سورية"), QStringLiteral("ل.س"), QStringLiteral("SYP")},
        {QStringLiteral("ريال يمني"), QStringLiteral("ر.ي"), QStringLiteral("YER")},
        {QStringLiteral("دينار تونسي"), QStringLiteral("د.ت"), QStringLiteral("TND")},
        {QStringLiteral("دينار جزائري"), QStringLiteral("د.ج"), QStringLiteral("DZD")},
        {QStringLiteral("جنيه سوداني"), QStringLiteral("ج.س"), QStringLiteral("SDG")},
        {QStringLiteral("أوقية موريتانية"), QStringLiteral("أ.م"), QStringLiteral("MRU")},
        {QStringLiteral("فرنك جيبوتي"), QStringLiteral("ف.ج"), QStringLiteral("DJF")},
        {QStringLiteral("فرنك قمري"), QStringLiteral("ف.ق"), QStringLiteral("KMF")},
        {QStringLiteral("دولار أمريكي"), QStringLiteral("$"), QStringLiteral("USD")},
        {QStringLiteral("يورو"), QStringLiteral("€"), QStringLiteral("EUR")},
        {QStringLiteral("ليرة تركية"), QStringLiteral("₺"), QStringLiteral("TRY")},
    };
}

CurrencyService::CurrencyService(KeyValueStore* store, QObject* parent)
    : QObject(parent)
    , m_store(store ? store : &KeyValueStore::instance())
    , m_currencies(builtInCurrencies())
{
}

void CurrencyService::onInit()
{
    // Both members are set before the signal, so a slot that reads symbol and code finds a
    // matching pair. Unlike show, this emits even when the loaded pair equals the defaults.
    m_symbol = m_store->readString(QLatin1String(kSymbolKey), kDefaultSymbol);
    m_code = m_store->readString(QLatin1String(kCodeKey), kDefaultCode);
    emit currencyChanged();
}

void CurrencyService::show(const QString& symbol, const QString& code)
{
    // A change of one half is enough: the same symbol with another code still goes on and emits.
    if (symbol == m_symbol && code == m_code)
        return;
    m_symbol = symbol;
    m_code = code;
    emit currencyChanged();
}

QVariantList CurrencyService::currencyList() const
{
    QVariantList list;
    list.reserve(m_currencies.size());
    // Each entry is wrapped as a gadget value, so QML can read its name, symbol and code by
    // property.
    for (const CurrencyInfo& c : m_currencies)
        list.append(QVariant::fromValue(c));
    return list;
}

void CurrencyService::updateCurrency(const QString& symbol, const QString& code)
{
    show(symbol, code);
    // The returned task is dropped; the coroutine has already started and finishes by itself.
    keepChoice(*m_store, QStringLiteral("العملة"),
               {{QLatin1String(kSymbolKey), symbol}, {QLatin1String(kCodeKey), code}}, this, [this] {
                   // Going through show means no signal is sent when the store still gives the
                   // pair on screen.
                   show(m_store->readString(QLatin1String(kSymbolKey), kDefaultSymbol),
                        m_store->readString(QLatin1String(kCodeKey), kDefaultCode));
               });
}

} // namespace mervato
