/*
 * Turns note events into a lo-fi mono signal that is added to the caller's buffer. A note-on
 * claims a voice; render then glides the pitches once per call and works through chunks of up to
 * 64 samples, where the voices sounding through the whole chunk are computed together. In a chunk
 * the signal goes from oscillator pair to quantiser and sample-and-hold, then low-pass, crackle
 * and hiss, and last envelope and velocity. Phases, held value, click, noise state and control
 * countdown live in the voice, so the sound runs on across chunks and calls. The hold and crackle
 * steps depend on the sample rate but are derived in setParams, so setParams has to follow
 * prepare.
 */
#include "opengine/dust_engine.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif

#include "mpc/dsp/dsp_helpers.h"
#include "opengine/engine_common.h"

namespace opengine {

using mpc::dsp::AdsrEnvelope;
using mpc::dsp::PolyBlepOsc;
using mpc::dsp::SVF;
using mpc::dsp::flushTiny;
namespace noise = mpc::dsp::xorshift32;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDecayMs = 300.0f;
constexpr float kSustain = 0.8f;
constexpr float kSlowWobbleHz = 0.4f;
constexpr float kFastWobbleHz = 5.3f;
constexpr float kSlowWobbleCents = 25.0f;
constexpr float kFastWobbleCents = 6.0f;
// The two oscillators sit about 3.6 cents below and above the note.
constexpr float kDetuneDown = 0.99793f;
constexpr float kDetuneUp = 1.00203f;
constexpr float kResonance = 0.1f;
constexpr float kClicksPerSecond = 30.0f;

// Distinct, repeatable noise per voice.
uint32_t noiseSeed(int i) { return static_cast<uint32_t>(i + 1) * 0x9E3779B9u; }

}  // namespace

// The reset also seeds the noise: a voice's noiseState starts at 0 in the header, and a xorshift
// generator never leaves zero.
DustEngine::DustEngine() { reset(); }

void DustEngine::prepare(double rate) {
    sampleRate = static_cast<float>(rate);
    for (Voice& v : voices) {
        v.osc1.setSampleRate(sampleRate);
        v.osc2.setSampleRate(sampleRate);
        v.filter.setSampleRate(sampleRate);
        v.env.setSampleRate(sampleRate);
    }
    reset();
}

void DustEngine::reset() {
    for (int i = 0; i < 8; ++i) {
        Voice& v = voices[i];
        v.note = -1;
        v.env.reset();
        v.velocityGain = 0.0f;
        v.holdPhase = 0.0f;
        v.heldValue = 0.0f;
        v.click = 0.0f;
        for (PolyBlepOsc* o : {&v.osc1, &v.osc2}) {
            o->phase = 0.0f;
            o->triState = -1.0f;
        }
        v.filter.reset();
        // A countdown of 1 or less makes controlRun report a control step at the very next sample.
        v.controlCountdown = 0;
        v.noiseState = noiseSeed(i);
    }
    allocator = {};
}

// Takes effect on sounding voices too. Decay and sustain are fixed; of the envelope only attack
// and release come from the parameters.
void DustEngine::setParams(const DustParams& p) {
    params = p;
    const PolyBlepOsc::Shape shape = p.wave == 1   ? PolyBlepOsc::Shape::Pulse
                                     : p.wave == 2 ? PolyBlepOsc::Shape::Triangle
                                                   : PolyBlepOsc::Shape::Saw;
    for (Voice& v : voices) {
        v.osc1.shape = shape;
        v.osc2.shape = shape;
        v.env.set(p.attackMs, kDecayMs, kSustain, p.releaseMs);
    }
    // Half the number of steps across -1..1: 8 bits give 2^7 = 128 per unit, 3 bits or fewer give
    // 4, and 16 or more give 32768.
    levels = p.bits < 3.0f ? 4.0f : std::exp2(std::min(p.bits, 16.0f) - 1.0f);
    // 11025 Hz at a sample rate of 44100 gives 0.25, a new value every fourth sample. The cap at 1
    // covers hold rates above the sample rate: then each sample wraps and nothing is held.
    holdIncrement = std::min(std::clamp(p.rateHz, 500.0f, 48000.0f) / sampleRate, 1.0f);
    // As a chance per sample the click density does not depend on the sample rate: crackle 0.3
    // gives 9 clicks per second on average, about 0.0002 per sample at 44100.
    crackleRate = p.crackle * kClicksPerSecond / sampleRate;
}

