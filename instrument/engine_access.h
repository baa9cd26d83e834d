#pragma once
// The instrument's engines by EngineIndex. Engines share no base class, so a
// generic callable receives the engine itself.
#include <cstdint>

#include "instrument/op_synth.h"

// Calls fn with the engine of `index`: 1 Pluck, 2 Sub, 3 Sampler, 4 Dust,
// 5 Void, 6 Pulse, 7 Orbit; 0 and every other value FM.
template <class Fn>
void withEngine(OPSynth& s, int32_t index, Fn&& fn) {
    switch (index) {
        case 1: fn(s.pluckEngine); break;
        case 2: fn(s.subEngine); break;
        case 3: fn(s.samplerEngine); break;
        case 4: fn(s.dustEngine); break;
        case 5: fn(s.voidEngine); break;
        case 6: fn(s.pulseEngine); break;
        case 7: fn(s.orbitEngine); break;
        default: fn(s.fmEngine); break;
    }
}

// Calls fn with every engine in EngineIndex order.
template <class Fn>
void forEachEngine(OPSynth& s, Fn&& fn) {
    for (int32_t i = 0; i < OPSynth::kEngineCount; ++i) withEngine(s, i, fn);
}

// Whether any voice of the engine sounds (a stolen voice ringing out counts).
template <class Engine>
bool isSounding(const Engine& e) {
    if constexpr (requires { e.strings; }) {
        for (const auto& s : e.strings)
            if (s.active) return true;
    } else {
        for (const auto& v : e.voices) {
            if constexpr (requires { v.env.stage; }) {
                if (v.env.stage != mpc::dsp::AdsrEnvelope::Stage::Idle) return true;
            } else {
                if (v.stage != Engine::Idle) return true;
            }
        }
    }
    return false;
}
