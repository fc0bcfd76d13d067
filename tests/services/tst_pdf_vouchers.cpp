// The thermal voucher of one money movement, read back from the PDF: its
// kind, labels and figures by entry type and sign, the statement cut from
// the title, the rows it leaves out, the roll width and the shop fallbacks.
#include "golden.h"
#include "pdf_test_helpers.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf/pdf_vouchers.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

using namespace mervato;

namespace {

// Prints vouchers through the PDF service and checks what can be read back from the finished
// bytes. entry builds a transaction, options a shop profile, and voucher turns them into a PDF
// with its extracted text, in which the tests look for labels and figures. Expected Arabic passes
// through fixArabic, by way of printed and has, or it would not match what the voucher prints.
// statementFromTitle alone calls its helper directly, without a PDF. Each call of voucher makes
// its own service, so no setting passes from one test to the next.
const QString kShop = QStringLiteral("متجر الأمانة");
// A name whose letters text extraction gives back one by one.
const QString kCustomer = QStringLiteral("أحمد كامل");

// Gives a complete shop profile with the changes laid over it, so a test names only what it
// varies.
pdf::DocumentOptions options(QVariantMap profileChanges = {})
{
    pdf::DocumentOptions o;
    o.currencySymbol = QStringLiteral("ج.م");
    // kindAndLabels expects "14:30", which a 12-hour clock would print as 02:30.
    o.use24HourClock = true;
    o.companyProfile = {{QStringLiteral("shop_name"), kShop},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QStringLiteral("01001234567")},
                        {QStringLiteral("logo_path"), QString()}};
    for (auto it = profileChanges.cbegin(); it != profileChanges.cend(); ++it) {
        // A QVariant holding an empty string is valid and is stored as a blank value; only a bare
        // QVariant() removes the key. A test can thus tell a blank entry from a missing one.
        if (it.value().isValid())
            o.companyProfile.insert(it.key(), it.value());
        else
            o.companyProfile.remove(it.key());
    }
    return o;
}

// For the default type "payment" the sign of the amount gives the direction: positive is money
// received, negative is money paid out. The id and the date are fixed because kindAndLabels looks
// for them in the print.
VaultTransactionModel entry(const QString& title, double amount, const QString& type = QStringLiteral("payment"),
                            std::optional<QString> notes = std::nullopt)
{
    VaultTransactionModel e;
    e.id = 41;
    e.title = title;
    e.amount = amount;
    e.type = type;
    e.notes = notes;
    e.date = QDateTime(QDate(2024, 5, 1), QTime(14, 30));
    return e;
}

// The bytes serve for page sizes and word boxes, the extracted text for labels and their order.
struct Printed {
    QByteArray pdf;
    QString text;
};

// By default the voucher has a customer and a balance of 750 on the 80 mm roll. std::nullopt as
// person or balance means there is none, which is not the same as a balance of 0.
Printed voucher(const VaultTransactionModel& e, std::optional<QString> person = kCustomer,
                std::optional<double> balance = 750.0, std::optional<QString> category = std::nullopt, int width = 80,
                QVariantMap profileChanges = {})
{
    PdfService service;
    // Must come before the voucher is generated, as the generator gets the shop, currency and
    // clock through the service.
    service.setDocumentOptions(options(profileChanges));
    const ReceiptResult r = generateThermalVoucherReceipt(service, width, person, balance, e, category);
    // QVERIFY returns without a value and cannot be used in a function that returns one. qFatal
    // ends the whole program, so the tests after it do not run either.
    if (!r.ok())
        qFatal("voucher: %s", qPrintable(r.error));
    const QByteArray bytes = r.pdf();
    return {bytes, pdftest::text(bytes)};
}

// Texts as the voucher prints them (cleaned as its texts are).
QStringList printed(const QStringList& needles)
{
    // Raw labels would often be missed: "شكراً" loses its tanween, and the final yeh of "المتبقي"
    // becomes alef maksura.
    QStringList out;
    for (const QString& n : needles)
        out << pdf::fixArabic(n);
    return out;
}

