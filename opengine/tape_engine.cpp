#include "opengine/tape_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"

namespace opengine {

using mpc::dsp::fastTanh;
using mpc::dsp::flushTiny;

namespace {
constexpr float kTwoPi = 6.2831855f;

// Fixed start of the drift generators: state, from, to, position.
struct DriftStart {
    uint32_t state;
    float from, to, pos;
};
constexpr DriftStart kSlowLeft{4122470071u, -0.6800985f, -0.45411766f, 0.9598373f};
constexpr DriftStart kFastLeft{3361882139u, -0.8326149f, 0.30328012f, 0.78274918f};
constexpr DriftStart kSlowRight{3291943538u, -0.55285096f, -0.72425103f, 0.76646531f};
constexpr DriftStart kFastRight{2195538881u, 0.86487997f, -0.53667378f, 0.51118869f};

void restart(TapeEngine::Drift& d, const DriftStart& s, float hz, float rate) {
    d.state = s.state;
    d.from = s.from;
    d.to = s.to;
    d.pos = s.pos;
    d.inc = hz / rate;
}

float lowPassCoef(float hz, float rate) {
    return std::clamp(1.0f - std::exp(-kTwoPi * hz / rate), 0.0f, 1.0f);
}

float fraction(float x) { return x - std::floor(x); }
}  // namespace

void TapeEngine::Lfo::setRate(float hz, float sr) {
    sampleRate = sr;
    rate = hz;
    inc = std::clamp(hz / sr, 0.0f, 0.5f);
}

TapeEngine::TapeEngine() {
    left.wow.setRate(0.55f, sampleRate);
    right.wow.setRate(0.63f, sampleRate);
    left.flutter.setRate(8.5f, sampleRate);
    right.flutter.setRate(9.2f, sampleRate);
}

void TapeEngine::prepare(double sr) {
    sampleRate = static_cast<float>(sr);
    const auto m = static_cast<int32_t>(2.0f * sampleRate);
    for (Channel* c : {&left, &right}) {
        c->line.allocate(16, static_cast<float>(m + 3));
        c->maxDelay = m + 1;
        c->write = 0;
        c->lowCutCoef = lowPassCoef(60.0f, sampleRate);
    }
    left.wow.setRate(0.55f, sampleRate);
    right.wow.setRate(0.63f, sampleRate);
    left.flutter.setRate(8.5f, sampleRate);
    right.flutter.setRate(9.2f, sampleRate);
    restart(left.slow, kSlowLeft, 0.8f, sampleRate);
    restart(left.fast, kFastLeft, 17.0f, sampleRate);
    restart(right.slow, kSlowRight, 0.8f, sampleRate);
    restart(right.fast, kFastRight, 17.0f, sampleRate);
    length.coef = mpc::dsp::onePoleCoef(0.08f, sampleRate);
    for (Smoother* s : {&mix, &feedback, &drive, &outputGain}) s->coef = mpc::dsp::onePoleCoef(0.02f, sampleRate);
    wow.coef = flutter.coef = mpc::dsp::onePoleCoef(0.05f, sampleRate);
    setSettings(settings_);
    reset();
}

void TapeEngine::reset() {
    for (Channel* c : {&left, &right}) {
        c->line.clear();
        c->write = 0;
        c->lowCut = c->tone = 0.0f;
    }
    // The right side starts a quarter cycle (wow) and 0.37 cycle (flutter) ahead.
    left.wow.phase = fraction(left.wow.startPhase);
    right.wow.phase = fraction(right.wow.startPhase + 0.25f);
    left.flutter.phase = fraction(left.flutter.startPhase);
    right.flutter.phase = fraction(right.flutter.startPhase + 0.37f);
    length.snap(clampedLength(settings_.timeMs));
    mix.snap(settings_.mix);
    feedback.snap(settings_.feedback);
    drive.snap(settings_.drive);
    outputGain.snap(settings_.outputGain);
    wow.snap(settings_.wow);
    flutter.snap(settings_.flutter);
}

float TapeEngine::clampedLength(float timeMs) const {
    const float t = timeMs * 0.001f * sampleRate;
    if (t < 8.0f) return 8.0f;
    // Leave room for the largest wow (4 ms) and flutter (0.25 ms) swing.
    return std::min(t, static_cast<float>(left.maxDelay) - 4.0f - 0.00425f * sampleRate);
}

void TapeEngine::setSettings(const TapeSettings& s) {
    settings_ = s;
    length.target = clampedLength(s.timeMs);
    mix.target = s.mix;
    feedback.target = s.feedback;
    drive.target = s.drive;
    outputGain.target = s.outputGain;
    wow.target = s.wow;
    flutter.target = s.flutter;
    const float tc = lowPassCoef(1200.0f * std::pow(10.0f, s.tone), sampleRate);
    left.toneCoef = right.toneCoef = tc;
}

float TapeEngine::channel(Channel& c, float in, float g, float invG, float wowSwing, float flutterSwing) {
    const float wowValue = 0.7f * c.wow.next() + 0.3f * c.slow.next();
    const float flutterValue = 0.6f * c.flutter.next() + 0.4f * c.fast.next();
    const float d = std::clamp(length.value + wowValue * wowSwing + flutterValue * flutterSwing, 2.0f,
                               static_cast<float>(c.maxDelay));
    const float tap = c.line.read(c.write, d) + antiDenormal;
    c.lowCut += (tap - c.lowCut) * c.lowCutCoef;
    c.tone += (tap - c.lowCut - c.tone) * c.toneCoef;
    const float y = flushTiny(fastTanh(g * c.tone) * invG);
    c.line[c.write] = flushTiny(fastTanh(g * in) * invG + y * feedback.value);
    c.write = (c.write + 1) & c.line.mask;
    return (in + (y - in) * mix.value) * outputGain.value;
}

void TapeEngine::process(const float* inL, const float* inR, float* outL, float* outR, int frames) {
    if (left.line.empty()) return;
    if (!inR) inR = inL;
    if (!outR) outR = outL;
    // A settled smoother stays settled for the block: only the others step.
    Smoother* moving[7];
    int movingCount = 0;
    for (Smoother* s : {&length, &mix, &feedback, &drive, &outputGain, &wow, &flutter})
        if (s->value != s->target) moving[movingCount++] = s;
    for (int i = 0; i < frames; ++i) {
        for (int k = 0; k < movingCount; ++k) moving[k]->step();
        antiDenormal = -antiDenormal;
        const float g = 0.15f + 5.85f * drive.value;
        const float invG = 1.0f / g;  // the saturators' output scale, one division per frame
        const float w = wow.value * 4.0f * 0.001f * sampleRate;
        const float f = flutter.value * 0.25f * 0.001f * sampleRate;
        outL[i] = channel(left, inL[i], g, invG, w, f);
        // With one channel this pass reads the left output just written.
        outR[i] = channel(right, inR[i], g, invG, w, f);
    }
}

}  // namespace opengine