// Note-ons come back through noteOn. Key-up and pedal-up end in releaseVoice, because this engine
// declares no releaseOnKeyUp hook.
void DustEngine::handleMidi(const mpc::MidiEvent& event) { dispatchMidi(*this, event); }

void DustEngine::releaseAll() { releaseAllVoices(*this); }

// Starts the release but leaves the slot alone; renderChunks frees it when the envelope goes idle.
// limitVoices frees the slot straight after this call, so a voice can still be sounding when
// claimVoice hands it out again.
void DustEngine::releaseVoice(int i) { voices[i].env.noteOff(); }

void DustEngine::noteOn(int note, int velocity) {
    Voice& v = voices[startNote(*this, note, velocity, params.velSens)];
    // A voice taken over while it still sounds skips this block and keeps its phases, filter
    // memory and held value, which avoids a jump in the signal.
    if (v.env.stage == AdsrEnvelope::Stage::Idle) {
        for (PolyBlepOsc* o : {&v.osc1, &v.osc2}) {
            o->phase = 0.0f;
            o->triState = -1.0f;
        }
        v.filter.reset();
        v.env.value = 0.0f;
        v.holdPhase = 0.0f;
        v.heldValue = 0.0f;
        v.click = 0.0f;
        // Random starting phases keep voices struck together from wobbling in step.
        v.wobblePhase[0] = noise::uniform(v.noiseState);
        v.wobblePhase[1] = noise::uniform(v.noiseState);
    }
    v.env.noteOn();
    // Makes the first sample of the note a control step, so pitch and cutoff are set before it
    // sounds.
    v.controlCountdown = 0;
}

// The header writes the row length as a plain 64, so a change of kRenderChunk has to be made there
// as well.
static_assert(kRenderChunk == 64, "the voice buffers in the header");

