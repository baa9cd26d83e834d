// The instrument's block: prepare and reset, per-block engine settings, the
// effect, tape and macro read-out, and the block itself.
#include <algorithm>
#include <cmath>

#include "instrument/block_stages.h"
#include "instrument/engine_access.h"
#include "instrument/engine_settings.h"
#include "instrument/op_synth.h"
#include "instrument/param_read.h"
#include "mpc/dsp/dsp_helpers.h"
#include "mpc/log.h"
#include "opengine/engine_common.h"

using namespace param;

namespace {

// Decibels to a linear factor: 0 dB gives 1.0, -6 dB about 0.5 and 20 dB gives 10.
float volumeGain(const OPSynth& s) { return std::pow(10.0f, s.get(kVolume) / 20.0f); }

// The second output, when there is one to write.
float* rightChannel(const mpc::ProcessContext& c) {
    // Reads the outputs array without testing the array itself, so it must be non-null; process()
    // asks only after it has found a left buffer.
    return c.numOutputs >= 2 && c.outputs[1] ? c.outputs[1] : nullptr;
}

// Keeps "preset_name" on the program the preset row shows.
void syncPresetName(OPSynth& s) {
    // The engine number indexes the per-engine tables below, so it is clamped first.
    const int32_t e = std::clamp(s.currentEngine(), 0, OPSynth::kEngineCount - 1);
    const int32_t r = roundedParam(s, kPreset);
    int32_t v = 0;
    // Row 0, or a row past the engine's programs, leaves v at 0. Otherwise rows count from 1: with
    // a first program of 40, row 3 looks up entry 42, and the + 1 skips choice 0.
    if (r >= 1 && r <= std::min(s.engineProgramCount[size_t(e)], OPSynth::kPresetRows))
        v = s.programListIndex[size_t(s.engineFirstProgram[size_t(e)] + r - 1)] + 1;
    const mpc::Param& p = s.params[kPresetName];
    // The first test keeps the host from being notified in every block; the second skips a value
    // the choice list has no entry for.
    if (v != roundedParam(s, kPresetName) && v < static_cast<int32_t>(p.choices.size())) {
        s.setNormalised(kPresetName, p.toNormalised(static_cast<float>(v)));
        s.notifyHost(kPresetName);
    }
}

}  // namespace

// Passes the rate to the engines and effects, then ends in reset(), so everything starts from a
// cleared state at the new rate. After a refusal none of this happens.
void OPSynth::prepare(double sampleRate, int32_t) {
    // The last good rate stays in place; the instrument is silent until the next good one.
    rateRefused = !(std::isfinite(sampleRate) && sampleRate > 0.0);
    // NaN, infinity, zero and negative rates all end up here. The flag makes process() write
    // silence until a later prepare() clears it.
    if (rateRefused) {
        mpc::log("OPSynth: sample rate %g refused", sampleRate);
        return;
    }
    forEachEngine(*this, [sampleRate](auto& e) { e.prepare(sampleRate); });
    fxChain.prepare(sampleRate);
    tapeEngine.prepare(sampleRate);
    macroFx.prepare(sampleRate);
    preparedRate = static_cast<float>(sampleRate);
    settingsApplied = false;  // the engines' settings depend on the rate
    gainCoef = mpc::dsp::onePoleCoef(0.01f, preparedRate);
    reset();
}

// Brings the instrument to rest at the current parameter values. Each effect is given its settings
// before its own reset, and the follower state is set so that the next block does not mistake
// existing values for changes.
void OPSynth::reset() {
    clearHeldKeys();
    forEachEngine(*this, [](auto& e) { e.reset(); });
    fxParams();
    fxChain.reset();
    tapeParams();
    tapeEngine.reset();
    tapeTailFrames = 0;
    for (int32_t k = 0; k < 4; ++k) {
        // Turns the stored percentage back into a step from 0 to 4: 50 becomes 2. animOn stays
        // false, so animateMacros() does not treat the value as one it switched on.
        animStep[size_t(k)] = static_cast<int32_t>(std::lround(get(kAnimTexture + k) * 4.0f / 100.0f));
        animOn[size_t(k)] = false;
    }
    padActivity = 0.0f;
    noteActivity = 0.0f;
    macroParams();
    macroFx.reset();
    // With both engine markers equal to the current engine, the next block neither releases an
    // engine nor zeroes the macros.
    activeEngine = currentEngine();
    macroEngine = std::clamp(currentEngine(), 0, kEngineCount - 1);
    // Makes followProgramChange() examine the current program once more, even if its number is
    // unchanged.
    programRecheck = true;
    syncPresetRow();
    // Current and target gain start equal, so the volume does not glide after a reset.
    gainCurrent = gainTarget = volumeGain(*this);
}

