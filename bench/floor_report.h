#pragma once
// Runs a benchmark program's benchmarks as usual, then prints each figure
// beside its floor (the same work done the plainest way) and the goal, in
// one table at the end of the same run:
//
//   figure                               measured      floor   ratio  goal
//   A4 invoice, 100 lines -> PDF          20.4 ms    10.1 ms   2.02x  <= 2x: not met
//
// A pair whose benchmarks were filtered out is left out.
#include <string>
#include <vector>

namespace benchdata {

struct FloorPair {
    std::string label;
    std::string figure; // benchmark name, e.g. "BM_A4InvoiceToPdf/100"
    std::string floor; // benchmark name of the floor
    double maxRatio = 0; // goal as a multiple of the floor; 0 = none
    double maxMs = 0; // goal in milliseconds; 0 = none
};

// benchmark::Initialize, the run and Shutdown; returns main()'s exit code.
int runWithFloors(int argc, char** argv, const std::vector<FloorPair>& pairs);

} // namespace benchdata
