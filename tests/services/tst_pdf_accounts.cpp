// The account documents read back from the PDF: the customer and supplier
// statements (totals, running balance, summary order, period heading, items
// summary), the detailed reports of picked invoices and the balances report,
// with their preview titles and their pages.
#include "golden.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_accounts.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

using namespace mervato;
using pdf::AccountKind;

namespace {

// Print time handed to the document builders in the golden tests. With a fixed moment the recorded
// text can't change with the clock; changing it means recording the golden files again if the time
// is printed.
const QDateTime kNow(QDate(2024, 6, 30), QTime(18, 45));

// Settings shared by every document in these tests. The expected texts rest on them: amounts end
// in this currency symbol ("500 ج.م"), and the 24-hour clock makes an invoice of 9:05 print as
// "09:05". The logo path is empty.
pdf::DocumentOptions options()
{
    pdf::DocumentOptions o;
    o.currencySymbol = QStringLiteral("ج.م");
    o.use24HourClock = true;
    o.companyProfile = {{QStringLiteral("shop_name"), QStringLiteral("متجر الأمانة")},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QStringLiteral("01001234567")},
                        {QStringLiteral("logo_path"), QString()}};
    return o;
}

// Every person gets the same id, so tests tell people apart by name. Leaving out the phone gives
// "0123"; passing QString() is how a test asks for a person without one. The balance matters to
// the balances report, while the statements start from the opening balance in their own input.
PersonModel person(const QString& name, const QString& type, double balance = 0, QString phone = QStringLiteral("0123"))
{
    PersonModel p;
    p.id = 4;
    p.name = name;
    p.type = type;
    p.phone = phone;
    p.balance = balance;
    return p;
}

// Builds one statement line at 10:00 on a day of May 2024, so the day must be 1 to 31. The type
// follows the debit: above zero it is an invoice, otherwise a payment. That also holds for a
// supplier's line with a credit of 300, which is still typed as a payment.
StatementItemModel line(int day, const QString& description, double debit, double credit)
{
    StatementItemModel l;
    l.date = QDateTime(QDate(2024, 5, day), QTime(10, 0));
    l.description = description;
    l.type = debit > 0 ? QStringLiteral("فاتورة") : QStringLiteral("دفعة");
    l.debit = debit;
    l.credit = credit;
    return l;
}

// What one generated document leaves to check: the raw bytes for counting pages, the text
// extracted from them, and the title its preview was announced with.
struct Printed {
    QByteArray pdf;
    QString text;
    QString title;
};

// Renders through the generator and catches the preview's title.
template <class Generate>
Printed printed(Generate generate)
{
    // A new service for each document, so no options or connections carry over from one call to
    // the next.
    PdfService service;
    service.setDocumentOptions(options());
    QString title;
    // The connection has no receiver object, so it is direct: the lambda runs inside the emit,
    // while generate() is still at work and the local title is alive. That is why the title can be
    // read right after the call without an event loop.
    QObject::connect(&service, &PdfService::previewRequested,
                     [&title](QObject* preview) { title = qobject_cast<PdfPreviewController*>(preview)->title(); });
    // A failed document ends the whole run through qFatal. QVERIFY can't be used here, because it
    // leaves the function with a bare return and this one has to return a value.
    const PdfResult r = generate(service);
    if (!r.ok())
        qFatal("document: %s", qPrintable(r.error));
    return {r.bytes, pdftest::text(r.bytes), title};
}

// A document laid out at a fixed time, for golden files.
QByteArray fixedTime(const pdf::Document& doc)
{
    // Renders a finished Document through the static call, so no service object and no preview
    // take part. The caller decides the print time when it builds the document.
    const PdfResult r = PdfService::render(doc);
    if (!r.ok())
        qFatal("document: %s", qPrintable(r.error));
    return r.bytes;
}

pdf::DocumentContext context()
{
    // One static service serves every call and outlives the contexts handed out, which are
    // returned by value. The options are set again each time before the context is prepared, as
    // the context is made from the service's state at that moment. The result is dereferenced
    // directly, so prepareContext must have produced a context.
    static PdfService service;
    service.setDocumentOptions(options());
    return *service.prepareContext(false, nullptr);
}

