// The instrument's per-block followers (engine, program, preset, macros, pads,
// animation), its MIDI front end, its extra state and the sample reload.
#include <algorithm>
#include <cmath>
#include <memory>

#include "instrument/control_rules.h"
#include "instrument/engine_access.h"
#include "instrument/extra_state.h"
#include "instrument/op_synth.h"
#include "instrument/param_read.h"

namespace {

using namespace param;

// Writes a plain value as a normalised one without telling the host. An index outside the
// parameter list is ignored.
void store(mpc::Plugin& s, int32_t index, float plain) {
    if (index < 0 || index >= s.paramCount()) return;
    s.setNormalised(index, s.params[static_cast<size_t>(index)].toNormalised(plain));
}

void storeAndNotify(mpc::Plugin& s, int32_t index, float plain) {
    store(s, index, plain);
    s.notifyHost(index);
}

// The inverse of kSidebarEngine, found by search; an engine missing from the table maps to
// position 0.
int32_t sidebarPosition(int32_t engine) {
    for (int32_t pos = 0; pos < OPSynth::kEngineCount; ++pos)
        if (OPSynth::kSidebarEngine[pos] == engine) return pos;
    return 0;
}

constexpr int32_t kMonoKeys = 16;

// Closes the gap and keeps the order of the rest: 60, 64, 67 without 64 becomes 60, 67 with a
// count of 2. An absent key changes nothing. The key is passed by value because a caller hands in
// monoStack[0], which the removal itself overwrites.
void removeKey(std::array<int32_t, kMonoKeys>& stack, int32_t& count, int32_t key) {
    count = static_cast<int32_t>(std::remove(stack.begin(), stack.begin() + count, key) - stack.begin());
}

// An event made by the front end: the incoming one with new bytes, on its channel.
mpc::MidiEvent madeEvent(const mpc::MidiEvent& e, uint8_t kind, int32_t note, int32_t velocity) {
    // Copying first keeps the event's other fields. Kind 0x80 with an incoming status of 0x93
    // gives 0x83.
    mpc::MidiEvent m = e;
    m.status = static_cast<uint8_t>(kind | (e.status & 0x0F));
    m.data1 = static_cast<uint8_t>(note);
    m.data2 = static_cast<uint8_t>(velocity);
    return m;
}

int32_t clampedEngine(const OPSynth& s) { return std::clamp(s.currentEngine(), 0, OPSynth::kEngineCount - 1); }

// Each value is atomic on its own, but the eight are not stored as a unit; loadExtraState()
// therefore publishes them with a separate flag.
void setMacroAmounts(OPSynth& s, const OPSynth::MacroQuad& base, const OPSynth::MacroQuad& target) {
    for (size_t i = 0; i < 4; ++i) {
        s.macroBase[i].store(base[i], std::memory_order_relaxed);
        s.macroTarget[i].store(target[i], std::memory_order_relaxed);
    }
}

}  // namespace

// ---- engine, program and preset followers

void OPSynth::syncEnginePos() {
    // Keeps the sidebar position and kEngine in step, whichever of the two moved. A lastSidebarPos
    // of -1 means nothing has been seen since reset, and then the engine decides the position.
    const int32_t posRaw = roundedParam(*this, kEnginePos);
    const int32_t pos = std::clamp(posRaw, 0, kEngineCount - 1);
    const int32_t engine = std::clamp(roundedParam(*this, kEngine), 0, kEngineCount - 1);

    if (lastSidebarPos >= 0 && pos != lastSidebarPos) {
        // The sidebar wins over an engine change in the same block.
        const int32_t e = kSidebarEngine[pos];
        storeAndNotify(*this, kEngine, static_cast<float>(e));
        lastSidebarPos = pos;
        // Remembering the engine just written keeps the next block from reading it as a second
        // change.
        lastSidebarEngine = e;
        return;
    }
    if (lastSidebarPos >= 0 && engine == lastSidebarEngine) return;

    const int32_t q = sidebarPosition(engine);
    // Compared with the unclamped position, so a stored value outside the sidebar is corrected
    // too.
    if (q != posRaw) storeAndNotify(*this, kEnginePos, static_cast<float>(q));
    lastSidebarPos = q;
    lastSidebarEngine = engine;
}

