#include "platform/key_value_store.h"
#include "services/currency_service.h"
#include "services/theme_service.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;

class TestThemeCurrency : public QObject {
    Q_OBJECT

private slots:
    void firstRunDefaults()
    {
        KeyValueStore store;
        QVERIFY(store.open(testsupport::freshDir(QStringLiteral("kv"))));
        ThemeService theme(&store);
        theme.onInit();
        QCOMPARE(theme.darkMode(), false);
        QCOMPARE(theme.theme(), QStringLiteral("light"));
        CurrencyService currency(&store);
        currency.onInit();
        QCOMPARE(currency.symbol(), QStringLiteral("ج.م"));
        QCOMPARE(currency.code(), QStringLiteral("EGP"));
    }

    void currencyTable()
    {
        const auto list = CurrencyService::builtInCurrencies();
        QCOMPARE(list.size(), 23);
        QCOMPARE(list.first(),
                 (CurrencyInfo{QStringLiteral("جنيه مصري"), QStringLiteral("ج.م"), QStringLiteral("EGP")}));
        QCOMPARE(list.last().code, QStringLiteral("TRY"));
        QStringList codes;
        for (const auto& c : list) {
            QVERIFY2(!codes.contains(c.code), qPrintable(c.code));
            codes << c.code;
            QCOMPARE(c.code.size(), 3);
            // Arabic symbols are letter, full stop, letter.
            if (c.symbol.size() > 1) {
                QCOMPARE(c.symbol.size(), 3);
                QCOMPARE(c.symbol.at(1), QLatin1Char('.'));
            }
        }
    }

    void switchTwiceReturnsAndSurvivesRestart()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        {
            KeyValueStore store;
            store.open(dir);
            ThemeService theme(&store);
            theme.onInit();
            QSignalSpy spy(&theme, &ThemeService::darkModeChanged);
            theme.switchTheme();
            QCOMPARE(theme.darkMode(), true);
            QCOMPARE(theme.theme(), QStringLiteral("dark"));
            QCOMPARE(spy.count(), 1);
        }
        {
            KeyValueStore store;
            store.open(dir);
            ThemeService theme(&store);
            theme.onInit();
            QCOMPARE(theme.darkMode(), true); // kept across a restart
            theme.switchTheme();
        }
        KeyValueStore store;
        store.open(dir);
        QCOMPARE(store.readBool(QStringLiteral("isDarkMode"), true), false);
    }

    void chosenCurrencySurvivesRestart()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        {
            KeyValueStore store;
            store.open(dir);
            CurrencyService currency(&store);
            currency.onInit();
            QSignalSpy spy(&currency, &CurrencyService::currencyChanged);
            currency.updateCurrency(QStringLiteral("$"), QStringLiteral("USD"));
            QCOMPARE(spy.count(), 1);
            QCOMPARE(currency.symbol(), QStringLiteral("$"));
        }
        KeyValueStore store;
        store.open(dir);
        CurrencyService currency(&store);
        currency.onInit();
        QCOMPARE(currency.symbol(), QStringLiteral("$"));
        QCOMPARE(currency.code(), QStringLiteral("USD"));
    }
};

MERVATO_TEST_MAIN(TestThemeCurrency)
#include "tst_theme_currency.moc"
