/*
 * Plays known sample data through the sampler engine and works back from the output to the frames
 * that were read. A note-on picks a slot from the published bank, fixes region, direction and key
 * mode in a voice and starts its envelope; each render then moves the position, applying tuning,
 * bend, filter and edge fade. The allocator's slots and the voices share their index but end
 * separately, so tests look at both. Settings only reach the engine through setParams, and the
 * bank through an atomic pointer.
 */
#include "opengine/sampler_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine_test_util.h"

namespace {

using enginetest::midi;

using opengine::SampleBank;
using opengine::SamplerEngine;
using Stage = mpc::dsp::AdsrEnvelope::Stage;


// Sample i holds the value i, so an output sample tells the frame that was read.
std::vector<int16_t> ramp(int n) {
    // Values must fit 16 bits, so n may not exceed 32768; the tests use up to 10000.
    std::vector<int16_t> pcm(n);
    for (int i = 0; i < n; ++i) pcm[i] = static_cast<int16_t>(i);
    return pcm;
}

// Instant attack and full sustain: a note at velocity 127 outputs 0.4 x the read.
class Sampler : public ::testing::Test {
protected:
    // Slot 0 is long enough to survive the short renders, slot 1 is shorter than the smallest
    // region of 32 frames, and slot 2 differs from slot 0 only in its sample rate.
    void SetUp() override {
        bank.count = 3;
        bank.slots[0].pcm = ramp(10000);
        bank.slots[1].pcm = ramp(20);
        bank.slots[2].pcm = ramp(10000);
        bank.slots[2].sampleRate = 48000.0f;
        engine.prepare(44100.0);
        // The bank is filled before its pointer is published. The release order makes the finished
        // slots visible to a thread that picks the pointer up with acquire.
        engine.bank.store(&bank, std::memory_order_release);
        params.attackMs = 0.0f;
        params.releaseMs = 10.0f;
        apply();
    }
    // Tests edit params in place and they keep their values, so a later apply() sends the earlier
    // changes as well.
    void apply() { engine.setParams(params); }
    void on(int note, int velocity = 127) { engine.handleMidi(midi(0x90, note, velocity)); }
    void off(int note) { engine.handleMidi(midi(0x80, note, 0)); }
    std::vector<float> render(int frames) {
        std::vector<float> out(frames, 0.0f);
        engine.render(out.data(), frames);
        return out;
    }
    // A held note on the region [5000, 5100) of slot 0, rendered from its start.
    std::vector<float> playRegion(int32_t mode, bool reverse, int frames) {
        // The reset frees all voices, so the note always lands on voice 0 with a new envelope and
        // no crossfade from an earlier call.
        engine.reset();
        params.mode = mode;
        params.start = 0.5f;
        params.end = 0.51f;
        params.reverse = reverse;
        apply();
        on(60);
        return render(frames);
    }
    // The frame an output sample read, at full envelope, edge and velocity.
    static float frameOf(float out) { return out / 0.4f * 32768.0f; }
    // Counts the allocator's view only; a voice can still be fading out after its slot has been
    // given back.
    int activeSlots() const {
        int n = 0;
        for (const auto& s : engine.allocator.slots) n += s.active;
        return n;
    }