// The voices ids[0..count) for m samples: their levels in level[voice], their
// output into y[voice]. Oscillator phases, sample-and-hold phases, filters and
// crackle run side by side.
void DustEngine::renderVoices(const int* ids, int count, int m, const float (*level)[kRenderChunk],
                              float (*y)[kRenderChunk]) {
    if (count < 1 || m < 1) return;
    const float cutoff = params.toneHz < 200.0f ? 200.0f : std::min(params.toneHz, 0.45f * sampleRate);
    // Wobble phases advance once per control step, not per sample, hence the factor
    // kControlInterval.
    const float slowStep = mpc::dsp::kControlInterval * kSlowWobbleHz / sampleRate;
    const float fastStep = mpc::dsp::kControlInterval * kFastWobbleHz / sampleRate;
    const float slowDepth = kSlowWobbleCents * params.wobble;
    const float fastDepth = kFastWobbleCents * params.wobble;

    // The control steps first: per voice, the samples where its oscillators
    // are retuned and the frequency they get.
    constexpr int kMaxRuns = kRenderChunk / mpc::dsp::kControlInterval + 2;
    // Control steps of a voice lie kControlInterval samples apart, so a chunk cannot hold more
    // entries than kMaxRuns.
    int runAt[8][kMaxRuns], runs[8];
    float runFreq[8][kMaxRuns];
    // Marks from all the voices together: a control step of one voice ends the common oscillator
    // run for the others too.
    bool retune[kRenderChunk + 1] = {};
    mpc::dsp::SVFLanes lanes;
    for (int j = 0; j < count; ++j) {
        Voice& v = voices[ids[j]];
        // The voice's output row is passed for both buffers, so the filter works in place on the
        // held samples written there further down.
        const int lane = lanes.add(v.filter, y[ids[j]], y[ids[j]]);
        runs[j] = 0;
        for (int s = 0; s < m;) {
            bool due;
            const int len = controlRun(v.controlCountdown, m - s, due);
            if (due) {
                float& slow = v.wobblePhase[0];
                float& fast = v.wobblePhase[1];
                slow += slowStep;
                if (slow >= 1.0f) slow -= 1.0f;
                fast += fastStep;
                if (fast >= 1.0f) fast -= 1.0f;
                // With wobble 0.3 the depths are 7.5 and 1.8 cents, so the pitch strays at most
                // 9.3 cents, a factor of about 1.0054.
                const float cents = slowDepth * std::sin(kTwoPi * slow) + fastDepth * std::sin(kTwoPi * fast);
                // Only noted here, since the oscillators have not been advanced to sample s yet;
                // the pass below applies it there.
                runAt[j][runs[j]] = s;
                runFreq[j][runs[j]] = f0[ids[j]] * std::exp2(cents / 1200.0f);
                ++runs[j];
                retune[s] = true;
                // This is where a changed tone setting reaches the filter, so a sounding voice
                // picks it up at its next control step.
                v.filter.setup(cutoff, kResonance);
                lanes.change(lane, s);
            }
            s += len;
        }
    }

    // Both oscillators run every sample; only the held ones are heard. Between
    // retunings every oscillator keeps its step, so their phases run side by side.
    float a[8][kRenderChunk], b[8][kRenderChunk];
    // Order: osc1 of each voice, then osc2 of each. With count 3, the voice at j = 1 has entries 1
    // and 4.
    PolyBlepOsc* oscs[2 * 8];
    int next[8] = {};
    for (int j = 0; j < count; ++j) {
        oscs[j] = &voices[ids[j]].osc1;
        oscs[count + j] = &voices[ids[j]].osc2;
    }
    for (int s = 0; s < m;) {
        int e = s + 1;
        while (e < m && !retune[e]) ++e;
        float* bufs[2 * 8];
        for (int j = 0; j < count; ++j) {
            Voice& v = voices[ids[j]];
            // The mark at s may belong to another voice. Entries were stored in rising order, so
            // comparing the next one is enough.
            if (next[j] < runs[j] && runAt[j][next[j]] == s) {
                const float f = runFreq[j][next[j]++];
                v.osc1.setFrequency(kDetuneDown * f);
                v.osc2.setFrequency(kDetuneUp * f);
            }
            bufs[j] = a[j] + s;
            bufs[count + j] = b[j] + s;
        }
        PolyBlepOsc::phases(oscs, bufs, 2 * count, e - s);
        // The buffers hold phases at this point; shaping turns them into the waveform in place.
        for (int c = 0; c < 2 * count; ++c) oscs[c]->shapePhases(bufs[c], e - s);
        s = e;
    }

    // The sample-and-hold phases, side by side: the hold takes a new value
    // on each sample whose step wraps.
    float hold[8][kRenderChunk];
    float* holdPhase[8];
    float* holdBufs[8];
    float holdSteps[8];
    for (int j = 0; j < count; ++j) {
        holdPhase[j] = &voices[ids[j]].holdPhase;
        holdBufs[j] = hold[j];
        holdSteps[j] = holdIncrement;
    }
    // The rows get the phase before each step. From phase 0 with step 0.25 they read 0, 0.25, 0.5,
    // 0.75, and the fourth sample wraps because 0.75 + 0.25 reaches 1.
    mpc::dsp::detail::rampLanes(holdPhase, holdSteps, holdBufs, count, m);
    for (int j = 0; j < count; ++j) {
        Voice& v = voices[ids[j]];
        float* x = y[ids[j]];
        // The quantised value of every sample, taken where the hold wraps.
        float quantised[kRenderChunk];
        int s0 = 0;
#if defined(__SSE4_1__)
        const __m128 half = _mm_set1_ps(0.5f), steps = _mm_set1_ps(levels);
        for (; s0 + 4 <= m; s0 += 4) {
            const __m128 sum = _mm_add_ps(_mm_loadu_ps(a[j] + s0), _mm_loadu_ps(b[j] + s0));
            // Rounds the mean of both oscillators to the nearest step. With 4 steps per unit, 0.3
            // becomes floor(1.7) / 4 = 0.25. The operations keep the order of the scalar line
            // below, so both forms agree.
            const __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(sum, half), steps), half);
            _mm_storeu_ps(quantised + s0, _mm_div_ps(_mm_floor_ps(scaled), steps));
        }
#endif
        for (int s = s0; s < m; ++s) quantised[s] = std::floor((a[j][s] + b[j][s]) * 0.5f * levels + 0.5f) / levels;
        float held = v.heldValue;
        int s = 0;
