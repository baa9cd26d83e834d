/*
 * Six stereo effects work in place on a left and a right buffer, and both sides share the same
 * control values. prepare() sizes the delay lines and then calls reset(); until prepared() is
 * true, the effect methods leave the audio as it is. Filter, gate and compressor restart their own
 * state when their running flag is false. Chorus, delay and reverb ask fadeIsLive first, so
 * switching one off lets its wet part fade before its lines are cleared. Except in the filter,
 * audio goes through in pieces of at most kPiece frames, with envelopes, phases and write
 * positions carried in members between pieces and calls.
 */
#include "opengine/fx_chain.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/fx_kernels.h"

namespace opengine {

using mpc::dsp::flushTiny;

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kFadeSeconds = 0.03f;
// A fade level of 0.0001 is -80 dB. An exponential fade only approaches zero, so some cutoff has
// to decide when it is over.
constexpr float kFadeFloor = 0.0001f;

// 20 ms at 48000 Hz gives 960 samples. The result keeps its fraction.
float msToSamples(float ms, float rate) { return ms * 0.001f * rate; }

// Per-sample decay toward a target over a time constant of `ms`.
float timeCoef(float ms, float rate) { return std::exp(-1.0f / msToSamples(ms, rate)); }

// Start of every chorus, delay and reverb call. Returns false once the wet
// part has faded out: the audio then passes untouched and the section's lines
// are cleared, once.
template <class ClearLines>
bool fadeIsLive(Smoother& fade, bool on, bool& cleared, ClearLines clearLines) {
    // The target is set even when the section is off, because the caller's later fadeRun is what
    // moves the value down. The level is tested once per call, so a fade that passes the floor in
    // mid-block still finishes that block.
    fade.target = on ? 1.0f : 0.0f;
    if (on || fade.value >= kFadeFloor) return true;
    fade.snap(0.0f);
    // The flag keeps the clearing from being repeated on each silent call. The sections set it
    // back to false once they run again and write to their lines.
    if (!cleared) {
        clearLines();
        cleared = true;
    }
    return false;
}
}  // namespace

// The line lengths must cover the longest delays that the sections can ask for. Chorus reaches 40
// ms plus a swing of half that at full depth, so 60 ms against 70 ms here; delay is clamped to
// 1500 ms against 1520 ms. Raising a clamp below means raising the length here as well.
void FxChain::prepare(double sampleRate) {
    const auto rate = static_cast<float>(sampleRate);
    settings.sampleRate = rate;
    filterL.setSampleRate(rate);
    filterR.setSampleRate(rate);
    chorusLineL.allocate(1024, 0.07f * rate);
    chorusLineR.allocate(1024, 0.07f * rate);
    preDelayLine.allocate(1024, 0.11f * rate);
    reverbNetwork.prepare(rate);
    delayLineL.allocate(1024, 1.52f * rate);
    delayLineR.allocate(1024, 1.52f * rate);
    const float coef = mpc::dsp::onePoleCoef(kFadeSeconds, rate);
    chorusFade.coef = delayFade.coef = reverbFade.coef = coef;
    reset();
}

// The filters themselves are not reset here: the cleared filterRunning flag makes filter() do it
// on its next call. compMemo_ may survive, since its gain depends on nothing but the values in its
// key.
void FxChain::reset() {
    filterRunning = gateRunning = compRunning = false;
    gateEnvelope = 0.0f;
    gateGain = 1.0f;
    gateHoldCounter = 0;
    compEnvelope = 0.0f;
    compGain = compTargetGain = 1.0f;
    compCountdown = 0;
    filterLfoPhase = 0.0f;
    filterCountdown = 0;
    chorusFade.snap(0.0f);
    delayFade.snap(0.0f);
    reverbFade.snap(0.0f);
    chorusLfoPhase = 0.0f;
    clearChorus();
    clearReverb();
    clearDelay();
    // With the flag set, the next live delay() call takes the set time at once instead of gliding
    // from an old delayLength.
    delayCleared = true;
}

void FxChain::clearReverb() {
    reverbNetwork.clear();
    preDelayLine.clear();
    preDelayWrite = 0;
}

void FxChain::clearChorus() {
    chorusLineL.clear();
    chorusLineR.clear();
    chorusWrite = 0;
}

