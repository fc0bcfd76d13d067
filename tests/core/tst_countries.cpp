// The countries of the phone-number pickers.
#include "core/utils/countries.h"
#include "test_support.h"

#include <QSet>

using mervato::Country;

// Holds the country list to its exact order as well as its content, because lookups answer with a
// position in countries(): indexOfCountry, splitDialCode and the QML indexOf give an index, with a
// negative one for no match. Adding or moving a country therefore means changing the names, codes,
// counts and indexes expected here together.
class TestCountries : public QObject {
    Q_OBJECT
private slots:
    void listInOrder()
    {
        // The two lists run in parallel: the name and the code at one index belong to the same
        // country.
        const QStringList names = {QStringLiteral("مصر"),       QStringLiteral("السعودية"), QStringLiteral("الإمارات"),
                                   QStringLiteral("الكويت"),    QStringLiteral("قطر"),      QStringLiteral("عُمان"),
                                   QStringLiteral("البحرين"),   QStringLiteral("الأردن"),   QStringLiteral("العراق"),
                                   QStringLiteral("اليمن"),     QStringLiteral("فلسطين"),   QStringLiteral("لبنان"),
                                   QStringLiteral("سوريا"),     QStringLiteral("ليبيا"),    QStringLiteral("تونس"),
                                   QStringLiteral("الجزائر"),   QStringLiteral("المغرب"),   QStringLiteral("السودان"),
                                   QStringLiteral("موريتانيا"), QStringLiteral("جيبوتي"),   QStringLiteral("الصومال"),
                                   QStringLiteral("جزر القمر")};
        const QStringList codes = {"+20",  "+966", "+971", "+965", "+974", "+968", "+973", "+962",
                                   "+964", "+967", "+970", "+961", "+963", "+218", "+216", "+213",
                                   "+212", "+249", "+222", "+253", "+252", "+269"};
        const auto& list = mervato::countries();
        // Checked before the loop, because a failed QCOMPARE leaves the function and a longer list
        // would otherwise read past the end of names.
        QCOMPARE(list.size(), 22);
        for (int i = 0; i < list.size(); ++i) {
            QCOMPARE(list.at(i).name, names.at(i));
            QCOMPARE(list.at(i).dialCode, codes.at(i));
        }
    }

    void flagsAreRegionalIndicatorPairs()
    {
        const auto& list = mervato::countries();
        QCOMPARE(list.first().flag, QStringLiteral("\U0001F1EA\U0001F1EC")); // EG
        QCOMPARE(list.at(1).flag, QStringLiteral("\U0001F1F8\U0001F1E6")); // SA
        QSet<QString> flags;
        for (const Country& c : list) {
            // Each regional indicator takes two UTF-16 units, so a flag's QString has size 4; only
            // the code points show that it is a pair.
            const auto ucs4 = c.flag.toUcs4();
            QCOMPARE(ucs4.size(), 2);
            // The range stands for the letters A to Z. For Egypt, E is 0x1F1E6 + 4 = 0x1F1EA and G
            // is 0x1F1E6 + 6 = 0x1F1EC.
            for (char32_t cp : ucs4)
                QVERIFY(cp >= 0x1F1E6 && cp <= 0x1F1FF);
            flags.insert(c.flag);
        }
        // The set drops duplicates, so a flag copied to a second country would make it smaller
        // than the list.
        QCOMPARE(flags.size(), 22);
    }

    void defaultIsEgypt()
    {
        QCOMPARE(mervato::defaultCountry().name, QStringLiteral("مصر"));
        QCOMPARE(mervato::defaultCountry().dialCode, QStringLiteral("+20"));
    }

    void equality_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dialCode");
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same entry") << "مصر"
                                    << "+20"
                                    << "\U0001F1EA\U0001F1EC" << true;
        // The flag takes no part in equality; name and dial code decide.
        QTest::newRow("other flag still equal") << "مصر"
                                                << "+20"
                                                << "" << true;
        // "+200" begins with Egypt's "+20", so this row fails if codes are compared by prefix
        // instead of whole.
        QTest::newRow("other code") << "مصر"
                                    << "+200"
                                    << "\U0001F1EA\U0001F1EC" << false;
        QTest::newRow("other name") << "مصر العربية"
                                    << "+20"
                                    << "\U0001F1EA\U0001F1EC" << false;
    }
    void equality()
    {
        QFETCH(QString, name);
        QFETCH(QString, dialCode);
        QFETCH(QString, flag);
        QFETCH(bool, equal);
        const Country probe{name, dialCode, flag};
        QCOMPARE(probe == mervato::defaultCountry(), equal);
        if (equal) {
            // Equal countries must hash alike, or a hash lookup with a different flag would miss
            // its entry.
            QCOMPARE(qHash(probe), qHash(mervato::defaultCountry()));
            QCOMPARE(mervato::indexOfCountry(probe), 0);
        } else {
            QCOMPARE(mervato::indexOfCountry(probe), -1);
        }
    }

    void pickerFindsSelectedEntryInAHash()
    {
        QSet<Country> set(mervato::countries().cbegin(), mervato::countries().cend());
        QCOMPARE(set.size(), 22);
        // The probe has no flag and is still found, which needs both the equality and the hash to
        // ignore it.
        QVERIFY(set.contains(Country{QStringLiteral("جزر القمر"), QStringLiteral("+269"), QString()}));
    }

    // A phone-book number: the first country whose dial code starts it, and
    // what is left for the phone field.
    void splitDialCode_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("dialCode"); // "" = none fits
        QTest::addColumn<QString>("rest");
        QTest::newRow("Saudi number") << "+966501234567"
                                      << "+966"
                                      << "501234567";
        // A number that is only a dial code still names its country and leaves an empty rest.
        QTest::newRow("Egypt alone") << "+20"
                                     << "+20"
                                     << "";
        // Without the leading plus no code fits, and the number comes back whole.
        QTest::newRow("local number") << "01001234567"
                                      << ""
                                      << "01001234567";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void splitDialCode()
    {
        QFETCH(QString, phone);
        QFETCH(QString, dialCode);
        QFETCH(QString, rest);
        const mervato::DialSplit split = mervato::splitDialCode(phone);
        // A negative country means none fits and must not reach at(), which requires a valid
        // index. The null QString used instead compares equal to the table's "".
        QCOMPARE(split.country < 0 ? QString() : mervato::countries().at(split.country).dialCode, dialCode);
        QCOMPARE(split.rest, rest);
    }

    void qmlList()
    {
        mervato::CountriesQml qml;
        const QVariantList all = qml.all();
        QCOMPARE(all.size(), 22);
        QCOMPARE(all.first().value<mervato::Country>().dialCode, QStringLiteral("+20"));
        // Morocco is the 17th entry, so its index is 16.
        QCOMPARE(qml.indexOf(QStringLiteral("المغرب"), QStringLiteral("+212")), 16);
        // Name and code must belong to the same entry: both exist in the list, but "+20" is
        // Egypt's.
        QCOMPARE(qml.indexOf(QStringLiteral("المغرب"), QStringLiteral("+20")), -1);
    }
};

MERVATO_TEST_MAIN(TestCountries)
#include "tst_countries.moc"
