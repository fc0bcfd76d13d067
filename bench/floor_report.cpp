/*
 * Runs the registered benchmarks with normal console output while a reporter stores their times in
 * milliseconds by name. Once all have run, runWithFloors looks up both names of each pair and
 * prints the ratio and the goal's outcome.
 */
#include "floor_report.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <unistd.h>

namespace benchdata {

namespace {

// The console output as usual, keeping each benchmark's mean time.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    CollectingReporter()
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular)
    {
    }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            // Failed runs and aggregates such as mean or stddev are not stored.
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            // The multiplier is units per second: for nanoseconds 1000 / 1e9, so 20,400,000 ns
            // becomes 20.4 ms.
            const double toMs = 1000.0 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            ms[run.benchmark_name()] = run.GetAdjustedRealTime() * toMs;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

} // namespace

int runWithFloors(int argc, char** argv, const std::vector<FloorPair>& pairs)
{
    benchmark::Initialize(&argc, argv);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    bool any = false;
    for (const FloorPair& p : pairs) {
        const auto figure = reporter.ms.find(p.figure);
        const auto floor = reporter.ms.find(p.floor);
        // Names must match exactly, arguments included, or the pair is skipped.
        if (figure == reporter.ms.end() || floor == reporter.ms.end())
            continue;
        if (!any)
            std::printf("\n%-44s %10s %10s %7s  %s\n", "figure", "measured", "floor", "ratio", "goal");
        any = true;
        const double ratio = figure->second / floor->second;
        char goal[96] = "";
        // A ratio goal wins over a time goal. 20.4 ms over 10.1 ms is 2.02, so a limit of 2 is not
        // met.
        if (p.maxRatio > 0)
            std::snprintf(goal, sizeof goal, "<= %.1fx the floor: %s", p.maxRatio,
                          ratio <= p.maxRatio ? "met" : "not met");
        else if (p.maxMs > 0)
            std::snprintf(goal, sizeof goal, "<= %.0f ms: %s", p.maxMs, figure->second <= p.maxMs ? "met" : "not met");
        std::printf("%-44s %7.2f ms %7.2f ms %6.2fx  %s\n", p.label.c_str(), figure->second, floor->second, ratio,
                    goal);
    }
    benchmark::Shutdown();
    // A missed goal is only printed and does not change the exit code.
    return 0;
}

} // namespace benchdata