// Notices a program selected outside the preset row and turns its macro values into stored
// amounts. A restored state takes precedence, since it brings amounts of its own.
void OPSynth::followProgramChange() {
    const int32_t p = currentProgram.load(std::memory_order_acquire);

    // The exchange handles a restore once, and its acquire pairs with the release in
    // loadExtraState(), so the amounts written there are visible here.
    if (stateRestored.exchange(false, std::memory_order_acquire)) {
        programRecheck = false;
        seenProgram = p;
        rowProgram = p;  // the restored row stands for the current program
        padsSynced = false;  // the pads follow the restored knobs
        // The restored engine, preset row and buttons count as seen, so that
        // no follower replaces the restored macro amounts.
        macroEngine = clampedEngine(*this);
        lastPresetRow = roundedParam(*this, kPreset);
        lastPrevButton = roundedParam(*this, kPresetPrev);
        lastNextButton = roundedParam(*this, kPresetNext);
        return;
    }
    if (p == seenProgram && !programRecheck) return;

    programRecheck = false;
    const int32_t previous = seenProgram;
    // Recorded before the range test, so an invalid program number is dismissed once instead of in
    // every block.
    seenProgram = p;
    if (p < 0 || p >= static_cast<int32_t>(programs.size())) return;

    // The program has just written its macro values into the knobs: hand them
    // over, unless a knob was moved away before this block.
    const MacroQuad& macros = programMacros[static_cast<size_t>(p)];
    bool knobsShowProgram = true;
    bool anyMacro = false;
    for (int32_t i = 0; i < 4; ++i) {
        const float m = macros[static_cast<size_t>(i)];
        // The small tolerance absorbs rounding from the normalised form. A single knob further off
        // means it was moved, and then the amounts stay as they are.
        knobsShowProgram = knobsShowProgram && std::fabs(get(kMcTexture + i) - m) <= 0.01f;
        anyMacro = anyMacro || m > 0.0f;
    }
    // Handing over leaves the knobs at zero, which looks just like a program whose macros are all
    // zero. When the same program is rechecked, that case is skipped, or the stored amounts would
    // be overwritten.
    if (knobsShowProgram && (p != previous || anyMacro)) factoryPresetLoaded();
}

// Turns button clicks into a row change, then loads the program of a row that differs from the
// last one seen.
void OPSynth::followPreset() {
    const int32_t prev = roundedParam(*this, kPresetPrev);
    const int32_t next = roundedParam(*this, kPresetNext);
    // Each click flips a button's value; backward wins when both changed.
    int32_t step = 0;
    // After a reset the buttons' values are unknown (-1), so the first block records them without
    // stepping.
    if (lastPrevButton >= 0) {
        if (prev != lastPrevButton)
            step = -1;
        else if (next != lastNextButton)
            step = 1;
    }
    lastPrevButton = prev;
    lastNextButton = next;

    const int32_t e = clampedEngine(*this);
    const int32_t n = engineProgramCount[static_cast<size_t>(e)];
    const int32_t rows = std::min(n, kPresetRows);
    if (step != 0 && n > 0)
        store(*this, kPreset, static_cast<float>(stepPresetRow(roundedParam(*this, kPreset), rows, step > 0)));

    int32_t row = roundedParam(*this, kPreset);
    if (row == lastPresetRow) return;
    // A row past the engine's list falls back to the last one: with 5 programs, row 9 becomes 5.
    // If 5 was already loaded, nothing is loaded again.
    if (row > rows) {
        store(*this, kPreset, static_cast<float>(rows));
        row = rows;
        if (row == lastPresetRow) return;
    }
    lastPresetRow = row;
    if (row <= 0) return;  // "-": no program

    // Row 1 is the engine's first program: with a first program of 40, row 3 loads 42.
    const int32_t p = engineFirstProgram[static_cast<size_t>(e)] + row - 1;
    applyProgram(p);
    // Marks the program as handled, so followProgramChange() does not process it again in the next
    // block.
    seenProgram = p;
    programRecheck = false;
    factoryPresetLoaded();
}

// Called from reset(). The -1 values make the followers record what they find instead of reacting
// to it, and the row is matched to the current program.
void OPSynth::syncPresetRow() {
    lastPrevButton = -1;
    lastNextButton = -1;
    lastSidebarPos = -1;
    lastPanic = -1;
    padsSynced = false;
    lastPresetRow = roundedParam(*this, kPreset);

    const int32_t p = currentProgram.load(std::memory_order_acquire);
    // A restored state, not yet seen by a block, brings its own row.
    if (stateRestored.load(std::memory_order_acquire)) rowProgram = p;
    // The row is rewritten just when the program has changed since the row was last matched, so a
    // reset alone leaves the shown row in place.
    if (p >= 0 && p != rowProgram && p < static_cast<int32_t>(programs.size())) {
        rowProgram = p;
        const int32_t r = programRow[static_cast<size_t>(p)];
        // programRow counts from 0 and the parameter from 1, as 0 stands for no program. A program
        // beyond the available rows shows 0.
        store(*this, kPreset, r < kPresetRows ? static_cast<float>(r + 1) : 0.0f);
        // Read back so that followPreset() does not take the new row for a selection and load the
        // program again.
        lastPresetRow = roundedParam(*this, kPreset);
    }
}

