/*
 * Copies the instrument's current parameter values into the plain records that the engines work
 * from. Each readSettings overload fills the record of one engine, and readEngineSettings runs all
 * eight over one fresh EngineSettings. Values in plain units come straight from get; percentages,
 * choices and switches pass through the helpers of param_read.h. The plugin is only read, and
 * nothing is kept from one call to the next, so a result is a snapshot of that moment.
 */
#include "instrument/engine_settings.h"

#include "instrument/param_read.h"
#include "instrument/param_table.h"

using namespace param;
using namespace opengine;

// The ratio is a choice, so it is rounded to an index; the two times stay in milliseconds. The
// velocity sensitivity comes from kVelsens, one parameter shared by the engines rather than one of
// the FM group.
void readSettings(const mpc::Plugin& synth, FmParams& p) {
    p.ratioIndex = roundedParam(synth, kFmRatio);
    p.depth = percentParam(synth, kFmDepth);
    p.feedback = percentParam(synth, kFmFb);
    p.decayMs = synth.get(kFmDecay);
    p.releaseMs = synth.get(kFmRelease);
    p.velSens = percentParam(synth, kVelsens);
}

void readSettings(const mpc::Plugin& synth, PluckParams& p) {
    p.brightness = percentParam(synth, kPkBright);
    p.decayMs = synth.get(kPkDecay);
    p.position = percentParam(synth, kPkPos);
    p.pick = percentParam(synth, kPkPick);
    p.releaseMs = synth.get(kPkRelease);
    p.velSens = percentParam(synth, kVelsens);
}

// Detune, cutoff and the envelope times keep their units, while sustain is a level and is scaled
// as a percentage: 60 becomes 0.6.
void readSettings(const mpc::Plugin& synth, SubParams& p) {
    p.wave = roundedParam(synth, kSbWave);
    p.detuneCents = synth.get(kSbDetune);
    p.oscMix = percentParam(synth, kSbMix);
    p.subLevel = percentParam(synth, kSbSub);
    p.cutoffHz = synth.get(kSbCutoff);
    p.resonance = percentParam(synth, kSbReso);
    p.envAmount = percentParam(synth, kSbEnvamt);
    p.keyTrack = percentParam(synth, kSbKeytrk);
    p.attackMs = synth.get(kSbAttack);
    p.decayMs = synth.get(kSbDecay);
    p.sustain = percentParam(synth, kSbSustain);
    p.releaseMs = synth.get(kSbRelease);
    p.velSens = percentParam(synth, kVelsens);
}

// Start and end turn into fractions of 0..1, so the table defaults 0 and 100 arrive as 0.0 and
// 1.0. Nothing here puts them in order; a start above the end is passed on as it is.
void readSettings(const mpc::Plugin& synth, SamplerParams& p) {
    p.sampleIndex = roundedParam(synth, kSmSample);
    p.start = percentParam(synth, kSmStart);
    p.end = percentParam(synth, kSmEnd);
    p.mode = roundedParam(synth, kSmMode);
    p.reverse = isOnParam(synth, kSmReverse);
    p.fixedPitch = isOnParam(synth, kSmKeymode);
    p.rootKey = roundedParam(synth, kSmRoot);
    p.tuneSemitones = synth.get(kSmTune);
    p.attackMs = synth.get(kSmAttack);
    p.releaseMs = synth.get(kSmRelease);
    p.cutoffHz = synth.get(kSmCutoff);
    p.resonance = percentParam(synth, kSmReso);
    p.velSens = percentParam(synth, kVelsens);
}

void readSettings(const mpc::Plugin& synth, DustParams& p) {
    p.wave = roundedParam(synth, kDsWave);
    // Taken without roundedParam, unlike the wave choice above it.
    p.bits = synth.get(kDsBits);
    p.rateHz = synth.get(kDsRate);
    p.crackle = percentParam(synth, kDsCrackle);
    p.wobble = percentParam(synth, kDsWobble);
    p.toneHz = synth.get(kDsTone);
    p.attackMs = synth.get(kDsAttack);
    p.releaseMs = synth.get(kDsRelease);
    p.velSens = percentParam(synth, kVelsens);
}

void readSettings(const mpc::Plugin& synth, VoidParams& p) {
    p.spreadCents = synth.get(kVdSpread);
    p.air = percentParam(synth, kVdAir);
    p.shimmer = percentParam(synth, kVdShimmer);
    p.toneHz = synth.get(kVdTone);
    p.movement = percentParam(synth, kVdMove);
    p.rateHz = synth.get(kVdRate);
    p.attackMs = synth.get(kVdAttack);
    p.releaseMs = synth.get(kVdRelease);
    p.velSens = percentParam(synth, kVelsens);
}

void readSettings(const mpc::Plugin& synth, PulseParams& p) {
    p.width = percentParam(synth, kPlWidth);
    p.pwmDepth = percentParam(synth, kPlPwm);
    p.pwmRateHz = synth.get(kPlPwmrate);
    p.detuneCents = synth.get(kPlDetune);
    p.subLevel = percentParam(synth, kPlSub);
    p.cutoffHz = synth.get(kPlCutoff);
    p.resonance = percentParam(synth, kPlReso);
    p.envAmount = percentParam(synth, kPlEnvamt);
    p.attackMs = synth.get(kPlAttack);
    p.decayMs = synth.get(kPlDecay);
    p.sustain = percentParam(synth, kPlSustain);
    p.releaseMs = synth.get(kPlRelease);
    p.velSens = percentParam(synth, kVelsens);
}

void readSettings(const mpc::Plugin& synth, OrbitParams& p) {
    p.partials = synth.get(kOrPartials);
    p.brightness = percentParam(synth, kOrBright);
    p.stretch = percentParam(synth, kOrStretch);
    p.spread = percentParam(synth, kOrSpread);
    p.depth = percentParam(synth, kOrDepth);
    p.rateHz = synth.get(kOrRate);
    p.attackMs = synth.get(kOrAttack);
    p.releaseMs = synth.get(kOrRelease);
    p.velSens = percentParam(synth, kVelsens);
}

// Reads every engine's record, whichever engine is active. A field added to a record needs a line
// in its overload, since this function sets nothing itself.
EngineSettings readEngineSettings(const mpc::Plugin& synth) {
    EngineSettings s;
    readSettings(synth, s.fm);
    readSettings(synth, s.pluck);
    readSettings(synth, s.sub);
    readSettings(synth, s.sampler);
    readSettings(synth, s.dust);
    readSettings(synth, s.voidpad);
    readSettings(synth, s.pulse);
    readSettings(synth, s.orbit);
    return s;
}
