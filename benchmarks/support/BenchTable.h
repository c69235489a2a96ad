// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Times an operation and its baseline alternately in the same run, so that
// a busy machine slows both alike, and prints one tab-separated row per
// comparison for scripts/bench.sh to lay out:
//   ROW operation median baseline baseline-median ratio aim met
// The ratio is taken round by round; the row gives its median and the middle
// half of the rounds [25th..75th percentile]. "met" means the whole spread
// meets the aim, "MISSED" none of it, "on the line" that it crosses the aim.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct Timing {
    double operation = 0;  // milliseconds, median of the samples
    double baseline = 0;
    // The ratio of each round's pair: median and middle half. Zero where the
    // timing was not taken in rounds.
    double ratio = 0;
    double ratioLow = 0;
    double ratioHigh = 0;
    // The operation's own middle half, for an aim on its time.
    double operationLow = 0;
    double operationHigh = 0;
};

inline double NowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The p-quantile (0..1) with linear interpolation between the samples.
inline double Quantile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const std::size_t below = static_cast<std::size_t>(at);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

inline double Median(std::vector<double> values) {
    return Quantile(std::move(values), 0.5);
}

// A timing from samples taken in pairs, round by round.
inline Timing FromRounds(const std::vector<double>& op, const std::vector<double>& base) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < op.size() && i < base.size(); ++i) {
        if (base[i] > 0) {
            ratios.push_back(op[i] / base[i]);
        }
    }
    Timing t;
    t.operation = Median(op);
    t.baseline = Median(base);
    t.ratio = Median(ratios);
    t.ratioLow = Quantile(ratios, 0.25);
    t.ratioHigh = Quantile(ratios, 0.75);
    t.operationLow = Quantile(op, 0.25);
    t.operationHigh = Quantile(op, 0.75);
    return t;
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
    return FromRounds(op, base);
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
    // Without rounds, the medians stand for the spread.
    const bool rounds = t.ratio > 0;
    const double mid = rounds ? t.ratio : ratio;
    const double low = rounds ? t.ratioLow : ratio;
    const double high = rounds ? t.ratioHigh : ratio;
    const double opLow = rounds ? t.operationLow : t.operation;
    const double opHigh = rounds ? t.operationHigh : t.operation;
    // All of the spread within every aim: met; some of it beyond any: MISSED
    // when all of it is beyond one, on the line otherwise.
    const bool allMet = (maxRatio <= 0 || high <= maxRatio) && (maxMs <= 0 || opHigh < maxMs);
    const bool oneMissed = (maxRatio > 0 && low > maxRatio) || (maxMs > 0 && opLow >= maxMs);
    const char* verdict = !(maxRatio > 0 || maxMs > 0) ? "-"
                          : allMet                     ? "met"
                          : oneMissed                  ? "MISSED"
                                                       : "on the line";
    char ratioText[64];
    std::snprintf(ratioText, sizeof ratioText, "%.3f [%.2f..%.2f]", mid, low, high);
    std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", operation.c_str(),
                FormatMs(t.operation).c_str(), baselineName.c_str(), FormatMs(t.baseline).c_str(),
                ratioText, aim.c_str(), verdict);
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
