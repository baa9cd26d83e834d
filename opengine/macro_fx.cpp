#include "opengine/macro_fx.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"

namespace opengine {

using mpc::dsp::fastTanh;
using mpc::dsp::flushTiny;

namespace {
constexpr float kRest = 0.00001f;  // amounts at or below this count as off
constexpr float kVibratoHz = 5.3f;

bool active(const Smoother& s) { return s.value > kRest || s.target > kRest; }
float live(float v) { return v < kRest ? 0.0f : v; }
}  // namespace

// The sine oscillators fill the shared table as they are constructed.
MacroFx::MacroFx() { vibrato.setFrequency(kVibratoHz); }

void MacroFx::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    motionLineL.allocate(1024, 0.045f * sampleRate);
    motionLineR.allocate(1024, 0.045f * sampleRate);
    sweep.setSampleRate(sampleRate);
    vibrato.setSampleRate(sampleRate);
    vibrato.setFrequency(kVibratoHz);
    spaceNetwork.prepare(sampleRate);
    const float coef = mpc::dsp::onePoleCoef(0.03f, sampleRate);
    texture.coef = focus.coef = motion.coef = space.coef = coef;
    focusL.setSampleRate(sampleRate);
    focusR.setSampleRate(sampleRate);
    reset();
}

void MacroFx::setTargets() {
    texture.target = amounts[kTexture];
    space.target = amounts[kSpace];
    motion.target = amounts[kMotion];
    focus.target = amounts[kFocus];
}

void MacroFx::reset() {
    setTargets();
    for (Smoother* s : {&texture, &focus, &motion, &space}) s->value = s->target;
    // Open: what the Focus formula gives at amount 0.
    for (mpc::dsp::SVF* f : {&focusL, &focusR}) {
        f->setup(20000.0f, 0.05f);
        f->reset();
    }
    clearMotion();
    clearReverb();
    countdown = 0;
}

void MacroFx::clearReverb() { spaceNetwork.clear(); }

void MacroFx::clearMotion() {
    motionLineL.clear();
    motionLineR.clear();
    motionWrite = 0;
}

void MacroFx::refresh(float t, float f, float m, float s) {
    const MacroVoicing& v = *voicing;
    if (t > 0.0f) {
        texGain = 1.0f + 9.0f * t * v.texDrive;
        texNormaliser = std::pow(texGain, -0.85f);
        texBias = v.texBias * t;
        texSatBias = fastTanh(texBias);
        texWet = std::min(3.0f * t, 1.0f);
        crushAmount = texWet * v.texCrush;
        holdLength = static_cast<int32_t>(7.0f * t * v.texCrush) + 1;
        crushStep = std::exp2(-(15.0f - 10.0f * t * v.texCrush));
    }
    if (f > 0.0f) {
        const float fc = 20000.0f * std::exp2(-f * v.focusOctaves);
        const float rr = v.focusReso * f + 0.05f;
        focusL.setup(fc, rr);
        focusR.setup(fc, rr);
    }
    if (m > 0.0f) {
        sweep.setFrequency((1.1f * m + 0.35f) * v.motionRate);
        sweepDepth = (0.0032f * m + 0.0006f) * v.motionDepth * sampleRate;
        vibratoDepth = 0.00012f * m * v.motionVibrato * sampleRate;
        motionBase = v.motionDelay * 0.009f * sampleRate;
        motionWet = std::min(2.0f * m, 1.0f);
    }
    if (s > 0.0f) {
        spaceFeedback = v.spaceFbLo + (v.spaceFbHi - v.spaceFbLo) * s;
        spaceWet = 2.4f * s * v.spaceWet;
        spaceDry = 1.0f - 0.2f * s;
    }
}

