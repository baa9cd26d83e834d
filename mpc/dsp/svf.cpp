/*
 * Solves one filter step directly from the input and two stored states, so samples must arrive in
 * order.
 */
#include "mpc/dsp/svf.h"

#include "mpc/dsp/dsp_helpers.h"

namespace mpc::dsp {

float SVF::process(float x, Mode mode) {
    if (drive > 1.0f) {
        // Dividing by fastTanh(drive) keeps +-1 at +-1; it is 1 past the clip point.
        x = fastTanh(x * drive) / fastTanh(drive);
    }
    const float diff = x - ic2eq;
    const float band = a1 * ic1eq + a2 * diff;
    const float low = ic2eq + a2 * ic1eq + a3 * diff;
    // Both band and low read the old states, so they must be computed before either is
    // overwritten.
    ic1eq = 2.0f * band - ic1eq;
    ic2eq = 2.0f * low - ic2eq;
    // Up to rounding, low + k * band + high adds back to x.
    const float high = x - k * band - low;
    switch (mode) {
    case Mode::BandPass: return band;
    case Mode::HighPass: return high;
    case Mode::Notch: return low + high;
    case Mode::Peak: return low - high;
    default: return low;
    }
}

}  // namespace mpc::dsp
