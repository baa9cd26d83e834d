/*
 * Turns note events into voices that read 16-bit samples at fractional positions and adds them to
 * the caller's buffer. A note-on claims a voice, copies the per-note settings into it and
 * publishes the bank it reads. render then advances the position, applies the envelope and the
 * optional filter, and ends the voice when the envelope goes idle or an unlooped region runs out.
 * Tuning, cutoff and resonance are read at each render call instead, so they also affect notes
 * already sounding. prepare comes first, because it gives the filters and envelopes their rate.
 */
#include "opengine/sampler_engine.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

namespace {

using Stage = mpc::dsp::AdsrEnvelope::Stage;

constexpr int32_t kMinRegion = 32;         // frames, where the sample allows
constexpr int32_t kMinLoopTaps = 8;        // shorter loops read without wrapping the taps
constexpr double kEdgeFade = 32.0;         // frames faded before the region's far end
constexpr float kFadeStep = 1.0f / 96.0f;  // retrigger crossfade over 96 samples
constexpr float kOutputGain = 0.4f;

// 4-point cubic Hermite through the taps at i-1, i, i+1, i+2 where i = floor(p);
// `tap` maps a frame index to its sample.
template <class Tap>
float hermite(double p, Tap tap) {
    // The cubic passes through its middle taps: t = 0 returns s1 and t = 1 would return s2, so
    // neighbouring segments meet without a step. floor rather than a plain cast keeps t from going
    // negative below zero: p = -0.25 gives i = -1 and t = 0.75.
    const double fl = std::floor(p);
    const int64_t i = static_cast<int64_t>(fl);
    const float t = static_cast<float>(p - fl);
    const float s0 = tap(i - 1), s1 = tap(i), s2 = tap(i + 1), s3 = tap(i + 2);
    const float c1 = (s2 - s0) * 0.5f;
    const float c2 = s0 + 2.0f * s2 - 2.5f * s1 - 0.5f * s3;
    const float c3 = (s3 - s0) * 0.5f + (s1 - s2) * 1.5f;
    return ((c3 * t + c2) * t + c1) * t + s1;
}

// Frames outside the data read as silence, so interpolation near either end of a sample needs no
// special case.
float sampleAt(const int16_t* data, int length, int64_t j) {
    return j >= 0 && j < length ? static_cast<float>(data[j]) / 32768.0f : 0.0f;
}

// True when the four taps around p lie in [first, last): they need no checks.
bool tapsWithin(double p, int64_t first, int64_t last) {
    // Tap i - 1 must not fall before first, and tap i + 2 must stay below last. For [0, 10) the
    // floor may run from 1 to 7, where 7 uses taps 6, 7, 8 and 9.
    const double fl = std::floor(p);
    return fl >= static_cast<double>(first + 1) && fl < static_cast<double>(last - 2);
}

// Needs tapsWithin to hold for p against bounds that lie inside the data, because no index is
// checked here.
float directRead(const int16_t* data, double p) {
    return hermite(p, [=](int64_t j) { return static_cast<float>(data[j]) / 32768.0f; });
}

float plainRead(const int16_t* data, int length, double p) {
    if (tapsWithin(p, 0, length)) return directRead(data, p);
    return hermite(p, [=](int64_t j) { return sampleAt(data, length, j); });
}

// Brings p into [start, end) in one step, however far outside it lies.
double wrapInto(double p, int32_t start, int32_t end) {
    // Needs end > start. With [0, 100), 105 becomes 5 and -3 becomes 97: fmod keeps the sign of
    // its first argument, so a negative remainder has the length added.
    if (p >= start && p < end) return p;
    const double length = static_cast<double>(end) - start;
    double r = std::fmod(p - start, length);
    if (r < 0.0) r += length;
    if (r >= length) r = 0.0;  // a tiny negative remainder rounds up to length
    return start + r;
}

}  // namespace

float SamplerEngine::hermiteLoop(const int16_t* data, int length, double position, int loopStart,
                                 int loopEnd) {
    // Away from the loop seam the four taps are neighbours in memory and need no mapping. The loop
    // itself must also lie inside the data, since directRead has no bounds checks.
    if (loopStart >= 0 && loopEnd <= length && tapsWithin(position, loopStart, loopEnd))
        return directRead(data, position);
    const int64_t span = static_cast<int64_t>(loopEnd) - loopStart;
    return hermite(position, [=](int64_t j) {
        // Taps next to a position inside the loop are at most one length out:
        // one add or subtract, and the remainder only for the rest.
        int64_t r = j - loopStart;
        // For the loop [100, 200), tap 200 gives r = 100, which becomes 0 and reads frame 100; tap
        // 99 gives r = -1, which becomes 99 and reads frame 199.
        if (r < 0)
            r += span;
        else if (r >= span)
            r -= span;
        if (r < 0 || r >= span) {
            r = (j - loopStart) % span;
            if (r < 0) r += span;
        }
        return sampleAt(data, length, loopStart + r);
    });
}

