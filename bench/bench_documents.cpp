// Documents: an A4 sale invoice of 100 lines to PDF, the stock-count report
// of 1000 products with all nine columns (every cell measured so that no
// value breaks), and an 80 mm receipt of 30 lines to a 203-dpi page image
// (the print path of thermal receipts). The invoice and the receipt image
// are printed at the end beside their floors: the same cells painted
// straight onto a PDF writer, and the receipt's texts painted straight into
// a 203-dpi image.
#include "core/utils/formatters.h"
#include "core/utils/plain_decimal.h"
#include "data_generator.h"
#include "document_floor.h"
#include "floor_report.h"
#include "services/documents/pdf/pdf_reports.h"
#include "services/documents/pdf/pdf_sales.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace mervato;

namespace {

// Inputs shared by the benchmarks: one document context for A4 pages, one for thermal receipts,
// and a fixed customer and sale. They are built once, outside the timed loops, so preparing a
// context never counts towards a measured time.
struct Fixture {
    PdfService service;
    pdf::DocumentContext a4;
    pdf::DocumentContext thermal;
    PersonModel customer;
    SaleModel sale;

    Fixture()
    {
        pdf::DocumentOptions options;
        options.companyProfile = {{QStringLiteral("shop_name"), QStringLiteral("متجر الأمانة للأدوات المنزلية")},
                                  {QStringLiteral("shop_address"), QStringLiteral("القاهرة - شارع التحرير 12")},
                                  {QStringLiteral("phone"), QStringLiteral("01001234567")},
                                  {QStringLiteral("thermal_footer"), QStringLiteral("شكرا لزيارتكم")}};
        // The options go in before the two contexts are asked for, so both are prepared with this
        // shop profile already set.
        service.setDocumentOptions(options);
        a4 = *service.prepareContext(false, nullptr);
        thermal = *service.prepareContext(true, nullptr);
        customer.id = 1;
        customer.name = QStringLiteral("محمد علي");
        customer.phone = QStringLiteral("01001234567");
        customer.balance = 1500;
        sale.id = 77;
        sale.serialNumber = 77;
        sale.total = 12345;
        sale.discount = 50;
        sale.amountPaid = 10000;
        sale.notes = QStringLiteral("التسليم خلال ثلاثة أيام");
    }

    // Makes the sale lines for one run. Each call starts a new generator, so no generator state
    // carries over from one benchmark to the next. Within a line the price is drawn before the
    // quantity; swapping the draws would change the data.
    static QList<SaleItemModel> lines(int count)
    {
        benchdata::Generator gen;
        QList<SaleItemModel> out;
        for (int i = 0; i < count; ++i) {
            SaleItemModel item;
            item.productName = gen.productName(i);
            item.unit = QStringLiteral("قطعة");
            item.price = gen.price(5, 500);
            item.quantity = gen.between(1, 12);
            out.append(item);
        }
        return out;
    }
};

// The static is built on the first call, which comes from a running benchmark and so after main
// has created the QApplication. A namespace-scope object would be built before main, too early for
// fonts.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

} // namespace

static void BM_A4InvoiceToPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<SaleItemModel> items = Fixture::lines(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        // Both building the document and rendering it are timed; the sale lines were made before
        // the loop.
        const PdfResult r = PdfService::render(pdf::saleInvoiceDocument(f.a4, f.customer, items, f.sale, std::nullopt));
        bytes = r.bytes.size();
        benchmark::DoNotOptimize(r.bytes.data());
    }
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
    // Counting pages takes another full render, done after the loop so that it adds nothing to the
    // measured time.
    state.counters["pages"] = double(
        pdf::renderPdf(pdf::saleInvoiceDocument(f.a4, f.customer, items, f.sale, std::nullopt)).pageSizes.size());
}
// The argument arrives as state.range(0) and is also added to the benchmark's name, giving
// BM_A4InvoiceToPdf/100, the name that main looks up.
BENCHMARK(BM_A4InvoiceToPdf)->Arg(100)->Unit(benchmark::kMillisecond);

namespace {

using benchdata::lineHeight;

// Takes the font by value, so the size is set on a copy and the shared context's font keeps its
// own.
QFont sized(QFont font, qreal points)
{
    font.setPointSizeF(points);
    return font;
}

} // namespace

