// The reports centre's documents read back from the PDF: the analytics
// summary and the report of sales and profit per supplier, their texts and
// figures, the sections they leave out and the preview titles.
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_analytics.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"
#include "test_support.h"

#include <QSignalSpy>

using namespace mervato;

namespace {

// Settings shared by every document here. The currency symbol is part of most expected amounts,
// and the font size affects how many rows fit on a page, which the test of the headings depends
// on.
pdf::DocumentOptions options()
{
    pdf::DocumentOptions o;
    o.baseFontSize = 10.5;
    o.currencySymbol = QStringLiteral("ج.م");
    o.companyProfile = {{QStringLiteral("shop_name"), QStringLiteral("متجر الأمانة")},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QStringLiteral("01001234567")},
                        {QStringLiteral("logo_path"), QString()}};
    return o;
}

// Without an expiry argument the product has none, as in the lists that concern stock alone.
dataops::AlertProduct product(const QString& name, double stock, std::optional<QDateTime> expiry = std::nullopt)
{
    dataops::AlertProduct p;
    p.name = name;
    p.stock = stock;
    p.expiryDate = expiry;
    return p;
}

// The balance's sign matters to the tests: the debtor customer is given a positive one and the
// creditor supplier a negative one. The id is the same for everyone.
PersonModel person(const QString& name, double balance)
{
    PersonModel p;
    p.id = 1;
    p.name = name;
    p.balance = balance;
    return p;
}

// Generates a document and gives its text and the preview's title.
struct Generated {
    QString text;
    QString title;
};

// Runs the summary through a new service and catches the title on the way. The connection is
// direct, so the title is filled in before the generator returns. A failure stops the run with
// qFatal, since QVERIFY can't be used in a function that returns a value.
Generated summaryOf(const pdf::AnalyticsSummaryInput& in)
{
    PdfService service;
    service.setDocumentOptions(options());
    QString title;
    QObject::connect(&service, &PdfService::previewRequested,
                     [&title](QObject* preview) { title = qobject_cast<PdfPreviewController*>(preview)->title(); });
    const PdfResult result = generateAnalyticsSummaryReport(service, in);
    if (!result.ok())
        qFatal("analytics summary: %s", qPrintable(result.error));
    return {pdftest::text(result.bytes), title};
}

// The overall totals are passed beside the groups and not derived from them here. They are three
// doubles in a row, profit, then quantity, then sales, so a swapped pair would compile without a
// warning. The period label is the same for all callers.
Generated supplierReportOf(const QList<SupplierSalesReportGroup>& groups, double profit, double quantity, double sales)
{
    PdfService service;
    service.setDocumentOptions(options());
    QString title;
    QObject::connect(&service, &PdfService::previewRequested,
                     [&title](QObject* preview) { title = qobject_cast<PdfPreviewController*>(preview)->title(); });
    const PdfResult result =
        generateSupplierSalesProfitReport(service, QStringLiteral("هذا الشهر"), groups, profit, quantity, sales);
    if (!result.ok())
        qFatal("supplier report: %s", qPrintable(result.error));
    return {pdftest::text(result.bytes), title};
}

