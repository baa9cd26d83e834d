/*
 * Synthesizes plucked strings by circulating a noise burst through a delay line, a low-pass filter
 * and a gain just below one. PluckVoice::noteOn writes the burst, and render reads one delay back,
 * filters, scales and writes the result in again until the level has died away. PluckEngine
 * assigns notes to strings, retunes the sounding ones on each render call and frees the slot of a
 * string that has died. prepare must come first, because it allocates the delay lines and the
 * scratch area that all strings share.
 */
#include "opengine/pluck_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kLowestFreq = 20.0f;
constexpr float kDeathLevel = 0.00001f;
constexpr float kBurstRms = 0.275f;
}  // namespace

void PluckVoice::prepare(float rate, uint32_t noiseSeed) {
    const int n = static_cast<int>(rate / kLowestFreq);
    // The size is a power of two so that a mask can wrap the index. Interpolation reads one sample
    // beyond the largest delay, n + 4, so n + 6 cells are needed. At 44100 Hz, n is 2205 and the
    // size becomes 4096.
    int size = 16;
    while (size < n + 6) size *= 2;
    sampleRate = rate;
    maxDelay = readLimit = n + 4;
    buffer.assign(static_cast<size_t>(size), 0.0f);
    mask = size - 1;
    seed = noiseSeed;
    clear();
}

void PluckVoice::clear() {
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    loopState = peak = lastOut = carry = 0.0f;
    active = releasing = false;
}

void PluckVoice::setPitch(float freq, const PluckParams& params) {
    const float f = std::min(std::max(freq, kLowestFreq), 0.45f * sampleRate);
    const float w = kTwoPi * f / sampleRate;
    // This comes first because the delay and both gains below are corrected for this filter. At
    // 220 Hz, brightness 0.6 and 44100 Hz the coefficient is about 0.304.
    loopCoef = 1.0f - std::exp(-kTwoPi * 1.5f * f * std::pow(30.0f, params.brightness) / sampleRate);
    loopCoef = std::clamp(loopCoef, 0.001f, 1.0f);

    // Shorten the line by the loop filter's phase delay at f, so the loop is one period.
    const float a = 1.0f - loopCoef;
    const float re = 1.0f - a * std::cos(w);
    const float im = a * std::sin(w);
    // For that same note the period is 200.45 samples and the filter delays by about 2.29, which
    // leaves a line of about 198.17.
    delay = std::max(sampleRate / f - std::atan2(im, re) / w, 2.0f);
    if (delay > static_cast<float>(maxDelay - 1)) delay = static_cast<float>(maxDelay - 1);

    // Lose 60 dB per T60, making up for what the filter takes at the fundamental.
    const float mag = loopCoef / std::sqrt(re * re + im * im);
    const float period = 1.0f / f;
    // One trip round the loop takes one period, so 220 Hz with a 2500 ms decay spreads the 60 dB
    // over 550 trips of about 0.9875 each. The filter never amplifies, so the cap below 1 keeps
    // the loop from building up.
    decayGain = std::min(0.99995f, std::pow(10.0f, -3.0f * period / (params.decayMs * 0.001f)) / mag);
    // The minimum keeps a released string from ringing longer than a held one, even with a long
    // releaseMs.
    releaseGain = std::min(decayGain, std::pow(10.0f, -3.0f * period / (params.releaseMs * 0.001f)) / mag);
}

void PluckVoice::noteOn(float freq, float velocityGain, const PluckParams& params, float* scratch) {
    if (buffer.empty()) return;
    // Taken before the line is overwritten: the old waveform stops abruptly, and this offset lets
    // the output start from its last value and fade.
    carry = active ? lastOut : 0.0f;
    setPitch(freq, params);

    int len = static_cast<int>(delay + 0.5f);
    if (len < 3) len = 2;
    len = std::min(len, maxDelay);

    // Low-passed noise burst, darker for a soft pick.
    const float smooth = params.pick * params.pick * 0.92f + 0.08f;
    float y = 0.0f;
    for (int k = 0; k < len; ++k) {
        y += (mpc::dsp::xorshift32::bipolar(seed) - y) * smooth;
        scratch[k] = y;
    }

    // Comb at the pick position, circular within the burst.
    const int pickOffset = std::max(static_cast<int>((params.position * 0.48f + 0.02f) * static_cast<float>(len)), 1);
    float* d = scratch + len;
    float sum = 0.0f;
    for (int k = 0; k < len; ++k) {
        // The added len makes a negative remainder positive: k = 0 with offset 27 and length 198
        // reads index 171. The result goes to the second half of scratch, because later steps
        // still read the unchanged burst.
        const int back = ((k - pickOffset) % len + len) % len;
        d[k] = scratch[k] - scratch[back];
        sum += d[k];
    }
    const float mean = sum / static_cast<float>(len);
    float sumSquares = 0.0f;
    for (int k = 0; k < len; ++k) {
        d[k] -= mean;
        sumSquares += d[k] * d[k];
    }
    const float rms = std::sqrt(sumSquares / static_cast<float>(len));

    // Notes below 220 Hz get up to twice the level.
    const float boost = std::clamp(std::sqrt(220.0f / freq), 1.0f, 2.0f);

    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    // The small constant avoids a division by zero when the burst is all zeros.
    const float scale = kBurstRms * velocityGain * boost / (rms + 1e-9f);
    for (int k = 0; k < len; ++k) {
        buffer[static_cast<size_t>(writeIndex)] = d[k] * scale;
        writeIndex = (writeIndex + 1) & mask;
    }

    loopState = 0.0f;
    // The first loop outputs can be close to zero, so the follower starts at the note's level to
    // keep the string from being declared dead at once.
    peak = velocityGain;
    active = true;
    releasing = false;
}

