/*
 * Tests the voice handling that engines share as function templates: note start and stealing, MIDI
 * dispatch, pedal, pitch bend, glide, control timing and block envelopes. A tiny engine supplies
 * the fields and hooks those templates use. An event goes through dispatchMidi to the engine's
 * noteOn or releaseVoice, and render advances glide and levels until endVoice frees the slot. Two
 * later tests compare run-based helpers with their sample-by-sample counterparts.
 */
#include "opengine/engine_common.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_test_util.h"
#include "mpc/dsp/adsr_envelope.h"

namespace {

using enginetest::midi;

// The smallest glide engine: a linear level that rises in attack and falls in
// release, ending the voice at 0.
struct TestEngine {
    struct Voice {
        int note = -1;
        float currentPitch = -1.0f;
        float velocityGain = 0.0f;
        int stage = 0;  // 0 idle, 1 attack, 2 release
        float level = 0.0f;
        int32_t controlCountdown = 5;
    };

    int maxVoices = 8;
    float glideTime = 0.0f;
    // Negative means no note has been played yet, so the first note starts at its own pitch even
    // with glide on.
    float lastPitch = -1.0f;
    float glideCoef = 1.0f;
    // Voice i belongs to allocator slot i; both are addressed by the same index throughout.
    Voice voices[8];
    mpc::dsp::VoiceAllocator<8> allocator;
    float bendAmount = 0.0f;
    float bendRange = 2.0f;
    float bendRatio = 1.0f;
    float velSens = 1.0f;
    float sampleRate = 44100.0f;
    float freq[8] = {};
    std::vector<int> released;  // release actions, in order

    // startNote picks the voice, steals others if the limit asks for it, and fills in note, gain
    // and pitch. What remains here is the engine's own state.
    void noteOn(int note, int velocity) {
        Voice& v = voices[opengine::startNote(*this, note, velocity, velSens)];
        // Tested before the stage is overwritten: an idle voice starts from silence, while a
        // stolen voice that still sounds keeps its level and so does not jump.
        if (v.stage == 0) v.level = 0.0f;
        v.stage = 1;
        v.controlCountdown = 0;
    }
    void releaseVoice(int i) {
        // Recorded before the stage check, so the list shows each call made, even for an idle
        // voice.
        released.push_back(i);
        if (voices[i].stage != 0) voices[i].stage = 2;
    }
    void handleMidi(const mpc::MidiEvent& e) { opengine::dispatchMidi(*this, e); }
    void releaseAll() { opengine::releaseAllVoices(*this); }
    void render(int frames) {
        if (frames < 1) return;
        // Runs once for a block and before the voices, because the glide step depends on the
        // number of frames.
        opengine::updateGlide(*this, frames);
        for (int i = 0; i < 8; ++i) {
            Voice& v = voices[i];
            if (v.stage == 0) continue;
            freq[i] = opengine::glideFrequency(*this, v);
            // A full attack takes 1000 frames: 300 frames bring a new voice to 0.3.
            const float step = 0.001f * static_cast<float>(frames);
            // There is no decay, so an attacking voice waits at 1 until it is released. The
            // release branch subtracts inside its condition, so the level drops whether or not the
            // voice ends there.
            if (v.stage == 1) {
                v.level = std::fmin(1.0f, v.level + step);
            } else if ((v.level -= step) <= 0.0f) {
                v.stage = 0;
                v.level = 0.0f;
                // Clears the slot and the voice's note together; the stage and level are the
                // engine's own and are cleared just above.
                opengine::endVoice(*this, i);
            }
        }
    }
};

// Sampler-like: voices marked one-shot ignore key-up and pedal-up.
struct OneShotEngine : TestEngine {
    bool oneShot[8] = {};
    // Optional hook for key-up and pedal-up. All-notes-off and stealing go to releaseVoice
    // directly, so they end one-shot voices too.
    void releaseOnKeyUp(int i) {
        if (!oneShot[i]) releaseVoice(i);
    }
    // Repeated from the base because dispatchMidi is a template: called from TestEngine it would
    // see a TestEngine and miss releaseOnKeyUp.
    void handleMidi(const mpc::MidiEvent& e) { opengine::dispatchMidi(*this, e); }
};


template <class E>
void on(E& e, int note, int vel = 100) { e.handleMidi(midi(0x90, note, vel)); }
template <class E>
void off(E& e, int note) { e.handleMidi(midi(0x80, note, 0)); }
template <class E>
void pedal(E& e, int value) { e.handleMidi(midi(0xB0, 64, value)); }

// Counts voices in release as well, since they keep their slot until they end.
int activeCount(const TestEngine& e) {
    int n = 0;
    for (const auto& s : e.allocator.slots) n += s.active ? 1 : 0;
    return n;
}

// Slot and voice state, for "nothing changed" checks.
std::vector<float> snapshot(const TestEngine& e) {
    std::vector<float> s;
    for (int i = 0; i < 8; ++i) {
        const auto& a = e.allocator.slots[i];
        const auto& v = e.voices[i];
        s.insert(s.end(), {float(a.note), float(a.velocity), float(a.active), float(a.held),
                           float(a.sustained), float(a.age), float(v.note), float(v.stage),
                           v.level, v.currentPitch});
    }
    s.insert(s.end(), {float(e.allocator.sustainPedal), float(e.allocator.lastNote),
                       e.bendAmount, e.bendRatio, e.lastPitch});
    return s;
}

}  // namespace

