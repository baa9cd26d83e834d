/*
 * Checks how stored parameter values turn into engine settings. The first two tests compare
 * records returned by readEngineSettings; the other three write parameters, run a block and look
 * at what reached the engines or gainTarget. Between them they pin the unit conversions, such as
 * percent to fraction, decibels to gain and semitones to frequency ratio, and the settings that
 * one parameter shares among several engines.
 */
#include <cmath>

#include "block_fixture.h"
#include "instrument/engine_settings.h"

namespace {

using namespace param;

using BlockSettings = SynthBlock;

TEST_F(BlockSettings, ParametersReachEachEnginesRecord) {
    // Percent parameters arrive divided by 100, so kFmDepth at 55 must read 0.55, while times,
    // frequencies, cents, semitones and choice indices keep their number: kFmDecay at 1000 stays
    // 1000 and kSmTune at -7.5 stays negative. Fields that are not floats are cast, so that all
    // lambdas can share one result type.
    const ParamRow<EngineSettings> rows[] = {
        {kVelsens, 40.0f, [](auto& s) { return s.orbit.velSens; }, 0.4f},
        {kFmRatio, 5.0f, [](auto& s) { return float(s.fm.ratioIndex); }, 5.0f},
        {kFmDepth, 55.0f, [](auto& s) { return s.fm.depth; }, 0.55f},
        {kFmFb, 20.0f, [](auto& s) { return s.fm.feedback; }, 0.2f},
        {kFmDecay, 1000.0f, [](auto& s) { return s.fm.decayMs; }, 1000.0f},
        {kFmRelease, 400.0f, [](auto& s) { return s.fm.releaseMs; }, 400.0f},
        {kPkBright, 70.0f, [](auto& s) { return s.pluck.brightness; }, 0.7f},
        {kPkDecay, 5000.0f, [](auto& s) { return s.pluck.decayMs; }, 5000.0f},
        {kPkPos, 10.0f, [](auto& s) { return s.pluck.position; }, 0.1f},
        {kPkPick, 90.0f, [](auto& s) { return s.pluck.pick; }, 0.9f},
        {kPkRelease, 300.0f, [](auto& s) { return s.pluck.releaseMs; }, 300.0f},
        {kSbWave, 2.0f, [](auto& s) { return float(s.sub.wave); }, 2.0f},
        {kSbDetune, 25.0f, [](auto& s) { return s.sub.detuneCents; }, 25.0f},
        {kSbMix, 80.0f, [](auto& s) { return s.sub.oscMix; }, 0.8f},
        {kSbSub, 10.0f, [](auto& s) { return s.sub.subLevel; }, 0.1f},
        {kSbCutoff, 800.0f, [](auto& s) { return s.sub.cutoffHz; }, 800.0f},
        {kSbReso, 65.0f, [](auto& s) { return s.sub.resonance; }, 0.65f},
        {kSbEnvamt, 15.0f, [](auto& s) { return s.sub.envAmount; }, 0.15f},
        {kSbKeytrk, 100.0f, [](auto& s) { return s.sub.keyTrack; }, 1.0f},
        {kSbAttack, 50.0f, [](auto& s) { return s.sub.attackMs; }, 50.0f},
        {kSbDecay, 900.0f, [](auto& s) { return s.sub.decayMs; }, 900.0f},
        {kSbSustain, 35.0f, [](auto& s) { return s.sub.sustain; }, 0.35f},
        {kSbRelease, 700.0f, [](auto& s) { return s.sub.releaseMs; }, 700.0f},
        {kSmSample, 4.0f, [](auto& s) { return float(s.sampler.sampleIndex); }, 4.0f},
        {kSmStart, 12.5f, [](auto& s) { return s.sampler.start; }, 0.125f},
        {kSmEnd, 75.0f, [](auto& s) { return s.sampler.end; }, 0.75f},
        {kSmMode, 2.0f, [](auto& s) { return float(s.sampler.mode); }, 2.0f},
        {kSmReverse, 1.0f, [](auto& s) { return float(s.sampler.reverse); }, 1.0f},
        {kSmKeymode, 1.0f, [](auto& s) { return float(s.sampler.fixedPitch); }, 1.0f},
        {kSmRoot, 48.0f, [](auto& s) { return float(s.sampler.rootKey); }, 48.0f},
        {kSmTune, -7.5f, [](auto& s) { return s.sampler.tuneSemitones; }, -7.5f},
        {kSmAttack, 20.0f, [](auto& s) { return s.sampler.attackMs; }, 20.0f},
        {kSmRelease, 600.0f, [](auto& s) { return s.sampler.releaseMs; }, 600.0f},
        {kSmCutoff, 3000.0f, [](auto& s) { return s.sampler.cutoffHz; }, 3000.0f},
        {kSmReso, 30.0f, [](auto& s) { return s.sampler.resonance; }, 0.3f},
        {kDsWave, 1.0f, [](auto& s) { return float(s.dust.wave); }, 1.0f},
        {kDsBits, 4.5f, [](auto& s) { return s.dust.bits; }, 4.5f},  // not rounded
        {kDsRate, 8000.0f, [](auto& s) { return s.dust.rateHz; }, 8000.0f},
        {kDsCrackle, 60.0f, [](auto& s) { return s.dust.crackle; }, 0.6f},
        {kDsWobble, 5.0f, [](auto& s) { return s.dust.wobble; }, 0.05f},
        {kDsTone, 1500.0f, [](auto& s) { return s.dust.toneHz; }, 1500.0f},
        {kDsAttack, 30.0f, [](auto& s) { return s.dust.attackMs; }, 30.0f},
        {kDsRelease, 900.0f, [](auto& s) { return s.dust.releaseMs; }, 900.0f},
        {kVdSpread, 40.0f, [](auto& s) { return s.voidpad.spreadCents; }, 40.0f},
        {kVdAir, 45.0f, [](auto& s) { return s.voidpad.air; }, 0.45f},
        {kVdShimmer, 75.0f, [](auto& s) { return s.voidpad.shimmer; }, 0.75f},
        {kVdTone, 5000.0f, [](auto& s) { return s.voidpad.toneHz; }, 5000.0f},
        {kVdMove, 85.0f, [](auto& s) { return s.voidpad.movement; }, 0.85f},
        {kVdRate, 2.0f, [](auto& s) { return s.voidpad.rateHz; }, 2.0f},
        {kVdAttack, 300.0f, [](auto& s) { return s.voidpad.attackMs; }, 300.0f},
        {kVdRelease, 4000.0f, [](auto& s) { return s.voidpad.releaseMs; }, 4000.0f},
        {kPlWidth, 45.0f, [](auto& s) { return s.pulse.width; }, 0.45f},
        {kPlPwm, 15.0f, [](auto& s) { return s.pulse.pwmDepth; }, 0.15f},
        {kPlPwmrate, 3.0f, [](auto& s) { return s.pulse.pwmRateHz; }, 3.0f},
        {kPlDetune, 33.0f, [](auto& s) { return s.pulse.detuneCents; }, 33.0f},
        {kPlSub, 55.0f, [](auto& s) { return s.pulse.subLevel; }, 0.55f},
        {kPlCutoff, 900.0f, [](auto& s) { return s.pulse.cutoffHz; }, 900.0f},
        {kPlReso, 40.0f, [](auto& s) { return s.pulse.resonance; }, 0.4f},
        {kPlEnvamt, 70.0f, [](auto& s) { return s.pulse.envAmount; }, 0.7f},
        {kPlAttack, 12.0f, [](auto& s) { return s.pulse.attackMs; }, 12.0f},
        {kPlDecay, 80.0f, [](auto& s) { return s.pulse.decayMs; }, 80.0f},
        {kPlSustain, 25.0f, [](auto& s) { return s.pulse.sustain; }, 0.25f},
        {kPlRelease, 1200.0f, [](auto& s) { return s.pulse.releaseMs; }, 1200.0f},
        {kOrPartials, 3.5f, [](auto& s) { return s.orbit.partials; }, 3.5f},  // not rounded
        {kOrBright, 20.0f, [](auto& s) { return s.orbit.brightness; }, 0.2f},
        {kOrStretch, 35.0f, [](auto& s) { return s.orbit.stretch; }, 0.35f},
        {kOrSpread, 95.0f, [](auto& s) { return s.orbit.spread; }, 0.95f},
        {kOrDepth, 5.0f, [](auto& s) { return s.orbit.depth; }, 0.05f},
        {kOrRate, 4.0f, [](auto& s) { return s.orbit.rateHz; }, 4.0f},
        {kOrAttack, 250.0f, [](auto& s) { return s.orbit.attackMs; }, 250.0f},
        {kOrRelease, 3000.0f, [](auto& s) { return s.orbit.releaseMs; }, 3000.0f},
    };
    // The reader goes in as a callable, so the record can be taken again after a parameter has
    // been written; a record read once here would still show the old values.
    expectFields(rows, [this] { return readEngineSettings(*synth); });

    // One velocity sensitivity for all eight.
    const EngineSettings s = readEngineSettings(*synth);
    // The table checked kVelsens only through the orbit record. The other seven must show the same
    // 40 percent, so the value has to be still stored when expectFields returns.
    for (float v : {s.fm.velSens, s.pluck.velSens, s.sub.velSens, s.sampler.velSens,
                    s.dust.velSens, s.voidpad.velSens, s.pulse.velSens})
        EXPECT_NEAR(v, 0.4f, 1e-6f);
}

TEST_F(BlockSettings, ChoicesAtTheirDefaults) {
    // A newly made instrument holds program 0's values in the lower indices, not the defaults, so
    // the defaults are written over all of them before the record is read.
    for (int32_t i = 0; i < synth->paramCount(); ++i)
        set(i, synth->params[size_t(i)].defaultValue);
    const EngineSettings s = readEngineSettings(*synth);
    EXPECT_EQ(s.fm.ratioIndex, 3);
    EXPECT_FALSE(s.sampler.reverse);
    EXPECT_FALSE(s.sampler.fixedPitch);
    EXPECT_EQ(s.sampler.rootKey, 60);
}

TEST_F(BlockSettings, GlideAndVoiceLimitReachEveryEngine) {
    // Glide time grows with the square of the percentage: 50 percent gives 0.5 * 0.5 * 1.5 = 0.375
    // seconds. A linear conversion would pass the 0 and 100 percent cases, so the middle one tells
    // the two apart. The voice count passes through unchanged.
    struct Case {
        float glidePercent, glideSeconds;
        float voices;
    } cases[] = {{100.0f, 1.5f, 1.0f}, {50.0f, 0.375f, 3.0f}, {0.0f, 0.0f, 8.0f}};
    for (const Case& c : cases) {
        set(kStGlide, c.glidePercent);
        set(kStVoices, c.voices);
        run();
        forEachEngine(*synth, [&c](auto& e) {
            EXPECT_EQ(e.maxVoices, int(c.voices));
            // Engines without a glideTime member still get the voice check. This compiles because
            // the generic lambda is instantiated per engine type and the branch that does not
            // apply is discarded.
            if constexpr (requires { e.glideTime; }) {
                EXPECT_NEAR(e.glideTime, c.glideSeconds, 1e-6f);
            }
        });
    }
}

TEST_F(BlockSettings, BendRangeRetunesAWheelAlreadyBent) {
    // The wheel positions are put in before the range changes and no wheel event follows, so the
    // ratios come out right only if the block recomputes them from the stored bendAmount.
    synth->fmEngine.bendAmount = -1.0f;
    synth->subEngine.bendAmount = 0.5f;
    set(kBend, 12.0f);
    run();
    forEachEngine(*synth, [](auto& e) { EXPECT_EQ(e.bendRange, 12.0f); });
    // The ratio is 2 to the power of amount times range over 12. Full down at 12 semitones gives
    // 2^-1 = 0.5, half up gives 2^(6/12), the square root of 2, and the centred pluck wheel stays
    // at exactly 1.
    EXPECT_FLOAT_EQ(synth->fmEngine.bendRatio, 0.5f);
    EXPECT_FLOAT_EQ(synth->subEngine.bendRatio, std::sqrt(2.0f));
    EXPECT_EQ(synth->pluckEngine.bendRatio, 1.0f);
}

TEST_F(BlockSettings, VolumeSetsTheGainTarget) {
    // Gain is 10 to the power of dB over 20: -40 gives 10^-2 = 0.01, and 6 gives about 1.995.
    struct Case {
        float db, gain;
    } cases[] = {{-40.0f, 0.01f}, {-6.0f, 0.5011872f}, {6.0f, 1.9952623f}};
    for (const Case& c : cases) {
        set(kVolume, c.db);
        run();
        EXPECT_NEAR(synth->gainTarget, c.gain, c.gain * 1e-5f) << c.db;
    }
}

}  // namespace
