// The A4 purchase invoice (purchase and purchase return) and the thermal
// purchase receipt, read back from the PDF: texts and figures in order,
// balances, returned quantities, page sizes, and the shared file's name.
#include "core/utils/formatters.h"
#include "core/utils/private_temp_folder.h"
#include "fake_platform.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;

namespace {

// Shared by the default profile and the expected texts, so the two cannot drift apart.
const QString kShop = QStringLiteral("متجر الأمانة");

// The profile has an empty tax number and logo path, and no thermal_footer key at all. Tests that
// need a footer or another shop name pass just those keys.
pdf::DocumentOptions options(QVariantMap profileChanges = {})
{
    pdf::DocumentOptions o;
    o.currencySymbol = QStringLiteral("ج.م");
    o.companyProfile = {{QStringLiteral("shop_name"), kShop},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QStringLiteral("0223456789")},
                        {QStringLiteral("tax_number"), QString()},
                        {QStringLiteral("logo_path"), QString()}};
    // insert() replaces the value of a key already there and adds a new one otherwise, so changes
    // win over the defaults above.
    for (auto it = profileChanges.cbegin(); it != profileChanges.cend(); ++it)
        o.companyProfile.insert(it.key(), it.value());
    return o;
}

// The balance is the supplier's current one, with the printed purchase already counted in it. The
// documents work back from it: 2,600 with 600 unpaid means 2,000 before the purchase.
PersonModel supplier(double balance)
{
    PersonModel p;
    p.id = 4;
    p.name = QStringLiteral("شركة النيل");
    p.phone = QStringLiteral("01112223334");
    p.type = QStringLiteral("supplier");
    p.balance = balance;
    return p;
}

// The quantity is what was bought, before returns; the documents print quantity less returned. A
// unit of std::nullopt comes out as --- on the A4 invoice.
PurchaseItemModel line(const QString& name, double cost, double qty, double returned = 0,
                       std::optional<QString> unit = QStringLiteral("كرتونة"))
{
    PurchaseItemModel i;
    i.productName = name;
    i.costPrice = cost;
    i.quantity = qty;
    i.returnedQuantity = returned;
    i.unit = unit;
    return i;
}

// The total is the amount after the discount: 1000 with a discount of 100 prints 1,100 as the sum
// before it. It is not added up from the lines, so tests may pair it with items that come to
// something else.
PurchaseModel purchase(double total = 1000, double paid = 400, double discount = 0)
{
    PurchaseModel p;
    p.id = 31;
    p.date = QDateTime(QDate(2024, 5, 1), QTime(9, 15));
    p.total = total;
    p.discount = discount;
    p.amountPaid = paid;
    p.paymentType = QStringLiteral("partial");
    p.supplierId = 4;
    return p;
}

// One line for each return case: 5 with 2 returned leaves 3 x 100 = 300, 4 with 4 returned leaves
// nothing and has no unit, and 3 untouched give 600.
QList<PurchaseItemModel> items()
{
    return {line(QStringLiteral("شاي"), 100, 5, 2), line(QStringLiteral("سكر"), 50, 4, 4, std::nullopt),
            line(QStringLiteral("أرز"), 200, 3)};
}

} // namespace

class TestPdfPurchases : public QObject {
    Q_OBJECT

    QByteArray invoicePdf(PdfService& service, const QList<PurchaseItemModel>& l, const PurchaseModel& p,
                          const std::optional<PersonModel>& s, std::optional<double> override = std::nullopt,
                          QString* title = nullptr)
    {
        // The invoice reaches the test through the previewRequested signal, so the spy has to
        // exist before the invoice is generated.
        QSignalSpy spy(&service, &PdfService::previewRequested);
        const PdfResult r = service.generatePurchaseInvoice(l, p, s, false, override);
        // An error, or anything but exactly one preview, gives empty bytes, and the checks on the
        // text then fail in the calling test.
        if (!r.ok() || spy.count() != 1)
            return QByteArray();
        // With no shell connected, this helper is the one to delete the controller.
        auto* preview = spy.at(0).at(0).value<PdfPreviewController*>();
        if (title)
            *title = preview->title();
        // The title and the bytes must be taken out before the controller is deleted on the next
        // line. The local QByteArray keeps the data alive.
        const QByteArray bytes = preview->pdfBytes();
        delete preview;
        return bytes;
    }

