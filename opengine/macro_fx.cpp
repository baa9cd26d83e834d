/*
 * Runs a block through saturation and crushing, a low-pass, a modulated stereo delay and a reverb,
 * in that order, each driven by a smoothed amount. The owner calls prepare once, then sets targets
 * and calls process, which cuts the block into pieces of up to 64 frames. Within a piece the
 * amounts are stepped first; the piece is then split into stretches over which the settings and
 * the set of live stages stay fixed. Reverb input is queued per frame with its mix levels, and the
 * network runs once the other stages have finished the piece. Once all amounts rest, the lines are
 * cleared a single time and later blocks return at once.
 */
#include "opengine/macro_fx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mpc/dsp/dsp_helpers.h"
#include "mpc/dsp/sine_lanes.h"
#include "opengine/fx_kernels.h"

namespace opengine {

using mpc::dsp::fastTanh;
using mpc::dsp::flushTiny;

namespace {
constexpr float kRest = 0.00001f;  // amounts at or below this count as off
constexpr float kVibratoHz = 5.3f;

// Both ends count: a macro fading out still has a value above rest, and one just switched on has
// only its target there.
bool active(const Smoother& s) { return s.value > kRest || s.target > kRest; }
// The exact zero matters, because refresh and the stage bits both test for an amount above 0.
float live(float v) { return v < kRest ? 0.0f : v; }
}  // namespace

// The sine oscillators fill the shared table as they are constructed; the
// pair table the motion reads is filled here, before any audio runs.
MacroFx::MacroFx() {
    vibrato.setFrequency(kVibratoHz);
    mpc::dsp::sinePairTable();
}

void MacroFx::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    // The table's longest delay is the Void row at Motion 1, about 13.5 ms base plus 4.6 ms of
    // sweep and vibrato, well inside these 45 ms.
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
    // Has to follow the rate change: several settings are held in samples, and the rate is not
    // among the things refresh compares, so the old results must be marked invalid.
    reset();
}

void MacroFx::setTargets() {
    texture.target = amounts[kTexture];
    space.target = amounts[kSpace];
    motion.target = amounts[kMotion];
    focus.target = amounts[kFocus];
}

void MacroFx::reset() {
    for (Refreshed& r : refreshed_) r.valid = false;
    setTargets();
    for (Smoother* s : {&texture, &focus, &motion, &space}) s->value = s->target;
    // Open: what the Focus formula gives at amount 0.
    for (mpc::dsp::SVF* f : {&focusL, &focusR}) {
        f->setup(20000.0f, 0.05f);
        f->reset();
    }
    clearMotion();
    clearReverb();
    // Makes the next piece refresh on its first frame.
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
    // Whether a stage's settings must be worked out again for this amount.
    const auto renew = [&v](Refreshed& r, float amount) {
        // A stage at 0 is not run, so its old settings and its record can stay as they are.
        if (!(amount > 0.0f)) return false;
        // A row of kMacroVoicing never changes: the same row is the same voicing.
        const bool sameRow = r.row == &v && &v >= kMacroVoicing && &v < kMacroVoicing + 8;
        // A voicing outside the table may be edited behind the same pointer, so its contents are
        // compared with the stored copy. The struct is 13 floats without padding, which makes a
        // byte comparison valid.
        if (r.valid && r.amount == amount && (sameRow || std::memcmp(&r.voicing, &v, sizeof v) == 0)) return false;
        r.valid = true;
        r.amount = amount;
        r.voicing = v;
        r.row = &v;
        return true;
    };
    if (renew(refreshed_[0], t)) {
        texGain = 1.0f + 9.0f * t * v.texDrive;
        // Takes back most of the added gain: FM at 0.5 gives a gain of 3.7 and a factor of about
        // 0.33, so quiet input comes out about 1.2 times as loud.
        texNormaliser = std::pow(texGain, -0.85f);
        texBias = v.texBias * t;
        // Subtracted after the saturator so that the bias adds no offset: silence in gives exactly
        // silence out.
        texSatBias = fastTanh(texBias);
        texWet = std::min(3.0f * t, 1.0f);
        crushAmount = texWet * v.texCrush;
        // For Sampler at 0.5 this is 3 + 1 = 4 frames with a step of 2^-10; at 1 it is 8 frames
        // with a step of 2^-5. A row with texCrush 0 gets length 1.
        holdLength = static_cast<int32_t>(7.0f * t * v.texCrush) + 1;
        crushStep = std::exp2(-(15.0f - 10.0f * t * v.texCrush));
    }
    if (renew(refreshed_[1], f)) {
        const float fc = 20000.0f * std::exp2(-f * v.focusOctaves);
        const float rr = v.focusReso * f + 0.05f;
        mpc::dsp::setupPair(focusL, focusR, fc, rr);
    }
    if (renew(refreshed_[2], m)) {
        sweep.setFrequency((1.1f * m + 0.35f) * v.motionRate);
        // Seconds times the rate, so the depths and the base delay are all in samples.
        sweepDepth = (0.0032f * m + 0.0006f) * v.motionDepth * sampleRate;
        vibratoDepth = 0.00012f * m * v.motionVibrato * sampleRate;
        motionBase = v.motionDelay * 0.009f * sampleRate;
        motionWet = std::min(2.0f * m, 1.0f);
    }
    if (renew(refreshed_[3], s)) {
        spaceFeedback = v.spaceFbLo + (v.spaceFbHi - v.spaceFbLo) * s;
        spaceWet = 2.4f * s * v.spaceWet;
        spaceDry = 1.0f - 0.2f * s;
    }
}