#if defined(__SSE4_1__)
        {
            // Four samples at a time: each takes the value of the latest wrap
            // at or before it (a scan over the lanes), else the held one.
            const __m128 inc = _mm_set1_ps(holdIncrement), one = _mm_set1_ps(1.0f), tiny = _mm_set1_ps(1e-18f);
            // The value held from before, in all four lanes, for samples that come ahead of the
            // first wrap.
            __m128 carry = _mm_set1_ps(held);
            for (; s + 4 <= m; s += 4) {
                __m128 wraps = _mm_cmpge_ps(_mm_add_ps(_mm_loadu_ps(hold[j] + s), inc), one);
                __m128 value = _mm_and_ps(wraps, _mm_loadu_ps(quantised + s));
                // Shifting by 4 bytes moves each sample's value to the following lane; the 8-byte
                // shift below then moves by two, so a wrap reaches all later lanes. With a wrap in
                // lane 1 alone, lane 2 gets its value first, then lane 3, and lane 0 falls back to
                // carry.
                __m128 shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(value), 4));
                __m128 shiftedWraps = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(wraps), 4));
                // A lane with its own wrap keeps its value, so the latest wrap wins over earlier
                // ones.
                value = _mm_blendv_ps(shifted, value, wraps);
                wraps = _mm_or_ps(wraps, shiftedWraps);
                shifted = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(value), 8));
                shiftedWraps = _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(wraps), 8));
                value = _mm_blendv_ps(shifted, value, wraps);
                wraps = _mm_or_ps(wraps, shiftedWraps);
                value = _mm_blendv_ps(carry, value, wraps);
                // Lane 3 is the latest sample in time, so its value is what the next four start
                // from.
                carry = _mm_shuffle_ps(value, value, _MM_SHUFFLE(3, 3, 3, 3));
                _mm_storeu_ps(x + s, _mm_add_ps(value, tiny));
            }
            held = _mm_cvtss_f32(carry);
        }
#endif
        // Handles the last samples that do not fill a vector, or the whole chunk without SSE4.1.
        // The tiny offset keeps a silent input from being exactly zero, so the filter memory does
        // not decay into denormals.
        for (; s < m; ++s) {
            held = hold[j][s] + holdIncrement >= 1.0f ? quantised[s] : held;
            x[s] = held + 1e-18f;
        }
        v.heldValue = held;
    }
    // Must wait until each voice's row holds its stepped signal, because the filters run across
    // the voices together.
    lanes.run(m);
    for (int j = 0; j < count; ++j)
        for (int s = 0; s < m; ++s) y[ids[j]][s] = flushTiny(y[ids[j]][s]);

    // Crackle and hiss come after the filter, so they stay bright.
    if (crackleRate > 0.0f) addCrackle(ids, count, m, y);
    for (int j = 0; j < count; ++j) {
        const int vi = ids[j];
        const float gain = voices[vi].velocityGain;
        // Crackle and hiss are already in y, so they follow the envelope and velocity and fade out
        // with the note.
        for (int s = 0; s < m; ++s) y[vi][s] = flushTiny(level[vi][s] * y[vi][s] * gain * 0.4f);
    }
}