// Moves the knob values into the stored base amounts, 80 percent becoming 0.8, and then zeroes the
// knobs. The order is essential: zeroing first would lose the program's values.
void OPSynth::factoryPresetLoaded() {
    MacroQuad base{};
    for (int32_t i = 0; i < 4; ++i)
        base[static_cast<size_t>(i)] = std::clamp(get(kMcTexture + i) * 0.01f, 0.0f, 1.0f);
    const int32_t p = currentProgram.load(std::memory_order_acquire);
    // Without a target entry for the program, each target is 1.
    const bool listed = p >= 0 && p < static_cast<int32_t>(programMacroTargets.size());
    setMacroAmounts(*this, base, listed ? programMacroTargets[static_cast<size_t>(p)] : MacroQuad{1, 1, 1, 1});
    // The sound keeps the program's amounts while the knobs start from rest.
    zeroMacroKnobs();
}

// ---- macros, pads and animation

void OPSynth::zeroMacroKnobs() {
    for (int32_t i = 0; i < 4; ++i) {
        const size_t m = static_cast<size_t>(i);
        storeAndNotify(*this, kMcTexture + i, 0.0f);
        storeAndNotify(*this, kPadXTexture + i, 0.0f);
        storeAndNotify(*this, kPadYTexture + i, 50.0f);
        // The remembered values are read back rather than assumed. If a parameter rounds what it
        // stores, a constant could differ from it and look like a movement in the next block.
        lastPadX[m] = get(kPadXTexture + i);
        lastPadY[m] = get(kPadYTexture + i);
        lastKnob[m] = get(kMcTexture + i);
        // The host hears of an animation value just when there is something to clear.
        if (animStep[m] != 0 || get(kAnimTexture + i) != 0.0f) storeAndNotify(*this, kAnimTexture + i, 0.0f);
        animStep[m] = 0;
        animOn[m] = false;
    }
    padsSynced = true;
    // Counts the present engine as seen, so followEngineMacros() does not clear the amounts just
    // set for a program.
    macroEngine = clampedEngine(*this);
}

// Handles an engine change that no program brought: the old sound's amounts give way to base 0 and
// target 1, and the preset row goes to 0.
void OPSynth::followEngineMacros() {
    const int32_t e = clampedEngine(*this);
    if (e == macroEngine) return;
    setMacroAmounts(*this, {0, 0, 0, 0}, {1, 1, 1, 1});
    zeroMacroKnobs();
    macroEngine = e;
    if (roundedParam(*this, kPreset) != 0) storeAndNotify(*this, kPreset, 0.0f);
    // Matches the row just cleared, so followPreset() has nothing to do.
    lastPresetRow = 0;
}

// Keeps each pad and its knob in agreement by comparing both with the values of the last block,
// which tells which of them moved.
void OPSynth::syncLogoPads() {
    const bool flipped = isOnParam(*this, kStPadyflip);  // "Down"
    for (int32_t i = 0; i < 4; ++i) {
        const size_t m = static_cast<size_t>(i);
        const int32_t padX = kPadXTexture + i, padY = kPadYTexture + i, knob = kMcTexture + i;
        const float x = get(padX), y = get(padY), k = get(knob);

        if (!padsSynced) {
            // On the first pass the knob is taken as right. The pad moves just if it stands more
            // than half a percent away, so rounding alone does not shift it.
            if (std::fabs(padKnobValue(x, y, flipped) - k) > 0.5f) {
                storeAndNotify(*this, padX, k);
                storeAndNotify(*this, padY, 50.0f);
            }
            lastPadX[m] = get(padX);
            lastPadY[m] = get(padY);
            lastKnob[m] = k;
        } else if (x != lastPadX[m] || y != lastPadY[m]) {
            // The pad wins, also over a knob moved in the same block.
            padIdle = 0.0f;
            padActivity = 0.9f;
            store(*this, knob, padKnobValue(x, y, flipped));
            lastPadX[m] = x;
            lastPadY[m] = y;
            lastKnob[m] = get(knob);
        } else if (k != lastKnob[m]) {
            if (x != k) storeAndNotify(*this, padX, k);
            if (y != 50.0f) storeAndNotify(*this, padY, 50.0f);
            // A knob at 33.4 may leave the pad at 33. Remembering 33.4 would make the next block
            // see a pad movement and pull the knob to the pad.
            lastPadX[m] = get(padX);  // whole percent
            lastPadY[m] = get(padY);
            lastKnob[m] = k;
        }
    }
    padsSynced = true;
}