TEST(EngineMidi, NotesOnEveryChannel) {
    for (int ch : {0, 5, 15}) {
        TestEngine e;
        e.handleMidi(midi(0x90 | ch, 60, 127));
        e.handleMidi(midi(0x90 | ch, 64, 127));
        EXPECT_EQ(e.allocator.slots[0].note, 60);
        EXPECT_EQ(e.voices[1].note, 64);
        EXPECT_EQ(e.voices[1].stage, 1);
        EXPECT_EQ(e.allocator.lastNote, 64);
        // Ages count upwards from 1 with each note, so the smaller age is the older note.
        EXPECT_EQ(e.allocator.slots[1].age, 2u);

        e.handleMidi(midi(0x80 | ch, 60, 0));
        e.handleMidi(midi(0x90 | ch, 64, 0));  // velocity 0 is a note-off
        EXPECT_EQ(e.released, (std::vector<int>{0, 1}));
        EXPECT_EQ(e.voices[0].stage, 2);
        EXPECT_FALSE(e.allocator.slots[1].held);
        // Key-up ends the hold, but the slot stays taken while the release sounds.
        EXPECT_TRUE(e.allocator.slots[1].active);
    }
}

// One held and one released voice are set up so that a change to either would show. The messages
// include controllers 63 and 65 on both sides of the pedal's 64, a key-up for a note that is not
// playing, and 0x40, which has no status bit.
TEST(EngineMidi, IgnoredMessagesChangeNothing) {
    const mpc::MidiEvent ignored[] = {
        midi(0xA0, 60, 100), midi(0xC3, 5, 0),     midi(0xD0, 90, 0),  midi(0xF0, 60, 0),
        midi(0xF8, 0, 0),    midi(0x40, 60, 100),  midi(0xB0, 1, 127), midi(0xB0, 121, 0),
        midi(0xB0, 65, 127), midi(0xB0, 63, 127),  midi(0x80, 61, 0),
    };
    for (const mpc::MidiEvent& m : ignored) {
        TestEngine e;
        on(e, 60);
        on(e, 62);
        off(e, 62);
        const auto before = snapshot(e);
        e.released.clear();
        e.handleMidi(m);
        EXPECT_EQ(snapshot(e), before) << "status " << int(m.status) << " data1 " << int(m.data1);
        EXPECT_TRUE(e.released.empty());
    }
}

TEST(EngineMidi, DataBytesAboveSevenBitsAreMasked) {
    TestEngine e;
    // The top bit is dropped: 0x80 | 60 is 188 and becomes 60, and 228 becomes 100.
    e.handleMidi(midi(0x90, 0x80 | 60, 0x80 | 100));
    EXPECT_EQ(e.voices[0].note, 60);
    EXPECT_EQ(e.allocator.slots[0].velocity, 100);
    EXPECT_FLOAT_EQ(e.voices[0].velocityGain, 100.0f / 127.0f);
    e.handleMidi(midi(0x80, 0x80 | 60, 0));
    EXPECT_EQ(e.voices[0].stage, 2);
    // Both bytes become 127, giving (127 * 128 + 127 - 8192) / 8192 = 8191 / 8192.
    e.handleMidi(midi(0xE0, 0xFF, 0xFF));
    EXPECT_EQ(e.bendAmount, 8191.0f / 8192.0f);
}

