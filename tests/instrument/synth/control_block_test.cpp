// The followers and the front end inside whole blocks.
#include "block_fixture.h"

namespace {

using namespace param;

TEST_F(SynthBlock, SidebarMoveReachesTheEngineBeforeTheBlocksNotes) {
    run();
    set(kEnginePos, 5);  // "Glass": FM
    set(kStTranspose, 12);
    noteOn(60);
    run();
    EXPECT_EQ(synth->get(kEngine), 0);
    ASSERT_EQ(held(0), 1);
    EXPECT_EQ(held(2), 0);
    // 60 plus the 12 semitones set above, so the transposition too was in force before the note.
    EXPECT_EQ(synth->fmEngine.allocator.lastNote, 72);
}

TEST_F(SynthBlock, ProgramSetBetweenBlocksHandsItsMacrosOverInTheNextBlock) {
    run();
    ASSERT_TRUE(synth->applyProgram(7));
    run();
    // Program 7 stores its macros in percent: 30 becomes an amount of 0.3 and the knob returns to
    // 0.
    EXPECT_NEAR(synth->macroBase[0].load(), 0.3f, 1e-6);
    EXPECT_NEAR(synth->macroBase[1].load(), 0.22f, 1e-6);
    EXPECT_NEAR(synth->macroBase[3].load(), 0.18f, 1e-6);
    EXPECT_EQ(synth->get(kMcTexture), 0.0f);
}

TEST_F(SynthBlock, FirstBlockAfterResetTakesTheSidebarFromTheEngine) {
    run();
    set(kEngine, 7);
    set(kEnginePos, 0);
    // After a reset the earlier kEnginePos write no longer counts as a move, so engine 7 pulls the
    // sidebar to its position 3.
    synth->reset();
    run();
    EXPECT_EQ(synth->get(kEnginePos), 3);
    EXPECT_EQ(synth->get(kEngine), 7);
}

}  // namespace