void MacroFx::process(float* left, float* right, int frames) {
    if (motionLineL.empty()) return;
    // Noted before the pieces move the smoothers. A macro that fades out during this block is
    // therefore cleared in a later one, once it starts at rest.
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
    // where it is live, with what the stages before it recorded for it.
    for (int start = 0; start < frames; start += kPiece)
        processPiece(left + start, right ? right + start : nullptr, std::min(kPiece, frames - start));

    // A macro that has come to rest leaves nothing behind in its lines.
    if (!motionWasActive && motion.value == motion.target) clearMotion();
    if (!spaceWasActive && space.value == space.target) clearReverb();
}

void MacroFx::processPiece(float* left, float* right, int n) {
    // Each frame's amounts, as the smoothers step; a settled one holds.
    float amount[4][kPiece];
    // This order matches the stage bits, refreshed_ and the arguments of refresh, but not the
    // order of `amounts`.
    Smoother* smoothers[4] = {&texture, &focus, &motion, &space};
    bool steady = true;
    for (int k = 0; k < 4; ++k) {
        // Asked before run moves the smoother. If all four hold, no stage can come or go within
        // the piece, and the scan for changes is skipped.
        if (!smoothers[k]->holds()) steady = false;
        smoothers[k]->run(amount[k], n);
        for (int i = 0; i < n; ++i) amount[k][i] = live(amount[k][i]);
    }
    const auto liveAt = [&](int i) {
        return (amount[0][i] > 0.0f ? 1 : 0) | (amount[1][i] > 0.0f ? 2 : 0) | (amount[2][i] > 0.0f ? 4 : 0) |
               (amount[3][i] > 0.0f ? 8 : 0);
    };
    // The settings are refreshed on the frame where the countdown runs out, then every kControlInterval.
    constexpr int kInterval = mpc::dsp::kControlInterval;
    // A countdown of 5 means frame 4; 0 or 1 means the first frame.
    int nextRefresh = countdown > 1 ? countdown - 1 : 0;
    if (nextRefresh >= n) {
        countdown -= n;
    } else {
        // Carries the spacing over to the next piece, however the blocks are cut. If the interval
        // were 16, a countdown of 5 with 64 frames would refresh at 4, 20, 36 and 52 and leave 16
        // - 11 = 5, which is frame 4 of the next piece, again 16 later.
        const int last = nextRefresh + (n - 1 - nextRefresh) / kInterval * kInterval;
        countdown = kInterval - (n - 1 - last);
    }

    float xL[kPiece], xR[kPiece];
    std::copy_n(left, n, xL);
    // A mono input fills both sides, since Motion and the reverb feed read two channels.
    std::copy_n(right ? right : left, n, xR);
    SpaceQueue queue;
    for (int from = 0; from < n;) {
        if (from == nextRefresh) {
            refresh(amount[0][from], amount[1][from], amount[2][from], amount[3][from]);
            nextRefresh += kInterval;
        }
        // A stretch ends at the next refresh, or where a stage comes or goes.
        int to = std::min(n, nextRefresh > from ? nextRefresh : n);
        const int stages = liveAt(from);
        if (!steady)
            for (int i = from + 1; i < to; ++i)
                if (liveAt(i) != stages) {
                    to = i;
                    break;
                }
        runStages(xL, xR, right != nullptr, from, to, stages, queue);
        from = to;
    }
    // The dry result must be in place first, because the reverb mix below scales and adds to these
    // buffers.
    std::copy_n(xL, n, left);
    if (right) std::copy_n(xR, n, right);

    if (queue.count == 0) return;
    float wetL[kPiece], wetR[kPiece];
    for (int a = 0; a < queue.count;) {
        // The network takes one feedback value per call, so neighbouring frames with equal
        // feedback go in together.
        int b = a + 1;
        while (b < queue.count && queue.feedback[b] == queue.feedback[a]) ++b;
        spaceNetwork.process(queue.in + a, wetL + a, wetR + a, b - a, queue.feedback[a], voicing->spaceDamp);
        a = b;
    }
    // Shared by both loops: the scalar one finishes the last few frames, or does all of them when
    // the queued frames have gaps.
    int j = 0;
#if defined(OPENGINE_FX_SSE)
    // Frames queued one after another: four at a time.
    if (queue.at[queue.count - 1] - queue.at[0] == queue.count - 1) {
        float* l = left + queue.at[0];
        float* r = right ? right + queue.at[0] : nullptr;
        for (; j + 4 <= queue.count; j += 4) {
            const __m128 dry = _mm_loadu_ps(queue.dry + j), wet = _mm_loadu_ps(queue.wet + j);
            _mm_storeu_ps(l + j, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(l + j), dry), _mm_mul_ps(wet, _mm_loadu_ps(wetL + j))));
            if (r)
                _mm_storeu_ps(r + j,
                              _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(r + j), dry), _mm_mul_ps(wet, _mm_loadu_ps(wetR + j))));
        }
    }