// An input that fills every section the summary test looks for, with figures chosen so that the
// worked-out ones are easy to follow. Several lists are one or more entries longer than the report
// prints. Tests that need something else change their own copy.
pdf::AnalyticsSummaryInput fullInput()
{
    pdf::AnalyticsSummaryInput in;
    in.startDate = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
    in.endDate = QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59));
    in.periodLabel = QStringLiteral("2024-03-01 - 2024-03-10");
    in.totalSales = 12500;
    in.totalProfit = 3000;
    in.totalPurchases = 7000;
    in.totalExpenses = 4500;
    // Cash and credit sales add up to the total: 9000 + 3500 = 12500.
    in.cashSales = 9000;
    in.creditSales = 3500;
    // Money leaves the vault and none is recorded as coming in, so its net must come out negative,
    // at -50.
    in.vaultOutflow = 50;
    const QStringList words{QStringLiteral("أرز"),  QStringLiteral("سكر"),    QStringLiteral("زيت"),
                            QStringLiteral("شاي"),  QStringLiteral("قهوة"),   QStringLiteral("صابون"),
                            QStringLiteral("حليب"), QStringLiteral("عدس"),    QStringLiteral("مكرونة"),
                            QStringLiteral("جبن"),  QStringLiteral("بسكويت"), QStringLiteral("عصير")};
    // The bound must match the number of words. The quantities fall from 19.9 to 8.9; the tenth
    // product is جبن and the eleventh, بسكويت, is the first that must be left out.
    for (int i = 0; i < 12; ++i)
        in.topSellingProducts.append({words.at(i), 19.9 - i});
    in.topProfitableProducts = {{QStringLiteral("رابح"), 640.5}};
    in.topCustomers = {{person(QStringLiteral("عميل ذهبي"), 0), 2750}};
    // Sixteen products, one more than the list shows, numbered from 1 so that the last printed row
    // and the first dropped one can be named.
    for (int i = 1; i <= 16; ++i)
        in.outOfStockProducts.append(product(QStringLiteral("نافد %1").arg(i), 0));
    in.expiringProducts = {product(QStringLiteral("حليب"), 4, QDateTime(QDate(2024, 3, 20), QTime(0, 0)))};
    in.lowStockProducts = {product(QStringLiteral("سكر"), 3)};
    in.stagnantProducts = {product(QStringLiteral("راكد"), 2.5)};
    // The categories add up to the total expenses: 4000 + 500 = 4500.
    in.expensesByCategory = {{QStringLiteral("كهرباء"), 4000}, {QStringLiteral("نقل"), 500}};
    in.topDebtorCustomers = {person(QStringLiteral("مدين"), 420)};
    in.topCreditorSuppliers = {person(QStringLiteral("دائن"), -250)};
    return in;
}

// The texts as the documents print them (cleaned as every printed text is).
bool has(const QString& text, const QString& needle)
{
    return pdftest::has(text, pdf::fixArabic(needle));
}
// The list form of the cleaning in has(), for the searches in order; both sides of a comparison
// must be cleaned alike.
QStringList printed(const QStringList& needles)
{
    QStringList out;
    for (const QString& needle : needles)
        out << pdf::fixArabic(needle);
    return out;
}

} // namespace

