// Account statements: a customer account of 1,000 credit sales and 1,000
// payments (2,000 statement lines), first gathered and sorted from the
// loaded lists as the account screen does, then laid out and written to an
// A4 PDF, and both steps together (what the user waits for).
#include "data_generator.h"
#include "presentation/controllers/customer_statement.h"
#include "services/pdf/pdf_accounts.h"
#include "services/pdf_service.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace mervato;

namespace {

struct Account {
    PersonModel customer;
    QList<SaleModel> sales;
    QList<VaultTransactionModel> entries;
};

// `lines` statement lines: half credit sales, half payments, one of each a
// few hours apart over the last years.
Account account(int lines)
{
    benchdata::Generator gen;
    Account a;
    a.customer.id = 1;
    a.customer.name = QStringLiteral("محمد علي حسن");
    a.customer.phone = QStringLiteral("+201001234567");
    a.customer.openingBalance = 250;
    const QDateTime start = QDateTime::currentDateTime().addDays(-lines).addSecs(-3600);
    for (int i = 0; i < lines / 2; ++i) {
        SaleModel sale;
        sale.id = i + 1;
        sale.serialNumber = i + 1;
        sale.date = start.addSecs(qint64(i) * 7200);
        sale.total = gen.price(20, 2000);
        sale.customerId = 1;
        sale.paymentType = codes::kPaymentCredit;
        a.sales.append(sale);

        VaultTransactionModel payment;
        payment.id = i + 1;
        payment.title = QStringLiteral("دفعة من العميل");
        payment.amount = gen.price(10, sale.total);
        payment.type = QStringLiteral("payment");
        payment.personId = 1;
        payment.date = sale.date.addSecs(3600);
        a.entries.append(payment);
    }
    return a;
}

pdf::DocumentContext context(PdfService& service)
{
    pdf::DocumentOptions options;
    options.companyProfile = {{QStringLiteral("shop_name"), QStringLiteral("متجر الأمانة للأدوات المنزلية")},
                              {QStringLiteral("shop_address"), QStringLiteral("القاهرة - شارع التحرير 12")},
                              {QStringLiteral("phone"), QStringLiteral("01001234567")}};
    service.setDocumentOptions(options);
    return *service.prepareContext(false, nullptr);
}

pdf::StatementInput statementInput(const Account& a)
{
    const statement::CustomerStatement s =
        statement::customerStatement(a.customer.openingBalance, a.sales, a.entries, std::nullopt, std::nullopt);
    pdf::StatementInput in;
    in.person = a.customer;
    in.lines = s.lines;
    in.openingBalance = s.openingBalance;
    return in;
}

} // namespace

static void BM_CustomerStatementLines(benchmark::State& state)
{
    const Account a = account(int(state.range(0)));
    qsizetype lines = 0;
    for (auto _ : state) {
        const pdf::StatementInput in = statementInput(a);
        lines = in.lines.size();
        benchmark::DoNotOptimize(in.lines.data());
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_CustomerStatementLines)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_CustomerStatementToPdf(benchmark::State& state)
{
    PdfService service;
    const pdf::DocumentContext ctx = context(service);
    const Account a = account(int(state.range(0)));
    const pdf::StatementInput in = statementInput(a);
    qint64 bytes = 0;
    for (auto _ : state) {
        const PdfResult r = PdfService::render(pdf::accountStatementDocument(ctx, pdf::AccountKind::Customer, in));
        bytes = r.bytes.size();
        benchmark::DoNotOptimize(r.bytes.data());
    }
    state.counters["lines"] = double(in.lines.size());
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_CustomerStatementToPdf)->Arg(2000)->Unit(benchmark::kMillisecond);

static void BM_CustomerStatementWhole(benchmark::State& state)
{
    PdfService service;
    const pdf::DocumentContext ctx = context(service);
    const Account a = account(int(state.range(0)));
    for (auto _ : state) {
        const PdfResult r =
            PdfService::render(pdf::accountStatementDocument(ctx, pdf::AccountKind::Customer, statementInput(a)));
        benchmark::DoNotOptimize(r.bytes.data());
    }
}
BENCHMARK(BM_CustomerStatementWhole)->Arg(2000)->Unit(benchmark::kMillisecond);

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