// Per voice and sample: a click starts with chance crackleRate (a random sign
// and size), then hiss; both are added to y, the click decays.
void DustEngine::addCrackle(const int* ids, int count, int m, float (*y)[kRenderChunk]) {
    const float hissGain = 0.02f * params.crackle;
#if defined(__SSE2__)
    // Eight voices side by side, one per lane; a click (rare) is drawn lane by lane.
    alignas(16) uint32_t state[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    alignas(16) float click[8] = {}, term[kRenderChunk][8];
    for (int j = 0; j < count; ++j) {
        state[j] = voices[ids[j]].noiseState;
        click[j] = voices[ids[j]].click;
    }
    // Spare lanes of a vector run along with state 1 and are not copied back; with 5 voices, lanes
    // 5 to 7 are spare.
    const int vectors = count > 4 ? 2 : 1;
    const __m128 rate = _mm_set1_ps(crackleRate), gain = _mm_set1_ps(hissGain);
    const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    const __m128 decay = _mm_set1_ps(0.985f), tiny = _mm_set1_ps(1e-15f);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (int g = 0; g < vectors; ++g) {
        __m128i st = _mm_load_si128(reinterpret_cast<const __m128i*>(state + 4 * g));
        __m128 clk = _mm_load_ps(click + 4 * g);
        for (int s = 0; s < m; ++s) {
            const __m128 starts = _mm_cmplt_ps(noise::uniform(st), rate);
            if (const int mask = _mm_movemask_ps(starts)) {
                alignas(16) uint32_t lanes[4];
                alignas(16) float values[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(lanes), st);
                _mm_store_ps(values, clk);
                for (int l = 0; l < 4; ++l) {
                    // Only lanes where a click starts draw the two extra numbers. That keeps each
                    // voice's noise sequence independent of its neighbours and equal to the scalar
                    // form.
                    if (!(mask & (1 << l))) continue;
                    const float sign = noise::uniform(lanes[l]);
                    // Sizes run from 0.25 to 0.85. A new click replaces what is left of the old
                    // one.
                    const float amp = 0.25f + 0.6f * noise::uniform(lanes[l]);
                    values[l] = sign < 0.5f ? -amp : amp;
                }
                st = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
                clk = _mm_load_ps(values);
            }
            const __m128 hiss = _mm_sub_ps(_mm_mul_ps(two, noise::uniform(st)), one);
            _mm_store_ps(&term[s][4 * g], _mm_add_ps(_mm_mul_ps(half, clk), _mm_mul_ps(hiss, gain)));
            // flushTiny(click x 0.985)
            const __m128 next = _mm_mul_ps(clk, decay);
            // Clears values whose magnitude is below 1e-15, so a faded click ends at exact zero.
            // The factor 0.985 halves a click in about 46 samples.
            clk = _mm_andnot_ps(_mm_cmplt_ps(_mm_and_ps(next, magnitude), tiny), next);
        }
        _mm_store_si128(reinterpret_cast<__m128i*>(state + 4 * g), st);
        _mm_store_ps(click + 4 * g, clk);
    }
    for (int j = 0; j < count; ++j) {
        voices[ids[j]].noiseState = state[j];
        voices[ids[j]].click = click[j];
    }
    // Back to one row per voice, four samples at a time.
    for (int g = 0; g < vectors; ++g) {
        // Voices present in this group: with count 6, four in the first and two in the second.
        const int have = std::min(4, count - 4 * g);
        int s = 0;
        for (; s + 4 <= m; s += 4) {
            __m128 r0 = _mm_load_ps(&term[s][4 * g]), r1 = _mm_load_ps(&term[s + 1][4 * g]);
            __m128 r2 = _mm_load_ps(&term[s + 2][4 * g]), r3 = _mm_load_ps(&term[s + 3][4 * g]);
            // term is ordered by sample, then lane. After the transpose, row l holds four
            // consecutive samples of one voice.
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            const __m128 rows[4] = {r0, r1, r2, r3};
            for (int l = 0; l < have; ++l) {
                float* x = y[ids[4 * g + l]] + s;
                _mm_storeu_ps(x, _mm_add_ps(_mm_loadu_ps(x), rows[l]));
            }
        }
        for (; s < m; ++s)
            for (int l = 0; l < have; ++l) y[ids[4 * g + l]][s] += term[s][4 * g + l];
    }
#else
    // One voice at a time, with the draws in the same order: start, then sign and size if a click
    // starts, then hiss.
    for (int j = 0; j < count; ++j) {
        Voice& v = voices[ids[j]];
        float* x = y[ids[j]];
        for (int s = 0; s < m; ++s) {
            float clickValue = v.click;
            if (noise::uniform(v.noiseState) < crackleRate) {
                const float sign = noise::uniform(v.noiseState);
                const float amp = 0.25f + 0.6f * noise::uniform(v.noiseState);
                clickValue = sign < 0.5f ? -amp : amp;
            }
            const float hiss = 2.0f * noise::uniform(v.noiseState) - 1.0f;
            x[s] += 0.5f * clickValue + hiss * hissGain;
            v.click = flushTiny(clickValue * 0.985f);
        }
    }
#endif
}

// Adds to out, so the caller provides the starting contents. Glide moves once per call, before any
// chunk, and f0 then stays fixed for the call while the wobble varies around it.
void DustEngine::render(float* out, int frames) {
    if (frames < 1) return;
    updateGlide(*this, frames);
    for (int vi = 0; vi < 8; ++vi)
        if (voices[vi].env.stage != AdsrEnvelope::Stage::Idle) f0[vi] = glideFrequency(*this, voices[vi]);
    // Runs for a voice whose envelope ended in the chunk, just before endVoice frees its slot, so
    // no filter ringing or click remains in it.
    renderChunks(*this, out, frames, &DustEngine::renderVoices, [this](int i) {
        voices[i].filter.reset();
        voices[i].click = 0.0f;
    });
}

}  // namespace opengine
