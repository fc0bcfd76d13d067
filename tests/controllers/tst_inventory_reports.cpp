// The inventory's two A4 documents read back from the PDF: the stock-count
// report (chosen columns in their fixed order, supplier groups, totals,
// "---" for what is missing) and the item-movements report (period, labels,
// signed quantities, two-line dates, the empty case). Also the chooser's
// memory and the report of the whole list, not the filtered one.
#include "core/utils/formatters.h"
#include "golden.h"
#include "inventory_fixture.h"
#include "pdf_test_helpers.h"
#include "presentation/documents/pdf_preview_controller.h"
#include "services/documents/pdf/pdf_reports.h"
#include "services/documents/pdf/pdf_utils.h"
#include "test_support.h"

#include <QSet>

using namespace mervato;

namespace {

const QString kShop = QStringLiteral("متجر الأمانة");

pdf::DocumentOptions options()
{
    pdf::DocumentOptions o;
    o.currencySymbol = QStringLiteral("ج.م");
    o.companyProfile = {{QStringLiteral("shop_name"), kShop},
                        {QStringLiteral("shop_address"), QStringLiteral("القاهرة")},
                        {QStringLiteral("phone"), QString()},
                        {QStringLiteral("tax_number"), QString()},
                        {QStringLiteral("logo_path"), QString()}};
    return o;
}

// A text as the documents print it (a word-final yeh as alef maksura...).
QString clean(const QString& s)
{
    return pdf::fixArabic(s);
}
QStringList clean(const QStringList& list)
{
    QStringList out;
    for (const QString& s : list)
        out << pdf::fixArabic(s);
    return out;
}

QByteArray render(const pdf::Document& doc)
{
    const PdfResult r = PdfService::render(doc);
    if (!r.ok())
        qFatal("render: %s", qPrintable(r.error));
    return r.bytes;
}

pdf::DocumentContext context(PdfService& service)
{
    service.setDocumentOptions(options());
    QString error;
    const auto ctx = service.prepareContext(false, &error);
    if (!ctx)
        qFatal("context: %s", qPrintable(error));
    return *ctx;
}

ProductModel product(const QString& name, double stock, double price, double cost, std::optional<qint64> supplier = {})
{
    return ProductModel{.name = name,
                        .price = price,
                        .costPrice = cost,
                        .stock = stock,
                        .category = QStringLiteral("عام"),
                        .unit = QStringLiteral("قطعة"),
                        .supplierId = supplier};
}

// Three movements newest first: a sale with notes, an unknown type (other
// letter case) of nothing, an opening with blank notes.
QList<ItemMovementModel> sampleMovements()
{
    return {
        {.productId = 1,
         .date = QDateTime(QDate(2024, 3, 5), QTime(21, 5)),
         .type = QStringLiteral("sale"),
         .quantity = -2,
         .notes = QStringLiteral("فاتورة مبيعات #15")},
        {.productId = 1,
         .date = QDateTime(QDate(2024, 3, 4), QTime(9, 30)),
         .type = QStringLiteral("Sale"),
         .quantity = 0},
        {.productId = 1,
         .date = QDateTime(QDate(2024, 3, 1), QTime(8, 0)),
         .type = QStringLiteral("opening"),
         .quantity = 3,
         .notes = QStringLiteral("   ")},
    };
}

ProductModel movedProduct()
{
    ProductModel p = product(QStringLiteral("أرز"), 10, 30, 25);
    p.category = QStringLiteral("حبوب");
    return p;
}

const QDateTime kPrintedAt(QDate(2024, 3, 6), QTime(14, 45));

} // namespace

