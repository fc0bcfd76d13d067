// The A4 sale invoice (sale, return, quotation) and the thermal sale receipt,
// read back from the PDF: texts and figures in order, page sizes, fonts.
#include "core/registry/service_registry.h"
#include "core/utils/private_temp_folder.h"
#include "fake_platform.h"
#include "golden.h"
#include "pdf_test_helpers.h"
#include "platform/key_value_store.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_fonts.h"
#include "services/documents/pdf/pdf_sales.h"
#include "services/documents/pdf_service.h"
#include "services/settings/currency_service.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;

// Stand-ins with the properties the document service reads.
namespace fakes {
class SettingsService : public QObject {
    Q_OBJECT
    Q_PROPERTY(double a4FontSize MEMBER a4FontSize)
    Q_PROPERTY(bool pdfBoldFont MEMBER pdfBoldFont)
public:
    // The same base size that options() uses by default, so a document made from the registered
    // services starts at the usual 16.5-point shop name.
    double a4FontSize = 10.5;
    bool pdfBoldFont = false;
};
class AuthService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantMap companyProfile MEMBER companyProfile)
public:
    QVariantMap companyProfile;
};
} // namespace fakes

namespace {

const QString kShop = QStringLiteral("متجر الأمانة");

// Builds a full profile and lays the changes over it. An invalid QVariant removes the key, while
// an empty string keeps the key with an empty value. The two print differently: without a
// shop_name key the invoice shows the program name, with an empty one it shows "---".
pdf::DocumentOptions options(QVariantMap profileChanges = {}, double base = 10.5, bool bold = false)
{
    pdf::DocumentOptions o;
    o.baseFontSize = base;
    o.boldText = bold;
    o.currencySymbol = QStringLiteral("ج.م");
    // The phone number is stored in Arabic-Indic digits on purpose: the tests expect it on the
    // page in Latin digits, as 01001234567.
    o.companyProfile = {{QStringLiteral("shop_name"), kShop},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QStringLiteral("٠١٠٠١٢٣٤٥٦٧")},
                        {QStringLiteral("tax_number"), QString()},
                        {QStringLiteral("logo_path"), QString()}};
    for (auto it = profileChanges.cbegin(); it != profileChanges.cend(); ++it) {
        if (it.value().isValid())
            o.companyProfile.insert(it.key(), it.value());
        else
            o.companyProfile.remove(it.key());
    }
    return o;
}

// The balance is the customer's current one, with this sale already counted in it. The previous
// balance is worked back from it: 1200 less the unpaid 200 of the default sale gives 1,000. The
// name ends in ي with a mark above it, and the tests expect it back as a plain ى.
PersonModel customer(double balance = 1200)
{
    PersonModel p;
    p.id = 3;
    p.name = QStringLiteral("محمد عليّ");
    p.phone = QStringLiteral("01001234567");
    p.type = QStringLiteral("customer");
    p.balance = balance;
    return p;
}

// A line without a unit is given as std::nullopt, for which the invoice table prints "---".
SaleItemModel line(const QString& name, double price, double qty, double returned = 0,
                   std::optional<QString> unit = QStringLiteral("قطعة"))
{
    SaleItemModel i;
    i.productName = name;
    i.price = price;
    i.quantity = qty;
    i.returnedQuantity = returned;
    i.unit = unit;
    return i;
}

// The total is what remains after the discount. A document that shows the sum before the discount
// must add the two: 300 + 20 = 320.
SaleModel sale(double total = 300, double paid = 100, double discount = 0)
{
    SaleModel s;
    s.id = 57;
    s.serialNumber = 12;
    s.date = QDateTime(QDate(2024, 5, 1), QTime(14, 30));
    s.total = total;
    s.discount = discount;
    s.amountPaid = paid;
    s.paymentType = QStringLiteral("partial");
    return s;
}

QList<SaleItemModel> items()
{
    // Each line is worth 100, so together they match the default sale total of 300. The second has
    // no unit, to show what the unit column prints then.
    return {line(QStringLiteral("شاي"), 50, 2), line(QStringLiteral("سكر"), 25, 4, 0, std::nullopt),
            line(QStringLiteral("أرز"), 100, 1)};
}

// A sale that shows every part of its document: a discount, a payment
// method and notes, with the three lines of items() and one more line.
SaleModel detailedSale(const QString& paymentMethod, const QString& notes)
{
    // Lines added by itemsAnd() do not change this stored total. The invoice lines come to 420 net
    // and the receipt lines to 310, yet both documents must print 320, which shows that the items
    // total is the stored total plus the discount and not a sum over the lines.
    SaleModel s = sale(300, 100, 20);
    s.paymentMethod = paymentMethod;
    s.notes = notes;
    return s;
}
QList<SaleItemModel> itemsAnd(const SaleItemModel& extra)
{
    return items() << extra;
}

// The invoice: notes on two lines, a line half taken back, a footer line.
SaleModel fullInvoiceSale()
{
    // The spaces around the payment method must be trimmed before it goes into its brackets, and
    // the Arabic-Indic digit in the notes must print as 3. The line break has to survive, so that
    // the notes stay on two lines.
    return detailedSale(QStringLiteral("  فودافون كاش "), QStringLiteral("التسليم خلال ٣ أيام\nالضمان سنة"));
}
QList<SaleItemModel> fullInvoiceLines()
{
    return itemsAnd(line(QStringLiteral("زيت"), 40, 5, 2)); // half returned: 3 x 40
}
const QVariantMap kInvoiceFooter{{QStringLiteral("thermal_footer"), QStringLiteral("شكرا لكم")}};

// The receipt: notes on two lines, a line without a name, a footer with a
// blank line.
SaleModel fullReceiptSale()
{
    return detailedSale(QStringLiteral(" فودافون كاش "), QStringLiteral("سطر أول\nسطر ثان"));
}
QList<SaleItemModel> fullReceiptLines()
{
    // The empty name makes the receipt print its fallback product name.
    return itemsAnd(line(QString(), 10, 1));
}
// The blank line must be dropped and the spaces around the last line trimmed, so only two footer
// lines are printed.
const QVariantMap kReceiptFooter{{QStringLiteral("thermal_footer"), QStringLiteral("شكرا لزيارتكم\n\n عودوا قريبا ")}};