// The tone filters sit inside the feedback loop, so their memory is cleared with the lines;
// otherwise a remnant of the old repeats would enter the empty lines.
void FxChain::clearDelay() {
    delayLineL.clear();
    delayLineR.clear();
    delayWrite = 0;
    delayToneL = delayToneR = 0.0f;
}

namespace {

// This also sizes the stack arrays below. A full piece can take the block path in chorus, delay
// and reverb only if the delay is at least this many frames, so a larger value sends more settings
// down the frame-by-frame path.
constexpr int kPiece = 64;  // frames a section works on at once

// Each frame's fade.step() * scale, into out.
void fadeRun(Smoother& fade, float scale, float* out, int n) {
    // The fade moves on by n steps, so this must run exactly once per piece.
    fade.run(out, n);
    for (int i = 0; i < n; ++i) out[i] *= scale;
}

// Each frame's std::max(std::fabs(left), std::fabs(right)).
void peaks(const float* left, const float* right, float* out, int n) {
    int i = 0;
#if defined(OPENGINE_FX_SSE)
    // The operand order matters for NaN: _mm_max_ps returns its second operand if either is NaN,
    // while std::max returns its first. With right first here, both paths give the left value.
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(out + i, _mm_max_ps(fx::abs4(_mm_loadu_ps(right + i)), fx::abs4(_mm_loadu_ps(left + i))));
#endif
    for (; i < n; ++i) out[i] = std::max(std::fabs(left[i]), std::fabs(right[i]));
}

// left *= gain, right *= gain, frame by frame.
void applyGain(float* left, float* right, const float* gain, int n) {
    int i = 0;
#if defined(OPENGINE_FX_SSE)
    for (; i + 4 <= n; i += 4) {
        const __m128 g = _mm_loadu_ps(gain + i);
        _mm_storeu_ps(left + i, _mm_mul_ps(_mm_loadu_ps(left + i), g));
        _mm_storeu_ps(right + i, _mm_mul_ps(_mm_loadu_ps(right + i), g));
    }
#endif
    for (; i < n; ++i) {
        left[i] *= gain[i];
        right[i] *= gain[i];
    }
}

}  // namespace

void FxChain::filter(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    // A restart also zeroes the countdown, so the first frame computes coefficients before any
    // audio is filtered.
    if (!filterRunning) {
        filterL.reset();
        filterR.reset();
        filterCountdown = 0;
        filterRunning = true;
    }
    using Mode = mpc::dsp::SVF::Mode;
    const Mode mode = s.filterType == 1 ? Mode::HighPass : s.filterType == 2 ? Mode::BandPass : Mode::LowPass;
    const float rate = std::clamp(s.filterLfoRateHz, 0.02f, 20.0f);
    // The LFO moves once per control interval, so its step covers that many frames. One
    // subtraction is enough to wrap the phase as long as the step is below 1.
    const float step = static_cast<float>(mpc::dsp::kControlInterval) * rate / s.sampleRate;
    const float maxCutoff = 0.45f * s.sampleRate;
    // The coefficients change every kControlInterval frames; the filters run
    // side by side over each stretch between.
    for (int i = 0; i < frames;) {
        int run;
        // The frame that sets the coefficients counts as the first of its interval, hence run - 1
        // below. With an interval of 16 and 10 frames left, the countdown goes to 16 - 9 = 7; the
        // next call runs 6 more frames, reaches 1 and updates again after 16 in all. Block size
        // therefore does not shift the update points.
        if (filterCountdown <= 1) {
            filterCountdown = mpc::dsp::kControlInterval;
            filterLfoPhase += step;
            if (filterLfoPhase >= 1.0f) filterLfoPhase -= 1.0f;
            // At full depth the LFO sweeps three octaves each way: a 1000 Hz cutoff moves between
            // 125 and 8000 Hz. The next line then holds it between 20 Hz and 0.45 of the sample
            // rate, below Nyquist.
            float f = s.filterCutoffHz * std::exp2(3.0f * s.filterLfoDepth * std::sin(kTwoPi * filterLfoPhase));
            f = f < 20.0f ? 20.0f : std::min(f, maxCutoff);
            mpc::dsp::setupPair(filterL, filterR, f, 0.95f * s.filterResonance);
            run = std::min(frames - i, filterCountdown);
            filterCountdown -= run - 1;
        } else {
            run = std::min(frames - i, filterCountdown - 1);
            filterCountdown -= run;
        }
        mpc::dsp::processPair(filterL, filterR, left + i, right + i, run, mode);
        i += run;
    }
}

