#pragma once
// Small rules of the instrument's followers and MIDI front end.
#include <cstdint>

// Velocity after the curve of st_velcurve: 0 Linear (unchanged), 1 Soft,
// 2 Hard, any other Fixed (100). A shaped velocity stays within 1..127.
int32_t shapeVelocity(int32_t velocity, int32_t curve);

// Preset row after a step button: forward from the last row wraps to row 1,
// backward from row 1 or "-" (0) to the last row.
int32_t stepPresetRow(int32_t row, int32_t rows, bool forward);

// Knob value 0..100 that a pad position stands for; with Y at its rest of 50
// the knob equals X. flipped: Y counts downward.
float padKnobValue(float x, float y, bool flipped);
