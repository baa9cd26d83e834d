/*
 * Runs the instrument's per-block followers without rendering audio, so a test can step them one
 * block at a time with a chosen duration. A test writes plain values with set(), calls block(),
 * and then reads the parameters, the macro amounts or the notifications collected since it last
 * cleared them.
 */
#pragma once
// An instrument whose followers run block by block, with the host
// notifications they send recorded.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "synth_env.h"

class ControlTest : public ::testing::Test {
protected:
    static constexpr float kBlock = 64.0f / 44100.0f;  // seconds

    std::unique_ptr<OPSynth> s = makeSynth();
    std::vector<std::pair<int32_t, float>> notified;  // index, plain value

    void SetUp() override {
        s->hostContext = this;
        // The lambda captures nothing, so the fixture comes back through ctx. Opcode 0 delivers a
        // normalised value, which is turned into a plain one before it is kept.
        s->hostCallback = [](void* ctx, int32_t opcode, int32_t index, intptr_t, void*, float v) -> intptr_t {
            auto* t = static_cast<ControlTest*>(ctx);
            if (opcode == 0) t->notified.emplace_back(index, t->s->params[size_t(index)].toPlain(v));
            return 0;
        };
    }

    void set(int32_t index, float plain) {
        s->setNormalised(index, s->params[size_t(index)].toNormalised(plain));
    }
    float value(int32_t index) const { return s->get(index); }
    // The step buttons act on a change of value, not on being 1, so a flip in either direction is
    // one press.
    void flip(int32_t button) { set(button, 1.0f - value(button)); }

    // The followers of one block, in the order the block runs them.
    void block(float seconds = kBlock) {
        s->syncEnginePos();
        s->followProgramChange();
        s->followEngineMacros();
        s->syncLogoPads();
        // The duration is used only here: block(0.0f) runs all the followers without advancing the
        // animation clock.
        s->animateMacros(seconds);
        s->followPreset();
    }

    std::array<float, 4> macroBase() const {
        return {s->macroBase[0].load(), s->macroBase[1].load(), s->macroBase[2].load(), s->macroBase[3].load()};
    }
    std::array<float, 4> macroTarget() const {
        return {s->macroTarget[0].load(), s->macroTarget[1].load(), s->macroTarget[2].load(),
                s->macroTarget[3].load()};
    }
    // Relies on the parameters of the four macros having consecutive indices, beginning with the
    // texture one.
    std::array<float, 4> quad(int32_t first) const {
        return {value(first), value(first + 1), value(first + 2), value(first + 3)};
    }
    // Amounts from 0 to 1, knobs at 0, pads at (0, 50).
    void expectMacrosAtRest() const {
        EXPECT_EQ(macroBase(), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(macroTarget(), (std::array<float, 4>{1, 1, 1, 1}));
        EXPECT_EQ(quad(param::kMcTexture), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(quad(param::kPadXTexture), (std::array<float, 4>{0, 0, 0, 0}));
        EXPECT_EQ(quad(param::kPadYTexture), (std::array<float, 4>{50, 50, 50, 50}));
    }
    bool wasNotified(int32_t index) const {
        for (const auto& n : notified)
            if (n.first == index) return true;
        return false;
    }
};