void FxChain::gate(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    const float rate = s.sampleRate;
    if (!gateRunning) {
        gateEnvelope = 0.0f;
        gateGain = 1.0f;
        gateHoldCounter = 0;
        gateRunning = true;
    }
    const float threshold = std::pow(10.0f, s.gateThresholdDb / 20.0f);
    // The range is capped at 0 dB, so a closed gate cannot amplify. A range of -60 dB gives a
    // floor of 0.001.
    const float floor = std::pow(10.0f, std::min(s.gateRangeDb, 0.0f) / 20.0f);
    const float envRelease = timeCoef(20.0f, rate);
    const float open = timeCoef(std::max(s.gateAttackMs, 0.05f), rate);
    const float close = timeCoef(std::max(s.gateReleaseMs, 1.0f), rate);
    const auto hold = static_cast<int32_t>(msToSamples(s.gateHoldMs, rate));
    float peak[kPiece], gain[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int n = std::min(kPiece, frames - start);
        float* l = left + start;
        float* r = right + start;
        peaks(l, r, peak, n);
        float envelope = gateEnvelope, g = gateGain;
        int32_t holdCounter = gateHoldCounter;
        for (int i = 0; i < n; ++i) {
            // The envelope jumps to a louder peak at once and falls with a 20 ms time constant.
            // flushTiny ends the decay at zero instead of letting it run into denormals.
            envelope = peak[i] > envelope ? peak[i] : flushTiny(envelope * envRelease);
            float target;
            if (envelope > threshold) {
                holdCounter = hold;
                target = 1.0f;
            } else if (holdCounter > 0) {
                target = holdCounter == 1 ? floor : 1.0f;  // the hold has just run out
                --holdCounter;
            } else {
                target = floor;
            }
            // The coefficient is the share of the old gain that is kept, so a longer time gives a
            // value nearer 1 and a slower move. The attack time applies when the gain rises, the
            // release time when it falls.
            g = target + (g - target) * (target > g ? open : close);
            gain[i] = g;
        }
        gateEnvelope = envelope;
        gateGain = g;
        gateHoldCounter = holdCounter;
        applyGain(l, r, gain, n);
    }
}

void FxChain::comp(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    const float rate = s.sampleRate;
    if (!compRunning) {
        compEnvelope = 0.0f;
        compGain = compTargetGain = 1.0f;
        compCountdown = 0;
        compRunning = true;
    }
    const float smooth = timeCoef(2.0f, rate);
    const float attack = timeCoef(std::max(s.compAttackMs, 0.05f), rate);
    const float release = timeCoef(std::max(s.compReleaseMs, 5.0f), rate);
    // This is the share of the overshoot that is removed: a ratio of 4 gives 0.75, so 8 dB over
    // the threshold is cut by 6 dB. Ratios of 1 or less give 0 and no reduction.
    const float slope = 1.0f - 1.0f / std::max(s.compRatio, 1.0f);
    float peak[kPiece], gain[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int n = std::min(kPiece, frames - start);
        float* l = left + start;
        float* r = right + start;
        peaks(l, r, peak, n);
        for (int i = 0; i < n; ++i) {
            const float coef = peak[i] > compEnvelope ? attack : release;
            compEnvelope = flushTiny(peak[i] + (compEnvelope - peak[i]) * coef);
            // The envelope follows every frame, but the target gain is renewed on every eighth: 8
            // counts down to 1 over seven frames, and the next one computes. The 2 ms smoothing
            // below rounds off the steps.
            if (compCountdown >= 2) {
                --compCountdown;
            } else {
                // The same inputs give the same gain (an envelope held, in silence): no logarithm then.
                CompMemo key{true, std::bit_cast<uint32_t>(compEnvelope), std::bit_cast<uint32_t>(s.compThresholdDb),
                             std::bit_cast<uint32_t>(s.compMakeupDb), std::bit_cast<uint32_t>(slope), 0.0f};
                // The key holds bit patterns, so a match means exactly the same inputs, and even a
                // NaN matches itself.
                if (compMemo_.valid && key.envelope == compMemo_.envelope && key.threshold == compMemo_.threshold &&
                    key.makeup == compMemo_.makeup && key.slope == compMemo_.slope) {
                    compTargetGain = compMemo_.gain;
                } else {
                    // The small offset keeps log10 away from zero; a silent envelope reads as -180
                    // dB.
                    const float over = 20.0f * std::log10(compEnvelope + 1e-9f) - s.compThresholdDb;
                    float reduction = 0.0f;
                    if (over > 3.0f) {
                        reduction = over * slope;
                    } else if (over > -3.0f) {
                        // The knee joins both neighbours without a jump: at over = -3 it gives 0,
                        // and at over = 3 it gives slope * 36 / 12 = 3 * slope, the same as the
                        // straight line above.
                        reduction = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;  // 6 dB soft knee
                    }
                    compTargetGain = std::pow(10.0f, (s.compMakeupDb - reduction) / 20.0f);
                    key.gain = compTargetGain;
                    compMemo_ = key;
                }
                compCountdown = 8;
            }
            compGain = compTargetGain + (compGain - compTargetGain) * smooth;
            // Blending the gain toward 1 equals mixing dry and compressed signals. A gain of 0.5
            // at a mix of 0.5 gives 0.75.
            gain[i] = 1.0f + (compGain - 1.0f) * s.compMix;
        }
        applyGain(l, r, gain, n);
    }
}

