// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Times an operation and its baseline alternately in the same run, so that
// a busy machine slows both alike, and prints one tab-separated row per
// comparison for scripts/bench.sh to lay out:
//   ROW operation median baseline baseline-median ratio aim met

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

struct Timing {
    double operation = 0;  // milliseconds, median of the samples
    double baseline = 0;
};

inline double NowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Samples per comparison; PADWICK_BENCH_ROUNDS changes it.
inline int Rounds(int fallback) {
    const char* text = std::getenv("PADWICK_BENCH_ROUNDS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

// Each sample repeats a call often enough to last about `sampleMs`, the same
// count for both, so that short operations are not lost in the clock's
// resolution. `between` runs untimed after every sample of the operation.
template <class Operation, class Baseline, class Between>
Timing Interleave(Operation operation, Baseline baseline, Between between, int rounds = 15,
                  double sampleMs = 2.0) {
    operation();
    baseline();
    between();
    double start = NowMs();
    operation();
    const double once = std::max(NowMs() - start, 1e-4);
    between();
    const int repeat = std::max(1, static_cast<int>(sampleMs / once));
    std::vector<double> op;
    std::vector<double> base;
    for (int r = 0; r < Rounds(rounds); ++r) {
        start = NowMs();
        for (int i = 0; i < repeat; ++i) {
            operation();
        }
        op.push_back((NowMs() - start) / repeat);
        between();
        start = NowMs();
        for (int i = 0; i < repeat; ++i) {
            baseline();
        }
        base.push_back((NowMs() - start) / repeat);
    }
    return {Median(op), Median(base)};
}

template <class Operation, class Baseline>
Timing Interleave(Operation operation, Baseline baseline, int rounds = 15, double sampleMs = 2.0) {
    return Interleave(
        operation, baseline, [] {}, rounds, sampleMs);
}

inline std::string FormatMs(double ms) {
    char text[32];
    if (ms < 1) {
        std::snprintf(text, sizeof text, "%.1f us", ms * 1000);
    } else {
        std::snprintf(text, sizeof text, "%.2f ms", ms);
    }
    return text;
}

// `maxRatio` 0: no aim on the ratio; `maxMs` 0: no aim on the time itself.
inline void Row(const std::string& operation, const std::string& baselineName, const Timing& t,
                double maxRatio, double maxMs = 0, const std::string& aimText = std::string()) {
    const double ratio = t.baseline > 0 ? t.operation / t.baseline : 0;
    std::string aim = aimText;
    if (aim.empty()) {
        char text[64] = "-";
        if (maxRatio > 0 && maxMs > 0) {
            std::snprintf(text, sizeof text, "<= %gx, < %g ms", maxRatio, maxMs);
        } else if (maxRatio > 0) {
            std::snprintf(text, sizeof text, "<= %gx", maxRatio);
        } else if (maxMs > 0) {
            std::snprintf(text, sizeof text, "< %g ms", maxMs);
        }
        aim = text;
    }
    const bool hasAim = maxRatio > 0 || maxMs > 0;
    const bool met = (maxRatio <= 0 || ratio <= maxRatio) && (maxMs <= 0 || t.operation < maxMs);
    std::printf("ROW\t%s\t%s\t%s\t%s\t%.3f\t%s\t%s\n", operation.c_str(),
                FormatMs(t.operation).c_str(), baselineName.c_str(), FormatMs(t.baseline).c_str(),
                ratio, aim.c_str(), hasAim ? (met ? "met" : "MISSED") : "-");
    std::fflush(stdout);
}

// A count rather than a time, against an aim of at most `maxCount`
// (negative: no aim).
inline void CountRow(const std::string& operation, long count, long maxCount) {
    const std::string aim = maxCount < 0 ? "-" : "<= " + std::to_string(maxCount);
    const char* met = maxCount < 0 ? "-" : count <= maxCount ? "met" : "MISSED";
    std::printf("ROW\t%s\t%ld\t-\t-\t-\t%s\t%s\n", operation.c_str(), count, aim.c_str(), met);
    std::fflush(stdout);
}

}  // namespace bench