void MacroFx::process(float* left, float* right, int frames) {
    if (motionLineL.empty()) return;
    const bool motionWasActive = active(motion);
    const bool spaceWasActive = active(space);
    if (!active(texture) && !active(focus) && !motionWasActive && !spaceWasActive) {
        if (bypassCleared) return;
        clearMotion();
        clearReverb();
        focusL.reset();
        focusR.reset();
        bypassCleared = true;
        return;
    }
    bypassCleared = false;

    // The Space stage runs after each piece of up to 64 frames, on the frames
    // where it is live, with what the per-frame pass recorded for it.
    constexpr int kPiece = 64;
    float netIn[kPiece], netFb[kPiece], netDry[kPiece], netWet[kPiece], wetL[kPiece], wetR[kPiece];
    int32_t netAt[kPiece];
    int queued = 0;
    const auto runSpace = [&] {
        for (int a = 0; a < queued;) {
            int b = a + 1;
            while (b < queued && netFb[b] == netFb[a]) ++b;
            spaceNetwork.process(netIn + a, wetL + a, wetR + a, b - a, netFb[a], voicing->spaceDamp);
            a = b;
        }
        for (int j = 0; j < queued; ++j) {
            const int32_t i = netAt[j];
            left[i] = left[i] * netDry[j] + netWet[j] * wetL[j];
            if (right) right[i] = right[i] * netDry[j] + netWet[j] * wetR[j];
        }
        queued = 0;
    };

    for (int i = 0; i < frames; ++i) {
        if (queued > 0 && i % kPiece == 0) runSpace();
        const float t = live(texture.step());
        const float f = live(focus.step());
        const float m = live(motion.step());
        const float s = live(space.step());
        if (countdown > 1) {
            --countdown;
        } else {
            refresh(t, f, m, s);
            countdown = mpc::dsp::kControlInterval;
        }

        float xL = left[i];
        float xR = right ? right[i] : xL;

        if (t > 0.0f) {
            auto saturate = [&](float x) {
                return x + texWet * ((fastTanh(texGain * x + texBias) - texSatBias) * texNormaliser - x);
            };
            xL = saturate(xL);
            xR = right ? saturate(xR) : xL;
            if (crushAmount > 0.0f) {
                if (holdCounter-- < 2) {
                    heldL = xL;
                    heldR = xR;
                    holdCounter = holdLength;
                }
                xL += (std::floor(heldL / crushStep + 0.5f) * crushStep - xL) * crushAmount;
                xR += (std::floor(heldR / crushStep + 0.5f) * crushStep - xR) * crushAmount;
            }
        }

        if (f > 0.0f) {
            using Mode = mpc::dsp::SVF::Mode;
            xL = flushTiny(focusL.process(xL + 1e-18f, Mode::LowPass));
            xR = right ? flushTiny(focusR.process(xR + 1e-18f, Mode::LowPass)) : xL;
        }

        if (m > 0.0f) {
            const uint32_t w = motionWrite;
            motionLineL[w] = xL;
            motionLineR[w] = xR;
            const float a = sweep.process(0.0f);
            const float b = vibrato.process(0.0f);
            // The sweep moves the two sides in opposite directions.
            const float dL = std::max(1.0f, motionBase + a * sweepDepth + b * vibratoDepth);
            const float dR = std::max(1.0f, motionBase - a * sweepDepth + b * vibratoDepth);
            xL = xL * (1.0f - 0.4f * motionWet) + 0.55f * motionWet * motionLineL.read(w, dL);
            xR = xR * (1.0f - 0.4f * motionWet) + 0.55f * motionWet * motionLineR.read(w, dR);
            ++motionWrite;
        }

        if (s > 0.0f) {
            netIn[queued] = (xL + xR) * 0.5f * 0.015f;
            netFb[queued] = spaceFeedback;
            netDry[queued] = spaceDry;
            netWet[queued] = spaceWet;
            netAt[queued] = i;
            ++queued;
        }

        left[i] = xL;
        if (right) right[i] = xR;
    }
    runSpace();

    // A macro that has come to rest leaves nothing behind in its lines.
    if (!motionWasActive && motion.value == motion.target) clearMotion();
    if (!spaceWasActive && space.value == space.target) clearReverb();
}

}  // namespace opengine
