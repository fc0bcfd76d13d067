// The A4 partial-return report, the thermal partial-return receipt and the
// thermal quotation receipt, read back from the PDF: texts and figures in
// order, page sizes, what is left out, and each whole against its golden
// text.
#include "golden.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_sale_returns.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;

namespace {

// Builds small fixed sales, has the PDF code turn them into reports and receipts, and checks the
// text read back from the bytes. Most tests call the service, which needs its options set first
// and hands back a result. Others build a document straight from a context, which lets them fix
// the print time. Such a document then goes through the static render step. Golden comparisons use
// this second path, because a moving clock would change the text.
const QString kShop = QStringLiteral("متجر الأمانة");
const QDateTime kPrinted(QDate(2024, 5, 2), QTime(9, 15));

// Gives each test a complete company profile and lets it replace single entries. An insert on an
// existing key overwrites the value, so {"shop_name": "😀"} changes the name alone and leaves the
// address and phone as they are.
pdf::DocumentOptions options(QVariantMap changes = {})
{
    pdf::DocumentOptions o;
    o.currencySymbol = QStringLiteral("ج.م");
    o.use24HourClock = true;
    o.companyProfile = {{QStringLiteral("shop_name"), kShop},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QStringLiteral("01001234567")},
                        {QStringLiteral("tax_number"), QString()},
                        {QStringLiteral("logo_path"), QString()}};
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        o.companyProfile.insert(it.key(), it.value());
    return o;
}

PersonModel customer()
{
    PersonModel p;
    p.id = 3;
    p.name = QStringLiteral("محمد على");
    p.phone = QStringLiteral("01112223334");
    p.type = codes::kCustomer;
    return p;
}

// Sets the price and the quantities but no line total, so every line total a test expects is
// worked out by the document code from price and quantity.
SaleItemModel line(const QString& name, double price, double quantity, double returned = 0)
{
    SaleItemModel l;
    l.productName = name;
    l.price = price;
    l.quantity = quantity;
    l.returnedQuantity = returned;
    l.unit = QStringLiteral("قطعة");
    return l;
}

// Carries an id (57) and a serial number (12) but no invoice number. Tests add or clear these
// fields to see which one the document prints: the invoice number first, then the serial number,
// then the id.
SaleModel sale()
{
    SaleModel s;
    s.id = 57;
    s.serialNumber = 12;
    s.date = QDateTime(QDate(2024, 5, 1), QTime(14, 30));
    s.total = 300;
    s.amountPaid = 300;
    return s;
}

// Three lines: 2 of 5 returned, none returned, half of one returned.
QList<SaleItemModel> returnLines()
{
    // The returned parts are worth 2 x 40 = 80 and 0.5 x 100 = 50, which gives the 130 that the
    // report and the receipt must print. The middle line has nothing returned and must not appear.
    return {line(QStringLiteral("زيت"), 40, 5, 2), line(QStringLiteral("سكر"), 25, 4),
            line(QStringLiteral("أرز"), 100, 1, 0.5)};
}

// The net lines of quotationLines() add up to 100 + 120 + 10 = 230, so a printed 175 can only come
// from the stored total. The invoice number is set beside the serial number to show that the
// receipt prints the serial number.
SaleModel quotation(std::optional<qint64> validity)
{
    SaleModel q = sale();
    q.isQuotation = true;
    q.invoiceNumber = QStringLiteral("Q-9");
    q.serialNumber = 4;
    q.total = 175; // stored, not the sum of the lines
    q.validityDays = validity;
    return q;
}

QList<SaleItemModel> quotationLines()
{
    return {line(QStringLiteral("شاي"), 50, 2), line(QStringLiteral("زيت"), 40, 5, 2), line(QString(), 10, 1)};
}

// Sets the options before preparing the context, since the context is made from them. A missing
// context ends the whole test program through qFatal, because a helper that returns a value cannot
// use QVERIFY.
pdf::DocumentContext context(PdfService& service, bool thermal, QVariantMap changes = {})
{
    service.setDocumentOptions(options(changes));
    QString error;
    const auto ctx = service.prepareContext(thermal, &error);
    if (!ctx)
        qFatal("no context: %s", qPrintable(error));
    return *ctx;
}

// A failed render comes back as empty bytes and its error text is dropped, so a caller sees the
// failure only through its later checks on the text.
QByteArray rendered(const pdf::Document& document)
{
    const PdfResult r = PdfService::render(document);
    return r.ok() ? r.bytes : QByteArray();
}

} // namespace