namespace {

// read(p) at n positions into y. Positions whose taps lie within [first,
// last), where read is directRead (the usual case), are read four at a time,
// lane for lane as directRead.
template <class Read>
void readBlock(const int16_t* data, int length, const double* position, int n, int loopStart, int loopEnd,
               float* y, Read read) {
    int i = 0;
#if defined(__SSE4_1__)
    if (loopStart >= 0 && loopEnd <= length) {
        const __m128 scale = _mm_set1_ps(32768.0f);
        const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f), twoHalf = _mm_set1_ps(2.5f),
                     oneHalf = _mm_set1_ps(1.5f);
        for (; i + 4 <= n; i += 4) {
            const double* p = position + i;
            // One position near an edge sends its whole group of four through read, which does the
            // wrapping or zero filling. The next group is tested afresh.
            if (!(tapsWithin(p[0], loopStart, loopEnd) && tapsWithin(p[1], loopStart, loopEnd) &&
                  tapsWithin(p[2], loopStart, loopEnd) && tapsWithin(p[3], loopStart, loopEnd))) {
                for (int k = 0; k < 4; ++k) y[i + k] = read(p[k]);
                continue;
            }
            // Per sample the four taps around it, then one tap per vector.
            __m128 taps[4];
            for (int k = 0; k < 4; ++k) {
                const int64_t at = static_cast<int64_t>(std::floor(p[k]));
                // Loads exactly four 16-bit frames, starting one before the floor of the position;
                // the tapsWithin checks above keep this load inside the data.
                const __m128i pcm = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data + at - 1));
                taps[k] = _mm_div_ps(_mm_cvtepi32_ps(_mm_cvtepi16_epi32(pcm)), scale);
            }
            _MM_TRANSPOSE4_PS(taps[0], taps[1], taps[2], taps[3]);
            const __m128 s0 = taps[0], s1 = taps[1], s2 = taps[2], s3 = taps[3];
            const __m128d p01 = _mm_loadu_pd(p), p23 = _mm_loadu_pd(p + 2);
            const __m128 t = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(p01, _mm_floor_pd(p01))),
                                           _mm_cvtpd_ps(_mm_sub_pd(p23, _mm_floor_pd(p23))));
            const __m128 c1 = _mm_mul_ps(_mm_sub_ps(s2, s0), half);
            const __m128 c2 = _mm_sub_ps(_mm_sub_ps(_mm_add_ps(s0, _mm_mul_ps(two, s2)), _mm_mul_ps(twoHalf, s1)),
                                         _mm_mul_ps(half, s3));
            const __m128 c3 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(s3, s0), half), _mm_mul_ps(_mm_sub_ps(s1, s2), oneHalf));
            const __m128 r = _mm_add_ps(
                _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(c3, t), c2), t), c1), t), s1);
            _mm_storeu_ps(y + i, r);
        }
    }
#else
    (void)data, (void)length, (void)loopStart, (void)loopEnd;
#endif
    // Takes the up to three positions left over, or the whole block where the vector loop was not
    // entered.
    for (; i < n; ++i) y[i] = read(position[i]);
}

}  // namespace

void SamplerEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        v.filter.setSampleRate(sampleRate);
        v.env.setSampleRate(sampleRate);
    }
    reset();
}

void SamplerEngine::reset() {
    for (Voice& v : voices) silence(v);
    allocator = {};
}

void SamplerEngine::setParams(const SamplerParams& p) {
    params = p;
    // Sustain is fixed at 1, so the 5 ms decay has no lower level to fall to and a held note stays
    // at full level until its release.
    for (Voice& v : voices) v.env.set(p.attackMs, 5.0f, 1.0f, p.releaseMs);
}

void SamplerEngine::handleMidi(const mpc::MidiEvent& event) {
    dispatchMidi(*this, event);
}

void SamplerEngine::releaseAll() {
    releaseAllVoices(*this);
}

void SamplerEngine::releaseVoice(int i) {
    voices[i].env.noteOff();
}

void SamplerEngine::releaseOnKeyUp(int i) {
    if (voices[i].mode != kOneShot) releaseVoice(i);
}

