#pragma once
// Slot bookkeeping of an engine's voices: slot i always belongs to voice i.
// The allocator never touches sound; where a voice must go into its release it
// calls the engine's release action with the slot index.
//
// Claiming, freeing and emptying are done by the engine on the fields:
// a free slot is `VoiceSlot{}`, an empty allocator is `VoiceAllocator<N>{}`.
#include <cstdint>

namespace mpc::dsp {

struct VoiceSlot {
    int32_t note = -1;
    int32_t velocity = 0;
    bool active = false;     // taken, until the voice ends or is stolen
    bool held = false;       // key down
    bool sustained = false;  // key came up while the pedal was down
    uint32_t age = 0;        // ageCounter at the claim; smaller is older
};

template <int N>
struct VoiceAllocator {
    VoiceSlot slots[N];
    uint32_t ageCounter = 0;  // wraps; ages compare unsigned
    bool sustainPedal = false;
    int32_t lastNote = -1;

    // The key of `note` came up. Returns the slot to release, or -1 when no
    // held slot plays it or the pedal keeps it.
    int noteOff(int note) {
        int found = -1;
        for (int i = 0; i < N; ++i) {
            const VoiceSlot& s = slots[i];
            if (s.active && s.held && s.note == note &&
                (found < 0 || s.age < slots[found].age))
                found = i;
        }
        if (found < 0) return -1;
        slots[found].held = false;
        if (sustainPedal) {
            slots[found].sustained = true;
            return -1;
        }
        return found;
    }

    // Oldest active slot; with includeHeld false only released (and
    // pedal-kept) slots count. Equal ages go to the lower index.
    int findOldest(bool includeHeld) const {
        int found = -1;
        for (int i = 0; i < N; ++i) {
            const VoiceSlot& s = slots[i];
            if (!s.active || (s.held && !includeHeld)) continue;
            if (found < 0 || s.age < slots[found].age) found = i;
        }
        return found;
    }

    // Releases every held or sustained slot; the slots stay active and the
    // pedal keeps its state.
    template <class Fn>
    void allNotesOff(Fn release) {
        for (int i = 0; i < N; ++i) {
            VoiceSlot& s = slots[i];
            if (s.active && (s.held || s.sustained)) {
                s.held = false;
                s.sustained = false;
                release(i);
            }
        }
    }

    template <class Fn>
    void setSustain(bool down, Fn release) {
        sustainPedal = down;
        if (down) return;
        for (int i = 0; i < N; ++i) {
            VoiceSlot& s = slots[i];
            if (s.active && s.sustained) {
                s.sustained = false;
                release(i);
            }
        }
    }
};

}  // namespace mpc::dsp
