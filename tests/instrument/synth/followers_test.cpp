/*
 * Checks the followers that keep linked parameters consistent from block to block: sidebar and
 * engine, preset row and program, knobs and pads, macro amounts and animation. They react to
 * differences from what they recorded earlier, so the tests usually call block() once to get the
 * recording done, then change something and call it again. syncPresetRow() and loadExtraState()
 * make the next block record again instead of reacting. The animation tests add time, counted in
 * blocks of 64 frames.
 */
#include <cstring>
#include <type_traits>

#include "control_fixture.h"

namespace {

using namespace param;
using Quad = std::array<float, 4>;

// loadExtraState() sets the flag and a later block clears it, which may happen on different
// threads.
static_assert(std::is_same_v<decltype(OPSynth::stateRestored), std::atomic<bool>>);

void expectNear(Quad actual, Quad expected) {
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f * (1.0f + expected[i])) << i;
}

// The two tables are inverses: position 5 holds engine 0, and engine 0 sits at position 5.
constexpr int kEngineAt[8] = {2, 1, 3, 7, 6, 0, 4, 5};  // by sidebar position
constexpr int kPositionOf[8] = {5, 1, 0, 2, 6, 7, 4, 3};  // by engine

TEST_F(ControlTest, SidebarSelectsTheEngineAndTheEngineMovesTheSidebar) {
    struct Direction {
        int32_t moved, follows;
        const int* map;
    };
    block();
    for (const Direction d : {Direction{kEnginePos, kEngine, kEngineAt}, {kEngine, kEnginePos, kPositionOf}}) {
        for (int v : {5, 3, 0, 7, 1, 6, 2, 4}) {
            notified.clear();
            set(d.moved, float(v));
            block();
            EXPECT_EQ(value(d.follows), d.map[v]) << s->params[size_t(d.moved)].id << " " << v;
            EXPECT_TRUE(wasNotified(d.follows)) << s->params[size_t(d.moved)].id << " " << v;
            EXPECT_EQ(value(d.moved), v);
        }
    }
}

TEST_F(ControlTest, SidebarWinsOverAnEngineChangeInTheSameBlock) {
    block();
    set(kEngine, 7);
    set(kEnginePos, 4);  // "Pulse"
    block();
    EXPECT_EQ(value(kEngine), 6);
    EXPECT_EQ(value(kEnginePos), 4);
}

TEST_F(ControlTest, AfterAResetTheEngineDecidesTheSidebar) {
    block();
    set(kEngine, 7);
    set(kEnginePos, 0);
    // Puts the followers back in their just-reset state, in which the engine is taken as given and
    // the sidebar position, here 0, is overwritten with kPositionOf[7] = 3.
    s->syncPresetRow();
    block();
    EXPECT_EQ(value(kEnginePos), 3);
    EXPECT_EQ(value(kEngine), 7);
}

// The Sub engine (program 0's) has nine programs, 0..8.
TEST_F(ControlTest, StepButtonsWrapWithinTheEnginesRows) {
    ASSERT_EQ(s->engineFirstProgram[2], 0);
    ASSERT_EQ(s->engineProgramCount[2], 9);
    block();
    set(kPreset, 9);
    block();
    EXPECT_EQ(s->currentProgram.load(), 8);

    struct Step {
        int32_t button, row, program;
    };
    // Row 0 is "-", and row r stands for the engine's first program plus r - 1. Starting at row 9,
    // next wraps to row 1 (program 0) and previous wraps back to row 9 (program 8).
    for (const Step st : {Step{kPresetNext, 1, 0}, {kPresetPrev, 9, 8}, {kPresetPrev, 8, 7},
                          {kPresetNext, 9, 8}}) {
        flip(st.button);
        block();
        EXPECT_EQ(value(kPreset), st.row);
        EXPECT_EQ(s->currentProgram.load(), st.program);
        EXPECT_EQ(s->seenProgram, st.program);
    }

    // "-" steps backward to the last row; both buttons at once step backward.
    set(kPreset, 0);
    block();
    flip(kPresetPrev);
    block();
    EXPECT_EQ(value(kPreset), 9);
    flip(kPresetPrev);
    flip(kPresetNext);
    block();
    EXPECT_EQ(value(kPreset), 8);
    EXPECT_EQ(s->currentProgram.load(), 7);
}

