#include "instrument/engine_settings.h"

#include "instrument/param_read.h"
#include "instrument/param_table.h"

using namespace param;

EngineSettings readEngineSettings(const mpc::Plugin& synth) {
    EngineSettings s;
    const float velSens = percentParam(synth, kVelsens);

    s.fm.ratioIndex = roundedParam(synth, kFmRatio);
    s.fm.depth = percentParam(synth, kFmDepth);
    s.fm.feedback = percentParam(synth, kFmFb);
    s.fm.decayMs = synth.get(kFmDecay);
    s.fm.releaseMs = synth.get(kFmRelease);

    s.pluck.brightness = percentParam(synth, kPkBright);
    s.pluck.decayMs = synth.get(kPkDecay);
    s.pluck.position = percentParam(synth, kPkPos);
    s.pluck.pick = percentParam(synth, kPkPick);
    s.pluck.releaseMs = synth.get(kPkRelease);

    s.sub.wave = roundedParam(synth, kSbWave);
    s.sub.detuneCents = synth.get(kSbDetune);
    s.sub.oscMix = percentParam(synth, kSbMix);
    s.sub.subLevel = percentParam(synth, kSbSub);
    s.sub.cutoffHz = synth.get(kSbCutoff);
    s.sub.resonance = percentParam(synth, kSbReso);
    s.sub.envAmount = percentParam(synth, kSbEnvamt);
    s.sub.keyTrack = percentParam(synth, kSbKeytrk);
    s.sub.attackMs = synth.get(kSbAttack);
    s.sub.decayMs = synth.get(kSbDecay);
    s.sub.sustain = percentParam(synth, kSbSustain);
    s.sub.releaseMs = synth.get(kSbRelease);

    s.sampler.sampleIndex = roundedParam(synth, kSmSample);
    s.sampler.start = percentParam(synth, kSmStart);
    s.sampler.end = percentParam(synth, kSmEnd);
    s.sampler.mode = roundedParam(synth, kSmMode);
    s.sampler.reverse = isOnParam(synth, kSmReverse);
    s.sampler.fixedPitch = isOnParam(synth, kSmKeymode);
    s.sampler.rootKey = roundedParam(synth, kSmRoot);
    s.sampler.tuneSemitones = synth.get(kSmTune);
    s.sampler.attackMs = synth.get(kSmAttack);
    s.sampler.releaseMs = synth.get(kSmRelease);
    s.sampler.cutoffHz = synth.get(kSmCutoff);
    s.sampler.resonance = percentParam(synth, kSmReso);

    s.dust.wave = roundedParam(synth, kDsWave);
    s.dust.bits = synth.get(kDsBits);
    s.dust.rateHz = synth.get(kDsRate);
    s.dust.crackle = percentParam(synth, kDsCrackle);
    s.dust.wobble = percentParam(synth, kDsWobble);
    s.dust.toneHz = synth.get(kDsTone);
    s.dust.attackMs = synth.get(kDsAttack);
    s.dust.releaseMs = synth.get(kDsRelease);

    s.voidpad.spreadCents = synth.get(kVdSpread);
    s.voidpad.air = percentParam(synth, kVdAir);
    s.voidpad.shimmer = percentParam(synth, kVdShimmer);
    s.voidpad.toneHz = synth.get(kVdTone);
    s.voidpad.movement = percentParam(synth, kVdMove);
    s.voidpad.rateHz = synth.get(kVdRate);
    s.voidpad.attackMs = synth.get(kVdAttack);
    s.voidpad.releaseMs = synth.get(kVdRelease);

    s.pulse.width = percentParam(synth, kPlWidth);
    s.pulse.pwmDepth = percentParam(synth, kPlPwm);
    s.pulse.pwmRateHz = synth.get(kPlPwmrate);
    s.pulse.detuneCents = synth.get(kPlDetune);
    s.pulse.subLevel = percentParam(synth, kPlSub);
    s.pulse.cutoffHz = synth.get(kPlCutoff);
    s.pulse.resonance = percentParam(synth, kPlReso);
    s.pulse.envAmount = percentParam(synth, kPlEnvamt);
    s.pulse.attackMs = synth.get(kPlAttack);
    s.pulse.decayMs = synth.get(kPlDecay);
    s.pulse.sustain = percentParam(synth, kPlSustain);
    s.pulse.releaseMs = synth.get(kPlRelease);

    s.orbit.partials = synth.get(kOrPartials);
    s.orbit.brightness = percentParam(synth, kOrBright);
    s.orbit.stretch = percentParam(synth, kOrStretch);
    s.orbit.spread = percentParam(synth, kOrSpread);
    s.orbit.depth = percentParam(synth, kOrDepth);
    s.orbit.rateHz = synth.get(kOrRate);
    s.orbit.attackMs = synth.get(kOrAttack);
    s.orbit.releaseMs = synth.get(kOrRelease);
    s.fm.velSens = s.pluck.velSens = s.sub.velSens = s.sampler.velSens = velSens;
    s.dust.velSens = s.voidpad.velSens = s.pulse.velSens = s.orbit.velSens = velSens;
    return s;
}