    QByteArray receiptPdf(PdfService& service, const QList<PurchaseItemModel>& l, const PurchaseModel& p,
                          const std::optional<PersonModel>& s, int width = 80,
                          std::optional<double> override = std::nullopt)
    {
        // Unlike the A4 invoice, the receipt comes back in the result itself, so no spy or preview
        // is involved. A failure gives empty bytes here too.
        const ReceiptResult r = service.generateThermalPurchaseReceipt(l, width, p, s, override);
        return r.ok() ? r.pdf() : QByteArray();
    }

private slots:
    // Runs before every test and every data row, so the list of shared files starts empty. The
    // pointer is taken before the move, which empties the unique_ptr.
    void init()
    {
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        m_sharing = sharing.get();
        platform::Platform::setSharing(std::move(sharing));
    }

    // ---- A4 invoice -----------------------------------------------------------------
    void invoicePrintsEveryPartInOrder()
    {
        PdfService service;
        service.setDocumentOptions(options());
        // A discount is set so that the sum, discount and net lines all appear; the invoice leaves
        // the discount line out when there is none.
        PurchaseModel p = purchase(1000, 400, 100);
        p.invoiceNumber = QStringLiteral("INV-88");
        p.paymentMethod = QStringLiteral("تحويل بنكي");
        p.notes = QStringLiteral("شامل النقل\nتم الفحص");
        const QByteArray pdf = invoicePdf(service, items(), p, supplier(2600));
        // Checked first, so that a failed rendering shows up here and not as a missing word
        // further down.
        QVERIFY(!pdf.isEmpty());
        const QList<QSizeF> pages = pdftest::pageSizes(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(qAbs(pages.first().width() - 595.28) <= 0.5 && qAbs(pages.first().height() - 841.89) <= 0.5);

        const QString text = pdftest::text(pdf);
        // The expected words end in ى where the model was given ي: the bank transfer typed as بنكي
        // is looked for as بنكى. New expected texts have to follow the same spelling.
        PDF_VERIFY_IN_ORDER(text,
                            {kShop, QStringLiteral("فاتورة مشتريات"), QStringLiteral("فاتورة رقم: INV-88"),
                             QStringLiteral("المورد"), QStringLiteral("شركة النيل"), QStringLiteral("01112223334"),
                             QStringLiteral("طريقة الدفع"), QStringLiteral("دفع جزئى (تحويل بنكى)")});
        // No date in the header: the purchase invoice prints none.
        QVERIFY(!pdftest::has(text, QStringLiteral("التاريخ")));
        // purchase() does set this date, so its absence is a property of the layout and not of
        // missing data.
        QVERIFY(!pdftest::has(text, QStringLiteral("2024-05-01")));
        // Every line, from its name (right) to its amount (left); the
        // returned part beside the net quantity, wrapping in its narrow
        // cell over two lines around the row's other cells.
        PDF_VERIFY_IN_ORDER(text, {QStringLiteral("المنتج"), QStringLiteral("الوحدة"),   QStringLiteral("الكمية"),
                                   QStringLiteral("السعر"),  QStringLiteral("الاجمالى"), QStringLiteral("3.0 (مرتجع:"),
                                   QStringLiteral("شاى"),    QStringLiteral("كرتونة"),   QStringLiteral("100"),
                                   QStringLiteral("300"),    QStringLiteral("2.0)"),     QStringLiteral("0.0 (مرتجع:"),
                                   QStringLiteral("سكر"),    QStringLiteral("---"),      QStringLiteral("50"),
                                   QStringLiteral("0"),      QStringLiteral("4.0)"),     QStringLiteral("أرز"),
                                   QStringLiteral("كرتونة"), QStringLiteral("3.0"),      QStringLiteral("200"),
                                   QStringLiteral("600")});
        // The figures follow from the model: 1000 + 100 discount = 1,100 before it, 1000 - 400
        // paid = 600 left, and 2600 - 600 = 2,000 as the balance before this purchase. The balance
        // after it is the supplier's current 2,600.
        PDF_VERIFY_IN_ORDER(
            text,
            {QStringLiteral("إجمالى الأصناف:"), QStringLiteral("1,100 ج.م"), QStringLiteral("الخصم:"),
             QStringLiteral("100 ج.م"), QStringLiteral("الصافى النهائى:"), QStringLiteral("1,000 ج.م"),
             QStringLiteral("المبلغ المدفوع:"), QStringLiteral("400 ج.م"), QStringLiteral("المتبقى من الفاتورة:"),
             QStringLiteral("600 ج.م"), QStringLiteral("الرصيد السابق:"), QStringLiteral("2,000 ج.م"),
             QStringLiteral("الرصيد الكلى المتبقى:"), QStringLiteral("2,600 ج.م"), QStringLiteral("ملاحظات الفاتورة:"),
             QStringLiteral("شامل النقل"), QStringLiteral("تم الفحص"), QStringLiteral("صفحة 1 من 1")});
    }

    // Supplier balance 2,600; total 1,000 with 400 paid.
    void invoiceBalances_data()
    {
        QTest::addColumn<bool>("isReturn");
        // An invalid QVariant in this column or the next means that the balance is not given at
        // all, which is different from a given number.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("override");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("after");
        // With neither balance given, the previous one is worked back from the supplier: 2600 -
        // (1000 - 400) = 2,000.
        QTest::newRow("purchase") << false << QVariant() << QVariant() << QStringLiteral("فاتورة مشتريات") << "2,000"
                                  << "2,600";
        // A return moves the balance the other way, so the unpaid 600 is added back: 2600 + 600 =
        // 3,200 before, and 3,200 - 600 = 2,600 after.
        QTest::newRow("return") << true << QVariant() << QVariant() << QStringLiteral("مرتجع مشتريات") << "3,200"
                                << "2,600";
        // The balance stored with the purchase comes before both the override and the supplier's:
        // 100 is printed, not 900, and 100 + 600 = 700 after it.
        QTest::newRow("stored wins") << false << QVariant(100.0) << QVariant(900.0) << QStringLiteral("فاتورة مشتريات")
                                     << "100"
                                     << "700";
        // With nothing stored, the override replaces the figure worked back from the supplier, and
        // the total follows it: 900 + 600 = 1,500.
        QTest::newRow("override") << false << QVariant() << QVariant(900.0) << QStringLiteral("فاتورة مشتريات") << "900"
                                  << "1,500";
    }
    void invoiceBalances()
    {
        QFETCH(bool, isReturn);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, override);
        QFETCH(QString, title);
        QFETCH(QString, previous);
        QFETCH(QString, after);
        PdfService service;
        service.setDocumentOptions(options());
        PurchaseModel p = purchase();
        p.isReturn = isReturn;
        // previousBalance is left unset when the row gives none; setting it to zero instead would
        // hide the case where the balance has to be worked out.
        if (stored.isValid())
            p.previousBalance = stored.toDouble();
        const auto o = override.isValid() ? std::optional<double>(override.toDouble()) : std::nullopt;
        QString previewTitle;
        const QString text = pdftest::text(invoicePdf(service, items(), p, supplier(2600), o, &previewTitle));
        // A return is headed as one but previewed under the invoice title.
        QCOMPARE(previewTitle, QStringLiteral("فاتورة مشتريات"));
        // Checking the order ties each amount to its label, which matters because 2,600 is the
        // balance after in one row and could pass for another figure elsewhere.
        PDF_VERIFY_IN_ORDER(text,
                            {title, QStringLiteral("المتبقى من الفاتورة:"), QStringLiteral("600 ج.م"),
                             QStringLiteral("الرصيد السابق:"), previous + QStringLiteral(" ج.م"),
                             QStringLiteral("الرصيد الكلى المتبقى:"), after + QStringLiteral(" ج.م")});
    }

