// The documents of a sale from the point of sale: the thermal receipt and the
// A4 invoice read back with pdftotext, the invoice shared as a PDF under a
// safe name in the program's private temporary folder, the plain-text
// invoice, and the click-to-chat link that carries it.
#include "checkout_fixture.h"
#include "core/utils/formatters.h"
#include "core/utils/private_temp_folder.h"
#include "fake_platform.h"
#include "pdf_test_helpers.h"
#include "platform/platform.h"
#include "presentation/common/chat_link.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_reports.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/thermal_receipt_service.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QUrlQuery>

using namespace mervato;
using checkouttest::Shop;

namespace {

// The expected lines in invoiceText_data spell this symbol out, so a change here has to be made in
// those strings as well.
const QString kSymbol = QStringLiteral("ج.م");

// Fills in what an invoice line prints and leaves the rest at its defaults, so such a line has no
// unit and nothing returned.
SaleItemModel item(const QString& name, double quantity, double price)
{
    SaleItemModel i;
    i.productName = name;
    i.quantity = quantity;
    i.price = price;
    return i;
}

// A sale recorded through the controller: 3 pieces of sugar and one carton
// of tea, 10 off, partly paid by Ahmed.
struct SoldShop : Shop {
    // The two raw pointers look into fakes that the constructor hands over to Platform. They are
    // for reading what was shared or launched, and hold good as long as Platform keeps that fake.
    testsupport::FakeSharing* sharing = nullptr;
    testsupport::FakeUrlLauncher* launcher = nullptr;
    // The record as confirm() gave it back, so it carries the id that the document tasks need.
    SaleModel sale;

    // The number is a parameter because sharedPdfHasASafeName needs one that would be harmful in a
    // path.
    explicit SoldShop(const QString& invoiceNumber = QStringLiteral("F-12"))
    {
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. The
        // launcher below follows the same order.
        auto share = std::make_unique<testsupport::FakeSharing>();
        sharing = share.get();
        platform::Platform::setSharing(std::move(share));
        auto launch = std::make_unique<testsupport::FakeUrlLauncher>();
        launcher = launch.get();
        platform::Platform::setUrlLauncher(std::move(launch));

        SalesController& c = *sales;
        c.cart()->addToCart(loaded(sugar));
        // line(0) is the sugar, the one thing in the cart at this point. The tea is added
        // afterwards, with true for a whole carton.
        c.cart()->setQuantity(line(0), 3);
        c.cart()->addToCart(loaded(tea), true);
        c.checkout()->setDiscountValue(10);
        c.checkout()->setPaymentType(codes::kPaymentPartial);
        // Ahmed owed 100 before. The sale comes to 68 and 50 is paid, so 18 is added to his
        // balance and the documents end on 118.
        c.checkout()->setSelectedCustomer(customerAsLoaded(ahmed));
        c.checkout()->setAmountPaid(50);
        c.checkout()->setInvoiceNumberText(invoiceNumber);
        // A QVERIFY in a constructor would by default just leave the constructor, and the test
        // would run on with an empty sale. qFatal ends the run instead.
        const std::optional<SaleModel> stored = confirm();
        if (!stored)
            qFatal("the sale was not recorded");
        sale = *stored;
    }
};

} // namespace

