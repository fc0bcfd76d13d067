// Account statements: a customer account of 1,000 credit sales and 1,000
// payments (2,000 statement lines), first gathered and sorted from the
// loaded lists as the account screen does, then laid out and written to an
// A4 PDF, and both steps together (what the user waits for). The PDF is
// printed at the end beside its floor: the same cells painted straight onto
// a PDF writer.
#include "core/utils/formatters.h"
#include "data_generator.h"
#include "document_floor.h"
#include "floor_report.h"
#include "presentation/people/customer_statement.h"
#include "services/documents/pdf/pdf_accounts.h"
#include "services/documents/pdf/pdf_utils.h"
#include "services/documents/pdf_service.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace mervato;

namespace {

// The loaded lists a statement is gathered from; sales[i] and entries[i] form a pair, and both
// point at the customer through id 1.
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
    // For 2,000 lines this lies 2,000 days and an hour back, and the last payment falls 1,999
    // hours (about 83 days) later, so no date is in the future.
    const QDateTime start = QDateTime::currentDateTime().addDays(-lines).addSecs(-3600);
    // Each turn makes two lines, so an odd count loses one: 5 gives two pairs, 4 lines.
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
        // Takes the sale's total as its upper bound, so the total has to be set first.
        payment.amount = gen.price(10, sale.total);
        payment.type = QStringLiteral("payment");
        payment.personId = 1;
        // One hour after its sale and one hour before the next, so in date order the two lists
        // interleave line by line.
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

// Does the gathering and sorting step whole. Called inside the timed loop it is part of the
// measurement; called before the loop it is only preparation.
pdf::StatementInput statementInput(const Account& a)
{
    const statement::CustomerStatement s =
        statement::customerStatement(a.customer.openingBalance, a.sales, a.entries, std::nullopt, std::nullopt);
    pdf::StatementInput in;
    in.person = a.customer;
    in.lines = s.lines;
    // Taken from the gathered statement rather than the customer, so that it belongs to the lines
    // beside it; the floor starts its running balance here.
    in.openingBalance = s.openingBalance;
    return in;
}

} // namespace

static void BM_CustomerStatementLines(benchmark::State& state)
{
    // Built once outside the loop, so that making the test data is not timed.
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
        // The document is built anew in each pass, so its layout is timed along with the writing;
        // the gathered input is reused.
        const PdfResult r = PdfService::render(pdf::accountStatementDocument(ctx, pdf::AccountKind::Customer, in));
        bytes = r.bytes.size();
        benchmark::DoNotOptimize(r.bytes.data());
    }
    state.counters["lines"] = double(in.lines.size());
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
    // Renders once more to count the pages, after the loop and so outside the measured time.
    state.counters["pages"] =
        double(pdf::renderPdf(pdf::accountStatementDocument(ctx, pdf::AccountKind::Customer, in)).pageSizes.size());
}
BENCHMARK(BM_CustomerStatementToPdf)->Arg(2000)->Unit(benchmark::kMillisecond);

// The statement's table cells (as the statement writes them) painted
// straight onto a PDF writer: the floor of BM_CustomerStatementToPdf.
static void BM_CustomerStatementFloor(benchmark::State& state)
{
    PdfService service;
    const pdf::DocumentContext ctx = context(service);
    const Account a = account(int(state.range(0)));
    const pdf::StatementInput in = statementInput(a);
    benchdata::FloorTable t;
    t.headFont = ctx.bold;
    t.headFont.setPointSizeF(10);
    t.cellFont = ctx.regular;
    t.cellFont.setPointSizeF(9);
    t.rowHeight = benchdata::lineHeight(t.cellFont) + 12;
    // An A4 page is 595.28 points wide; less 32 this leaves 563.28 for the five columns, listed in
    // the order of the header below.
    t.widths = benchdata::shareWidths(595.28 - 32, {1, 1, 1, 3, 1}, {80, -1, -1, -1, -1});
    for (const char* h : {"التاريخ", "له (دائن)", "عليه (مدين)", "البيان", "الرصيد"})
        t.header.append(pdf::fixArabic(QString::fromUtf8(h)));
    double running = in.openingBalance;
    // U+200E is the left-to-right mark; in front of the number it keeps a minus sign to the left
    // of its digits within right-to-left text.
    auto number = [](double v) { return pdf::isolateNumbers(QChar(0x200E) + SmartFormatter::format(v)); };
    for (const StatementItemModel& line : in.lines) {
        // Updated before the row is added, because the last cell shows the balance after the line:
        // from 250, a debit of 500 gives 750, then a credit of 200 gives 550.
        running += line.debit - line.credit;
        t.rows.append({pdf::isolateNumbers(SmartFormatter::formatDate(line.date)), number(line.credit),
                       number(line.debit), pdf::fixArabic(line.description), number(running)});
    }
    // The cells are finished strings by now, so the floor leaves out the cost of formatting them.
    benchdata::timeTableToPdf(state, t);
}
BENCHMARK(BM_CustomerStatementFloor)->Arg(2000)->Unit(benchmark::kMillisecond);

// Calls statementInput inside the loop, unlike the PDF benchmark above, so that one time covers
// both steps.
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
    // Has to come before the QApplication, which picks its platform plugin as it is constructed. A
    // platform set by the caller is kept; an unset or empty one becomes offscreen, so no display
    // is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The names are the registered function plus its argument, so a changed Arg(2000) has to be
    // changed here as well.
    return benchdata::runWithFloors(argc, argv,
                                    {{"A4 statement, 2,000 lines -> PDF", "BM_CustomerStatementToPdf/2000",
                                      "BM_CustomerStatementFloor/2000", 2, 0}});
}
