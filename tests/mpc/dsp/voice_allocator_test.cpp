/*
 * Exercises the bookkeeping that decides which voice slot a key-up releases and which slot is
 * oldest. claim fills a slot as a caller would, giving it the next age, so a smaller age means an
 * older note. From there noteOff, setSustain and allNotesOff change the held and sustained flags,
 * and they report slots to release through a returned index or a callback. None of them clears
 * active in these tests, so a released slot still counts as sounding.
 */
#include "mpc/dsp/voice_allocator.h"

#include <gtest/gtest.h>

#include <vector>

using mpc::dsp::VoiceAllocator;
using mpc::dsp::VoiceSlot;

namespace {

using Alloc = VoiceAllocator<8>;

// Claims slot i the way an engine does.
void claim(Alloc& a, int i, int note) {
    VoiceSlot& s = a.slots[i];
    s.note = note;
    s.velocity = 100;
    s.active = true;
    s.held = true;
    s.sustained = false;
    // The counter is raised first, so the first claimed slot gets age 1 and age 0 stays with slots
    // never used.
    s.age = ++a.ageCounter;
    a.lastNote = note;
}

struct Recorder {
    // A pointer, so that copies of the recorder write to the same list.
    std::vector<int>* calls;
    void operator()(int i) const { calls->push_back(i); }
};

// Compares the slots only; the pedal, the age counter and the last note are left out.
bool sameSlots(const Alloc& a, const Alloc& b) {
    for (int i = 0; i < 8; ++i) {
        const VoiceSlot& x = a.slots[i];
        const VoiceSlot& y = b.slots[i];
        if (x.note != y.note || x.velocity != y.velocity || x.active != y.active ||
            x.held != y.held || x.sustained != y.sustained || x.age != y.age)
            return false;
    }
    return true;
}

}  // namespace

TEST(VoiceAllocator, StartsEmpty) {
    Alloc a;
    for (const VoiceSlot& s : a.slots) {
        EXPECT_EQ(s.note, -1);
        EXPECT_EQ(s.velocity, 0);
        EXPECT_FALSE(s.active || s.held || s.sustained);
        EXPECT_EQ(s.age, 0u);
    }
    EXPECT_EQ(a.ageCounter, 0u);
    EXPECT_FALSE(a.sustainPedal);
    EXPECT_EQ(a.lastNote, -1);
    EXPECT_EQ(a.findOldest(true), -1);
}

TEST(VoiceAllocator, SameKeyTwiceReleasesOlderSlotFirst) {
    Alloc a;
    // Slot 3 gets age 1 and slot 1 age 2, so picking by index would return the wrong slot.
    claim(a, 3, 60);  // older, higher index
    claim(a, 1, 60);
    EXPECT_EQ(a.noteOff(60), 3);
    EXPECT_FALSE(a.slots[3].held);
    EXPECT_TRUE(a.slots[3].active);
    EXPECT_EQ(a.noteOff(60), 1);
    // Both released now: a further key-up changes nothing.
    const Alloc before = a;
    EXPECT_EQ(a.noteOff(60), -1);
    EXPECT_EQ(a.noteOff(61), -1);
    EXPECT_TRUE(sameSlots(a, before));
}

TEST(VoiceAllocator, PedalKeepsReleasedKeysUntilLifted) {
    Alloc a;
    std::vector<int> calls;
    claim(a, 0, 60);
    claim(a, 1, 62);
    claim(a, 2, 64);
    EXPECT_EQ(a.noteOff(64), 2);  // released before the pedal

    a.setSustain(true, Recorder{&calls});
    EXPECT_TRUE(a.sustainPedal);
    EXPECT_TRUE(calls.empty());
    // With the pedal down, a key-up turns held into sustained and returns -1, as there is nothing
    // to release yet.
    EXPECT_EQ(a.noteOff(62), -1);
    EXPECT_FALSE(a.slots[1].held);
    EXPECT_TRUE(a.slots[1].sustained);
    EXPECT_FALSE(a.slots[2].sustained);

    a.setSustain(false, Recorder{&calls});
    // Only slot 1 is reported: slot 0 is still held, and slot 2 was released before the pedal went
    // down.
    EXPECT_EQ(calls, std::vector<int>{1});
    EXPECT_FALSE(a.slots[1].sustained);
    EXPECT_TRUE(a.slots[1].active);
    EXPECT_TRUE(a.slots[0].held);

    // Nothing sustained: lifting again only stores the pedal.
    calls.clear();
    a.setSustain(true, Recorder{&calls});
    a.setSustain(false, Recorder{&calls});
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(a.sustainPedal);
}

