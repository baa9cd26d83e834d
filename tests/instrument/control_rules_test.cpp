/*
 * Checks two small pure rules with tables of inputs and results: reshaping a note's velocity by
 * curve number, and stepping through preset rows.
 */
#include "instrument/control_rules.h"

#include <gtest/gtest.h>

namespace {

// The hard curve must keep 1 at 1, since a MIDI note on with velocity 0 means note off.
TEST(VelocityCurve, SoftHardLinearFixed) {
    struct Case {
        int in, soft, hard;
    };
    for (const Case c : {Case{1, 7, 1}, {10, 28, 2}, {64, 84, 42}, {127, 127, 127}}) {
        EXPECT_EQ(shapeVelocity(c.in, 1), c.soft) << c.in;
        EXPECT_EQ(shapeVelocity(c.in, 2), c.hard) << c.in;
        EXPECT_EQ(shapeVelocity(c.in, 0), c.in) << c.in;
        EXPECT_EQ(shapeVelocity(c.in, 3), 100) << c.in;
    }
    // A byte above 127 from outside never shapes beyond the MIDI range.
    EXPECT_EQ(shapeVelocity(255, 1), 127);
    EXPECT_EQ(shapeVelocity(255, 2), 127);
}

// Rows count from 1 and 0 means none chosen, so previous from 0 gives the last row. A row past the
// end, 12 of 9, goes forward to 1.
TEST(PresetStep, WrapsAtBothEnds) {
    struct Case {
        int row, rows;
        bool forward;
        int expected;
    };
    const Case cases[] = {
        {9, 9, true, 1},   {1, 9, true, 2},  {0, 9, true, 1},  {1, 9, false, 9},
        {0, 9, false, 9},  {5, 9, false, 4}, {2, 9, false, 1}, {12, 12, true, 1},
        {12, 9, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepPresetRow(c.row, c.rows, c.forward), c.expected)
            << c.row << "/" << c.rows << (c.forward ? " next" : " prev");
}

}  // namespace
