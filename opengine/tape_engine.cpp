/*
 * Runs a stereo delay whose read position wavers and whose repeats are filtered and saturated.
 * Settings become targets for smoothers; process cuts the audio into pieces, and for each piece
 * controls produces per-frame values, modulate turns them into two delay curves, and channelPiece
 * reads, filters, saturates and writes one channel's line. Filter state, write positions and
 * modulation phases carry over between pieces. prepare must come before process, which returns
 * with the outputs untouched while the lines are empty.
 */
#include "opengine/tape_engine.h"

#include <algorithm>
#include <cmath>

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/fx_kernels.h"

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

// inc is the share of one drift segment covered per sample: 0.8 Hz at 48000 Hz makes a segment
// 60000 samples long. The fixed start values make the drift repeat exactly after each prepare.
void restart(TapeEngine::Drift& d, const DriftStart& s, float hz, float rate) {
    d.state = s.state;
    d.from = s.from;
    d.to = s.to;
    d.pos = s.pos;
    d.inc = hz / rate;
}

float lowPassCoef(float hz, float rate) {
    // Coefficient of a one-pole low-pass: 60 Hz at 48000 Hz gives about 0.0078. The clamp keeps a
    // step from overshooting its input.
    return std::clamp(1.0f - std::exp(-kTwoPi * hz / rate), 0.0f, 1.0f);
}

float fraction(float x) { return x - std::floor(x); }
}  // namespace

void TapeEngine::Lfo::setRate(float hz, float sr) {
    sampleRate = sr;
    rate = hz;
    // With at most half a cycle per sample, a phase below 1 stays below 1.5, so one subtraction is
    // enough to wrap it.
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
    // Two seconds of delay: at 48000 Hz m is 96000 and maxDelay 96001, with the line asked to hold
    // two samples more than that.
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
    // Applied again because the tone coefficient and the length limit depend on the rate and on
    // maxDelay, both just changed. reset then snaps the smoothers, so playback does not begin with
    // a glide.
    setSettings(settings_);
    reset();
}

// Clears the sound and restarts the LFO phases; the drift generators are restarted in prepare, not
// here.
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
    // Each unit of tone moves the cutoff by a decade: -1 gives 120 Hz, 0 gives 1200 Hz and 1 gives
    // 12000 Hz.
    const float tc = lowPassCoef(1200.0f * std::pow(10.0f, s.tone), sampleRate);
    left.toneCoef = right.toneCoef = tc;
}

void TapeEngine::controls(PieceControls& k, int n) {
    float drives[kPiece], wows[kPiece], flutters[kPiece];
    length.run(k.length, n);
    mix.run(k.mix, n);
    feedback.run(k.feedback, n);
    drive.run(drives, n);
    outputGain.run(k.outputGain, n);
    wow.run(wows, n);
    flutter.run(flutters, n);
    for (int i = 0; i < n; ++i) {
        // The sign flips on each frame and carries over between pieces, so the offset added to the
        // taps averages out instead of building up as a constant.
        antiDenormal = -antiDenormal;
        k.antiDenormal[i] = antiDenormal;
    }
    for (int i = 0; i < n; ++i) {
        // Drive 0 to 1 maps to a gain of 0.15 to 6. Dividing by g after the tanh leaves quiet
        // signals near their own level, while loud ones are held to about 1/g, roughly 0.17 at
        // full drive.
        k.g[i] = 0.15f + 5.85f * drives[i];
        k.invG[i] = 1.0f / k.g[i];  // the saturators' output scale, one division per frame
        // Swings are in samples: at 48000 Hz a full wow is 192 and a full flutter is 12.
        k.wowSwing[i] = wows[i] * 4.0f * 0.001f * sampleRate;
        k.flutterSwing[i] = flutters[i] * 0.25f * 0.001f * sampleRate;
    }
}