class TestInventoryReports : public QObject {
    Q_OBJECT

private slots:
    // ---- stock-count report -----------------------------------------------------------
    // Headers are told apart by a word of their own ("الشراء" for
    // "سعر الشراء"), read from the right edge of the page.
    void stockCountColumnsFollowTheirOwnOrder_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("headerFromRight");
        QTest::newRow("given in another order")
            << QStringList{"expiry_date", "name", "quantity"} << QStringList{"المنتج", "الكمية", "الصلاحية"};
        QTest::newRow("all nine") << QStringList{"expiry_date", "expected_profit", "sell_price",
                                                 "cost_price",  "quantity",        "unit",
                                                 "category",    "barcode",         "name"}
                                  << QStringList{"المنتج", "الباركود", "التصنيف", "الوحدة",  "الكمية",
                                                 "الشراء", "البيع",    "المتوقع", "الصلاحية"};
        QTest::newRow("unknown key ignored") << QStringList{"name", "colour"} << QStringList{"المنتج"};
    }
    void stockCountColumnsFollowTheirOwnOrder()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, headerFromRight);
        PdfService service;
        const QByteArray bytes = render(
            pdf::inventoryReportDocument(context(service), {product(QStringLiteral("سكر"), 5, 10, 6)}, keys, {}));
        // Lines are read from the right; a wrapped header leaves its own
        // word on the next line, in the same order.
        const QString t = pdftest::text(bytes);
        PDF_VERIFY_IN_ORDER(t, clean(headerFromRight));
        QVERIFY(!pdftest::has(t, QStringLiteral("colour")));
        if (headerFromRight.size() < 9)
            QVERIFY(!pdftest::has(t, QStringLiteral("الباركود")));
    }

    void stockCountTotalsAndCells()
    {
        PdfService service;
        ProductModel negative = product(QStringLiteral("صابون"), -3, 10, 6);
        ProductModel bare = product(QStringLiteral("قلم"), 5, 2, 3);
        bare.unit.reset();
        bare.category.clear();
        bare.barcode = QString();
        const QByteArray bytes = render(pdf::inventoryReportDocument(
            context(service), {negative, bare},
            {"name", "barcode", "category", "unit", "quantity", "expected_profit", "expiry_date"}, {}));
        const QString t = pdftest::text(bytes);
        PDF_VERIFY_IN_ORDER(
            t, {kShop, QStringLiteral("تقرير جرد المخزون"), QStringLiteral("عدد الأصناف"), QStringLiteral("2")});
        // cost: -18 + 15 = -3; sale: -30 + 10 = -20; profit -17.
        PDF_VERIFY_IN_ORDER(t,
                            clean({QStringLiteral("إجمالي سعر الشراء"), QStringLiteral("إجمالي سعر البيع"),
                                   QStringLiteral("إجمالي الربح المتوقع")}));
        PDF_VERIFY_IN_ORDER(t, {QStringLiteral("-3 ج.م"), QStringLiteral("-20 ج.م"), QStringLiteral("-17 ج.م")});
        // -3.0 in the quantity column, -12 expected profit; "---" for the
        // missing barcode, category, unit and expiry.
        PDF_VERIFY_IN_ORDER(t,
                            {QStringLiteral("صابون"), QStringLiteral("---"), QStringLiteral("عام"),
                             QStringLiteral("قطعة"), QStringLiteral("-3.0"), QStringLiteral("-12"),
                             QStringLiteral("---")});
        PDF_VERIFY_IN_ORDER(t,
                            {QStringLiteral("قلم"), QStringLiteral("---"), QStringLiteral("---"), QStringLiteral("---"),
                             QStringLiteral("5.0"), QStringLiteral("-5"), QStringLiteral("---")});
        QVERIFY(!pdftest::has(t, QStringLiteral("بدون مورد")));
    }

    // All nine columns on A4 pages: every date, barcode, quantity and
    // amount stays one word on one line (its column widened for it), each
    // value is printed once per product, and the columns keep their place
    // from page to page.
    void stockCountAllNineColumnsKeepValuesWhole()
    {
        PdfService service;
        QList<ProductModel> products;
        QStringList barcodes;
        for (int i = 0; i < 60; ++i) {
            const QString barcode = QStringLiteral("62210314900%1").arg(i, 2, 10, QLatin1Char('0'));
            barcodes << barcode;
            products << ProductModel{.name = QStringLiteral("مسحوق غسيل أوتوماتيك عبوة عائلية كبيرة %1").arg(i),
                                     .price = 12345.67,
                                     .costPrice = 9876.5,
                                     .stock = -1234.5,
                                     .category = QStringLiteral("منظفات ومستلزمات منزلية"),
                                     .unit = QStringLiteral("كرتونة"),
                                     .barcode = barcode,
                                     .expiryDate = QDateTime(QDate(2026, 3, 1), QTime(0, 0))};
        }
        const QStringList all{"barcode",    "name",       "category",        "unit",       "quantity",
                              "cost_price", "sell_price", "expected_profit", "expiry_date"};
        const QByteArray bytes = render(pdf::inventoryReportDocument(context(service), products, all, {}));
        QVERIFY(pdftest::pageSizes(bytes).size() >= 2);
        QHash<QString, int> seen;
        QSet<int> dateColumn; // left edges of the dates, to the point
        for (const pdftest::Word& w : pdftest::words(bytes)) {
            ++seen[w.text];
            if (w.text == QStringLiteral("2026-03-01"))
                dateColumn.insert(qRound(w.box.left()));
        }
        QCOMPARE(dateColumn.size(), 1);
        const QString profit = SmartFormatter::format((12345.67 - 9876.5) * -1234.5);
        QStringList whole{QStringLiteral("2026-03-01"), QStringLiteral("-1234.5"), QStringLiteral("12,345.67"),
                          QStringLiteral("9,876.5"), profit};
        whole << barcodes;
        for (const QString& value : whole) {
            const int expected = barcodes.contains(value) ? 1 : int(products.size());
            QVERIFY2(seen.value(value) == expected,
                     qPrintable(QStringLiteral("%1 printed whole %2 times, expected %3; words: %4")
                                    .arg(value)
                                    .arg(seen.value(value))
                                    .arg(expected)
                                    .arg(QStringList(seen.keys()).join(QLatin1Char(' ')))));
        }
        // No piece of a date on a line of its own ("2026-03-0" / "1").
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            QVERIFY2(!(it.key().startsWith(QStringLiteral("2026-")) && it.key() != QStringLiteral("2026-03-01")),
                     qPrintable(it.key()));
    }

    // Wherever the page ends, a supplier's band is never the last thing on
    // a page with its table starting on the next: the band goes over with it.
    void supplierBandStaysWithItsTable()
    {
        PdfService service;
        const pdf::DocumentContext ctx = context(service);
        const QHash<qint64, QString> names{{1, QStringLiteral("مورد أول")}, {2, QStringLiteral("مورد ثان")}};
        bool bandNearAPageEnd = false;
        for (int first = 18; first <= 44; ++first) {
            QList<ProductModel> products;
            for (int i = 1; i <= first; ++i)
                products << product(QStringLiteral("صنف أ%1").arg(i), 1, 2, 1, 1);
            for (int i = 1; i <= 3; ++i)
                products << product(QStringLiteral("صنف ب%1").arg(i), 1, 2, 1, 2);
            const QByteArray bytes = render(pdf::inventoryReportDocument(ctx, products, {"name", "quantity"}, names));
            const int pages = int(pdftest::pageSizes(bytes).size());
            for (int page = 1; page <= pages; ++page) {
                const QString t = pdftest::text(bytes, page, page);
                if (!pdftest::has(t, clean(QStringLiteral("مورد ثان"))))
                    continue;
                QVERIFY2(
                    pdftest::has(t, QStringLiteral("صنف ب1")),
                    qPrintable(QStringLiteral("%1 products: the second band ends page %2 alone").arg(first).arg(page)));
                // The band came over to a new page: it was at the end of the last one.
                if (page > 1 && !pdftest::has(t, QStringLiteral("صنف أ%1").arg(first)))
                    bandNearAPageEnd = true;
            }
        }
        QVERIFY(bandNearAPageEnd); // the range covered the case
    }

    void stockCountGroupsBySupplier_data()
    {
        QTest::addColumn<QString>("suppliers"); // "id=name;..."
        QTest::addColumn<QString>("productSuppliers"); // per product: id or "-"
        QTest::addColumn<QStringList>("bands");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("names, no product supplied") << "1=النور"
                                                    << "-,-" << QStringList{"بدون مورد"} << QStringList{"النور"};
        QTest::newRow("ids without names") << ""
                                           << "7,-" << QStringList{"مورد #7", "بدون مورد"} << QStringList{};
        QTest::newRow("by name, deleted first, none last")
            << "1=مؤسسة الأمل;2=شركة النور"
            << "-,1,9,2" << QStringList{"مورد #9", "شركة النور", "مؤسسة الأمل", "بدون مورد"} << QStringList{};
        QTest::newRow("no products, a supplier") << "1=النور"
                                                 << "" << QStringList{} << QStringList{"النور", "بدون مورد"};
    }
    void stockCountGroupsBySupplier()
    {
        QFETCH(QString, suppliers);
        QFETCH(QString, productSuppliers);
        QFETCH(QStringList, bands);
        QFETCH(QStringList, absent);
        QHash<qint64, QString> names;
        for (const QString& pair : suppliers.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            names.insert(pair.section(QLatin1Char('='), 0, 0).toLongLong(), pair.section(QLatin1Char('='), 1));
        QList<ProductModel> products;
        int n = 0;
        for (const QString& s : productSuppliers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            products << product(QStringLiteral("صنف %1").arg(++n), 1, 2, 1,
                                s == QLatin1String("-") ? std::nullopt : std::optional<qint64>(s.toLongLong()));
        PdfService service;
        const QString t =
            pdftest::text(render(pdf::inventoryReportDocument(context(service), products, {"name"}, names)));
        if (!bands.isEmpty())
            PDF_VERIFY_IN_ORDER(t, clean(bands));
        for (const QString& a : absent)
            QVERIFY2(!pdftest::has(t, clean(a)), qPrintable(a));
        // Each band counts its products; without bands there is no table.
        QCOMPARE(pdftest::squash(t).count(pdftest::squash(clean(QStringLiteral("المنتجات")))), bands.size());
        if (products.isEmpty() && !names.isEmpty())
            QVERIFY(!pdftest::has(t, clean(QStringLiteral("المنتج"))));
    }

    // The whole report: every column, two supplier groups in name order, an
    // unknown supplier, the group without supplier last, a negative stock
    // and missing cells.
    void stockCountReportAsAWhole()
    {
        ProductModel bare = product(QStringLiteral("قلم"), 5, 2, 3);
        bare.unit.reset();
        bare.category.clear();
        ProductModel dated = product(QStringLiteral("حليب"), 12, 20, 15, 2);
        dated.barcode = QStringLiteral("6221000123");
        dated.expiryDate = QDateTime(QDate(2024, 9, 30), QTime(0, 0));
        const QList<ProductModel> products{
            product(QStringLiteral("سكر"), 4, 10, 6, 1), dated, product(QStringLiteral("صابون"), -3, 10, 6),
            product(QStringLiteral("ملح"), 2, 3, 1, 9),  bare,  product(QStringLiteral("أرز"), 7, 30, 25, 1)};
        const QHash<qint64, QString> names{{1, QStringLiteral("مورد النور")}, {2, QStringLiteral("الأمل")}};
        PdfService service;
        const QStringList every{"name",       "barcode",    "category",        "unit",       "quantity",
                                "cost_price", "sell_price", "expected_profit", "expiry_date"};
        const QByteArray bytes =
            render(pdf::inventoryReportDocument(context(service), products, every, names, kPrintedAt));
        GOLDEN_COMPARE(golden::documentText(bytes), QStringLiteral("documents/stock_count_report.txt"));
    }

    // The chooser remembers only what was printed; the report lists every
    // loaded product whatever the screen filters.
    void chooserMemoryAndWholeList()
    {
        inventorytest::Fixture f;
        f.addProduct(QStringLiteral("سكر"), 3);
        f.addProduct(QStringLiteral("شاي"), 4);
        f.start();
        f.inventory->printReport();
        QCOMPARE(f.inventory->reportColumns(), pdf::defaultInventoryColumns());
        f.inventory->toggleReportColumn(QStringLiteral("name")); // cannot be removed
        for (const QString& key : pdf::defaultInventoryColumns())
            f.inventory->toggleReportColumn(key);
        QCOMPARE(f.inventory->reportColumns(), QStringList{QStringLiteral("name")});
        // Closed without printing: nothing stored.
        f.inventory->printReport();
        QCOMPARE(f.inventory->reportColumns(), pdf::defaultInventoryColumns());
        f.inventory->toggleReportColumn(QStringLiteral("quantity"));
        f.inventory->toggleReportColumn(QStringLiteral("barcode"));
        f.inventory->setSearchQuery(QStringLiteral("سكر"));
        auto* service = ServiceRegistry::instance().find<PdfService>();
        service->setDocumentOptions(options());
        QSignalSpy preview(service, &PdfService::previewRequested);
        QVERIFY(QCoro::waitFor(f.inventory->printChosenReportTask()));
        QCOMPARE(preview.count(), 1);
        auto* controller = preview.at(0).at(0).value<PdfPreviewController*>();
        QCOMPARE(controller->title(), QStringLiteral("تقرير جرد المخزون"));
        const QString t = pdftest::text(controller->pdfBytes());
        QVERIFY(pdftest::has(t, clean(QStringLiteral("شاي"))));
        QVERIFY(pdftest::has(t, QStringLiteral("الباركود")));
        QVERIFY(!pdftest::has(t, QStringLiteral("الكمية")));
        f.inventory->printReport();
        QStringList expected = pdf::defaultInventoryColumns();
        expected.removeAll(QStringLiteral("quantity"));
        expected.append(QStringLiteral("barcode"));
        QCOMPARE(f.inventory->reportColumns(), expected);
    }

    // ---- item-movements report -----------------------------------------------------------
    void movementsReport()
    {
        PdfService service;
        const QString t = pdftest::text(render(pdf::itemMovementsReportDocument(
            context(service), movedProduct(), sampleMovements(), QDate(2024, 3, 1), QDate(2024, 3, 5), kPrintedAt)));
        PDF_VERIFY_IN_ORDER(t,
                            {QStringLiteral("تقرير حركة الصنف"), QStringLiteral("الصنف: أرز"),
                             QStringLiteral("التصنيف: حبوب"), QStringLiteral("الوحدة: قطعة")});
        // "2024/03/06 02:45 PM" stands left to right; the line reader takes
        // it from its right end.
        QVERIFY(pdftest::has(t, QStringLiteral("PM 02:45 2024/03/06")));
        QVERIFY(pdftest::has(t, QStringLiteral("2024/03/01")));
        QVERIFY(pdftest::has(t, QStringLiteral("2024/03/05")));
        PDF_VERIFY_IN_ORDER(t,
                            {QStringLiteral("#"), QStringLiteral("الحركة"), QStringLiteral("الكمية"),
                             QStringLiteral("الملاحظات"), QStringLiteral("التاريخ")});
        // Row 1 newest; the unknown (other letter case) type as stored; 0
        // without a sign; blank notes as "---"; the time on its own line.
        // (The date cell's two lines stand above and below the row's middle.)
        PDF_VERIFY_IN_ORDER(
            t,
            clean({QStringLiteral("2024/03/05"), QStringLiteral("1"), QStringLiteral("مبيعات"), QStringLiteral("-2.0"),
                   QStringLiteral("فاتورة مبيعات #15"), QStringLiteral("PM 09:05"), QStringLiteral("2024/03/04"),
                   QStringLiteral("2"), QStringLiteral("Sale"), QStringLiteral("0.0"), QStringLiteral("---"),
                   QStringLiteral("AM 09:30"), QStringLiteral("2024/03/01"), QStringLiteral("3"),
                   QStringLiteral("رصيد افتتاحي"), QStringLiteral("+3.0"), QStringLiteral("---"),
                   QStringLiteral("AM 08:00")}));
        QVERIFY(!pdftest::has(t, QStringLiteral("+0.0")));
    }

    // The report as a whole, and the screen's cards of the same movements.
    void movementsReportAsAWhole()
    {
        PdfService service;
        const QByteArray bytes = render(pdf::itemMovementsReportDocument(
            context(service), movedProduct(), sampleMovements(), QDate(2024, 3, 1), QDate(2024, 3, 5), kPrintedAt));
        GOLDEN_COMPARE(golden::documentText(bytes), QStringLiteral("documents/item_movements_report.txt"));

        MovementListModel cards;
        cards.setMovements(sampleMovements());
        GOLDEN_COMPARE(
            golden::rows(cards, {"type", "label", "tone", "iconName", "quantityText", "positive", "notes", "dateText"}),
            QStringLiteral("lists/item_movement_cards.txt"));
    }

    void movementsReportPeriod_data()
    {
        QTest::addColumn<bool>("hasStart");
        QTest::addColumn<bool>("hasEnd");
        QTest::addColumn<QString>("period");
        QTest::newRow("both") << true << true << "من: 2024/01/01 إلى: 2024/01/31";
        QTest::newRow("start only") << true << false << "لكامل الفترة الزمنية";
        QTest::newRow("end only") << false << true << "لكامل الفترة الزمنية";
        QTest::newRow("none") << false << false << "لكامل الفترة الزمنية";
    }
    void movementsReportPeriod()
    {
        QFETCH(bool, hasStart);
        QFETCH(bool, hasEnd);
        QFETCH(QString, period);
        const auto start = hasStart ? std::optional<QDate>(QDate(2024, 1, 1)) : std::nullopt;
        const auto end = hasEnd ? std::optional<QDate>(QDate(2024, 1, 31)) : std::nullopt;
        QCOMPARE(pdf::movementsPeriodText(start, end), period);
        PdfService service;
        ProductModel p = product(QStringLiteral("ملح"), 0, 1, 1);
        p.unit.reset();
        const QString t = pdftest::text(render(pdf::itemMovementsReportDocument(context(service), p, {}, start, end)));
        QVERIFY(pdftest::has(t, clean(QStringLiteral("الفترة: ") + period)));
        // No movements: the line instead of the table.
        QVERIFY(pdftest::has(t, clean(QStringLiteral("لا توجد حركات مسجلة في هذه الفترة."))));
        QVERIFY(!pdftest::has(t, QStringLiteral("الملاحظات")));
    }
};

MERVATO_TEST_MAIN(TestInventoryReports)
#include "tst_inventory_reports.moc"