TEST(VoiceAllocator, FindOldest) {
    Alloc a;
    claim(a, 4, 60);
    claim(a, 2, 62);
    claim(a, 6, 64);
    EXPECT_EQ(a.findOldest(false), -1);  // every active slot held
    EXPECT_EQ(a.findOldest(true), 4);

    // A key kept only by the pedal counts as released, however new.
    std::vector<int> calls;
    a.setSustain(true, Recorder{&calls});
    a.noteOff(64);
    // With false, held slots are passed over. Slot 6 is the newest but the only one let go, so it
    // wins until slot 2 joins it.
    EXPECT_EQ(a.findOldest(false), 6);
    a.noteOff(62);
    EXPECT_EQ(a.findOldest(false), 2);
    EXPECT_EQ(a.findOldest(true), 4);
}

TEST(VoiceAllocator, AgesCompareUnsignedAndTiesGoToLowerIndex) {
    struct Case {
        uint32_t ages[3];  // slots 1, 3, 5, all released
        int oldest;
    };
    // Read as signed, 0x80000000 would be negative and seem the oldest. Unsigned, 5 is the
    // smallest in the third case and 0x7FFFFFFF in the last.
    const Case cases[] = {
        {{7, 7, 7}, 1},
        {{9, 7, 7}, 3},
        {{0x80000000u, 5, 0xFFFFFFFFu}, 3},
        {{0x80000000u, 0x90000000u, 0x7FFFFFFFu}, 5},
    };
    for (const Case& c : cases) {
        Alloc a;
        const int idx[3] = {1, 3, 5};
        for (int k = 0; k < 3; ++k) {
            claim(a, idx[k], 60);
            // claim() sets the age from the counter, so the chosen age has to be written after it.
            a.slots[idx[k]].age = c.ages[k];
        }
        EXPECT_EQ(a.findOldest(true), c.oldest);
        // This releases just one of the three slots, which leaves it as the only candidate for the
        // next check.
        EXPECT_EQ(a.noteOff(60), c.oldest);  // same note: the oldest slot comes up
        EXPECT_EQ(a.findOldest(false), c.oldest);
    }
}

TEST(VoiceAllocator, AllNotesOffWithPedalDown) {
    Alloc a;
    std::vector<int> calls;
    claim(a, 0, 60);  // held
    claim(a, 1, 62);  // sustained
    claim(a, 2, 64);  // released before the pedal
    claim(a, 3, 65);  // held across the controller
    EXPECT_EQ(a.noteOff(64), 2);
    a.setSustain(true, Recorder{&calls});
    a.noteOff(62);

    a.allNotesOff(Recorder{&calls});
    // Held and sustained slots are reported in index order. Slot 2 is not reported a second time.
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(a.sustainPedal);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(a.slots[i].active) << i;
        EXPECT_FALSE(a.slots[i].held || a.slots[i].sustained) << i;
    }
    EXPECT_FALSE(a.slots[4].active);

    // The key held across it finds no held slot; a new key is sustained again.
    EXPECT_EQ(a.noteOff(65), -1);
    EXPECT_FALSE(a.slots[3].sustained);
    claim(a, 4, 67);
    EXPECT_EQ(a.noteOff(67), -1);
    EXPECT_TRUE(a.slots[4].sustained);

    calls.clear();
    a.setSustain(false, Recorder{&calls});
    EXPECT_EQ(calls, std::vector<int>{4});
}
