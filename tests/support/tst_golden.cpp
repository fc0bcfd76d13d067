// The golden-file helper itself: a match passes and leaves no .fail copy, a
// difference fails with a diff and leaves the actual text beside the
// expected file, a missing file fails, MERVATO_BLESS=1 writes the expected
// file, and a list model's rows come out one line a row.
#include "golden.h"
#include "test_support.h"

#include <QStandardItemModel>

namespace {

// Opened without text translation, so the comparisons below see the exact line ends; a file that
// does not open reads as empty.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Sets MERVATO_BLESS for its lifetime.
struct Blessing {
    Blessing() { qputenv("MERVATO_BLESS", "1"); }
    // Runs also when a failing check returns early, so blessing cannot leak into the next case.
    ~Blessing() { qunsetenv("MERVATO_BLESS"); }
};

} // namespace

// The cases that touch files each work in a fresh folder, so no expected file or .fail copy
// carries over from one to another.
class TestGolden : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each case. A MERVATO_BLESS set by whoever runs the tests would
    // otherwise turn the expected mismatches into writes.
    void init() { qunsetenv("MERVATO_BLESS"); }

    // Line ends, white space at line ends and page breaks do not count.
    void matchPassesAndClearsAnOldFailCopy()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("golden"));
        golden::writeText(dir + QStringLiteral("/a.txt"), QStringLiteral("سطر أول\nسطر ثان\n--- page end ---\n"));
        // Planted so that the last check proves a match removes a stale copy.
        golden::writeText(dir + QStringLiteral("/a.txt.fail"), QStringLiteral("old"));
        // Differs from the file by two trailing spaces, a CRLF, a form feed in place of the page
        // end line and an extra newline, and still has to match.
        const auto why = golden::mismatchIn(dir, QStringLiteral("سطر أول  \r\nسطر ثان\f\n\n"), QStringLiteral("a.txt"));
        QVERIFY2(!why, qPrintable(why.value_or(QString())));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/a.txt.fail")));
    }

    void differenceFailsWithADiffAndACopy()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("golden"));
        golden::writeText(dir + QStringLiteral("/b.txt"), QStringLiteral("الإجمالى: 300\nالخصم: 20\n"));
        const auto why = golden::mismatchIn(dir, QStringLiteral("الإجمالى: 310\nالخصم: 20\n"), QStringLiteral("b.txt"));
        QVERIFY(why);
        // The result is empty on a match and otherwise holds the reason: here the expected 300 on
        // a minus line and the actual 310 on a plus line.
        QVERIFY2(why->contains(QStringLiteral("-الإجمالى: 300")) && why->contains(QStringLiteral("+الإجمالى: 310")),
                 qPrintable(*why));
        QCOMPARE(readAll(dir + QStringLiteral("/b.txt.fail")), QStringLiteral("الإجمالى: 310\nالخصم: 20\n"));
        // Without blessing, a mismatch must leave the expected file as it was.
        QCOMPARE(readAll(dir + QStringLiteral("/b.txt")), QStringLiteral("الإجمالى: 300\nالخصم: 20\n"));
    }

    void missingExpectedFileFails()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("golden"));
        // The name has a subfolder that does not exist yet, so writing the .fail copy has to
        // create it.
        const auto why = golden::mismatchIn(dir, QStringLiteral("نص"), QStringLiteral("new/c.txt"));
        QVERIFY(why);
        QVERIFY(why->contains(QStringLiteral("MERVATO_BLESS=1")));
        // The text was passed without a final newline; the stored copy ends with one.
        QCOMPARE(readAll(dir + QStringLiteral("/new/c.txt.fail")), QStringLiteral("نص\n"));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/new/c.txt")));
    }

    void blessingWritesTheExpectedFile()
    {
        const QString dir = testsupport::freshDir(QStringLiteral("golden"));
        golden::writeText(dir + QStringLiteral("/d.txt"), QStringLiteral("قديم\n"));
        golden::writeText(dir + QStringLiteral("/d.txt.fail"), QStringLiteral("جديد\n"));
        {
            // The inner scope ends the blessing before the last check, which then really compares
            // against the file just written instead of blessing again.
            Blessing blessing;
            QVERIFY(!golden::mismatchIn(dir, QStringLiteral("جديد"), QStringLiteral("d.txt")));
        }
        QCOMPARE(readAll(dir + QStringLiteral("/d.txt")), QStringLiteral("جديد\n"));
        QVERIFY(!QFile::exists(dir + QStringLiteral("/d.txt.fail")));
        QVERIFY(!golden::mismatchIn(dir, QStringLiteral("جديد"), QStringLiteral("d.txt")));
    }

    void rowsOfAListModel()
    {
        QStandardItemModel model;
        model.setItemRoleNames({{Qt::UserRole + 1, "name"}, {Qt::UserRole + 2, "total"}, {Qt::UserRole + 3, "paid"}});
        auto* first = new QStandardItem;
        first->setData(QStringLiteral("شاي\nأخضر"), Qt::UserRole + 1);
        first->setData(12.5, Qt::UserRole + 2);
        first->setData(true, Qt::UserRole + 3);
        // Gets a name only, so its total and paid come out as null, while "colour", which the
        // model has no role for, is reported differently.
        auto* second = new QStandardItem;
        second->setData(QStringLiteral("سكر"), Qt::UserRole + 1);
        // The model takes ownership of the items, so they are not deleted here.
        model.appendRow(first);
        model.appendRow(second);
        // The line break inside the first name must come out as a backslash and an n, or that row
        // would spread over two lines.
        QCOMPARE(golden::rows(model, {"name", "total", "paid", "colour"}),
                 QStringLiteral("name=شاي\\nأخضر | total=12.5 | paid=true | colour=<no such role>\n"
                                "name=سكر | total=null | paid=null | colour=<no such role>\n"));
    }
};

// The main made here isolates the user folders before the cases run, so the folders from freshDir
// lie in the temporary HOME.
MERVATO_TEST_MAIN(TestGolden)
#include "tst_golden.moc"