void TapeEngine::modulate(const PieceControls& k, float* delayL, float* delayR, int n) {
#if defined(OPENGINE_FX_SSE)
    // One lane each: left wow, right wow, left flutter, right flutter, with
    // the drift that goes with it. Each lane takes the steps of Lfo::next and
    // Drift::next.
    Lfo* lfos[4] = {&left.wow, &right.wow, &left.flutter, &right.flutter};
    Drift* drifts[4] = {&left.slow, &right.slow, &left.fast, &right.fast};
    alignas(16) float lane[4][4];  // phase, pos, from, to
    const auto gather = [&](int field) {
        for (int j = 0; j < 4; ++j) {
            lane[field][j] = field == 0 ? lfos[j]->phase
                           : field == 1 ? drifts[j]->pos
                           : field == 2 ? drifts[j]->from
                                        : drifts[j]->to;
        }
        return _mm_load_ps(lane[field]);
    };
    __m128 phase = gather(0), pos = gather(1), from = gather(2), to = gather(3);
    const __m128 phaseInc = _mm_setr_ps(lfos[0]->inc, lfos[1]->inc, lfos[2]->inc, lfos[3]->inc);
    const __m128 posInc = _mm_setr_ps(drifts[0]->inc, drifts[1]->inc, drifts[2]->inc, drifts[3]->inc);
    const __m128 lfoWeight = _mm_setr_ps(0.7f, 0.7f, 0.6f, 0.6f);
    const __m128 driftWeight = _mm_setr_ps(0.3f, 0.3f, 0.4f, 0.4f);
    const __m128 lowest = _mm_set1_ps(2.0f);
    const __m128 longest = _mm_setr_ps(static_cast<float>(left.maxDelay), static_cast<float>(right.maxDelay), 0.0f, 0.0f);
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    for (int i = 0; i < n; ++i) {
        const __m128 s = _mm_sub_ps(one, _mm_mul_ps(two, phase));
        const __m128 lfo = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(4.0f), s), _mm_sub_ps(one, fx::abs4(s)));
        phase = _mm_add_ps(phase, phaseInc);
        // Subtracts 1 just in the lanes that reached it, without a branch.
        phase = _mm_sub_ps(phase, _mm_and_ps(_mm_cmpge_ps(phase, one), one));
        const __m128 q = pos;
        // Eases from one random value to the next with q * q * (3 - 2q), whose slope is zero at
        // both ends, so segments join without a kink.
        const __m128 drift = _mm_add_ps(
            from, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(to, from), q), q), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(two, q))));
        pos = _mm_add_ps(pos, posInc);
        // Segments end rarely, so the lanes are unpacked just then. The old target becomes the new
        // start, which keeps the curve continuous, and subtracting 1 keeps the overshoot so the
        // timing does not slip.
        if (_mm_movemask_ps(_mm_cmpge_ps(pos, one)) != 0) {
            _mm_store_ps(lane[1], pos);
            _mm_store_ps(lane[2], from);
            _mm_store_ps(lane[3], to);
            for (int j = 0; j < 4; ++j) {
                if (lane[1][j] >= 1.0f) {
                    lane[1][j] -= 1.0f;
                    lane[2][j] = lane[3][j];
                    lane[3][j] = mpc::dsp::xorshift32::bipolar(drifts[j]->state);
                }
            }
            pos = _mm_load_ps(lane[1]);
            from = _mm_load_ps(lane[2]);
            to = _mm_load_ps(lane[3]);
        }
        // wow value (left, right), flutter value (left, right), each times its swing
        const __m128 value = _mm_add_ps(_mm_mul_ps(lfoWeight, lfo), _mm_mul_ps(driftWeight, drift));
        const __m128 swing = _mm_movelh_ps(_mm_set1_ps(k.wowSwing[i]), _mm_set1_ps(k.flutterSwing[i]));
        const __m128 product = _mm_mul_ps(value, swing);
        // movehl brings the flutter products down onto the wow products, so lane 0 holds the left
        // delay and lane 1 the right. The upper lanes are not used afterwards.
        __m128 d = _mm_add_ps(_mm_add_ps(_mm_set1_ps(k.length[i]), product), _mm_movehl_ps(product, product));
        d = _mm_max_ps(lowest, _mm_min_ps(longest, d));  // std::clamp(d, 2, maxDelay)
        _mm_store_ss(delayL + i, d);
        _mm_store_ss(delayR + i, _mm_shuffle_ps(d, d, 1));
    }
    // Stores the running state back so the next piece continues where this one stopped.
    _mm_store_ps(lane[0], phase);
    _mm_store_ps(lane[1], pos);
    _mm_store_ps(lane[2], from);
    _mm_store_ps(lane[3], to);
    for (int j = 0; j < 4; ++j) {
        lfos[j]->phase = lane[0][j];
        drifts[j]->pos = lane[1][j];
        drifts[j]->from = lane[2][j];
        drifts[j]->to = lane[3][j];
    }
#else
    for (Channel* c : {&left, &right}) {
        float* delay = c == &left ? delayL : delayR;
        for (int i = 0; i < n; ++i) {
            const float wowValue = 0.7f * c->wow.next() + 0.3f * c->slow.next();
            const float flutterValue = 0.6f * c->flutter.next() + 0.4f * c->fast.next();
            delay[i] = std::clamp(k.length[i] + wowValue * k.wowSwing[i] + flutterValue * k.flutterSwing[i], 2.0f,
                                  static_cast<float>(c->maxDelay));
        }
    }
#endif
}

