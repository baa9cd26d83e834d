/*
 * Small rules that map velocity, preset steps and pad position to values.
 */
#include "instrument/control_rules.h"

#include <algorithm>
#include <cmath>

#include "mpc/param.h"

int32_t shapeVelocity(int32_t velocity, int32_t curve) {
    if (curve == 0) return velocity;
    const float x = static_cast<float>(velocity) / 127.0f;
    // Curves other than 0, 1 and 2 give a fixed 100. Velocity 64 becomes 84 on curve 1 and 42 on
    // curve 2.
    float w = 100.0f / 127.0f;
    if (curve == 1) w = std::pow(x, 0.6f);
    if (curve == 2) w = std::pow(x, 1.6f);
    return mpc::roundClamped(w * 127.0f, 1, 127);
}

int32_t stepPresetRow(int32_t row, int32_t rows, bool forward) {
    // Rows count from 1 and wrap at both ends.
    if (forward) return row < rows ? row + 1 : 1;
    return row >= 2 ? row - 1 : rows;
}

float padKnobValue(float x, float y, bool flipped) {
    const float yy = flipped ? 100.0f - y : y;
    return std::clamp(x + yy - 50.0f, 0.0f, 100.0f);
}
