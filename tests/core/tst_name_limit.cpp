// The bound on names: which names are refused, with what words, and how a
// longer stored name is shortened where room is fixed.
#include "core/utils/name_limit.h"
#include "test_support.h"

using namespace mervato;

class TestNameLimit : public QObject {
    Q_OBJECT
private slots:
    void refusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // empty: kept
        const QString tooLong = QStringLiteral("اسم المنتج أطول من 200 حرف، اختصره");
        QTest::newRow("short") << QStringLiteral("شاي") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("at the bound") << QString(names::kMaxLength, QChar(0x0634)) << QString();
        QTest::newRow("one past") << QString(names::kMaxLength + 1, QChar(0x0634)) << tooLong;
        // Blanks around a name are not kept, so they do not count.
        QTest::newRow("at the bound with blanks around")
            << QStringLiteral("  ") + QString(names::kMaxLength, QChar(0x0634)) + QStringLiteral("  ") << QString();
        // Blanks only, however many, are no name too long: the refusal of
        // an empty name is unusableRefusal's.
        QTest::newRow("more than 200 blanks") << QString(names::kMaxLength + 50, QLatin1Char(' ')) << QString();
        QTest::newRow("ten thousand characters") << QStringLiteral("اسم ").repeated(2500) << tooLong;
        // A character beyond the basic plane is two UTF-16 units and one character.
        const QString emoji = QStringLiteral("\U0001F34E");
        QTest::newRow("199 letters and an emoji") << QString(names::kMaxLength - 1, QChar(0x0634)) + emoji << QString();
        QTest::newRow("200 letters and an emoji") << QString(names::kMaxLength, QChar(0x0634)) + emoji << tooLong;
        QTest::newRow("200 emoji") << emoji.repeated(names::kMaxLength) << QString();
        QTest::newRow("201 emoji") << emoji.repeated(names::kMaxLength + 1) << tooLong;
        // Text that is not well-formed, whatever its length, is refused first.
        const QString invalid = QStringLiteral("اسم المنتج فيه رموز غير صالحة، اكتبه من جديد");
        QTest::newRow("a short name with half of a pair") << QStringLiteral("شاي") + QChar(0xD83C) << invalid;
        QTest::newRow("a long name with half of a pair") << QString(300, QChar(0x0634)) + QChar(0xDF4E) << invalid;
    }

    // Characters as a reader counts them: a pair of UTF-16 units that make
    // one character is one; a half of a pair alone is one too.
    void length_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("characters");
        const QString high(QChar(0xD83C));
        const QString low(QChar(0xDF4E));
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("letters") << QStringLiteral("شاي") << 3;
        QTest::newRow("a pair") << high + low << 1;
        QTest::newRow("letters around a pair") << QStringLiteral("ab") + high + low + QStringLiteral("c") << 4;
        QTest::newRow("two pairs") << high + low + high + low << 2;
        QTest::newRow("a high half alone at the end") << QStringLiteral("ab") + high << 3;
        QTest::newRow("a low half alone") << low + QStringLiteral("a") << 2;
        QTest::newRow("a pair the wrong way round") << low + high << 2;
    }
    void length()
    {
        QFETCH(QString, text);
        QFETCH(int, characters);
        QCOMPARE(names::length(text), qsizetype(characters));
    }
    void refusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QCOMPARE(names::refusal(name, QStringLiteral("اسم المنتج")).value_or(QString()), refusal);
    }

    // What may be a name: one character that draws by itself is enough; a
    // name of characters that draw nothing is blank; a half of a surrogate
    // pair alone is no text at all, whatever else the name holds.
    void unusableNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind"); // "kept", "blank" or "invalid"
        const auto text = [](std::initializer_list<char32_t> codes) {
            return QString::fromUcs4(codes.begin(), qsizetype(codes.size()));
        };
        const QString high(QChar(0xD83D));
        const QString low(QChar(0xDC4D));
        const struct {
            const char* row;
            QString name;
            const char* kind;
        } cases[] = {
            {"empty", QString(), "blank"},
            {"blanks, tab and new line", text({' ', '\t', '\n', 0x3000, 0x2028}), "blank"},
            {"more than 200 blanks", QString(names::kMaxLength + 50, QLatin1Char(' ')), "blank"},
            {"NUL", QString(QChar(0)), "blank"},
            {"C0 and C1 controls", text({0x01, 0x1B, 0x7F, 0x80, 0x9F}), "blank"},
            {"direction marks", text({0x200E, 0x200F, 0x061C, 0x202E, 0x2067}), "blank"},
            {"zero-width characters", text({0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF}), "blank"},
            {"soft hyphen and grapheme joiner", text({0x00AD, 0x034F}), "blank"},
            {"Hangul filler", text({0x3164}), "blank"},
            {"Hangul lead and vowel fillers", text({0x115F, 0x1160}), "blank"},
            {"halfwidth Hangul filler", text({0xFFA0}), "blank"},
            {"Braille blank", text({0x2800}), "blank"},
            {"musical null notehead", text({0x1D159}), "blank"},
            {"variation selectors", text({0xFE0F, 0xE0100}), "blank"},
            {"tag characters", text({0xE0001, 0xE0041, 0xE007F}), "blank"},
            {"Mongolian vowel separator", text({0x180E}), "blank"},
            {"noncharacters", text({0xFFFE, 0xFFFF, 0xFDD0}), "blank"},
            {"a lone fatha", text({0x064E}), "blank"},
            {"marks without a letter", text({0x064E, 0x0651, 0x20DD, 0x0903}), "blank"},
            {"every kind at once", text({' ', 0, 0x200F, 0x3164, 0x2800, 0x064E, 0xFFA0, 0xE0041}), "blank"},
            {"a letter", QStringLiteral("شاي"), "kept"},
            {"a letter with its mark", text({0x0628, 0x064E}), "kept"},
            {"a mark before a letter", text({0x064E, 0x0628}), "kept"},
            {"a letter among fillers", text({0x3164, 0x0628, 0x2800}), "kept"},
            {"a digit", QStringLiteral("7"), "kept"},
            {"punctuation", QStringLiteral("-"), "kept"},
            {"tatweel", text({0x0640}), "kept"},
            {"the Arabic number sign", text({0x0600}), "kept"},
            {"a character beyond the basic plane", text({0x1F34E}), "kept"},
            {"a letter and NUL", text({0x0628, 0}), "kept"},
            {"a high surrogate alone", high, "invalid"},
            {"a low surrogate alone", low, "invalid"},
            {"a high surrogate at the end", QStringLiteral("شاي") + high, "invalid"},
            {"a pair the wrong way round", low + high, "invalid"},
            {"a lone surrogate among blanks", QStringLiteral(" ") + low, "invalid"},
            {"a pair the right way round", high + low, "kept"},
        };
        for (const auto& c : cases)
            QTest::newRow(c.row) << c.name << QString::fromLatin1(c.kind);
    }
    void unusableNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        const QString label = QStringLiteral("اسم المنتج");
        QCOMPARE(names::isValidText(name), kind != QLatin1String("invalid"));
        if (kind != QLatin1String("invalid"))
            QCOMPARE(names::isBlank(name), kind == QLatin1String("blank"));
        const QString expected = kind == QLatin1String("blank") ? QStringLiteral("يرجى إدخال اسم المنتج")
            : kind == QLatin1String("invalid") ? QStringLiteral("اسم المنتج فيه رموز غير صالحة، اكتبه من جديد")
                                               : QString();
        QCOMPARE(names::unusableRefusal(name, label).value_or(QString()), expected);
    }

    void shortened_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << QStringLiteral("شاي") << 3 << QStringLiteral("شاي");
        QTest::newRow("one too many") << QStringLiteral("شاي أخضر") << 5 << QStringLiteral("شاي …");
        QTest::newRow("empty") << QString() << 5 << QString();
        // A character outside the basic plane is two UTF-16 units: never
        // cut between them.
        const QString pair = QStringLiteral("\U0001F34E"); // 🍎
        QTest::newRow("pair at the cut") << (QStringLiteral("ab") + pair + QStringLiteral("cd")) << 4
                                         << QStringLiteral("ab…");
        QTest::newRow("pair before the cut") << (pair + QStringLiteral("abc")) << 4 << (pair + QStringLiteral("a…"));
    }
    void shortened()
    {
        QFETCH(QString, text);
        QFETCH(int, max);
        QFETCH(QString, expected);
        const QString out = names::shortened(text, max);
        QCOMPARE(out, expected);
        QVERIFY(out.size() <= max);
    }

    void shortenedToANamesLength()
    {
        const QString stored = QStringLiteral("منتج ").repeated(2000);
        const QString out = names::shortened(stored);
        QCOMPARE(out.size(), names::kMaxLength);
        QVERIFY(out.endsWith(QStringLiteral("…")));
        QVERIFY(stored.startsWith(out.chopped(1)));
        // Where the font has no "…" (documents), three points stand for it.
        QCOMPARE(names::shortened(QStringLiteral("abcdef"), 5, QStringLiteral("...")), QStringLiteral("ab..."));
    }
};

MERVATO_TEST_MAIN(TestNameLimit)
#include "tst_name_limit.moc"