// The invoice's table cells (as the invoice writes them) painted straight
// onto a PDF writer: the floor of BM_A4InvoiceToPdf.
static void BM_A4InvoiceFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<SaleItemModel> items = Fixture::lines(int(state.range(0)));
    benchdata::FloorTable t;
    const qreal base = f.a4.base();
    t.headFont = sized(f.a4.bold, base - 1);
    t.cellFont = sized(f.a4.regular, base - 1);
    t.rowHeight = lineHeight(t.cellFont) + 7;
    // 595.28 points is the width of A4 (210 / 25.4 * 72); less 16 on each side, 563.28 are left
    // for five columns. Widths, headings and row cells must keep one order: total, price,
    // quantity, unit, product.
    t.widths = benchdata::shareWidths(595.28 - 32, {1, 1, 0.8, 0.8, 2.7});
    for (const char* h : {"الإجمالي", "السعر", "الكمية", "الوحدة", "المنتج"})
        t.header.append(pdf::fixArabic(QString::fromUtf8(h)));
    // The cells are formatted and shaped before timing starts, so this floor receives finished
    // strings. A line without a unit gets an empty cell, which keeps five cells in the row.
    for (const SaleItemModel& item : items)
        t.rows.append({pdf::isolateNumbers(SmartFormatter::format(item.quantity * item.price)),
                       pdf::isolateNumbers(SmartFormatter::format(item.price)),
                       pdf::isolateNumbers(formatPlainDecimal(item.quantity)),
                       pdf::fixArabic(item.unit.value_or(QString())), pdf::fixArabic(item.productName)});
    benchdata::timeTableToPdf(state, t);
}
BENCHMARK(BM_A4InvoiceFloor)->Arg(100)->Unit(benchmark::kMillisecond);

static void BM_StockCountReportToPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    benchdata::Generator gen;
    QList<ProductModel> products;
    for (int i = 0; i < int(state.range(0)); ++i) {
        ProductModel p;
        p.name = gen.productName(i);
        p.price = gen.price(5, 50000);
        p.costPrice = gen.price(5, 40000);
        // The range goes below zero, so negative stock can appear in the quantity column.
        p.stock = gen.between(-20, 5000);
        p.category = QStringLiteral("مواد غذائية ومشروبات");
        p.unit = QStringLiteral("كرتونة");
        // Pads the index to five digits, so each barcode has 13: product 42 gets 6221031400042.
        p.barcode = QStringLiteral("62210314%1").arg(i, 5, 10, QLatin1Char('0'));
        // Dates repeat after 300 products, running from 1 March to 25 December 2026.
        p.expiryDate = QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addDays(i % 300);
        // Gives ids 1 to 7 in turn (index 6 gets 7, index 7 gets 1), the same ids the supplier map
        // below holds, so no product points to a missing supplier.
        p.supplierId = 1 + i % 7;
        products.append(p);
    }
    QHash<qint64, QString> suppliers;
    for (qint64 id = 1; id <= 7; ++id)
        suppliers.insert(id, QStringLiteral("مورد رقم %1").arg(id));
    const QStringList all{"barcode",    "name",       "category",        "unit",       "quantity",
                          "cost_price", "sell_price", "expected_profit", "expiry_date"};
    qint64 bytes = 0;
    for (auto _ : state) {
        const PdfResult r = PdfService::render(pdf::inventoryReportDocument(f.a4, products, all, suppliers));
        bytes = r.bytes.size();
        benchmark::DoNotOptimize(r.bytes.data());
    }
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_StockCountReportToPdf)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_Receipt80ToPdf(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<SaleItemModel> items = Fixture::lines(int(state.range(0)));
    for (auto _ : state) {
        const PdfResult r =
            PdfService::render(pdf::thermalSaleReceiptDocument(f.thermal, f.customer, items, std::nullopt, 80, f.sale));
        benchmark::DoNotOptimize(r.bytes.data());
    }
}
BENCHMARK(BM_Receipt80ToPdf)->Arg(30)->Unit(benchmark::kMillisecond);