void FxChain::chorus(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    if (!fadeIsLive(chorusFade, s.chorusOn, chorusCleared, [this] { clearChorus(); })) return;
    // The lines are about to be written, so they need clearing after the next fade-out.
    chorusCleared = false;
    const float rate = s.sampleRate;
    const float inc = std::clamp(s.chorusRateHz, 0.02f, 8.0f) / rate;
    const float base = msToSamples(std::clamp(s.chorusDelayMs, 1.0f, 40.0f), rate);
    // At full depth the delay swings by half its base, so 20 ms moves between 10 and 30 ms.
    const float swing = s.chorusDepth * 0.5f * base;
    const float g = std::clamp(s.chorusFeedback, 0.0f, 0.7f);
    float mix[kPiece], delayL[kPiece], delayR[kPiece], tapL[kPiece], tapR[kPiece], cells[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int n = std::min(kPiece, frames - start);
        float* l = left + start;
        float* r = right + start;
        fadeRun(chorusFade, s.chorusMix, mix, n);
        for (int i = 0; i < n; ++i) {
            chorusLfoPhase += inc;
            if (chorusLfoPhase >= 1.0f) chorusLfoPhase -= 1.0f;
            // The two sides sweep a quarter cycle apart.
            const float u = std::sin(kTwoPi * chorusLfoPhase);
            const float v = std::cos(kTwoPi * chorusLfoPhase);
            delayL[i] = std::max(1.0f, base + u * swing);
            delayR[i] = std::max(1.0f, base + v * swing);
        }
        const uint32_t w0 = chorusWrite;
        // Reading a whole piece ahead of its writes is valid only if no tap needs a cell from this
        // same piece. With a delay of 40 frames and a piece of 64, frame 40 needs what frame 0
        // writes, feedback included, so the other branch alternates reads and writes.
        if (fx::allAtLeast(delayL, n, static_cast<float>(n)) && fx::allAtLeast(delayR, n, static_cast<float>(n))) {
            // Every read is of cells written before the piece.
            fx::readTaps(chorusLineL, w0, delayL, tapL, n);
            fx::readTaps(chorusLineR, w0, delayR, tapR, n);
            // Input and feedback enter the line without the fade, which scales only the output.
            // The cells must be built before l is overwritten by the mix below.
            for (int i = 0; i < n; ++i) cells[i] = l[i] + tapL[i] * g;
            chorusLineL.write(w0, cells, n);
            for (int i = 0; i < n; ++i) cells[i] = r[i] + tapR[i] * g;
            chorusLineR.write(w0, cells, n);
            for (int i = 0; i < n; ++i) {
                const float m = mix[i];
                // At a full mix the output is 0.6 of the dry signal plus 0.55 of the tap.
                l[i] = l[i] * (1.0f - 0.4f * m) + tapL[i] * 0.55f * m;
                r[i] = r[i] * (1.0f - 0.4f * m) + tapR[i] * 0.55f * m;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const uint32_t w = w0 + static_cast<uint32_t>(i);
                const float m = mix[i];
                const float tl = chorusLineL.read(w, delayL[i]);
                const float tr = chorusLineR.read(w, delayR[i]);
                chorusLineL[w] = l[i] + tl * g;
                chorusLineR[w] = r[i] + tr * g;
                l[i] = l[i] * (1.0f - 0.4f * m) + tl * 0.55f * m;
                r[i] = r[i] * (1.0f - 0.4f * m) + tr * 0.55f * m;
            }
        }
        chorusWrite = w0 + static_cast<uint32_t>(n);
    }
}

