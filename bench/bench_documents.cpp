// Documents: an A4 sale invoice of 100 lines to PDF, the stock-count report
// of 1000 products with all nine columns (every cell measured so that no
// value breaks), and an 80 mm receipt of 30 lines to a 203-dpi page image
// (the print path of thermal receipts).
#include "data_generator.h"
#include "services/pdf/pdf_reports.h"
#include "services/pdf/pdf_sales.h"
#include "services/pdf_service.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace mervato;

namespace {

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
        const PdfResult r = PdfService::render(pdf::saleInvoiceDocument(f.a4, f.customer, items, f.sale, std::nullopt));
        bytes = r.bytes.size();
        benchmark::DoNotOptimize(r.bytes.data());
    }
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_A4InvoiceToPdf)->Arg(100)->Unit(benchmark::kMillisecond);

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
        p.stock = gen.between(-20, 5000);
        p.category = QStringLiteral("مواد غذائية ومشروبات");
        p.unit = QStringLiteral("كرتونة");
        p.barcode = QStringLiteral("62210314%1").arg(i, 5, 10, QLatin1Char('0'));
        p.expiryDate = QDateTime(QDate(2026, 3, 1), QTime(0, 0)).addDays(i % 300);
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

// Layout and PDF, then the page drawn at the printer's 203 dpi.
static void BM_Receipt80To203DpiImage(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<SaleItemModel> items = Fixture::lines(int(state.range(0)));
    QSize size;
    for (auto _ : state) {
        const PdfResult r =
            PdfService::render(pdf::thermalSaleReceiptDocument(f.thermal, f.customer, items, std::nullopt, 80, f.sale));
        const PageImages images = PdfService::rasterizePdf(r.bytes, 203);
        size = images.pages.value(0).size();
        benchmark::DoNotOptimize(images.pages.data());
    }
    state.counters["width_px"] = size.width();
    state.counters["height_px"] = size.height();
}
BENCHMARK(BM_Receipt80To203DpiImage)->Arg(30)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
