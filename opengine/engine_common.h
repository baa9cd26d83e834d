#pragma once
// Voice handling shared by the engines: MIDI dispatch, slot choice, stealing,
// the voice limit, pedal, all-notes-off, pitch bend, glide and the voice end.
// Engines have no base class; each passes itself to these templates.
//
// An engine declares, public:
//   int maxVoices = 8;
//   Voice voices[8];                       // voice i belongs to slot i
//   mpc::dsp::VoiceAllocator<8> allocator;
//   float bendAmount = 0, bendRange = 2, bendRatio = 1;
// glide engines also glideTime = 0, lastPitch = -1, glideCoef = 1 and
// sampleRate (floats), and each Voice has note, currentPitch, velocityGain.
//
// It provides the hooks:
//   void noteOn(int note, int velocity);  // velocity 1..127
//   void releaseVoice(int i);             // the release action
//   void releaseOnKeyUp(int i);           // optional, for key-up and pedal-up;
//                                         // without it releaseVoice is used
//
// and calls:
//   handleMidi(e)  -> dispatchMidi(*this, e)
//   releaseAll()   -> releaseAllVoices(*this)
//   noteOn(n, v)   -> i = startNote(*this, n, v, velSens) (glide engines), or
//                     i = claimVoice(*this, n, v) and velocityGain(v, velSens);
//                     then its own start: clear state if idle, stage attack,
//                     controlCountdown = 0
//   render         -> if frames < 1 return; updateGlide(*this, frames); per
//                     sounding voice f = glideFrequency(*this, v); per sample
//                     controlDue(v.controlCountdown); at the voice's end its
//                     stage idle, then endVoice(*this, i)
//   reset          -> allocator = {};  (a single slot is freed with slots[i] = {})
//   Pluck tunes from the slot's note with noteFrequency(note, bendRatio).
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "mpc/dsp/dsp_helpers.h"
#include "mpc/dsp/voice_allocator.h"
#include "mpc/midi_event.h"

