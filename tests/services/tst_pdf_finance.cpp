// The finance documents read back from the PDF: the vault report (period
// subtitle, the third figure's label, kind by sign, pages), the expenses
// report (count and total), the A5 voucher of one movement (texts by type
// and sign, the statement cut from the title, notes once, the remaining
// balance) and the A5 voucher of one expense.
#include "pdf_test_helpers.h"
#include "services/documents/pdf/pdf_finance.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

using namespace mervato;

namespace {

const QString kShop = QStringLiteral("متجر الأمانة");
const QString kSupplier = QStringLiteral("شركة النور");

// Each test sets these options on its PdfService before it generates, so the currency sign, the
// clock and the shop name are the same in every run. kShop comes back as the first text expected
// on the movement voucher.
pdf::DocumentOptions options()
{
    pdf::DocumentOptions o;
    o.currencySymbol = QStringLiteral("ج.م");
    o.use24HourClock = true;
    o.companyProfile = {{QStringLiteral("shop_name"), kShop},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QStringLiteral("01001234567")},
                        {QStringLiteral("logo_path"), QString()}};
    return o;
}

// Every date falls in March 2025, so day must stay within 1 to 31; at(12) is 2025-03-12 10:00 and
// prints as 2025-03-12 in the reports.
QDateTime at(int day, int hour = 10)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0));
}

// The amount is signed: minus for money out, plus or zero for money in. Without the last argument
// notes stays nullopt, which is not the same as notes holding an empty text.
VaultTransactionModel entry(qint64 id, const QString& title, double amount, const QString& type, QDateTime date,
                            std::optional<QString> notes = std::nullopt)
{
    VaultTransactionModel e;
    e.id = id;
    e.title = title;
    e.amount = amount;
    e.type = type;
    e.date = date;
    e.notes = notes;
    return e;
}

// Both forms of one document: the bytes serve the page size checks, the extracted text serves the
// searches, so the text is pulled out of a PDF only once.
struct Printed {
    QByteArray pdf;
    QString text;
};

// A failed document ends the whole program through qFatal. QVERIFY is no use here: it leaves with
// a bare return, which a function that gives back a value cannot do.
Printed read(const PdfResult& r)
{
    if (!r.ok())
        qFatal("document: %s", qPrintable(r.error));
    return {r.bytes, pdftest::text(r.bytes)};
}

// The needle goes through pdf::fixArabic first, so the tests can spell Arabic plainly. The checks
// for absent text need this as much as the others: a needle in the wrong form would be missing for
// the wrong reason.
bool has(const QString& text, const QString& needle)
{
    return pdftest::has(text, pdf::fixArabic(needle));
}

// The same treatment as in has(), for a whole list; the order of the needles is kept because the
// search depends on it.
QStringList fixed(const QStringList& needles)
{
    QStringList out;
    for (const QString& n : needles)
        out << pdf::fixArabic(n);
    return out;
}

// This has to be a macro: QVERIFY2 must return from the test itself and report the caller's line.
// The do/while makes it one statement, so it can be the unbraced body of an if. Callers put
// parentheses around their QStringList, since the commas inside its braces would otherwise split
// it into several macro arguments.
#define VERIFY_IN_ORDER(text, needles)                                                                                 \
    do {                                                                                                               \
        QString why;                                                                                                   \
        QVERIFY2(pdftest::inOrder(text, fixed(needles), &why), qPrintable(why));                                       \
    } while (false)

