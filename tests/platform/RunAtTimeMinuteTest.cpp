// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunAtTimeMinute.h"

#include <gtest/gtest.h>

namespace {

TEST(RunAtTimeMinuteTest, OnlyAMomentInAMinuteAfterTheCurrentOneIsLater) {
    const std::time_t now = 1773484185;  // 2026-03-14 10:29:45 UTC
    const std::time_t minute = now - 45;
    struct Case {
        std::time_t when;
        bool later;
    };
    const Case cases[] = {
        {minute + 60, true},            // the next minute, 15 s away
        {minute + 119, true},           // within it
        {minute, false},                // the current minute
        {minute + 59, false},           // its last second
        {minute - 60, false},           // the one before
        {minute + 86400, true},         // a day on
        {minute - 86400 * 365, false},  // a year ago
        {0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        EXPECT_EQ(RunAtTimeMinute::IsLater(c.when, now), c.later);
    }
}

}  // namespace