bool PluckVoice::render(float* out, int frames) {
    if (frames < 1) return true;
    if (buffer.empty()) return false;
    const float gain = releasing ? releaseGain : decayGain;
    const float d = std::clamp(delay, 1.0f, static_cast<float>(readLimit));
    const int whole = static_cast<int>(d);
    const float frac = d - static_cast<float>(whole);
    float* line = buffer.data();

    for (int s = 0; s < frames; ++s) {
        // The mask also wraps negative indices: with 4096 cells, (3 - 198) & 4095 is 3901. The
        // neighbour r1 is one sample older, so frac lengthens the delay.
        const int r = (writeIndex - whole) & mask;
        const int r1 = (r - 1) & mask;
        const float x = line[r] + (line[r1] - line[r]) * frac;
        loopState += (x - loopState) * loopCoef;
        const float y = loopState * gain;
        line[writeIndex] = y;
        writeIndex = (writeIndex + 1) & mask;

        // The offset is added to the output only and not to the line, so it does not circulate. It
        // falls to one percent in about 460 samples.
        const float o = y + carry;
        carry *= 0.99f;
        lastOut = o;
        out[s] += mpc::dsp::flushTiny(o);

        // The slow fall bridges zero crossings and quiet stretches within a period. From 1, the
        // follower needs at least 23,000 samples or so to reach the death level.
        peak = std::max(std::fabs(y), peak * 0.9995f);
        if (peak < kDeathLevel) {
            active = false;
            return false;
        }
    }
    return true;
}

void PluckEngine::prepare(double sampleRate) {
    const float rate = static_cast<float>(sampleRate);
    for (int i = 0; i < kVoices; ++i)
        strings[i].prepare(rate, 0x1236456u + 0x1EEFu * static_cast<uint32_t>(i));
    // Sized after the strings are prepared, because maxDelay is set there. One noteOn uses at most
    // two bursts of maxDelay samples.
    scratch.assign(static_cast<size_t>(2 * strings[0].maxDelay), 0.0f);
    reset();
}

void PluckEngine::reset() {
    for (PluckVoice& s : strings) s.clear();
    allocator = {};
}

void PluckEngine::handleMidi(const mpc::MidiEvent& event) {
    dispatchMidi(*this, event);
}

void PluckEngine::releaseAll() {
    releaseAllVoices(*this);
}

void PluckEngine::noteOn(int note, int velocity) {
    const int i = claimVoice(*this, note, velocity);
    const float freq = noteFrequency(static_cast<float>(note), bendRatio);
    strings[i].noteOn(freq, velocityGain(velocity, params.velSens), params, scratch.data());
    // An unprepared string cannot sound: it must not hold the slot either.
    if (!strings[i].active) allocator.slots[i] = {};
}

void PluckEngine::render(float* out, int frames) {
    if (frames < 1) return;
    for (int i = 0; i < kVoices; ++i) {
        PluckVoice& s = strings[i];
        if (!s.active) continue;
        // A string stolen while ringing out has no note: it keeps its tuning.
        const int note = allocator.slots[i].note;
        // Retuning on each call lets pitch bend and parameter changes reach strings that are
        // already sounding.
        if (note >= 0) s.setPitch(noteFrequency(static_cast<float>(note), bendRatio), params);
        if (!s.render(out, frames)) allocator.slots[i] = {};
    }
}

}  // namespace opengine