// Only the needle is cleaned here, since the text was cleaned before it was printed.
bool has(const QString& text, const QString& needle)
{
    return pdftest::has(text, pdf::fixArabic(needle));
}

} // namespace

class TestPdfVouchers : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first and skips the other tests if it fails, so a machine without
    // pdftotext reports that one cause instead of a failure in each test.
    void initTestCase() { QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()); }

    // ---- what the voucher is for ---------------------------------------------------------------
    void statementFromTitle_data()
    {
        QTest::addColumn<QString>("title");
        // The column is a QVariant so that an invalid one can stand for no person; the test turns
        // it into a std::optional.
        QTest::addColumn<QVariant>("person");
        QTest::addColumn<QString>("expected");
        // The name goes together with the separator and the spaces around it.
        QTest::newRow("name, hyphen, word")
            << kCustomer + QStringLiteral(" - دفعة") << QVariant(kCustomer) << QStringLiteral("دفعة");
        QTest::newRow("name, colon, word")
            << kCustomer + QStringLiteral(" : تحويل") << QVariant(kCustomer) << QStringLiteral("تحويل");
        QTest::newRow("short lead word dropped")
            << QStringLiteral("مصروف: كهرباء المحل") << QVariant() << QStringLiteral("كهرباء المحل");
        // The cut ends at the first colon: "قبض" goes and "دفعة: أولى" keeps its own colon.
        QTest::newRow("later colons stay")
            << QStringLiteral("قبض: دفعة: أولى") << QVariant() << QStringLiteral("دفعة: أولى");
        // A longer text before the colon counts as part of the statement and not as a lead word.
        // This row and the next stand on either side of that bound.
        QTest::newRow("15 characters before the colon: whole")
            << QStringLiteral("١٢٣٤٥٦٧٨٩٠١٢٣٤٥: نص") << QVariant() << QStringLiteral("١٢٣٤٥٦٧٨٩٠١٢٣٤٥: نص");
        QTest::newRow("14 characters before the colon: cut")
            << QStringLiteral("١٢٣٤٥٦٧٨٩٠١٢٣٤: نص") << QVariant() << QStringLiteral("نص");
        // "قبض" is short enough to be dropped, but the line break further on keeps the whole
        // title.
        QTest::newRow("a line break: never cut")
            << QStringLiteral("قبض: سطر\nثان") << QVariant() << QStringLiteral("قبض: سطر\nثان");
        // Nothing is left once the name goes; statementRowFallbacks shows what is printed then.
        QTest::newRow("the name alone") << kCustomer << QVariant(kCustomer) << QString();
        // The name is taken away at the start of the title, not wherever it occurs.
        QTest::newRow("name elsewhere stays")
            << QStringLiteral("دفعة من ") + kCustomer << QVariant(kCustomer) << QStringLiteral("دفعة من ") + kCustomer;
        // The same title as in the first row: with no person to compare, nothing marks its
        // beginning as a name.
        QTest::newRow("no person: name kept")
            << kCustomer + QStringLiteral(" - دفعة") << QVariant() << kCustomer + QStringLiteral(" - دفعة");
    }
    void statementFromTitle()
    {
        QFETCH(QString, title);
        QFETCH(QVariant, person);
        QFETCH(QString, expected);
        const std::optional<QString> name = person.isValid() ? std::optional(person.toString()) : std::nullopt;
        QCOMPARE(pdf::voucherStatement(title, name), expected);
    }

    // ---- kind, labels and figures by type and sign -----------------------------------------------------
    void kindAndLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        // Texts in inOrder must follow one another in the print and those in absent must not occur
        // at all, so a voucher that mixes the labels of two kinds fails.
        QTest::addColumn<QStringList>("inOrder");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("money received") << "payment" << 250.0
                                        << QStringList{"سند قبض",
                                                       "رقم السند: 41",
                                                       "التاريخ",
                                                       "14:30 2024-05-01",
                                                       "من",
                                                       kCustomer,
                                                       "البيان",
                                                       "دفعة",
                                                       "المبلغ المستلم:",
                                                       "250 ج.م",
                                                       "المديونية المتبقية:",
                                                       "750 ج.م",
                                                       "شكراً لتعاملكم معنا",
                                                       "ميرفاتو - Mervato"}
                                        << QStringList{"سند صرف", "الرصيد المتبقي للمورد:", "التصنيف", "ملاحظات"};
        // The sign picks the kind and the labels but is not printed: -250 shows as "250", and
        // "-250" is listed as absent.
        QTest::newRow("money paid out") << "payment" << -250.0
                                        << QStringList{"سند صرف",         "إلى",     kCustomer,
                                                       "المبلغ المدفوع:", "250 ج.م", "الرصيد المتبقي للمورد:",
                                                       "750 ج.م"}
                                        << QStringList{"سند قبض", "-250", "المديونية المتبقية:"};
        // The type outranks the sign here. Judged by its sign, -90 would give a payment voucher,
        // whose labels are listed as absent.
        QTest::newRow("debt, whatever its sign")
            << "debt_increase" << -90.0 << QStringList{"تسجيل مديونية", "على", kCustomer, "قيمة الدين:", "90 ج.م"}
            << QStringList{"سند صرف", "المبلغ المدفوع:"};
        // Again the type decides: a positive 40 would otherwise print as money received.
        QTest::newRow("settlement discount")
            << "discount" << 40.0 << QStringList{"تسوية حساب", "للعميل", kCustomer, "قيمة الخصم:", "40 ج.م"}
            << QStringList{"سند قبض", "المبلغ المستلم:"};
    }
    void kindAndLabels()
    {
        QFETCH(QString, type);
        QFETCH(double, amount);
        QFETCH(QStringList, inOrder);
        QFETCH(QStringList, absent);
        // The title starts with the customer's name, so the statement has to be cut to "دفعة"
        // while the name fills the person row.
        const Printed v = voucher(entry(kCustomer + QStringLiteral(" - دفعة"), amount, type));
        QCOMPARE(pdftest::pageSizes(v.pdf).size(), 1);
        PDF_VERIFY_IN_ORDER(v.text, printed(inOrder));
        for (const QString& a : absent)
            QVERIFY2(!has(v.text, a), qPrintable(a + QStringLiteral(" in\n") + v.text));
    }

    // ---- the statement row, the category and the notes ------------------------------------------------
    void statementRowFallbacks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("withPerson");
        QTest::addColumn<QString>("statement");
        // A title equal to the name leaves an empty statement, and a fixed text takes its place,
        // chosen by the sign: one for 100 coming in, another for -100 going out.
        QTest::newRow("title is the name: collection") << kCustomer << 100.0 << true << QStringLiteral("تحصيل رصيد");
        QTest::newRow("title is the name: settlement") << kCustomer << -100.0 << true << QStringLiteral("سداد حساب");
        QTest::newRow("no person: the title as stored")
            << QStringLiteral("إيداع") << 100.0 << false << QStringLiteral("إيداع");
    }
    void statementRowFallbacks()
    {
        QFETCH(QString, title);
        QFETCH(double, amount);
        QFETCH(bool, withPerson);
        QFETCH(QString, statement);
        // Person and balance are given or left out together, so the row without a person can check
        // that both of their lines are missing.
        const Printed v = voucher(entry(title, amount), withPerson ? std::optional(kCustomer) : std::nullopt,
                                  withPerson ? std::optional(10.0) : std::nullopt);
        PDF_VERIFY_IN_ORDER(v.text, printed({QStringLiteral("البيان"), statement}));
        if (!withPerson) {
            // Neither the person row nor the balance row.
            for (const QString& line : v.text.split(QLatin1Char('\n')))
                QVERIFY2(!line.startsWith(QStringLiteral("من ")) && !line.startsWith(QStringLiteral("إلى ")),
                         qPrintable(v.text));
            // Covers the balance labels of customer and supplier alike, so neither may appear
            // whatever the sign of the amount.
            QVERIFY(!has(v.text, QStringLiteral("المتبقية")) && !has(v.text, QStringLiteral("المتبقي للمورد")));
        }
    }

    // The category gets a row only if it adds to the statement. "مصروف: كهرباء" is cut to
    // "كهرباء", so a category of the same name would say it twice.
    void categoryRowOnlyWhenItSaysMore_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("shown");
        QTest::newRow("expense titled like its category")
            << QStringLiteral("مصروف: كهرباء") << QStringLiteral("كهرباء") << false;
        QTest::newRow("another category") << QStringLiteral("مصروف: فاتورة مارس") << QStringLiteral("كهرباء") << true;
        // Two spaces count as no category, although the optional passed to voucher does hold a
        // value.
        QTest::newRow("blank category") << QStringLiteral("مصروف: فاتورة مارس") << QStringLiteral("  ") << false;
    }
    void categoryRowOnlyWhenItSaysMore()
    {
        QFETCH(QString, title);
        QFETCH(QString, category);
        QFETCH(bool, shown);
        const Printed v = voucher(entry(title, -300, QStringLiteral("expense")), std::nullopt, std::nullopt, category);
        QCOMPARE(has(v.text, QStringLiteral("التصنيف")), shown);
        if (shown)
            PDF_VERIFY_IN_ORDER(v.text, printed({QStringLiteral("التصنيف"), category, QStringLiteral("البيان")}));
        // section from field 1 gives everything after the first colon, the same cut
        // voucherStatement makes behind a short lead word: "مصروف: فاتورة مارس" becomes "فاتورة
        // مارس". The statement is expected whether or not the category is shown.
        PDF_VERIFY_IN_ORDER(v.text, printed({QStringLiteral("البيان"), title.section(QLatin1Char(':'), 1).trimmed()}));
    }

    // Notes that already stand in the statement are not printed again. Both hidden texts, "دفعة
    // أولى" and "أولى", occur in the title that notesOnlyWhenNotRepeated gives to its voucher.
    void notesOnlyWhenNotRepeated_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("shown");
        QTest::newRow("other notes") << QStringLiteral("نقدا بالمحل") << true;
        QTest::newRow("equal to the statement") << QStringLiteral("دفعة أولى") << false;
        QTest::newRow("contained in the statement") << QStringLiteral("أولى") << false;
        // Reaches the voucher as an optional holding an empty string, not as std::nullopt.
        QTest::newRow("empty") << QString() << false;
    }
    void notesOnlyWhenNotRepeated()
    {
        QFETCH(QString, notes);
        QFETCH(bool, shown);
        const Printed v = voucher(entry(QStringLiteral("قبض - دفعة أولى"), 100, QStringLiteral("payment"), notes),
                                  std::nullopt, std::nullopt);
        QCOMPARE(has(v.text, QStringLiteral("ملاحظات")), shown);
        if (shown)
            PDF_VERIFY_IN_ORDER(v.text, printed({QStringLiteral("البيان"), QStringLiteral("ملاحظات"), notes}));
    }

    // ---- page and shop ----------------------------------------------------------------------------------
    void rollWidth_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("width");
        // Widths are in points, 72 to the inch: 80 / 25.4 x 72 = 226.77 and 58 / 25.4 x 72 =
        // 164.41.
        QTest::newRow("80") << 80 << 226.77;
        QTest::newRow("58") << 58 << 164.41;
        // 57 mm would be 161.57 points. Expecting 164.41 shows the fallback to the 58 mm roll, as
        // the gap is far wider than the tolerance of 0.5.
        QTest::newRow("any other") << 57 << 164.41;
    }
    void rollWidth()
    {
        QFETCH(int, paper);
        QFETCH(double, width);
        const Printed v = voucher(entry(QStringLiteral("قبض"), 10), kCustomer, 0.0, std::nullopt, paper);
        const QList<QSizeF> pages = pdftest::pageSizes(v.pdf);
        // The voucher must not spill onto a second page, and first() below needs a page to exist.
        QCOMPARE(pages.size(), 1);
        QVERIFY(qAbs(pages.first().width() - width) <= 0.5);
        // The shop name is 16 points on 80 mm and 12 on the narrow roll.
        const auto name = pdftest::findWord(pdftest::words(v.pdf), QStringLiteral("01001234567"));
        // An 80 mm voucher with the same title and amount is the measure. The phone number is
        // compared because it is one unbroken run of digits.
        const auto wide = pdftest::findWord(pdftest::words(voucher(entry(QStringLiteral("قبض"), 10)).pdf),
                                            QStringLiteral("01001234567"));
        // Both words must have been found before their boxes are read.
        QVERIFY(name && wide);
        // Box height follows the font size, so the ratio shows the scaling without fixing the
        // font's own measures: 1.0 on 80 mm, about 0.8 on other widths.
        QVERIFY(qAbs(name->box.height() / wide->box.height() - (paper == 80 ? 1.0 : 0.8)) < 0.05);
    }

    // The first voucher lacks the phone key and has a blank shop name, so both ways of having no
    // value are covered. The second has a footer of its own.
    void shopFallbacksAndFooter()
    {
        // No phone: "---" alone under the name; an empty name prints "---".
        const Printed bare = voucher(entry(QStringLiteral("قبض"), 10), kCustomer, 0.0, std::nullopt, 80,
                                     {{QStringLiteral("phone"), QVariant()}, {QStringLiteral("shop_name"), QString()}});
        // Split so that the two lines of dashes can be checked by position; a search in the whole
        // text could not tell one from two.
        const QStringList lines = bare.text.split(QLatin1Char('\n'));
        QVERIFY2(lines.size() > 2 && pdftest::squash(lines.at(0)) == QStringLiteral("---")
                     && pdftest::squash(lines.at(1)) == QStringLiteral("---"),
                 qPrintable(bare.text));
        // A footer of three lines with an empty middle one prints two, in place of the program's name.
        const Printed withFooter =
            voucher(entry(QStringLiteral("قبض"), 10), kCustomer, 0.0, std::nullopt, 80,
                    {{QStringLiteral("thermal_footer"), QStringLiteral(" أهلا بكم \n\n نراكم قريبا")}});
        PDF_VERIFY_IN_ORDER(
            withFooter.text,
            printed({QStringLiteral("شكراً لتعاملكم معنا"), QStringLiteral("أهلا بكم"), QStringLiteral("نراكم قريبا")}));
        // The program's name, which kindAndLabels expects at the end by default, must not be
        // printed beside the shop's own footer.
        QVERIFY(!has(withFooter.text, QStringLiteral("Mervato")));
    }

    // Compares the whole text with a stored one for each roll width, which also catches changes
    // the other tests do not look for, such as an extra row. A deliberate change of wording or
    // layout needs both stored texts updated.
    void voucherAsAWhole_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<QString>("golden");
        QTest::newRow("80") << 80 << QStringLiteral("documents/thermal_voucher_80mm.txt");
        QTest::newRow("58") << 58 << QStringLiteral("documents/thermal_voucher_58mm.txt");
    }
    void voucherAsAWhole()
    {
        QFETCH(int, paper);
        QFETCH(QString, golden);
        // Person, balance and notes are all present and the amount has a fraction, so these rows
        // appear together; only the category is left out.
        const Printed v = voucher(entry(QStringLiteral("قبض - دفعة شهر مايو"), 1250.5, QStringLiteral("payment"),
                                        QStringLiteral("حوالة بنكية")),
                                  kCustomer, 3400.0, std::nullopt, paper);
        // The local variable golden does not hide the namespace: a name before :: is looked up
        // among namespaces and types only.
        GOLDEN_COMPARE(golden::documentText(v.pdf), golden);
    }
};

// The moc output has to be included here because the Q_OBJECT class is declared in a .cpp file and
// not in a header.
MERVATO_TEST_MAIN(TestPdfVouchers)
#include "tst_pdf_vouchers.moc"