class TestPdfSaleReturns : public QObject {
    Q_OBJECT

private slots:
    // ---- A4 partial-return report ----
    void reportListsTheReturnedLines()
    {
        PdfService service;
        service.setDocumentOptions(options());
        // The spy must exist before the call, as it records only signals sent after it was made.
        QSignalSpy previews(&service, &PdfService::previewRequested);
        const PdfResult r = service.generatePartialReturnReceipt(customer(), returnLines(), sale());
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(previews.count(), 1);
        auto* preview = previews.at(0).at(0).value<PdfPreviewController*>();
        // The preview title keeps the spelling with a final ي, while the text read back from the
        // page is expected with ى. The two are therefore compared with different strings.
        QCOMPARE(preview->title(), QStringLiteral("تقرير مرتجع جزئي"));
        const QList<QSizeF> pages = pdftest::pageSizes(r.bytes);
        QCOMPARE(pages.size(), 1);
        // A4 is 210 mm wide, and 210 / 25.4 x 72 gives 595.28 points.
        QVERIFY(qAbs(pages.first().width() - 595.28) < 0.5);
        const QString text = pdftest::text(r.bytes);
        PDF_VERIFY_IN_ORDER(text,
                            {kShop,
                             QStringLiteral("تقرير مرتجع جزئى"),
                             QStringLiteral("مرتجع من فاتورة رقم: 12"),
                             QStringLiteral("العميل"),
                             QStringLiteral("محمد على"),
                             QStringLiteral("تاريخ الفاتورة الأصلية"),
                             QStringLiteral("2024-05-01"),
                             QStringLiteral("المنتج"),
                             QStringLiteral("الكمية المرتجعة"),
                             QStringLiteral("السعر"),
                             QStringLiteral("الإجمالى"),
                             QStringLiteral("زيت"),
                             QStringLiteral("2.0"),
                             QStringLiteral("40"),
                             QStringLiteral("80"),
                             QStringLiteral("أرز"),
                             QStringLiteral("0.5"),
                             QStringLiteral("100"),
                             QStringLiteral("50"),
                             QStringLiteral("إجمالى المرتجع:"),
                             QStringLiteral("130 ج.م")});
        QVERIFY(!pdftest::has(text, QStringLiteral("سكر")));
        // The controller came to the test through the signal, and the test deletes it after its
        // last use.
        delete preview;
    }

    // A sale with nothing returned is no error: the result is ok, its bytes are empty and no
    // preview is asked for. Callers must therefore check the bytes as well as ok(). The document
    // builder says the same with an empty optional.
    void reportWithoutReturnsMakesNothing()
    {
        PdfService service;
        service.setDocumentOptions(options());
        QSignalSpy previews(&service, &PdfService::previewRequested);
        const PdfResult r =
            service.generatePartialReturnReceipt(customer(), {line(QStringLiteral("سكر"), 25, 4)}, sale());
        QVERIFY(r.ok());
        QVERIFY(r.bytes.isEmpty());
        QCOMPARE(previews.count(), 0);
        QVERIFY(!pdf::partialReturnReportDocument(context(service, false), customer(), {}, sale()));
    }

    void reportOfACashSaleWithAnInvoiceNumber()
    {
        PdfService service;
        SaleModel s = sale();
        s.invoiceNumber = QStringLiteral("F-77");
        // The optional is dereferenced without a check because returnLines() holds returned
        // quantities, so there is a document to build. Without a customer, the customer field must
        // name a cash customer, and F-77 must win over serial number 12.
        const QString text = pdftest::text(rendered(
            *pdf::partialReturnReportDocument(context(service, false), std::nullopt, returnLines(), s, kPrinted)));
        PDF_VERIFY_IN_ORDER(text, {QStringLiteral("مرتجع من فاتورة رقم: F-77"), QStringLiteral("عميل نقدا")});
    }

    void reportAsAWhole()
    {
        PdfService service;
        const auto doc =
            pdf::partialReturnReportDocument(context(service, false), customer(), returnLines(), sale(), kPrinted);
        QVERIFY(doc);
        GOLDEN_COMPARE(golden::documentText(rendered(*doc)), QStringLiteral("documents/partial_return_report.txt"));
    }