    void invoiceWithoutSupplierDiscountOrMethod()
    {
        PdfService service;
        service.setDocumentOptions(options());
        // Paid in full, so the rest is 600 - 600 = 0, and that line is still printed. No invoice
        // number is set, so the id 31 takes its place.
        PurchaseModel p = purchase(600, 600);
        p.paymentType = codes::kPaymentCash;
        p.paymentMethod = QString(); // present but empty: nothing after the payment text
        // The single line has nothing returned on purpose: a returned quantity prints brackets of
        // its own and would defeat the check for none below.
        const QString text = pdftest::text(invoicePdf(service, {line(QStringLiteral("أرز"), 200, 3)}, p, std::nullopt));
        PDF_VERIFY_IN_ORDER(text,
                            {QStringLiteral("فاتورة رقم: 31"), QStringLiteral("المورد"), QStringLiteral("مورد عام"),
                             QStringLiteral("طريقة الدفع"), QStringLiteral("نقدا")});
        QVERIFY(!text.contains(QLatin1Char('(')));
        QVERIFY(!pdftest::has(text, QStringLiteral("الخصم")));
        // Without a supplier there is no balance to speak of, so neither the previous nor the
        // remaining balance is printed.
        QVERIFY(!pdftest::has(text, QStringLiteral("الرصيد")));
        PDF_VERIFY_IN_ORDER(text,
                            {QStringLiteral("المبلغ المدفوع:"), QStringLiteral("600 ج.م"),
                             QStringLiteral("المتبقى من الفاتورة:"), QStringLiteral("0 ج.م")});

        // A method made only of spaces is printed as typed: empty brackets.
        p.paymentMethod = QStringLiteral("   ");
        const QString spaced =
            pdftest::text(invoicePdf(service, {line(QStringLiteral("أرز"), 200, 3)}, p, std::nullopt));
        // Each bracket is looked for by itself, so the check does not depend on what the extracted
        // text has between them or on their order.
        QVERIFY2(spaced.contains(QLatin1Char('(')) && spaced.contains(QLatin1Char(')')), qPrintable(spaced));
    }

