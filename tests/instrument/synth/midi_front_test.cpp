/*
 * Sends MIDI events through handleMidi and checks which notes reach the FM engine after
 * transposing, velocity shaping and mono key priority. The front end remembers in noteMap which
 * note a key started, counts pressed keys in keyDown and keysDown, and keeps the held keys of mono
 * mode on a stack. The tests compare those fields with the engine's voice slots. Many change a
 * parameter or the mode between key-down and key-up, because that is where a note could be left
 * hanging.
 */
#include <map>
#include <set>

#include "control_fixture.h"
#include "instrument/control_rules.h"

namespace {

using namespace param;

// The front end in front of the FM engine (engine 0), whose voice slots show
// what reached it: held notes with their velocities, and released notes.
class MidiFrontTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        s->activeEngine = 0;
    }
    void send(uint8_t status, uint8_t d1, uint8_t d2, uint8_t length = 3) {
        mpc::MidiEvent e;
        e.status = status;
        e.data1 = d1;
        e.data2 = d2;
        e.length = length;
        s->handleMidi(e);
    }
    // on and off use channel nibble 1 while other events here use 0, so the note handling has to
    // ignore the channel.
    void on(int key, int velocity = 100) { send(0x91, uint8_t(key), uint8_t(velocity)); }
    void off(int key) { send(0x81, uint8_t(key), 0); }

    // Keyed by note number, so two held slots with the same note would show as a single entry.
    std::map<int, int> held() const {
        std::map<int, int> notes;
        for (const auto& slot : s->fmEngine.allocator.slots)
            if (slot.active && slot.held) notes[slot.note] = slot.velocity;
        return notes;
    }
    std::set<int> released() const {
        std::set<int> notes;
        for (const auto& slot : s->fmEngine.allocator.slots)
            if (slot.active && !slot.held) notes.insert(slot.note);
        return notes;
    }
    void mono() { set(kStMonomode, 1); }
};

// Key 60 starts note 72, and noteMap keeps the 72. If the key-up were transposed afresh it would
// send 60 after the change to 0, and note 72 would never end.
TEST_F(MidiFrontTest, NoteOffEndsTheNoteItsKeyStarted) {
    set(kStTranspose, 12);
    on(60);
    EXPECT_EQ(held(), (std::map<int, int>{{72, 100}}));
    EXPECT_EQ(s->noteMap[60], 72);
    set(kStTranspose, 0);
    off(60);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(released(), (std::set<int>{72}));
    EXPECT_EQ(s->noteMap[60], -1);

    // A key without a note outstanding sends its own number.
    s->fmEngine.handleMidi(mpc::MidiEvent{0, 0x90, 64, 90, 3});
    off(64);
    EXPECT_TRUE(held().empty());
}

TEST_F(MidiFrontTest, TransposedNotesStayWithinTheMidiRange) {
    struct Case {
        int key, transpose, note;
    };
    // The sums 120 + 24 = 144, 10 - 24 = -14 and 0 - 1 = -1 leave the range and are clamped to 127
    // or 0, while 100 + 24 = 124 still fits.
    for (const Case c : {Case{120, 24, 127}, {10, -24, 0}, {100, 24, 124}, {0, -1, 0}}) {
        set(kStTranspose, float(c.transpose));
        on(c.key);
        EXPECT_EQ(held(), (std::map<int, int>{{c.note, 100}})) << c.key << " " << c.transpose;
        off(c.key);
    }
}

TEST_F(MidiFrontTest, VelocityCurveShapesNoteOnsOnly) {
    struct Case {
        int curve, in, out;
    };
    // The case {2, 1, 1} guards the lower end: curve 2 reduces velocities, but a result of 0 would
    // turn the note-on into a note-off.
    for (const Case c : {Case{0, 64, 64}, {1, 64, 84}, {2, 64, 42}, {2, 1, 1}, {3, 10, 100}, {1, 10, 28}}) {
        set(kStVelcurve, float(c.curve));
        on(60, c.in);
        EXPECT_EQ(held(), (std::map<int, int>{{60, c.out}})) << "curve " << c.curve << " in " << c.in;
        send(0x90, 60, 0);  // a note-on with velocity 0 ends the note
        EXPECT_TRUE(held().empty());
    }
}

TEST_F(MidiFrontTest, HeldKeysAreCountedOnceAndMarkNoteActivity) {
    on(60);
    set(kStTranspose, 5);
    on(60);
    EXPECT_EQ(s->keysDown, 1);
    EXPECT_EQ(s->noteMap[60], 65);
    EXPECT_EQ(s->noteActivity, 0.35f);
    on(61);
    EXPECT_EQ(s->keysDown, 2);
    // The second key-up for 60 must not count again, or the later one for 61 would take keysDown
    // below 0.
    off(60);
    off(60);
    off(61);
    EXPECT_EQ(s->keysDown, 0);
    EXPECT_EQ(s->keyDown[60], 0);
}

