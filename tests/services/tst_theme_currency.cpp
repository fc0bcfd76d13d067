// The theme and the currency: their defaults, the table of currencies, and
// how a change is kept: shown at once, written (the currency's two texts in
// one write) without waiting, in the order made; a change the store's file
// does not take says so and why, and the stored one shows again.
#include "core/design_system/app_snackbar.h"
#include "core/utils/write_causes.h"
#include "full_disk.h"
#include "platform/key_value_store.h"
#include "services/settings/currency_service.h"
#include "services/settings/theme_service.h"
#include "test_support.h"
#include "write_protected.h"

#include <QDir>
#include <QSignalSpy>

using namespace mervato;
using namespace Qt::StringLiterals;

namespace {

// One of the two choices, driven the same way.
struct Choice {
    QString kind; // "theme" or "currency"
    KeyValueStore& store;
    ThemeService theme{&store};
    CurrencyService currency{&store};

    Choice(QString k, KeyValueStore& s)
        : kind(std::move(k))
        , store(s)
    {
        theme.onInit();
        currency.onInit();
    }
    // What shows: the theme's flag, or the currency's pair.
    QString shown() const
    {
        return kind == u"theme"_s ? themeText(theme.darkMode()) : currency.symbol() + u' ' + currency.code();
    }
    // The same, as the store holds it.
    QString stored() const
    {
        if (kind == u"theme"_s)
            return themeText(store.readBool(QLatin1String(ThemeService::kStorageKey)));
        return store.readString(QLatin1String(CurrencyService::kSymbolKey), CurrencyService::kDefaultSymbol) + u' '
            + store.readString(QLatin1String(CurrencyService::kCodeKey), CurrencyService::kDefaultCode);
    }
    // Changes it to the `n`th of two values, as its screen does.
    void change(int n)
    {
        if (kind == u"theme"_s) {
            if (theme.darkMode() != (n % 2 == 1))
                theme.switchTheme();
        } else {
            currency.updateCurrency(n % 2 == 1 ? u"$"_s : u"ر.س"_s, n % 2 == 1 ? u"USD"_s : u"SAR"_s);
        }
    }
    QString value(int n) const
    {
        if (kind == u"theme"_s)
            return themeText(n % 2 == 1);
        return n % 2 == 1 ? u"$ USD"_s : u"ر.س SAR"_s;
    }
    QString what() const { return kind == u"theme"_s ? u"المظهر"_s : u"العملة"_s; }
    QStringList keys() const
    {
        if (kind == u"theme"_s)
            return {QLatin1String(ThemeService::kStorageKey)};
        return {QLatin1String(CurrencyService::kSymbolKey), QLatin1String(CurrencyService::kCodeKey)};
    }

    static QString themeText(bool dark) { return dark ? u"dark"_s : u"light"_s; }
};

} // namespace