#endif
    for (; j < queue.count; ++j) {
        const int32_t i = queue.at[j];
        left[i] = left[i] * queue.dry[j] + queue.wet[j] * wetL[j];
        if (right) right[i] = right[i] * queue.dry[j] + queue.wet[j] * wetR[j];
    }
}

void MacroFx::runStages(float* xL, float* xR, bool stereo, int from, int to, int stages, SpaceQueue& queue) {
    if (stages & 1) {
        int i = from;
#if defined(OPENGINE_FX_SSE)
        const __m128 gain = _mm_set1_ps(texGain), bias = _mm_set1_ps(texBias), satBias = _mm_set1_ps(texSatBias);
        const __m128 norm = _mm_set1_ps(texNormaliser), wet = _mm_set1_ps(texWet);
        const auto saturate4 = [&](__m128 x) {
            const __m128 shaped = _mm_mul_ps(
                _mm_sub_ps(mpc::dsp::fastTanh4(_mm_add_ps(_mm_mul_ps(gain, x), bias)), satBias), norm);
            return _mm_add_ps(x, _mm_mul_ps(wet, _mm_sub_ps(shaped, x)));
        };
        for (; i + 4 <= to; i += 4) {
            _mm_storeu_ps(xL + i, saturate4(_mm_loadu_ps(xL + i)));
            if (stereo) _mm_storeu_ps(xR + i, saturate4(_mm_loadu_ps(xR + i)));
        }
#endif
        const auto saturate = [this](float x) {
            return x + texWet * ((fastTanh(texGain * x + texBias) - texSatBias) * texNormaliser - x);
        };
        for (; i < to; ++i) {
            xL[i] = saturate(xL[i]);
            if (stereo) xR[i] = saturate(xR[i]);
        }
        // Saturation skipped the right side in mono, so it is copied here for the stages that
        // follow.
        if (!stereo) std::copy(xL + from, xL + to, xR + from);
        if (crushAmount > 0.0f) {
            for (i = from; i < to; ++i) {
                // With a hold length of 3 the counter reads 3, 2, 1 on the next frames and a new
                // sample is taken at 1, so every third frame. A length of 1 samples each frame.
                if (holdCounter-- < 2) {
                    heldL = xL[i];
                    heldR = xR[i];
                    holdCounter = holdLength;
                }
                // Rounds the held sample to the nearest step, then moves towards it by
                // crushAmount: with a step of 1/32, 0.1 becomes 3/32 = 0.09375.
                xL[i] += (std::floor(heldL / crushStep + 0.5f) * crushStep - xL[i]) * crushAmount;
                xR[i] += (std::floor(heldR / crushStep + 0.5f) * crushStep - xR[i]) * crushAmount;
            }
        }
    }

    if (stages & 2) {
        using Mode = mpc::dsp::SVF::Mode;
        if (stereo) {
            mpc::dsp::processPair(focusL, focusR, xL + from, xR + from, to - from, Mode::LowPass);
        } else {
            for (int i = from; i < to; ++i) xL[i] = flushTiny(focusL.process(xL[i] + 1e-18f, Mode::LowPass));
            std::copy(xL + from, xL + to, xR + from);
        }
    }

    if (stages & 4) runMotion(xL, xR, from, to);

    if (stages & 8) {
        for (int i = from; i < to; ++i) {
            const int q = queue.count++;
            queue.in[q] = (xL[i] + xR[i]) * 0.5f * 0.015f;
            // The levels are stored per frame because a refresh later in the piece may change them
            // before the network runs.
            queue.feedback[q] = spaceFeedback;
            queue.dry[q] = spaceDry;
            queue.wet[q] = spaceWet;
            queue.at[q] = i;
        }
    }
}