    // ---- thermal partial-return receipt ----
    void receiptOnBothRolls_data()
    {
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("width");
        QTest::newRow("80") << 80 << 226.77;
        // A 58 mm roll is laid out 57 mm wide: 57 / 25.4 x 72 = 161.57 points. A layout of the
        // full 58 mm would be 164.41 points and fall outside the tolerance of half a point.
        QTest::newRow("58 lays out 57") << 58 << 161.57;
    }
    void receiptOnBothRolls()
    {
        QFETCH(int, paper);
        QFETCH(double, width);
        PdfService service;
        service.setDocumentOptions(options());
        const ReceiptResult r = service.generateThermalPartialReturnReceipt(customer(), returnLines(), sale(), paper);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QByteArray bytes = r.pdf();
        const QList<QSizeF> pages = pdftest::pageSizes(bytes);
        QCOMPARE(pages.size(), 1);
        QVERIFY(qAbs(pages.first().width() - width) < 0.5);
        const QString text = pdftest::text(bytes);
        // A receipt row reads name, price, returned quantity, total, while the A4 report puts the
        // quantity before the price. Here the first row is 40, 2.0, 80.
        PDF_VERIFY_IN_ORDER(text,
                            {kShop, QStringLiteral("إيصال مرتجع جزئى"), QStringLiteral("ت: 01001234567"),
                             QStringLiteral("الفاتورة الأصلية: 12"), QStringLiteral("العميل: محمد على"),
                             QStringLiteral("الصنف"), QStringLiteral("زيت"), QStringLiteral("40"),
                             QStringLiteral("2.0"), QStringLiteral("80"), QStringLiteral("أرز"), QStringLiteral("0.5"),
                             QStringLiteral("50"), QStringLiteral("إجمالى المرتجع:"), QStringLiteral("130 ج.م"),
                             QStringLiteral("شكرا لتعاملكم معنا"), QStringLiteral("تاريخ المرتجع:")});
        QVERIFY(!pdftest::has(text, QStringLiteral("سكر")));
        // Even with a customer given, this receipt prints no balance rows.
        QVERIFY(!pdftest::has(text, QStringLiteral("الرصيد")));
    }

    void receiptWithoutReturnsIsEmpty()
    {
        PdfService service;
        service.setDocumentOptions(options());
        const ReceiptResult r =
            service.generateThermalPartialReturnReceipt(customer(), {line(QStringLiteral("سكر"), 25, 4)}, sale(), 80);
        QVERIFY(r.ok());
        QVERIFY(r.isEmpty());
        QVERIFY(r.pdf().isEmpty());
        // No font is even loaded.
        QVERIFY(service.fonts().loadedPaths().isEmpty());
    }

    // The sale without invoice or serial number names its id; the return
    // date is the moment of printing.
    void receiptNamesAndDates()
    {
        PdfService service;
        SaleModel s = sale();
        s.serialNumber.reset();
        // The print time differs from the sale's date of 2024-05-01, so finding 2025-01-03 proves
        // that the return date comes from the argument. Without a customer the receipt leaves the
        // customer line out, where the A4 report prints a cash customer instead.
        const QString text = pdftest::text(rendered(*pdf::thermalPartialReturnReceiptDocument(
            context(service, true), std::nullopt, returnLines(), s, 80, QDateTime(QDate(2025, 1, 3), QTime(8, 5)))));
        PDF_VERIFY_IN_ORDER(text, {QStringLiteral("الفاتورة الأصلية: 57"), QStringLiteral("2025-01-03")});
        QVERIFY(!pdftest::has(text, QStringLiteral("العميل")));
    }