// Forgets held keys for both mono and poly play; keysDown must stay equal to the number of set
// keyDown entries. noteMap is left alone, so a later note-off still finds the pitch its key
// started.
void OPSynth::clearHeldKeys() {
    monoCount = 0;
    monoNote = -1;
    keyDown.fill(0);
    keysDown = 0;
}

// The result is not clamped; code that indexes a table with it has to do that first.
int32_t OPSynth::currentEngine() const { return roundedParam(*this, kEngine); }

void OPSynth::releaseEngine(int32_t engine) {
    // The pedal goes up too: its CC 64 reaches only the engine then active,
    // so a pedal left down here would keep the engine's notes forever.
    mpc::MidiEvent pedalUp;
    pedalUp.status = 0xB0;
    pedalUp.data1 = 64;
    pedalUp.data2 = 0;
    withEngine(*this, engine, [&pedalUp](auto& e) {
        e.releaseAll();
        e.handleMidi(pedalUp);
    });
}

// Runs after the followers and before the block's events, so new notes meet the engine and
// settings chosen in this block.
void OPSynth::updateBlockSettings() {
    const int32_t engine = currentEngine();
    if (engine != activeEngine) {
        // The old engine is released while activeEngine still names it; from the next line on,
        // MIDI goes to the new one.
        releaseEngine(activeEngine);
        activeEngine = engine;
    }

    const float glide = percentParam(*this, kStGlide);
    // The square gives finer control at short times: half of the knob gives 0.375, the full knob
    // 1.5.
    const float glideTime = glide * glide * 1.5f;
    const int32_t voiceLimit = std::clamp(roundedParam(*this, kStVoices), 1, 8);
    forEachEngine(*this, [glideTime, voiceLimit](auto& e) {
        // Decided at compile time: an engine without a glideTime member skips this assignment.
        if constexpr (requires { e.glideTime; }) e.glideTime = glideTime;
        e.maxVoices = voiceLimit;
    });

    // An engine is set only when its record differs from the one it was last
    // given; a silent engine that does not receive MIDI is not even read.
    const auto apply = [this](int32_t index, auto& engine, auto& applied) {
        // After prepare() settingsApplied is false, so this exit is closed and every engine gets
        // its settings once, silent or not.
        if (settingsApplied && index != activeEngine && !isSounding(engine)) return;
        auto next = applied;
        readSettings(*this, next);
        if (settingsApplied && next == applied) return;
        engine.setParams(next);
        applied = next;
    };
    // The index is compared with activeEngine, so these numbers must match the values of kEngine.
    apply(0, fmEngine, appliedSettings.fm);
    apply(1, pluckEngine, appliedSettings.pluck);
    apply(2, subEngine, appliedSettings.sub);
    apply(3, samplerEngine, appliedSettings.sampler);
    apply(4, dustEngine, appliedSettings.dust);
    apply(5, voidEngine, appliedSettings.voidpad);
    apply(6, pulseEngine, appliedSettings.pulse);
    apply(7, orbitEngine, appliedSettings.orbit);
    settingsApplied = true;

    const float bend = static_cast<float>(roundedParam(*this, kBend));
    forEachEngine(*this, [bend](auto& e) {
        if (e.bendRange != bend) opengine::setBendRange(e, bend);
    });

    gainTarget = volumeGain(*this);
}