    // The supplier's invoice number is typed text: the shared file is named
    // after it made safe, inside the program's own temporary folder.
    void sharingWritesTheNamedFile_data()
    {
        QTest::addColumn<QVariant>("invoiceNumber");
        QTest::addColumn<QString>("fileName");
        // The invalid QVariant leaves invoiceNumber unset, and the name falls back to the id that
        // purchase() gives.
        QTest::newRow("no invoice number: the id") << QVariant() << "Purchase_Invoice_31.pdf";
        QTest::newRow("invoice number") << QVariant(QStringLiteral("B-12")) << "Purchase_Invoice_B-12.pdf";
        // The slashes turn into underscores and the dots at the start go: ../../etc/x becomes
        // .._.._etc_x and then _.._etc_x. The dots left in the middle do no harm without a
        // separator.
        QTest::newRow("typed path") << QVariant(QStringLiteral("../../etc/x")) << "Purchase_Invoice__.._etc_x.pdf";
        // Every forbidden character gets its own underscore, with runs not merged: the seven after
        // the c give seven underscores.
        QTest::newRow("separators and shell characters")
            << QVariant(QStringLiteral("a/b\\c:*?\"<>|")) << "Purchase_Invoice_a_b_c_______.pdf";
    }
    void sharingWritesTheNamedFile()
    {
        QFETCH(QVariant, invoiceNumber);
        QFETCH(QString, fileName);
        PdfService service;
        service.setDocumentOptions(options());
        PurchaseModel p = purchase();
        if (invoiceNumber.isValid())
            p.invoiceNumber = invoiceNumber.toString();
        // Sharing must not open the preview screen as well; the spy is there to count zero.
        QSignalSpy preview(&service, &PdfService::previewRequested);
        // The supplier's balance of 0 would work back to 0 - 600 = -600, so the 1,234 found in the
        // text at the end can only come from this argument.
        const PdfResult r = service.sharePurchaseInvoicePdf(items(), 1234.0, p, supplier(0));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(preview.count(), 0);
        // Written at once; handed on (the folder asked for) once the caller returned.
        QVERIFY(QFileInfo::exists(r.sharedFile));
        // The hand-over waits for the event loop, which QTRY_COMPARE keeps running; a plain
        // compare would still see an empty list.
        QTRY_COMPARE(m_sharing->shared.size(), 1);
        const QFileInfo shared(m_sharing->shared.first());
        QCOMPARE(shared.fileName(), fileName);
        QCOMPARE(shared.absolutePath(), QDir(privateTempFolder()).absolutePath());
        QFile file(shared.absoluteFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file on disk and the bytes in the result must be the same document, so checking the
        // text of either covers both.
        QCOMPARE(file.readAll(), r.bytes);
        PDF_VERIFY_IN_ORDER(pdftest::text(r.bytes), {QStringLiteral("الرصيد السابق:"), QStringLiteral("1,234 ج.م")});
    }

    // ---- thermal receipt ------------------------------------------------------------
    void receiptPrintsEveryPartInOrder()
    {
        PdfService service;
        // The footer has an empty line and outer spaces, as a user might type it. Its two texts
        // are looked for separately, after the notes.
        pdf::DocumentOptions o = options({{QStringLiteral("thermal_footer"), QStringLiteral("شكرا\n\n مع السلامة ")}});
        service.setDocumentOptions(o);
        PurchaseModel p = purchase(1000, 400, 100);
        p.invoiceNumber = QStringLiteral("INV-88");
        // The receipt trims the method and prints it inside the brackets as شيك, whereas the A4
        // invoice prints a method of spaces as typed.
        p.paymentMethod = QStringLiteral(" شيك ");
        p.notes = QStringLiteral("سطر أول\nسطر ثان");
        const QList<PurchaseItemModel> l{line(QStringLiteral("شاي"), 100, 10, 4), line(QStringLiteral("سكر"), 50, 2, 2),
                                         line(QStringLiteral("أرز"), 200, 3)};
        // The supplier owes nothing more than this: 1000 - (1000 - 400) = 400 is the expected
        // previous balance and 1,000 the one after. The paid amount is 400 too, so only the order
        // tells them apart.
        const QByteArray pdf = receiptPdf(service, l, p, supplier(1000));
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(pdftest::pageSizes(pdf).size(), 1);
        const QString text = pdftest::text(pdf);
        // The receipt writes the net quantity without decimals, 6 and 3, but keeps one in the
        // returned mark, 4.0. The A4 invoice writes 3.0 for its quantities.
        PDF_VERIFY_IN_ORDER(text,
                            {kShop, QStringLiteral("فاتورة مشتريات"), QStringLiteral("09:15"),
                             QStringLiteral("2024-05-01"), QStringLiteral("رقم: INV-88"),
                             QStringLiteral("المورد: شركة النيل"), QStringLiteral("الصنف"), QStringLiteral("السعر"),
                             QStringLiteral("الكمية"), QStringLiteral("الإجمالى"),
                             // 10 with 4 sent back: 6 above the row's middle, the
                             // returned mark under it, 6 x 100
                             QStringLiteral("6"), QStringLiteral("شاى"), QStringLiteral("100"), QStringLiteral("600"),
                             QStringLiteral("م 4.0"),
                             // sent back in full: still listed, 0 and 0
                             QStringLiteral("0"), QStringLiteral("سكر"), QStringLiteral("50"), QStringLiteral("0"),
                             QStringLiteral("م 2.0"), QStringLiteral("أرز"), QStringLiteral("200"), QStringLiteral("3"),
                             QStringLiteral("600"), QStringLiteral("المجموع:"), QStringLiteral("1,100"),
                             QStringLiteral("الخصم:"), QStringLiteral("100"), QStringLiteral("الإجمالى:"),
                             QStringLiteral("1,000"), QStringLiteral("المدفوع (شيك):"), QStringLiteral("400"),
                             QStringLiteral("الرصيد السابق:"), QStringLiteral("400"), QStringLiteral("الرصيد الكلى:"),
                             QStringLiteral("1,000"), QStringLiteral("ملاحظات: سطر أول"), QStringLiteral("سطر ثان"),
                             QStringLiteral("شكرا"), QStringLiteral("مع السلامة")});
        // The shop's phone is not printed on this receipt.
        QVERIFY(!pdftest::has(text, QStringLiteral("0223456789")));
        // The configured footer takes the place of the program's name, which is printed when there
        // is none, as receiptOptionalParts() checks.
        QVERIFY(!pdftest::has(text, QStringLiteral("Mervato")));
    }

    void receiptBalances_data()
    {
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<QVariant>("stored");
        // As in invoiceBalances_data(), an invalid QVariant stands for a balance not given. Each
        // row leaves 400 - 150 = 250 unpaid, so a purchase starts from 1000 - 250 = 750.
        QTest::addColumn<QVariant>("override");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("after");
        // Supplier balance 1,000; total 400 with 150 paid.
        QTest::newRow("purchase") << false << QVariant() << QVariant() << "750"
                                  << "1,000";
        // For a return the 250 is added to find the balance before, 1000 + 250 = 1,250, and taken
        // off again to print 1,000 after.
        QTest::newRow("return: P - (total - paid)") << true << QVariant() << QVariant() << "1,250"
                                                    << "1,000";
        // Stored beats override on the receipt too: 10 is printed and 10 + 250 = 260 follows, with
        // 999 left unused.
        QTest::newRow("stored wins") << false << QVariant(10.0) << QVariant(999.0) << "10"
                                     << "260";
        // Only the override is given, so it is the starting point: 999 + 250 = 1,249, whatever the
        // supplier's balance is.
        QTest::newRow("override") << false << QVariant() << QVariant(999.0) << "999"
                                  << "1,249";
    }
    void receiptBalances()
    {
        QFETCH(bool, isReturn);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, override);
        QFETCH(QString, previous);
        QFETCH(QString, after);
        PdfService service;
        service.setDocumentOptions(options());
        // The total is set without regard to items(), whose lines come to 900; the balances depend
        // on total and paid alone.
        PurchaseModel p = purchase(400, 150);
        p.isReturn = isReturn;
        if (stored.isValid())
            p.previousBalance = stored.toDouble();
        const auto o = override.isValid() ? std::optional<double>(override.toDouble()) : std::nullopt;
        // The paper width is spelled out just because the override comes after it in the argument
        // list.
        const QString text = pdftest::text(receiptPdf(service, items(), p, supplier(1000), 80, o));
        PDF_VERIFY_IN_ORDER(text,
                            {isReturn ? QStringLiteral("مرتجع مشتريات") : QStringLiteral("فاتورة مشتريات"),
                             QStringLiteral("الرصيد السابق:"), previous, QStringLiteral("الرصيد الكلى:"), after});
    }

