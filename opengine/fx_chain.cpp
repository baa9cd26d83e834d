#include "opengine/fx_chain.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"

namespace opengine {

using mpc::dsp::flushTiny;

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kFadeSeconds = 0.03f;
constexpr float kFadeFloor = 0.0001f;

float msToSamples(float ms, float rate) { return ms * 0.001f * rate; }

// Per-sample decay toward a target over a time constant of `ms`.
float timeCoef(float ms, float rate) { return std::exp(-1.0f / msToSamples(ms, rate)); }

// Start of every chorus, delay and reverb call. Returns false once the wet
// part has faded out: the audio then passes untouched and the section's lines
// are cleared, once.
template <class ClearLines>
bool fadeIsLive(Smoother& fade, bool on, bool& cleared, ClearLines clearLines) {
    fade.target = on ? 1.0f : 0.0f;
    if (on || fade.value >= kFadeFloor) return true;
    fade.snap(0.0f);
    if (!cleared) {
        clearLines();
        cleared = true;
    }
    return false;
}
}  // namespace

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

void FxChain::clearDelay() {
    delayLineL.clear();
    delayLineR.clear();
    delayWrite = 0;
    delayToneL = delayToneR = 0.0f;
}

void FxChain::filter(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    if (!filterRunning) {
        filterL.reset();
        filterR.reset();
        filterCountdown = 0;
        filterRunning = true;
    }
    using Mode = mpc::dsp::SVF::Mode;
    const Mode mode = s.filterType == 1 ? Mode::HighPass : s.filterType == 2 ? Mode::BandPass : Mode::LowPass;
    const float rate = std::clamp(s.filterLfoRateHz, 0.02f, 20.0f);
    const float step = static_cast<float>(mpc::dsp::kControlInterval) * rate / s.sampleRate;
    const float maxCutoff = 0.45f * s.sampleRate;
    for (int i = 0; i < frames; ++i) {
        if (filterCountdown <= 1) {
            filterCountdown = mpc::dsp::kControlInterval;
            filterLfoPhase += step;
            if (filterLfoPhase >= 1.0f) filterLfoPhase -= 1.0f;
            float f = s.filterCutoffHz * std::exp2(3.0f * s.filterLfoDepth * std::sin(kTwoPi * filterLfoPhase));
            f = f < 20.0f ? 20.0f : std::min(f, maxCutoff);
            filterL.setup(f, 0.95f * s.filterResonance);
            filterR.setup(f, 0.95f * s.filterResonance);
        } else {
            --filterCountdown;
        }
        left[i] = flushTiny(filterL.process(left[i] + 1e-18f, mode));
        right[i] = flushTiny(filterR.process(right[i] + 1e-18f, mode));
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
    const float floor = std::pow(10.0f, std::min(s.gateRangeDb, 0.0f) / 20.0f);
    const float envRelease = timeCoef(20.0f, rate);
    const float open = timeCoef(std::max(s.gateAttackMs, 0.05f), rate);
    const float close = timeCoef(std::max(s.gateReleaseMs, 1.0f), rate);
    const auto hold = static_cast<int32_t>(msToSamples(s.gateHoldMs, rate));
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        gateEnvelope = peak > gateEnvelope ? peak : flushTiny(gateEnvelope * envRelease);
        float target;
        if (gateEnvelope > threshold) {
            gateHoldCounter = hold;
            target = 1.0f;
        } else if (gateHoldCounter > 0) {
            target = gateHoldCounter == 1 ? floor : 1.0f;  // the hold has just run out
            --gateHoldCounter;
        } else {
            target = floor;
        }
        gateGain = target + (gateGain - target) * (target > gateGain ? open : close);
        left[i] *= gateGain;
        right[i] *= gateGain;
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
    const float slope = 1.0f - 1.0f / std::max(s.compRatio, 1.0f);
    for (int i = 0; i < frames; ++i) {
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        const float coef = peak > compEnvelope ? attack : release;
        compEnvelope = flushTiny(peak + (compEnvelope - peak) * coef);
        if (compCountdown >= 2) {
            --compCountdown;
        } else {
            const float over = 20.0f * std::log10(compEnvelope + 1e-9f) - s.compThresholdDb;
            float reduction = 0.0f;
            if (over > 3.0f) {
                reduction = over * slope;
            } else if (over > -3.0f) {
                reduction = slope * (over + 3.0f) * (over + 3.0f) / 12.0f;  // 6 dB soft knee
            }
            compTargetGain = std::pow(10.0f, (s.compMakeupDb - reduction) / 20.0f);
            compCountdown = 8;
        }
        compGain = compTargetGain + (compGain - compTargetGain) * smooth;
        const float g = 1.0f + (compGain - 1.0f) * s.compMix;
        left[i] *= g;
        right[i] *= g;
    }
}

void FxChain::chorus(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    if (!fadeIsLive(chorusFade, s.chorusOn, chorusCleared, [this] { clearChorus(); })) return;
    chorusCleared = false;
    const float rate = s.sampleRate;
    const float inc = std::clamp(s.chorusRateHz, 0.02f, 8.0f) / rate;
    const float base = msToSamples(std::clamp(s.chorusDelayMs, 1.0f, 40.0f), rate);
    const float swing = s.chorusDepth * 0.5f * base;
    const float g = std::clamp(s.chorusFeedback, 0.0f, 0.7f);
    const int n = std::max(frames, 0);
    for (int i = 0; i < n; ++i) {
        const uint32_t w = chorusWrite + static_cast<uint32_t>(i);
        const float m = chorusFade.step() * s.chorusMix;
        chorusLfoPhase += inc;
        if (chorusLfoPhase >= 1.0f) chorusLfoPhase -= 1.0f;
        // The two sides sweep a quarter cycle apart.
        const float u = std::sin(kTwoPi * chorusLfoPhase);
        const float v = std::cos(kTwoPi * chorusLfoPhase);
        const float tapL = chorusLineL.read(w, std::max(1.0f, base + u * swing));
        const float tapR = chorusLineR.read(w, std::max(1.0f, base + v * swing));
        chorusLineL[w] = left[i] + tapL * g;
        chorusLineR[w] = right[i] + tapR * g;
        left[i] = left[i] * (1.0f - 0.4f * m) + tapL * 0.55f * m;
        right[i] = right[i] * (1.0f - 0.4f * m) + tapR * 0.55f * m;
    }
    chorusWrite += static_cast<uint32_t>(n);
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
    const float fc = std::min(500.0f * std::exp2(5.0f * std::clamp(s.delayTone, 0.0f, 1.0f)), 0.45f * rate);
    const float a = std::exp(-kTwoPi * fc / rate);
    for (int i = 0; i < frames; ++i) {
        const uint32_t w = delayWrite;
        const float wet = delayFade.step() * s.delayMix;
        delayLength += (target - delayLength) * 0.0005f;
        const float d = std::max(delayLength, 1.0f);
        const float tapL = delayLineL.read(w, d);
        const float tapR = delayLineR.read(w, d);
        // Repeats cross over to the other side by the spread, then pass the tone filter.
        const float xL = tapL * (1.0f - spread) + tapR * spread;
        const float xR = tapR * (1.0f - spread) + tapL * spread;
        delayToneL = xL * (1.0f - a) + delayToneL * a;
        delayToneR = xR * (1.0f - a) + delayToneR * a;
        const float inL = left[i], inR = right[i];
        delayLineL[w] = inL * (1.0f - spread) + (inL + inR) * 0.5f * spread + delayToneL * g;
        delayLineR[w] = inR * (1.0f - spread) + delayToneR * g;
        left[i] = inL + tapL * wet;
        right[i] = inR + tapR * wet;
        ++delayWrite;
    }
}

void FxChain::reverb(float* left, float* right, int frames) {
    if (!prepared()) return;
    const FxSettings& s = settings;
    if (!fadeIsLive(reverbFade, s.reverbOn, reverbCleared, [this] { clearReverb(); })) return;
    reverbCleared = false;
    const float rate = s.sampleRate;
    const float fb = 0.7f + 0.25f * std::clamp(s.reverbSize, 0.0f, 1.0f);
    const float damp = 0.15f + 0.6f * std::clamp(s.reverbDamp, 0.0f, 1.0f);
    auto p = static_cast<int64_t>(msToSamples(s.reverbPreDelayMs, rate));
    p = std::min<int64_t>(p, preDelayLine.mask);
    if (p < 2) p = 1;
    const auto pre = static_cast<uint32_t>(p);
    // In pieces of up to 64 frames: the pre-delay (at least one frame, so a
    // piece never reads what it writes), the network, then the mix.
    constexpr int kPiece = 64;
    float y[kPiece], wetL[kPiece], wetR[kPiece];
    for (int start = 0; start < frames; start += kPiece) {
        const int n = std::min(kPiece, frames - start);
        float* l = left + start;
        float* r = right + start;
        for (int i = 0; i < n; ++i) {
            preDelayLine[preDelayWrite] = (l[i] + r[i]) * 0.5f * 0.015f;
            y[i] = preDelayLine[preDelayWrite - pre];
            ++preDelayWrite;
        }
        reverbNetwork.process(y, wetL, wetR, n, fb, damp);
        for (int i = 0; i < n; ++i) {
            const float m = reverbFade.step() * s.reverbMix;
            l[i] = l[i] * (1.0f - 0.2f * m) + 2.0f * m * wetL[i];
            r[i] = r[i] * (1.0f - 0.2f * m) + 2.0f * m * wetR[i];
        }
    }
}

}  // namespace opengine