void MacroFx::runMotion(float* xL, float* xR, int from, int to) {
    const int n = to - from;
    float a[kPiece], b[kPiece], dL[kPiece], dR[kPiece];
    mpc::dsp::sinePair(sweep, vibrato, a, b, n);
    // The sweep moves the two sides in opposite directions.
    for (int j = 0; j < n; ++j) {
        // FM at Motion 1 and 44.1 kHz swings between about 260 and 534 samples. The floor of 1
        // keeps a read from reaching the frame being written or later ones.
        dL[j] = std::max(1.0f, motionBase + a[j] * sweepDepth + b[j] * vibratoDepth);
        dR[j] = std::max(1.0f, motionBase - a[j] * sweepDepth + b[j] * vibratoDepth);
    }
    // Whether no read reaches a frame this stretch writes.
    const bool farEnough =
        fx::allAtLeast(dL, n, static_cast<float>(n)) && fx::allAtLeast(dR, n, static_cast<float>(n));
    const float keep = 1.0f - 0.4f * motionWet, echo = 0.55f * motionWet;
    float* l = xL + from;
    float* r = xR + from;
    const uint32_t w = motionWrite;
    // With each delay at least n, even the last frame reads no later than w - 1, so all reads can
    // come before the writes. Shorter delays need samples from this same stretch and go frame by
    // frame.
    if (farEnough) {
        float tapL[kPiece], tapR[kPiece];
        fx::readTaps(motionLineL, w, dL, tapL, n);
        fx::readTaps(motionLineR, w, dR, tapR, n);
        // Written before l and r are mixed, so the lines hold the unmixed input and the echo does
        // not feed back.
        motionLineL.write(w, l, n);
        motionLineR.write(w, r, n);
        for (int j = 0; j < n; ++j) {
            l[j] = l[j] * keep + echo * tapL[j];
            r[j] = r[j] * keep + echo * tapR[j];
        }
    } else {
        for (int j = 0; j < n; ++j) {
            const uint32_t at = w + static_cast<uint32_t>(j);
            // The write comes first so that later frames can read it, and so that it stores the
            // input before the mix overwrites it.
            motionLineL[at] = l[j];
            motionLineR[at] = r[j];
            l[j] = l[j] * keep + echo * motionLineL.read(at, dL[j]);
            r[j] = r[j] * keep + echo * motionLineR.read(at, dR[j]);
        }
    }
    motionWrite = w + static_cast<uint32_t>(n);
}

}  // namespace opengine
