// The spreadsheet reader on small hostile files: time per read and plan,
// and per plan alone of files whose rows share long texts (Google
// Benchmark), and with --peak the peak memory of reading each file,
// every file in a child process of its own (capped at 8 GiB of address
// space, so a reader that runs away ends in an allocation failure instead
// of taking the machine):
//   bench_spreadsheet_reader --peak
#include "../tests/support/hostile_workbooks.h"
#include "services/spreadsheets/inventory_spreadsheet.h"
#include "services/spreadsheets/xlsx_workbook.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mervato;

namespace {

struct Case {
    const char* name;
    std::function<QByteArray()> make;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all{
        {"500 rows, one cell in column XFD", [] { return hostile_workbooks::farRightCells(500); }},
        {"4000 rows, one cell in column XFD", [] { return hostile_workbooks::farRightCells(4000); }},
        {"200 sheet entries, one cell in row 1048576", [] { return hostile_workbooks::manyEntriesOneLastRow(200); }},
        {"2000 sheet entries, one cell in row 1048576", [] { return hostile_workbooks::manyEntriesOneLastRow(2000); }},
        {"3999 cells showing one 1 MB shared string",
         [] { return hostile_workbooks::longSharedString(3999, 1 << 20); }},
        {"3999 cells showing one 32767-character shared string",
         [] { return hostile_workbooks::longSharedString(3999, 32767); }},
        {"zero-padded barcode", [] { return hostile_workbooks::zeroPaddedBarcode(); }},
        {"4 sheets, each a 64 MB part of 32000-character inline texts",
         [] { return hostile_workbooks::longInlineTexts(4, 2090, 32000); }},
        {"180000 rows of 11 number cells", [] { return hostile_workbooks::manySmallCells(180000, 11); }},
    };
    return all;
}

long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads (and, with `plan`, plans) one file; the outcome as text.
QString readOnce(const QByteArray& bytes, bool plan)
{
    QString error;
    std::optional<xlsx::Workbook> book = xlsx::read(bytes, &error);
    if (!book)
        return QStringLiteral("refused (%1)").arg(error);
    qsizetype rows = 0;
    for (const auto& sheet : book->sheets)
        rows += sheet.rows.size();
    QString out = QStringLiteral("read: %1 sheets, %2 rows").arg(book->sheets.size()).arg(rows);
    if (plan)
        out += QStringLiteral(", %1 rows planned")
                   .arg(inventory_sheet::planImport(std::make_shared<const xlsx::Workbook>(std::move(*book)), nullptr)
                            .rows.size());
    return out;
}

int peakMemory(bool plan)
{
    std::printf("%-55s %8s %12s %9s  %s\n", "file", "size", "peak (MiB)", "time (s)", "outcome");
    for (const Case& c : cases()) {
        // Made before the child starts, so that what making it took (the
        // unpacked parts, before they are packed) is not counted as reading.
        const QByteArray bytes = c.make();
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            rlimit cap{8ULL << 30, 8ULL << 30};
            setrlimit(RLIMIT_AS, &cap);
            const long before = maxRssKb();
            const auto started = std::chrono::steady_clock::now();
            QString outcome;
            try {
                outcome = readOnce(bytes, plan);
            } catch (const std::bad_alloc&) {
                outcome = QStringLiteral("out of memory (8 GiB cap)");
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::printf("%-55s %7.1fK %12.1f %9.2f  %s\n", c.name, bytes.size() / 1024.0,
                        (maxRssKb() - before) / 1024.0, seconds, outcome.toUtf8().constData());
            std::fflush(stdout);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status))
            std::printf("%-55s ended by signal %d\n", c.name, WTERMSIG(status));
    }
    return 0;
}

// Files whose rows share long texts in every way a plan once judged again
// and again, beside the same number of rows each with a short text of its
// own (the floor: every row is planned), planned from a workbook read once.
const std::vector<Case>& planCases()
{
    using namespace hostile_workbooks;
    static const QByteArray longest(32767, 'x');
    static const std::vector<Case> all{
        {"1998000 rows, a short name of its own each", [] { return inlineNames(2, 999000); }},
        {"1998000 rows showing one 32767-character text", [] { return oneSharedTextInEveryRow(2, 999000, 32767); }},
        {"1998000 rows, two 32767-character texts in turn",
         [] {
             return sharedTextsInTurn(2, 999000, {longest, QByteArray(32767, 'y')});
         }},
        {"1998000 rows, a 32766-character text and a blank after it",
         [] { return sharedTextsInTurn(2, 999000, {QByteArray(32766, 'x') + ' '}); }},
        {"1998000 rows, 32767 blanks", [] { return sharedTextsInTurn(2, 999000, {QByteArray(32767, ' ')}); }},
        {"1998000 rows, texts of 201 characters in turn, one refused",
         [] {
             return sharedTextsInTurn(2, 999000, {QByteArray(201, 'x'), QByteArray(200, 'y') + ' '});
         }},
        {"998000 rows, a cost price of 32767 digits in each", [] { return longAmountInEveryRow(2, 499000, 32767); }},
        {"10 header rows of 16384 cells showing one text, 32760 blanks inside",
         [] { return headerRowsOfOneText(10, 16384, "x", 32760, "y"); }},
        {"10 header rows of 16384 cells, each its own text, 190 blanks inside",
         [] { return headerRowsOfOneText(10, 16384, "x", 190, "y", true); }},
    };
    return all;
}

void BM_Plan(benchmark::State& state)
{
    const Case& c = planCases().at(size_t(state.range(0)));
    const QByteArray bytes = c.make();
    state.SetLabel(QStringLiteral("%1 (%2 KB)").arg(QLatin1String(c.name)).arg(bytes.size() / 1024).toStdString());
    QString error;
    std::optional<xlsx::Workbook> read = xlsx::read(bytes, &error);
    if (!read) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    const auto book = std::make_shared<const xlsx::Workbook>(std::move(*read));
    inventory_sheet::ImportPlan plan;
    for (auto _ : state) {
        plan = inventory_sheet::planImport(book, nullptr);
        benchmark::DoNotOptimize(plan.rows.size());
    }
    state.counters["planned"] = double(plan.rows.size());
    state.counters["refused"] = double(plan.refusedCount);
    state.counters["judged"] = double(plan.textsJudged);
}
BENCHMARK(BM_Plan)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_ReadAndPlan(benchmark::State& state)
{
    const Case& c = cases().at(size_t(state.range(0)));
    state.SetLabel(c.name);
    const QByteArray bytes = c.make();
    for (auto _ : state)
        benchmark::DoNotOptimize(readOnce(bytes, true));
}
// The files a bounded reader takes in milliseconds (the 1 MB string is
// refused at once; the 32767-character one is read and planned; the sheets
// of long texts are refused once the text kept reaches its bound; the
// many small cells are read and planned).
BENCHMARK(BM_ReadAndPlan)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peak") == 0)
            return peakMemory(false);
        if (std::strcmp(argv[i], "--peak-plan") == 0)
            return peakMemory(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