void FxChain::delay(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    const float rate = s.sampleRate;
    if (!fadeIsLive(delayFade, s.delayOn, delayCleared, [this] { clearDelay(); })) return;
    const float target = msToSamples(std::clamp(s.delayTimeMs, 1.0f, 1500.0f), rate);
    if (delayCleared) {
        // Switched on from silence: start at the set time, without a glide.
        delayLength = target;
        delayCleared = false;
    }
    const float g = std::clamp(s.delayFeedback, 0.0f, 0.92f);
    const float spread = std::clamp(s.delaySpread, 0.0f, 1.0f);
    // Tone runs from 500 Hz at 0 to 16000 Hz at 1, five octaves up, with 0.5 giving about 2828 Hz.
    // The cap matters at low sample rates.
    const float fc = std::min(500.0f * std::exp2(5.0f * std::clamp(s.delayTone, 0.0f, 1.0f)), 0.45f * rate);
    const float a = std::exp(-kTwoPi * fc / rate);
    float wet[kPiece], length[kPiece], tapL[kPiece], tapR[kPiece], toneL[kPiece], toneR[kPiece], cells[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int n = std::min(kPiece, frames - start);
        float* l = left + start;
        float* r = right + start;
        fadeRun(delayFade, s.delayMix, wet, n);
        for (int i = 0; i < n; ++i) {
            // The length closes 0.05% of the gap per frame, a time constant of about 2000 frames
            // or 45 ms at 44100 Hz. A changed time thus slides the read position, bending the
            // pitch, instead of jumping.
            delayLength += (target - delayLength) * 0.0005f;
            length[i] = std::max(delayLength, 1.0f);
        }
        const uint32_t w0 = delayWrite;
        if (fx::allAtLeast(length, n, static_cast<float>(n))) {
            // Every read is of cells written before the piece: the taps, the
            // tone filters, then the writes and the mix.
            fx::readTaps(delayLineL, w0, length, tapL, n);
            fx::readTaps(delayLineR, w0, length, tapR, n);
            // Repeats cross over to the other side by the spread, then pass the tone filter.
            for (int i = 0; i < n; ++i) {
                toneL[i] = tapL[i] * (1.0f - spread) + tapR[i] * spread;
                toneR[i] = tapR[i] * (1.0f - spread) + tapL[i] * spread;
            }
            float tl = delayToneL, tr = delayToneR;
            // Each output feeds the next frame, so this loop must run in order, and its last
            // values go back to the members for the next piece.
            for (int i = 0; i < n; ++i) {
                tl = toneL[i] * (1.0f - a) + tl * a;
                tr = toneR[i] * (1.0f - a) + tr * a;
                toneL[i] = tl;
                toneR[i] = tr;
            }
            delayToneL = tl;
            delayToneR = tr;
            // At a spread of 1 the left line takes the mono sum and the right line no input at
            // all. The right line is then fed only by the left tap crossing over, so repeats
            // alternate: left first, then right.
            for (int i = 0; i < n; ++i)
                cells[i] = l[i] * (1.0f - spread) + (l[i] + r[i]) * 0.5f * spread + toneL[i] * g;
            delayLineL.write(w0, cells, n);
            for (int i = 0; i < n; ++i) cells[i] = r[i] * (1.0f - spread) + toneR[i] * g;
            delayLineR.write(w0, cells, n);
            // The mix uses the raw taps, so the first repeat is heard unfiltered and each further
            // pass through the feedback loop gets darker. The dry signal stays at full level.
            for (int i = 0; i < n; ++i) {
                l[i] = l[i] + tapL[i] * wet[i];
                r[i] = r[i] + tapR[i] * wet[i];
            }
        } else {
            // This is the same arithmetic for delays shorter than the piece, where a frame may
            // read a cell written a few frames earlier in this loop.
            for (int i = 0; i < n; ++i) {
                const uint32_t w = w0 + static_cast<uint32_t>(i);
                const float d = length[i];
                const float tl = delayLineL.read(w, d);
                const float tr = delayLineR.read(w, d);
                const float xL = tl * (1.0f - spread) + tr * spread;
                const float xR = tr * (1.0f - spread) + tl * spread;
                delayToneL = xL * (1.0f - a) + delayToneL * a;
                delayToneR = xR * (1.0f - a) + delayToneR * a;
                const float inL = l[i], inR = r[i];
                delayLineL[w] = inL * (1.0f - spread) + (inL + inR) * 0.5f * spread + delayToneL * g;
                delayLineR[w] = inR * (1.0f - spread) + delayToneR * g;
                l[i] = inL + tl * wet[i];
                r[i] = inR + tr * wet[i];
            }
        }
        delayWrite = w0 + static_cast<uint32_t>(n);
    }
}