// The gain is (velocity / 127 - 1) * velSens + 1. Velocity 64 at half sensitivity gives about
// 0.752, and a sensitivity of 0 gives 1 for any velocity.
TEST(EngineMidi, VelocityGain) {
    struct Case {
        int velocity;
        float velSens, gain;
    };
    const Case cases[] = {
        {127, 1.0f, 1.0f}, {1, 1.0f, 1.0f / 127.0f}, {64, 0.0f, 1.0f}, {1, 0.0f, 1.0f},
        {64, 0.5f, (64.0f / 127.0f - 1.0f) * 0.5f + 1.0f},
    };
    for (const Case& c : cases) {
        TestEngine e;
        e.velSens = c.velSens;
        on(e, 60, c.velocity);
        EXPECT_FLOAT_EQ(e.voices[0].velocityGain, c.gain) << c.velocity << " " << c.velSens;
    }
}

// Values from 64 up press the pedal and 63 lifts it. A key-up under the pedal marks the slot as
// sustained and leaves the voice in attack; lifting the pedal then does the release.
TEST(EnginePedal, HoldsReleasedKeysUntilLifted) {
    TestEngine e;
    on(e, 60);
    pedal(e, 64);
    EXPECT_TRUE(e.allocator.sustainPedal);
    off(e, 60);
    EXPECT_EQ(e.voices[0].stage, 1);
    EXPECT_TRUE(e.allocator.slots[0].sustained);
    pedal(e, 63);
    EXPECT_FALSE(e.allocator.sustainPedal);
    EXPECT_EQ(e.voices[0].stage, 2);
    EXPECT_FALSE(e.allocator.slots[0].sustained);
    EXPECT_EQ(e.released, std::vector<int>{0});
}

TEST(EngineAllNotesOff, ReleasesEveryVoiceAndKeepsThePedal) {
    // Controllers 120 and 123 and a direct call must all behave alike.
    for (int controller : {120, 123, -1}) {  // -1: releaseAll()
        TestEngine e;
        on(e, 60);  // held across
        on(e, 62);
        pedal(e, 127);
        off(e, 62);  // sustained
        if (controller < 0)
            e.releaseAll();
        else
            e.handleMidi(midi(0xB7, controller, 0));
        EXPECT_EQ(e.voices[0].stage, 2);
        EXPECT_EQ(e.voices[1].stage, 2);
        EXPECT_EQ(activeCount(e), 2);
        EXPECT_TRUE(e.allocator.sustainPedal);

        e.released.clear();
        // All-notes-off has to clear the held flag: if it stayed set, this key-up would turn slot
        // 0 into a sustained one while the pedal is down.
        off(e, 60);  // no held slot left
        EXPECT_TRUE(e.released.empty());
        EXPECT_FALSE(e.allocator.slots[0].sustained);
        on(e, 64);
        off(e, 64);
        // Voices 0 and 1 are still in release, so the new note takes slot 2, and the pedal that
        // stayed down keeps it.
        EXPECT_TRUE(e.allocator.slots[2].sustained);
        EXPECT_EQ(e.voices[2].stage, 1);
    }
}

TEST(EnginePedal, KeyUpHookSparesOneShotVoicesButNotAllNotesOffOrStealing) {
    OneShotEngine e;
    on(e, 60);
    on(e, 62);
    e.oneShot[0] = e.oneShot[1] = true;
    off(e, 60);
    EXPECT_EQ(e.voices[0].stage, 1);
    // The slot stops being held although the voice plays on, so a later steal treats it as
    // released.
    EXPECT_FALSE(e.allocator.slots[0].held);
    pedal(e, 127);
    off(e, 62);
    pedal(e, 0);
    EXPECT_EQ(e.voices[1].stage, 1);
    EXPECT_FALSE(e.allocator.slots[1].sustained);

    on(e, 64);
    e.oneShot[2] = true;
    e.handleMidi(midi(0xB0, 123, 0));
    EXPECT_EQ(e.voices[2].stage, 2);

    e.maxVoices = 3;
    on(e, 65);  // steals the released one-shot in slot 0
    EXPECT_EQ(e.released.back(), 0);
    EXPECT_EQ(e.voices[0].note, 65);
}