// Puts expected texts through the same Arabic cleaning as the printed ones, keeping their number
// and order. A raw needle could differ from the page in its characters although it reads the same.
QStringList cleaned(const QStringList& needles)
{
    QStringList out;
    for (const QString& n : needles)
        out << pdf::fixArabic(n);
    return out;
}

} // namespace

// Checks the account documents at three depths. The figures and the period heading are tested as
// plain functions; most tests generate a PDF through the service and look for texts in reading
// order; the "AsAWhole" tests build a document at a fixed time and compare its full text with a
// golden file. A change of layout or wording therefore usually shows up in the last two groups
// together.
class TestPdfAccounts : public QObject {
    Q_OBJECT

private slots:
    // ---- statements ----------------------------------------------------------------------------------
    void statementFigures_data()
    {
        // The account kind travels as int, which Qt Test can store without registering the enum,
        // and the test casts it back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("opening");
        QTest::addColumn<QList<double>>("debits");
        QTest::addColumn<QList<double>>("credits");
        QTest::addColumn<QList<double>>("running");
        QTest::addColumn<double>("final");
        // A customer's debit raises the balance and a credit lowers it: 500 + 300 = 800, then 800
        // - 200 = 600.
        QTest::newRow("customer") << int(AccountKind::Customer) << 500.0 << QList<double>{300, 0}
                                  << QList<double>{0, 200} << QList<double>{800, 600} << 600.0;
        // For a supplier the signs turn round: the credit of 300 raises 500 to 800 and the debit
        // of 200 lowers it to 600. The running figures match the customer's row although the
        // columns are swapped.
        QTest::newRow("supplier") << int(AccountKind::Supplier) << 500.0 << QList<double>{0, 200}
                                  << QList<double>{300, 0} << QList<double>{800, 600} << 600.0;
        // A balance may go below zero and keeps its sign: 0 - 50 = -50.
        QTest::newRow("customer in credit") << int(AccountKind::Customer) << 0.0 << QList<double>{0}
                                            << QList<double>{50} << QList<double>{-50} << -50.0;
        // Without lines there are no running balances, and the final balance is the opening one.
        QTest::newRow("no lines") << int(AccountKind::Customer) << 75.0 << QList<double>{} << QList<double>{}
                                  << QList<double>{} << 75.0;
    }
    void statementFigures()
    {
        QFETCH(int, kind);
        QFETCH(double, opening);
        QFETCH(QList<double>, debits);
        QFETCH(QList<double>, credits);
        QFETCH(QList<double>, running);
        QFETCH(double, final);
        QList<StatementItemModel> lines;
        // Debits and credits are paired by index, so a data row needs lists of equal length. Line
        // i falls on day i + 1.
        for (qsizetype i = 0; i < debits.size(); ++i)
            lines.append(line(int(i) + 1, QStringLiteral("سطر"), debits.at(i), credits.at(i)));
        const pdf::StatementFigures f = pdf::statementFigures(AccountKind(kind), opening, lines);
        QCOMPARE(f.running, running);
        QCOMPARE(f.finalBalance, final);
    }