    // Declared before the engine, so it is destroyed after it; the engine and its voices only hold
    // pointers into the bank.
    SampleBank bank;
    SamplerEngine engine;
    opengine::SamplerParams params;
};

// Start and end are clamped to 0..1 and may come in either order. A region has at least 32 frames:
// 0.5 to 0.5 becomes 5000..5032, and at the very end the start moves back, giving 9968..10000. A
// sample with fewer than 32 frames is used whole.
TEST_F(Sampler, RegionFromStartAndEnd) {
    struct Case {
        int slot;
        float start, end;
        int32_t regionStart, regionEnd;
    };
    const Case cases[] = {
        {0, 0.5f, 0.2f, 2000, 5000},  {0, 0.2f, 0.5f, 2000, 5000},   {0, 0.5f, 0.5f, 5000, 5032},
        {0, 1.0f, 1.0f, 9968, 10000}, {0, 0.0f, 0.001f, 0, 32},      {0, -1.0f, 2.0f, 0, 10000},
        {1, 0.0f, 1.0f, 0, 20},       {1, 0.5f, 0.5f, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slot << " " << c.start << ".." << c.end);
        for (bool reverse : {false, true}) {
            engine.reset();
            params.sampleIndex = c.slot;
            params.start = c.start;
            params.end = c.end;
            params.reverse = reverse;
            apply();
            on(60);
            const SamplerEngine::Voice& v = engine.voices[0];
            EXPECT_EQ(v.regionStart, c.regionStart);
            EXPECT_EQ(v.regionEnd, c.regionEnd);
            EXPECT_EQ(v.direction, reverse ? -1 : 1);
            // The region's end is exclusive, so a reversed note starts one frame before it: 5099
            // for the region 5000..5100.
            EXPECT_EQ(v.position, reverse ? c.regionEnd - 1 : c.regionStart);
        }
    }
}

TEST_F(Sampler, HeldGateNotePlaysTheRegionOnceWithAFadeAtItsFarEnd) {
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        const std::vector<float> out = playRegion(SamplerEngine::kGate, reverse, 120);
        for (int i = 0; i < 100; ++i) {
            const float frame = reverse ? 5099 - i : 5000 + i;
            // Distance to the end the read is heading for. Forwards the last frame, 5099, still
            // has 1 left and plays at 1/32; backwards the last frame, 5000, has 0 left and is
            // silent.
            const float left = reverse ? 5099 - i - 5000 : 5100 - (5000 + i);
            const float edge = left < 32 ? left / 32 : 1.0f;
            ASSERT_NEAR(out[i], 0.4f * frame / 32768.0f * edge, 1e-6f) << i;
        }
        for (int i = 100; i < 120; ++i) EXPECT_EQ(out[i], 0.0f) << i;
        // The key is still down, yet reaching the end finishes the voice: the envelope, the slot
        // pointer, the note and the allocator entry are all cleared.
        EXPECT_EQ(engine.voices[0].env.stage, Stage::Idle);
        EXPECT_EQ(engine.voices[0].slot, nullptr);
        EXPECT_EQ(engine.voices[0].note, -1);
        EXPECT_EQ(activeSlots(), 0);
    }
}

TEST_F(Sampler, RateFollowsKeyTuningBendAndSampleRate) {
    struct Case {
        int slot, note;
        bool fixedPitch;
        float tune;
        int bendMsb;
        double rate;
    };
    const double bendDown = std::exp2(-2.0 / 12.0);
    // The rate is 2^(semitones / 12) times the sample's rate over 44100, with the semitones
    // counted from key 60. Fixed pitch drops the key's part but keeps tuning and bend: key 72
    // stays at 1 until a tuning of 12 doubles it. Key 67 with a tuning of -7 comes back to 1.
    const Case cases[] = {
        {0, 60, false, 0, 64, 1.0},
        {0, 72, false, 0, 64, 2.0},
        {0, 48, false, 0, 64, 0.5},
        {0, 72, true, 0, 64, 1.0},
        {0, 72, true, 12, 64, 2.0},
        {0, 67, false, -7, 64, 1.0},
        {0, 60, false, 0, 0, bendDown},
        {0, 84, true, 0, 0, bendDown},
        {2, 60, false, 0, 64, 48000.0 / 44100.0},
        {2, 72, false, 0, 64, 2 * 48000.0 / 44100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " note " << c.note);
        engine.reset();
        // Each case sends its own wheel position, so none depends on what the case before left
        // behind.
        engine.handleMidi(midi(0xE0, 0, c.bendMsb));
        params.sampleIndex = c.slot;
        params.fixedPitch = c.fixedPitch;
        params.tuneSemitones = c.tune;
        apply();
        on(c.note);
        // The rate is read after rendering, which is where the bend takes effect.
        render(1);
        EXPECT_NEAR(engine.voices[0].rate, c.rate, 1e-6);
    }
    // Bend acts on a sounding voice; root key and key mode were fixed at its note-on.
    engine.reset();
    engine.handleMidi(midi(0xE0, 0, 64));
    params = opengine::SamplerParams();
    params.attackMs = 0.0f;
    apply();
    on(72);
    // If the sounding voice took these over, it would fall back to rate 1 before the bend; the
    // expected 2 shows that it kept the old root and mode.
    params.rootKey = 72;
    params.fixedPitch = true;
    apply();
    engine.handleMidi(midi(0xE0, 0, 0));
    render(1);
    EXPECT_NEAR(engine.voices[0].rate, 2.0 * bendDown, 1e-6);
}