TEST_F(ControlTest, ButtonsChangedBeforeTheFirstBlockAfterAResetOnlyRecord) {
    block();
    set(kPreset, 3);
    block();
    s->syncPresetRow();
    flip(kPresetNext);
    block();
    EXPECT_EQ(value(kPreset), 3);
    // The first flip was only recorded; this one, measured against that record, is the press that
    // moves on to row 4.
    flip(kPresetNext);
    block();
    EXPECT_EQ(value(kPreset), 4);
}

TEST_F(ControlTest, SelectingARowAppliesItsProgramOnce) {
    block();
    set(kPreset, 5);
    block();
    EXPECT_EQ(s->currentProgram.load(), 4);
    EXPECT_NEAR(value(kVolume), s->programs[4].values[kVolume], 1e-4);

    set(kVolume, -20);
    set(kPreset, 5);
    // Applying program 4 again would overwrite the -20, so the surviving volume shows that setting
    // a row to its present value does nothing.
    block();
    EXPECT_EQ(value(kVolume), -20.0f);
}

TEST_F(ControlTest, ARowBeyondTheEnginesProgramsBecomesItsLastRow) {
    block();
    set(kPreset, 12);
    block();
    EXPECT_EQ(value(kPreset), 9);
    EXPECT_EQ(s->currentProgram.load(), 8);

    // 9 was the row last handled: nothing is applied again.
    set(kVolume, -20);
    set(kPreset, 12);
    block();
    EXPECT_EQ(value(kPreset), 9);
    EXPECT_EQ(value(kVolume), -20.0f);
}

TEST_F(ControlTest, FirstBlockHandsProgramZeroOver) {
    s->macroBase[1] = 0.5f;
    s->macroTarget[2] = 0.25f;
    set(kPadXMotion, 30);
    block();
    expectMacrosAtRest();
}

// Program 7's macro values are {30, 22, 0, 18}.
TEST_F(ControlTest, ProgramFromTheMainThreadHandsItsMacrosOverNextBlock) {
    block();
    ASSERT_TRUE(s->applyProgram(7));
    // applyProgram() leaves the macros on the knobs in percent. The amounts stay at 0 until a
    // block moves them over, divided by 100, sets the targets to 1 and returns the knobs to 0.
    expectNear(quad(kMcTexture), {30, 22, 0, 18});
    EXPECT_EQ(macroBase(), (Quad{0, 0, 0, 0}));
    s->macroTarget[0] = 0.5f;
    notified.clear();
    block();
    expectNear(macroBase(), {0.3f, 0.22f, 0.0f, 0.18f});
    EXPECT_EQ(macroTarget(), (Quad{1, 1, 1, 1}));
    EXPECT_EQ(quad(kMcTexture), (Quad{0, 0, 0, 0}));
    EXPECT_TRUE(wasNotified(kMcTexture) && wasNotified(kPadYFocus));

    // Nothing more on the following blocks.
    s->macroBase[0] = 0.7f;
    block();
    EXPECT_EQ(s->macroBase[0].load(), 0.7f);
}

TEST_F(ControlTest, KnobMovedBeforeTheBlockKeepsTheProgramsMacrosOnTheKnobs) {
    block();
    ASSERT_TRUE(s->applyProgram(7));
    set(kMcTexture, 50);
    block();
    // A knob that no longer holds what the program gave it cancels the handover for all four, so
    // the 50 just dialled in is not swept to 0.
    EXPECT_EQ(macroBase(), (Quad{0, 0, 0, 0}));
    expectNear(quad(kMcTexture), {50, 22, 0, 18});
}