TEST_F(MidiFrontTest, DataBytesAboveTheMidiRangeAreMaskedToAKey) {
    // 0x80 | 60 is 188; keeping the low seven bits gives key 60 again. Unmasked, it would index
    // past the 128 MIDI keys.
    send(0x90, 0x80 | 60, 0xFF);
    EXPECT_EQ(s->keyDown[60], 1);
    EXPECT_EQ(held().count(60), 1u);
    send(0x80, 0x80 | 60, 0x90);
    EXPECT_EQ(s->keysDown, 0);
    EXPECT_TRUE(held().empty());

    mono();
    send(0x90, 0xFF, 0xC8);
    // Masked, these are keys 127 and 0. Releasing key 0 has to bring back key 127 from the stack.
    send(0x90, 0x80, 0xC8);
    send(0x80, 0x80, 0);
    EXPECT_EQ(s->monoNote, 127);
    EXPECT_EQ(held().count(127), 1u);
}

TEST_F(MidiFrontTest, ShortEventsPassUntouchedAndNeverCountAsNotes) {
    set(kStTranspose, 12);
    // With a length of 2 the event reaches the engine as it came: note 60 is not raised to 72, and
    // no key is recorded.
    send(0x90, 60, 100, 2);
    EXPECT_EQ(s->keysDown, 0);
    EXPECT_EQ(s->noteMap[60], -1);
    EXPECT_EQ(held(), (std::map<int, int>{{60, 100}}));
    mono();
    send(0x90, 62, 100, 2);
    EXPECT_EQ(s->monoCount, 0);
}

TEST_F(MidiFrontTest, MonoPlaysTheNewestHeldKey) {
    mono();
    on(60, 90);
    on(64, 100);
    EXPECT_EQ(held(), (std::map<int, int>{{64, 100}}));
    EXPECT_EQ(released(), (std::set<int>{60}));

    // Back to 60 with its own velocity, shaped by the curve now in force.
    set(kStVelcurve, 2);
    off(64);
    EXPECT_EQ(held(), (std::map<int, int>{{60, shapeVelocity(90, 2)}}));
    EXPECT_EQ(s->monoNote, 60);
    off(60);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(s->monoNote, -1);
    EXPECT_EQ(s->keysDown, 0);
}

TEST_F(MidiFrontTest, MonoReleaseOfASilentKeyOnlyLeavesTheStack) {
    mono();
    on(60);
    on(62);
    on(64);
    // Key 62 is not sounding, so its release strikes nothing. It must still leave the stack, or
    // releasing 64 would bring back 62 instead of 60.
    off(62);
    EXPECT_EQ(held(), (std::map<int, int>{{64, 100}}));
    off(64);
    EXPECT_EQ(held(), (std::map<int, int>{{60, 100}}));
}

TEST_F(MidiFrontTest, MonoStackKeepsTheSixteenNewestKeys) {
    mono();
    // Using the key number as velocity shows that each key returns with its own velocity. The 17th
    // key pushes out the oldest, 40, and leaves 41 to 56.
    for (int k = 40; k < 57; ++k) on(k, k);  // 17 keys
    EXPECT_EQ(s->monoCount, 16);
    for (int k = 56; k > 41; --k) {
        off(k);
        EXPECT_EQ(held(), (std::map<int, int>{{k - 1, k - 1}})) << k;
    }
    off(41);  // key 40 was pushed out: nothing is struck again
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(s->monoNote, -1);
    off(40);
    EXPECT_TRUE(held().empty());
}

TEST_F(MidiFrontTest, AllNotesOffEmptiesTheMonoStack) {
    mono();
    on(60);
    on(64);
    send(0xB0, 123, 0);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(s->monoCount, 0);
    EXPECT_EQ(s->monoNote, -1);
    EXPECT_EQ(s->keysDown, 0);
    // Late key-ups after controller 123 must neither strike a note again nor take the count below
    // 0.
    off(64);
    off(60);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(s->keysDown, 0);
}

// A key still down from poly mode is released after switching to mono.
TEST_F(MidiFrontTest, PolyKeyReleasedInMonoModeEndsItsNote) {
    set(kStTranspose, 7);
    on(60);
    mono();
    on(64);
    // Key 60 never entered the mono stack, so its note 67 has to be ended through noteMap while
    // the mono note 71 keeps sounding.
    off(60);
    EXPECT_EQ(held(), (std::map<int, int>{{71, 100}}));
    EXPECT_EQ(released(), (std::set<int>{67}));
    EXPECT_EQ(s->keysDown, 1);
    off(64);
    EXPECT_EQ(s->keysDown, 0);
    EXPECT_TRUE(held().empty());
}

// Keys released while in poly mode are no longer held: back in mono mode,
// none of them is struck again.
TEST_F(MidiFrontTest, KeysReleasedInPolyModeLeaveTheMonoStack) {
    mono();
    on(60);
    on(64);
    set(kStMonomode, 0);
    off(60);
    off(64);
    EXPECT_TRUE(held().empty());
    mono();
    on(67);
    off(67);
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(s->monoCount, 0);
    EXPECT_EQ(s->keysDown, 0);
}

}  // namespace