    void receiptAsAWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("80 mm") << 80;
        QTest::newRow("57 mm") << 57;
    }
    void receiptAsAWhole()
    {
        QFETCH(int, width);
        PdfService service;
        // The builder gets the layout width itself, so the narrow case passes 57 here and not the
        // paper size 58 that receiptOnBothRolls() gives the service.
        const auto doc = pdf::thermalPartialReturnReceiptDocument(context(service, true), customer(), returnLines(),
                                                                  sale(), width, kPrinted);
        QVERIFY(doc);
        GOLDEN_COMPARE(golden::documentText(rendered(*doc)),
                       QStringLiteral("documents/partial_return_receipt_%1mm.txt").arg(width));
    }

    // ---- thermal quotation receipt ----
    void quotationReceipt_data()
    {
        // An invalid QVariant stands for a quotation without a validity period. The profile column
        // holds only the changes that options() lays over its defaults.
        QTest::addColumn<QVariant>("validity");
        QTest::addColumn<QVariantMap>("profile");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("seven days, no footer") << QVariant(7) << QVariantMap{}
                                               << QStringList{kShop,
                                                              QStringLiteral("عرض سعر مبدئى"),
                                                              QStringLiteral("رقم: 4"),
                                                              QStringLiteral("العميل: محمد على"),
                                                              QStringLiteral("صلاحية العرض: 7 يوم"),
                                                              QStringLiteral("هذا عرض غير ملزم للطرفين"),
                                                              QStringLiteral("ميرفاتو - Mervato")}
                                               << QStringList{QStringLiteral("Q-9")};
        // A footer text takes the place of the program name at the end, and without a validity
        // period its whole line is left out.
        QTest::newRow("no validity, a footer")
            << QVariant() << QVariantMap{{QStringLiteral("thermal_footer"), QStringLiteral("شكرا لكم")}}
            << QStringList{QStringLiteral("رقم: 4"), QStringLiteral("هذا عرض غير ملزم للطرفين"),
                           QStringLiteral("شكرا لكم")}
            << QStringList{QStringLiteral("صلاحية"), QStringLiteral("Mervato")};
        // The emoji leaves nothing printable in the shop name, so the general heading takes its
        // place above the document's own title.
        QTest::newRow("no shop name") << QVariant() << QVariantMap{{QStringLiteral("shop_name"), QStringLiteral("😀")}}
                                      << QStringList{QStringLiteral("عرض سعر"), QStringLiteral("عرض سعر مبدئى")}
                                      << QStringList{kShop};
    }
    void quotationReceipt()
    {
        QFETCH(QVariant, validity);
        QFETCH(QVariantMap, profile);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        PdfService service;
        service.setDocumentOptions(options(profile));
        const std::optional<qint64> days =
            validity.isValid() ? std::optional<qint64>(validity.toLongLong()) : std::nullopt;
        const ReceiptResult r =
            service.generateThermalQuotationReceipt(customer(), quotationLines(), 80, quotation(days));
        QVERIFY2(r.ok(), qPrintable(r.error));
        const QString text = pdftest::text(r.pdf());
        PDF_VERIFY_IN_ORDER(text, expected);
        for (const QString& a : absent)
            QVERIFY2(!pdftest::has(text, a), qPrintable(a));
    }

    // Net quantities with the returned part under them, totals of the net
    // quantity, and the stored total.
    void quotationLinesAndTotal()
    {
        PdfService service;
        service.setDocumentOptions(options());
        // Of 5 pieces 2 are returned, so the row must show 3, a note of 2.0 under it, and 3 x 40 =
        // 120. The last line has no name and must print the fallback name, of which the narrow
        // column holds only the first part on one line.
        const ReceiptResult r =
            service.generateThermalQuotationReceipt(std::nullopt, quotationLines(), 58, quotation(30));
        QVERIFY(r.ok());
        const QByteArray bytes = r.pdf();
        QVERIFY(qAbs(pdftest::pageSizes(bytes).first().width() - 161.57) < 0.5);
        const QString text = pdftest::text(bytes);
        PDF_VERIFY_IN_ORDER(text,
                            {QStringLiteral("الصنف"), QStringLiteral("الكمية"), QStringLiteral("الإجمالى"),
                             QStringLiteral("شاى"), QStringLiteral("2"), QStringLiteral("100"),
                             // the two-line quantity cell stands taller than its row's name
                             QStringLiteral("3"), QStringLiteral("زيت"), QStringLiteral("120"),
                             QStringLiteral("م: 2.0"), QStringLiteral("منتج غير"), QStringLiteral("10"),
                             QStringLiteral("الإجمالى:"), QStringLiteral("175")});
        QVERIFY(!pdftest::has(text, QStringLiteral("العميل")));
    }

    void quotationAsAWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("80 mm") << 80;
        QTest::newRow("57 mm") << 57;
    }
    void quotationAsAWhole()
    {
        QFETCH(int, width);
        PdfService service;
        // Unlike the partial-return builders, this one returns a document and no optional, so
        // there is no empty case to check before rendering.
        const pdf::Document doc = pdf::thermalQuotationReceiptDocument(context(service, true), customer(),
                                                                       quotationLines(), width, quotation(30));
        GOLDEN_COMPARE(golden::documentText(rendered(doc)),
                       QStringLiteral("documents/quotation_receipt_%1mm.txt").arg(width));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
MERVATO_TEST_MAIN(TestPdfSaleReturns)
#include "tst_pdf_sale_returns.moc"