// Each test fills an input, generates the document through a PdfService and reads the PDF's text
// back. The single-document tests go through summaryOf or supplierReportOf, while the test of the
// headings keeps the bytes itself because it needs the text page by page.
class TestPdfAnalytics : public QObject {
    Q_OBJECT

private slots:
    void summaryPrintsEverySectionInOrder()
    {
        const Generated doc = summaryOf(fullInput());
        // The title is the report's name followed by the period label exactly as given in the
        // input.
        QCOMPARE(doc.title, QStringLiteral("تقرير الإحصائيات - 2024-03-01 - 2024-03-10"));
        PDF_VERIFY_IN_ORDER(
            doc.text,
            printed({QStringLiteral("التقرير التحليلي"), QStringLiteral("الفترة"),
                     QStringLiteral("2024-03-01 - 2024-03-10"), QStringLiteral("إجمالي المبيعات"),
                     QStringLiteral("صافي ربح المبيعات"), QStringLiteral("ملخص حركة الخزينة الفردية"),
                     QStringLiteral("مبيعات نقدية"), QStringLiteral("أكثر المنتجات مبيعاً"),
                     QStringLiteral("أفضل العملاء (حجم الشراء)"), QStringLiteral("المنتجات الأكثر ربحية"),
                     QStringLiteral("الأصناف المنتهية بالكامل (رصيد صفر)"),
                     QStringLiteral("أصناف منتهية الصلاحية أو قاربت على الانتهاء"),
                     QStringLiteral("تنبيهات المخزون (منتجات أوشكت على النفاد)"),
                     QStringLiteral("منتجات راكدة (لم تُبع منذ فترة)"), QStringLiteral("المصروفات حسب التصنيف"),
                     QStringLiteral("أكبر الديون المستحقة على العملاء"),
                     QStringLiteral("أكبر الديون المستحقة للموردين")}));
        // The three worked-out figures: margin 3000 / 12500 = 24 % (left to
        // right, so extracted from the right as "% 24"), final net
        // profit 3000 - 4500, vault net 0 - 50.
        for (const QString& figure :
             {QStringLiteral("12,500 ج.م"), QStringLiteral("7,000 ج.م"), QStringLiteral("4,500 ج.م"),
              QStringLiteral("3,000 ج.م"), QStringLiteral("% 24"), QStringLiteral("-1,500 ج.م"),
              QStringLiteral("-50 ج.م"), QStringLiteral("9,000 ج.م"), QStringLiteral("3,500 ج.م")})
            QVERIFY2(has(doc.text, figure), qPrintable(figure + QStringLiteral("\n") + doc.text));
        // Quantities are cut to whole pieces; ten of the twelve products.
        QVERIFY(has(doc.text, QStringLiteral("جبن")));
        // This name occurs nowhere else in the input, so its absence shows that the list stopped
        // after ten.
        QVERIFY(!has(doc.text, QStringLiteral("بسكويت")));
        // 19.9 must come out as 19: neither with its decimal nor rounded up to 20.
        QVERIFY(!has(doc.text, QStringLiteral("19.9")));
        PDF_VERIFY_IN_ORDER(doc.text, printed({QStringLiteral("أرز"), QStringLiteral("19")}));
        // At most 15 rows of a stock list.
        QVERIFY(has(doc.text, QStringLiteral("نافد 15")));
        QVERIFY(!has(doc.text, QStringLiteral("نافد 16")));
        // Stocks in plain decimals, expiry dates as days.
        QVERIFY(has(doc.text, QStringLiteral("2.5")));
        // The low stock of 3 keeps one decimal, unlike the sold quantities above.
        QVERIFY(has(doc.text, QStringLiteral("3.0")));
        QVERIFY(has(doc.text, QStringLiteral("2024-03-20")));
        // A customer's balance as stored; a supplier's without its sign.
        PDF_VERIFY_IN_ORDER(doc.text, printed({QStringLiteral("مدين"), QStringLiteral("420 ج.م")}));
        PDF_VERIFY_IN_ORDER(doc.text, printed({QStringLiteral("دائن"), QStringLiteral("250 ج.م")}));
        // Needed beside the check before it, because "250 ج.م" would also be found inside "-250
        // ج.م".
        QVERIFY(!has(doc.text, QStringLiteral("-250")));
        // The amount is what the customer bought, 2750, and not the person's balance, which is 0
        // here.
        PDF_VERIFY_IN_ORDER(doc.text, printed({QStringLiteral("عميل ذهبي"), QStringLiteral("2,750 ج.م")}));
    }