// Sizes are in points and may differ by less than one on each side. Width is compared with width,
// so a page turned on its side does not pass.
bool sameSize(QSizeF a, QSizeF b)
{
    return std::abs(a.width() - b.width()) < 1 && std::abs(a.height() - b.height()) < 1;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table, and the
// slot of the same name then runs once for each row, reading its columns with QFETCH by the exact
// name and type given there.
class TestPdfFinance : public QObject {
    Q_OBJECT

private slots:
    // Runs before all the tests, and a failure here keeps Qt Test from running them. A machine
    // without pdftotext on its path therefore shows one clear failure in place of many puzzling
    // ones.
    void initTestCase() { QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()); }

    // ---- vault report ------------------------------------------------------------------------
    void vaultReport_data()
    {
        QTest::addColumn<bool>("bothEnds");
        QTest::addColumn<bool>("filtered");
        QTest::addColumn<QString>("thirdLabel");
        // In this row the report has a start and an end; the next row has the start alone.
        QTest::newRow("a period: the net") << true << true << "صافي الفترة";
        QTest::newRow("all time: the balance") << false << false << "الرصيد الإجمالي";
    }
    void vaultReport()
    {
        QFETCH(bool, bothEnds);
        QFETCH(bool, filtered);
        QFETCH(QString, thirdLabel);
        PdfService service;
        service.setDocumentOptions(options());
        // The zero amount is the edge case of the kind column: it is expected as income, like the
        // sale, and only the amount below zero as an expense.
        const QList<VaultTransactionModel> entries{
            entry(3, QStringLiteral("عملية بيع #15"), 1250.5, QStringLiteral("sale"), at(12)),
            entry(2, QStringLiteral("مصروف: كهرباء"), -250, QStringLiteral("expense"), at(11)),
            entry(1, QStringLiteral("تسوية"), 0, QStringLiteral("deposit"), at(10)),
        };
        const std::optional<QDateTime> start = at(10);
        // The start is set in both rows, so the second one shows that a start without an end
        // prints no period line at all.
        const std::optional<QDateTime> end = bothEnds ? std::optional(at(12)) : std::nullopt;
        // The three totals are handed in, not summed from the entries; they are kept consistent by
        // hand: 1250.5 - 250 = 1000.5.
        const Printed p = read(generateVaultReport(service, start, end, filtered, entries, 1250.5, 250, 1000.5));
        // pdftotext closes each page with a form feed, so exactly one means a single page.
        QCOMPARE(p.text.count(QLatin1Char('\f')), 1);
        QVERIFY(sameSize(pdftest::pageSizes(p.pdf).first(), QSizeF(595.28, 841.89)));
        VERIFY_IN_ORDER(p.text, (QStringList{"تقرير العمليات المالية", "إجمالي العمليات", "3"}));
        QCOMPARE(has(p.text, QStringLiteral("الفترة من")), bothEnds);
        if (bothEnds)
            VERIFY_IN_ORDER(p.text, (QStringList{"الفترة من", "2025-03-10", "إلى", "2025-03-12"}));
        VERIFY_IN_ORDER(p.text,
                        (QStringList{"إجمالي الدخل", "إجمالي المصروفات", thirdLabel, "1,250.5", "250", "1,000.5"}));
        // The two labels exclude each other: the one that belongs to the other row of the table
        // must not appear.
        QVERIFY(!has(p.text, bothEnds ? QStringLiteral("الرصيد الإجمالي") : QStringLiteral("صافي الفترة")));
        // One row per movement, in order; the kind by the sign alone, the
        // amount without its sign.
        VERIFY_IN_ORDER(
            p.text,
            (QStringList{"المبلغ", "النوع", "البيان", "التاريخ", "1,250.5", "دخل", "عملية بيع #15", "2025-03-12", "250",
                         "مصروف", "كهرباء", "2025-03-11", "0", "دخل", "تسوية", "2025-03-10"}));
        // The digits 250 also stand inside -250, so finding them in the row above does not prove
        // that the sign is gone. This does.
        QVERIFY(!has(p.text, QStringLiteral("-250")));
    }

    void vaultReportRunsOverPagesWithItsHeader()
    {
        PdfService service;
        service.setDocumentOptions(options());
        QList<VaultTransactionModel> entries;
        // 120 movements of 10 each give the 1200 passed as income and balance. The number in each
        // title tells the rows apart.
        for (int i = 0; i < 120; ++i)
            entries << entry(i + 1, QStringLiteral("حركة %1 نقدية").arg(i + 1), 10, QStringLiteral("sale"), at(1));
        const Printed p = read(generateVaultReport(service, std::nullopt, std::nullopt, false, entries, 1200, 0, 1200));
        // The form feed after the last page would leave an empty piece at the end; counted as a
        // page, it would fail the header check below.
        const QStringList pages = p.text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        // Three pages guarantee one that is neither first nor last, so the repeated column header
        // is also checked in the middle of the table.
        QVERIFY(pages.size() >= 3);
        for (const QString& page : pages)
            QVERIFY(has(page, QStringLiteral("البيان")));
        // The rows go on in order: the last one on the last page only.
        QVERIFY(!has(pages.first(), QStringLiteral("حركة 120 نقدية")));
        QVERIFY(has(pages.last(), QStringLiteral("حركة 120 نقدية")));
    }

    void emptyVaultReportHasHeaderRowOnly()
    {
        PdfService service;
        service.setDocumentOptions(options());
        // No entries and zero totals are valid input: read() would end the run if the generator
        // returned an error here.
        const Printed p = read(generateVaultReport(service, std::nullopt, std::nullopt, false, {}, 0, 0, 0));
        VERIFY_IN_ORDER(p.text, (QStringList{"إجمالي العمليات", "0", "المبلغ", "النوع", "البيان", "التاريخ"}));
    }

    // ---- expenses report ------------------------------------------------------------------------
    void expensesReport()
    {
        PdfService service;
        service.setDocumentOptions(options());
        // Designated initialisers must follow the order in which ExpenseModel declares its fields;
        // a field left out keeps its default.
        const QList<ExpenseModel> expenses{
            {.id = 2,
             .title = QStringLiteral("فاتورة كهرباء"),
             .amount = 100,
             .date = at(5),
             .category = QStringLiteral("كهرباء")},
            {.id = 1,
             .title = QStringLiteral("أوراق"),
             .amount = 50.5,
             .date = at(3),
             .category = QStringLiteral("طباعة")},
        };
        const QString subtitle = QStringLiteral("مصروفات شهر مارس 2025");
        const Printed p = read(generateExpensesReport(service, expenses, subtitle));
        QVERIFY(sameSize(pdftest::pageSizes(p.pdf).first(), QSizeF(595.28, 841.89)));
        VERIFY_IN_ORDER(p.text, (QStringList{"تقرير المصروفات", "إجمالي العدد", "2", "تاريخ الطباعة"}));
        QVERIFY(has(p.text, subtitle));
        // No total is passed to this generator, unlike the vault report, so the sum has to come
        // from the list itself: 100 + 50.5 = 150.5.
        VERIFY_IN_ORDER(p.text, (QStringList{"إجمالي المصروفات", "150.5"}));
        // The rows are expected in the order of the list, 5 March before 3 March, each one read as
        // amount, category, title, date.
        VERIFY_IN_ORDER(p.text,
                        (QStringList{"المبلغ", "الفئة", "البيان", "التاريخ", "100", "كهرباء", "فاتورة كهرباء",
                                     "2025-03-05", "50.5", "طباعة", "أوراق", "2025-03-03"}));
    }

    // ---- A5 voucher of one movement -------------------------------------------------------------------
    void transactionVoucher_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("title");
        // Person and balance are QVariant so that a row can leave them out: an empty QVariant()
        // becomes nullopt in the test, while a balance of 0.0 stays a value.
        QTest::addColumn<QVariant>("person");
        QTest::addColumn<QVariant>("balance");
        QTest::addColumn<QStringList>("inOrder");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("manual income, no person")
            << "add_cash" << 500.0 << "رأس مال إضافي" << QVariant() << QVariant()
            << QStringList{"سند قبض", "نوع العملية", "قبض", "البيان:", "رأس مال إضافي", "المبلغ المستلم", "500"}
            << QStringList{"الاسم:", "المديونية المتبقية"};
        // With no person there is nothing to cut, so the title keeps its lead, and the supplier
        // line must be missing.
        QTest::newRow("expense entry, no person: title as it is")
            << "expense" << -120.0 << "مصروف: كهرباء" << QVariant() << QVariant()
            << QStringList{"سند صرف", "نوع العملية", "مصروف", "اسم المصروف:", "مصروف: كهرباء", "المبلغ المدفوع", "120"}
            << QStringList{"المورد:"};
        // Only the part after the name survives: the lead word, the supplier and the dash go, and
        // the bank transfer text is left. The amount of -300 is expected as 300, but the balance
        // of -120 keeps its sign.
        QTest::newRow("supplier payment: name and lead cut, balance")
            << "payment" << -300.0 << "دفعة: " + kSupplier + " - تحويل بنكي" << QVariant(kSupplier) << QVariant(-120.0)
            << QStringList{"سند صرف",      "صرف إلى",    kSupplier,        "المورد:", kSupplier,
                           "اسم المصروف:", "تحويل بنكي", "المبلغ المدفوع", "300",     "الرصيد المتبقي للمورد:",
                           "-120"}
            << QStringList{"سداد حساب"};
        // The same type as the row above with a plus sign gives a receipt in place of a payment
        // voucher. The title is nothing but the name, so cutting it leaves no text and a standard
        // statement takes its place. The balance of zero must still be printed.
        QTest::newRow("customer payment: name alone falls back")
            << "payment" << 200.0 << kSupplier << QVariant(kSupplier) << QVariant(0.0)
            << QStringList{"سند قبض",    "مستلم من",       "الاسم:", "البيان:",
                           "تحصيل رصيد", "المبلغ المستلم", "200",    "المديونية المتبقية:",
                           "0"}
            << QStringList{};
        // The minus sign picks the supplier's labels, while the discount type decides the heading
        // and the label of the amount.
        QTest::newRow("supplier discount")
            << "discount" << -40.0 << "خصم تسوية" << QVariant(kSupplier) << QVariant()
            << QStringList{"تسوية حساب",   "العميل",    kSupplier,    "المورد:", kSupplier,
                           "اسم المصروف:", "خصم تسوية", "قيمة الخصم", "40"}
            << QStringList{};
        QTest::newRow("debt increase") << "debt_increase" << 75.0 << "دين" << QVariant(kSupplier) << QVariant()
                                       << QStringList{"تسجيل مديونية", "العميل",     "الاسم:", "البيان:",
                                                      "دين",           "قيمة الدين", "75"}
                                       << QStringList{};
    }
    void transactionVoucher()
    {
        QFETCH(QString, type);
        QFETCH(double, amount);
        QFETCH(QString, title);
        QFETCH(QVariant, person);
        QFETCH(QVariant, balance);
        QFETCH(QStringList, inOrder);
        QFETCH(QStringList, absent);
        PdfService service;
        service.setDocumentOptions(options());
        // isValid() asks whether a value was given, not whether it is zero, so the customer row
        // with 0.0 still passes a balance on.
        const std::optional<QString> name = person.isValid() ? std::optional(person.toString()) : std::nullopt;
        const std::optional<double> left = balance.isValid() ? std::optional(balance.toDouble()) : std::nullopt;
        const Printed p =
            read(generateTransactionReceipt(service, entry(57, title, amount, type, at(8, 14)), name, left));
        QCOMPARE(p.text.count(QLatin1Char('\f')), 1);
        QVERIFY(sameSize(pdftest::pageSizes(p.pdf).first(), QSizeF(419.53, 595.28)));
        // The head of the voucher is the same for every row and is checked on its own; the row's
        // list is then a separate search over the whole text.
        VERIFY_IN_ORDER(p.text, (QStringList{kShop, "رقم: 57", "تاريخ السند"}));
        VERIFY_IN_ORDER(p.text, inOrder);
        for (const QString& a : absent)
            QVERIFY2(!has(p.text, a), qPrintable(a));
    }

    void notesPrintOnceAndOnlyWhenNew_data()
    {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("printed");
        // The title is fixed in the test below, and the notes vary against it: different, equal, a
        // part of it, and empty. Only the first adds anything to the voucher.
        QTest::newRow("new notes") << "دفعة مقدمة" << true;
        QTest::newRow("same as the title") << "إيداع نقدي" << false;
        QTest::newRow("inside the title") << "نقدي" << false;
        QTest::newRow("empty") << "" << false;
    }
    void notesPrintOnceAndOnlyWhenNew()
    {
        QFETCH(QString, notes);
        QFETCH(bool, printed);
        PdfService service;
        service.setDocumentOptions(options());
        const Printed p = read(generateTransactionReceipt(
            service, entry(9, QStringLiteral("إيداع نقدي"), 100, QStringLiteral("add_cash"), at(2), notes),
            std::nullopt, std::nullopt));
        // The label is looked for, not the notes: notes that repeat the title are on the page
        // anyway, as part of the title.
        QCOMPARE(has(p.text, QStringLiteral("ملاحظات")), printed);
        if (printed)
            VERIFY_IN_ORDER(p.text, (QStringList{"ملاحظات:", notes}));
    }

    // ---- A5 voucher of one expense ------------------------------------------------------------------
    void expenseVoucher_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("categoryRow");
        QTest::newRow("its own category") << "فاتورة كهرباء"
                                          << "كهرباء" << true;
        // The spaces around the category are deliberate: it equals the title only once trimmed,
        // and then the category row is dropped.
        QTest::newRow("title equals category") << "إيجار"
                                               << " إيجار " << false;
    }
    void expenseVoucher()
    {
        QFETCH(QString, title);
        QFETCH(QString, category);
        QFETCH(bool, categoryRow);
        PdfService service;
        service.setDocumentOptions(options());
        const Printed p = read(generateExpenseReceipt(
            service, {.id = 31, .title = title, .amount = 1500.75, .date = at(20, 9), .category = category}));
        QVERIFY(sameSize(pdftest::pageSizes(p.pdf).first(), QSizeF(419.53, 595.28)));
        VERIFY_IN_ORDER(p.text, (QStringList{"سند صرف مصروف", "رقم: 31", "نوع العملية", "مصروف"}));
        QCOMPARE(has(p.text, QStringLiteral("الفئة:")), categoryRow);
        if (categoryRow)
            VERIFY_IN_ORDER(p.text, (QStringList{"الفئة:", category.trimmed(), "اسم المصروف:", title}));
        // Holds for both rows of the table: dropping the category must not take the title with it.
        // 1500.75 is printed with a thousands separator and both decimals.
        VERIFY_IN_ORDER(p.text, (QStringList{"اسم المصروف:", title, "المبلغ المدفوع", "1,500.75"}));
    }
};

// The moc file included below carries the meta-object code of a Q_OBJECT class declared in a .cpp;
// without it the program does not link.
MERVATO_TEST_MAIN(TestPdfFinance)
#include "tst_pdf_finance.moc"