TEST_F(Sampler, KeyUpReleasesGateButNotOneShot) {
    for (int mode : {SamplerEngine::kGate, SamplerEngine::kOneShot, SamplerEngine::kLoop}) {
        SCOPED_TRACE(mode);
        engine.reset();
        params.mode = mode;
        apply();
        on(60);
        render(10);
        off(60);
        const bool oneShot = mode == SamplerEngine::kOneShot;
        // Loop releases on key-up just as Gate does; only One-Shot plays on.
        EXPECT_EQ(engine.voices[0].env.stage == Stage::Release, !oneShot);
        EXPECT_FALSE(engine.allocator.slots[0].held);  // a released slot: the first to be stolen

        // Pedal: the same on pedal-up.
        engine.reset();
        engine.handleMidi(midi(0xB0, 64, 127));
        // reset() leaves the parameters alone, so this note still plays in the mode under test
        // without another apply().
        on(60);
        off(60);
        EXPECT_NE(engine.voices[0].env.stage, Stage::Release);
        engine.handleMidi(midi(0xB0, 64, 0));
        EXPECT_EQ(engine.voices[0].env.stage == Stage::Release, !oneShot);

        // All notes off releases every mode.
        engine.reset();
        on(60);
        engine.handleMidi(midi(0xB0, 123, 0));
        EXPECT_EQ(engine.voices[0].env.stage, Stage::Release);
        engine.reset();
        on(60);
        engine.releaseAll();
        EXPECT_EQ(engine.voices[0].env.stage, Stage::Release);
    }
}

// A One-Shot voice whose key is already up (or kept by the pedal) still
// stops on all-notes-off, all-sound-off and releaseAll, within its release.
TEST_F(Sampler, AllNotesOffStopsOneShotVoicesWhoseKeyIsUp) {
    // A quarter of the normal speed at key 60 stretches 10000 frames to 40000 samples, so silence
    // after the 20 ms rendered below can't come from the sample running out.
    params.mode = SamplerEngine::kOneShot;
    params.tuneSemitones = -24.0f;  // slot 0 would play for about 0.9 s
    apply();
    const mpc::MidiEvent kAllNotesOff = midi(0xB0, 123, 0), kAllSoundOff = midi(0xB0, 120, 0);
    // The null entry stands for a direct releaseAll() call. The cast is needed because all
    // elements of the list must have the same type.
    for (const mpc::MidiEvent* e : {&kAllNotesOff, &kAllSoundOff, static_cast<const mpc::MidiEvent*>(nullptr)}) {
        for (bool pedal : {false, true}) {
            SCOPED_TRACE(testing::Message() << (e ? e->data1 : 0) << " pedal " << pedal);
            engine.reset();
            if (pedal) engine.handleMidi(midi(0xB0, 64, 127));
            // Two voices cover both situations: the key of 60 is up, or kept by the pedal, while
            // 64 is still held.
            on(60);
            on(64);
            off(60);
            render(100);
            if (e)
                engine.handleMidi(*e);
            else
                engine.releaseAll();
            for (int v : {0, 1}) EXPECT_EQ(engine.voices[v].env.stage, Stage::Release) << v;
            render(44100 / 100 * 2);  // twice the 10 ms release
            EXPECT_EQ(activeSlots(), 0);
            for (float y : render(64)) EXPECT_EQ(y, 0.0f);
            // Lifts the pedal so that the next round starts without it.
            engine.handleMidi(midi(0xB0, 64, 0));
        }
    }
}