bool SamplerEngine::usesBank(const SampleBank* b) const {
    for (const Voice& v : voices)
        if (v.playingBank.load(std::memory_order_seq_cst) == b) return true;
    return false;
}

void SamplerEngine::noteOn(int note, int velocity) {
    const int i = claimVoice(*this, note, velocity);
    Voice& v = voices[i];

    const SampleBank* b = bank.load(std::memory_order_acquire);
    const int index = params.sampleIndex;
    // Without a usable sample there is nothing to start. The claimed voice may still be sounding
    // an earlier note, so it is released rather than cut, and its allocator entry is cleared
    // because no new note occupies it.
    if (!b || index < 0 || index >= b->count || b->slots[index].pcm.size() < 2) {
        releaseVoice(i);
        allocator.slots[i] = {};
        return;
    }
    const SampleBank::Slot& slot = b->slots[index];
    const int32_t n = static_cast<int32_t>(slot.pcm.size());

    // A voice still sounding keeps its filter state and envelope value, and its old position, rate
    // and direction are saved for the crossfade in render. fadeAmount starts at 1, so the old
    // position has the full weight at first. An idle voice has nothing to blend and starts from
    // cleared state.
    if (v.env.stage != Stage::Idle && v.slot) {
        v.fadePosition = v.position;
        v.fadeRate = v.rate;
        v.fadeDirection = v.direction;
        v.fadeAmount = 1.0f;
    } else {
        v.fadeAmount = 0.0f;
        v.filter.reset();
        v.env.value = 0.0f;
    }

    const float frames = static_cast<float>(n);
    const int32_t s = static_cast<int32_t>(std::clamp(params.start, 0.0f, 1.0f) * frames);
    const int32_t e = static_cast<int32_t>(std::clamp(params.end, 0.0f, 1.0f) * frames);
    v.regionStart = std::min(s, e);
    v.regionEnd = std::max(s, e);
    // Widens a short region forwards first, then backwards if the sample ends too soon. With n =
    // 1000 and both bounds at 1.0, the region begins as [1000, 1000); its end stays at 1000 and
    // its start moves to 968. A sample shorter than 32 frames is used whole.
    if (v.regionEnd - v.regionStart < kMinRegion) {
        v.regionEnd = std::min(v.regionStart + kMinRegion, n);
        v.regionStart = std::max(v.regionEnd - kMinRegion, 0);
    }

    // From here on the voice reads this bank; the old slot is no longer read.
    v.playingBank.store(b, std::memory_order_seq_cst);
    v.slot = &slot;
    v.note = note;
    v.rootKey = params.rootKey;
    v.fixedPitch = params.fixedPitch;
    v.mode = params.mode;
    v.direction = params.reverse ? -1 : 1;
    // regionEnd is exclusive, so a reversed note starts on the frame before it.
    v.position = params.reverse ? v.regionEnd - 1 : v.regionStart;
    v.velocityGain = velocityGain(velocity, params.velSens);
    v.env.noteOn();
}

void SamplerEngine::silence(Voice& v) {
    v.slot = nullptr;
    v.note = -1;
    v.velocityGain = 0.0f;
    v.fadeAmount = 0.0f;
    v.position = 0.0;
    v.fadePosition = 0.0;
    v.env.reset();
    v.filter.reset();
    // After the last read of the slot: the bank may now be freed.
    v.playingBank.store(nullptr, std::memory_order_release);
}

void SamplerEngine::endVoice(int i) {
    // The qualified name is needed because this member hides the shared function of the same name.
    opengine::endVoice(*this, i);
    silence(voices[i]);
}

