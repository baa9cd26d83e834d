#pragma once
// Rendering and listening helpers for engine tests.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mpc/midi_event.h"

namespace enginetest {

inline constexpr double kRate = 44100.0;

inline mpc::MidiEvent midi(int status, int data1, int data2) {
    mpc::MidiEvent e;
    e.status = static_cast<uint8_t>(status);
    e.data1 = static_cast<uint8_t>(data1);
    e.data2 = static_cast<uint8_t>(data2);
    return e;
}
inline mpc::MidiEvent noteOn(int note, int velocity = 127) { return midi(0x90, note, velocity); }
inline mpc::MidiEvent noteOff(int note) { return midi(0x80, note, 0); }
inline mpc::MidiEvent control(int controller, int value) { return midi(0xB0, controller, value); }
// value 0..16383, 8192 at centre.
inline mpc::MidiEvent pitchBend(int value) { return midi(0xE0, value & 0x7F, (value >> 7) & 0x7F); }

// An engine prepared at kRate with its settings, as the instrument leaves it.
template <class Engine, class Params>
Engine prepared(const Params& params) {
    Engine e;
    e.prepare(kRate);
    e.setParams(params);
    return e;
}

// Renders `frames` samples in 64-frame blocks, as the instrument does.
template <class Engine>
std::vector<float> render(Engine& engine, int frames) {
    std::vector<float> out(static_cast<size_t>(frames), 0.0f);
    for (int pos = 0; pos < frames; pos += 64) {
        const int n = frames - pos < 64 ? frames - pos : 64;
        engine.render(out.data() + pos, n);
    }
    return out;
}

// With the voice limit at 1: plays `note`, holds it, then lets it ring in its
// release, so that the next note-on takes over voice 0 while it sounds.
template <class Engine>
void releaseWithOneVoice(Engine& e, int note, int heldFrames, int releasedFrames) {
    e.maxVoices = 1;
    e.handleMidi(noteOn(note));
    render(e, heldFrames);
    e.handleMidi(noteOff(note));
    render(e, releasedFrames);
}

template <class Engine>
int activeSlots(const Engine& engine) {
    int n = 0;
    for (const auto& s : engine.allocator.slots) n += s.active ? 1 : 0;
    return n;
}

// True when every voice's envelope has these times and sustain level.
template <class Engine>
bool envelopesAre(const Engine& e, float attackMs, float decayMs, float sustain, float releaseMs) {
    for (const auto& v : e.voices)
        if (v.env.attackMs != attackMs || v.env.decayMs != decayMs || v.env.sustain != sustain ||
            v.env.releaseMs != releaseMs)
            return false;
    return true;
}

inline double rms(const std::vector<float>& x, size_t begin, size_t end) {
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) sum += double(x[i]) * x[i];
    return end > begin ? std::sqrt(sum / double(end - begin)) : 0.0;
}

inline float peak(const std::vector<float>& x, size_t begin, size_t end) {
    float p = 0.0f;
    for (size_t i = begin; i < end; ++i) p = std::fmax(p, std::fabs(x[i]));
    return p;
}

// Period in samples of the strongest repetition between minLag and maxLag,
// from the normalised autocorrelation of x[begin, begin + window).
inline double estimatePeriod(const std::vector<float>& x, size_t begin, size_t window, int minLag,
                             int maxLag) {
    auto corr = [&](int lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = begin; i < begin + window; ++i) {
            const double a = x[i], b = x[i + size_t(lag)];
            xy += a * b;
            xx += a * a;
            yy += b * b;
        }
        return xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
    };
    int best = minLag;
    double bestValue = -2.0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        const double c = corr(lag);
        if (c > bestValue) {
            bestValue = c;
            best = lag;
        }
    }
    // Parabola through the peak and its neighbours.
    const double l = corr(best - 1), c = bestValue, r = corr(best + 1);
    const double denom = l - 2.0 * c + r;
    return best + (denom != 0.0 ? 0.5 * (l - r) / denom : 0.0);
}

// What a listener hears of one note at full velocity: held for 8192 samples,
// then released for `releaseFrames`.
struct HeardNote {
    double hz = 0.0;        // pitch of the held part, after its first 2048 samples
    double heldRms = 0.0;
    float tailPeak = 0.0f;  // loudest sample of the release's second half
    int slotsAfter = 0;     // active slots at the end
};

template <class Engine>
HeardNote playAndRelease(Engine& e, int note, int releaseFrames) {
    e.handleMidi(noteOn(note));
    const std::vector<float> held = render(e, 8192);
    e.handleMidi(noteOff(note));
    const std::vector<float> tail = render(e, releaseFrames);
    const double lag = kRate / (440.0 * std::exp2((note - 69) / 12.0));
    HeardNote h;
    h.hz = kRate / estimatePeriod(held, 2048, 4096, int(lag * 0.55), int(lag * 1.6));
    h.heldRms = rms(held, 2048, 8192);
    h.tailPeak = peak(tail, tail.size() / 2, tail.size());
    h.slotsAfter = activeSlots(e);
    return h;
}

}  // namespace enginetest
