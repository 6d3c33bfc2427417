/*
 * Runs tables of ordinary and faulty numbers through the mode engine's free functions and compares
 * what they return. EvaluateReadiness gets a readiness code and the value recorded before, and
 * answers with a notice and the values to write; ClampMode and NextMode bring numbers into the
 * range 0 to 3. The cases share no state, so their order does not matter.
 */
#include "engine/ModeEngine.h"

#include <climits>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ModeEngine, ReadinessBookkeepingTable) {
    struct Case {
        int code;
        UINT before;
        DriverNotice notice;
        std::vector<int> writes;
    };
    const Case cases[] = {
        // Nothing recorded yet: the problem is recorded, then the notice is due and marked.
        {1, 0, DriverNotice::None, {1}},
        {2, 0, DriverNotice::Display, {1, 2}},
        {3, 0, DriverNotice::Display, {1, 2}},
        {4, 0, DriverNotice::Audio, {1, 2}},
        {5, 0, DriverNotice::None, {1}},
        {-1, 0, DriverNotice::None, {1}},
        // Recorded (1, or any value that acts like it): the notice is due once.
        {1, 1, DriverNotice::None, {}},
        {2, 1, DriverNotice::Display, {2}},
        {4, 1, DriverNotice::Audio, {2}},
        {3, 7, DriverNotice::Display, {2}},
        // Already shown: never again until an uninstall resets the value.
        {2, 2, DriverNotice::None, {}},
        {3, 2, DriverNotice::None, {}},
        {4, 2, DriverNotice::None, {}},
        {5, 2, DriverNotice::None, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", ErrorPopUp " << c.before);
        // The function only returns the writes, in order, with writeCount telling how many array
        // entries are valid. Recording 1 comes before marking 2.
        ReadinessOutcome outcome = EvaluateReadiness(c.code, c.before);
        EXPECT_EQ(outcome.notice, c.notice);
        EXPECT_EQ(std::vector<int>(outcome.writes, outcome.writes + outcome.writeCount), c.writes);
    }
}

TEST(ModeEngine, ModesOutsideZeroToThreeCountAsZero) {
    const long long values[] = {0, 1, 2, 3, 4, 7, 255, -1, INT_MIN, INT_MAX, LLONG_MIN, LLONG_MAX};
    // Paired with the values by index, so both arrays must grow together.
    const int expected[] = {0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < std::size(values); ++i) {
        SCOPED_TRACE(values[i]);
        EXPECT_EQ(ClampMode(values[i]), expected[i]);
    }
}

TEST(ModeEngine, NextModeCyclesAndNeverLeavesTheRange) {
    EXPECT_EQ(NextMode(0), 1);
    EXPECT_EQ(NextMode(1), 2);
    EXPECT_EQ(NextMode(2), 3);
    EXPECT_EQ(NextMode(3), 0);
    // A faulty mode counts as 0 and then steps to 1. Plain adding would turn -1 into 0 and
    // overflow at INT_MAX.
    for (int faulty : {4, -1, -2, INT_MAX, INT_MIN})
        EXPECT_EQ(NextMode(faulty), 1) << faulty;
}

} // namespace