    // However long the lists before it, a section's heading is printed on
    // the page of its table's first row, never alone at a page's foot.
    void headingsKeepWithTheirTables()
    {
        // Each section's heading and its first row (unique in the document).
        const QList<std::pair<QString, QString>> sections{
            {QStringLiteral("المنتجات الأكثر ربحية"), QStringLiteral("رابح")},
            {QStringLiteral("الأصناف المنتهية بالكامل (رصيد صفر)"), QStringLiteral("نافد 1")},
            {QStringLiteral("أصناف منتهية الصلاحية أو قاربت على الانتهاء"), QStringLiteral("فول مدمس")},
            {QStringLiteral("تنبيهات المخزون (منتجات أوشكت على النفاد)"), QStringLiteral("ملح طعام")},
            {QStringLiteral("منتجات راكدة (لم تُبع منذ فترة)"), QStringLiteral("خل أبيض")},
            {QStringLiteral("المصروفات حسب التصنيف"), QStringLiteral("كهرباء")},
            {QStringLiteral("أكبر الديون المستحقة على العملاء"), QStringLiteral("مدين")},
            {QStringLiteral("أكبر الديون المستحقة للموردين"), QStringLiteral("دائن")}};
        // One service makes all forty documents. No title is needed, so nothing is connected to
        // its preview signal.
        PdfService service;
        service.setDocumentOptions(options());
        // Collects every heading parted from its table, so that one run reports all the cases
        // instead of stopping at the first.
        QStringList lonely;
        // One more customer each time moves every later section down by a row.
        for (int customers = 1; customers <= 40; ++customers) {
            pdf::AnalyticsSummaryInput in = fullInput();
            // These names replace حليب and سكر, which are also among the best sellers. The page
            // search takes the first match, so a repeated name would give the page of the wrong
            // table.
            in.expiringProducts = {product(QStringLiteral("فول مدمس"), 4, QDateTime(QDate(2024, 3, 20), QTime(0, 0)))};
            in.lowStockProducts = {product(QStringLiteral("ملح طعام"), 3)};
            in.stagnantProducts = {product(QStringLiteral("خل أبيض"), 2.5)};
            // Drops the customer that fullInput() put in, so that the number of rows is exactly
            // the loop's count.
            in.topCustomers.clear();
            for (int i = 0; i < customers; ++i)
                in.topCustomers.append({person(QStringLiteral("زبون %1").arg(i + 1), 0), 100.0 + i});
            const PdfResult result = generateAnalyticsSummaryReport(service, in);
            QVERIFY2(result.ok(), qPrintable(result.error));
            const int pages = int(pdftest::pageSizes(result.bytes).size());
            // One text per page, in page order. Pages and needles both go through squash(), so
            // they are compared in the same form.
            QStringList texts;
            for (int page = 1; page <= pages; ++page)
                texts << pdftest::squash(pdftest::text(result.bytes, page, page));
            // Gives the first page holding the text, counted from 1, or 0 if no page has it.
            // Taking the first is what makes "نافد 1" work: it also matches "نافد 10" and later
            // rows, but row 1 comes before them.
            const auto pageOf = [&texts](const QString& needle) {
                const QString n = pdftest::squash(pdf::fixArabic(needle));
                for (qsizetype i = 0; i < texts.size(); ++i) {
                    if (texts.at(i).contains(n))
                        return int(i) + 1;
                }
                return 0;
            };
            for (const auto& [heading, firstRow] : sections) {
                const int headingPage = pageOf(heading);
                const int rowPage = pageOf(firstRow);
                // A text that isn't found fails at once. Otherwise two zeros would be equal and
                // pass for a heading and row on the same page.
                QVERIFY2(headingPage > 0 && rowPage > 0, qPrintable(heading));
                if (headingPage != rowPage)
                    lonely << QStringLiteral("%1 customers: \"%2\" on page %3, its first row on page %4")
                                  .arg(customers)
                                  .arg(heading)
                                  .arg(headingPage)
                                  .arg(rowPage);
            }
        }
        QVERIFY2(lonely.isEmpty(), qPrintable(lonely.join(QLatin1Char('\n'))));
    }

    void emptySummaryHoldsOnlyTheTotals()
    {
        pdf::AnalyticsSummaryInput in;
        // The label doesn't contain the dates, yet "2020-01-01 - 2024-03-10" is expected in the
        // text, so that range has to come from these two fields.
        in.startDate = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
        in.endDate = QDateTime(QDate(2024, 3, 10), QTime(23, 59, 59));
        in.periodLabel = QStringLiteral("إجمالي الفترة");
        in.totalProfit = 200; // no sales: a margin of 0, not infinite
        const Generated doc = summaryOf(in);
        for (const QString& label :
             {QStringLiteral("إجمالي المبيعات"), QStringLiteral("إجمالي المشتريات"), QStringLiteral("إجمالي المصروفات"),
              QStringLiteral("صافي ربح المبيعات"), QStringLiteral("هامش الربح"), QStringLiteral("صافي الربح النهائي")})
            QVERIFY2(has(doc.text, label), qPrintable(label));
        // The margin reads left to right, "0 %" (extracted from the right).
        QVERIFY2(has(doc.text, QStringLiteral("% 0")), qPrintable(doc.text));
        QVERIFY(has(doc.text, QStringLiteral("2020-01-01 - 2024-03-10")));
        // Sections without data are left out with their headings, the vault's included, instead of
        // being printed empty.
        for (const QString& absent :
             {QStringLiteral("ملخص حركة الخزينة الفردية"), QStringLiteral("مبيعات نقدية"),
              QStringLiteral("أكثر المنتجات مبيعاً"), QStringLiteral("أكبر الديون المستحقة للموردين")})
            QVERIFY2(!has(doc.text, absent), qPrintable(absent));
    }