    // No supplier, no discount, nothing paid, no notes, no footer: the
    // program's name under the printing time.
    void receiptOptionalParts()
    {
        PdfService service;
        service.setDocumentOptions(options());
        // Paying nothing drops the paid line altogether, and without a discount there is no
        // separate sum line either: 600 appears just as the total.
        const QString text =
            pdftest::text(receiptPdf(service, {line(QStringLiteral("أرز"), 200, 3)}, purchase(600, 0), std::nullopt));
        for (const QString& absent : {QStringLiteral("المورد"), QStringLiteral("الرصيد"), QStringLiteral("المجموع"),
                                      QStringLiteral("الخصم"), QStringLiteral("المدفوع"), QStringLiteral("ملاحظات")})
            QVERIFY2(!pdftest::has(text, absent), qPrintable(absent));
        // The purchase is dated 2024-05-01, so today's date can only be the printing time. It goes
        // through the program's own formatter to match the printed form.
        const QString printed = SmartFormatter::formatDate(QDate::currentDate());
        PDF_VERIFY_IN_ORDER(
            text, {QStringLiteral("الإجمالى:"), QStringLiteral("600"), printed, QStringLiteral("ميرفاتو - Mervato")});

        // A name that cleans down to nothing gives way to the receipt's own title.
        service.setDocumentOptions(options({{QStringLiteral("shop_name"), QStringLiteral("😀")}}));
        // An emoji is all the name has, and the receipt cleans it away. Its own title then heads
        // the page, with the usual document heading still under it.
        PDF_VERIFY_IN_ORDER(pdftest::text(receiptPdf(service, items(), purchase(), std::nullopt)),
                            {QStringLiteral("قسيمة شراء"), QStringLiteral("فاتورة مشتريات")});
    }