// Steps the animation values of the two strongest knobs through four phases while pads or notes
// are active. The time comes from the block length, so the speed does not depend on the block size
// as long as blocks stay below 0.1 s.
void OPSynth::animateMacros(float seconds) {
    // A held key renews the time in each block; after the last release it runs out within 0.35 s.
    const float notes = keysDown > 0 ? 0.35f : noteActivity;
    const float padLeft = padActivity - seconds;
    padActivity = std::max(padLeft, 0.0f);
    const float noteLeft = std::max(notes - seconds, 0.0f);
    noteActivity = noteLeft;
    padIdle += seconds;
    animTimer += seconds;
    if (animTimer >= 0.1f) {
        // One phase step per block at most, and the excess time is dropped.
        animTimer = 0.0f;
        animPhase = (animPhase + 1) % 4;
    }
    // While a pad moves, and for 0.3 s after, the values stay where they are.
    if (padIdle < 0.3f) return;

    const bool quiet = padLeft <= 0.0f && noteLeft <= 0.0f;
    float knob[4];
    for (int32_t i = 0; i < 4; ++i) knob[i] = get(kMcTexture + i);
    for (int32_t i = 0; i < 4; ++i) {
        // Rank 0 is the strongest knob; ties go to the lower index.
        int32_t rank = 0;
        // Knobs at 80, 50, 80, 20 get the ranks 0, 2, 1, 3, so the first and third are animated.
        for (int32_t j = 0; j < 4; ++j) rank += (knob[j] > knob[i] || (j < i && knob[j] == knob[i])) ? 1 : 0;
        // 0 is off and 1 to 4 are the running steps: phase 2 gives step 3, stored as 75.
        const int32_t h = (knob[i] < 1.0f || quiet || rank > 1) ? 0 : animPhase + 1;
        const size_t m = static_cast<size_t>(i);
        if (h == animStep[m]) continue;
        // animOn marks a value this code switched on. One set elsewhere is not cleared just
        // because the animation is at rest.
        if (h != 0 || animOn[m]) {
            animStep[m] = h;
            animOn[m] = h != 0;
            storeAndNotify(*this, kAnimTexture + i, static_cast<float>(h * 25));
        } else {
            animStep[m] = 0;  // not switched on here: left where it is
        }
    }
}

// ---- MIDI front end

void OPSynth::handleMidi(const mpc::MidiEvent& e) {
    // In mono mode the newest held key sounds, and releasing it returns to the one before. In poly
    // mode events pass through, apart from the bookkeeping for held keys.
    const int32_t kind = e.status & 0xF0;
    if (e.length >= 3 && isOnParam(*this, kStMonomode)) {
        const int32_t k = e.data1 & 0x7F;
        if (kind == 0x90 && e.data2 > 0) {
            // Removing the key first moves a repeated key to the top without a duplicate. When the
            // stack is full, the oldest key makes room.
            removeKey(monoStack, monoCount, k);
            if (monoCount >= kMonoKeys) removeKey(monoStack, monoCount, monoStack[0]);
            monoStack[static_cast<size_t>(monoCount++)] = k;
            monoVelocity[static_cast<size_t>(k)] = e.data2;
            // The sounding note ends before the new one starts, so the engine does not hold two at
            // once.
            if (monoNote >= 0 && monoNote != k) handleMidiCore(madeEvent(e, 0x80, monoNote, 0));
            monoNote = k;
            handleMidiCore(e);
            return;
        }
        // A note-on with velocity 0 counts as a note-off, as MIDI defines it.
        if (kind == 0x80 || kind == 0x90) {
            removeKey(monoStack, monoCount, k);
            if (k != monoNote) {
                // Held but silent; a key still sounding from poly mode gets its note-off.
                const size_t key = static_cast<size_t>(k);
                if (keyDown[key] && noteMap[key] >= 0) handleMidiCore(e);
                return;
            }
            handleMidiCore(e);
            monoNote = -1;
            // With 60 and 64 held, releasing 64 strikes 60 again at the velocity it was first
            // played with.
            if (monoCount > 0) {
                const int32_t n = monoStack[static_cast<size_t>(monoCount - 1)];
                const int32_t v = monoVelocity[static_cast<size_t>(n)];
                monoNote = n;
                handleMidiCore(madeEvent(e, v > 0 ? 0x90 : 0x80, n, v));
            }
            return;
        }
    }
    // A key released in poly mode is no longer held: mono mode must not strike it again.
    if (e.length >= 3 && (kind == 0x80 || (kind == 0x90 && e.data2 == 0)))
        removeKey(monoStack, monoCount, e.data1 & 0x7F);
    // Controllers 120 and 123 silence all sound or notes. The held keys are forgotten as well, or
    // a later release in mono mode could bring one back; the message still reaches the engine.
    if (kind == 0xB0 && (e.data1 == 120 || e.data1 == 123)) {
        clearHeldKeys();
    }
    handleMidiCore(e);
}