void SamplerEngine::render(float* out, int frames) {
    if (frames < 1) return;
    // Twelve semitones double the ratio. The key is left out here because fixed-pitch voices
    // follow tuning and bend but not the key.
    const double tune = std::exp2(static_cast<double>(params.tuneSemitones) / 12.0) * bendRatio;
    const bool filterOn = params.cutoffHz < 17000.0f;
    const float cut = params.cutoffHz < 20.0f ? 20.0f : std::min(params.cutoffHz, 0.45f * sampleRate);

    for (int vi = 0; vi < kVoices; ++vi) {
        Voice& v = voices[vi];
        if (v.env.stage == Stage::Idle || !v.slot) continue;

        const double pitch = v.fixedPitch ? tune : std::exp2((v.note - v.rootKey) / 12.0) * tune;
        // rate counts source frames per output sample. A 22050 Hz sample at its root key, untuned,
        // advances by 0.5 in a 44100 Hz engine; an octave above the root it advances by 1.
        v.rate = pitch * (static_cast<double>(v.slot->sampleRate) / sampleRate);
        if (filterOn) v.filter.setup(cut, 0.95f * params.resonance);

        const int16_t* data = v.slot->pcm.data();
        const int length = static_cast<int>(v.slot->pcm.size());
        const bool loop = v.mode == kLoop;
        const bool loopTaps = loop && v.regionEnd - v.regionStart >= kMinLoopTaps;
        auto read = [&](double p) {
            return loopTaps ? hermiteLoop(data, length, p, v.regionStart, v.regionEnd) : plainRead(data, length, p);
        };

        for (int f = 0; f < frames; ++f) {
            // Without a crossfade or the fade at the region's far end, a chunk
            // runs at a time: positions, levels, reads, filter.
            if (!(v.fadeAmount > 0.0f)) {
                const int most = std::min(kRenderChunk, frames - f);
                double position[kRenderChunk];
                const double step = v.direction * v.rate;
                double p = v.position;
                int count = 0;  // samples before the fade at the far end
                // Positions are laid out before the envelope runs, since an unlooped voice must
                // leave this path once fewer than kEdgeFade frames remain. For a forward region
                // [0, 1000) at rate 1, positions 0 to 968 qualify and 969 goes to the per-sample
                // path below.
                for (; count < most; ++count) {
                    if (!loop) {
                        const double left = v.direction < 0 ? p - v.regionStart : v.regionEnd - p;
                        if (!(left >= kEdgeFade)) break;
                    }
                    position[count] = p;
                    p += step;
                    if (loop) p = wrapInto(p, v.regionStart, v.regionEnd);
                }
                if (count > 0) {
                    float level[kRenderChunk], y[kRenderChunk];
                    const int live = envelopeLevels(v.env, level, count);
                    // If the envelope ends inside the chunk, live is less than count, and the
                    // position stops at the first sample that was not played.
                    v.position = live < count ? position[live] : p;
                    if (loopTaps)
                        readBlock(data, length, position, live, v.regionStart, v.regionEnd, y, [&](double q) {
                            return hermiteLoop(data, length, q, v.regionStart, v.regionEnd);
                        });
                    else
                        readBlock(data, length, position, live, 0, length, y,
                                  [&](double q) { return plainRead(data, length, q); });
                    if (filterOn) v.filter.process(y, y, live, mpc::dsp::SVF::Mode::LowPass);
                    for (int k = 0; k < live; ++k)
                        out[f + k] += mpc::dsp::flushTiny(1.0f * level[k] * y[k] * v.velocityGain * kOutputGain);
                    if (live < count) {
                        endVoice(vi);
                        break;
                    }
                    // The loop's own ++f adds the last step, so the next pass starts count samples
                    // further on.
                    f += count - 1;
                    continue;
                }
            }
            // The envelope advances before the read, so a voice that has just gone idle adds
            // nothing for this sample.
            const float e = v.env.process();
            if (v.env.stage == Stage::Idle) {
                endVoice(vi);
                break;
            }

            float y = read(v.position);
            if (v.fadeAmount > 0.0f) {
                // The weight moves by 1/96 per sample, so after 48 samples the two positions count
                // about equally. Without a loop the old position may run off the data, where it
                // reads 0.
                const float y0 = read(v.fadePosition);
                v.fadePosition += v.fadeDirection * v.fadeRate;
                if (loop) v.fadePosition = wrapInto(v.fadePosition, v.regionStart, v.regionEnd);
                y = y0 * v.fadeAmount + (1.0f - v.fadeAmount) * y;
                v.fadeAmount -= kFadeStep;
            }

            float edge = 1.0f;
            if (!loop) {
                const double left = v.direction < 0 ? v.position - v.regionStart : v.regionEnd - v.position;
                // left counts source frames, not output samples: with 16 left the edge gain is
                // 0.5, and at rate 2 the whole fade lasts about 16 samples.
                if (left <= 0.0) {
                    endVoice(vi);
                    break;
                }
                if (left < kEdgeFade) edge = static_cast<float>(left / kEdgeFade);
            }

            if (filterOn) y = v.filter.process(y, mpc::dsp::SVF::Mode::LowPass);
            // Adds to what out already holds, which is how the voices are mixed.
            out[f] += mpc::dsp::flushTiny(edge * e * y * v.velocityGain * kOutputGain);

            v.position += v.direction * v.rate;
            if (loop) v.position = wrapInto(v.position, v.regionStart, v.regionEnd);
        }
    }
}

}  // namespace opengine
