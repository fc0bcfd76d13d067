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
        QTest::newRow("ten thousand characters") << QStringLiteral("اسم ").repeated(2500) << tooLong;
    }
    void refusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QCOMPARE(names::refusal(name, QStringLiteral("اسم المنتج")).value_or(QString()), refusal);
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