class TestThemeCurrency : public QObject {
    Q_OBJECT

private slots:
    // The store's thread, made at its first write, must see the disks the
    // tests mount.
    void initTestCase() { (void)testsupport::enterPrivateMounts(); }
    void cleanup() { AppSnackbar::instance().dismiss(); }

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
            // Its end writes what is on its way.
        }
        KeyValueStore store;
        store.open(dir);
        CurrencyService currency(&store);
        currency.onInit();
        QCOMPARE(currency.symbol(), QStringLiteral("$"));
        QCOMPARE(currency.code(), QStringLiteral("USD"));
    }

    // A change shows at once, before the store has written it (the click
    // never waits for the disk), and is kept: the store's file holds it, the
    // currency's two texts from one write.
    void aChangeShowsAtOnceAndIsKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("theme") << u"theme"_s;
        QTest::newRow("currency") << u"currency"_s;
    }
    void aChangeShowsAtOnceAndIsKept()
    {
        QFETCH(QString, kind);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        KeyValueStore store;
        QVERIFY(store.open(dir));
        Choice choice(kind, store);
        QSignalSpy written(&store, &KeyValueStore::changed);

        choice.change(1);
        QCOMPARE(choice.shown(), choice.value(1));
        for (const QString& key : choice.keys())
            QVERIFY2(store.writing(key), qPrintable(key));
        QCOMPARE(written.count(), choice.keys().size());
        store.flush();
        QTRY_VERIFY(!store.writing(choice.keys().first()));
        QCOMPARE(choice.shown(), choice.value(1));

        KeyValueStore next;
        QVERIFY(next.open(dir));
        Choice again(kind, next);
        QCOMPARE(again.shown(), choice.value(1));
    }

    // Changes made one right after another (quick clicks): each shows at
    // once, and the last one made is the one kept.
    void quickChangesKeepTheLast_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("changes");
        QTest::newRow("theme, twice") << u"theme"_s << 2;
        QTest::newRow("theme, five times") << u"theme"_s << 5;
        QTest::newRow("currency, twice") << u"currency"_s << 2;
        QTest::newRow("currency, five times") << u"currency"_s << 5;
    }
    void quickChangesKeepTheLast()
    {
        QFETCH(QString, kind);
        QFETCH(int, changes);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        {
            KeyValueStore store;
            QVERIFY(store.open(dir));
            Choice choice(kind, store);
            for (int n = 1; n <= changes; ++n) {
                choice.change(n);
                QCOMPARE(choice.shown(), choice.value(n));
            }
            store.flush();
            QTRY_COMPARE(choice.shown(), choice.value(changes));
            QCOMPARE(choice.stored(), choice.value(changes));
        }
        KeyValueStore next;
        QVERIFY(next.open(dir));
        Choice again(kind, next);
        QCOMPARE(again.shown(), again.value(changes));
    }

    // A change the store's file does not take: it shows at once, then a
    // notice says what, where and why, and the stored choice shows again,
    // after one change or after several quick ones; the file is as it was.
    void aRefusedChangeGoesBack_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("cause");
        for (const QString& kind : {u"theme"_s, u"currency"_s}) {
            const QByteArray k = kind.toLatin1();
            QTest::addRow("%s, its folder read-only", k.constData())
                << kind << u"folder"_s << 1 << causes::kNoPermission;
            QTest::addRow("%s, the file read-only", k.constData()) << kind << u"file"_s << 1 << causes::kNoPermission;
            QTest::addRow("%s, a full disk", k.constData()) << kind << u"full disk"_s << 1 << causes::kNoSpace;
            QTest::addRow("%s, three quick changes on a full disk", k.constData())
                << kind << u"full disk"_s << 3 << causes::kNoSpace;
        }
    }
    void aRefusedChangeGoesBack()
    {
        QFETCH(QString, kind);
        QFETCH(QString, where);
        QFETCH(int, changes);
        QFETCH(QString, cause);
        const QString dir = testsupport::freshDir(QStringLiteral("kv"));
        std::unique_ptr<testsupport::FullDisk> disk;
        if (where == u"full disk"_s) {
            disk = std::make_unique<testsupport::FullDisk>(dir, 256);
            if (!disk->isMounted())
                QSKIP(qPrintable(disk->reason()));
        }
        KeyValueStore store;
        QVERIFY(store.open(dir));
        {
            // What an earlier run stored: the second value.
            Choice earlier(kind, store);
            earlier.change(1);
            earlier.change(2);
            store.flush();
        }
        Choice choice(kind, store);
        QCOMPARE(choice.shown(), choice.value(2));
        const QByteArray bytes = testsupport::fileBytes(store.filePath());
        std::unique_ptr<testsupport::WriteProtected> protection;
        if (disk) {
            QVERIFY(disk->fill());
        } else {
            protection = std::make_unique<testsupport::WriteProtected>(where == u"folder"_s ? dir : store.filePath());
            if (!protection->made)
                QSKIP("this machine cannot make a file read-only for the program");
        }

        for (int n = 1; n <= changes; ++n) {
            choice.change(n + 2);
            QCOMPARE(choice.shown(), choice.value(n + 2));
        }
        QTRY_VERIFY(AppSnackbar::instance().isShowing());
        QCOMPARE(AppSnackbar::instance().title(), u"خطأ"_s);
        QCOMPARE(
            AppSnackbar::instance().message(),
            u"تعذر حفظ %1 في %2: %3، ولم يتغير شيء."_s.arg(choice.what(), causes::pathInText(store.filePath()), cause));
        QTRY_COMPARE(choice.shown(), choice.value(2));
        store.flush();
        QCOMPARE(choice.shown(), choice.value(2));
        QCOMPARE(choice.stored(), choice.value(2));
        QCOMPARE(testsupport::fileBytes(store.filePath()), bytes);
    }
};

MERVATO_TEST_MAIN(TestThemeCurrency)
#include "tst_theme_currency.moc"