// Layout of the saved block: a 4-byte tag, four floats of base amounts at offset 4 and four of
// targets at offset 20, 36 bytes in all. The floats are copied in the machine's own byte order.
std::vector<uint8_t> stateBlock(Quad base, Quad target) {
    std::vector<uint8_t> b(36);
    std::memcpy(b.data(), "ZKX3", 4);
    std::memcpy(b.data() + 4, base.data(), 16);
    std::memcpy(b.data() + 20, target.data(), 16);
    return b;
}

TEST_F(ControlTest, ExtraStateSavesAfterTheBytesAlreadyThere) {
    std::vector<uint8_t> out = {7, 7};
    s->saveExtraState(out);
    std::vector<uint8_t> expected = {7, 7};
    const auto b = stateBlock({0, 0, 0, 0}, {1, 1, 1, 1});
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(out, expected);

    const auto restored = stateBlock({0.3f, 0.22f, 0.0f, 0.18f}, {0.9f, 0.8f, 0.7f, 0.6f});
    s->loadExtraState(restored.data(), restored.size());
    EXPECT_TRUE(s->stateRestored.load());
    EXPECT_EQ(macroBase(), (Quad{0.3f, 0.22f, 0.0f, 0.18f}));
    EXPECT_EQ(macroTarget(), (Quad{0.9f, 0.8f, 0.7f, 0.6f}));
    out.clear();
    s->saveExtraState(out);
    EXPECT_EQ(out, restored);

    // An empty state means the defaults, not whatever was loaded before.
    s->loadExtraState(nullptr, 0);
    EXPECT_EQ(macroBase(), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(macroTarget(), (Quad{1, 1, 1, 1}));
}

// A restored state brings another engine, preset row, button values and
// knobs: the next blocks keep its macro amounts and only move the pads.
TEST_F(ControlTest, RestoredStateSurvivesTheFollowers) {
    block();
    set(kEngine, 0);
    set(kEnginePos, 5);
    set(kPreset, 3);
    flip(kPresetPrev);
    flip(kPresetNext);
    set(kMcTexture, 40);
    set(kMcFocus, 10);
    const auto state = stateBlock({0.3f, 0.22f, 0.0f, 0.18f}, {0.9f, 0.8f, 0.7f, 0.6f});
    s->loadExtraState(state.data(), state.size());
    // Without the restored flag this block would read the new values as moves by the user: it
    // would step or apply a preset and clear the macro amounts for the new engine.
    block();
    block();
    EXPECT_FALSE(s->stateRestored.load());
    EXPECT_EQ(macroBase(), (Quad{0.3f, 0.22f, 0.0f, 0.18f}));
    EXPECT_EQ(macroTarget(), (Quad{0.9f, 0.8f, 0.7f, 0.6f}));
    EXPECT_EQ(value(kEngine), 0);
    EXPECT_EQ(value(kPreset), 3);
    EXPECT_EQ(s->currentProgram.load(), 0);
    EXPECT_EQ(s->seenProgram, 0);
    EXPECT_EQ(quad(kMcTexture), (Quad{40, 0, 0, 10}));
    EXPECT_EQ(quad(kPadXTexture), (Quad{40, 0, 0, 10}));
}

TEST_F(ControlTest, PadPositionSetsTheKnob) {
    // The knob is x plus the distance of y from 50, clamped to 0..100; the flip turns the sign of
    // that distance. So (70, 90) gives 70 + 40 = 110, clamped to 100, and (70, 80) flipped gives
    // 70 - 30 = 40.
    struct Case {
        int flip;
        float x, y, knob;
    };
    const Case cases[] = {
        {0, 70, 50, 70}, {0, 70, 90, 100}, {0, 20, 10, 0}, {1, 70, 80, 40},
        {1, 70, 20, 100}, {1, 30, 50, 30}, {0, 0, 100, 50}, {1, 100, 0, 100},
    };
    block();
    int i = 0;
    for (const Case& c : cases) {
        const int m = i++ % 4;
        set(kStPadyflip, float(c.flip));
        set(kPadXTexture + m, c.x);
        set(kPadYTexture + m, c.y);
        block();
        EXPECT_FLOAT_EQ(value(kMcTexture + m), c.knob) << "pad " << c.x << ", " << c.y << " flip " << c.flip;
        EXPECT_EQ(value(kPadXTexture + m), c.x);  // the pad stays where it was put
        EXPECT_EQ(value(kPadYTexture + m), c.y);
    }
}

TEST_F(ControlTest, KnobMovesThePadBackToItsRestLine) {
    block();
    set(kPadXSpace, 60);
    set(kPadYSpace, 70);
    block();
    ASSERT_EQ(value(kMcSpace), 80);
    notified.clear();
    set(kMcSpace, 30.4f);
    block();
    EXPECT_EQ(value(kPadXSpace), 30);  // whole percent
    EXPECT_EQ(value(kPadYSpace), 50);
    EXPECT_TRUE(wasNotified(kPadXSpace) && wasNotified(kPadYSpace));
    notified.clear();
    block();
    // The pad now shows 30 and the knob 30.4. That rounding gap must not count as a pad move, or
    // the knob would be pulled to 30.
    EXPECT_TRUE(notified.empty());
    EXPECT_NEAR(value(kMcSpace), 30.4f, 1e-4);

    // Pad and knob moved in the same block: the pad wins.
    set(kMcSpace, 90);
    set(kPadXSpace, 10);
    block();
    EXPECT_EQ(value(kMcSpace), 10);
}

TEST_F(ControlTest, AfterAResetKnobsMoreThanHalfAPercentAwayMoveThePads) {
    block();
    set(kMcTexture, 40);
    set(kPadXTexture, 0);
    set(kMcSpace, 40.3f);
    set(kPadXSpace, 40);
    // With padsSynced false the block goes by distance instead of by movement: a knob at 40
    // against a pad at 0 moves the pad, while 40.3 against 40 is within the half percent and
    // leaves both alone.
    s->padsSynced = false;
    block();
    EXPECT_EQ(value(kPadXTexture), 40);
    EXPECT_EQ(value(kPadYTexture), 50);
    EXPECT_EQ(value(kPadXSpace), 40);
    EXPECT_NEAR(value(kMcSpace), 40.3f, 1e-4);
}

TEST_F(ControlTest, EngineChangeStartsTheMacrosAfresh) {
    block();
    set(kPreset, 4);
    block();
    const auto state = stateBlock({0.5f, 0.5f, 0.5f, 0.5f}, {0.6f, 0.6f, 0.6f, 0.6f});
    s->loadExtraState(state.data(), state.size());
    // Uses up the restored flag, so that the engine change below counts as a move by the user.
    block();
    for (int i = 0; i < 4; ++i) {
        set(kMcTexture + i, 20.0f + float(i));
        set(kAnimTexture + i, 50);
    }
    block();
    notified.clear();
    set(kEngine, 5);
    block();
    expectMacrosAtRest();
    EXPECT_EQ(quad(kAnimTexture), (Quad{0, 0, 0, 0}));
    EXPECT_EQ(value(kPreset), 0);
    EXPECT_TRUE(wasNotified(kPreset) && wasNotified(kAnimFocus));
    EXPECT_EQ(s->macroEngine, 5);
}

class AnimationTest : public ControlTest {
protected:
    void knobs(Quad k) {
        for (int i = 0; i < 4; ++i) set(kMcTexture + i, k[size_t(i)]);
        block(0.0f);
    }
    Quad anim() const { return quad(kAnimTexture); }
    // Blocks of 64 frames at 44.1 kHz until the animation values change.
    int blocksUntilChange() {
        const Quad before = anim();
        for (int n = 1; n < 2000; ++n) {
            block();
            if (anim() != before) return n;
        }
        return -1;
    }
};

TEST_F(AnimationTest, StrongestTwoMacrosStepEveryTenthOfASecondWhileANoteSounds) {
    block(0.0f);
    knobs({80, 60, 60, 0});
    s->animTimer = 0.0f;
    s->noteActivity = 0.35f;  // as a note-on leaves it
    block();
    const int phase = s->animPhase;
    // The values run through 25, 50, 75 and 100 as the phase goes from 0 to 3. The second and
    // third macros are tied at 60, and the lower index gets the place.
    EXPECT_EQ(anim(), (Quad{25.0f * float(phase + 1), 25.0f * float(phase + 1), 0, 0}));
    // 69 blocks are the first to reach 0.1 s.
    s->keysDown = 1;
    // The five steps last about 0.5 s, longer than the 0.35 s put in noteActivity, so it is the
    // held key that keeps them going.
    for (int step = 1; step <= 5; ++step) {
        // 69 blocks of 64 / 44100 seconds make 0.1001 s. The block that started the animation
        // already counted as one, hence 68 for the first step.
        EXPECT_EQ(blocksUntilChange(), step == 1 ? 68 : 69);
        const float v = 25.0f * float((phase + step) % 4 + 1);
        EXPECT_EQ(anim(), (Quad{v, v, 0, 0}));
    }
    // The key goes up: 0.35 s later, 242 blocks, everything is at rest.
    s->keysDown = 0;
    s->noteActivity = 0.35f;
    int quietAfter = 0;
    for (int n = 1; n < 400 && !quietAfter; ++n) {
        block();
        if (anim() == Quad{0, 0, 0, 0}) quietAfter = n;
    }
    EXPECT_EQ(quietAfter, 242);
}

TEST_F(AnimationTest, OnlyKnobsOfAtLeastOnePercentAnimate) {
    struct Case {
        Quad knobs;
        std::array<bool, 4> moving;
    };
    const Case cases[] = {
        {{1, 0.99f, 0, 0}, {true, false, false, false}},
        {{0, 50, 50, 50}, {false, true, true, false}},
        {{10, 20, 30, 40}, {false, false, true, true}},
        {{0.5f, 0, 0, 0.99f}, {false, false, false, false}},
    };
    block(0.0f);
    for (const Case& c : cases) {
        knobs(c.knobs);
        s->noteActivity = 0.35f;
        block();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(anim()[size_t(i)] > 0, c.moving[size_t(i)]) << i;
        s->noteActivity = 0.0f;
        block();
        EXPECT_EQ(anim(), (Quad{0, 0, 0, 0}));
    }
}

TEST_F(AnimationTest, AMovingPadFreezesTheValuesThenAnimatesUntilItHasRested) {
    block(0.0f);
    knobs({80, 60, 0, 0});
    s->noteActivity = 0.35f;
    block();
    const Quad running = anim();
    ASSERT_NE(running, (Quad{0, 0, 0, 0}));
    s->keysDown = 0;
    s->noteActivity = 0.0f;
    // The first pad swings between 41 and 40 and drags its knob along, still above the two macros
    // at 0, so the same two stay the strongest. With no key down and no note activity, the
    // movement alone holds the animation.
    float x = 40;
    for (int n = 0; n < 300; ++n) {  // 0.44 s of continuous movement
        set(kPadXTexture, x = x == 40 ? 41 : 40);
        block();
        ASSERT_EQ(anim(), running) << n;
    }
    // At rest: frozen for 0.3 s, then stepping until 0.9 s after the move.
    int firstChange = 0, lastChange = 0;
    for (int n = 1; n < 1000; ++n) {
        const Quad before = anim();
        block();
        if (anim() != before) {
            if (!firstChange) firstChange = n;
            lastChange = n;
        }
    }
    EXPECT_GE(float(firstChange) * kBlock, 0.3f - kBlock);
    // The step timer can be anywhere within its 0.1 s when the freeze ends, so the first change
    // falls between 0.3 and 0.4 s.
    EXPECT_LE(float(firstChange) * kBlock, 0.4f + kBlock);
    EXPECT_EQ(anim(), (Quad{0, 0, 0, 0}));
    // The last change is the drop to 0, which comes once the pad has rested for 0.9 s.
    EXPECT_NEAR(float(lastChange) * kBlock, 0.9f, kBlock);
}

}  // namespace
