// Stand-ins until the followers and the MIDI front end are in place.
#include "instrument/engine_access.h"
#include "instrument/op_synth.h"

void OPSynth::syncEnginePos() {}
void OPSynth::followProgramChange() {}
void OPSynth::followEngineMacros() {}
void OPSynth::syncLogoPads() {}
void OPSynth::animateMacros(float) {}
void OPSynth::followPreset() {}

void OPSynth::syncPresetRow() { lastPanic = -1; }

void OPSynth::handleMidi(const mpc::MidiEvent& e) {
    withEngine(*this, activeEngine, [&e](auto& engine) { engine.handleMidi(e); });
}