void OPSynth::fxParams() {
    FxSettings& s = fxChain.settings;
    s.filterOn = isOnParam(*this, kFltOn);
    s.filterType = roundedParam(*this, kFltType);
    s.filterCutoffHz = get(kFltCutoff);
    s.filterResonance = percentParam(*this, kFltReso);
    s.filterLfoDepth = percentParam(*this, kFltLfo);
    s.filterLfoRateHz = get(kFltLforate);

    s.gateOn = isOnParam(*this, kGtOn);
    s.gateThresholdDb = get(kGtThresh);
    s.gateAttackMs = get(kGtAttack);
    s.gateHoldMs = get(kGtHold);
    s.gateReleaseMs = get(kGtRelease);
    s.gateRangeDb = get(kGtRange);

    s.compOn = isOnParam(*this, kCpOn);
    s.compThresholdDb = get(kCpThresh);
    s.compRatio = get(kCpRatio);
    s.compAttackMs = get(kCpAttack);
    s.compReleaseMs = get(kCpRelease);
    s.compMakeupDb = get(kCpMakeup);
    s.compMix = percentParam(*this, kCpMix);

    s.chorusOn = isOnParam(*this, kChOn);
    s.chorusRateHz = get(kChRate);
    s.chorusDepth = percentParam(*this, kChDepth);
    s.chorusDelayMs = get(kChDelay);
    s.chorusFeedback = percentParam(*this, kChFb);
    s.chorusMix = percentParam(*this, kChMix);

    s.delayOn = isOnParam(*this, kDlOn);
    s.delayTimeMs = get(kDlTime);
    s.delayFeedback = percentParam(*this, kDlFb);
    s.delayTone = percentParam(*this, kDlTone);
    s.delaySpread = percentParam(*this, kDlSpread);
    s.delayMix = percentParam(*this, kDlMix);

    s.reverbOn = isOnParam(*this, kRvOn);
    s.reverbSize = percentParam(*this, kRvSize);
    s.reverbDamp = percentParam(*this, kRvDamp);
    s.reverbPreDelayMs = get(kRvPre);
    s.reverbMix = percentParam(*this, kRvMix);
}

// Hands the settings to the tape and also returns them, because processTape() needs the mix and a
// variant with the mix at zero.
TapeSettings OPSynth::tapeParams() {
    TapeSettings s;
    s.timeMs = get(kTpTime);
    s.feedback = percentParam(*this, kTpFb);
    s.tone = percentParam(*this, kTpTone);
    s.drive = percentParam(*this, kTpDrive);
    s.wow = percentParam(*this, kTpWow);
    s.flutter = percentParam(*this, kTpFlutter);
    s.mix = percentParam(*this, kTpMix);
    s.outputGain = 1.0f;
    tapeEngine.setSettings(s);
    return s;
}

void OPSynth::processTape(mpc::ProcessContext& context) {
    const TapeSettings s = tapeParams();
    const int32_t n = context.numFrames;
    const TapeStep step = nextTapeStep(tapeTailFrames, s.mix, preparedRate, n);
    // When idle, the buffers pass through unchanged.
    if (step.state == TapeState::Idle) return;
    if (step.wake) {
        // Start from silence with every setting in place; only the mix glides up.
        TapeSettings silent = s;
        silent.mix = 0.0f;
        tapeEngine.setSettings(silent);
        tapeEngine.reset();
        tapeEngine.setSettings(s);
    }
    float* left = context.outputs[0];
    float* right = rightChannel(context);
    tapeEngine.process(left, right, left, right, n);
    if (step.state == TapeState::Tail) {
        for (int32_t i = 0; i < n; ++i) {
            left[i] = mpc::dsp::flushTiny(left[i]);
            if (right) right[i] = mpc::dsp::flushTiny(right[i]);
        }
    }
}

// Each amount combines a stored base, a stored target and the live knob, so a knob at zero can
// still leave a program's sound in place. The knob order must match that of macroBase and
// macroTarget.
void OPSynth::macroParams() {
    static constexpr int32_t kKnobs[4] = {kMcTexture, kMcSpace, kMcMotion, kMcFocus};
    for (size_t i = 0; i < 4; ++i)
        macroFx.amounts[i] = macroAmount(macroBase[i].load(std::memory_order_relaxed),
                                         macroTarget[i].load(std::memory_order_relaxed),
                                         get(kKnobs[i]));
    const int32_t engine = std::clamp(currentEngine(), 0, kEngineCount - 1);
    macroFx.engine = engine;
    macroFx.voicing = &opengine::kMacroVoicing[engine];
    macroFx.setTargets();
}

