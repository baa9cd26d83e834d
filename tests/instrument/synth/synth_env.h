#pragma once
#include <filesystem>
#include <memory>

#include "instrument/op_synth.h"

// Samples in the test plugin folder, by name without ".wav", in slot order.
inline constexpr const char* kTestSamples[] = {"01 Kick", "02 Snare", "05 Pad Loop"};

// The plugin folder of this test program, with its "Content/Samples" folder.
// Set up before the first test runs (the folder is looked up once per process).
const std::filesystem::path& testPluginFolder();

inline std::unique_ptr<OPSynth> makeSynth() { return std::make_unique<OPSynth>(); }