TEST_F(Sampler, StealingReleasesOneShotVoices) {
    params.mode = SamplerEngine::kOneShot;
    apply();
    // Key-up does not stop a One-Shot, but stealing must, or the old voice would sound on beyond
    // the voice limit.
    engine.maxVoices = 1;
    on(60);
    on(62);  // steals slot 0 and retriggers voice 0
    EXPECT_EQ(engine.voices[0].note, 62);
    EXPECT_EQ(engine.voices[0].env.stage, Stage::Attack);
    EXPECT_EQ(activeSlots(), 1);

    // A stolen voice whose slot another note does not take goes on in its release.
    engine.reset();
    engine.maxVoices = 8;
    on(60);
    on(62);
    on(64);
    // Lowering the limit does not stop anything by itself. With three notes sounding and room for
    // two, the next note has to steal two slots to fit; note 64 in slot 2 is left alone, which
    // makes two active.
    engine.maxVoices = 2;
    on(65);  // steals slots 0 and 1, then takes slot 0
    EXPECT_EQ(engine.voices[0].note, 65);
    EXPECT_EQ(engine.voices[1].env.stage, Stage::Release);
    EXPECT_EQ(activeSlots(), 2);
}

TEST_F(Sampler, LoopWrapsByTheRegionLength) {
    for (bool reverse : {false, true}) {
        SCOPED_TRACE(reverse ? "reverse" : "forward");
        const std::vector<float> out = playRegion(SamplerEngine::kLoop, reverse, 250);
        for (int i = 0; i < 250; ++i) {
            // Frame 100 of the output reads 5000 again going forwards, or 5099 going backwards,
            // with no frame repeated or left out. There is no edge fade either, unlike in Gate
            // mode.
            const int frame = reverse ? 5099 - i % 100 : 5000 + i % 100;
            ASSERT_NEAR(frameOf(out[i]), frame, 0.01f) << i;
        }
    }
}

TEST_F(Sampler, LoopStaysInItsRegionAtRatesAboveItsLength) {
    params.mode = SamplerEngine::kLoop;
    params.start = 0.5f;
    params.end = 0.5f;  // 32 frames
    params.rootKey = 0;
    // A step of some 24500 frames passes the 32-frame region more than 760 times, so taking off
    // the region's length once would leave the position far outside.
    params.tuneSemitones = 48.0f;  // 2^((127 + 48) / 12): about 24000 frames per sample
    for (bool reverse : {false, true}) {
        engine.reset();
        // The end of the previous pass set the limit to one voice; this restores it.
        engine.maxVoices = 8;
        params.reverse = reverse;
        apply();
        on(127);
        for (int block = 0; block < 100; ++block) {
            const std::vector<float> out = render(64);
            const SamplerEngine::Voice& v = engine.voices[0];
            ASSERT_GE(v.position, 5000.0);
            ASSERT_LT(v.position, 5032.0);
            for (float y : out) ASSERT_LT(std::fabs(y), 0.4f);
        }
        // Retriggered: the fading read stays in the region as well.
        engine.maxVoices = 1;
        on(127);
        // 50 samples stay within the 96-sample crossfade, so the old read is still moving when it
        // is checked.
        render(50);
        EXPECT_GE(engine.voices[0].fadePosition, 5000.0);
        EXPECT_LT(engine.voices[0].fadePosition, 5032.0);
    }
}

TEST_F(Sampler, ShortLoopIsReadWithoutWrappedTaps) {
    bank.slots[1].pcm = {1000, 2000, 3000, 4000, 5000, 6000};
    params.sampleIndex = 1;
    params.mode = SamplerEngine::kLoop;
    apply();
    on(60);
    const std::vector<float> out = render(12);
    // The rate is 1 and the positions are whole, so the samples come out unchanged even though the
    // interpolation's neighbours lie beyond the six frames.
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(frameOf(out[i]), 1000 * (i % 6 + 1), 0.01f) << i;
    EXPECT_EQ(engine.voices[0].regionEnd, 6);
}

