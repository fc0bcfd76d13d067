// Amounts, quantities and dates as every screen and document shows them.
#include "app_runtime.h"
#include "core/registry/service_registry.h"
#include "core/utils/formatters.h"
#include "core/utils/plain_decimal.h"
#include "services/settings/currency_service.h"
#include "test_support.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>

using mervato::SmartFormatter;

namespace {
// A stand-in settings service with the 24-hour flag.
class ClockSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool is24Hour MEMBER is24Hour)
public:
    bool is24Hour = true;
};
} // namespace

// The formatter's clock source, the default locale and the service registry are shared by the
// whole process, so a test that changes one has to put it back, or later tests would see it.
class TestFormatters : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and each table row, also when it failed. An empty source
    // brings back the default one, so the source set by formatDateTime() does not reach the test
    // that expects no settings.
    void cleanup() { SmartFormatter::setClockSource({}); }

    // Screens show a negative amount with its sign in front of the digits,
    // as documents do: laid out right to left, the sign stands left of them.
    void moneyKeepsTheSignInFront_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("digits"); // what the sign stands before
        QTest::newRow("negative total") << -195.0 << QStringLiteral("ج.م") << "195";
        QTest::newRow("negative fraction") << -206.25 << QStringLiteral("ج.م") << "206.25";
        QTest::newRow("no symbol") << -3.0 << QString() << "3";
        QTest::newRow("positive has no sign") << 1500.0 << QStringLiteral("ج.م") << "";
    }
    // Checks the text twice: first its characters with the direction marks removed, then how it is
    // drawn, since the order of characters in the string does not tell on which side a
    // right-to-left layout puts the sign.
    void moneyKeepsTheSignInFront()
    {
        QFETCH(double, value);
        QFETCH(QString, symbol);
        QFETCH(QString, digits);
        const QString shown = SmartFormatter::money(value, symbol);
        QString visible = shown;
        // U+200E is the left-to-right mark and U+2066 to U+2069 are the directional isolates. They
        // have no width but would make a plain comparison with the expected text fail.
        visible.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{2066}-\\x{2069}]")));
        // The symbol follows the number after one space; without a symbol no space is left at the
        // end.
        QCOMPARE(visible,
                 symbol.isEmpty() ? SmartFormatter::format(value) : SmartFormatter::format(value) + " " + symbol);
        // The row without a sign leaves digits empty, as there is nothing to look for in the drawn
        // text.
        if (digits.isEmpty())
            return;
        // digits takes no part in the check itself; it only labels a failure.
        QVERIFY2(testsupport::signsDrawnInFront(shown, QFont(QStringLiteral("Tajawal"))), qPrintable(digits));
    }

    // A profit or a change, its sign always written: "+" from 0 up, the
    // value's own "-" below, in front of the digits either way.
    void signedMoneyWritesEverySign_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("visible");
        QTest::newRow("gain") << 124.0 << "+124 ج.م";
        // Zero counts as a gain and gets the plus sign, so the text always starts with a sign.
        QTest::newRow("nothing") << 0.0 << "+0 ج.م";
        QTest::newRow("loss") << -14.0 << "-14 ج.م";
        QTest::newRow("grouped loss") << -1500.5 << "-1,500.5 ج.م";
    }
    void signedMoneyWritesEverySign()
    {
        QFETCH(double, value);
        QFETCH(QString, visible);
        const QString shown = SmartFormatter::signedMoney(value, QStringLiteral("ج.م"));
        QString bare = shown;
        bare.remove(QRegularExpression(QStringLiteral("[\\x{200E}\\x{2066}-\\x{2069}]")));
        QCOMPARE(bare, visible);
        QVERIFY(testsupport::signsDrawnInFront(shown, QFont(QStringLiteral("Tajawal"))));
    }

    void format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("million") << 1000000.0 << "1,000,000";
        QTest::newRow("half") << 2468.5 << "2,468.5";
        QTest::newRow("below one") << 0.5 << "0.5";
        QTest::newRow("negative whole") << -2500.0 << "-2,500";
        // 12.345 is stored slightly above the half, so it rounds up. 1.005 in the next row is
        // stored slightly below it and becomes 1.00, shown as 1.
        QTest::newRow("rounds up on the stored fraction") << 12.345 << "12.35";
        QTest::newRow("1.005 is stored below the half") << 1.005 << "1";
        // 1.045 is stored just below the half, but the product 1.045 * 100 comes out as exactly
        // 104.5 and would round to 1.05. Rounding has to look at the stored value itself.
        QTest::newRow("hundredths from the stored fraction, not from value*100") << 1.045 << "1.04";
        QTest::newRow("whole real") << 1000.0 << "1,000";
        // Rounding comes before grouping: 999.999 becomes 1000.00, and only then does the whole
        // part have the four digits that need a comma.
        QTest::newRow("carries into the whole part") << 999.999 << "1,000";
        QTest::newRow("tiny fraction shows no point") << 0.004 << "0";
        QTest::newRow("half a hundredth rounds away from zero") << 0.005 << "0.01";
        QTest::newRow("negative fraction") << -0.5 << "-0.5";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        // The sign is decided after rounding, so -0.004 shows as 0, while -0.005 in the next row
        // still rounds to a hundredth and keeps its sign.
        QTest::newRow("negative that shows as zero has no sign") << -0.004 << "0";
        QTest::newRow("negative half hundredth") << -0.005 << "-0.01";
        QTest::newRow("negative carry") << -999.995 << "-1,000";
        QTest::newRow("trailing zero dropped") << 12.10 << "12.1";
        QTest::newRow("two decimals kept") << 1234.56 << "1,234.56";
        QTest::newRow("one hundredth") << 7.01 << "7.01";
        QTest::newRow("three digits no comma") << 999.0 << "999";
        QTest::newRow("four digits") << 1234.0 << "1,234";
        QTest::newRow("large whole") << 123456789012.0 << "123,456,789,012";
        QTest::newRow("large with fraction") << 9876543.25 << "9,876,543.25";
        // 1e20 is past the range of a 64-bit integer as well, so the whole part cannot be taken
        // through one without losing its digits.
        QTest::newRow("beyond 2^53") << 1e20 << "100,000,000,000,000,000,000";
        QTest::newRow("negative large") << -1234567.891 << "-1,234,567.89";
        // A value that is not finite has no digits to show and falls back to 0, as does the
        // infinity in the next row.
        QTest::newRow("not a number") << std::nan("") << "0";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0";
    }
    void format()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(SmartFormatter::format(value), text);
    }

    void formatIgnoresTheInterfaceLocale()
    {
        // The program runs with an Arabic default locale.
        const QLocale previous;
        // This locale would write Arabic-Indic digits and its own separators if the formatter
        // asked the default locale.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::SaudiArabia));
        const QString text = SmartFormatter::format(1234567.5);
        const QString date = SmartFormatter::formatDate(QDate(2024, 3, 5));
        // Restored before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the Arabic default to the tests that follow.
        QLocale::setDefault(previous);
        QCOMPARE(text, QStringLiteral("1,234,567.5"));
        QCOMPARE(date, QStringLiteral("2024-03-05"));
    }

    void formatFixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("total cost") << 120.0 << "120.00";
        QTest::newRow("net sale") << 100.0 << "100.00";
        QTest::newRow("loss") << 20.0 << "20.00";
        QTest::newRow("no grouping") << 12345.678 << "12345.68";
        // As in format(), the sign goes when the rounded value is zero, but the two decimals stay.
        QTest::newRow("negative zero") << -0.001 << "0.00";
        QTest::newRow("negative") << -5.5 << "-5.50";
    }
    void formatFixed()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        // The second argument is the number of decimals, which are written even when they are
        // zeros: 120 gives 120.00.
        QCOMPARE(SmartFormatter::formatFixed(value, 2), text);
    }

    void formatEdit_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 3.0 << "3";
        QTest::newRow("quarter") << 2.25 << "2.25";
        QTest::newRow("twelve and a half") << 12.5 << "12.5";
        QTest::newRow("shortest round trip") << 0.1 << "0.1";
        QTest::newRow("no grouping") << 1234567.0 << "1234567";
        QTest::newRow("small, not scientific") << 0.00001 << "0.00001";
        QTest::newRow("negative") << -4.75 << "-4.75";
        QTest::newRow("negative zero") << -0.0 << "0";
    }
    void formatEdit()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        const QString out = SmartFormatter::formatEdit(value);
        QCOMPARE(out, text);
        // QCOMPARE allows doubles a tiny relative difference, so the text column is what fixes the
        // exact digits; this line shows that the text reads back as a number.
        QCOMPARE(out.toDouble(), value);
    }

    // Raw quantities: the shortest decimal that reads back, always with a
    // fraction, never grouped.
    void plainDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 5.0 << "5.0";
        QTest::newRow("half") << 2.5 << "2.5";
        QTest::newRow("negative whole") << -3.0 << "-3.0";
        QTest::newRow("tenth") << 0.1 << "0.1";
        QTest::newRow("no grouping") << 12345.0 << "12345.0";
        // Sixteen digits are enough for this double to read back as itself; more would add
        // nothing.
        QTest::newRow("binary fraction") << 1.0 / 3.0 << "0.3333333333333333";
    }
    void plainDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(mervato::formatPlainDecimal(value), expected);
    }

    void formatDate_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("fifth of March") << QDate(2024, 3, 5) << "2024-03-05";
        QTest::newRow("end of year") << QDate(1999, 12, 31) << "1999-12-31";
        QTest::newRow("short year padded") << QDate(987, 1, 2) << "0987-01-02";
        QTest::newRow("invalid") << QDate() << "";
    }
    void formatDate()
    {
        QFETCH(QDate, date);
        QFETCH(QString, text);
        QCOMPARE(SmartFormatter::formatDate(date), text);
        // The overload for a date with a time gives the same text late in the day, so the time
        // plays no part. The invalid row has no start of day and is left out.
        if (date.isValid())
            QCOMPARE(SmartFormatter::formatDate(date.startOfDay().addSecs(23 * 3600)), text);
    }

    void formatDateTime_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<bool>("twentyFour");
        QTest::addColumn<QString>("text");
        QTest::newRow("evening 24h") << QTime(21, 5) << true << "2024-03-05 21:05";
        QTest::newRow("evening 12h") << QTime(21, 5) << false << "2024-03-05 09:05 PM";
        QTest::newRow("afternoon 12h") << QTime(14, 7) << false << "2024-03-05 02:07 PM";
        // The 12-hour clock has no hour 0: 00:30 is 12:30 AM, and noon in the next row is 12:00
        // PM, not AM.
        QTest::newRow("midnight 12h") << QTime(0, 30) << false << "2024-03-05 12:30 AM";
        QTest::newRow("noon 12h") << QTime(12, 0) << false << "2024-03-05 12:00 PM";
        QTest::newRow("morning 24h") << QTime(7, 9) << true << "2024-03-05 07:09";
    }
    void formatDateTime()
    {
        QFETCH(QTime, time);
        QFETCH(bool, twentyFour);
        QFETCH(QString, text);
        const QDateTime when(QDate(2024, 3, 5), time);
        QCOMPARE(SmartFormatter::formatDateTime(when, twentyFour), text);
        // The flag is captured by value because the source stays set until cleanup(), after this
        // function's variables are gone. The form without a flag asks this source and must agree
        // with the explicit form above.
        SmartFormatter::setClockSource([twentyFour] { return std::optional<bool>(twentyFour); });
        QCOMPARE(SmartFormatter::formatDateTime(when), text);
    }

    void formatDateTimeWithoutSettingsUses24Hours()
    {
        // GIVEN no settings service registered and the default source
        QVERIFY(!mervato::ServiceRegistry::instance().isRegisteredName(QStringLiteral("mervato::SettingsService")));
        // THEN the 24-hour form is used
        QCOMPARE(SmartFormatter::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(21, 5))),
                 QStringLiteral("2024-03-05 21:05"));
        // AND a source with no answer also means 24 hours
        SmartFormatter::setClockSource([] { return std::optional<bool>(); });
        QCOMPARE(SmartFormatter::formatDateTime(QDateTime(QDate(2024, 3, 5), QTime(21, 5))),
                 QStringLiteral("2024-03-05 21:05"));
    }

    // The shop's currency symbol as screens bind to it: the default while no
    // currency service is registered, then the service's, following a
    // change, and the default again once the registry is reset (a restore),
    // whether the service came before the screen or after it.
    void currencySymbolFollowsTheCurrencyService_data()
    {
        QTest::addColumn<bool>("serviceFirst");
        // This row has to come first. The test leaves its changed currency stored, and a service
        // created at the start of a later row would read that instead of the default the first
        // check expects.
        QTest::newRow("service before the screen") << true;
        QTest::newRow("screen before the service") << false;
    }

    void currencySymbolFollowsTheCurrencyService()
    {
        QFETCH(bool, serviceFirst);
        auto& registry = mervato::ServiceRegistry::instance();
        // The registry is one for the whole process, so the test starts by dropping whatever was
        // registered before it.
        registry.reset();
        // The registry takes over the service and hands back a plain pointer to it, which is used
        // here only until the next reset.
        const auto registerCurrency = [&registry] {
            return registry.put(std::make_unique<mervato::CurrencyService>());
        };
        mervato::CurrencyService* currency = serviceFirst ? registerCurrency() : nullptr;
        // Declared before the component and the screen, so it is destroyed after them; both need a
        // living engine.
        auto engine = mervato::createQmlEngine();
        QQmlComponent component(engine.get());
        // Both properties are bindings, so they are worked out again when currencySymbol announces
        // a change. The second shows that an amount follows as well as the bare symbol.
        component.setData(R"(
            import QtQml
            import Mervato
            QtObject {
                property string symbol: SmartFormatter.currencySymbol
                property string amount: SmartFormatter.money(-1500, SmartFormatter.currencySymbol)
            }
        )",
                          QUrl());
        // create() returns null when the QML does not compile or load, and the caller owns the
        // object it returns.
        std::unique_ptr<QObject> screen(component.create());
        QVERIFY2(screen, qPrintable(component.errorString()));
        QCOMPARE(screen->property("symbol").toString(), QStringLiteral("ج.م"));
        // In the second row the service arrives only now, with the screen already bound to the
        // default symbol. The checks below show that the binding finds it.
        if (!currency)
            currency = registerCurrency();

        // The screen is compared right after the change with no event loop in between, so the
        // notification has to arrive directly.
        currency->updateCurrency(QStringLiteral("ر.س"), QStringLiteral("SAR"));
        QCOMPARE(screen->property("symbol").toString(), QStringLiteral("ر.س"));
        // Compared with the marks included, so the amount on the screen has to match money()
        // character for character.
        QCOMPARE(screen->property("amount").toString(), SmartFormatter::money(-1500, QStringLiteral("ر.س")));

        // The screen outlives the service here, so its binding must let go of the old one and fall
        // back to the default.
        registry.reset();
        QCOMPARE(screen->property("symbol").toString(), QStringLiteral("ج.م"));
        // A new service after the reset reads the stored currency.
        registerCurrency();
        QCOMPARE(screen->property("symbol").toString(), QStringLiteral("ر.س"));
        // Leaves the registry empty for what runs next.
        registry.reset();
    }
};

MERVATO_TEST_MAIN(TestFormatters)
#include "tst_formatters.moc"
