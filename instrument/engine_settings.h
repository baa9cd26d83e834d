#pragma once
// The eight engines' settings records as the parameters give them.
#include "mpc/plugin.h"
#include "opengine/dust_engine.h"
#include "opengine/fm_engine.h"
#include "opengine/orbit_engine.h"
#include "opengine/pluck_engine.h"
#include "opengine/pulse_engine.h"
#include "opengine/sampler_engine.h"
#include "opengine/sub_engine.h"
#include "opengine/void_engine.h"

struct EngineSettings {
    opengine::FmParams fm;
    opengine::PluckParams pluck;
    opengine::SubParams sub;
    opengine::SamplerParams sampler;
    opengine::DustParams dust;
    opengine::VoidParams voidpad;
    opengine::PulseParams pulse;
    opengine::OrbitParams orbit;
};

// Fills every field from the instrument's parameters (plain values, percent
// as 0..1, choices rounded); velocity sensitivity goes into all eight.
EngineSettings readEngineSettings(const mpc::Plugin& synth);

// One engine's record, as readEngineSettings fills it.
void readSettings(const mpc::Plugin& synth, opengine::FmParams& p);
void readSettings(const mpc::Plugin& synth, opengine::PluckParams& p);
void readSettings(const mpc::Plugin& synth, opengine::SubParams& p);
void readSettings(const mpc::Plugin& synth, opengine::SamplerParams& p);
void readSettings(const mpc::Plugin& synth, opengine::DustParams& p);
void readSettings(const mpc::Plugin& synth, opengine::VoidParams& p);
void readSettings(const mpc::Plugin& synth, opengine::PulseParams& p);
void readSettings(const mpc::Plugin& synth, opengine::OrbitParams& p);