void FxChain::reverb(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    if (!fadeIsLive(reverbFade, s.reverbOn, reverbCleared, [this] { clearReverb(); })) return;
    reverbCleared = false;
    const float rate = s.sampleRate;
    // Size maps to a feedback of 0.7 to 0.95, which stays below 1 at any setting; damping maps to
    // 0.15 to 0.75.
    const float fb = 0.7f + 0.25f * std::clamp(s.reverbSize, 0.0f, 1.0f);
    const float damp = 0.15f + 0.6f * std::clamp(s.reverbDamp, 0.0f, 1.0f);
    auto p = static_cast<int64_t>(msToSamples(s.reverbPreDelayMs, rate));
    // Too long a pre-delay is cut to what the line can hold. Zero and negative times become one
    // frame, which also keeps a negative value from turning into a huge unsigned one.
    p = std::min<int64_t>(p, preDelayLine.mask);
    if (p < 2) p = 1;
    const auto pre = static_cast<uint32_t>(p);
    // In pieces of up to 64 frames: the pre-delay (at least one frame, so a
    // piece never reads what it writes), the network, then the mix.
    float x[kPiece], y[kPiece], wetL[kPiece], wetR[kPiece], mix[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int n = std::min(kPiece, frames - start);
        float* l = left + start;
        float* r = right + start;
        // The network is fed one mono signal, the scaled average of both sides; the stereo image
        // comes from its two outputs.
        for (int i = 0; i < n; ++i) x[i] = (l[i] + r[i]) * 0.5f * 0.015f;
        if (pre >= static_cast<uint32_t>(n)) {
            // The reads end before the first cell the piece writes.
            preDelayLine.readRun(preDelayWrite - pre, y, n);
            preDelayLine.write(preDelayWrite, x, n);
            preDelayWrite += static_cast<uint32_t>(n);
        } else {
            for (int i = 0; i < n; ++i) {
                preDelayLine[preDelayWrite] = x[i];
                y[i] = preDelayLine[preDelayWrite - pre];
                ++preDelayWrite;
            }
        }
        // The network is still fed while the section fades out, so the tail is shortened by the
        // fade and not by a sudden stop.
        reverbNetwork.process(y, wetL, wetR, n, fb, damp);
        fadeRun(reverbFade, s.reverbMix, mix, n);
        for (int i = 0; i < n; ++i) {
            const float m = mix[i];
            // At a full mix the dry signal keeps 0.8 of its level and the wet signal is doubled.
            l[i] = l[i] * (1.0f - 0.2f * m) + 2.0f * m * wetL[i];
            r[i] = r[i] * (1.0f - 0.2f * m) + 2.0f * m * wetR[i];
        }
    }
}

}  // namespace opengine