void OPSynth::render(float* out, int32_t n) {
    if (n <= 0) return;
    // A silent engine has nothing to add.
    forEachEngine(*this, [out, n](auto& e) {
        // All engines are visited, not just the active one, so notes of an engine just left can
        // ring out.
        if (isSounding(e)) e.render(out, n);
    });
}

// Followers settle the parameters first, then the engines render mono into the left buffer between
// MIDI events. Gain, effects, macros and the output stage follow in place.
void OPSynth::process(mpc::ProcessContext& context) {
    // Denormals flush to zero inside the block: the lines need no guard of their own.
    const mpc::dsp::DenormalsOff denormalsOff;
    float* left = context.outputs && context.numOutputs >= 1 ? context.outputs[0] : nullptr;
    float* right = left ? rightChannel(context) : nullptr;
    // Without a buffer the block still takes its events, so no note is lost.
    const int32_t n = left ? context.numFrames : 0;
    if (rateRefused) {
        for (int32_t c = 0; c < context.numOutputs && context.outputs; ++c)
            if (context.outputs[c]) std::fill_n(context.outputs[c], std::max(context.numFrames, 0), 0.0f);
        return;
    }

    const int32_t panic = roundedParam(*this, kStPanic);
    // A lastPanic of -1 means no value has been seen since reset, so the first block just records
    // the button. After that, a change in either direction triggers.
    if (lastPanic >= 0 && panic != lastPanic) {
        for (int32_t k = 0; k < kEngineCount; ++k) releaseEngine(k);
        noteMap.fill(-1);
        clearHeldKeys();
    }
    lastPanic = panic;

    // The order matters: the sidebar settles kEngine before the others read it, and a program
    // hands over its macros before followEngineMacros() could take its engine change for a manual
    // one and zero them.
    syncEnginePos();
    followProgramChange();
    followEngineMacros();
    syncLogoPads();
    // Uses the host's frame count rather than n, so the animation clocks also run without a
    // buffer. 480 frames at 48000 Hz are 0.01 s.
    animateMacros(static_cast<float>(context.numFrames) / preparedRate);
    followPreset();
    syncPresetName(*this);
    updateBlockSettings();

    splitAtEvents(
        context.midiEvents, context.numMidiEvents, n,
        [this, left](int32_t pos, int32_t count) { render(left + pos, count); },
        [this](const mpc::MidiEvent& e) { handleMidi(e); });
    if (!left) return;

    applyMasterGain(left, right, n, gainCurrent, gainTarget, gainCoef);
    fxParams();

    // With one output, the tape and macros run, while the other effects, trim and pan are skipped.
    if (!right) {
        processTape(context);
        macroParams();
        macroFx.process(left, nullptr, n);
        return;
    }

    if (fxChain.settings.filterOn)
        fxChain.filter(left, right, n);
    else
        fxChain.filterRunning = false;
    if (fxChain.settings.gateOn)
        fxChain.gate(left, right, n);
    else
        fxChain.gateRunning = false;
    if (fxChain.settings.compOn)
        fxChain.comp(left, right, n);
    else
        fxChain.compRunning = false;
    // Called whether switched on or not; their switches travel in fxChain.settings.
    fxChain.chorus(left, right, n);
    fxChain.delay(left, right, n);
    processTape(context);
    fxChain.reverb(left, right, n);
    macroParams();
    macroFx.process(left, right, n);

    // Last block's gains go in, and what comes back is kept as the next block's starting point.
    OutputGains previous{outGainL, outGainR};
    applyOutputStage(left, right, n, isOnParam(*this, kStMonoout),
                     outputGains(get(kStOuttrim), get(kStPan)), previous);
    outGainL = previous.left;
    outGainR = previous.right;
}