// The class is declared in a .cpp file, so the moc output is included after it at the end. A slot
// ending in _data supplies the rows for the slot of the same name.
class TestSalesDocuments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fixes the answer about the clock's form, so that the expected "14:30" does not depend on
        // the settings of the machine running the test.
        SmartFormatter::setClockSource([] { return std::optional<bool>(true); });
    }

    // ---- the plain-text invoice ----------------------------------------------------
    void invoiceText_data()
    {
        QTest::addColumn<bool>("withCustomer");
        // The balance after the sale, as the customer record holds it. The balance before is
        // either worked out from it or given by the override.
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<double>("discount");
        // An invalid QVariant stands for no override. That keeps "none given" apart from an
        // override of 0.
        QTest::addColumn<QVariant>("override");
        QTest::addColumn<QStringList>("ending"); // the lines after the second rule
        // Both products together make 3 x 2.5 + 2 x 10 = 27.5. With no discount, the discount line
        // is left out and gross and net are equal.
        QTest::newRow("cash, no customer ends with the net")
            << false << 0.0 << "" << 0.0 << QVariant() << QStringList{"الإجمالي: 27.5 ج.م", "الصافي: 27.5 ج.م"};
        // With a balance of 0 and no override the three balance lines are left out, although 10 of
        // the 25.5 was paid.
        QTest::newRow("customer with balance 0, no override")
            << true << 0.0 << "0100" << 2.0 << QVariant()
            << QStringList{"الإجمالي: 27.5 ج.م", "الخصم: 2 ج.م", "الصافي: 25.5 ج.م"};
        // The previous balance is the present one less what this sale added: 1515.5 - (25.5 - 10)
        // = 1500.
        QTest::newRow("customer owing, previous worked out")
            << true << 1515.5 << "" << 2.0 << QVariant()
            << QStringList{"الإجمالي: 27.5 ج.م",   "الخصم: 2 ج.م",  "الصافي: 25.5 ج.م",
                           "رصيد سابق: 1,500 ج.م", "مدفوع: 10 ج.م", "الرصيد الحالي: 1,515.5 ج.م"};
        // The current balance is the customer's, and without a customer it prints as 0. It is not
        // worked out from the override, which would give 40 + 27.5 - 10 = 57.5.
        QTest::newRow("override without customer")
            << false << 0.0 << "" << 0.0 << QVariant(40.0)
            << QStringList{"الإجمالي: 27.5 ج.م", "الصافي: 27.5 ج.م", "رصيد سابق: 40 ج.م", "مدفوع: 10 ج.م",
                           "الرصيد الحالي: 0 ج.م"};
    }
    void invoiceText()
    {
        QFETCH(bool, withCustomer);
        QFETCH(double, balance);
        QFETCH(QString, phone);
        QFETCH(double, discount);
        QFETCH(QVariant, override);
        QFETCH(QStringList, ending);
        std::optional<PersonModel> customer;
        if (withCustomer)
            customer = PersonModel{.name = QStringLiteral("أحمد"), .phone = phone, .balance = balance};
        // The id and the serial number differ on purpose: the heading must show 3, and a 7 there
        // would mean the id was printed.
        SaleModel sale{.id = 7, .serialNumber = 3, .date = QDateTime(QDate(2024, 3, 5), QTime(14, 30))};
        // The total is stored after the discount. With a discount of 2 it is 25.5, while the text
        // must still show 27.5 as the gross.
        sale.total = 27.5 - discount;
        sale.discount = discount;
        sale.amountPaid = 10;
        // The QVariant becomes an optional here, and nullopt leaves the previous balance for
        // saleInvoiceText to work out.
        const QString text =
            pdf::saleInvoiceText(customer, {item(QStringLiteral("شاي"), 3, 2.5), item(QStringLiteral("سكر"), 2, 10)},
                                 override.isValid() ? std::optional(override.toDouble()) : std::nullopt, sale, kSymbol);
        QStringList expected{QStringLiteral("فاتورة مبيعات رقم: 3"), QStringLiteral("التاريخ: 2024-03-05 14:30")};
        // The phone line depends on the customer having a phone. An empty one leaves no blank line
        // behind.
        if (withCustomer) {
            expected << QStringLiteral("العميل: أحمد");
            if (!phone.isEmpty())
                expected << QStringLiteral("الهاتف: ") + phone;
        }
        const QString rule(26, QLatin1Char('-'));
        // Quantities keep one decimal (3.0), while prices and amounts drop a zero fraction (10,
        // 20) and keep a real one (2.5).
        expected << rule << QStringLiteral("شاي | 3.0 x 2.5 = 7.5 ج.م") << QStringLiteral("سكر | 2.0 x 10 = 20 ج.م")
                 << rule << ending;
        // The whole text is compared, so a missing last line break or an extra blank line fails
        // the test too.
        QCOMPARE(text, expected.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }

    // ---- the click-to-chat link ----------------------------------------------------------
    void uriComponent_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        // These characters pass through unescaped, as they do in JavaScript's encodeURIComponent.
        QTest::newRow("kept as they are") << "AZaz09-_.!~*'()"
                                          << "AZaz09-_.!~*'()";
        QTest::newRow("blank and line break") << "a b\nc"
                                              << "a%20b%0Ac";
        // Each of these has a meaning of its own in an address. Left bare in the message, & would
        // start another query item and # would cut the text off.
        QTest::newRow("reserved characters") << "?&=#+/:%"
                                             << "%3F%26%3D%23%2B%2F%3A%25";
        // Each of the three letters takes two bytes in UTF-8, which gives six escapes.
        QTest::newRow("Arabic as UTF-8 bytes") << "شاي"
                                               << "%D8%B4%D8%A7%D9%8A";
    }
    void uriComponent()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(encodeUriComponent(text), encoded);
    }

    void chatLinks()
    {
        // Only what a phone number may hold goes into the address.
        QCOMPARE(chatPhoneDigits(QStringLiteral("+20 100-123 (45)")), QStringLiteral("2010012345"));
        // Arabic-Indic and Persian digits are mixed here, and both come out as ASCII digits in the
        // same order.
        QCOMPARE(chatPhoneDigits(QStringLiteral("٠١٠٠١٢٣۴۵")), QStringLiteral("010012345"));
        QCOMPARE(chatPhoneDigits(QStringLiteral("0100?text=x&y/../z")), QStringLiteral("0100"));
        // The & of the message is escaped as %26, so it stays inside the text item, and the plus
        // and blank of the phone are gone.
        const QUrl link =
            chatLink(QStringLiteral("https://wa.me/"), QStringLiteral("+20 100"), QStringLiteral("a b&c"));
        QCOMPARE(link.toString(QUrl::FullyEncoded), QStringLiteral("https://wa.me/20100?text=a%20b%26c"));
        QCOMPARE(link.host(), QStringLiteral("wa.me"));
        // A base that is not https gives an invalid QUrl, which callers can tell with isValid().
        QVERIFY(!chatLink(QStringLiteral("http://wa.me/"), QString(), QStringLiteral("x")).isValid());
        QVERIFY(!chatLink(QStringLiteral("javascript:alert(1)//"), QString(), QStringLiteral("x")).isValid());
        // The program's own base has to pass the same test, or chatLink would refuse each link
        // built on it.
        QVERIFY(chatLinkBase().startsWith(QLatin1String("https://")));
    }

    // ---- documents of a recorded sale ------------------------------------------------------
    // The thermal receipt of the sale just recorded, read back.
    void thermalReceiptText()
    {
        SoldShop s;
        ThermalReceiptService* receipts = ThermalReceiptService::instance();
        // A spy records what is emitted after it is made, so both are set up before the task runs.
        QSignalSpy preview(receipts, &ThermalReceiptService::previewRequested);
        QSignalSpy closed(s.sales->documents(), &SaleDocuments::closeDialogRequested);
        QVERIFY(QCoro::waitFor(s.sales->documents()->printThermalInvoiceTask(s.sale)));
        QCOMPARE(preview.size(), 1);
        QCOMPARE(closed.size(), 1);
        // The preview arrives as the signal's first argument, and its bytes are read from there
        // instead of from a file.
        auto* receipt = preview.at(0).at(0).value<ThermalReceiptPreview*>();
        const QString text = pdftest::text(receipt->pdfBytes());
        // 3 x 10 + 48 = 78, less 10: 68; paid 50; owed 100 before, 118 after.
        // Names as the documents write Arabic (a final yeh as alef maksura).
        PDF_VERIFY_IN_ORDER(text,
                            {QStringLiteral("F-12"), QStringLiteral("أحمد"), QStringLiteral("سكر"),
                             pdf::cleanArabicPdfText(QStringLiteral("شاي")), QStringLiteral("68"),
                             QStringLiteral("50")});
        // The balances are looked for anywhere in the text, because the ordered check above ends
        // at the amount paid.
        QVERIFY2(pdftest::has(text, QStringLiteral("100")), qPrintable(text));
        QVERIFY2(pdftest::has(text, QStringLiteral("118")), qPrintable(text));
    }

    // The A4 invoice opened in the preview, read back.
    void a4InvoiceText()
    {
        SoldShop s;
        PdfService* pdf = ServiceRegistry::instance().find<PdfService>();
        QSignalSpy preview(pdf, &PdfService::previewRequested);
        QVERIFY(QCoro::waitFor(s.sales->documents()->printInvoiceTask(s.sale)));
        QCOMPARE(preview.size(), 1);
        auto* document = preview.at(0).at(0).value<PdfPreviewController*>();
        const QString text = pdftest::text(document->pdfBytes());
        PDF_VERIFY_IN_ORDER(text, {QStringLiteral("فاتورة مبيعات"), QStringLiteral("F-12"), QStringLiteral("أحمد")});
        // Only the heading, number and customer are checked in order. For the line and the amounts
        // it is enough that they appear.
        for (const QString& needle : {QStringLiteral("سكر"), pdf::cleanArabicPdfText(QStringLiteral("شاي")),
                                      QStringLiteral("68"), QStringLiteral("100"), QStringLiteral("118")})
            QVERIFY2(pdftest::has(text, needle), qPrintable(needle + QLatin1String(" in ") + text));
    }

    // A sale without an id ends in the action's notice and no document.
    void documentOfASaleWithoutId()
    {
        SoldShop s;
        // The id is removed from a copy, so the stored sale in the shop keeps its own.
        SaleModel unsaved = s.sale;
        unsaved.id.reset();
        QVERIFY(!QCoro::waitFor(s.sales->documents()->printInvoiceTask(unsaved)));
        // Only the start of the notice is compared, which leaves room for a reason after it.
        QVERIFY2(s.notice().startsWith(QStringLiteral("خطأ / فشل في توليد الفاتورة")), qPrintable(s.notice()));
        // Made after the A4 attempt, so the one signal counted below comes from the thermal print:
        // it asks for the dialog to close even though the print failed.
        QSignalSpy closed(s.sales->documents(), &SaleDocuments::closeDialogRequested);
        QVERIFY(!QCoro::waitFor(s.sales->documents()->printThermalInvoiceTask(unsaved)));
        QVERIFY2(s.notice().startsWith(QStringLiteral("خطأ / فشل في الطباعة المباشرة")), qPrintable(s.notice()));
        QCOMPARE(closed.size(), 1);
    }

    // The post-sale text option: the link to the customer chosen at the
    // sale, carrying the invoice text with the balance before the sale.
    void invoiceTextThroughTheChatLink()
    {
        SoldShop s;
        // The task gives back the link it opened, and the fake launcher must have received that
        // same link exactly once.
        const QUrl link =
            QCoro::waitFor(s.sales->documents()->sendInvoiceTextTask(s.sale, s.customerAsLoaded(s.ahmed)));
        QCOMPARE(s.launcher->launched, QList<QUrl>{link});
        QCOMPARE(link.scheme(), QStringLiteral("https"));
        // The part before the question mark is the base followed by the customer's phone reduced
        // to its digits.
        QCOMPARE(link.toString(QUrl::FullyEncoded).section(QLatin1Char('?'), 0, 0),
                 chatLinkBase() + QStringLiteral("2010012345"));
        // Reading the item through QUrlQuery shows that the message survives encoding whole: a
        // bare & would end it early.
        const QString sent = QUrlQuery(link).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
        QVERIFY2(sent.startsWith(QStringLiteral("فاتورة مبيعات رقم: F-12\n")), qPrintable(sent));
        QVERIFY2(sent.contains(QStringLiteral("سكر | 3.0 x 10 = 30 ج.م\n")), qPrintable(sent));
        QVERIFY2(sent.endsWith(QStringLiteral("رصيد سابق: 100 ج.م\nمدفوع: 50 ج.م\nالرصيد الحالي: 118 ج.م\n")),
                 qPrintable(sent));
        // Without a customer: nothing between the address and "?text=".
        QCoro::waitFor(s.sales->documents()->sendInvoiceTextTask(s.sale, std::nullopt));
        // last() is the second send, the first having been checked above.
        QVERIFY(s.launcher->launched.last()
                    .toString(QUrl::FullyEncoded)
                    .startsWith(chatLinkBase() + QStringLiteral("?text=")));
        // No opener at all: the notice.
        platform::Platform::setUrlLauncher(nullptr);
        // Platform has let go of the fake by now, so s.launcher is not used from here on. Failure
        // shows as an invalid link.
        QVERIFY(!QCoro::waitFor(s.sales->documents()->sendInvoiceTextTask(s.sale, std::nullopt)).isValid());
        QCOMPARE(s.notice(), QStringLiteral("خطأ / لا يمكن فتح تطبيق واتساب"));
    }

    // The PDF shared from the post-sale options: a safe file name in the
    // program's private temporary folder, whatever invoice number was typed.
    void sharedPdfHasASafeName()
    {
        // The number has parent-folder steps, a blank, a bar and Arabic letters, all of which
        // reach the file name through safeFileNamePart.
        SoldShop s(QStringLiteral("../../مرحبا 7|x"));
        QVERIFY(QCoro::waitFor(s.sales->documents()->shareInvoicePdfTask(s.sale, s.customerAsLoaded(s.ahmed))));
        QCOMPARE(s.sharing->shared.size(), 1);
        const QFileInfo file(s.sharing->shared.first());
        QCOMPARE(file.fileName(),
                 QStringLiteral("Sale_Invoice_") + pdf::safeFileNamePart(QStringLiteral("../../مرحبا 7|x"))
                     + QStringLiteral(".pdf"));
        // The expected name above is built with safeFileNamePart itself, so the absence of a slash
        // is checked separately.
        QVERIFY(!file.fileName().contains(QLatin1Char('/')));
        // Comparing the file's directory with the folder shows that the file lies directly in it,
        // neither above nor in a subfolder.
        QCOMPARE(file.absolutePath(), QDir(privateTempFolder()).absolutePath());
        // QFileInfo gives size 0 for a missing file as well, so this also shows that the PDF is
        // still there after sharing.
        QVERIFY(file.size() > 0);
        // A share that fails is reported.
        s.sharing->next = platform::Sharing::Result::Failed;
        QVERIFY(!QCoro::waitFor(s.sales->documents()->shareInvoicePdfTask(s.sale, std::nullopt)));
        QVERIFY2(s.notice().startsWith(QStringLiteral("خطأ / فشل في مشاركة الفاتورة")), qPrintable(s.notice()));
    }

    // The previous balance of a sale from the balance it left.
    void previousBalanceBefore()
    {
        // A sale of 200 with 50 paid added 150 to the balance: 500 - 150 = 350. A return took 150
        // off, so the balance before it was 500 + 150 = 650.
        SaleModel sale{.total = 200, .amountPaid = 50};
        QCOMPARE(SaleDocuments::previousBalanceBefore(sale, 500), 350.0);
        sale.isReturn = true;
        QCOMPARE(SaleDocuments::previousBalanceBefore(sale, 500), 650.0);
        // The serial number 4 is taken rather than the id 9, and an invoice number, once there is
        // one, goes before both.
        SaleModel numbered{.id = 9, .serialNumber = 4};
        QCOMPARE(SaleDocuments::documentNumber(numbered), QStringLiteral("4"));
        numbered.invoiceNumber = QStringLiteral("F-1");
        QCOMPARE(SaleDocuments::documentNumber(numbered), QStringLiteral("F-1"));
    }
};

MERVATO_TEST_MAIN(TestSalesDocuments)
#include "tst_sales_documents.moc"
