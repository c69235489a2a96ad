#pragma once

// Runs the registered benchmarks and then prints each measured time as a
// ratio to a baseline measured in the same run, so that the numbers mean the
// same on a fast and a slow machine.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct Ratio {
    std::string measured;
    std::string baseline;
    std::string label;
    double aim;  // the ratio that should not be exceeded; 0 for none
};

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
                std::string name = run.benchmark_name();
                const auto cut = name.rfind("_median");
                if (cut != std::string::npos) {
                    times[name.substr(0, cut)] = run.GetAdjustedRealTime();
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-58s %10s %8s\n", "ratio", "measured", "aim");
    for (const Ratio& ratio : ratios) {
        const auto m = reporter.times.find(ratio.measured);
        const auto b = reporter.times.find(ratio.baseline);
        if (m == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
            continue;
        }
        const double value = m->second / b->second;
        if (ratio.aim > 0) {
            std::printf("%-58s %10.3f %8.3f %s\n", ratio.label.c_str(), value, ratio.aim,
                        value <= ratio.aim ? "met" : "MISSED");
        } else {
            std::printf("%-58s %10.3f %8s\n", ratio.label.c_str(), value, "-");
        }
    }
    benchmark::Shutdown();
    return 0;
}