TEST(VoiceLimit, LimitOneStealsIntoSlotZero) {
    TestEngine e;
    on(e, 60);
    on(e, 62);
    off(e, 60);
    // Voice 0 ends in this block, which frees slot 0, while voice 1 rises to about 0.3.
    e.render(300);
    const float level1 = e.voices[1].level;

    // The note in slot 1 is stolen but rings out without a slot.
    e.maxVoices = 1;
    on(e, 64);
    EXPECT_EQ(e.voices[0].note, 64);
    EXPECT_EQ(e.voices[1].stage, 2);
    // Stealing starts a release but does not touch the level, so there is no jump before the next
    // render.
    EXPECT_EQ(e.voices[1].level, level1);
    EXPECT_FALSE(e.allocator.slots[1].active);
    EXPECT_EQ(e.allocator.slots[1].note, -1);
    EXPECT_EQ(activeCount(e), 1);

    // Stealing voice 0 itself retriggers it from its current level.
    e.render(200);
    const float level0 = e.voices[0].level;
    // At a level of 0 the retrigger check below could not tell a kept level from a fresh start.
    ASSERT_GT(level0, 0.0f);
    e.released.clear();
    on(e, 67);
    // The old note is released first and the same voice is then started again, which is why the
    // stage ends up as attack.
    EXPECT_EQ(e.released, std::vector<int>{0});
    EXPECT_EQ(e.voices[0].note, 67);
    EXPECT_EQ(e.voices[0].stage, 1);
    EXPECT_EQ(e.voices[0].level, level0);
    EXPECT_EQ(e.allocator.slots[0].note, 67);
    EXPECT_EQ(activeCount(e), 1);
}

// Three notes fill a limit of three, so the fourth must steal one. A key that is no longer down
// goes first even when it is the newest: in the last two rows slot 2 is taken although slots 0 and
// 1 are older.
TEST(VoiceLimit, ReleasedAndPedalKeptBeforeHeldOldestFirst) {
    struct Case {
        const char* name;
        bool sustainNewest;  // newest key kept by the pedal instead of released
        bool releaseNewest;
        int victim;
    };
    const Case cases[] = {
        {"all held: oldest held", false, false, 0},
        {"released newest before held", false, true, 2},
        {"pedal-kept like released", true, false, 2},
    };
    for (const Case& c : cases) {
        TestEngine e;
        e.maxVoices = 3;
        on(e, 60);
        on(e, 62);
        on(e, 64);
        if (c.sustainNewest) pedal(e, 127);
        if (c.sustainNewest || c.releaseNewest) off(e, 64);
        // Drops the entry left by the key-up above, so the last entry must come from stealing.
        e.released.clear();
        on(e, 65);
        EXPECT_EQ(e.released.back(), c.victim) << c.name;
        EXPECT_EQ(e.voices[c.victim].note, 65) << c.name;  // lowest free slot is the victim's
        EXPECT_EQ(activeCount(e), 3) << c.name;
    }
}

TEST(VoiceLimit, LoweredWhileSixSoundActsAtTheNextNoteOn) {
    TestEngine e;
    for (int n = 60; n < 66; ++n) on(e, n);  // slots 0..5
    e.render(100);
    off(e, 64);
    off(e, 62);
    e.maxVoices = 2;
    // One frame takes the released voices from about 0.1 to 0.099, so all six still hold their
    // slots.
    e.render(1);
    e.released.clear();
    EXPECT_EQ(activeCount(e), 6);

    // The new note needs one of the two places, so six voices must shrink to one before it starts
    // and five are stolen. Age means note order, not key-up order: slot 2 goes before slot 4
    // although its key was lifted later.
    on(e, 70);
    // Released first (oldest first), then held oldest first; slot 5 survives.
    EXPECT_EQ(e.released, (std::vector<int>{2, 4, 0, 1, 3}));
    EXPECT_EQ(activeCount(e), 2);
    EXPECT_EQ(e.allocator.slots[5].note, 65);
    EXPECT_EQ(e.allocator.slots[0].note, 70);
}

TEST(VoiceLimit, FullAllocatorAboveLimitTakesOldestReleasedThenOldest) {
    TestEngine e;
    // With eight slots a limit of 9 is never reached, so the choice falls to the allocator itself.
    // It reuses a slot without calling releaseVoice.
    e.maxVoices = 9;
    for (int n = 60; n < 68; ++n) on(e, n);
    off(e, 66);
    off(e, 65);
    on(e, 70);
    EXPECT_EQ(e.allocator.slots[5].note, 70);
    EXPECT_EQ(e.released, (std::vector<int>{6, 5}));  // key-ups only, nothing stolen
    // Slot 6 is the last released one; after it is reused all slots are held, and note 72 takes
    // the oldest, slot 0.
    on(e, 71);
    EXPECT_EQ(e.allocator.slots[6].note, 71);
    on(e, 72);
    EXPECT_EQ(e.allocator.slots[0].note, 72);
}