    void receiptWidth_data()
    {
        // Widths are millimetres x 72 / 25.4: 80 gives 226.77 points. For 58 mm paper the layout
        // uses 57, which gives 161.57; a true 58 would be 164.41, well outside the half point
        // allowed.
        QTest::addColumn<int>("paper");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("nameRatio"); // shop name height against the 80 mm one
        QTest::newRow("80") << 80 << 226.77 << 1.0;
        // The shop name shrinks from size 14 to 11 on narrow paper, a ratio of about 0.786.
        QTest::newRow("58 lays out 57") << 58 << 161.57 << 11.0 / 14.0;
    }
    void receiptWidth()
    {
        QFETCH(int, paper);
        QFETCH(double, width);
        QFETCH(double, nameRatio);
        PdfService service;
        // The digits in the shop name give a word that can be looked up in the extracted words to
        // measure its height.
        service.setDocumentOptions(options({{QStringLiteral("shop_name"), QStringLiteral("متجر 24")}}));
        const QByteArray pdf = receiptPdf(service, items(), purchase(), supplier(0), paper);
        const QList<QSizeF> pages = pdftest::pageSizes(pdf);
        QCOMPARE(pages.size(), 1);
        QVERIFY(qAbs(pages.first().width() - width) <= 0.5);
        const auto name = pdftest::findWord(pdftest::words(pdf), QStringLiteral("24"));
        // The 80 mm receipt is rendered again as the yardstick, so the test compares a ratio and
        // need not know the font's real height. In the 80 row both are alike and the ratio is 1.
        const auto wide = pdftest::findWord(pdftest::words(receiptPdf(service, items(), purchase(), supplier(0), 80)),
                                            QStringLiteral("24"));
        // Either word may be missing, and both are dereferenced next; QVERIFY leaves the function
        // before that happens.
        QVERIFY(name && wide);
        QVERIFY2(qAbs(name->box.height() / wide->box.height() - nameRatio) < 0.03,
                 qPrintable(QStringLiteral("%1 / %2").arg(name->box.height()).arg(wide->box.height())));
    }

private:
    // Owned by the platform layer after init() and replaced there before the next test, so it must
    // not be deleted or kept.
    testsupport::FakeSharing* m_sharing = nullptr;
};

MERVATO_TEST_MAIN(TestPdfPurchases)
#include "tst_pdf_purchases.moc"