// The last step before the engine: counts held keys, transposes notes and shapes velocity. It
// works on a copy, and its tables are indexed by the key as played, not by the transposed note.
void OPSynth::handleMidiCore(const mpc::MidiEvent& e) {
    mpc::MidiEvent c = e;
    const int32_t kind = e.status & 0xF0;
    const size_t k = static_cast<size_t>(e.data1 & 0x7F);
    if (e.length >= 3 && kind == 0x90 && e.data2 > 0) {
        noteActivity = 0.35f;
        // A repeated note-on without a release is counted once, so keysDown returns to 0 when the
        // key comes up.
        if (!keyDown[k]) {
            keyDown[k] = 1;
            ++keysDown;
        }
        // Clamped to the MIDI range: key 120 with a transposition of 12 plays 127.
        const int32_t note = std::clamp(static_cast<int32_t>(k) + roundedParam(*this, kStTranspose), 0, 127);
        noteMap[k] = note;
        c.data1 = static_cast<uint8_t>(note);
        c.data2 = static_cast<uint8_t>(shapeVelocity(e.data2, roundedParam(*this, kStVelcurve)));
    } else if (e.length >= 3 && (kind == 0x80 || kind == 0x90)) {
        // The note-off ends the note this key started, whatever the transposition is now.
        c.data1 = static_cast<uint8_t>(noteMap[k] >= 0 ? noteMap[k] : static_cast<int32_t>(k));
        noteMap[k] = -1;
        if (keyDown[k]) {
            keyDown[k] = 0;
            --keysDown;
        }
    }

    withEngine(*this, activeEngine, [&c](auto& engine) { engine.handleMidi(c); });
}

// ---- extra state and sample reload

void OPSynth::saveExtraState(std::vector<uint8_t>& out) {
    ExtraStateBlock b;
    for (size_t i = 0; i < 4; ++i) {
        b.base[i] = macroBase[i].load(std::memory_order_relaxed);
        b.target[i] = macroTarget[i].load(std::memory_order_relaxed);
    }
    b.appendTo(out);
}

// The amounts are stored before the flag is raised with release order, so a block that sees the
// flag also sees the amounts.
void OPSynth::loadExtraState(const uint8_t* data, size_t size) {
    const ExtraStateBlock b = ExtraStateBlock::read(data, size);
    setMacroAmounts(*this, b.base, b.target);
    stateRestored.store(true, std::memory_order_release);
}

// Loads a complete new bank before the sampler is given its address. sampleBanks owns every bank,
// while the engine holds a bare pointer.
void OPSynth::reloadSamples() {
    auto bank = std::make_unique<opengine::SampleBank>();
    bank->load(mpc::contentPath("Samples"));
    samplerEngine.bank.store(bank.get(), std::memory_order_release);
    sampleBanks.push_back(std::move(bank));

    // The newest six stay; an older bank goes once no voice plays from it.
    constexpr size_t kKept = 6;
    // With 8 banks the 2 oldest may go. One still in use stays in the list and is tried again at
    // the next reload.
    const size_t retired = sampleBanks.size() > kKept ? sampleBanks.size() - kKept : 0;
    const auto end = sampleBanks.begin() + static_cast<std::ptrdiff_t>(retired);
    sampleBanks.erase(std::remove_if(sampleBanks.begin(), end,
                                     [this](const std::unique_ptr<opengine::SampleBank>& b) {
                                         return !samplerEngine.usesBank(b.get());
                                     }),
                      end);
}

// Lists the newest bank, so at least one bank must have been added before the call.
std::vector<std::string> OPSynth::sampleNames() const {
    std::vector<std::string> names;
    const opengine::SampleBank& bank = *sampleBanks.back();
    for (int32_t i = 0; i < bank.count; ++i) names.push_back(bank.name(i));
    return names;
}