TEST(VoiceEnd, FreesSlotAndNote) {
    TestEngine e;
    on(e, 60);
    on(e, 62);
    off(e, 60);
    e.render(10);  // attack reached 0.01, release drains it
    EXPECT_EQ(e.voices[0].stage, 0);
    EXPECT_EQ(e.voices[0].note, -1);
    EXPECT_FALSE(e.allocator.slots[0].active);
    EXPECT_EQ(e.allocator.slots[0].note, -1);
    EXPECT_EQ(e.allocator.slots[0].age, 0u);
    on(e, 64);
    EXPECT_EQ(e.voices[0].note, 64);
    EXPECT_EQ(e.voices[0].level, 0.0f);  // started from silence
}

// The wheel value is msb * 128 + lsb - 8192, divided by 8192. The centre 0, 64 gives 0 and the
// bottom gives -1, but the top stops at 8191 / 8192. With the default range of 2 semitones the
// bottom divides the frequency by 2^(2/12).
TEST(PitchBend, Values) {
    struct Case {
        int lsb, msb;
        float amount;
    };
    const Case cases[] = {{0, 64, 0.0f}, {0, 0, -1.0f}, {127, 127, 8191.0f / 8192.0f}, {1, 64, 1.0f / 8192.0f}};
    for (const Case& c : cases) {
        TestEngine e;
        on(e, 69);
        e.handleMidi(midi(0xE9, c.lsb, c.msb));
        EXPECT_EQ(e.bendAmount, c.amount);
        EXPECT_FLOAT_EQ(e.bendRatio, std::exp2(c.amount * 2.0f / 12.0f));
        e.render(1);
        EXPECT_FLOAT_EQ(e.freq[0], 440.0f * e.bendRatio);
    }
    // A new range applies to a wheel already bent.
    TestEngine e;
    e.handleMidi(midi(0xE0, 0, 0));
    // The wheel stands at -1, so a range of 12 semitones gives 2^-1 = 0.5. Writing bendRange alone
    // would leave the old ratio in place.
    opengine::setBendRange(e, 12.0f);
    EXPECT_FLOAT_EQ(e.bendRatio, 0.5f);
}

TEST(Glide, StartsFromThePreviousNote) {
    TestEngine e;
    e.glideTime = 0.1f;
    on(e, 60);  // first note after construction: no glide
    EXPECT_EQ(e.voices[0].currentPitch, 60.0f);
    off(e, 60);
    for (int i = 0; i < 20; ++i) e.render(64);  // a pause: the voice ends
    ASSERT_EQ(e.voices[0].stage, 0);

    on(e, 72);
    // The last pitch outlives the voice that played it, so the glide starts at 60 even after
    // silence.
    EXPECT_EQ(e.voices[0].currentPitch, 60.0f);
    e.render(32);
    e.render(32);
    // The distance shrinks exponentially: 64 frames with a time constant of 4410 leave 12 * 0.9856
    // = 11.83 semitones, a pitch of about 60.17. Two blocks of 32 must give the same as one of 64.
    const float expected = 72.0f - 12.0f * std::exp(-64.0f / (0.1f * 44100.0f));
    EXPECT_NEAR(e.voices[0].currentPitch, expected, 1e-4f);
    EXPECT_FLOAT_EQ(e.freq[0], 440.0f * std::exp2((e.voices[0].currentPitch - 69.0f) / 12.0f));
}

// With glide off a note starts at its own pitch but is still remembered, so a glide switched on
// later starts from 67.
TEST(Glide, OffStillFollowsLastPitch) {
    TestEngine e;
    on(e, 60);
    on(e, 67);
    EXPECT_EQ(e.voices[1].currentPitch, 67.0f);
    EXPECT_EQ(e.lastPitch, 67.0f);
    e.render(16);
    EXPECT_FLOAT_EQ(e.freq[1], 440.0f * std::exp2(-2.0f / 12.0f));

    e.glideTime = 0.05f;
    on(e, 72);
    EXPECT_EQ(e.voices[2].currentPitch, 67.0f);
    EXPECT_EQ(e.lastPitch, 72.0f);
}