void TapeEngine::channelPiece(Channel& c, const PieceControls& k, const float* delay, const float* in, float* out,
                              int n) {
    uint32_t w = c.write;
    float lowCut = c.lowCut, tone = c.tone;
    // With n = 32 and a delay of 8, frame 20 reads what frame 12 wrote, so reading the piece ahead
    // would return old cells. Once each delay is at least n, the reads can be done together.
    if (!fx::allAtLeast(delay, n, static_cast<float>(n))) {
        // A delay shorter than the piece reads what the piece writes: frame by frame.
        for (int i = 0; i < n; ++i) {
            const float x = in[i];
            const float tap = c.line.read(w, delay[i]) + k.antiDenormal[i];
            // lowCut follows the content below about 60 Hz; taking it away from the tap leaves the
            // rest, which the tone low-pass then smooths.
            lowCut += (tap - lowCut) * c.lowCutCoef;
            tone += (tap - lowCut - tone) * c.toneCoef;
            const float y = flushTiny(fastTanh(k.g[i] * tone) * k.invG[i]);
            // Input and feedback are added after their own saturators. The echo is saturated again
            // each time it comes round, and y is the level before the mix control, so mix does not
            // alter the repeats.
            c.line[w] = flushTiny(fastTanh(k.g[i] * x) * k.invG[i] + y * k.feedback[i]);
            w = (w + 1) & c.line.mask;
            out[i] = (x + (y - x) * k.mix[i]) * k.outputGain[i];
        }
        c.write = w;
        c.lowCut = lowCut;
        c.tone = tone;
        return;
    }
    // Every read is of cells written before the piece: the taps and the
    // filters first, then the saturators for the whole piece, then the writes.
    float tones[kPiece], writes[kPiece];
    fx::readTaps(c.line, w, delay, tones, n);
    // Stays one frame at a time because each filter step needs the previous one. tones holds the
    // raw taps going in and the filtered signal coming out.
    for (int i = 0; i < n; ++i) {
        const float tap = tones[i] + k.antiDenormal[i];
        lowCut += (tap - lowCut) * c.lowCutCoef;
        tone += (tap - lowCut - tone) * c.toneCoef;
        tones[i] = tone;
    }
    c.lowCut = lowCut;
    c.tone = tone;
    int i = 0;
#if defined(OPENGINE_FX_SSE)
    // With the filtered taps known, no frame depends on another, so four run at once. The input is
    // loaded before out is stored, which lets the two be the same buffer.
    for (; i + 4 <= n; i += 4) {
        const __m128 x = _mm_loadu_ps(in + i);
        const __m128 g = _mm_loadu_ps(k.g + i), invG = _mm_loadu_ps(k.invG + i);
        const __m128 y = mpc::dsp::flushTiny4(_mm_mul_ps(mpc::dsp::fastTanh4(_mm_mul_ps(g, _mm_loadu_ps(tones + i))), invG));
        const __m128 write = _mm_add_ps(_mm_mul_ps(mpc::dsp::fastTanh4(_mm_mul_ps(g, x)), invG),
                                        _mm_mul_ps(y, _mm_loadu_ps(k.feedback + i)));
        _mm_storeu_ps(writes + i, mpc::dsp::flushTiny4(write));
        const __m128 mixed = _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(y, x), _mm_loadu_ps(k.mix + i)));
        _mm_storeu_ps(out + i, _mm_mul_ps(mixed, _mm_loadu_ps(k.outputGain + i)));
    }
#endif
    for (; i < n; ++i) {
        const float x = in[i];
        const float y = flushTiny(fastTanh(k.g[i] * tones[i]) * k.invG[i]);
        writes[i] = flushTiny(fastTanh(k.g[i] * x) * k.invG[i] + y * k.feedback[i]);
        out[i] = (x + (y - x) * k.mix[i]) * k.outputGain[i];
    }
    // The line is written after its reads are done, and the write position then advances by n,
    // wrapped by the mask.
    c.line.write(w, writes, n);
    c.write = (w + static_cast<uint32_t>(n)) & c.line.mask;
}

void TapeEngine::processPiece(const float* inL, const float* inR, float* outL, float* outR, int n) {
    PieceControls k;
    // Comes before modulate, which needs the smoothed length and the swings. Both channels share
    // these values, so the smoothers advance once per frame.
    controls(k, n);
    float delayL[kPiece], delayR[kPiece];
    modulate(k, delayL, delayR, n);
    // Left before right: with one input channel the right pass reads the left
    // output just written, as frame by frame.
    channelPiece(left, k, delayL, inL, outL, n);
    channelPiece(right, k, delayR, inR, outR, n);
}

void TapeEngine::process(const float* inL, const float* inR, float* outL, float* outR, int frames) {
    if (left.line.empty()) return;
    // A null right pointer falls back to the left buffer.
    if (!inR) inR = inL;
    if (!outR) outR = outL;
    for (int start = 0; start < frames; start += kPiece) {
        const int n = std::min(kPiece, frames - start);
        processPiece(inL + start, inR + start, outL + start, outR + start, n);
    }
}

}  // namespace opengine