    void statementPrintsSummaryLinesAndRunningBalance_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("inOrder");
        QTest::addColumn<QString>("previewTitle");
        // The opening 500 plus 300 debit less 200 credit gives 600. The summary's four labels come
        // out before its four amounts, because the text is extracted row by row. In the table each
        // line starts with its running balance, so 800 precedes the line that led to it.
        QTest::newRow("customer") << int(AccountKind::Customer)
                                  << QStringList{"كشف حساب عميل", "الفترة من: 2024-05-01 إلى: 2024-05-31",
                                                 "العميل:", "أحمد كامل",
                                                 // summary right to left
                                                 "رصيد سابق", "إجمالي عليه", "إجمالي له", "رصيد نهائي", "500 ج.م",
                                                 "300 ج.م", "200 ج.م", "600 ج.م",
                                                 // the head row, read from the right
                                                 "الرصيد", "البيان", "عليه (مدين)", "له (دائن)", "التاريخ", "800",
                                                 "فاتورة مبيعات 7", "300", "0", "2024-05-01", "600", "قبض", "0", "200",
                                                 "2024-05-02"}
                                  << "كشف حساب عميل - أحمد كامل";
        // The same two lines read as a supplier's account: 500 - 300 + 200 = 400. The two totals
        // also change places, credit (200) before debit (300), so the order of the needles matters
        // as much as their values.
        QTest::newRow("supplier") << int(AccountKind::Supplier)
                                  << QStringList{"كشف حساب مورد", "المورد:",     "أحمد كامل",  "رصيد سابق",
                                                 "إجمالي له",     "إجمالي عليه", "رصيد نهائي", "500 ج.م",
                                                 "200 ج.م",       "300 ج.م",     "400 ج.م"}
                                  << "كشف حساب مورد - أحمد كامل";
    }
    void statementPrintsSummaryLinesAndRunningBalance()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, inOrder);
        QFETCH(QString, previewTitle);
        pdf::StatementInput in;
        // The person is typed "customer" for both rows, yet the supplier row expects supplier
        // labels. The wording follows the generator called, not the person's type.
        in.person = person(QStringLiteral("أحمد كامل"), QStringLiteral("customer"));
        in.start = QDate(2024, 5, 1);
        in.end = QDate(2024, 5, 31);
        in.openingBalance = 500;
        in.lines = {line(1, QStringLiteral("فاتورة مبيعات 7"), 300, 0), line(2, QStringLiteral("قبض"), 0, 200)};
        // Each kind has its own generator, so the row's kind selects the function as well as the
        // expected text.
        const Printed p = printed([&](PdfService& s) {
            return AccountKind(kind) == AccountKind::Customer ? generateCustomerStatement(s, in)
                                                              : generateSupplierStatement(s, in);
        });
        PDF_VERIFY_IN_ORDER(p.text, cleaned(inOrder));
        QCOMPARE(p.title, previewTitle);
        QCOMPARE(pdftest::pageSizes(p.pdf).size(), 1);
    }

    void periodHeading_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("heading");
        // The period is printed when both dates are known. With one or both missing, the heading
        // falls back to that of a full statement, even if the other date is given.
        QTest::newRow("both") << QDate(2024, 1, 2) << QDate(2024, 2, 3) << "الفترة من: 2024-01-02 إلى: 2024-02-03";
        QTest::newRow("start only") << QDate(2024, 1, 2) << QDate() << "كشف حساب شامل";
        QTest::newRow("end only") << QDate() << QDate(2024, 2, 3) << "كشف حساب شامل";
        QTest::newRow("neither") << QDate() << QDate() << "كشف حساب شامل";
    }
    void periodHeading()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, heading);
        // The function takes optional dates; an invalid QDate in a data row stands for a missing
        // one and becomes nullopt.
        const auto opt = [](const QDate& d) { return d.isValid() ? std::optional(d) : std::nullopt; };
        QCOMPARE(pdf::statementPeriodHeading(opt(start), opt(end)), heading);
    }

    void amountsAndItemsSummary()
    {
        pdf::StatementInput in;
        in.person = person(QStringLiteral("عميل"), QStringLiteral("customer"));
        // No opening balance is set, so the running balance goes 2500, then 2500 - 2512.5 = -12.5,
        // then -12.5 - 37.5 = -50. In the extracted text a line's balance precedes its amounts,
        // which is why "-12.5" is expected before "2,512.5".
        in.lines = {line(1, QStringLiteral("أ"), 2500, 0), line(2, QStringLiteral("ب"), 0, 2512.5),
                    line(3, QStringLiteral("ج"), 0, 37.5)};
        // The second item has no unit, to bring out the dash printed in its place. The quantities
        // show 2.5 with its decimal and 3 without one.
        in.items = {{QStringLiteral("أرز"), QStringLiteral("كيلو"), 2.5}, {QStringLiteral("سكر"), QString(), 3}};
        const Printed p = printed([&](PdfService& s) { return generateCustomerStatement(s, in); });
        // Grouped, no decimals for whole values, the minus sign in front.
        QStringList needles =
            cleaned({QStringLiteral("2,500"), QStringLiteral("-12.5"), QStringLiteral("2,512.5"), QStringLiteral("-50"),
                     QStringLiteral("ملخص الأصناف المشتراة"), QStringLiteral("الصنف"), QStringLiteral("الوحدة"),
                     QStringLiteral("إجمالي الكمية"), QStringLiteral("أرز"), QStringLiteral("كيلو"),
                     QStringLiteral("2.5"), QStringLiteral("سكر")});
        // The em dash of an empty unit, printed as it is.
        needles << QStringLiteral("—") << QStringLiteral("3");
        PDF_VERIFY_IN_ORDER(p.text, needles);
        // No items: neither the title nor the second table.
        in.items.clear();
        const Printed bare = printed([&](PdfService& s) { return generateCustomerStatement(s, in); });
        // The needle is the beginning that the customer's and the supplier's summary titles share,
        // so its absence rules out both.
        QVERIFY(!pdftest::has(bare.text, pdf::fixArabic(QStringLiteral("ملخص الأصناف"))));
        QVERIFY(!pdftest::has(bare.text, pdf::fixArabic(QStringLiteral("إجمالي الكمية"))));
        // The supplier's summary has its own title.
        in.items = {{QStringLiteral("أرز"), QString(), 1}};
        const Printed supplier = printed([&](PdfService& s) { return generateSupplierStatement(s, in); });
        // The customer's title is the start of this longer one, so the full text has to be
        // searched to tell the two apart.
        QVERIFY(pdftest::has(supplier.text, pdf::fixArabic(QStringLiteral("ملخص الأصناف المشتراة من المورد"))));
    }

    // Header, head row and footer on every page; the summary once.
    void longStatementRepeatsItsFrameOnEveryPage()
    {
        pdf::StatementInput in;
        in.person = person(QStringLiteral("عميل"), QStringLiteral("customer"));
        // Enough lines to fill several pages. The day runs from 1 to 28 and starts again, so each
        // date is valid in May. Even lines debit 10 and odd ones credit 10, which brings the
        // balance back to 0 after each pair.
        for (int i = 0; i < 150; ++i)
            in.lines.append(line(1 + i % 28, QStringLiteral("سطر %1").arg(i), i % 2 ? 0 : 10, i % 2 ? 10 : 0));
        const Printed p = printed([&](PdfService& s) { return generateCustomerStatement(s, in); });
        const int pages = int(pdftest::pageSizes(p.pdf).size());
        QVERIFY2(pages >= 3, qPrintable(QString::number(pages)));
        // A form feed ends each page in the extracted text, and skipping empty parts drops the
        // piece after the last one. A page without text would be dropped too, which the comparison
        // with the real page count would show.
        const QStringList pageTexts = p.text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(pageTexts.size(), pages);
        for (int i = 0; i < pages; ++i) {
            const QString& t = pageTexts.at(i);
            // No dates were set, so each page carries the full-statement heading. The footer
            // counts from 1 and needs the final page total.
            PDF_VERIFY_IN_ORDER(
                t,
                cleaned({QStringLiteral("كشف حساب عميل"), QStringLiteral("كشف حساب شامل"), QStringLiteral("البيان"),
                         QStringLiteral("التاريخ"), QStringLiteral("صفحة %1 من %2").arg(i + 1).arg(pages)}));
            // This label belongs to the summary, so it is expected on the first page and on no
            // later one.
            QCOMPARE(pdftest::has(t, pdf::fixArabic(QStringLiteral("رصيد نهائي"))), i == 0);
        }
    }

    void statementAsAWhole_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("golden");
        QTest::newRow("customer") << int(AccountKind::Customer) << QStringLiteral("documents/customer_statement.txt");
        QTest::newRow("supplier") << int(AccountKind::Supplier) << QStringLiteral("documents/supplier_statement.txt");
    }
    void statementAsAWhole()
    {
        QFETCH(int, kind);
        QFETCH(QString, golden);
        pdf::StatementInput in;
        in.person = person(QStringLiteral("أحمد كامل"), QStringLiteral("customer"), 0, QStringLiteral("01009998887"));
        in.start = QDate(2024, 5, 1);
        in.end = QDate(2024, 5, 31);
        in.openingBalance = 1250;
        // For the customer the balance goes 1250, 2050, 1750, 749.5, 794.5; for the supplier it
        // goes 1250, 450, 750, 1750.5, 1705.5. One input thus gives two quite different golden
        // files.
        in.lines = {line(3, QStringLiteral("فاتورة مبيعات INV-12"), 800, 0),
                    line(3, QStringLiteral("عملية بيع #INV-12"), 0, 300),
                    line(9, QStringLiteral("قبض - دفعة مايو"), 0, 1000.5),
                    line(20, QStringLiteral("رسوم توصيل"), 45, 0)};
        in.items = {{QStringLiteral("أرز مصري"), QStringLiteral("كيلو"), 10}, {QStringLiteral("زيت"), QString(), 2.5}};
        // The document is built directly with kNow instead of through a generator, so the text
        // depends on the input and the options and not on the time of the run.
        GOLDEN_COMPARE(
            golden::documentText(fixedTime(pdf::accountStatementDocument(context(), AccountKind(kind), in, kNow))),
            golden);
    }

    // ---- detailed invoices ---------------------------------------------------------------------------------
    void detailedInvoiceNumberAndRemaining_data()
    {
        // An invalid QVariant means that the sale's field is left unset. This is not the same as a
        // valid QVariant holding an empty string, and the number's fallback depends on the
        // difference.
        QTest::addColumn<QVariant>("invoiceNumber");
        QTest::addColumn<QVariant>("serial");
        QTest::addColumn<QString>("number");
        QTest::addColumn<double>("paid");
        QTest::addColumn<bool>("remaining");
        // Without an invoice number the serial 17 is printed, ahead of the id 55. The sale is paid
        // in full, 300 of 300, so no remaining amount appears.
        QTest::newRow("serial when no invoice number") << QVariant() << QVariant(17) << "17" << 300.0 << false;
        // An invoice number that is set but empty still wins over the serial: the fallback asks
        // whether there is a number, not whether it has text.
        QTest::newRow("empty invoice number stays empty")
            << QVariant(QString()) << QVariant(17) << "" << 300.0 << false;
        // With neither number nor serial the id 55 is used. Paying 400 of 300 leaves -100, and an
        // overpaid invoice prints no remaining amount.
        QTest::newRow("id when neither") << QVariant() << QVariant() << "55" << 400.0 << false;
        // Nothing paid of 300 leaves 300, the one row where the remaining line is expected.
        QTest::newRow("credit: remaining 300")
            << QVariant(QStringLiteral("A-1")) << QVariant(3) << "A-1" << 0.0 << true;
    }
    void detailedInvoiceNumberAndRemaining()
    {
        QFETCH(QVariant, invoiceNumber);
        QFETCH(QVariant, serial);
        QFETCH(QString, number);
        QFETCH(double, paid);
        QFETCH(bool, remaining);
        SaleModel sale;
        sale.id = 55;
        sale.date = QDateTime(QDate(2024, 5, 2), QTime(9, 5));
        // The printed total comes from the sale itself and isn't added up from its items: the
        // single item is worth 3 × 2.5 = 7.5, yet the invoice total must read 300.
        sale.total = 300;
        sale.amountPaid = paid;
        if (invoiceNumber.isValid())
            sale.invoiceNumber = invoiceNumber.toString();
        if (serial.isValid())
            sale.serialNumber = serial.toLongLong();
        SaleItemModel item;
        item.productName = QStringLiteral("شاي");
        item.quantity = 3;
        item.price = 2.5;
        const Printed p = printed([&](PdfService& s) {
            return generateCustomerDetailedInvoicesReport(s, person(QStringLiteral("عميل"), QStringLiteral("customer")),
                                                          {{sale, {item}}});
        });
        QCOMPARE(p.title, QStringLiteral("تقرير مبيعات مفصل"));
        PDF_VERIFY_IN_ORDER(
            p.text,
            cleaned({QStringLiteral("تقرير مبيعات مفصل"), QStringLiteral("عدد الفواتير المختارة: 1"),
                     QStringLiteral("فاتورة رقم: ") + number, QStringLiteral("التاريخ:"), QStringLiteral("09:05"),
                     QStringLiteral("2024-05-02"), QStringLiteral("اسم الصنف"), QStringLiteral("الكمية"),
                     QStringLiteral("السعر"), QStringLiteral("الإجمالي"), QStringLiteral("شاي"), QStringLiteral("3.0"),
                     QStringLiteral("2.5"), QStringLiteral("7.5"), QStringLiteral("إجمالي الفاتورة: 300 ج.م")}));
        // Compares presence with the expected flag, so it fails both when the line is missing and
        // when it is printed for a settled invoice.
        QCOMPARE(pdftest::has(p.text, pdf::fixArabic(QStringLiteral("المتبقي: 300 ج.م"))), remaining);
    }

    void supplierDetailedReportUsesCostAndItsLabels()
    {
        PurchaseModel purchase;
        purchase.id = 8;
        purchase.date = QDateTime(QDate(2024, 5, 2), QTime(9, 5));
        purchase.total = 1000;
        purchase.amountPaid = 400;
        PurchaseItemModel item;
        item.productName = QStringLiteral("زيت");
        item.quantity = 4;
        item.costPrice = 250;
        // A figure that occurs nowhere else in the input, so finding it in the text would mean
        // that the sale price was printed. The cost gives 4 × 250 = 1,000.
        item.salePrice = 999;
        const Printed p = printed([&](PdfService& s) {
            // The supplier's report takes the invoices first and the person second, the other way
            // round from the customer's. The purchase has no number of its own, so its id 8 is
            // printed, and 1000 - 400 leaves 600 to pay.
            return generateSupplierDetailedInvoicesReport(s, {{purchase, {item}}},
                                                          person(QStringLiteral("مورد"), QStringLiteral("supplier")));
        });
        QCOMPARE(p.title, QStringLiteral("تقرير مشتريات مفصل"));
        PDF_VERIFY_IN_ORDER(
            p.text,
            cleaned({QStringLiteral("المورد:"), QStringLiteral("فاتورة رقم: 8"), QStringLiteral("زيت"),
                     QStringLiteral("4.0"), QStringLiteral("250"), QStringLiteral("1,000"),
                     QStringLiteral("صافي الفاتورة: 1,000 ج.م"), QStringLiteral("المتبقي علينا: 600 ج.م")}));
        QVERIFY(!pdftest::has(p.text, QStringLiteral("999")));
    }

    void longInvoiceGoesOnWithItsHeadRow()
    {
        SaleModel sale;
        sale.id = 1;
        sale.total = 10;
        sale.amountPaid = 10;
        QList<SaleItemModel> lines;
        // Ninety items are more than one page holds, which forces the table to break inside a
        // single invoice.
        for (int i = 0; i < 90; ++i) {
            SaleItemModel item;
            item.productName = QStringLiteral("صنف %1").arg(i);
            item.quantity = 1;
            item.price = 1;
            lines.append(item);
        }
        // A copy with another id and no items. It keeps the total and payment of 10, so its totals
        // line can be told to come from the invoice and not from rows.
        SaleModel empty = sale;
        empty.id = 2;
        const Printed p = printed([&](PdfService& s) {
            return generateCustomerDetailedInvoicesReport(s, person(QStringLiteral("عميل"), QStringLiteral("customer")),
                                                          {{sale, lines}, {empty, {}}});
        });
        const QStringList pages = p.text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY(pages.size() >= 2);
        // The head row must be on the pages that continue the long table as well as on the one
        // where it starts.
        for (const QString& page : pages)
            QVERIFY(pdftest::has(page, pdf::fixArabic(QStringLiteral("اسم الصنف"))));
        // The invoice without lines still prints its strip and totals.
        PDF_VERIFY_IN_ORDER(pages.last(),
                            cleaned({QStringLiteral("فاتورة رقم: 2"), QStringLiteral("اسم الصنف"),
                                     QStringLiteral("إجمالي الفاتورة: 10 ج.م")}));
    }

    void detailedReportAsAWhole()
    {
        SaleModel sale;
        sale.id = 12;
        sale.invoiceNumber = QStringLiteral("INV-12");
        sale.date = QDateTime(QDate(2024, 5, 3), QTime(11, 20));
        // The figures agree with the items: 10 × 30 + 2.5 × 14 = 335, of which 300 is paid,
        // leaving 35.
        sale.total = 335;
        sale.amountPaid = 300;
        SaleItemModel a;
        a.productName = QStringLiteral("أرز مصري");
        a.quantity = 10;
        a.price = 30;
        SaleItemModel b;
        b.productName = QStringLiteral("زيت");
        b.quantity = 2.5;
        b.price = 14;
        GOLDEN_COMPARE(
            golden::documentText(fixedTime(pdf::customerDetailedInvoicesDocument(
                context(), person(QStringLiteral("أحمد كامل"), QStringLiteral("customer")), {{sale, {a, b}}}, kNow))),
            QStringLiteral("documents/customer_detailed_invoices.txt"));
    }

    // ---- balances report -------------------------------------------------------------------------------------
    void balancesReport()
    {
        // Debts and credits are summed with their signs: 100 - 40 + 0 = 60. The names are not in
        // alphabetical order, so a report that sorted them would fail, and the second person has
        // no phone.
        const QList<PersonModel> people{person(QStringLiteral("ياسر"), QStringLiteral("customer"), 100),
                                        person(QStringLiteral("أحمد"), QStringLiteral("customer"), -40, QString()),
                                        person(QStringLiteral("بسمة"), QStringLiteral("customer"), 0)};
        const Printed p = printed(
            [&](PdfService& s) { return generateBalancesReport(s, people, QStringLiteral("تقرير أرصدة العملاء")); });
        // The preview keeps one fixed title, while the heading passed by the caller is what the
        // page prints.
        QCOMPARE(p.title, QStringLiteral("تقرير الأرصدة"));
        PDF_VERIFY_IN_ORDER(
            p.text,
            cleaned({QStringLiteral("تقرير أرصدة العملاء"), QStringLiteral("إجمالي العدد:"), QStringLiteral("3"),
                     QStringLiteral("تاريخ الطباعة:"), QStringLiteral("إجمالي الأرصدة"), QStringLiteral("60 ج.م"),
                     QStringLiteral("الاسم"), QStringLiteral("الهاتف"), QStringLiteral("الرصيد"),
                     // in the order received, not by name
                     QStringLiteral("ياسر"), QStringLiteral("0123"), QStringLiteral("100 ج.م"), QStringLiteral("أحمد"),
                     QStringLiteral("-40 ج.م"), QStringLiteral("بسمة"), QStringLiteral("0123"),
                     QStringLiteral("0 ج.م")}));
        // An empty phone is an empty cell, not "---".
        QVERIFY(!pdftest::has(p.text, QStringLiteral("---")));

        // An empty list is still a valid report: it prints a count of 0, a total of 0 and the
        // table's head row instead of failing.
        const Printed none = printed(
            [&](PdfService& s) { return generateBalancesReport(s, {}, QStringLiteral("تقرير أرصدة الموردين")); });
        QCOMPARE(none.title, QStringLiteral("تقرير الأرصدة"));
        PDF_VERIFY_IN_ORDER(
            none.text,
            cleaned({QStringLiteral("تقرير أرصدة الموردين"), QStringLiteral("إجمالي العدد:"), QStringLiteral("0"),
                     QStringLiteral("إجمالي الأرصدة"), QStringLiteral("0 ج.م"), QStringLiteral("الرصيد")}));
    }

    void balancesReportAsAWhole()
    {
        // A balance with decimals beside a negative one: the total is 1500.75 - 40 = 1460.75.
        const QList<PersonModel> people{person(QStringLiteral("ياسر علي"), QStringLiteral("customer"), 1500.75),
                                        person(QStringLiteral("أحمد"), QStringLiteral("customer"), -40, QString())};
        GOLDEN_COMPARE(golden::documentText(fixedTime(pdf::balancesReportDocument(
                           context(), people, QStringLiteral("تقرير أرصدة العملاء"), kNow))),
                       QStringLiteral("documents/balances_report.txt"));
    }
};

// The .moc include has to come after the class: Q_OBJECT in a .cpp file needs its meta-object code
// compiled in the same file, and Qt Test finds the private slots through it.
MERVATO_TEST_MAIN(TestPdfAccounts)
#include "tst_pdf_accounts.moc"