    void supplierReportPrintsBlocksAndItems()
    {
        // The block's totals come from its items: sales 300 + 200 + 0 = 500, and profit 100 + 50 +
        // 0 = 150. The margins are 100 / 300 = 33.3% and 50 / 200 = 25.0%; the gift with no sales
        // gets 0.0% instead of a division by zero.
        SupplierSalesReportGroup blue = SupplierSalesReportGroup::fromItems(
            7, QStringLiteral("مورد النيل"), QStringLiteral("01005556667"),
            {SupplierProductSaleItem::fromTotals(QStringLiteral("شاي"), std::nullopt, std::nullopt,
                                                 QStringLiteral("علبة"), 3, 300, 200),
             SupplierProductSaleItem::fromTotals(QStringLiteral("بن"), std::nullopt, std::nullopt, std::nullopt, 2, 200,
                                                 150),
             SupplierProductSaleItem::fromTotals(QStringLiteral("هدية"), std::nullopt, std::nullopt, std::nullopt, 1, 0,
                                                 0)});
        // The group for goods without a supplier has no id and a blank phone. Its margin is (65 -
        // 40) / 65 = 38.5%, and its quantity of 6.5 makes the overall count fractional.
        SupplierSalesReportGroup general = SupplierSalesReportGroup::fromItems(
            std::nullopt, SupplierSalesReportGroup::kNoSupplierName, QStringLiteral("   "),
            {SupplierProductSaleItem::fromTotals(QStringLiteral("كيس"), std::nullopt, std::nullopt, std::nullopt, 6.5,
                                                 65, 40)});
        // The totals agree with the two groups: profit 150 + 25 = 175, quantity 3 + 2 + 1 + 6.5 =
        // 12.5 and sales 500 + 65 = 565. The quantity ends in .5 to show the rounding to 13.
        const Generated doc = supplierReportOf({blue, general}, 175, 12.5, 565);
        QCOMPARE(doc.title, QStringLiteral("تقرير مبيعات وأرباح الموردين"));
        PDF_VERIFY_IN_ORDER(
            doc.text,
            printed({QStringLiteral("تقرير مبيعات وأرباح المنتجات حسب الموردين"), QStringLiteral("هذا الشهر"),
                     QStringLiteral("عدد المجموعات"), QStringLiteral("2"), QStringLiteral("إجمالي المبيعات"),
                     QStringLiteral("مورد النيل"), QStringLiteral("شاي"), QStringLiteral("بن"), QStringLiteral("هدية"),
                     QStringLiteral("أصناف عامة (بدون مورد)"), QStringLiteral("كيس")}));
        // Totals as given; 12.5 pieces round away from zero.
        for (const QString& figure :
             {QStringLiteral("565 ج.م"), QStringLiteral("175 ج.م"), QStringLiteral("13 قطعة"), QStringLiteral("33.3%"),
              QStringLiteral("25.0%"), QStringLiteral("0.0%"), QStringLiteral("38.5%"), QStringLiteral("3.0 علبة"),
              QStringLiteral("6.5"), QStringLiteral("(01005556667)"), QStringLiteral("الربح: 150 ج.م"),
              QStringLiteral("المبيعات: 500 ج.م")})
            QVERIFY2(has(doc.text, figure), qPrintable(figure + QStringLiteral("\n") + doc.text));
    }

    void emptySupplierReport()
    {
        // No groups still make a document: a message that there were no sales takes the place of
        // the blocks, and the summary shows zeros.
        const Generated doc = supplierReportOf({}, 0, 0, 0);
        QVERIFY(has(doc.text, QStringLiteral("لا توجد مبيعات مسجلة في هذه الفترة")));
        PDF_VERIFY_IN_ORDER(doc.text, printed({QStringLiteral("عدد المجموعات"), QStringLiteral("0")}));
        QVERIFY(has(doc.text, QStringLiteral("0 قطعة")));
    }
};

// The .moc include must follow the class, as its Q_OBJECT code is compiled within this same file.
MERVATO_TEST_MAIN(TestPdfAnalytics)
#include "tst_pdf_analytics.moc"