namespace opengine {

// Makes room for a note-on: while `limit` or more slots are active, releases
// and frees the oldest released slot (pedal-kept counts), else the oldest held.
template <class Allocator, class Release>
void limitVoices(Allocator& allocator, int limit, Release release) {
    for (int pass = 0; pass < 16; ++pass) {
        int count = 0;
        for (const auto& s : allocator.slots) count += s.active ? 1 : 0;
        if (count < limit) return;
        int victim = allocator.findOldest(false);
        if (victim < 0) victim = allocator.findOldest(true);
        if (victim < 0) return;
        release(victim);
        allocator.slots[victim] = {};
    }
}

// Note-on steps shared by every engine: limit, choose and claim a slot.
// Returns the slot, which is also the voice to start.
template <class Engine>
int claimVoice(Engine& e, int note, int velocity) {
    auto& a = e.allocator;
    limitVoices(a, e.maxVoices, [&e](int i) { e.releaseVoice(i); });
    constexpr int n = static_cast<int>(std::extent_v<decltype(a.slots)>);
    int i = 0;
    while (i < n && a.slots[i].active) ++i;
    if (i == n) {
        i = a.findOldest(false);
        if (i < 0) i = a.findOldest(true);
        if (i < 0) i = 0;
    }
    auto& s = a.slots[i];
    s.note = note;
    s.velocity = velocity;
    s.active = true;
    s.held = true;
    s.sustained = false;
    s.age = ++a.ageCounter;
    a.lastNote = note;
    return i;
}

// velSens 1 gives v/127, 0 gives 1 for every velocity.
inline float velocityGain(int velocity, float velSens) {
    return (static_cast<float>(velocity) / 127.0f - 1.0f) * velSens + 1.0f;
}

// Glide engines: claims a voice, sets its note, glide start and velocity gain.
// Returns the voice index.
template <class Engine>
int startNote(Engine& e, int note, int velocity, float velSens) {
    const int i = claimVoice(e, note, velocity);
    auto& v = e.voices[i];
    v.note = note;
    v.currentPitch = (e.glideTime > 0.0f && e.lastPitch >= 0.0f) ? e.lastPitch
                                                                  : static_cast<float>(note);
    e.lastPitch = static_cast<float>(note);  // followed even with glide off
    v.velocityGain = velocityGain(velocity, velSens);
    return i;
}

// The voice has finished: frees its slot and its note. The caller sets the
// voice's stage to idle.
template <class Engine>
void endVoice(Engine& e, int i) {
    e.allocator.slots[i] = {};
    e.voices[i].note = -1;
}

inline float noteFrequency(float pitch, float bendRatio) {
    return 440.0f * std::exp2((pitch - 69.0f) / 12.0f) * bendRatio;
}

// Once per render call: the share of the remaining pitch distance this call
// covers, so that split blocks add up to the same time constant.
template <class Engine>
void updateGlide(Engine& e, int frames) {
    e.glideCoef = e.glideTime > 0.0f
                      ? 1.0f - std::exp(-static_cast<float>(frames) / (e.glideTime * e.sampleRate))
                      : 1.0f;
}

// Moves a sounding voice's pitch toward its note; returns its frequency.
template <class Engine, class Voice>
float glideFrequency(const Engine& e, Voice& v) {
    const float target = static_cast<float>(v.note);
    if (v.currentPitch < 0.0f) v.currentPitch = target;
    v.currentPitch += (target - v.currentPitch) * e.glideCoef;
    return noteFrequency(v.currentPitch, e.bendRatio);
}

inline float bendFactor(float bendAmount, float bendRange) {
    return std::exp2(bendAmount * bendRange / 12.0f);
}

// lsb, msb: the two 7-bit data bytes of a pitch-bend message.
template <class Engine>
void setPitchBend(Engine& e, int lsb, int msb) {
    e.bendAmount = static_cast<float>(((msb << 7) | lsb) - 8192) / 8192.0f;
    e.bendRatio = bendFactor(e.bendAmount, e.bendRange);
}

// A new range also applies to a wheel that is already bent.
template <class Engine>
void setBendRange(Engine& e, float semitones) {
    e.bendRange = semitones;
    e.bendRatio = bendFactor(e.bendAmount, semitones);
}

// Per sample: true when the voice's control values are due (first sample of a
// note, then every kControlInterval samples).
inline bool controlDue(int32_t& countdown) {
    if (countdown-- > 1) return false;
    countdown = mpc::dsp::kControlInterval;
    return true;
}

// Block rendering: a voice renders at most this many samples at a time into
// scratch buffers on the stack.
inline constexpr int kRenderChunk = 64;

// The oscillators First, More... of voices ids[0..count) with their buffers,
// in the order the oscillators' block forms take them: every First (into
// y[voice]), then every oscillator of the next member (into that member's
// scratch rows, more[j]), and so on.
template <auto First, auto... More, class Voices, class Osc, class... Scratch>
void gatherOscillators(Voices& voices, const int* ids, int count, float (*y)[kRenderChunk], Osc** oscs, float** bufs,
                       Scratch... more) {
    static_assert(sizeof...(More) == sizeof...(Scratch), "one scratch array per further oscillator");
    for (int j = 0; j < count; ++j) {
        auto& v = voices[ids[j]];
        oscs[j] = &(v.*First);
        bufs[j] = y[ids[j]];
        int at = j;
        ((at += count, oscs[at] = &(v.*More), bufs[at] = more[j]), ...);
    }
}

// Block form of controlDue: the next run of samples, at most `remaining`,
// whose control values are due at its first sample (`due`) or not at all.
// Leaves the countdown as that many calls of controlDue would.
inline int controlRun(int32_t& countdown, int remaining, bool& due) {
    due = countdown <= 1;
    const int32_t base = due ? mpc::dsp::kControlInterval + 1 : countdown;
    const int len = base - 1 < remaining ? static_cast<int>(base - 1) : remaining;
    countdown = base - len;
    return len;
}

// Block form of the envelope's per-sample step: the levels of up to n
// samples into level. Returns how many samples sound; fewer than n when the
// envelope ends (its stage idle), on the sample that gets no level.
template <class Envelope>
int envelopeLevels(Envelope& env, float* level, int n) {
    int i = 0;
    if (n > 0 && env.stage == Envelope::Stage::Sustain) {
        // Each step sets the level to the sustain and stays.
        env.value = env.sustain;
        for (; i < n; ++i) level[i] = env.sustain;
        return n;
    }
    if (env.stage == Envelope::Stage::Decay) {
        // The decay step until it reaches the sustain; a level that the step
        // leaves as it is (rounding can hold it just above the sustain) stays.
        float value = env.value;
        for (; i < n; ++i) {
            const float next = value * env.decayCoef + env.decayBase;
            if (next <= env.sustain) break;  // process() takes this sample
            level[i] = next;
            if (next == value) {
                for (++i; i < n; ++i) level[i] = next;
                break;
            }
            value = next;
        }
        env.value = value;
    }
    for (; i < n; ++i) {
        const float l = env.process();
        if (env.stage == Envelope::Stage::Idle) return i;
        level[i] = l;
    }
    return n;
}

// Block rendering of an engine whose voices each have an envelope `env`
// (its stage is the voice's stage), after the render call's once-per-call
// steps. Per chunk of kRenderChunk samples: the levels of every sounding
// voice; then the voices that sound through the chunk together, with the
// engine's
//   renderVoices(ids, count, m, level, y)
// writing voice ids[j]'s m samples to y[ids[j]] from its levels
// level[ids[j]]; then each voice that ends in the chunk alone, up to its end.
// Their samples are added to out in voice order, as voice after voice would;
// an ended voice gets ended(i) (its own clean-up) and endVoice.
template <class Engine, class Ended>
void renderChunks(Engine& e, float* out, int frames,
                  void (Engine::*renderVoices)(const int*, int, int, const float (*)[kRenderChunk],
                                               float (*)[kRenderChunk]),
                  Ended&& ended) {
    constexpr int kVoices = static_cast<int>(std::extent_v<decltype(e.voices)>);
    using Stage = decltype(e.voices[0].env.stage);
    for (int start = 0; start < frames; start += kRenderChunk) {
        const int n = frames - start < kRenderChunk ? frames - start : kRenderChunk;
        float level[kVoices][kRenderChunk], y[kVoices][kRenderChunk];
        int live[kVoices], full[kVoices];
        int fullCount = 0, sounding = 0;
        for (int vi = 0; vi < kVoices; ++vi) {
            auto& env = e.voices[vi].env;
            live[vi] = -1;  // silent
            if (env.stage == Stage::Idle) continue;
            ++sounding;
            live[vi] = envelopeLevels(env, level[vi], n);
            if (live[vi] == n) full[fullCount++] = vi;
        }
        if (sounding == 0) return;
        if (fullCount > 0) (e.*renderVoices)(full, fullCount, n, level, y);
        for (int vi = 0; vi < kVoices; ++vi)
            if (live[vi] > 0 && live[vi] < n) (e.*renderVoices)(&vi, 1, live[vi], level, y);
        float* o = out + start;
        for (int vi = 0; vi < kVoices; ++vi) {
            for (int s = 0; s < live[vi]; ++s) o[s] += y[vi][s];
            if (live[vi] >= 0 && live[vi] < n) {
                ended(vi);
                endVoice(e, vi);
            }
        }
    }
}

namespace detail {
template <class Engine>
void releaseOnKeyUp(Engine& e, int i) {
    if constexpr (requires { e.releaseOnKeyUp(i); })
        e.releaseOnKeyUp(i);
    else
        e.releaseVoice(i);
}
}  // namespace detail

// Controllers 120 and 123 and releaseAll(): held and sustained voices go into
// their release; the pedal stays as it is. Engines whose voices may play on
// after key-up (the key-up hook) release those too.
template <class Engine>
void releaseAllVoices(Engine& e) {
    if constexpr (requires { e.releaseOnKeyUp(0); }) {
        for (int i = 0; i < static_cast<int>(std::extent_v<decltype(e.allocator.slots)>); ++i) {
            const auto& s = e.allocator.slots[i];
            if (s.active && !s.held && !s.sustained) e.releaseVoice(i);
        }
    }
    e.allocator.allNotesOff([&e](int i) { e.releaseVoice(i); });
}

template <class Engine>
void releaseNote(Engine& e, int note) {
    const int i = e.allocator.noteOff(note);
    if (i >= 0) detail::releaseOnKeyUp(e, i);
}

template <class Engine>
void setSustainPedal(Engine& e, bool down) {
    e.allocator.setSustain(down, [&e](int i) { detail::releaseOnKeyUp(e, i); });
}

// One MIDI event; the channel is ignored.
template <class Engine>
void dispatchMidi(Engine& e, const mpc::MidiEvent& ev) {
    // Data bytes are 7-bit: a stray top bit from outside is dropped.
    const int d1 = ev.data1 & 0x7F;
    const int d2 = ev.data2 & 0x7F;
    switch (ev.status >> 4) {
        case 0x9:
            if (d2 > 0) {
                e.noteOn(d1, d2);
                break;
            }
            [[fallthrough]];
        case 0x8:
            releaseNote(e, d1);
            break;
        case 0xB:
            if (d1 == 64)
                setSustainPedal(e, d2 >= 64);
            else if (d1 == 120 || d1 == 123)
                releaseAllVoices(e);
            break;
        case 0xE:
            setPitchBend(e, d1, d2);
            break;
        default:
            break;
    }
}

}  // namespace opengine