// Lists page sizes as "595.28x841.89 ..." for failure messages, so that a failing size check shows
// what was measured.
QString sizes(const QList<QSizeF>& list)
{
    QStringList out;
    for (const QSizeF& s : list)
        out << QStringLiteral("%1x%2").arg(s.width()).arg(s.height());
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestPdfSales : public QObject {
    Q_OBJECT

    // The preview's bytes of generateSaleInvoice.
    QByteArray invoicePdf(PdfService& service, const std::optional<PersonModel>& c, const QList<SaleItemModel>& l,
                          const SaleModel& s, std::optional<double> override = std::nullopt, QString* title = nullptr)
    {
        // The preview arrives as a signal during the call, so the spy is set up first. A failed
        // result, no signal or more than one signal all give empty bytes, which callers see as a
        // failure.
        QSignalSpy spy(&service, &PdfService::previewRequested);
        const PdfResult r = service.generateSaleInvoice(c, l, s, false, override);
        if (!r.ok() || spy.count() != 1)
            return QByteArray();
        auto* preview = spy.at(0).at(0).value<PdfPreviewController*>();
        if (title)
            *title = preview->title();
        // The bytes are taken before the controller is deleted. QByteArray shares its data by
        // count, so this copy stays valid afterwards.
        const QByteArray bytes = preview->pdfBytes();
        delete preview;
        return bytes;
    }

    QByteArray receiptPdf(PdfService& service, const std::optional<PersonModel>& c, const QList<SaleItemModel>& l,
                          const SaleModel& s, int width = 80, std::optional<double> override = std::nullopt)
    {
        // The service takes the override before the width and the sale, in another order than this
        // helper. All numeric arguments convert into each other, so a mix-up would compile.
        const ReceiptResult r = service.generateThermalSaleReceipt(c, l, override, width, s);
        return r.ok() ? r.pdf() : QByteArray();
    }

private slots:
    // Qt Test runs this before each test function and each data row, so the list of shared files
    // starts empty every time. The raw pointer is taken before the object is moved away, as the
    // unique_ptr is null after that.
    void init()
    {
        auto sharing = std::make_unique<testsupport::FakeSharing>();
        m_sharing = sharing.get();
        platform::Platform::setSharing(std::move(sharing));
    }

    // ---- A4 invoice ----
    void invoicePrintsEveryPartInOrder();
    void invoiceTotalRowIsBold();
    void invoiceBalances_data();
    void invoiceBalances();
    void invoiceLeavesOutLinesTakenBackInFull();
    void invoiceWithoutCustomerOrDiscount();
    void quotation_data();
    void quotation();
    void headerAndFooterFallbacks();
    void longInvoiceRepeatsHeadRowsOnEveryPage();
    void longNotesFlowOntoNextPage();
    void longNamesStillPrint_data();
    void longNamesStillPrint();
    void baseSizeScalesText();
    void boldSettingUsesOnlyTheBoldFace();
    void missingFontFailsThatDocumentOnly();
    void sharingWritesTheNamedFile_data();
    void sharingWritesTheNamedFile();
    void returnPreviewCarriesSaleInvoiceTitle();
    void logoIsDrawn();
    void optionsComeFromRegisteredServices();
    void invoiceAsAWhole();

    // ---- thermal receipt ----
    void receiptPrintsEveryPartInOrder();
    void receiptWidth_data();
    void receiptWidth();
    void receiptGrowsWithItsLines();
    void receiptBalances_data();
    void receiptBalances();
    void receiptOptionalParts();
    void receiptShopFallbacks_data();
    void receiptShopFallbacks();
    void receiptAsAWhole_data();
    void receiptAsAWhole();

private:
    // Does not own the object: ownership went to the platform in init(), and this pointer only
    // lets a test look at what was shared.
    testsupport::FakeSharing* m_sharing = nullptr;
};

// ---- A4 invoice ------------------------------------------------------------

// "الصافي النهائي:" is a total row: its label and its value are set in the
// bold font, while the rows around it keep the regular one.
void TestPdfSales::invoiceTotalRowIsBold()
{
    PdfService service;
    service.setDocumentOptions(options());
    const QByteArray pdf = invoicePdf(service, customer(), items(), sale(300, 100, 20));
    const QList<pdftest::FontRun> runs = pdftest::fontRuns(pdf);
    const QList<pdftest::Word> words = pdftest::words(pdf);
    // The box covers the printed row that holds the label, so the font check takes in the value
    // beside it as well.
    const QRectF net = pdftest::lineBox(words, QStringLiteral("الصافى النهائى"));
    const QRectF paid = pdftest::lineBox(words, QStringLiteral("المبلغ المدفوع"));
    // A label that was not found gives a null box. Without this check, the font comparison below
    // would fail with a confusing message about fonts.
    QVERIFY(!net.isNull() && !paid.isNull());
    // A list with exactly one font proves that both label and value are bold. A value left in the
    // regular font would add a second entry.
    QCOMPARE(pdftest::fontsIn(runs, net), QStringList{QStringLiteral("Cairo-ExtraBold")});
    QCOMPARE(pdftest::fontsIn(runs, paid), QStringList{QStringLiteral("Cairo-SemiBold")});
}

void TestPdfSales::invoicePrintsEveryPartInOrder()
{
    PdfService service;
    service.setDocumentOptions(options(kInvoiceFooter));
    const QByteArray pdf = invoicePdf(service, customer(), fullInvoiceLines(), fullInvoiceSale());
    QVERIFY(!pdf.isEmpty());

    // One A4 page in points: 210 x 297 mm gives 595.28 x 841.89.
    const QList<QSizeF> pages = pdftest::pageSizes(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY2(qAbs(pages.first().width() - 595.28) <= 0.5 && qAbs(pages.first().height() - 841.89) <= 0.5,
             qPrintable(sizes(pages)));

    const QString text = pdftest::text(pdf);
    // The order is checked in several separate lists. A new list makes no claim about where its
    // texts stand relative to those of the list before it.
    PDF_VERIFY_IN_ORDER(text, {kShop, QStringLiteral("فاتورة مبيعات")});
    // Read line by line from the right: the shop block, then the title block at the left.
    PDF_VERIFY_IN_ORDER(text,
                        {QStringLiteral("هاتف: 01001234567"), QStringLiteral("العنوان: القاهرة"),
                         QStringLiteral("فاتورة رقم: 12"), QStringLiteral("التاريخ: 2024-05-01"),
                         QStringLiteral("العميل"), QStringLiteral("محمد على"), QStringLiteral("هاتف"),
                         QStringLiteral("01001234567"), QStringLiteral("طريقة الدفع"),
                         QStringLiteral("دفع جزئى (فودافون كاش)")});
    // The table: head row, then each line from its name (right) to its total (left).
    PDF_VERIFY_IN_ORDER(
        text, {QStringLiteral("المنتج"),   QStringLiteral("الوحدة"), QStringLiteral("الكمية"), QStringLiteral("السعر"),
               QStringLiteral("الإجمالى"), QStringLiteral("شاى"),    QStringLiteral("قطعة"),   QStringLiteral("2.0"),
               QStringLiteral("50"),       QStringLiteral("100"),    QStringLiteral("سكر"),    QStringLiteral("---"),
               QStringLiteral("4.0"),      QStringLiteral("25"),     QStringLiteral("100"),    QStringLiteral("أرز"),
               QStringLiteral("قطعة"),     QStringLiteral("1.0"),    QStringLiteral("100"),    QStringLiteral("100"),
               QStringLiteral("زيت"),      QStringLiteral("قطعة"),   QStringLiteral("3.0"),    QStringLiteral("40"),
               QStringLiteral("120")});
    // The figures follow from one another: 300 + 20 = 320 before the discount, 300 - 100 = 200
    // left of this invoice, 1200 - 200 = 1,000 owed before it and 1,200 after it. Amounts carry
    // the currency symbol and group their thousands.
    PDF_VERIFY_IN_ORDER(text,
                        {QStringLiteral("إجمالى الأصناف:"),
                         QStringLiteral("320 ج.م"),
                         QStringLiteral("الخصم:"),
                         QStringLiteral("20 ج.م"),
                         QStringLiteral("الصافى النهائى:"),
                         QStringLiteral("300 ج.م"),
                         QStringLiteral("المبلغ المدفوع:"),
                         QStringLiteral("100 ج.م"),
                         QStringLiteral("المتبقى من الفاتورة:"),
                         QStringLiteral("200 ج.م"),
                         QStringLiteral("الرصيد السابق:"),
                         QStringLiteral("1,000 ج.م"),
                         QStringLiteral("الرصيد الكلى المتبقى:"),
                         QStringLiteral("1,200 ج.م"),
                         QStringLiteral("ملاحظات الفاتورة:"),
                         QStringLiteral("التسليم خلال 3 أيام"),
                         QStringLiteral("الضمان سنة"),
                         QStringLiteral("شكرا لكم"),
                         QStringLiteral("صفحة 1 من 1"),
                         QStringLiteral("تاريخ الطباعة")});
    // Footer lines given: the page text does not start with the program name.
    QVERIFY(!pdftest::has(text, QStringLiteral("Mervato")));
}

void TestPdfSales::invoiceBalances_data()
{
    QTest::addColumn<bool>("isReturn");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("paid");
    QTest::addColumn<double>("balance");
    // Stored and override are variants so that a row can leave them out. An invalid one means that
    // the value is absent, which is not the same as a balance of zero.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("override");
    QTest::addColumn<QString>("remaining");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("after");

    // Nothing is stored, so the previous balance is the current one less the unpaid part: 1200 -
    // (300 - 100) = 1,000. The balance after the sale is the current 1,200 again.
    QTest::newRow("sale, from current balance")
        << false << 300.0 << 100.0 << 1200.0 << QVariant() << QVariant() << "200"
        << "1,000"
        << "1,200";
    // The stored 100 wins over both the override and the current balance. The closing figure is
    // then built forward, 100 + 200 = 300, and the customer's 1200 plays no part.
    QTest::newRow("stored wins over override")
        << false << 300.0 << 100.0 << 1200.0 << QVariant(100.0) << QVariant(500.0) << "200"
        << "100"
        << "300";
    // With nothing stored the override is the starting point: 500 + 200 = 700.
    QTest::newRow("override without stored")
        << false << 300.0 << 100.0 << 1200.0 << QVariant() << QVariant(500.0) << "200"
        << "500"
        << "700";
    // A return paid out in full leaves the balance alone, so it is 500 before and after.
    QTest::newRow("return paid in full") << true << 300.0 << 300.0 << 500.0 << QVariant() << QVariant() << "0"
                                         << "500"
                                         << "500";
    // A return works the other way round from a sale: its unpaid part lowers what the customer
    // owes. The balance before it was therefore 500 + 300 = 800.
    QTest::newRow("return unpaid") << true << 300.0 << 0.0 << 500.0 << QVariant() << QVariant() << "300"
                                   << "800"
                                   << "500";
    // With nothing left unpaid the two balances are equal. The row shows that a credit keeps its
    // minus sign and its one decimal.
    QTest::newRow("negative balance keeps its sign")
        << false << 100.0 << 100.0 << -250.5 << QVariant() << QVariant() << "0"
        << "-250.5"
        << "-250.5";
}

void TestPdfSales::invoiceBalances()
{
    QFETCH(bool, isReturn);
    QFETCH(double, total);
    QFETCH(double, paid);
    QFETCH(double, balance);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, override);
    QFETCH(QString, remaining);
    QFETCH(QString, previous);
    QFETCH(QString, after);

    PdfService service;
    service.setDocumentOptions(options());
    SaleModel s = sale(total, paid);
    s.isReturn = isReturn;
    if (stored.isValid())
        s.previousBalance = stored.toDouble();
    const std::optional<double> o = override.isValid() ? std::optional<double>(override.toDouble()) : std::nullopt;
    const QByteArray pdf = invoicePdf(service, customer(balance), items(), s, o);
    QVERIFY(!pdf.isEmpty());
    const QString text = pdftest::text(pdf);
    PDF_VERIFY_IN_ORDER(text, {isReturn ? QStringLiteral("مرتجع مبيعات") : QStringLiteral("فاتورة مبيعات")});
    PDF_VERIFY_IN_ORDER(text,
                        {QStringLiteral("المتبقى من الفاتورة:"), remaining + QStringLiteral(" ج.م"),
                         QStringLiteral("الرصيد السابق:"), previous + QStringLiteral(" ج.م"),
                         QStringLiteral("الرصيد الكلى المتبقى:"), after + QStringLiteral(" ج.م")});
}

void TestPdfSales::invoiceLeavesOutLinesTakenBackInFull()
{
    PdfService service;
    service.setDocumentOptions(options());
    // The first line is taken back in full and must vanish. The second keeps 4 - 1 = 3 pieces,
    // worth 3 x 25 = 75. The items total must still read 310, the stored 300 plus the discount of
    // 10.
    const QList<SaleItemModel> l{line(QStringLiteral("شاي"), 50, 2, 2), line(QStringLiteral("سكر"), 25, 4, 1)};
    const QString text = pdftest::text(invoicePdf(service, customer(), l, sale(300, 100, 10)));
    QVERIFY(!pdftest::has(text, QStringLiteral("شاى")));
    PDF_VERIFY_IN_ORDER(text,
                        {QStringLiteral("سكر"), QStringLiteral("3.0"), QStringLiteral("25"), QStringLiteral("75"),
                         QStringLiteral("إجمالى الأصناف:"), QStringLiteral("310 ج.م")});

    // Every line returned: the head row alone.
    const QList<SaleItemModel> none{line(QStringLiteral("شاي"), 50, 2, 2), line(QStringLiteral("سكر"), 25, 4, 4)};
    const QString empty = pdftest::text(invoicePdf(service, customer(), none, sale()));
    PDF_VERIFY_IN_ORDER(empty,
                        {QStringLiteral("المنتج"), QStringLiteral("الإجمالى"), QStringLiteral("إجمالى الأصناف:")});
    QVERIFY(!pdftest::has(empty, QStringLiteral("شاى")));
    QVERIFY(!pdftest::has(empty, QStringLiteral("سكر")));
}

void TestPdfSales::invoiceWithoutCustomerOrDiscount()
{
    PdfService service;
    service.setDocumentOptions(options());
    SaleModel s = sale(300, 300);
    // The upper-case payment type must still be recognised as cash. The payment method holds only
    // spaces and counts as none, so no brackets may follow the word.
    s.paymentType = QStringLiteral("CASH");
    s.paymentMethod = QStringLiteral("   ");
    const QString text = pdftest::text(invoicePdf(service, std::nullopt, items(), s));
    PDF_VERIFY_IN_ORDER(
        text,
        {QStringLiteral("العميل"), QStringLiteral("عميل نقدا"), QStringLiteral("طريقة الدفع"), QStringLiteral("نقدا")});
    QVERIFY(!text.contains(QLatin1Char('(')) && !text.contains(QLatin1Char(')')));
    // A discount of zero prints no row, and without a customer there is no balance to show, so
    // both balance rows are missing too.
    QVERIFY(!pdftest::has(text, QStringLiteral("الخصم")));
    QVERIFY(!pdftest::has(text, QStringLiteral("الرصيد")));
    QVERIFY(pdftest::inOrder(text, {QStringLiteral("المبلغ المدفوع:"), QStringLiteral("300 ج.م")}));
}

void TestPdfSales::quotation_data()
{
    QTest::addColumn<QVariant>("validity");
    QTest::addColumn<QString>("shown");
    // The A4 quotation says that the validity is not set, whereas the thermal quotation receipt
    // leaves the line out.
    QTest::newRow("no validity") << QVariant() << QStringLiteral("غير محدد");
    QTest::newRow("seven days") << QVariant(7) << QStringLiteral("7 يوم");
}

// A quotation settles nothing, so the paid amount, the payment method and the balances must all be
// missing, even though the customer given here has a balance. The net total stays, and a note says
// that the offer is not binding. The preview title is taken through the last argument of
// invoicePdf().
void TestPdfSales::quotation()
{
    QFETCH(QVariant, validity);
    QFETCH(QString, shown);
    PdfService service;
    service.setDocumentOptions(options());
    SaleModel s = sale(300, 0);
    s.isQuotation = true;
    s.invoiceNumber = QStringLiteral("Q-9");
    if (validity.isValid())
        s.validityDays = validity.toInt();
    QString title;
    const QString text = pdftest::text(invoicePdf(service, customer(), items(), s, std::nullopt, &title));
    QCOMPARE(title, QStringLiteral("عرض سعر"));
    PDF_VERIFY_IN_ORDER(text,
                        {QStringLiteral("عرض سعر"), QStringLiteral("عرض سعر رقم: Q-9"), QStringLiteral("صلاحية العرض"),
                         shown, QStringLiteral("الصافى النهائى:"), QStringLiteral("300 ج.م"),
                         QStringLiteral("ملاحظة: هذا عرض سعر تقديرى وغير ملزم ولا يترتب عليه أى التزام مالى")});
    QVERIFY(!pdftest::has(text, QStringLiteral("المبلغ المدفوع")));
    QVERIFY(!pdftest::has(text, QStringLiteral("الرصيد")));
    QVERIFY(!pdftest::has(text, QStringLiteral("طريقة الدفع")));
}

// Uses one service for three documents and replaces its options before each, which works because
// they are used when a document is made. The cases run from a missing value over an empty one to
// one of the wrong type.
void TestPdfSales::headerAndFooterFallbacks()
{
    PdfService service;
    // No "shop_name" key: the program name; no phone: "---"; no footer text:
    // the page text starts with the program name.
    service.setDocumentOptions(
        options({{QStringLiteral("shop_name"), QVariant()}, {QStringLiteral("phone"), QString()}}));
    QString text = pdftest::text(invoicePdf(service, customer(), items(), sale()));
    PDF_VERIFY_IN_ORDER(
        text, {QStringLiteral("Mervato"), QStringLiteral("هاتف: ---"), QStringLiteral("Mervato | صفحة 1 من 1")});

    // An empty name prints "---"; a footer with a blank line and spaces
    // prints two trimmed lines and the page text alone.
    service.setDocumentOptions(
        options({{QStringLiteral("shop_name"), QString()},
                 {QStringLiteral("thermal_footer"), QStringLiteral("أهلا بكم\n\n   نراكم قريبا  ")}}));
    text = pdftest::text(invoicePdf(service, customer(), items(), sale()));
    PDF_VERIFY_IN_ORDER(text,
                        {QStringLiteral("---"), QStringLiteral("أهلا بكم"), QStringLiteral("نراكم قريبا"),
                         QStringLiteral("صفحة 1 من 1")});
    QVERIFY(!pdftest::has(text, QStringLiteral("Mervato")));

    // A profile value that is not text fails the document.
    service.setDocumentOptions(options({{QStringLiteral("phone"), 12345}}));
    // This calls the service itself and not invoicePdf(), whose empty bytes could not tell a
    // failed result from a missing signal. The number in place of a phone text must give an error
    // and no preview.
    QSignalSpy spy(&service, &PdfService::previewRequested);
    const PdfResult r = service.generateSaleInvoice(customer(), items(), sale());
    QVERIFY(!r.ok());
    QCOMPARE(spy.count(), 0);
}

void TestPdfSales::longInvoiceRepeatsHeadRowsOnEveryPage()
{
    PdfService service;
    service.setDocumentOptions(options());
    QList<SaleItemModel> l;
    // Price and name both count up, so every line can be told apart. The prices add up to 100 x
    // 101 / 2 = 5050, the total and the amount paid given to the sale.
    for (int i = 1; i <= 100; ++i)
        l.append(line(QStringLiteral("صنف %1").arg(i), i, 1));
    const QByteArray pdf = invoicePdf(service, customer(), l, sale(5050, 5050));
    const QList<QSizeF> pages = pdftest::pageSizes(pdf);
    QVERIFY2(pages.size() >= 3, qPrintable(sizes(pages)));
    for (const QSizeF& p : pages)
        QVERIFY(qAbs(p.width() - 595.28) <= 0.5 && qAbs(p.height() - 841.89) <= 0.5);
    const int count = int(pages.size());
    // Each page is read on its own, so a header or page text that is missing on one page cannot be
    // hidden by another. The page text also names the final count, which is known only once the
    // whole document is laid out.
    for (int page = 1; page <= count; ++page) {
        // Every page: the shop header, the page text at the bottom, and the
        // head row above the lines when the page holds lines.
        const QString text = pdftest::text(pdf, page, page);
        PDF_VERIFY_IN_ORDER(text,
                            {kShop, QStringLiteral("العميل"), QStringLiteral("صفحة %1 من %2").arg(page).arg(count)});
        // The last page may hold nothing but totals, and then it needs no head row.
        if (pdftest::has(text, QStringLiteral("صنف")))
            PDF_VERIFY_IN_ORDER(text,
                                {QStringLiteral("العميل"), QStringLiteral("المنتج"), QStringLiteral("الإجمالى"),
                                 QStringLiteral("صنف"), QStringLiteral("صفحة")});
    }
    // Every line once, in order, across the pages.
    const QString all = pdftest::text(pdf);
    QStringList names;
    for (int i = 1; i <= 100; ++i)
        names << QStringLiteral("صنف %1").arg(i) + QStringLiteral("قطعة");
    PDF_VERIFY_IN_ORDER(all, names);
    // The totals belong after the last line, so the closing balance must be on the last page.
    QVERIFY(pdftest::inOrder(pdftest::text(pdf, count, count), {QStringLiteral("الرصيد الكلى المتبقى:")}));
}

void TestPdfSales::longNotesFlowOntoNextPage()
{
    PdfService service;
    service.setDocumentOptions(options());
    SaleModel s = sale();
    QStringList lines;
    // Ninety lines are more than one page holds. The numbers let the final check see that no line
    // was lost or moved at the page break.
    for (int i = 1; i <= 90; ++i)
        lines << QStringLiteral("سطر ملاحظة %1").arg(i);
    s.notes = lines.join(QLatin1Char('\n'));
    const QByteArray pdf = invoicePdf(service, customer(), items(), s);
    QVERIFY(pdftest::pageSizes(pdf).size() >= 2);
    PDF_VERIFY_IN_ORDER(pdftest::text(pdf), lines);
}

// Names stored before names were bounded, of ten thousand characters: the
// invoice and the receipt print all the same, each such name cut with "…"
// to a name's length, so that the header leaves room for the body and a
// line stays within a page.
void TestPdfSales::longNamesStillPrint_data()
{
    QTest::addColumn<bool>("longCustomer");
    QTest::addColumn<bool>("longProduct");
    QTest::newRow("customer") << true << false;
    QTest::newRow("product") << false << true;
    QTest::newRow("both") << true << true;
}
void TestPdfSales::longNamesStillPrint()
{
    QFETCH(bool, longCustomer);
    QFETCH(bool, longProduct);
    // The text is nine characters long, and nine times 1112 gives the 10,008.
    const QString longName = QStringLiteral("اسم طويل ").repeated(1112); // 10,008 characters
    PdfService service;
    service.setDocumentOptions(options());
    PersonModel c = customer();
    if (longCustomer)
        c.name = longName;
    QList<SaleItemModel> lines = items();
    if (longProduct)
        lines.append(line(longName, 10, 1));
    const QByteArray pdf = invoicePdf(service, c, lines, sale());
    QVERIFY(!pdf.isEmpty());
    // Still a single page: the cut names may not push the few lines and the totals onto a second
    // one.
    QCOMPARE(pdftest::pageSizes(pdf).size(), 1);
    // The cut name ends in "..." (read back letter by letter).
    const QString text = pdftest::text(pdf);
    // The dots can come back with gaps between them, so the text is squashed before the search.
    QVERIFY(pdftest::squash(text).contains(QStringLiteral("...")));
    // The rest of the invoice is all there.
    PDF_VERIFY_IN_ORDER(text, QStringList({QStringLiteral("سكر"), QStringLiteral("أرز")}));

    const QByteArray receipt = receiptPdf(service, c, lines, sale());
    QVERIFY(!receipt.isEmpty());
    QVERIFY(pdftest::squash(pdftest::text(receipt)).contains(QStringLiteral("...")));
    // A roll as long as a few hundred characters of name need, not ten thousand.
    QVERIFY2(pdftest::pageSizes(receipt).first().height() < 2000, qPrintable(sizes(pdftest::pageSizes(receipt))));
}

void TestPdfSales::baseSizeScalesText()
{
    // The shop name is base + 6 and the footer base - 2: at 16 the name is
    // 22 points, at 8 the footer is 6. Word boxes grow with the font size.
    const QVariantMap shop{{QStringLiteral("shop_name"), QStringLiteral("متجر 24")}};
    PdfService service;
    service.setDocumentOptions(options(shop, 16));
    const QList<pdftest::Word> big = pdftest::words(invoicePdf(service, customer(), items(), sale()));
    service.setDocumentOptions(options(shop, 8));
    const QList<pdftest::Word> small = pdftest::words(invoicePdf(service, customer(), items(), sale()));
    service.setDocumentOptions(options(shop, 10.5));
    const QList<pdftest::Word> normal = pdftest::words(invoicePdf(service, customer(), items(), sale()));

    const auto bigName = pdftest::findWord(big, QStringLiteral("24"));
    const auto smallName = pdftest::findWord(small, QStringLiteral("24"));
    const auto normalName = pdftest::findWord(normal, QStringLiteral("24"));
    QVERIFY(bigName && smallName && normalName);
    // Compares ratios because a word box is not exactly as tall as its font size. At base 16 the
    // name is 22 points and at base 8 it is 14, so the boxes must stand as 22 to 14, about 1.57.
    QVERIFY2(qAbs(bigName->box.height() / smallName->box.height() - 22.0 / 14.0) < 0.03,
             qPrintable(QStringLiteral("%1 / %2").arg(bigName->box.height()).arg(smallName->box.height())));
    // The default size is no whole number: 10.5 + 6 = 16.5, and 16.5 / 14 is about 1.18. Rounding
    // the base size to 10 or 11 would miss the tolerance.
    QVERIFY2(qAbs(normalName->box.height() / smallName->box.height() - 16.5 / 14.0) < 0.03,
             qPrintable(QStringLiteral("%1 / %2").arg(normalName->box.height()).arg(smallName->box.height())));

    // Only the print date is written with slashes. The invoice date has hyphens, so this pattern
    // finds the word in the footer.
    const QString printDate = QStringLiteral("\\d{4}/\\d{2}/\\d{2}");
    const auto bigFooter = pdftest::findWordMatching(big, printDate);
    const auto smallFooter = pdftest::findWordMatching(small, printDate);
    QVERIFY(bigFooter && smallFooter);
    // The footer is 16 - 2 = 14 points in the large document and 8 - 2 = 6 in the small one. The
    // same ratio comes back below, where a 14-point name is set against the 6-point footer.
    QVERIFY(qAbs(bigFooter->box.height() / smallFooter->box.height() - 14.0 / 6.0) < 0.05);
    // Footer (base - 2) against shop name (base + 6) within one document.
    QVERIFY(qAbs(smallName->box.height() / smallFooter->box.height() - 14.0 / 6.0) < 0.05);
}

void TestPdfSales::boldSettingUsesOnlyTheBoldFace()
{
    PdfService service;
    service.setDocumentOptions(options({}, 10.5, true));
    const QByteArray a4 = invoicePdf(service, customer(), items(), sale());
    const QByteArray roll = receiptPdf(service, customer(), items(), sale());
    // Read after both an invoice and a receipt were made, so it proves that the bold setting
    // replaces the regular faces of both documents and that no other font file is loaded at all.
    QCOMPARE(service.fonts().loadedPaths(), QStringList{QString::fromLatin1(pdf::kBoldFontPath)});
    for (const QByteArray& pdf : {a4, roll}) {
        // The filter keeps only the Cairo faces, so another font in the PDF would not disturb the
        // comparison.
        const QStringList cairo = pdftest::fonts(pdf).filter(QStringLiteral("Cairo"));
        QCOMPARE(cairo, QStringList{QStringLiteral("Cairo-ExtraBold")});
    }

    // A second service starts with no fonts loaded and normal options. The invoice then uses
    // SemiBold beside ExtraBold, and the receipt uses Medium where the invoice has SemiBold.
    PdfService plain;
    plain.setDocumentOptions(options());
    const QStringList a4Fonts =
        pdftest::fonts(invoicePdf(plain, customer(), items(), sale())).filter(QStringLiteral("Cairo"));
    QVERIFY(a4Fonts.contains(QStringLiteral("Cairo-SemiBold")));
    QVERIFY(a4Fonts.contains(QStringLiteral("Cairo-ExtraBold")));
    const QStringList rollFonts =
        pdftest::fonts(receiptPdf(plain, customer(), items(), sale())).filter(QStringLiteral("Cairo"));
    QVERIFY(rollFonts.contains(QStringLiteral("Cairo-Medium")));
    QVERIFY(!rollFonts.contains(QStringLiteral("Cairo-SemiBold")));
}

void TestPdfSales::missingFontFailsThatDocumentOnly()
{
    // Fonts from a folder of our own, so that one can go missing.
    const QString root = testsupport::freshDir(QStringLiteral("fonts"));
    QDir().mkpath(root + QStringLiteral("/assets/fonts"));
    // The font paths are relative, so the same path works behind ":/" for the built-in resources
    // and behind the folder for the copies.
    for (const char* path : {pdf::kBoldFontPath, pdf::kRegularFontPath, pdf::kMediumFontPath})
        QVERIFY(QFile::copy(QStringLiteral(":/") + QLatin1String(path), root + QLatin1Char('/') + QLatin1String(path)));

    PdfService service;
    service.setFonts(pdf::PdfFonts(root));
    service.setDocumentOptions(options());
    // This first invoice loads the fonts into the service. It must come before the file is
    // removed, or the next check would have nothing cached to rely on.
    QVERIFY(!invoicePdf(service, customer(), items(), sale()).isEmpty());
    QVERIFY(QFile::remove(root + QLatin1Char('/') + QLatin1String(pdf::kRegularFontPath)));
    // Cached: the same service still makes documents.
    QVERIFY(!invoicePdf(service, customer(), items(), sale()).isEmpty());

    // The new service has loaded nothing yet, so it must read the removed file and fail.
    PdfService fresh;
    fresh.setFonts(pdf::PdfFonts(root));
    fresh.setDocumentOptions(options());
    QSignalSpy spy(&fresh, &PdfService::previewRequested);
    // The expected message has to be announced before the call that logs it. Qt Test also fails
    // the test if the message never comes, so this checks the logging as well.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("^Error loading font assets/fonts/Cairo-SemiBold.ttf: ")));
    const PdfResult r = fresh.generateSaleInvoice(customer(), items(), sale());
    QVERIFY(!r.ok());
    QVERIFY(r.bytes.isEmpty());
    QCOMPARE(spy.count(), 0);
    // The receipt needs other faces and still works.
    QVERIFY(!receiptPdf(fresh, customer(), items(), sale()).isEmpty());
}

void TestPdfSales::sharingWritesTheNamedFile_data()
{
    QTest::addColumn<bool>("quotation");
    QTest::addColumn<QVariant>("invoiceNumber");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("serial number") << false << QVariant() << "Sale_Invoice_12.pdf";
    QTest::newRow("invoice number") << false << QVariant(QStringLiteral("INV-7")) << "Sale_Invoice_INV-7.pdf";
    // An invoice number that is set but empty is used as it is. Only a missing one falls back to
    // the serial number 12.
    QTest::newRow("empty invoice number") << false << QVariant(QString()) << "Sale_Invoice_.pdf";
    QTest::newRow("quotation") << true << QVariant(QStringLiteral("Q9")) << "Quotation_Q9.pdf";
    // The number is typed text and may not lead out of the folder. Each slash becomes an
    // underscore and the dots at the start are dropped, so "../../x/y" turns into "_.._x_y" behind
    // the usual beginning of the name.
    QTest::newRow("typed path") << false << QVariant(QStringLiteral("../../x/y")) << "Sale_Invoice__.._x_y.pdf";
}

void TestPdfSales::sharingWritesTheNamedFile()
{
    QFETCH(bool, quotation);
    QFETCH(QVariant, invoiceNumber);
    QFETCH(QString, fileName);
    PdfService service;
    service.setDocumentOptions(options());
    SaleModel s = sale();
    s.isQuotation = quotation;
    if (invoiceNumber.isValid())
        s.invoiceNumber = invoiceNumber.toString();
    QSignalSpy preview(&service, &PdfService::previewRequested);
    // Sharing makes the same invoice but asks for no preview. The 900 is the override for the
    // previous balance, which is looked for in the text at the end.
    const PdfResult r = service.shareSaleInvoicePdf(customer(), items(), 900.0, s);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(preview.count(), 0);
    // Written at once; handed on (the folder asked for) once the caller returned.
    QVERIFY(QFileInfo::exists(r.sharedFile));
    // The hand-over happens later through the event loop, so the check waits and lets events run.
    // A plain comparison here would still see an empty list.
    QTRY_COMPARE(m_sharing->shared.size(), 1);
    const QFileInfo shared(m_sharing->shared.first());
    QCOMPARE(shared.fileName(), fileName);
    QCOMPARE(shared.absolutePath(), QDir(privateTempFolder()).absolutePath());
    QFile file(shared.absoluteFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The shared file must hold the very bytes of the result, not a second rendering that could
    // differ in its print time.
    QCOMPARE(file.readAll(), r.bytes);
    // A quotation prints no balances, so there is nothing to look for in that row.
    if (!quotation)
        QVERIFY(
            pdftest::inOrder(pdftest::text(r.bytes), {QStringLiteral("الرصيد السابق:"), QStringLiteral("900 ج.م")}));
}

void TestPdfSales::returnPreviewCarriesSaleInvoiceTitle()
{
    PdfService service;
    service.setDocumentOptions(options());
    SaleModel s = sale();
    s.isReturn = true;
    QString title;
    const QString text = pdftest::text(invoicePdf(service, customer(), items(), s, std::nullopt, &title));
    // The preview title and the printed title are set apart from each other: for a return the
    // window keeps the sale invoice title, while the page itself says that it is a return.
    QCOMPARE(title, QStringLiteral("فاتورة مبيعات"));
    QVERIFY(pdftest::has(text, QStringLiteral("مرتجع مبيعات")));
}

void TestPdfSales::logoIsDrawn()
{
    const QString path = testsupport::freshDir(QStringLiteral("logo")) + QStringLiteral("/logo.png");
    // The picture is wider than the square logo box and has one flat colour. The middle of the box
    // is covered however the picture is fitted into it, as long as it is centred.
    QImage logo(120, 80, QImage::Format_RGB32);
    logo.fill(QColor(0x15, 0x65, 0xC0));
    QVERIFY(logo.save(path));
    PdfService service;
    service.setDocumentOptions(options({{QStringLiteral("logo_path"), path}}));
    const QByteArray pdf = invoicePdf(service, customer(), items(), sale());
    // At 72 dots per inch one pixel is one point, so layout distances can be used as pixel
    // positions.
    const PageImages pages = PdfService::rasterizePdf(pdf, 72);
    QVERIFY(pages.ok());
    // The logo box is 60 x 60 at the top right, inside the 16-point margin.
    const QColor inside = pages.pages.first().pixelColor(pages.pages.first().width() - 16 - 30, 16 + 30);
    QVERIFY2(qAbs(inside.red() - 0x15) <= 2 && qAbs(inside.green() - 0x65) <= 2 && qAbs(inside.blue() - 0xC0) <= 2,
             qPrintable(inside.name()));

    // A logo path that is no image leaves the logo out and still makes the document.
    const QString bad = testsupport::freshDir(QStringLiteral("badlogo")) + QStringLiteral("/logo.png");
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    // Closing writes the buffered text to disk, so the service finds a file with content that is
    // no image and not an empty one.
    f.close();
    service.setDocumentOptions(options({{QStringLiteral("logo_path"), bad}}));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Error loading logo: ")));
    QVERIFY(!invoicePdf(service, customer(), items(), sale()).isEmpty());
}

void TestPdfSales::optionsComeFromRegisteredServices()
{
    auto& registry = ServiceRegistry::instance();
    // The registry is one object for the whole process, so it is emptied before use and again at
    // the end. Otherwise the fake services could reach other documents made without fixed options.
    registry.reset();
    KeyValueStore store;
    QVERIFY(store.open(testsupport::freshDir(QStringLiteral("store"))));
    // The registry takes ownership, and the returned pointers stay usable until its reset. The
    // currency service was given the address of the local store, so the reset at the end comes
    // before the store goes out of scope.
    auto* currency = registry.put(std::make_unique<CurrencyService>(&store));
    currency->updateCurrency(QStringLiteral("ر.س"), QStringLiteral("SAR"));
    auto* settings = registry.put(std::make_unique<fakes::SettingsService>());
    auto* auth = registry.put(std::make_unique<fakes::AuthService>());
    auth->companyProfile = {{QStringLiteral("shop_name"), QStringLiteral("متجر 24")}};

    PdfService service; // no fixed options: reads the services for each document
    QCOMPARE(service.documentOptions().currencySymbol, QStringLiteral("ر.س"));
    const QByteArray first = invoicePdf(service, customer(), items(), sale());
    PDF_VERIFY_IN_ORDER(pdftest::text(first),
                        {QStringLiteral("متجر 24"), QStringLiteral("الصافى النهائى:"), QStringLiteral("300 ر.س")});

    // A new size and the bold face apply to the next document only.
    settings->a4FontSize = 16;
    settings->pdfBoldFont = true;
    const QByteArray second = invoicePdf(service, customer(), items(), sale());
    const auto firstName = pdftest::findWord(pdftest::words(first), QStringLiteral("24"));
    const auto secondName = pdftest::findWord(pdftest::words(second), QStringLiteral("24"));
    QVERIFY(firstName && secondName);
    // The name grows from 10.5 + 6 = 16.5 points to 16 + 6 = 22, a ratio of about 1.33.
    QVERIFY(qAbs(secondName->box.height() / firstName->box.height() - 22.0 / 16.5) < 0.03);
    QCOMPARE(pdftest::fonts(second).filter(QStringLiteral("Cairo")), QStringList{QStringLiteral("Cairo-ExtraBold")});
    QVERIFY(pdftest::fonts(first).contains(QStringLiteral("Cairo-SemiBold")));
    registry.reset();
}

// The whole invoice of invoicePrintsEveryPartInOrder, printed at a fixed
// time, against its golden text.
void TestPdfSales::invoiceAsAWhole()
{
    PdfService service;
    service.setDocumentOptions(options(kInvoiceFooter));
    QString error;
    // The service's own call takes no print time, so the test prepares the context and builds the
    // document itself. The false asks for the A4 context and not the thermal one.
    const auto ctx = service.prepareContext(false, &error);
    QVERIFY2(ctx, qPrintable(error));
    const QDateTime printedAt(QDate(2024, 5, 2), QTime(9, 15));
    const PdfResult r = PdfService::render(
        pdf::saleInvoiceDocument(*ctx, customer(), fullInvoiceLines(), fullInvoiceSale(), std::nullopt, printedAt));
    QVERIFY2(r.ok(), qPrintable(r.error));
    GOLDEN_COMPARE(golden::documentText(r.bytes), QStringLiteral("documents/sale_invoice.txt"));
}

// ---- thermal receipt -------------------------------------------------------

void TestPdfSales::receiptPrintsEveryPartInOrder()
{
    PdfService service;
    service.setDocumentOptions(options(kReceiptFooter));
    const QByteArray pdf = receiptPdf(service, customer(), fullReceiptLines(), fullReceiptSale());
    QVERIFY(!pdf.isEmpty());
    QCOMPARE(pdftest::pageSizes(pdf).size(), 1);
    // Quantities on the receipt are whole where they can be, 2 and not the 2.0 of the invoice, and
    // amounts come without the currency symbol. The 320, 300, 100, 1,000 and 1,200 are worked out
    // as on the invoice.
    PDF_VERIFY_IN_ORDER(
        pdftest::text(pdf),
        {kShop, QStringLiteral("فاتورة مبيعات"), QStringLiteral("ت: 01001234567"),
         // the date and time (an left-to-right run) at the right, the number at the left
         QStringLiteral("14:30"), QStringLiteral("2024-05-01"), QStringLiteral("رقم: 12"),
         QStringLiteral("العميل: محمد على"), QStringLiteral("الصنف"), QStringLiteral("السعر"), QStringLiteral("الكمية"),
         QStringLiteral("الإجمالى"), QStringLiteral("شاى"), QStringLiteral("50"), QStringLiteral("2"),
         QStringLiteral("100"), QStringLiteral("سكر"), QStringLiteral("25"), QStringLiteral("4"), QStringLiteral("100"),
         QStringLiteral("أرز"), QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("100"),
         // the fallback name wraps in its narrow cell
         QStringLiteral("منتج غير"), QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("10"),
         QStringLiteral("معروف"), QStringLiteral("المجموع:"), QStringLiteral("320"), QStringLiteral("الخصم:"),
         QStringLiteral("20"), QStringLiteral("الإجمالى:"), QStringLiteral("300"),
         QStringLiteral("المدفوع (فودافون كاش):"), QStringLiteral("100"), QStringLiteral("الرصيد السابق:"),
         QStringLiteral("1,000"), QStringLiteral("الرصيد الكلى المتبقى:"), QStringLiteral("1,200"),
         QStringLiteral("ملاحظات: سطر أول"), QStringLiteral("سطر ثان"), QStringLiteral("شكرا لزيارتكم"),
         QStringLiteral("عودوا قريبا")});
}

void TestPdfSales::receiptWidth_data()
{
    QTest::addColumn<int>("paper");
    QTest::addColumn<double>("width");
    QTest::newRow("80") << 80 << 226.77;
    QTest::newRow("58 lays out 57") << 58 << 161.57;
    QTest::newRow("57") << 57 << 161.57;
    // Only 80 selects the wide layout. Every other size tested here, even the larger 100, gets the
    // narrow one.
    QTest::newRow("any other") << 100 << 161.57;
}

void TestPdfSales::receiptWidth()
{
    QFETCH(int, paper);
    QFETCH(double, width);
    PdfService service;
    service.setDocumentOptions(options({{QStringLiteral("shop_name"), QStringLiteral("متجر 24")}}));
    const QByteArray pdf = receiptPdf(service, customer(), items(), sale(), paper);
    const QList<QSizeF> pages = pdftest::pageSizes(pdf);
    QCOMPARE(pages.size(), 1);
    QVERIFY2(qAbs(pages.first().width() - width) <= 0.5, qPrintable(sizes(pages)));
    // The shop name is 14 points on 80 mm and 10.5 on the narrow roll.
    const auto name = pdftest::findWord(pdftest::words(pdf), QStringLiteral("24"));
    QVERIFY(name);
    // A receipt on the 80 mm roll serves as the measure, so the check needs only the ratio of the
    // two boxes: 1 for the same roll and 10.5 / 14 = 0.75 for the narrow one.
    const auto wide =
        pdftest::findWord(pdftest::words(receiptPdf(service, customer(), items(), sale(), 80)), QStringLiteral("24"));
    QVERIFY(wide);
    const double expected = paper == 80 ? 1.0 : 10.5 / 14.0;
    QVERIFY2(qAbs(name->box.height() / wide->box.height() - expected) < 0.03,
             qPrintable(QStringLiteral("%1 / %2").arg(name->box.height()).arg(wide->box.height())));
}

void TestPdfSales::receiptGrowsWithItsLines()
{
    PdfService service;
    service.setDocumentOptions(options());
    auto heightFor = [&](int lines) {
        QList<SaleItemModel> l;
        for (int i = 0; i < lines; ++i)
            l.append(line(QStringLiteral("صنف"), 5, 1));
        // Should no PDF come back, value(0) gives an invalid size with a height of -1 where
        // first() would fail on the empty list. The comparisons below then fail in the normal way.
        return pdftest::pageSizes(receiptPdf(service, customer(), l, sale())).value(0).height();
    };
    const qreal five = heightFor(5);
    const qreal thirty = heightFor(30);
    const qreal hundred = heightFor(100);
    // Twenty-five more lines must add more than 25 x 10 = 250 points, so the roll really follows
    // its content.
    QVERIFY2(thirty > five + 25 * 10, qPrintable(QStringLiteral("%1 %2").arg(five).arg(thirty)));
    // Growth per line is taken over 70 lines and over 25 lines. A difference below one point rules
    // out a height that is capped or that jumps for long receipts.
    QVERIFY(qAbs((hundred - thirty) / 70 - (thirty - five) / 25) < 1.0); // the same height per line
    // Nothing below the content but the 20-point end space and the margin.
    const QByteArray pdf = receiptPdf(service, customer(), items(), sale());
    const QList<pdftest::Word> w = pdftest::words(pdf);
    qreal lowest = 0;
    // Box positions grow downwards, so the largest bottom edge belongs to the last printed word.
    // Less than 60 points may follow it, or the roll would waste paper.
    for (const auto& word : w)
        lowest = std::max(lowest, word.box.bottom());
    QVERIFY2(pdftest::pageSizes(pdf).value(0).height() - lowest < 60, qPrintable(QString::number(lowest)));
}

void TestPdfSales::receiptBalances_data()
{
    QTest::addColumn<bool>("isReturn");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("override");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("after");
    // The customer owes 500 now and 200 of the sale are unpaid, so the balance before it was 500 -
    // 200 = 300.
    QTest::newRow("sale") << false << QVariant() << QVariant() << "300"
                          << "500";
    // An unpaid return lowered the balance by 200, so it was 500 + 200 = 700 before.
    QTest::newRow("return") << true << QVariant() << QVariant() << "700"
                            << "500";
    // The stored 50 wins over the 999, and the closing balance is 50 + 200 = 250. With only an
    // override, the next row gives 999 + 200 = 1,199.
    QTest::newRow("stored wins") << false << QVariant(50.0) << QVariant(999.0) << "50"
                                 << "250";
    QTest::newRow("override") << false << QVariant() << QVariant(999.0) << "999"
                              << "1,199";
}

void TestPdfSales::receiptBalances()
{
    QFETCH(bool, isReturn);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, override);
    QFETCH(QString, previous);
    QFETCH(QString, after);
    PdfService service;
    service.setDocumentOptions(options());
    SaleModel s = sale(300, 100);
    s.isReturn = isReturn;
    if (stored.isValid())
        s.previousBalance = stored.toDouble();
    // An empty optional leaves the choice to the document. Passing 0 instead would be an override
    // of zero, and the first two rows would print other figures.
    const std::optional<double> o = override.isValid() ? std::optional<double>(override.toDouble()) : std::nullopt;
    const QString text = pdftest::text(receiptPdf(service, customer(500), items(), s, 80, o));
    PDF_VERIFY_IN_ORDER(text,
                        {isReturn ? QStringLiteral("مرتجع مبيعات") : QStringLiteral("فاتورة مبيعات"),
                         QStringLiteral("الرصيد السابق:"), previous, QStringLiteral("الرصيد الكلى المتبقى:"), after});
}

void TestPdfSales::receiptOptionalParts()
{
    PdfService service;
    service.setDocumentOptions(options());
    // No discount, nothing paid, no customer, all lines returned, no notes, no footer.
    const QList<SaleItemModel> l{line(QStringLiteral("شاي"), 50, 2, 2)};
    const QString text = pdftest::text(receiptPdf(service, std::nullopt, l, sale(300, 0)));
    for (const QString& absent :
         {QStringLiteral("المجموع"), QStringLiteral("الخصم"), QStringLiteral("المدفوع"), QStringLiteral("العميل"),
          QStringLiteral("الرصيد"), QStringLiteral("شاى"), QStringLiteral("ملاحظات")})
        QVERIFY2(!pdftest::has(text, absent), qPrintable(absent));
    PDF_VERIFY_IN_ORDER(text, {QStringLiteral("الصنف"), QStringLiteral("الإجمالى:"), QStringLiteral("300")});

    // Quantity 5 with 2 taken back: 3 and 3 x price.
    const QString partial =
        pdftest::text(receiptPdf(service, std::nullopt, {line(QStringLiteral("زيت"), 40, 5, 2)}, sale(120, 120)));
    PDF_VERIFY_IN_ORDER(partial,
                        {QStringLiteral("زيت"), QStringLiteral("40"), QStringLiteral("3"), QStringLiteral("120"),
                         QStringLiteral("المدفوع:"), QStringLiteral("120")});
}

void TestPdfSales::receiptShopFallbacks_data()
{
    QTest::addColumn<QVariantMap>("profile");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("no phone") << QVariantMap{{QStringLiteral("phone"), QString()}}
                              << QStringList{kShop, QStringLiteral("ت: ---")} << QStringList{};
    // An empty name prints dashes. The general heading is kept for a name that holds characters
    // but loses them all in cleaning, which is the case in the next row.
    QTest::newRow("empty name") << QVariantMap{{QStringLiteral("shop_name"), QString()}}
                                // pdftotext merges the overlapping dashes of the bold face into two
                                << QStringList{QStringLiteral("--"), QStringLiteral("فاتورة مبيعات")}
                                << QStringList{QStringLiteral("فاتورة نقدية")};
    QTest::newRow("name cleans to nothing")
        << QVariantMap{{QStringLiteral("shop_name"), QStringLiteral("😀")}}
        << QStringList{QStringLiteral("فاتورة نقدية"), QStringLiteral("فاتورة مبيعات")} << QStringList{};
}

void TestPdfSales::receiptShopFallbacks()
{
    QFETCH(QVariantMap, profile);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    PdfService service;
    service.setDocumentOptions(options(profile));
    const QString text = pdftest::text(receiptPdf(service, std::nullopt, items(), sale()));
    PDF_VERIFY_IN_ORDER(text, expected);
    for (const QString& a : absent)
        QVERIFY2(!pdftest::has(text, a), qPrintable(a));
}

// The whole receipt of receiptPrintsEveryPartInOrder on both rolls.
void TestPdfSales::receiptAsAWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("80 mm") << 80;
    QTest::newRow("57 mm") << 57;
}

void TestPdfSales::receiptAsAWhole()
{
    QFETCH(int, width);
    PdfService service;
    service.setDocumentOptions(options(kReceiptFooter));
    // No print time is passed, unlike in invoiceAsAWhole(). The date and time on the receipt are
    // those of the sale, 2024-05-01 and 14:30, so they are the same in every run.
    const QByteArray pdf = receiptPdf(service, customer(), fullReceiptLines(), fullReceiptSale(), width);
    QVERIFY(!pdf.isEmpty());
    // Each width has its own golden file, because texts wrap at other places on the narrow roll.
    GOLDEN_COMPARE(golden::documentText(pdf), QStringLiteral("documents/thermal_receipt_%1mm.txt").arg(width));
}

MERVATO_TEST_MAIN(TestPdfSales)
#include "tst_pdf_sales.moc"