// The receipt laid out, then its page painted at the printer's 203 dpi.
static void BM_Receipt80To203DpiImage(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<SaleItemModel> items = Fixture::lines(int(state.range(0)));
    QSize size;
    for (auto _ : state) {
        // The layout is inside the loop, so the time covers building, laying out and painting.
        // Only page 0 is painted.
        const pdf::LaidOutDocument receipt(
            pdf::thermalSaleReceiptDocument(f.thermal, f.customer, items, std::nullopt, 80, f.sale));
        const QImage page = receipt.pageImage(0, 203);
        size = page.size();
        benchmark::DoNotOptimize(page.constBits());
    }
    state.counters["width_px"] = size.width();
    state.counters["height_px"] = size.height();
}
BENCHMARK(BM_Receipt80To203DpiImage)->Arg(30)->Unit(benchmark::kMillisecond);

// The receipt's line texts painted straight into a 203-dpi image of the
// receipt's size, one line of four cells a row: the floor of the image.
static void BM_Receipt80ImageFloor(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<SaleItemModel> items = Fixture::lines(int(state.range(0)));
    const QFont font = sized(f.thermal.medium, 9);
    const qreal row = lineHeight(font) + 4;
    const qreal dpi = 203;
    // 80 mm in points: 80 / 25.4 * 72. Sizes and positions stay in points until they are
    // multiplied by toPx.
    const qreal width = 226.77;
    const QList<qreal> widths = benchdata::shareWidths(width - 16, {27, 20, 23, 30});
    // Twelve rows beyond the items: ten are skipped above the lines and two stay blank below them,
    // with a margin of 8 at the top and bottom. Thirty items make 42 rows.
    const qreal height = 16 + row * (items.size() + 12);
    for (auto _ : state) {
        // Rounded up so that the page's edge is not cut: 226.77 * 203 / 72 is 639.4, giving 640
        // pixels.
        QImage page(qCeil(width * dpi / 72), qCeil(height * dpi / 72), QImage::Format_RGB32);
        // The font is sized in points, so the image's resolution decides its pixel size. It must
        // be set before the painter opens; 203 dpi is 7992 dots per metre, and 9 points then come
        // to about 25 pixels.
        page.setDotsPerMeterX(qRound(dpi / 0.0254));
        page.setDotsPerMeterY(qRound(dpi / 0.0254));
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setRenderHint(QPainter::Antialiasing);
        // Sets the direction of the text only. The columns still run from left to right as x
        // grows, with the total leftmost and the product rightmost.
        painter.setLayoutDirection(Qt::RightToLeft);
        painter.setFont(font);
        const qreal toPx = dpi / 72;
        qreal y = 8 + row * 10; // the shop block above the lines
        for (const SaleItemModel& item : items) {
            // Unlike the invoice floor, this one formats its strings inside the timed loop, so
            // their cost is part of the floor.
            const QStringList cells{pdf::isolateNumbers(SmartFormatter::format(item.quantity * item.price)),
                                    pdf::isolateNumbers(SmartFormatter::format(item.quantity)),
                                    pdf::isolateNumbers(SmartFormatter::format(item.price)),
                                    pdf::fixArabic(item.productName)};
            qreal x = 8;
            for (qsizetype c = 0; c < cells.size(); ++c) {
                painter.drawText(QRectF(x * toPx, y * toPx, widths.at(c) * toPx, row * toPx), Qt::AlignCenter,
                                 cells.at(c));
                x += widths.at(c);
            }
            painter.drawLine(QPointF(8 * toPx, (y + row) * toPx), QPointF((width - 8) * toPx, (y + row) * toPx));
            y += row;
        }
        // Ends painting before the pixels are handed over, so that the drawing is complete when
        // the image is read.
        painter.end();
        benchmark::DoNotOptimize(page.bits());
    }
}
BENCHMARK(BM_Receipt80ImageFloor)->Arg(30)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Must run before QApplication is constructed, since that is when Qt picks its platform. A
    // value already set is kept; an unset or empty one becomes offscreen, which needs no display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Pairs each benchmark with its floor by registered name, argument included. Changing an Arg
    // or renaming a function above means changing the strings here too.
    return benchdata::runWithFloors(
        argc, argv,
        {{"A4 invoice, 100 lines -> PDF", "BM_A4InvoiceToPdf/100", "BM_A4InvoiceFloor/100", 2, 0},
         {"80 mm receipt, 30 lines -> 203-dpi image", "BM_Receipt80To203DpiImage/30", "BM_Receipt80ImageFloor/30", 0,
          10}});
}