TEST(SamplerHermiteLoop, TapsWrapAcrossTheLoopPoint) {
    // The loop [4, 12) holds one cycle; the taps of any position read the same cycle.
    std::vector<int16_t> data(16, 0);
    for (int i = 4; i < 12; ++i) data[i] = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * (i - 4) / 8.0));
    std::vector<int16_t> cycle(data.begin() + 4, data.begin() + 12);
    for (double p : {4.0, 4.5, 7.25, 11.0, 11.5, 11.99}) {
        const float y = SamplerEngine::hermiteLoop(data.data(), 16, p, 4, 12);
        // Shifts of whole loops, forwards and back, must give the very same value: the position is
        // reduced into the loop whatever its distance or sign.
        EXPECT_EQ(SamplerEngine::hermiteLoop(data.data(), 16, p + 8, 4, 12), y) << p;
        EXPECT_EQ(SamplerEngine::hermiteLoop(data.data(), 16, p - 8000, 4, 12), y) << p;
        EXPECT_EQ(SamplerEngine::hermiteLoop(data.data(), 16, p + 8e6, 4, 12), y) << p;
        // The same as reading three cycles laid end to end.
        std::vector<int16_t> tiled;
        for (int k = 0; k < 3; ++k) tiled.insert(tiled.end(), cycle.begin(), cycle.end());
        // p - 4 is the place within the cycle, and the middle copy starts at 8, hence p + 4. Using
        // the middle copy keeps the neighbours inside the data without wrapping.
        EXPECT_NEAR(SamplerEngine::hermiteLoop(tiled.data(), 24, p + 4, 0, 24), y, 1e-6f) << p;
    }
    // At an integer position the read is the sample itself.
    EXPECT_EQ(SamplerEngine::hermiteLoop(data.data(), 16, 13.0, 4, 12), data[5] / 32768.0f);
    // A wrapped tap outside the data reads 0.
    const std::vector<int16_t> four = {8000, 8000, 8000, 8000};
    // The loop is declared as 8 frames but only 4 exist, so position 6 lies past the data. Such
    // reads give 0 instead of touching memory behind the array.
    EXPECT_EQ(SamplerEngine::hermiteLoop(four.data(), 4, 6.0, 0, 8), 0.0f);
    EXPECT_EQ(SamplerEngine::hermiteLoop(four.data(), 4, 1.0, 0, 8), 8000 / 32768.0f);
}

TEST_F(Sampler, RetriggerCrossfadesFromTheOldPosition) {
    params.start = 0.5f;
    engine.maxVoices = 1;
    apply();
    on(60);
    render(100);  // now at frame 5100
    // With a single voice allowed, the second note takes over voice 0, and its old position
    // becomes the fading read.
    on(60);
    const SamplerEngine::Voice& v = engine.voices[0];
    EXPECT_EQ(v.fadeAmount, 1.0f);
    EXPECT_EQ(v.fadePosition, 5100.0);
    EXPECT_EQ(v.position, 5000.0);
    const std::vector<float> out = render(100);
    EXPECT_NEAR(frameOf(out[0]), 5100.0f, 0.01f);  // no jump at the retrigger
    // At i = 48 the old read is at 5148 and the new one at 5048, each weighted by half, which
    // gives 5098. Sample 96, where the fade ends, is not checked.
    for (int i = 1; i < 96; ++i) {
        // The old read weighs 1 - i/96: it runs 100 frames ahead of the new one.
        EXPECT_NEAR(frameOf(out[i]), 5000 + i + 100 * (1.0f - i / 96.0f), 0.05f) << i;
    }
    for (int i = 97; i < 100; ++i) EXPECT_NEAR(frameOf(out[i]), 5000 + i, 0.01f) << i;

    // A voice that had ended starts from silence, without a fade.
    engine.reset();
    on(60);
    EXPECT_EQ(engine.voices[0].fadeAmount, 0.0f);
    EXPECT_EQ(engine.voices[0].env.value, 0.0f);
}

TEST_F(Sampler, FilterOffKeepsItsStateUntilLoweredAgain) {
    params.start = 0.2f;
    params.cutoffHz = 500.0f;
    apply();
    on(60);
    const std::vector<float> filtered = render(64);
    // A copy, since the voice's own filter may change in the renders that follow.
    const mpc::dsp::SVF before = engine.voices[0].filter;
    EXPECT_GT(std::fabs(filtered[63] - 0.4f * (2000 + 63) / 32768.0f), 1e-3f);

    params.cutoffHz = 17000.0f;
    apply();
    const std::vector<float> open = render(64);
    // At 17000 Hz the filter is bypassed: its memory stands still and the ramp comes through
    // untouched, going on at frame 2064.
    EXPECT_EQ(engine.voices[0].filter.ic1eq, before.ic1eq);
    EXPECT_EQ(engine.voices[0].filter.ic2eq, before.ic2eq);
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(frameOf(open[i]), 2064 + i, 0.01f) << i;

    params.cutoffHz = 500.0f;
    apply();
    render(1);
    // Lowering the cutoff brings the filter back in with the first sample, which moves its memory
    // again.
    EXPECT_NE(engine.voices[0].filter.ic2eq, before.ic2eq);
}