// A countdown of 0 or 1 is due at once, and 2 is due on the second call. After a due sample the
// next one follows 16 samples later.
TEST(ControlCountdown, FirstSampleThenEverySixteen) {
    int32_t countdown = 0;  // as set by note-on
    std::vector<int> due;
    for (int s = 0; s < 40; ++s)
        if (opengine::controlDue(countdown)) due.push_back(s);
    EXPECT_EQ(due, (std::vector<int>{0, 16, 32}));

    countdown = 1;
    EXPECT_TRUE(opengine::controlDue(countdown));
    countdown = 2;
    EXPECT_FALSE(opengine::controlDue(countdown));
    EXPECT_TRUE(opengine::controlDue(countdown));
}

// controlRun splits a block into runs in which control work can fall only on the first sample.
// From a start of 5, sample 4 is due, so the first run may cover samples 0 to 3 at most, and the
// next one begins with the flag set. Starts below 0 and above 16 are included.
TEST(EngineCommon, ControlRunsMatchControlDueSampleBySample) {
    for (int32_t start = -1; start <= 20; ++start) {
        for (int n = 1; n <= 70; n += 3) {
            int32_t perSample = start, perRun = start;
            std::vector<bool> due(static_cast<size_t>(n));
            for (int s = 0; s < n; ++s) due[static_cast<size_t>(s)] = opengine::controlDue(perSample);
            for (int s = 0; s < n;) {
                bool first;
                const int len = opengine::controlRun(perRun, n - s, first);
                ASSERT_GE(len, 1);
                EXPECT_EQ(first, due[static_cast<size_t>(s)]) << start << " " << n << " " << s;
                // A due sample inside a run would have its control update skipped.
                for (int k = 1; k < len; ++k) EXPECT_FALSE(due[static_cast<size_t>(s + k)]);
                s += len;
            }
            // The countdown carries over to the next block, so it must end at the same value too.
            EXPECT_EQ(perRun, perSample);
        }
    }
}

// envelopeLevels fills an array and returns how many samples came before the envelope went idle.
// Envelope a is stepped one sample at a time as the reference while its copy b runs in blocks.
TEST(EngineCommon, EnvelopeLevelsMatchProcessUntilTheEnd) {
    using Stage = mpc::dsp::AdsrEnvelope::Stage;
    struct Case {
        float attack, decay, sustain, release;
        Stage stage;
        float value;
    };
    // Attack into decay; a long decay that rounding holds above the sustain;
    // a decay that reaches it; sustain; a release that ends; idle.
    const Case cases[] = {
        {2.0f, 5.0f, 0.5f, 3.0f, Stage::Attack, 0.0f},   {5.0f, 600.0f, 0.85f, 100.0f, Stage::Decay, 0.8500001f},
        {5.0f, 1.0f, 0.3f, 100.0f, Stage::Decay, 0.9f},   {5.0f, 10.0f, 0.4f, 100.0f, Stage::Sustain, 0.4f},
        {5.0f, 10.0f, 0.4f, 1.0f, Stage::Release, 0.4f},  {5.0f, 10.0f, 0.4f, 1.0f, Stage::Idle, 0.0f},
    };
    for (const Case& c : cases) {
        for (int n : {1, 17, 64}) {
            mpc::dsp::AdsrEnvelope a;
            a.setSampleRate(48000.0f);
            a.set(c.attack, c.decay, c.sustain, c.release);
            a.stage = c.stage;
            a.value = c.value;
            // Copied after the stage and value are set, so both envelopes start from the same
            // point with the same settings.
            mpc::dsp::AdsrEnvelope b = a;
            for (int block = 0; block < 40; ++block) {
                float level[64];
                const int live = opengine::envelopeLevels(b, level, n);
                int expected = n;
                for (int s = 0; s < n; ++s) {
                    const float l = a.process();
                    if (a.stage == Stage::Idle) {
                        // The sample on which the stage turns idle does not count as live, so an
                        // envelope that starts idle gives 0.
                        expected = s;
                        break;
                    }
                    // Exact equality is intended: a block version that is merely close would fail
                    // here.
                    ASSERT_EQ(level[s], l) << block << " " << s;
                }
                ASSERT_EQ(live, expected);
                ASSERT_EQ(b.stage, a.stage);
                ASSERT_EQ(b.value, a.value);
                // The reference stopped partway through this block, so there is nothing more to
                // compare once the envelope has ended.
                if (live < n) break;
            }
        }
    }
}