TEST_F(Sampler, VelocityAndReleaseShapeTheLevel) {
    params.start = 0.5f;
    params.velSens = 1.0f;
    apply();
    on(60, 64);
    // At full sensitivity the gain is velocity / 127, so frame 5000 is heard as 5000 * 64 / 127,
    // about 2520.
    EXPECT_NEAR(frameOf(render(1)[0]), 5000 * 64 / 127.0f, 0.05f);
    off(60);
    const std::vector<float> tail = render(2000);  // 10 ms release
    // The ramp itself rises over these 400 samples, so a lower level can only come from the
    // envelope.
    EXPECT_LT(std::fabs(tail[400]), std::fabs(tail[0]));
    EXPECT_EQ(tail[1999], 0.0f);
    EXPECT_EQ(engine.voices[0].env.stage, Stage::Idle);
    EXPECT_EQ(activeSlots(), 0);
}

TEST_F(Sampler, NoteWithoutAUsableSampleDoesNothing) {
    // A single frame is too little to play, so slot 1 counts as unusable here although its index
    // is valid.
    bank.slots[1].pcm = {1234};
    struct Case {
        const char* what;
        bool withBank;
        int index;
    };
    for (const Case& c : {Case{"no bank", false, 0}, Case{"index past the bank", true, 5},
                          Case{"negative index", true, -1}, Case{"one frame", true, 1}}) {
        SCOPED_TRACE(c.what);
        engine.reset();
        engine.bank.store(c.withBank ? &bank : nullptr);
        params.sampleIndex = c.index;
        apply();
        on(60);
        EXPECT_EQ(activeSlots(), 0);
        for (float y : render(64)) ASSERT_EQ(y, 0.0f);
    }

    // A sounding voice that such a note retriggers goes into its release.
    engine.reset();
    engine.bank.store(&bank);
    params.sampleIndex = 0;
    apply();
    engine.maxVoices = 1;
    on(60);
    params.sampleIndex = 5;
    apply();
    // The new note steals the only slot and then finds no sample. The slot is given back, while
    // voice 0 keeps note 60 and fades out instead of stopping dead.
    on(62);
    EXPECT_EQ(engine.voices[0].env.stage, Stage::Release);
    EXPECT_EQ(engine.voices[0].note, 60);
    EXPECT_EQ(activeSlots(), 0);

    std::vector<float> none(4, 0.5f);
    // Zero frames must leave the buffer as it was, shown by the 0.5 in every element.
    engine.render(none.data(), 0);
    EXPECT_EQ(none, std::vector<float>(4, 0.5f));
}

TEST_F(Sampler, VoicesRecordTheBankTheyPlay) {
    SampleBank next;
    next.count = 1;
    next.slots[0].pcm = std::vector<int16_t>(10000, 3000);
    params.mode = SamplerEngine::kLoop;
    apply();
    on(60);
    engine.bank.store(&next, std::memory_order_release);
    on(62);  // voice 1 takes the new bank; voice 0 keeps its slot
    // The voice holds a pointer to its slot, so publishing another bank does not switch a sounding
    // note; the old bank has to stay alive until its last voice ends.
    EXPECT_EQ(engine.voices[0].slot, &bank.slots[0]);
    EXPECT_EQ(engine.voices[1].slot, &next.slots[0]);
    EXPECT_TRUE(engine.usesBank(&bank));
    EXPECT_TRUE(engine.usesBank(&next));

    off(60);
    // 2000 samples are well beyond the 441 of the 10 ms release, after which no voice points into
    // the old bank.
    render(2000);  // voice 0's release ends
    EXPECT_FALSE(engine.usesBank(&bank));
    EXPECT_TRUE(engine.usesBank(&next));

    // Retriggering onto the new bank drops the old one at once.
    engine.reset();
    engine.bank.store(&bank);
    engine.maxVoices = 1;
    on(60);
    engine.bank.store(&next);
    on(60);
    EXPECT_FALSE(engine.usesBank(&bank));
    engine.reset();
    // The engine's bank pointer still names this bank, so usesBank looks at the voices and not at
    // what is published.
    EXPECT_FALSE(engine.usesBank(&next));
}

}  // namespace
